/*
 * Tests device discovery over simulated serial ports. Each test places simulator lasers on
 * numbered ports through SimFixture and points PortNames at the simulator's port directory. It
 * then runs DeviceDiscovery::FindDevice with a fresh TDVComPort and Communication. init resets the
 * controller state and installs scripted dialogs. cleanup tears down in reverse, so the
 * Communication goes before the port it refers to. Each simulator's received lines are compared
 * with the handshake to show how far every device got.
 */
#include <QtTest>

#include <memory>

#include "RecordingHost.h"
#include "SimFixture.h"
#include "base/Dialogs.h"
#include "controller/ControllerState.h"
#include "controller/Identification.h"
#include "protocol/Communication.h"
#include "protocol/Discovery.h"
#include "serial/DVComPort.h"
#include "serial/PortNames.h"
#include "ScriptedDialogs.h"

namespace {

// Every line a device receives when the whole handshake runs. A device that stops answering sees
// only a prefix of it, and linesSeen counts that prefix.
const QList<QByteArray> FullHandshake = {";LC:SEC 4061739", ";LA:EC 0", ";LA:ID?", ";LA:ID?"};

// Flood: a device that never answers but sends bytes without end.
enum class Fault { None, Silent, Flood, Garbage };

} // namespace

// Registers Fault so it can serve as a test data column.
Q_DECLARE_METATYPE(Fault)

class TestDiscovery : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void stopsAtFirstAcceptedLaser();
    void skipsDevicesThatAreNoLaser_data();
    void skipsDevicesThatAreNoLaser();
    void failedScanClosesThePort();
    void noPortAtAll();

private:
    sim::SimServer &laser(int port, const QByteArray &model, Fault fault = Fault::None,
                          std::optional<QByteArray> idReply = std::nullopt);
    bool findDevice();

    // Held in pointers, so that init and cleanup can rebuild these objects in a set order for each
    // test.
    std::unique_ptr<SimFixture> m_sims;
    std::unique_ptr<TDVComPort> m_port;
    std::unique_ptr<Communication> m_comm;
    RecordingHost m_host;
    int m_terminalClears = 0;
    Dialogs::ScriptedDialogProvider m_dialogs;
};

void TestDiscovery::init()
{
    CS().reset();
    // Fresh scripted dialogs, so answers and questions from one test do not carry into the next.
    m_dialogs = Dialogs::ScriptedDialogProvider();
    Dialogs::install(&m_dialogs);
    m_sims = std::make_unique<SimFixture>();
    QVERIFY(m_sims->isValid());
    // Port names now resolve inside the simulator's directory.
    PortNames::setPortDir(m_sims->portDir());
    m_port = std::make_unique<TDVComPort>();
    m_comm = std::make_unique<Communication>(*m_port, &m_host);
    // Assigned in place, so the address of m_host that m_comm holds stays valid.
    m_host = RecordingHost();
    m_terminalClears = 0;
}

void TestDiscovery::cleanup()
{
    m_comm.reset();
    m_port.reset();
    m_sims.reset();
    // An empty directory gives port lookup back its normal setting.
    PortNames::setPortDir(QString());
    Dialogs::install(nullptr);
    CS().reset();
}

sim::SimServer &TestDiscovery::laser(int port, const QByteArray &model, Fault fault, std::optional<QByteArray> idReply)
{
    sim::SimConfig config;
    config.model = model;
    // The serial is 1000 plus the port, so the laser on port 3 reports 1003.
    config.serial = QByteArray::number(1000 + port);
    config.idReply = idReply;
    sim::SimServer *server = &m_sims->addLaser(port, config);
    // Flood also sets silent: the device sends bytes without end but never a real reply.
    server->setSilent(fault == Fault::Silent || fault == Fault::Flood);
    server->setFlood(fault == Fault::Flood);
    server->setGarbage(fault == Fault::Garbage ? sim::GarbageMode::Instead : sim::GarbageMode::Off);
    return *server;
}

bool TestDiscovery::findDevice()
{
    DiscoverySteps steps;
    // Runs the real identification parser and hands discovery the model it stored in the
    // controller state.
    steps.parseIdn = [this] {
        DeviceIdentification::ParseIDN(*m_comm);
        return CS().DeviceModel;
    };
    steps.clearTerminal = [this] {
        m_host.terminal.clear();
        ++m_terminalClears;
    };
    steps.acceptsModel = isAcceptedModel;
    return DeviceDiscovery::FindDevice(*m_comm, steps);
}

void TestDiscovery::stopsAtFirstAcceptedLaser()
{
    sim::SimServer &wrongCase = laser(1, "korvel");
    sim::SimServer &silent = laser(2, "Korvel", Fault::Silent);
    // The wrong-case model gets the full handshake and is rejected. The silent device stops after
    // three lines. Port 3 is accepted, so the scan stops and port 7 sees nothing.
    sim::SimServer &first = laser(3, "Korvel");
    sim::SimServer &second = laser(7, "MicroKorvel");

    // The scan's pauses must not run window events.
    bool eventRan = false;
    // A zero timer that runs only if the scan spins the event loop.
    QTimer::singleShot(0, this, [&eventRan] { eventRan = true; });

    QVERIFY(findDevice());
    QVERIFY(!eventRan);

    QCOMPARE(wrongCase.lines(), FullHandshake);
    QCOMPARE(silent.lines(), FullHandshake.mid(0, 3));
    QCOMPARE(first.lines(), FullHandshake);
    QCOMPARE(second.lines(), QList<QByteArray>());

    const QList<sim::TranscriptEntry> wire = first.transcript();
    // The security line must be followed by a pause of at least 100 ms before the next line.
    QVERIFY2(wire.at(1).msecs - wire.at(0).msecs >= 100, "no pause after the security line");

    QCOMPARE(m_port->Port(), 3);
    QVERIFY(m_port->Opened());
    QCOMPARE(m_port->Baud(), 57600);
    QCOMPARE(m_port->EndOfResponse(), QByteArray("\r"));
    QCOMPARE(m_port->ResponseTime(), 100u);
    QVERIFY(!m_port->AllowEvents());
    QVERIFY(!m_port->ShowErrors());

    const ControllerState &cs = CS();
    QCOMPARE(cs.DeviceCompany, QString("DV"));
    QCOMPARE(cs.DeviceModel, QString("Korvel"));
    QCOMPARE(cs.DeviceSerial, 1003);
    QVERIFY(cs.ModelKorvel);
    // The terminal is cleared once, on success, so the earlier devices' lines are not left behind.
    QCOMPARE(m_terminalClears, 1);
    QVERIFY(m_host.terminal.isEmpty());
    QVERIFY(m_dialogs.asked.isEmpty());

    // The port stays usable on the laser.
    QCOMPARE(m_comm->QueryText("ID").section(',', 1, 1), QString("Korvel"));
}

void TestDiscovery::skipsDevicesThatAreNoLaser_data()
{
    QTest::addColumn<QByteArray>("model");
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<QByteArray>("idReply");
    QTest::addColumn<int>("linesSeen");

    QTest::newRow("silent") << QByteArray("Korvel") << Fault::Silent << QByteArray() << 3;
    QTest::newRow("letter case") << QByteArray("MicroKORVEL") << Fault::None << QByteArray() << 4;
    QTest::newRow("unknown model") << QByteArray("Korvel-200") << Fault::None << QByteArray() << 4;
    QTest::newRow("identity too short") << QByteArray("Korvel") << Fault::None << QByteArray("DV,Korvel") << 4;
    QTest::newRow("garbage replies") << QByteArray("Korvel") << Fault::Garbage << QByteArray() << 4;
    QTest::newRow("endless bytes") << QByteArray("Korvel") << Fault::Flood << QByteArray() << 4;
}

void TestDiscovery::skipsDevicesThatAreNoLaser()
{
    QFETCH(QByteArray, model);
    QFETCH(Fault, fault);
    QFETCH(QByteArray, idReply);
    QFETCH(int, linesSeen);

    // An empty idReply in the row stands for no override.
    sim::SimServer &device =
        laser(1, model, fault, idReply.isEmpty() ? std::nullopt : std::optional<QByteArray>(idReply));
    // The second device is always accepted, so discovery moves on from port 1 to port 2.
    sim::SimServer &vantor = laser(2, "Vantor-100");

    QVERIFY(findDevice());
    QCOMPARE(m_port->Port(), 2);
    QCOMPARE(device.lines(), FullHandshake.mid(0, linesSeen));
    QCOMPARE(vantor.lines(), FullHandshake);
    QCOMPARE(CS().DeviceModel, QString("Vantor-100"));
    QVERIFY(CS().ModelVantor);
    QVERIFY(!CS().ModelKorvel);
}

void TestDiscovery::failedScanClosesThePort()
{
    laser(4, "Korvel", Fault::Silent);
    laser(5, "korvel");

    QVERIFY(!findDevice());
    QVERIFY(!m_port->Opened());
    // After a failed scan the port rests at PortNames::LastPort and is closed.
    QCOMPARE(m_port->Port(), PortNames::LastPort);
    QCOMPARE(m_terminalClears, 0);
    // With no success the terminal is never cleared, so it keeps the handshake lines.
    QVERIFY(!m_host.terminal.isEmpty());
    // The identity of the last device that answered stays.
    QCOMPARE(CS().DeviceModel, QString("korvel"));
    QVERIFY(!CS().ModelKorvel);
}

void TestDiscovery::noPortAtAll()
{
    // With no simulated ports, nothing is sent, shown or asked.
    QVERIFY(!findDevice());
    QVERIFY(!m_port->Opened());
    QCOMPARE(m_port->Port(), PortNames::LastPort);
    QVERIFY(m_host.terminal.isEmpty());
    QVERIFY(m_comm->LastSentLine().isEmpty());
    QVERIFY(m_dialogs.asked.isEmpty());
}

// No widgets are needed here, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(TestDiscovery)
#include "tst_discovery.moc"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "NoPermission.h"
#include "SimFixture.h"
#include "serial/PortInventory.h"
#include "serial/PortNames.h"

// What "--list-ports" reports about each port, and the program's print-and-end options, which
// must work on a machine without a screen.
class TestPortListing : public QObject {
    Q_OBJECT

    // A device tree as the kernel shows it: the tty class entry links into the device folders.
    static void addTty(const QString &sys, const QString &name, const QString &deviceFolder,
                       const QMap<QString, QString> &attributes, const QString &attributeFolder)
    {
        QDir().mkpath(sys + "/" + deviceFolder);
        QDir().mkpath(sys + "/class/tty/" + name);
        QFile::link(sys + "/" + deviceFolder, sys + "/class/tty/" + name + "/device");
        for (auto it = attributes.cbegin(); it != attributes.cend(); ++it) {
            QFile f(sys + "/" + attributeFolder + "/" + it.key());
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(it.value().toUtf8() + "\n");
        }
    }

    static QProcessEnvironment withoutScreen()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(name);
        return env;
    }

private slots:
    void usbDescription_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected"); // vendor:product maker|product|serial
        QTest::newRow("usb adapter") << "ttyUSB0"
                                     << "0403:6001 FTDI|FT232R USB UART|A50285BI";
        QTest::newRow("usb adapter without serial") << "ttyACM0"
                                                    << "2341:0043 Arduino (www.arduino.cc)||";
        QTest::newRow("on-board port, no usb attributes") << "ttyS0"
                                                          << ": ||";
        QTest::newRow("not in the device tree") << "ttyUSB7"
                                                << ": ||";
    }
    void usbDescription()
    {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        const QString sys = dir.filePath("sys");
        addTty(sys, "ttyUSB0", "devices/pci0000:00/usb1/1-2/1-2:1.0/ttyUSB0",
               {{"idVendor", "0403"},
                {"idProduct", "6001"},
                {"manufacturer", "FTDI"},
                {"product", "FT232R USB UART"},
                {"serial", "A50285BI"}},
               "devices/pci0000:00/usb1/1-2");
        addTty(sys, "ttyACM0", "devices/pci0000:00/usb1/1-3/1-3:1.0",
               {{"idVendor", "2341"}, {"idProduct", "0043"}, {"manufacturer", "Arduino (www.arduino.cc)"}},
               "devices/pci0000:00/usb1/1-3");
        addTty(sys, "ttyS0", "devices/platform/serial8250/ttyS0", {{"type", "4"}}, "devices/platform/serial8250");
        QDir().mkpath(dir.filePath("dev"));
        QFile node(dir.filePath("dev/" + name));
        QVERIFY(node.open(QIODevice::WriteOnly));
        // A port folder's link to the device is followed to the device's own name.
        QVERIFY(QFile::link(node.fileName(), dir.filePath("COM1")));

        const SerialDevice::UsbDescription usb = SerialDevice::usbDescription(dir.filePath("COM1"), sys);
        QCOMPARE(QString("%1:%2 %3|%4|%5").arg(usb.vendorId, usb.productId, usb.maker, usb.product, usb.serial),
                 expected);
    }

    void accessOfEachPort()
    {
        SimFixture fx;
        fx.addLaser(1);
        fx.addLaser(3);
        fx.addLaser(4);
        PortNames::setPortDir(fx.portDir());
        const auto held = SerialDevice::open(fx.portPath(3));
        QVERIFY(held);

        QList<PortEntry> entries = PortInventory::list();
        QCOMPARE(entries.size(), 3);
        QCOMPARE(entries.at(0).number, 1);
        QCOMPARE(entries.at(0).device, fx.portPath(1));
        QCOMPARE(entries.at(0).access, SerialDevice::Access::Ok);
        QCOMPARE(entries.at(1).access, SerialDevice::Access::Busy);
        QVERIFY(entries.at(0).usb.vendorId.isEmpty());
        QVERIFY(PortInventory::table(entries).contains(QRegularExpression("\\nCOM3 +\\S+COM3 +busy\\n")));

        {
            NoPermissionScope denied(fx.portPath(4), {fx.portDir()});
            entries = PortInventory::list();
        }
        QCOMPARE(entries.at(2).number, 4);
        QCOMPARE(entries.at(2).access, SerialDevice::Access::NoPermission);
        const QString table = PortInventory::table(entries);
        QVERIFY2(table.contains(QRegularExpression("\\nCOM4 +\\S+COM4 +no permission\\n")), qPrintable(table));
        QVERIFY2(table.contains("may not open") && table.contains(fx.portPath(4)) && table.contains("dialout"),
                 qPrintable(table));
        PortNames::setPortDir(QString());
    }

    void withoutAScreen_data()
    {
        QTest::addColumn<QStringList>("args"); // PORTS stands for a folder with a laser on COM3
        QTest::addColumn<QString>("out");      // a pattern for the whole standard output
        QTest::addColumn<QString>("err");      // a pattern for the whole standard error
        const QString version = QRegularExpression::escape(QStringLiteral("korvel-panel " KORVEL_VERSION_TEXT "\n"));
        QTest::newRow("help") << QStringList{"--help"}
                              << "^Usage: korvel-panel [^\\0]*--list-ports[^\\0]*--version[^\\0]*$"
                              << "^$";
        QTest::newRow("version") << QStringList{"--version"} << "^" + version + "$"
                                 << "^$";
        QTest::newRow("unknown argument is one warning")
            << QStringList{"--frobnicate", "--version"} << "^" + version + "$"
            << "^korvel-panel: warning: unknown option: --frobnicate \\(ignored\\)\\n$";
        QTest::newRow("ports") << QStringList{"--list-ports", "--port-dir", "PORTS"}
                               << "^port +device +usb id +maker +product +serial +access\\nCOM3 +\\S+/COM3 +ok\\n$"
                               << "^$";
        QTest::newRow("no port") << QStringList{"--list-ports", "--port-dir", "EMPTY"} << "^No serial port found.\\n$"
                                 << "^$";
        QTest::newRow("port folder missing")
            << QStringList{"--list-ports", "--port-dir", "/nonexistent/ports"} << "^No serial port found.\\n$"
            << "^korvel-panel: the port folder /nonexistent/ports does not exist; no port will be found\\n$";
    }
    void withoutAScreen()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, out);
        QFETCH(QString, err);
        SimFixture fx;
        fx.addLaser(3);
        QTemporaryDir empty;
        args.replaceInStrings(QRegularExpression("^PORTS$"), fx.portDir());
        args.replaceInStrings(QRegularExpression("^EMPTY$"), empty.path());
        QProcess panel;
        panel.setProcessEnvironment(withoutScreen());
        panel.start(qEnvironmentVariable("KORVEL_PANEL"), args);
        QVERIFY(panel.waitForFinished(20000));
        QCOMPARE(panel.exitStatus(), QProcess::NormalExit);
        QCOMPARE(panel.exitCode(), 0);
        const QString stdOut = QString::fromLocal8Bit(panel.readAllStandardOutput());
        const QString stdErr = QString::fromLocal8Bit(panel.readAllStandardError());
        QVERIFY2(QRegularExpression(out).match(stdOut).hasMatch(), qPrintable(stdOut));
        QVERIFY2(QRegularExpression(err).match(stdErr).hasMatch(), qPrintable(stdErr));
    }
};

QTEST_GUILESS_MAIN(TestPortListing)
#include "tst_portlisting.moc"

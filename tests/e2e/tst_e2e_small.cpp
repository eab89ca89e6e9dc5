// The real panel program against a simulated mini model with a password lock, operated
// through its window from start-up until its window is closed, with the data file recorded
// from the command line.
#include <QtTest>

#include "OperatorSteps.h"
#include "CrLfFile.h"

class TestE2eSmall : public QObject {
    Q_OBJECT

private slots:
    void miniOperatorSessionWithUnlockAndData()
    {
        KORVEL_NEED_DESKTOP(DesktopSession::missingTools());

        sim::SimConfig laser;
        laser.model = "MiniKorvel";
        laser.password = "secret";
        laser.initialSettings = {"RR 10"};
        OperatorSteps run(QStringLiteral("mini"), laser);
        STEP(run.startUp({QStringLiteral("--model"), QStringLiteral("MiniKorvel"), QStringLiteral("--password"),
                          QStringLiteral("secret"), QStringLiteral("--set"), QStringLiteral("RR 10")},
                         {QStringLiteral("/data")}));
        STEP(run.changeRepRate(";LA:RR 10.1", QStringLiteral("3"), ";LA:RR 10.3"));

        // The locked laser asks for its password instead of enabling; once unlocked, the
        // operator checks the box again.
        run.session.click(run.on("LaserEnable"));
        QVERIFY2(!run.session.waitWindow(QRegularExpression(QStringLiteral("^Password Entry$"))).isEmpty(),
                 "the \"Password Entry\" box did not appear");
        run.session.type(QStringLiteral("secret"));
        run.session.shot(QStringLiteral("password-typed"));
        run.session.keys({QStringLiteral("Return")});
        QVERIFY2(run.waitBox(), "the \"Laser Unlocked\" box did not appear");
        run.session.shot(QStringLiteral("laser-unlocked"));
        run.session.keys({QStringLiteral("Return")});
        STEP(run.expect({";LA:PW secret"}, QStringLiteral("unlocked")));
        STEP(run.enable());

        STEP(run.fireAndStop());
        STEP(run.saveBin3());
        STEP(run.terminalLine(QStringLiteral(";LA:BC 4")));
        STEP(run.openService());
        STEP(run.closeWindow());

        // One header for the mini model, then one row per completed poll, each with as many
        // columns as the header.
        const QStringList files =
            QDir(run.session.workDir()).entryList({QStringLiteral("KorvelDataFile_e2e_*.txt")}, QDir::Files);
        QCOMPARE(files.size(), 1);
        QFile data(QDir(run.session.workDir()).filePath(files.first()));
        QVERIFY(data.open(QIODevice::ReadOnly));
        const QByteArray text = data.readAll();
        QFile::copy(data.fileName(), run.session.shotDir() + QStringLiteral("/") + files.first());
        QVERIFY(text.startsWith("Korvel Data File "));
        QList<QByteArray> lines;
        QVERIFY2(CrLfFile::split(text, &lines), "a line without CR LF");
        QVERIFY2(lines.size() >= 2 + 5, "fewer data rows than polls of the run");
        const int columns = int(lines[1].count(',')) + 1;
        QVERIFY(columns == 6 || columns == 7);
        for (int i = 2; i < lines.size(); ++i) {
            QVERIFY2(lines[i].count(',') + 1 == columns, lines[i].constData());
        }
    }
};

QTEST_MAIN(TestE2eSmall)
#include "tst_e2e_small.moc"

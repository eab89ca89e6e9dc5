// The real panel program against the simulated base model, operated through its window from
// start-up to File > Exit, with the communication log recorded from the command line.
#include <QtTest>

#include "OperatorSteps.h"
#include "CrLfFile.h"

class TestE2eBase : public QObject {
    Q_OBJECT

private slots:
    void operatorSessionWithLog()
    {
        KORVEL_NEED_DESKTOP(DesktopSession::missingTools());

        sim::SimConfig laser;
        laser.model = "Korvel";
        laser.initialSettings = {"RR 10"};
        OperatorSteps run(QStringLiteral("base"), laser);
        STEP(run.startUp(
            {QStringLiteral("--model"), QStringLiteral("Korvel"), QStringLiteral("--set"), QStringLiteral("RR 10")},
            {QStringLiteral("/LOG")}));
        STEP(run.changeRepRate(";LA:RR 10.1", QStringLiteral("7"), ";LA:RR 10.7"));
        STEP(run.enable());
        STEP(run.fireAndStop());
        STEP(run.saveBin3());
        STEP(run.terminalLine(QStringLiteral("BC 25")));
        STEP(run.openService());
        STEP(run.exitThroughMenu());

        // The log holds every line sent from the moment it was opened, in the order the laser
        // received them, each command followed by the laser's answer.
        const QStringList logs =
            QDir(run.session.workDir()).entryList({QStringLiteral("KorvelLogFile_e2e_*.txt")}, QDir::Files);
        // Exactly one log file means the log was opened once during the whole session.
        QCOMPARE(logs.size(), 1);
        // The name carries six two-digit fields, in two groups of three, joined by dashes.
        QVERIFY(
            QRegularExpression(QStringLiteral("^KorvelLogFile_e2e_\\d\\d-\\d\\d-\\d\\d_\\d\\d-\\d\\d-\\d\\d\\.txt$"))
                .match(logs.first())
                .hasMatch());
        QFile log(QDir(run.session.workDir()).filePath(logs.first()));
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QByteArray text = log.readAll();
        // A copy goes next to the session's shots; whether the copy succeeds is not checked.
        QFile::copy(log.fileName(), run.session.shotDir() + QStringLiteral("/") + logs.first());
        QVERIFY(text.startsWith("Korvel Communication Log File "));
        QList<QByteArray> lines;
        // split reports failure as soon as any line lacks a CR LF ending.
        QVERIFY2(CrLfFile::split(text, &lines), "a line without CR LF");
        const QRegularExpression sent(QStringLiteral("^Sent    \\(\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d\\): (.*)$"));
        const QRegularExpression received(QStringLiteral("^Received\\(\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d\\): (.*)$"));
        QList<QByteArray> logged;
        // Only "Sent" lines are collected. Each sent line that is not a query must be followed
        // directly by a "Received" line reading OK. The answers to queries (lines ending in '?')
        // are not checked here.
        for (int i = 0; i < lines.size(); ++i) {
            const QRegularExpressionMatch m = sent.match(QString::fromLatin1(lines[i]));
            if (!m.hasMatch())
                continue;
            const QByteArray line = m.captured(1).toLatin1();
            logged << line;
            if (!line.endsWith(QByteArrayLiteral("?"))) {
                // This guards the read of lines[i + 1] when a command is the file's last line, and
                // the failure message names that command.
                QVERIFY2(i + 1 < lines.size(), line.constData());
                const QRegularExpressionMatch answer = received.match(QString::fromLatin1(lines[i + 1]));
                QVERIFY2(answer.hasMatch() && answer.captured(1) == QStringLiteral("OK"),
                         qPrintable(QString::fromLatin1(line + " -> " + lines[i + 1])));
            }
        }
        const QList<QByteArray> wire = run.session.wire();
        // ";LC:XL 0" is the first line the open log records, so everything before it on the wire
        // went out before logging began.
        const int opened = int(wire.indexOf(";LC:XL 0"));
        // The index must be greater than zero, so some traffic preceded the opening line.
        QVERIFY(opened > 0);
        // From the opening line on, the log and the wire must match line for line, in the same
        // order.
        QCOMPARE(logged, wire.mid(opened));
    }
};

QTEST_MAIN(TestE2eBase)
#include "tst_e2e_base.moc"

// The unattended runs' box answerer: it must keep the panel polling (Ignore) and never
// choose anything that restarts the program or changes the laser.
#include <QtTest>

#include "app/AutoAnswerDialogs.h"
#include "app/CommandLine.h"

using Dialogs::Answer;
using Dialogs::Buttons;

// Checks the --auto-answer switch and the answers AutoAnswerDialogProvider gives.
class TestAutoAnswer : public QObject {
    Q_OBJECT
private slots:
    void offUnlessAsked()
    {
        // Other options alone, even a port folder and a poll interval, leave auto-answer off.
        QVERIFY(!CommandLine::parse({"--port-dir", "/tmp/p", "--poll-interval", "50"}).autoAnswer);
        const CommandLineOptions o = CommandLine::parse({"--auto-answer", "--poll-interval", "50"});
        QVERIFY(o.autoAnswer);
        QVERIFY(o.errors.isEmpty());
    }

    void answers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<Buttons>("buttons");
        QTest::addColumn<Answer>("expected");
        // Ignore is expected here, keeping the panel polling rather than taking Yes and
        // restarting.
        QTest::newRow("communications lost")
            << "Communications lost. Restart?" << Buttons::YesNoIgnore << Answer::Ignore;
        // With only Yes and No to choose from, No is expected, which declines the restart.
        QTest::newRow("port gone") << "Port no longer available, restart?" << Buttons::YesNo << Answer::No;
        QTest::newRow("message") << "Saved." << Buttons::Ok << Answer::Ok;
        // Abort, not Retry, for an abort/retry box.
        QTest::newRow("abort or retry") << "Write failed" << Buttons::AbortRetry << Answer::Abort;
    }
    void answers()
    {
        QFETCH(QString, text);
        QFETCH(Buttons, buttons);
        QFETCH(Answer, expected);
        Dialogs::AutoAnswerDialogProvider p;
        QCOMPARE(p.message(text, buttons, Dialogs::Icon::Warning, QString()), expected);
    }

    void inputsAndFilesAreCancelled()
    {
        Dialogs::AutoAnswerDialogProvider p;
        // The input box is rejected even with an initial text, and the save dialog gives no name,
        // so nothing is entered or written unattended.
        QVERIFY(!p.input("Service", "Code:", "x", true).accepted);
        QVERIFY(p.saveFileName("Save Bin", "txt", "*.txt", QString()).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestAutoAnswer)
#include "tst_autoanswer.moc"

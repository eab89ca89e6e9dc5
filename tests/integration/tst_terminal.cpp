/*
 * Drives the command terminal of the main window through a PanelFixture with a simulated laser.
 * Each test puts text into SendEdit, sends it with Enter or the Send button, and runs the task
 * queue with fx.drainTasks(). It then compares fx.wire(), the lines the laser received, and the
 * history read back from the combo box. Starting without timed polls and clearing the wire after
 * start-up leaves only the typed lines to compare. ResponseList is checked for the time-stamped
 * echo and reply and their colours.
 */
#include <QLineEdit>
#include <QScrollBar>
#include <QtTest>

#include "PanelFixture.h"
#include "controller/ControllerState.h"
#include "controller/MainForm.h"
#include "serial/DVComPort.h"

// The command terminal against a simulated laser: typed lines go out unchanged, the echo and
// the reply show in the list, every sent line joins the history.
class TestTerminal : public QObject {
    Q_OBJECT
    static QStringList history(const TMainForm &form)
    {
        // Reads the items in combo-box order, so repeated and empty entries each show up as their
        // own element.
        QStringList items;
        for (int i = 0; i < form.SendEdit->count(); ++i)
            items << form.SendEdit->itemText(i);
        return items;
    }
    // Clears first because sent text stays in the field, and keyClicks would otherwise add to it.
    static void type(TMainForm &form, const QString &text)
    {
        form.SendEdit->lineEdit()->clear();
        QTest::keyClicks(form.SendEdit->lineEdit(), text);
    }

private slots:
    void enterSendsTheLineUnchanged()
    {
        PanelFixture fx;
        fx.addLaser(3);
        // Without timed polls no status queries join the typed line on the wire.
        TMainForm &form = fx.start(PanelFixture::withoutTimedPolls());
        fx.clearWire();
        type(form, ";LA:RR?");
        QTest::keyClick(form.SendEdit->lineEdit(), Qt::Key_Return);
        // Sending only queues the line; the drain is what writes it to the port and waits for the
        // reply.
        QVERIFY(fx.drainTasks());
        QCOMPARE(fx.wire(), QList<QByteArray>{";LA:RR?"});

        // A time stamp in parentheses, a space, then the captured text: "(12:03:45.120) ;LA:RR?"
        // captures ";LA:RR?".
        const QRegularExpression stamped(R"(^\(\d\d:\d\d:\d\d\.\d\d\d\) (.*)$)");
        // Two lines, the echo of the sent line and then the laser's reply.
        QCOMPARE(form.ResponseList->lineCount(), 2);
        const QRegularExpressionMatch sent = stamped.match(form.ResponseList->lineText(0));
        QVERIFY(sent.hasMatch());
        QCOMPARE(sent.captured(1), QString(";LA:RR?"));
        QCOMPARE(form.ResponseList->lineColour(0), QColor(Qt::black));
        const QRegularExpressionMatch reply = stamped.match(form.ResponseList->lineText(1));
        QVERIFY(reply.hasMatch());
        // The reply is the laser's repetition rate with one decimal, so a rate of 10 shows as
        // "10.0".
        QCOMPARE(reply.captured(1), QString::number(CS().RepRate, 'f', 1));
        // Replies are drawn in green (0, 128, 0), while echoes are drawn in black.
        QCOMPARE(form.ResponseList->lineColour(1), QColor(0, 128, 0));

        // The text stays, so Enter (or Send) sends it again; each send is its own history entry.
        QCOMPARE(form.SendEdit->currentText(), QString(";LA:RR?"));
        form.SendBtn->click();
        QVERIFY(fx.drainTasks());
        QCOMPARE(fx.laser().count(";LA:RR?"), 2);
        QCOMPARE(history(form), QStringList({";LA:RR?", ";LA:RR?"}));
        // After new lines the list is scrolled to its bottom.
        QCOMPARE(form.ResponseList->verticalScrollBar()->value(), form.ResponseList->verticalScrollBar()->maximum());
    }

    void oddLinesGoOutAsTyped_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QByteArray>("onWire");
        // é fits in Latin-1 and goes out as its byte 0xE9; € does not and becomes '?'.
        QTest::newRow("beyond ASCII: 8-bit, else ?") << QString::fromUtf8(";LA:RR 1é€") << QByteArray(";LA:RR 1\xE9?");
        // 1507 characters in all; nothing shortens or splits the line.
        const QString longLine = ";LA:RR " + QString(1500, QLatin1Char('9'));
        QTest::newRow("very long") << longLine << longLine.toLatin1();
        // Terminal lines get no ";LA:" prefix, unlike operator settings.
        QTest::newRow("no prefix") << "RR?" << QByteArray("RR?");
    }
    void oddLinesGoOutAsTyped()
    {
        QFETCH(QString, typed);
        QFETCH(QByteArray, onWire);
        PanelFixture fx;
        fx.addLaser(3);
        TMainForm &form = fx.start(PanelFixture::withoutTimedPolls());
        fx.clearWire();
        // setEditText avoids key events, which could not type the odd characters reliably.
        form.SendEdit->setEditText(typed);
        form.SendBtn->click();
        QVERIFY(fx.drainTasks());
        QCOMPARE(fx.wire(), QList<QByteArray>{onWire});
        // History keeps the typed text, not the bytes that went out.
        QCOMPARE(history(form), QStringList{typed});
    }

    void emptyLineIsSentAndKept()
    {
        PanelFixture fx;
        fx.addLaser(3);
        TMainForm &form = fx.start(PanelFixture::withoutTimedPolls());
        // The laser ignores a bare CR LF; keep its time-out short and go on past it.
        form.ComPort->SetResponseTime(200);
        // Answers the dialog raised when the empty line gets no reply, so the drain goes on.
        fx.dialogs.answers << Dialogs::Answer::Ignore;
        fx.clearWire();
        form.SendEdit->setEditText(QString());
        form.SendBtn->click();
        form.SendEdit->setEditText(";LA:RR?");
        form.SendBtn->click();
        // The longer limit leaves room for the empty line's reply time-out.
        QVERIFY(fx.drainTasks(10000));
        QCOMPARE(history(form), QStringList({"", ";LA:RR?"}));
        QVERIFY(
            QRegularExpression(R"(^\(\d\d:\d\d:\d\d\.\d\d\d\) $)").match(form.ResponseList->lineText(0)).hasMatch());
        // The empty line left nothing behind that spoils the next one.
        QCOMPARE(fx.wire(), QList<QByteArray>{";LA:RR?"});
    }

    void lineTypedDuringLoadIsDroppedButKept()
    {
        PanelFixture fx;
        fx.addLaser(3);
        TMainForm &form = fx.start(PanelFixture::withoutTimedPolls());
        fx.clearWire();
        // While SuppressCommands is set, the send is dropped, yet the text still joins the
        // history.
        CS().SuppressCommands = true;
        form.SendEdit->setEditText(";LA:RR 20");
        form.SendBtn->click();
        // Cleared before the drain so the later command goes out.
        CS().SuppressCommands = false;
        QVERIFY(fx.drainTasks());
        QVERIFY(fx.wire().isEmpty());
        QCOMPARE(history(form), QStringList{";LA:RR 20"});
        // The next operator command still carries its prefix.
        form.ClearUserCountbtn->click();
        QVERIFY(fx.drainTasks());
        QCOMPARE(fx.wire(), QList<QByteArray>{";LA:UC 0"});
    }

    void deleteKeyRemovesTheChosenHistoryEntry()
    {
        PanelFixture fx;
        fx.addLaser(3);
        TMainForm &form = fx.start(PanelFixture::withoutTimedPolls());
        // Three sends make the history a, b, c.
        for (const char *line : {"a", "b", "c"}) {
            form.SendEdit->setEditText(line);
            form.SendBtn->click();
        }
        QVERIFY(fx.drainTasks());
        // Nothing chosen: the key deletes nothing.
        QTest::keyClick(form.SendEdit->lineEdit(), Qt::Key_Backspace, Qt::ControlModifier);
        QCOMPARE(history(form), QStringList({"a", "b", "c"}));
        // Choosing entry 1 ("b") makes Ctrl+Backspace remove it, leaving a and c.
        form.SendEdit->setCurrentIndex(1);
        QTest::keyClick(form.SendEdit->lineEdit(), Qt::Key_Backspace, Qt::ControlModifier);
        QCOMPARE(history(form), QStringList({"a", "c"}));
        // A chosen entry whose text was then typed over is not the one the operator sees.
        form.SendEdit->setCurrentIndex(0);
        // Typing changes the edit text, so it no longer matches the chosen entry and nothing is
        // deleted.
        QTest::keyClicks(form.SendEdit->lineEdit(), "x");
        QTest::keyClick(form.SendEdit->lineEdit(), Qt::Key_Backspace, Qt::ControlModifier);
        QCOMPARE(history(form), QStringList({"a", "c"}));
    }
};

// The class is declared in this .cpp, so its meta-object code comes from the included .moc.
QTEST_MAIN(TestTerminal)
#include "tst_terminal.moc"

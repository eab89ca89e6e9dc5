// The real boxes of the dialog seam: a box closed without an answer never turns into one of its
// buttons, and the program's closing request ends every open box and every later one.
#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QAbstractButton>
#include <QTimer>
#include <QtTest>
#include <functional>

#include "base/Dialogs.h"

using Dialogs::Answer;
using Dialogs::Buttons;

namespace {
// Runs the action on the modal box as soon as it waits (inside its own event loop).
void whenBoxWaits(std::function<void(QWidget *)> action)
{
    auto *timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, action] {
        if (QWidget *box = QApplication::activeModalWidget()) {
            timer->stop();
            timer->deleteLater();
            action(box);
        }
    });
    timer->start();
}
} // namespace

class TestDialogs : public QObject {
    Q_OBJECT
    Dialogs::QtDialogProvider qt;

private slots:
    void init() { Dialogs::install(&qt); }
    void cleanup() { Dialogs::install(nullptr); }

    void closedWithoutAnswer_data()
    {
        QTest::addColumn<int>("buttons");
        QTest::addColumn<bool>("escape");
        const QList<QPair<const char *, Buttons>> kinds = {{"Ok", Buttons::Ok},
                                                           {"Yes/No", Buttons::YesNo},
                                                           {"Yes/No/Ignore", Buttons::YesNoIgnore},
                                                           {"Abort/Retry", Buttons::AbortRetry}};
        for (const auto &k : kinds) {
            QTest::addRow("%s, Escape", k.first) << int(k.second) << true;
            QTest::addRow("%s, title bar", k.first) << int(k.second) << false;
        }
    }

    // Escape and the title bar's close report Closed, not the box's No or Abort, so each step
    // decides what a box left without an answer means.
    void closedWithoutAnswer()
    {
        QFETCH(int, buttons);
        QFETCH(bool, escape);
        whenBoxWaits([escape](QWidget *box) {
            if (escape)
                QTest::keyClick(box, Qt::Key_Escape);
            else
                box->close();
        });
        QCOMPARE(Dialogs::message(QStringLiteral("Communications lost. Restart?"), Buttons(buttons)), Answer::Closed);
    }

    void buttonStillAnswers()
    {
        whenBoxWaits([](QWidget *box) { static_cast<QMessageBox *>(box)->button(QMessageBox::Retry)->click(); });
        QCOMPARE(Dialogs::message(QStringLiteral("Error opening COM3: "), Buttons::AbortRetry), Answer::Retry);
    }

    // The closing request ends the open boxes, nested ones included, and no box is shown after
    // it; installing a provider starts afresh.
    void closingRequestWithdrawsEveryBox()
    {
        Answer inner = Answer::Ok;
        whenBoxWaits([&inner](QWidget *) {
            whenBoxWaits([](QWidget *) { Dialogs::withdrawAll(); });
            const Dialogs::InputResult r =
                Dialogs::input(QStringLiteral("Password Entry"), QStringLiteral("Enter Password:"));
            QVERIFY(r.withdrawn);
            QVERIFY(!r.accepted);
            inner = Answer::Withdrawn;
        });
        QCOMPARE(Dialogs::message(QStringLiteral("Electrical Fault")), Answer::Withdrawn);
        QCOMPARE(inner, Answer::Withdrawn);
        QVERIFY(!QApplication::activeModalWidget());

        QVERIFY(Dialogs::withdrawn());
        QCOMPARE(Dialogs::message(QStringLiteral("Temperature Fault - Diode")), Answer::Withdrawn);
        QVERIFY(Dialogs::saveFileName(QStringLiteral("Save Chart"), QStringLiteral("bmp"), QString()).isEmpty());

        Dialogs::install(&qt);
        QVERIFY(!Dialogs::withdrawn());
        whenBoxWaits([](QWidget *box) { QTest::keyClick(box, Qt::Key_Return); });
        QCOMPARE(Dialogs::message(QStringLiteral("Laser Unlocked")), Answer::Ok);
    }
};

QTEST_MAIN(TestDialogs)
#include "tst_dialogs.moc"

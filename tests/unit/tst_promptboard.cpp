// The prompt board over the boxes on a screen and over the panel without one: a box answered
// from elsewhere returns what its button would, closes on the screen, and is told once as
// closed; a wrong id or button changes nothing; the closing request withdraws every box.
#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>
#include <functional>
#include <memory>

#include "base/Dialogs.h"
#include "base/PromptBoard.h"

using Dialogs::Answer;
using Dialogs::Buttons;
using Dialogs::ClosedBy;
using Dialogs::PromptBoard;

Q_DECLARE_METATYPE(Dialogs::Prompt)
Q_DECLARE_METATYPE(Dialogs::ClosedBy)

namespace {
// Runs action once the board shows count prompts (the innermost box's loop is running then).
void whenPromptsOpen(PromptBoard &board, int count, std::function<void()> action)
{
    auto *timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, &board, count, action] {
        if (board.open().size() < count)
            return;
        timer->stop();
        timer->deleteLater();
        action();
    });
    timer->start();
}

struct Closed {
    quint64 id;
    QString how;
    ClosedBy by;
};

QList<Closed> closings(const QSignalSpy &spy)
{
    QList<Closed> list;
    for (const QList<QVariant> &args : spy)
        list.append(
            Closed{args.at(0).value<Dialogs::Prompt>().id, args.at(1).toString(), args.at(2).value<ClosedBy>()});
    return list;
}
} // namespace

class TestPromptBoard : public QObject {
    Q_OBJECT
    Dialogs::QtDialogProvider m_screen;
    Dialogs::HeadlessDialogProvider m_nowhere;
    std::unique_ptr<PromptBoard> m_board;

    PromptBoard &boardFor(const QString &provider)
    {
        m_board = std::make_unique<PromptBoard>(provider == QLatin1String("screen")
                                                    ? static_cast<Dialogs::DialogProvider &>(m_screen)
                                                    : static_cast<Dialogs::DialogProvider &>(m_nowhere));
        Dialogs::install(m_board.get());
        return *m_board;
    }

    static void bothProviders()
    {
        QTest::addColumn<QString>("provider");
        QTest::newRow("on a screen") << QStringLiteral("screen");
        QTest::newRow("without a screen") << QStringLiteral("nowhere");
    }

private slots:
    void initTestCase()
    {
        qRegisterMetaType<Dialogs::Prompt>();
        qRegisterMetaType<Dialogs::ClosedBy>();
    }
    void cleanup()
    {
        Dialogs::install(nullptr);
        m_board.reset();
    }

    void answeredFromElsewhere_data() { bothProviders(); }

    // The answer is the button's, whatever the box itself returned; the box on the screen is
    // gone at once; a second answer, an unknown id and a button not offered change nothing.
    void answeredFromElsewhere()
    {
        QFETCH(QString, provider);
        PromptBoard &board = boardFor(provider);
        QSignalSpy opened(&board, &PromptBoard::opened);
        QSignalSpy closed(&board, &PromptBoard::closed);
        QList<PromptBoard::AnswerResult> results;
        bool goneFromScreen = false;
        whenPromptsOpen(board, 1, [&] {
            const Dialogs::Prompt p = board.open().constLast();
            QCOMPARE(p.buttons, QStringList({"Yes", "No", "Ignore"}));
            QCOMPARE(p.text, QStringLiteral("Communications lost. Restart?"));
            results << board.answer(p.id, QStringLiteral("Retry")) << board.answer(p.id + 1, QStringLiteral("Yes"))
                    << board.answer(p.id, QStringLiteral("ignore")) << board.answer(p.id, QStringLiteral("Yes"));
            goneFromScreen =
                QApplication::activeModalWidget() == nullptr || !QApplication::activeModalWidget()->isVisible();
            QVERIFY(board.open().isEmpty());
        });
        QCOMPARE(Dialogs::message(QStringLiteral("Communications lost. Restart?"), Buttons::YesNoIgnore,
                                  Dialogs::Icon::Warning),
                 Answer::Ignore);
        QCOMPARE(results, QList<PromptBoard::AnswerResult>(
                              {PromptBoard::AnswerResult::NotOffered, PromptBoard::AnswerResult::NoSuchPrompt,
                               PromptBoard::AnswerResult::Taken, PromptBoard::AnswerResult::NoSuchPrompt}));
        QVERIFY(goneFromScreen);
        QCOMPARE(opened.size(), 1);
        const QList<Closed> c = closings(closed);
        QCOMPARE(c.size(), 1);
        QCOMPARE(c.at(0).how, QStringLiteral("Ignore"));
        QCOMPARE(c.at(0).by, ClosedBy::Client);
    }

    void inputBox_data()
    {
        QTest::addColumn<QString>("provider");
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("text");
        for (const char *provider : {"screen", "nowhere"}) {
            QTest::addRow("%s, OK", provider) << provider << "OK" << true << "s3cret";
            QTest::addRow("%s, Cancel", provider) << provider << "cancel" << false << "";
        }
    }

    // An input answered with OK returns the text as typed; Cancel returns nothing, as the box
    // would. The masked prompt says it is masked and never carries the text.
    void inputBox()
    {
        QFETCH(QString, provider);
        QFETCH(QString, button);
        QFETCH(bool, accepted);
        QFETCH(QString, text);
        PromptBoard &board = boardFor(provider);
        QSignalSpy closed(&board, &PromptBoard::closed);
        Dialogs::Prompt seen;
        whenPromptsOpen(board, 1, [&] {
            seen = board.open().constLast();
            QCOMPARE(board.answer(seen.id, button, QStringLiteral("s3cret")), PromptBoard::AnswerResult::Taken);
        });
        const Dialogs::InputResult r =
            Dialogs::input(QStringLiteral("Password Entry"), QStringLiteral("Enter Password:"), QString(), true);
        QCOMPARE(r.accepted, accepted);
        QCOMPARE(r.text, text);
        QVERIFY(seen.masked);
        QCOMPARE(seen.kind, Dialogs::Prompt::Kind::Input);
        QCOMPARE(seen.buttons, QStringList({"OK", "Cancel"}));
        QCOMPARE(closings(closed).at(0).how, accepted ? QStringLiteral("OK") : QStringLiteral("Cancel"));
    }

    // The operator's own press on the screen is told as the operator's.
    void operatorAnswersOnScreen()
    {
        PromptBoard &board = boardFor(QStringLiteral("screen"));
        QSignalSpy closed(&board, &PromptBoard::closed);
        whenPromptsOpen(board, 1, [] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            QVERIFY(box);
            box->button(QMessageBox::No)->click();
        });
        QCOMPARE(Dialogs::message(QStringLiteral("No device found. Try to reconnect?"), Buttons::YesNo), Answer::No);
        const QList<Closed> c = closings(closed);
        QCOMPARE(c.size(), 1);
        QCOMPARE(c.at(0).how, QStringLiteral("No"));
        QCOMPARE(c.at(0).by, ClosedBy::Operator);
    }

    // Nested boxes: the outer one answered first returns its answer once the inner one has
    // returned; the closing request withdraws what is open, innermost first, once each.
    void nestedAndWithdrawn_data() { bothProviders(); }
    void nestedAndWithdrawn()
    {
        QFETCH(QString, provider);
        PromptBoard &board = boardFor(provider);
        QSignalSpy closed(&board, &PromptBoard::closed);
        Answer outer = Answer::Closed, inner = Answer::Closed;
        const auto nested = [&](std::function<void()> whenBothOpen) {
            QTimer::singleShot(0, [&, whenBothOpen] {
                whenPromptsOpen(board, 2, whenBothOpen);
                inner = Dialogs::message(QStringLiteral("Temperature Fault - Diode"));
            });
            outer = Dialogs::message(QStringLiteral("Error opening COM3: "), Buttons::AbortRetry);
        };
        nested([&] {
            const QList<Dialogs::Prompt> open = board.open();
            QCOMPARE(board.answer(open.at(0).id, QStringLiteral("Retry")), PromptBoard::AnswerResult::Taken);
            QCOMPARE(board.open().size(), 1);
            QCOMPARE(board.answer(open.at(1).id, QStringLiteral("OK")), PromptBoard::AnswerResult::Taken);
        });
        QCOMPARE(outer, Answer::Retry);
        QCOMPARE(inner, Answer::Ok);

        nested([] { Dialogs::withdrawAll(); });
        QCOMPARE(outer, Answer::Withdrawn);
        QCOMPARE(inner, Answer::Withdrawn);
        const QList<Closed> c = closings(closed);
        QCOMPARE(c.size(), 4);
        QCOMPARE(c.at(0).how, QStringLiteral("Retry"));
        QCOMPARE(c.at(1).how, QStringLiteral("OK"));
        QCOMPARE(c.at(2).how, QStringLiteral("withdrawn"));
        QCOMPARE(c.at(3).how, QStringLiteral("withdrawn"));
        QVERIFY(c.at(2).id > c.at(3).id);
        QVERIFY(board.open().isEmpty());
    }
};

QTEST_MAIN(TestPromptBoard)
#include "tst_promptboard.moc"

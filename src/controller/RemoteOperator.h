#pragma once
// The panel's side of the control socket: the operator's own steps on the main window's
// controls (so every guard, the queue, the terminal and the log apply), and read-outs of the
// state the panel already holds. Requests never talk to the port themselves; their lines join
// the command queue (a stop goes ahead of it), and each request's lines carry a ticket under
// which their replies come back.
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <functional>

#include "controller/RemotePanel.h"

class TMainForm;
namespace Dialogs {
class PromptBoard;
struct Prompt;
} // namespace Dialogs

class RemoteOperator : public RemotePanel {
    Q_OBJECT
public:
    // board: where the panel's boxes are listed and answered; without one no prompt shows.
    explicit RemoteOperator(TMainForm &form, Dialogs::PromptBoard *board = nullptr, QObject *parent = nullptr);

    bool demoMode() const override;
    bool closing() const override;
    bool busy() const override;
    bool idleWillBeSignalled() const override;

    QVariantMap identity() const override;
    QVariantMap status() const override;
    QVariantMap settings() const override;

    Step set(const QString &name, const QVariant &value, quint64 client) override;
    Step send(const QString &line, quint64 client) override;
    Step stop(quint64 client) override;
    Step enable(bool on, quint64 client) override;
    Step fire(bool single, quint64 client) override;

    QVariantList prompts() const override;
    PromptAnswer answerPrompt(quint64 prompt, const QString &button, const QString &text, quint64 client) override;

private:
    // repliesTell: a reply of "ERR" or "?" means the laser refused the step (a raw line's reply
    // is the client's to read).
    Step queued(quint64 client, bool repliesTell, const std::function<void()> &change, QVariant value = QVariant());
    void lineDone(quint64 ticket, const QString &line, const QString &reply, int lineEnd);
    void finish(quint64 ticket);

    // button: the name as the box shows it.
    void logAnswer(const Dialogs::Prompt &prompt, const QString &button, const QString &text);

    TMainForm &m_form;
    Dialogs::PromptBoard *m_board;
    quint64 m_nextTicket = 1;
    struct Waiting {
        int expected = -1; // unknown while the step is queuing its lines
        int done = 0;
        bool repliesTell = false;
        Outcome worst = Outcome::Answered;
        QString line, reply;
    };
    QHash<quint64, Waiting> m_waiting;
    QDateTime m_lastPoll;
};

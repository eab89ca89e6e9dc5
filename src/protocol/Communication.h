#pragma once
// The only place where protocol lines are written to the laser and replies read back.
// One operation per kind of exchange; none raises an error for a missing or bad reply:
// the caller sees empty text or 0, and the communication log records what happened.
#include <QByteArray>
#include <QColor>
#include <QElapsedTimer>
#include <QString>

#include "base/TextLogFile.h"

class TDVComPort;

// What the window above allows at this moment; the transactions look before each exchange.
struct LinkGate {
    // The program's end began: nothing touches the port, the log or the window any more.
    bool ending = false;
    // Demo mode: no port is ever written, whatever device sits behind the number.
    bool demo = false;
    // A closing request came: no reply is read any more, commands and the stop still go.
    bool closing = false;
    // Controls are being set from code: the lines their handlers send are dropped.
    bool suppressCommands = false;
};

// What the transaction layer needs from the window above it; the main window implements it.
class CommunicationHost {
public:
    virtual ~CommunicationHost() = default;
    // One line of the command terminal: sent lines in black, replies in green.
    virtual void appendTerminalLine(const QString &text, const QColor &colour) = 0;
    virtual void stopStatusTimer() = 0;
    virtual void startStatusTimer() = 0;
    virtual void RestartApp() = 0;
    virtual void ExitApp() = 0;
    // Every line written to the laser (sent true) and every reply read, as the log has it.
    virtual void lineOnWire(bool sent, const QString &line)
    {
        Q_UNUSED(sent)
        Q_UNUSED(line)
    }
    // A command exchange's reply did not come in time; told before the time-out's box opens.
    virtual void exchangeTimedOut() {}
    virtual LinkGate gate() const { return LinkGate(); }
    // The communication log while it records, else null.
    virtual TextLogFile *commLog() { return nullptr; }
    // The operator closed the loss-of-communication box without an answer.
    virtual void lossBoxClosed() {}
    // The urgent line went out and was answered (or could not go out); line as logged.
    virtual void urgentLineDone(const QString &line, const QString &reply, int exchange)
    {
        Q_UNUSED(line)
        Q_UNUSED(reply)
        Q_UNUSED(exchange)
    }
};

class Communication {
public:
    // How the last command exchange ended.
    enum class Exchange { Answered, TimedOut, NotSent };

    Communication(TDVComPort &port, CommunicationHost *host = nullptr);

    QString QueryText(const QString &mnemonic);
    qint32 QueryInteger(const QString &mnemonic);
    double QueryFloat(const QString &mnemonic);
    quint32 QueryUnsigned(const QString &mnemonic);
    // Sends ";LA:" + command and returns the reply; empty when the command was refused.
    QString SendCommandReply(const QString &command);
    // Sends the line unchanged; the reply is echoed and logged, and returned.
    QString SendCommand(const QString &line);
    QString ReadReply();
    QString ReadReplyToTerminal();
    // Sends command (";LA:" + command) ahead of everything: at once when no reply is awaited,
    // else the moment the awaited reply has come or timed out, before anything else happens
    // (also between two exchanges of a poll, and while a box waits). A second request while
    // one is pending joins it. The host's urgentLineDone reports it.
    void SendUrgent(const QString &command);
    bool UrgentPending() const { return !m_urgent.isEmpty(); }
    // Runs when the port reports that a reply did not arrive in time.
    void HandleCommTimeout();

    QString LastSentLine() const { return m_lastSentLine; }
    // How many lines have been written to the laser so far.
    quint64 LinesWritten() const { return m_linesWritten; }
    Exchange LastExchange() const { return m_lastExchange; }
    TDVComPort &port() { return m_port; }
    void setHost(CommunicationHost *host) { m_host = host; }

    // Pure helpers, public so that their rules can be tested on their own.
    static QString trimTrailing(const QString &reply);
    static QString trimBoth(const QString &reply);
    static bool parseInteger(const QString &text, qint32 &out);
    static bool parseFloat(const QString &text, double &out);
    static bool parseUnsigned(const QString &text, quint32 &out);
    // "hh:nn:ss.zzz", the time stamp of every log and terminal line.
    static QString timeStamp();

private:
    // Waits until the line has been quiet for 1 ms since the last reply, then flushes unless a
    // read is in progress; true when the port is free.
    bool prepareExchange();
    void pauseAfterLastReply();
    void flushUrgent();
    void writeLine(const QString &lineWithoutEnd);
    // A log line is made only while the log is on: the clock and its text would cost every
    // exchange.
    template <typename MakeLine>
    void log(MakeLine makeLine)
    {
        if (logging())
            writeLog(makeLine());
    }
    bool logging() const;
    void writeLog(const QString &line);
    LinkGate gate() const;
    bool exchangesBarred() const;
    bool ending() const;
    TextLogFile *commLog() const;
    void echo(const QString &text, const QColor &colour);
    void tellWire(bool sent, const QString &line);
    QString queryNumberText(const QString &mnemonic, bool &ok);
    QByteArray replyLine(QByteArray raw);
    QString readReply(bool urgent);
    // Writes the line, shows and logs it (a password masked), and reads its reply to the
    // terminal; urgent as in SendUrgent.
    QString commandExchange(const QString &line, bool urgent);

    TDVComPort &m_port;
    CommunicationHost *m_host;
    QString m_lastSentLine;
    // The last exchange timed out, so its reply may still come, ahead of the next one's.
    bool m_replyOwed = false;
    Exchange m_lastExchange = Exchange::NotSent;
    QElapsedTimer m_sinceLastReply; // invalid until the first reply read
    QString m_urgent;               // the urgent command waiting to go out
    bool m_sendingUrgent = false;
    quint64 m_linesWritten = 0;
};

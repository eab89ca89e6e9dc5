#include "protocol/Communication.h"

#include <QElapsedTimer>
#include <QLocale>
#include <cmath>
#include <QThread>
#include <QTime>
#include <utility>

#include "base/Dialogs.h"
#include "base/EightBit.h"
#include "protocol/LineRules.h"
#include "serial/DVComPort.h"

namespace {
const QColor SentColour = Qt::black;
const QColor ReplyColour = QColor(0, 128, 0);
const QString LinePrefix = QStringLiteral(";LA:");
const int LateReplySettleMs = 60;
const qint64 ExchangePauseUs = 1000;
} // namespace

Communication::Communication(TDVComPort &port, CommunicationHost *host) : m_port(port), m_host(host)
{
    m_port.OnWaitEnded = [this] { flushUrgent(); };
}

QString Communication::timeStamp()
{
    return QTime::currentTime().toString(QStringLiteral("hh:mm:ss.zzz"));
}

QString Communication::trimTrailing(const QString &reply)
{
    int end = reply.size();
    while (end > 0 && reply.at(end - 1).unicode() <= 32)
        --end;
    return reply.left(end);
}

QString Communication::trimBoth(const QString &reply)
{
    int start = 0;
    while (start < reply.size() && reply.at(start).unicode() <= 32)
        ++start;
    return trimTrailing(reply.mid(start));
}

// Qt's integer conversion stops at a NUL and reads "5<NUL>garbage" as 5.
static bool holdsNul(const QString &text)
{
    return text.contains(QChar(u'\0'));
}

bool Communication::parseInteger(const QString &text, qint32 &out)
{
    if (holdsNul(text))
        return false;
    bool ok = false;
    const qint32 v = text.toInt(&ok, 10);
    if (ok)
        out = v;
    return ok;
}

bool Communication::parseFloat(const QString &text, double &out)
{
    // The C locale reads the period and never groups, whatever the system says.
    QLocale c = QLocale::c();
    c.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    const double v = c.toDouble(text, &ok);
    // "nan" and "inf" are no measured value the laser can send.
    ok = ok && std::isfinite(v);
    if (ok)
        out = v;
    return ok;
}

bool Communication::parseUnsigned(const QString &text, quint32 &out)
{
    if (holdsNul(text))
        return false;
    bool ok = false;
    const qint64 v = text.toLongLong(&ok, 10);
    if (ok)
        out = static_cast<quint32>(static_cast<quint64>(v) & 0xFFFFFFFFu);
    return ok;
}

// After the program's end began, and in demo mode, no exchange touches the port: demo mode
// must not write to whatever device happens to sit behind a port number.
bool Communication::exchangesBarred() const
{
    const LinkGate g = gate();
    return g.ending || g.demo;
}

LinkGate Communication::gate() const
{
    return m_host ? m_host->gate() : LinkGate();
}

bool Communication::ending() const
{
    return gate().ending;
}

TextLogFile *Communication::commLog() const
{
    return m_host ? m_host->commLog() : nullptr;
}

bool Communication::logging() const
{
    return commLog() != nullptr;
}

void Communication::writeLog(const QString &line)
{
    if (TextLogFile *file = commLog())
        file->writeLine(line);
}

void Communication::echo(const QString &text, const QColor &colour)
{
    if (m_host && !ending())
        m_host->appendTerminalLine(text, colour);
}

void Communication::pauseAfterLastReply()
{
    // The laser gets a quiet line for the pause after its last reply; time the program spent
    // since then (showing a value, a poll's gap) counts towards it, so the pause costs no
    // sleep when the line has been quiet long enough.
    const qint64 leftUs = ExchangePauseUs - m_sinceLastReply.nsecsElapsed() / 1000;
    if (!m_sinceLastReply.isValid())
        QThread::usleep(ExchangePauseUs);
    else if (leftUs > 0)
        QThread::usleep(quint64(leftUs));
}

bool Communication::prepareExchange()
{
    pauseAfterLastReply();
    // A transaction that starts while another waits for its reply gives up before the
    // flush, so the waiting reply's bytes are never discarded.
    if (m_port.InUse())
        return false;
    m_port.Flush();
    return true;
}

void Communication::writeLine(const QString &lineWithoutEnd)
{
    // A line break inside typed text would reach the laser as a second command of its own.
    m_lastSentLine = lineWithoutEnd;
    m_lastSentLine.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    m_port.Write(toEightBit(m_lastSentLine) + "\r\n");
    ++m_linesWritten;
}

QString Communication::QueryText(const QString &mnemonic)
{
    // Once the close was requested nothing reads an answer any more; only commands (the
    // queued lines and the stop) still go out.
    if (exchangesBarred() || gate().closing || !prepareExchange())
        return QString();
    writeLine(LinePrefix + mnemonic + QLatin1Char('?'));
    log([&] { return QStringLiteral("Sent    (") + timeStamp() + QStringLiteral("): ") + m_lastSentLine; });
    tellWire(true, m_lastSentLine);
    return ReadReply();
}

QString Communication::queryNumberText(const QString &mnemonic, bool &empty)
{
    QString reply = QueryText(mnemonic);
    empty = reply.isEmpty();
    if (empty)
        reply = QStringLiteral("0");
    return trimBoth(reply);
}

qint32 Communication::QueryInteger(const QString &mnemonic)
{
    bool empty = false;
    const QString text = queryNumberText(mnemonic, empty);
    qint32 v = 0;
    if (!parseInteger(text, v)) {
        log([&] { return QStringLiteral("Exception Error (") + timeStamp(); });
        return 0;
    }
    return v;
}

double Communication::QueryFloat(const QString &mnemonic)
{
    bool empty = false;
    const QString text = queryNumberText(mnemonic, empty);
    double v = 0.0;
    if (!parseFloat(text, v)) {
        log([&] { return QStringLiteral("Exception Error (") + timeStamp(); });
        return 0.0;
    }
    return v;
}

quint32 Communication::QueryUnsigned(const QString &mnemonic)
{
    bool empty = false;
    const QString text = queryNumberText(mnemonic, empty);
    quint32 v = 0;
    if (!parseUnsigned(text, v)) {
        log([&] { return QStringLiteral("Exception Error (") + timeStamp(); });
        return 0;
    }
    return v;
}

QString Communication::SendCommandReply(const QString &command)
{
    m_lastExchange = Exchange::NotSent;
    if (exchangesBarred())
        return QString();
    if (gate().suppressCommands) {
        log([&] {
            return QStringLiteral("Command Disabled:    (") + timeStamp() + QStringLiteral("): ") +
                   LineRules::maskSecret(LinePrefix + command).mid(LinePrefix.size());
        });
        return QString();
    }
    if (!prepareExchange()) {
        log([&] {
            return QStringLiteral("Comport in use:    (") + timeStamp() + QStringLiteral("): ") +
                   LineRules::maskSecret(LinePrefix + command).mid(LinePrefix.size());
        });
        return QString();
    }
    return commandExchange(LinePrefix + command, false);
}

QString Communication::SendCommand(const QString &line)
{
    m_lastExchange = Exchange::NotSent;
    if (exchangesBarred() || gate().suppressCommands)
        return QString();
    if (!prepareExchange())
        return QString();
    return commandExchange(line, false);
}

QString Communication::commandExchange(const QString &line, bool urgent)
{
    writeLine(line);
    const QString shown = LineRules::maskSecret(m_lastSentLine);
    echo(QLatin1Char('(') + timeStamp() + QStringLiteral(") ") + trimTrailing(shown), SentColour);
    log([&] { return QStringLiteral("Sent    (") + timeStamp() + QStringLiteral("): ") + shown; });
    tellWire(true, shown);
    const QString reply = readReply(urgent);
    echo(QLatin1Char('(') + timeStamp() + QStringLiteral(") ") + reply, ReplyColour);
    return reply;
}

void Communication::tellWire(bool sent, const QString &line)
{
    if (m_host && !ending())
        m_host->lineOnWire(sent, line);
}

// The laser answers in order, so a reply that missed its own exchange comes just ahead of
// the next one: after a time-out the read waits a moment longer for a second line, and the
// answer is always the last complete line; bytes after it belong to no question.
QByteArray Communication::replyLine(QByteArray raw)
{
    const QByteArray marker = m_port.EndOfResponseRaw();
    const bool complete = !marker.isEmpty() && !m_port.TimedOut() && raw.contains(marker);
    if (complete && m_replyOwed) {
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < LateReplySettleMs && m_port.Opened() && !ending()) {
            if (m_port.InCount() > 0) {
                QByteArray more;
                m_port.ReadRaw(more);
                raw += more;
            }
            QThread::msleep(2);
        }
    }
    m_replyOwed = !complete && !marker.isEmpty();
    m_lastExchange = complete ? Exchange::Answered : Exchange::TimedOut;
    if (!complete)
        return raw;
    const qsizetype end = raw.lastIndexOf(marker);
    const qsizetype start = end > 0 ? raw.lastIndexOf(marker, end - 1) : -1;
    return start < 0 ? raw.left(end) : raw.mid(start + marker.size(), end - start - marker.size());
}

QString Communication::ReadReply()
{
    return readReply(false);
}

QString Communication::readReply(bool urgent)
{
    const QByteArray raw = m_port.Read(urgent ? TDVComPort::ReadMode::Urgent : TDVComPort::ReadMode::Normal);
    m_sinceLastReply.start();
    // The program may have ended while the read waited: touch nothing further.
    if (ending())
        return QString();
    const QString reply = trimTrailing(fromEightBit(replyLine(raw)));
    log([&] { return QStringLiteral("Received(") + timeStamp() + QStringLiteral("): ") + reply; });
    if (m_lastExchange == Exchange::Answered)
        tellWire(false, reply);
    return reply;
}

QString Communication::ReadReplyToTerminal()
{
    const QString reply = ReadReply();
    echo(QLatin1Char('(') + timeStamp() + QStringLiteral(") ") + reply, ReplyColour);
    return reply;
}

void Communication::SendUrgent(const QString &command)
{
    m_urgent = command;
    if (!m_port.Waiting())
        flushUrgent();
}

void Communication::flushUrgent()
{
    // The urgent exchange may run inside another one's time-out handling; that exchange's
    // record of its own line must survive it.
    if (m_sendingUrgent)
        return;
    m_sendingUrgent = true;
    const QString outerLine = m_lastSentLine;
    const Exchange outerExchange = m_lastExchange;
    while (!m_urgent.isEmpty()) {
        const QString command = std::exchange(m_urgent, QString());
        QString reply;
        Exchange outcome = Exchange::NotSent;
        if (!exchangesBarred()) {
            pauseAfterLastReply();
            m_port.Flush();
            reply = commandExchange(LinePrefix + command, true);
            outcome = m_lastExchange;
        }
        if (m_host && !ending())
            m_host->urgentLineDone(LineRules::maskSecret(LinePrefix + command), reply, int(outcome));
    }
    m_lastSentLine = outerLine;
    m_lastExchange = outerExchange;
    m_sendingUrgent = false;
}

void Communication::HandleCommTimeout()
{
    if (ending())
        return;
    if (m_host)
        m_host->exchangeTimedOut();
    log([&] { return QStringLiteral("Timeout Error(") + timeStamp() + QLatin1Char(')'); });
    m_port.Flush();
    if (m_host)
        m_host->stopStatusTimer();
    const Dialogs::Answer a = Dialogs::message(QStringLiteral("Communications lost. Restart?"),
                                               Dialogs::Buttons::YesNoIgnore, Dialogs::Icon::Warning);
    switch (a) {
    case Dialogs::Answer::Yes:
        if (m_host)
            m_host->RestartApp();
        break;
    case Dialogs::Answer::No:
        if (m_host)
            m_host->ExitApp();
        break;
    case Dialogs::Answer::Ignore:
        m_port.Flush();
        if (m_host)
            m_host->startStatusTimer();
        break;
    case Dialogs::Answer::Closed:
        // No answer: nothing further, and the status timer stays stopped.
        if (m_host)
            m_host->lossBoxClosed();
        break;
    default:
        // Withdrawn: the program is closing, which stops the poll by itself.
        break;
    }
}

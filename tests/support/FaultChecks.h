#pragma once
// What every fault scenario holds the panel to, beyond "it did not crash": the wire carries
// nothing the operator did not ask for, each queued line goes out exactly once in its own
// form, and a hang shows up as CPU time rather than as a stuck test.
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QStringList>
#include <QtTest>

#include <sys/resource.h>

#include "controller/MainForm.h"

class WireAudit {
public:
    explicit WireAudit(TMainForm &form) : m_form(form)
    {
        m_allowed << ";LC:SEC 4061739"
                  << ";LA:EC 0"
                  << ";LC:XL 0";
    }

    // Queues a line the way an operator control does, and remembers that it was asked for.
    void queue(const QString &line, bool raw = false)
    {
        m_queued.append({line.toLatin1(), raw});
        m_form.QueuedCommandToPort(line, raw);
    }
    // A line the operator caused by other means (closing the window sends "FL 0").
    void allow(const QByteArray &line) { m_allowed << line; }

    // Empty when the wire is clean; otherwise one text per problem.
    QStringList problems(const QList<QByteArray> &wire) const
    {
        QStringList out;
        QHash<QByteArray, int> expected;
        QList<QByteArray> bare;
        for (const auto &q : m_queued) {
            expected[q.raw ? q.text : ";LA:" + q.text] += 1;
            if (!q.raw)
                bare << q.text;
        }
        for (const QByteArray &line : wire) {
            const bool query = line.startsWith(";LA:") && line.endsWith('?') && !line.contains(' ');
            if (query || m_allowed.contains(line) || expected.contains(line))
                continue;
            out << QStringLiteral("not asked for: \"%1\"").arg(QString::fromLatin1(line.toPercentEncoding(" ;:?")));
        }
        for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
            const int seen = int(wire.count(it.key()));
            if (seen != it.value())
                out << QStringLiteral("\"%1\" queued %2 times, sent %3 times")
                           .arg(QString::fromLatin1(it.key()))
                           .arg(it.value())
                           .arg(seen);
        }
        for (const QByteArray &text : bare)
            if (wire.contains(text) && !expected.contains(text))
                out << QStringLiteral("\"%1\" went out without its prefix").arg(QString::fromLatin1(text));
        return out;
    }

private:
    struct Queued {
        QByteArray text;
        bool raw;
    };
    TMainForm &m_form;
    QList<Queued> m_queued;
    QList<QByteArray> m_allowed;
};

#define VERIFY_WIRE(audit, wire)                                                                                       \
    do {                                                                                                               \
        const QStringList wireProblems_ = (audit).problems(wire);                                                      \
        QVERIFY2(wireProblems_.isEmpty(), qPrintable(wireProblems_.join("; ")));                                       \
    } while (0)

// CPU time (user and system) the whole process has used so far, in milliseconds.
inline qint64 processCpuMs()
{
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return (qint64(u.ru_utime.tv_sec) + u.ru_stime.tv_sec) * 1000 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1000;
}

// Resident memory of the process in kB (from /proc), 0 when unknown.
inline qint64 residentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    return 0;
}

// What appending one line to the command terminal's list costs as the list grows, and the
// memory the list holds (the process's resident size above its size before the first line).
// A run of weeks keeps adding lines; the 100,000th must cost at most 1.5 times the 100th, and
// the full list (100,000 lines) must hold at most 25 MB.
#include "ui/TerminalList.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTime>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

long residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

QString lineText(int n)
{
    return QStringLiteral("(%1) ;LA:RR %2.0")
        .arg(QTime(0, 0).addMSecs(n * 37).toString(QStringLiteral("hh:mm:ss.zzz")))
        .arg(n % 100);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    const int total = argc > 1 ? QByteArray(argv[1]).toInt() : 1000000;
    const QList<int> marks{100, 1000, 10000, 100000, 150000, 300000, 1000000};
    const int window = 200; // appends timed around each mark

    TerminalList list;
    list.resize(640, 120);
    list.show();
    QApplication::processEvents();

    const long baseKiB = residentKiB();
    std::printf("%10s %14s %12s %12s %10s\n", "line", "us per line", "RSS MiB", "held MiB", "kept");
    double usAt100 = 0, usAt100000 = 0;
    // Each append of the window is timed alone and the median taken, so one preemption of this
    // shared machine does not pass for the cost of a long list; the repaint is shared out.
    std::vector<qint64> appendNs;
    int next = 0;
    for (int n = 1; n <= total; ++n) {
        const bool timed = next < marks.size() && n > marks[next] - window / 2 && n <= marks[next] + window / 2;
        QElapsedTimer timer;
        timer.start();
        list.appendLine(lineText(n), (n & 1) ? QColor(Qt::black) : QColor(0, 128, 0));
        if (timed)
            appendNs.push_back(timer.nsecsElapsed());
        if (timed && n == marks[next] + window / 2) {
            // Painting is part of the cost the operator's window pays.
            timer.restart();
            QApplication::processEvents();
            const double repaintNs = double(timer.nsecsElapsed());
            std::nth_element(appendNs.begin(), appendNs.begin() + appendNs.size() / 2, appendNs.end());
            const double us = (double(appendNs[appendNs.size() / 2]) + repaintNs / window) / 1000.0;
            appendNs.clear();
            const long rss = residentKiB();
            std::printf("%10d %14.1f %12.1f %12.1f %10d\n", marks[next], us, rss / 1024.0, (rss - baseKiB) / 1024.0,
                        list.lineCount());
            if (marks[next] == 100)
                usAt100 = us;
            if (marks[next] == 100000)
                usAt100000 = us;
            std::fflush(stdout);
            ++next;
        }
        if ((n & 1023) == 0)
            QApplication::processEvents();
    }
    if (usAt100 > 0 && usAt100000 > 0)
        std::printf("append at line 100,000 / at line 100: %.2f (target at most 1.5)\n", usAt100000 / usAt100);
    return 0;
}

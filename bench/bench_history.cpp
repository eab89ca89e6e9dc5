// The status history after a day of polls (86,400 words, one a second): the memory the store
// holds, and the cost of adding one poll and repainting with the whole day in view and with
// the ten minutes shown while following.
#include "history/StatusHistory.h"
#include "history/StatusHistoryWindow.h"
#include "history/StatusRows.h"
#include "history/StatusTimeline.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTextStream>
#include <algorithm>
#include <malloc.h>
#include <vector>

namespace {
constexpr int DayOfPolls = 86400;
constexpr int Rounds = 200;

// Bytes currently allocated by malloc in the whole process (glibc mallinfo2), so a before/after
// difference counts every allocation made in between, not only the store's.
size_t heapInUse()
{
    return mallinfo2().uordblks;
}

// A laser's day: ready, firing now and then, a fault every couple of hours.
qint32 ordinaryWord(int i)
{
    // Minute 40 of every 127 returns 0x1040, plus 0x0080 from its fourth second on: i = 2400 is
    // minute 40 and gives 0x1040, i = 2403 gives 0x10C0. Other minutes give 0x1C01, with 0x0002
    // added in the first 12 minutes of each half hour.
    const int minute = i / 60;
    qint32 w = 0x1000;
    if (minute % 127 == 40)
        return w | 0x0040 | (i % 60 > 2 ? 0x0080 : 0);
    w |= 0x0C01;
    if (minute % 30 < 12)
        w |= 0x0002;
    return w;
}

StatusRows rows()
{
    // Fourteen captions and colours, the width of the 14-bit random words fed to the flapping
    // store.
    StatusRows r;
    r.captions = QStringList{"Enabled",        "Firing",     "Q-SW Enable",  "Diode Ext Trig", "Q-SW Ext Trig",
                             "Shutter Closed", "Ext Intlk",  "Diode-Temp",   "Elect-Temp",     "Power Fail",
                             "Ok to Enable",   "Ok to Fire", "Low Pwr Mode", "High Pwr Mode"};
    r.setColours = QVector<QColor>(14, QColor(255, 0, 0));
    r.faultBits = 0x03C0;
    return r;
}

struct Figures {
    double median = 0, worst = 0;
};

// Runs step Rounds times, timing each call alone, and returns the upper middle (index 100) and the
// largest of the sorted times.
template <typename F>
Figures measure(F step)
{
    std::vector<double> ms;
    for (int r = 0; r < Rounds; ++r) {
        QElapsedTimer t;
        t.start();
        step(r);
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms.back()};
}

QString mb(size_t bytes)
{
    return QString::number(double(bytes) / (1024.0 * 1024.0), 'f', 2) + QStringLiteral(" MB");
}
} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QTextStream out(stdout);
    // The loaded day ends at about the current time.
    const qint64 start = QDateTime::currentMSecsSinceEpoch() - qint64(DayOfPolls) * 1000;
    // Polls are about a second and a few milliseconds apart, as the poll's own time adds.
    auto pollTime = [start](int i) { return start + qint64(i) * 1000 + (i * 37) % 60; };

    // Heap growth is taken across the store's construction and all 86,400 adds, to set beside the
    // store's own memoryBytes figure.
    const size_t heapBefore = heapInUse();
    StatusHistory store;
    StatusHistory *history = &store;
    history->setFaultBits(0x03C0);
    for (int i = 0; i < DayOfPolls; ++i)
        history->add(pollTime(i), ordinaryWord(i));
    const size_t heapDay = heapInUse() - heapBefore;
    out << "a day of polls (" << history->size() << " words, " << history->transitionCount() << " transitions): store "
        << mb(history->memoryBytes()) << ", heap grew " << mb(heapDay) << "\n";
    // The worst case: tile bits that change at every poll.
    const size_t beforeFlapping = heapInUse();
    StatusHistory flapping;
    // Seed 1 repeats the same words each run; bounded(1 << 14) yields 0 to 16,383, so any of the
    // 14 low bits may change at each poll.
    QRandomGenerator rng(1);
    for (int i = 0; i < DayOfPolls; ++i)
        flapping.add(pollTime(i), qint32(rng.bounded(1u << 14)));
    out << "a day of polls whose word changes at every poll (" << flapping.transitionCount() << " transitions): store "
        << mb(flapping.memoryBytes()) << ", heap grew " << mb(heapInUse() - beforeFlapping) << "\n";

    StatusHistoryWindow window(*history);
    window.setRows(rows());
    window.resize(1180, 440);
    window.show();
    QApplication::processEvents();
    StatusTimeline &timeline = *window.Timeline;
    // Measured polls continue from index 86,400 so their times keep rising; next is shared by
    // three measurements, which add 600 words in all.
    int next = DayOfPolls;

    timeline.setSpanMs(timeline.widestSpanMs());
    window.repaint();
    // Each round adds one poll and repaints synchronously, timing the two together; this run
    // repaints the timeline only, the next the whole window.
    const Figures day = measure([&](int) {
        history->add(pollTime(next), ordinaryWord(next));
        ++next;
        timeline.repaint();
    });
    const Figures dayWindow = measure([&](int) {
        history->add(pollTime(next), ordinaryWord(next));
        ++next;
        window.repaint();
    });
    // The span changes only after the whole-day runs, so the ten-minute figures come from the same
    // store, now 400 words larger.
    timeline.setSpanMs(StatusTimeline::DefaultSpanMs);
    const Figures tenMinutes = measure([&](int) {
        history->add(pollTime(next), ordinaryWord(next));
        ++next;
        timeline.repaint();
    });
    // A second timeline on the flapping store, sized like the first, so both whole-day figures
    // cover the same pixel area.
    StatusTimeline flappingTimeline(flapping);
    flappingTimeline.setRows(rows());
    flappingTimeline.resize(timeline.size());
    flappingTimeline.show();
    QApplication::processEvents();
    flappingTimeline.setSpanMs(flappingTimeline.widestSpanMs());
    int nextFlap = DayOfPolls;
    const Figures worst = measure([&](int) {
        flapping.add(pollTime(nextFlap++), qint32(rng.bounded(1u << 14)));
        flappingTimeline.repaint();
    });
    auto show = [&out](const char *what, const Figures &f) {
        out << what << ": median " << QString::number(f.median, 'f', 2) << " ms, worst "
            << QString::number(f.worst, 'f', 2) << " ms over " << Rounds << " polls\n";
    };
    out << "one poll added and repainted with " << DayOfPolls << " words, timeline " << timeline.width() << " x "
        << timeline.height() << " px:\n";
    show("  the whole day in view, the timeline", day);
    show("  the whole day in view, the whole window", dayWindow);
    show("  ten minutes in view (the default), the timeline", tenMinutes);
    show("  the whole day in view, a word that changes at every poll, the timeline", worst);
    return 0;
}

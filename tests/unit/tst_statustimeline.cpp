#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

#include "controller/ModelProfile.h"
#include "history/HistoryTimeText.h"
#include "history/StatusHistory.h"
#include "history/StatusHistoryWindow.h"
#include "history/StatusTimeline.h"
#include "history/TransitionListModel.h"
#include "ui/StatusTile.h"

// The status history window over an hour of polls built directly: what the timeline draws
// where, zoom and scroll, the hover text, and a picture of the window for a person to check.
namespace {

const qint64 Start = QDateTime(QDate(2026, 12, 12), QTime(14, 0)).toMSecsSinceEpoch();
constexpr int Polls = 3600;

qint64 at(int minute, int second = 0)
{
    return Start + (minute * 60 + second) * 1000LL;
}

// An hour of a base-model laser: firing twice, an interlock at 14:40:00, a diode temperature
// fault two polls later, both gone by 14:50, then firing again.
qint32 wordAt(int i)
{
    const int minute = i / 60;
    qint32 w = 0x0004 | 0x1000; // Q-SW Enable, Low Pwr Mode
    const bool interlock = i >= 40 * 60 && i < 50 * 60;
    const bool diodeTemp = i >= 40 * 60 + 2 && i < 48 * 60;
    if (interlock)
        w |= 0x0040;
    if (diodeTemp)
        w |= 0x0080;
    if (!interlock && !diodeTemp && !(minute == 50))
        w |= 0x0400 | 0x0001 | 0x0800;
    if ((minute >= 5 && minute < 15) || (minute >= 20 && minute < 35) || (minute >= 52 && minute < 58))
        w |= 0x0002;
    return w;
}

StatusRows baseRows()
{
    const ModelProfile &profile = profileFor(ModelFamily::Base);
    StatusRows rows;
    for (int n = 0; n < StatusTileCount; ++n) {
        rows.captions << profile.tileCaption(n, false);
        rows.setColours << StatusTile::litColour();
    }
    rows.faultBits = profile.statusFaultBits;
    return rows;
}

struct HourWindow {
    StatusHistory history;
    StatusHistoryWindow window{history};
    HourWindow()
    {
        history.setFaultBits(baseRows().faultBits);
        for (int i = 0; i < Polls; ++i)
            history.add(Start + i * 1000LL, wordAt(i));
        window.setRows(baseRows());
        window.resize(1180, 440);
        window.show();
    }
    StatusTimeline &timeline() { return *window.Timeline; }
    QColor pixel(const QImage &image, qint64 time, int bit)
    {
        return image.pixelColor(timeline().xAt(time), timeline().rowRect(bit).center().y());
    }
};

void wheel(QWidget *w, const QPoint &pos, int notches)
{
    QWheelEvent e(pos, w->mapToGlobal(pos), QPoint(), QPoint(0, 120 * notches), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &e);
}

} // namespace

class TestStatusTimeline : public QObject {
    Q_OBJECT
private slots:
    // The whole hour in view: bars where bits were set, in the tile colour, the first fault
    // marked; the picture is saved beside the test program.
    void hourOfPolls()
    {
        HourWindow hw;
        QVERIFY(QTest::qWaitForWindowExposed(&hw.window));
        StatusTimeline &tl = hw.timeline();
        tl.setSpanMs(tl.widestSpanMs());
        QCOMPARE(tl.spanMs(), qint64(Polls) * 1000);
        QVERIFY(tl.isFollowing());
        QCOMPARE(tl.rightEdgeMs(), Start + Polls * 1000LL);
        QCoreApplication::processEvents();

        const QString picture = QDir(QCoreApplication::applicationDirPath()).filePath("status_history_hour.png");
        QVERIFY(hw.window.grab().save(picture));
        qInfo("window picture: %s", qPrintable(picture));

        const QImage image = tl.grab().toImage();
        const QColor red = StatusTile::litColour();
        QCOMPARE(hw.pixel(image, at(45), 6), red); // Ext Intlk
        QCOMPARE(hw.pixel(image, at(45), 7), red); // Diode-Temp
        QVERIFY(hw.pixel(image, at(30), 6) != red);
        QCOMPARE(hw.pixel(image, at(10), 1), red); // Firing
        QVERIFY(hw.pixel(image, at(17), 1) != red);
        QVERIFY(hw.pixel(image, at(49), 7) != red);
        QCOMPARE(hw.pixel(image, at(30), 2), red); // on all hour
        // The first fault's line crosses the rows at 14:40:00.
        const int x = tl.xAt(at(40));
        const int y = tl.rowRect(0).center().y();
        const QColor marker(0, 0, 200);
        QVERIFY(image.pixelColor(x, y) == marker || image.pixelColor(x - 1, y) == marker);

        QCOMPARE(hw.window.FirstFaultlbl->text(),
                 QStringLiteral("First fault: Ext Intlk at 14:40:00.000 on 2026-12-12"));
        QCOMPARE(hw.window.Transitions->rowText(0), QStringLiteral("14:58:00.000, Firing, off"));
        QCOMPARE(hw.window.PollCountlbl->text(),
                 QStringLiteral("3600 polls since 14:00:00.000, %1 transitions").arg(hw.history.transitionCount()));
        // Every caption fits in the label column, also once the font has grown.
        for (int pass = 0; pass < 2; ++pass) {
            if (pass == 1) {
                QFont larger = tl.font();
                larger.setPointSize(larger.pointSize() * 2);
                tl.setFont(larger);
            }
            for (int bit = 0; bit < StatusTileCount; ++bit)
                QVERIFY(tl.fontMetrics().horizontalAdvance(tl.rows().caption(bit)) < tl.barArea().left());
        }
    }

    void barsMatchThePolls_data()
    {
        QTest::addColumn<qint64>("span");
        QTest::addColumn<qint64>("rightEdge");
        QTest::newRow("the whole hour") << qint64(Polls) * 1000 << Start + Polls * 1000LL;
        QTest::newRow("ten minutes around the fault") << StatusTimeline::DefaultSpanMs << at(45);
        QTest::newRow("ten seconds at the fault") << StatusTimeline::NarrowestSpanMs << at(40, 5);
        QTest::newRow("three minutes, odd edges") << qint64(181700) << at(21, 13) + 333;
    }

    // Every pixel column shows a bit exactly when a poll whose time span touches the column
    // had it set, however the polls fall into columns.
    void barsMatchThePolls()
    {
        QFETCH(qint64, span);
        QFETCH(qint64, rightEdge);
        HourWindow hw;
        StatusTimeline &tl = hw.timeline();
        tl.setFollowing(false);
        tl.setSpanMs(span);
        tl.scrollTo(rightEdge);
        QCOMPARE(tl.spanMs(), span);
        QCOMPARE(tl.rightEdgeMs(), rightEdge);
        const QImage image = tl.grab().toImage();
        const QRect area = tl.barArea();
        const qint64 fault = at(40);
        // The outer columns hold the frame.
        for (int x = 1; x < area.width() - 1; ++x) {
            const int px = area.left() + x;
            if (qAbs(px - tl.xAt(fault)) <= 2)
                continue; // under the first fault's line
            // Polls whose span [t_i, t_i+1) meets the column [from, to).
            const qint64 from = tl.leftEdgeMs() + qint64(std::ceil(x * double(span) / area.width()));
            const qint64 to = tl.leftEdgeMs() + qint64(std::ceil((x + 1) * double(span) / area.width()));
            quint32 expected = 0;
            for (int i = std::max(0, int((from - Start) / 1000) - 1); i < Polls; ++i) {
                const qint64 t0 = Start + i * 1000LL;
                if (t0 >= to)
                    break;
                if (t0 + 1000 > from)
                    expected |= quint32(wordAt(i));
            }
            for (int bit = 0; bit < StatusTileCount; ++bit) {
                const bool red = image.pixelColor(px, tl.rowRect(bit).center().y()) == StatusTile::litColour();
                if (red != bool((expected >> bit) & 1))
                    QFAIL(qPrintable(QStringLiteral("column %1 (%2), bit %3: drawn %4")
                                         .arg(x)
                                         .arg(HistoryTimeText::clock(from))
                                         .arg(bit)
                                         .arg(red)));
            }
        }
    }

    // A poll months after the one before (a panel left polling a laser that was off): the
    // bar of the earlier poll runs on to the right edge, and nothing overflows.
    void longGapBetweenPolls()
    {
        StatusHistory h;
        h.add(Start, 0x0040);
        h.add(Start + 1000, 0x0040);
        h.add(Start + 400LL * 24 * 3600 * 1000, 0);
        StatusTimeline tl(h);
        tl.setRows(baseRows());
        tl.resize(800, 400);
        tl.setFollowing(false);
        tl.setSpanMs(StatusTimeline::NarrowestSpanMs);
        tl.scrollTo(Start + 8000);
        const QImage image = tl.grab().toImage();
        const int y = tl.rowRect(6).center().y();
        QCOMPARE(image.pixelColor(tl.xAt(Start + 500), y), StatusTile::litColour());
        QCOMPARE(image.pixelColor(tl.barArea().right() - 2, y), StatusTile::litColour());
        QCOMPARE(tl.widestSpanMs(), 400LL * 24 * 3600 * 1000 + 10000);
        tl.setSpanMs(tl.widestSpanMs());
        QVERIFY(!tl.grab().isNull());
    }

    // The wheel zooms around the pointer within its limits; a drag scrolls and stops following
    // until the newest poll is back at the right edge.
    void zoomAndScroll()
    {
        HourWindow hw;
        StatusTimeline &tl = hw.timeline();
        QCOMPARE(tl.spanMs(), StatusTimeline::DefaultSpanMs);
        const QPoint middle = tl.barArea().center();

        wheel(&tl, middle, 1);
        QCOMPARE(tl.spanMs(), qint64(StatusTimeline::DefaultSpanMs / 1.25));
        QVERIFY(tl.isFollowing());
        QCOMPARE(tl.rightEdgeMs(), Start + Polls * 1000LL);

        QSignalSpy following(&tl, &StatusTimeline::followingChanged);
        const qint64 right = tl.rightEdgeMs();
        const double msPerPixel = double(tl.spanMs()) / tl.barArea().width();
        QTest::mousePress(&tl, Qt::LeftButton, Qt::NoModifier, middle);
        QTest::mouseMove(&tl, middle + QPoint(100, 0));
        QTest::mouseRelease(&tl, Qt::LeftButton, Qt::NoModifier, middle + QPoint(100, 0));
        QVERIFY(!tl.isFollowing());
        QVERIFY(!hw.window.FollowBox->isChecked());
        QCOMPARE(following.count(), 1);
        QVERIFY(qAbs(tl.rightEdgeMs() - (right - qint64(100 * msPerPixel))) <= 1);

        // Not following: a new poll leaves the view alone, and the wheel keeps the time under
        // the pointer where it is.
        const qint64 before = tl.rightEdgeMs();
        hw.history.add(Start + Polls * 1000LL, wordAt(0));
        QCOMPARE(tl.rightEdgeMs(), before);
        const qint64 underPointer = tl.timeAt(middle.x());
        wheel(&tl, middle, 2);
        QVERIFY(qAbs(tl.timeAt(middle.x()) - underPointer) <= 2 * tl.spanMs() / tl.barArea().width() + 1);

        for (int i = 0; i < 40; ++i)
            wheel(&tl, middle, 1);
        QCOMPARE(tl.spanMs(), StatusTimeline::NarrowestSpanMs);
        for (int i = 0; i < 60; ++i)
            wheel(&tl, middle, -1);
        QCOMPARE(tl.spanMs(), tl.widestSpanMs());
        QCOMPARE(tl.leftEdgeMs(), Start);

        // Dragged back to the end, it follows again, and a new poll moves the view with it.
        tl.setSpanMs(StatusTimeline::DefaultSpanMs);
        QTest::mousePress(&tl, Qt::LeftButton, Qt::NoModifier, middle);
        QTest::mouseMove(&tl, middle - QPoint(tl.barArea().width(), 0));
        QTest::mouseRelease(&tl, Qt::LeftButton, Qt::NoModifier, middle - QPoint(tl.barArea().width(), 0));
        QVERIFY(tl.isFollowing());
        QVERIFY(hw.window.FollowBox->isChecked());
        hw.history.add(Start + (Polls + 1) * 1000LL, wordAt(1));
        QCOMPARE(tl.rightEdgeMs(), Start + (Polls + 2) * 1000LL);
    }

    void hoverTellsTimeAndWord_data()
    {
        QTest::addColumn<int>("second");
        QTest::addColumn<QString>("text");
        QTest::newRow("interlock and diode temperature")
            << 45 * 60 << "14:45:00.000   Status: 4292 (0x10C4)\nQ-SW Enable, Ext Intlk, Diode-Temp, Low Pwr Mode";
        QTest::newRow("firing") << 10 * 60 + 30
                                << "14:10:30.000   Status: 7175 (0x1C07)\n"
                                   "Enabled, Firing, Q-SW Enable, Ok to Enable, Ok to Fire, Low Pwr Mode";
    }

    // The hover names the poll under the pointer with its time and its whole word.
    void hoverTellsTimeAndWord()
    {
        QFETCH(int, second);
        QFETCH(QString, text);
        HourWindow hw;
        StatusTimeline &tl = hw.timeline();
        tl.setFollowing(false);
        tl.setSpanMs(StatusTimeline::NarrowestSpanMs);
        tl.scrollTo(Start + second * 1000LL + 5000);
        const int x = tl.xAt(Start + second * 1000LL + 500);
        QCOMPARE(tl.toolTipAt(QPoint(x, tl.rowRect(3).center().y())), text);
        QVERIFY(tl.toolTipAt(QPoint(2, tl.rowRect(3).center().y())).isEmpty());
    }
};

int main(int argc, char **argv)
{
    // The picture is taken on X when a display is there (Xvfb in CI), else off screen.
    if (!qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    TestStatusTimeline test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_statustimeline.moc"

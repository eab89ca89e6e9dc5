/*
 * Checks that PointEnvelope, fed through add(), draws every point while it stays within
 * ExactLimit. Past that limit it reports not exact and draws a reduced set in x order that keeps
 * both ends and any lone spike or dip. A point added left of earlier ones still lands in x order,
 * and clear() empties both the count and the drawn set.
 */
#include <QtTest>

#include <algorithm>

#include "service/PointEnvelope.h"

// What a long chart line draws: few points, in x order, with every peak and dip kept.
class TestPointEnvelope : public QObject {
    Q_OBJECT

    static void checkDrawn(const PointEnvelope &e, const QList<QPointF> &mustShow)
    {
        const QList<QPointF> drawn = e.drawn();
        // Past the exact limit the drawn set may hold at most eight points per RunTarget; the sort
        // check allows equal x values but no step backwards.
        QVERIFY(drawn.size() <= 8 * PointEnvelope::RunTarget);
        QVERIFY(std::is_sorted(drawn.cbegin(), drawn.cend(),
                               [](const QPointF &a, const QPointF &b) { return a.x() < b.x(); }));
        for (const QPointF &p : mustShow)
            QVERIFY2(drawn.contains(p), qPrintable(QStringLiteral("(%1, %2) not drawn").arg(p.x()).arg(p.y())));
    }

private slots:
    void shortLineDrawsEveryPoint()
    {
        PointEnvelope e;
        for (int i = 0; i < PointEnvelope::ExactLimit; ++i)
            e.add(QPointF(2 * i, i % 7));
        QVERIFY(e.exact());
        QCOMPARE(e.drawn(), e.points());
    }

    void longLineKeepsEnds_data()
    {
        QTest::addColumn<int>("count");
        QTest::newRow("just past the limit") << PointEnvelope::ExactLimit + 1;
        QTest::newRow("a day of polls") << 43200;
    }

    void longLineKeepsEnds()
    {
        QFETCH(int, count);
        PointEnvelope e;
        // For 43200 points count/3 is 14400, so the spike sits at x 28800 and the dip at x 28802,
        // among ordinary values of 20 to 24.
        const QPointF spike(2.0 * (count / 3), 500), dip(2.0 * (count / 3 + 1), -500);
        for (int i = 0; i < count; ++i) {
            const double x = 2.0 * i;
            e.add(x == spike.x() ? spike : x == dip.x() ? dip : QPointF(x, 20 + (i % 5)));
        }
        QCOMPARE(e.count(), count);
        QVERIFY(!e.exact());
        checkDrawn(e, {e.points().first(), e.points().last(), spike, dip});
    }

    void pointLeftOfTheLineIsPlaced()
    {
        PointEnvelope e;
        for (int i = 0; i < 5000; ++i)
            e.add(QPointF(2 * i, 20));
        // x 1001 falls between the existing 1000 and 1002, so drawing points in arrival order
        // would fail the sort check.
        const QPointF early(1001, 90);
        e.add(early);
        checkDrawn(e, {early, QPointF(0, 20), QPointF(9998, 20)});
        e.clear();
        QCOMPARE(e.count(), 0);
        QVERIFY(e.drawn().isEmpty());
    }
};

QTEST_MAIN(TestPointEnvelope)
#include "tst_pointenvelope.moc"

#include <QLabel>
#include <QPushButton>
#include <QtTest>

#include "PanelFixture.h"
#include "SimLaserState.h"
#include "controller/ControllerState.h"
#include "controller/MainForm.h"
#include "controller/ModelProfile.h"
#include "history/HistoryTimeText.h"
#include "history/StatusHistory.h"
#include "history/StatusHistoryWindow.h"
#include "history/StatusTimeline.h"
#include "history/TransitionListModel.h"
#include "ui/StatusTile.h"

// The status history fed by the poll from a simulated laser whose status bits are forced:
// which fault came first, Clear, the transitions list against the CSV export, and the
// model's captions on the rows.
namespace {

struct TimedPoll {
    qint64 before = 0;
    qint64 after = 0;
};

TimedPoll timedPoll(PanelFixture &fx)
{
    TimedPoll t;
    t.before = QDateTime::currentMSecsSinceEpoch();
    fx.poll();
    t.after = QDateTime::currentMSecsSinceEpoch();
    return t;
}

// The transitions a CSV file holds, read from its bit columns alone: "hh:mm:ss.zzz, tile, on".
QStringList transitionsInCsv(const QString &path, QStringList *changesColumn)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {QStringLiteral("cannot read ") + path};
    const QStringList lines = QString::fromUtf8(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    const QStringList header = lines.value(0).split(QLatin1Char(','));
    QStringList out;
    QStringList before(StatusHistory::BitCount, QStringLiteral("0"));
    for (int i = 1; i < lines.size(); ++i) {
        const QStringList cells = lines[i].split(QLatin1Char(','));
        for (int bit = 0; bit < StatusHistory::BitCount; ++bit) {
            const QString now = cells.value(2 + bit);
            if (now != before[bit])
                out << cells[0].right(12) + QStringLiteral(", ") + header.value(2 + bit) +
                           (now == QLatin1String("1") ? QStringLiteral(", on") : QStringLiteral(", off"));
            before[bit] = now;
        }
        if (!cells.value(2 + StatusHistory::BitCount).isEmpty())
            *changesColumn << cells[2 + StatusHistory::BitCount];
    }
    return out;
}

} // namespace

class TestStatusHistorySim : public QObject {
    Q_OBJECT
private slots:
    // Interlock, then a diode temperature fault two polls later: the interlock is the first
    // fault, at the time of its poll, and stays so; Clear looks for a new one.
    void interlockComesFirst()
    {
        QTemporaryDir dir;
        PanelFixture fx;
        fx.addLaser(3);
        TMainForm &form = fx.start(PanelFixture::withoutTimedPolls());
        form.StatusTimer->stop();
        StatusHistory &history = form.statusHistory();
        fx.poll();
        fx.poll();
        QCOMPARE(history.size(), qsizetype(2));
        QCOMPARE(history.firstFault(), qsizetype(-1));

        fx.laser().forceStatus(sim::Status::ExtInterlock);
        const TimedPoll interlock = timedPoll(fx);
        const qsizetype interlockPoll = history.size() - 1;
        fx.poll();
        fx.laser().forceStatus(sim::Status::ExtInterlock | sim::Status::DiodeTempFault);
        fx.poll();
        fx.poll();
        QCOMPARE(fx.dialogs.count(QStringLiteral("Temperature Fault - Diode")), 1);

        form.StatusHistoryMenu->trigger();
        StatusHistoryWindow *window = form.statusHistoryWindow();
        QVERIFY(window);
        QVERIFY(window->isVisible());
        QCOMPARE(window->windowTitle(), QStringLiteral("Status History"));
        QCOMPARE(history.firstFault(), interlockPoll);
        QCOMPARE(history.firstFaultBits(), quint32(sim::Status::ExtInterlock));
        const qint64 t = history.timeAt(interlockPoll);
        QVERIFY(t >= interlock.before && t <= interlock.after);
        QCOMPARE(window->FirstFaultlbl->text(),
                 QStringLiteral("First fault: Ext Intlk at %1 on %2")
                     .arg(HistoryTimeText::clock(t), QDateTime::fromMSecsSinceEpoch(t).toString("yyyy-MM-dd")));
        // The word at the interlock, as the laser reported it: the interlock has dropped enable.
        QCOMPARE(quint32(history.wordAt(interlockPoll)) & (sim::Status::FaultMask | sim::Status::Enabled),
                 sim::Status::ExtInterlock);

        // The list, newest first, and the export hold the same transitions.
        const QString path = dir.filePath("history.csv");
        fx.dialogs.saveNames << path;
        window->ExportBtn->click();
        QCOMPARE(fx.dialogs.asked.last().kind, Dialogs::ScriptedDialogProvider::Asked::SaveFile);
        QCOMPARE(fx.dialogs.asked.last().text, QStringLiteral("Export Status History"));
        // Offered in the current folder under a name like the data file's.
        const QFileInfo suggested(fx.dialogs.asked.last().suggestedFile);
        QCOMPARE(suggested.absolutePath(), QDir::currentPath());
        QCOMPARE(suggested.fileName(), window->exportFileName());
        // A place that cannot be written is told in a box; a cancelled dialog writes nothing.
        fx.dialogs.saveNames << dir.filePath("gone/history.csv");
        window->ExportBtn->click();
        QVERIFY2(fx.dialogs.asked.last().text.startsWith(QStringLiteral("Cannot write \"")),
                 qPrintable(fx.dialogs.asked.last().text));
        window->ExportBtn->click();
        QCOMPARE(fx.dialogs.asked.last().kind, Dialogs::ScriptedDialogProvider::Asked::SaveFile);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"history.csv"});

        QStringList listed;
        for (int row = window->Transitions->rowCount() - 1; row >= 0; --row)
            listed << window->Transitions->rowText(row);
        QStringList changes;
        const QStringList exported = transitionsInCsv(path, &changes);
        QCOMPARE(exported, listed);
        QVERIFY(listed.contains(HistoryTimeText::clock(t) + QStringLiteral(", Ext Intlk, on")));
        QCOMPARE(listed.size(), int(history.transitionCount()));
        QVERIFY(changes.join(';').contains(QStringLiteral("Ext Intlk on")));
        QVERIFY(changes.join(';').contains(QStringLiteral("Diode-Temp on")));
        // The newest transition is the first row.
        QVERIFY(window->Transitions->rowText(0).endsWith(QStringLiteral("Diode-Temp, on")));

        // Clear: the faults still on are no new first fault; the next one that comes on is.
        window->ClearBtn->click();
        QCOMPARE(history.firstFault(), qsizetype(-1));
        QVERIFY2(window->FirstFaultlbl->text().startsWith(QStringLiteral("First fault: none since Clear at ")),
                 qPrintable(window->FirstFaultlbl->text()));
        fx.poll();
        QCOMPARE(history.firstFault(), qsizetype(-1));
        fx.laser().forceStatus(sim::Status::ExtInterlock | sim::Status::DiodeTempFault | sim::Status::PowerFail);
        fx.poll();
        QCOMPARE(history.firstFault(), history.size() - 1);
        QVERIFY2(window->FirstFaultlbl->text().startsWith(QStringLiteral("First fault: Power Fail at ")),
                 qPrintable(window->FirstFaultlbl->text()));
        QCOMPARE(history.size(), qsizetype(8));
    }

    void captionsLabelTheRows_data()
    {
        QTest::addColumn<QByteArray>("model");
        QTest::addColumn<QStringList>("captions");
        const QStringList base{"Enabled",        "Firing",     "Q-SW Enable",  "Diode Ext Trig", "Q-SW Ext Trig",
                               "Shutter Closed", "Ext Intlk",  "Diode-Temp",   "Elect-Temp",     "Power Fail",
                               "Ok to Enable",   "Ok to Fire", "Low Pwr Mode", "High Pwr Mode"};
        const QStringList small{"Enabled",      "Firing",     "Unused",        "Diode Ext Trig", "Unused",
                                "Unused",       "Ext Intlk",  "Diode-Temp",    "Elect-Temp",     "Power Fail",
                                "Ok to Enable", "Ok to Fire", "Normal Energy", "Enh. Energy"};
        QTest::newRow("Korvel") << QByteArray("Korvel") << base;
        QTest::newRow("uKorvel") << QByteArray("uKorvel") << small;
        QTest::newRow("MiniKorvel") << QByteArray("MiniKorvel") << small;
        QTest::newRow("Vantor-100") << QByteArray("Vantor-100") << small;
    }

    // Each row carries the caption of its tile as the main window shows it, in the tile's
    // set colour; the same four bits count as faults on every model.
    void captionsLabelTheRows()
    {
        QFETCH(QByteArray, model);
        QFETCH(QStringList, captions);
        PanelFixture fx;
        sim::SimConfig config;
        config.model = model;
        fx.addLaser(3, config);
        TMainForm &form = fx.start(PanelFixture::withoutTimedPolls());
        form.StatusTimer->stop();
        form.StatusHistoryMenu->trigger();
        StatusHistoryWindow *window = form.statusHistoryWindow();
        QVERIFY(window);
        const StatusRows &rows = window->Timeline->rows();
        QCOMPARE(rows.captions, captions);
        for (int n = 0; n < StatusTileCount; ++n) {
            QCOMPARE(rows.captions[n], form.statusTile(n)->caption());
            QCOMPARE(rows.setColour(n), StatusTile::litColour());
        }
        QCOMPARE(rows.faultBits, quint32(sim::Status::FaultMask));
        QCOMPARE(form.statusHistory().faultBits(), quint32(sim::Status::FaultMask));
        // A second choice of the menu entry raises the same window.
        form.StatusHistoryMenu->trigger();
        QCOMPARE(form.statusHistoryWindow(), window);
        QVERIFY(window->exportFileName().startsWith(QStringLiteral("KorvelStatusHistory_")));
        QVERIFY(window->exportFileName().endsWith(QStringLiteral(".csv")));
    }
};

QTEST_MAIN(TestStatusHistorySim)
#include "tst_statushistory_sim.moc"

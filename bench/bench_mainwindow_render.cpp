// Renders the main window's looks to PNG files (design, compact small model, demo) and
// measures the terminal's cost per appended line as the list grows.
#include "ui/AnimatedPicture.h"
#include "ui/MainFormLayout.h"
#include "ui/Pictures.h"
#include "ui/TerminalList.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTextStream>

namespace {

// Grabs the widget as a pixmap, writes it as a PNG into dir under name and prints the path and
// pixel size.
void save(QWidget &w, const QString &dir, const QString &name)
{
    const QString path = QDir(dir).filePath(name);
    w.grab().save(path);
    QTextStream(stdout) << "wrote " << path << " (" << w.width() << " x " << w.height() << ")\n";
}

// Appends lines one after another in alternating black and green and returns the average
// microseconds per line over the call; lines must be above zero.
double microsecondsPerLine(TerminalList &list, int lines)
{
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < lines; ++i)
        list.appendLine(QStringLiteral("14:02:03.123 ;LA:SS? 2049"), i % 2 ? Qt::black : QColor(0, 128, 0));
    return double(t.nsecsElapsed()) / 1000.0 / lines;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // Pictures go to the folder given as the first argument, else to the current directory.
    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();

    {
        // Each look gets its own layout in a block, so one window is destroyed before the next is
        // built. The first picture is taken right after show, before the width, tiles, pictures
        // and terminal lines are set for the second.
        TMainFormLayout w;
        w.show();
        save(w, dir, QStringLiteral("layout_design.png"));
        w.applyLoadedWidth();
        w.setTileCaptions({"Enabled", "Firing", "Q-SW Enable", "Diode Ext Trig", "Q-SW Ext Trig", "Shutter Closed",
                           "Ext Intlk", "Diode-Temp", "Elect-Temp", "Power Fail", "Ok to Enable", "Ok to Fire",
                           "Low Pwr Mode", "High Pwr Mode"});
        w.EnergyModegrp->hide();
        w.showModelPictures({QStringLiteral("KorvelAnimate")});
        w.statusTile(0)->setLit(true);
        w.statusTile(11)->setLit(true);
        w.setFireButtonLook(true);
        w.KorvelAnimate->setFrame(4);
        w.ResponseList->appendLine(QStringLiteral("14:02:03.120 ;LA:RR 10.0"), Qt::black);
        w.ResponseList->appendLine(QStringLiteral("14:02:03.125 OK"), QColor(0, 128, 0));
        w.ResponseList->appendLine(QStringLiteral("14:02:04.200 Communications time-out"), Qt::red);
        save(w, dir, QStringLiteral("layout_base_675.png"));
    }
    // Three compact looks, each naming its file, which optional groups stay visible, and the logo
    // shown.
    const struct {
        const char *file;
        bool sync, atten, enhanced;
        QString picture;
    } smallLooks[] = {
        {"layout_compact_sync_atten_enh.png", true, true, true, QStringLiteral("microLogo")},
        {"layout_compact_nosync_atten_enh.png", false, true, true, QStringLiteral("miniLogo")},
        {"layout_compact_nosync_noatten_enh.png", false, false, true, QStringLiteral("VantorImg")},
    };
    for (const auto &look : smallLooks) {
        TMainFormLayout w;
        w.show();
        w.applyLoadedWidth();
        w.EnergyModegrp->hide();
        w.EnhEnergyModeGrp->setVisible(look.enhanced);
        w.SyncSettingsGrp->setVisible(look.sync);
        w.DiodeCurrentGrp->hide();
        w.DiodePulseWidthGrp->hide();
        w.FPGAVersionlbl->hide();
        w.QSwitchSettingsGrp->hide();
        w.AttenGrp->setVisible(look.atten);
        w.Heater2Targetlbl->hide();
        w.Heater2Templbl->hide();
        w.setTileCaptions({"Enabled", "Firing", "Unused", "Diode Ext Trig", "Unused", "Unused", "Ext Intlk",
                           "Diode-Temp", "Elect-Temp", "Power Fail", "Ok to Enable", "Ok to Fire", "Normal Energy",
                           "Enh. Energy"});
        // The same three flags that set the groups' visibility above go to applyCompactLayout.
        CompactLayoutOptions options;
        options.syncOutputAvailable = look.sync;
        options.attenuatorPresent = look.atten;
        options.enhancedEnergyAvailable = look.enhanced;
        w.applyCompactLayout(options);
        const QString picture = look.picture;
        // VantorImg is shown alone; the other two logos appear together with KorvelAnimate.
        w.showModelPictures(picture == QLatin1String("VantorImg")
                                ? QStringList{picture}
                                : QStringList{QStringLiteral("KorvelAnimate"), picture});
        save(w, dir, QString::fromLatin1(look.file));
    }
    {
        TMainFormLayout w;
        w.show();
        w.setDemoLook();
        save(w, dir, QStringLiteral("layout_demo.png"));
        // Beam frames 0, 6 and RestingFrame and a 64 x 64 icon are saved as PNGs beside the demo
        // picture.
        for (int f : {0, 6, Pictures::RestingFrame})
            Pictures::beamFrame(f).save(QDir(dir).filePath(QStringLiteral("beam_frame_%1.png").arg(f)));
        Pictures::programIcon().pixmap(64, 64).save(QDir(dir).filePath(QStringLiteral("icon_64.png")));
    }

    TerminalList list;
    list.resize(320, 100);
    QTextStream out(stdout);
    // The first 2000 lines are timed, then 50,000 more are appended untimed, then 2000 more are
    // timed with 52,000 lines already held, to show whether appending slows as the list grows.
    out << "terminal append, first 2000 lines: " << microsecondsPerLine(list, 2000) << " us/line\n";
    microsecondsPerLine(list, 50000);
    out << "terminal append, after 52000 lines: " << microsecondsPerLine(list, 2000) << " us/line\n";
    return 0;
}

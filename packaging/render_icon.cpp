// Writes the program icon, as the program draws it, to OUTDIR/korvel-panel-SIDE.png for each
// side given: render_icon OUTDIR SIDE...
#include "ui/Pictures.h"

#include <QDir>
#include <QGuiApplication>
#include <QTextStream>

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() < 2) {
        QTextStream(stderr) << "Usage: render_icon OUTDIR SIDE...\n";
        return 2;
    }
    QDir().mkpath(args.first());
    for (const QString &text : args.mid(1)) {
        const int side = text.toInt();
        const QString file = QStringLiteral("%1/korvel-panel-%2.png").arg(args.first()).arg(side);
        if (side <= 0 || !Pictures::programIconPixmap(side).save(file, "PNG")) {
            QTextStream(stderr) << "render_icon: could not write " << file << "\n";
            return 1;
        }
    }
    return 0;
}

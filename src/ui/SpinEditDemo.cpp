/*
 * Builds a window of spin edits in a grid, one row per entry of a fixed field table: a caption
 * (marked " (disabled)" when the field is off), the edit and a unit label. Every edit's changed()
 * signal rewrites a shared label at the bottom, so the label shows the caption and the text of
 * whichever field changed last. The window is returned without being shown.
 */
#include "ui/SpinEditDemo.h"

#include "ui/PlusSpinEdit.h"

#include <QGridLayout>
#include <QLabel>
#include <QWidget>

namespace {

// One demo row: the caption and unit strings, range, step, digit layout, separator (null for
// none), starting value and whether the control starts enabled.
struct DemoField {
    const char *caption;
    const char *unit;
    double minValue;
    double maxValue;
    double increment;
    int decimals;
    int leadingDigits;
    QChar separator;
    double value;
    bool enabled;
};

} // namespace

QWidget *createSpinEditDemo(QWidget *parent)
{
    auto *window = new QWidget(parent);
    window->setWindowTitle(QStringLiteral("Spin edit demo"));
    auto *grid = new QGridLayout(window);
    const DemoField fields[] = {
        {"Rep Rate", "Hz", 0.0, 1000, 0.1, 1, 3, QChar(), 10, true},
        {"Diode Current", "A", 0, 150, 0.01, 2, 3, QChar(), 0, true},
        {"Diode Pulse Width", "s", 0.0000001, 0.1, 0.000001, 7, 1, QChar(','), 0.000001, true},
        {"Burst Count", "", 1, 1000000, 1, 0, 7, QChar(), 1, true},
        {"Attenuator", "%", 0, 100, 0.01, 2, 3, QChar(), 42.5, false},
    };
    // Created before the loop so that every edit's connection can capture it.
    auto *lastChange = new QLabel(QStringLiteral("Last change: none"), window);
    int row = 0;
    for (const DemoField &f : fields) {
        auto *edit = new TPlusSpinEdit(window);
        edit->setObjectName(QString::fromLatin1(f.caption));
        // Limits, step and digits are set before the value, because setValue clamps against the
        // limits as they stand at that moment.
        edit->setMinValue(f.minValue);
        edit->setMaxValue(f.maxValue);
        edit->setIncrement(f.increment);
        edit->setDecimals(f.decimals);
        edit->setLeadingDigits(f.leadingDigits);
        edit->setThousandSeparator(f.separator);
        edit->setValue(f.value);
        // The disabled row still gets its value first, so it shows 42.50 greyed rather than a
        // blank.
        edit->setSpinEnabled(f.enabled);
        const QString caption = QString::fromLatin1(f.caption);
        // Connected after setValue, so the starting values never reach the label, which keeps
        // reading "none" until the first real change.
        QObject::connect(edit, &TPlusSpinEdit::changed, lastChange, [lastChange, caption](TPlusSpinEdit *sender) {
            lastChange->setText(QStringLiteral("Last change: %1 = %2").arg(caption, sender->Text()));
        });
        grid->addWidget(new QLabel(caption + (f.enabled ? QString() : QStringLiteral(" (disabled)")), window), row, 0);
        grid->addWidget(edit, row, 1);
        grid->addWidget(new QLabel(QString::fromLatin1(f.unit), window), row, 2);
        ++row;
    }
    grid->addWidget(lastChange, row, 0, 1, 3);
    // An empty fourth column takes the spare width, so the three used columns keep their natural
    // widths.
    grid->setColumnStretch(3, 1);
    return window;
}

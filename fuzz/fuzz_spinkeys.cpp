// Key presses typed into a TPlusSpinEdit. The first bytes choose the control's set-up (limits,
// decimals, base, separator); every further byte is one key.
#include "FuzzCheck.h"

#include "base/Dialogs.h"
#include "ScriptedDialogs.h"
#include "ui/PlusSpinEdit.h"

#include <QApplication>
#include <QKeyEvent>

#include <cmath>

namespace {

// The offscreen platform is forced only when none is set, and must be chosen before the
// QApplication is built; the static pointer makes it once per process.
QApplication &application()
{
    static int argc = 1;
    static char name[] = "fuzz_spinkeys";
    static char *argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Never destroyed: at process exit Qt's own globals may already be gone.
    static QApplication *app = new QApplication(argc, argv);
    return *app;
}

// One provider lives for the whole run; each input reinstalls it and clears its record of
// questions so one input's dialogs never show in the next.
Dialogs::ScriptedDialogProvider &dialogs()
{
    static Dialogs::ScriptedDialogProvider provider;
    return provider;
}

struct Range {
    double lo, hi;
};
// The ranges include equal limits, reversed limits (100, 0), limits near the double's end and very
// small spans.
const Range kRanges[] = {
    {0, 0},         {0, 100},   {-50, 50},    {0, 1e6}, {-1e300, 1e300},
    {0.001, 0.002}, {0, 65535}, {1e-7, 1e-5}, {100, 0}, {-1, -1e-9},
};
// Eight entries for data[2] % 8; base 10 appears three times, so it is picked for three values in
// eight.
const quint8 kBases[] = {10, 10, 10, 2, 8, 16, 36, 3};

void key(TPlusSpinEdit &edit, int k, const QString &text, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QKeyEvent press(QEvent::KeyPress, k, mods, text);
    QApplication::sendEvent(&edit, &press);
    QKeyEvent release(QEvent::KeyRelease, k, mods, text);
    QApplication::sendEvent(&edit, &release);
}

// Printable ASCII becomes a key with its text; letters use the upper-case key code, so 'a' (0x61)
// sends Key_A with text "a".
void press(TPlusSpinEdit &edit, uchar b)
{
    if (b >= 0x20 && b < 0x7f) {
        const QChar c = QLatin1Char(char(b));
        const int k = c.isLetter() ? int(c.toUpper().unicode()) : int(b);
        key(edit, k, QString(c));
        return;
    }
    // Other bytes pick an action by b % 8; for a digit selection, 0x86 gives index (0x86 >> 3) -
    // 16 = 0 and 0xFE gives 15, while control bytes give -16 to -13.
    switch (b % 8) {
    case 0: key(edit, Qt::Key_Up, QString()); break;
    case 1: key(edit, Qt::Key_Down, QString()); break;
    case 2: key(edit, Qt::Key_Left, QString()); break;
    case 3: key(edit, Qt::Key_Right, QString()); break;
    case 4: key(edit, Qt::Key_0, QStringLiteral("0"), Qt::ControlModifier); break;
    case 5: {
        // A held arrow: presses repeat without a release between them.
        QKeyEvent held(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier, QString(), true);
        QApplication::sendEvent(&edit, &held);
        break;
    }
    case 6: edit.SelectDigit(int(b >> 3) - 16); break;
    case 7: edit.setEditorEnabled(!edit.EditorEnabled()); break;
    }
}

void checkState(const TPlusSpinEdit &edit, const QString &why)
{
    const double v = edit.Value();
    FUZZ_CHECK(std::isfinite(v), why);
    // Equal limits skip the range test; otherwise min and max are ordered first, so the reversed
    // pair (100, 0) is still checked against 0 to 100.
    if (edit.MinValue() != edit.MaxValue()) {
        const double lo = qMin(edit.MinValue(), edit.MaxValue());
        const double hi = qMax(edit.MinValue(), edit.MaxValue());
        FUZZ_CHECK(v >= lo && v <= hi, why + QStringLiteral(" value %1").arg(v, 0, 'g', 17));
    }
    FUZZ_CHECK(std::isfinite(edit.Increment()) && edit.Increment() > 0, why);
    // The increment's exponent may never go below the finest shown decimal.
    FUZZ_CHECK(edit.IncExponent() >= -edit.Decimals(), why);
    // The display holds digits of the base, the sign, the point and the separator only.
    const QString text = edit.Text();
    FUZZ_CHECK(!text.isEmpty(), why);
    for (QChar c : text) {
        const ushort u = c.toUpper().unicode();
        const int digit = u >= '0' && u <= '9' ? u - '0' : u >= 'A' && u <= 'Z' ? u - 'A' + 10 : 99;
        // The comma is accepted even when no separator was set.
        FUZZ_CHECK(digit < edit.Base() || c == QLatin1Char('-') || c == QLatin1Char('.') || c == QLatin1Char(','),
                   why + QStringLiteral(" shows \"%1\"").arg(fuzz::shown(text)));
    }
    (void)edit.IntValue();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The first four bytes set the control up, so shorter inputs test nothing.
    if (size < 4)
        return 0;
    application();
    Dialogs::install(&dialogs());
    dialogs().asked.clear();

    // data[0] % 10 picks one of the ten ranges; decimals run from 0 to 7.
    const Range range = kRanges[data[0] % (sizeof kRanges / sizeof kRanges[0])];
    const int decimals = data[1] % 8;
    const quint8 base = kBases[data[2] % 8];
    const uchar flags = data[3];
    const QString why = QStringLiteral("input \"%1\"").arg(fuzz::shown(fuzz::bytes(data, size)));

    TPlusSpinEdit edit;
    edit.setBase(base);
    edit.setDecimals(decimals);
    edit.setMinValue(range.lo);
    edit.setMaxValue(range.hi);
    if (flags & 1)
        edit.setThousandSeparator(QLatin1Char(','));
    edit.setAutoSize(flags & 2);
    edit.SetBounds(0, 0, 120, 24);
    // The fresh control must already hold every property before any key arrives.
    checkState(edit, why);

    // At most 96 keys: with 200 bytes only bytes 4 to 99 are pressed.
    const size_t keys = qMin<size_t>(size, 4 + 96);
    for (size_t i = 4; i < keys; ++i) {
        press(edit, data[i]);
        checkState(edit, why + QStringLiteral(" after key %1").arg(i));
    }
    return 0;
}

/*
 * Exercises TPlusSpinEdit, a number control whose digits are separate cells, through its value and
 * limit setters, text formatting, strict parsing, keyboard and mouse input, auto-repeating spin
 * buttons and painting. Host builds a shown, active window with the control focused and counts
 * both the OnChange callback and the changed signal, so each case can require both to fire the
 * same number of times. Keys are sent through pressKeys' one-character codes, and painting is
 * checked by grabbing widgets and counting pixels that pass loose colour tests. initTestCase
 * installs a scripted dialog provider and cleanup fails any case in which a dialog was asked for.
 */
#include "base/Dialogs.h"
#include "ScriptedDialogs.h"
#include "ui/PlusSpinEdit.h"

#include <QAbstractButton>
#include <QImage>
#include <QLineEdit>
#include <QLocale>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <cfloat>
#include <cmath>
#include <limits>
#include <memory>

namespace {

// Design settings that Host applies. Equal limits, as in the default 0 and 0, mean no limits at
// all, as the "equal limits mean none" row shows.
struct Config {
    double minValue = 0;
    double maxValue = 0;
    int decimals = 2;
    double increment = 1;
    // A null QChar means no grouping separator.
    QChar separator;
    double value = 0;
    // Digit base; the hex rows use 16, and the parse rows show bases up to 36.
    quint8 base = 10;
};

// A shown, active window holding the control (focused) and a line edit to move the focus to.
// The handler is attached after the design values, as a form does.
struct Host {
    QWidget window;
    // Owned by window through the parent pointer, as is other.
    TPlusSpinEdit *edit;
    QLineEdit *other;
    // Counts OnChange calls so they can be compared with the spy's signal count.
    int changes = 0;
    // Created after the design values, so it counts only emissions caused by the case itself.
    std::unique_ptr<QSignalSpy> signalSpy;

    // The value is written last, so it is clamped against limits, decimals and base that are
    // already set.
    explicit Host(const Config &c)
    {
        auto *layout = new QVBoxLayout(&window);
        edit = new TPlusSpinEdit(&window);
        edit->setMinValue(c.minValue);
        edit->setMaxValue(c.maxValue);
        edit->setDecimals(c.decimals);
        edit->setIncrement(c.increment);
        edit->setThousandSeparator(c.separator);
        edit->setBase(c.base);
        edit->setValue(c.value);
        other = new QLineEdit(&window);
        layout->addWidget(edit);
        layout->addWidget(other);
        edit->OnChange = [this](TPlusSpinEdit *) { ++changes; };
        signalSpy = std::make_unique<QSignalSpy>(edit, &TPlusSpinEdit::changed);
        window.show();
        window.activateWindow();
        // Focus is given only once the window is really active; keyboard() checks hasFocus so that
        // a failed activation shows up there rather than as wrong key results.
        if (QTest::qWaitForWindowActive(&window))
            edit->setFocus();
    }
    int signalCount() const { return int(signalSpy->count()); }
};

bool isBlue(QRgb p)
{
    // Loose thresholds, so a nearly pure blue still counts.
    return qRed(p) < 40 && qGreen(p) < 40 && qBlue(p) > 215;
}
bool isNearWhite(QRgb p)
{
    return qRed(p) > 200 && qGreen(p) > 200 && qBlue(p) > 200;
}
bool isDark(QRgb p)
{
    return qRed(p) < 100 && qGreen(p) < 100 && qBlue(p) < 100;
}

// Both loops include r.bottom() and r.right(), because QRect treats those edges as inside the
// rectangle; the result is the number of pixels in r that pass pred.
int countPixels(const QImage &img, const QRect &r, bool (*pred)(QRgb))
{
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            n += pred(img.pixel(x, y)) ? 1 : 0;
    return n;
}

QImage grabImage(QWidget *w)
{
    // Converting to RGB32 makes pixel() return comparable QRgb values whatever format grab
    // produces.
    return w->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// "^" up, "_" down, "<" left, ">" right, "~" Ctrl+0; any other character is typed.
void pressKeys(QWidget *w, const QString &keys)
{
    for (QChar k : keys) {
        switch (k.unicode()) {
        case '^': QTest::keyClick(w, Qt::Key_Up); break;
        case '_': QTest::keyClick(w, Qt::Key_Down); break;
        case '<': QTest::keyClick(w, Qt::Key_Left); break;
        case '>': QTest::keyClick(w, Qt::Key_Right); break;
        case '~': QTest::keyClick(w, Qt::Key_0, Qt::ControlModifier); break;
        default: QTest::keyClick(w, k.toLatin1()); break;
        }
    }
}

// Leaves the requested digit selected as a side effect, so callers select another digit afterwards
// when a click has to show a change.
QPoint cellCentre(TPlusSpinEdit *edit, int exponent)
{
    edit->SelectDigit(exponent);
    return edit->FocusRect().center();
}

} // namespace

class TestPlusSpinEdit : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The number text must keep the period under a comma-decimal locale.
        QLocale::setDefault(QLocale(QLocale::German));
        // While installed, the scripted provider records any error box in dialogs.asked instead of
        // showing it.
        Dialogs::install(&dialogs);
    }
    void cleanup()
    {
        // No case here may end in an error box.
        QCOMPARE(dialogs.asked.size(), 0);
    }
    // Removes the provider before the test object that owns it is destroyed.
    void cleanupTestCase() { Dialogs::install(nullptr); }

    void valueWritesClamp_data();
    void valueWritesClamp();
    void designValuesAndSilentWritesRaiseNothing();
    void limitWritesClampTheValueOnce();
    void text_data();
    void text();
    void keyboard_data();
    void keyboard();
    void incrementSelectsDigit_data();
    void incrementSelectsDigit();
    void parseIsStrict_data();
    void parseIsStrict();
    void intValueRoundsHalvesToEven_data();
    void intValueRoundsHalvesToEven();
    void mouseClickSelectsDigit_data();
    void mouseClickSelectsDigit();
    void doubleClickZeroesRightOfSelection();
    void buttonAutoRepeat_data();
    void buttonAutoRepeat();
    void heldArrowKeyWithoutTracking_data();
    void heldArrowKeyWithoutTracking();
    void buttonSpinEndsWhenControlGoesAway_data();
    void buttonSpinEndsWhenControlGoesAway();
    void disabledIgnoresInputAndLooksGrey_data();
    void disabledIgnoresInputAndLooksGrey();
    void focusedCellIsPaintedBlueWithWhiteDigit();
    void extremeInputsKeepSelectionVisible_data();
    void extremeInputsKeepSelectionVisible();

private:
    Dialogs::ScriptedDialogProvider dialogs;
};

// The rows cover clamping at each limit, writes that change nothing and raise nothing, equal
// limits meaning no limits, reversed limits, and non-finite writes being ignored.
void TestPlusSpinEdit::valueWritesClamp_data()
{
    QTest::addColumn<double>("minValue");
    QTest::addColumn<double>("maxValue");
    QTest::addColumn<double>("start");
    QTest::addColumn<double>("written");
    QTest::addColumn<double>("expected");
    QTest::addColumn<int>("changes");

    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    QTest::newRow("inside") << 0.0 << 100.0 << 10.0 << 55.5 << 55.5 << 1;
    QTest::newRow("above maximum") << 0.0 << 100.0 << 10.0 << 250.0 << 100.0 << 1;
    QTest::newRow("below minimum") << 0.1 << 100.0 << 10.0 << -3.0 << 0.1 << 1;
    // The start is already 100, so writing 250 clamps back to 100; the value does not change and
    // nothing is raised.
    QTest::newRow("already at clamp") << 0.0 << 100.0 << 100.0 << 250.0 << 100.0 << 0;
    QTest::newRow("same value") << 0.0 << 100.0 << 10.0 << 10.0 << 10.0 << 0;
    // With both limits 0 there is no clamp, so -1e12 is kept.
    QTest::newRow("equal limits mean none") << 0.0 << 0.0 << 0.0 << -1e12 << -1e12 << 1;
    // With min 10 and max 0, writing 20 gives 10: the larger of the two limits acts as the upper
    // bound.
    QTest::newRow("limits reversed") << 10.0 << 0.0 << 5.0 << 20.0 << 10.0 << 1;
    // NaN and infinity leave the value at 3 and raise nothing.
    QTest::newRow("NaN ignored") << 0.0 << 0.0 << 3.0 << nan << 3.0 << 0;
    QTest::newRow("infinity ignored") << 0.0 << 0.0 << 3.0 << inf << 3.0 << 0;
}

void TestPlusSpinEdit::valueWritesClamp()
{
    QFETCH(double, minValue);
    QFETCH(double, maxValue);
    QFETCH(double, start);
    QFETCH(double, written);
    QFETCH(double, expected);
    QFETCH(int, changes);

    Config c;
    c.minValue = minValue;
    c.maxValue = maxValue;
    c.value = start;
    Host h(c);
    h.edit->setValue(written);
    // An exact double comparison works because the stored value is either the written number or a
    // limit.
    QCOMPARE(h.edit->Value(), expected);
    QCOMPARE(h.changes, changes);
    // The changed signal must fire exactly as often as the OnChange handler.
    QCOMPARE(h.signalCount(), changes);
}

// Host's setValue(12.3) raises nothing because the handler is attached later. setValueQuietly
// still clamps 500 to 100 and redraws the text with one decimal as "100.0" while raising neither
// callback nor signal. setIntValue is an ordinary write and raises one change.
void TestPlusSpinEdit::designValuesAndSilentWritesRaiseNothing()
{
    Config c;
    c.minValue = 0.1;
    c.maxValue = 100;
    c.decimals = 1;
    c.increment = 0.1;
    c.value = 12.3;
    Host h(c);
    QCOMPARE(h.edit->Value(), 12.3);
    QCOMPARE(h.changes, 0);

    h.edit->setValueQuietly(500);
    QCOMPARE(h.edit->Value(), 100.0);
    QCOMPARE(h.edit->Text(), QStringLiteral("100.0"));
    QCOMPARE(h.changes, 0);
    QCOMPARE(h.signalCount(), 0);

    h.edit->setIntValue(7);
    QCOMPARE(h.edit->Value(), 7.0);
    QCOMPARE(h.changes, 1);
}

void TestPlusSpinEdit::limitWritesClampTheValueOnce()
{
    Config c;
    c.maxValue = 100;
    c.value = 80;
    Host h(c);
    // Narrowing the maximum below the value 80 pulls it down to 50, and that counts as one change.
    h.edit->setMaxValue(50);
    QCOMPARE(h.edit->Value(), 50.0);
    QCOMPARE(h.changes, 1);

    h.edit->setMaxValue(60); // widening leaves the value alone
    // A NaN minimum and an infinite maximum are ignored, so the limits stay at 0 and 60.
    h.edit->setMinValue(std::numeric_limits<double>::quiet_NaN());
    h.edit->setMaxValue(std::numeric_limits<double>::infinity());
    QCOMPARE(h.edit->MinValue(), 0.0);
    QCOMPARE(h.edit->MaxValue(), 60.0);
    QCOMPARE(h.edit->Value(), 50.0);
    QCOMPARE(h.changes, 1);

    // Raising the minimum above the value 50 pulls it up to 55, which is the second change.
    h.edit->setMinValue(55);
    QCOMPARE(h.edit->Value(), 55.0);
    QCOMPARE(h.changes, 2);
    QCOMPARE(h.signalCount(), 2);
}

// The expected strings use a period even under the German default locale. A comma groups the
// integer part in threes leftwards from the point and the fraction in threes rightwards from it,
// so 0.0001 with 7 decimals is 0000100 and shows as "0.000,100,0". Separator characters that could
// be read as part of a number (digit, letter, minus, plus, period) are shown as a blank, while an
// apostrophe is kept.
void TestPlusSpinEdit::text_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<QString>("expected");

    QTest::newRow("no separator") << 1234.5 << 2 << QString() << "1234.50";
    QTest::newRow("fraction groups") << 0.0001 << 7 << ","
                                     << "0.000,100,0";
    QTest::newRow("fraction groups small") << 0.00001 << 7 << ","
                                           << "0.000,010,0";
    QTest::newRow("six decimals one group") << 0.5 << 6 << ","
                                            << "0.500,000";
    QTest::newRow("integer groups") << 10000.0 << 1 << ","
                                    << "10,000.0";
    QTest::newRow("none before first digit") << 123.0 << 0 << ","
                                             << "123";
    QTest::newRow("none after minus sign") << -123456.0 << 0 << ","
                                           << "-123,456";
    QTest::newRow("digit becomes blank") << 10000.0 << 1 << "5"
                                         << "10 000.0";
    QTest::newRow("letter becomes blank") << 10000.0 << 1 << "x"
                                          << "10 000.0";
    QTest::newRow("minus becomes blank") << 10000.0 << 1 << "-"
                                         << "10 000.0";
    QTest::newRow("plus becomes blank") << 10000.0 << 1 << "+"
                                        << "10 000.0";
    QTest::newRow("period becomes blank") << 10000.0 << 1 << "."
                                          << "10 000.0";
    QTest::newRow("apostrophe kept") << 10000.0 << 1 << "'"
                                     << "10'000.0";
    // -0.001 rounds to zero at two decimals and is shown without a minus sign.
    QTest::newRow("negative zero shows plain") << -0.001 << 2 << QString() << "0.00";
    // The text rounds 2.5 to "3", while IntValue below turns the same value into 2.
    QTest::newRow("no decimals, half rounds up") << 2.5 << 0 << QString() << "3";
}

void TestPlusSpinEdit::text()
{
    QFETCH(double, value);
    QFETCH(int, decimals);
    QFETCH(QString, separator);
    QFETCH(QString, expected);

    TPlusSpinEdit edit;
    edit.setDecimals(decimals);
    // Selecting the last decimal keeps the selection inside the shown digits, so no placeholder
    // zero such as the keyboard rows' "05.0" gets into the text.
    edit.SelectDigit(-decimals);
    edit.setThousandSeparator(separator.isEmpty() ? QChar() : separator.at(0));
    edit.setValue(value);
    QCOMPARE(edit.Text(), expected);
}

// Config fields in order are min, max, decimals, increment, separator, value and base. exponent is
// the power of the base at the selected digit; an increment of 0.1 starts it at -1.
void TestPlusSpinEdit::keyboard_data()
{
    QTest::addColumn<Config>("config");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("exponent");
    QTest::addColumn<int>("changes");

    const Config rate{0, 100, 1, 0.1, QChar(), 12.3, 10};
    QTest::newRow("up steps first decimal") << rate << "^"
                                            << "12.4" << -1 << 1;
    // Up gives 12.4, left moves to the units and up gives 13.4, so two changes.
    QTest::newRow("left then up steps units") << rate << "^<^"
                                              << "13.4" << 0 << 2;
    QTest::newRow("down twice") << rate << "__"
                                << "12.1" << -1 << 2;
    // Left stops at exponent 2, because the maximum 100 has three integer digits; the empty
    // hundreds cell shows as a placeholder "0". Moving the selection never changes the value.
    QTest::newRow("left stops at top digit of maximum") << rate << "<<<<<<"
                                                        << "012.3" << 2 << 0;
    QTest::newRow("right stops at last decimal") << rate << ">>>"
                                                 << "12.3" << -1 << 0;
    // Selecting the hundreds and stepping gives 112.3, which clamps to 100.0.
    QTest::newRow("up clamps at maximum") << rate << "<<<^"
                                          << "100.0" << 2 << 1;
    // With maximum 50 the top cell is the tens (exponent 1); with 10000 it is the ten-thousands
    // (exponent 4).
    QTest::newRow("max below 100 allows tens") << Config{0, 50, 1, 0.1, QChar(), 5, 10} << "<<<<"
                                               << "05.0" << 1 << 0;
    QTest::newRow("max 10000 allows ten-thousands") << Config{0, 10000, 0, 1, QChar(), 5, 10} << "<<<<<<"
                                                    << "00005" << 4 << 0;

    const Config five{0, 1000, 1, 0.1, QChar(), 5.0, 10};
    QTest::newRow("placeholder shows as 0") << five << "<<"
                                            << "05.0" << 1 << 0;
    // Typing 1 into the tens placeholder gives 15.0 and moves the selection one digit right, to
    // the units.
    QTest::newRow("typing over placeholder") << five << "<<1"
                                             << "15.0" << 0 << 1;
    QTest::newRow("typing moves right") << five << "<7"
                                        << "7.0" << -1 << 1;
    // Typing the digit already shown raises nothing but still moves the selection right.
    QTest::newRow("typing same digit changes nothing") << five << "<5"
                                                       << "5.0" << -1 << 0;
    // Typing 9 into the tens of 50 gives 90, which clamps to the maximum 80.
    QTest::newRow("typed value clamps") << Config{0, 80, 0, 1, QChar(), 50, 10} << "<9"
                                        << "80" << 0 << 1;
    QTest::newRow("colon ignored") << five << ":"
                                   << "5.0" << -1 << 0;
    QTest::newRow("letter ignored in base 10") << five << "Aa"
                                               << "5.0" << -1 << 0;

    const Config money{0, 1000, 2, 0.01, QChar(), 123.45, 10};
    // Ctrl+0 zeroes every digit right of the selection: with the tens selected, 123.45 becomes
    // 120.00. With the last decimal selected there is nothing to its right, so nothing changes.
    QTest::newRow("ctrl+0 with tens selected") << money << "<<<~"
                                               << "120.00" << 1 << 1;
    QTest::newRow("ctrl+0 with first decimal") << money << "<~"
                                               << "123.40" << -1 << 1;
    QTest::newRow("ctrl+0 with last decimal") << money << "~"
                                              << "123.45" << -2 << 0;

    // The increment 0.000001 selects exponent -6, but the seventh decimal can still be selected
    // with the right arrow.
    const Config width{0.0000001, 0.1, 7, 0.000001, QChar(','), 0.000001, 10};
    QTest::newRow("seventh decimal selectable") << width << ">"
                                                << "0.000,001,0" << -7 << 0;
    // Up at exponent -7 still adds the increment 0.000001 rather than 0.0000001.
    QTest::newRow("step there is still the increment") << width << ">^"
                                                       << "0.000,002,0" << -7 << 1;
    QTest::newRow("typing into seventh decimal") << width << ">5"
                                                 << "0.000,001,5" << -7 << 1;
    QTest::newRow("left leaves seventh decimal") << width << "><^"
                                                 << "0.000,002,0" << -6 << 1;
    // From exponent -6, two lefts reach -4 and skip the separator. Typing 4 there gives 0.000401,
    // and the selection moves right to -5.
    QTest::newRow("typing across a separator") << width << "<<4"
                                               << "0.000,401,0" << -5 << 1;

    const Config hex{0, 0, 0, 1, QChar(), 255, 16};
    // Typing "a" at the units of 255 (FF) gives FA. Left then up adds 16 to 255, giving 271 = 10F.
    QTest::newRow("base 16 typing") << hex << "a"
                                    << "FA" << 0 << 1;
    QTest::newRow("base 16 step of sixteen") << hex << "<^"
                                             << "10F" << 1 << 1;
    QTest::newRow("base 16 ignores G") << hex << "g"
                                       << "FF" << 0 << 0;
}

void TestPlusSpinEdit::keyboard()
{
    QFETCH(Config, config);
    QFETCH(QString, keys);
    QFETCH(QString, text);
    QFETCH(int, exponent);
    QFETCH(int, changes);

    Host h(config);
    QVERIFY(h.edit->hasFocus());
    pressKeys(h.edit, keys);
    QCOMPARE(h.edit->Text(), text);
    // IncExponent is the selected digit's exponent, which these rows check alongside the text.
    QCOMPARE(h.edit->IncExponent(), exponent);
    QCOMPARE(h.changes, changes);
    QCOMPARE(h.signalCount(), changes);
    // Single key clicks must not leave a spin in progress.
    QVERIFY(!h.edit->Spinning());
}

// The rows show the exponent as the floor of log10 of the increment's size: 0.5 selects -1 yet
// stays a step of 0.5, a negative increment loses its sign, and 0 selects -8, one place below the
// last of the 7 decimals.
void TestPlusSpinEdit::incrementSelectsDigit_data()
{
    QTest::addColumn<double>("increment");
    QTest::addColumn<int>("exponent");
    QTest::addColumn<double>("step");

    QTest::newRow("0.1") << 0.1 << -1 << 0.1;
    QTest::newRow("0.01") << 0.01 << -2 << 0.01;
    QTest::newRow("0.0000001") << 0.0000001 << -7 << 0.0000001;
    QTest::newRow("1") << 1.0 << 0 << 1.0;
    QTest::newRow("1000") << 1000.0 << 3 << 1000.0;
    QTest::newRow("0.5 keeps its size") << 0.5 << -1 << 0.5;
    QTest::newRow("negative uses magnitude") << -0.01 << -2 << 0.01;
    QTest::newRow("zero selects below last decimal") << 0.0 << -8 << 0.0;
}

void TestPlusSpinEdit::incrementSelectsDigit()
{
    QFETCH(double, increment);
    QFETCH(int, exponent);
    QFETCH(double, step);

    TPlusSpinEdit edit;
    edit.setDecimals(7);
    QSignalSpy spy(&edit, &TPlusSpinEdit::incrementChanged);
    edit.setIncrement(increment);
    QCOMPARE(edit.IncExponent(), exponent);
    QCOMPARE(edit.Increment(), step);
    QCOMPARE(spy.count(), exponent == 0 ? 0 : 1); // 1 is already the step
}

// Accepted input is an optional leading minus, digits of the base and at most one point, with at
// least one digit; commas, exponents, blanks and inner minus signs fail. Letters match in either
// case ("fF" is 255), fractions use the base ("1.8" in base 16 is 1 + 8/16 = 1.5), and too many
// digits give plus or minus DBL_MAX instead of failing.
void TestPlusSpinEdit::parseIsStrict_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("base");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<double>("value");

    QTest::newRow("decimal") << "12.5" << 10 << true << 12.5;
    QTest::newRow("negative") << "-3" << 10 << true << -3.0;
    QTest::newRow("leading point") << ".5" << 10 << true << 0.5;
    QTest::newRow("lone minus") << "-" << 10 << false << 0.0;
    QTest::newRow("empty") << "" << 10 << false << 0.0;
    QTest::newRow("lone point") << "." << 10 << false << 0.0;
    QTest::newRow("two points") << "1.2.3" << 10 << false << 0.0;
    QTest::newRow("comma") << "1,5" << 10 << false << 0.0;
    QTest::newRow("exponent") << "1e5" << 10 << false << 0.0;
    QTest::newRow("inner minus") << "1-2" << 10 << false << 0.0;
    QTest::newRow("blank") << "1 2" << 10 << false << 0.0;
    QTest::newRow("hex") << "fF" << 16 << true << 255.0;
    QTest::newRow("hex fraction") << "1.8" << 16 << true << 1.5;
    QTest::newRow("beyond hex") << "G" << 16 << false << 0.0;
    QTest::newRow("base 36") << "z" << 36 << true << 35.0;
    QTest::newRow("too many digits") << QString(400, QChar('9')) << 10 << true << DBL_MAX;
    QTest::newRow("too many negative digits") << "-" + QString(400, QChar('9')) << 10 << true << -DBL_MAX;
    QTest::newRow("too many hex digits") << QString(300, QChar('F')) << 16 << true << DBL_MAX;
}

void TestPlusSpinEdit::parseIsStrict()
{
    QFETCH(QString, text);
    QFETCH(int, base);
    QFETCH(bool, ok);
    QFETCH(double, value);

    // The -42 preset shows that a failed parse leaves the output untouched.
    double result = -42;
    QString error;
    QCOMPARE(TPlusSpinEdit::ParseDigits(text, quint8(base), result, &error), ok);
    if (ok) {
        QCOMPARE(result, value);
        QVERIFY(error.isEmpty());
    } else {
        QCOMPARE(result, -42.0);
        QCOMPARE(error, QStringLiteral("Not a valid number"));
    }
}

void TestPlusSpinEdit::intValueRoundsHalvesToEven_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<qint64>("expected");
    // Halves go to the even neighbour: 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2, while 1e300
    // gives the largest qint64.
    QTest::newRow("2.5") << 2.5 << qint64(2);
    QTest::newRow("3.5") << 3.5 << qint64(4);
    QTest::newRow("-2.5") << -2.5 << qint64(-2);
    QTest::newRow("2.6") << 2.6 << qint64(3);
    QTest::newRow("too large") << 1e300 << std::numeric_limits<qint64>::max();
}

void TestPlusSpinEdit::intValueRoundsHalvesToEven()
{
    QFETCH(double, value);
    QFETCH(qint64, expected);
    TPlusSpinEdit edit;
    edit.setValue(value);
    QCOMPARE(edit.IntValue(), expected);
}

// Targets are either cell exponents or the gaps between cells. A click on the comma between
// thousands and hundreds selects the hundreds (2), a click on the point selects the units (0), and
// a click 3 px left of the text selects exponent 4, one place above the leading digit.
void TestPlusSpinEdit::mouseClickSelectsDigit_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<int>("exponent");
    QTest::newRow("thousands") << "cell 3" << 3;
    QTest::newRow("tens") << "cell 1" << 1;
    QTest::newRow("first decimal") << "cell -1" << -1;
    QTest::newRow("second decimal") << "cell -2" << -2;
    QTest::newRow("separator selects digit right of it") << "separator" << 2;
    QTest::newRow("point selects units") << "point" << 0;
    QTest::newRow("left of text selects one more") << "left" << 4;
}

void TestPlusSpinEdit::mouseClickSelectsDigit()
{
    QFETCH(QString, target);
    QFETCH(int, exponent);

    // A maximum of 100000 allows cells up to exponent 5, so a click left of the leading thousands
    // can still select exponent 4.
    Config c{0, 100000, 2, 0.01, QChar(','), 1234.56, 10};
    Host h(c);
    TPlusSpinEdit *e = h.edit;
    QCOMPARE(e->Text(), QStringLiteral("1,234.56"));
    QPoint at;
    if (target.startsWith(QLatin1String("cell"))) {
        at = cellCentre(e, target.mid(5).toInt());
    } else if (target == QLatin1String("separator")) {
        const int thousandsRight = [&] {
            e->SelectDigit(3);
            return e->FocusRect().right();
        }();
        const int hundredsLeft = [&] {
            e->SelectDigit(2);
            return e->FocusRect().left();
        }();
        // thousandsRight + 1 is the first pixel past the thousands cell; averaging it with the
        // hundreds' left edge puts the point in the middle of the separator gap.
        at = QPoint((thousandsRight + 1 + hundredsLeft) / 2, e->FocusRect().center().y());
    } else if (target == QLatin1String("point")) {
        const int unitsRight = [&] {
            e->SelectDigit(0);
            return e->FocusRect().right();
        }();
        const int decimalLeft = [&] {
            e->SelectDigit(-1);
            return e->FocusRect().left();
        }();
        at = QPoint((unitsRight + 1 + decimalLeft) / 2, e->FocusRect().center().y());
    } else {
        const int firstLeft = [&] {
            e->SelectDigit(3);
            return e->FocusRect().left();
        }();
        at = QPoint(firstLeft - 3, e->FocusRect().center().y());
    }
    // The lookups above leave some digit selected, so the selection is reset to -2 to make sure
    // the click has to change it.
    e->SelectDigit(-2);
    QTest::mouseClick(e, Qt::LeftButton, Qt::NoModifier, at);
    QCOMPARE(e->IncExponent(), exponent);
    // Selecting a digit with the mouse never changes the value.
    QCOMPARE(h.changes, 0);
}

void TestPlusSpinEdit::doubleClickZeroesRightOfSelection()
{
    Host h(Config{0, 1000, 2, 0.01, QChar(), 123.45, 10});
    const QPoint tens = cellCentre(h.edit, 1);
    // Resetting to -2 lets the first click show that it moves the selection to the tens.
    h.edit->SelectDigit(-2);
    // A real double click: the first click selects the digit, the second zeroes right of it.
    QTest::mouseClick(h.edit, Qt::LeftButton, Qt::NoModifier, tens);
    QCOMPARE(h.edit->IncExponent(), 1);
    QTest::mouseDClick(h.edit, Qt::LeftButton, Qt::NoModifier, tens);
    QTest::mouseRelease(h.edit, Qt::LeftButton, Qt::NoModifier, tens);
    // Zeroing the digits right of the tens turns 123.45 into 120.00: one change, with the
    // selection left on the tens.
    QCOMPARE(h.edit->Value(), 120.0);
    QCOMPARE(h.edit->IncExponent(), 1);
    QCOMPARE(h.changes, 1);
}

// With tracking, every step is reported at once (the press and two ticks make three). Without
// tracking the steps are held back and reported as a single change on release.
void TestPlusSpinEdit::buttonAutoRepeat_data()
{
    QTest::addColumn<bool>("up");
    QTest::addColumn<bool>("trackSpin");
    QTest::addColumn<int>("changesWhileHeld");
    QTest::addColumn<int>("changesAfterRelease");
    QTest::newRow("up, tracking") << true << true << 3 << 3;
    QTest::newRow("up, not tracking") << true << false << 0 << 1;
    QTest::newRow("down, tracking") << false << true << 3 << 3;
    QTest::newRow("down, not tracking") << false << false << 0 << 1;
}

void TestPlusSpinEdit::buttonAutoRepeat()
{
    QFETCH(bool, up);
    QFETCH(bool, trackSpin);
    QFETCH(int, changesWhileHeld);
    QFETCH(int, changesAfterRelease);

    Host h(Config{0, 100, 1, 0.1, QChar(), 10, 10});
    h.edit->setTrackSpin(trackSpin);
    // The focus starts elsewhere, so the check after the press shows that pressing a spin button
    // pulls the focus back to the control.
    h.other->setFocus();
    QAbstractButton *button = up ? h.edit->UpButton() : h.edit->DownButton();
    QTimer *timer = h.edit->RepeatTimer();
    const double sign = up ? 1 : -1;

    QTest::mousePress(button, Qt::LeftButton);
    QVERIFY(h.edit->hasFocus());
    QVERIFY(h.edit->Spinning());
    QCOMPARE(h.edit->Value(), 10 + sign * 0.1); // the first step comes at once
    QVERIFY(timer->isActive());
    // The first repeat waits 500 ms and later repeats 150 ms, as the interval checks after each
    // tick show.
    QCOMPARE(timer->interval(), 500);
    // Ticks are then produced by invoking the timer's timeout signal by name, so real time cannot
    // add extra steps.
    timer->stop(); // the test drives the ticks itself

    QMetaObject::invokeMethod(timer, "timeout");
    QCOMPARE(timer->interval(), 150);
    QCOMPARE(h.edit->Text(), up ? QStringLiteral("10.2") : QStringLiteral("9.8"));
    QMetaObject::invokeMethod(timer, "timeout");
    QCOMPARE(timer->interval(), 150);
    QCOMPARE(h.edit->Text(), up ? QStringLiteral("10.3") : QStringLiteral("9.7"));
    QCOMPARE(h.changes, changesWhileHeld);

    QTest::mouseRelease(button, Qt::LeftButton);
    QVERIFY(!h.edit->Spinning());
    QVERIFY(!timer->isActive());
    QCOMPARE(h.changes, changesAfterRelease);
    QCOMPARE(h.signalCount(), changesAfterRelease);

    QMetaObject::invokeMethod(timer, "timeout"); // a late tick with the button up does nothing
    QCOMPARE(h.edit->Text(), up ? QStringLiteral("10.3") : QStringLiteral("9.7"));
    QCOMPARE(h.changes, changesAfterRelease);
}

void TestPlusSpinEdit::heldArrowKeyWithoutTracking_data()
{
    QTest::addColumn<bool>("focusLeaves");
    QTest::newRow("key released") << false;
    QTest::newRow("focus leaves before release") << true;
}

// Auto-repeat arrives as release/press pairs flagged autoRepeat. Every press steps the value (10
// to 13), but without tracking nothing is reported until a real release or loss of focus ends the
// spin and reports a single change.
void TestPlusSpinEdit::heldArrowKeyWithoutTracking()
{
    QFETCH(bool, focusLeaves);

    Host h(Config{0, 100, 0, 1, QChar(), 10, 10});
    h.edit->setTrackSpin(false);
    // Raw QKeyEvents are built so that each one can carry the autoRepeat flag.
    auto send = [&](QEvent::Type type, bool autoRepeat) {
        QKeyEvent e(type, Qt::Key_Up, Qt::NoModifier, QString(), autoRepeat);
        QApplication::sendEvent(h.edit, &e);
    };
    send(QEvent::KeyPress, false);
    send(QEvent::KeyRelease, true);
    send(QEvent::KeyPress, true);
    send(QEvent::KeyRelease, true);
    send(QEvent::KeyPress, true);
    QCOMPARE(h.edit->Value(), 13.0);
    QCOMPARE(h.changes, 0);
    QVERIFY(h.edit->Spinning());

    if (focusLeaves)
        h.other->setFocus();
    else
        send(QEvent::KeyRelease, false);
    QVERIFY(!h.edit->Spinning());
    QCOMPARE(h.changes, 1);
    QCOMPARE(h.signalCount(), 1);
}

void TestPlusSpinEdit::buttonSpinEndsWhenControlGoesAway_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("widget disabled") << "disable";
    QTest::newRow("widget hidden") << "hide";
}

// Without tracking, pressing up steps 10 to 11 at once but holds the change back. Disabling or
// hiding the control must end the spin, stop the timer and still report that change.
void TestPlusSpinEdit::buttonSpinEndsWhenControlGoesAway()
{
    QFETCH(QString, how);

    Host h(Config{0, 100, 0, 1, QChar(), 10, 10});
    h.edit->setTrackSpin(false);
    QTest::mousePress(h.edit->UpButton(), Qt::LeftButton);
    QCOMPARE(h.edit->Value(), 11.0);
    QCOMPARE(h.changes, 0);

    if (how == QLatin1String("disable"))
        h.edit->setEnabled(false);
    else
        h.edit->hide();
    QVERIFY(!h.edit->Spinning());
    QVERIFY(!h.edit->RepeatTimer()->isActive());
    QCOMPARE(h.changes, 1); // the held-back change is not lost
}

// The control is greyed either through its own setSpinEnabled flag or through QWidget::setEnabled.
void TestPlusSpinEdit::disabledIgnoresInputAndLooksGrey_data()
{
    QTest::addColumn<bool>("ownFlag");
    QTest::newRow("Enabled property") << true;
    QTest::newRow("widget disabled") << false;
}

void TestPlusSpinEdit::disabledIgnoresInputAndLooksGrey()
{
    QFETCH(bool, ownFlag);

    Host h(Config{0, 100, 1, 0.1, QChar(), 12.3, 10});
    // With the focus elsewhere no blue cell is painted, so the digits show in the dark text colour
    // and can be counted.
    h.other->setFocus();
    const QRect upRect = h.edit->UpButton()->geometry();
    // The text area starts 2 px in and stops 3 px short of the up button, which keeps the frame
    // and the buttons out of the count.
    const QRect textArea(2, 2, upRect.left() - 4, h.edit->height() - 4);
    // These enabled-state counts show dark pixels exist beforehand, so the later zero counts mean
    // greyed out rather than blank.
    QVERIFY(countPixels(grabImage(h.edit), textArea, isDark) > 0);
    QVERIFY(countPixels(grabImage(h.edit->UpButton()), h.edit->UpButton()->rect(), isDark) > 0);

    if (ownFlag)
        h.edit->setSpinEnabled(false);
    else
        h.edit->setEnabled(false);

    const QImage look = grabImage(h.edit);
    QCOMPARE(countPixels(look, textArea, isDark), 0);
    // The text is still drawn, only in a grey that is lighter than the dark test allows but darker
    // than gray 200.
    QVERIFY(countPixels(look, textArea, [](QRgb p) { return qGray(p) < 200; }) > 0);
    QCOMPARE(countPixels(grabImage(h.edit->UpButton()), h.edit->UpButton()->rect(), isDark), 0);
    QCOMPARE(countPixels(grabImage(h.edit->DownButton()), h.edit->DownButton()->rect(), isDark), 0);

    // With only the own flag cleared, the focus policy drops to TabFocus. Keys, clicks, button
    // presses and StepUp then change neither the text, the selection nor the count, and
    // re-enabling makes up steps work again.
    if (ownFlag) {
        // Tab still reaches it; nothing else does anything.
        h.edit->setFocus(Qt::TabFocusReason);
        QVERIFY(h.edit->hasFocus());
        QCOMPARE(h.edit->focusPolicy(), Qt::TabFocus);
        pressKeys(h.edit, QStringLiteral("^_<>7~"));
        QTest::mouseClick(h.edit, Qt::LeftButton, Qt::NoModifier, QPoint(3, h.edit->height() / 2));
        QTest::mousePress(h.edit->UpButton(), Qt::LeftButton);
        QVERIFY(!h.edit->RepeatTimer()->isActive());
        QTest::mouseRelease(h.edit->UpButton(), Qt::LeftButton);
        h.edit->StepUp();
        QCOMPARE(h.edit->Text(), QStringLiteral("12.3"));
        QCOMPARE(h.edit->IncExponent(), -1);
        QCOMPARE(h.changes, 0);

        h.edit->setSpinEnabled(true);
        pressKeys(h.edit, QStringLiteral("^"));
        QCOMPARE(h.edit->Text(), QStringLiteral("12.4"));
    }
}

void TestPlusSpinEdit::focusedCellIsPaintedBlueWithWhiteDigit()
{
    Host h(Config{0, 1000, 2, 0.01, QChar(), 123.45, 10});
    h.edit->SelectDigit(1);
    const QRect cell = h.edit->FocusRect();
    // A cell at least 3 px wide keeps the area and caret checks meaningful.
    QVERIFY(cell.width() >= 3);

    QImage img = grabImage(h.edit);
    const int area = cell.width() * cell.height();
    const int blue = countPixels(img, cell, isBlue);
    const int white = countPixels(img, cell, isNearWhite);
    // More than half of the cell must be blue; the white pixels are the digit drawn on top.
    QVERIFY2(blue > area / 2, qPrintable(QString("blue %1 of %2").arg(blue).arg(area)));
    QVERIFY(white > 0);
    // The caret: two rows under the cell in the text colour.
    const QRect caret(cell.left(), cell.bottom() + 1, cell.width(), 2);
    QCOMPARE(countPixels(img, caret, isDark), caret.width() * 2);
    // No other cell is blue.
    const QRect leftOfCell(2, cell.top(), cell.left() - 3, cell.height());
    QCOMPARE(countPixels(img, leftOfCell, isBlue), 0);

    // Without the focus the digit is only underlined.
    h.other->setFocus();
    img = grabImage(h.edit);
    QCOMPARE(countPixels(img, cell, isBlue), 0);
    const QRect underline(cell.left(), cell.bottom(), cell.width(), 1);
    // Without the focus only the cell's bottom row is dark, as an underline, and the caret rows
    // below it are clear.
    QCOMPARE(countPixels(img, underline, isDark), cell.width());
    QCOMPARE(countPixels(img, caret, isDark), 0);

    // During a spin the caret is hidden.
    h.edit->setFocus();
    QTest::mousePress(h.edit->UpButton(), Qt::LeftButton);
    // Stopping the timer keeps a tick from stepping the value again before the grab.
    h.edit->RepeatTimer()->stop();
    img = grabImage(h.edit);
    QTest::mouseRelease(h.edit->UpButton(), Qt::LeftButton);
    // The cell's left edge is read again in case the step moved the cell.
    QCOMPARE(countPixels(img, QRect(h.edit->FocusRect().left(), cell.bottom() + 1, cell.width(), 2), isDark), 0);
}

// The rows push the value, the limits and the increment to extremes or to non-finite values. The
// selected cell must stay non-empty, start at x >= 0 and end left of the up button through moves,
// typing, steps and out-of-range selections.
void TestPlusSpinEdit::extremeInputsKeepSelectionVisible_data()
{
    QTest::addColumn<double>("minValue");
    QTest::addColumn<double>("maxValue");
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<double>("increment");

    QTest::newRow("huge value, no limits") << 0.0 << 0.0 << 1e300 << 2 << 1.0;
    QTest::newRow("huge negative with 18 decimals") << 0.0 << 0.0 << -1e300 << 18 << 1e-18;
    QTest::newRow("huge limits") << -1e308 << 1e308 << 1e307 << 2 << 1e306;
    QTest::newRow("tiny increment") << 0.0 << 0.0 << 5.0 << 2 << 1e-300;
    QTest::newRow("increment NaN") << 0.0 << 0.0 << 5.0 << 2 << std::numeric_limits<double>::quiet_NaN();
    QTest::newRow("increment infinite") << 0.0 << 0.0 << 5.0 << 2 << std::numeric_limits<double>::infinity();
    QTest::newRow("maximum below minimum") << 100.0 << -100.0 << 5.0 << 2 << 1.0;
}

void TestPlusSpinEdit::extremeInputsKeepSelectionVisible()
{
    QFETCH(double, minValue);
    QFETCH(double, maxValue);
    QFETCH(double, value);
    QFETCH(int, decimals);
    QFETCH(double, increment);

    Config c{minValue, maxValue, decimals, increment, QChar(','), value, 10};
    Host h(c);
    TPlusSpinEdit *e = h.edit;
    auto visible = [e] {
        const QRect r = e->FocusRect();
        return r.left() >= 0 && r.right() < e->UpButton()->x() && !r.isEmpty();
    };
    QVERIFY(visible());
    pressKeys(e, QStringLiteral("<<<<<9^"));
    QVERIFY(visible());
    QVERIFY(std::isfinite(e->Value()));
    // When limits are set, the value stays between them whichever way round they were given.
    if (minValue != maxValue)
        QVERIFY(e->Value() >= qMin(minValue, maxValue) && e->Value() <= qMax(minValue, maxValue));
    // Selecting far above any digit still has to leave a shown cell selected.
    e->SelectDigit(100000);
    QVERIFY(visible());
    pressKeys(e, QStringLiteral("^_~"));
    QVERIFY(std::isfinite(e->Value()));
    e->SelectDigit(-100000);
    // Selecting far below clamps to the last decimal, exponent -decimals.
    QCOMPARE(e->IncExponent(), -decimals);
    pressKeys(e, QStringLiteral("^3"));
    QVERIFY(visible());
    // Grabbing paints the widget, so painting must still succeed with these extremes.
    QVERIFY(!e->grab().isNull());
}

QTEST_MAIN(TestPlusSpinEdit)
#include "tst_plusspinedit.moc"

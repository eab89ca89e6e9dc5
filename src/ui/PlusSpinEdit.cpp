/*
 * Implements a numeric spin control that shows its value as fixed-point digits in a base from 2 to
 * 36 and edits it one digit position at a time. The selected digit's exponent, fIncExponent, sets
 * the step used by the arrow buttons, the Up/Down keys and typed digits. Changes to value, base,
 * decimals, separator or layout go through UpdateFocusPosition, which rebuilds the characters with
 * BuildText along with their x offsets and the highlighted cell; paintEvent only draws from that
 * cache. A button press or arrow key starts a spin. Unless TrackSpin is set, changes during a spin
 * are held back and reported by one Change when it ends on release, hide, disable or focus loss.
 */
#include "ui/PlusSpinEdit.h"

#include "base/Dialogs.h"

#include <QAbstractButton>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QTimer>
#include <QtMath>
#include <cfloat>
#include <climits>
#include <cmath>
#include <limits>

namespace {

// Marks characters that are not digits, such as the sign, the point and separators, in the
// exponent list.
const int kNoDigit = INT_MIN;
// Stands for a zero left of the first real digit, so a selected position there has a cell. It is
// drawn as '0' and is one digit wide.
const QChar kPlaceholder(0x0001);
const QColor kGrey(128, 128, 128);
const int kFirstRepeatMs = 500;
const int kRepeatMs = 150;
// Relative tolerance for treating two steps as equal.
const double kSameStep = 0.0000001;

// Maps 0-9 and letters of either case to 0-35. Anything else gives INT_MAX, so a test such as
// DigitValue(c) < base rejects it for every base.
int DigitValue(QChar c)
{
    const ushort u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'A' && u <= 'Z')
        return u - 'A' + 10;
    if (u >= 'a' && u <= 'z')
        return u - 'a' + 10;
    return INT_MAX;
}

// floor(log_base(a)) for a > 0, corrected for the rounding of the logarithm.
int FloorLog(double a, int base)
{
    // The quotient of logarithms can land just off an integer, so the two pow checks adjust e
    // until base^e <= a < base^(e+1). For example, if log(1000)/log(10) came out as 2.9999999,
    // floor gives 2, and 10^3 <= 1000 raises e to 3.
    int e = int(std::floor(std::log(a) / std::log(double(base))));
    if (std::pow(double(base), e + 1) <= a)
        ++e;
    else if (std::pow(double(base), e) > a)
        --e;
    return e;
}

QString IntegerDigits(double n, int base)
{
    // Every integer below 2^53 is exact in a double, so the quint64 conversion loses nothing
    // there. Larger values are split digit by digit instead, up to 2000 digits.
    if (n < 9007199254740992.0)
        return QString::number(quint64(n), base).toUpper();
    QString digits;
    while (n >= 1.0 && digits.size() < 2000) {
        const int d = int(std::fmod(n, double(base)));
        digits.prepend(QChar(d < 10 ? '0' + d : 'A' + d - 10));
        n = std::floor(n / base);
    }
    return digits.isEmpty() ? QStringLiteral("0") : digits;
}

// Fixed notation with exactly `decimals` digits after a period, in the given base.
QString FormatFixed(double v, int decimals, int base)
{
    QString s;
    if (base == 10) {
        s = QString::number(v, 'f', decimals);
    } else {
        // The value is scaled by base^decimals, rounded, written as an integer, and then the point
        // is inserted. For example, 2.75 in base 16 with 2 decimals scales to 704, written "2C0",
        // which becomes "2.C0".
        const double scaled = std::nearbyint(std::fabs(v) * std::pow(double(base), decimals));
        // A value too large to scale has no fraction left to show.
        s = std::isfinite(scaled) ? IntegerDigits(scaled, base)
                                  : IntegerDigits(std::fabs(v), base) + QString(decimals, QChar('0'));
        // Padding keeps at least one digit before the point. In base 2 with 3 decimals, 0.5 scales
        // to "100", is padded to "0100" and becomes "0.100".
        if (s.size() < decimals + 1)
            s.prepend(QString(decimals + 1 - s.size(), QChar('0')));
        if (decimals > 0)
            s.insert(s.size() - decimals, QChar('.'));
        if (v < 0)
            s.prepend(QChar('-'));
    }
    // A tiny negative value rounds to zero and must not show as "-0.00".
    if (s.startsWith(QChar('-'))) {
        bool nonZero = false;
        for (QChar c : s)
            nonZero = nonZero || (DigitValue(c) > 0 && DigitValue(c) < 36);
        if (!nonZero)
            s.remove(0, 1);
    }
    return s;
}

// chars and exponents run in parallel: each character's place value, or kNoDigit for non-digits.
// focusIndex is the cell of the selected exponent.
struct SpinText {
    QString chars;
    QVector<int> exponents;
    int focusIndex = 0;
};

// The displayed text: grouped digits, and placeholders up to a selected digit left of the first one.
SpinText BuildText(double value, int decimals, int base, QChar separator, int selected)
{
    const QString fixed = FormatFixed(value, decimals, base);
    const bool negative = fixed.startsWith(QChar('-'));
    const QString body = negative ? fixed.mid(1) : fixed;
    const int point = body.indexOf(QChar('.'));
    QString intPart = point < 0 ? body : body.left(point);
    const QString fraction = point < 0 ? QString() : body.mid(point + 1);
    const int group = base == 10 ? 3 : 4;
    // The selection is never finer than the last decimal. If it lies left of the first integer
    // digit, placeholders fill the gap; for example, value 5 with exponent 2 selected gives two
    // placeholders and then '5'.
    const int exponent = qMax(selected, -decimals);
    if (exponent > intPart.size() - 1)
        intPart.prepend(QString(exponent - intPart.size() + 1, kPlaceholder));

    SpinText t;
    auto add = [&t](QChar c, int e) {
        t.chars.append(c);
        t.exponents.append(e);
    };
    if (negative)
        add(QChar('-'), kNoDigit);
    for (int i = 0; i < intPart.size(); ++i) {
        const int e = intPart.size() - 1 - i;
        add(intPart.at(i), e);
        // A separator follows each integer digit whose exponent is a positive multiple of the
        // group size (3 in base 10, 4 otherwise). In base 10, 1234567 gets separators after the
        // digits of exponent 6 and 3.
        if (!separator.isNull() && e > 0 && e % group == 0)
            add(separator, kNoDigit);
    }
    if (decimals > 0) {
        add(QChar('.'), kNoDigit);
        for (int j = 1; j <= fraction.size(); ++j) {
            add(fraction.at(j - 1), -j);
            // In the fraction, a separator follows each full group except at the end of the
            // decimals.
            if (!separator.isNull() && j % group == 0 && j < decimals)
                add(separator, kNoDigit);
        }
    }
    t.focusIndex = t.exponents.indexOf(exponent);
    // Falls back to the last character if no cell carries the selected exponent.
    if (t.focusIndex < 0)
        t.focusIndex = t.chars.size() - 1;
    return t;
}

// A separator that would read as a digit in some base, as a sign or as the point is drawn as a
// space instead. TypeDigit keeps any '-' or '.' it finds in the text, so such a separator would
// end up in the number it parses. A null character means no grouping.
QChar DrawnSeparator(QChar c)
{
    if (c.isNull())
        return c;
    if (DigitValue(c) < 36 || c == QChar('+') || c == QChar('-') || c == QChar('.'))
        return QChar(' ');
    return c;
}

} // namespace

// One of the two arrow buttons: a plain bevelled button with a filled triangle.
class TPlusSpinArrowButton : public QAbstractButton {
public:
    // Taking no focus keeps keyboard focus on the spin edit when a button is clicked.
    TPlusSpinArrowButton(bool up, QWidget *parent) : QAbstractButton(parent), fUp(up) { setFocusPolicy(Qt::NoFocus); }
    void SetGreyed(bool greyed)
    {
        if (fGreyed != greyed) {
            fGreyed = greyed;
            update();
        }
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const QRect r = rect();
        p.fillRect(r, palette().color(QPalette::Button));
        const QColor light = palette().color(QPalette::Light);
        const QColor dark = palette().color(QPalette::Dark);
        const bool down = isDown();
        p.setPen(down ? dark : light);
        p.drawLine(r.topLeft(), r.topRight());
        p.drawLine(r.topLeft(), r.bottomLeft());
        p.setPen(down ? light : dark);
        p.drawLine(r.bottomLeft(), r.bottomRight());
        p.drawLine(r.topRight(), r.bottomRight());

        // The triangle grows with width^0.75 and is kept even. For a 20-pixel-wide button:
        // 1.3*9.46 rounds to 12, minus 2 gives 10, so the triangle is 11 pixels wide and 6 rows
        // tall.
        int s = qMax(4, qRound(1.3 * std::pow(double(width()), 0.75)) - 2);
        s -= s % 2;
        const int glyphW = s + 1;
        const int glyphH = s / 2 + 2;
        // A held-down button shifts its triangle one pixel right and down, which gives a pressed
        // look.
        const int shift = down ? 1 : 0;
        const int gx = (width() - glyphW) / 2 + shift;
        const int gy = (height() - glyphH) / 2 + shift;
        p.setPen(fGreyed || !isEnabled() ? kGrey : QColor(Qt::black));
        // Each row is a horizontal line whose half-width changes by one pixel per row: widening
        // downward for the up arrow and narrowing for the down arrow, which starts one row lower.
        for (int row = 0; row <= s / 2; ++row) {
            const int half = fUp ? row : s / 2 - row;
            const int y = gy + (fUp ? row : row + 1);
            p.drawLine(gx + s / 2 - half, y, gx + s / 2 + half, y);
        }
    }

private:
    bool fUp;
    bool fGreyed = false;
};

TPlusSpinEdit::TPlusSpinEdit(QWidget *owner) : QWidget(owner)
{
    // paintEvent covers every pixel outside the child buttons itself, so Qt need not clear the
    // background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    fTimer = new QTimer(this);
    connect(fTimer, &QTimer::timeout, this, &TPlusSpinEdit::RepeatTimerTimer);
    // The buttons must exist before LayoutDisplay, which positions them.
    fUpButton = new TPlusSpinArrowButton(true, this);
    fDownButton = new TPlusSpinArrowButton(false, this);
    // A press steps once and starts the repeat timer; a release ends the spin.
    connect(fUpButton, &QAbstractButton::pressed, this, [this] { ButtonPressed(Step::Up); });
    connect(fDownButton, &QAbstractButton::pressed, this, [this] { ButtonPressed(Step::Down); });
    connect(fUpButton, &QAbstractButton::released, this, &TPlusSpinEdit::ButtonReleased);
    connect(fDownButton, &QAbstractButton::released, this, &TPlusSpinEdit::ButtonReleased);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    resize(8 * fontMetrics().height(), height());
    LayoutDisplay();
    DoAutoSize();
}

TPlusSpinEdit::~TPlusSpinEdit() = default;

QAbstractButton *TPlusSpinEdit::UpButton() const
{
    return fUpButton;
}
QAbstractButton *TPlusSpinEdit::DownButton() const
{
    return fDownButton;
}

double TPlusSpinEdit::Value() const
{
    return fValue;
}

// A value that clamps back to the current one reports nothing. During a spin without TrackSpin,
// the change is only marked, so EndSpin reports it once.
void TPlusSpinEdit::setValue(double v)
{
    const double old = fValue;
    setValueQuietly(v);
    if (fValue == old)
        return;
    if (!fSpinning || fTrackSpin) {
        fModified = false;
        Change();
    } else {
        fModified = true;
    }
}

// Returns what the control would show for v without changing anything: rounded to the shown
// decimals in the current base by formatting and re-parsing, then clamped. A non-finite v gives
// the current value; for example, 1.23456 with 2 decimals gives 1.23.
double TPlusSpinEdit::ValueItCanHold(double v) const
{
    if (!std::isfinite(v))
        return fValue;
    double shown = v;
    const QString text = FormatFixed(v, fDecimals, fBase);
    if (fBase == 10)
        shown = text.toDouble();
    else
        ParseDigits(text, fBase, shown);
    if (fMinValue != fMaxValue)
        shown = qBound(qMin(fMinValue, fMaxValue), shown, qMax(fMinValue, fMaxValue));
    return shown;
}

// Sets the value without any Change notification. Equal limits mean the value is not bounded.
void TPlusSpinEdit::setValueQuietly(double NewValue)
{
    if (!std::isfinite(NewValue))
        return;
    if (fMinValue != fMaxValue) {
        // Limits given the wrong way round still describe a range rather than an empty one.
        NewValue = qBound(qMin(fMinValue, fMaxValue), NewValue, qMax(fMinValue, fMaxValue));
    }
    if (NewValue == fValue)
        return;
    fValue = NewValue;
    UpdateFocusPosition();
}

double TPlusSpinEdit::MinValue() const
{
    return fMinValue;
}

void TPlusSpinEdit::setMinValue(double v)
{
    if (!std::isfinite(v) || v == fMinValue)
        return;
    fMinValue = v;
    // Re-applying the current value clamps it to the new limit and reports it if that moved it.
    setValue(fValue);
    DoAutoSize();
}

double TPlusSpinEdit::MaxValue() const
{
    return fMaxValue;
}

void TPlusSpinEdit::setMaxValue(double v)
{
    if (!std::isfinite(v) || v == fMaxValue)
        return;
    fMaxValue = v;
    setValue(fValue);
    DoAutoSize();
}

double TPlusSpinEdit::Increment() const
{
    return fIncrement;
}

void TPlusSpinEdit::setIncrement(double v)
{
    if (!std::isfinite(v))
        return;
    // The requested step is saved even when unchanged. SelectDigit later uses it as the smallest
    // step a digit selection may give.
    fSavedIncrement = v;
    const double x = std::fabs(v);
    if (std::fabs(x - fIncrement) < kSameStep * fIncrement)
        return;
    // The selection moves to the place of the step's leading digit, so 0.05 in base 10 selects
    // exponent -2. The factor 1.0001 keeps a step just under a power, such as 0.0999999, from
    // dropping a place. A step of about zero selects one place past the last decimal.
    int e = x > 1e-20 ? FloorLog(x * 1.0001, fBase) : -fDecimals - 1;
    fIncExponent = qMin(e, MaxExponent());
    fIncrement = x;
    UpdateFocusPosition();
    if (OnSetIncrement)
        OnSetIncrement(this);
    emit incrementChanged(this);
}

int TPlusSpinEdit::Decimals() const
{
    return fDecimals;
}

void TPlusSpinEdit::setDecimals(int d)
{
    // Decimals are limited to 0 to 18.
    d = qBound(0, d, 18);
    if (d == fDecimals)
        return;
    fDecimals = d;
    UpdateFocusPosition();
    DoAutoSize();
}

int TPlusSpinEdit::LeadingDigits() const
{
    return fLeading;
}

void TPlusSpinEdit::setLeadingDigits(int d)
{
    fLeading = qBound(0, d, 18);
    update();
}

QChar TPlusSpinEdit::ThousandSeparator() const
{
    return fThousandSep;
}

void TPlusSpinEdit::setThousandSeparator(QChar c)
{
    if (c == fThousandSep)
        return;
    fThousandSep = c;
    // The requested separator is kept as given; the drawn one comes from DrawnSeparator.
    fInternalThousandSep = DrawnSeparator(c);
    UpdateFocusPosition();
    DoAutoSize();
}

quint8 TPlusSpinEdit::Base() const
{
    return fBase;
}

void TPlusSpinEdit::setBase(quint8 b)
{
    b = quint8(qBound(2, int(b), 36));
    if (b == fBase)
        return;
    fBase = b;
    // Re-selecting the same exponent re-applies the range and MaxExponent caps, which both depend
    // on the base.
    SelectDigit(fIncExponent);
    UpdateFocusPosition();
    DoAutoSize();
}

bool TPlusSpinEdit::AutoSize() const
{
    return fAutoSize;
}

void TPlusSpinEdit::setAutoSize(bool on)
{
    fAutoSize = on;
    // With auto size on, the width is fixed to sizeHint; otherwise layouts may stretch it.
    setSizePolicy(on ? QSizePolicy::Fixed : QSizePolicy::Preferred, QSizePolicy::Fixed);
    DoAutoSize();
}

TPlusSpinEdit::TBorderStyle TPlusSpinEdit::BorderStyle() const
{
    return fBorderStyle;
}

void TPlusSpinEdit::setBorderStyle(TBorderStyle s)
{
    if (s == fBorderStyle)
        return;
    fBorderStyle = s;
    LayoutDisplay();
    DoAutoSize();
    update();
}

bool TPlusSpinEdit::EditorEnabled() const
{
    return fEditorEnabled;
}
void TPlusSpinEdit::setEditorEnabled(bool on)
{
    fEditorEnabled = on;
}
bool TPlusSpinEdit::TrackSpin() const
{
    return fTrackSpin;
}
void TPlusSpinEdit::setTrackSpin(bool on)
{
    fTrackSpin = on;
}
bool TPlusSpinEdit::SpinEnabled() const
{
    return fEnabled;
}

void TPlusSpinEdit::setSpinEnabled(bool on)
{
    // This flag is separate from QWidget's enabled state; Greyed combines the two.
    fEnabled = on;
    UpdateFocusPolicy();
    fUpButton->SetGreyed(Greyed());
    fDownButton->SetGreyed(Greyed());
    update();
}

bool TPlusSpinEdit::EnterRequired() const
{
    return fEnterReq;
}
void TPlusSpinEdit::setEnterRequired(bool on)
{
    fEnterReq = on;
}

qint64 TPlusSpinEdit::IntValue() const
{
    // Results beyond about ±9.2e18 saturate, because converting a double outside qint64's range is
    // undefined behaviour.
    const double r = std::nearbyint(fValue); // the default rounding mode sends halves to even
    if (r >= 9.2e18)
        return std::numeric_limits<qint64>::max();
    if (r <= -9.2e18)
        return std::numeric_limits<qint64>::min();
    return qint64(r);
}

void TPlusSpinEdit::setIntValue(qint64 v)
{
    setValue(double(v));
}

QString TPlusSpinEdit::Text() const
{
    return DisplayText();
}

QString TPlusSpinEdit::DisplayText() const
{
    // Placeholders read as zeros in the returned text.
    QString s = fText;
    s.replace(kPlaceholder, QChar('0'));
    return s;
}

// Zeroes every digit right of the selected one and sets the result. Base-10 values are first
// rounded to 12 significant digits. With 123.456, 3 decimals and exponent 1 selected, the text is
// cut at the point to "123" and its last digit zeroed, giving 120. With exponent -2 selected, it
// gives 123.450.
void TPlusSpinEdit::RightZero()
{
    double v = fValue;
    if (fBase == 10)
        v = QString::number(v, 'g', 12).toDouble();
    QString s = FormatFixed(v, fDecimals, fBase);
    const int e = fIncExponent;
    if (e < 0) {
        const int count = e + fDecimals;
        for (int i = 0; i < count; ++i)
            s[s.size() - 1 - i] = QChar('0');
    } else {
        if (fDecimals > 0)
            s.truncate(s.indexOf(QChar('.')));
        const int count = qMin(e, int(s.size()));
        for (int i = 0; i < count; ++i)
            s[s.size() - 1 - i] = QChar('0');
    }
    double parsed = 0;
    if (ParseDigits(s, fBase, parsed))
        setValue(parsed);
}

void TPlusSpinEdit::SetBounds(int ALeft, int ATop, int AWidth, int AHeight)
{
    setGeometry(ALeft, ATop, AWidth, AHeight);
    LayoutDisplay();
}

void TPlusSpinEdit::Change()
{
    if (OnChange)
        OnChange(this);
    emit changed(this);
}

int TPlusSpinEdit::TopDigitExponent(double v) const
{
    // Exponent of the leading digit, at least 1, plus one for a negative value to leave room for
    // the sign. For example, 999 gives 2, -999 gives 3 and 5 gives 1.
    int e = v == 0 ? 1 : qMax(1, FloorLog(std::fabs(v), fBase));
    if (v < 0)
        ++e;
    return e;
}

int TPlusSpinEdit::MaxExponent() const
{
    // Highest exponent a double can reach in the current base, 308 in base 10.
    return FloorLog(DBL_MAX, fBase);
}

double TPlusSpinEdit::Power(int n) const
{
    return std::pow(double(fBase), n);
}

void TPlusSpinEdit::SelectDigit(int n)
{
    // Clamps n to the last decimal and, when limits exist, to the top digit of the wider limit. It
    // is also capped at what a double can reach.
    n = qMax(n, -fDecimals);
    if (fMinValue != fMaxValue)
        n = qMin(n, qMax(TopDigitExponent(fMinValue), TopDigitExponent(fMaxValue)));
    n = qMin(n, MaxExponent());
    const double x = Power(n);
    // Comparing the step alone would pin the selection once it sits on a digit finer than the
    // smallest step, since the digit left of it has that same step.
    if (n == fIncExponent && std::fabs(x - fIncrement) <= kSameStep * fIncrement)
        return;
    // The step is the larger of base^n and the saved increment. With a saved step of 5, selecting
    // the units still gives a step of 5.
    fIncrement = qMax(x, fSavedIncrement);
    fIncExponent = n;
    if (OnSetIncrement)
        OnSetIncrement(this);
    emit incrementChanged(this);
    UpdateFocusPosition();
}

void TPlusSpinEdit::StepUp()
{
    if (fEnabled)
        setValue(fValue + fIncrement);
}

void TPlusSpinEdit::StepDown()
{
    if (fEnabled)
        setValue(fValue - fIncrement);
}

void TPlusSpinEdit::RepeatTimerTimer()
{
    // After the 500 ms first delay, the timer ticks every 150 ms until EndSpin stops it. A tick
    // while the starting button is up does nothing.
    fTimer->setInterval(kRepeatMs);
    TPlusSpinArrowButton *button = fTimerStep == Step::Up ? fUpButton : fDownButton;
    if (!button->isDown())
        return;
    if (fTimerStep == Step::Up)
        StepUp();
    else
        StepDown();
}

void TPlusSpinEdit::ButtonPressed(Step step)
{
    if (!fEnabled)
        return;
    // Focus is taken first, so the highlight and keys follow the control being spun.
    if (!hasFocus())
        setFocus(Qt::MouseFocusReason);
    BeginSpin();
    fTimerStep = step;
    fTimer->setInterval(kFirstRepeatMs);
    fTimer->start();
    if (step == Step::Up)
        StepUp();
    else
        StepDown();
}

void TPlusSpinEdit::ButtonReleased()
{
    if (fSpinning)
        EndSpin();
}

void TPlusSpinEdit::BeginSpin()
{
    if (!fSpinning) {
        fSpinning = true;
        // The caret is hidden while spinning, so the change needs a repaint.
        update(); // hides the caret
    }
}

void TPlusSpinEdit::EndSpin()
{
    fSpinning = false;
    fTimer->stop();
    update();
    // A change held back during the spin is reported here once.
    if (!fTrackSpin && fModified) {
        fModified = false;
        Change();
    }
}

// Accepts an optional leading '-' only when more follows, at most one '.', and digits below the
// base, with at least one digit required. A failure fills error when it is given and returns
// false.
bool TPlusSpinEdit::ParseDigits(const QString &text, quint8 base, double &result, QString *error)
{
    auto fail = [error] {
        if (error)
            *error = QStringLiteral("Not a valid number");
        return false;
    };
    if (base < 2 || base > 36)
        return fail();
    int i = 0;
    bool negative = false;
    if (text.size() > 1 && text.at(0) == QChar('-')) {
        negative = true;
        i = 1;
    }
    int digits = 0;
    int pointAt = -1;
    for (int k = i; k < text.size(); ++k) {
        const QChar c = text.at(k);
        if (c == QChar('.')) {
            if (pointAt >= 0)
                return fail();
            pointAt = k;
        } else if (DigitValue(c) < base) {
            ++digits;
        } else {
            return fail();
        }
    }
    if (digits == 0)
        return fail();

    double v = 0;
    if (base == 10) {
        // The C locale makes '.' the decimal point whatever the user's locale. A bare leading or
        // trailing point gets a zero so the text parses.
        QString normal = text.mid(i);
        if (normal.startsWith(QChar('.')))
            normal.prepend(QChar('0'));
        if (normal.endsWith(QChar('.')))
            normal.append(QChar('0'));
        bool ok = false;
        v = QLocale::c().toDouble(normal, &ok);
        // An overflowing number comes back as infinity with ok false. It is let through here and
        // becomes DBL_MAX below.
        if (!ok && !std::isinf(v))
            return fail();
    } else {
        double scale = 1;
        bool fraction = false;
        for (int k = i; k < text.size(); ++k) {
            const QChar c = text.at(k);
            if (c == QChar('.')) {
                fraction = true;
                continue;
            }
            const int d = DigitValue(c);
            if (fraction) {
                scale /= base;
                v += d * scale;
            } else {
                // The integer part accumulates by multiply-add, and each fraction digit is
                // weighted by a shrinking scale. "A.8" in base 16 gives 10 + 8/16 = 10.5.
                v = v * base + d;
            }
        }
    }
    // Digits beyond the range of a double stand for the largest value; the limits clamp it later.
    if (!std::isfinite(v))
        v = DBL_MAX;
    result = negative ? -v : v;
    return true;
}

void TPlusSpinEdit::TypeDigit(QChar c)
{
    // The digit text is rebuilt with the typed digit in the selected cell and placeholders as
    // zeros; separators are dropped. For example, 120.00 with exponent 1 selected and '5' typed
    // gives 150.00.
    QString raw;
    for (int i = 0; i < fText.size(); ++i) {
        const QChar ch = fText.at(i);
        if (i == fFocusIndex)
            raw.append(c);
        else if (ch == kPlaceholder)
            raw.append(QChar('0'));
        else if (fCharExponent.at(i) != kNoDigit || ch == QChar('-') || ch == QChar('.'))
            raw.append(ch);
    }
    double parsed = 0;
    QString error;
    if (!ParseDigits(raw, fBase, parsed, &error)) {
        Dialogs::message(error, Dialogs::Buttons::Ok, Dialogs::Icon::Error);
        return;
    }
    // The selection moves one place right before the value is set, so consecutive keys fill the
    // digits left to right. At the last decimal it stays.
    if (fIncExponent > -fDecimals)
        SelectDigit(fIncExponent - 1);
    setValue(parsed);
}

void TPlusSpinEdit::SelectDigitAt(int x)
{
    if (fText.isEmpty())
        return;
    // Positions are mapped through fCharX relative to the text's left edge. Left of the text
    // selects one place past the top digit, or two if negative; the sign or anything else before
    // the first digit selects top+1. A separator selects the next digit, or the last decimal if
    // none follows, and SelectDigit then clamps the result.
    const int rel = x - fCapXStart;
    int firstDigit = 0;
    while (firstDigit < fText.size() && fCharExponent.at(firstDigit) == kNoDigit)
        ++firstDigit;
    const int top = fCharExponent.value(firstDigit, 0);
    const bool negative = fText.startsWith(QChar('-'));
    int n;
    if (rel < 0) {
        n = top + 1 + (negative ? 1 : 0);
    } else {
        int c = 0;
        // Finds the last cell that starts at or left of the click.
        while (c + 1 < fText.size() && fCharX.at(c + 1) <= rel)
            ++c;
        if (fCharExponent.at(c) != kNoDigit) {
            n = fCharExponent.at(c);
        } else if (c < firstDigit) {
            n = top + 1;
        } else if (fText.at(c) == QChar('.')) {
            n = 0; // the decimal point belongs to the units digit
        } else {
            int d = c + 1;
            while (d < fText.size() && fCharExponent.at(d) == kNoDigit)
                ++d;
            n = fCharExponent.value(d, -fDecimals);
        }
    }
    SelectDigit(n);
    // Taking focus already repaints through focusInEvent, so update is only needed when focus is
    // already here.
    if (hasFocus())
        update();
    else
        setFocus(Qt::MouseFocusReason);
}

int TPlusSpinEdit::FrameWidth() const
{
    return fBorderStyle == bsSingle ? 1 : 0;
}

int TPlusSpinEdit::ButtonWidth() const
{
    // For example, a digit 8 pixels wide gives buttons 8 + 4 + 8 = 20 pixels wide, never less than
    // 10.
    return qMax(10, fDigitWidth + fDigitWidth / 2 + 8);
}

bool TPlusSpinEdit::Greyed() const
{
    return !fEnabled || !isEnabled();
}

void TPlusSpinEdit::UpdateFocusPolicy()
{
    // A disabled control can still be reached with Tab, but a click does not focus it.
    setFocusPolicy(fEnabled ? Qt::StrongFocus : Qt::TabFocus);
}

void TPlusSpinEdit::LayoutDisplay()
{
    const QFontMetrics fm = fontMetrics();
    fDigitWidth = fm.horizontalAdvance(QChar('0'));
    fDigitHeight = fm.height();
    const int f = FrameWidth();
    const QRect client = rect().adjusted(f, f, -f, -f);
    const int b = ButtonWidth();
    // The buttons take the rightmost ButtonWidth columns. The up button gets the upper half; the
    // down button gets the rest, one pixel more on odd heights.
    const int buttonsLeft = client.right() + 1 - b;
    const int upHeight = client.height() / 2;
    fUpButton->setGeometry(buttonsLeft, client.top(), b, upHeight);
    fDownButton->setGeometry(buttonsLeft, client.top() + upHeight, b, client.height() - upHeight);
    // The text's right edge stops half a digit short of the buttons and is centred vertically.
    // UpdateFocusPosition relies on these, so they are set before it is called.
    fCapXStop = buttonsLeft - fDigitWidth / 2;
    fCapYStart = client.top() + (client.height() - fDigitHeight) / 2;
    UpdateFocusPosition();
}

void TPlusSpinEdit::UpdateFocusPosition()
{
    const SpinText t = BuildText(fValue, fDecimals, fBase, fInternalThousandSep, fIncExponent);
    fText = t.chars;
    fCharExponent = t.exponents;
    fFocusIndex = t.focusIndex;
    const QFontMetrics fm = fontMetrics();
    // fCharX holds each character's left offset plus the total width at the end, so cell i spans
    // fCharX[i] to fCharX[i+1].
    fCharX.resize(fText.size() + 1);
    fCharX[0] = 0;
    for (int i = 0; i < fText.size(); ++i) {
        const QChar c = fText.at(i);
        fCharX[i + 1] = fCharX[i] + (c == kPlaceholder ? fDigitWidth : fm.horizontalAdvance(c));
    }
    // The text is right-aligned at fCapXStop.
    fCapXStart = fCapXStop - fCharX.last();
    // A text wider than the control is shifted right so that the selected digit stays visible.
    const int minLeft = FrameWidth() + 1;
    const int cellLeft = fCapXStart + fCharX.at(fFocusIndex);
    if (cellLeft < minLeft)
        fCapXStart += minLeft - cellLeft;
    const int left = fCapXStart + fCharX.at(fFocusIndex);
    const int right = fCapXStart + fCharX.at(fFocusIndex + 1);
    // The highlight is one pixel narrower than its cell, but at least one pixel wide.
    fFocusRect = QRect(left, fCapYStart, qMax(1, right - left - 1), fDigitHeight);
    update();
}

QSize TPlusSpinEdit::sizeHint() const
{
    const QFontMetrics fm = fontMetrics();
    const int h = fm.height();
    const int f = FrameWidth();
    // For a 16-pixel font with a frame: 16 + 5 = 21, raised to 22, then made odd as 23.
    int height = h + h / 3;
    // The caret under the digit needs two free rows below it.
    height = qMax(height, h + 2 * f + 4);
    if (height % 2 == 0)
        ++height;
    // Without limits the current width is kept. With limits, the width fits the wider limit drawn
    // out to the top selectable digit, plus the button width (the ButtonWidth formula), a digit's
    // margin and the frame.
    int width = this->width();
    if (fMinValue != fMaxValue) {
        const int top = qMin(qMax(TopDigitExponent(fMinValue), TopDigitExponent(fMaxValue)), MaxExponent());
        int textWidth = 0;
        for (double v : {fMinValue, fMaxValue}) {
            const SpinText t = BuildText(v, fDecimals, fBase, fInternalThousandSep, top);
            QString s = t.chars;
            s.replace(kPlaceholder, QChar('0'));
            textWidth = qMax(textWidth, fm.horizontalAdvance(s));
        }
        const int digit = fm.horizontalAdvance(QChar('0'));
        width = textWidth + qMax(10, digit + digit / 2 + 8) + digit + 2 * f;
    }
    return QSize(width, height);
}

QSize TPlusSpinEdit::minimumSizeHint() const
{
    // Without auto size, the minimum is the buttons plus two digits.
    return fAutoSize ? sizeHint() : QSize(ButtonWidth() + 2 * fDigitWidth, fDigitHeight + 2);
}

void TPlusSpinEdit::DoAutoSize()
{
    // The geometry is always updated, so layouts see the new hint even when auto size is off.
    updateGeometry();
    if (!fAutoSize)
        return;
    const QSize s = sizeHint();
    if (s != size())
        resize(s);
    LayoutDisplay(); // a hidden widget gets its resize event only when shown
}

void TPlusSpinEdit::paintEvent(QPaintEvent *)
{
    const int f = FrameWidth();
    const QRect client = rect().adjusted(f, f, -f, -f);
    // The text area is drawn into an off-screen pixmap at the device pixel ratio and copied in one
    // step. This keeps the text off the buttons and the frame.
    const QRect area(client.left(), client.top(), qMax(1, fUpButton->x() - client.left()), qMax(1, client.height()));
    const qreal dpr = devicePixelRatioF();
    QPixmap buffer(area.size() * dpr);
    buffer.setDevicePixelRatio(dpr);
    {
        QPainter bp(&buffer);
        bp.translate(-area.topLeft());
        bp.fillRect(area, palette().color(QPalette::Base));
        bp.setFont(font());
        const QColor textColor = Greyed() ? kGrey : palette().color(QPalette::Text);
        const int baseline = fCapYStart + fontMetrics().ascent();
        const QString shown = DisplayText();
        bp.setPen(textColor);
        for (int i = 0; i < shown.size(); ++i) {
            const int x = fCapXStart + fCharX.at(i);
            // Characters lying wholly outside the area are skipped. Each one is drawn at its
            // cached offset so it lines up with the highlight.
            if (x > area.right() || fCapXStart + fCharX.at(i + 1) < area.left())
                continue;
            bp.drawText(QPoint(x, baseline), QString(shown.at(i)));
        }
        if (!shown.isEmpty()) {
            // With focus, the selected cell is drawn white on blue and, outside a spin, underlined
            // by a two-row bar. Without focus, a one-pixel line marks it.
            if (hasFocus()) {
                bp.fillRect(fFocusRect, QColor(Qt::blue));
                bp.setPen(Qt::white);
                bp.drawText(QPoint(fFocusRect.left(), baseline), QString(shown.at(fFocusIndex)));
                if (!fSpinning)
                    bp.fillRect(QRect(fFocusRect.left(), fFocusRect.bottom() + 1, fFocusRect.width(), 2), textColor);
            } else {
                bp.setPen(textColor);
                bp.drawLine(fFocusRect.bottomLeft(), fFocusRect.bottomRight());
            }
        }
    }
    QPainter p(this);
    p.drawPixmap(area.topLeft(), buffer);
    if (f > 0) {
        p.setPen(palette().color(QPalette::Dark));
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

void TPlusSpinEdit::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    LayoutDisplay();
}

void TPlusSpinEdit::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    switch (event->type()) {
    case QEvent::FontChange:
        // A new font changes the digit size, so the layout is redone before resizing.
        LayoutDisplay();
        DoAutoSize();
        break;
    case QEvent::EnabledChange:
        // A disabled button never reports its release, so the spin ends here.
        if (!isEnabled() && fSpinning)
            EndSpin();
        fUpButton->SetGreyed(Greyed());
        fDownButton->SetGreyed(Greyed());
        update();
        break;
    default: break;
    }
}

void TPlusSpinEdit::keyPressEvent(QKeyEvent *event)
{
    // While spinning is disabled, every key goes to QWidget, so Tab and shortcuts still work.
    if (!fEnabled) {
        QWidget::keyPressEvent(event);
        return;
    }
    const Qt::KeyboardModifiers commandKeys = Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
        // The key's release, or a loss of focus, ends this spin.
        BeginSpin();
        setValue(event->key() == Qt::Key_Up ? fValue + fIncrement : fValue - fIncrement);
        event->accept();
        return;
    case Qt::Key_Left: {
        bool digitLeft = false;
        for (int i = 0; i < fFocusIndex && !digitLeft; ++i)
            digitLeft = fCharExponent.at(i) != kNoDigit;
        // Moving left past the first digit adds a placeholder. This continues only while the
        // selected cell starts more than about one digit width from the left edge, so it stops
        // once the text fills the control.
        if (fFocusRect.left() > fDigitWidth - 2 || digitLeft)
            SelectDigit(fIncExponent + 1);
        event->accept();
        return;
    }
    case Qt::Key_Right:
        // Moving right stops at the last decimal.
        if (fIncExponent > -fDecimals)
            SelectDigit(fIncExponent - 1);
        event->accept();
        return;
    case Qt::Key_0:
        // Ctrl+0 zeroes the digits right of the selection.
        if (event->modifiers() & Qt::ControlModifier) {
            RightZero();
            event->accept();
            return;
        }
        break;
    default: break;
    }
    const QString text = event->text();
    // Any single character that is a digit in the current base counts, with Shift allowed so
    // capital letters work. It is consumed even when editing is off, so it does not reach the
    // parent.
    if (text.size() == 1 && !(event->modifiers() & commandKeys) && DigitValue(text.at(0)) < fBase) {
        if (fEditorEnabled)
            TypeDigit(text.at(0));
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TPlusSpinEdit::keyReleaseEvent(QKeyEvent *event)
{
    // A held key's own repeats must not end the spin between steps.
    if (!event->isAutoRepeat() && fSpinning)
        EndSpin();
    QWidget::keyReleaseEvent(event);
}

void TPlusSpinEdit::mousePressEvent(QMouseEvent *event)
{
    // Only left clicks on the text area select a digit; other clicks go on to QWidget.
    if (fEnabled && event->button() == Qt::LeftButton && event->position().x() < fUpButton->x()) {
        SelectDigitAt(qFloor(event->position().x()));
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void TPlusSpinEdit::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The first press of the double click has already selected the digit under the cursor.
    if (fEnabled && event->button() == Qt::LeftButton)
        RightZero();
    QWidget::mouseDoubleClickEvent(event);
}

void TPlusSpinEdit::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Ending the spin here stops the timer and reports any held-back change.
    if (fSpinning)
        EndSpin();
}

void TPlusSpinEdit::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    // Repaints so the focused highlight replaces the plain underline.
    update();
}

void TPlusSpinEdit::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    // The key release that would end a keyboard spin goes elsewhere; a held-back change must not be lost.
    if (fSpinning)
        EndSpin();
    update();
}

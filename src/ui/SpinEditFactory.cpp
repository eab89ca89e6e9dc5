/*
 * makeSpinEdit creates a spin edit under parent, applies a SpinEditDesign in a fixed order and
 * places it at the given rectangle.
 */
#include "ui/SpinEditFactory.h"

#include "ui/PlusSpinEdit.h"

TPlusSpinEdit *makeSpinEdit(QWidget *parent, const char *name, const SpinEditDesign &design, const QRect &r)
{
    auto *s = new TPlusSpinEdit(parent);
    s->setObjectName(QString::fromLatin1(name));
    // Auto-size is turned off first so that the size passed to SetBounds is the one that sticks.
    s->setAutoSize(false);
    s->setDecimals(design.decimals);
    s->setLeadingDigits(design.leadingDigits);
    // A null separator leaves the control's own default separator in place.
    if (!design.separator.isNull())
        s->setThousandSeparator(design.separator);
    s->setMinValue(design.min);
    s->setMaxValue(design.max);
    s->setIncrement(design.increment);
    // The value comes after the limits so that it is clamped to the designed range.
    s->setValue(design.value);
    s->SetBounds(r.x(), r.y(), r.width(), r.height());
    return s;
}

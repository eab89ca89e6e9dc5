#pragma once
// The one way a designed numeric field is built, for the main window and the service window.
#include <QChar>
#include <QRect>

class QWidget;
class TPlusSpinEdit;

// Range, step and digits as designed, the value shown before a laser is read, and the
// separator that groups the digits ("0.000,500,0"), if any.
struct SpinEditDesign {
    double min, max, increment;
    int decimals, leadingDigits;
    double value;
    QChar separator = QChar();
};

// A field that keeps the size it is given, placed at r inside parent.
TPlusSpinEdit *makeSpinEdit(QWidget *parent, const char *name, const SpinEditDesign &design, const QRect &r);

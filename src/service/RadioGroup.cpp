/*
 * Builds one QRadioButton per item in a tight column. Because the buttons share a parent and are
 * auto-exclusive, checking one unchecks the others. toggled fires both for the button turned off
 * and for the one turned on; only the one turned on emits clicked(i), so each change emits once.
 * ItemIndex() is -1 until a button is checked. setItemIndex() ignores indexes out of range, and
 * emits nothing for a button that is already checked.
 */
#include "service/RadioGroup.h"

#include <QRadioButton>
#include <QVBoxLayout>

RadioGroup::RadioGroup(const QString &caption, const QStringList &items, QWidget *parent) : QGroupBox(caption, parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(8, 4, 8, 4);
    column->setSpacing(2);
    for (int i = 0; i < items.size(); ++i) {
        auto *b = new QRadioButton(items.at(i), this);
        column->addWidget(b);
        m_items.append(b);
        connect(b, &QRadioButton::toggled, this, [this, i](bool on) {
            if (on)
                emit clicked(i);
        });
    }
}

int RadioGroup::ItemIndex() const
{
    for (int i = 0; i < m_items.size(); ++i)
        if (m_items.at(i)->isChecked())
            return i;
    return -1;
}

void RadioGroup::setItemIndex(int index)
{
    if (index >= 0 && index < m_items.size())
        m_items.at(index)->setChecked(true);
}

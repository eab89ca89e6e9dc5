#include "ui/LabeledValueField.h"

#include <QLabel>
#include <QLineEdit>

LabeledValueField::LabeledValueField(const QString &labelText, const QString &text, int labelWidth, QWidget *parent)
    : QWidget(parent), m_label(new QLabel(labelText, this)), m_edit(new QLineEdit(text, this)),
      m_labelWidth(labelWidth), m_text(text)
{
    m_edit->setReadOnly(true);
    m_edit->setFrame(false);
    m_edit->setFocusPolicy(Qt::NoFocus);
    m_edit->setAttribute(Qt::WA_MacShowFocusRect, false);
    m_edit->setTextMargins(0, 0, 0, 0);
    // The group's background shows through, and disabled text stays readable.
    QPalette pal = m_edit->palette();
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        pal.setColor(group, QPalette::Base, Qt::transparent);
        pal.setColor(group, QPalette::Text, Qt::black);
    }
    m_edit->setPalette(pal);
    m_edit->setAutoFillBackground(false);
    QPalette labelPal = m_label->palette();
    labelPal.setColor(QPalette::Disabled, QPalette::WindowText, Qt::black);
    m_label->setPalette(labelPal);
    setFocusPolicy(Qt::NoFocus);
}

QString LabeledValueField::text() const
{
    return m_text;
}

void LabeledValueField::setText(const QString &text)
{
    // The poll rewrites every field each second; laying out unchanged text again costs the
    // panel more than all its serial work, and a field nobody sees (a window not shown, a
    // panel without a screen) lays its text out only when it is painted.
    if (text == m_text)
        return;
    m_text = text;
    m_textShown = false;
    if (isVisible() && !m_held)
        showText();
}

void LabeledValueField::setHeld(bool held)
{
    m_held = held;
    if (!held && isVisible())
        showText();
}

FieldTextHold::FieldTextHold(const QList<LabeledValueField *> &fields) : m_fields(fields)
{
    for (LabeledValueField *f : m_fields)
        f->setHeld(true);
}

void FieldTextHold::release()
{
    for (LabeledValueField *f : std::as_const(m_fields))
        f->setHeld(false);
    m_fields.clear();
}

void LabeledValueField::showText()
{
    if (m_textShown)
        return;
    m_textShown = true;
    m_edit->setText(m_text);
    m_edit->setCursorPosition(0);
}

void LabeledValueField::paintEvent(QPaintEvent *event)
{
    // Painted first, before the line edit: a grab of a hidden window shows the text too.
    showText();
    QWidget::paintEvent(event);
}

void LabeledValueField::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_label->setGeometry(0, 0, m_labelWidth, height());
    m_edit->setGeometry(m_labelWidth + 2, 0, qMax(0, width() - m_labelWidth - 2), height());
}

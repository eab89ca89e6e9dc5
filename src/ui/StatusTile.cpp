/*
 * Paints the round status light and lays out a status tile. StatusIndicator draws a red-outlined
 * circle filled with its fill colour. StatusTile switches that fill between its lit and unlit
 * colours, and on each resize puts the light at the left and the caption beside it.
 */
#include "ui/StatusTile.h"

#include "ui/LayoutMetrics.h"

#include <QLabel>
#include <QPainter>

StatusIndicator::StatusIndicator(QWidget *parent) : QWidget(parent)
{
    resize(sizeHint());
}

void StatusIndicator::setFillColor(const QColor &colour)
{
    // Setting the same colour again returns without repainting.
    if (colour == m_fill)
        return;
    m_fill = colour;
    update();
}

void StatusIndicator::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The diameter is 2 px less than the shorter side, so the 1.5 px outline is not clipped. For
    // example, 14x14 gives d = 12 and a circle at (1, 1).
    const int d = qMin(width(), height()) - 2;
    const QRectF circle((width() - d) / 2.0, (height() - d) / 2.0, d, d);
    p.setPen(QPen(QColor(255, 0, 0), 1.5));
    p.setBrush(m_fill);
    p.drawEllipse(circle);
}

StatusTile::StatusTile(const QString &caption, QWidget *parent)
    : QFrame(parent), m_indicator(new StatusIndicator(this)), m_label(new QLabel(caption, this))
{
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(1);
    m_label->setFont(LayoutMetrics::pixelFont(13));
}

void StatusTile::setLit(bool lit)
{
    m_indicator->setFillColor(lit ? litColour() : unlitColour());
}

bool StatusTile::isLit() const
{
    // Lit means the fill is exactly litColour(), so any other fill reads as unlit.
    return m_indicator->fillColor() == litColour();
}

void StatusTile::setCaption(const QString &caption)
{
    m_label->setText(caption);
}

QString StatusTile::caption() const
{
    return m_label->text();
}

void StatusTile::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    // The light is at most 14 px and leaves 2 px above and below. For example, height 24 gives
    // side 14 at y 5, and height 10 gives side 6 at y 2.
    const int side = qMin(14, height() - 4);
    m_indicator->setGeometry(5, (height() - side) / 2, side, side);
    // The label starts 6 px right of the light. With side 14 that is x 25.
    const int labelLeft = 5 + side + 6;
    m_label->setGeometry(labelLeft, 1, width() - labelLeft - 2, height() - 2);
}

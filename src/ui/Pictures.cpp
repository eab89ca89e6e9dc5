/*
 * Paints the program's fixed artwork into transparent pixmaps in code, so every picture is drawn
 * to whatever size is requested instead of being loaded from image files. Private helpers paint
 * shared pieces: a dark rounded panel, a glowing horizontal beam, a radial pulse and a metal body.
 * Each public function creates a blank pixmap, opens a painter on it and layers these pieces with
 * text whose font comes from LayoutMetrics::pictureFont. beamFrames renders each animation frame
 * through beamFrame, where the frame number moves the pulses. programIcon collects several square
 * renderings into one icon.
 */
#include "ui/Pictures.h"

#include "ui/LayoutMetrics.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cmath>

namespace Pictures {
namespace {

const QColor Navy(8, 22, 44);
const QColor DeepBlue(18, 52, 96);
const QColor BeamGreen(60, 255, 110);

// Every picture starts fully transparent, so the areas outside the rounded shapes stay
// see-through. A new QPixmap's contents are otherwise undefined.
QPixmap blank(const QSize &size)
{
    QPixmap pm(size);
    pm.fill(Qt::transparent);
    return pm;
}

void paintDarkPanel(QPainter &p, const QRectF &r, qreal radius)
{
    QLinearGradient bg(r.topLeft(), r.bottomLeft());
    bg.setColorAt(0, QColor(16, 38, 66));
    bg.setColorAt(1, QColor(5, 14, 28));
    p.setPen(QPen(QColor(70, 110, 160), 1));
    p.setBrush(bg);
    // The half-pixel inset puts the one-pixel border on whole pixels inside the pixmap, so its
    // outer half is not cut off at the pixmap edge.
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

// A soft glow along a horizontal beam, brightest on its axis.
void paintBeam(QPainter &p, qreal x0, qreal x1, qreal y, qreal halfWidth, const QColor &core, int alpha)
{
    // The gradient runs vertically across the beam's thickness: transparent at both edges and at
    // the given alpha on the axis. For example, halfWidth 5 at y 46 fills rows 41 to 51.
    QLinearGradient glow(0, y - halfWidth, 0, y + halfWidth);
    QColor edge = core;
    edge.setAlpha(0);
    QColor mid = core;
    mid.setAlpha(alpha);
    glow.setColorAt(0, edge);
    glow.setColorAt(0.5, mid);
    glow.setColorAt(1, edge);
    p.fillRect(QRectF(x0, y - halfWidth, x1 - x0, 2 * halfWidth), glow);
}

void paintPulse(QPainter &p, const QPointF &centre, qreal rx, qreal ry)
{
    // The gradient radius is rx, so an ellipse with ry smaller than rx ends vertically before the
    // fade completes. With rx 13 and ry 7 the top edge sits at about 0.54 of the gradient and is
    // still partly opaque. The painter is left with no pen and this brush.
    QRadialGradient g(centre, rx);
    g.setColorAt(0, QColor(255, 255, 255, 255));
    g.setColorAt(0.25, QColor(170, 255, 190, 240));
    g.setColorAt(0.6, QColor(60, 255, 110, 120));
    g.setColorAt(1, QColor(60, 255, 110, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawEllipse(centre, rx, ry);
}

void paintMetalBody(QPainter &p, const QRectF &r, qreal radius)
{
    // The two close stops at 0.45 and 0.55 give a sharp darker band across the middle, between a
    // light top and bottom.
    QLinearGradient metal(r.topLeft(), r.bottomLeft());
    metal.setColorAt(0, QColor(236, 240, 245));
    metal.setColorAt(0.45, QColor(170, 178, 190));
    metal.setColorAt(0.55, QColor(140, 148, 160));
    metal.setColorAt(1, QColor(200, 206, 214));
    p.setPen(QPen(QColor(40, 48, 60), 1));
    p.setBrush(metal);
    p.drawRoundedRect(r, radius, radius);
}

} // namespace

QPixmap makerBanner(const QSize &size)
{
    // All sizes follow the height h. With the default 652x101, the ring radius is about 27 and the
    // text starts at x 93.
    QPixmap pm = blank(size);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QRectF r(0, 0, size.width(), size.height());

    QLinearGradient bg(r.topLeft(), r.topRight());
    bg.setColorAt(0, Navy);
    bg.setColorAt(0.5, DeepBlue);
    bg.setColorAt(1, QColor(10, 30, 58));
    p.setPen(Qt::NoPen);
    p.setBrush(bg);
    p.drawRoundedRect(r, 6, 6);

    // A faint sheen over the upper half.
    QLinearGradient sheen(r.topLeft(), QPointF(0, r.height() / 2));
    sheen.setColorAt(0, QColor(255, 255, 255, 40));
    sheen.setColorAt(1, QColor(255, 255, 255, 0));
    p.setBrush(sheen);
    // The sheen is inset by a pixel with a slightly smaller radius so it stays inside the
    // background's rounded corners.
    p.drawRoundedRect(QRectF(1, 1, r.width() - 2, r.height() / 2), 5, 5);

    const qreal h = r.height();
    // The maker's mark: a ring with a beam leaving it.
    const QPointF centre(h * 0.5, h * 0.5);
    const qreal ring = h * 0.27;
    QRadialGradient core(centre, ring);
    core.setColorAt(0, QColor(255, 255, 255));
    core.setColorAt(0.35, QColor(150, 255, 180));
    core.setColorAt(1, QColor(20, 120, 60, 0));
    p.setBrush(core);
    p.drawEllipse(centre, ring, ring);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(200, 220, 245), 2.5));
    // The outline ring sits just outside the glowing core, at 1.15 times its radius.
    p.drawEllipse(centre, ring * 1.15, ring * 1.15);

    QFont font = LayoutMetrics::pictureFont(qRound(h * 0.42), true);
    font.setItalic(true);
    font.setLetterSpacing(QFont::PercentageSpacing, 104);
    p.setFont(font);
    const QRectF textRect(h * 0.92, h * 0.14, r.width() * 0.40, h * 0.66);
    QPainterPath text;
    const QFontMetricsF fm(font);
    // The name is turned into a path so it can take a gradient fill and a dark outline. Adding the
    // ascent turns the text rectangle's top into the baseline that addText expects.
    text.addText(textRect.left(), textRect.top() + fm.ascent(), font, QStringLiteral("Drevant"));
    // The silver gradient spans one line height from the top of the text, brightest at the top.
    QLinearGradient silver(0, textRect.top(), 0, textRect.top() + fm.height());
    silver.setColorAt(0, QColor(255, 255, 255));
    silver.setColorAt(0.55, QColor(205, 218, 235));
    silver.setColorAt(1, QColor(150, 170, 200));
    p.setPen(QPen(QColor(5, 15, 30, 160), 1.2));
    p.setBrush(silver);
    p.drawPath(text);

    // The beam from the mark underlines the name.
    const qreal beamY = h * 0.80;
    // The beam runs from the ring's right edge to 10 pixels past the end of the name, measured
    // with the same font used to draw it. A thin bright line is then drawn along its axis.
    paintBeam(p, centre.x() + ring, textRect.left() + fm.horizontalAdvance(QStringLiteral("Drevant")) + 10, beamY, 4,
              BeamGreen, 200);
    p.setPen(QPen(QColor(220, 255, 230), 1));
    p.drawLine(QPointF(centre.x() + ring, beamY),
               QPointF(textRect.left() + fm.horizontalAdvance(QStringLiteral("Drevant")) + 10, beamY));
    return pm;
}

QPixmap beamFrame(int frame, const QSize &size)
{
    QPixmap pm = blank(size);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const qreal w = size.width(), h = size.height();
    paintDarkPanel(p, QRectF(0, 0, w, h), 6);

    // Every frame other than RestingFrame draws the firing state: a bright lamp, the beam and
    // moving pulses.
    const bool firing = frame != RestingFrame;
    const qreal beamY = h * 0.5;
    // With the default 313x92, the head spans x 12.5 to 128.3. The aperture then ends at apertureX
    // 136.3.
    const QRectF head(w * 0.04, h * 0.26, w * 0.37, h * 0.48);

    // The path ahead of the aperture, faint while resting.
    const qreal apertureX = head.right() + 8;
    p.setPen(QPen(QColor(90, 130, 170, 120), 1, Qt::DashLine));
    p.drawLine(QPointF(apertureX + 2, beamY), QPointF(w - 8, beamY));

    // Cooling fins behind the head.
    p.setPen(QPen(QColor(60, 72, 88), 1));
    p.setBrush(QColor(110, 120, 134));
    // The six fins, 7 pixels apart, reach 6 pixels above and below the head. They are drawn before
    // the body, so only their ends stay visible.
    for (int i = 0; i < 6; ++i)
        p.drawRect(QRectF(head.left() + 6 + i * 7, head.top() - 6, 4, head.height() + 12));

    paintMetalBody(p, head, 5);
    p.setPen(QPen(QColor(40, 48, 60), 1));
    p.setBrush(QColor(30, 36, 46));
    // This dark block is the aperture, 8 pixels wide at the head's right edge. The beam starts at
    // its far side, apertureX.
    p.drawRect(QRectF(head.right(), beamY - 6, 8, 12));

    QFont font = LayoutMetrics::pictureFont(qRound(h * 0.17), true);
    p.setFont(font);
    p.setPen(QColor(16, 42, 80));
    p.drawText(head.adjusted(head.width() * 0.30, 0, -4, 0), Qt::AlignVCenter | Qt::AlignLeft,
               QStringLiteral("Korvel"));

    // Emission lamp on the head.
    const QPointF lamp(head.left() + head.width() * 0.18, beamY);
    QRadialGradient lampGlow(lamp, 6);
    // The same three-stop lamp gradient uses bright reds when firing and dull reds while resting.
    lampGlow.setColorAt(0, firing ? QColor(255, 240, 240) : QColor(120, 40, 40));
    lampGlow.setColorAt(0.5, firing ? QColor(255, 40, 40) : QColor(90, 20, 20));
    lampGlow.setColorAt(1, firing ? QColor(160, 0, 0) : QColor(60, 15, 15));
    p.setPen(QPen(QColor(40, 20, 20), 1));
    p.setBrush(lampGlow);
    p.drawEllipse(lamp, 5, 5);

    if (firing) {
        const qreal x0 = apertureX, x1 = w - 6;
        paintBeam(p, x0, x1, beamY, 5, BeamGreen, 110);
        p.setPen(QPen(QColor(200, 255, 215, 200), 1));
        p.drawLine(QPointF(x0, beamY), QPointF(x1, beamY));
        // Pulses travel outward, a fixed distance per frame.
        const qreal spacing = 56, step = 14;
        for (int k = 0; k < 4; ++k) {
            // Pulse k starts k*56 along the beam and moves 14 pixels per frame. fmod wraps over
            // the beam length plus one spacing, so a pulse leaves the end and comes back at the
            // start. With the default width, x0 is 136.3, x1 is 307 and the period is 226.7; at
            // frame 3 pulse 0 sits at 136.3 + 42 - 6 = 172.3.
            const qreal x = x0 + std::fmod(frame * step + k * spacing, x1 - x0 + spacing) - 6;
            // Pulses within 4 pixels of either end are skipped, which hides them while they are in
            // the wrapped part of their cycle.
            if (x > x0 + 4 && x < x1 - 4)
                paintPulse(p, QPointF(x, beamY), 13, 7);
        }
        // Bright spot at the aperture.
        paintPulse(p, QPointF(apertureX, beamY), 9, 9);
    }
    return pm;
}

QVector<QPixmap> beamFrames(const QSize &size)
{
    // Index i holds frame i, so the entry at RestingFrame is the idle picture.
    QVector<QPixmap> frames;
    frames.reserve(BeamFrameCount);
    for (int i = 0; i < BeamFrameCount; ++i)
        frames.append(beamFrame(i, size));
    return frames;
}

QPixmap vantorPicture(const QSize &size)
{
    QPixmap pm = blank(size);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const qreal w = size.width(), h = size.height();
    paintDarkPanel(p, QRectF(0, 0, w, h), 6);

    // A compact module with a fibre leaving it.
    const QRectF body(w * 0.05, h * 0.22, w * 0.50, h * 0.56);
    QLinearGradient shell(body.topLeft(), body.bottomLeft());
    shell.setColorAt(0, QColor(92, 110, 134));
    shell.setColorAt(0.5, QColor(48, 60, 78));
    shell.setColorAt(1, QColor(70, 86, 108));
    p.setPen(QPen(QColor(160, 185, 215), 1.2));
    p.setBrush(shell);
    // A corner radius of half the height makes both ends of the module fully round.
    p.drawRoundedRect(body, body.height() / 2, body.height() / 2);

    QFont font = LayoutMetrics::pictureFont(qRound(h * 0.19), true);
    p.setFont(font);
    p.setPen(QColor(235, 242, 250));
    p.drawText(body, Qt::AlignCenter, QStringLiteral("Vantor-100"));

    QPainterPath fibre;
    const QPointF start(body.right(), body.center().y());
    fibre.moveTo(start);
    // The first control point lies above the start and the second below, so the fibre swings up,
    // then down, before ending level at 90% of the width.
    fibre.cubicTo(start + QPointF(w * 0.12, -h * 0.25), start + QPointF(w * 0.20, h * 0.30),
                  QPointF(w * 0.90, body.center().y()));
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(255, 200, 60), 3, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(fibre);
    p.setPen(QPen(QColor(255, 245, 200), 1));
    // The fibre is drawn twice, a thick amber stroke and then a thin pale line over it, which
    // gives it a bright core.
    p.drawPath(fibre);
    paintPulse(p, QPointF(w * 0.92, body.center().y()), 12, 12);
    return pm;
}

QPixmap modelBadge(const QString &text, const QColor &colour, const QSize &size)
{
    QPixmap pm = blank(size);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // The half-pixel inset keeps the one-pixel border inside the pixmap.
    const QRectF r(0.5, 0.5, size.width() - 1, size.height() - 1);
    QLinearGradient bg(r.topLeft(), r.bottomLeft());
    bg.setColorAt(0, colour.lighter(135));
    bg.setColorAt(1, colour.darker(120));
    p.setPen(QPen(colour.darker(170), 1));
    p.setBrush(bg);
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    // The font size is the badge height minus 5, but never below 8. For the default 17-pixel badge
    // that is 12.
    QFont font = LayoutMetrics::pictureFont(qMax(8, size.height() - 5), true);
    font.setItalic(true);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(r, Qt::AlignCenter, text);
    return pm;
}

QPixmap microBadge()
{
    // Both badges use modelBadge's default size.
    return modelBadge(QStringLiteral("micro"), QColor(214, 110, 20));
}

QPixmap miniBadge()
{
    return modelBadge(QStringLiteral("mini"), QColor(20, 140, 150));
}

QPixmap programIconPixmap(int side)
{
    // Every coordinate is a fraction of side, so each size shows the same drawing.
    QPixmap pm = blank(QSize(side, side));
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = side;
    QLinearGradient bg(0, 0, 0, s);
    bg.setColorAt(0, DeepBlue.lighter(130));
    bg.setColorAt(1, Navy);
    p.setPen(Qt::NoPen);
    p.setBrush(bg);
    p.drawRoundedRect(QRectF(0, 0, s, s), s * 0.2, s * 0.2);
    // The laser head and its beam.
    paintMetalBody(p, QRectF(s * 0.10, s * 0.38, s * 0.38, s * 0.24), s * 0.04);
    paintBeam(p, s * 0.48, s * 0.92, s * 0.5, s * 0.09, BeamGreen, 230);
    // The beam line is side/32 wide but at least one pixel: 1 at 16 and 4 at 128.
    p.setPen(QPen(QColor(230, 255, 235), qMax<qreal>(1, s / 32)));
    p.drawLine(QPointF(s * 0.48, s * 0.5), QPointF(s * 0.90, s * 0.5));
    paintPulse(p, QPointF(s * 0.72, s * 0.5), s * 0.16, s * 0.11);
    return pm;
}

QIcon programIcon()
{
    QIcon icon;
    // Each size is added as its own pixmap, so QIcon can pick the closest rendering for each use
    // instead of scaling one image.
    for (int side : {16, 24, 32, 48, 64, 128})
        icon.addPixmap(programIconPixmap(side));
    return icon;
}

} // namespace Pictures

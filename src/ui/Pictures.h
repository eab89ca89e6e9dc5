#pragma once
// The program's own pictures, painted in code: the maker's banner, the beam animation, the
// Vantor-100 picture, the model-name badges and the program icon.
#include <QIcon>
#include <QPixmap>
#include <QSize>
#include <QString>
#include <QVector>

namespace Pictures {

constexpr int BeamFrameCount = 16;
// The frame the beam picture shows while the laser does not fire; every other frame shows
// pulses leaving the head.
constexpr int RestingFrame = 12;

QPixmap makerBanner(const QSize &size = QSize(652, 101));
QPixmap beamFrame(int frame, const QSize &size = QSize(313, 92));
QVector<QPixmap> beamFrames(const QSize &size = QSize(313, 92));
QPixmap vantorPicture(const QSize &size = QSize(313, 96));
QPixmap modelBadge(const QString &text, const QColor &colour, const QSize &size = QSize(76, 17));
QPixmap microBadge();
QPixmap miniBadge();
// The program icon at one size; the installed icon files are rendered from it as well.
QPixmap programIconPixmap(int side);
QIcon programIcon();

} // namespace Pictures

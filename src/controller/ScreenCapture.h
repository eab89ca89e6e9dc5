#pragma once
// A picture of what the screen shows where a window lies, frame and title bar included
// (an overlapping window is captured as well), saved as a JPEG file.
#include <QImage>
#include <QString>

class QWidget;

namespace ScreenCapture {

// The screen area of the window's outer rectangle; a null image when the screen cannot be read.
QImage windowArea(const QWidget &window);
// Writes the picture as a JPEG, replacing an older file only once the new one is complete.
// On failure returns false with the reason in error.
bool saveJpeg(const QImage &image, const QString &path, QString *error);

} // namespace ScreenCapture

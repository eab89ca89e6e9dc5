/*
 * Grabs the screen pixels under a window's outer frame and saves an image as a JPEG through
 * QSaveFile, so that an existing file is replaced only by a complete one.
 */
#include "controller/ScreenCapture.h"

#include <QDir>
#include <QGuiApplication>
#include <QImageWriter>
#include <QPixmap>
#include <QSaveFile>
#include <QScreen>
#include <QWidget>

namespace ScreenCapture {

QImage windowArea(const QWidget &window)
{
    const QRect frame = window.frameGeometry();
    // Falls back to the primary screen; with no screen at all the result is a null image.
    QScreen *screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return {};
    // The grab takes coordinates relative to the screen: a frame at (2020, 100) on a screen at
    // (1920, 0) is grabbed from (100, 100).
    const QPoint origin = frame.topLeft() - screen->geometry().topLeft();
    const QPixmap shot = screen->grabWindow(0, origin.x(), origin.y(), frame.width(), frame.height());
    return shot.toImage();
}

bool saveJpeg(const QImage &image, const QString &path, QString *error)
{
    // error must point at a string, since every failure writes its reason there.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        *error = QStringLiteral("Cannot create file \"%1\". %2")
                     .arg(QDir::toNativeSeparators(QDir::current().absoluteFilePath(path)), file.errorString());
        return false;
    }
    QImageWriter writer(&file, "jpg");
    if (!writer.write(image)) {
        *error = QStringLiteral("Cannot write file \"%1\". %2")
                     .arg(QDir::toNativeSeparators(QDir::current().absoluteFilePath(path)), writer.errorString());
        // Discards the partial output, so the older file is left untouched.
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        *error = QStringLiteral("Cannot write file \"%1\". %2")
                     .arg(QDir::toNativeSeparators(QDir::current().absoluteFilePath(path)), file.errorString());
        return false;
    }
    return true;
}

} // namespace ScreenCapture

/*
 * Checks the main form's screen-shot action in demo mode on a real X display. The picture is
 * written into the working folder as a JPEG and replaces any file of that name. It must have the
 * size of the window with its frame, show varied colours, and differ from the previous shot once
 * the window's content has changed. When the working folder cannot be written, an error message is
 * shown and the program goes on. main selects the xcb platform whenever DISPLAY is set, and init
 * skips each test on any other platform.
 */
#include <QApplication>
#include <QImageReader>
#include <QtTest>

#include "DesktopSession.h"
#include "PanelFixture.h"
#include "controller/ControllerState.h"
#include "controller/MainForm.h"

// The screen shot reads what a real display shows, so it runs on X (Xvfb in CI).
class TestScreenShot : public QObject {
    Q_OBJECT
    static CommandLineOptions demo()
    {
        // Demo mode, with no laser connected; it raises the "Entering Demo Mode" box counted at
        // the end.
        CommandLineOptions options;
        options.demo = true;
        return options;
    }

private slots:
    void init()
    {
        // Each test is skipped unless Qt runs on the xcb platform.
        KORVEL_NEED_DESKTOP(QGuiApplication::platformName() != QLatin1String("xcb")
                                ? QStringLiteral("needs an X display (DISPLAY unset)")
                                : QString());
    }

    void shotIsTheWindowAsJpeg()
    {
        QTemporaryDir dir;
        const QString previous = QDir::currentPath();
        // The shot is written into the current folder, so the test moves into an empty temporary
        // one and restores the previous folder at the end.
        QDir::setCurrent(dir.path());
        {
            // An older, non-picture file with the shot's name; the format check below proves the
            // action overwrote it.
            QFile old("Korvel_ScreenShot.jpg");
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("an older file, not a picture");
        }
        PanelFixture fx;
        TMainForm &form = fx.start(demo());
        form.move(40, 30);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // This gives the window time to paint before the first capture.
        QTest::qWait(200);
        QImage first;
        for (int shot = 0; shot < 2; ++shot) {
            form.CaptureScreenShot1->trigger();
            QImageReader reader("Korvel_ScreenShot.jpg");
            QCOMPARE(reader.format(), QByteArray("jpeg"));
            const QImage picture = reader.read();
            QVERIFY2(!picture.isNull(), qPrintable(reader.errorString()));
            // frameGeometry includes the window manager's frame, so the shot covers more than the
            // client area.
            QCOMPARE(picture.size(), form.frameGeometry().size());
            // Not a blank area: the window's pictures and controls are in it.
            QSet<QRgb> colours;
            // There are 200 samples along the diagonal from (0,0) to (w-1,h-1). The 0xF0F0F0 mask
            // drops the low four bits of each channel, so near-identical shades count as one
            // colour.
            for (int i = 0; i < 200; ++i)
                colours.insert(picture.pixel(i * (picture.width() - 1) / 199, i * (picture.height() - 1) / 199) &
                               0xF0F0F0);
            QVERIFY(colours.size() > 8);
            if (shot == 1)
                QVERIFY(picture != first);
            first = picture;
            // The second shot must show this change.
            for (int i = 0; i < 5; ++i)
                form.ResponseList->appendLine(QString(60, QLatin1Char('#')), Qt::black);
            QTest::qWait(200);
        }
        // A single file remains: the second shot reused the name rather than adding a new one.
        QCOMPARE(QDir::current().entryList(QDir::Files), QStringList{"Korvel_ScreenShot.jpg"});
        QCOMPARE(fx.dialogs.count("Entering Demo Mode"), 1);
        // The demo box was the only dialog, so neither capture reported an error.
        QCOMPARE(fx.dialogs.asked.size(), 1);
        QDir::setCurrent(previous);
    }

    void unwritableFolderIsReportedAndTheProgramGoesOn()
    {
        QTemporaryDir dir;
        const QString previous = QDir::currentPath();
        QDir::setCurrent(dir.path());
        // The folder is removed while it is current, so creating the shot file in it fails.
        QDir().mkdir("gone");
        QDir::setCurrent("gone");
        QDir(dir.path()).rmdir("gone");
        PanelFixture fx;
        TMainForm &form = fx.start(demo());
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.CaptureScreenShot1->trigger();
        QDir::setCurrent(previous);
        // The first dialog is the demo-mode box; the second is the error.
        QCOMPARE(fx.dialogs.asked.size(), 2);
        QVERIFY2(fx.dialogs.asked[1].text.startsWith("Cannot create file \""), qPrintable(fx.dialogs.asked[1].text));
        QVERIFY(fx.dialogs.asked[1].text.contains("Korvel_ScreenShot.jpg"));
        // The failure neither starts the program's ending nor hides the window.
        QVERIFY(!CS().Ending);
        QVERIFY(form.isVisible());
    }
};

int main(int argc, char **argv)
{
    // The platform must be chosen before QApplication is constructed, which is when it takes
    // effect.
    if (!qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    TestScreenShot test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_screenshot.moc"

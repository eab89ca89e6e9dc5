/*
 * Provides the POSIX side of the platform layer. When built with X11 and running on xcb, it reads
 * which Shift keys are held at start from the X server. It turns termination signals into a
 * callback on the Qt event loop through a pipe, and takes the user's name from the environment.
 */
#include "app/Platform.h"

#include <QGuiApplication>
#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

#ifdef KORVEL_HAVE_X11
#include <X11/Xlib.h>
#include <X11/keysym.h>
#endif

namespace Platform {

ShiftKeys shiftKeysHeld()
{
    ShiftKeys keys;
#ifdef KORVEL_HAVE_X11
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return keys;
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return keys;
    char map[32] = {};
    XQueryKeymap(display, map);
    auto down = [&](KeySym sym) {
        const KeyCode code = XKeysymToKeycode(display, sym);
        // The keymap is a 256-bit vector with one bit per keycode; keycode 10, for example, is bit
        // 2 of byte 1. A keysym with no keycode yields 0 and counts as not held.
        return code != 0 && (map[code / 8] & (1 << (code % 8))) != 0;
    };
    keys.left = down(XK_Shift_L);
    keys.right = down(XK_Shift_R);
    XCloseDisplay(display);
#endif
    return keys;
}

namespace {
int g_signalPipe[2] = {-1, -1};

void forwardSignal(int)
{
    const char byte = 1;
    // Only async-signal-safe work here; the notifier picks the byte up in the event loop.
    [[maybe_unused]] ssize_t n = ::write(g_signalPipe[1], &byte, 1);
}
} // namespace

void onTerminationRequest(std::function<void()> onRequest)
{
    // The pipe is made only on the first call. Later calls reuse it and add another notifier and
    // callback.
    if (g_signalPipe[0] < 0) {
        if (::pipe(g_signalPipe) != 0)
            return;
        for (int fd : g_signalPipe)
            ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        ::fcntl(g_signalPipe[1], F_SETFL, O_NONBLOCK);
    }
    auto *notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, qApp, [onRequest] {
        char buf[16];
        [[maybe_unused]] ssize_t n = ::read(g_signalPipe[0], buf, sizeof buf);
        onRequest();
    });
    struct sigaction sa {};
    sa.sa_handler = forwardSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
        sigaction(sig, &sa, nullptr);
}

QString userName()
{
    QString name = qEnvironmentVariable("USERNAME");
    if (name.isEmpty())
        name = qEnvironmentVariable("USER");
    return name;
}

} // namespace Platform

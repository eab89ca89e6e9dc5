/* The floor under any program that polls the laser once a second: open the device, and for
 * each query pause 1 ms, write it, wait in poll() and read() to the CR; close; sleep to the next
 * second. Nothing else: no event loop, no window, no log. bench_poll measures it beside the panel.
 *
 *   poll_floor DEVICE QUERY...     (runs until SIGTERM; each QUERY without its CR)
 */
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

static volatile sig_atomic_t stopping = 0;

static void stop(int sig)
{
    (void)sig;
    stopping = 1;
}

static int openLine(const char *device)
{
    const int fd = open(device, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct termios t;
    if (tcgetattr(fd, &t) == 0) {
        cfmakeraw(&t);
        cfsetispeed(&t, B57600);
        cfsetospeed(&t, B57600);
        t.c_cflag |= PARENB | CREAD | CLOCAL;
        t.c_cflag &= ~(PARODD | CSTOPB);
        tcsetattr(fd, TCSANOW, &t);
    }
    return fd;
}

/* One query: 1 ms pause, the line, the reply up to its CR (or 1 s without one). */
static void exchange(int fd, const char *query)
{
    const struct timespec pause = {0, 1000000L};
    nanosleep(&pause, NULL);
    char line[256];
    const int n = snprintf(line, sizeof line, "%s\r", query);
    if (write(fd, line, (size_t)n) != n)
        return;
    char reply[256];
    size_t got = 0;
    for (;;) {
        struct pollfd p = {fd, POLLIN, 0};
        if (poll(&p, 1, 1000) <= 0)
            return;
        const ssize_t r = read(fd, reply + got, sizeof reply - got);
        if (r <= 0)
            return;
        got += (size_t)r;
        if (memchr(reply, '\r', got) || got == sizeof reply)
            return;
    }
}

int main(int argc, char **argv)
{
    if (argc < 3) {
        fprintf(stderr, "usage: poll_floor DEVICE QUERY...\n");
        return 2;
    }
    signal(SIGTERM, stop);
    signal(SIGINT, stop);
    struct timespec next;
    clock_gettime(CLOCK_MONOTONIC, &next);
    while (!stopping) {
        const int fd = openLine(argv[1]);
        if (fd >= 0) {
            for (int i = 2; i < argc && !stopping; ++i)
                exchange(fd, argv[i]);
            close(fd);
        }
        next.tv_sec += 1;
        while (!stopping && clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, NULL) == EINTR) {
        }
    }
    return 0;
}

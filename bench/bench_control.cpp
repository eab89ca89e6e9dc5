// The control socket against a simulated laser: the round trip of a "status" request and of
// a "set" (which waits for the laser's reply through the command queue), measured by a
// client in its own thread over the real socket; and the panel thread's CPU time and context
// switches while it polls once a second, without a client and with one client subscribed to
// every poll, side by side in one run; and the time from the operator's Stop (or a second
// client's "stop") to "FL 0" on the wire while a client floods the queue on a paced line.
// Prints figures; asserts nothing.
//
//   bench_control [cpu-seconds] [stop-trials]   (defaults 20, for each of the two polling
//                                                runs, and 100 for each kind of stop)
#include "SimServer.h"
#include "remote/ControlServer.h"
#include "controller/ControllerState.h"
#include "controller/MainForm.h"
#include "controller/RemoteOperator.h"
#include "serial/PortNames.h"
#include "base/Dialogs.h"
#include "PanelThreadMeasures.h"
#include "ScriptedDialogs.h"
#include "SimFixture.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QDateTime>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <random>
#include <chrono>
#include <cstdio>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

double worst(const std::vector<double> &v)
{
    return v.empty() ? 0 : *std::max_element(v.begin(), v.end());
}

// The value below which the share p of v lies (nearest rank).
double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t rank = size_t(std::ceil(p * double(v.size())));
    return v[std::min(v.size() - 1, rank == 0 ? 0 : rank - 1)];
}

// A plain blocking client, as a lab script would be.
class Client {
public:
    explicit Client(const std::string &path)
    {
        m_fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
        m_ok = ::connect(m_fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0;
    }
    ~Client() { ::close(m_fd); }
    bool ok() const { return m_ok; }
    int fd() const { return m_fd; }
    void write(const std::string &line) { (void)!::write(m_fd, line.data(), line.size()); }
    // The next line from the panel, without its end.
    std::string readLine()
    {
        for (;;) {
            const size_t end = m_buffer.find('\n');
            if (end != std::string::npos) {
                std::string line = m_buffer.substr(0, end);
                m_buffer.erase(0, end + 1);
                return line;
            }
            char chunk[65536];
            const ssize_t n = ::read(m_fd, chunk, sizeof chunk);
            if (n <= 0)
                return std::string();
            m_buffer.append(chunk, size_t(n));
        }
    }
    // Milliseconds from writing the request to its reply's last byte.
    double roundTrip(const std::string &request)
    {
        const auto start = std::chrono::steady_clock::now();
        write(request);
        const std::string reply = readLine();
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }

private:
    int m_fd = -1;
    bool m_ok = false;
    std::string m_buffer;
};

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int cpuSeconds = argc > 1 ? std::max(1, atoi(argv[1])) : 20;
    const int stopTrials = argc > 2 ? std::max(1, atoi(argv[2])) : 100;

    SimFixture sims;
    PortNames::setPortDir(sims.portDir());
    Dialogs::ScriptedDialogProvider dialogs;
    Dialogs::install(&dialogs);

    sim::SimServer &laser = sims.addLaser(3);
    QString error;
    auto *form = new TMainForm();
    form->restartLauncher = [] {};
    form->FormCreate();
    RemoteOperator remote(*form);
    ControlServer server(remote, false);
    const QString path = QDir(sims.portDir()).filePath(QStringLiteral("panel.sock"));
    if (!server.listen(path, &error)) {
        std::fprintf(stderr, "control socket: %s\n", qPrintable(error));
        return 1;
    }
    form->StatusTimer->stop();
    runEventsUntil([] { return !CS().StatusUpdateRunning; }, 5000);
    form->StatusTimer->stop();
    form->StatusTimerTimer(); // one poll, so that "status" has values
    form->StatusTimer->stop();

    // Round trips with no poll running: the client thread asks, the panel's event loop answers.
    const auto measure = [&](const std::function<std::string(int)> &request, int count, bool paced) {
        laser.setPacing(paced);
        std::vector<double> ms;
        std::atomic<bool> done{false};
        std::thread client([&] {
            Client c(path.toStdString());
            for (int i = 0; c.ok() && i < count; ++i)
                ms.push_back(c.roundTrip(request(i)));
            done = true;
            // Wakes the panel's event loop, which sleeps until its next event.
            QCoreApplication::postEvent(qApp, new QEvent(QEvent::User));
        });
        runEventsUntil([&] { return done.load(); }, 120000);
        client.join();
        return ms;
    };
    const auto status = [](int i) { return "{\"id\":" + std::to_string(i) + ",\"method\":\"status\"}\n"; };
    const auto set = [](int i) {
        return "{\"id\":" + std::to_string(i) +
               ",\"method\":\"set\",\"params\":{\"name\":\"RepRate\",\"value\":" + std::to_string(10 + i % 40) + "}}\n";
    };
    const std::vector<double> statusMs = measure(status, 300, false);
    const std::vector<double> setMs = measure(set, 100, false);
    const std::vector<double> setPacedMs = measure(set, 100, true);

    // Steady polling at the real 1 s interval, first alone, then with a subscribed client
    // that reads every event.
    struct Steady {
        double cpuPercent = 0, switchesPerS = 0;
        int polls = 0, events = 0;
    };
    const auto steadyPolling = [&](bool subscribed) {
        Steady r;
        laser.setPacing(true);
        std::atomic<int> events{0};
        std::atomic<int> clientFd{-1};
        std::thread client;
        if (subscribed) {
            client = std::thread([&] {
                Client c(path.toStdString());
                clientFd = c.fd();
                c.write("{\"id\":1,\"method\":\"subscribe\",\"params\":{\"events\":[\"poll\"]}}\n");
                for (;;) {
                    const std::string line = c.readLine();
                    if (line.empty())
                        break;
                    if (line.find("\"event\"") != std::string::npos)
                        ++events;
                }
            });
            runEventsUntil([] { return false; }, 200);
        }
        laser.clearTranscript();
        form->StatusTimer->start();
        const ThreadSpan span = runEventsFor(cpuSeconds * 1000);
        r.cpuPercent = 100.0 * span.cpuS / span.wallS;
        r.switchesPerS = double(span.switches.total()) / span.wallS;
        r.polls = laser.count(";LA:SC?");
        form->StatusTimer->stop();
        runEventsUntil([] { return !CS().StatusUpdateRunning; }, 5000);
        if (client.joinable()) {
            // Ends the client's waiting read.
            ::shutdown(clientFd, SHUT_RDWR);
            client.join();
        }
        r.events = events;
        return r;
    };
    const Steady alone = steadyPolling(false);
    const Steady withClient = steadyPolling(true);

    // Stop against a flood: a client pipelines 3000 "send" requests on the paced line; at a
    // random moment of the drain the operator presses Stop (or a second client asks "stop"),
    // and the time runs until the simulator has received "FL 0".
    std::mt19937 random(1);
    const auto stopLatencies = [&](bool byButton) {
        laser.setPacing(true);
        std::vector<double> ms;
        std::string flood;
        for (int i = 0; i < 3000; ++i)
            flood += "{\"id\":" + std::to_string(i) + ",\"method\":\"send\",\"params\":{\"line\":\";LA:RR?\"}}\n";
        for (int trial = 0; trial < stopTrials; ++trial) {
            laser.clearTranscript();
            std::atomic<bool> floodDone{false}, stopDone{false};
            const int atLine = 2 + int(random() % 40);
            qint64 asked = 0;
            int sent = 0;
            std::thread stopper;
            const auto hook = QObject::connect(form, &TMainForm::wireLine, form, [&](bool isSent) {
                if (!isSent || ++sent != atLine)
                    return;
                QTimer::singleShot(0, form, [&] {
                    asked = QDateTime::currentMSecsSinceEpoch();
                    if (byButton) {
                        form->LaserFire(false);
                        stopDone = true;
                        return;
                    }
                    stopper = std::thread([&] {
                        Client c(path.toStdString());
                        c.write("{\"id\":1,\"method\":\"stop\"}\n");
                        c.readLine();
                        stopDone = true;
                        QCoreApplication::postEvent(qApp, new QEvent(QEvent::User));
                    });
                });
            });
            std::thread flooder([&] {
                Client c(path.toStdString());
                c.write(flood);
                for (int i = 0; i < 3000 && !c.readLine().empty(); ++i) {
                }
                floodDone = true;
                QCoreApplication::postEvent(qApp, new QEvent(QEvent::User));
            });
            runEventsUntil([&] { return floodDone.load() && stopDone.load() && !CS().TasksRunning; }, 60000);
            flooder.join();
            if (stopper.joinable())
                stopper.join();
            QObject::disconnect(hook);
            for (const sim::TranscriptEntry &e : laser.transcript()) {
                if (e.line == ";LA:FL 0") {
                    ms.push_back(double(e.time.toMSecsSinceEpoch() - asked));
                    break;
                }
            }
        }
        return ms;
    };
    const std::vector<double> buttonStopMs = stopLatencies(true);
    const std::vector<double> methodStopMs = stopLatencies(false);

    std::printf("%-52s %12s\n", "measure", "figure");
    std::printf("%-52s %9.3f ms\n", "\"status\" round trip, no poll running (median of 300)", median(statusMs));
    std::printf("%-52s %9.3f ms\n", "  worst", worst(statusMs));
    std::printf("%-52s %9.2f ms\n", "\"set\" round trip to the laser's reply, unpaced (median of 100)", median(setMs));
    std::printf("%-52s %9.2f ms\n", "  worst", worst(setMs));
    std::printf("%-52s %9.2f ms\n", "\"set\" round trip, paced 57600 8E1 (median of 100)", median(setPacedMs));
    std::printf("%-52s %9.2f %%\n", "panel CPU while polling, no client", alone.cpuPercent);
    std::printf("%-52s %9.2f %%\n", "panel CPU while polling, one client on every poll", withClient.cpuPercent);
    std::printf("%-52s %9.1f /s\n", "  context switches, no client", alone.switchesPerS);
    std::printf("%-52s %9.1f /s\n", "  context switches, one client", withClient.switchesPerS);
    std::printf("%-52s %6d / %d\n", "  polls, events the client read", withClient.polls, withClient.events);
    std::printf("(each polling run %d s at the 1 s interval, paced; CPU and switches of the panel's thread only)\n",
                cpuSeconds);
    std::printf("%-52s %6.0f / %.0f / %.0f ms\n", "Stop button to FL 0 on the wire, flooded (p50/p99/max)",
                median(buttonStopMs), percentile(buttonStopMs, 0.99), worst(buttonStopMs));
    std::printf("%-52s %6.0f / %.0f / %.0f ms\n", "client stop to FL 0 on the wire, flooded (p50/p99/max)",
                median(methodStopMs), percentile(methodStopMs, 0.99), worst(methodStopMs));
    std::printf("(%zu and %zu trials: a client pipelines 3000 sends on the paced line, the stop comes at a\n"
                " random line of the drain; time from the press or request to the simulator's receipt)\n",
                buttonStopMs.size(), methodStopMs.size());
    std::fflush(stdout);

    form->StatusTimer->stop();
    form->TaskTimer->stop();
    delete form;
    laser.stop();
    Dialogs::install(nullptr);
    return 0;
}

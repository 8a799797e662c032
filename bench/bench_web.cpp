// The web dashboard inside the 100 ms measuring cycle, under load: PEGRIX_WEB_CLIENTS WebSocket clients
// (default 100) on loopback, on a thread of their own, for PEGRIX_WEB_SECONDS seconds (default 60). A
// measuring session with a fixed sample source runs its engine cycle every 100 ms on the main thread with the
// dashboard on; reported are the pushes each client received against the pushes due (5 a second), clients
// dropped, the cycle's longest tick (wall and thread CPU time), and the process memory at start and end.
//
//   build/release/bench/bench_web
//   PEGRIX_WEB_SECONDS=10 build/release/bench/bench_web

#include "BenchSupport.h"
#include "core/EngineInterfaces.h"
#include "core/KX6Engine.h"
#include "session/MeasuringCycle.h"
#include "session/MeasuringSession.h"
#include "web/WebServer.h"

#include <QCoreApplication>
#include <climits>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QWebSocket>
#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <ctime>
#include <memory>
#include <vector>

namespace {

using bench::envInt;
using bench::threadCpuUs;

// Reads the resident set size of this process in KiB from the VmRSS line of /proc/self/status.
// Returns 0 when the file cannot be opened or has no such line, and the rss counters then read 0.
long rssKiB()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return 0;
}

// The clients, living on their own thread: count the "now" pushes each receives.
class Clients : public QObject
{
public:
    // Every socket has this object as its Qt parent, so deleting the Clients object also deletes
    // its sockets.
    Clients(int n, quint16 port) : m_counts(n)
    {
        for (int i = 0; i < n; ++i) {
            auto* s = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
            // The handler runs on the thread of the context object `this`, which is the client
            // thread. Each socket's index i selects its own counter, which the main thread reads
            // through counts().
            connect(s, &QWebSocket::textMessageReceived, this, [this, i](const QString& m) {
                // A plain substring test counts a message as a push only when that exact text,
                // without spaces, appears in it.
                if (m.contains(QLatin1String("\"type\":\"now\"")))
                    ++m_counts[i];
            });
            connect(s, &QWebSocket::connected, this, [this] { ++m_connected; });
            s->open(QUrl(QStringLiteral("ws://127.0.0.1:%1/ws").arg(port)));
        }
    }
    int connected() const { return m_connected; }
    // Loads each counter on its own, so the snapshot need not come from a single instant.
    std::vector<long> counts() const
    {
        std::vector<long> c;
        for (const auto& a : m_counts)
            c.push_back(a.load());
        return c;
    }

private:
    // Sized once in the constructor and never resized, because std::atomic can be neither copied
    // nor moved.
    std::vector<std::atomic<long>> m_counts;
    std::atomic<int> m_connected{0};
};

void BM_WebLoad(benchmark::State& state)
{
    const int clientCount = envInt("PEGRIX_WEB_CLIENTS", 100);
    const int seconds = envInt("PEGRIX_WEB_SECONDS", 60);
    QTemporaryDir dir;
    // Set before the session is built in each iteration; the folder goes away with `dir`.
    qputenv("PEGRIX_DOCUMENTS", dir.path().toUtf8());
    for (auto _ : state) {
        FixedSamples source;
        SessionOptions options;
        options.source = &source;
        MeasuringSession session(options);
        session.settings().WriteInteger("Web", "Aktiv", 1);
        // The clients connect to server->port() further down, not to a fixed number.
        session.settings().WriteInteger("Web", "Port", 0);
        session.settings().WriteString("Web", "Adresse", "127.0.0.1");
        session.setMode(QStringLiteral("T"), 0.0);
        session.startMeasuring();
        web::WebServer* server = session.webServer();
        if (!server->isActive()) {
            state.SkipWithError("web server did not start");
            return;
        }
        // What the main window fills in every cycle.
        session.setWebValueSource([](web::WebNow& v) {
            v.areasValid = true;
            for (web::WebArea& a : v.areas) {
                a.text = QStringLiteral("96,5");
                a.legend = a.legendDe = QStringLiteral("(A) Leq 60 Sekunden");
                a.legendEn = QStringLiteral("(A) Leq 60 sec");
                a.ground = QStringLiteral("#ffff00");
                a.font = QStringLiteral("#000000");
                a.band = QStringLiteral("yellow");
            }
            v.doseValid = true;
            v.doseText = QStringLiteral("100,5%");
        });
        session.engine()->SetStatus(hsMessung);

        QThread clientThread;
        QObject anchor; // lives on the client thread
        // The anchor runs on the client thread, so the lambda below runs there too. Because the
        // invocation is blocking, `clients` is set by the time the call returns.
        anchor.moveToThread(&clientThread);
        clientThread.start();
        Clients* clients = nullptr;
        // Created on the client thread, so their sockets live there.
        QMetaObject::invokeMethod(
            &anchor,
            [&] { clients = new Clients(clientCount, server->port()); }, Qt::BlockingQueuedConnection);
        QElapsedTimer wait;
        wait.start();
        // Ticking the cycle and processing events lets the main thread accept connections. After
        // 20 s the run goes ahead with however many clients have connected.
        while (clients->connected() < clientCount && wait.elapsed() < 20000) {
            session.cycle()->tick();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
        }
        const long rss0 = rssKiB();
        // Taken as the baseline after connecting, so pushes sent while clients were still joining
        // are not counted.
        const std::vector<long> before = clients->counts();

        double longestWallMs = 0, longestCpuUs = 0, sumWallMs = 0;
        long ticks = 0;
        QElapsedTimer run;
        run.start();
        QTimer timer;
        timer.setTimerType(Qt::PreciseTimer);
        // The longest wall time and the longest CPU time are tracked separately, so they can
        // belong to different ticks.
        QObject::connect(&timer, &QTimer::timeout, [&] {
            QElapsedTimer t;
            t.start();
            const double cpu0 = threadCpuUs();
            session.cycle()->tick();
            const double ms = double(t.nsecsElapsed()) / 1e6;
            longestWallMs = std::max(longestWallMs, ms);
            longestCpuUs = std::max(longestCpuUs, threadCpuUs() - cpu0);
            sumWallMs += ms;
            ++ticks;
        });
        // Fires every 100 ms. A 60 s run gives about 600 ticks and 300 pushes due.
        timer.start(100);
        while (run.elapsed() < seconds * 1000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        timer.stop();
        const double elapsedS = double(run.elapsed()) / 1000.0;
        const std::vector<long> after = clients->counts();
        const long rss1 = rssKiB();

        // Each figure is one client's pushes during the timed run. With no clients at all,
        // minPushes stays at LONG_MAX.
        long minPushes = LONG_MAX, maxPushes = 0;
        for (std::size_t i = 0; i < after.size(); ++i) {
            minPushes = std::min(minPushes, after[i] - before[i]);
            maxPushes = std::max(maxPushes, after[i] - before[i]);
        }
        // The clients are deleted on their own thread, and only then is that thread stopped and
        // joined.
        QMetaObject::invokeMethod(clients, [clients] { delete clients; }, Qt::BlockingQueuedConnection);
        clientThread.quit();
        clientThread.wait();

        state.counters["clients"] = double(clientCount);
        state.counters["connected"] = double(after.size());
        state.counters["seconds"] = elapsedS;
        // Five pushes a second over the time measured, for example 60.0 s gives 300.
        state.counters["pushes_due"] = elapsedS * 5.0;
        state.counters["pushes_min"] = double(minPushes);
        state.counters["pushes_max"] = double(maxPushes);
        state.counters["dropped"] = double(server->dropped());
        state.counters["ticks"] = double(ticks);
        // A run without any ticks reports a mean of 0 rather than dividing by zero.
        state.counters["tick_mean_ms"] = ticks ? sumWallMs / double(ticks) : 0;
        state.counters["tick_longest_ms"] = longestWallMs;
        state.counters["tick_longest_cpu_us"] = longestCpuUs;
        state.counters["rss_kib_start"] = double(rss0);
        state.counters["rss_kib_end"] = double(rss1);
    }
}
// Exactly one iteration, because one iteration is the whole timed load run.
BENCHMARK(BM_WebLoad)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    // A QCoreApplication is enough here because nothing is painted.
    return bench::runBenchmarks<QCoreApplication>(argc, argv);
}

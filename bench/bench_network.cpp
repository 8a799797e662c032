// The value server inside the 100 ms measuring cycle, under load: 50 viewers on loopback, each with
// both channels, receive the pushed documents and fetch a half-hour every 300 ms, as viewer instances
// do. Reports whether every viewer got every "MOM" message, how long SendValues and the cycle took, and
// how the process memory moved. The run lasts PEGRIX_LOAD_SECONDS seconds (default 10; 60 for the full
// load run) with PEGRIX_LOAD_VIEWERS viewers (default 50).
//
//   build/release/bench/bench_network
//   PEGRIX_LOAD_SECONDS=60 build/release/bench/bench_network --benchmark_filter=Load

#include "BenchSupport.h"
#include "core/MwTag.h"
#include "core/ValueDocuments.h"
#include "network/ValueServer.h"
#include "network/ViewerClients.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <climits>
#include <ctime>
#include <memory>
#include <random>
#include <vector>

namespace {

using bench::envInt;
using bench::threadCpuUs;

// Resident and peak resident memory of this process in KiB (Linux).
void memoryKiB(long& rss, long& hwm)
{
    // Both outputs start at 0, so a file that cannot be opened or lacks a key reports 0 rather
    // than an old value.
    rss = hwm = 0;
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return;
    // A status line reads like "VmHWM:   20480 kB": after the six-character key, trimming and
    // splitting on spaces leaves the number first, so value(0) yields 20480; an empty or
    // non-numeric field gives 0.
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            rss = line.mid(6).trimmed().split(' ').value(0).toLong();
        else if (line.startsWith("VmHWM:"))
            hwm = line.mid(6).trimmed().split(' ').value(0).toLong();
    }
}

// Documents of the size a measuring instance sends.
void fillDocuments(ValueDocuments& d, QString& pro)
{
    // Sixteen keys are written per channel with long float texts, so the MOM document reaches the
    // size a measuring instance sends.
    const char* momKeys[] = {"LF",     "LS",   "LI",          "LT5",  "Lpeak", "Lpeak5", "Lpeak60", "Lmax5",
                             "Lmax60", "peak", "LeqBlockXL2", "Leq5", "Leq10", "Leq30",  "Leq60",   "Lim"};
    d.FIniMom.WriteString("Allgemein", "Messung", "J");
    d.FIniMom.WriteString("Allgemein", "JemalsGestartet", "J");
    // Zyklus starts at "0". The cycle timer below rewrites it every tick, and the viewers read it
    // back with zyklusOf.
    d.FIniMom.WriteString("Allgemein", "Zyklus", "0");
    for (const char* k : momKeys) {
        d.FIniMom.WriteString("Kanal 0", k, "93.4000015258789");
        d.FIniMom.WriteString("Kanal 1", k, "101.199996948242");
    }
    d.FIniDosis.WriteString("Allgemein", "Zeitdosis", "45.5555555555556");
    d.FIniDosis.WriteString("Allgemein", "Zeit", "21:15:03");
    for (const char* k :
         {"Leq5Min", "Leq10Min", "Leq30Min", "Leq30BlockStart", "Leq30Block", "Leq120Block", "Dosis30Block99",
          "Dosis120Block99", "Dosis30Block95", "Dosis120Block95", "DosisLimiter"}) {
        d.FIniDosis.WriteString("Kanal 0", k, "95.1234567890123");
        d.FIniDosis.WriteString("Kanal 1", k, "99.1234567890123");
    }
    // Eighteen info sections and twenty calibration lines pad the other documents to a realistic
    // size.
    for (int i = 1; i <= 18; ++i) {
        const QString s = QStringLiteral("AB_%1").arg(i);
        d.FIniInfo.WriteString(s, "Name", QStringLiteral("Leq im 30-Minuten-Block %1").arg(i));
        d.FIniInfo.WriteString(s, "Source", "Leq30Block");
        d.FIniInfo.WriteString(s, "Art", "LEQ");
        d.FIniInfo.WriteString(s, "Ini", "DOSIS");
    }
    for (int i = 1; i <= 20; ++i)
        d.FIniKaliKori.WriteString("Kalibrierungshistorie", QStringLiteral("Zeile_%1").arg(i),
                                   QStringLiteral("13.12.2026 21:%1  Kanal 0  94,0 dB  kalibriert").arg(i));
    // The protocol text uses CRLF line ends like the INI documents, and it is served through the
    // fifth source.
    pro = QStringLiteral("[Allgemein]\r\nVeranstaltung=Sommerfest\r\nOrt=Festplatz\r\n\r\n[Bemerkungen]\r\n");
    for (int i = 1; i <= 30; ++i)
        pro += QStringLiteral("Zeile_%1=Bemerkung Nummer %1 zur Veranstaltung\r\n").arg(i);
    pro += QStringLiteral("\r\n");
}

// One viewer: both channels, living on the viewers' thread.
struct Viewer
{
    // Both sockets are created and deleted on the viewer thread, and these raw pointers are their
    // only owners.
    TMomSocketThread* mom = nullptr;
    TTwSocketThread* tw = nullptr;
    std::unique_ptr<TMwTag> tag = std::make_unique<TMwTag>();
    long momCount = 0;
    // Counts MOM messages whose Zyklus is not exactly two above the previous one. This matches
    // momSent, which counts only odd cycles.
    long gaps = 0;
    // -1 means no message seen yet, so the first message never counts as a gap.
    long lastZyklus = -1;
    long records = 0;
    long badRecords = 0;
    // The half-hour index to request next, cycling through -3..47, the same range valueSet is
    // filled for.
    int nextIndex = -3;
};

// Returns -1 when the text has no "Zyklus=" key. Otherwise it reads up to the next CR, so
// "Zyklus=17\r\n" gives 17.
long zyklusOf(const QString& text)
{
    const qsizetype p = text.indexOf(QLatin1String("Zyklus="));
    if (p < 0)
        return -1;
    const qsizetype e = text.indexOf(QLatin1Char('\r'), p);
    return text.mid(p + 7, e - p - 7).toLong();
}

void BM_LoadViewers(benchmark::State& state)
{
    // Both values come from the environment, with 50 viewers and 10 seconds as defaults.
    const int viewers = envInt("PEGRIX_LOAD_VIEWERS", 50);
    const int seconds = envInt("PEGRIX_LOAD_SECONDS", 10);

    // The benchmark runs exactly once, so all setup, the load and the teardown live inside this
    // single pass.
    for (auto _ : state) {
        ValueDocuments docs;
        QString pro;
        fillDocuments(docs, pro);
        auto valueSet = std::make_unique<TMwTag>();
        std::mt19937 rng(5);
        // Bytes 8..969 of each half-hour -3..47 get random values from a fixed seed, so runs send
        // the same data; the first eight bytes are left as constructed.
        for (int k = -3; k <= 47; ++k) {
            auto* b = reinterpret_cast<unsigned char*>(&valueSet->HalbeStunde(k));
            for (int i = 8; i < 970; ++i)
                b[i] = static_cast<unsigned char>(rng());
        }

        ValueServer server;
        // The sources capture docs and pro by reference, so every send reads the documents as the
        // cycle last rewrote them. Both are declared before the server, so they outlive it.
        server.setSources(MomSources{
            [&]() { return docs.FIniMom.GetAsString(); }, [&]() { return docs.FIniDosis.GetAsString(); },
            [&]() { return docs.FIniInfo.GetAsString(); }, [&]() { return docs.FIniKaliKori.GetAsString(); },
            [&]() { return pro; }});
        server.SetTageswerte(valueSet.get());
        QString err;
        // If either channel fails to activate, the benchmark is skipped with the server's error
        // text.
        if (!server.activateChannel(ServerChannel::Mom, 0, "0", &err) ||
            !server.activateChannel(ServerChannel::Tag, 0, "0", &err)) {
            state.SkipWithError(err.toStdString().c_str());
            return;
        }
        // Ports are read back after activation, and the viewers connect to these.
        const quint16 momPort = server.Port(ServerChannel::Mom);
        const quint16 tagPort = server.Port(ServerChannel::Tag);

        // The viewers run on a thread of their own, so the cycle below competes with them as it would with
        // other programs, not inside one event loop.
        QThread viewerThread;
        viewerThread.start();
        QObject ctx;
        // Lambdas queued to ctx run on viewerThread. BlockingQueuedConnection makes the main
        // thread wait until they finish, so vs and requestTimer are ready when the call returns.
        ctx.moveToThread(&viewerThread);
        // vs is never resized after this, so the Viewer pointers captured by the callbacks stay
        // valid.
        std::vector<Viewer> vs(static_cast<size_t>(viewers));
        QTimer* requestTimer = nullptr;
        QMetaObject::invokeMethod(
            &ctx,
            [&]() {
                for (Viewer& v : vs) {
                    Viewer* pv = &v;
                    v.mom = TMomSocketThread::Create(
                        "127.0.0.1", momPort,
                        [pv](const QString& text) {
                            if (!text.startsWith(QLatin1String("MOM")))
                                return;
                            ++pv->momCount;
                            const long z = zyklusOf(text);
                            if (pv->lastZyklus >= 0 && z != pv->lastZyklus + 2)
                                ++pv->gaps;
                            pv->lastZyklus = z;
                        });
                    v.tw = TTwSocketThread::Create(
                        "127.0.0.1", tagPort,
                        [pv](const QByteArray& d) {
                            ++pv->records;
                            if (!pv->tag->applyHalbeStundeVersandBytes(d))
                                ++pv->badRecords;
                        },
                        {});
                }
                // Created on the viewer thread, so its timeouts fire there alongside the socket
                // callbacks.
                requestTimer = new QTimer;
                QObject::connect(requestTimer, &QTimer::timeout, [&]() {
                    // A viewer asks again only when it has no request outstanding, and it advances
                    // only when Anfordern accepts the request. After 47 it wraps to -3.
                    for (Viewer& v : vs)
                        if (v.tw && v.tw->pendingRequests() == 0 && v.tw->Anfordern(v.nextIndex, nullptr))
                            v.nextIndex = v.nextIndex == 47 ? -3 : v.nextIndex + 1;
                });
                requestTimer->start(300);
            },
            Qt::BlockingQueuedConnection);

        QElapsedTimer wait;
        wait.start();
        // The wait lasts at most 10 s for every viewer on both channels. After that the run
        // proceeds with whatever connected.
        while ((server.ConnectionCount(ServerChannel::Mom) < viewers ||
                server.ConnectionCount(ServerChannel::Tag) < viewers) &&
               wait.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);

        long rss0 = 0, hwm0 = 0;
        // The first memory sample is taken once the viewers are connected and before the cycle
        // runs.
        memoryKiB(rss0, hwm0);

        // The measuring cycle: documents rewritten, then SendValues, every 100 ms.
        std::vector<double> sendUs;
        std::vector<double> tickMs;
        std::vector<double> sendCpuUs;
        // Ten cycles per second plus slack: 10 s reserves 116 entries.
        sendUs.reserve(size_t(seconds) * 10 + 16);
        long zyklus = 0;
        long momSent = 0;
        QElapsedTimer run;
        QElapsedTimer lastTick;
        QTimer cycle;
        cycle.setTimerType(Qt::PreciseTimer);
        QObject::connect(&cycle, &QTimer::timeout, [&]() {
            // The first tick has no earlier tick to measure from. After it, tickMs holds the
            // spacing between ticks, so its maximum shows how late the timer fired.
            if (lastTick.isValid())
                tickMs.push_back(double(lastTick.nsecsElapsed()) / 1e6);
            lastTick.start();
            ++zyklus;
            docs.FIniMom.WriteString("Allgemein", "Zyklus", QString::number(zyklus));
            // LS runs 90.0..99.9 and wraps, e.g. zyklus 123 gives 92.3, so each message differs
            // from the last.
            docs.FIniMom.WriteString("Kanal 0", "LS", QString::number(90.0 + double(zyklus % 100) / 10.0));
            QElapsedTimer t;
            const double cpu0 = threadCpuUs();
            t.start();
            server.SendValues();
            sendUs.push_back(double(t.nsecsElapsed()) / 1e3);
            sendCpuUs.push_back(threadCpuUs() - cpu0);
            // Only odd cycles are counted: over 10 s, about 100 ticks give 50 expected MOM
            // messages.
            if (zyklus % 2 == 1)
                ++momSent;
        });
        run.start();
        cycle.start(100);
        // Events are processed in slices of at most 50 ms, so the cycle timer and the server keep
        // running on the main thread.
        while (run.elapsed() < qint64(seconds) * 1000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        cycle.stop();
        // Let the last messages arrive.
        QElapsedTimer drain;
        drain.start();
        // The counts are written on the viewer thread, so they are read there through a blocking
        // call. With no viewers the result is LONG_MAX and the drain loop ends at once.
        auto minReceived = [&]() {
            long m = LONG_MAX;
            QMetaObject::invokeMethod(
                &ctx,
                [&]() {
                    for (const Viewer& v : vs)
                        m = std::min(m, v.momCount);
                },
                Qt::BlockingQueuedConnection);
            return m;
        };
        // The drain waits at most 5 s for the slowest viewer to catch up with momSent.
        while (minReceived() < momSent && drain.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);

        long rss1 = 0, hwm1 = 0;
        memoryKiB(rss1, hwm1);

        long minMom = LONG_MAX, maxMom = 0, gaps = 0, records = 0, bad = 0, connected = 0;
        // The timer and sockets are stopped and deleted on the thread that created them, before
        // that thread quits. connected counts viewers whose two Create calls both returned
        // objects.
        QMetaObject::invokeMethod(
            &ctx,
            [&]() {
                requestTimer->stop();
                delete requestTimer;
                for (Viewer& v : vs) {
                    minMom = std::min(minMom, v.momCount);
                    maxMom = std::max(maxMom, v.momCount);
                    gaps += v.gaps;
                    records += v.records;
                    bad += v.badRecords;
                    connected += (v.mom && v.tw) ? 1 : 0;
                    delete v.mom;
                    delete v.tw;
                }
            },
            Qt::BlockingQueuedConnection);
        // Quit and wait come after the deletions, because a blocking invoke to a stopped thread
        // would never return.
        viewerThread.quit();
        viewerThread.wait();

        // After sorting, back() is the maximum, and an index into the vector gives a percentile.
        std::sort(sendUs.begin(), sendUs.end());
        std::sort(tickMs.begin(), tickMs.end());
        std::sort(sendCpuUs.begin(), sendCpuUs.end());
        double cpuSum = 0;
        for (double v : sendCpuUs)
            cpuSum += v;
        state.counters["send_cpu_us_mean"] = sendCpuUs.empty() ? 0 : cpuSum / double(sendCpuUs.size());
        state.counters["send_cpu_us_max"] = sendCpuUs.empty() ? 0 : sendCpuUs.back();
        double sum = 0;
        for (double v : sendUs)
            sum += v;
        state.counters["viewers"] = double(connected);
        state.counters["seconds"] = seconds;
        state.counters["mom_sent"] = double(momSent);
        state.counters["mom_recv_min"] = double(minMom);
        state.counters["mom_recv_max"] = double(maxMom);
        state.counters["mom_gaps"] = double(gaps);
        state.counters["records"] = double(records);
        state.counters["bad_records"] = double(bad);
        state.counters["send_us_mean"] = sendUs.empty() ? 0 : sum / double(sendUs.size());
        // The index is truncated: 100 samples give (99 * 0.99) = 98.
        state.counters["send_us_p99"] = sendUs.empty() ? 0 : sendUs[size_t(double(sendUs.size() - 1) * 0.99)];
        state.counters["send_us_max"] = sendUs.empty() ? 0 : sendUs.back();
        state.counters["tick_ms_max"] = tickMs.empty() ? 0 : tickMs.back();
        state.counters["rss_kib_start"] = double(rss0);
        state.counters["rss_kib_end"] = double(rss1);
        state.counters["hwm_kib"] = double(hwm1);
    }
}
// One load run, reported in seconds.
BENCHMARK(BM_LoadViewers)->Iterations(1)->Unit(benchmark::kSecond);

// The cycle's own cost with realistic documents: counting, building and queueing one message.
void BM_SendValuesCycle(benchmark::State& state)
{
    ValueDocuments docs;
    QString pro;
    fillDocuments(docs, pro);
    auto valueSet = std::make_unique<TMwTag>();
    ValueServer server;
    server.setSources(MomSources{[&]() { return docs.FIniMom.GetAsString(); },
                                  [&]() { return docs.FIniDosis.GetAsString(); },
                                  [&]() { return docs.FIniInfo.GetAsString(); },
                                  [&]() { return docs.FIniKaliKori.GetAsString(); }, [&]() { return pro; }});
    server.SetTageswerte(valueSet.get());
    QString err;
    // Only the MOM channel is activated and nobody connects, so this measures the server's own
    // work per send.
    server.activateChannel(ServerChannel::Mom, 0, "0", &err);
    for (auto _ : state) {
        server.SendValues();
        // The server thread writes nothing (no viewers); keep its queue from growing.
        if (server.Zaehler() % 64 == 0)
            QCoreApplication::processEvents();
    }
}
// The library chooses the iteration count here; times are shown in microseconds.
BENCHMARK(BM_SendValuesCycle)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    return bench::runBenchmarks<QCoreApplication>(argc, argv);
}

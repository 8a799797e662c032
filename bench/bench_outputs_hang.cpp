// The interfaces cycle's longest tick while the peers of the outputs hang. Target: under 1 ms, every
// tick (counter max_tick_us), whatever the gateway or the DMX node do.
//
// Peers on 127.0.0.1, all of them stuck:
// - the RDNet gateway either accepts and never reads a byte, or never completes the handshake (its
//   accept queue is full), so the link's connect hangs until its time-out;
// - the DMX node is a UDP socket that never reads, so its receive buffer fills and sends fail;
// - where the mail alarm runs from the cycle, its server is one that accepts and never greets.
// Between ticks the event loop turns (as the 100 ms timer's would), outside the measured time.
//
// On a shared machine the longest wall-clock tick also holds the time the scheduler gave the core to
// someone else. So beside it: the longest tick in thread CPU time, the 99.9th percentile, and the number of
// ticks in which this thread went to sleep on its own (voluntary context switches: a wait on a socket, a
// lock or a peer). That number must be 0.

#include "common/FullQueue.h"
#include "core/StringIniFile.h"
#include "core/ValueDocuments.h"
#include "outputs/InterfacesCycle.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QUdpSocket>
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

namespace {

// A server that accepts and then neither reads nor writes.
class Stumm
{
public:
    Stumm()
    {
        server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* s = server.nextPendingConnection()) {
                s->setReadBufferSize(1); // takes nothing off the kernel's queue
                stillOpen.push_back(s);
            }
        });
    }
    quint16 port() const { return server.serverPort(); }
    QTcpServer server;
    std::vector<QTcpSocket*> stillOpen;
};

qint64 threadCpuNs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

long freiwilligeWechsel()
{
    rusage ru{};
    getrusage(RUSAGE_THREAD, &ru);
    return ru.ru_nvcsw;
}

void fill(ValueDocuments& d, int i)
{
    // A level that swings, so the strategies' reduction and the amplifier target move every tick.
    const float ls = 90.0f + static_cast<float>(i % 40);
    d.FIniMom.WriteBoolJN("Allgemein", "Messung", true);
    d.FIniMom.WriteFloat("Kanal 0", "LS", ls);
    d.FIniMom.WriteFloat("Kanal 1", "LS", ls + 8);
    d.FIniDosis.WriteFloat("Allgemein", "Zeitdosis", 40.0);
    d.FIniDosis.WriteFloat("Kanal 0", "Dosis30Block99", 80.0 + i % 50);
    d.FIniDosis.WriteFloat("Kanal 1", "Dosis30Block99", 90.0 + i % 50);
    d.FIniDosis.WriteFloat("KANAL 0", "Leq5Min", 80.0 + i % 30);
}

void longestTick(benchmark::State& state, bool handshakeHangs)
{
    ValueDocuments docs;
    InterfacesCycle cycle(docs);
    cycle.limiter().setStrategieIndex(2);

    FullQueue voll;
    Stumm stumm;
    QUdpSocket nodeSocket; // never read
    nodeSocket.bind(QHostAddress::LocalHost, 0);
    nodeSocket.setReadBufferSize(1);

    const quint16 gateway = handshakeHangs ? voll.port() : stumm.port();
    cycle.rdnet().setConnectTimeoutMs(60000);
    cycle.rdnet().start(QStringLiteral("127.0.0.1"), QString::number(gateway), QStringLiteral("0"));
    cycle.dmx().setPort(nodeSocket.localPort());
    cycle.dmx().setIp(QStringLiteral("127.0.0.1"));
    cycle.dmx().setQuelle(1);
    cycle.dmx().setGelb(85);
    cycle.dmx().setRot(95);
    for (int textRow = 2; textRow <= 4; ++textRow)
        for (int columnIndex = 1; columnIndex <= 12; ++columnIndex)
            cycle.dmx().setGridCell(columnIndex, textRow, QString::number(textRow * 40 + columnIndex));

    int i = 0;
    qint64 maxNs = 0;
    qint64 maxCpuNs = 0;
    int ticksAsleep = 0;
    std::vector<qint64> alle;
    QElapsedTimer t;
    for (auto _ : state) {
        fill(docs, i++);
        const long wechsel = freiwilligeWechsel();
        const qint64 cpu = threadCpuNs();
        t.start();
        cycle.tick();
        const qint64 ns = t.nsecsElapsed();
        const qint64 c = threadCpuNs() - cpu;
        maxCpuNs = std::max(maxCpuNs, c);
        if (freiwilligeWechsel() != wechsel)
            ++ticksAsleep;
        alle.push_back(ns);
        maxNs = std::max(maxNs, ns);
        state.SetIterationTime(static_cast<double>(ns) * 1e-9);
        // The event loop between two ticks; the worker gets to take its step.
        QCoreApplication::processEvents();
        QThread::usleep(500);
    }
    state.counters["max_tick_us"] = static_cast<double>(maxNs) / 1000.0;
    state.counters["max_tick_cpu_us"] = static_cast<double>(maxCpuNs) / 1000.0;
    std::sort(alle.begin(), alle.end());
    if (!alle.empty())
        state.counters["p999_tick_us"] = static_cast<double>(alle[alle.size() * 999 / 1000]) / 1000.0;
    state.counters["ticks_asleep"] = ticksAsleep;
    state.counters["rdnet_connected"] = cycle.rdnet().link() && cycle.rdnet().link()->Verbunden() ? 1 : 0;
    state.counters["dmx_sent"] = static_cast<double>(cycle.dmx().sentCount());
    cycle.rdnet().stop();
}

void BM_CycleTickGatewayReadsNothing(benchmark::State& state)
{
    longestTick(state, false);
}
BENCHMARK(BM_CycleTickGatewayReadsNothing)->UseManualTime()->Iterations(3000)->Unit(benchmark::kMicrosecond);

void BM_CycleTickGatewayNeverAnswers(benchmark::State& state)
{
    longestTick(state, true);
}
BENCHMARK(BM_CycleTickGatewayNeverAnswers)->UseManualTime()->Iterations(3000)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

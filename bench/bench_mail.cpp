// The e-mail alarm's share of the refresh while the mail server hangs: the server takes the connection and
// never greets, so the attempt sits on the sender's worker until its time-out. Target: the longest check
// (the refresh step) stays under 1 ms; the mail goes out on the worker, never in the refresh.
//   build/release/bench/bench_mail

#include "BenchSupport.h"
#include "core/StringIniFile.h"
#include "outputs/EmailAlarm.h"
#include "platform/Clock.h"

#include <QCoreApplication>
#include <QTcpServer>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>

namespace {

using bench::threadCpuUs;

struct HangingServer
{
    HangingServer() { server.listen(QHostAddress::LocalHost, 0); }
    QTcpServer server;
};

void configure(EmailAlarm& alarm, TStringIniFile& dos, quint16 port)
{
    SmtpOptions o;
    o.connectTimeoutMs = 60000;
    o.responseTimeoutMs = 60000;
    o.totalTimeoutMs = 120000;
    alarm.sender().setOptions(o);
    EmailSettings& s = alarm.settings();
    s.Host = QStringLiteral("127.0.0.1:%1").arg(port);
    s.Absender = QStringLiteral("pegrix@example.org");
    s.Empfaenger = QStringLiteral("chef@example.org");
    s.Quelle = 1;
    s.Pegel = 85;
    s.Karenz = 1;
    s.Aktiv = true;
    dos.WriteString("Kanal 0", "Leq5Min", "90");
}

// Every refresh is a check; once a minute (the shortest hold-off) one hands a mail over while the
// previous attempts still hang.
void BM_MailCheckWhileServerHangs(benchmark::State& state)
{
    HangingServer hangingServer;
    ManualClock clock{EncodeDateTime(2026, 12, 13, 2, 0, 0, 0)};
    ScopedClock scoped{clock};
    TStringIniFile dos;
    EmailAlarm alarm{dos};
    configure(alarm, dos, hangingServer.server.serverPort());
    double maxUs = 0;
    double maxCpuUs = 0;
    int64_t ticks = 0;
    for (auto _ : state) {
        const double c0 = threadCpuUs();
        const auto t0 = std::chrono::steady_clock::now();
        alarm.check();
        const auto t1 = std::chrono::steady_clock::now();
        maxCpuUs = std::max(maxCpuUs, threadCpuUs() - c0);
        maxUs = std::max(maxUs, std::chrono::duration<double, std::micro>(t1 - t0).count());
        clock.advanceMs(100);
        ++ticks;
    }
    state.counters["check_us_max"] = maxUs;
    state.counters["check_cpu_us_max"] = maxCpuUs;
    state.counters["mails_handed_over"] = double(ticks / 600 + 1);
    state.counters["sender_busy"] = alarm.sender().busy() ? 1 : 0;
}
BENCHMARK(BM_MailCheckWhileServerHangs)->Unit(benchmark::kMicrosecond)->Iterations(20000);

// The test button pressed while the server hangs: builds the mail and hands it over (or refuses it when
// the sender's queue is full).
void BM_TestMailWhileServerHangs(benchmark::State& state)
{
    HangingServer hangingServer;
    TStringIniFile dos;
    EmailAlarm alarm{dos};
    configure(alarm, dos, hangingServer.server.serverPort());
    double maxUs = 0;
    double maxCpuUs = 0;
    for (auto _ : state) {
        const double c0 = threadCpuUs();
        const auto t0 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(alarm.sendAlarmMail());
        const auto t1 = std::chrono::steady_clock::now();
        maxCpuUs = std::max(maxCpuUs, threadCpuUs() - c0);
        maxUs = std::max(maxUs, std::chrono::duration<double, std::micro>(t1 - t0).count());
    }
    state.counters["send_us_max"] = maxUs;
    state.counters["send_cpu_us_max"] = maxCpuUs;
}
BENCHMARK(BM_TestMailWhileServerHangs)->Unit(benchmark::kMicrosecond)->Iterations(2000);

} // namespace

int main(int argc, char** argv)
{
    return bench::runBenchmarks<QCoreApplication>(argc, argv);
}

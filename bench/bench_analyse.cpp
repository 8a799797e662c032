// The offline analysis of a handheld recorder's file: 48 kHz, 24 bit, mono, A and C weighting in software.
// Targets: at least 1000 times real time on one core (run it pinned, e.g. `taskset -c 0`); memory that
// does not grow with the recording's length (compare the 6-minute and the one-hour run's rss_growth_MB);
// and the weighted analysis of an hour in no more time than `sox FILE -n stats` needs to read the same
// file (BM_WeightedAgainstSox: both in one run, CPU time of each and their ratio; wall-clock times too,
// which on a shared machine say more about the neighbours than about the program).
// The recordings are generated into a temporary folder on first use (the hour is about 520 MB) and removed
// at the end.
//
//   build/release/bench/bench_analyse
//   taskset -c 0 build/release/bench/bench_analyse --benchmark_filter=AgainstSox

#include "analysis/Analyse.h"
#include "core/FrequencyWeighting.h"
#include "platform/FormatSettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sndfile.h>

#include <cmath>
#include <ctime>
#include <map>
#include <memory>
#include <numbers>
#include <sys/resource.h>
#include <vector>

namespace {

constexpr int Rate = 48000;

// CPU time of this process, s (all its threads).
double cpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// CPU time of the children this process waited for, s.
double childCpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Resident set size of this process, MB (Linux).
double rssMb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0.0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0.0;
}

QTemporaryDir& tempDir()
{
    static QTemporaryDir dir;
    return dir;
}

// A recording of `minutes` minutes: noise and a slowly varying tone, about -20 dB re full scale.
QString recording(int minutes)
{
    static std::map<int, QString> made;
    if (auto it = made.find(minutes); it != made.end())
        return it->second;
    const QString path = tempDir().filePath(QStringLiteral("rec_%1min.wav").arg(minutes));
    SF_INFO info{};
    info.samplerate = Rate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_24; // RF64 would be needed above 4 GB; an hour is 518 MB
    SNDFILE* f = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
    if (!f)
        return {};
    std::vector<double> buf(Rate);
    uint32_t rng = 1;
    double phase = 0.0;
    for (int s = 0; s < minutes * 60; ++s) {
        const double hz = 200.0 + 50.0 * (s % 60);
        for (double& v : buf) {
            rng = rng * 1664525u + 1013904223u;
            phase += 2.0 * std::numbers::pi * hz / Rate;
            v = 0.05 * (double(int32_t(rng)) / 2147483648.0) + 0.1 * std::sin(phase);
        }
        sf_writef_double(f, buf.data(), Rate);
    }
    sf_close(f);
    made[minutes] = path;
    return path;
}

// The filters alone: A and C of one mono tick (4800 samples), side by side as the analysis runs them on a
// tick at a time (after a sample that was not a number).
void BM_WeightingAC(benchmark::State& state)
{
    FrequencyWeighting a(Weighting::A, Rate), c(Weighting::C, Rate);
    std::vector<double> x(Rate / 10), ya(x.size()), yc(x.size());
    uint32_t rng = 3;
    for (double& v : x) {
        rng = rng * 1664525u + 1013904223u;
        v = double(int32_t(rng)) / 2147483648.0;
    }
    for (auto _ : state) {
        FrequencyWeighting::processPair(a, c, x.data(), ya.data(), yc.data(), x.size());
        benchmark::DoNotOptimize(ya.data());
        benchmark::DoNotOptimize(yc.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(x.size()));
    state.counters["x_real_time"] =
        benchmark::Counter(double(x.size()) / Rate * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WeightingAC)->Unit(benchmark::kMicrosecond);

// The filters as the analysis runs them on a clean block: twenty seconds of ticks in stretches side by side,
// each tick's sums of squares taken in the filters' loop, no weighted samples written.
void BM_WeightingACBlockLevels(benchmark::State& state)
{
    FrequencyWeighting a(Weighting::A, Rate), c(Weighting::C, Rate);
    constexpr size_t Tick = Rate / 10, Ticks = 200;
    std::vector<double> x(Tick * Ticks), sums(4 * Ticks);
    uint32_t rng = 3;
    for (double& v : x) {
        rng = rng * 1664525u + 1013904223u;
        v = double(int32_t(rng)) / 2147483648.0;
    }
    for (auto _ : state) {
        if (!FrequencyWeighting::processPairSplitSums(a, c, x.data(), nullptr, nullptr, x.size(), Rate / 2,
                                                      Tick, sums.data(), sums.data() + Ticks,
                                                      sums.data() + 2 * Ticks, sums.data() + 3 * Ticks)) {
            state.SkipWithError("block not split");
            return;
        }
        benchmark::DoNotOptimize(sums.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(x.size()));
    state.counters["x_real_time"] =
        benchmark::Counter(double(x.size()) / Rate * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WeightingACBlockLevels)->Unit(benchmark::kMillisecond);

// The whole analysis (read, weight, engine, day file every minute, CSV) of a recording of range(0) minutes.
void BM_Analyse48k24BitMonoWeighted(benchmark::State& state)
{
    const int minutes = int(state.range(0));
    const QString file = recording(minutes);
    if (file.isEmpty()) {
        state.SkipWithError("cannot write the recording");
        return;
    }
    ScopedFormatSettings fs{RegionalFormat::german()};
    double growth = 0.0, peak = 0.0, cpu = 0.0;
    for (auto _ : state) {
        AnalysisOptions o;
        o.aufnahme = file;
        o.start = EncodeDateTime(2024, 5, 3, 20, 0, 0, 0);
        o.modus = QStringLiteral("N");
        o.channels = ChannelMode::SoftwareWeighting;
        o.fullScale = 130.0;
        o.ausgabe = tempDir().filePath(QStringLiteral("out_%1").arg(minutes));
        QDir(o.ausgabe).removeRecursively();
        const double before = rssMb();
        double most = before;
        const double cpuBefore = cpuSeconds();
        const AnalyseErgebnis e = runAnalysis(o, [&](qint64 done, qint64, int) {
            if (done % (Rate * 60) == 0) // once a minute of the recording
                most = std::max(most, rssMb());
        });
        cpu += cpuSeconds() - cpuBefore;
        if (!e.ok) {
            state.SkipWithError(qPrintable(e.errorMessage));
            return;
        }
        growth = std::max(growth, most - before);
        peak = std::max(peak, most);
    }
    const double seconds = minutes * 60.0;
    state.counters["x_real_time"] =
        benchmark::Counter(seconds * double(state.iterations()), benchmark::Counter::kIsRate);
    // On a machine shared with other work the wall clock overstates the time; the process's CPU time
    // says what one core needs.
    state.counters["x_real_time_cpu"] = seconds * double(state.iterations()) / cpu;
    state.counters["rss_growth_MB"] = growth;
    state.counters["rss_peak_MB"] = peak;
    state.SetItemsProcessed(state.iterations() * int64_t(seconds * Rate));
}
BENCHMARK(BM_Analyse48k24BitMonoWeighted)
    ->Arg(6)
    ->Arg(60)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);

// The hour's weighted analysis against `sox FILE -n stats` on the same file, alternately, range(0) rounds.
void BM_WeightedAgainstSox(benchmark::State& state)
{
    const QString sox = QStandardPaths::findExecutable(QStringLiteral("sox"));
    if (sox.isEmpty()) {
        state.SkipWithError("sox is not installed (apt-get install sox)");
        return;
    }
    const QString file = recording(60);
    if (file.isEmpty()) {
        state.SkipWithError("cannot write the recording");
        return;
    }
    ScopedFormatSettings fs{RegionalFormat::german()};
    double cpu = 0.0, wall = 0.0, soxCpu = 0.0, soxWall = 0.0;
    for (auto _ : state) {
        for (int round = 0; round < state.range(0); ++round) {
            QProcess p;
            QElapsedTimer t;
            const double before = childCpuSeconds();
            t.start();
            p.start(sox, {file, QStringLiteral("-n"), QStringLiteral("stats")});
            if (!p.waitForFinished(600000) || p.exitCode() != 0) {
                state.SkipWithError("sox failed");
                return;
            }
            soxWall += double(t.nsecsElapsed()) / 1e9;
            soxCpu += childCpuSeconds() - before;

            AnalysisOptions o;
            o.aufnahme = file;
            o.start = EncodeDateTime(2024, 5, 3, 20, 0, 0, 0);
            o.channels = ChannelMode::SoftwareWeighting;
            o.fullScale = 130.0;
            o.ausgabe = tempDir().filePath(QStringLiteral("out_sox"));
            QDir(o.ausgabe).removeRecursively();
            const double cpuBefore = cpuSeconds();
            t.restart();
            const AnalyseErgebnis e = runAnalysis(o);
            wall += double(t.nsecsElapsed()) / 1e9;
            cpu += cpuSeconds() - cpuBefore;
            if (!e.ok) {
                state.SkipWithError(qPrintable(e.errorMessage));
                return;
            }
        }
    }
    const double rounds = double(state.iterations() * state.range(0));
    state.counters["analysis_cpu_s"] = cpu / rounds;
    state.counters["sox_cpu_s"] = soxCpu / rounds;
    state.counters["cpu_ratio"] = cpu / soxCpu;
    state.counters["analysis_wall_s"] = wall / rounds;
    state.counters["sox_wall_s"] = soxWall / rounds;
    state.counters["wall_ratio"] = wall / soxWall;
}
BENCHMARK(BM_WeightedAgainstSox)->Arg(3)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

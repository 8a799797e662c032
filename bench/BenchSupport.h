#pragma once
// What the benchmark programs share: the program entry and a measuring day to draw and print.

#include "core/MwTag.h"
#include "platform/DateTime.h"

#include <QGuiApplication>
#include <benchmark/benchmark.h>
#include <cmath>
#include <ctime>

namespace bench {

// Runs the registered benchmarks inside a Qt application of the given kind; unknown arguments fail.
template <class Application> int runBenchmarks(int argc, char** argv)
{
    Application app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// CPU time of the calling thread in microseconds: what the measured code itself costs, without the time
// the shared machine lets other processes run in between.
inline double threadCpuUs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e6 + double(ts.tv_nsec) / 1e3;
}

// A positive whole number from the environment (a benchmark's size), `def` when unset or not one.
inline int envInt(const char* name, int def)
{
    bool ok = false;
    const int v = qEnvironmentVariableIntValue(name, &ok);
    return ok && v > 0 ? v : def;
}

// Painting benchmarks: off screen unless the caller chose a platform.
inline int runGuiBenchmarks(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    return runBenchmarks<QGuiApplication>(argc, argv);
}

// A whole day (13.12.2026, day boundary 12:00) measured throughout on both channels. The minute levels
// swing between 65 and 105 dB so that every band of the graph and the protocol is crossed; the
// half-hours carry fixed values (Leq 95.5, Lmax 102, Lpeak 125 dB).
inline void fillDay(TMwTag& tag)
{
    tag.SetTaggrenze(0.5);
    for (int k = 0; k <= 47; ++k) {
        TMwHalbeStunde& hs = tag.HalbeStunde(k);
        hs.Zeit = EncodeDate(2026, 12, 13) + tag.MinuteToTime(k * 30);
        hs.SekundenGemessen = 1800;
        for (int c = 0; c < 2; ++c) {
            hs.Leq[c] = hs.Leq30[c] = 9550;
            hs.Lmax[c] = 10200;
            hs.Lpeak[c] = 12500;
        }
    }
    for (int m = 0; m < TMwTag::MinutesPerDay; ++m) {
        TMwMinute& mi = tag.Minute(m);
        mi.Zeit = EncodeDate(2026, 12, 13) + tag.MinuteToTime(m);
        mi.SekundenGemessen = 60;
        for (int c = 0; c < 2; ++c) {
            const double leq = 85 + 20 * std::sin(m / 37.0 + c);
            mi.Kanalwerte[c].Leq = TMwTag::dbToWord(leq * 100);
            mi.Kanalwerte[c].Lmax = TMwTag::dbToWord((leq + 6) * 100);
            mi.Kanalwerte[c].Lpeak = TMwTag::dbToWord((leq + 30) * 100);
            mi.Kanalwerte[c].Filter = c == 0 ? 'A' : 'C';
        }
    }
}

} // namespace bench

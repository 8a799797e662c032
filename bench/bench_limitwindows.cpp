// The windows of the regulation presets: what one engine cycle adds for them (the hour of blocks brought up
// to date from the engine's ring, then the 15- and 60-minute Leq and fast maxima of both channels), the
// evaluation of a preset's limits with its sliding headroom (once a second in the engine), and whole
// engine cycles under three presets for comparison with bench_engine's BM_EngineZyklus.
//   build/release/bench/bench_limitwindows

#include "core/EngineInterfaces.h"
#include "core/Headroom.h"
#include "core/KX6Engine.h"
#include "core/LimitWindows.h"
#include "core/MwTag.h"
#include "core/RegulationPreset.h"
#include "core/ValueDocuments.h"
#include "platform/Clock.h"
#include "platform/DateTime.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <memory>
#include <random>

namespace {

constexpr int64_t Start = 45000LL * 864000LL + 20LL * 36000LL; // a day in 2023, 20:00, in blocks

// A half-hour ring as the engine keeps it, and the slot written at absolute number `a`.
struct Ring
{
    std::unique_ptr<std::array<TBlockwert, 18000>> blocks = std::make_unique<std::array<TBlockwert, 18000>>();
    std::mt19937 rng{5};
    std::uniform_real_distribution<double> level{80.0, 110.0};
    void write(int64_t a)
    {
        TBlockwert& b = (*blocks)[size_t(a % 18000)];
        b.Status = hsMessung;
        b.Energie[0] = std::pow(10.0L, level(rng) / 10.0L);
        b.Energie[1] = std::pow(10.0L, level(rng) / 10.0L);
        (*blocks)[size_t((a + 1) % 18000)].Energie[0] = 0.0L;
        (*blocks)[size_t((a + 1) % 18000)].Energie[1] = 0.0L;
    }
};

} // namespace

// The extra windows of one engine cycle: sync plus, per channel, the last quarter-hour and the three
// before it (Leq15Min, Leq60Min, Lmax15Min, Lmax60Min), on an hour of measured blocks.
static void BM_ExtraWindowsPerCycle(benchmark::State& state)
{
    Ring ring;
    LimitWindows w;
    const float peak[2] = {120.0f, 125.0f};
    int64_t a = Start;
    for (int i = 0; i < 37000; ++i, ++a) {
        ring.write(a);
        w.sync(ring.blocks->data(), a, peak, true);
    }
    for (auto _ : state) {
        ring.write(a);
        w.sync(ring.blocks->data(), a, peak, true);
        static constexpr int lengths[2] = {9000, 36000};
        LimitWindows::Range r[4];
        w.windowsBack(lengths, 2, true, r);
        for (int c = 0; c < 2; ++c) {
            benchmark::DoNotOptimize(HeadroomMath::windowLevel(r[2 * c].energy, 9000));
            benchmark::DoNotOptimize(HeadroomMath::windowLevel(r[2 * c + 1].energy, 36000));
            benchmark::DoNotOptimize(LimitWindows::levelOf(r[2 * c + 1].maxEnergy));
        }
        ++a;
    }
}
BENCHMARK(BM_ExtraWindowsPerCycle)->Unit(benchmark::kMicrosecond);

namespace {

const char* const kPresets[] = {"DIN15905-5", "FR-2017-1244", "CH-V-NISSG-100"};

struct EngineRig
{
    ManualClock clock{EncodeDateTime(2026, 12, 12, 20, 0, 0, 50)};
    ScopedClock scope{clock};
    ValueDocuments docs;
    TMwTag tag;
    FixedSamples source;
    KX6Engine engine{docs, source};
    std::mt19937 rng{3};
    std::uniform_real_distribution<float> level{-60.0f, -20.0f};

    explicit EngineRig(const char* key)
    {
        engine.SetAlleWerte(&tag);
        engine.SetTaggrenze(0.5);
        engine.setRegulationPreset(*RegulationPresets::builtInByKey(QString::fromLatin1(key)));
        engine.SetStatus(hsMessung);
        for (int i = 0; i < 37000; ++i)
            tick();
    }
    void tick()
    {
        source.Werte.MomF[0] = level(rng);
        source.Werte.MomF[1] = level(rng);
        source.Werte.Peak[0] = source.Werte.MomF[0] + 3.0f;
        source.Werte.Peak[1] = source.Werte.MomF[1] + 3.0f;
        clock.advanceMs(100);
        engine.Timer1Timer();
    }
};

} // namespace

// The full evaluation of a preset's limits (sliding headroom and times to the limits over the whole
// window), which the engine does once a second: divide by 10 for its share of a cycle.
static void BM_FullLimitEvaluation(benchmark::State& state)
{
    EngineRig rig(kPresets[state.range(0)]);
    const RegulationPreset preset = rig.engine.regulationPreset();
    for (auto _ : state) {
        rig.engine.setRegulationPreset(preset); // evaluates every limit in full at once
        benchmark::DoNotOptimize(rig.engine.limitStatus().limits.front().headroom.level);
    }
    state.SetLabel(kPresets[state.range(0)]);
}
BENCHMARK(BM_FullLimitEvaluation)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// Whole engine cycles (documents included) under a preset, averaged over whole seconds.
static void BM_EngineCycleWithPreset(benchmark::State& state)
{
    EngineRig rig(kPresets[state.range(0)]);
    for (auto _ : state)
        rig.tick();
    state.SetLabel(kPresets[state.range(0)]);
}
BENCHMARK(BM_EngineCycleWithPreset)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();

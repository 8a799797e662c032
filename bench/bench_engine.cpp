// Level engine: one 100 ms cycle (both channels, documents included) with the full ring scan and with
// the incremental window sums, and one hour of two-channel 44.1 kHz audio replayed through the sound
// card's accumulator and the engine under a manual clock (4410 frames per tick).
//   build/release/bench/bench_engine

#include "core/EngineInterfaces.h"
#include "core/KX6Engine.h"
#include "core/MwTag.h"
#include "core/Soundkarte.h"
#include "core/ValueDocuments.h"
#include "platform/Clock.h"
#include "platform/DateTime.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace {

// Ten seconds of a concert-like signal: two tones under noise whose loudness swells, channel 1 louder in
// the bass, interleaved 16-bit.
std::vector<int16_t> audio(int frames)
{
    std::vector<int16_t> s(size_t(frames) * 2);
    std::mt19937 rng(7);
    std::normal_distribution<double> gaussNoise(0.0, 1.0);
    for (int i = 0; i < frames; ++i) {
        const double t = i / 44100.0;
        const double envelope = 0.15 + 0.1 * std::sin(2 * std::numbers::pi * 0.3 * t);
        const double a = envelope * (std::sin(2 * std::numbers::pi * 440.0 * t) + 0.3 * gaussNoise(rng));
        const double c = a + envelope * std::sin(2 * std::numbers::pi * 60.0 * t);
        s[2 * size_t(i)] = static_cast<int16_t>(std::lround(std::clamp(a, -1.0, 1.0) * 32767.0));
        s[2 * size_t(i) + 1] = static_cast<int16_t>(std::lround(std::clamp(c, -1.0, 1.0) * 32767.0));
    }
    return s;
}

KX6Engine::SummationMode art(int64_t v)
{
    return v == 0 ? KX6Engine::SummationMode::FullScan : KX6Engine::SummationMode::Inkrementell;
}

} // namespace

// One Timer1Timer on a ring that has been filled for more than half an hour, while measuring.
static void BM_EngineZyklus(benchmark::State& state)
{
    ManualClock manualClock(EncodeDateTime(2026, 12, 12, 20, 0, 0, 50));
    ScopedClock aktiv(manualClock);
    ValueDocuments docs;
    TMwTag tag;
    FixedSamples valueSource;
    KX6Engine engine(docs, valueSource);
    engine.SetAlleWerte(&tag);
    engine.SetTaggrenze(0.5);
    engine.setSummationMode(KX6Engine::SummationMode::Inkrementell);
    engine.SetStatus(hsMessung);
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> levelValue(-60.0f, -20.0f);
    for (int i = 0; i < 18300; ++i) {
        valueSource.Werte.MomF[0] = levelValue(rng);
        valueSource.Werte.MomF[1] = levelValue(rng);
        manualClock.advanceMs(100);
        engine.Timer1Timer();
    }
    engine.setSummationMode(art(state.range(0)));
    for (auto _ : state) {
        valueSource.Werte.MomF[0] = levelValue(rng);
        valueSource.Werte.MomF[1] = levelValue(rng);
        manualClock.advanceMs(100);
        engine.Timer1Timer();
    }
    state.SetLabel(state.range(0) == 0 ? "full scan" : "incremental");
    benchmark::DoNotOptimize(engine.Mittelwerte(0).Leq30Min);
}
BENCHMARK(BM_EngineZyklus)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// One hour (36000 ticks) of audio: 4410 frames into the accumulator, then the engine's cycle.
static void BM_ReplayOneHour(benchmark::State& state)
{
    const int frameProTick = 4410;
    const std::vector<int16_t> dataRecord = audio(441000);
    const int ticksImPuffer = int(dataRecord.size() / 2) / frameProTick;
    double secondCount = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        ManualClock manualClock(EncodeDateTime(2026, 12, 12, 20, 0, 0, 50));
        ScopedClock aktiv(manualClock);
        auto docs = std::make_unique<ValueDocuments>();
        auto tag = std::make_unique<TMwTag>();
        auto karte = std::make_unique<TSoundkarte>();
        SoundCardSource valueSource(*karte);
        KX6Engine engine(*docs, valueSource);
        engine.SetAlleWerte(tag.get());
        engine.SetTaggrenze(0.5);
        engine.setSummationMode(art(state.range(0)));
        engine.SetStatus(hsMessung);
        state.ResumeTiming();

        for (int n = 0; n < 36000; ++n) {
            karte->AddFrames(dataRecord.data() + size_t(n % ticksImPuffer) * frameProTick * 2, frameProTick);
            manualClock.advanceMs(100);
            engine.Timer1Timer();
        }
        benchmark::DoNotOptimize(tag->Werte.HalbeStunden[50].Leq[0]);
        state.PauseTiming();
        secondCount += 3600.0;
        state.ResumeTiming();
    }
    state.counters["x_Echtzeit"] =
        benchmark::Counter(secondCount, benchmark::Counter::kIsRate); // seconds of audio per second of run time
    state.SetLabel(state.range(0) == 0 ? "full scan" : "incremental");
}
BENCHMARK(BM_ReplayOneHour)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(2);

BENCHMARK_MAIN();

// Sound card accumulator: what the capture callback costs per sample, what the 100 ms tick costs, and how
// fast a recording can be fed for offline analysis.
//   build/release/bench/bench_soundkarte

#include "core/RecordingSource.h"
#include "core/Soundkarte.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>

#include <sndfile.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

std::vector<int16_t> sineFrames(size_t frames)
{
    std::vector<int16_t> s(frames * 2);
    for (size_t i = 0; i < frames; ++i) {
        s[2 * i] = static_cast<int16_t>(std::lround(32767.0 * std::sin(2.0 * std::numbers::pi * i / 44.1)));
        s[2 * i + 1] = static_cast<int16_t>(-s[2 * i] / 2);
    }
    return s;
}

} // namespace

// One capture buffer (1024 frames, both channels) added as the callback adds it.
static void BM_CallbackBuffer(benchmark::State& state)
{
    TSoundkarte karte;
    const auto frames = static_cast<unsigned long>(state.range(0));
    const std::vector<int16_t> buf = sineFrames(frames);
    int64_t n = 0;
    for (auto _ : state) {
        karte.AddFrames(buf.data(), frames);
        // Keep the sums far from overflow during long runs, as the tick does in the program.
        if (++n % 4096 == 0)
            karte.DoTimer();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(frames) * 2); // samples
    state.counters["frames/s"] =
        benchmark::Counter(static_cast<double>(state.iterations() * frames), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CallbackBuffer)->Arg(1024)->Arg(64);

// The tick alone (after a single frame, so the additions are negligible): four logarithms.
static void BM_DoTimer(benchmark::State& state)
{
    TSoundkarte karte;
    const std::vector<int16_t> buf = sineFrames(1);
    for (auto _ : state) {
        karte.AddFrames(buf.data(), 1);
        benchmark::DoNotOptimize(karte.DoTimer());
    }
}
BENCHMARK(BM_DoTimer);

// A full 100 ms block: 4410 frames in 1024-frame buffers, then the tick.
static void BM_HundredMillisecondBlock(benchmark::State& state)
{
    TSoundkarte karte;
    const std::vector<int16_t> buf = sineFrames(4410);
    for (auto _ : state) {
        for (unsigned long f = 0; f < 4410; f += 1024)
            karte.AddFrames(buf.data() + 2 * f, std::min(1024ul, 4410 - f));
        benchmark::DoNotOptimize(karte.DoTimer());
    }
    state.SetItemsProcessed(state.iterations() * 4410 * 2);
}
BENCHMARK(BM_HundredMillisecondBlock);

// Offline analysis: 4410 frames per tick read from a 16-bit WAV file and fed to the accumulator.
static void BM_RecordingFeed(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("bench.wav");
    {
        SF_INFO info{};
        info.channels = 2;
        info.samplerate = 44100;
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        SNDFILE* f = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
        const std::vector<int16_t> s = sineFrames(44100 * 60); // one minute
        sf_writef_short(f, s.data(), 44100 * 60);
        sf_close(f);
    }
    RecordingSource src;
    if (!src.open(path, nullptr)) {
        state.SkipWithError("cannot open the generated recording");
        return;
    }
    TSoundkarte karte;
    for (auto _ : state) {
        if (src.feed(karte, 4410) < 4410)
            src.rewind();
        benchmark::DoNotOptimize(karte.DoTimer());
    }
    state.SetItemsProcessed(state.iterations() * 4410 * 2);
    state.counters["realtime x"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * 0.1, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RecordingFeed);

BENCHMARK_MAIN();

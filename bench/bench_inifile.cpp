// The engine rewrites "MOM" and "DOS" every 100 ms and the displays read them back; the value server
// ships them as whole text and viewers rebuild them from it. A rewrite should cost well under 1 % of
// the cycle (1 ms).
//
//   build/release/bench/bench_inifile

#include "core/StringIniFile.h"
#include "platform/Formatting.h"

#include <benchmark/benchmark.h>

#include <QStringList>

namespace {

// Section names shared by every write and read, so writer and reader address the same keys; two
// channels give the factor 2 in kKeys.
const QStringList kChannels{"Kanal 0", "Kanal 1"};
// Sixteen keys per channel in the "MOM" document, counted as 2 * 16 in kKeys.
const QStringList kMomKeys{"LF",      "LS",     "LI",   "LT5",         "Lpeak", "Lpeak5", "Lpeak60", "Lmax5",
                           "Lmax60",  "peak",   "LeqBlockXL2", "Leq5", "Leq10", "Leq30",  "Leq60",   "Lim"};
// Eleven keys per channel in the "DOS" document, counted as 2 * 11 in kKeys.
const QStringList kDosKeys{"Leq5Min",        "Leq10Min",       "Leq30Min",        "Leq30BlockStart",
                           "Leq30Block",     "Leq120Block",    "Dosis30Block99",  "Dosis120Block99",
                           "Dosis30Block95", "Dosis120Block95", "DosisLimiter"};

// One cycle's writes: levels as the engine hands them in, single precision widened to double.
void writeMom(TStringIniFile& mom, float base)
{
    mom.WriteBoolJN("Allgemein", "Messung", true);
    mom.WriteBoolJN("Allgemein", "JemalsGestartet", true);
    // Each key gets its own value, stepping by 0.37 in single precision: with base 80, channel 0
    // "LF" is 80, "LS" 80.37, and channel 1 "Lim" about 80 + 31 * 0.37 = 91.47.
    float v = base;
    for (const QString& ch : kChannels)
        for (const QString& key : kMomKeys) {
            mom.WriteFloat(ch, key, double(v));
            v += 0.37f;
        }
}

void writeDos(TStringIniFile& dos, float base)
{
    dos.WriteFloat("Allgemein", "Zeitdosis", double(base * 0.5f));
    // Base taken as a fraction of a day on top of a fixed whole part: base 90 adds 90 / 86400,
    // about 0.00104.
    dos.WriteFloat("Allgemein", "Zeit", 46369.0 + double(base) / 86400.0);
    float v = base;
    for (const QString& ch : kChannels)
        for (const QString& key : kDosKeys) {
            dos.WriteFloat(ch, key, double(v));
            v += 0.53f;
        }
}

double readAll(const TStringIniFile& mom, const TStringIniFile& dos)
{
    // Booleans add 0 or 1, so the single returned sum depends on every one of the 58 reads and
    // DoNotOptimize keeps them all.
    double sum = 0;
    sum += mom.ReadBoolJN("Allgemein", "Messung", false);
    sum += mom.ReadBoolJN("Allgemein", "JemalsGestartet", false);
    for (const QString& ch : kChannels)
        for (const QString& key : kMomKeys)
            sum += mom.ReadFloat(ch, key, 0);
    sum += dos.ReadFloat("Allgemein", "Zeitdosis", 0);
    sum += dos.ReadFloat("Allgemein", "Zeit", 0);
    for (const QString& ch : kChannels)
        for (const QString& key : kDosKeys)
            sum += dos.ReadFloat(ch, key, 0);
    return sum;
}

// 2 booleans, 2 * 16 MOM floats, 2 general DOS floats and 2 * 11 DOS channel floats: 2 + 32 + 2 +
// 22 = 58.
constexpr int kKeys = 2 + 2 * 16 + 2 + 2 * 11; // 58 keys in both documents

void BM_RewriteMomDos(benchmark::State& state)
{
    // Lives for the whole benchmark, so every float is formatted and parsed under the German
    // regional format.
    ScopedFormatSettings german(RegionalFormat::german());
    TStringIniFile mom, dos;
    // Filled before timing, so the loop measures rewriting keys that already exist, not first
    // insertion.
    writeMom(mom, 90.0f);
    writeDos(dos, 90.0f);
    float base = 80.0f;
    for (auto _ : state) {
        writeMom(mom, base);
        writeDos(dos, base);
        // Steps 0.1 and wraps back to 80 once past 120, about 400 steps per round, so the written
        // text changes each iteration while levels stay in range.
        base += 0.1f;
        if (base > 120.0f)
            base = 80.0f;
    }
    state.counters["keys"] = kKeys;
    state.SetItemsProcessed(state.iterations() * kKeys);
}
BENCHMARK(BM_RewriteMomDos)->Unit(benchmark::kMicrosecond);

void BM_ReadBackMomDos(benchmark::State& state)
{
    ScopedFormatSettings german(RegionalFormat::german());
    TStringIniFile mom, dos;
    writeMom(mom, 93.4f);
    writeDos(dos, 93.4f);
    // Only reads: both documents keep the values written with base 93.4.
    for (auto _ : state)
        benchmark::DoNotOptimize(readAll(mom, dos));
    state.SetItemsProcessed(state.iterations() * kKeys);
}
BENCHMARK(BM_ReadBackMomDos)->Unit(benchmark::kMicrosecond);

void BM_RewriteAndReadBack(benchmark::State& state)
{
    ScopedFormatSettings german(RegionalFormat::german());
    // Not filled beforehand, so the first iteration inserts the keys and every later one rewrites
    // them.
    TStringIniFile mom, dos;
    float base = 80.0f;
    for (auto _ : state) {
        writeMom(mom, base);
        writeDos(dos, base);
        benchmark::DoNotOptimize(readAll(mom, dos));
        base += 0.1f;
        if (base > 120.0f)
            base = 80.0f;
    }
}
BENCHMARK(BM_RewriteAndReadBack)->Unit(benchmark::kMicrosecond);

void BM_GetAsString(benchmark::State& state)
{
    ScopedFormatSettings german(RegionalFormat::german());
    TStringIniFile mom;
    writeMom(mom, 93.4f);
    // Holds the length from the last iteration, reported as the "chars" counter.
    size_t chars = 0;
    for (auto _ : state) {
        const QString text = mom.GetAsString();
        chars = size_t(text.size());
        benchmark::DoNotOptimize(text.constData());
    }
    state.counters["chars"] = double(chars);
}
BENCHMARK(BM_GetAsString)->Unit(benchmark::kMicrosecond);

void BM_SetAsString(benchmark::State& state)
{
    ScopedFormatSettings german(RegionalFormat::german());
    TStringIniFile source;
    writeMom(source, 93.4f);
    // Built once outside the loop, so the timed part is parsing alone.
    const QString text = source.GetAsString();
    TStringIniFile mom;
    for (auto _ : state) {
        mom.SetAsString(text);
        // Querying the section count gives the parse an observable result.
        benchmark::DoNotOptimize(mom.GetSectionCount());
    }
    state.counters["chars"] = double(text.size());
}
BENCHMARK(BM_SetAsString)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();

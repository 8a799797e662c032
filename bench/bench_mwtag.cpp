// Range statistics over the day record: the minute table, the graph and the protocol ask for them on every
// repaint, so a whole day (1440 minutes, both channels) must stay far below one 100 ms cycle.
#include "core/MwTag.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <random>

namespace {

std::unique_ptr<TMwTag> filledDay()
{
    auto tag = std::make_unique<TMwTag>();
    tag->SetTaggrenze(0.5);
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> levelValue(3000, 11000);
    for (int m = 0; m < TMwTag::MinutesPerDay; ++m) {
        TMwMinute& minute = tag->Minute(m);
        minute.SekundenGemessen = 60;
        for (int c = 0; c < 2; ++c) {
            Kanalwert& kw = minute.Kanalwerte[c];
            kw.Leq = uint16_t(levelValue(rng));
            kw.Lmax = uint16_t(kw.Leq + 600);
            kw.Lpeak = uint16_t(kw.Leq + 2000);
            kw.Filter = c == 0 ? 'A' : 'C';
        }
    }
    return tag;
}

void BM_GetWerteBereichFullDay(benchmark::State& state)
{
    const auto tag = filledDay();
    for (auto _ : state) {
        TMWStatRecord r = tag->GetWerteBereich(0, TMwTag::MinutesPerDay - 1);
        benchmark::DoNotOptimize(r);
    }
    state.SetItemsProcessed(state.iterations() * TMwTag::MinutesPerDay);
}
BENCHMARK(BM_GetWerteBereichFullDay);

void BM_GetWerteBereichHalfHour(benchmark::State& state)
{
    const auto tag = filledDay();
    for (auto _ : state) {
        TMWStatRecord r = tag->GetWerteBereich(600, 629);
        benchmark::DoNotOptimize(r);
    }
    state.SetItemsProcessed(state.iterations() * 30);
}
BENCHMARK(BM_GetWerteBereichHalfHour);

void BM_RecalcHSFullDay(benchmark::State& state)
{
    auto tag = filledDay();
    for (auto _ : state) {
        for (int k = 0; k <= TMwTag::LastIndex; ++k)
            tag->RecalcHS(k);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 48);
}
BENCHMARK(BM_RecalcHSFullDay);

} // namespace

BENCHMARK_MAIN();

// The limiter runs twice per 100 ms tick (channel A and C). Target: both Calc together at most 0.1 % of
// the cycle (100 us). The literal form recomputes all 3100 powers of ten per Calc; the kept form holds
// each slot's power with the slot and gives the same fields. One cycle step adds the document reads, the
// grid texts, "Lim" and the dose panel's values; the dose panel's paint is measured on its own.

#include "core/StringIniFile.h"
#include "displays/DosisHelper.h"
#include "outputs/LimiterCycle.h"
#include "outputs/Strategie.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

namespace {

// Two instances fed a varying level, as the cycle feeds them.
void twoCalcs(benchmark::State& state, TStrategie::Summation form)
{
    TStrategie a(form), c(form);
    a.SetStrategieIndex(2);
    c.SetStrategieIndex(2);
    float levelValue = 80;
    for (auto _ : state) {
        levelValue = levelValue > 110 ? 80 : levelValue + 0.37f;
        for (TStrategie* s : {&a, &c}) {
            s->SetDosis99(55);
            s->SetDosisZeit(40);
            s->SetDosis100(99);
            s->SetPegelMomentan(levelValue);
            s->Calc();
        }
        benchmark::DoNotOptimize(a.PegelReduktion());
        benchmark::DoNotOptimize(c.PegelReduktion());
    }
}

void BM_TwoCalcsLiteral(benchmark::State& state)
{
    twoCalcs(state, TStrategie::Summation::Literal);
}
BENCHMARK(BM_TwoCalcsLiteral)->Unit(benchmark::kMicrosecond);

void BM_TwoCalcsKept(benchmark::State& state)
{
    twoCalcs(state, TStrategie::Summation::Stored);
}
BENCHMARK(BM_TwoCalcsKept)->Unit(benchmark::kMicrosecond);

void BM_CycleStep(benchmark::State& state)
{
    TStringIniFile mom, dos, info, setup;
    info.WriteString("Kanal 0", "Filter", "A");
    info.WriteString("Kanal 1", "Filter", "C");
    mom.WriteBoolJN("Allgemein", "Messung", true);
    for (const char* key : {"LF", "LS", "Lpeak", "Leq5", "Leq10", "Leq30", "Leq60", "Lim"}) {
        mom.WriteFloat("Kanal 0", key, 93.4);
        mom.WriteFloat("Kanal 1", key, 101.2);
    }
    dos.WriteFloat("Allgemein", "Zeitdosis", 41.5);
    dos.WriteFloat("Kanal 0", "Dosis30Block99", 55.2);
    dos.WriteFloat("Kanal 1", "Dosis30Block99", 71.9);
    // The window's dose panel takes what the cycle left for it, as the interfaces window does on refresh.
    TDosisHelper panel(nullptr, dmLimiter, nullptr, dos, info);
    panel.LoadIniValues(setup, "Einstellung_1", "Dosis");
    LimiterCycle cycle(mom, dos);
    cycle.setAnzeigeKanal(2);
    for (auto _ : state) {
        cycle.tick();
        const LimiterCycle::DosePanelValue& d = cycle.dosePanelValue();
        panel.CalcLimiter(d.dose, d.dose100, d.channel);
        benchmark::DoNotOptimize(cycle.reduktion());
    }
}
BENCHMARK(BM_CycleStep)->Unit(benchmark::kMicrosecond);

void BM_DosisPaint(benchmark::State& state)
{
    TStringIniFile mom, dos, info, setup;
    info.WriteString("Kanal 0", "Filter", "A");
    dos.WriteFloat("Allgemein", "Zeitdosis", 41.5);
    dos.WriteFloat("Kanal 0", "Dosis30Block99", 55.2);
    QImage image(600, 200, QImage::Format_ARGB32_Premultiplied);
    TDosisHelper helper(&image, dmMessung, &mom, dos, info);
    helper.LoadIniValues(setup, "Einstellung_1", "Dosis");
    DoseValues valueSet;
    valueSet.LoadIniValues(setup, "Einstellung_1", "Dosis");
    for (auto _ : state) {
        valueSet.Calc(dos);
        helper.Calc(valueSet);
        QPainter p(&image);
        helper.Paint(p, QRectF(0, 0, 600, 200));
    }
}
BENCHMARK(BM_DosisPaint)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

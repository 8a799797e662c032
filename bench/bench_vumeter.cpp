// The VU meter repaints with every engine tick (ten times a second): one paint of a full-HD meter with
// three bars per channel, peaks, both octave spectra and the value texts must stay under 2 ms, so that
// the meter takes under 2 % of the user-interface thread. The logo panel with its clock repaints every
// 300 ms; one paint must stay under 2 ms as well.

#include "BenchSupport.h"
#include "core/KX6Engine.h"
#include "core/StringIniFile.h"
#include "displays/LogoHelper.h"
#include "displays/VuMeterHelper.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

static void initLogoResources()
{
    Q_INIT_RESOURCE(logos);
}

namespace {

void BM_VuMeterPaintLeq5(benchmark::State& state)
{
    TStringIniFile mom, dos, info, kal, setup;
    info.WriteString("Kanal 0", "Filter", "A");
    info.WriteString("Kanal 1", "Filter", "C");
    info.WriteString("Kanal 0", "Spektrum", "O");
    info.WriteString("Kanal 1", "Spektrum", "O");
    KX6Engine::VuInfoSchreiben(info);
    kal.WriteBoolJN("Kanal 0", "Kalibriert", true);
    kal.WriteBoolJN("Kanal 1", "Kalibriert", false);
    for (const char* k : {"Kanal 0", "Kanal 1"}) {
        // A loud moment: all three bands, peaks beyond the red threshold.
        mom.WriteFloat(k, "Leq5", 97.5);
        mom.WriteFloat(k, "LS", 101.2);
        mom.WriteFloat(k, "LF", 104.8);
        mom.WriteFloat(k, "Lpeak5", 112.4);
        mom.WriteFloat(k, "Lpeak", 118.9);
        mom.WriteString(k, "Oktav", "88;92;96;99;103;101;97;91;84;");
    }
    setup.WriteString("Einstellung_1", "VuModus", "Leq (5)");
    QImage panel(1920, 360, QImage::Format_ARGB32_Premultiplied);
    TVuMeterHelper vu(&panel, mom, dos, info, kal);
    vu.LoadIniValues(setup, "Einstellung_1", "Vu");
    QPainter painter(&panel);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QRectF rect(panel.rect());
    for (auto _ : state) {
        painter.fillRect(rect, Qt::white); // the panel's ground, as the widget paints it
        vu.Paint(painter, rect);
    }
}
BENCHMARK(BM_VuMeterPaintLeq5)->Unit(benchmark::kMillisecond);

void BM_LogoAndClockPaint(benchmark::State& state)
{
    initLogoResources();
    TStringIniFile setup;
    setup.WriteBool("Einstellung_1", "LogoInvers", state.range(0) != 0);
    QImage panel(640, 480, QImage::Format_ARGB32_Premultiplied);
    TLogoHelper logo(&panel, [] { return false; }, [] { return QString(); });
    logo.LoadIniValues(setup, "Einstellung_1", "Dosis");
    QPainter painter(&panel);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QRectF rect(panel.rect());
    for (auto _ : state) {
        painter.fillRect(rect, Qt::white);
        logo.Paint(painter, rect);
    }
}
BENCHMARK(BM_LogoAndClockPaint)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return bench::runGuiBenchmarks(argc, argv);
}

// The overview repaints both value areas up to ten times a second: one Paint (value lookup, colours,
// ground, digits, legend) must stay far below 50 ms; a Resize (two font fits) happens on panel changes.

#include "BenchSupport.h"
#include "core/StringIniFile.h"
#include "displays/AnzeigeBereichHelper.h"
#include "platform/SettingsFile.h"

#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

struct Fixture
{
    Fixture()
        : settings(dir.filePath("Pegrix 2023.ini")), panel(960, 420, QImage::Format_ARGB32_Premultiplied),
          area(&panel, mom, dos)
    {
        info.WriteString("Kanal 0", "Filter", "A");
        info.WriteString("Kanal 1", "Filter", "C");
        info.WriteInteger("AB_Allgemein", "Anzahl", 12);
        for (int i = 1; i <= 12; ++i)
        {
            const QString sec = QStringLiteral("AB_%1").arg(i);
            info.WriteString(sec, "Name", QStringLiteral("Wert %1").arg(i));
            info.WriteString(sec, "Source", QStringLiteral("Key%1").arg(i));
            info.WriteString(sec, "Art", "LEQ");
            info.WriteString(sec, "Ini", "MOM");
        }
        info.WriteString("AB_12", "Name", "Leq 60 Sekunden");
        info.WriteString("AB_12", "Source", "Leq60");
        for (const char* key : {"LF", "LS", "Lpeak", "Leq5", "Leq10", "Leq30", "Leq60", "Lim"})
        {
            mom.WriteFloat("Kanal 0", key, 93.4);
            mom.WriteFloat("Kanal 1", key, 101.2);
        }
        settings.WriteString("Einstellung_1", "AbObenWert", "Leq 60 Sekunden");
        settings.WriteString("Einstellung_1", "AbObenKanal", "Max (Kanal 1, Kanal 2)");
        area.LoadIniValues(settings, info, "Einstellung_1", "AbOben");
    }

    QTemporaryDir dir;
    SettingsFile settings;
    TStringIniFile mom;
    TStringIniFile dos;
    TStringIniFile info;
    QImage panel;
    TAnzeigeBereichHelper area;
};

void BM_AnzeigeBereichPaint(benchmark::State& state)
{
    Fixture f;
    QPainter painter(&f.panel);
    const QRectF rect(f.panel.rect());
    for (auto _ : state)
    {
        f.area.Paint(painter, rect);
        benchmark::DoNotOptimize(f.area.ColorBrush());
    }
}
BENCHMARK(BM_AnzeigeBereichPaint)->Unit(benchmark::kMicrosecond);

void BM_AnzeigeBereichResize(benchmark::State& state)
{
    Fixture f;
    for (auto _ : state)
    {
        f.area.Resize();
        benchmark::DoNotOptimize(f.area.FontZahl().pointSizeF());
    }
}
BENCHMARK(BM_AnzeigeBereichResize)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    return bench::runGuiBenchmarks(argc, argv);
}

// The graph tab repaints with every engine tick (100 ms): a whole day of both channels, with bars, peak
// ticks and a selected range, on a full-HD panel painted antialiased as the panel paints, must stay well
// below that (target: under 15 ms).

#include "BenchSupport.h"
#include "core/MwTag.h"
#include "displays/GrafikHelper.h"

#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

namespace {

void BM_GrafikPaintFullDay(benchmark::State& state)
{
    const bool leq = state.range(0) & 1;
    const bool peak = state.range(0) & 2;
    TMwTag tag;
    bench::fillDay(tag);
    QImage panel(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    TGrafikHelper grafik;
    grafik.Init(&panel, &tag, nullptr);
    grafik.Resize();
    grafik.SetRangeMinMax(540, 630);
    QPainter painter(&panel);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QRectF rect(panel.rect());
    painter.fillRect(rect, Qt::white); // the panel's ground belongs to the widget, not to the graph
    for (auto _ : state)
        grafik.Paint(painter, rect, leq, peak);
}
BENCHMARK(BM_GrafikPaintFullDay)->Arg(3)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_GrafikDrawingFullDay(benchmark::State& state)
{
    TMwTag tag;
    bench::fillDay(tag);
    TGrafikHelper grafik;
    grafik.Init(nullptr, &tag, nullptr);
    grafik.Resize(QRectF(0, 0, 1920, 1080), nullptr);
    grafik.SetRangeMinMax(540, 630);
    for (auto _ : state)
        benchmark::DoNotOptimize(grafik.computeDrawing(true, true).Balken.size());
}
BENCHMARK(BM_GrafikDrawingFullDay)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return bench::runGuiBenchmarks(argc, argv);
}

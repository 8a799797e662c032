// Importing an NTi XL2 log: a seven-day one-minute log (10,000 rows of 40 columns, about 2 MB) is read,
// its measuring day taken over and recomputed. Targets: under 100 ms per import, and a peak of memory
// under four times the file's size. The memory counter mem_per_file_size is the highest amount of heap
// the import held at once (the file's bytes handed in included), divided by the file's size: this program
// counts every malloc and free of the process (glibc).

#include "../tests/files/Xl2Fixture.h"
#include "files/Dateiverwaltung.h"
#include "files/PlainMeasurementOwner.h"
#include "platform/FormatSettings.h"

#include <QCoreApplication>
#include <atomic>
#include <benchmark/benchmark.h>
#include <malloc.h>

// Heap in use and its peak, by interposing the C allocator (glibc's own functions do the work).
extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void __libc_free(void*);
}
namespace {
std::atomic<long long> g_heap{0};
std::atomic<long long> g_heapPeak{0};
void heapAdd(long long delta)
{
    const long long now = g_heap.fetch_add(delta) + delta;
    long long peak = g_heapPeak.load();
    while (now > peak && !g_heapPeak.compare_exchange_weak(peak, now)) {
    }
}
} // namespace
extern "C" {
void* malloc(size_t n)
{
    void* p = __libc_malloc(n);
    if (p)
        heapAdd((long long)malloc_usable_size(p));
    return p;
}
void* calloc(size_t a, size_t b)
{
    void* p = __libc_calloc(a, b);
    if (p)
        heapAdd((long long)malloc_usable_size(p));
    return p;
}
void* realloc(void* old, size_t n)
{
    const long long before = old ? (long long)malloc_usable_size(old) : 0;
    void* p = __libc_realloc(old, n);
    if (p)
        heapAdd((long long)malloc_usable_size(p) - before);
    else if (n == 0)
        heapAdd(-before);
    return p;
}
void free(void* p)
{
    if (p)
        heapAdd(-(long long)malloc_usable_size(p));
    __libc_free(p);
}
}

namespace {

QByteArray sevenDays()
{
    xl2test::LogLayout layout;
    layout.start = "2024-05-03, 10:00:00";
    layout.end = "2024-05-10, 08:39:00";
    layout.firstRow = EncodeDateTime(2024, 5, 3, 10, 0, 0, 0);
    layout.rows = 10000;
    layout.withStatisticsAfterRows = true;
    // 40 columns: the eight taken over, in the fixture's order, and 32 more.
    for (int i = int(layout.columns.size()); i < 40; ++i)
        layout.columns << QStringLiteral("LAF%1.0%").arg(i);
    return xl2test::windows1252(xl2test::logText(layout));
}

void BM_Xl2SevenDays(benchmark::State& state)
{
    ScopedFormatSettings fs(RegionalFormat::german());
    QByteArray dataFile = sevenDays();
    const double sizeValue = double(dataFile.size());

    // One import for the memory figure, before the timed ones. The file's bytes count: the import holds
    // them until its text stands.
    double memoryFactor = 0;
    {
        auto owner = std::make_unique<PlainMeasurementOwner>();
        const long long vorher = g_heap.load();
        QByteArray kopie(dataFile.constData(), dataFile.size());
        g_heapPeak.store(g_heap.load());
        const TXl2Ergebnis r = TDateiverwaltung::Xl2LogImportieren(std::move(kopie), *owner);
        if (!r.importiert)
            state.SkipWithError("the seven-day log did not import");
        memoryFactor = double(g_heapPeak.load() - vorher) / sizeValue;
    }
    for (auto _ : state) {
        PlainMeasurementOwner owner;
        const TXl2Ergebnis r = TDateiverwaltung::Xl2LogImportieren(dataFile, owner);
        benchmark::DoNotOptimize(r.importiert);
    }
    state.counters["file_MB"] = sizeValue / 1e6;
    state.counters["mem_per_file_size"] = memoryFactor;
}
BENCHMARK(BM_Xl2SevenDays)->Unit(benchmark::kMillisecond);


} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

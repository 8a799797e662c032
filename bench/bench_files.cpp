// The file store runs inside the engine's 100 ms tick: at every minute close the whole day file and one
// backup (two files of about 50 kB each) are built and handed to the writer thread. The tick's share
// (BM_MinutenspeicherungUiThread) must stay well under 1 ms; the synchronous save (as the offline analysis
// and the program end do it) and the parts (building the file, reading it, the CSV export) are measured
// on their own as well.

#include "core/MwTag.h"
#include "files/Dateiverwaltung.h"
#include "files/PlainMeasurementOwner.h"
#include "platform/Clock.h"
#include "platform/FormatSettings.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

// A complete day: every minute of all 48 half-hours filled, protocol, documents and a long event log.
void fillOwner(PlainMeasurementOwner& o)
{
    o.report[ProtocolField::Datum] = QStringLiteral("01.06.2024");
    o.report[ProtocolField::Veranstaltung] = QStringLiteral("Sommerfest");
    o.report[ProtocolField::Ort] = QStringLiteral("Festplatz");
    o.report[ProtocolField::Veranstalter] = QStringLiteral("Verein e.V.\r\nHauptstraße 1");
    o.report[ProtocolField::Bemerkungen] = QString(2000, QLatin1Char('x'));
    for (int i = 0; i < 200; ++i)
        o.docs.FIniInfo.WriteString(QStringLiteral("AB_%1").arg(i % 40), QStringLiteral("Key%1").arg(i),
                                    QStringLiteral("Wert"));
    o.docs.FIniKaliKori.WriteString(QStringLiteral("Kanal 0"), QStringLiteral("FullScale"),
                                    QStringLiteral("140"));
    QStringList events;
    for (int i = 0; i < 100; ++i)
        events << QStringLiteral("20:%1:00  Start").arg(i % 60, 2, 10, QLatin1Char('0'));
    o.eventLog = events.join(QStringLiteral("\r\n"));
    o.valueSet.SetTaggrenze(0.5);
    const TDateTime start = EncodeDateTime(2024, 6, 1, 12, 0, 0, 0);
    for (int m = 0; m < 1440; ++m) {
        TMwMinute mi{};
        mi.Zeit = start + m / 1440.0;
        mi.SekundenGemessen = 60;
        for (int c = 0; c < 2; ++c)
            mi.Kanalwerte[c] = Kanalwert{uint16_t(8000 + m),
                                         uint16_t(9000 + m),
                                         uint16_t(11000 + m),
                                         14000,
                                         uint8_t(c ? 'C' : 'A'),
                                         1,
                                         0};
        o.valueSet.SetMinute(mi.Zeit + 0.5 / 86400, mi);
    }
    for (int hs = 0; hs < 48; ++hs) {
        TMwHalbeStunde& h = o.valueSet.HalbeStunde(hs);
        h.Zeit = start + hs / 48.0;
        h.SekundenGemessen = 1800;
        h.Kanal[0] = 'A';
        h.Kanal[1] = 'C';
    }
}

struct Fixture
{
    Fixture()
    {
        fillOwner(owner);
        owner.baseFolder = dir.path();
    }
    ScopedFormatSettings fs{RegionalFormat::german()};
    QTemporaryDir dir;
    PlainMeasurementOwner owner;
};

void BM_Minutenspeicherung(benchmark::State& state)
{
    Fixture f;
    ManualClock clock(EncodeDateTime(2024, 6, 1, 20, 0, 0, 100));
    ScopedClock scoped(clock);
    TDateiverwaltung dv(&f.owner);
    int minute = 0;
    for (auto _ : state) {
        const SaveResult e = dv.Minutenspeicherung(minute++ % 30);
        if (!e.ok)
            state.SkipWithError(qPrintable(e.errorMessage));
    }
}
BENCHMARK(BM_Minutenspeicherung)->Unit(benchmark::kMillisecond);

// What the UI thread spends per minute save in the program: the day's bytes built once (a snapshot) and
// handed to the writer thread with the day file and the backup. The commit step here drops the bytes, so
// the figure is the tick's share only; the disk's time goes to the writer thread.
void BM_MinutenspeicherungUiThread(benchmark::State& state)
{
    Fixture f;
    ManualClock clock(EncodeDateTime(2024, 6, 1, 20, 0, 0, 100));
    ScopedClock scoped(clock);
    TDateiverwaltung dv(&f.owner);
    dv.writeInBackground([](const QString&, const QByteArray&) { return QString(); });
    int minute = 0;
    for (auto _ : state) {
        const SaveResult e = dv.Minutenspeicherung(minute++ % 30);
        if (!e.ok)
            state.SkipWithError(qPrintable(e.errorMessage));
        if (minute % 64 == 0) {
            // Keep the writer's queue short, outside the measured time.
            state.PauseTiming();
            dv.backgroundWriter()->waitUntilIdle();
            state.ResumeTiming();
        }
    }
    dv.backgroundWriter()->waitUntilIdle();
}
BENCHMARK(BM_MinutenspeicherungUiThread)->Unit(benchmark::kMicrosecond);

void BM_MeasurementFileBytes(benchmark::State& state)
{
    Fixture f;
    QByteArray bytes;
    for (auto _ : state) {
        TDateiverwaltung::messdateiBytes(f.owner, bytes, nullptr);
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes.size());
}
BENCHMARK(BM_MeasurementFileBytes)->Unit(benchmark::kMicrosecond);

void BM_DateiOeffnen(benchmark::State& state)
{
    Fixture f;
    QByteArray bytes;
    TDateiverwaltung::messdateiBytes(f.owner, bytes, nullptr);
    for (auto _ : state) {
        PlainMeasurementOwner o;
        QBuffer buf(&bytes);
        buf.open(QIODevice::ReadOnly);
        const OpenResult r = TDateiverwaltung::DateiOeffnen(buf, o);
        if (r.status != OpenResult::ReadOk)
            state.SkipWithError("read failed");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes.size());
}
BENCHMARK(BM_DateiOeffnen)->Unit(benchmark::kMicrosecond);

void BM_CsvText(benchmark::State& state)
{
    Fixture f;
    for (auto _ : state)
        benchmark::DoNotOptimize(TDateiverwaltung::csvText(f.owner.valueSet));
}
BENCHMARK(BM_CsvText)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

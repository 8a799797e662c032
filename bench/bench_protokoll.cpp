// Printing the protocol runs on the user-interface thread, where the engine back-fills late ticks for up
// to a second: the protocol of a whole measured day - summary against the limits, half-hour table, signature,
// the graph page and the day file's hash in every footer - must stay well below that (target: under 250 ms
// CPU, the "CPU" column), so that no minute close is skipped.

#include "BenchSupport.h"
#include "core/MwTag.h"
#include "displays/DisplaySetups.h"
#include "platform/SettingsFile.h"
#include "printing/PrintHelper.h"

#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

// A whole measured day with `remarks` lines of remarks: none gives three pages (fields, summary and the
// table's start; the rest of the table and the signature; the graph page), 25 give four.
ProtocolData wholeDay(const TCustomIniFile& ini, int remarks)
{
    ProtocolData d;
    d.eventTitle = "Veranstaltung";
    d.Veranstaltung = "Sommerfest";
    d.Datum = "13.12.2026";
    d.Ort = "Seebühne";
    d.Ablauf = {"Veranstaltungsablauf", "Pegel [b]laut[/b] und [i]leise\n[s=14]Hauptakt"};
    QStringList textLines;
    for (int i = 1; i <= remarks; ++i)
        textLines << QStringLiteral("Bemerkung %1: ruhiger Verlauf, kein Eingriff nötig").arg(i);
    d.Bemerkungen = {"Bemerkungen fürs Protokoll", textLines.join('\n')};
    d.Info = "[Kanal 0]\nFilter=A\n[Kanal 1]\nFilter=C\n";
    d.Einstellungen = &ini;
    bench::fillDay(d.Tageswerte);
    return d;
}

void BM_Protokoll(benchmark::State& state)
{
    QTemporaryDir dir;
    SettingsFile ini(dir.filePath("Pegrix 2023.ini"));
    DisplaySetups::WriteDefaultSetups(ini);
    ProtocolData d = wholeDay(ini, int(state.range(0)));
    // A day file's size: its hash goes into every footer.
    d.Tagesdatei = dir.filePath("Pegrix 2023 N 2026_12_13.pg9");
    {
        QFile f(d.Tagesdatei);
        if (!f.open(QIODevice::WriteOnly) || f.write(QByteArray(60000, 'x')) != 60000) {
            state.SkipWithError("day file not written");
            return;
        }
    }
    const QString pfad = dir.filePath("protokoll.pdf");
    for (auto _ : state) {
        const PrintResult e = TPrintHelper::ProtokollDrucken(pfad, d);
        if (!e.Ok || e.pageCount < 3 || e.graphPage != e.pageCount || e.dayFileSha256.size() != 64) {
            state.SkipWithError("protocol not printed with its graph page and hash");
            break;
        }
        state.counters["pages"] = e.pageCount;
    }
}
BENCHMARK(BM_Protokoll)->ArgName("remarks")->Arg(0)->Arg(25)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return bench::runGuiBenchmarks(argc, argv);
}

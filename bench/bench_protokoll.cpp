// Printing the protocol runs on the user-interface thread, where the engine back-fills late ticks for up
// to a second: a three-page protocol with a whole day's graph must stay well below that (target: under
// 250 ms), so that no minute close is skipped.

#include "core/MwTag.h"
#include "displays/DisplaySetups.h"
#include "platform/DateTime.h"
#include "platform/SettingsFile.h"
#include "printing/PrintHelper.h"

#include <QGuiApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cmath>

namespace {

TProtokollDaten dreiSeiten(const TCustomIniFile& ini)
{
    TProtokollDaten d;
    d.TitelVeranstaltung = "Veranstaltung";
    d.Veranstaltung = "Sommerfest";
    d.Datum = "13.12.2026";
    d.Ort = "Seebühne";
    d.Ablauf = {"Veranstaltungsablauf", "Pegel [b]laut[/b] und [i]leise\n[s=14]Hauptakt"};
    QStringList zeilen;
    for (int i = 1; i <= 25; ++i)
        zeilen << QStringLiteral("Bemerkung %1: ruhiger Verlauf, kein Eingriff nötig").arg(i);
    d.Bemerkungen = {"Bemerkungen fürs Protokoll", zeilen.join('\n')};
    d.Info = "[Kanal 0]\nFilter=A\n[Kanal 1]\nFilter=C\n";
    d.Einstellungen = &ini;
    TMwTag& tag = d.Tageswerte;
    tag.SetTaggrenze(0.5);
    for (int k = 0; k <= 47; ++k) {
        TMwHalbeStunde& hs = tag.HalbeStunde(k);
        hs.Zeit = EncodeDate(2026, 12, 13) + tag.MinuteToTime(k * 30);
        hs.SekundenGemessen = 1800;
        for (int c = 0; c < 2; ++c) {
            hs.Leq[c] = hs.Leq30[c] = 9550;
            hs.Lmax[c] = 10200;
            hs.Lpeak[c] = 12500;
        }
        for (int m = 0; m < 30; ++m) {
            TMwMinute& mi = hs.Minuten[m];
            mi.SekundenGemessen = 60;
            for (int c = 0; c < 2; ++c) {
                const double leq = 85 + 20 * std::sin((k * 30 + m) / 37.0 + c);
                mi.Kanalwerte[c].Leq = TMwTag::dbToWord(leq * 100);
                mi.Kanalwerte[c].Lpeak = TMwTag::dbToWord((leq + 30) * 100);
            }
        }
    }
    return d;
}

void BM_ProtokollDreiSeiten(benchmark::State& state)
{
    QTemporaryDir dir;
    SettingsFile ini(dir.filePath("Pegrix 2023.ini"));
    DisplaySetups::WriteDefaultSetups(ini);
    const TProtokollDaten d = dreiSeiten(ini);
    const QString pfad = dir.filePath("protokoll.pdf");
    for (auto _ : state) {
        const TDruckErgebnis e = TPrintHelper::ProtokollDrucken(pfad, d);
        if (!e.Ok || e.Seiten != 3) {
            state.SkipWithError("protocol not printed on three pages");
            break;
        }
    }
}
BENCHMARK(BM_ProtokollDreiSeiten)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

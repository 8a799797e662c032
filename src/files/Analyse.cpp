#include "files/Analyse.h"

#include "core/EngineInterfaces.h"
#include "core/KX6Engine.h"
#include "core/RecordingSource.h"
#include "core/Soundkarte.h"
#include "files/Dateiverwaltung.h"
#include "files/PlainMeasurementOwner.h"
#include "platform/Clock.h"
#include "platform/FormatSettings.h"
#include "platform/Formatting.h"
#include "platform/TextEncoding.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>

namespace {

constexpr int FramesProTick = 4410; // 100 ms at 44.1 kHz
const QString Caption = QStringLiteral("Pegrix 2023   KX6   1.9");

} // namespace

QString aufnahmeDauer(qint64 frames)
{
    const qint64 sek = std::max<qint64>(0, frames) / 44100;
    return QStringLiteral("%1:%2:%3")
        .arg(sek / 3600)
        .arg(sek / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(sek % 60, 2, 10, QLatin1Char('0'));
}

QString analyseAufruf()
{
    return QStringLiteral(
        "Usage: pegrix-analyse RECORDING --start \"YYYY-MM-DD hh:mm:ss\" [--mode N|M|T|V] [--fullscale DB] "
        "--out FOLDER\n"
        "\n"
        "Runs a two-channel recording (44.1 kHz, 16 bit; channel 0 A-weighted, channel 1 C-weighted) "
        "through\n"
        "the measuring chain of a live instance and writes the day files and their CSV minute exports into "
        "FOLDER.\n"
        "\n"
        "  --start      wall-clock time of the recording's first sample\n"
        "  --mode       measuring mode, i.e. the day boundary: N 12:00 (default), M 06:00, T 00:00, V 09:00\n"
        "  --fullscale  level in dB at digital full scale, both channels (default 140)\n"
        "  --out        output folder, created if missing\n");
}

double taggrenzeVonModus(const QString& modus)
{
    if (modus == QLatin1String("N"))
        return 0.5;
    if (modus == QLatin1String("M"))
        return 0.25;
    if (modus == QLatin1String("T"))
        return 0.0;
    if (modus == QLatin1String("V"))
        return 0.375;
    return -1.0;
}

bool analyseArgumenteLesen(const QStringList& args, AnalyseOptionen& o, QString& fehler, bool* hilfe)
{
    if (hilfe)
        *hilfe = false;
    bool hatStart = false;
    QStringList positionen;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("-h") || a == QLatin1String("--help")) {
            if (hilfe)
                *hilfe = true;
            return false;
        }
        const bool option = a.startsWith(QLatin1String("--"));
        if (!option) {
            positionen << a;
            continue;
        }
        // "--name value" or "--name=value".
        QString name = a, wert;
        const qsizetype gleich = a.indexOf(QLatin1Char('='));
        if (gleich > 0) {
            name = a.left(gleich);
            wert = a.mid(gleich + 1);
        } else {
            if (i + 1 >= args.size()) {
                fehler = QStringLiteral("option %1 needs a value").arg(a);
                return false;
            }
            wert = args[++i];
        }
        if (name == QLatin1String("--start")) {
            static const QRegularExpression re(
                QStringLiteral("^\\s*(\\d{4})-(\\d{2})-(\\d{2})[ T](\\d{2}):(\\d{2}):(\\d{2})\\s*$"));
            const QRegularExpressionMatch m = re.match(wert);
            TDateTime d = 0, t = 0;
            if (!m.hasMatch() ||
                !TryEncodeDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(), d) ||
                !TryEncodeTime(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt(), 0, t)) {
                fehler = QStringLiteral("--start \"%1\" is not a time of the form \"YYYY-MM-DD hh:mm:ss\"")
                             .arg(wert);
                return false;
            }
            o.start = d + t;
            hatStart = true;
        } else if (name == QLatin1String("--mode")) {
            const QString modus = wert.trimmed().toUpper();
            if (taggrenzeVonModus(modus) < 0) {
                fehler = QStringLiteral("--mode \"%1\" is not one of N, M, T, V").arg(wert);
                return false;
            }
            o.modus = modus;
        } else if (name == QLatin1String("--fullscale")) {
            bool ok = false;
            const double v = wert.trimmed().toDouble(&ok); // always with a decimal point
            if (!ok || !std::isfinite(v) || v <= 0 || v > 250) {
                fehler = QStringLiteral("--fullscale \"%1\" is not a level in dB (0 .. 250)").arg(wert);
                return false;
            }
            o.fullScale = v;
        } else if (name == QLatin1String("--out")) {
            if (wert.isEmpty()) {
                fehler = QStringLiteral("--out needs a folder");
                return false;
            }
            o.ausgabe = wert;
        } else {
            fehler = QStringLiteral("unknown option %1").arg(name);
            return false;
        }
    }
    if (positionen.size() != 1) {
        fehler = positionen.isEmpty() ? QStringLiteral("no recording given")
                                      : QStringLiteral("more than one recording given");
        return false;
    }
    o.aufnahme = positionen[0];
    if (!hatStart) {
        fehler = QStringLiteral("--start is missing");
        return false;
    }
    if (o.ausgabe.isEmpty()) {
        fehler = QStringLiteral("--out is missing");
        return false;
    }
    return true;
}

AnalyseErgebnis analyseAusfuehren(const AnalyseOptionen& o,
                                  const std::function<void(qint64, qint64)>& fortschritt)
{
    AnalyseErgebnis erg;
    const double grenze = taggrenzeVonModus(o.modus);
    if (grenze < 0) {
        erg.fehler = QStringLiteral("mode \"%1\" is not one of N, M, T, V").arg(o.modus);
        return erg;
    }

    RecordingSource aufnahme;
    QString fehler;
    if (!aufnahme.open(o.aufnahme, &fehler)) {
        erg.fehler = QStringLiteral("%1: %2").arg(o.aufnahme, fehler);
        return erg;
    }
    if (!QDir().mkpath(o.ausgabe)) {
        erg.fehler = QStringLiteral("output folder \"%1\" cannot be created").arg(o.ausgabe);
        return erg;
    }

    ManualClock uhr(o.start);
    ScopedClock uhrGilt(uhr);

    // What a measuring instance in this mode holds: protocol date and start events, "INF", "KAL", the day.
    PlainMeasurementOwner tag;
    tag.modus = o.modus;
    tag.grenze = grenze;
    tag.ordner = QDir(o.ausgabe).absolutePath();
    tag.engine = true;
    tag.protokoll[ProtocolField::Datum] = FormatDateTime(FormatSettings().ShortDateFormat, o.start);
    tag.SchreibeEreignis(QStringLiteral("Programmstart ") + Caption);

    TStandardKalibrierung kalibrierung;
    for (int k = 0; k < 2; ++k) {
        kalibrierung.SetFullScale(k, float(o.fullScale));
        const QString sektion = QStringLiteral("Kanal %1").arg(k);
        tag.docs.FIniKaliKori.WriteBoolJN(sektion, QStringLiteral("Kalibriert"), false);
        tag.docs.FIniKaliKori.WriteFloat(sektion, QStringLiteral("FullScale"), double(float(o.fullScale)));
    }

    TSoundkarte karte;
    TSoundkartenQuelle quelle(karte);
    TKX6Engine engine(tag.docs, quelle);
    engine.SetAlleWerte(&tag.werte);
    engine.SetTaggrenze(grenze);
    engine.SetKalibrierung(&kalibrierung);
    engine.Pgx2009GetInfo(tag.docs.FIniInfo);

    TDateiverwaltung dateien(&tag);
    dateien.setBackupsSchreiben(false);
    QStringList speicherfehler;
    engine.OnMinutenspeicherung = [&](int aMinute) {
        const TSpeicherErgebnis e = dateien.Minutenspeicherung(aMinute);
        if (!e.ok)
            speicherfehler << e.fehler;
        ++erg.minuten;
    };

    engine.SetStatus(hsMessung);
    tag.SchreibeEreignis(QStringLiteral("Start"));

    // A recording cut off (recorder crashed, copy stopped) still runs with what is there, but says so.
    const qint64 angekuendigt = aufnahme.announcedFrameCount();
    if (angekuendigt > aufnahme.frameCount()) {
        erg.warnungen << QStringLiteral("recording \"%1\" is cut short: its header announces %2 (%3 frames), "
                                        "it holds %4 (%5 frames)")
                             .arg(o.aufnahme, aufnahmeDauer(angekuendigt))
                             .arg(angekuendigt)
                             .arg(aufnahmeDauer(aufnahme.frameCount()))
                             .arg(aufnahme.frameCount());
        tag.SchreibeEreignis(QStringLiteral("Aufnahme unvollständig: angekündigt %1, vorhanden %2 (%3)")
                                 .arg(aufnahmeDauer(angekuendigt), aufnahmeDauer(aufnahme.frameCount()),
                                      QFileInfo(o.aufnahme).fileName()));
    }

    const qint64 gesamt = aufnahme.frameCount();
    while (!aufnahme.atEnd()) {
        const qint64 n = aufnahme.feed(karte, FramesProTick);
        if (n <= 0)
            break;
        uhr.advanceMs(100);
        engine.Timer1Timer();
        ++erg.ticks;
        if (fortschritt && erg.ticks % 10 == 0) // once a second of the recording
            fortschritt(aufnahme.position(), gesamt);
    }
    if (!aufnahme.lastError().isEmpty()) {
        erg.fehler = QStringLiteral("%1: %2").arg(o.aufnahme, aufnahme.lastError());
        return erg;
    }
    if (fortschritt && erg.ticks % 10 != 0)
        fortschritt(aufnahme.position(), gesamt);

    // The program closes: the running day is saved once more.
    const TSpeicherErgebnis ende = dateien.SpeichernBeimProgrammBeenden();
    if (!ende.ok)
        speicherfehler << ende.fehler;
    // Every measuring day touched, the one closed at a day change before the one it rolled over to.
    erg.tagesdateien = dateien.tagesdateien();

    // A CSV beside every day file, from what the day file holds.
    for (const QString& datei : std::as_const(erg.tagesdateien)) {
        PlainMeasurementOwner gelesen;
        const TOeffnenErgebnis r = TDateiverwaltung::DateiOeffnen(datei, gelesen);
        if (r.status != TOeffnenErgebnis::Gelesen) {
            speicherfehler << QStringLiteral("%1: %2").arg(datei, r.fehler);
            continue;
        }
        const QFileInfo fi(datei);
        const QString csv = fi.dir().filePath(fi.completeBaseName() + QStringLiteral(".csv"));
        const TSpeicherErgebnis e = TDateiverwaltung::DateiSpeichern(csv, gelesen);
        if (!e.ok)
            speicherfehler << e.fehler;
        else
            erg.csvDateien << csv;
    }

    speicherfehler.removeDuplicates();
    if (!speicherfehler.isEmpty()) {
        erg.fehler = speicherfehler.join(QLatin1Char('\n'));
        return erg;
    }
    erg.ok = true;
    return erg;
}

#include "files/Analyse.h"

#include "files/AnalyseKalibrierung.h"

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

QString recordingDuration(qint64 frames, int samplerate)
{
    const qint64 sek = std::max<qint64>(0, frames) / std::max(1, samplerate);
    return QStringLiteral("%1:%2:%3")
        .arg(sek / 3600)
        .arg(sek / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(sek % 60, 2, 10, QLatin1Char('0'));
}

QString analyseAufruf()
{
    return QStringLiteral(
        "Usage: pegrix-analyse RECORDING --start \"YYYY-MM-DD hh:mm:ss\" [--mode N|M|T|V]\n"
        "                      [--channels AC | --weighting [--input-channel N]]\n"
        "                      [--fullscale DB | --calibrate FILE --calibrator 94|114 "
        "[--calibrator-frequency HZ]]\n"
        "                      --out FOLDER\n"
        "\n"
        "Runs a recording (any format libsndfile reads: WAV, RF64, FLAC, AIFF, OGG, ...; 8 to 192 kHz,\n"
        "integer or float samples) through the measuring chain of a live instance and writes the day files\n"
        "and their CSV minute exports into FOLDER.\n"
        "\n"
        "  --start      wall-clock time of the recording's first sample\n"
        "  --mode       measuring mode, i.e. the day boundary: N 12:00 (default), M 06:00, T 00:00, V 09:00\n"
        "  --channels AC  channel 0 is A-weighted, channel 1 C-weighted by the measuring interface (default)\n"
        "  --weighting  the recording is a flat microphone signal: A and C weighting are computed in\n"
        "               software from one channel\n"
        "  --input-channel  that channel, 0-based (default 0)\n"
        "  --fullscale  level in dB at digital full scale, both channels (default 140)\n"
        "  --calibrate  a recording of an acoustic calibrator on the same input and gain; sets full scale\n"
        "  --calibrator the calibrator's level in dB: 94 or 114\n"
        "  --calibrator-frequency  the calibrator's frequency in Hz (default 1000)\n"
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

bool parseAnalysisArguments(const QStringList& args, AnalyseOptionen& o, QString& fehler, bool* hilfe)
{
    if (hilfe)
        *hilfe = false;
    bool hatStart = false, hatWeighting = false, hatChannels = false, hatInputChannel = false,
         hatFullScale = false, hatCalibrator = false, hatCalibratorFrequency = false;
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
        if (a == QLatin1String("--weighting")) {
            hatWeighting = true;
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
            hatFullScale = true;
        } else if (name == QLatin1String("--channels")) {
            if (wert.trimmed().toUpper() != QLatin1String("AC")) {
                fehler = QStringLiteral("--channels \"%1\" is not AC (a flat microphone recording takes "
                                        "--weighting)")
                             .arg(wert);
                return false;
            }
            hatChannels = true;
        } else if (name == QLatin1String("--input-channel")) {
            bool ok = false;
            const int n = wert.trimmed().toInt(&ok);
            if (!ok || n < 0 || n > 1023) {
                fehler = QStringLiteral("--input-channel \"%1\" is not a channel number (0, 1, ...)").arg(wert);
                return false;
            }
            o.inputChannel = n;
            hatInputChannel = true;
        } else if (name == QLatin1String("--calibrate")) {
            if (wert.isEmpty()) {
                fehler = QStringLiteral("--calibrate needs the calibrator recording");
                return false;
            }
            o.calibrationRecording = wert;
        } else if (name == QLatin1String("--calibrator")) {
            bool ok = false;
            const double v = wert.trimmed().toDouble(&ok);
            if (!ok || (v != 94.0 && v != 114.0)) {
                fehler = QStringLiteral("--calibrator \"%1\" is not 94 or 114 (dB)").arg(wert);
                return false;
            }
            o.calibratorLevel = v;
            hatCalibrator = true;
        } else if (name == QLatin1String("--calibrator-frequency")) {
            bool ok = false;
            const double v = wert.trimmed().toDouble(&ok);
            if (!ok || !std::isfinite(v) || v < 20.0 || v > 20000.0) {
                fehler = QStringLiteral("--calibrator-frequency \"%1\" is not a frequency in Hz (20 .. 20000)")
                             .arg(wert);
                return false;
            }
            o.calibratorFrequency = v;
            hatCalibratorFrequency = true;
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
    if (hatWeighting && hatChannels) {
        fehler = QStringLiteral("--channels AC and --weighting exclude each other");
        return false;
    }
    if (hatInputChannel && !hatWeighting) {
        fehler = QStringLiteral("--input-channel needs --weighting");
        return false;
    }
    o.channels = hatWeighting ? ChannelMode::SoftwareWeighting : ChannelMode::InterfaceAC;
    const bool kalibrieren = !o.calibrationRecording.isEmpty();
    if (kalibrieren && hatFullScale) {
        fehler = QStringLiteral("--calibrate and --fullscale exclude each other");
        return false;
    }
    if (kalibrieren && !hatCalibrator) {
        fehler = QStringLiteral("--calibrate needs --calibrator 94 or 114");
        return false;
    }
    if (!kalibrieren && (hatCalibrator || hatCalibratorFrequency)) {
        fehler = QStringLiteral("--calibrator and --calibrator-frequency need --calibrate");
        return false;
    }
    return true;
}

namespace {

// German number text of the system's format, two decimals.
QString dB(double v)
{
    return FormatFloat(QStringLiteral("0.00"), v);
}

QString frequenzText(double hz)
{
    return FormatFloat(QStringLiteral("0.#"), hz);
}

// The recording's format for the event log and the protocol.
QString eingangText(const RecordingInput& e)
{
    QString proben = e.bits() == 0 ? QStringLiteral("komprimiert") : QStringLiteral("%1 Bit").arg(e.bits());
    if (e.isFloat())
        proben += QStringLiteral(" Gleitkomma");
    return QStringLiteral("%1 Hz, %2, %3 %4")
        .arg(e.samplerate())
        .arg(proben)
        .arg(e.channels())
        .arg(e.channels() == 1 ? QStringLiteral("Kanal") : QStringLiteral("Kanäle"));
}

} // namespace

AnalyseErgebnis runAnalysis(const AnalyseOptionen& o,
                                  const std::function<void(qint64, qint64, int)>& onProgress)
{
    AnalyseErgebnis erg;
    const double grenze = taggrenzeVonModus(o.modus);
    if (grenze < 0) {
        erg.fehler = QStringLiteral("mode \"%1\" is not one of N, M, T, V").arg(o.modus);
        return erg;
    }

    // Everything is checked before anything is written.
    RecordingInput eingang;
    QString fehler;
    if (!eingang.open(o.aufnahme, o.channels, o.inputChannel, &fehler)) {
        erg.fehler = fehler;
        return erg;
    }
    erg.samplerate = eingang.samplerate();
    erg.eingang = eingang.formatText();
    double fullScale[2] = {o.fullScale, o.fullScale};
    const bool kalibriert = !o.calibrationRecording.isEmpty();
    CalibrationResult kal;
    if (kalibriert) {
        kal = calibrateFromRecording(o.calibrationRecording, o.channels, o.inputChannel, o.calibratorLevel,
                                     o.calibratorFrequency);
        if (!kal.ok) {
            erg.fehler = kal.error;
            return erg;
        }
        fullScale[0] = kal.fullScale[0];
        fullScale[1] = kal.fullScale[1];
        erg.activeCalibration =
            QStringLiteral("calibrator recording \"%1\" (%2 dB, %3 Hz): full scale A %4 dB, C %5 dB")
                .arg(o.calibrationRecording)
                .arg(o.calibratorLevel)
                .arg(o.calibratorFrequency)
                .arg(fullScale[0], 0, 'f', 2)
                .arg(fullScale[1], 0, 'f', 2);
    }
    erg.fullScale[0] = fullScale[0];
    erg.fullScale[1] = fullScale[1];
    // The measuring interface's own recordings go through the sound card's reduction, exactly as always.
    const bool interfaceFormat = o.channels == ChannelMode::InterfaceAC && eingang.isInterfaceFormat();
    RecordingSource aufnahme;
    if (interfaceFormat) {
        eingang.close();
        if (!aufnahme.open(o.aufnahme, &fehler)) {
            erg.fehler = QStringLiteral("%1: %2").arg(o.aufnahme, fehler);
            return erg;
        }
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

    // Which input, weighting and full scale made these values: in the event log and the protocol's
    // measuring equipment, unless it is the interface's own recording with a given full scale (whose day
    // files stay as they always were).
    if (!interfaceFormat || kalibriert) {
        const QString datei = QFileInfo(o.aufnahme).fileName();
        const QString bewertung =
            o.channels == ChannelMode::SoftwareWeighting
                ? QStringLiteral("A- und C-Bewertung in Software aus Kanal %1").arg(o.inputChannel)
                : QStringLiteral("A- und C-Bewertung vom Messinterface (Kanal 0 A, Kanal 1 C)");
        QString vollaussteuerung =
            fullScale[0] == fullScale[1]
                ? QStringLiteral("Vollaussteuerung %1 dB").arg(dB(fullScale[0]))
                : QStringLiteral("Vollaussteuerung A %1 dB, C %2 dB").arg(dB(fullScale[0]), dB(fullScale[1]));
        if (kalibriert)
            vollaussteuerung += QStringLiteral(" (Kalibrator %1 dB, %2 Hz: %3)")
                                    .arg(dB(o.calibratorLevel), frequenzText(o.calibratorFrequency),
                                         QFileInfo(o.calibrationRecording).fileName());
        else
            vollaussteuerung += QStringLiteral(" (angegeben)");
        const QString format = interfaceFormat ? QStringLiteral("44100 Hz, 16 Bit, 2 Kanäle") : eingangText(eingang);
        tag.SchreibeEreignis(QStringLiteral("Aufnahme %1 (%2), %3").arg(datei, format, bewertung));
        tag.SchreibeEreignis(vollaussteuerung);
        tag.protokoll[ProtocolField::Messgeraete] =
            QStringLiteral("Auswertung der Aufnahme %1 (%2) mit pegrix-analyse\n%3\n%4")
                .arg(datei, format, bewertung, vollaussteuerung);
    }

    DefaultCalibration activeCalibration;
    for (int k = 0; k < 2; ++k) {
        activeCalibration.SetFullScale(k, float(fullScale[k]));
        const QString sektion = QStringLiteral("Kanal %1").arg(k);
        tag.docs.FIniKaliKori.WriteBoolJN(sektion, QStringLiteral("Kalibriert"), kalibriert);
        tag.docs.FIniKaliKori.WriteFloat(sektion, QStringLiteral("FullScale"), double(float(fullScale[k])));
    }

    TSoundkarte karte;
    SoundCardSource kartenQuelle(karte);
    ISampleSource& valueSource = interfaceFormat ? static_cast<ISampleSource&>(kartenQuelle) : eingang;
    KX6Engine engine(tag.docs, valueSource);
    engine.SetAlleWerte(&tag.werte);
    engine.SetTaggrenze(grenze);
    engine.setCalibration(&activeCalibration);
    engine.Pgx2009GetInfo(tag.docs.FIniInfo);

    TDateiverwaltung outputFiles(&tag);
    outputFiles.setWriteBackups(false);
    QStringList speicherfehler;
    engine.OnMinutenspeicherung = [&](int aMinute) {
        const SaveResult e = outputFiles.Minutenspeicherung(aMinute);
        if (!e.ok)
            speicherfehler << e.fehler;
        ++erg.minuteRows;
    };

    engine.SetStatus(hsMessung);
    tag.SchreibeEreignis(QStringLiteral("Start"));

    // A recording cut off (recorder crashed, copy stopped) still runs with what is there, but says so.
    const int rate = interfaceFormat ? RecordingSource::Samplerate : eingang.samplerate();
    const qint64 angekuendigt = interfaceFormat ? aufnahme.announcedFrameCount() : eingang.announcedFrameCount();
    const qint64 vorhanden = interfaceFormat ? aufnahme.frameCount() : eingang.frameCount();
    if (angekuendigt > vorhanden) {
        erg.analysisWarnings << QStringLiteral("recording \"%1\" is cut short: its header announces %2 (%3 frames), "
                                        "it holds %4 (%5 frames)")
                             .arg(o.aufnahme, recordingDuration(angekuendigt, rate))
                             .arg(angekuendigt)
                             .arg(recordingDuration(vorhanden, rate))
                             .arg(vorhanden);
        tag.SchreibeEreignis(QStringLiteral("Aufnahme unvollständig: angekündigt %1, vorhanden %2 (%3)")
                                 .arg(recordingDuration(angekuendigt, rate), recordingDuration(vorhanden, rate),
                                      QFileInfo(o.aufnahme).fileName()));
    }

    const qint64 gesamt = vorhanden;
    const auto position = [&] { return interfaceFormat ? aufnahme.position() : eingang.position(); };
    for (;;) {
        qint64 n = 0;
        if (interfaceFormat) {
            if (aufnahme.atEnd())
                break;
            n = aufnahme.feed(karte, FramesProTick);
        } else {
            if (eingang.atEnd())
                break;
            n = eingang.feedTick();
        }
        if (n <= 0)
            break;
        uhr.advanceMs(100);
        engine.Timer1Timer();
        ++erg.ticks;
        if (onProgress && erg.ticks % 10 == 0) // once a second of the recording
            onProgress(position(), gesamt, rate);
    }
    const QString lesefehler = interfaceFormat ? aufnahme.lastError() : eingang.lastError();
    if (!lesefehler.isEmpty()) {
        erg.fehler = interfaceFormat ? QStringLiteral("%1: %2").arg(o.aufnahme, lesefehler) : lesefehler;
        return erg;
    }
    if (onProgress && erg.ticks % 10 != 0)
        onProgress(position(), gesamt, rate);

    // The program closes: the running day is saved once more.
    const SaveResult ende = outputFiles.SpeichernBeimProgrammBeenden();
    if (!ende.ok)
        speicherfehler << ende.fehler;
    // Every measuring day touched, the one closed at a day change before the one it rolled over to.
    erg.dayFiles = outputFiles.dayFiles();

    // A CSV beside every day file, from what the day file holds.
    for (const QString& datei : std::as_const(erg.dayFiles)) {
        PlainMeasurementOwner gelesen;
        const OpenResult r = TDateiverwaltung::DateiOeffnen(datei, gelesen);
        if (r.status != OpenResult::ReadOk) {
            speicherfehler << QStringLiteral("%1: %2").arg(datei, r.fehler);
            continue;
        }
        const QFileInfo fi(datei);
        const QString csv = fi.dir().filePath(fi.completeBaseName() + QStringLiteral(".csv"));
        const SaveResult e = TDateiverwaltung::DateiSpeichern(csv, gelesen);
        if (!e.ok)
            speicherfehler << e.fehler;
        else
            erg.csvFiles << csv;
    }

    speicherfehler.removeDuplicates();
    if (!speicherfehler.isEmpty()) {
        erg.fehler = speicherfehler.join(QLatin1Char('\n'));
        return erg;
    }
    erg.ok = true;
    return erg;
}

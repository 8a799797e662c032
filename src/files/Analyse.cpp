/*
 * Runs a recording offline through the measuring engine and writes day files and CSV exports.
 * parseAnalysisArguments fills AnalysisOptions and checks how the options combine. runAnalysis
 * then checks the input, the optional calibration and the output folder before it writes anything.
 * It sets up a PlainMeasurementOwner that holds the documents and drives KX6Engine through
 * Timer1Timer once per 100 ms of audio on a manual clock, saving a row through TDateiverwaltung
 * each time the engine reports a finished minute. After the last tick the running day is saved,
 * every day file is read back and a CSV is written beside it; failures are collected into
 * AnalyseErgebnis.
 */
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

// Only the interface-format path feeds this fixed count per tick; other inputs feed through
// feedTick.
constexpr int FramesProTick = 4410; // 100 ms at 44.1 kHz
const QString Caption = QStringLiteral("Pegrix 2023   KX6   1.9");

} // namespace

QString recordingDuration(qint64 frames, int samplerate)
{
    // Partial seconds are truncated, negative frame counts count as 0 and a sample rate below 1
    // counts as 1. For example, 441000 frames at 44100 Hz is 10 s and gives "0:00:10"; hours are
    // not padded and have no upper bound.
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

double dayBoundaryForMode(const QString& modus)
{
    // The boundary is a fraction of a day (0.5 is 12:00, 0.375 is 09:00), and -1 marks an unknown
    // mode, which callers test with < 0. Matching is exact, so the parser trims and upper-cases
    // the mode before calling.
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

bool parseAnalysisArguments(const QStringList& args, AnalysisOptions& o, QString& errorMessage, bool* hilfe)
{
    // The function returns false with errorMessage set on the first bad option. For -h or --help
    // it returns false with *hilfe set and no message, and it stops as soon as that argument is
    // reached.
    if (hilfe)
        *hilfe = false;
    bool hatStart = false, hatWeighting = false, hatChannels = false, hatInputChannel = false,
         hatFullScale = false, hatCalibrator = false, hasCalibratorFrequency = false;
    QStringList positionalArgs;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("-h") || a == QLatin1String("--help")) {
            if (hilfe)
                *hilfe = true;
            return false;
        }
        const bool option = a.startsWith(QLatin1String("--"));
        // Every argument not starting with "--" is positional, including single-dash ones other
        // than -h; exactly one must remain at the end.
        if (!option) {
            positionalArgs << a;
            continue;
        }
        // --weighting is the only option that takes no value.
        if (a == QLatin1String("--weighting")) {
            hatWeighting = true;
            continue;
        }
        // "--name value" or "--name=value".
        QString name = a, currentValue;
        const qsizetype gleich = a.indexOf(QLatin1Char('='));
        // Requiring gleich > 0 keeps an '=' at index 0 from counting as a separator. "--out="
        // gives an empty value, which --out and --calibrate reject.
        if (gleich > 0) {
            name = a.left(gleich);
            currentValue = a.mid(gleich + 1);
        } else {
            // Without '=', the next argument becomes the value whatever it looks like, so "--out
            // --mode" takes "--mode" as the folder.
            if (i + 1 >= args.size()) {
                errorMessage = QStringLiteral("option %1 needs a value").arg(a);
                return false;
            }
            currentValue = args[++i];
        }
        if (name == QLatin1String("--start")) {
            // The pattern is static so it is built once. It allows a space or 'T' between date and
            // time, and whitespace around the whole value.
            static const QRegularExpression re(
                QStringLiteral("^\\s*(\\d{4})-(\\d{2})-(\\d{2})[ T](\\d{2}):(\\d{2}):(\\d{2})\\s*$"));
            const QRegularExpressionMatch m = re.match(currentValue);
            TDateTime d = 0, t = 0;
            // TryEncodeDate and TryEncodeTime reject values the pattern lets through, such as
            // month 13 or hour 25.
            if (!m.hasMatch() ||
                !TryEncodeDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(), d) ||
                !TryEncodeTime(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt(), 0, t)) {
                errorMessage = QStringLiteral("--start \"%1\" is not a time of the form \"YYYY-MM-DD hh:mm:ss\"")
                             .arg(currentValue);
                return false;
            }
            o.start = d + t;
            hatStart = true;
        } else if (name == QLatin1String("--mode")) {
            const QString modus = currentValue.trimmed().toUpper();
            if (dayBoundaryForMode(modus) < 0) {
                errorMessage = QStringLiteral("--mode \"%1\" is not one of N, M, T, V").arg(currentValue);
                return false;
            }
            o.modus = modus;
        } else if (name == QLatin1String("--fullscale")) {
            bool ok = false;
            const double v = currentValue.trimmed().toDouble(&ok); // always with a decimal point
            // Zero and negative levels are refused, while 250 is still accepted.
            if (!ok || !std::isfinite(v) || v <= 0 || v > 250) {
                errorMessage = QStringLiteral("--fullscale \"%1\" is not a level in dB (0 .. 250)").arg(currentValue);
                return false;
            }
            o.fullScale = v;
            hatFullScale = true;
        } else if (name == QLatin1String("--channels")) {
            // AC is the only value accepted; it only records that the mode was chosen explicitly,
            // so that it can be checked against --weighting.
            if (currentValue.trimmed().toUpper() != QLatin1String("AC")) {
                errorMessage = QStringLiteral("--channels \"%1\" is not AC (a flat microphone recording takes "
                                        "--weighting)")
                             .arg(currentValue);
                return false;
            }
            hatChannels = true;
        } else if (name == QLatin1String("--input-channel")) {
            bool ok = false;
            const int n = currentValue.trimmed().toInt(&ok);
            if (!ok || n < 0 || n > 1023) {
                errorMessage = QStringLiteral("--input-channel \"%1\" is not a channel number (0, 1, ...)").arg(currentValue);
                return false;
            }
            o.inputChannel = n;
            hatInputChannel = true;
        } else if (name == QLatin1String("--calibrate")) {
            if (currentValue.isEmpty()) {
                errorMessage = QStringLiteral("--calibrate needs the calibrator recording");
                return false;
            }
            o.calibrationRecording = currentValue;
        } else if (name == QLatin1String("--calibrator")) {
            bool ok = false;
            const double v = currentValue.trimmed().toDouble(&ok);
            // The comparison is exact: "94.0" passes, "94.5" does not.
            if (!ok || (v != 94.0 && v != 114.0)) {
                errorMessage = QStringLiteral("--calibrator \"%1\" is not 94 or 114 (dB)").arg(currentValue);
                return false;
            }
            o.calibratorLevel = v;
            hatCalibrator = true;
        } else if (name == QLatin1String("--calibrator-frequency")) {
            bool ok = false;
            const double v = currentValue.trimmed().toDouble(&ok);
            if (!ok || !std::isfinite(v) || v < 20.0 || v > 20000.0) {
                errorMessage = QStringLiteral("--calibrator-frequency \"%1\" is not a frequency in Hz (20 .. 20000)")
                             .arg(currentValue);
                return false;
            }
            o.calibratorFrequency = v;
            hasCalibratorFrequency = true;
        } else if (name == QLatin1String("--out")) {
            if (currentValue.isEmpty()) {
                errorMessage = QStringLiteral("--out needs a folder");
                return false;
            }
            o.ausgabe = currentValue;
        } else {
            errorMessage = QStringLiteral("unknown option %1").arg(name);
            return false;
        }
    }
    // These checks run only after every argument has been read, so a missing --start is reported
    // only when all the given options parsed.
    if (positionalArgs.size() != 1) {
        errorMessage = positionalArgs.isEmpty() ? QStringLiteral("no recording given")
                                      : QStringLiteral("more than one recording given");
        return false;
    }
    o.aufnahme = positionalArgs[0];
    if (!hatStart) {
        errorMessage = QStringLiteral("--start is missing");
        return false;
    }
    if (o.ausgabe.isEmpty()) {
        errorMessage = QStringLiteral("--out is missing");
        return false;
    }
    if (hatWeighting && hatChannels) {
        errorMessage = QStringLiteral("--channels AC and --weighting exclude each other");
        return false;
    }
    if (hatInputChannel && !hatWeighting) {
        errorMessage = QStringLiteral("--input-channel needs --weighting");
        return false;
    }
    // The interface's A/C channels are the default when neither --channels nor --weighting is
    // given.
    o.channels = hatWeighting ? ChannelMode::SoftwareWeighting : ChannelMode::InterfaceAC;
    const bool runCalibration = !o.calibrationRecording.isEmpty();
    if (runCalibration && hatFullScale) {
        errorMessage = QStringLiteral("--calibrate and --fullscale exclude each other");
        return false;
    }
    if (runCalibration && !hatCalibrator) {
        errorMessage = QStringLiteral("--calibrate needs --calibrator 94 or 114");
        return false;
    }
    if (!runCalibration && (hatCalibrator || hasCalibratorFrequency)) {
        errorMessage = QStringLiteral("--calibrator and --calibrator-frequency need --calibrate");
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

QString frequencyText(double hz)
{
    // The optional digit drops a zero decimal: 1000 gives "1000", while 31.5 keeps its one
    // decimal.
    return FormatFloat(QStringLiteral("0.#"), hz);
}

// The recording's format for the event log and the protocol.
QString inputText(const RecordingInput& e)
{
    // A bit depth of 0 is shown as a compressed format.
    QString sampleFormat = e.bits() == 0 ? QStringLiteral("komprimiert") : QStringLiteral("%1 Bit").arg(e.bits());
    if (e.isFloat())
        sampleFormat += QStringLiteral(" Gleitkomma");
    return QStringLiteral("%1 Hz, %2, %3 %4")
        .arg(e.samplerate())
        .arg(sampleFormat)
        .arg(e.channels())
        .arg(e.channels() == 1 ? QStringLiteral("Kanal") : QStringLiteral("Kanäle"));
}

} // namespace

AnalyseErgebnis runAnalysis(const AnalysisOptions& o,
                                  const std::function<void(qint64, qint64, int)>& onProgress)
{
    AnalyseErgebnis erg;
    const double boundary = dayBoundaryForMode(o.modus);
    // An unknown mode returns before the recording is even opened.
    if (boundary < 0) {
        erg.errorMessage = QStringLiteral("mode \"%1\" is not one of N, M, T, V").arg(o.modus);
        return erg;
    }

    // Everything is checked before anything is written.
    RecordingInput inputSource;
    QString errorMessage;
    // Opening the general reader first checks the file and the channel choice, even when the
    // interface path reopens the file later.
    if (!inputSource.open(o.aufnahme, o.channels, o.inputChannel, &errorMessage)) {
        erg.errorMessage = errorMessage;
        return erg;
    }
    erg.samplerate = inputSource.samplerate();
    erg.inputSource = inputSource.formatText();
    // Both channels start from --fullscale, and a successful calibration replaces both values.
    double fullScale[2] = {o.fullScale, o.fullScale};
    const bool kalibriert = !o.calibrationRecording.isEmpty();
    CalibrationResult kal;
    if (kalibriert) {
        kal = calibrateFromRecording(o.calibrationRecording, o.channels, o.inputChannel, o.calibratorLevel,
                                     o.calibratorFrequency);
        if (!kal.ok) {
            erg.errorMessage = kal.error;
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
    const bool interfaceFormat = o.channels == ChannelMode::InterfaceAC && inputSource.isInterfaceFormat();
    RecordingSource aufnahme;
    if (interfaceFormat) {
        inputSource.close();
        if (!aufnahme.open(o.aufnahme, &errorMessage)) {
            erg.errorMessage = QStringLiteral("%1: %2").arg(o.aufnahme, errorMessage);
            return erg;
        }
    }
    // The folder is created only after input and calibration have succeeded, so an early failure
    // creates no folder.
    if (!QDir().mkpath(o.ausgabe)) {
        erg.errorMessage = QStringLiteral("output folder \"%1\" cannot be created").arg(o.ausgabe);
        return erg;
    }

    // The manual clock starts at --start and advances 100 ms per tick, and the scope object
    // installs it for the rest of this function, so timestamps and day changes follow the
    // recording instead of real time.
    ManualClock manualClock(o.start);
    ScopedClock clockScope(manualClock);

    // What a measuring instance in this mode holds: protocol date and start events, "INF", "KAL", the day.
    PlainMeasurementOwner tag;
    tag.modus = o.modus;
    tag.boundary = boundary;
    tag.baseFolder = QDir(o.ausgabe).absolutePath();
    tag.engine = true;
    tag.report[ProtocolField::Datum] = FormatDateTime(FormatSettings().ShortDateFormat, o.start);
    tag.SchreibeEreignis(QStringLiteral("Programmstart ") + Caption);

    // Which input, weighting and full scale made these values: in the event log and the protocol's
    // measuring equipment, unless it is the interface's own recording with a given full scale (whose day
    // files stay as they always were).
    if (!interfaceFormat || kalibriert) {
        const QString dataFile = QFileInfo(o.aufnahme).fileName();
        const QString weightingText =
            o.channels == ChannelMode::SoftwareWeighting
                ? QStringLiteral("A- und C-Bewertung in Software aus Kanal %1").arg(o.inputChannel)
                : QStringLiteral("A- und C-Bewertung vom Messinterface (Kanal 0 A, Kanal 1 C)");
        QString fullScaleText =
            fullScale[0] == fullScale[1]
                ? QStringLiteral("Vollaussteuerung %1 dB").arg(dB(fullScale[0]))
                : QStringLiteral("Vollaussteuerung A %1 dB, C %2 dB").arg(dB(fullScale[0]), dB(fullScale[1]));
        if (kalibriert)
            fullScaleText += QStringLiteral(" (Kalibrator %1 dB, %2 Hz: %3)")
                                    .arg(dB(o.calibratorLevel), frequencyText(o.calibratorFrequency),
                                         QFileInfo(o.calibrationRecording).fileName());
        else
            fullScaleText += QStringLiteral(" (angegeben)");
        // The interface path gets a fixed format text, because inputSource is closed by now and
        // the reopened file is read at RecordingSource's fixed rate.
        const QString format = interfaceFormat ? QStringLiteral("44100 Hz, 16 Bit, 2 Kanäle") : inputText(inputSource);
        tag.SchreibeEreignis(QStringLiteral("Aufnahme %1 (%2), %3").arg(dataFile, format, weightingText));
        tag.SchreibeEreignis(fullScaleText);
        tag.report[ProtocolField::Messgeraete] =
            QStringLiteral("Auswertung der Aufnahme %1 (%2) mit pegrix-analyse\n%3\n%4")
                .arg(dataFile, format, weightingText, fullScaleText);
    }

    DefaultCalibration activeCalibration;
    for (int k = 0; k < 2; ++k) {
        // The full scale goes both into the calibration object the engine uses and into "KAL" per
        // channel. The float cast makes the stored value equal to the one the engine receives.
        activeCalibration.SetFullScale(k, float(fullScale[k]));
        const QString sektion = QStringLiteral("Kanal %1").arg(k);
        tag.docs.FIniKaliKori.WriteBoolJN(sektion, QStringLiteral("Kalibriert"), kalibriert);
        tag.docs.FIniKaliKori.WriteFloat(sektion, QStringLiteral("FullScale"), double(float(fullScale[k])));
    }

    TSoundkarte karte;
    SoundCardSource cardSource(karte);
    // The engine reads either from the sound card object that RecordingSource fills, or straight
    // from the general reader.
    ISampleSource& valueSource = interfaceFormat ? static_cast<ISampleSource&>(cardSource) : inputSource;
    KX6Engine engine(tag.docs, valueSource);
    engine.SetAlleWerte(&tag.valueSet);
    engine.SetTaggrenze(boundary);
    engine.setCalibration(&activeCalibration);
    engine.Pgx2009GetInfo(tag.docs.FIniInfo);

    TDateiverwaltung outputFiles(&tag);
    outputFiles.setWriteBackups(false);
    QStringList saveErrors;
    // The engine calls this for each finished minute during Timer1Timer. Save failures are
    // collected instead of ending the run, and minuteRows counts every call, failed saves
    // included.
    engine.OnMinutenspeicherung = [&](int aMinute) {
        const SaveResult e = outputFiles.Minutenspeicherung(aMinute);
        if (!e.ok)
            saveErrors << e.errorMessage;
        ++erg.minuteRows;
    };

    engine.SetStatus(hsMessung);
    tag.SchreibeEreignis(QStringLiteral("Start"));

    // A recording cut off (recorder crashed, copy stopped) still runs with what is there, but says so.
    const int rate = interfaceFormat ? RecordingSource::Samplerate : inputSource.samplerate();
    const qint64 announced = interfaceFormat ? aufnahme.announcedFrameCount() : inputSource.announcedFrameCount();
    const qint64 available = interfaceFormat ? aufnahme.frameCount() : inputSource.frameCount();
    // A header announcing more frames than the file holds gives a warning, not an error. For
    // example, 441000 frames announced and 220500 present at 44100 Hz reports 0:00:10 against
    // 0:00:05.
    if (announced > available) {
        erg.analysisWarnings << QStringLiteral("recording \"%1\" is cut short: its header announces %2 (%3 frames), "
                                        "it holds %4 (%5 frames)")
                             .arg(o.aufnahme, recordingDuration(announced, rate))
                             .arg(announced)
                             .arg(recordingDuration(available, rate))
                             .arg(available);
        tag.SchreibeEreignis(QStringLiteral("Aufnahme unvollständig: angekündigt %1, vorhanden %2 (%3)")
                                 .arg(recordingDuration(announced, rate), recordingDuration(available, rate),
                                      QFileInfo(o.aufnahme).fileName()));
    }

    // Progress is measured against the frames actually present, so it can reach the end even on a
    // cut recording.
    const qint64 gesamt = available;
    const auto position = [&] { return interfaceFormat ? aufnahme.position() : inputSource.position(); };
    // Each pass feeds one tick of audio, advances the clock by 100 ms and runs the engine once.
    // The loop ends at the end of the input or when a feed returns no frames; read errors are
    // checked after it.
    for (;;) {
        qint64 n = 0;
        if (interfaceFormat) {
            if (aufnahme.atEnd())
                break;
            n = aufnahme.feed(karte, FramesProTick);
        } else {
            if (inputSource.atEnd())
                break;
            n = inputSource.feedTick();
        }
        if (n <= 0)
            break;
        manualClock.advanceMs(100);
        engine.Timer1Timer();
        ++erg.ticks;
        // With 10 ticks per second of audio, a 65-second recording (650 ticks) reports 65 times
        // inside the loop.
        if (onProgress && erg.ticks % 10 == 0) // once a second of the recording
            onProgress(position(), gesamt, rate);
    }
    const QString readError = interfaceFormat ? aufnahme.lastError() : inputSource.lastError();
    if (!readError.isEmpty()) {
        // A read error returns before the final save and the CSV export.
        erg.errorMessage = interfaceFormat ? QStringLiteral("%1: %2").arg(o.aufnahme, readError) : readError;
        return erg;
    }
    // This reports the end position when the tick count is not a multiple of 10: 653 ticks end
    // with a report at tick 650 and then this one.
    if (onProgress && erg.ticks % 10 != 0)
        onProgress(position(), gesamt, rate);

    // The program closes: the running day is saved once more.
    const SaveResult ende = outputFiles.SpeichernBeimProgrammBeenden();
    if (!ende.ok)
        saveErrors << ende.errorMessage;
    // Every measuring day touched, the one closed at a day change before the one it rolled over to.
    erg.dayFiles = outputFiles.dayFiles();

    // A CSV beside every day file, from what the day file holds.
    for (const QString& dataFile : std::as_const(erg.dayFiles)) {
        // Each day file is opened into a fresh owner, so the CSV shows what was stored rather than
        // the engine's state in memory.
        PlainMeasurementOwner readBack;
        const OpenResult r = TDateiverwaltung::DateiOeffnen(dataFile, readBack);
        if (r.status != OpenResult::ReadOk) {
            saveErrors << QStringLiteral("%1: %2").arg(dataFile, r.errorMessage);
            continue;
        }
        const QFileInfo fi(dataFile);
        // completeBaseName keeps every dot but the last, so "a.b.c" becomes "a.b.csv" in the same
        // folder.
        const QString csv = fi.dir().filePath(fi.completeBaseName() + QStringLiteral(".csv"));
        const SaveResult e = TDateiverwaltung::DateiSpeichern(csv, readBack);
        if (!e.ok)
            saveErrors << e.errorMessage;
        else
            erg.csvFiles << csv;
    }

    // Duplicates are removed because the same save error can repeat every minute. Any remaining
    // messages are joined by newlines and the result is not marked ok, although the files already
    // written stay in place.
    saveErrors.removeDuplicates();
    if (!saveErrors.isEmpty()) {
        erg.errorMessage = saveErrors.join(QLatin1Char('\n'));
        return erg;
    }
    erg.ok = true;
    return erg;
}

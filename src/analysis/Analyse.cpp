#include "analysis/Analyse.h"

#include "analysis/AnalyseKalibrierung.h"

#include "core/EngineInterfaces.h"
#include "core/MwTag.h"
#include "core/KX6Engine.h"
#include "core/RecordingSource.h"
#include "core/Soundkarte.h"
#include "files/Dateiverwaltung.h"
#include "files/PlainMeasurementOwner.h"
#include "platform/Clock.h"
#include "platform/FormatSettings.h"
#include "platform/Formatting.h"
#include "platform/TextEncoding.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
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
        "                      [--replace] --out FOLDER\n"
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
        "  --out        output folder, created if missing. A day file already there is continued: the\n"
        "               minutes analysed are written into it, the others kept\n"
        "  --replace    lets the analysis overwrite minutes that already hold measured values (without it\n"
        "               such a clash stops the run before anything is written)\n");
}

double dayBoundaryForMode(const QString& modus)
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

bool parseAnalysisArguments(const QStringList& args, AnalysisOptions& o, QString& errorMessage, bool* hilfe)
{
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
        if (!option) {
            positionalArgs << a;
            continue;
        }
        if (a == QLatin1String("--weighting")) {
            hatWeighting = true;
            continue;
        }
        if (a == QLatin1String("--replace")) {
            o.replace = true;
            continue;
        }
        // "--name value" or "--name=value".
        QString name = a, currentValue;
        const qsizetype gleich = a.indexOf(QLatin1Char('='));
        if (gleich > 0) {
            name = a.left(gleich);
            currentValue = a.mid(gleich + 1);
        } else {
            if (i + 1 >= args.size()) {
                errorMessage = QStringLiteral("option %1 needs a value").arg(a);
                return false;
            }
            currentValue = args[++i];
        }
        if (name == QLatin1String("--start")) {
            static const QRegularExpression re(
                QStringLiteral("^\\s*(\\d{4})-(\\d{2})-(\\d{2})[ T](\\d{2}):(\\d{2}):(\\d{2})\\s*$"));
            const QRegularExpressionMatch m = re.match(currentValue);
            TDateTime d = 0, t = 0;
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
            if (!ok || !std::isfinite(v) || v <= 0 || v > 250) {
                errorMessage = QStringLiteral("--fullscale \"%1\" is not a level in dB (0 .. 250)").arg(currentValue);
                return false;
            }
            o.fullScale = v;
            hatFullScale = true;
        } else if (name == QLatin1String("--channels")) {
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
    return FormatFloat(QStringLiteral("0.#"), hz);
}

// The recording's format for the event log and the protocol.
QString inputText(const RecordingSource& e)
{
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

namespace {

// "hh:mm" of a minute's start.
QString minuteText(TDateTime t)
{
    return FormatDateTime(QStringLiteral("yyyy-mm-dd hh:nn"), t);
}

// One day file of the run, merged with what the output folder already holds for that measuring day.
struct DayOutput
{
    QString target;     // the day file in the output folder
    QByteArray bytes;   // what it will hold
    QString csv;        // the CSV beside it
    QByteArray csvBytes;
};

// Whether minute index m of a day was written by the engine (its time is set; an untouched minute is 0).
bool written(const TMwMinute& m)
{
    return m.Zeit > 1.0;
}

// The half-hours that hold minute changes are computed again from their minutes, and the 120-minute
// blocks that reach over them (this half-hour and the three after it).
void recomputeHalfHours(TMwTag& day, const bool touched[TMwTag::LastIndex + 1])
{
    for (int hs = 0; hs <= TMwTag::LastIndex; ++hs)
        if (touched[hs])
            day.RecalcHS(hs);
    for (int hs = 0; hs <= TMwTag::LastIndex; ++hs) {
        bool reaches = false;
        for (int k = std::max(0, hs - 3); k <= hs; ++k)
            reaches = reaches || touched[k];
        if (reaches && day.HalbeStunde(hs).SekundenGemessen > 0)
            day.RecalcLeq120(hs);
    }
}

// Two parts of one minute measured apart: their seconds, the Leq of their energy over them, the larger
// maxima; a channel is calibrated only when both parts were, clipped when either was.
TMwMinute joinedMinute(const TMwMinute& a, const TMwMinute& b)
{
    TMwMinute m = b;
    const int sa = a.SekundenGemessen, sb = b.SekundenGemessen;
    m.Zeit = std::min(TDateTime(a.Zeit), TDateTime(b.Zeit));
    m.SekundenGemessen = uint8_t(std::min(60, sa + sb));
    for (int c = 0; c < 2; ++c) {
        const Kanalwert& x = a.Kanalwerte[c];
        const Kanalwert& y = b.Kanalwerte[c];
        Kanalwert& k = m.Kanalwerte[c];
        const auto energy = [](uint16_t word) { return word == 0 ? 0.0L : std::pow(10.0L, word / 1000.0L); };
        const long double e = (sa * energy(x.Leq) + sb * energy(y.Leq)) / (sa + sb);
        k.Leq = e > 0.0L ? TMwTag::dbToWord(1000.0L * std::log10(e)) : uint16_t(0);
        // Copies first: the record is packed, so its fields must not be bound to references.
        const uint16_t xLmax = x.Lmax, yLmax = y.Lmax, xLpeak = x.Lpeak, yLpeak = y.Lpeak;
        k.Lmax = std::max(xLmax, yLmax);
        k.Lpeak = std::max(xLpeak, yLpeak);
        k.Kal = uint8_t(x.Kal && y.Kal);
        k.Clip = uint8_t(x.Clip || y.Clip);
    }
    return m;
}

} // namespace

namespace {

AnalyseErgebnis analyse(const AnalysisOptions& o, const std::function<void(qint64, qint64, int)>& onProgress);

} // namespace

AnalyseErgebnis runAnalysis(const AnalysisOptions& o,
                                  const std::function<void(qint64, qint64, int)>& onProgress)
{
    // An output folder this run made is not left behind empty by a run that wrote nothing.
    const bool folderWasThere = QFileInfo::exists(o.ausgabe);
    AnalyseErgebnis erg = analyse(o, onProgress);
    if (!erg.ok && !folderWasThere && !o.ausgabe.isEmpty())
        QDir().rmdir(o.ausgabe);
    return erg;
}

namespace {

AnalyseErgebnis analyse(const AnalysisOptions& o, const std::function<void(qint64, qint64, int)>& onProgress)
{
    AnalyseErgebnis erg;
    const double boundary = dayBoundaryForMode(o.modus);
    if (boundary < 0) {
        erg.errorMessage = QStringLiteral("mode \"%1\" is not one of N, M, T, V").arg(o.modus);
        return erg;
    }

    // Everything is checked before anything is written.
    RecordingSource aufnahme;
    QString errorMessage;
    if (!aufnahme.open(o.aufnahme, o.channels, o.inputChannel, &errorMessage)) {
        erg.errorMessage = errorMessage;
        return erg;
    }
    erg.samplerate = aufnahme.samplerate();
    erg.inputSource = aufnahme.formatText();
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
    const bool interfaceFormat = o.channels == ChannelMode::InterfaceAC && aufnahme.isInterfaceFormat();
    if (!QDir().mkpath(o.ausgabe)) {
        erg.errorMessage = QStringLiteral("output folder \"%1\" cannot be created").arg(o.ausgabe);
        return erg;
    }
    // The run writes its day files into a folder of its own; they reach the output folder only when the
    // whole run went through and they merge with what is there.
    QTemporaryDir staging;
    if (!staging.isValid()) {
        erg.errorMessage = QStringLiteral("no temporary folder for the day files: %1").arg(staging.errorString());
        return erg;
    }

    ManualClock manualClock(o.start);
    ScopedClock clockScope(manualClock);

    // What a measuring instance in this mode holds: protocol date and start events, "INF", "KAL", the day.
    PlainMeasurementOwner tag;
    tag.modus = o.modus;
    tag.boundary = boundary;
    tag.baseFolder = staging.path();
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
        const QString format = interfaceFormat ? QStringLiteral("44100 Hz, 16 Bit, 2 Kanäle") : inputText(aufnahme);
        tag.SchreibeEreignis(QStringLiteral("Aufnahme %1 (%2), %3").arg(dataFile, format, weightingText));
        tag.SchreibeEreignis(fullScaleText);
        tag.report[ProtocolField::Messgeraete] =
            QStringLiteral("Auswertung der Aufnahme %1 (%2) mit pegrix-analyse\n%3\n%4")
                .arg(dataFile, format, weightingText, fullScaleText);
    }

    DefaultCalibration activeCalibration;
    for (int k = 0; k < 2; ++k) {
        activeCalibration.SetFullScale(k, float(fullScale[k]));
        const QString sektion = QStringLiteral("Kanal %1").arg(k);
        tag.docs.FIniKaliKori.WriteBoolJN(sektion, QStringLiteral("Kalibriert"), kalibriert);
        tag.docs.FIniKaliKori.WriteFloat(sektion, QStringLiteral("FullScale"), double(float(fullScale[k])));
    }

    TSoundkarte karte;
    SoundCardSource cardSource(karte);
    ISampleSource& valueSource = interfaceFormat ? static_cast<ISampleSource&>(cardSource) : aufnahme;
    KX6Engine engine(tag.docs, valueSource);
    // Nobody watches "MOM" and "DOS" here: the engine computes only what reaches the day record.
    engine.setLiveOutputs(false);
    engine.SetAlleWerte(&tag.valueSet);
    engine.SetTaggrenze(boundary);
    engine.setCalibration(&activeCalibration);
    // Minutes say "calibrated" only when a calibrator recording set the full scale, not a given one.
    for (int k = 0; k < 2; ++k)
        engine.SetKalibriert(k, kalibriert);
    engine.Pgx2009GetInfo(tag.docs.FIniInfo);

    TDateiverwaltung outputFiles(&tag);
    outputFiles.setWriteBackups(false);
    QStringList saveErrors;
    engine.OnMinutenspeicherung = [&](int aMinute) {
        const SaveResult e = outputFiles.Minutenspeicherung(aMinute);
        if (!e.ok)
            saveErrors << e.errorMessage;
        ++erg.minuteRows;
    };

    engine.SetStatus(hsMessung);
    tag.SchreibeEreignis(QStringLiteral("Start"));

    // A recording cut off (recorder crashed, copy stopped) still runs with what is there, but says so.
    const int rate = aufnahme.samplerate();
    const qint64 announced = aufnahme.announcedFrameCount();
    const auto cutShort = [&](qint64 reached, const QString& reason) {
        QString text = QStringLiteral("recording \"%1\" is cut short: ").arg(o.aufnahme);
        if (announced > reached)
            text += QStringLiteral("its header announces %1 (%2 frames), ")
                        .arg(recordingDuration(announced, rate))
                        .arg(announced);
        text += QStringLiteral("it holds %1 (%2 frames)").arg(recordingDuration(reached, rate)).arg(reached);
        if (!reason.isEmpty())
            text += QStringLiteral(" (%1)").arg(reason);
        erg.analysisWarnings << text;
        tag.SchreibeEreignis(QStringLiteral("Aufnahme unvollständig: angekündigt %1, vorhanden %2 (%3)")
                                 .arg(recordingDuration(std::max(announced, reached), rate),
                                      recordingDuration(reached, rate), QFileInfo(o.aufnahme).fileName()));
    };
    if (announced > aufnahme.frameCount())
        cutShort(aufnahme.frameCount(), {});

    const qint64 gesamt = aufnahme.frameCount();
    for (;;) {
        if (aufnahme.atEnd())
            break;
        const qint64 n = interfaceFormat ? aufnahme.feed(karte, FramesProTick) : aufnahme.feedTick();
        if (n <= 0)
            break;
        manualClock.advanceMs(100);
        engine.Timer1Timer();
        ++erg.ticks;
        if (onProgress && erg.ticks % 10 == 0) // once a second of the recording
            onProgress(aufnahme.position(), gesamt, rate);
    }
    // A decoder that stops (a cut or damaged compressed file) ends the recording where it happened.
    if (!aufnahme.lastError().isEmpty())
        cutShort(aufnahme.position(), aufnahme.lastError());
    if (onProgress && erg.ticks % 10 != 0)
        onProgress(aufnahme.position(), gesamt, rate);

    erg.nonFiniteSamples = aufnahme.nonFiniteSamples();
    if (erg.nonFiniteSamples > 0) {
        const qint64 ticks = aufnahme.ticksWithoutSamples();
        erg.analysisWarnings << QStringLiteral("recording \"%1\" holds %2 samples that are not numbers (NaN or "
                                               "infinite): %3 s of it carry no measurement")
                                    .arg(o.aufnahme)
                                    .arg(erg.nonFiniteSamples)
                                    .arg(double(ticks) / 10.0, 0, 'f', 1);
        tag.SchreibeEreignis(QStringLiteral("Aufnahme: %1 Abtastwerte keine Zahl (NaN/unendlich), %2 s ohne "
                                            "Messwerte (%3)")
                                 .arg(erg.nonFiniteSamples)
                                 .arg(FormatFloat(QStringLiteral("0.0"), double(ticks) / 10.0),
                                      QFileInfo(o.aufnahme).fileName()));
    }

    // The program closes: the minute still running is closed with its measured seconds, the running day is
    // saved once more.
    engine.storeMinuteInProgress();
    const SaveResult ende = outputFiles.SpeichernBeimProgrammBeenden();
    if (!ende.ok)
        saveErrors << ende.errorMessage;
    saveErrors.removeDuplicates();
    if (!saveErrors.isEmpty()) {
        erg.errorMessage = saveErrors.join(QLatin1Char('\n'));
        return erg;
    }

    // Every measuring day touched, the one closed at a day change before the one it rolled over to: merged
    // with the output folder's day file of that day, if there is one. All of it is built before any file
    // is written, so a clash or an unreadable day file leaves the folder as it was.
    QList<DayOutput> outputs;
    bool measured = false;
    for (const QString& staged : outputFiles.dayFiles()) {
        PlainMeasurementOwner run;
        const OpenResult r = TDateiverwaltung::DateiOeffnen(staged, run);
        if (r.status != OpenResult::ReadOk) {
            erg.errorMessage = QStringLiteral("%1: %2").arg(staged, r.errorMessage);
            return erg;
        }
        DayOutput out;
        out.target = QDir(o.ausgabe).filePath(QFileInfo(staged).fileName());
        for (int m = 0; m < TMwTag::MinutesPerDay; ++m)
            measured = measured || run.valueSet.Minute(m).SekundenGemessen > 0;
        if (!QFileInfo::exists(out.target)) {
            QFile f(staged);
            if (!f.open(QIODevice::ReadOnly)) {
                erg.errorMessage = QStringLiteral("%1: %2").arg(staged, f.errorString());
                return erg;
            }
            out.bytes = f.readAll();
        } else {
            // The day file there is continued as a measuring instance continues it.
            PlainMeasurementOwner day;
            const OpenResult d = TDateiverwaltung::DateiOeffnen(out.target, day);
            if (d.status != OpenResult::ReadOk) {
                erg.errorMessage =
                    QStringLiteral("day file \"%1\" is there but cannot be read, nothing written: %2")
                        .arg(out.target, d.status == OpenResult::WrongHeader ? QStringLiteral("not a day file")
                                                                             : d.errorMessage);
                return erg;
            }
            bool touched[TMwTag::LastIndex + 1] = {};
            // Seconds of the minute starting at `t` that lie outside the recording.
            const auto uncoveredSeconds = [&](TDateTime t) {
                const qint64 from = DateTimeToLinearMs(t), to = from + 60000;
                const qint64 begin = DateTimeToLinearMs(o.start);
                const qint64 end = begin + aufnahme.position() * 1000 / rate;
                const qint64 covered = std::max<qint64>(0, std::min(to, end) - std::max(from, begin));
                return int((60000 - covered) / 1000);
            };
            for (int m = 0; m < TMwTag::MinutesPerDay; ++m) {
                const TMwMinute neu = run.valueSet.Minute(m);
                if (!written(neu))
                    continue;
                TMwMinute& alt = day.valueSet.Minute(m);
                // A minute the run touched without measuring a second of it (bad samples only) takes
                // nothing from one that holds measured seconds.
                if (neu.SekundenGemessen == 0 && alt.SekundenGemessen > 0)
                    continue;
                // A recorder that split its recording mid-minute: the minute's first part in the day file,
                // its rest from this run (or the other way round). When the seconds there fit into the
                // part of the minute this run did not cover, the two parts are one minute.
                if (alt.SekundenGemessen > 0 && neu.SekundenGemessen > 0 &&
                    alt.SekundenGemessen <= uncoveredSeconds(neu.Zeit) + 1) {
                    alt = joinedMinute(alt, neu);
                    touched[m / 30] = true;
                    continue;
                }
                if (alt.SekundenGemessen > 0 && !o.replace) {
                    erg.errorMessage =
                        QStringLiteral("minute %1 of day file \"%2\" already holds %3 measured seconds; nothing "
                                       "written (--replace overwrites the minutes analysed)")
                            .arg(minuteText(neu.Zeit), out.target)
                            .arg(alt.SekundenGemessen);
                    erg.clashMinute = neu.Zeit;
                    return erg;
                }
                alt = neu;
                touched[m / 30] = true;
            }
            recomputeHalfHours(day.valueSet, touched);
            if (run.valueSet.Werte.JemalsGestartet)
                day.valueSet.Werte.JemalsGestartet = 1;
            // The run's events follow those of the day.
            const QString events = run.eventLog.trimmed();
            if (!events.isEmpty())
                day.eventLog = day.eventLog.trimmed().isEmpty()
                                   ? events
                                   : day.eventLog.trimmed() + QStringLiteral("\r\n") + events;
            // A date field that does not read is stored as the day's date, as the day's own saves do.
            TDateiverwaltung::messdateiBytes(
                day, out.bytes, TDateiverwaltung::measuringDayOfRecord(day.valueSet, boundary, 0), nullptr);
        }
        outputs << out;
    }
    if (!measured) {
        erg.errorMessage = QStringLiteral("recording \"%1\" gives no minute: it lasts %2 (%3 frames) and none "
                                          "of it was measured; nothing written")
                               .arg(o.aufnahme, recordingDuration(aufnahme.position(), rate))
                               .arg(aufnahme.position());
        return erg;
    }
    // The CSV of every day, from what its day file will hold.
    for (DayOutput& out : outputs) {
        PlainMeasurementOwner readBack;
        QBuffer buffer(&out.bytes);
        buffer.open(QIODevice::ReadOnly);
        const OpenResult r = TDateiverwaltung::DateiOeffnen(buffer, readBack);
        if (r.status != OpenResult::ReadOk) {
            erg.errorMessage = QStringLiteral("%1: %2").arg(out.target, r.errorMessage);
            return erg;
        }
        const QFileInfo fi(out.target);
        out.csv = fi.dir().filePath(fi.completeBaseName() + QStringLiteral(".csv"));
        out.csvBytes = ToAnsi(TDateiverwaltung::csvText(readBack.valueSet));
    }
    for (const DayOutput& out : std::as_const(outputs)) {
        const SaveResult d = TDateiverwaltung::writeFileAtomically(out.target, out.bytes);
        if (!d.ok) {
            saveErrors << d.errorMessage;
            continue;
        }
        erg.dayFiles << out.target;
        const SaveResult c = TDateiverwaltung::writeFileAtomically(out.csv, out.csvBytes);
        if (!c.ok)
            saveErrors << c.errorMessage;
        else
            erg.csvFiles << out.csv;
    }
    if (!saveErrors.isEmpty()) {
        erg.errorMessage = saveErrors.join(QLatin1Char('\n'));
        return erg;
    }
    erg.ok = true;
    return erg;
}

} // namespace

// The offline analysis: its command line, a short recording run end to end in process and as the
// pegrix-analyse program, and the refusal of recordings it cannot take.

#include "analysis/Analyse.h"
#include "SoundFileTestSupport.h"
#include "files/Dateiverwaltung.h"
#include "files/PlainMeasurementOwner.h"
#include "platform/FormatSettings.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <vector>

using namespace analysistest;

namespace {

// Writes a WAV file of `frames` frames; `sample(frame, channel)` gives each 16-bit sample.
bool writeWav(const QString& path, qint64 frames, int channels, int rate,
              const std::function<int16_t(qint64, int)>& sample,
              int format = SF_FORMAT_WAV | SF_FORMAT_PCM_16)
{
    // For writing, libsndfile takes the rate, the channel count and the format from SF_INFO; the
    // rest stays zeroed.
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    // sf_open returns null when it cannot create the file or does not support this format and
    // rate.
    SNDFILE* f = sf_open(path.toLocal8Bit().constData(), SFM_WRITE, &info);
    if (!f)
        return false;
    std::vector<int16_t> buf;
    // Frames go out in chunks of 44100, whatever the rate. For example, 5 * 44100 + 17 frames is
    // five full chunks and one chunk of 17.
    const qint64 chunk = 44100;
    for (qint64 start = 0; start < frames; start += chunk) {
        const qint64 n = std::min(chunk, frames - start);
        // Samples are interleaved, so the buffer holds n * channels values; frame i of channel c
        // sits at i * channels + c.
        buf.resize(size_t(n * channels));
        for (qint64 i = 0; i < n; ++i)
            for (int c = 0; c < channels; ++c)
                buf[size_t(i * channels + c)] = sample(start + i, c);
        // A short write counts as failure. The file is still closed so the handle is released.
        if (sf_writef_short(f, buf.data(), n) != n) {
            sf_close(f);
            return false;
        }
    }
    // The close result counts too, because libsndfile finishes the WAV header sizes on close.
    return sf_close(f) == 0;
}

// Square waves at -30 dB (channel 0) and -24 dB (channel 1) re full scale: 1036/32767 and 2068/32767.
int16_t squares(qint64 frame, int channel)
{
    const int16_t a = channel == 0 ? 1036 : 2068;
    // The signal flips every 50 frames, a period of 100 frames (441 Hz at 44.1 kHz). A square
    // wave's RMS equals its amplitude, so its level is exactly 20 log10(a / 32767).
    return (frame / 50) % 2 ? a : int16_t(-a);
}

double level(int16_t amplitude, double fullScale)
{
    // Expected level in dB for a square of this amplitude. For example, level(1036, 130.0) = 130 +
    // 20 * log10(0.031617) ≈ 130 - 30.00 = 100.0.
    return fullScale + 20.0 * std::log10(amplitude / 32767.0);
}

// The CSV data lines of a file (without header), split into fields.
QList<QStringList> csvRows(const QString& path)
{
    QList<QStringList> rows;
    const QList<QByteArray> lines = readAll(path).split('\n');
    // Starts at 1 to skip the header line. Trimming removes a trailing "\r", and blank lines, such
    // as the one after the final newline, are dropped.
    for (int i = 1; i < lines.size(); ++i) {
        const QByteArray l = lines[i].trimmed();
        if (!l.isEmpty())
            rows << QString::fromLatin1(l).split(QLatin1Char(';'));
    }
    return rows;
}

double num(const QString& s)
{
    return QString(s).replace(QLatin1Char(','), QLatin1Char('.')).toDouble();
}

struct ArgCase
{
    const char* name;
    QStringList args;
    // The result parseAnalysisArguments is expected to return for these args.
    bool ok;
};

class AnalyseArguments : public ::testing::TestWithParam<ArgCase>
{
};

TEST_P(AnalyseArguments, AcceptOnlyACompleteCommandLine)
{
    const ArgCase& c = GetParam();
    AnalysisOptions o;
    QString errorMessage;
    EXPECT_EQ(parseAnalysisArguments(c.args, o, errorMessage), c.ok) << errorMessage.toStdString();
    // The error message must be empty exactly when parsing succeeds, and non-empty on every
    // refusal.
    EXPECT_EQ(errorMessage.isEmpty(), c.ok);
}

const QString S = QStringLiteral("--start");
const QString Out = QStringLiteral("--out");
const QString T0 = QStringLiteral("2024-05-03 19:30:00");

INSTANTIATE_TEST_SUITE_P(
    Cases, AnalyseArguments,
    ::testing::Values(
        ArgCase{"Complete", {"a.wav", S, T0, Out, "x"}, true},
        ArgCase{"AllOptions", {"a.wav", S, T0, "--mode", "t", "--fullscale", "127.5", Out, "x"}, true},
        ArgCase{"EqualsForm", {"--start=2024-05-03 19:30:00", "a.wav", "--out=x", "--mode=V"}, true},
        ArgCase{"NoRecording", {S, T0, Out, "x"}, false},
        ArgCase{"TwoRecordings", {"a.wav", "b.wav", S, T0, Out, "x"}, false},
        ArgCase{"NoStart", {"a.wav", Out, "x"}, false}, ArgCase{"NoOut", {"a.wav", S, T0}, false},
        ArgCase{"StartWithoutValue", {"a.wav", Out, "x", S}, false},
        ArgCase{"StartNotADate", {"a.wav", S, "03.05.2024 19:30:00", Out, "x"}, false},
        ArgCase{"StartMonth13", {"a.wav", S, "2024-13-03 19:30:00", Out, "x"}, false},
        ArgCase{"StartHour24", {"a.wav", S, "2024-05-03 24:00:00", Out, "x"}, false},
        ArgCase{"ModeViewer", {"a.wav", S, T0, "--mode", "F", Out, "x"}, false},
        ArgCase{"FullScaleText", {"a.wav", S, T0, "--fullscale", "laut", Out, "x"}, false},
        ArgCase{"FullScaleNegative", {"a.wav", S, T0, "--fullscale", "-3", Out, "x"}, false},
        ArgCase{"UnknownOption", {"a.wav", S, T0, "--speed", "2", Out, "x"}, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AnalyseArgumentsValues, AreTakenOver)
{
    AnalysisOptions o;
    QString errorMessage;
    ASSERT_TRUE(parseAnalysisArguments({"rec.wav", "--start", "2024-05-03 19:30:15", "--mode", "m",
                                       "--fullscale", "131.25", "--out", "/tmp/o"},
                                      o, errorMessage));
    EXPECT_EQ(o.aufnahme, QStringLiteral("rec.wav"));
    EXPECT_EQ(o.start, EncodeDateTime(2024, 5, 3, 19, 30, 15, 0));
    // The mode letter is stored in upper case: "m" becomes "M".
    EXPECT_EQ(o.modus, QStringLiteral("M"));
    EXPECT_EQ(o.fullScale, 131.25);
    EXPECT_EQ(o.ausgabe, QStringLiteral("/tmp/o"));
    AnalysisOptions d;
    ASSERT_TRUE(
        parseAnalysisArguments({"rec.wav", "--start", "2024-05-03 19:30:15", "--out", "o"}, d, errorMessage));
    // Without --mode and --fullscale, the defaults are mode "N" and 140.0.
    EXPECT_EQ(d.modus, QStringLiteral("N"));
    EXPECT_EQ(d.fullScale, 140.0);
    bool hilfe = false;
    // --help makes the parse return false but sets the flag, so the caller can tell a help request
    // from a bad command line.
    EXPECT_FALSE(parseAnalysisArguments({"--help"}, d, errorMessage, &hilfe));
    EXPECT_TRUE(hilfe);
}

class Analyse : public ::testing::Test
{
protected:
    // German formats for the whole test, which give the "dd.MM.yyyy" dates and decimal commas
    // checked below. The temporary directory and everything written into it are removed when the
    // test ends.
    ScopedFormatSettings fs{RegionalFormat::german()};
    QTemporaryDir dir;
};

TEST_F(Analyse, RecordingAcrossTheDayBoundaryGivesBothDayFilesAndTheirCsv)
{
    const QString wav = dir.filePath(QStringLiteral("fest.wav"));
    ASSERT_TRUE(writeWav(wav, 4 * 60 * 44100, 2, 44100, squares));
    AnalysisOptions o;
    o.aufnahme = wav;
    o.start = EncodeDateTime(2024, 5, 3, 11, 58, 0, 0);
    o.modus = QStringLiteral("N");
    o.fullScale = 130.0;
    o.ausgabe = dir.filePath(QStringLiteral("aus"));
    int userMessages = 0;
    qint64 zuletzt = 0;
    // The callback receives frames done, total frames and the recording's rate.
    const AnalyseErgebnis e = runAnalysis(o, [&](qint64 erledigt, qint64 gesamt, int rate) {
        ++userMessages;
        zuletzt = erledigt;
        EXPECT_EQ(gesamt, 4 * 60 * 44100);
        EXPECT_EQ(rate, 44100);
    });
    ASSERT_TRUE(e.ok) << e.errorMessage.toStdString();
    // The analysis works in blocks of 4410 frames (0.1 s at 44.1 kHz): 4 * 60 * 44100 / 4410 =
    // 2400 ticks.
    EXPECT_EQ(e.ticks, 2400);
    EXPECT_GE(userMessages, 4);
    // The last report equals the total, so the display can reach 100 %.
    EXPECT_EQ(zuletzt, 4 * 60 * 44100);

    // A day runs from noon to noon and is named by the date it began on. So 11:58 on 03.05. goes
    // into the file dated 2024_05_02.
    const QString alt = QDir(o.ausgabe).filePath(QStringLiteral("Pegrix 2023 N 2024_05_02.pg9"));
    const QString neu = QDir(o.ausgabe).filePath(QStringLiteral("Pegrix 2023 N 2024_05_03.pg9"));
    EXPECT_EQ(e.dayFiles, (QStringList{alt, neu}));
    // Sorted by name, the output directory holds exactly these four files and nothing else.
    EXPECT_EQ(QDir(o.ausgabe).entryList(QDir::Files, QDir::Name),
              (QStringList{QStringLiteral("Pegrix 2023 N 2024_05_02.csv"),
                           QStringLiteral("Pegrix 2023 N 2024_05_02.pg9"),
                           QStringLiteral("Pegrix 2023 N 2024_05_03.csv"),
                           QStringLiteral("Pegrix 2023 N 2024_05_03.pg9")}));

    // Minutes 11:58 and 11:59 belong to the day that began on 02.05. at noon, 12:00 and 12:01 to the next.
    const QList<QStringList> a =
        csvRows(QDir(o.ausgabe).filePath(QStringLiteral("Pegrix 2023 N 2024_05_02.csv")));
    const QList<QStringList> b =
        csvRows(QDir(o.ausgabe).filePath(QStringLiteral("Pegrix 2023 N 2024_05_03.csv")));
    ASSERT_EQ(a.size(), 2);
    ASSERT_EQ(b.size(), 2);
    // The timestamp has two spaces between date and time; csvTimes depends on that layout.
    EXPECT_TRUE(a[0][0].startsWith(QStringLiteral("03.05.2024  11:58:00")));
    EXPECT_TRUE(a[1][0].startsWith(QStringLiteral("03.05.2024  11:59:00")));
    EXPECT_TRUE(b[0][0].startsWith(QStringLiteral("03.05.2024  12:00:00")));
    EXPECT_TRUE(b[1][0].startsWith(QStringLiteral("03.05.2024  12:01:00")));
    for (const QStringList& row : a + b) {
        // Field 1 holds the measured seconds. Fields 2 and 3 carry channel 0's level (≈ 100.0 dB),
        // and fields 7 and 9 channel 1's (≈ 106.0 dB), within 0.05 dB.
        ASSERT_EQ(row.size(), 12);
        EXPECT_GE(row[1].toInt(), 59);
        EXPECT_NEAR(num(row[2]), level(1036, 130.0), 0.05) << row.join(';').toStdString();
        EXPECT_NEAR(num(row[3]), level(1036, 130.0), 0.05);
        EXPECT_NEAR(num(row[7]), level(2068, 130.0), 0.05);
        EXPECT_NEAR(num(row[9]), level(2068, 130.0), 0.05);
    }

    // The day files read back as a measuring instance's: protocol date, start events, documents, values.
    PlainMeasurementOwner readBack;
    // The day file is read with the same loader a measuring instance uses.
    ASSERT_EQ(TDateiverwaltung::DateiOeffnen(neu, readBack).status, OpenResult::ReadOk);
    EXPECT_EQ(readBack.report[ProtocolField::Datum], QStringLiteral("03.05.2024"));
    EXPECT_EQ(readBack.eventLog,
              QStringLiteral("11:58:00  Programmstart Pegrix 2023   KX6   1.9\r\n11:58:00  Start"));
    EXPECT_FALSE(readBack.docs.FIniInfo.GetAsString().isEmpty());
    EXPECT_EQ(readBack.docs.FIniKaliKori.ReadFloat(QStringLiteral("Kanal 1"), QStringLiteral("FullScale"), 0),
              130.0);
    // The unary + promotes the field to int, so a failure prints a number rather than a character.
    EXPECT_EQ(+readBack.valueSet.Werte.JemalsGestartet, 1);
    // The new day carries the old day's last half-hour at -1.
    EXPECT_NEAR(+readBack.valueSet.HalbeStunde(-1).Minuten[29].Kanalwerte[0].Leq / 100.0, level(1036, 130.0),
                0.05);
    EXPECT_EQ(+readBack.valueSet.HalbeStunde(0).Minuten[1].Kanalwerte[1].Filter, 'C');
}

TEST_F(Analyse, RecordingShorterThanAMinuteGivesItsMinuteWithTheSecondsMeasured)
{
    const QString wav = dir.filePath(QStringLiteral("kurz.wav"));
    // 5 s plus 17 frames, so the last block is short.
    ASSERT_TRUE(writeWav(wav, 44100 * 5 + 17, 2, 44100, squares));
    AnalysisOptions o;
    o.aufnahme = wav;
    o.start = EncodeDateTime(2024, 5, 3, 20, 0, 10, 0);
    o.modus = QStringLiteral("T");
    o.ausgabe = dir.filePath(QStringLiteral("aus"));
    const AnalyseErgebnis e = runAnalysis(o);
    ASSERT_TRUE(e.ok) << e.errorMessage.toStdString();
    // 5 * 44100 = 220500 frames are 50 full blocks of 4410; the 17 frames left make tick 51.
    EXPECT_EQ(e.ticks, 51); // the last, short block is a tick of its own
    ASSERT_EQ(e.dayFiles.size(), 1);
    EXPECT_TRUE(e.dayFiles[0].endsWith(QStringLiteral("Pegrix 2023 T 2024_05_03.pg9")));
    // 20:00:10 to 20:00:15: the minute still running at the end, with its measured seconds.
    const QList<QStringList> rows = csvRows(e.csvFiles.value(0));
    ASSERT_EQ(rows.size(), 1);
    // The row carries the minute's start, 20:00:00, although the recording began at 20:00:10.
    EXPECT_EQ(rows[0][0], QStringLiteral("03.05.2024  20:00:00"));
    EXPECT_NEAR(rows[0][1].toInt(), 5, 1);
    // No full scale was given, so the default 140.0 applies.
    EXPECT_NEAR(num(rows[0][2]), level(1036, 140.0), 0.05);
    EXPECT_NEAR(num(rows[0][7]), level(2068, 140.0), 0.05);
}

// Times of a CSV's rows, as dates.
QList<TDateTime> csvTimes(const QString& path)
{
    QList<TDateTime> rowTimes;
    for (const QStringList& row : csvRows(path)) {
        const QString t = row.value(0);
        // Parses "dd.MM.yyyy  hh:mm:ss": day at 0, month at 3, year at 6, then hour at 12, minute
        // at 15 and second at 18, after the two spaces.
        rowTimes << EncodeDateTime(t.mid(6, 4).toInt(), t.mid(3, 2).toInt(), t.left(2).toInt(),
                                 t.mid(12, 2).toInt(), t.mid(15, 2).toInt(), t.mid(18, 2).toInt(), 0);
    }
    return rowTimes;
}

TEST_F(Analyse, StartJustBeforeTheBoundaryWritesBothDaysEachWithItsOwnMinutesInTimeOrder)
{
    const QString wav = dir.filePath(QStringLiteral("spaet.wav"));
    // 150 s from 11:59:40 runs until 12:02:10: 20 s before the boundary and 130 s after it.
    ASSERT_TRUE(writeWav(wav, 150 * 44100, 2, 44100, squares)); // 11:59:40 to 12:02:10
    AnalysisOptions o;
    QString errorMessage;
    // Goes through the command-line parser, so the start string is parsed there and the default
    // full scale applies.
    ASSERT_TRUE(parseAnalysisArguments({wav, QStringLiteral("--start"), QStringLiteral("2026-12-13 11:59:40"),
                                       QStringLiteral("--mode"), QStringLiteral("N"), QStringLiteral("--out"),
                                       dir.filePath(QStringLiteral("aus"))},
                                      o, errorMessage))
        << errorMessage.toStdString();
    const AnalyseErgebnis e = runAnalysis(o);
    ASSERT_TRUE(e.ok) << e.errorMessage.toStdString();
    const QString alt = QDir(o.ausgabe).filePath(QStringLiteral("Pegrix 2023 N 2026_12_12"));
    const QString neu = QDir(o.ausgabe).filePath(QStringLiteral("Pegrix 2023 N 2026_12_13"));
    EXPECT_EQ(e.dayFiles, (QStringList{alt + QStringLiteral(".pg9"), neu + QStringLiteral(".pg9")}));
    EXPECT_EQ(e.csvFiles, (QStringList{alt + QStringLiteral(".csv"), neu + QStringLiteral(".csv")}));
    EXPECT_EQ(e.minuteRows, 3);

    const QList<TDateTime> a = csvTimes(alt + QStringLiteral(".csv"));
    const QList<TDateTime> b = csvTimes(neu + QStringLiteral(".csv"));
    ASSERT_EQ(a.size(), 1);
    // The tolerance 1.0 / 86400 is one second in day units.
    EXPECT_NEAR(a[0], EncodeDateTime(2026, 12, 13, 11, 59, 0, 0), 1.0 / 86400);
    EXPECT_NEAR(csvRows(alt + QStringLiteral(".csv"))[0][1].toInt(), 20, 1); // 11:59:40 to 12:00:00
    ASSERT_EQ(b.size(), 3);
    EXPECT_NEAR(b[0], EncodeDateTime(2026, 12, 13, 12, 0, 0, 0), 1.0 / 86400);
    EXPECT_NEAR(b[1], EncodeDateTime(2026, 12, 13, 12, 1, 0, 0), 1.0 / 86400);
    EXPECT_NEAR(b[2], EncodeDateTime(2026, 12, 13, 12, 2, 0, 0), 1.0 / 86400); // the 10 s still running
    // The last row, 12:02, holds only the 10 s up to 12:02:10.
    EXPECT_NEAR(csvRows(neu + QStringLiteral(".csv"))[2][1].toInt(), 10, 1);
    // Each day holds only its own minutes.
    for (TDateTime t : a)
        EXPECT_LT(t, EncodeDateTime(2026, 12, 13, 12, 0, 0, 0));
    for (TDateTime t : b)
        EXPECT_GE(t, EncodeDateTime(2026, 12, 13, 12, 0, 0, 0));
}

// The byte offset of a WAV's "data" chunk header.
qsizetype dataChunkOffset(const QByteArray& wav)
{
    // Searches after the 12-byte RIFF/WAVE header. This returns -1 when no "data" occurs, which
    // the caller's ASSERT_GT catches.
    return wav.indexOf("data", 12);
}

void setzeLe32(QByteArray& b, qsizetype at, quint32 v)
{
    // Little-endian: byte i gets bits 8i to 8i+7. For example, 0x80000000 is written as 00 00 00
    // 80.
    for (int i = 0; i < 4; ++i)
        b[at + i] = char((v >> (8 * i)) & 0xff);
}

struct CutCase
{
    const char* name;
    qint64 frames;          // written
    qint64 present;         // frames left in the file
    // A nonzero value replaces the byte count in the data chunk's header.
    quint32 announcedBytes; // 0: as written
    const char* announced;  // duration the header claims
    const char* held;       // duration present
};

class AnalyseCut : public Analyse, public ::testing::WithParamInterface<CutCase>
{
};

TEST_P(AnalyseCut, RecordingCutShortRunsWithWhatIsThereAndSaysSo)
{
    const CutCase& c = GetParam();
    const QString wav = dir.filePath(QStringLiteral("cut.wav"));
    ASSERT_TRUE(writeWav(wav, c.frames, 2, 44100, squares));
    QByteArray bytes = readAll(wav);
    const qsizetype data = dataChunkOffset(bytes);
    ASSERT_GT(data, 0);
    if (c.announcedBytes) {
        setzeLe32(bytes, data + 4, c.announcedBytes);
        // The RIFF size counts everything after its own 8 bytes. That is data + 8 + announcedBytes
        // - 8 = announcedBytes + data.
        setzeLe32(bytes, 4, quint32(c.announcedBytes + data));
    }
    // Keeps the chunk header (8 bytes) plus `present` frames of 4 bytes each (2 channels of 16
    // bit). For example, CutInHalf keeps 88200 * 4 = 352800 data bytes.
    bytes.truncate(data + 8 + c.present * 4);
    ASSERT_TRUE(writeAll(wav, bytes));

    AnalysisOptions o;
    o.aufnahme = wav;
    o.start = EncodeDateTime(2024, 5, 3, 20, 0, 0, 0);
    o.ausgabe = dir.filePath(QStringLiteral("aus"));
    const AnalyseErgebnis e = runAnalysis(o);
    ASSERT_TRUE(e.ok) << e.errorMessage.toStdString();
    // Ticks round up: 88200 frames give (88200 + 4409) / 4410 = 20, and 44100 frames give 10.
    EXPECT_EQ(e.ticks, (c.present + 4409) / 4410); // went on with what exists
    ASSERT_EQ(e.analysisWarnings.size(), 1);
    EXPECT_TRUE(e.analysisWarnings[0].contains(QStringLiteral("announces %1").arg(QLatin1String(c.announced))))
        << e.analysisWarnings[0].toStdString();
    EXPECT_TRUE(e.analysisWarnings[0].contains(QStringLiteral("holds %1").arg(QLatin1String(c.held))));
    // The day's event log says it too.
    PlainMeasurementOwner tag;
    ASSERT_EQ(TDateiverwaltung::DateiOeffnen(e.dayFiles.value(0), tag).status, OpenResult::ReadOk);
    // The same durations appear in German in the day's event log.
    EXPECT_TRUE(tag.eventLog.contains(QStringLiteral("angekündigt %1, vorhanden %2")
                                            .arg(QLatin1String(c.announced), QLatin1String(c.held))))
        << tag.eventLog.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Cases, AnalyseCut,
                         ::testing::Values(CutCase{"CutInHalf", 4 * 44100, 2 * 44100, 0, "0:00:04",
                                                   "0:00:02"},
                                           CutCase{"HeaderAnnounces2GBWith1sPresent", 44100, 44100,
                                                   0x80000000u, "3:22:53", "0:00:01"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Analyse, CompleteRecordingGivesNoWarning)
{
    const QString wav = dir.filePath(QStringLiteral("ganz.wav"));
    ASSERT_TRUE(writeWav(wav, 3 * 44100, 2, 44100, squares));
    AnalysisOptions o;
    o.aufnahme = wav;
    o.start = EncodeDateTime(2024, 5, 3, 20, 0, 0, 0);
    o.ausgabe = dir.filePath(QStringLiteral("aus"));
    const AnalyseErgebnis e = runAnalysis(o);
    ASSERT_TRUE(e.ok);
    // Header and contents agree here, so the cut-recording warning must not appear.
    EXPECT_TRUE(e.analysisWarnings.isEmpty());
}

struct BadRecording
{
    const char* name;
    int channels;
    int rate;
    int format;
    qint64 frames;
    ChannelMode mode;
    int inputChannel;
    const char* says; // part of the message
};

class AnalyseRefuses : public Analyse, public ::testing::WithParamInterface<BadRecording>
{
};

TEST_P(AnalyseRefuses, RecordingsItCannotUseWithAClearMessageAndNothingWritten)
{
    const BadRecording& c = GetParam();
    const QString wav = dir.filePath(QStringLiteral("falsch.wav"));
    // The constant sample 100 is irrelevant; each case fails on the file's shape, not its content.
    ASSERT_TRUE(writeWav(
        wav, c.frames, c.channels, c.rate, [](qint64, int) { return int16_t(100); }, c.format));
    AnalysisOptions o;
    o.aufnahme = wav;
    o.start = EncodeDateTime(2024, 5, 3, 20, 0, 0, 0);
    o.ausgabe = dir.filePath(QStringLiteral("aus"));
    o.channels = c.mode;
    o.inputChannel = c.inputChannel;
    const AnalyseErgebnis e = runAnalysis(o);
    // A refusal fails the run, names the file and the reason, processes no tick and does not even
    // create the output directory.
    EXPECT_FALSE(e.ok);
    EXPECT_TRUE(e.errorMessage.contains(wav)) << e.errorMessage.toStdString();
    EXPECT_TRUE(e.errorMessage.contains(QLatin1String(c.says))) << e.errorMessage.toStdString();
    EXPECT_EQ(e.ticks, 0);
    EXPECT_FALSE(QDir(o.ausgabe).exists());
}

constexpr int Pcm16 = SF_FORMAT_WAV | SF_FORMAT_PCM_16;

INSTANTIATE_TEST_SUITE_P(
    Cases, AnalyseRefuses,
    ::testing::Values(
        BadRecording{"MonoAsInterfaceChannels", 1, 44100, Pcm16, 44100, ChannelMode::InterfaceAC, 0,
                     "has 1 channel"},
        BadRecording{"InputChannelMissing", 2, 48000, Pcm16, 48000, ChannelMode::SoftwareWeighting, 2,
                     "input channel 2 does not exist"},
        BadRecording{"Rate4k", 1, 4000, Pcm16, 4000, ChannelMode::SoftwareWeighting, 0, "4000 Hz"},
        BadRecording{"Rate4kInterface", 2, 4000, Pcm16, 4000, ChannelMode::InterfaceAC, 0, "4000 Hz"},
        BadRecording{"ZeroLength", 1, 48000, Pcm16, 0, ChannelMode::SoftwareWeighting, 0, "no samples"},
        BadRecording{"ZeroLengthInterface", 2, 44100, Pcm16, 0, ChannelMode::InterfaceAC, 0, "no samples"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Analyse, UnreadableFileIsRefused)
{
    const QString wav = dir.filePath(QStringLiteral("kaputt.wav"));
    // The first run has content libsndfile cannot parse; the second, below, has a path that does
    // not exist. Both messages must name the path.
    ASSERT_TRUE(writeAll(wav, "RIFF nonsense, not a recording"));
    AnalysisOptions o;
    o.aufnahme = wav;
    o.start = EncodeDateTime(2024, 5, 3, 20, 0, 0, 0);
    o.ausgabe = dir.filePath(QStringLiteral("aus"));
    AnalyseErgebnis e = runAnalysis(o);
    EXPECT_FALSE(e.ok);
    EXPECT_TRUE(e.errorMessage.contains(wav));
    o.aufnahme = dir.filePath(QStringLiteral("gibt es nicht.wav"));
    e = runAnalysis(o);
    EXPECT_FALSE(e.ok);
    EXPECT_TRUE(e.errorMessage.contains(o.aufnahme));
}

// --- the program itself ------------------------------------------------------------------------------------

struct ActiveRun
{
    // -1 stays when the program did not finish within the timeout; -2 marks an abnormal exit such
    // as a crash.
    int exitCode = -1;
    QString err;
};

ActiveRun starte(const QStringList& args)
{
    QProcess p;
    // PEGRIX_ANALYSE_EXE is the path of the built program. QProcess gives the child pipes, so its
    // stderr is not a terminal.
    p.start(QStringLiteral(PEGRIX_ANALYSE_EXE), args);
    ActiveRun l;
    if (!p.waitForFinished(120000)) {
        // After a timeout the process is killed and reaped, and the result keeps exitCode -1.
        p.kill();
        p.waitForFinished();
        return l;
    }
    l.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    l.err = QString::fromLocal8Bit(p.readAllStandardError());
    return l;
}

TEST_F(Analyse, ProgramWritesTheDayAndKeepsQuietInAPipe)
{
    const QString wav = dir.filePath(QStringLiteral("abend.wav"));
    ASSERT_TRUE(writeWav(wav, 125 * 44100, 2, 44100, squares));
    const QString aus = dir.filePath(QStringLiteral("ergebnis"));
    const ActiveRun l = starte({wav, QStringLiteral("--start"), QStringLiteral("2024-05-03 21:00:00"),
                           QStringLiteral("--mode"), QStringLiteral("V"), QStringLiteral("--out"), aus});
    ASSERT_EQ(l.exitCode, 0) << l.err.toStdString();
    // stderr is a pipe here: the results, but no progress line and no summary.
    EXPECT_TRUE(l.err.contains(QStringLiteral("wrote "))) << l.err.toStdString();
    EXPECT_FALSE(l.err.contains(QStringLiteral("real time"))) << l.err.toStdString();
    EXPECT_FALSE(l.err.contains(QLatin1Char('\r')));
    EXPECT_FALSE(l.err.contains(QStringLiteral("day file written")));
    const QString csv = QDir(aus).filePath(QStringLiteral("Pegrix 2023 V 2024_05_03.csv"));
    ASSERT_TRUE(QFile::exists(QDir(aus).filePath(QStringLiteral("Pegrix 2023 V 2024_05_03.pg9"))));
    const QList<QStringList> rows = csvRows(csv);
    // 125 s from 21:00:00 give 21:00, 21:01 and 5 s of 21:02.
    ASSERT_EQ(rows.size(), 3); // 21:00, 21:01 and the 5 s of 21:02
    EXPECT_NEAR(num(rows[1][2]), level(1036, 140.0), 0.05);
    EXPECT_NEAR(rows[2][1].toInt(), 5, 1);
}

// On a terminal (a pseudo-terminal made by script(1)) the same run shows its progress and a summary.
TEST_F(Analyse, ProgramShowsProgressAndASummaryOnATerminal)
{
    const QString wav = dir.filePath(QStringLiteral("abend.wav"));
    ASSERT_TRUE(writeWav(wav, 125 * 44100, 2, 44100, squares));
    const QString aus = dir.filePath(QStringLiteral("ergebnis"));
    // Each argument is wrapped in single quotes so the shell running the command keeps paths with
    // spaces as one word.
    const auto zitiert = [](const QString& a) { return QLatin1Char('\'') + a + QLatin1Char('\''); };
    const QString befehl = QStringList{zitiert(QStringLiteral(PEGRIX_ANALYSE_EXE)),
                                       zitiert(wav),
                                       QStringLiteral("--start"),
                                       zitiert(QStringLiteral("2024-05-03 21:00:00")),
                                       QStringLiteral("--out"),
                                       zitiert(aus)}
                               .join(QLatin1Char(' '));
    QProcess p;
    // script -q suppresses its own messages, -e returns the child's exit code, -f flushes output
    // and -c runs the command. The typescript goes to /dev/null, and what the terminal shows
    // arrives on script's stdout.
    p.start(QStringLiteral("script"), {QStringLiteral("-qefc"), befehl, QStringLiteral("/dev/null")});
    ASSERT_TRUE(p.waitForFinished(120000));
    const QString out = QString::fromLocal8Bit(p.readAllStandardOutput());
    EXPECT_EQ(p.exitCode(), 0) << out.toStdString();
    // 125 s of recording reads as 0:02:05 in the final progress line.
    EXPECT_TRUE(out.contains(QStringLiteral("100 %  0:02:05 of 0:02:05 done"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("x real time")));
    EXPECT_TRUE(out.contains(QStringLiteral("pegrix-analyse: 1 day file written, 2 minutes, 0 warnings")))
        << out.toStdString();
}

TEST_F(Analyse, ProgramFailsWithAMessageOnBadInput)
{
    const QString aus = dir.filePath(QStringLiteral("ergebnis"));
    ActiveRun l = starte({dir.filePath(QStringLiteral("fehlt.wav")), QStringLiteral("--start"),
                     QStringLiteral("2024-05-03 21:00:00"), QStringLiteral("--out"), aus});
    EXPECT_NE(l.exitCode, 0);
    // Not -1, so the program did finish and the failure came from its own exit code.
    EXPECT_NE(l.exitCode, -1);
    EXPECT_TRUE(l.err.contains(QStringLiteral("fehlt.wav"))) << l.err.toStdString();

    const QString mono = dir.filePath(QStringLiteral("mono.wav"));
    ASSERT_TRUE(writeWav(mono, 44100, 1, 44100, [](qint64, int) { return int16_t(5); }));
    l = starte({mono, QStringLiteral("--start"), QStringLiteral("2024-05-03 21:00:00"),
                QStringLiteral("--out"), aus});
    EXPECT_GT(l.exitCode, 0);
    EXPECT_TRUE(l.err.contains(QStringLiteral("mono.wav")));

    // Without --start, the exit code is 1 and the usage text is printed along with the message.
    l = starte({mono, QStringLiteral("--out"), aus});
    EXPECT_EQ(l.exitCode, 1);
    EXPECT_TRUE(l.err.contains(QStringLiteral("--start is missing")));
    EXPECT_TRUE(l.err.contains(QStringLiteral("Usage:")));
}

} // namespace

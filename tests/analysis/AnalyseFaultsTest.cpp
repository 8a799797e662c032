// What the analysis must never do to a day: lose minutes already written (a day file in the output
// folder), replace measured minutes unasked, turn bad samples into hours of wrong levels, give up on a
// recording that ends early, or report "wrote" for nothing.

#include "SoundFileTestSupport.h"
#include "analysis/Analyse.h"
#include "files/Dateiverwaltung.h"
#include "files/PlainMeasurementOwner.h"
#include "platform/FormatSettings.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <numbers>
#include <sndfile.h>

using namespace analysistest;

namespace {

constexpr double Pi = std::numbers::pi;
constexpr int Rate = 8000; // small files; the chain is the same at every rate

// A 1 kHz sine of amplitude `amplitude` re full scale: A and C weighting are 0 dB there, so both
// channels read fullScale + 20 lg(amplitude / √2).
double sine(qint64 n, double amplitude)
{
    return amplitude * std::sin(2 * Pi * 1000.0 * double(n) / Rate);
}

double sineLevel(double amplitude, double fullScale)
{
    return fullScale + 20.0 * std::log10(amplitude / std::sqrt(2.0));
}

struct Day
{
    PlainMeasurementOwner tag;
    bool read(const QString& path)
    {
        return TDateiverwaltung::DateiOeffnen(path, tag).status == OpenResult::ReadOk;
    }
    // The minute hh:mm in mode T.
    TMwMinute minute(int hh, int mm) const
    {
        return tag.valueSet.HalbeStunde(hh * 2 + mm / 30).Minuten[mm % 30];
    }
    const TMwHalbeStunde& halfHour(int hh, int mm) const
    {
        return tag.valueSet.HalbeStunde(hh * 2 + mm / 30);
    }
};

double dbOf(uint16_t word)
{
    return word / 100.0;
}

// The CSV's data rows (without header), split into fields.
QList<QStringList> csvRows(const QString& path)
{
    QList<QStringList> rows;
    const QList<QByteArray> lines = readAll(path).split('\n');
    for (int i = 1; i < lines.size(); ++i) {
        const QByteArray l = lines[i].trimmed();
        if (!l.isEmpty())
            rows << QString::fromLatin1(l).split(QLatin1Char(';'));
    }
    return rows;
}

QByteArray digest(const QString& path)
{
    return QCryptographicHash::hash(readAll(path), QCryptographicHash::Sha256);
}

class AnalyseFaults : public ::testing::Test
{
protected:
    ScopedFormatSettings fs{RegionalFormat::german()};
    QTemporaryDir dir;

    QString out() const { return dir.filePath(QStringLiteral("aus")); }
    QString dayFile() const { return QDir(out()).filePath(QStringLiteral("Pegrix 2023 T 2024_05_03.pg9")); }
    QString csvFile() const { return QDir(out()).filePath(QStringLiteral("Pegrix 2023 T 2024_05_03.csv")); }

    // A mono recording of `seconds` s at Rate: a 1 kHz sine of `amplitude`, in `format`.
    QString recording(const QString& name, double seconds, double amplitude,
                      int format = SF_FORMAT_WAV | SF_FORMAT_PCM_16,
                      const std::function<double(qint64, double)>& sample = {})
    {
        const QString path = dir.filePath(name);
        const auto s = sample ? sample : [](qint64 n, double a) { return sine(n, a); };
        EXPECT_TRUE(writeSoundFile(path, qint64(seconds * Rate), 1, Rate, format,
                                   [&](qint64 n, int) { return s(n, amplitude); }));
        return path;
    }

    AnalysisOptions options(const QString& recording, int hh, int mm, int ss) const
    {
        AnalysisOptions o;
        o.aufnahme = recording;
        o.start = EncodeDateTime(2024, 5, 3, hh, mm, ss, 0);
        o.modus = QStringLiteral("T");
        o.fullScale = 100.0;
        o.channels = ChannelMode::SoftwareWeighting;
        o.ausgabe = out();
        return o;
    }
};

// --- an existing day file ------------------------------------------------------------------------------

// A recorder splits one recording into files: the second, analysed into the folder of the first, continues
// its day file.
TEST_F(AnalyseFaults, TwoFilesOfOneRecordingGiveOneDayFileHoldingBoth)
{
    const QString first = recording(QStringLiteral("teil1.wav"), 180, 0.1);  // 20:00:00 .. 20:03:00
    const QString second = recording(QStringLiteral("teil2.wav"), 90, 0.01); // 20:03:00 .. 20:04:30
    AnalyseErgebnis e = runAnalysis(options(first, 20, 0, 0));
    ASSERT_TRUE(e.ok) << e.errorMessage.toStdString();
    e = runAnalysis(options(second, 20, 3, 0));
    ASSERT_TRUE(e.ok) << e.errorMessage.toStdString();
    EXPECT_EQ(e.dayFiles, QStringList{dayFile()});
    EXPECT_EQ(e.csvFiles, QStringList{csvFile()});

    Day d;
    ASSERT_TRUE(d.read(dayFile()));
    const double loud = sineLevel(0.1, 100.0), quiet = sineLevel(0.01, 100.0);
    struct Expect
    {
        int mm;
        int seconds;
        double leq;
    };
    for (const Expect& x : {Expect{0, 60, loud}, Expect{1, 60, loud}, Expect{2, 60, loud},
                            Expect{3, 60, quiet}, Expect{4, 30, quiet}}) {
        const TMwMinute m = d.minute(20, x.mm);
        EXPECT_NEAR(+m.SekundenGemessen, x.seconds, 1) << "20:0" << x.mm;
        for (int c = 0; c < 2; ++c)
            EXPECT_NEAR(dbOf(m.Kanalwerte[c].Leq), x.leq, 0.05) << "20:0" << x.mm << " channel " << c;
    }
    // The half-hour from what the record now holds: 180 s loud and 90 s quiet.
    const TMwHalbeStunde& hs = d.halfHour(20, 0);
    EXPECT_NEAR(+hs.SekundenGemessen, 270, 2);
    const double expected =
        10.0 *
        std::log10((180.0 * std::pow(10.0, loud / 10.0) + 90.0 * std::pow(10.0, quiet / 10.0)) / 270.0);
    EXPECT_NEAR(dbOf(hs.Leq[0]), expected, 0.05);
    EXPECT_NEAR(dbOf(hs.Lmax[0]), loud, 0.1);
    // Both runs in the event log, the first one's first.
    const qsizetype a = d.tag.eventLog.indexOf(QStringLiteral("teil1.wav"));
    const qsizetype b = d.tag.eventLog.indexOf(QStringLiteral("teil2.wav"));
    EXPECT_GE(a, 0);
    EXPECT_GT(b, a);

    // The CSV from the merged day, in time order.
    const QList<QStringList> rows = csvRows(csvFile());
    ASSERT_EQ(rows.size(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(rows[i][0], QStringLiteral("03.05.2024  20:0%1:00").arg(i));
}

// Split in the middle of a minute: the two parts of 20:03 are one minute, with the energy of both.
TEST_F(AnalyseFaults, FilesSplitInsideAMinuteJoinThatMinute)
{
    const QString first = recording(QStringLiteral("teil1.wav"), 200, 0.1);   // 20:00:00 .. 20:03:20
    const QString second = recording(QStringLiteral("teil2.wav"), 100, 0.01); // 20:03:20 .. 20:05:00
    ASSERT_TRUE(runAnalysis(options(first, 20, 0, 0)).ok);
    const AnalyseErgebnis e = runAnalysis(options(second, 20, 3, 20));
    ASSERT_TRUE(e.ok) << e.errorMessage.toStdString();
    Day d;
    ASSERT_TRUE(d.read(dayFile()));
    const double loud = sineLevel(0.1, 100.0), quiet = sineLevel(0.01, 100.0);
    const TMwMinute m = d.minute(20, 3);
    EXPECT_EQ(+m.SekundenGemessen, 60);
    const double joined =
        10.0 * std::log10((20.0 * std::pow(10.0, loud / 10.0) + 40.0 * std::pow(10.0, quiet / 10.0)) / 60.0);
    EXPECT_NEAR(dbOf(m.Kanalwerte[0].Leq), joined, 0.2);
    EXPECT_NEAR(dbOf(m.Kanalwerte[0].Lmax), loud, 0.1);
    EXPECT_NEAR(dbOf(d.minute(20, 4).Kanalwerte[0].Leq), quiet, 0.05);
    EXPECT_EQ(csvRows(csvFile()).size(), 5);
}

// A recording that overlaps minutes already measured: without --replace nothing is written and the first
// clashing minute is named; with it the minutes analysed take their place and the rest stays.
struct ClashCase
{
    const char* name;
    bool replace;
};

class AnalyseClash : public AnalyseFaults, public ::testing::WithParamInterface<ClashCase>
{
};

TEST_P(AnalyseClash, MeasuredMinutesAreReplacedOnlyWhenAsked)
{
    const QString first = recording(QStringLiteral("erste.wav"), 180, 0.1);   // 20:00:00 .. 20:03:00
    const QString second = recording(QStringLiteral("zweite.wav"), 60, 0.01); // 20:01:30 .. 20:02:30
    ASSERT_TRUE(runAnalysis(options(first, 20, 0, 0)).ok);
    const QByteArray dayBefore = digest(dayFile()), csvBefore = digest(csvFile());

    AnalysisOptions o = options(second, 20, 1, 30);
    o.replace = GetParam().replace;
    const AnalyseErgebnis e = runAnalysis(o);
    if (!GetParam().replace) {
        EXPECT_FALSE(e.ok);
        EXPECT_TRUE(e.errorMessage.contains(QStringLiteral("2024-05-03 20:01")))
            << e.errorMessage.toStdString();
        EXPECT_TRUE(e.errorMessage.contains(QStringLiteral("--replace"))) << e.errorMessage.toStdString();
        EXPECT_NEAR(e.clashMinute, EncodeDateTime(2024, 5, 3, 20, 1, 0, 0), 1.0 / 86400);
        EXPECT_EQ(digest(dayFile()), dayBefore);
        EXPECT_EQ(digest(csvFile()), csvBefore);
        EXPECT_EQ(QDir(out()).entryList(QDir::Files).size(), 2);
        return;
    }
    ASSERT_TRUE(e.ok) << e.errorMessage.toStdString();
    Day d;
    ASSERT_TRUE(d.read(dayFile()));
    EXPECT_NEAR(dbOf(d.minute(20, 0).Kanalwerte[0].Leq), sineLevel(0.1, 100.0), 0.05); // kept
    EXPECT_NEAR(+d.minute(20, 1).SekundenGemessen, 30, 1);                             // replaced
    EXPECT_NEAR(dbOf(d.minute(20, 1).Kanalwerte[0].Leq), sineLevel(0.01, 100.0), 0.05);
    EXPECT_NEAR(dbOf(d.minute(20, 2).Kanalwerte[0].Leq), sineLevel(0.01, 100.0), 0.05);
    EXPECT_EQ(csvRows(csvFile()).size(), 3);
}

INSTANTIATE_TEST_SUITE_P(Runs, AnalyseClash,
                         ::testing::Values(ClashCase{"WithoutReplace", false},
                                           ClashCase{"WithReplace", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Even with --replace, a minute of which the run measured nothing (bad samples only) leaves a measured one.
TEST_F(AnalyseFaults, MinuteWithoutMeasurementReplacesNothing)
{
    const QString first = recording(QStringLiteral("erste.wav"), 120, 0.1); // 20:00:00 .. 20:02:00
    const QString second = recording(
        QStringLiteral("zweite.wav"), 120, 0.01, SF_FORMAT_WAV | SF_FORMAT_FLOAT, [](qint64 n, double a) {
            return n < 60 * Rate ? std::numeric_limits<double>::quiet_NaN() : sine(n, a);
        }); // 20:01:00 .. 20:03:00, its first minute not numbers
    ASSERT_TRUE(runAnalysis(options(first, 20, 0, 0)).ok);
    AnalysisOptions o = options(second, 20, 1, 0);
    o.replace = true;
    const AnalyseErgebnis e = runAnalysis(o);
    ASSERT_TRUE(e.ok) << e.errorMessage.toStdString();
    Day d;
    ASSERT_TRUE(d.read(dayFile()));
    EXPECT_EQ(+d.minute(20, 1).SekundenGemessen, 60);
    EXPECT_NEAR(dbOf(d.minute(20, 1).Kanalwerte[0].Leq), sineLevel(0.1, 100.0), 0.05);
    EXPECT_NEAR(dbOf(d.minute(20, 2).Kanalwerte[0].Leq), sineLevel(0.01, 100.0), 0.05);
}

// The program: a clash ends with exit code 2 and the minute on stderr; --replace is taken.
TEST_F(AnalyseFaults, ProgramStopsAtAClashAndReplacesWhenAsked)
{
    const QString first = recording(QStringLiteral("erste.wav"), 120, 0.1);
    ASSERT_TRUE(runAnalysis(options(first, 20, 0, 0)).ok);
    const QStringList args = {first,   "--start", "2024-05-03 20:00:00", "--mode", "T", "--weighting",
                              "--out", out()};
    for (const bool replace : {false, true}) {
        QProcess p;
        p.start(QStringLiteral(PEGRIX_ANALYSE_EXE), replace ? args + QStringList{"--replace"} : args);
        ASSERT_TRUE(p.waitForFinished(120000));
        const QString err = QString::fromLocal8Bit(p.readAllStandardError());
        EXPECT_EQ(p.exitCode(), replace ? 0 : 2) << err.toStdString();
        EXPECT_EQ(err.contains(QStringLiteral("20:00")), !replace) << err.toStdString();
        EXPECT_EQ(err.contains(QStringLiteral("wrote")), replace) << err.toStdString();
    }
}

// --- samples that are not numbers, samples beyond full scale --------------------------------------------

struct BadSampleCase
{
    const char* name;
    double value;   // the sample at 30 s
    bool notNumber; // counted as missing
};

class AnalyseBadSample : public AnalyseFaults, public ::testing::WithParamInterface<BadSampleCase>
{
};

// 3 min of a sine in a float file with one bad sample at 20:00:30.
TEST_P(AnalyseBadSample, SpoilsNoMoreThanItsTick)
{
    const BadSampleCase& c = GetParam();
    const QString file =
        recording(QStringLiteral("float.wav"), 180, 0.1, SF_FORMAT_WAV | SF_FORMAT_FLOAT,
                  [&c](qint64 n, double a) { return n == 30 * Rate ? c.value : sine(n, a); });
    const AnalyseErgebnis e = runAnalysis(options(file, 20, 0, 0));
    ASSERT_TRUE(e.ok) << e.errorMessage.toStdString();
    EXPECT_EQ(e.nonFiniteSamples, c.notNumber ? 1 : 0);
    EXPECT_EQ(e.analysisWarnings.size(), c.notNumber ? 1 : 0);
    if (c.notNumber) {
        EXPECT_TRUE(e.analysisWarnings.value(0).contains(QStringLiteral("1 samples that are not numbers")))
            << e.analysisWarnings.value(0).toStdString();
    }

    Day d;
    ASSERT_TRUE(d.read(dayFile()));
    const double level = sineLevel(0.1, 100.0);
    const double peak = 100.0 + 20.0 * std::log10(0.1);
    for (int mm = 0; mm < 3; ++mm) {
        const TMwMinute m = d.minute(20, mm);
        for (int ch = 0; ch < 2; ++ch) {
            // The minute of the bad sample: a tick's worth less (not a number) or one sample at full scale.
            EXPECT_NEAR(dbOf(m.Kanalwerte[ch].Leq), level, 0.05) << mm << " channel " << ch;
            if (mm == 0 && !c.notNumber) {
                EXPECT_EQ(dbOf(m.Kanalwerte[ch].Lpeak), 100.0) << "clipping reads as full scale";
            } else {
                EXPECT_NEAR(dbOf(m.Kanalwerte[ch].Lpeak), peak, 0.5) << mm << " channel " << ch;
            }
            EXPECT_LT(dbOf(m.Kanalwerte[ch].Lmax), 100.0);
        }
        EXPECT_GE(+m.SekundenGemessen, mm == 0 && c.notNumber ? 59 : 60);
    }
    EXPECT_EQ(d.tag.eventLog.contains(QStringLiteral("keine Zahl")), c.notNumber)
        << d.tag.eventLog.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Samples, AnalyseBadSample,
    ::testing::Values(BadSampleCase{"NaN", std::numeric_limits<double>::quiet_NaN(), true},
                      BadSampleCase{"PlusInfinity", std::numeric_limits<double>::infinity(), true},
                      BadSampleCase{"MinusInfinity", -std::numeric_limits<double>::infinity(), true},
                      BadSampleCase{"HugeFinite", 3e38, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Nothing but bad samples: no minute was measured, which the run says instead of writing empty files.
TEST_F(AnalyseFaults, RecordingWithoutAMeasuredSecondWritesNothing)
{
    const QString file = recording(QStringLiteral("nan.wav"), 5, 0.1, SF_FORMAT_WAV | SF_FORMAT_FLOAT,
                                   [](qint64, double) { return std::numeric_limits<double>::quiet_NaN(); });
    const AnalyseErgebnis e = runAnalysis(options(file, 20, 0, 0));
    EXPECT_FALSE(e.ok);
    EXPECT_TRUE(e.errorMessage.contains(QStringLiteral("gives no minute"))) << e.errorMessage.toStdString();
    EXPECT_FALSE(QDir(out()).exists());
}

// --- recordings that end early -------------------------------------------------------------------------

struct CutStreamCase
{
    const char* name;
    int format;
    double keep; // share of the file's bytes left
};

class AnalyseCutStream : public AnalyseFaults, public ::testing::WithParamInterface<CutStreamCase>
{
};

// 3 min of noise and a tone, cut: what was read becomes day file and CSV, with the warning naming the time
// reached; the program ends with 0.
TEST_P(AnalyseCutStream, KeepsWhatWasRead)
{
    const CutStreamCase& c = GetParam();
    const QString file =
        recording(QStringLiteral("rec.") + QLatin1String(c.name), 180, 0.1, c.format, [](qint64 n, double a) {
            const uint32_t r = uint32_t(n) * 2654435761u;
            return sine(n, a) + 0.01 * (double(r >> 8) / double(1 << 24) - 0.5);
        });
    QByteArray bytes = readAll(file);
    bytes.truncate(qsizetype(double(bytes.size()) * c.keep));
    ASSERT_TRUE(writeAll(file, bytes));

    const QStringList args = {file,    "--start",     "2024-05-03 20:00:00", "--mode",
                              "T",     "--weighting", "--fullscale",         "100",
                              "--out", out()};
    QProcess p;
    p.start(QStringLiteral(PEGRIX_ANALYSE_EXE), args);
    ASSERT_TRUE(p.waitForFinished(120000));
    const QString err = QString::fromLocal8Bit(p.readAllStandardError());
    EXPECT_EQ(p.exitCode(), 0) << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("cut short"))) << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("wrote"))) << err.toStdString();

    // The time reached, as the warning gives it, is what the day holds.
    const QList<QStringList> rows = csvRows(csvFile());
    ASSERT_FALSE(rows.isEmpty());
    int seconds = 0;
    for (const QStringList& r : rows)
        seconds += r.value(1).toInt();
    const double expected = 180.0 * c.keep;
    EXPECT_NEAR(seconds, expected, 0.1 * expected) << err.toStdString();
    const QRegularExpressionMatch held =
        QRegularExpression(QStringLiteral("holds (\\d+):(\\d\\d):(\\d\\d)")).match(err);
    ASSERT_TRUE(held.hasMatch()) << err.toStdString();
    const int reached =
        held.captured(1).toInt() * 3600 + held.captured(2).toInt() * 60 + held.captured(3).toInt();
    EXPECT_NEAR(seconds, reached, 2) << err.toStdString();
    for (const QStringList& r : rows)
        EXPECT_NEAR(r.value(2).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(), sineLevel(0.1, 100.0),
                    0.1);
    Day d;
    ASSERT_TRUE(d.read(dayFile()));
    EXPECT_TRUE(d.tag.eventLog.contains(QStringLiteral("Aufnahme unvollständig")))
        << d.tag.eventLog.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Formats, AnalyseCutStream,
                         ::testing::Values(CutStreamCase{"flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 0.5},
                                           CutStreamCase{"rf64", SF_FORMAT_RF64 | SF_FORMAT_PCM_16,
                                                         2.0 / 3.0}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- the calibrator recording -----------------------------------------------------------------------------

TEST_F(AnalyseFaults, MissingCalibratorRecordingIsNamedAsTheCalibrator)
{
    const QString file = recording(QStringLiteral("rec.wav"), 5, 0.1);
    AnalysisOptions o = options(file, 20, 0, 0);
    o.calibrationRecording = dir.filePath(QStringLiteral("fehlt.wav"));
    o.calibratorLevel = 94.0;
    const AnalyseErgebnis e = runAnalysis(o);
    EXPECT_FALSE(e.ok);
    EXPECT_TRUE(e.errorMessage.contains(QStringLiteral("alibrator"))) << e.errorMessage.toStdString();
    EXPECT_TRUE(e.errorMessage.contains(QStringLiteral("fehlt.wav"))) << e.errorMessage.toStdString();
    EXPECT_FALSE(QDir(out()).exists());
}

} // namespace

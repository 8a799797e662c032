// The analysis of any recorder's file: formats and rates libsndfile reads, A and C weighting in software
// against a reference computation of this test's own, FLAC against WAV, full scale from a calibrator
// recording, and the refusals (in process and as the program's exit code).

#include "analysis/Analyse.h"
#include "SoundFileTestSupport.h"
#include "files/Dateiverwaltung.h"
#include "files/PlainMeasurementOwner.h"
#include "platform/FormatSettings.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

using namespace analysistest;

namespace {

// Used as 2π·f/rate to turn a frequency in hertz into a phase step per sample.
constexpr double Pi = std::numbers::pi;

// The day's record of a run: the minute starting at hh:mm (mode T, so half-hour hh*2 + mm/30).
struct Day
{
    // Holds the whole day file once read.
    PlainMeasurementOwner tag;
    // True only for OpenResult::ReadOk; any other status counts as a failed read, so callers
    // ASSERT on it before looking at values.
    bool read(const QString& path)
    {
        return TDateiverwaltung::DateiOeffnen(path, tag).status == OpenResult::ReadOk;
    }
    // Example: 20:01 gives half-hour 20·2 + 1/30 = 40 and minute 1 % 30 = 1 within it; 20:31 would
    // give half-hour 41, minute 1.
    TMwMinute minute(int hh, int mm)
    {
        return tag.valueSet.HalbeStunde(hh * 2 + mm / 30).Minuten[mm % 30];
    }
};

// The minute's Leq word is read as hundredths of a dB, so 9699 becomes 96.99 dB; tolerances below
// are in dB.
double leqOf(const TMwMinute& m, int channel)
{
    const uint16_t v = m.Kanalwerte[channel].Leq;
    return v / 100.0;
}

// Fixes the day to 2024-05-03 in mode T, so every run lands in one day file; full scale and
// channel mode keep the AnalysisOptions defaults unless a test sets them.
AnalysisOptions options(const QString& recording, const QString& out, int hh, int mm, int ss)
{
    AnalysisOptions o;
    o.aufnahme = recording;
    o.start = EncodeDateTime(2024, 5, 3, hh, mm, ss, 0);
    o.modus = QStringLiteral("T");
    o.ausgabe = out;
    return o;
}

class AnalyseFormats : public ::testing::Test
{
protected:
    // German regional format for the test's lifetime; the expected texts such as "130,00 dB"
    // depend on its decimal comma.
    ScopedFormatSettings fs{RegionalFormat::german()};
    // Each test gets a fresh folder for recordings and output, removed afterwards, so "nothing
    // written" can be checked with QDir::exists.
    QTemporaryDir dir;
};

// --- formats and rates, the interface's pre-weighted channels ------------------------------------------

struct FormatCase
{
    const char* name;
    int format;
    int rate;
    int channels;
    // Allowed deviation of each channel's Leq from the expected level.
    double tolerance; // dB; lossy formats get more
};

class AnalyseFormatTable : public AnalyseFormats, public ::testing::WithParamInterface<FormatCase>
{
};

// A 1 kHz sine at -20 dB and a 250 Hz sine at -12 dB re full scale (amplitude; levels 3.01 dB lower) on
// channels 0 and 1, 12 s from 20:00:50: the minute 20:00 holds 10 s of them.
TEST_P(AnalyseFormatTable, ReadsTheFormatAndGivesTheLevels)
{
    const FormatCase& c = GetParam();
    const QString file = dir.filePath(QStringLiteral("rec.dat"));
    // Amplitudes 0.1 and about 0.2512; as sines their RMS is 3.01 dB below, which is why the
    // expected levels subtract 3.0103.
    const double a0 = std::pow(10.0, -20.0 / 20.0), a1 = std::pow(10.0, -12.0 / 20.0);
    // Channel 0 carries the 1 kHz tone, channel 1 the 250 Hz tone; a third channel (the RF64 case)
    // holds a constant 0.5 that the two expected levels must ignore.
    ASSERT_TRUE(writeSoundFile(file, qint64(12) * c.rate, c.channels, c.rate, c.format, [&](qint64 n, int ch) {
        const double t = double(n) / c.rate;
        return ch == 0 ? a0 * std::sin(2 * Pi * 1000 * t) : ch == 1 ? a1 * std::sin(2 * Pi * 250 * t) : 0.5;
    }));
    // Starting at 20:00:50, 10 of the 12 s fall into minute 20:00 and the last 2 s into 20:01.
    AnalysisOptions o = options(file, dir.filePath(QStringLiteral("aus")), 20, 0, 50);
    // Full scale 120 dB: channel 0 should read 120 − 20 − 3.01 = 96.99 dB, channel 1 120 − 12 −
    // 3.01 = 104.99 dB.
    o.fullScale = 120.0;
    int userMessages = 0;
    // The progress callback must report the file's own rate and total frame count and never more
    // done than total; the test expects 12 calls for 12 s.
    const AnalyseErgebnis e = runAnalysis(o, [&](qint64 erledigt, qint64 gesamt, int rate) {
        ++userMessages;
        EXPECT_EQ(rate, c.rate);
        EXPECT_EQ(gesamt, qint64(12) * c.rate);
        EXPECT_LE(erledigt, gesamt);
    });
    ASSERT_TRUE(e.ok) << e.errorMessage.toStdString();
    // 12 s at ten ticks a second gives 120, whatever the rate, including 11025 Hz, which is not a
    // multiple of ten samples per millisecond.
    EXPECT_EQ(e.ticks, 120); // a tick is a tenth of a second, also at 11025 Hz
    EXPECT_EQ(userMessages, 12);
    EXPECT_EQ(e.samplerate, c.rate);
    Day d;
    ASSERT_TRUE(d.read(e.dayFiles.value(0)));
    const TMwMinute m = d.minute(20, 0);
    EXPECT_NEAR(+m.SekundenGemessen, 10, 1); // the first second counts from the engine's first tick
    EXPECT_NEAR(leqOf(m, 0), 120.0 - 20.0 - 3.0103, c.tolerance);
    EXPECT_NEAR(leqOf(m, 1), 120.0 - 12.0 - 3.0103, c.tolerance);
    // The day says what it was made from.
    EXPECT_TRUE(d.tag.eventLog.contains(QStringLiteral("A- und C-Bewertung vom Messinterface")))
        << d.tag.eventLog.toStdString();
    // The rate is written into the event log, e.g. "48000 Hz".
    EXPECT_TRUE(d.tag.eventLog.contains(QStringLiteral("%1 Hz").arg(c.rate)));
}

// All lossless cases must hit the level within 0.02 dB; only Ogg Vorbis, being lossy, is allowed
// 0.3 dB.
INSTANTIATE_TEST_SUITE_P(
    Formats, AnalyseFormatTable,
    ::testing::Values(FormatCase{"Wav24bit48k", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 48000, 2, 0.02},
                      FormatCase{"WavFloat96k", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 96000, 2, 0.02},
                      FormatCase{"Flac16bit48k", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 48000, 2, 0.02},
                      FormatCase{"Aiff24bit44k", SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 44100, 2, 0.02},
                      FormatCase{"W64Int32At22k", SF_FORMAT_W64 | SF_FORMAT_PCM_32, 22050, 2, 0.02},
                      FormatCase{"Rf64FloatThreeChannels", SF_FORMAT_RF64 | SF_FORMAT_FLOAT, 44100, 3, 0.02},
                      FormatCase{"Wav16bit11k", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 11025, 2, 0.02},
                      FormatCase{"Wav16bit8k", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 2, 0.02},
                      FormatCase{"WavDouble192k", SF_FORMAT_WAV | SF_FORMAT_DOUBLE, 192000, 2, 0.02},
                      FormatCase{"OggVorbis48k", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 48000, 2, 0.3}),
    [](const auto& info) { return std::string(info.param.name); });

// --- weighting in software, end to end -----------------------------------------------------------------

// The test's own reference: the analogue weightings' magnitude from the standard's closed form (pole
// frequencies as the standard rounds them), relative to 1 kHz.
double referenceGain(bool aWeighting, double f)
{
    // The weighting's amplitude response up to a constant: for A hi·f⁴ over the pole factors, for
    // C hi·f² over two of them.
    const auto r = [aWeighting](double f) {
        const double f2 = f * f;
        // 12194 Hz is the upper pole frequency, shared by A and C.
        const double hi = 12194.0 * 12194.0;
        if (aWeighting)
            return hi * f2 * f2 /
                   ((f2 + 20.6 * 20.6) * std::sqrt((f2 + 107.7 * 107.7) * (f2 + 737.9 * 737.9)) * (f2 + hi));
        // The C weighting uses only the 20.6 Hz and 12194 Hz poles.
        return hi * f2 / ((f2 + 20.6 * 20.6) * (f2 + hi));
    };
    // Dividing by the value at 1 kHz makes the gain exactly 1 there, so a 1 kHz tone reads the
    // same on both channels; the result is an amplitude ratio, taken as 20·lg or squared by the
    // callers.
    return r(f) / r(1000.0);
}

struct Component
{
    // With integer hertz each component's phase returns to its start after every whole second.
    double hz;   // whole hertz: every component completes whole cycles in every whole second
    double amp;  // re full scale
    double phase;
};

// Pink multisine: 60 components spaced evenly on a log scale from 20 Hz to 20 kHz (equal energy per
// octave = equal amplitude), random phases, -25 dB re full scale in all.
std::vector<Component> pinkNoise()
{
    std::vector<Component> c;
    uint32_t rng = 4711;
    const int n = 60;
    // Each component's power is amp²/2, so n components total n·amp²/2 = 10^(−2.5), i.e. −25 dB re
    // full scale.
    const double amp = std::sqrt(2.0 * std::pow(10.0, -25.0 / 10.0) / n);
    double last = 0;
    for (int k = 0; k < n; ++k) {
        // 20·1000^(k/59) runs from 20 Hz at k = 0 to 20000 Hz at k = 59, rounded to whole hertz.
        double hz = std::round(20.0 * std::pow(1000.0, double(k) / (n - 1)));
        // Rounding can bring neighbouring low frequencies together; stepping one hertz above the
        // previous keeps all 60 frequencies strictly rising and distinct.
        if (hz <= last)
            hz = last + 1;
        last = hz;
        // Linear congruential step from the fixed seed 4711, so every call yields the same phases
        // and the reference sees the same components as the generated signal.
        rng = rng * 1664525u + 1013904223u;
        // Phase in [0, 2π) from the 32-bit state divided by 2^32.
        c.push_back({hz, amp, 2 * Pi * double(rng) / 4294967296.0});
    }
    return c;
}

// Tones at known levels: 1 kHz at -20 dB, 100 Hz at -14 dB, 10 kHz at -30 dB (amplitudes re full scale).
std::vector<Component> tones()
{
    // Phases are fixed arbitrary values; the levels do not depend on them because the frequencies
    // differ.
    return {{1000, std::pow(10.0, -20.0 / 20), 0.3}, {100, std::pow(10.0, -14.0 / 20), 1.1},
            {10000, std::pow(10.0, -30.0 / 20), 2.0}};
}

// Sum of each weighted sine's power, amp²/2 · gain², as a level above full scale; e.g. a single 1
// kHz component of amplitude 0.1 gives 0.005, i.e. fullScale − 23.01 dB.
double referenceLevel(const std::vector<Component>& c, bool aWeighting, double fullScale)
{
    double e = 0;
    for (const Component& k : c) {
        const double g = referenceGain(aWeighting, k.hz);
        e += k.amp * k.amp / 2 * g * g;
    }
    return fullScale + 10 * std::log10(e);
}

// Sum of components by rotating phasors (one complex multiplication a component and sample).
class Multisine
{
public:
    // Each component starts as a phasor amp·e^(i·phase) and advances by a unit rotation of
    // 2π·hz/rate per sample.
    Multisine(const std::vector<Component>& c, int rate)
    {
        for (const Component& k : c) {
            m_z.push_back(std::polar(k.amp, k.phase));
            m_step.push_back(std::polar(1.0, 2 * Pi * k.hz / rate));
        }
    }
    // Returns the imaginary parts, amp·sin(phase + 2π·hz·n/rate), then rotates every phasor one
    // sample on, so each call is the next sample.
    double next()
    {
        double s = 0;
        for (size_t i = 0; i < m_z.size(); ++i) {
            s += m_z[i].imag();
            m_z[i] *= m_step[i];
        }
        return s;
    }

private:
    // m_z holds the current phasors, m_step the per-sample rotations, index for index.
    std::vector<std::complex<double>> m_z, m_step;
};

// 48 kHz, 24 bit, mono from 20:00:58: 2 s of pink noise, the minute 20:01 pink noise, the minute 20:02
// the tones; analysed with --weighting (full scale 130 dB) as WAV and as FLAC of the same samples.
TEST_F(AnalyseFormats, WeightingGivesTheReferenceLevelsAndFlacTheSameFiles)
{
    const int rate = 48000;
    // Tones begin 62 s after 20:00:58, i.e. at 20:02:00; 122 s end at 20:03:00, so minutes 20:01
    // and 20:02 are whole.
    const qint64 tonesStart = 62 * rate, frames = 122 * qint64(rate);
    Multisine pink(pinkNoise(), rate), tone(tones(), rate);
    // The generators keep state and only go forward, so the samples are computed once and both
    // files are written from the same buffer.
    std::vector<double> samples(static_cast<size_t>(frames));
    for (qint64 i = 0; i < frames; ++i)
        samples[size_t(i)] = i < tonesStart ? pink.next() : tone.next();
    const auto frame = [&](qint64 n, double* out) { out[0] = samples[size_t(n)]; };
    const QString wav = dir.filePath(QStringLiteral("mikrofon.wav"));
    const QString flac = dir.filePath(QStringLiteral("mikrofon.flac"));
    ASSERT_TRUE(writeSoundFileFrames(wav, frames, 1, rate, SF_FORMAT_WAV | SF_FORMAT_PCM_24, frame));
    ASSERT_TRUE(writeSoundFileFrames(flac, frames, 1, rate, SF_FORMAT_FLAC | SF_FORMAT_PCM_24, frame));

    AnalysisOptions o;
    QString errorMessage;
    // Parsed from a command line, so this run goes through the same options path as the program.
    ASSERT_TRUE(parseAnalysisArguments({wav, "--start", "2024-05-03 20:00:58", "--mode", "T", "--weighting",
                                       "--fullscale", "130", "--out", dir.filePath(QStringLiteral("wav"))},
                                      o, errorMessage))
        << errorMessage.toStdString();
    const AnalyseErgebnis e = runAnalysis(o);
    ASSERT_TRUE(e.ok) << e.errorMessage.toStdString();
    Day d;
    ASSERT_TRUE(d.read(e.dayFiles.value(0)));

    const TMwMinute pinkMinute = d.minute(20, 1), toneMinute = d.minute(20, 2);
    EXPECT_EQ(+pinkMinute.SekundenGemessen, 60);
    EXPECT_EQ(+toneMinute.SekundenGemessen, 60);
    // Channel 0 is the A-weighted one, channel 1 the C-weighted one, as the reference calls below
    // assume.
    EXPECT_EQ(+pinkMinute.Kanalwerte[0].Filter, 'A');
    EXPECT_EQ(+pinkMinute.Kanalwerte[1].Filter, 'C');
    const double pinkA = referenceLevel(pinkNoise(), true, 130), pinkC = referenceLevel(pinkNoise(), false, 130);
    const double toneA = referenceLevel(tones(), true, 130), toneC = referenceLevel(tones(), false, 130);
    EXPECT_NEAR(leqOf(pinkMinute, 0), pinkA, 0.05);
    EXPECT_NEAR(leqOf(pinkMinute, 1), pinkC, 0.05);
    EXPECT_NEAR(leqOf(toneMinute, 0), toneA, 0.05);
    EXPECT_NEAR(leqOf(toneMinute, 1), toneC, 0.05);
    // The weighting made a difference the reference sees (the check above is not trivially met).
    EXPECT_GT(std::abs(pinkA - pinkC), 1.0);
    EXPECT_GT(std::abs(toneA - toneC), 5.0);

    // The day names input, weighting and full scale.
    EXPECT_TRUE(d.tag.eventLog.contains(
        QStringLiteral("Aufnahme mikrofon.wav (48000 Hz, 24 Bit, 1 Kanal), A- und C-Bewertung in Software aus "
                       "Kanal 0")))
        << d.tag.eventLog.toStdString();
    // Full scale stated on the command line is logged as "angegeben", with the German decimal
    // comma.
    EXPECT_TRUE(d.tag.eventLog.contains(QStringLiteral("Vollaussteuerung 130,00 dB (angegeben)")));
    const QString deviceList = d.tag.report[ProtocolField::Messgeraete];
    EXPECT_TRUE(deviceList.contains(QStringLiteral("A- und C-Bewertung in Software aus Kanal 0")))
        << deviceList.toStdString();
    EXPECT_TRUE(deviceList.contains(QStringLiteral("Vollaussteuerung 130,00 dB")));

    // FLAC of the same samples: the same values, CSV byte for byte.
    o.aufnahme = flac;
    o.ausgabe = dir.filePath(QStringLiteral("flac"));
    const AnalyseErgebnis f = runAnalysis(o);
    ASSERT_TRUE(f.ok) << f.errorMessage.toStdString();
    ASSERT_EQ(f.dayFiles.size(), e.dayFiles.size());
    Day g;
    ASSERT_TRUE(g.read(f.dayFiles.value(0)));
    // The raw bytes of the values block must match, not just levels within a tolerance.
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(&g.tag.valueSet.Werte), sizeof g.tag.valueSet.Werte),
              QByteArray(reinterpret_cast<const char*>(&d.tag.valueSet.Werte), sizeof d.tag.valueSet.Werte));
    EXPECT_EQ(readAll(f.csvFiles.value(0)), readAll(e.csvFiles.value(0)));
    EXPECT_EQ(g.tag.docs.FIniMom.GetAsString(), d.tag.docs.FIniMom.GetAsString());
    // The event logs may differ only by the recording's file name.
    EXPECT_EQ(g.tag.eventLog, QString(d.tag.eventLog).replace(QStringLiteral("mikrofon.wav"),
                                                                  QStringLiteral("mikrofon.flac")));
}

// The input channel chosen is the one weighted; the other channels do not matter.
TEST_F(AnalyseFormats, WeightingTakesTheChosenInputChannel)
{
    const int rate = 44100;
    const QString file = dir.filePath(QStringLiteral("vier.wav"));
    // Channel 2 is the only sine; the other three are ±0.9 squares switching every 7 samples, loud
    // enough to spoil the levels if they leaked in.
    ASSERT_TRUE(writeSoundFile(file, 12 * rate, 4, rate, SF_FORMAT_WAV | SF_FORMAT_FLOAT, [&](qint64 n, int ch) {
        // Channel 2: 100 Hz at -10 dB; the others loud noise-like squares.
        return ch == 2 ? std::pow(10.0, -10.0 / 20) * std::sin(2 * Pi * 100 * double(n) / rate)
                       : ((n / 7) % 2 ? 0.9 : -0.9);
    }));
    AnalysisOptions o = options(file, dir.filePath(QStringLiteral("aus")), 20, 0, 50);
    o.channels = ChannelMode::SoftwareWeighting;
    // Channels count from 0, so this is the third of four.
    o.inputChannel = 2;
    o.fullScale = 110;
    const AnalyseErgebnis e = runAnalysis(o);
    ASSERT_TRUE(e.ok) << e.errorMessage.toStdString();
    Day d;
    ASSERT_TRUE(d.read(e.dayFiles.value(0)));
    const TMwMinute m = d.minute(20, 0);
    // 100 Hz at −10 dB amplitude under full scale 110 reads 96.99 dB flat, plus the A gain at 100
    // Hz in dB; the C line below adds the C gain instead.
    EXPECT_NEAR(leqOf(m, 0), 110 - 10 - 3.0103 + 20 * std::log10(referenceGain(true, 100)), 0.05);
    EXPECT_NEAR(leqOf(m, 1), 110 - 10 - 3.0103 + 20 * std::log10(referenceGain(false, 100)), 0.05);
}

// --- calibrator recordings -----------------------------------------------------------------------------

struct CalibrationCase
{
    const char* name;
    bool weighting;
};

class AnalyseCalibration : public AnalyseFormats, public ::testing::WithParamInterface<CalibrationCase>
{
};

// A 94 dB calibrator recorded at -26 dB re full scale (1 kHz sine) sets full scale so that the same sine
// in the recording measures 94.0 dB.
TEST_P(AnalyseCalibration, CalibratorRecordingSetsFullScale)
{
    const bool weighting = GetParam().weighting;
    // Software weighting is tried on a mono file, interface channels on a stereo one.
    const int rate = 48000, channels = weighting ? 1 : 2;
    // The √2 makes the sine's RMS exactly −26 dB re full scale, so a 94 dB calibrator gives full
    // scale 94 + 26 = 120 dB.
    const double amp = std::pow(10.0, -26.0 / 20) * std::sqrt(2.0);
    const auto sine = [&](qint64 n, int) { return amp * std::sin(2 * Pi * 1000 * double(n) / rate); };
    const QString cal = dir.filePath(QStringLiteral("kalibrator.wav"));
    const QString rec = dir.filePath(QStringLiteral("abend.wav"));
    // 8 s of calibrator, above the 6.5 s minimum the TooShort case runs into.
    ASSERT_TRUE(writeSoundFile(cal, 8 * rate, channels, rate, SF_FORMAT_WAV | SF_FORMAT_PCM_24, sine));
    // The recording holds the same sine, so once calibrated it must read the calibrator's level.
    ASSERT_TRUE(writeSoundFile(rec, 12 * rate, channels, rate, SF_FORMAT_WAV | SF_FORMAT_PCM_24, sine));
    AnalysisOptions o;
    QString errorMessage;
    QStringList args = {rec, "--start", "2024-05-03 20:00:50", "--mode", "T", "--calibrate", cal,
                        "--calibrator", "94", "--out", dir.filePath(QStringLiteral("aus"))};
    if (weighting)
        args << "--weighting";
    ASSERT_TRUE(parseAnalysisArguments(args, o, errorMessage)) << errorMessage.toStdString();
    const AnalyseErgebnis e = runAnalysis(o);
    ASSERT_TRUE(e.ok) << e.errorMessage.toStdString();
    EXPECT_NEAR(e.fullScale[0], 94.0 + 26.0, 0.01);
    EXPECT_NEAR(e.fullScale[1], 94.0 + 26.0, 0.01);
    EXPECT_TRUE(e.activeCalibration.contains(cal)) << e.activeCalibration.toStdString();
    Day d;
    ASSERT_TRUE(d.read(e.dayFiles.value(0)));
    const TMwMinute m = d.minute(20, 0);
    EXPECT_NEAR(leqOf(m, 0), 94.0, 0.015);
    EXPECT_NEAR(leqOf(m, 1), 94.0, 0.015);
    EXPECT_TRUE(d.tag.eventLog.contains(QStringLiteral("(Kalibrator 94,00 dB, 1000 Hz: kalibrator.wav)")))
        << d.tag.eventLog.toStdString();
    EXPECT_TRUE(d.tag.report[ProtocolField::Messgeraete].contains(QStringLiteral("Kalibrator 94,00 dB")));
    // The calibration section records channel 0 as calibrated.
    EXPECT_TRUE(d.tag.docs.FIniKaliKori.ReadBoolJN(QStringLiteral("Kanal 0"), QStringLiteral("Kalibriert"), false));
}

// A 250 Hz calibrator at 114 dB: the flat level is 114 dB, so the A channel reads 114 dB plus A at 250 Hz
// and the C channel 114 dB plus C at 250 Hz.
TEST_F(AnalyseFormats, CalibratorAtAnotherFrequencyIsWeightedAsTheChainWeightsIt)
{
    const int rate = 44100;
    // RMS −20 dB re full scale, so the flat full scale comes out at 114 + 20 = 134 dB.
    const double amp = std::pow(10.0, -20.0 / 20) * std::sqrt(2.0);
    const auto sine = [&](qint64 n, int) { return amp * std::sin(2 * Pi * 250 * double(n) / rate); };
    const QString cal = dir.filePath(QStringLiteral("pistonphon.flac"));
    const QString rec = dir.filePath(QStringLiteral("abend.flac"));
    ASSERT_TRUE(writeSoundFile(cal, 7 * rate, 1, rate, SF_FORMAT_FLAC | SF_FORMAT_PCM_24, sine));
    ASSERT_TRUE(writeSoundFile(rec, 12 * rate, 1, rate, SF_FORMAT_FLAC | SF_FORMAT_PCM_24, sine));
    AnalysisOptions o = options(rec, dir.filePath(QStringLiteral("aus")), 20, 0, 50);
    o.channels = ChannelMode::SoftwareWeighting;
    o.calibrationRecording = cal;
    o.calibratorLevel = 114;
    // Without this the calibrator would be taken as 1000 Hz, the default checked in AreTakenOver.
    o.calibratorFrequency = 250;
    const AnalyseErgebnis e = runAnalysis(o);
    ASSERT_TRUE(e.ok) << e.errorMessage.toStdString();
    // Full scale is flat; the weighting only appears in the channels' levels below.
    EXPECT_NEAR(e.fullScale[0], 134.0, 0.01);
    Day d;
    ASSERT_TRUE(d.read(e.dayFiles.value(0)));
    const TMwMinute m = d.minute(20, 0);
    // Measuring the same 250 Hz tone, channel 0 reads 114 dB plus the A gain at 250 Hz, channel 1
    // 114 dB plus the C gain.
    EXPECT_NEAR(leqOf(m, 0), 114.0 + 20 * std::log10(referenceGain(true, 250)), 0.015);
    EXPECT_NEAR(leqOf(m, 1), 114.0 + 20 * std::log10(referenceGain(false, 250)), 0.015);
    EXPECT_TRUE(d.tag.eventLog.contains(QStringLiteral("(Kalibrator 114,00 dB, 250 Hz: pistonphon.flac)")))
        << d.tag.eventLog.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Modes, AnalyseCalibration,
                         ::testing::Values(CalibrationCase{"InterfaceChannels", false},
                                           CalibrationCase{"SoftwareWeighting", true}),
                         [](const auto& info) { return std::string(info.param.name); });

struct BadCalibrator
{
    const char* name;
    double seconds;
    // The calibrator's sample at index n for the given rate.
    std::function<double(qint64 n, int rate)> signal;
    // A fragment the error message must contain.
    const char* says;
};

class AnalyseCalibratorRefused : public AnalyseFormats, public ::testing::WithParamInterface<BadCalibrator>
{
};

TEST_P(AnalyseCalibratorRefused, WithTheReasonAndNothingWritten)
{
    const BadCalibrator& c = GetParam();
    const int rate = 48000;
    const QString cal = dir.filePath(QStringLiteral("kalibrator.wav"));
    const QString rec = dir.filePath(QStringLiteral("abend.wav"));
    ASSERT_TRUE(writeSoundFile(cal, qint64(c.seconds * rate), 1, rate, SF_FORMAT_WAV | SF_FORMAT_PCM_24,
                               [&](qint64 n, int) { return c.signal(n, rate); }));
    // The recording itself is 2 s of a constant and is never analysed, since the calibrator is
    // refused first.
    ASSERT_TRUE(writeSoundFile(rec, 2 * rate, 1, rate, SF_FORMAT_WAV | SF_FORMAT_PCM_24,
                               [](qint64, int) { return 0.01; }));
    AnalysisOptions o = options(rec, dir.filePath(QStringLiteral("aus")), 20, 0, 0);
    o.channels = ChannelMode::SoftwareWeighting;
    o.calibrationRecording = cal;
    o.calibratorLevel = 94;
    const AnalyseErgebnis e = runAnalysis(o);
    EXPECT_FALSE(e.ok);
    EXPECT_TRUE(e.errorMessage.contains(cal)) << e.errorMessage.toStdString();
    EXPECT_TRUE(e.errorMessage.contains(QLatin1String(c.says))) << e.errorMessage.toStdString();
    // A refused calibrator must leave the output folder uncreated.
    EXPECT_FALSE(QDir(o.ausgabe).exists());
}

// A stateless integer hash of the sample index, so any frame is reproducible on its own.
double noise(qint64 n)
{
    uint32_t x = uint32_t(n) * 2654435761u;
    x ^= x >> 13;
    x *= 1274126177u;
    x ^= x >> 16;
    // x/2^32 lies in [0, 1); shifted and scaled the value lies in [−0.1, 0.1).
    return (double(x) / 4294967296.0 - 0.5) * 0.2;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AnalyseCalibratorRefused,
    ::testing::Values(
        BadCalibrator{"Noise", 8, [](qint64 n, int) { return noise(n); }, "not a tone near 1000 Hz"},
        BadCalibrator{"ToneAt500Hz", 8,
                      [](qint64 n, int rate) { return 0.1 * std::sin(2 * Pi * 500 * double(n) / rate); },
                      "not a tone near 1000 Hz"},
        BadCalibrator{"LevelJumpsEveryHalfSecond", 8,
                      [](qint64 n, int rate) {
                          // n/(rate/2) counts half seconds, so the amplitude alternates 0.1 and
                          // 0.05 (about 6 dB) every 0.5 s.
                          const double a = (n / (rate / 2)) % 2 ? 0.1 : 0.05;
                          return a * std::sin(2 * Pi * 1000 * double(n) / rate);
                      },
                      "not steady"},
        BadCalibrator{"Clipped", 8,
                      [](qint64 n, int rate) {
                          // Amplitude 2 clamped to ±1 gives a sine with flattened tops.
                          return std::clamp(2.0 * std::sin(2 * Pi * 1000 * double(n) / rate), -1.0, 1.0);
                      },
                      "clipped"},
        BadCalibrator{"TooShort", 3,
                      [](qint64 n, int rate) { return 0.1 * std::sin(2 * Pi * 1000 * double(n) / rate); },
                      "at least 6.5 s"}),
    [](const auto& info) { return std::string(info.param.name); });

// A recorder's WAV cut off (24 bit, 48 kHz): analysed as far as it goes, its lengths at its own rate.
TEST_F(AnalyseFormats, CutOffRecorderFileRunsWithWhatIsThereAndSaysSo)
{
    const int rate = 48000;
    const QString wav = dir.filePath(QStringLiteral("abgebrochen.wav"));
    ASSERT_TRUE(writeSoundFile(wav, 10 * rate, 1, rate, SF_FORMAT_WAV | SF_FORMAT_PCM_24,
                               [](qint64 n, int) { return noise(n); }));
    QByteArray bytes = readAll(wav);
    // Looks for the data chunk id past the 12-byte RIFF/WAVE header.
    const qsizetype data = bytes.indexOf("data", 12);
    ASSERT_GT(data, 0);
    // 8 bytes of chunk id and size, then 4 s × 48000 frames × 3 bytes (24-bit mono) = 576000 bytes
    // of samples; the header still announces 10 s.
    bytes.truncate(data + 8 + 4 * rate * 3); // 4 s of 10 s left
    ASSERT_TRUE(writeAll(wav, bytes));
    AnalysisOptions o = options(wav, dir.filePath(QStringLiteral("aus")), 20, 0, 0);
    o.channels = ChannelMode::SoftwareWeighting;
    const AnalyseErgebnis e = runAnalysis(o);
    ASSERT_TRUE(e.ok) << e.errorMessage.toStdString();
    // Only the 4 s present are analysed: 40 ticks.
    EXPECT_EQ(e.ticks, 40);
    ASSERT_EQ(e.analysisWarnings.size(), 1);
    // 480000 frames is 10 s at 48 kHz as the header announces; 192000 below is the 4 s actually
    // there.
    EXPECT_TRUE(e.analysisWarnings[0].contains(QStringLiteral("announces 0:00:10 (480000 frames)")))
        << e.analysisWarnings[0].toStdString();
    EXPECT_TRUE(e.analysisWarnings[0].contains(QStringLiteral("holds 0:00:04 (192000 frames)")));
}

// --- the command line ----------------------------------------------------------------------------------

struct ArgCase
{
    const char* name;
    QStringList args;
    bool ok;
};

class AnalyseNewArguments : public ::testing::TestWithParam<ArgCase>
{
};

TEST_P(AnalyseNewArguments, AcceptOnlyConsistentChoices)
{
    const ArgCase& c = GetParam();
    AnalysisOptions o;
    QString errorMessage;
    // Every case starts from a valid minimal command line, so only the added arguments decide the
    // outcome.
    QStringList args = {"a.wav", "--start", "2024-05-03 19:30:00", "--out", "x"};
    args << c.args;
    EXPECT_EQ(parseAnalysisArguments(args, o, errorMessage), c.ok) << errorMessage.toStdString();
    // An error message is set exactly when the arguments are refused.
    EXPECT_EQ(errorMessage.isEmpty(), c.ok);
}

// Per case: --input-channel needs --weighting, --weighting excludes --channels, --calibrate needs
// --calibrator and excludes --fullscale; calibrator 100 dB and frequency 5 Hz are refused while 94
// and 114 dB and 250 Hz pass.
INSTANTIATE_TEST_SUITE_P(
    Cases, AnalyseNewArguments,
    ::testing::Values(ArgCase{"ChannelsAC", {"--channels", "AC"}, true},
                      ArgCase{"ChannelsOther", {"--channels", "AB"}, false},
                      ArgCase{"Weighting", {"--weighting"}, true},
                      ArgCase{"WeightingWithInputChannel", {"--weighting", "--input-channel", "3"}, true},
                      ArgCase{"InputChannelWithoutWeighting", {"--input-channel", "1"}, false},
                      ArgCase{"InputChannelNegative", {"--weighting", "--input-channel", "-1"}, false},
                      ArgCase{"WeightingAndChannels", {"--weighting", "--channels", "AC"}, false},
                      ArgCase{"Calibrate", {"--calibrate", "k.wav", "--calibrator", "114"}, true},
                      ArgCase{"CalibrateWithFrequency",
                              {"--calibrate", "k.wav", "--calibrator", "94", "--calibrator-frequency", "250"},
                              true},
                      ArgCase{"CalibrateWithoutLevel", {"--calibrate", "k.wav"}, false},
                      ArgCase{"CalibratorOddLevel", {"--calibrate", "k.wav", "--calibrator", "100"}, false},
                      ArgCase{"CalibratorWithoutRecording", {"--calibrator", "94"}, false},
                      ArgCase{"CalibrateAndFullScale",
                              {"--calibrate", "k.wav", "--calibrator", "94", "--fullscale", "130"}, false},
                      ArgCase{"FrequencyOutOfRange",
                              {"--calibrate", "k.wav", "--calibrator", "94", "--calibrator-frequency", "5"},
                              false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AnalyseNewArgumentsValues, AreTakenOver)
{
    AnalysisOptions o;
    QString errorMessage;
    // --calibrator-frequency is also accepted in the "=value" form.
    ASSERT_TRUE(parseAnalysisArguments({"r.flac", "--start", "2024-05-03 19:30:00", "--out", "x", "--weighting",
                                       "--input-channel", "2", "--calibrate", "k.wav", "--calibrator", "114",
                                       "--calibrator-frequency=250"},
                                      o, errorMessage))
        << errorMessage.toStdString();
    EXPECT_EQ(o.channels, ChannelMode::SoftwareWeighting);
    EXPECT_EQ(o.inputChannel, 2);
    EXPECT_EQ(o.calibrationRecording, QStringLiteral("k.wav"));
    EXPECT_EQ(o.calibratorLevel, 114.0);
    EXPECT_EQ(o.calibratorFrequency, 250.0);
    // A second parse with only the required arguments shows the defaults: interface A and C
    // channels, a 1000 Hz calibrator, no calibration recording.
    AnalysisOptions d;
    ASSERT_TRUE(parseAnalysisArguments({"r.wav", "--start", "2024-05-03 19:30:00", "--out", "x"}, d, errorMessage));
    EXPECT_EQ(d.channels, ChannelMode::InterfaceAC);
    EXPECT_EQ(d.calibratorFrequency, 1000.0);
    EXPECT_TRUE(d.calibrationRecording.isEmpty());
}

// --- the program: bad input is exit code 2 with a message, and nothing is written ----------------------

struct ProgramCase
{
    const char* name;
    int channels;
    int rate;
    // Otherwise a 16-bit WAV of noise with this many frames; 0 makes an empty one.
    qint64 frames; // -1: not a sound file at all
    QStringList extra;
    const char* says;
};

class AnalyseProgramRefuses : public AnalyseFormats, public ::testing::WithParamInterface<ProgramCase>
{
};

TEST_P(AnalyseProgramRefuses, ExitCode2AndNothingWritten)
{
    const ProgramCase& c = GetParam();
    const QString file = dir.filePath(QStringLiteral("eingang.wav"));
    // For −1 the file starts like a RIFF/WAVE header but holds no valid format chunk.
    if (c.frames < 0)
        ASSERT_TRUE(writeAll(file, "RIFF....WAVEfmt nothing more"));
    else
        ASSERT_TRUE(writeSoundFile(file, c.frames, c.channels, c.rate, SF_FORMAT_WAV | SF_FORMAT_PCM_16,
                                   [&](qint64 n, int) { return noise(n); }));
    const QString out = dir.filePath(QStringLiteral("aus"));
    QStringList args = {file, "--start", "2024-05-03 21:00:00", "--out", out};
    // DIR becomes the temporary folder, so the NoiseAsCalibrator case can name the input as its
    // own calibrator.
    for (QString a : c.extra)
        args << a.replace(QStringLiteral("DIR"), dir.path());
    QProcess p;
    p.start(QStringLiteral(PEGRIX_ANALYSE_EXE), args);
    ASSERT_TRUE(p.waitForFinished(120000));
    const QString err = QString::fromLocal8Bit(p.readAllStandardError());
    // The program must end on its own with code 2, not crash; and the output folder must not exist
    // afterwards.
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 2) << err.toStdString();
    EXPECT_TRUE(err.contains(QLatin1String(c.says))) << err.toStdString();
    EXPECT_FALSE(QDir(out).exists());
}

// ChannelMissing has two channels, numbered 0 and 1, so channel 2 does not exist; Rate4k is
// refused with its rate named in the message.
INSTANTIATE_TEST_SUITE_P(
    Cases, AnalyseProgramRefuses,
    ::testing::Values(ProgramCase{"Unreadable", 1, 48000, -1, {}, "eingang.wav"},
                      ProgramCase{"ZeroLength", 1, 48000, 0, {"--weighting"}, "holds no samples"},
                      ProgramCase{"ChannelMissing", 2, 48000, 4800, {"--weighting", "--input-channel", "2"},
                                  "input channel 2 does not exist"},
                      ProgramCase{"Rate4k", 1, 4000, 4000, {"--weighting"}, "4000 Hz"},
                      ProgramCase{"NoiseAsCalibrator", 1, 48000, 48000 * 8,
                                  {"--weighting", "--calibrate", "DIR/eingang.wav", "--calibrator", "94"},
                                  "not a tone near 1000 Hz"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace

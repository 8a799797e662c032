// The measuring interface's own recordings (two pre-weighted channels, 44.1 kHz, 16 bit) keep their exact
// results: the day files and CSV exports of a generated recording are compared byte for byte with what
// the analysis wrote for the same recording before it learnt other formats and software weighting.
//
// The expected digests were taken from that earlier analysis (see the table for the one change since). If the
// measurement file or CSV format is changed on purpose, take them again from a run of the analysis of that
// change (the test prints the new digests) - never to absorb a change of the measured values.

#include "analysis/Analyse.h"
#include "platform/FormatSettings.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <string>
#include <vector>

namespace {

// Integer-only test signal (no libm, so every machine writes the same samples): channel 0 is pseudo-random
// noise whose amplitude steps every 0.7 s, channel 1 a triangle wave of varying period plus a little noise.
int16_t legacySample(qint64 frame, int channel, uint32_t& rng)
{
    rng = rng * 1664525u + 1013904223u;
    const int32_t noise = int32_t(rng >> 16) - 32768; // -32768 .. 32767
    if (channel == 0) {
        const int32_t step = int32_t((frame / 30870) % 13); // 0.7 s steps
        const int32_t amp = 200 + step * step * 150;        // 200 .. 21800
        return int16_t(noise * amp / 32768);
    }
    const qint64 period = 40 + (frame / 44100) % 60;
    const qint64 phase = frame % period;
    const int32_t tri = int32_t((phase < period / 2 ? phase : period - phase) * 2 * 12000 / period) - 6000;
    return int16_t(tri + noise / 64);
}

bool writeLegacyRecording(const QString& path, qint64 frames)
{
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
    if (!f)
        return false;
    uint32_t rng = 12345u;
    std::vector<int16_t> buf(size_t(2 * 4410));
    for (qint64 start = 0; start < frames; start += 4410) {
        const qint64 n = std::min<qint64>(4410, frames - start);
        for (qint64 i = 0; i < n; ++i)
            for (int c = 0; c < 2; ++c)
                buf[size_t(i * 2 + c)] = legacySample(start + i, c, rng);
        if (sf_writef_short(f, buf.data(), n) != n) {
            sf_close(f);
            return false;
        }
    }
    return sf_close(f) == 0;
}

QByteArray sha256(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex();
}

struct LegacyCase
{
    const char* name;
    double seconds; // length of the recording from 11:59:20
    // Day files and CSVs of the day before and after the boundary.
    const char* digest[4];
};

class AnalyseLegacy : public ::testing::TestWithParam<LegacyCase>
{
};

TEST_P(AnalyseLegacy, InterfaceRecordingGivesTheSameDayFilesAsBefore)
{
    const LegacyCase& c = GetParam();
    ScopedFormatSettings fs{RegionalFormat::german()};
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString wav = dir.filePath(QStringLiteral("kx6.wav"));
    ASSERT_TRUE(writeLegacyRecording(wav, qint64(c.seconds * 44100)));

    AnalysisOptions o;
    o.aufnahme = wav;
    o.start = EncodeDateTime(2024, 5, 3, 11, 59, 20, 0);
    o.modus = QStringLiteral("N");
    o.fullScale = 127.35;
    o.ausgabe = dir.filePath(QStringLiteral("aus"));
    const AnalyseErgebnis e = runAnalysis(o);
    ASSERT_TRUE(e.ok) << e.errorMessage.toStdString();
    ASSERT_EQ(e.dayFiles.size(), 2);
    ASSERT_EQ(e.csvFiles.size(), 2);
    const QString files[] = {e.dayFiles[0], e.dayFiles[1], e.csvFiles[0], e.csvFiles[1]};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(sha256(files[i]).toStdString(), std::string(c.digest[i]))
            << QFileInfo(files[i]).fileName().toStdString();
}

// Both sides of the day boundary in mode N, the first minute cut.
// - Ending on a minute (2 min 40 s): every file exactly as the analysis always wrote it.
// - Ending inside a minute (2 min 30.3 s, a short last block): the day before the boundary as always; the
//   day after it also holds the minute still running at the end (12:01, 50 measured seconds), which the
//   analysis once dropped - its CSV differs from the earlier one by exactly that row.
// A given full scale is no calibration: the minutes carry "Kal" = 0 (no "k" in the CSV). The digests were
// taken again for that alone; with "Kal" forced to 1 every file equals the one listed before byte for byte.
INSTANTIATE_TEST_SUITE_P(
    Recordings, AnalyseLegacy,
    ::testing::Values(LegacyCase{"EndsOnAMinute",
                                 160.0,
                                 {"1e9b811c0cd7fad57a8bfa5ec0a0e636f9765802f22fd939a689f0c8fc287d96",
                                  "73ea2e4ca05f944537cada3f0bf082c132aed985001a65a9f1cd77e634a9eaf7",
                                  "8f58e2765193af4b3545880f32e7b36f81972b079113d64f9ea92172e49cf6e8",
                                  "07bf1a6097cf0223e1a8e4572e397ffd79361d745404abaddac9442e938a497c"}},
                      LegacyCase{"EndsInsideAMinute",
                                 150.3,
                                 {"1e9b811c0cd7fad57a8bfa5ec0a0e636f9765802f22fd939a689f0c8fc287d96",
                                  "18ec36d0a8eb4ee3d140cad883c8277ab9bfa76b9a624a07080575245dcc2744",
                                  "8f58e2765193af4b3545880f32e7b36f81972b079113d64f9ea92172e49cf6e8",
                                  "2f8bba51d42a4d45984c86e39751f816e872c2d002f91a3f56d01e8d425061e6"}}),
    [](const ::testing::TestParamInfo<LegacyCase>& i) { return std::string(i.param.name); });

} // namespace

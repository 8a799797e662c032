// The measuring interface's own recordings (two pre-weighted channels, 44.1 kHz, 16 bit) keep their exact
// results: the day files and CSV exports of a generated recording are compared byte for byte with what
// the analysis wrote for the same recording before it learnt other formats and software weighting.
//
// The expected digests were taken from that earlier analysis. If the measurement file or CSV format is
// changed on purpose, take them again from a run of the analysis of that change (the test prints the new
// digests) - never to absorb a change of the measured values.

#include "files/Analyse.h"
#include "platform/FormatSettings.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sndfile.h>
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

TEST(AnalyseLegacy, InterfaceRecordingGivesTheSameDayFilesAsBefore)
{
    ScopedFormatSettings fs{RegionalFormat::german()};
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString wav = dir.filePath(QStringLiteral("kx6.wav"));
    // 2 min 30.3 s from 11:59:20 in mode N: both sides of the day boundary, minutes cut at both ends and a
    // short last block.
    ASSERT_TRUE(writeLegacyRecording(wav, qint64(150.3 * 44100)));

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

    struct Expected
    {
        QString file;
        QByteArray digest;
    };
    const Expected expected[] = {
        {e.dayFiles[0], QByteArrayLiteral("14403d1232770b8dd957c976e5ca540783b6442407b0e75811a405e9c9fe0640")},
        {e.dayFiles[1], QByteArrayLiteral("4301ba6950045f1821574c3f5071b62f23b6148161f23e7425b0a37453ec958b")},
        {e.csvFiles[0], QByteArrayLiteral("cb30ff95b477fed2809c7b5907d014efbc2c04d595934a47f5c622ee3af93751")},
        {e.csvFiles[1], QByteArrayLiteral("ed4607f5170f2d97ace4e2986bef828cfab0a5c823d6b2e0114b3192d75fe03f")},
    };
    for (const Expected& x : expected)
        EXPECT_EQ(sha256(x.file).toStdString(), x.digest.toStdString())
            << QFileInfo(x.file).fileName().toStdString();
}

} // namespace

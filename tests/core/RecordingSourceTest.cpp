// The recording source: a two-channel 16-bit file feeding the sound card's accumulator. Fixture files are
// written with libsndfile into a temporary folder.

#include "core/RecordingSource.h"
#include "core/Soundkarte.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <array>

#include <sndfile.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

namespace {

// Writes interleaved samples; returns false if libsndfile refuses.
bool writeFile(const QString& path, int format, int channels, int rate, const std::vector<int16_t>& samples)
{
    // Value-initialised, so every field not set below starts at zero.
    SF_INFO info{};
    info.channels = channels;
    info.samplerate = rate;
    info.format = format;
    SNDFILE* f = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
    if (f == nullptr)
        return false;
    // A frame holds one sample per channel, so 8820 interleaved samples at two channels give 4410
    // frames.
    const sf_count_t frames = static_cast<sf_count_t>(samples.size()) / channels;
    // This succeeds only if libsndfile took every frame. The file is closed either way, so it is
    // complete on disk before a RecordingSource opens it.
    const bool ok = sf_writef_short(f, samples.data(), frames) == frames;
    sf_close(f);
    return ok;
}

// Frames with channel 0 = a, channel 1 = b.
std::vector<int16_t> frames(size_t n, int16_t a, int16_t b)
{
    std::vector<int16_t> out;
    // Each frame takes two samples, so 2 * n entries are reserved up front.
    out.reserve(2 * n);
    for (size_t i = 0; i < n; ++i) {
        out.push_back(a);
        out.push_back(b);
    }
    return out;
}

void append(std::vector<int16_t>& to, const std::vector<int16_t>& more)
{
    // Appends another block, so blocks of different content follow each other in one file.
    to.insert(to.end(), more.begin(), more.end());
}

double levelOf(double q, float ffs)
{
    // Turns a square or mean square q of raw sample values into the card's level scale: decibels
    // of q, minus the ffs the tests take from the card's FFS(). For the -32768 block below, q is
    // 32768 squared, 1073741824.
    return 10.0 * std::log10(q) - static_cast<double>(ffs);
}

// A WAV container with 16-bit integer samples, the format the two-argument open() accepts.
constexpr int Wav16 = SF_FORMAT_WAV | SF_FORMAT_PCM_16;

} // namespace

class RecordingSourceTest : public ::testing::Test
{
protected:
    // An ASSERT in SetUp ends the test before its body runs, so no test writes into a folder that
    // could not be created.
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    // Every fixture file lives in the temporary folder, which QTemporaryDir removes together with
    // the fixture.
    QString path(const char* name) const { return m_dir.filePath(QString::fromLatin1(name)); }

    QTemporaryDir m_dir;
};

TEST_F(RecordingSourceTest, FeedsTicksOfAKnownRecording)
{
    // 100 ms full scale on A and silence on C, 100 ms the other way round, then 2000 frames of -32768.
    std::vector<int16_t> s = frames(4410, 32767, 0);
    // Together the blocks give 4410 + 4410 + 2000 = 10820 frames, the count checked after opening.
    append(s, frames(4410, 0, 32767));
    append(s, frames(2000, -32768, -32768));
    ASSERT_TRUE(writeFile(path("rec.wav"), Wav16, 2, 44100, s));

    RecordingSource src;
    QString error;
    ASSERT_TRUE(src.open(path("rec.wav"), &error)) << error.toStdString();
    EXPECT_TRUE(src.isOpen());
    EXPECT_EQ(src.frameCount(), 10820);
    EXPECT_EQ(src.position(), 0);

    TSoundkarte karte;
    const float ffs = karte.FFS();

    // feed returns the frames it handed to the card; at 44100 Hz a tenth of a second is 4410
    // frames.
    EXPECT_EQ(src.feed(karte, 4410), 4410);
    // DoTimer is true when frames arrived since the last tick, and it turns them into the levels
    // that GetWerte returns.
    ASSERT_TRUE(karte.DoTimer());
    EXPECT_NEAR(karte.GetWerte().MomF[0], 0.0, 1e-5);
    EXPECT_NEAR(karte.GetWerte().Peak[0], 0.0, 1e-5);
    // The silent channel reads -126.753, which is its peak reading of -90.3087 less 10 *
    // log10(4410) = 36.444 for the 4410 frames the mean is taken over.
    EXPECT_NEAR(karte.GetWerte().MomF[1], -126.753, 1e-3);
    EXPECT_NEAR(karte.GetWerte().Peak[1], -90.3087, 1e-4);

    // The second 100 ms swap the channels, so the readings swap with them.
    EXPECT_EQ(src.feed(karte, 4410), 4410);
    ASSERT_TRUE(karte.DoTimer());
    EXPECT_NEAR(karte.GetWerte().MomF[0], -126.753, 1e-3);
    EXPECT_NEAR(karte.GetWerte().MomF[1], 0.0, 1e-5);

    // Only 2000 frames are left.
    EXPECT_EQ(src.feed(karte, 4410), 2000);
    // A short read means the end of the file, and the position stops at the frame count.
    EXPECT_TRUE(src.atEnd());
    EXPECT_EQ(src.position(), 10820);
    ASSERT_TRUE(karte.DoTimer());
    EXPECT_EQ(karte.framesLastTick(), 2000);
    // The peak of the -32768 block is its square, 1073741824, on the card's scale.
    EXPECT_NEAR(karte.GetWerte().Peak[0], levelOf(1073741824.0, ffs), 1e-5);

    // At the end nothing more comes and the tick keeps the values.
    EXPECT_EQ(src.feed(karte, 4410), 0);
    // With no frames since the last tick, DoTimer reports false.
    EXPECT_FALSE(karte.DoTimer());
    // Running out of data is not an error.
    EXPECT_TRUE(src.lastError().isEmpty()) << src.lastError().toStdString();
}

TEST_F(RecordingSourceTest, FeedingAFileEqualsFeedingItsSamples)
{
    std::vector<int16_t> s;
    // Channel 0 is a sine of amplitude 30000 with a period of 91 frames. Channel 1 steps by 7919
    // modulo 65536, shifted into the int16 range: frame 0 gives -32768 and frame 1 gives -24849.
    for (int i = 0; i < 9000; ++i) {
        s.push_back(static_cast<int16_t>(std::lround(30000.0 * std::sin(2.0 * std::numbers::pi * i / 91.0))));
        s.push_back(static_cast<int16_t>((i * 7919) % 65536 - 32768));
    }
    ASSERT_TRUE(writeFile(path("mix.wav"), Wav16, 2, 44100, s));

    RecordingSource src;
    ASSERT_TRUE(src.open(path("mix.wav"), nullptr));
    TSoundkarte fromFile, direct;
    src.feed(fromFile, 9000);
    // The same interleaved 16-bit buffer goes straight to the card, with no file in between.
    direct.AddFrames(s.data(), 9000);
    fromFile.DoTimer();
    direct.DoTimer();
    const TScWerte a = fromFile.GetWerte();
    const TScWerte b = direct.GetWerte();
    // The whole level record is compared byte for byte, so every field, not only MomF and Peak,
    // must be identical whichever way the frames arrived.
    EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
}

TEST_F(RecordingSourceTest, RewindStartsAgain)
{
    ASSERT_TRUE(writeFile(path("r.wav"), Wav16, 2, 44100, frames(1000, 100, 200)));
    RecordingSource src;
    ASSERT_TRUE(src.open(path("r.wav"), nullptr));
    TSoundkarte karte;
    // Asking for more than the file holds gives what is left: 1000 of the 5000 asked for.
    EXPECT_EQ(src.feed(karte, 5000), 1000);
    // rewind puts the position back to frame 0, so the same 1000 frames can be fed again.
    EXPECT_TRUE(src.rewind());
    EXPECT_EQ(src.position(), 0);
    EXPECT_EQ(src.feed(karte, 5000), 1000);
    karte.DoTimer();
    // No tick ran between the two feeds, so the card accumulated both passes: 1000 + 1000 = 2000
    // frames in one tick.
    EXPECT_EQ(karte.framesLastTick(), 2000);
}

TEST_F(RecordingSourceTest, OtherContainersWithTheSameSamplesAreAccepted)
{
    // AIFF keeps its 16-bit samples big-endian, so this checks that a container other than WAV
    // reads through to the same values.
    ASSERT_TRUE(
        writeFile(path("a.aiff"), SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 2, 44100, frames(4410, 32767, -32768)));
    RecordingSource src;
    QString error;
    ASSERT_TRUE(src.open(path("a.aiff"), &error)) << error.toStdString();
    TSoundkarte karte;
    EXPECT_EQ(src.feed(karte, 4410), 4410);
    karte.DoTimer();
    EXPECT_NEAR(karte.GetWerte().MomF[0], 0.0, 1e-5);
    // Channel 1 holds -32768, whose magnitude is one step above 32767, so its peak reads a hair
    // above 0 dB.
    EXPECT_NEAR(karte.GetWerte().Peak[1], 0.000268, 1e-6);
}

// Describes one file the source must refuse: its libsndfile format, channel count and rate, with a
// name used as the test's suffix.
struct RejectCase
{
    const char* name;
    int format;
    int channels;
    int rate;
    const char* reason; // part of the error text
};

// Lets gtest print a case by its name instead of dumping the struct's bytes.
void PrintTo(const RejectCase& c, std::ostream* os)
{
    *os << c.name;
}

// Combines the fixture's temporary folder with one RejectCase per instantiation.
class RecordingSourceRejects : public RecordingSourceTest, public ::testing::WithParamInterface<RejectCase>
{
};

TEST_P(RecordingSourceRejects, UnsuitableRecordingIsRefusedWithAReason)
{
    const RejectCase& tc = GetParam();
    // The file holds 441 frames, 10 ms at 44100 Hz, of the constant 1000 in every channel.
    std::vector<int16_t> s(static_cast<size_t>(441) * tc.channels, 1000);
    // The name has no extension, so open() must judge the file by its header and not by its name.
    ASSERT_TRUE(writeFile(path("bad"), tc.format, tc.channels, tc.rate, s));

    RecordingSource src;
    QString error;
    EXPECT_FALSE(src.open(path("bad"), &error));
    EXPECT_FALSE(src.isOpen());
    // The error must say what was wrong with the file and, on the next line, which file it was.
    EXPECT_TRUE(error.contains(QString::fromLatin1(tc.reason))) << error.toStdString();
    EXPECT_TRUE(error.contains(path("bad"))) << error.toStdString();

    TSoundkarte karte;
    // A refused source stays closed: feeding it gives nothing, and the card has no tick to take.
    EXPECT_EQ(src.feed(karte, 4410), 0);
    EXPECT_FALSE(karte.DoTimer());
}

// Mono and four channels fail on the count, 48000 Hz fails on the rate, and float, 24-bit and
// unsigned 8-bit samples fail on the sample type; each error names its value.
INSTANTIATE_TEST_SUITE_P(
    Formats, RecordingSourceRejects,
    ::testing::Values(RejectCase{"Mono", Wav16, 1, 44100, "1 channel(s); 2 are needed"},
                      RejectCase{"FourChannels", Wav16, 4, 44100, "4 channel(s); 2 are needed"},
                      RejectCase{"Rate48000", Wav16, 2, 48000, "48000 Hz; 44100 Hz is needed"},
                      RejectCase{"Float", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 44100, "not 16-bit integers"},
                      RejectCase{"Pcm24", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 2, 44100, "not 16-bit integers"},
                      RejectCase{"Pcm8", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 2, 44100, "not 16-bit integers"}),
    [](const ::testing::TestParamInfo<RejectCase>& info) { return std::string(info.param.name); });

TEST_F(RecordingSourceTest, MissingOrNonAudioFileIsRefused)
{
    RecordingSource src;
    QString error;
    // This path does not exist.
    EXPECT_FALSE(src.open(path("none.wav"), &error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("Cannot open recording"))) << error.toStdString();

    // A text file with a .wav name is also unreadable, and its error starts the same way as for a
    // missing file.
    QFile text(path("notes.wav"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("this is not a recording\n");
    text.close();
    error.clear();
    EXPECT_FALSE(src.open(path("notes.wav"), &error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("Cannot open recording"))) << error.toStdString();
    // The failed second open leaves the source closed.
    EXPECT_FALSE(src.isOpen());
}

TEST_F(RecordingSourceTest, TruncatedFileGivesTheDataThereIs)
{
    ASSERT_TRUE(writeFile(path("t.wav"), Wav16, 2, 44100, frames(4410, 1000, 1000)));
    // Cut the data chunk short; the header still announces 4410 frames.
    QFile f(path("t.wav"));
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    // Each frame is four bytes (two channels of 16 bits), so cutting 4000 bytes removes 1000
    // frames and 4410 - 1000 = 3410 remain.
    ASSERT_TRUE(f.resize(f.size() - 4 * 1000));
    f.close();

    RecordingSource src;
    QString error;
    ASSERT_TRUE(src.open(path("t.wav"), &error)) << error.toStdString();
    // libsndfile counts the frames that are really there.
    EXPECT_EQ(src.frameCount(), 3410);
    TSoundkarte karte;
    // Asking for a full tick after the cut yields only the 3410 frames that are there, with no
    // error.
    const qint64 got = src.feed(karte, 4410);
    EXPECT_EQ(got, 3410);
    EXPECT_TRUE(src.atEnd());
    karte.DoTimer();
    EXPECT_EQ(karte.framesLastTick(), 3410);
}

TEST_F(RecordingSourceTest, RealTimeFeedingFollowsTheClockAndEnds)
{
    // 300 ms of recording.
    ASSERT_TRUE(writeFile(path("rt.wav"), Wav16, 2, 44100, frames(13230, 32767, 0)));
    RecordingSource src;
    ASSERT_TRUE(src.open(path("rt.wav"), nullptr));
    TSoundkarte karte;
    // The spy is attached before starting, so a finished signal is not missed.
    QSignalSpy finished(&src, &RecordingSource::finished);

    QElapsedTimer t;
    t.start();
    // startRealTime feeds the card by the clock, and isPlaying stays true until finished arrives.
    ASSERT_TRUE(src.startRealTime(karte));
    EXPECT_TRUE(src.isPlaying());
    // wait spins the event loop for up to 10 s until finished is emitted.
    ASSERT_TRUE(finished.wait(10000));
    const qint64 elapsed = t.elapsed();
    EXPECT_FALSE(src.isPlaying());

    // Not faster than the recording itself, and everything arrived once.
    EXPECT_GE(elapsed, 295);
    EXPECT_EQ(src.position(), 13230);
    ASSERT_TRUE(karte.DoTimer());
    // No tick ran during playback, so one tick sees all 13230 frames exactly once.
    EXPECT_EQ(karte.framesLastTick(), 13230);
    EXPECT_NEAR(karte.GetWerte().MomF[0], 0.0, 1e-5);
}

TEST_F(RecordingSourceTest, RealTimeFeedingCanBeStopped)
{
    // The 441000 frames last 10 s, far longer than the test waits.
    ASSERT_TRUE(writeFile(path("long.wav"), Wav16, 2, 44100, frames(441000, 100, 100)));
    RecordingSource src;
    ASSERT_TRUE(src.open(path("long.wav"), nullptr));
    TSoundkarte karte;
    ASSERT_TRUE(src.startRealTime(karte));
    QSignalSpy finished(&src, &RecordingSource::finished);
    // After 150 ms the recording is still playing.
    EXPECT_FALSE(finished.wait(150));
    // Stopping freezes the position somewhere inside the recording.
    src.stopRealTime();
    const qint64 pos = src.position();
    EXPECT_GT(pos, 0);
    EXPECT_LT(pos, 441000);
    // A fresh spy checks that, after stopping, finished does not arrive late and the position does
    // not move.
    QSignalSpy again(&src, &RecordingSource::finished);
    EXPECT_FALSE(again.wait(100));
    EXPECT_EQ(src.position(), pos);

    RecordingSource closed;
    QString error;
    // A source that was never opened refuses to start and says why.
    EXPECT_FALSE(closed.startRealTime(karte, &error));
    EXPECT_FALSE(error.isEmpty());
}

// Ticks stay on the tenth of a second where the rate is no multiple of ten, also across the blocks the
// reader decodes at once: every tick has its frames, and the chain's channels are the file's channels.
TEST_F(RecordingSourceTest, TicksOfAnyRateHoldExactlyTheirFramesAcrossBlocks)
{
    for (int rate : {11025, 44100, 192000}) {
        // At 44100 Hz this comes to 1014307 frames.
        const size_t n = size_t(rate) * 23 + 7; // more than two blocks and a short last tick
        std::vector<int16_t> samples(2 * n);
        for (size_t i = 0; i < n; ++i) {
            // Channel 0 cycles through -10000..10010 with period 20011. Channel 1 runs through
            // -12000..11754 in steps of 3 with period 7919.
            samples[2 * i] = int16_t(int(i % 20011) - 10000);
            samples[2 * i + 1] = int16_t(int(i % 7919) * 3 - 12000);
        }
        const QString file = path("rate.wav");
        ASSERT_TRUE(writeFile(file, Wav16, 2, rate, samples));
        RecordingSource src;
        QString error;
        // This open() overload takes a channel mode and an input channel. With InterfaceAC the
        // chain's two channels are compared against the file's two channels below.
        ASSERT_TRUE(src.open(file, ChannelMode::InterfaceAC, 0, &error)) << error.toStdString();
        std::array<std::vector<double>, 2> chain;
        size_t at = 0;
        for (qint64 tick = 0;; ++tick) {
            // readTick fills the two chain vectors with one tick of samples and returns the frame
            // count, or 0 at the end.
            const qint64 got = src.readTick(chain);
            if (got == 0)
                break;
            // Each tick holds exactly framesOfTick(tick, rate) frames, except the last, which
            // holds only what is left.
            ASSERT_EQ(got, std::min<qint64>(RecordingSource::framesOfTick(tick, rate), qint64(n - at)))
                << rate << " Hz, tick " << tick;
            for (size_t i = 0; i < size_t(got); ++i) {
                // Exact equality holds because dividing a 16-bit integer by 32768, a power of two,
                // is exact in double: -32768 becomes -1.0 with no rounding.
                ASSERT_EQ(chain[0][i], samples[2 * (at + i)] / 32768.0) << rate << " Hz, frame " << at + i;
                ASSERT_EQ(chain[1][i], samples[2 * (at + i) + 1] / 32768.0)
                    << rate << " Hz, frame " << at + i;
            }
            at += size_t(got);
        }
        // Every one of the n frames was read, with none repeated or lost across block boundaries.
        EXPECT_EQ(at, n);
        EXPECT_TRUE(src.lastError().isEmpty());
        // No NaN or infinite sample came out of the conversion.
        EXPECT_EQ(src.nonFiniteSamples(), 0);
    }
}

// The lengths an RF64 (long recordings) announces come from its "ds64" chunk; a cut one shows as announcing
// more than it holds.
TEST_F(RecordingSourceTest, Rf64AnnouncesItsLengthFromTheDs64Chunk)
{
    const QString file = path("lang.rf64");
    // Three seconds of two 16-bit channels in an RF64 container.
    ASSERT_TRUE(writeFile(file, SF_FORMAT_RF64 | SF_FORMAT_PCM_16, 2, 44100, frames(44100 * 3, 100, -100)));
    // Read straight from the file before the cut: 132300 frames.
    EXPECT_EQ(RecordingSource::announcedWavFrames(file, 4), 44100 * 3);
    QFile f(file);
    // At 44100 * 4 bytes per second for two 16-bit channels, this cut leaves two of the three
    // announced seconds.
    ASSERT_TRUE(f.resize(f.size() - 44100 * 4)); // a second less
    RecordingSource src;
    QString error;
    ASSERT_TRUE(src.open(file, ChannelMode::InterfaceAC, 0, &error)) << error.toStdString();
    // The header still says 132300 frames, while frameCount reports only what libsndfile can read,
    // at most 88200.
    EXPECT_EQ(src.announcedFrameCount(), 44100 * 3);
    EXPECT_LE(src.frameCount(), 44100 * 2);
}

namespace {

// Describes one decoding case: the libsndfile container and sample format, the channel count, and
// which channel open() takes as input.
struct DecodeCase
{
    const char* name;
    int format;
    int channels;
    int inputChannel;
};

void PrintTo(const DecodeCase& c, std::ostream* os)
{
    *os << c.name;
}

class RecordingSourceDecodes : public RecordingSourceTest, public ::testing::WithParamInterface<DecodeCase>
{
};

} // namespace

// Integer samples are decoded from the file's bytes where the container keeps them little-endian, by
// libsndfile elsewhere: either way the input channel holds exactly the samples libsndfile's normalised
// reading gives, across blocks, with the most negative sample counted as clipping and the rest not.
TEST_P(RecordingSourceDecodes, InputChannelHoldsWhatLibsndfileReads)
{
    const DecodeCase& c = GetParam();
    constexpr int rate = 48000;
    // That is 2160123 frames at 48000 Hz.
    const size_t n = size_t(rate) * 45 + 123; // more than two blocks and a short last tick
    std::vector<int32_t> samples(n * size_t(c.channels));
    uint32_t rng = 17;
    for (size_t i = 0; i < samples.size(); ++i) {
        // A fixed-seed linear congruential generator, so the file is the same on every run.
        rng = rng * 1664525u + 1013904223u;
        // Dividing by 4 keeps the random samples within a quarter of full scale, so only the two
        // planted samples reach it.
        samples[i] = int32_t(rng) / 4;
    }
    // Full scale in the input channel: a clipped tick, and the most positive sample, which is not one.
    const size_t clipAt = size_t(rate) * 30 + 5, topAt = size_t(rate) * 31 + 5;
    // The interleaved index is frame times channels plus channel. The most negative int32 becomes
    // the format's most negative sample.
    samples[clipAt * size_t(c.channels) + size_t(c.inputChannel)] = std::numeric_limits<int32_t>::min();
    samples[topAt * size_t(c.channels) + size_t(c.inputChannel)] = std::numeric_limits<int32_t>::max();
    // The .snd extension does not match the container, so the format must come from the header.
    const QString file = path("decode.snd");
    {
        SF_INFO info{};
        info.channels = c.channels;
        info.samplerate = rate;
        info.format = c.format;
        SNDFILE* f = sf_open(QFile::encodeName(file).constData(), SFM_WRITE, &info);
        ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
        // sf_writef_int scales the int32 values down to the format's sample width.
        ASSERT_EQ(sf_writef_int(f, samples.data(), sf_count_t(n)), sf_count_t(n));
        sf_close(f);
    }
    std::vector<double> expected(n * size_t(c.channels));
    {
        SF_INFO info{};
        SNDFILE* f = sf_open(QFile::encodeName(file).constData(), SFM_READ, &info);
        ASSERT_NE(f, nullptr);
        // libsndfile's own normalised reading of the same file is the reference the source's
        // samples must match exactly.
        ASSERT_EQ(sf_readf_double(f, expected.data(), sf_count_t(n)), sf_count_t(n));
        sf_close(f);
    }
    RecordingSource src;
    QString error;
    ASSERT_TRUE(src.open(file, ChannelMode::SoftwareWeighting, c.inputChannel, &error))
        << error.toStdString();
    std::array<std::vector<double>, 2> chain;
    std::vector<double> flat;
    size_t at = 0;
    qint64 clippedTick = -1;
    for (qint64 tick = 0;; ++tick) {
        // Taking the count before each tick locates the one tick whose clipped count went up.
        const qint64 before = src.clippedTicks();
        // flat receives the input channel's samples for the tick, one per frame.
        const qint64 got = src.readTick(chain, &flat);
        if (got == 0)
            break;
        if (src.clippedTicks() != before)
            clippedTick = tick;
        ASSERT_EQ(flat.size(), size_t(got));
        for (size_t i = 0; i < size_t(got); ++i)
            ASSERT_EQ(flat[i], expected[(at + i) * size_t(c.channels) + size_t(c.inputChannel)])
                << c.name << ", frame " << at + i;
        at += size_t(got);
    }
    EXPECT_EQ(at, n);
    EXPECT_TRUE(src.lastError().isEmpty());
    // Only the most negative sample counts as clipping; the tick holding the most positive one
    // does not.
    EXPECT_EQ(src.clippedTicks(), 1);
    // With rate / 10 = 4800 frames per tick, frame 1440005 falls in tick 1440005 / 4800 = 300.
    EXPECT_EQ(clippedTick, qint64(clipAt / (rate / 10)));
}

// The cases cover 16-, 24- and 32-bit samples, one to three channels and input channels 0, 1 and
// 2, across WAV, WAVEX, RF64, W64, AIFF and FLAC.
INSTANTIATE_TEST_SUITE_P(
    Formats, RecordingSourceDecodes,
    ::testing::Values(DecodeCase{"Wav16Mono", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 0},
                      DecodeCase{"Wav24Mono", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 1, 0},
                      DecodeCase{"Wav32Stereo", SF_FORMAT_WAV | SF_FORMAT_PCM_32, 2, 1},
                      DecodeCase{"Wav24ThreeChannels", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 3, 2},
                      DecodeCase{"WavexPcm24", SF_FORMAT_WAVEX | SF_FORMAT_PCM_24, 2, 0},
                      DecodeCase{"Rf64Pcm24", SF_FORMAT_RF64 | SF_FORMAT_PCM_24, 1, 0},
                      DecodeCase{"W64Pcm16", SF_FORMAT_W64 | SF_FORMAT_PCM_16, 2, 1},
                      DecodeCase{"AiffPcm24BigEndian", SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 1, 0},
                      DecodeCase{"FlacPcm24", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 1, 0}),
    [](const ::testing::TestParamInfo<DecodeCase>& info) { return std::string(info.param.name); });

// With software weighting a tick's levels come from the filters' own loop and the weighted samples are
// produced only when read: levels read with feedTick are those of the samples readTick gives, and a
// source switching from feedTick to readTick in the middle of a block gives the same samples as one that
// read them all along.
TEST_F(RecordingSourceTest, WeightedLevelsAndSamplesAgreeHoweverTheyAreRead)
{
    constexpr int rate = 48000;
    // That is 2160000 + 14400 = 2174400 frames, exactly 453 ticks of 4800.
    const size_t n = size_t(rate) * 45 + 4800 * 3; // more than two blocks, whole ticks
    std::vector<int32_t> samples(n);
    uint32_t rng = 23;
    for (size_t i = 0; i < n; ++i) {
        rng = rng * 1664525u + 1013904223u;
        // Each 4800-frame tick is quiet at 0.02, except every fifth tick from tick 2 onward (2, 7,
        // 12 and so on), which is loud at 0.5.
        const double loud = (i / 4800) % 5 == 2 ? 0.5 : 0.02;
        // Half-scale noise plus an 80 Hz sine of amplitude 1e9, both scaled by the tick's
        // loudness; at 0.5 the sum peaks near 1.04e9, inside the int32 range.
        samples[i] = int32_t(loud * (double(int32_t(rng)) * 0.5 +
                                     1e9 * std::sin(2 * std::numbers::pi * 80 * double(i) / rate)));
    }
    const QString file = path("weighted.wav");
    {
        SF_INFO info{};
        info.channels = 1;
        info.samplerate = rate;
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_24;
        SNDFILE* f = sf_open(QFile::encodeName(file).constData(), SFM_WRITE, &info);
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(sf_writef_int(f, samples.data(), sf_count_t(n)), sf_count_t(n));
        sf_close(f);
    }
    // Two independent sources read the same file: reader always reads, while feeder feeds first
    // and reads later.
    RecordingSource reader, feeder;
    QString error;
    ASSERT_TRUE(reader.open(file, ChannelMode::SoftwareWeighting, 0, &error)) << error.toStdString();
    ASSERT_TRUE(feeder.open(file, ChannelMode::SoftwareWeighting, 0, &error)) << error.toStdString();
    constexpr qint64 switchAt = 250; // ticks fed before reading: half-way through the second block
    std::array<std::vector<double>, 2> chain, fed;
    qint64 ticks = 0;
    for (;; ++ticks) {
        const qint64 got = reader.readTick(chain);
        if (got == 0)
            break;
        if (ticks < switchAt) {
            // feedTick puts one tick into the feeder's own levels, and it must cover as many
            // frames as the reader's tick.
            ASSERT_EQ(feeder.feedTick(), got);
            ASSERT_TRUE(feeder.DoTimer());
            const TScWerte w = feeder.GetWerte();
            for (int c = 0; c < 2; ++c) {
                // These are the mean square and largest square of the reader's weighted samples
                // for this channel.
                double sum = 0.0, most = 0.0;
                for (double v : chain[size_t(c)]) {
                    sum += v * v;
                    most = std::max(most, v * v);
                }
                // MomF is 10 * log10 of the mean square and Peak is 10 * log10 of the largest
                // square, in dB of the normalised samples, within 1e-4 dB.
                ASSERT_NEAR(w.MomF[c], 10.0 * std::log10(sum / double(got)), 1e-4) << "tick " << ticks;
                ASSERT_NEAR(w.Peak[c], 10.0 * std::log10(most), 1e-4) << "tick " << ticks;
            }
        } else {
            // After the switch, the feeder's samples must equal the reader's exactly, although it
            // produced no samples during its first 250 ticks.
            ASSERT_EQ(feeder.readTick(fed), got);
            ASSERT_EQ(fed[0], chain[0]) << "tick " << ticks;
            ASSERT_EQ(fed[1], chain[1]) << "tick " << ticks;
        }
    }
    // The file yields 453 ticks, none of them short.
    EXPECT_EQ(ticks, qint64(n / 4800));
    EXPECT_TRUE(feeder.atEnd());
}

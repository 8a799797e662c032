// The sound card's accumulator and tick, fed through AddFrames exactly as the capture callback feeds it.

#include "common/ScopedEnv.h"
#include "core/Soundkarte.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtGlobal>

#include <portaudio.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

namespace {

// Level the tick must compute for a mean square (or largest square) `q`, using the card's own FFS.
double levelOf(double q, float ffs)
{
    return 10.0 * std::log10(q) - static_cast<double>(ffs);
}

std::vector<int16_t> interleave(const std::vector<int16_t>& ch0, const std::vector<int16_t>& ch1)
{
    std::vector<int16_t> out;
    out.reserve(ch0.size() * 2);
    for (size_t i = 0; i < ch0.size(); ++i) {
        out.push_back(ch0[i]);
        out.push_back(ch1[i]);
    }
    return out;
}

std::vector<int16_t> constant(size_t frames, int16_t v)
{
    return std::vector<int16_t>(frames, v);
}

// Full-scale sine with a period of `period` samples, rounded to the nearest integer.
std::vector<int16_t> sine(size_t frames, int period, double amplitude = 32767.0)
{
    std::vector<int16_t> out(frames);
    for (size_t i = 0; i < frames; ++i)
        out[i] = static_cast<int16_t>(std::lround(
            amplitude * std::sin(2.0 * std::numbers::pi * static_cast<double>(i % period) / period)));
    return out;
}

void feed(TSoundkarte& karte, const std::vector<int16_t>& interleaved, size_t chunkFrames = 1024)
{
    const size_t frames = interleaved.size() / 2;
    for (size_t f = 0; f < frames; f += chunkFrames) {
        const size_t n = std::min(chunkFrames, frames - f);
        karte.AddFrames(interleaved.data() + 2 * f, static_cast<unsigned long>(n));
    }
}

bool sameBits(const TScWerte& a, const TScWerte& b)
{
    return std::memcmp(&a, &b, sizeof(TScWerte)) == 0;
}

} // namespace

TEST(Soundkarte, FullScaleLevelComesFromTheSinglePrecisionSquare)
{
    TSoundkarte karte;
    // 32767² = 1073676289 is not representable in single precision; the card uses 1073676288.
    EXPECT_EQ(static_cast<double>(static_cast<float>(32767 * 32767)), 1073676288.0);
    EXPECT_EQ(karte.FFS(), static_cast<float>(10.0 * std::log10(1073676288.0)));
    EXPECT_NEAR(karte.FFS(), 90.30873, 0.00001);
}

TEST(Soundkarte, NewCardReportsDigitalSilenceNotFullScale)
{
    // A card that never delivered must not read as 0 dB re full scale (the loudest possible level).
    TSoundkarte karte;
    karte.DoTimer();
    const TScWerte w = karte.GetWerte();
    for (int c = 0; c < 2; ++c) {
        EXPECT_EQ(w.MomF[c], -karte.FFS());
        EXPECT_EQ(w.Peak[c], -karte.FFS());
    }
    EXPECT_EQ(karte.framesLastTick(), 0);
}

struct SignalCase
{
    const char* name;
    std::function<std::vector<int16_t>()> samples; // interleaved
    double momF[2];
    double peak[2];
    double tolerance;
};

void PrintTo(const SignalCase& c, std::ostream* os)
{
    *os << c.name;
}

class SoundkarteSignal : public ::testing::TestWithParam<SignalCase>
{
};

TEST_P(SoundkarteSignal, OneTickOfKnownSignalGivesItsLevels)
{
    const SignalCase& tc = GetParam();
    TSoundkarte karte;
    const std::vector<int16_t> s = tc.samples();
    feed(karte, s);
    karte.DoTimer();
    const TScWerte w = karte.GetWerte();
    EXPECT_EQ(karte.framesLastTick(), static_cast<int64_t>(s.size() / 2));
    for (int c = 0; c < 2; ++c) {
        EXPECT_NEAR(w.MomF[c], tc.momF[c], tc.tolerance) << "channel " << c;
        EXPECT_NEAR(w.Peak[c], tc.peak[c], tc.tolerance) << "channel " << c;
    }
}

// Expected values are written out as the levels the measuring chain documents; FFS = 90.30873 dB.
INSTANTIATE_TEST_SUITE_P(
    Signals, SoundkarteSignal,
    ::testing::Values(SignalCase{"SilenceIn4410Frames",
                                 [] { return interleave(constant(4410, 0), constant(4410, 0)); },
                                 {-126.75312, -126.75312}, // 10·lg(1/4410) − FFS
                                 {-90.30873, -90.30873},
                                 0.0001},
                      SignalCase{"ConstantPositiveFullScale",
                                 [] { return interleave(constant(4410, 32767), constant(4410, 32767)); },
                                 {0.0, 0.0},
                                 {0.0, 0.0},
                                 0.00001},
                      SignalCase{"ConstantNegativeFullScale",
                                 [] { return interleave(constant(4410, -32768), constant(4410, -32768)); },
                                 {0.000268, 0.000268}, // 10·lg(2^30) − FFS
                                 {0.000268, 0.000268},
                                 0.000002},
                      SignalCase{"FullScaleSineWholePeriods",
                                 [] { return interleave(sine(4410, 90), sine(4410, 90)); },
                                 {-3.0103, -3.0103},
                                 {-0.0053, -0.0053}, // the sampled sine peaks at 88°: 32747
                                 0.001},
                      SignalCase{"ChannelsAreIndependent",
                                 [] { return interleave(constant(4410, 32767), constant(4410, 0)); },
                                 {0.0, -126.75312},
                                 {0.0, -90.30873},
                                 0.0001},
                      SignalCase{"SingleNegativeFullScaleSampleSetsOnlyThePeak",
                                 [] {
                                     auto ch0 = constant(4410, 0);
                                     ch0[1234] = -32768;
                                     return interleave(ch0, constant(4410, 1));
                                 },
                                 {-36.44412, -90.30873}, // 2^30 / 4410 frames
                                 {0.000268, -90.30873},
                                 0.0001},
                      SignalCase{
                          "QuarterScaleConstant",
                          [] { return interleave(constant(4410, 8192), constant(4410, -8192)); },
                          {-12.04094, -12.04094}, // 20·lg(8192/32767), 32767² taken in single precision
                          {-12.04094, -12.04094},
                          0.0001}),
    [](const ::testing::TestParamInfo<SignalCase>& info) { return std::string(info.param.name); });

TEST(Soundkarte, PeakOfMinus32768IsJustAboveFullScaleAndPlus32767IsZero)
{
    TSoundkarte karte;
    std::vector<int16_t> s = interleave(constant(10, 0), constant(10, 0));
    s[2 * 3] = -32768;    // channel 0, frame 3
    s[2 * 7 + 1] = 32767; // channel 1, frame 7
    karte.AddFrames(s.data(), 10);
    karte.DoTimer();
    const TScWerte w = karte.GetWerte();
    EXPECT_NEAR(w.Peak[0], levelOf(1073741824.0, karte.FFS()), 1e-6);
    EXPECT_NEAR(w.Peak[0], 0.0003, 0.00005);
    EXPECT_GT(w.Peak[0], 0.0f);
    EXPECT_NEAR(w.Peak[1], 0.0, 1e-5);
}

TEST(Soundkarte, TickWithoutNewFramesLeavesValuesUnchanged)
{
    TSoundkarte karte;
    feed(karte, interleave(sine(4410, 90), constant(4410, 1000)));
    karte.DoTimer();
    const TScWerte before = karte.GetWerte();
    const int64_t framesBefore = karte.framesLastTick();
    karte.DoTimer();
    karte.DoTimer();
    EXPECT_TRUE(sameBits(before, karte.GetWerte()));
    EXPECT_EQ(karte.framesLastTick(), framesBefore);
}

TEST(Soundkarte, EachTickStartsFromZero)
{
    TSoundkarte karte;
    feed(karte, interleave(constant(4410, 32767), constant(4410, -32768)));
    karte.DoTimer();
    feed(karte, interleave(constant(4410, 0), constant(4410, 0)));
    karte.DoTimer();
    const TScWerte w = karte.GetWerte();
    for (int c = 0; c < 2; ++c) {
        EXPECT_NEAR(w.MomF[c], levelOf(1.0 / 4410.0, karte.FFS()), 1e-4);
        EXPECT_NEAR(w.Peak[c], levelOf(1.0, karte.FFS()), 1e-4);
    }
    // Both halves of the double buffer are used in turn; a third tick uses the first again.
    feed(karte, interleave(constant(2205, 16384), constant(2205, 16384)));
    karte.DoTimer();
    EXPECT_NEAR(karte.GetWerte().MomF[0], levelOf(16384.0 * 16384.0, karte.FFS()), 1e-4);
    EXPECT_EQ(karte.framesLastTick(), 2205);
}

TEST(Soundkarte, TickCoversEveryBufferSinceThePreviousTick)
{
    // Buffers of 1024 frames are not aligned with the tick: the tick averages over all that arrived.
    TSoundkarte karte;
    feed(karte, interleave(constant(1024, 1000), constant(1024, 1000)));
    feed(karte, interleave(constant(3072, 3000), constant(3072, 3000)));
    karte.DoTimer();
    const double meanSquare = (1024.0 * 1e6 + 3072.0 * 9e6) / 4096.0;
    EXPECT_NEAR(karte.GetWerte().MomF[0], levelOf(meanSquare, karte.FFS()), 1e-4);
    EXPECT_NEAR(karte.GetWerte().Peak[0], levelOf(9e6, karte.FFS()), 1e-4);
    EXPECT_EQ(karte.framesLastTick(), 4096);
}

TEST(Soundkarte, ChunkingDoesNotChangeTheResult)
{
    const std::vector<int16_t> s = interleave(sine(5000, 37, 20000.0), sine(5000, 53, 31000.0));
    TSoundkarte whole, small;
    feed(whole, s, 5000);
    feed(small, s, 7);
    whole.DoTimer();
    small.DoTimer();
    EXPECT_TRUE(sameBits(whole.GetWerte(), small.GetWerte()));
}

TEST(Soundkarte, AfterStopTheTickChangesNothing)
{
    TSoundkarte karte;
    feed(karte, interleave(constant(4410, 5000), constant(4410, 7000)));
    karte.DoTimer();
    const TScWerte before = karte.GetWerte();

    QString message = "x";
    EXPECT_TRUE(karte.Stop(message)); // nothing was opened: nothing to report
    EXPECT_TRUE(message.isEmpty());
    EXPECT_TRUE(karte.IsStopped());

    feed(karte, interleave(constant(4410, 32767), constant(4410, 32767)));
    karte.DoTimer();
    EXPECT_TRUE(sameBits(before, karte.GetWerte()));
}

TEST(Soundkarte, InstancesHaveTheirOwnAccumulators)
{
    TSoundkarte a, b;
    feed(a, interleave(constant(4410, 32767), constant(4410, 32767)));
    feed(b, interleave(constant(4410, 0), constant(4410, 0)));
    a.DoTimer();
    b.DoTimer();
    EXPECT_NEAR(a.GetWerte().MomF[0], 0.0, 1e-5);
    EXPECT_NEAR(b.GetWerte().MomF[0], -126.753, 1e-3);
}

TEST(Soundkarte, ProcessInstanceIsOneObject)
{
    EXPECT_EQ(&TSoundkarte::Instance(), &TSoundkarte::Instance());
}

// A producer thread adds while the test ticks as fast as it can: every frame must turn up in exactly one
// tick, and no tick may see the sums of one set of frames with the count of another.
TEST(Soundkarte, HandOverNeitherLosesNorTearsValues)
{
    TSoundkarte karte;
    constexpr int Calls = 60000;
    // Channel 0 is constant 1000, channel 1 alternates 3000 / -3000: both have a fixed mean square, so
    // any tear between sum and count shows as a different level.
    std::vector<int16_t> buf;
    for (int f = 0; f < 64; ++f) {
        buf.push_back(1000);
        buf.push_back(static_cast<int16_t>(f % 2 ? 3000 : -3000));
    }
    const double expected0 = levelOf(1e6, karte.FFS());
    const double expected1 = levelOf(9e6, karte.FFS());

    // The producer goes on until the ticking side has taken over many times while it was adding (bounded
    // by time, so a broken hand-over cannot hang the test).
    std::atomic<bool> done{false};
    std::atomic<int> ticks{0};
    std::atomic<int64_t> fed{0};
    std::thread producer([&] {
        QElapsedTimer t;
        t.start();
        for (int i = 0; (i < Calls || ticks.load() < 200) && t.elapsed() < 20000; ++i) {
            const unsigned long n = 1 + i % 64; // varying sizes: 1 .. 64 frames
            karte.AddFrames(buf.data(), n);
            fed.fetch_add(static_cast<int64_t>(n));
        }
        done.store(true);
    });

    int64_t totalFrames = 0;
    int badTicks = 0;
    auto tick = [&] {
        if (!karte.DoTimer())
            return;
        ticks.fetch_add(1);
        totalFrames += karte.framesLastTick();
        const TScWerte w = karte.GetWerte();
        if (std::fabs(w.MomF[0] - expected0) > 1e-4 || std::fabs(w.MomF[1] - expected1) > 1e-4 ||
            std::fabs(w.Peak[0] - expected0) > 1e-4 || std::fabs(w.Peak[1] - expected1) > 1e-4)
            ++badTicks;
    };
    while (!done.load())
        tick();
    producer.join();
    tick(); // whatever arrived after the last tick in the loop

    EXPECT_EQ(totalFrames, fed.load());
    EXPECT_EQ(badTicks, 0);
    EXPECT_GE(ticks.load(), 200);
}

// ---------------------------------------------------------------------------------------------------
// Starting without a device. The environment is made deterministic: a private ALSA configuration naming
// only a device that cannot open (no cards, no plugin devices) and a JACK server name nobody runs, so the
// machine's own hardware does not decide the outcome.

namespace {


} // namespace

class SoundkarteWithoutDevice : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        const QString conf = m_dir.filePath("asound.conf");
        QFile f(conf);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // One entry that opens nothing: PortAudio's ALSA enumeration needs at least one name to look at.
        f.write("pcm.pegrix_none {\n    type hw\n    card 99\n}\n");
        f.close();
        m_alsa = std::make_unique<ScopedEnv>("ALSA_CONFIG_PATH", QFile::encodeName(conf));
        m_jack = std::make_unique<ScopedEnv>("JACK_DEFAULT_SERVER", QByteArray("pegrix_nobody_runs_this"));
        m_noStart = std::make_unique<ScopedEnv>("JACK_NO_START_SERVER", QByteArray("1"));
    }

    QTemporaryDir m_dir;
    std::unique_ptr<ScopedEnv> m_alsa, m_jack, m_noStart;
};

TEST_F(SoundkarteWithoutDevice, StartReportsPortAudioErrorAndTheCardKeepsWorking)
{
    TSoundkarte karte;
    QString message;
    EXPECT_FALSE(karte.Start(message));
    EXPECT_EQ(message, QString::fromUtf8(Pa_GetErrorText(paInvalidDevice)));
    EXPECT_EQ(message, QStringLiteral("Invalid device"));
    EXPECT_FALSE(karte.IsRunning());

    // No data: the tick keeps the previous values.
    const TScWerte before = karte.GetWerte();
    karte.DoTimer();
    EXPECT_TRUE(sameBits(before, karte.GetWerte()));

    QString stopMessage = "x";
    EXPECT_TRUE(karte.Stop(stopMessage));
    EXPECT_TRUE(stopMessage.isEmpty());
}

TEST_F(SoundkarteWithoutDevice, UnknownDeviceNameReportsInvalidDevice)
{
    TSoundkarte karte;
    QString message;
    EXPECT_FALSE(karte.Start(message, QStringLiteral("USB Audio Codec")));
    EXPECT_EQ(message, QString::fromUtf8(Pa_GetErrorText(paInvalidDevice)));
    QString stopMessage;
    EXPECT_TRUE(karte.Stop(stopMessage));
}

TEST_F(SoundkarteWithoutDevice, RepeatedFailedStartsBalancePortAudioInitialisation)
{
    // Each failed Start leaves PortAudio initialised until Stop; Stop gives the reference back, so after
    // the cards are gone PortAudio is not initialised any more (Pa_Terminate then reports it).
    for (int i = 0; i < 3; ++i) {
        TSoundkarte karte;
        QString message;
        EXPECT_FALSE(karte.Start(message));
        EXPECT_TRUE(karte.Stop(message));
    }
    EXPECT_EQ(Pa_Terminate(), paNotInitialized);
}

namespace {

// The tone probe of a calibration run: a calibrator's sine has nearly all its energy in the third
// octave around its frequency, noise of the same level very little; without the probe nothing is measured.
struct ProbeCase
{
    const char* name;
    double probeHz;
    double toneHz; // 0: white noise
    float minShare, maxShare;
};

class SoundkarteToneProbe : public ::testing::TestWithParam<ProbeCase>
{
};

TEST_P(SoundkarteToneProbe, ShareOfTheEnergyInTheThirdOctave)
{
    const ProbeCase& f = GetParam();
    TSoundkarte karte;
    karte.setToneProbe(f.probeHz);
    std::vector<int16_t> frames(2 * 4410);
    uint32_t rnd = 12345;
    for (int tick = 0; tick < 3; ++tick) {
        for (size_t i = 0; i < frames.size() / 2; ++i) {
            const double t = double(tick * 4410 + int(i)) / TSoundkarte::Samplerate;
            double v = 0.0;
            if (f.toneHz > 0.0) {
                v = 10000.0 * std::sin(2.0 * M_PI * f.toneHz * t);
            } else {
                rnd = rnd * 1664525u + 1013904223u;
                v = double(int32_t(rnd >> 16) - 32768) * 0.3;
            }
            frames[2 * i] = frames[2 * i + 1] = int16_t(v);
        }
        karte.AddFrames(frames.data(), frames.size() / 2);
        ASSERT_TRUE(karte.DoTimer());
    }
    const TScWerte w = karte.GetWerte();
    for (int c = 0; c < 2; ++c) {
        EXPECT_GE(w.ToneShare[c], f.minShare) << c;
        EXPECT_LE(w.ToneShare[c], f.maxShare) << c;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Signals, SoundkarteToneProbe,
    ::testing::Values(ProbeCase{"CalibratorTone", 1000.0, 1000.0, 0.9f, 1.0f},
                      ProbeCase{"ToneAtAnotherFrequency", 1000.0, 250.0, 0.0f, 0.1f},
                      ProbeCase{"WhiteNoise", 1000.0, 0.0, 0.0f, 0.2f},
                      ProbeCase{"ProbeOff", 0.0, 1000.0, -1.0f, -1.0f}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace

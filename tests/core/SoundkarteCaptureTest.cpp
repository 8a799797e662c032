// Real capture through PortAudio on a machine without a sound card, both routes of the JACK fixture
// (common/JackCapture.h): the ALSA default input and the JACK device by name.

#include "common/JackCapture.h"
#include "core/KX6Engine.h"
#include "core/MwTag.h"
#include "core/Soundkarte.h"
#include "core/SoundCardInput.h"
#include "core/ValueDocuments.h"
#include "platform/FormatSettings.h"

#include <gtest/gtest.h>

#include <portaudio.h>

#include <cmath>
#include <functional>
#include <vector>

namespace {

double levelOf(double q, float ffs)
{
    return 10.0 * std::log10(q) - static_cast<double>(ffs);
}

} // namespace

class SoundkarteCapture : public JackCaptureFixture
{
protected:
    // Switches the signal, lets everything in flight pass (one discarded tick), then ticks once over at
    // least 8192 fresh frames.
    void measure(TSoundkarte& karte, Signal s, TScWerte& out)
    {
        m_feeder.setSignal(s);
        ASSERT_TRUE(waitFrames(16384)) << "capture stalled";
        karte.DoTimer();
        ASSERT_TRUE(waitFrames(8192)) << "capture stalled";
        QElapsedTimer t;
        t.start();
        // The frames reach PortAudio's callback a buffer or two after the feeder played them; a tick that
        // caught only a few is followed by another.
        while (!(karte.DoTimer() && karte.framesLastTick() >= 4096)) {
            ASSERT_LT(t.elapsed(), TimeoutMs) << "no frames captured";
            ASSERT_TRUE(waitFrames(4096)) << "capture stalled";
        }
        out = karte.GetWerte();
    }

    void expectKnownLevels(TSoundkarte& karte, double fullScaleTolerance)
    {
        const float ffs = karte.FFS();
        TScWerte w;

        measure(karte, Signal::FullScaleSine, w);
        for (int c = 0; c < 2; ++c) {
            EXPECT_NEAR(w.MomF[c], -3.0103, 0.02) << "sine, channel " << c;
            // The negative crest may arrive as -32768 (+0.0003 dB).
            EXPECT_NEAR(w.Peak[c], 0.0, 0.0003 + fullScaleTolerance) << "sine, channel " << c;
        }

        measure(karte, Signal::FullScaleConstant, w);
        for (int c = 0; c < 2; ++c) {
            EXPECT_NEAR(w.MomF[c], 0.0, fullScaleTolerance) << "constant, channel " << c;
            EXPECT_NEAR(w.Peak[c], 0.0, fullScaleTolerance) << "constant, channel " << c;
        }

        measure(karte, Signal::Silence, w);
        const int64_t n = karte.framesLastTick();
        for (int c = 0; c < 2; ++c) {
            EXPECT_NEAR(w.MomF[c], levelOf(1.0 / static_cast<double>(n), ffs), 0.0001)
                << "silence, channel " << c;
            // The same silence in a tick of 4410 frames.
            EXPECT_NEAR(w.MomF[c] + 10.0 * std::log10(static_cast<double>(n) / 4410.0), -126.753, 0.001);
            EXPECT_NEAR(w.Peak[c], -90.3087, 0.0001) << "silence, channel " << c;
        }

        // Channel 0 is channel 0: full scale on the left only.
        measure(karte, Signal::LeftOnly, w);
        EXPECT_NEAR(w.MomF[0], 0.0, fullScaleTolerance);
        EXPECT_NEAR(w.Peak[1], -90.3087, 0.0001);
    }
};

TEST_F(SoundkarteCapture, DefaultInputDeliversKnownLevels)
{
    ScopedFormatSettings german(RegionalFormat::german());
    TSoundkarte karte;
    QString message;
    ASSERT_TRUE(karte.Start(message)) << message.toStdString();
    EXPECT_TRUE(karte.IsRunning());
    const QString head = QStringLiteral("Soundkarte gestartet: ") + QString::fromUtf8(Pa_GetVersionText()) +
                         QStringLiteral("\r\ndefault    Kanalzahl: ");
    EXPECT_TRUE(message.startsWith(head)) << message.toStdString();
    EXPECT_TRUE(message.endsWith(QStringLiteral("     Samplerate: 44100,00"))) << message.toStdString();

    // ALSA delivers 16-bit samples itself: full scale arrives as exactly 32767.
    expectKnownLevels(karte, 0.0001);

    QString stopMessage = "x";
    EXPECT_TRUE(karte.Stop(stopMessage));
    EXPECT_TRUE(stopMessage.isEmpty()) << stopMessage.toStdString();
    EXPECT_FALSE(karte.IsRunning());
}

TEST_F(SoundkarteCapture, NamedInputDeviceDeliversKnownLevels)
{
    ScopedFormatSettings german(RegionalFormat::german());
    TSoundkarte karte;
    QString message;
    ASSERT_TRUE(karte.Start(message, QStringLiteral("pegrix_feed"))) << message.toStdString();
    EXPECT_EQ(message, QStringLiteral("Soundkarte gestartet: ") + QString::fromUtf8(Pa_GetVersionText()) +
                           QStringLiteral("\r\npegrix_feed    Kanalzahl: 2     Samplerate: 44100,00"));

    // PortAudio converts JACK's floats itself and dithers (full scale 1.0 becomes 32765..32766).
    expectKnownLevels(karte, 0.002);

    QString stopMessage;
    EXPECT_TRUE(karte.Stop(stopMessage));
    EXPECT_TRUE(stopMessage.isEmpty()) << stopMessage.toStdString();
}

TEST_F(SoundkarteCapture, AfterStopTheLevelsStayAndNothingIsCaptured)
{
    TSoundkarte karte;
    QString message;
    ASSERT_TRUE(karte.Start(message)) << message.toStdString();
    TScWerte w;
    measure(karte, Signal::FullScaleConstant, w);
    EXPECT_NEAR(w.MomF[0], 0.0, 0.0001);

    ASSERT_TRUE(karte.Stop(message)) << message.toStdString();
    m_feeder.setSignal(Signal::Silence);
    ASSERT_TRUE(waitFrames(8192));
    EXPECT_FALSE(karte.DoTimer());
    const TScWerte after = karte.GetWerte();
    EXPECT_EQ(after.MomF[0], w.MomF[0]);
    EXPECT_EQ(after.Peak[1], w.Peak[1]);
}

TEST_F(SoundkarteCapture, StartingTwiceIsRefusedWithoutDisturbingTheCapture)
{
    TSoundkarte karte;
    QString message;
    ASSERT_TRUE(karte.Start(message)) << message.toStdString();
    QString second;
    EXPECT_FALSE(karte.Start(second));
    EXPECT_EQ(second, QString::fromUtf8(Pa_GetErrorText(paStreamIsNotStopped)));
    TScWerte w;
    measure(karte, Signal::FullScaleSine, w);
    EXPECT_NEAR(w.MomF[1], -3.0103, 0.02);
    EXPECT_TRUE(karte.Stop(message)) << message.toStdString();
}

// The input goes away while the engine measures and comes back, through the default input (ALSA over
// the JACK plugin, the route of a USB card). PortAudio's own JACK devices are not used here: closing one
// whose server died waits ten minutes inside PortAudio (the reopening worker would wait with it, the
// tick would not).
class SoundkarteVerlust : public SoundkarteCapture, public ::testing::WithParamInterface<const char*>
{
protected:
    // Ticks the engine every 100 ms (real time) until `condition` holds; false after `ms`.
    static bool tickUntil(KX6Engine& engine, const std::function<bool()>& condition, int ms)
    {
        QElapsedTimer t;
        t.start();
        while (!condition()) {
            if (t.elapsed() > ms)
                return false;
            QThread::msleep(100);
            engine.Timer1Timer();
        }
        return true;
    }
};

TEST_P(SoundkarteVerlust, ALostInputIsSeenWithinASecondAndMeasuringResumesByItself)
{
    const QString inputSource = QString::fromLatin1(GetParam());
    TSoundkarte karte;
    SoundCardInput valueSource(karte, inputSource);
    QString message;
    ASSERT_TRUE(valueSource.startInput(message)) << message.toStdString();

    ValueDocuments docs;
    TMwTag tag;
    KX6Engine engine(docs, valueSource);
    engine.SetAlleWerte(&tag);
    engine.SetTaggrenze(0.5);
    std::vector<bool> states;
    engine.OnInputChanged = [&](bool verloren) { states.push_back(verloren); };

    m_feeder.setSignal(Signal::FullScaleConstant);
    ASSERT_TRUE(tickUntil(engine, [&] { return engine.samplesPresent(); }, TimeoutMs)) << "no frames at all";

    stopServer();
    QElapsedTimer seit;
    seit.start();
    ASSERT_TRUE(tickUntil(engine, [&] { return engine.EingangVerloren(); }, TimeoutMs));
    EXPECT_LE(seit.elapsed(), 1500) << "lost state too late";
    EXPECT_EQ(docs.FIniMom.ReadString("Allgemein", "EingangVerloren", "?"), "J");
    EXPECT_EQ(docs.FIniMom.ReadFloat("Kanal 0", "LF", -1), double(KX6Engine::AbwesenderPegel));
    // The first attempt to reopen starts at once, off this thread.
    EXPECT_GE(valueSource.Versuche(), 1);

    // Nothing to reopen while the server is away: the attempts fail and say why.
    ASSERT_TRUE(tickUntil(engine, [&] { return !valueSource.attemptRunning() && !valueSource.Grund().isEmpty(); },
                          TimeoutMs));

    startServer();
    if (HasFatalFailure())
        return;
    m_feeder.setSignal(Signal::FullScaleConstant);
    seit.restart();
    ASSERT_TRUE(tickUntil(engine, [&] { return !engine.EingangVerloren(); }, 15000))
        << "not measuring again; last attempt: " << valueSource.lastMessage().toStdString();
    EXPECT_LE(seit.elapsed(), 10000) << "measuring again too late";
    EXPECT_EQ(states, (std::vector<bool>{true, false}));
    EXPECT_TRUE(valueSource.Grund().isEmpty());

    // A full-scale tone reads 0 dB re full scale, as before.
    ASSERT_TRUE(waitFrames(16384));
    ASSERT_TRUE(tickUntil(
        engine, [&] { return engine.samplesPresent() && karte.framesLastTick() >= 4096; }, TimeoutMs));
    const double toleranz = inputSource.isEmpty() ? 0.0001 : 0.002;
    EXPECT_NEAR(valueSource.GetWerte().MomF[0], 0.0, toleranz);
    EXPECT_NEAR(valueSource.GetWerte().MomF[1], 0.0, toleranz);

    QString stopMessage;
    EXPECT_TRUE(valueSource.stopInput(stopMessage)) << stopMessage.toStdString();
    EXPECT_FALSE(karte.IsRunning());
}

INSTANTIATE_TEST_SUITE_P(Inputs, SoundkarteVerlust, ::testing::Values(""),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(*info.param == 0 ? "DefaultInput" : "NamedInput");
                         });

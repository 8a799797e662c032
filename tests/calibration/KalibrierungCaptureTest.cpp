// Calibration through real capture: the JACK fixture plays a sine of 113.2 dB at full scale 140 into
// the ALSA default input, the sound card captures it through PortAudio, a 100 ms timer runs the engine
// on the system clock, and the calibration run moves FS to 140.8 without a question.

#include "common/JackCapture.h"

#include "KaliKoriTestSupport.h"
#include "core/Soundkarte.h"
#include "core/SoundCardInput.h"

#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>

namespace {

bool engineInputLost(const KX6Engine& engine)
{
    return engine.EingangVerloren();
}

class CalibrationCapture : public JackCaptureFixture
{
};

TEST_F(CalibrationCapture, RealCardAndTimerCalibrateBothChannels)
{
    ScopedFormatSettings german(RegionalFormat::german());
    // The feeder's sine has 40 samples per period: its mean square is exactly amplitude² / 2.
    m_feeder.setAmplitude(float(std::pow(10.0, (113.2 - 140.0 + 10.0 * std::log10(2.0)) / 20.0)));
    m_feeder.setSignal(Signal::ScaledSine);

    // The live input, as the program measures: a capture that stalls on a loaded machine (the ALSA JACK
    // plugin does not always recover from an overrun) is reopened, and the calibration waits for it.
    TSoundkarte karte;
    SoundCardInput valueSource(karte, QString());
    QString reportText;
    ASSERT_TRUE(valueSource.startInput(reportText)) << reportText.toStdString();
    ASSERT_TRUE(waitFrames(8192));

    ValueDocuments docs;
    TMwTag tag;
    KX6Engine engine(docs, valueSource);
    engine.SetAlleWerte(&tag);
    TStringIniFile calibrationSettings;
    // The feeder's sine lies at 1102.5 Hz: the calibrator frequency the tone check judges it against.
    calibrationSettings.WriteString("Kalibrierung", "Frequenz", "1102,5");
    ScriptedDialog dialog;
    const QString calibrationFilePath = m_dir.filePath("Pegrix 2023.kal");
    TKaliKori calibrationObject(engine, docs.FIniKaliKori, calibrationFilePath, &calibrationSettings);
    calibrationObject.SetDialog(&dialog);

    QTimer timer;
    timer.setInterval(100);
    QObject::connect(&timer, &QTimer::timeout, [&] { engine.Timer1Timer(); });
    timer.start();
    // A capture that stalls for a second or more (a loaded machine) ends the run with "Eingang verloren"
    // instead of letting it wait; the operator starts it again. At most three runs.
    QEventLoop loop;
    QElapsedTimer duration;
    for (int attempt = 0; attempt < 3; ++attempt) {
        ASSERT_TRUE(calibrationObject.KaliStart());
        duration.start();
        while (calibrationObject.runInProgress() && duration.elapsed() < 20000)
            loop.processEvents(QEventLoop::WaitForMoreEvents, 50);
        if (calibrationObject.evaluationCount() > 0 || calibrationObject.runInProgress())
            break;
        loop.processEvents(QEventLoop::AllEvents, 50); // the message of the ended run
        ASSERT_FALSE(dialog.userMessages.isEmpty());
        ASSERT_TRUE(dialog.userMessages.last().startsWith("Eingang verloren")) << dialog.userMessages.last().toStdString();
        for (int i = 0; i < 40 && engineInputLost(engine); ++i)
            loop.processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    timer.stop();
    QString stop;
    valueSource.stopInput(stop);

    ASSERT_FALSE(calibrationObject.runInProgress()) << "the run did not finish within 20 s";
    EXPECT_GE(duration.elapsed(), 6000) << "65 ticks of 100 ms";
    EXPECT_EQ(calibrationObject.evaluationCount(), 1);
    EXPECT_TRUE(dialog.questionsAsked.isEmpty()) << dialog.questionsAsked.join("|").toStdString();
    // The card's tone probe measured the sine as a tone.
    EXPECT_GT(calibrationObject.toneShare(0), 0.9f);
    EXPECT_GT(calibrationObject.toneShare(1), 0.9f);
    EXPECT_NEAR(calibrationObject.FullScale(0), 140.8f, 0.05);
    EXPECT_NEAR(calibrationObject.FullScale(1), 140.8f, 0.05);
    const TStringIniFile dataFile(calibrationFilePath);
    EXPECT_NEAR(dataFile.ReadFloat("Kanal 0", "FullScale", 0), 140.8, 0.05);
    EXPECT_EQ(docs.FIniKaliKori.ReadString("Kanal 0", "Kalibriert", ""), "J");
    EXPECT_EQ(docs.FIniKaliKori.ReadString("Kanal 1", "Kalibriert", ""), "J");
}

} // namespace

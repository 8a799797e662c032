// Calibration through the real chain: a WAV recording feeds the sound card's accumulator 4410 frames
// (100 ms) before every engine tick under a manual clock; the engine computes `Fast` from the card's
// values and the calibration object samples it.

#include "KaliKoriTestSupport.h"

#include "common/SineWav.h"
#include "core/RecordingSource.h"
#include "core/Soundkarte.h"


#include <gtest/gtest.h>

namespace {

class WavCalibration : public ::testing::TestWithParam<std::pair<double, double>>
{
};

// Peak 2118 is 113.2 dB at full scale 140 (FS rises to 140.8 without a question); peak 1552 is 110.5 dB
// (a correction of 3.5 dB asks, and No keeps 140).
TEST_P(WavCalibration, RecordingThroughTheSoundCardCalibrates)
{
    const auto [spitze, erwartetFS] = GetParam();
    CalibrationRig rig;
    const QString wav = rig.dir.filePath("kalibrator.wav");
    ASSERT_TRUE(testwav::WriteSine(wav, spitze));
    TSoundkarte karte;
    SoundCardSource cardSource(karte);
    rig.engine.setSampleSource(cardSource);
    RecordingSource aufnahme;
    QString errorMessage;
    ASSERT_TRUE(aufnahme.open(wav, &errorMessage)) << errorMessage.toStdString();

    TKaliKori& calibrationObject = rig.create();
    rig.dialog.queuedAnswers = {false, false};
    ASSERT_TRUE(calibrationObject.KaliStart());
    rig.runLoop([&](int) { ASSERT_EQ(aufnahme.feed(karte, 4410), 4410); });
    EXPECT_EQ(calibrationObject.evaluationCount(), 1);
    EXPECT_NEAR(calibrationObject.FullScale(0), erwartetFS, 0.02);
    EXPECT_NEAR(calibrationObject.FullScale(1), erwartetFS, 0.02);
    if (erwartetFS > 140.5) {
        EXPECT_TRUE(rig.dialog.questionsAsked.isEmpty());
        const TStringIniFile dataFile = rig.dataFile();
        EXPECT_NEAR(dataFile.ReadFloat("Kanal 0", "FullScale", 0), erwartetFS, 0.02);
        EXPECT_NEAR(rig.docs.FIniKaliKori.ReadFloat("Kanal 1", "FullScale", 0), erwartetFS, 0.02);
        EXPECT_EQ(rig.docs.FIniKaliKori.ReadString("Kanal 1", "Kalibriert", ""), "J");
    } else {
        ASSERT_EQ(rig.dialog.questionsAsked.size(), 2);
        EXPECT_TRUE(rig.dialog.questionsAsked[0].contains("(3,50)")) << rig.dialog.questionsAsked[0].toStdString();
        // Both channels rejected: the file holds the two marked lines and no full scale.
        const TStringIniFile dataFile = rig.dataFile();
        EXPECT_FALSE(dataFile.ValueExists("Kanal 0", "FullScale"));
        EXPECT_FALSE(dataFile.ValueExists("Kanal 1", "FullScale"));
        EXPECT_TRUE(dataFile.ReadString("Kalibrierungshistorie", "Zeile_1", "").contains("   ABGELEHNT   M: "));
        EXPECT_EQ(rig.docs.FIniKaliKori.ReadString("Kanal 0", "Kalibriert", ""), "N");
    }
}

INSTANTIATE_TEST_SUITE_P(Pegel, WavCalibration,
                         ::testing::Values(std::pair{2118.0, 140.80}, std::pair{1552.0, 140.00}),
                         [](const auto& info) {
                             return info.param.first > 2000 ? "At113_2dB" : "At110_5dB";
                         });

} // namespace

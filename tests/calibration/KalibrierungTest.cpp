// Calibration runs against a calibrator: sampling, the checks and their questions, the history lines,
// the .kal file and the "KAL" document.

#include "KaliKoriTestSupport.h"

#include "localisation/Sprache.h"
#include "platform/Formatting.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Builds the timestamp that calibration lines carry: the regional short date followed by "
// hh:nn:ss". The expected lines are then built in the same format settings that the calibration
// object uses.
QString stempel(TDateTime t)
{
    // Reads whatever format is active at call time: German from the rig, or the format a test's
    // ScopedFormatSettings set. So it must be called after those are in place.
    const RegionalFormat& fs = FormatSettings();
    return FormatDateTime(fs.ShortDateFormat + QStringLiteral(" hh:nn:ss"), t, fs);
}

// The suffix every out-of-range question ends with. Two CR/LF pairs put a blank line between the
// reason and the Yes/No question.
const QString Dennoch = QStringLiteral("\r\n\r\nSoll die Kalibrierung dennoch angenommen werden?");

class Kalibrierung : public ::testing::Test
{
protected:
    // Each test gets a fresh rig: a new temporary folder, a manual clock at the default start,
    // empty settings and an empty dialog.
    CalibrationRig rig;
};

TEST_F(Kalibrierung, RunSamplesSixtyTicksAfterFiveAndCountsDownOnTheButton)
{
    TKaliKori& calibrationObject = rig.create();
    rig.levelValue(113.2f, 113.2f);
    ASSERT_TRUE(calibrationObject.KaliStart());
    EXPECT_EQ(rig.engine.Status(), hsKalibrierung);
    // The run has 65 ticks in all: 5 settling ticks, then 60 sampled ticks. Start() is the sample
    // count and Zaehler() is the ticks still to go.
    EXPECT_EQ(calibrationObject.Start(), 60);
    EXPECT_EQ(calibrationObject.Zaehler(), 65);
    EXPECT_FALSE(rig.dialog.tabs);
    EXPECT_FALSE(rig.dialog.calibrationButtonsEnabled);
    // While a run is open, KaliStart refuses a second start and returns false.
    EXPECT_FALSE(calibrationObject.KaliStart()) << "a second start during the run";

    for (int i = 0; i < 5; ++i)
        rig.tick();
    EXPECT_EQ(calibrationObject.PegelListe().Count(), 0) << "the first five ticks add nothing";
    // After the five settling ticks no sample exists yet: 0 of 60 samples of 100 ms reads "0,0 s
    // von 6".
    EXPECT_EQ(rig.dialog.calibrationStartCaption, "0,0 s von 6") << "the button shows seconds, not a count";
    for (int i = 0; i < 34; ++i)
        rig.tick();
    // 34 more ticks give 34 samples, that is 3.4 s of the 6 s run.
    EXPECT_EQ(rig.dialog.calibrationStartCaption, "3,4 s von 6");
    for (int i = 0; i < 25; ++i)
        rig.tick();
    EXPECT_EQ(calibrationObject.PegelListe().Count(), 59);
    EXPECT_EQ(rig.dialog.calibrationStartCaption, "5,9 s von 6");
    // The 65th tick takes the 60th sample. Sampling is then complete, but the run is still open
    // until its queued evaluation runs.
    rig.tick();
    EXPECT_EQ(calibrationObject.PegelListe().Count(), 60);
    EXPECT_EQ(rig.dialog.calibrationStartCaption, "6,0 s von 6");
    EXPECT_EQ(calibrationObject.evaluationCount(), 0) << "the evaluation runs outside the engine's tick";
    EXPECT_TRUE(calibrationObject.runInProgress());
    // Processing the queued event runs the evaluation once. It ends the run, puts the engine back
    // to pause and re-enables the dialog.
    QCoreApplication::processEvents();
    EXPECT_EQ(calibrationObject.evaluationCount(), 1);
    EXPECT_FALSE(calibrationObject.runInProgress());
    EXPECT_EQ(rig.engine.Status(), hsPause);
    EXPECT_TRUE(rig.dialog.tabs);
    EXPECT_TRUE(rig.dialog.calibrationButtonsEnabled);
    EXPECT_EQ(rig.dialog.calibrationStartCaption, "Kalibrierung starten");
}

// The progress text: seconds sampled of the run's length, tenths below ten seconds, in the language
// chosen now and in the regional number format.
TEST(KalibrierungFortschritt, SecondsOfTheRunInBothLanguages)
{
    // One progress case: samples taken so far, the run's total samples, the language letter, the
    // number format and the expected text.
    struct Case
    {
        int sampled, total;
        QChar language;
        bool germanFormat;
        const char* expected;
    };
    // Worked cases: 34 of 60 gives 3.4 s of 6. A 600-sample run lasts 60 s, so whole seconds are
    // shown, and 349 samples still read 34 (truncated, not rounded). Counts below 0 or above the
    // total are clamped: -3 reads 0,0 and 70 of 60 reads 6.0.
    const Case cases[] = {
        {0, 60, 'D', true, "0,0 s von 6"},     {34, 60, 'D', true, "3,4 s von 6"},
        {60, 60, 'D', true, "6,0 s von 6"},    {34, 60, 'E', false, "3.4 s of 6"},
        {23, 50, 'D', true, "2,3 s von 5"},    {340, 600, 'D', true, "34 s von 60"},
        {340, 600, 'E', false, "34 s of 60"},  {349, 600, 'E', false, "34 s of 60"},
        {1199, 1200, 'D', true, "119 s von 120"}, {-3, 60, 'D', true, "0,0 s von 6"},
        {70, 60, 'E', false, "6.0 s of 6"},
    };
    for (const Case& k : cases) {
        // The regional format is scoped to one case, so the decimal comma or point follows
        // germanFormat independently of the language letter.
        ScopedFormatSettings format{k.germanFormat ? RegionalFormat::german() : RegionalFormat::english()};
        // The language is a global setting, so it has to be set for every case.
        Sprache().SetSprache(k.language);
        EXPECT_EQ(TKaliKori::progressText(k.sampled, k.total), QString::fromUtf8(k.expected))
            << k.sampled << " of " << k.total;
    }
    // Puts German back, because later tests compare German texts.
    Sprache().SetSprache('D');
}

// A rejected channel's line is marked in the language chosen at the time of the run.
TEST_F(Kalibrierung, RejectedLineIsMarkedInTheChosenLanguage)
{
    // The English language applies only to this run. Channel A at 110.5 needs a 3.5 dB correction
    // and is asked about; with no queued answer the question returns No.
    rig.create();
    Sprache().SetSprache('E');
    rig.runCalibration(110.5f, 113.2f);
    Sprache().SetSprache('D');
    ASSERT_EQ(rig.dialog.calibrationMemo.size(), 3);
    // The mark is English while the number keeps the German comma: language and number format are
    // independent. The rejected line has no "FS:" part.
    EXPECT_TRUE(rig.dialog.calibrationMemo[0].contains("   REJECTED   M: 110,50")) << rig.dialog.calibrationMemo[0].toStdString();
    EXPECT_FALSE(rig.dialog.calibrationMemo[0].contains("FS:"));
    // Channel C at 113.2 needs only 0.8 dB and is accepted without a question, so only its line
    // carries the new full scale.
    EXPECT_TRUE(rig.dialog.calibrationMemo[1].contains("FS: 140,80"));
    EXPECT_FALSE(rig.engine.Kalibriert(0));
    EXPECT_TRUE(rig.engine.Kalibriert(1));
}

TEST_F(Kalibrierung, SmallCorrectionIsAcceptedWithoutQuestion)
{
    TKaliKori& calibrationObject = rig.create();
    // The run's end time is 65 ticks of 100 ms after the start. TDateTime counts in days, hence
    // the division by 86,400,000 ms. The lines are stamped with this moment.
    const TDateTime ende = rig.manualClock.now() + 65 * 100.0 / 86400000.0;
    // Measured 113.2 against the default calibrator level of 114.0 gives a correction of 0.8.
    // Since 0.8 lies within ±3 and the constant level has no spread, no question is asked.
    rig.runCalibration(113.2f, 113.2f);
    EXPECT_TRUE(rig.dialog.questionsAsked.isEmpty());
    EXPECT_TRUE(rig.dialog.userMessages.isEmpty()) << rig.dialog.userMessages.join("|").toStdString();
    EXPECT_NEAR(calibrationObject.FullScale(0), 140.80f, 0.005);
    EXPECT_NEAR(calibrationObject.FullScale(1), 140.80f, 0.005);

    const QString s = stempel(ende);
    // Worked line: M is the mean of 113.20, D the spread of 0.00, K the calibrator level of
    // 114.00, and Ä = K − M = 0.80. FS = 140 + 0.80 = 140.80.
    const QString a = "A: " + s + "   M: 113,20  D: 0,00  K:  114,00  Ä: 0,80  FS: 140,80";
    const QString c = "C: " + s + "   M: 113,20  D: 0,00  K:  114,00  Ä: 0,80  FS: 140,80";
    // The memo ends with an empty line that separates this run from the next.
    EXPECT_EQ(rig.dialog.calibrationMemo, (QStringList{a, c, ""}));

    const TStringIniFile dataFile = rig.dataFile();
    EXPECT_EQ(dataFile.ReadString("Kanal 0", "Zeile", ""), a);
    EXPECT_EQ(dataFile.ReadString("Kanal 1", "Datum", ""), s);
    EXPECT_NEAR(dataFile.ReadFloat("Kanal 0", "FullScale", 0), 140.8, 0.005);
    // The .kal file keeps the "Kalibriert" value it was loaded with; only the "KAL" document gets
    // "J".
    EXPECT_EQ(dataFile.ReadString("Kanal 0", "Kalibriert", ""), "N") << "the file keeps the loaded state";
    // Three history lines: A, C and the empty separator.
    EXPECT_EQ(dataFile.ReadInteger("Kalibrierungshistorie", "Count", 0), 3);
    EXPECT_EQ(dataFile.ReadString("Kalibrierungshistorie", "Zeile_2", ""), c);

    EXPECT_EQ(rig.docs.FIniKaliKori.ReadString("Kanal 0", "Kalibriert", ""), "J");
    EXPECT_EQ(rig.docs.FIniKaliKori.ReadString("Kanal 1", "Kalibriert", ""), "J");
    EXPECT_EQ(rig.docs.FIniKaliKori.ReadString("Kanal 0", "Zeile", ""), a);
    EXPECT_TRUE(rig.engine.Kalibriert(0));
    EXPECT_TRUE(rig.engine.JemalsKalibriert());

    // The engine uses the new full scale from the next tick on.
    rig.tick();
    // The value the engine reports reflects the new full scale only after a further tick.
    EXPECT_NEAR(rig.engine.Momentanwerte(0).FS, 140.80f, 0.005);
}

TEST_F(Kalibrierung, LargeCorrectionAsksAndNoKeepsEverything)
{
    TKaliKori& calibrationObject = rig.create();
    const TDateTime ende = rig.manualClock.now() + 65 * 100.0 / 86400000.0;
    // One No per channel: both channels need a 3.5 dB correction, one beyond the ±3 dB range.
    rig.dialog.queuedAnswers = {false, false};
    rig.runCalibration(110.5f, 110.5f);
    ASSERT_EQ(rig.dialog.questionsAsked.size(), 2);
    EXPECT_EQ(rig.dialog.questionsAsked[0], "Kanal A: Die Kalibrierungskorrektur (3,50) liegt nicht im vorgesehenen "
                                    "Bereich (-3dB bis +3dB)." +
                                        Dennoch);
    EXPECT_TRUE(rig.dialog.questionsAsked[1].startsWith("Kanal C: Die Kalibrierungskorrektur (3,50)"));
    // Answered No, both full scales stay at the default of 140.
    EXPECT_FLOAT_EQ(calibrationObject.FullScale(0), 140.0f);
    EXPECT_FLOAT_EQ(calibrationObject.FullScale(1), 140.0f);
    // A rejected channel writes none of its keys, neither into the .kal data nor into the "KAL"
    // document.
    for (const char* sektion : {"Kanal 0", "Kanal 1"})
        for (const char* key : {"FullScale", "Zeile", "Datum"}) {
            EXPECT_FALSE(calibrationObject.Kalidaten().ValueExists(sektion, key)) << sektion << " " << key;
            EXPECT_FALSE(rig.docs.FIniKaliKori.ValueExists(sektion, key)) << sektion << " " << key;
        }
    // The rejected run stays in the history as a marked line without a full scale.
    const QString s = stempel(ende);
    // A rejected line has the "ABGELEHNT" mark after the timestamp and ends after Ä, with no "FS:"
    // part.
    const QString a = "A: " + s + "   ABGELEHNT   M: 110,50  D: 0,00  K:  114,00  Ä: 3,50";
    const QString c = "C: " + s + "   ABGELEHNT   M: 110,50  D: 0,00  K:  114,00  Ä: 3,50";
    EXPECT_EQ(rig.dialog.calibrationMemo, (QStringList{a, c, ""}));
    const TStringIniFile dataFile = rig.dataFile();
    EXPECT_EQ(dataFile.ReadInteger("Kalibrierungshistorie", "Count", 0), 3);
    EXPECT_EQ(dataFile.ReadString("Kalibrierungshistorie", "Zeile_1", ""), a);
    // The document's history holds the same marked lines as the file.
    QStringList kalHistorie;
    for (int i = 1; i <= 2; ++i)
        kalHistorie << rig.docs.FIniKaliKori.ReadString("Kalibrierungshistorie", "Zeile_" + QString::number(i), "");
    EXPECT_EQ(kalHistorie, (QStringList{a, c})) << "the report's lines carry the mark";
    // Not counted as a calibration anywhere: engine, minutes ("Kal"), "KAL".
    EXPECT_FALSE(rig.engine.Kalibriert(0));
    EXPECT_FALSE(rig.engine.Kalibriert(1));
    EXPECT_FALSE(rig.engine.JemalsKalibriert());
    EXPECT_EQ(rig.docs.FIniKaliKori.ReadString("Kanal 0", "Kalibriert", ""), "N");
    EXPECT_EQ(rig.docs.FIniKaliKori.ReadString("Kanal 1", "Kalibriert", ""), "N");
    EXPECT_EQ(rig.engine.Status(), hsPause);
}

TEST_F(Kalibrierung, LargeCorrectionAnsweredYesIsApplied)
{
    TKaliKori& calibrationObject = rig.create();
    // Answered Yes, the 3.5 dB correction is applied: 140 + 3.5 = 143.5 on each channel.
    rig.dialog.queuedAnswers = {true, true};
    rig.runCalibration(110.5f, 110.5f);
    EXPECT_EQ(rig.dialog.questionsAsked.size(), 2);
    EXPECT_NEAR(calibrationObject.FullScale(0), 143.50f, 0.005);
    EXPECT_NEAR(calibrationObject.FullScale(1), 143.50f, 0.005);
}

TEST_F(Kalibrierung, SpreadAnsweredNoAsksNothingFurther)
{
    TKaliKori& calibrationObject = rig.create();
    // Only two answers are queued: after a No, the rejected channel is not asked anything further.
    rig.dialog.queuedAnswers = {false, false};
    rig.levelValue(110.0f, 110.0f);
    calibrationObject.KaliStart();
    // Alternating 110.0 and 110.5: every window of 50 samples spreads 0.5 dB.
    rig.runLoop([&](int i) { rig.levelValue(i % 2 ? 110.5f : 110.0f, i % 2 ? 110.5f : 110.0f); });
    ASSERT_EQ(rig.dialog.questionsAsked.size(), 2);
    EXPECT_EQ(rig.dialog.questionsAsked[0],
              "Kanal A: Die Kalibrierungsdifferenz (0,50) liegt über 0,3 dB." + Dennoch);
    EXPECT_TRUE(rig.dialog.questionsAsked[1].startsWith("Kanal C: Die Kalibrierungsdifferenz (0,50)"));
    EXPECT_FLOAT_EQ(calibrationObject.FullScale(0), 140.0f);
}

TEST_F(Kalibrierung, TheSpreadSentenceWritesBothNumbersInOneFormat)
{
    // In the English format both numbers in the sentence, the measured spread and the 0.3 dB
    // limit, use the decimal point.
    ScopedFormatSettings english(RegionalFormat::english());
    TKaliKori& calibrationObject = rig.create();
    rig.dialog.queuedAnswers = {false, false};
    rig.levelValue(110.0f, 110.0f);
    calibrationObject.KaliStart();
    rig.runLoop([&](int i) { rig.levelValue(i % 2 ? 110.5f : 110.0f, i % 2 ? 110.5f : 110.0f); });
    ASSERT_FALSE(rig.dialog.questionsAsked.isEmpty());
    EXPECT_EQ(rig.dialog.questionsAsked[0], "Kanal A: Die Kalibrierungsdifferenz (0.50) liegt über 0.3 dB." + Dennoch);
}

// One case of the calibrator level check: the "Pegel" setting text in German decimal form, and
// whether a question is expected.
struct RangeCase
{
    const char* name;
    const char* levelValue;
    bool frage;
};

class CalibrationLevelRange : public ::testing::TestWithParam<RangeCase>
{
};

TEST_P(CalibrationLevelRange, OutsideNinetyTwoToOneHundredSixteenAsks)
{
    CalibrationRig rig;
    // The configured calibrator level replaces the default of 114 before the object reads its
    // settings in create().
    rig.calibrationSettings.WriteString("Kalibrierung", "Pegel", GetParam().levelValue);
    TKaliKori& calibrationObject = rig.create();
    rig.dialog.queuedAnswers = {true, true};
    // Measuring 0.5 dB below the configured level gives a correction of 0.5. The correction and
    // spread checks therefore pass, and only the level range can ask.
    const float k = calibrationObject.Kaliwert();
    rig.runCalibration(k - 0.5f, k - 0.5f);
    if (GetParam().frage) {
        ASSERT_EQ(rig.dialog.questionsAsked.size(), 2);
        EXPECT_EQ(rig.dialog.questionsAsked[0], "Kanal A: Der Kalibrierungspegel (" + QString(GetParam().levelValue) +
                                            ") liegt nicht im vorgesehenen Bereich (92 dB - 116 dB)." +
                                            Dennoch);
    } else {
        EXPECT_TRUE(rig.dialog.questionsAsked.isEmpty());
    }
    // Whether asked (with Yes queued) or not, the 0.5 dB correction is applied: 140 + 0.5 = 140.5.
    EXPECT_NEAR(calibrationObject.FullScale(0), 140.5f, 0.005);
}

// The bounds 92 and 116 are inside the range and ask nothing; 91 and 117 lie outside and ask.
INSTANTIATE_TEST_SUITE_P(Cases, CalibrationLevelRange,
                         ::testing::Values(RangeCase{"Ninety_one", "91,00", true},
                                           RangeCase{"Ninety_two", "92,00", false},
                                           RangeCase{"One_hundred_sixteen", "116,00", false},
                                           RangeCase{"One_hundred_seventeen", "117,00", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Every check fails together: a 0.5 dB spread, a configured level of 120 outside 92–116, and a
// correction of about 9.75 dB (120 − ~110.25) beyond ±3.
TEST_F(Kalibrierung, EveryCheckFailingAsksSixQuestionsInOrder)
{
    rig.calibrationSettings.WriteString("Kalibrierung", "Pegel", "120");
    TKaliKori& calibrationObject = rig.create();
    rig.dialog.queuedAnswers = {true, true, true, true, true, true};
    rig.levelValue(110.0f, 110.0f);
    calibrationObject.KaliStart();
    rig.runLoop([&](int i) { rig.levelValue(i % 2 ? 110.5f : 110.0f, i % 2 ? 110.5f : 110.0f); });
    // Each channel asks spread, then level, then correction. All of A's questions come before C's,
    // because every answer is Yes.
    ASSERT_EQ(rig.dialog.questionsAsked.size(), 6);
    const char* erwartet[6] = {
        "Kanal A: Die Kalibrierungsdifferenz",      "Kanal A: Der Kalibrierungspegel (120,00)",
        "Kanal A: Die Kalibrierungskorrektur",      "Kanal C: Die Kalibrierungsdifferenz",
        "Kanal C: Der Kalibrierungspegel (120,00)", "Kanal C: Die Kalibrierungskorrektur"};
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(rig.dialog.questionsAsked[i].startsWith(QString::fromUtf8(erwartet[i]))) << i;
    // With all Yes answers, FS becomes about 140 + 9.75, hence above 149.
    EXPECT_GT(calibrationObject.FullScale(0), 149.0f);
}

// A rejected channel is not shown as calibrated: "KAL" says "J" only for the accepted one.
TEST_F(Kalibrierung, RejectedChannelKeepsItsPreviousCalibratedState)
{
    TKaliKori& calibrationObject = rig.create();
    // Only channel A (110.5, 3.5 dB off) asks; C at 113.2 is accepted directly.
    rig.dialog.queuedAnswers = {false};
    rig.runCalibration(110.5f, 113.2f);
    EXPECT_EQ(rig.dialog.questionsAsked.size(), 1);
    EXPECT_FLOAT_EQ(calibrationObject.FullScale(0), 140.0f);
    EXPECT_NEAR(calibrationObject.FullScale(1), 140.8f, 0.005);
    EXPECT_EQ(rig.docs.FIniKaliKori.ReadString("Kanal 0", "Kalibriert", ""), "N");
    EXPECT_EQ(rig.docs.FIniKaliKori.ReadString("Kanal 1", "Kalibriert", ""), "J");
    EXPECT_FALSE(rig.engine.Kalibriert(0));
    EXPECT_TRUE(rig.engine.Kalibriert(1));

    // A later run that rejects channel C does not take its "J" away.
    rig.dialog.queuedAnswers = {false};
    // Second run: A at 114.0 needs 0 dB and is accepted, so it turns "J". C at 110.0 needs 4 dB,
    // is asked and rejected, but keeps its "J" from the first run.
    rig.runCalibration(114.0f, 110.0f);
    EXPECT_EQ(rig.docs.FIniKaliKori.ReadString("Kanal 0", "Kalibriert", ""), "J");
    EXPECT_EQ(rig.docs.FIniKaliKori.ReadString("Kanal 1", "Kalibriert", ""), "J");
}

// The engine keeps ticking while a question is open (a nested event loop): minutes are closed, the
// run is evaluated once and samples nothing more.
TEST_F(Kalibrierung, QuestionWhileTheEngineTicksEvaluatesOnceAndMinutesClose)
{
    // Starting at 10:10:50.050, the 65 ticks end at 10:10:56.550. The 50 ticks during the question
    // (5 s) cross 10:11:00.
    rig.manualClock.set(EncodeDateTime(2026, 12, 13, 10, 10, 50, 50));
    TKaliKori& calibrationObject = rig.create();
    // One Yes for channel A's question; channel C needs none.
    rig.dialog.queuedAnswers = {true};
    int ticksImDialog = 0;
    // Simulates the nested event loop: the engine keeps ticking and events are processed while the
    // question is open.
    rig.dialog.duringQuestion = [&] {
        for (int i = 0; i < 50; ++i) {
            rig.tick();
            QCoreApplication::processEvents();
            ++ticksImDialog;
        }
    };
    const int minutesBefore = rig.minuteRows;
    rig.runCalibration(110.5f, 113.2f);
    EXPECT_EQ(ticksImDialog, 50);
    EXPECT_EQ(calibrationObject.evaluationCount(), 1);
    EXPECT_EQ(rig.dialog.questionsAsked.size(), 1);
    // The ticks during the question add no samples and start no second evaluation.
    EXPECT_EQ(calibrationObject.PegelListe().Count(), 60);
    EXPECT_EQ(rig.minuteRows, minutesBefore + 1) << "10:10 closed at 10:11:00 during the question";
    // The Yes applies A's correction: 140 + 3.5 = 143.5.
    EXPECT_NEAR(calibrationObject.FullScale(0), 143.5f, 0.005);
    EXPECT_EQ(rig.dialog.calibrationMemo.size(), 3);
    EXPECT_EQ(rig.engine.Status(), hsPause);
}

// Lines of earlier runs stay in the file, whatever the memo started with.
TEST_F(Kalibrierung, RunAppendsToTheStoredHistory)
{
    {
        // Writes an earlier .kal file with five lines in each history before the object reads it.
        TStringIniFile alt;
        alt.SetFileName2(rig.calibrationFilePath);
        QStringList textLines;
        for (int i = 1; i <= 5; ++i) {
            alt.WriteString("Kalibrierungshistorie", "Zeile_" + QString::number(i), "K" + QString::number(i));
            alt.WriteString("Korrekturhistorie", "Zeile_" + QString::number(i), "R" + QString::number(i));
        }
        alt.WriteInteger("Kalibrierungshistorie", "Count", 5);
        alt.WriteInteger("Korrekturhistorie", "Count", 5);
        ASSERT_TRUE(alt.UpdateFile());
    }
    rig.create();
    // After create() the dialog memo is still empty, although the file holds history.
    EXPECT_TRUE(rig.dialog.calibrationMemo.isEmpty());
    rig.runCalibration(113.2f, 113.2f);
    const TStringIniFile dataFile = rig.dataFile();
    // The five stored lines plus this run's three (A, C and the separator) give 8.
    ASSERT_EQ(dataFile.ReadInteger("Kalibrierungshistorie", "Count", 0), 8);
    for (int i = 1; i <= 5; ++i)
        EXPECT_EQ(dataFile.ReadString("Kalibrierungshistorie", "Zeile_" + QString::number(i), ""),
                  "K" + QString::number(i));
    EXPECT_TRUE(dataFile.ReadString("Kalibrierungshistorie", "Zeile_6", "").startsWith("A: "));
    // A calibration run leaves the correction history untouched.
    EXPECT_EQ(dataFile.ReadString("Korrekturhistorie", "Zeile_5", ""), "R5");
}

// One load case: whether the date text is written and read in the German format, the calibration's
// age in days, and the expected "Kalibriert" state.
struct LoadCase
{
    const char* name;
    bool germanText;
    int days; // age of the stored calibration; -1: no "Datum"
    bool kalibriert;
};

class CalibrationLoadValidity : public ::testing::TestWithParam<LoadCase>
{
};

// "Datum" is written in the system's date-time text and read back in the same settings.
TEST_P(CalibrationLoadValidity, CalibratedWhileTheIntervalLasts)
{
    const LoadCase& f = GetParam();
    CalibrationRig rig;
    ScopedFormatSettings format(f.germanText ? RegionalFormat::german() : RegionalFormat::english());
    // Validity interval of 90 days for the stored calibration.
    rig.calibrationSettings.WriteString("Kalibrierung", "Intervall", "90");
    rig.create();
    if (f.days >= 0) {
        rig.runCalibration(113.2f, 113.2f);
        // TDateTime counts in days, so adding f.days moves the clock forward by that many whole
        // days.
        rig.manualClock.set(rig.manualClock.now() + f.days);
    }
    // Re-creating the object rereads the file, and "Kalibriert" starts as "N" again until KaliLoad
    // judges the date.
    TKaliKori& calibrationObject = rig.create(); // a new start: "Kalibriert" back to "N"
    EXPECT_EQ(calibrationObject.Kalidaten().ReadString("Kanal 0", "Kalibriert", ""), "N");
    // KaliLoad compares the stored "Datum" against the interval. 89 days counts as calibrated,
    // while 90 and 91 do not, so the bound is exclusive. A missing date gives "N".
    calibrationObject.KaliLoad();
    const char* jn = f.kalibriert ? "J" : "N";
    EXPECT_EQ(rig.docs.FIniKaliKori.ReadString("Kanal 0", "Kalibriert", ""), jn);
    EXPECT_EQ(rig.docs.FIniKaliKori.ReadString("Kanal 1", "Kalibriert", ""), jn);
    EXPECT_EQ(calibrationObject.Kalidaten().ReadString("Kanal 1", "Kalibriert", ""), jn);
    if (f.days >= 0) {
        // The empty separator line of the history is not shown, which leaves only A and C.
        ASSERT_EQ(rig.dialog.calibrationMemo.size(), 2) << "the history's non-blank lines";
        EXPECT_TRUE(rig.dialog.calibrationMemo[0].startsWith("A: "));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CalibrationLoadValidity,
    ::testing::Values(LoadCase{"German89Days", true, 89, true}, LoadCase{"German90Days", true, 90, false},
                      LoadCase{"German91Days", true, 91, false}, LoadCase{"English89Days", false, 89, true},
                      LoadCase{"English91Days", false, 91, false}, LoadCase{"NoDate", true, -1, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CalibrationSettings, NonFiniteKeysTakeTheirDefaults)
{
    CalibrationRig rig;
    // Text that parses to a non-finite number must not become the calibrator level or the
    // interval.
    rig.calibrationSettings.WriteString("Kalibrierung", "Pegel", "NAN");
    rig.calibrationSettings.WriteString("Kalibrierung", "Intervall", "INF");
    {
        TStringIniFile alt;
        alt.SetFileName2(rig.calibrationFilePath);
        // Non-finite full scales in the file fall back to 140 as well.
        alt.WriteString("Kanal 0", "FullScale", "INF");
        alt.WriteString("Kanal 1", "FullScale", "NAN");
        ASSERT_TRUE(alt.UpdateFile());
    }
    TKaliKori& calibrationObject = rig.create();
    EXPECT_FLOAT_EQ(calibrationObject.Kaliwert(), 114.0f);
    EXPECT_FLOAT_EQ(calibrationObject.KaliIntervall(), 90.0f);
    EXPECT_FLOAT_EQ(calibrationObject.FullScale(0), 140.0f);
    EXPECT_FLOAT_EQ(calibrationObject.FullScale(1), 140.0f);
    // Measured 114 against the default 114 gives a correction of 0, so FS stays at 140 and nothing
    // is asked.
    rig.runCalibration(114.0f, 114.0f);
    EXPECT_TRUE(rig.dialog.questionsAsked.isEmpty());
    EXPECT_NEAR(calibrationObject.FullScale(0), 140.0f, 0.005);
}

TEST(CalibrationSettings, MissingFileAndSettingsGiveDefaults)
{
    CalibrationRig rig;
    TKaliKori& calibrationObject = rig.create();
    EXPECT_FLOAT_EQ(calibrationObject.Kaliwert(), 114.0f);
    EXPECT_FLOAT_EQ(calibrationObject.KaliIntervall(), 90.0f);
    EXPECT_FLOAT_EQ(calibrationObject.FullScale(0), 140.0f);
    EXPECT_FLOAT_EQ(calibrationObject.Korrektur(1), 0.0f);
    // Creating the object makes the engine use it as its calibration.
    EXPECT_EQ(&rig.engine.Kalibrierung(), &calibrationObject);
    rig.calibrationObject.reset();
    // After the object is destroyed, the engine reports its own default full scale of 140 again.
    EXPECT_FLOAT_EQ(rig.engine.Kalibrierung().FullScale(0), 140.0f) << "back to the engine's default";
}

// A source giving -inf: no mean, no question, a clear message; FS and the file stay.
TEST_F(Kalibrierung, NonFiniteLevelsRejectTheChannelWithAMessage)
{
    TKaliKori& calibrationObject = rig.create();
    rig.levelValue(113.2f, 113.2f);
    // Overrides only channel A's fast level after levelValue, so A has no finite sample while C
    // stays at 113.2.
    rig.valueSource.Werte.MomF[0] = -std::numeric_limits<float>::infinity();
    calibrationObject.KaliStart();
    rig.runLoop();
    EXPECT_TRUE(rig.dialog.questionsAsked.isEmpty());
    ASSERT_EQ(rig.dialog.userMessages.size(), 1);
    // A non-finite level produces a message, not a question.
    EXPECT_TRUE(rig.dialog.userMessages[0].startsWith("Kanal A: Es wurde kein gültiger Pegel gemessen"));
    EXPECT_FLOAT_EQ(calibrationObject.FullScale(0), 140.0f);
    EXPECT_NEAR(calibrationObject.FullScale(1), 140.8f, 0.005);
    EXPECT_EQ(rig.docs.FIniKaliKori.ReadString("Kanal 0", "Kalibriert", ""), "N");

    ASSERT_EQ(rig.dialog.calibrationMemo.size(), 3);
    // With no mean to show, the rejected line ends right after the mark, with no M/D/K/Ä parts.
    EXPECT_TRUE(rig.dialog.calibrationMemo[0].endsWith("   ABGELEHNT")) << rig.dialog.calibrationMemo[0].toStdString();
    EXPECT_TRUE(rig.dialog.calibrationMemo[1].contains("FS: 140,80"));

    // Both channels without a level: only the two marked lines are written, no full scale.
    CalibrationRig zweite;
    zweite.create();
    zweite.valueSource.Werte.MomF[0] = -std::numeric_limits<float>::infinity();
    // NaN on channel C: non-finite values of either kind reject the channel.
    zweite.valueSource.Werte.MomF[1] = std::numeric_limits<float>::quiet_NaN();
    zweite.calibrationObject->KaliStart();
    zweite.runLoop();
    EXPECT_EQ(zweite.dialog.userMessages.size(), 2);
    const TStringIniFile dataFile = zweite.dataFile();
    // Only the two marked lines and the separator are written; neither channel gets a "FullScale"
    // key.
    EXPECT_EQ(dataFile.ReadInteger("Kalibrierungshistorie", "Count", 0), 3);
    EXPECT_TRUE(dataFile.ReadString("Kalibrierungshistorie", "Zeile_2", "").startsWith("C: "));
    EXPECT_TRUE(dataFile.ReadString("Kalibrierungshistorie", "Zeile_2", "").endsWith("   ABGELEHNT"));
    EXPECT_FALSE(dataFile.ValueExists("Kanal 0", "FullScale"));
    EXPECT_FALSE(dataFile.ValueExists("Kanal 1", "FullScale"));
    EXPECT_EQ(zweite.docs.FIniKaliKori.ReadString("Kanal 1", "Kalibriert", ""), "N");
    EXPECT_FLOAT_EQ(zweite.calibrationObject->FullScale(1), 140.0f);
}

// A data folder that cannot be written: the failure is shown with its reason, the results stay in
// memory and the next save writes them.
TEST_F(Kalibrierung, FailedSaveIsShownAndTriedAgain)
{
    // A plain file named "kein Ordner" occupies the folder name, so the .kal path beneath it
    // cannot be written.
    QFile sperre(rig.dir.filePath("kein Ordner"));
    ASSERT_TRUE(sperre.open(QIODevice::WriteOnly));
    sperre.close();
    // Set before create(), because the object takes the path when it is constructed.
    rig.calibrationFilePath = rig.dir.filePath("kein Ordner/Pegrix 2023.kal");
    TKaliKori& calibrationObject = rig.create();
    rig.runCalibration(113.2f, 113.2f);
    ASSERT_EQ(rig.dialog.userMessages.size(), 1);
    EXPECT_TRUE(rig.dialog.userMessages[0].startsWith("Die Kalibrierungsdatei wurde nicht gespeichert: "));
    EXPECT_TRUE(rig.dialog.userMessages[0].contains("kein Ordner")) << rig.dialog.userMessages[0].toStdString();
    // The reason is kept on the object until a save succeeds.
    EXPECT_FALSE(calibrationObject.calibrationSaveError().isEmpty());
    EXPECT_NEAR(calibrationObject.FullScale(0), 140.8f, 0.005);

    // Replacing the blocking file with a real folder lets the next save succeed.
    ASSERT_TRUE(QFile::remove(rig.dir.filePath("kein Ordner")));
    ASSERT_TRUE(QDir(rig.dir.path()).mkdir("kein Ordner"));
    // levelValue works relative to the current FS of 140.8, so the measured level is 114.0 and the
    // correction is 0; FS stays at 140.8.
    rig.runCalibration(114.0f, 114.0f);
    EXPECT_EQ(rig.dialog.userMessages.size(), 1);
    EXPECT_TRUE(calibrationObject.calibrationSaveError().isEmpty());
    const TStringIniFile dataFile = rig.dataFile();
    // The first run's three lines were kept in memory after the failed save and are written
    // together with the second run's three.
    EXPECT_EQ(dataFile.ReadInteger("Kalibrierungshistorie", "Count", 0), 6) << "both runs' lines";
    EXPECT_NEAR(dataFile.ReadFloat("Kanal 0", "FullScale", 0), 140.8, 0.01);
}

} // namespace

namespace {

// A gap without samples shorter than a loss: the count waits and goes on with the input; a loss ends
// the run, so no run carries levels from before a loss into its evaluation.
TEST_F(Kalibrierung, ShortGapMakesTheCountWait)
{
    TKaliKori& calibrationObject = rig.create();
    rig.levelValue(113.2f, 113.2f);
    ASSERT_TRUE(calibrationObject.KaliStart());
    for (int i = 0; i < 40; ++i)
        rig.tick();
    // After 40 ticks: 65 − 40 = 25 ticks still to go.
    ASSERT_EQ(calibrationObject.Zaehler(), 25);
    // The source now delivers no samples on its ticks.
    rig.valueSource.Liefert = false;
    for (int i = 0; i < 5; ++i)
        rig.tick(); // 0.5 s: no loss yet
    // Ticks without samples do not move the counter.
    EXPECT_EQ(calibrationObject.Zaehler(), 25);
    EXPECT_TRUE(calibrationObject.runInProgress());
    rig.valueSource.Liefert = true;
    int ticks = 0;
    rig.runLoop([&](int) { ++ticks; });
    // Once the input is back, exactly the 25 remaining ticks finish the run.
    EXPECT_EQ(ticks, 25);
    EXPECT_EQ(calibrationObject.evaluationCount(), 1);
    EXPECT_NEAR(calibrationObject.FullScale(0), 140.8f, 0.005);
}

// Lost for good: the run ends, with a message after the tick (not inside it), and writes nothing.
TEST_F(Kalibrierung, LostInputEndsTheRunAndWritesNothing)
{
    TKaliKori& calibrationObject = rig.create();
    rig.levelValue(113.2f, 113.2f);
    ASSERT_TRUE(calibrationObject.KaliStart());
    // 30 ticks: the five settling ticks plus 25 samples.
    for (int i = 0; i < 30; ++i)
        rig.tick();
    rig.valueSource.Liefert = false;
    // Nine ticks without samples make 0.9 s, still below the one-second loss limit.
    for (int i = 0; i < 9; ++i)
        rig.tick();
    EXPECT_TRUE(calibrationObject.runInProgress()) << "under a second: waiting";
    // The tenth empty tick reaches one second, and the run ends as lost.
    rig.tick();
    EXPECT_FALSE(calibrationObject.runInProgress());
    EXPECT_EQ(rig.engine.Status(), hsPause);
    // The loss message is queued, not shown inside the engine's tick.
    EXPECT_TRUE(rig.dialog.userMessages.isEmpty()) << "not inside the tick";
    QCoreApplication::processEvents();
    ASSERT_EQ(rig.dialog.userMessages.size(), 1);
    EXPECT_TRUE(rig.dialog.userMessages[0].startsWith("Eingang verloren"));
    EXPECT_EQ(calibrationObject.evaluationCount(), 0);
    // A lost run writes no .kal file at all.
    EXPECT_FALSE(QFile::exists(rig.calibrationFilePath));
    EXPECT_TRUE(rig.dialog.tabs);
    EXPECT_EQ(rig.dialog.calibrationStartCaption, "Kalibrierung starten");
    // Input back: nothing resumes by itself, a new run works.
    rig.valueSource.Liefert = true;
    rig.runCalibration(113.2f, 113.2f);
    EXPECT_EQ(calibrationObject.evaluationCount(), 1);
    EXPECT_NEAR(calibrationObject.FullScale(0), 140.8f, 0.005);
}

TEST_F(Kalibrierung, CancelWritesNothing)
{
    TKaliKori& calibrationObject = rig.create();
    rig.levelValue(113.2f, 113.2f);
    // With no run open, cancelRun returns false and changes nothing.
    EXPECT_FALSE(calibrationObject.cancelRun()) << "no run";
    ASSERT_TRUE(calibrationObject.KaliStart());
    for (int i = 0; i < 30; ++i)
        rig.tick();
    // Cancelled in mid-sampling, after 25 samples.
    EXPECT_TRUE(calibrationObject.cancelRun());
    EXPECT_EQ(rig.engine.Status(), hsPause);
    // Further ticks after the cancel neither sample nor evaluate.
    for (int i = 0; i < 100; ++i)
        rig.tick();
    QCoreApplication::processEvents();
    EXPECT_EQ(calibrationObject.evaluationCount(), 0);
    EXPECT_FALSE(QFile::exists(rig.calibrationFilePath));
    EXPECT_TRUE(rig.dialog.userMessages.isEmpty());
    ASSERT_FALSE(rig.dialog.calibrationMemo.isEmpty());
    // The memo's last line tells that nothing was saved; no message box is shown.
    EXPECT_TRUE(rig.dialog.calibrationMemo.last().endsWith("Kalibrierung abgebrochen, es wurde nichts gespeichert."));
}

} // namespace

namespace {

// The live run asks, as for a spread above 0.3 dB, when the signal is no calibrator's tone or clipped:
// the same limits as the analysis' calibrator recording. Answered No, nothing changes.
struct ToneCase
{
    // One tone case: the share the probe reports, the peak relative to full scale, and the
    // expected text fragment of the question.
    const char* name;
    float toneShare;   // what the probe reports for every tick; -1: not measured
    float peakReFs;    // dB re full scale of every tick
    const char* asked; // part of the question, empty: none
};

class KalibrierungTonPruefung : public ::testing::TestWithParam<ToneCase>
{
};

TEST_P(KalibrierungTonPruefung, NoiseOrClippingIsAskedAbout)
{
    const ToneCase& f = GetParam();
    CalibrationRig rig;
    TKaliKori& calibrationObject = rig.create();
    // levelValue sets Peak from the level; the loop then replaces Peak with the case's value,
    // relative to full scale.
    rig.levelValue(113.2f, 113.2f);
    for (int c = 0; c < 2; ++c) {
        rig.valueSource.Werte.ToneShare[c] = f.toneShare;
        rig.valueSource.Werte.Peak[c] = f.peakReFs;
    }
    calibrationObject.KaliStart();
    rig.runLoop();
    const QString asked = QString::fromUtf8(f.asked);
    if (asked.isEmpty()) {
        EXPECT_TRUE(rig.dialog.questionsAsked.isEmpty()) << rig.dialog.questionsAsked.join("|").toStdString();
        EXPECT_NEAR(calibrationObject.FullScale(0), 140.8f, 0.005);
    } else {
        // Both channels get the same signal, so each channel asks once.
        ASSERT_EQ(rig.dialog.questionsAsked.size(), 2) << "one per channel";
        EXPECT_TRUE(rig.dialog.questionsAsked[0].contains(asked)) << rig.dialog.questionsAsked[0].toStdString();
        EXPECT_FLOAT_EQ(calibrationObject.FullScale(0), 140.0f);
        EXPECT_FALSE(rig.engine.Kalibriert(0));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Signals, KalibrierungTonPruefung,
    ::testing::Values(ToneCase{"Tone", 0.97f, -24.0f, ""}, ToneCase{"NotMeasured", -1.0f, -24.0f, ""},
                      ToneCase{"JustEnoughTone", 0.81f, -24.0f, ""},
                      ToneCase{"WhiteNoise", 0.12f, -24.0f, "Nur 12 % der Energie liegen in der Terz um 1000 Hz"},
                      ToneCase{"Clipped", 0.97f, 0.0f, "Vollaussteuerung"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(KalibrierungTon, TheProbeRunsOnlyDuringACalibrationRun)
{
    // A source that records every tone-probe frequency it is given.
    struct ProbeSource : FixedSamples
    {
        QList<double> probe;
        void setToneProbe(double hz) override { probe << hz; }
    } source;
    CalibrationRig rig;
    // The engine takes this source instead of the rig's own.
    rig.engine.setSampleSource(source);
    rig.calibrationSettings.WriteString("Kalibrierung", "Frequenz", "250");
    TKaliKori& calibrationObject = rig.create();
    EXPECT_FLOAT_EQ(calibrationObject.calibratorFrequency(), 250.0f);
    calibrationObject.KaliStart();
    // Starting a run sets the probe to the configured calibrator frequency of 250 Hz.
    EXPECT_EQ(source.probe, (QList<double>{250.0}));
    calibrationObject.cancelRun();
    // Cancelling the run turns the probe off with 0.
    EXPECT_EQ(source.probe, (QList<double>{250.0, 0.0}));
    // Puts the rig's own source back into the engine.
    rig.engine.setSampleSource(rig.valueSource);
}

} // namespace

// Correction measurements at MIA, MIC and EI: grid cells, differences and their limits, applying,
// removing and loading the offsets, the history and the .kal file.

#include "KaliKoriTestSupport.h"

#include "core/MemoIni.h"
#include "platform/Formatting.h"

#include <QFile>

#include <gtest/gtest.h>

#include <limits>

namespace {

// Exercises TKaliKori's correction workflow through a CalibrationRig fixture, which creates the
// object, feeds fixed A and C levels, advances timer ticks and records what the dialog shows. A
// measurement is started with KoriStart or the rig's korrektur helper at MIA, MIC or EI. Once MIA
// and MIC references and an EI measurement exist, the difference row fills and the apply prompt
// appears. KoriAnwenden then sets the engine offsets and KoriClear zeroes them, with results
// checked in the dialog grid, the history memo and both ini files. jetztText rebuilds the
// short-date plus "hh:nn:ss" prefix of history lines, so expected lines can be compared as exact
// strings.
QString jetztText()
{
    const RegionalFormat& fs = FormatSettings();
    return FormatDateTime(fs.ShortDateFormat + QStringLiteral(" hh:nn:ss"), Now(), fs);
}

// Returns an empty array when the file cannot be opened, so a missing file compares equal to
// another missing file.
QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Each test gets a fresh rig; create() must be called before the calibration object is used.
class Korrektur : public ::testing::Test
{
protected:
    CalibrationRig rig;
};

TEST_F(Korrektur, RunSamplesTheChosenDurationAfterFiveTicks)
{
    TKaliKori& calibrationObject = rig.create();
    rig.levelValue(95.0f, 90.0f);
    ASSERT_TRUE(calibrationObject.KoriStart(ksSerMIC, 150));
    EXPECT_EQ(rig.engine.Status(), hsKorrektur);
    // The counter is the chosen duration plus the five warm-up ticks, 150 + 5 = 155, during which
    // nothing is sampled.
    EXPECT_EQ(calibrationObject.Zaehler(), 155);
    EXPECT_FALSE(rig.dialog.tabs);
    for (int i = 0; i < 5; ++i)
        rig.tick();
    EXPECT_EQ(calibrationObject.PegelListe().Count(), 0);
    EXPECT_EQ(rig.dialog.correctionButton[ksSerMIC], "0 s von 15") << "the button shows seconds, not a count";
    for (int i = 0; i < 149; ++i)
        rig.tick();
    // 150 samples show as 15 seconds, so ten ticks make one second; after 5 + 149 ticks, 140
    // samples are taken, shown as 14 s.
    EXPECT_EQ(rig.dialog.correctionButton[ksSerMIC], "14 s von 15");
    rig.tick();
    // The 155th tick takes the last sample, completing exactly the requested 150.
    EXPECT_EQ(calibrationObject.PegelListe().Count(), 150);
    // The exclusion count is read only after pending events run, so the test expects it to be set
    // by a queued step rather than inside the tick.
    QCoreApplication::processEvents();
    EXPECT_EQ(calibrationObject.PegelListe().AusschlussCount(), 25);
    EXPECT_EQ(rig.engine.Status(), hsPause);
    EXPECT_TRUE(rig.dialog.tabs);
    EXPECT_EQ(rig.dialog.correctionButton[ksSerMIC], "") << "caption restored";
}

TEST_F(Korrektur, ExclusionIsASixthOfTheDuration)
{
    // Each pair is the duration and its expected exclusion, one sixth rounded down: 150/6 = 25,
    // 600/6 = 100, and 50/6 = 8.33 gives 8.
    const std::pair<int, int> cases[] = {{50, 8}, {150, 25}, {600, 100}};
    for (const auto& [duration, ausschluss] : cases) {
        // A separate rig per case keeps one duration's samples out of the next.
        CalibrationRig r;
        r.create();
        r.korrektur(ksSerMIA, 95.0f, 90.0f, duration);
        EXPECT_EQ(r.calibrationObject->PegelListe().Count(), duration);
        EXPECT_EQ(r.calibrationObject->PegelListe().AusschlussCount(), ausschluss) << duration;
    }
}

TEST_F(Korrektur, ThreePointsGiveBothDifferencesAndApplyingSetsThem)
{
    TKaliKori& calibrationObject = rig.create();
    rig.korrektur(ksSerMIA, 95.0f, 60.0f);
    const QString mia = rig.calibrationObject->correctionLines().value(0);
    EXPECT_TRUE(
        mia.endsWith("   Messung am MIA      L(A)eq  M: 95,00 D: 0,00   L(A)peak  (M: 98,00 D: 0,00)"))
        << mia.toStdString();
    // Row 1 holds the reference measurements: column 0 the MIA eq, column 2 its peak, and the MIC
    // values go to columns 1 and 3.
    EXPECT_EQ(rig.dialog.cellList[1][0], "M: 95,00 D: 0,00");
    EXPECT_EQ(rig.dialog.cellList[1][2], "(M: 98,00 D: 0,00)");
    EXPECT_EQ(rig.dialog.cellList[1][1], "") << "MIA fills channel 0 only";
    // The second level is the C value, so MIC stores 100 and ignores the 60.
    rig.korrektur(ksSerMIC, 60.0f, 100.0f);
    EXPECT_TRUE(calibrationObject.correctionLines().value(1).endsWith(
        "   Messung am MIC      L(C)eq  M: 100,00 D: 0,00   L(C)peak  (M: 103,00 D: 0,00)"));
    EXPECT_FALSE(rig.dialog.koriAbfrage);
    rig.korrektur(ksSerEI, 90.5f, 92.0f);
    EXPECT_TRUE(calibrationObject.correctionLines().value(2).endsWith(
        "   Messung am EI       L(A)eq  M: 90,50 D: 0,00   L(C)eq  M: 92,00 D: 0,00"));
    EXPECT_EQ(rig.dialog.cellList[2][3], "(M: 95,00 D: 0,00)");
    // Differences are reference minus EI: KA = 95 - 90.5 = 4.5 and KC = 100 - 92 = 8.0.
    EXPECT_EQ(rig.dialog.cellList[3][0], "4,50");
    EXPECT_EQ(rig.dialog.cellList[3][1], "8,00");
    // The apply prompt appears only once both differences exist.
    EXPECT_TRUE(rig.dialog.koriAbfrage);
    EXPECT_EQ(rig.dialog.korrekturMemo.size(), 3);
    EXPECT_FLOAT_EQ(calibrationObject.Korrektur(0), 0.0f) << "not applied yet";
    // A tick before applying confirms the engine still uses no offset.
    rig.tick();
    EXPECT_FLOAT_EQ(rig.engine.Momentanwerte(0).k, 0.0f);

    calibrationObject.KoriAnwenden();
    EXPECT_NEAR(calibrationObject.Korrektur(0), 4.5f, 1e-4);
    EXPECT_NEAR(calibrationObject.Korrektur(1), 8.0f, 1e-4);
    EXPECT_TRUE(rig.engine.Korrigiert());
    EXPECT_FALSE(rig.dialog.koriAbfrage);
    // While offsets are applied, loading is disabled and removing is enabled.
    EXPECT_FALSE(rig.dialog.correctionLoadEnabled);
    EXPECT_TRUE(rig.dialog.koriClear);
    const QString anwenden = jetztText() + "   Korrekturwerte anwenden       KA: 4,50   KC: 8,00";
    EXPECT_EQ(rig.dialog.label, anwenden);
    EXPECT_EQ(rig.dialog.korrekturMemo.value(3), anwenden);
    // KoriStart refuses while offsets are applied.
    EXPECT_FALSE(calibrationObject.KoriStart(ksSerMIA, 50)) << "no measurement while the offsets are applied";

    const TStringIniFile dataFile = rig.dataFile();
    // Grid cells are stored under a key of row digit followed by column digit, so "10" is row 1
    // column 0 and "23" is the EI C peak in row 2 column 3.
    EXPECT_EQ(dataFile.ReadString("Korrektur", "10", "x"), "M: 95,00 D: 0,00");
    EXPECT_EQ(dataFile.ReadString("Korrektur", "11", "x"), "M: 100,00 D: 0,00");
    EXPECT_EQ(dataFile.ReadString("Korrektur", "23", "x"), "(M: 95,00 D: 0,00)");
    EXPECT_EQ(dataFile.ReadString("Korrektur", "30", "x"), "4,50");
    // Row 3 has only two differences, so column 3 is written as empty, not left out.
    EXPECT_EQ(dataFile.ReadString("Korrektur", "33", "x"), "");
    EXPECT_NEAR(dataFile.ReadFloat("Korrektur", "KA", 0), 4.5, 1e-4);
    EXPECT_NEAR(dataFile.ReadFloat("Korrektur", "KC", 0), 8.0, 1e-4);
    // Three measurement lines plus the apply line give four history entries.
    EXPECT_EQ(dataFile.ReadInteger("Korrekturhistorie", "Count", 0), 4);
    EXPECT_EQ(rig.docs.FIniKaliKori.ReadString("Korrektur", "30", ""), "4,50");

    // Corrected levels from the next tick on.
    rig.tick();
    // The applied offset is added to the next instantaneous level: 90.5 + 4.5 = 95.
    EXPECT_NEAR(rig.engine.Momentanwerte(0).Fast, 90.5f + 4.5f, 0.01);
}

struct LimitCase
{
    const char* name;
    // ref is the C level given to the MIC measurement.
    float ref;
    // mic is the C level given to the EI measurement, so KC = ref - mic.
    float mic;
    const char* diff;    // expected "Diff" cell of row 1
    const char* reportText; // expected message, empty: none
};

// Each case supplies its own rig, so this fixture holds no state.
class CorrectionLimits : public ::testing::TestWithParam<LimitCase>
{
};

TEST_P(CorrectionLimits, DifferenceWithinMinusTwentyTwoToElevenIsAccepted)
{
    const LimitCase& f = GetParam();
    CalibrationRig rig;
    rig.create();
    rig.korrektur(ksSerMIA, 95.0f, 60.0f);
    rig.korrektur(ksSerMIC, 60.0f, f.ref);
    rig.korrektur(ksSerEI, 90.5f, f.mic);
    EXPECT_EQ(rig.dialog.cellList[3][1], QString::fromUtf8(f.diff));
    // An empty reportText means the difference is in range and no message is expected.
    if (*f.reportText) {
        ASSERT_EQ(rig.dialog.userMessages.size(), 1);
        EXPECT_EQ(rig.dialog.userMessages[0], QString::fromUtf8(f.reportText));
        EXPECT_FALSE(rig.dialog.koriAbfrage);
    } else {
        EXPECT_TRUE(rig.dialog.userMessages.isEmpty());
        EXPECT_TRUE(rig.dialog.koriAbfrage);
    }
}

// KC values per case: 100 - 78 = 22 is rejected above 11, 100 - 89 = 11 passes, 70 - 92 = -22
// passes, 70 - 93 = -23 is rejected below -22.
INSTANTIATE_TEST_SUITE_P(Cases, CorrectionLimits,
                         ::testing::Values(LimitCase{"TwentyTwoAboveIsTooPositive", 100.0f, 78.0f, "",
                                                     "Korrekturwert KC positiver als 11,00"},
                                           LimitCase{"ElevenIsAccepted", 100.0f, 89.0f, "11,00", ""},
                                           LimitCase{"MinusTwentyTwoIsAccepted", 70.0f, 92.0f, "-22,00", ""},
                                           LimitCase{"MinusTwentyThreeIsTooNegative", 70.0f, 93.0f, "",
                                                     "Korrekturwert KC negativer als -22,00"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Korrektur, OnlyMiaAndEiLeaveApplyDisabled)
{
    rig.create();
    rig.korrektur(ksSerMIA, 95.0f, 60.0f);
    rig.korrektur(ksSerEI, 90.5f, 92.0f);
    EXPECT_EQ(rig.dialog.cellList[3][0], "4,50");
    // Without a MIC reference, KC cannot be formed, so its cell stays empty and apply stays off.
    EXPECT_EQ(rig.dialog.cellList[3][1], "");
    EXPECT_FALSE(rig.dialog.koriAbfrage);
}

// An evaluation whose difference is out of range takes away the apply button an earlier one gave.
TEST_F(Korrektur, StaleApplyButtonIsDisabled)
{
    rig.create();
    rig.korrektur(ksSerMIA, 95.0f, 60.0f);
    rig.korrektur(ksSerMIC, 60.0f, 100.0f);
    rig.korrektur(ksSerEI, 90.5f, 92.0f);
    ASSERT_TRUE(rig.dialog.koriAbfrage);
    // 100 -> 120 makes KC = 120 - 92 = 28, over the limit of 11.
    rig.korrektur(ksSerMIC, 60.0f, 120.0f);
    EXPECT_EQ(rig.dialog.userMessages, QStringList{"Korrekturwert KC positiver als 11,00"});
    EXPECT_EQ(rig.dialog.cellList[3][1], "");
    EXPECT_FALSE(rig.dialog.koriAbfrage);
}

TEST_F(Korrektur, NonFiniteLevelIsNotStoredAndNoDifferenceFollows)
{
    TKaliKori& calibrationObject = rig.create();
    rig.korrektur(ksSerMIA, 95.0f, 60.0f);
    rig.korrektur(ksSerMIC, 60.0f, 100.0f);
    rig.levelValue(90.5f, 92.0f);
    // Only channel 1 (C) is made non-finite, so the A channel still measures normally.
    rig.valueSource.Werte.MomF[1] = -std::numeric_limits<float>::infinity();
    calibrationObject.KoriStart(ksSerEI, 50);
    rig.runLoop();
    ASSERT_EQ(rig.dialog.userMessages.size(), 1);
    EXPECT_TRUE(rig.dialog.userMessages[0].contains("L(C)eq: Es wurde kein gültiger Pegel gemessen"));
    // KA from the MIA reference and the valid A level stays at 95 - 90.5 = 4.5.
    EXPECT_EQ(rig.dialog.cellList[3][0], "4,50");
    EXPECT_EQ(rig.dialog.cellList[3][1], "");
    EXPECT_FLOAT_EQ(calibrationObject.correctionResult(1, 1), 0.0f);
    EXPECT_FALSE(rig.dialog.koriAbfrage);
    EXPECT_FLOAT_EQ(calibrationObject.Korrektur(1), 0.0f);
}

class CorrectionLoading : public ::testing::Test
{
protected:
    CalibrationRig rig;

    // Writes KA and KC as raw strings, so tests can store malformed or non-finite values; it must
    // run before create() so the object reads this file at start.
    void writeCalibrationFile(const QString& ka, const QString& kc)
    {
        TStringIniFile alt;
        alt.SetFileName2(rig.calibrationFilePath);
        alt.WriteString("Korrektur", "10", "M: 95,00 D: 0,00");
        alt.WriteString("Korrektur", "30", "3,20");
        alt.WriteString("Korrektur", "KA", ka);
        alt.WriteString("Korrektur", "KC", kc);
        // The empty line is part of the stored history; only four lines reach the memo after
        // create().
        MemoToIni({"m1   Messung am MIA", "x   Korrekturwerte anwenden       KA: 3,20   KC: -1,00", "",
                   "m2   Messung am EI", "y   Korrekturwerte entfernt       KA: 0,00   KC: 0,00"},
                  alt, "Korrekturhistorie");
        ASSERT_TRUE(alt.UpdateFile());
    }
};

TEST_F(CorrectionLoading, LoadThenApplySetsTheStoredOffsets)
{
    writeCalibrationFile("3,2", "-1,0");
    TKaliKori& calibrationObject = rig.create();
    EXPECT_EQ(rig.dialog.korrekturMemo.size(), 4) << "the stored history from the start";
    calibrationObject.KoriLoad();
    const QString geladen = jetztText() + "   Korrekturwerte geladen";
    // Loading keeps the measurement lines, drops the stored apply and remove lines, and appends a
    // loaded line.
    EXPECT_EQ(rig.dialog.korrekturMemo, (QStringList{"m1   Messung am MIA", "m2   Messung am EI", geladen}));
    EXPECT_EQ(rig.dialog.cellList[1][0], "M: 95,00 D: 0,00");
    EXPECT_EQ(rig.dialog.cellList[3][0], "3,20");
    // Row 2 column 0 was never written to the file, so it loads as empty.
    EXPECT_EQ(rig.dialog.cellList[2][0], "");
    EXPECT_TRUE(rig.dialog.koriAbfrage);
    EXPECT_FLOAT_EQ(calibrationObject.Korrektur(0), 0.0f) << "loading does not apply";

    calibrationObject.KoriAnwenden();
    EXPECT_NEAR(calibrationObject.Korrektur(0), 3.2f, 1e-5);
    EXPECT_NEAR(calibrationObject.Korrektur(1), -1.0f, 1e-5);
    const QString anwenden = jetztText() + "   Korrekturwerte anwenden       KA: 3,20   KC: -1,00";
    QStringList historie;
    IniToMemo(historie, rig.dataFile(), "Korrekturhistorie");
    EXPECT_EQ(historie, (QStringList{"m1   Messung am MIA", "m2   Messung am EI", geladen, anwenden}));

    // Removing: offsets 0, buttons back, a line, nothing saved.
    const QByteArray vorher = fileBytes(rig.calibrationFilePath);
    // The file bytes are taken before removing, so any write by KoriClear would show as a
    // difference.
    calibrationObject.KoriClear();
    EXPECT_FLOAT_EQ(calibrationObject.Korrektur(0), 0.0f);
    EXPECT_FLOAT_EQ(calibrationObject.Korrektur(1), 0.0f);
    EXPECT_FALSE(rig.engine.Korrigiert());
    EXPECT_TRUE(rig.dialog.koriAbfrage);
    EXPECT_TRUE(rig.dialog.correctionLoadEnabled);
    EXPECT_FALSE(rig.dialog.koriClear);
    EXPECT_EQ(rig.dialog.label, jetztText() + "   Korrekturwerte entfernt       KA: 0,00   KC: 0,00");
    EXPECT_EQ(rig.dialog.korrekturMemo.last(), rig.dialog.label);
    EXPECT_EQ(fileBytes(rig.calibrationFilePath), vorher);
}

TEST_F(CorrectionLoading, NonFiniteStoredOffsetsLoadAsZero)
{
    // Both stored offsets are non-finite text, and both must come out as 0.
    writeCalibrationFile("NAN", "INF");
    TKaliKori& calibrationObject = rig.create();
    calibrationObject.KoriLoad();
    EXPECT_FLOAT_EQ(calibrationObject.correctionResult(0, 0), 0.0f);
    EXPECT_FLOAT_EQ(calibrationObject.correctionResult(1, 0), 0.0f);
    calibrationObject.KoriAnwenden();
    EXPECT_FLOAT_EQ(calibrationObject.Korrektur(0), 0.0f);
    EXPECT_FLOAT_EQ(calibrationObject.Korrektur(1), 0.0f);
}

// An apply keeps the history lines stored before this start.
TEST_F(CorrectionLoading, ApplyKeepsTheStoredHistory)
{
    writeCalibrationFile("3,2", "-1,0");
    TKaliKori& calibrationObject = rig.create();
    rig.korrektur(ksSerMIA, 95.0f, 60.0f);
    rig.korrektur(ksSerMIC, 60.0f, 100.0f);
    rig.korrektur(ksSerEI, 90.5f, 92.0f);
    calibrationObject.KoriAnwenden();
    QStringList historie;
    IniToMemo(historie, rig.dataFile(), "Korrekturhistorie");
    // The four stored lines, three measurements and one apply make eight; without loading, the
    // stored apply and remove lines are kept.
    ASSERT_EQ(historie.size(), 8);
    EXPECT_EQ(historie[0], "m1   Messung am MIA");
    EXPECT_EQ(historie[3], "y   Korrekturwerte entfernt       KA: 0,00   KC: 0,00");
    EXPECT_TRUE(historie[7].contains("Korrekturwerte anwenden"));
}

} // namespace

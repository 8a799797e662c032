// Correction measurements at MIA, MIC and EI: grid cells, differences and their limits, applying,
// removing and loading the offsets, the history and the .kal file.

#include "KaliKoriTestSupport.h"

#include "core/MemoIni.h"
#include "platform/Formatting.h"

#include <QFile>

#include <gtest/gtest.h>

#include <limits>

namespace {

QString jetztText()
{
    const RegionalFormat& fs = FormatSettings();
    return FormatDateTime(fs.ShortDateFormat + QStringLiteral(" hh:nn:ss"), Now(), fs);
}

QByteArray dateiBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class Korrektur : public ::testing::Test
{
protected:
    KaliRig rig;
};

TEST_F(Korrektur, RunSamplesTheChosenDurationAfterFiveTicks)
{
    TKaliKori& kali = rig.erzeugen();
    rig.pegel(95.0f, 90.0f);
    ASSERT_TRUE(kali.KoriStart(ksSerMIC, 150));
    EXPECT_EQ(rig.engine.Status(), hsKorrektur);
    EXPECT_EQ(kali.Zaehler(), 155);
    EXPECT_FALSE(rig.dialog.tabs);
    for (int i = 0; i < 5; ++i)
        rig.tick();
    EXPECT_EQ(kali.PegelListe().Count(), 0);
    EXPECT_EQ(rig.dialog.correctionButton[ksSerMIC], "150");
    for (int i = 0; i < 150; ++i)
        rig.tick();
    EXPECT_EQ(kali.PegelListe().Count(), 150);
    QCoreApplication::processEvents();
    EXPECT_EQ(kali.PegelListe().AusschlussCount(), 25);
    EXPECT_EQ(rig.engine.Status(), hsPause);
    EXPECT_TRUE(rig.dialog.tabs);
    EXPECT_EQ(rig.dialog.correctionButton[ksSerMIC], "") << "caption restored";
}

TEST_F(Korrektur, ExclusionIsASixthOfTheDuration)
{
    const std::pair<int, int> faelle[] = {{50, 8}, {150, 25}, {600, 100}};
    for (const auto& [dauer, ausschluss] : faelle) {
        KaliRig r;
        r.erzeugen();
        r.korrektur(ksSerMIA, 95.0f, 90.0f, dauer);
        EXPECT_EQ(r.kali->PegelListe().Count(), dauer);
        EXPECT_EQ(r.kali->PegelListe().AusschlussCount(), ausschluss) << dauer;
    }
}

TEST_F(Korrektur, ThreePointsGiveBothDifferencesAndApplyingSetsThem)
{
    TKaliKori& kali = rig.erzeugen();
    rig.korrektur(ksSerMIA, 95.0f, 60.0f);
    const QString mia = rig.kali->correctionLines().value(0);
    EXPECT_TRUE(
        mia.endsWith("   Messung am MIA      L(A)eq  M: 95,00 D: 0,00   L(A)peak  (M: 98,00 D: 0,00)"))
        << mia.toStdString();
    EXPECT_EQ(rig.dialog.zellen[1][0], "M: 95,00 D: 0,00");
    EXPECT_EQ(rig.dialog.zellen[1][2], "(M: 98,00 D: 0,00)");
    EXPECT_EQ(rig.dialog.zellen[1][1], "") << "MIA fills channel 0 only";
    rig.korrektur(ksSerMIC, 60.0f, 100.0f);
    EXPECT_TRUE(kali.correctionLines().value(1).endsWith(
        "   Messung am MIC      L(C)eq  M: 100,00 D: 0,00   L(C)peak  (M: 103,00 D: 0,00)"));
    EXPECT_FALSE(rig.dialog.koriAbfrage);
    rig.korrektur(ksSerEI, 90.5f, 92.0f);
    EXPECT_TRUE(kali.correctionLines().value(2).endsWith(
        "   Messung am EI       L(A)eq  M: 90,50 D: 0,00   L(C)eq  M: 92,00 D: 0,00"));
    EXPECT_EQ(rig.dialog.zellen[2][3], "(M: 95,00 D: 0,00)");
    EXPECT_EQ(rig.dialog.zellen[3][0], "4,50");
    EXPECT_EQ(rig.dialog.zellen[3][1], "8,00");
    EXPECT_TRUE(rig.dialog.koriAbfrage);
    EXPECT_EQ(rig.dialog.korrekturMemo.size(), 3);
    EXPECT_FLOAT_EQ(kali.Korrektur(0), 0.0f) << "not applied yet";
    rig.tick();
    EXPECT_FLOAT_EQ(rig.engine.Momentanwerte(0).k, 0.0f);

    kali.KoriAnwenden();
    EXPECT_NEAR(kali.Korrektur(0), 4.5f, 1e-4);
    EXPECT_NEAR(kali.Korrektur(1), 8.0f, 1e-4);
    EXPECT_TRUE(rig.engine.Korrigiert());
    EXPECT_FALSE(rig.dialog.koriAbfrage);
    EXPECT_FALSE(rig.dialog.koriLaden);
    EXPECT_TRUE(rig.dialog.koriClear);
    const QString anwenden = jetztText() + "   Korrekturwerte anwenden       KA: 4,50   KC: 8,00";
    EXPECT_EQ(rig.dialog.label, anwenden);
    EXPECT_EQ(rig.dialog.korrekturMemo.value(3), anwenden);
    EXPECT_FALSE(kali.KoriStart(ksSerMIA, 50)) << "no measurement while the offsets are applied";

    const TStringIniFile datei = rig.datei();
    EXPECT_EQ(datei.ReadString("Korrektur", "10", "x"), "M: 95,00 D: 0,00");
    EXPECT_EQ(datei.ReadString("Korrektur", "11", "x"), "M: 100,00 D: 0,00");
    EXPECT_EQ(datei.ReadString("Korrektur", "23", "x"), "(M: 95,00 D: 0,00)");
    EXPECT_EQ(datei.ReadString("Korrektur", "30", "x"), "4,50");
    EXPECT_EQ(datei.ReadString("Korrektur", "33", "x"), "");
    EXPECT_NEAR(datei.ReadFloat("Korrektur", "KA", 0), 4.5, 1e-4);
    EXPECT_NEAR(datei.ReadFloat("Korrektur", "KC", 0), 8.0, 1e-4);
    EXPECT_EQ(datei.ReadInteger("Korrekturhistorie", "Count", 0), 4);
    EXPECT_EQ(rig.docs.FIniKaliKori.ReadString("Korrektur", "30", ""), "4,50");

    // Corrected levels from the next tick on.
    rig.tick();
    EXPECT_NEAR(rig.engine.Momentanwerte(0).Fast, 90.5f + 4.5f, 0.01);
}

struct GrenzFall
{
    const char* name;
    float ref;
    float mic;
    const char* diff;    // expected "Diff" cell of row 1
    const char* reportText; // expected message, empty: none
};

class KorrekturGrenzen : public ::testing::TestWithParam<GrenzFall>
{
};

TEST_P(KorrekturGrenzen, DifferenceWithinMinusTwentyTwoToElevenIsAccepted)
{
    const GrenzFall& f = GetParam();
    KaliRig rig;
    rig.erzeugen();
    rig.korrektur(ksSerMIA, 95.0f, 60.0f);
    rig.korrektur(ksSerMIC, 60.0f, f.ref);
    rig.korrektur(ksSerEI, 90.5f, f.mic);
    EXPECT_EQ(rig.dialog.zellen[3][1], QString::fromUtf8(f.diff));
    if (*f.reportText) {
        ASSERT_EQ(rig.dialog.userMessages.size(), 1);
        EXPECT_EQ(rig.dialog.userMessages[0], QString::fromUtf8(f.reportText));
        EXPECT_FALSE(rig.dialog.koriAbfrage);
    } else {
        EXPECT_TRUE(rig.dialog.userMessages.isEmpty());
        EXPECT_TRUE(rig.dialog.koriAbfrage);
    }
}

INSTANTIATE_TEST_SUITE_P(Faelle, KorrekturGrenzen,
                         ::testing::Values(GrenzFall{"TwentyTwoAboveIsTooPositive", 100.0f, 78.0f, "",
                                                     "Korrekturwert KC positiver als 11,00"},
                                           GrenzFall{"ElevenIsAccepted", 100.0f, 89.0f, "11,00", ""},
                                           GrenzFall{"MinusTwentyTwoIsAccepted", 70.0f, 92.0f, "-22,00", ""},
                                           GrenzFall{"MinusTwentyThreeIsTooNegative", 70.0f, 93.0f, "",
                                                     "Korrekturwert KC negativer als -22,00"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Korrektur, OnlyMiaAndEiLeaveApplyDisabled)
{
    rig.erzeugen();
    rig.korrektur(ksSerMIA, 95.0f, 60.0f);
    rig.korrektur(ksSerEI, 90.5f, 92.0f);
    EXPECT_EQ(rig.dialog.zellen[3][0], "4,50");
    EXPECT_EQ(rig.dialog.zellen[3][1], "");
    EXPECT_FALSE(rig.dialog.koriAbfrage);
}

// An evaluation whose difference is out of range takes away the apply button an earlier one gave.
TEST_F(Korrektur, StaleApplyButtonIsDisabled)
{
    rig.erzeugen();
    rig.korrektur(ksSerMIA, 95.0f, 60.0f);
    rig.korrektur(ksSerMIC, 60.0f, 100.0f);
    rig.korrektur(ksSerEI, 90.5f, 92.0f);
    ASSERT_TRUE(rig.dialog.koriAbfrage);
    rig.korrektur(ksSerMIC, 60.0f, 120.0f);
    EXPECT_EQ(rig.dialog.userMessages, QStringList{"Korrekturwert KC positiver als 11,00"});
    EXPECT_EQ(rig.dialog.zellen[3][1], "");
    EXPECT_FALSE(rig.dialog.koriAbfrage);
}

TEST_F(Korrektur, NonFiniteLevelIsNotStoredAndNoDifferenceFollows)
{
    TKaliKori& kali = rig.erzeugen();
    rig.korrektur(ksSerMIA, 95.0f, 60.0f);
    rig.korrektur(ksSerMIC, 60.0f, 100.0f);
    rig.pegel(90.5f, 92.0f);
    rig.valueSource.Werte.MomF[1] = -std::numeric_limits<float>::infinity();
    kali.KoriStart(ksSerEI, 50);
    rig.laufen();
    ASSERT_EQ(rig.dialog.userMessages.size(), 1);
    EXPECT_TRUE(rig.dialog.userMessages[0].contains("L(C)eq: Es wurde kein gültiger Pegel gemessen"));
    EXPECT_EQ(rig.dialog.zellen[3][0], "4,50");
    EXPECT_EQ(rig.dialog.zellen[3][1], "");
    EXPECT_FLOAT_EQ(kali.correctionResult(1, 1), 0.0f);
    EXPECT_FALSE(rig.dialog.koriAbfrage);
    EXPECT_FLOAT_EQ(kali.Korrektur(1), 0.0f);
}

class KorrekturLaden : public ::testing::Test
{
protected:
    KaliRig rig;

    void kalSchreiben(const QString& ka, const QString& kc)
    {
        TStringIniFile alt;
        alt.SetFileName2(rig.calibrationFilePath);
        alt.WriteString("Korrektur", "10", "M: 95,00 D: 0,00");
        alt.WriteString("Korrektur", "30", "3,20");
        alt.WriteString("Korrektur", "KA", ka);
        alt.WriteString("Korrektur", "KC", kc);
        MemoToIni({"m1   Messung am MIA", "x   Korrekturwerte anwenden       KA: 3,20   KC: -1,00", "",
                   "m2   Messung am EI", "y   Korrekturwerte entfernt       KA: 0,00   KC: 0,00"},
                  alt, "Korrekturhistorie");
        ASSERT_TRUE(alt.UpdateFile());
    }
};

TEST_F(KorrekturLaden, LoadThenApplySetsTheStoredOffsets)
{
    kalSchreiben("3,2", "-1,0");
    TKaliKori& kali = rig.erzeugen();
    EXPECT_EQ(rig.dialog.korrekturMemo.size(), 4) << "the stored history from the start";
    kali.KoriLoad();
    const QString geladen = jetztText() + "   Korrekturwerte geladen";
    EXPECT_EQ(rig.dialog.korrekturMemo, (QStringList{"m1   Messung am MIA", "m2   Messung am EI", geladen}));
    EXPECT_EQ(rig.dialog.zellen[1][0], "M: 95,00 D: 0,00");
    EXPECT_EQ(rig.dialog.zellen[3][0], "3,20");
    EXPECT_EQ(rig.dialog.zellen[2][0], "");
    EXPECT_TRUE(rig.dialog.koriAbfrage);
    EXPECT_FLOAT_EQ(kali.Korrektur(0), 0.0f) << "loading does not apply";

    kali.KoriAnwenden();
    EXPECT_NEAR(kali.Korrektur(0), 3.2f, 1e-5);
    EXPECT_NEAR(kali.Korrektur(1), -1.0f, 1e-5);
    const QString anwenden = jetztText() + "   Korrekturwerte anwenden       KA: 3,20   KC: -1,00";
    QStringList historie;
    IniToMemo(historie, rig.datei(), "Korrekturhistorie");
    EXPECT_EQ(historie, (QStringList{"m1   Messung am MIA", "m2   Messung am EI", geladen, anwenden}));

    // Removing: offsets 0, buttons back, a line, nothing saved.
    const QByteArray vorher = dateiBytes(rig.calibrationFilePath);
    kali.KoriClear();
    EXPECT_FLOAT_EQ(kali.Korrektur(0), 0.0f);
    EXPECT_FLOAT_EQ(kali.Korrektur(1), 0.0f);
    EXPECT_FALSE(rig.engine.Korrigiert());
    EXPECT_TRUE(rig.dialog.koriAbfrage);
    EXPECT_TRUE(rig.dialog.koriLaden);
    EXPECT_FALSE(rig.dialog.koriClear);
    EXPECT_EQ(rig.dialog.label, jetztText() + "   Korrekturwerte entfernt       KA: 0,00   KC: 0,00");
    EXPECT_EQ(rig.dialog.korrekturMemo.last(), rig.dialog.label);
    EXPECT_EQ(dateiBytes(rig.calibrationFilePath), vorher);
}

TEST_F(KorrekturLaden, NonFiniteStoredOffsetsLoadAsZero)
{
    kalSchreiben("NAN", "INF");
    TKaliKori& kali = rig.erzeugen();
    kali.KoriLoad();
    EXPECT_FLOAT_EQ(kali.correctionResult(0, 0), 0.0f);
    EXPECT_FLOAT_EQ(kali.correctionResult(1, 0), 0.0f);
    kali.KoriAnwenden();
    EXPECT_FLOAT_EQ(kali.Korrektur(0), 0.0f);
    EXPECT_FLOAT_EQ(kali.Korrektur(1), 0.0f);
}

// An apply keeps the history lines stored before this start.
TEST_F(KorrekturLaden, ApplyKeepsTheStoredHistory)
{
    kalSchreiben("3,2", "-1,0");
    TKaliKori& kali = rig.erzeugen();
    rig.korrektur(ksSerMIA, 95.0f, 60.0f);
    rig.korrektur(ksSerMIC, 60.0f, 100.0f);
    rig.korrektur(ksSerEI, 90.5f, 92.0f);
    kali.KoriAnwenden();
    QStringList historie;
    IniToMemo(historie, rig.datei(), "Korrekturhistorie");
    ASSERT_EQ(historie.size(), 8);
    EXPECT_EQ(historie[0], "m1   Messung am MIA");
    EXPECT_EQ(historie[3], "y   Korrekturwerte entfernt       KA: 0,00   KC: 0,00");
    EXPECT_TRUE(historie[7].contains("Korrekturwerte anwenden"));
}

} // namespace

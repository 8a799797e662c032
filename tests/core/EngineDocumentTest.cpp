// The documents the engine writes: every key of "MOM", "DOS" and "INF" in order, keys of others kept.

#include "EngineTestFixture.h"

#include "core/StringIniFile.h"
#include "platform/FormatSettings.h"

#include <cmath>

namespace {

QStringList keysOf(const TStringIniFile& ini, const QString& sektion)
{
    // Keys of one section in the document's order; the tests compare that order key by key.
    QStringList keys;
    ini.ReadSection(sektion, keys);
    return keys;
}

QStringList sectionCount(const TStringIniFile& ini)
{
    // Names of all sections in document order.
    QStringList s;
    ini.ReadSections(s);
    return s;
}

// Expected key order in each channel section of MOM, the same for both channels.
const QStringList MomChannelKeys = {"LF",     "LS",   "LI",          "LT5",  "Lpeak", "Lpeak5", "Lpeak60", "Lmax5",
                              "Lmax60", "peak", "LeqBlockXL2", "Leq5", "Leq10", "Leq30",  "Leq60"};
// Expected key order in each channel section of DOS.
const QStringList DosChannelKeys = {"Leq5Min",        "Leq10Min",        "Leq30Min",       "Leq30BlockStart",
                              "Leq30Block",     "Leq120Block",     "Dosis30Block99", "Dosis120Block99",
                              "Dosis30Block95", "Dosis120Block95", "DosisLimiter",
                              // The sliding windows of the regulation presets, after every older key.
                              "Leq15Min",       "Leq60Min",        "Lmax15Min",      "Lmax60Min"};
// Where the event stands against the preset in force (the engine's part; DIN 15905-5 with two limits).
const QStringList MomLimitKeys = {"Vorgabe",      "VorgabeName", "Anzahl",       "Name_1",    "Grenze_1",
                                  "Wert_1",       "Ueber_1",     "Reserve_1",    "ReserveArt_1", "Restzeit_1",
                                  "Name_2",       "Grenze_2",    "Wert_2",       "Ueber_2",   "Reserve_2",
                                  "ReserveArt_2", "Restzeit_2"};

class EngineDocumentTest : public EngineFixture
{
protected:
    // English regional format for the whole test, so floats are written with a decimal point, as
    // in "135.0".
    ScopedFormatSettings format{RegionalFormat::english()};
};

TEST_F(EngineDocumentTest, MomHoldsEveryKeyInOrder)
{
    // Three ticks in hsMessung, with 90 dB on channel 0 and 80 dB on channel 1.
    stelle(10, 10, 0, 50);
    levelValue(90, 80);
    engine.SetStatus(hsMessung);
    ticks(3);
    const TStringIniFile& mom = docs.FIniMom;
    // MOM holds exactly these four sections, in this order.
    EXPECT_EQ(sectionCount(mom), (QStringList{"Allgemein", "Kanal 0", "Kanal 1", "Grenzwerte"}));
    EXPECT_EQ(keysOf(mom, "Grenzwerte"), MomLimitKeys);
    EXPECT_EQ(mom.ReadString("Grenzwerte", "Vorgabe", ""), "DIN15905-5");
    EXPECT_EQ(mom.ReadString("Grenzwerte", "Name_1", ""), "LAeq 30 min Block");
    EXPECT_EQ(mom.ReadString("Grenzwerte", "Grenze_1", ""), "99");
    EXPECT_EQ(mom.ReadString("Grenzwerte", "Name_2", ""), "LCpeak");
    EXPECT_EQ(mom.ReadString("Grenzwerte", "Grenze_2", ""), "135");
    EXPECT_EQ(mom.ReadString("Grenzwerte", "Ueber_2", ""), "N");
    EXPECT_EQ(mom.ReadString("Grenzwerte", "Reserve_2", ""), "135.0");
    // "EingangVerloren" follows the two keys older readers know.
    EXPECT_EQ(keysOf(mom, "Allgemein"), (QStringList{"Messung", "JemalsGestartet", "EingangVerloren"}));
    EXPECT_EQ(keysOf(mom, "Kanal 0"), MomChannelKeys);
    EXPECT_EQ(keysOf(mom, "Kanal 1"), MomChannelKeys);
    EXPECT_EQ(mom.ReadString("Allgemein", "Messung", ""), "J");
    EXPECT_EQ(mom.ReadString("Allgemein", "JemalsGestartet", ""), "J");
    EXPECT_EQ(mom.ReadString("Allgemein", "EingangVerloren", ""), "N");
    EXPECT_EQ(mom.ReadString("Kanal 0", "LF", ""), "90");
    // Channel 1's peak comes out 3 dB above its 80 dB level. After three ticks the 5- and
    // 60-second peak values equal it.
    EXPECT_EQ(mom.ReadString("Kanal 1", "Lpeak", ""), "83");
    EXPECT_EQ(mom.ReadString("Kanal 1", "Lpeak5", ""), "83");
    EXPECT_EQ(mom.ReadString("Kanal 1", "Lpeak60", ""), "83");
    EXPECT_EQ(mom.ReadString("Kanal 0", "Lmax60", ""), "90");
    // Keys with no value at this point are written as "0".
    for (const char* null : {"LI", "LT5", "Lmax5", "LeqBlockXL2"})
        EXPECT_EQ(mom.ReadString("Kanal 0", null, ""), "0") << null;
    EXPECT_EQ(mom.ReadString("Kanal 0", "peak", ""), "N");
    // Slow's ten slots are all filled by the three ticks and the back-fill, so LS equals the
    // level. Channel 1's Leq60 at 80 dB, energy 1e8, works out to 10·log10(13/600 · 1e8 + 0.001) ≈
    // 63.36 dB.
    EXPECT_NEAR(mom.ReadFloat("Kanal 0", "LS", 0), 90.0, 1e-4);
    EXPECT_NEAR(mom.ReadFloat("Kanal 1", "LS", 0), 80.0, 1e-4);
    // Three ticks and the second the first one filled back, over a minute.
    EXPECT_NEAR(mom.ReadFloat("Kanal 1", "Leq60", 0), 10.0 * std::log10(13.0 / 600.0 * 1e8 + 0.001), 1e-4);

    // A paused tick rewrites "Messung" as "N", while "JemalsGestartet" stays "J".
    engine.SetStatus(hsPause);
    tick();
    EXPECT_EQ(mom.ReadString("Allgemein", "Messung", ""), "N");
    EXPECT_EQ(mom.ReadString("Allgemein", "JemalsGestartet", ""), "J");
}

TEST_F(EngineDocumentTest, LimSurvivesTheRewriteOfMom)
{
    stelle(10, 10, 0, 50);
    tick();
    // "Lim" keys written into MOM from outside survive the engine's rewrite and stay after the
    // engine's own keys.
    docs.FIniMom.WriteFloat("Kanal 0", "Lim", 4.5);
    docs.FIniMom.WriteFloat("Kanal 1", "Lim", 4.5);
    ticks(2);
    EXPECT_EQ(docs.FIniMom.ReadString("Kanal 0", "Lim", ""), "4.5");
    EXPECT_EQ(docs.FIniMom.ReadString("Kanal 1", "Lim", ""), "4.5");
    EXPECT_EQ(keysOf(docs.FIniMom, "Kanal 0"), MomChannelKeys + QStringList{"Lim"});
}

TEST_F(EngineDocumentTest, MomIsLeftAloneWithoutADayRecordWhileDosIsWritten)
{
    // Without a day record the engine writes no MOM section at all, but still writes DOS with its
    // three sections.
    engine.SetAlleWerte(nullptr);
    stelle(10, 10, 0, 50);
    ticks(2);
    EXPECT_EQ(docs.FIniMom.GetSectionCount(), 0);
    EXPECT_EQ(sectionCount(docs.FIniDosis), (QStringList{"Allgemein", "Kanal 0", "Kanal 1"}));
}

TEST_F(EngineDocumentTest, DosHoldsEveryKeyInOrder)
{
    // DOS is written while paused, before any start.
    stelle(10, 10, 0, 50);
    levelValue(90, 80);
    ticks(3);
    const TStringIniFile& dos = docs.FIniDosis;
    EXPECT_EQ(sectionCount(dos), (QStringList{"Allgemein", "Kanal 0", "Kanal 1"}));
    EXPECT_EQ(keysOf(dos, "Allgemein"), (QStringList{"Zeitdosis", "Zeit"}));
    EXPECT_EQ(keysOf(dos, "Kanal 0"), DosChannelKeys);
    // 10:00:00.0 to 10:10:00.3 are 600.3 s, or 6003 tenths, and 13 of them carry 80 dB.
    // Leq30BlockStart is therefore 10·log10(13/6003 · 1e8 + 0.001) ≈ 53.36 dB.
    EXPECT_EQ(keysOf(dos, "Kanal 1"), DosChannelKeys);
    // Before any start the paused slots since the start of the half-hour (10:00:00.0 … 10:10:00.3) count.
    EXPECT_NEAR(dos.ReadFloat("Kanal 1", "Leq30BlockStart", 0),
                10.0 * std::log10(13.0 / 6003.0 * 1e8 + 0.001), 1e-4);
    // DosisLimiter carries the same value as the 30-minute block dose at 99 dB.
    EXPECT_NEAR(dos.ReadFloat("Kanal 0", "DosisLimiter", -1), dos.ReadFloat("Kanal 0", "Dosis30Block99", -2),
                1e-9);
}

TEST_F(EngineDocumentTest, InfoDocumentCompleteText)
{
    // JemalsGestartet is taken from the day record. The expected Taggrenze is 0.5 here.
    tag.Werte.JemalsGestartet = 1;
    TStringIniFile inf;
    engine.Pgx2009GetInfo(inf);
    QStringList erwartet = {"[Allgemein]",
                            "Hardware=KX6",
                            "ProgrammTyp=Rovena",
                            "Kanalzahl=2",
                            "Taggrenze=0.5",
                            "JemalsGestartet=J",
                            "",
                            "[Kanal 0]",
                            "Filter=A",
                            "Spektrum=-",
                            "",
                            "[Kanal 1]",
                            "Filter=C",
                            "Spektrum=-",
                            "HasDosis=N",
                            "",
                            "[VU_Allgemein]",
                            "Anzahl=2",
                            "Default=1",
                            "",
                            "[VU_1]",
                            "Name=Slow/Fast",
                            "IsFS=N",
                            "Anzahl=2",
                            "Balkenfarbe=65280",
                            "Top_1=4",
                            "Height_1=30",
                            "Source_1=LS",
                            "Kurz_1=S",
                            "Top_2=40",
                            "Height_2=12",
                            "Source_2=LF",
                            "Kurz_2=F",
                            "",
                            "[VU_2]",
                            "Name=Leq (5)",
                            "IsFS=N",
                            "Anzahl=3",
                            "Balkenfarbe=65280",
                            "Top_1=4",
                            "Height_1=10",
                            "Source_1=Leq5",
                            "Kurz_1=E",
                            "Top_2=20",
                            "Height_2=20",
                            "Source_2=LS",
                            "Kurz_2=S",
                            "Top_3=46",
                            "Height_3=6",
                            "Source_3=LF",
                            "Kurz_3=F",
                            "",
                            "[AB_Allgemein]",
                            "Anzahl=18",
                            "Default_oben=12",
                            "Kanal_oben=0",
                            "Default_unten=14",
                            "Kanal_unten=1",
                            "Pegel_gelb=120",
                            "Pegel_rot=130",
                            ""};
    // One row per AB entry: name, source key, Art, and Ini. DOS keys go with DOSIS and MOM keys
    // with MOM.
    const char* ab[18][4] = {
        {"Leq 5 min", "Leq5Min", "LEQ", "DOSIS"},
        {"Leq 10 min", "Leq10Min", "LEQ", "DOSIS"},
        {"Leq 30 min", "Leq30Min", "LEQ", "DOSIS"},
        {"Leq im 30-Minuten-Block", "Leq30Block", "LEQ", "DOSIS"},
        {"Leq im 120-Minuten-Block", "Leq120Block", "LEQ", "DOSIS"},
        {"Dosis im 30-Minuten-Block (99 dB)", "Dosis30Block99", "DOSIS", "DOSIS"},
        {"Dosis im 120-Minuten-Block (99 dB)", "Dosis120Block99", "DOSIS", "DOSIS"},
        {"Dosis im 30-Minuten-Block (95 dB)", "Dosis30Block95", "DOSIS", "DOSIS"},
        {"Dosis im 120-Minuten-Block (95 dB)", "Dosis120Block95", "DOSIS", "DOSIS"},
        {"Leq 10 Sekunden", "Leq10", "LEQ", "MOM"},
        {"Leq 30 Sekunden", "Leq30", "LEQ", "MOM"},
        {"Leq 60 Sekunden", "Leq60", "LEQ", "MOM"},
        {"Lpeak", "Lpeak", "PEAK", "MOM"},
        {"Lpeak 60 Sekunden", "Lpeak60", "PEAK", "MOM"},
        {"Lmax 5 Sekunden", "Lmax5", "PEAK", "MOM"},
        {"Lmax 60 Sekunden", "Lmax60", "PEAK", "MOM"},
        {"Limiter Pegelreduktion", "Lim", "LIM", "MOM"},
        {"LCeq - LAeq 60 Sekunden", "C-A", "C-A", "MOM"},
    };
    // Each row expands into six lines (header, Name, Source, Art, Ini, blank), so the 18 rows add
    // 108 lines.
    for (int i = 0; i < 18; ++i) {
        erwartet << QString("[AB_%1]").arg(i + 1) << QString("Name=") + ab[i][0]
                 << QString("Source=") + ab[i][1] << QString("Art=") + ab[i][2] << QString("Ini=") + ab[i][3]
                 << "";
    }
    QStringList text;
    // The full text, blank separators included, so order and spacing are compared too.
    inf.GetStrings(text);
    EXPECT_EQ(text, erwartet);
}

TEST_F(EngineDocumentTest, InfoUsesTheRegionalDecimalSeparator)
{
    ScopedFormatSettings germanText(RegionalFormat::german());
    engine.SetTaggrenze(0.375);
    TStringIniFile inf;
    engine.Pgx2009GetInfo(inf);
    // The German format writes a decimal comma, so 0.375 becomes "0,375".
    EXPECT_EQ(inf.ReadString("Allgemein", "Taggrenze", ""), "0,375");
    // No measurement was started in this test, so the flag reads "N".
    EXPECT_EQ(inf.ReadString("Allgemein", "JemalsGestartet", ""), "N");
    // SetTaggrenze also sets the value in the day record.
    EXPECT_FLOAT_EQ(tag.Taggrenze(), 0.375f);
}

// Levels are singles: they go into the documents widened to double, with all the digits that brings
// (15 significant), not rounded back to the single's short decimal. "Zeitdosis" is computed in double.
struct TextCase
{
    const char* name;
    int h, m, s;
    float momF; // channel 0, relative to full scale (140 dB)
    // Expected text of channel 0's LF in MOM.
    const char* lf;
    // Expected text of "Zeitdosis" in DOS.
    const char* timeDose;
};

// gtest prints a failing parameter through PrintTo; here only its name is printed.
void PrintTo(const TextCase& f, std::ostream* os)
{
    *os << f.name;
}

class EngineDocumentTextTest : public EngineFixture, public ::testing::WithParamInterface<TextCase>
{
protected:
    // English format, so the expected texts use a decimal point.
    ScopedFormatSettings format{RegionalFormat::english()};
};

// One tick, called directly at h:m:s.050 with channel 0 at momF.
TEST_P(EngineDocumentTextTest, SinglesWidenedAndZeitdosisInDouble)
{
    const TextCase& f = GetParam();
    stelle(f.h, f.m, f.s, 50);
    valueSource.Werte.MomF[0] = f.momF;
    engine.Timer1Timer();
    EXPECT_EQ(docs.FIniMom.ReadString("Kanal 0", "LF", ""), f.lf);
    // The expected texts match seconds into the half-hour over 1800, times 100. 10:29:59 is 1799 s
    // in, giving 99.944…; 10:40:01 is 601 s, giving 33.388…; 11:00:00 gives 0.
    EXPECT_EQ(docs.FIniDosis.ReadString("Allgemein", "Zeitdosis", ""), f.timeDose);
}

// 82.75 is exact as a single and prints short. 90.1 is not exact, so its widened value shows 15
// digits.
INSTANTIATE_TEST_SUITE_P(
    Texte, EngineDocumentTextTest,
    ::testing::Values(
        // -49.9f + 140 is the single nearest 90.1: 90.09999847412109375.
        TextCase{"LastSecondOfTheHalfHour", 10, 29, 59, -49.9f, "90.0999984741211", "99.9444444444444"},
        TextCase{"TenMinutesAndOneSecondIn", 10, 40, 1, -57.25f, "82.75", "33.3888888888889"},
        TextCase{"HalfHourStart", 11, 0, 0, -40.0f, "100", "0"}),
    [](const ::testing::TestParamInfo<TextCase>& info) { return std::string(info.param.name); });

} // namespace

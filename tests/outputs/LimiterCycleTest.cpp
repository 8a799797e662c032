/*
 * Exercises LimiterCycle, which on each tick reads the measuring state and slow levels from the
 * mom document and the doses from the dos document, feeds both channels' strategies, and writes
 * the chosen reduction back into mom as "Lim". The Cycle fixture holds both in-memory documents
 * under an English number format, so the table cells it checks use a dot as the decimal mark.
 * Parameterised suites cover how each strategy kind opens up, how the reference level is clamped,
 * which display rows stay empty and which channel every figure follows. LimiterSettings is checked
 * separately through a settings file on disk.
 */
#include "outputs/LimiterCycle.h"
#include "core/StringIniFile.h"
#include "platform/FormatSettings.h"
#include "platform/SettingsFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>

namespace {

class Cycle : public ::testing::Test
{
protected:
    // What the limiter-mode dose panel is left to show.
    const LimiterCycle::DosePanelValue& panel() const { return cycle.dosePanelValue(); }

    // Reads "Lim" for channel 0 or 1 from mom. The default of -1 shows that it was never written.
    float lim(int channelIndex) const
    {
        return static_cast<float>(mom.ReadFloat(channelIndex ? "Kanal 1" : "Kanal 0", "Lim", -1));
    }

    void run(int n)
    {
        for (int i = 0; i < n; ++i)
            cycle.tick();
    }

    // The English format makes cells read like "100.48". ScopedFormatSettings is declared after
    // fs, so it is built from an initialised value.
    RegionalFormat fs = RegionalFormat::english();
    ScopedFormatSettings scoped{fs};
    TStringIniFile mom, dos;
    LimiterCycle cycle{mom, dos};
};

// One strategy kind: its index into strategyKinds(), how many ticks to run, and the reduction
// expected after them.
struct OpenCase
{
    int index;
    int cycles;
    float expected;
};
// Names each instance after its strategy kind, so a failure names the strategy.
std::ostream& operator<<(std::ostream& os, const OpenCase& c)
{
    return os << strategyKinds()[c.index].Name;
}
class CycleOpensUp : public Cycle, public ::testing::WithParamInterface<OpenCase>
{
};
// Not measuring and no dose: the strategies see 0 dB and open up at their falling limit.
TEST_P(CycleOpensUp, FromFiveDecibels)
{
    cycle.setStrategieIndex(GetParam().index);
    cycle.strategie(0).SetPegelReduktion(5);
    cycle.strategie(1).SetPegelReduktion(5);
    mom.WriteBoolJN("Allgemein", "Messung", false);
    mom.WriteFloat("Kanal 0", "LS", 95); // ignored while not measuring
    run(GetParam().cycles);
    EXPECT_FALSE(cycle.messung());
    EXPECT_NEAR(cycle.reduktion(), GetParam().expected, 0.002);
    EXPECT_NEAR(lim(0), GetParam().expected, 0.002);
    EXPECT_EQ(lim(0), lim(1));
    // While not measuring, the ring is fed 0 dB and not the 95 written to LS.
    EXPECT_EQ(cycle.strategie(0).Ring()[0].Pegel, 0.0f);
}
// Starting from 5 dB, kind 0 ends at 4.00 after 1000 ticks and kind 1 reaches 0 after 500.
INSTANTIATE_TEST_SUITE_P(Cycle, CycleOpensUp,
                         ::testing::Values(OpenCase{0, 1000, 4.00f}, OpenCase{1, 500, 0.0f}));

TEST_F(Cycle, MeasuringFeedsTheSlowLevelAndTheDose)
{
    mom.WriteBoolJN("Allgemein", "Messung", true);
    mom.WriteFloat("Kanal 0", "LS", 93.5);
    mom.WriteFloat("Kanal 1", "LS", 101.25);
    dos.WriteFloat("Kanal 0", "Dosis30Block99", 40);
    dos.WriteFloat("Kanal 1", "Dosis30Block99", 12);
    dos.WriteFloat("Allgemein", "Zeitdosis", 25);
    // Channel 0's reference of 95 gives it the dose 40·10^0.4 ≈ 100.475, shown as "100.48".
    // Channel 1 keeps its own reference, and its dose of 12 passes unchanged.
    cycle.setReferenceLevel(0, 95);
    cycle.tick();
    EXPECT_TRUE(cycle.messung());
    EXPECT_EQ(cycle.strategie(0).Ring()[0].Pegel, 93.5f);
    EXPECT_EQ(cycle.strategie(1).Ring()[0].Pegel, 101.25f);
    EXPECT_FLOAT_EQ(cycle.strategie(0).DosisZeit(), 25.0f);
    EXPECT_NEAR(cycle.strategie(0).Dosis(), 40 * std::pow(10.0, 0.4), 1e-3);
    EXPECT_FLOAT_EQ(cycle.strategie(1).Dosis(), 12.0f);
    EXPECT_EQ(cycle.zelle(LimiterCycle::RowDosis, 0), "100.48");
    EXPECT_EQ(cycle.zelle(LimiterCycle::RowSetLevel, 1), "0.00");
}

TEST_F(Cycle, MaxTakesTheLargerReductionAndThePanelTheLargerDose)
{
    // Display channel 2 is Max(A, C). Both "Lim" values take the larger reduction (3), while the
    // panel takes the channel with the larger dose.
    cycle.setAnzeigeKanal(2);
    cycle.strategie(0).SetPegelReduktion(1);
    cycle.strategie(1).SetPegelReduktion(3);
    dos.WriteFloat("Kanal 0", "Dosis30Block99", 50);
    dos.WriteFloat("Kanal 1", "Dosis30Block99", 40);
    cycle.tick();
    EXPECT_EQ(lim(0), cycle.strategie(1).PegelReduktion());
    EXPECT_EQ(lim(1), cycle.strategie(1).PegelReduktion());
    EXPECT_EQ(cycle.doseChannelIndex(), 0);
    EXPECT_FLOAT_EQ(panel().dose, 50.0f);
    EXPECT_EQ(panel().channel, 0); // A

    // Raising C's dose to 60 moves the panel to C. A tie at 50 brings it back to A.
    dos.WriteFloat("Kanal 1", "Dosis30Block99", 60);
    cycle.tick();
    EXPECT_EQ(cycle.doseChannelIndex(), 1);
    EXPECT_FLOAT_EQ(panel().dose, 60.0f);
    EXPECT_EQ(panel().channel, 1); // C

    // A tie shows A.
    dos.WriteFloat("Kanal 1", "Dosis30Block99", 50);
    cycle.tick();
    EXPECT_EQ(cycle.doseChannelIndex(), 0);
}

// With a single display channel, that channel's reduction is written as its "Lim", even though the
// other strategy's reduction is larger.
TEST_F(Cycle, SingleDisplayChannelCarriesItsOwnReduction)
{
    cycle.strategie(0).SetPegelReduktion(1);
    cycle.strategie(1).SetPegelReduktion(3);
    cycle.setAnzeigeKanal(0);
    cycle.tick();
    EXPECT_EQ(lim(0), cycle.strategie(0).PegelReduktion());
    cycle.setAnzeigeKanal(1);
    dos.WriteFloat("Kanal 1", "Dosis30Block99", 10);
    cycle.tick();
    EXPECT_EQ(lim(1), cycle.strategie(1).PegelReduktion());
    EXPECT_EQ(panel().channel, 1);
}

// The reference to set, the text its table cell must show, and the value the dose is actually
// computed with.
struct BezugCase
{
    float bezug;
    const char* textRow;
    float used;
};
std::ostream& operator<<(std::ostream& os, const BezugCase& c)
{
    return os << c.bezug;
}
class CycleBezug : public Cycle, public ::testing::WithParamInterface<BezugCase>
{
};
TEST_P(CycleBezug, ShownAsSetUsedWithinSeventyTo105)
{
    cycle.setReferenceLevel(0, GetParam().bezug);
    cycle.setReferenceLevel(1, GetParam().bezug);
    cycle.tick();
    EXPECT_EQ(cycle.zelle(LimiterCycle::RowBezugspegel, 0), GetParam().textRow);
    EXPECT_EQ(cycle.strategie(0).Dosis100(), GetParam().used);
    EXPECT_EQ(cycle.strategie(1).Dosis100(), GetParam().used);
    // The panel's label names the level the dose was computed with.
    EXPECT_EQ(panel().dose100, GetParam().used);
}
// The cell shows the value as set, while the dose uses it clamped to 70..105: 60 becomes 70, 110
// becomes 105, and 99, 70 and 105 pass as they are.
INSTANTIATE_TEST_SUITE_P(Cycle, CycleBezug,
                         ::testing::Values(BezugCase{60, "60.0", 70}, BezugCase{110, "110.0", 105},
                                           BezugCase{99, "99.0", 99}, BezugCase{70, "70.0", 70},
                                           BezugCase{105, "105.0", 105}));

TEST_F(Cycle, NonFiniteReferenceWorksWith99)
{
    EXPECT_EQ(LimiterCycle::clampedDose100(std::nanf("")), 99.0f);
    EXPECT_EQ(LimiterCycle::clampedDose100(INFINITY), 99.0f);
    EXPECT_EQ(LimiterCycle::clampedDose100(-INFINITY), 99.0f);
    // NaN and both infinities fall back to 99, while a huge finite value is simply clamped to the
    // top, 105.
    EXPECT_EQ(LimiterCycle::clampedDose100(1e30f), 105.0f);
}

// A strategy kind and the display rows it must leave blank. Row 0 is never blank.
struct EmptyRowsCase
{
    int index;
    std::vector<int> empty;
};
std::ostream& operator<<(std::ostream& os, const EmptyRowsCase& c)
{
    return os << strategyKinds()[c.index].Name;
}
class CycleRows : public Cycle, public ::testing::WithParamInterface<EmptyRowsCase>
{
};
TEST_P(CycleRows, RowsWithoutMeaningStayEmpty)
{
    cycle.setStrategieIndex(GetParam().index);
    EXPECT_EQ(cycle.strategie(0).StrategieIndex(), GetParam().index);
    EXPECT_EQ(cycle.strategie(1).StrategieIndex(), GetParam().index);
    cycle.tick();
    for (int channelIndex = 0; channelIndex < 2; ++channelIndex) {
        EXPECT_FALSE(cycle.zelle(0, channelIndex).isEmpty());
        for (int row = 1; row < LimiterCycle::RowCount; ++row) {
            const bool leer =
                std::find(GetParam().empty.begin(), GetParam().empty.end(), row) != GetParam().empty.end();
            EXPECT_EQ(cycle.zelle(row, channelIndex).isEmpty(), leer) << "row " << row << " channel " << channelIndex;
        }
    }
    // Only kind 3 leaves the dose panel empty. Kind 4 blanks more rows but still fills the panel.
    EXPECT_EQ(cycle.dosePanelEmpty(), GetParam().index == 3);
}
INSTANTIATE_TEST_SUITE_P(Cycle, CycleRows,
                         ::testing::Values(EmptyRowsCase{0, {}}, EmptyRowsCase{1, {}}, EmptyRowsCase{2, {}},
                                           EmptyRowsCase{3, {1, 4, 7}}, EmptyRowsCase{4, {1, 3, 4, 7}}));

// A damaged document (or peer) must not put NaN into the ring, the smoothed term, the reduction or "Lim".
TEST_F(Cycle, UnreadableValuesFeedTheDefaults)
{
    cycle.setStrategieIndex(2);
    mom.WriteBoolJN("Allgemein", "Messung", true);
    // Each bad string is written to both levels, to channel 0's dose and to the time dose, and
    // then runs five ticks. "1e999" overflows a float, and "x" is not a number.
    for (const char* bad : {"NAN", "INF", "-INF", "1e999", "x"}) {
        mom.WriteString("Kanal 0", "LS", bad);
        mom.WriteString("Kanal 1", "LS", bad);
        dos.WriteString("Kanal 0", "Dosis30Block99", bad);
        dos.WriteString("Allgemein", "Zeitdosis", bad);
        run(5);
    }
    for (int c = 0; c < 2; ++c) {
        for (const TRingWert& r : cycle.strategie(c).Ring())
            ASSERT_TRUE(std::isfinite(r.Pegel));
        EXPECT_TRUE(std::isfinite(cycle.strategie(c).DosisAlt()));
        EXPECT_TRUE(std::isfinite(cycle.strategie(c).PegelReduktion()));
        EXPECT_TRUE(std::isfinite(lim(c)));
    }
}

// A viewer runs its own strategies but the "Lim" it shows is the one it received.
TEST_F(Cycle, ViewerLeavesTheReceivedLimAlone)
{
    // With writing of "Lim" off, the cycle keeps running the strategies, but the received 4.5
    // stays in mom while channel 0's own reduction falls below 1.
    cycle.setWriteLim(false);
    mom.WriteFloat("Kanal 0", "Lim", 4.5);
    mom.WriteFloat("Kanal 1", "Lim", 4.5);
    cycle.strategie(0).SetPegelReduktion(1);
    run(3);
    EXPECT_EQ(lim(0), 4.5f);
    EXPECT_EQ(lim(1), 4.5f);
    EXPECT_LT(cycle.strategie(0).PegelReduktion(), 1.0f);
}

// While the engine reports the input lost, the strategies learn nothing and the reduction holds.
TEST_F(Cycle, LostInputHoldsTheLastReduction)
{
    mom.WriteBoolJN("Allgemein", "Messung", true);
    mom.WriteFloat("Kanal 0", "LS", 60);
    cycle.strategie(0).SetPegelReduktion(5);
    // A tick with input advances the ring once. That position is recorded to show that lost ticks
    // do not advance it.
    cycle.tick();
    EXPECT_FALSE(cycle.isInputLost());
    const float held = cycle.strategie(0).PegelReduktion();
    const int ringPointer = cycle.strategie(0).RingZeiger();
    mom.WriteBoolJN("Allgemein", "EingangVerloren", true);
    mom.WriteFloat("Kanal 0", "LS", 0); // whatever the engine writes for an absent level
    run(100);
    EXPECT_TRUE(cycle.isInputLost());
    EXPECT_EQ(cycle.strategie(0).PegelReduktion(), held);
    EXPECT_EQ(cycle.strategie(0).RingZeiger(), ringPointer);
    EXPECT_EQ(lim(0), held);
    EXPECT_EQ(lim(1), held);
    // After recovery a single tick moves the ring pointer by exactly one, and the reduction starts
    // falling again from the held value.
    mom.WriteBoolJN("Allgemein", "EingangVerloren", false);
    cycle.tick();
    EXPECT_FALSE(cycle.isInputLost());
    EXPECT_LT(cycle.strategie(0).PegelReduktion(), held);
    EXPECT_EQ(cycle.strategie(0).RingZeiger(), ringPointer + 1);
}

// An empty settings file gives every default, including the reference of 99 per channel and a
// LimiterInterval of 300.
TEST(LimiterSettingsTest, DefaultsWhenMissing)
{
    QTemporaryDir dir;
    SettingsFile ini(dir.filePath("p.ini"));
    const LimiterSettings s = LimiterSettings::load(ini);
    EXPECT_EQ(s.Bezug[0], 99.0f);
    EXPECT_EQ(s.Bezug[1], 99.0f);
    EXPECT_EQ(s.Kanal, 0);
    EXPECT_EQ(s.Strategie, 0);
    EXPECT_EQ(s.Kanalzahl, 2);
    EXPECT_EQ(s.PegelGemeinsam, 0);
    EXPECT_EQ(s.RmsGemeinsam, 0);
    EXPECT_EQ(s.Pegel, 1000);
    EXPECT_EQ(s.Rms, 0);
    EXPECT_EQ(s.LimiterInterval, 300);
}

TEST(LimiterSettingsTest, SaveAndLoadRoundTripWithoutTheInterval)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("p.ini");
    {
        SettingsFile ini(path);
        // LimiterInterval is written straight into the file. save() must leave it alone, so the
        // 999 set below never reaches the file.
        ini.WriteInteger("Allgemein", "LimiterInterval", 250);
        LimiterSettings s;
        s.Bezug = {96.5f, 101.0f};
        s.Kanal = 2;
        s.Strategie = 4;
        s.Kanalzahl = 6;
        s.PegelGemeinsam = 1;
        s.RmsGemeinsam = 2;
        s.Pegel = 733;
        s.Rms = 12;
        s.LimiterInterval = 999;
        s.save(ini);
        // UpdateFile writes the file to disk before the block ends, so the second SettingsFile
        // reads the stored values.
        ASSERT_TRUE(ini.UpdateFile());
    }
    SettingsFile ini(path);
    const LimiterSettings s = LimiterSettings::load(ini);
    EXPECT_EQ(s.Bezug[0], 96.5f);
    EXPECT_EQ(s.Bezug[1], 101.0f);
    EXPECT_EQ(s.Kanal, 2);
    EXPECT_EQ(s.Strategie, 4);
    EXPECT_EQ(s.Kanalzahl, 6);
    EXPECT_EQ(s.PegelGemeinsam, 1);
    EXPECT_EQ(s.RmsGemeinsam, 2);
    EXPECT_EQ(s.Pegel, 733);
    EXPECT_EQ(s.Rms, 12);
    EXPECT_EQ(s.LimiterInterval, 250); // as it was in the file, never written
}

TEST(LimiterSettingsTest, UnreadableReferenceIs99)
{
    QTemporaryDir dir;
    SettingsFile ini(dir.filePath("p.ini"));
    ini.WriteString("Allgemein", "Bezug 1", "NAN");
    ini.WriteString("Allgemein", "Bezug 2", "INF");
    // Unreadable references in the file load as 99, the same fallback clampedDose100 uses.
    const LimiterSettings s = LimiterSettings::load(ini);
    EXPECT_EQ(s.Bezug[0], 99.0f);
    EXPECT_EQ(s.Bezug[1], 99.0f);
}

TEST_F(Cycle, AppliedSettingsAreInForceAtOnce)
{
    LimiterSettings s;
    s.Bezug = {60.0f, 110.0f};
    s.Kanal = 1;
    s.Strategie = 2;
    // apply() takes effect on the next tick. The doses use the references clamped to 70 and 105,
    // while settings() returns them as they were set.
    cycle.apply(s);
    cycle.tick();
    EXPECT_EQ(cycle.strategie(0).StrategieIndex(), 2);
    EXPECT_EQ(cycle.strategie(1).StrategieIndex(), 2);
    EXPECT_EQ(cycle.strategie(0).Dosis100(), 70.0f);
    EXPECT_EQ(cycle.strategie(1).Dosis100(), 105.0f);
    EXPECT_EQ(cycle.anzeigeKanal(), 1);
    const LimiterSettings back = cycle.settings();
    EXPECT_EQ(back.Bezug, s.Bezug);
    EXPECT_EQ(back.Kanal, 1);
    EXPECT_EQ(back.Strategie, 2);
}

// Reduction, unlimited difference and dose panel follow one choice of channel: the display channel, or
// with "Max(A, C)" the channel whose own figure is larger (A on a tie, never a NaN of C).
struct ChoiceCase
{
    const char* name;
    int anzeigeKanal;
    float a, c;   // each figure of A and of C
    int expected; // channel whose figure is taken
};
std::ostream& operator<<(std::ostream& os, const ChoiceCase& c)
{
    return os << c.name;
}
class CycleChannelChoice : public Cycle, public ::testing::WithParamInterface<ChoiceCase>
{
};
TEST_P(CycleChannelChoice, EveryFigureTakesTheSameChannel)
{
    const ChoiceCase& p = GetParam();
    cycle.setAnzeigeKanal(p.anzeigeKanal);
    // Each channel's three figures are 10 apart, so a figure taken from the wrong channel, or the
    // wrong figure, fails its comparison.
    const float a[3] = {p.a, p.a + 10, p.a + 20};
    const float c[3] = {p.c, p.c + 10, p.c + 20};
    for (int k = 0; k < 2; ++k) {
        const float* v = k == 0 ? a : c;
        cycle.strategie(k).SetPegelReduktion(v[0]);
        cycle.strategie(k).SetDiffUnbegrenzt(v[1]);
        cycle.strategie(k).SetDosis(v[2]);
    }
    const float* want = p.expected == 0 ? a : c;
    EXPECT_EQ(cycle.reduktion(), want[0]);
    EXPECT_EQ(cycle.diffUnbegrenzt(), want[1]);
    EXPECT_EQ(cycle.doseChannelIndex(), p.expected);
}
// Max_NaNInCIsA gives C NaN for every figure, and A must still be chosen. The last argument names
// each instance after its case.
INSTANTIATE_TEST_SUITE_P(Cycle, CycleChannelChoice,
                         ::testing::Values(ChoiceCase{"A_EvenWhenCIsLarger", 0, 1, 3, 0},
                                           ChoiceCase{"C_EvenWhenAIsLarger", 1, 3, 1, 1},
                                           ChoiceCase{"Max_C", 2, 1, 3, 1}, ChoiceCase{"Max_A", 2, 3, 1, 0},
                                           ChoiceCase{"Max_TieIsA", 2, 2, 2, 0},
                                           ChoiceCase{"Max_NaNInCIsA", 2, 2, NAN, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace

// Block values and dose: the half-hour and 120-minute blocks, their doses against 99 dB, 95 dB and the
// configured 100 % level, and the energy of the preceding half-hours.

#include "EngineTestFixture.h"

#include "platform/FormatSettings.h"
#include "platform/Formatting.h"

#include <cmath>

namespace {

class FixedDose100 : public IDosis100
{
public:
    float currentValue[2] = {99.0f, 99.0f};
    float GetDosis100(int channelIndex) const override { return currentValue[channelIndex]; }
};

struct BlockCase
{
    const char* name;
    long double slotsAtLevel; // slots at `dB` in the block's energy
    double dB;
    int N;
    float dose100;
    double leq30Block, leq30Start, leq120Block, dose99, dose95, dose120_99, dose120_95, doseLimiter;
};

class EngineBlockValuesTest : public EngineFixture, public ::testing::WithParamInterface<BlockCase>
{
};

TEST_P(EngineBlockValuesTest, GoldenValues)
{
    const BlockCase& f = GetParam();
    FixedDose100 d100;
    d100.currentValue[1] = f.dose100;
    engine.SetDosis100(&d100);
    const long double E = f.slotsAtLevel * energie(f.dB);
    engine.BlockwerteBerechnen(1, 7.0L * energie(50.0), 7); // a previous start value of 50 dB
    engine.BlockwerteBerechnen(1, E, f.N);
    const TDosiswerte& d = engine.Dosiswerte(1);
    EXPECT_NEAR(d.Leq30Block, f.leq30Block, 1e-4);
    EXPECT_NEAR(d.Leq30BlockStart, f.leq30Start, 1e-4);
    EXPECT_NEAR(d.Leq120Block, f.leq120Block, 1e-4);
    EXPECT_NEAR(d.Dosis30Block99, f.dose99, 1e-3);
    EXPECT_NEAR(d.Dosis30Block95, f.dose95, 1e-3);
    EXPECT_NEAR(d.Dosis120Block99, f.dose120_99, 1e-3);
    EXPECT_NEAR(d.Dosis120Block95, f.dose120_95, 1e-3);
    EXPECT_NEAR(d.DosisLimiter, f.doseLimiter, 1e-3);
    EXPECT_EQ(d.EnergieVorher, 0.0L);
    engine.SetDosis100(nullptr);
}

const double zehn04 = std::pow(10.0, 0.4);

INSTANTIATE_TEST_SUITE_P(
    BlockCount, EngineBlockValuesTest,
    ::testing::Values(
        // A whole half-hour at 99 dB: 100 % against 99 dB, 10^0.4 = 251 % against 95 dB, a quarter of each
        // over 120 minutes.
        BlockCase{"WholeHalfHourAt99", 18000, 99.0, 18000, 99.0f, 99.0, 99.0, 99.0 - 10 * std::log10(4.0),
                  100.0, 100.0 * zehn04, 25.0, 25.0 * zehn04, 100.0},
        BlockCase{"FirstQuarterHourAt99", 9000, 99.0, 9000, 99.0f, 99.0 - 10 * std::log10(2.0), 99.0,
                  99.0 - 10 * std::log10(8.0), 50.0, 50.0 * zehn04, 12.5, 12.5 * zehn04, 50.0},
        // Slots counted without energy pull the start value down (here half of them).
        BlockCase{"HalfOfTheCountedSlotsEmpty", 9000, 99.0, 18000, 99.0f, 99.0 - 10 * std::log10(2.0),
                  99.0 - 10 * std::log10(2.0), 99.0 - 10 * std::log10(8.0), 50.0, 50.0 * zehn04, 12.5,
                  12.5 * zehn04, 50.0},
        BlockCase{"LimiterLevel96", 18000, 99.0, 18000, 96.0f, 99.0, 99.0, 99.0 - 10 * std::log10(4.0), 100.0,
                  100.0 * zehn04, 25.0, 25.0 * zehn04, 100.0 * std::pow(10.0, 0.3)},
        // Nothing counted: the start value stays, the dose is 0.
        BlockCase{"NothingCounted", 0, 99.0, 0, 99.0f, -30.0, 50.0, -30.0, 0.0, 0.0, 0.0, 0.0, 0.0}),
    [](const ::testing::TestParamInfo<BlockCase>& info) { return std::string(info.param.name); });

TEST_F(EngineFixture, BlockValuesHandTheCountedSlotsOfChannel0ToTheHalfHour)
{
    engine.BlockwerteBerechnen(0, 0.0L, 1234);
    engine.BlockwerteBerechnen(1, 0.0L, 99);
    EXPECT_EQ(engine.SekHs2(), 1234);
}

class EngineHalfHourTest : public EngineFixture
{
protected:
    ScopedFormatSettings format{RegionalFormat::english()};

    // Measures from shortly before h:m until the first tick of the half-hour after next.
    void measureHalfHour(int h, int m, float dB)
    {
        stelle(h, m, 0, 0);
        manualClock.advanceMs(-1950);
        levelValue(dB, dB - 10);
        engine.SetStatus(hsMessung);
    }
};

// The tick that closes a half-hour (hh:30:00.05) stores slot 17999 and empties the slot after it as the
// gap marker: that is slot 0 of the half-hour just ended. Its values therefore cover 17999 slots of
// energy of the 18000 counted, 0.0002 dB and 0.006 % short of the full half-hour.
constexpr double Anteil = 17999.0 / 18000.0;

TEST_F(EngineHalfHourTest, ConstantLevelOf99ForAWholeHalfHour)
{
    measureHalfHour(10, 0, 99.0f);
    ticksBis(timeValue(10, 30, 0, 50));
    // In the first second of the new half-hour the values still describe the one just ended.
    const TDosiswerte& d = engine.Dosiswerte(0);
    EXPECT_NEAR(d.Leq30Block, 99.0, 5e-4);
    EXPECT_NEAR(d.Leq30Block, 99.0 + 10 * std::log10(Anteil), 1e-4);
    EXPECT_NEAR(d.Leq30BlockStart, 99.0 + 10 * std::log10(Anteil), 1e-4);
    EXPECT_NEAR(d.Dosis30Block99, 100.0 * Anteil, 1e-3);
    EXPECT_NEAR(d.Dosis30Block95, 100.0 * std::pow(10.0, 0.4) * Anteil, 1e-2);
    EXPECT_NEAR(d.Dosis30Block95, 251.2, 0.05);
    EXPECT_EQ(FormatFloat("0.00", d.Leq30Block), "99.00");
    EXPECT_EQ(FormatFloat("0.0", d.Dosis30Block99), "100.0");
    EXPECT_NEAR(docs.FIniDosis.ReadFloat("Kanal 0", "Dosis30Block99", 0), d.Dosis30Block99, 1e-4);
    EXPECT_NEAR(docs.FIniDosis.ReadFloat("Kanal 0", "DosisLimiter", 0), d.Dosis30Block99, 1e-4);
    const TMwHalbeStunde hs = tag.GetHalbeStunde(timeValue(10, 15, 0));
    EXPECT_EQ(+hs.Leq[0], 9900);
    EXPECT_EQ(+hs.Leq30[0], 9900);
    EXPECT_EQ(+hs.Leq[1], 8900);
    EXPECT_EQ(+hs.Leq30[1], 8900);
    EXPECT_EQ(+hs.SekundenGemessen, 1800);

    // After the first second the new half-hour has begun.
    ticksBis(timeValue(10, 30, 1, 50));
    EXPECT_NEAR(engine.Dosiswerte(0).Dosis30Block99, 100.0 * 10.0 / 18000.0, 1e-4);
}

TEST_F(EngineHalfHourTest, FirstFifteenMinutesAt99)
{
    measureHalfHour(10, 0, 99.0f);
    ticksBis(timeValue(10, 15, 0, 50));
    engine.SetStatus(hsPause);
    ticksBis(timeValue(10, 30, 0, 50));
    const TDosiswerte& d = engine.Dosiswerte(0);
    // 9000 slots counted, 8999 of them with energy (see above).
    EXPECT_NEAR(d.Leq30BlockStart, 99.0, 5e-4);
    EXPECT_NEAR(d.Leq30BlockStart, 99.0 + 10 * std::log10(8999.0 / 9000.0), 1e-4);
    EXPECT_NEAR(d.Leq30Block, 96.0, 0.02);
    EXPECT_NEAR(d.Leq30Block, 99.0 + 10 * std::log10(8999.0 / 18000.0), 1e-4);
    EXPECT_NEAR(d.Dosis30Block99, 50.0, 0.01);
    EXPECT_NEAR(d.Dosis30Block99, 100.0 * 8999.0 / 18000.0, 1e-3);
    const TMwHalbeStunde hs = tag.GetHalbeStunde(timeValue(10, 15, 0));
    EXPECT_EQ(+hs.Leq[0], 9900);
    EXPECT_EQ(+hs.Leq30[0], 9599);
    EXPECT_EQ(+hs.SekundenGemessen, 900);
}

TEST_F(EngineHalfHourTest, DoseGrowsThroughTheHalfHour)
{
    measureHalfHour(10, 0, 99.0f);
    ticksBis(timeValue(10, 10, 0, 50));
    // Slots 0 … 5999 measured: a third of the half-hour.
    EXPECT_NEAR(engine.Dosiswerte(0).Dosis30Block99, 100.0 / 3.0, 1e-3);
    EXPECT_NEAR(engine.Dosiswerte(0).Leq30BlockStart, 99.0, 1e-4);
    EXPECT_EQ(engine.SekHs2(), 6000);
}

TEST_F(EngineHalfHourTest, FourHalfHoursAtOneLevelGiveThatLevelOver120Minutes)
{
    engine.SetTaggrenze(0.0);
    measureHalfHour(8, 0, 85.0f);
    ticksBis(timeValue(8, 30, 0, 50));
    // The 120-minute block of the first half-hour adds the three before it from their stored words: the
    // measurement began two seconds before 08:00, so 07:30 holds a low level, 06:30 and 07:00 hold 0.
    const uint16_t w0730 = tag.GetHalbeStunde(timeValue(7, 45, 0)).Leq30[0];
    EXPECT_GT(w0730, 5000);
    const long double vorher = 18000.0L * (energie(w0730 / 100.0L) + 2.0L);
    const long double e = 17999.0L * energie(85.0);
    EXPECT_NEAR(engine.Dosiswerte(0).Leq120Block, 10.0L * std::log10((e + vorher) / 72000.0L + 0.001L), 1e-4);
    ticksBis(timeValue(10, 0, 0, 50));
    EXPECT_NEAR(engine.Dosiswerte(0).Leq120Block, 85.0, 1e-4);
    EXPECT_NEAR(engine.Dosiswerte(1).Leq120Block, 75.0, 1e-4);
    EXPECT_NEAR(engine.Dosiswerte(0).Dosis120Block99, 100.0 * std::pow(10.0, -1.4), 1e-4);
    const TMwHalbeStunde vierte = tag.GetHalbeStunde(timeValue(9, 45, 0));
    EXPECT_EQ(+vierte.Leq120[0], 8500);
    EXPECT_EQ(+vierte.Leq120[1], 7500);
    const TMwHalbeStunde dritte = tag.GetHalbeStunde(timeValue(9, 15, 0));
    EXPECT_EQ(+dritte.Leq120[0],
              TMwTag::dbToWord(100.0L *
                               static_cast<float>(10.0L * std::log10((3.0L * energie(85) + 1.0L) / 4.0L))));
    // The new half-hour starts from the energy of the three before it.
    EXPECT_NEAR(double(engine.Dosiswerte(0).EnergieVorher / (3.0L * 18000.0L * energie(85.0))), 1.0, 1e-15);
}

TEST_F(EngineHalfHourTest, EnergyOfThePrecedingHalfHoursIsZeroUntilTheFirstHalfHourStarts)
{
    stelle(10, 5, 0, 50);
    levelValue(90, 90);
    ticks(50);
    EXPECT_EQ(engine.Dosiswerte(0).EnergieVorher, 0.0L);
    EXPECT_NEAR(engine.Dosiswerte(0).Leq120Block, engine.Dosiswerte(0).Leq30Block - 10 * std::log10(4.0),
                1e-4);
}

TEST_F(EngineHalfHourTest, EnergyOfThePrecedingHalfHoursAcrossTheDayBoundary)
{
    // Day boundary 12:00. The previous day's half-hours 45 … 47 (10:30 … 12:00) hold these Leq30 words.
    const uint16_t worte[3][2] = {{8000, 9000}, {8100, 9100}, {8200, 0}};
    for (int j = 0; j < 3; ++j)
        for (int c = 0; c < 2; ++c)
            tag.HalbeStunde(45 + j).Leq30[c] = worte[j][c];
    // The file store rolls the day over at the first minute close after the boundary.
    int64_t previousDay = DayNumber(timeValue(11, 59, 50) - 0.5);
    int newDays = 0;
    engine.OnMinutenspeicherung = [&](int) {
        const int64_t currentDay = DayNumber(Now() - 0.5);
        if (currentDay != previousDay) {
            tag.NeuerTag();
            previousDay = currentDay;
            ++newDays;
        }
    };
    stelle(11, 59, 50, 50);
    ticksBis(timeValue(12, 0, 0, 50));
    ASSERT_EQ(newDays, 1);
    EXPECT_EQ(+tag.HalbeStunde(-1).Leq30[0], 8200);
    EXPECT_EQ(+tag.HalbeStunde(-3).Leq30[1], 9000);
    const long double e0 = 18000.0L * (energie(80.0) + energie(81.0) + energie(82.0));
    const long double e1 = 18000.0L * (energie(90.0) + energie(91.0) + 1.0L); // 0 adds only 18000
    EXPECT_NEAR(double(engine.Dosiswerte(0).EnergieVorher / e0), 1.0, 1e-15);
    EXPECT_NEAR(double(engine.Dosiswerte(1).EnergieVorher / e1), 1.0, 1e-15);
}

} // namespace

// Closing minutes and half-hours into the day record.

#include "EngineTestFixture.h"

#include "core/StringIniFile.h"

namespace {

// Both helpers look a record up by a time 500 ms into the given minute or half-hour;
// halfHourAt(10, 0), for example, asks the day record for 10:00:00.500.
class EngineMinuteTest : public EngineFixture
{
protected:
    TMwMinute minuteAt(int h, int m) const { return tag.GetMinute(timeValue(h, m, 0, 500)); }
    TMwHalbeStunde halfHourAt(int h, int m) const { return tag.GetHalbeStunde(timeValue(h, m, 0, 500)); }
};

// Contrasts with MinutePausedBeforeAnyStartKeepsItsLeq: once a measurement was started, a later
// paused minute keeps its seconds and maxima but its Leq words are zeroed.
TEST_F(EngineMinuteTest, MinutePausedAfterAStartStoresSixtySecondsAndAZeroedLeq)
{
    // The clock starts 950 ms before 10:09, so with 100 ms ticks every tick lands on .050 and the
    // tick at 10:10:00.050 closes 10:09.
    stelle(10, 8, 59, 50);
    levelValue(90, 85);
    engine.SetStatus(hsMessung);
    ticksBis(timeValue(10, 10, 0, 50));
    engine.SetStatus(hsPause);
    ticksBis(timeValue(10, 11, 0, 50));

    // Level words are hundredths of a dB: 90 dB is stored as 9000.
    const TMwMinute gemessen = minuteAt(10, 9);
    EXPECT_EQ(+gemessen.SekundenGemessen, 60);
    EXPECT_EQ(+gemessen.Kanalwerte[0].Leq, 9000);
    EXPECT_EQ(+gemessen.Kanalwerte[1].Leq, 8500);

    // Paused minute 10:10: 60 seconds, Leq 0, yet Lmax still shows the paused ticks' 90 dB and
    // Lpeak 90 + 3 = 93 dB → 9300.
    const TMwMinute pausiert = minuteAt(10, 10);
    EXPECT_EQ(+pausiert.SekundenGemessen, 60);
    EXPECT_EQ(+pausiert.Kanalwerte[0].Leq, 0);
    EXPECT_EQ(+pausiert.Kanalwerte[1].Leq, 0);
    EXPECT_EQ(+pausiert.Kanalwerte[0].Lmax, 9000);
    EXPECT_EQ(+pausiert.Kanalwerte[0].Lpeak, 9300);
    EXPECT_EQ(+pausiert.Kanalwerte[1].Lmax, 8500);
}

// Without any SetStatus(hsMessung) the same paused minute keeps its Leq, and the day record shows
// it was never started.
TEST_F(EngineMinuteTest, MinutePausedBeforeAnyStartKeepsItsLeq)
{
    stelle(10, 9, 58, 50);
    levelValue(90, 85);
    ticksBis(timeValue(10, 11, 0, 50));
    const TMwMinute m = minuteAt(10, 10);
    EXPECT_EQ(+m.SekundenGemessen, 60);
    EXPECT_EQ(+m.Kanalwerte[0].Leq, 9000);
    EXPECT_EQ(+m.Kanalwerte[1].Leq, 8500);
    EXPECT_EQ(tag.Werte.JemalsGestartet, 0);
}

// Starts at 10:45:59.050, so two minutes close: 10:45 at 10:46:00.050 and 10:46 at 10:47:00.050.
TEST_F(EngineMinuteTest, MinuteRecordFields)
{
    // The correction lifts channel A's 87.5 dB to 90 dB, and FullScaleK holds 140 + 2.5 = 142.5 dB
    // → 14250; channel C's full scale of 138.7 gives 13870.
    engine.Kalibrierung().SetKorrektur(0, 2.5f);
    engine.Kalibrierung().SetFullScale(1, 138.7f);
    std::vector<int> reportedMinutes;
    engine.OnMinutenspeicherung = [&](int m) { reportedMinutes.push_back(m); };
    stelle(10, 45, 59, 50);
    levelValue(87.5f, 80);
    ticksBis(timeValue(10, 47, 0, 50));
    const TMwMinute m = minuteAt(10, 46);
    // The minute's time is the tick at 10:46:00.050 that opened it, not the round minute;
    // storeMinuteInProgress below writes the round minute instead.
    EXPECT_EQ(DateTimeToLinearMs(m.Zeit), DateTimeToLinearMs(timeValue(10, 46, 0, 50)));
    EXPECT_EQ(+m.Kanalwerte[0].FullScaleK, 14250);
    EXPECT_EQ(+m.Kanalwerte[1].FullScaleK, 13870);
    EXPECT_EQ(m.Kanalwerte[0].Filter, 'A');
    EXPECT_EQ(m.Kanalwerte[1].Filter, 'C');
    EXPECT_EQ(m.Kanalwerte[0].Kal, 0); // no calibration yet
    EXPECT_EQ(m.Kanalwerte[0].Clip, 0);
    EXPECT_EQ(+m.Kanalwerte[0].Lmax, 9000); // 87.5 + k 2.5
    // The callback got 15 and 16 for the closes of 10:45 and 10:46.
    EXPECT_EQ(reportedMinutes, (std::vector<int>{15, 16}));
    // The maxima start again after the closing tick (whose values went into the closed minute).
    EXPECT_FLOAT_EQ(engine.Momentanwerte(0).FastMax, 0.0f);
    EXPECT_FLOAT_EQ(engine.Momentanwerte(0).PeakMax, 0.0f);
    tick();
    EXPECT_FLOAT_EQ(engine.Momentanwerte(0).FastMax, 90.0f);
    EXPECT_FLOAT_EQ(engine.Momentanwerte(0).PeakMax, 93.0f);
}

// A level handed in and the word its Lmax must become.
struct RoundingCase
{
    const char* name;
    float levelValue;
    uint16_t wort;
};

class EngineRoundingTest : public EngineFixture, public ::testing::WithParamInterface<RoundingCase>
{
};

// Every level is a multiple of 1/8 dB and exact in float, so 100 × level lands exactly on .5 where
// rounding matters: 9012.5 → 9012, 9037.5 → 9038, 9062.5 → 9062, 9087.5 → 9088, while 90.25 gives
// 9025 with nothing to round.
TEST_P(EngineRoundingTest, WordsRoundHalfToEven)
{
    const RoundingCase& f = GetParam();
    stelle(10, 45, 59, 50);
    // The maxima of the minute are exactly the level handed in; the peak lies 0.25 dB above it.
    levelValue(f.levelValue, f.levelValue, 0.25f);
    ticksBis(timeValue(10, 47, 0, 50));
    // A time in the middle of the minute finds the same record as minuteAt(10, 46).
    const TMwMinute m = tag.GetMinute(timeValue(10, 46, 30));
    EXPECT_EQ(+m.Kanalwerte[0].Lmax, f.wort);
    EXPECT_EQ(+m.Kanalwerte[0].Lpeak, TMwTag::dbToWord(100.0L * (f.levelValue + 0.25f)));
}

INSTANTIATE_TEST_SUITE_P(
    Halbe, EngineRoundingTest,
    ::testing::Values(RoundingCase{"Down", 90.125f, 9012}, RoundingCase{"Up", 90.375f, 9038},
                      RoundingCase{"Down2", 90.625f, 9062}, RoundingCase{"Up2", 90.875f, 9088},
                      RoundingCase{"Plain", 90.25f, 9025}),
    [](const ::testing::TestParamInfo<RoundingCase>& info) { return std::string(info.param.name); });

// Only the tick at 10:46:00.050 closes 10:45; from then on 10:46 runs at 95 dB for two seconds,
// then at 80 dB.
TEST_F(EngineMinuteTest, MissedSecondZeroLeavesTheMinuteOpenAndCarriesItsMaxima)
{
    std::vector<int> reportedMinutes;
    engine.OnMinutenspeicherung = [&](int m) { reportedMinutes.push_back(m); };
    stelle(10, 45, 59, 50);
    levelValue(95, 95);
    ticksBis(timeValue(10, 46, 0, 50));
    // One close so far: 10:45, at 10:46:00.050.
    ASSERT_EQ(reportedMinutes.size(), 1u);
    ticks(20);
    levelValue(80, 80);
    ticksBis(timeValue(10, 46, 59, 950));
    tick(1100); // 10:47:01.050: no tick in second 0
    EXPECT_EQ(reportedMinutes.size(), 1u);
    ticksBis(timeValue(10, 48, 0, 50));
    ASSERT_EQ(reportedMinutes.size(), 2u);
    // The minute that finally closes is reported as 10:47. It carries the 95 dB maximum from 10:46
    // and 119 seconds, while 10:46's own record is never written.
    EXPECT_EQ(reportedMinutes[1], 17);
    const TMwMinute m = tag.GetMinute(timeValue(10, 47, 30));
    EXPECT_EQ(+m.Kanalwerte[0].Lmax, 9500);
    EXPECT_EQ(+m.SekundenGemessen, 119);
    EXPECT_EQ(tag.GetMinute(timeValue(10, 46, 30)).SekundenGemessen, 0);
}

// Measured from 9:59:58.050; ten ticks at 96/86 dB at 10:10 set the maxima, and the tick at
// 10:30:00.050 closes the 10:00 half-hour.
TEST_F(EngineMinuteTest, HalfHourRecordOfAMeasuredHalfHour)
{
    stelle(9, 59, 58, 50);
    levelValue(90, 80);
    engine.SetStatus(hsMessung);
    ticksBis(timeValue(10, 10, 0, 50));
    levelValue(96, 86);
    ticks(10);
    levelValue(90, 80);
    ticksBis(timeValue(10, 30, 0, 50));
    const TMwHalbeStunde hs = halfHourAt(10, 0);
    EXPECT_EQ(DateTimeToLinearMs(hs.Zeit), DateTimeToLinearMs(timeValue(10, 0, 0)));
    EXPECT_EQ(hs.Kanal[0], 'A');
    EXPECT_EQ(hs.Kanal[1], 'C');
    EXPECT_EQ(+hs.SekundenGemessen, 1800);
    EXPECT_EQ(+hs.Lmax[0], 9600);
    EXPECT_EQ(+hs.Lpeak[0], 9900);
    EXPECT_EQ(+hs.Lmax[1], 8600);
    // The half-hour has 18000 slots of 100 ms: 17990 at 90 dB and 10 at 96 dB. That gives 10
    // lg(1.001656 × 10^9 + 0.001) ≈ 90.007 dB → 9001. The value goes through float before
    // dbToWord, because the words are compared exactly.
    const long double e = 17990.0L * energie(90) + 10.0L * energie(96);
    const uint16_t leq =
        TMwTag::dbToWord(100.0L * static_cast<float>(10.0L * std::log10(e / 18000.0L + 0.001L)));
    EXPECT_EQ(+hs.Leq[0], leq);
    EXPECT_EQ(+hs.Leq30[0], leq);
    // The half-hour's maxima start again with the new half-hour.
    EXPECT_FLOAT_EQ(engine.Momentanwerte(0).MaxHS, 0.0f);
    // One tick into the new half-hour, MaxHS holds that tick's 90 dB and the measured seconds of
    // the half-hour are still 0.
    tick();
    EXPECT_FLOAT_EQ(engine.Momentanwerte(0).MaxHS, 90.0f);
    EXPECT_EQ(engine.SekundenMessungHS(), 0);
}

// The Leq words of the 10:00 half-hour are preset by hand. A close without measurement must leave
// them as they are and write Lmax 0.
TEST_F(EngineMinuteTest, HalfHourWithoutMeasurementKeepsItsLevelWords)
{
    TMwHalbeStunde vorher = tag.GetHalbeStunde(timeValue(10, 0, 0, 500));
    vorher.Leq[0] = 1234;
    vorher.Leq30[0] = 2345;
    vorher.Leq120[0] = 3456;
    tag.SetHalbeStunde(timeValue(10, 0, 0, 500), vorher);
    stelle(10, 29, 58, 50);
    levelValue(90, 80);
    ticksBis(timeValue(10, 30, 0, 50));
    const TMwHalbeStunde hs = halfHourAt(10, 0);
    EXPECT_EQ(+hs.Leq[0], 1234);
    EXPECT_EQ(+hs.Leq30[0], 2345);
    EXPECT_EQ(+hs.Leq120[0], 3456);
    EXPECT_EQ(+hs.Lmax[0], 0);
}

// Zeitdosis is the share of the half-hour in whole seconds: 10:29:59.050 is second 1799 of 1800
// (99.94 %), 10:30:00.050 starts again at 0, and 10:45:00.050 is 900/1800 = 50 %. Zeit is cut to
// whole seconds.
TEST_F(EngineMinuteTest, ZeitdosisAndZeitOfTheTick)
{
    stelle(10, 29, 58, 950);
    tick();
    EXPECT_NEAR(docs.FIniDosis.ReadFloat("Allgemein", "Zeitdosis", -1), 100.0 * 1799.0 / 1800.0, 1e-9);
    EXPECT_EQ(docs.FIniDosis.ReadString("Allgemein", "Zeit", ""), "10:29:59");
    tick(1000);
    EXPECT_EQ(docs.FIniDosis.ReadFloat("Allgemein", "Zeitdosis", -1), 0.0);
    EXPECT_EQ(docs.FIniDosis.ReadString("Allgemein", "Zeit", ""), "10:30:00");
    stelle(10, 44, 59, 950);
    tick();
    EXPECT_NEAR(docs.FIniDosis.ReadFloat("Allgemein", "Zeitdosis", -1), 50.0, 1e-9);
}

// storeMinuteInProgress writes the open minute into the day record as far as it has run, without
// closing it.
TEST_F(EngineMinuteTest, MinuteInProgressIsStoredAsFarAsItWent)
{
    stelle(10, 8, 59, 50);
    levelValue(90, 85);
    ticksBis(timeValue(10, 10, 10, 50)); // 10:09 closed; 10:10 runs ten seconds at 90/85 ...
    levelValue(80, 75);
    ticksBis(timeValue(10, 10, 20, 50)); // ... and ten at 80/75
    // Before the call the open minute has no record yet.
    EXPECT_EQ(+minuteAt(10, 10).SekundenGemessen, 0);

    engine.storeMinuteInProgress();
    const TMwMinute m = minuteAt(10, 10);
    EXPECT_EQ(+m.SekundenGemessen, 20);
    // Leq over the 20 s elapsed: 10 lg((10^9 + 10^8) / 2) = 87.40 dB; 10 lg((10^8.5 + 10^7.5) / 2) = 82.40 dB.
    EXPECT_EQ(+m.Kanalwerte[0].Leq, 8740);
    EXPECT_EQ(+m.Kanalwerte[1].Leq, 8240);
    EXPECT_EQ(+m.Kanalwerte[0].Lmax, 9000);
    EXPECT_EQ(+m.Kanalwerte[0].Lpeak, 9300);
    EXPECT_EQ(m.Kanalwerte[1].Filter, 'C');
    EXPECT_EQ(DateTimeToLinearMs(m.Zeit), DateTimeToLinearMs(timeValue(10, 10, 0)));
    // The half-hour record the minute falls in gets its round time as well.
    EXPECT_EQ(DateTimeToLinearMs(halfHourAt(10, 0).Zeit), DateTimeToLinearMs(timeValue(10, 0, 0)));
    // The closed minute before it is left alone.
    EXPECT_EQ(+minuteAt(10, 9).SekundenGemessen, 60);
    EXPECT_EQ(+minuteAt(10, 9).Kanalwerte[0].Leq, 9000);

    // Nothing of the engine's own bookkeeping moved: the minute closes whole at its end.
    EXPECT_FLOAT_EQ(engine.Momentanwerte(0).FastMax, 90.0f);
    // The regular close still sees the whole minute, so the store above changed none of the state
    // the close uses.
    ticksBis(timeValue(10, 11, 0, 50));
    const TMwMinute ganz = minuteAt(10, 10);
    EXPECT_EQ(+ganz.SekundenGemessen, 60);
    EXPECT_EQ(+ganz.Kanalwerte[0].Lmax, 9000);

    // Right after a minute close nothing is counted yet: nothing is written.
    engine.storeMinuteInProgress();
    EXPECT_EQ(+minuteAt(10, 11).SekundenGemessen, 0);
    EXPECT_EQ(+minuteAt(10, 11).Kanalwerte[0].Leq, 0);
}

// A measurement that starts and ends inside one minute: its Leq is that of the time measured, as a minute
// close gives it, not diluted by the seconds before the start.
TEST_F(EngineMinuteTest, MinuteInProgressThatBeganLateIsTheLevelOfItsMeasuredTime)
{
    // Starts at 10:10:40.050, so the minute has run only about ten seconds.
    stelle(10, 10, 40, 50);
    levelValue(90, 85);
    ticksBis(timeValue(10, 10, 50, 50));
    engine.storeMinuteInProgress();
    const TMwMinute m = minuteAt(10, 10);
    // Allows one second either way in how the first partial second is counted.
    EXPECT_NEAR(+m.SekundenGemessen, 10, 1);
    EXPECT_EQ(+m.Kanalwerte[0].Leq, 9000);
    EXPECT_EQ(+m.Kanalwerte[1].Leq, 8500);
}

// A fresh engine on its own clock, with no fixture. Storing before the first tick must leave every
// byte of the day record unchanged.
TEST(EngineMinuteInProgress, NothingBeforeTheFirstTick)
{
    ManualClock manualClock(EncodeDateTime(2026, 12, 12, 10, 0, 30, 0));
    ScopedClock aktiv(manualClock);
    ValueDocuments docs;
    FixedSamples valueSource;
    TMwTag tag;
    KX6Engine engine(docs, valueSource);
    engine.SetAlleWerte(&tag);
    // Snapshot of the record's bytes, compared after the store.
    const QByteArray vorher = tag.toBytes();
    engine.storeMinuteInProgress(); // no tick yet
    EXPECT_EQ(tag.toBytes(), vorher);
}

} // namespace

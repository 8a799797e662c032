// An engine without live outputs (the offline analysis) against one with them (the live program): the
// same random run of ticks (late ticks, lost input, state changes, half-hour and day boundaries) through
// both. The day records are identical byte for byte at every tick and after the minute in progress is
// stored; the momentary values agree; only the live engine writes "MOM" and "DOS".

#include "EngineTestFixture.h"

#include "core/StringIniFile.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>

namespace {

struct LiveRun
{
    const char* name;
    unsigned seed;
    int h, m, ms;    // start time
    double boundary; // day boundary
    int ticks;
};

class EngineLiveOutputsTest : public ::testing::TestWithParam<LiveRun>
{
};

TEST_P(EngineLiveOutputsTest, DayRecordIsTheSameWithoutLiveOutputs)
{
    const LiveRun& testRun = GetParam();
    ManualClock manualClock(EncodeDateTime(2026, 12, 12, testRun.h, testRun.m, 0, testRun.ms));
    ScopedClock aktiv(manualClock);
    FixedSamples valueSource;
    ValueDocuments liveDocs, offlineDocs;
    TMwTag liveDay, offlineDay;
    KX6Engine live(liveDocs, valueSource);
    KX6Engine offline(offlineDocs, valueSource);
    EXPECT_TRUE(live.liveOutputs()); // the default
    offline.setLiveOutputs(false);
    EXPECT_FALSE(offline.liveOutputs());
    live.SetAlleWerte(&liveDay);
    offline.SetAlleWerte(&offlineDay);
    live.SetTaggrenze(testRun.boundary);
    offline.SetTaggrenze(testRun.boundary);

    int minutesClosed[2] = {0, 0};
    int newDays = 0;
    int64_t previousDay = DayNumber(Now() - testRun.boundary);
    live.OnMinutenspeicherung = [&](int) {
        ++minutesClosed[0];
        if (DayNumber(Now() - testRun.boundary) != previousDay)
            liveDay.NeuerTag();
    };
    offline.OnMinutenspeicherung = [&](int) {
        ++minutesClosed[1];
        const int64_t jetzt = DayNumber(Now() - testRun.boundary);
        if (jetzt != previousDay) {
            offlineDay.NeuerTag();
            previousDay = jetzt;
            ++newDays;
        }
    };

    std::mt19937 rng(testRun.seed);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    auto inBetween = [&](int a, int b) { return std::uniform_int_distribution<int>(a, b)(rng); };
    double levelValue[2] = {80.0, 85.0};
    const THardwareStatus states[] = {hsPause, hsMessung, hsMessung, hsMessung, hsPause, hsKalibrierung};
    live.SetStatus(hsMessung);
    offline.SetStatus(hsMessung);
    int lostTicks = 0;
    int halfHourEnds = 0;

    for (int n = 0; n < testRun.ticks; ++n) {
        for (int c = 0; c < 2; ++c) {
            levelValue[c] += (u(rng) - 0.5) * 3.0;
            if (u(rng) < 0.01)
                levelValue[c] = 20.0 + 100.0 * u(rng);
            levelValue[c] = std::clamp(levelValue[c], 5.0, 135.0);
            valueSource.Werte.MomF[c] = float(levelValue[c] - 140.0);
            valueSource.Werte.Peak[c] = float(std::min(levelValue[c] - 140.0 + 12.0 * u(rng), 0.0));
        }
        // Stretches without samples (a lost input, a recording's bad samples).
        if (valueSource.Liefert ? u(rng) < 0.003 : u(rng) < 0.05)
            valueSource.Liefert = !valueSource.Liefert;
        lostTicks += !valueSource.Liefert;
        if (u(rng) < 0.002) {
            const THardwareStatus s = states[inBetween(0, 5)];
            live.SetStatus(s);
            offline.SetStatus(s);
        }
        const double r = u(rng);
        int dt = 100;
        if (r > 0.9995)
            dt = inBetween(60000, 600000);
        else if (r > 0.97)
            dt = inBetween(150, 1500);
        const int64_t halfHourBefore = DateTimeToLinearMs(Now()) / 1800000;
        manualClock.advanceMs(dt);
        halfHourEnds += DateTimeToLinearMs(Now()) / 1800000 != halfHourBefore;
        live.Timer1Timer();
        offline.Timer1Timer();

        for (int c = 0; c < 2; ++c) {
            const TMomentanwerte& a = live.Momentanwerte(c);
            const TMomentanwerte& b = offline.Momentanwerte(c);
            ASSERT_EQ(a.Fast, b.Fast) << n;
            ASSERT_EQ(a.Peak, b.Peak) << n;
            ASSERT_EQ(a.FastMax, b.FastMax) << n;
            ASSERT_EQ(a.PeakMax, b.PeakMax) << n;
            ASSERT_EQ(a.MaxHS, b.MaxHS) << n;
            ASSERT_EQ(a.PeakHS, b.PeakHS) << n;
        }
        ASSERT_EQ(live.SekundenMessung(), offline.SekundenMessung()) << n;
        ASSERT_EQ(std::memcmp(&liveDay.Werte, &offlineDay.Werte, sizeof(TMwTagRecord)), 0) << "tick " << n;
    }
    // The minute in progress at the end (some seconds into it, measuring), as the analysis stores it when
    // the recording ends.
    valueSource.Liefert = true;
    live.SetStatus(hsMessung);
    offline.SetStatus(hsMessung);
    while (live.Sek() == 0 || live.Sek() > 50 || live.SekundenMessung() < 3) {
        manualClock.advanceMs(100);
        live.Timer1Timer();
        offline.Timer1Timer();
    }
    const auto before = std::make_unique<TMwTagRecord>(liveDay.Werte);
    live.storeMinuteInProgress();
    offline.storeMinuteInProgress();
    EXPECT_NE(std::memcmp(before.get(), &liveDay.Werte, sizeof(TMwTagRecord)), 0);
    EXPECT_EQ(std::memcmp(&liveDay.Werte, &offlineDay.Werte, sizeof(TMwTagRecord)), 0);

    // The run went through what it is meant to cover.
    EXPECT_EQ(minutesClosed[0], minutesClosed[1]);
    EXPECT_GT(minutesClosed[1], testRun.ticks / 700);
    EXPECT_GE(halfHourEnds, 1);
    EXPECT_EQ(newDays, 1);
    EXPECT_GT(lostTicks, testRun.ticks / 100);

    // The documents: written every tick by the live engine only.
    EXPECT_FALSE(liveDocs.FIniMom.ReadString(QStringLiteral("Kanal 0"), QStringLiteral("LF"), {}).isEmpty());
    EXPECT_FALSE(
        liveDocs.FIniDosis.ReadString(QStringLiteral("Allgemein"), QStringLiteral("Zeit"), {}).isEmpty());
    EXPECT_TRUE(offlineDocs.FIniMom.GetAsString().trimmed().isEmpty());
    EXPECT_TRUE(offlineDocs.FIniDosis.GetAsString().trimmed().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Random, EngineLiveOutputsTest,
                         ::testing::Values(LiveRun{"AcrossNoonBoundary", 3, 11, 21, 37, 0.5, 30000},
                                           LiveRun{"AcrossMidnightBoundary", 4, 23, 44, 0, 0.0, 20000}),
                         [](const ::testing::TestParamInfo<LiveRun>& info) {
                             return std::string(info.param.name);
                         });

} // namespace

// The incremental window sums against the literal full scan of the ring: the same random run of ticks
// (late ticks, gaps, state changes, corrections, half-hour and day boundaries) through two engines, one
// summing each way. Every window and block level agrees within 0.0001 dB at every tick, and the day
// records are identical byte for byte.

#include "EngineTestFixture.h"

#include <algorithm>
#include <cstring>
#include <random>

namespace {

// One random run: the seed fixes the tick sequence, h and m the start time, and boundary the day
// boundary as a fraction of a day (0.5 noon, 0.0 midnight).
struct ActiveRun
{
    const char* name;
    unsigned seed;
    int h, m;      // start time
    double boundary; // day boundary
    int ticks;
};

class EngineSummationTest : public ::testing::TestWithParam<ActiveRun>
{
};

// Both engines read the same value source and clock but write to separate documents and day
// records, so the record bytes can be compared at every tick.
TEST_P(EngineSummationTest, IncrementalSumsEqualTheFullScan)
{
    const ActiveRun& testRun = GetParam();
    // Starts 37 ms past the minute, off the round 100 ms grid.
    ManualClock manualClock(EncodeDateTime(2026, 12, 12, testRun.h, testRun.m, 0, 37));
    ScopedClock aktiv(manualClock);
    FixedSamples valueSource;
    ValueDocuments docsVoll, docsInkr;
    TMwTag fullScanDay, incrementalDay;
    KX6Engine voll(docsVoll, valueSource);
    KX6Engine inkr(docsInkr, valueSource);
    voll.setSummationMode(KX6Engine::SummationMode::FullScan);
    inkr.setSummationMode(KX6Engine::SummationMode::Inkrementell);
    voll.SetAlleWerte(&fullScanDay);
    inkr.SetAlleWerte(&incrementalDay);
    voll.SetTaggrenze(testRun.boundary);
    inkr.SetTaggrenze(testRun.boundary);

    // The file store's day change, for both records.
    int halfHourEnds = 0;
    int newDays = 0;
    // The day index is shifted by the boundary, so with 0.5 it changes at noon rather than
    // midnight.
    int64_t previousDay = DayNumber(Now() - testRun.boundary);
    // changeDay starts a new day in the given record but does not move previousDay. Only the
    // incremental engine's callback advances it, after calling changeDay. voll must therefore tick
    // before inkr (see the two Timer1Timer calls); otherwise the full-scan record would miss
    // NeuerTag.
    auto changeDay = [&](TMwTag& tag) {
        const int64_t jetzt = DayNumber(Now() - testRun.boundary);
        if (jetzt != previousDay)
            tag.NeuerTag();
    };
    voll.OnMinutenspeicherung = [&](int) { changeDay(fullScanDay); };
    inkr.OnMinutenspeicherung = [&](int) {
        const int64_t jetzt = DayNumber(Now() - testRun.boundary);
        changeDay(incrementalDay);
        if (jetzt != previousDay) {
            previousDay = jetzt;
            ++newDays;
        }
    };

    // A fixed seed makes every run repeat the same ticks, so a failing tick number can be
    // reproduced.
    std::mt19937 rng(testRun.seed);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    auto inBetween = [&](int a, int b) { return std::uniform_int_distribution<int>(a, b)(rng); };
    double levelValue[2] = {70.0, 75.0};
    // Pause and measuring appear twice each, so a state change picks each of them with 1/3 and
    // calibration or correction with 1/6.
    const THardwareStatus states[] = {hsPause, hsMessung, hsMessung, hsPause, hsKalibrierung, hsKorrektur};
    int measuringTicks = 0;
    int largeGaps = 0;

    for (int n = 0; n < testRun.ticks; ++n) {
        // Levels: a random walk with occasional jumps, sometimes down to digital silence.
        for (int c = 0; c < 2; ++c) {
            // Random walk of up to ±1 dB per tick. In 1 % of ticks the level jumps to 10…120 dB,
            // and it is always clamped to 5…125 dB. Values are handed in relative to 140 dB, with
            // the peak 0…10 dB above.
            levelValue[c] += (u(rng) - 0.5) * 2.0;
            if (u(rng) < 0.01)
                levelValue[c] = 10.0 + 110.0 * u(rng);
            levelValue[c] = std::clamp(levelValue[c], 5.0, 125.0);
            valueSource.Werte.MomF[c] = float(levelValue[c] - 140.0);
            valueSource.Werte.Peak[c] = float(levelValue[c] - 140.0 + 10.0 * u(rng));
        }
        // The same state change (0.4 % of ticks) and correction (0.05 %, −3…3 dB on channel A) go
        // to both engines.
        if (u(rng) < 0.004) {
            const THardwareStatus s = states[inBetween(0, 5)];
            voll.SetStatus(s);
            inkr.SetStatus(s);
        }
        if (u(rng) < 0.0005) {
            const float k = float(u(rng) * 6.0 - 3.0);
            voll.Kalibrierung().SetKorrektur(0, k);
            inkr.Kalibrierung().SetKorrektur(0, k);
        }

        const double r = u(rng);
        int dt;
        // The middle tick jumps 31 minutes and more, so a whole half-hour is skipped at least
        // once. Otherwise 88 % of ticks are 85…115 ms, 10 % are 150…1000 ms, about 2 % are 1…20 s
        // and 0.04 % are 1…15 min.
        if (n == testRun.ticks / 2) {
            dt = 31 * 60 * 1000 + inBetween(0, 999);
        } else if (r < 0.88) {
            dt = 100 + inBetween(-15, 15);
        } else if (r < 0.98) {
            dt = inBetween(150, 1000);
        } else if (r < 0.9996) {
            dt = inBetween(1000, 20000);
        } else {
            dt = inBetween(60000, 900000);
        }
        largeGaps += dt > 1000;
        // Half-hour index as linear ms / 1 800 000; a tick that changes it counts as one half-hour
        // end.
        const int64_t halfHourBefore = DateTimeToLinearMs(Now()) / 1800000;
        manualClock.advanceMs(dt);
        halfHourEnds += DateTimeToLinearMs(Now()) / 1800000 != halfHourBefore;
        voll.Timer1Timer();
        inkr.Timer1Timer();
        // Counted from voll; both engines always receive the same status.
        measuringTicks += voll.Status() == hsMessung;

        for (int c = 0; c < 2; ++c) {
            const TMittelwerte& a = voll.Mittelwerte(c);
            const TMittelwerte& b = inkr.Mittelwerte(c);
            // Levels must agree within 1e-4 dB. The doses use a relative 1e-5, with an absolute
            // 1e-5 for doses below 1.
            ASSERT_NEAR(voll.Momentanwerte(c).Slow, inkr.Momentanwerte(c).Slow, 1e-4) << n;
            ASSERT_NEAR(a.Leq5, b.Leq5, 1e-4) << n;
            ASSERT_NEAR(a.Leq10, b.Leq10, 1e-4) << n;
            ASSERT_NEAR(a.Leq30, b.Leq30, 1e-4) << n;
            ASSERT_NEAR(a.Leq60, b.Leq60, 1e-4) << n;
            ASSERT_NEAR(a.Leq5Min, b.Leq5Min, 1e-4) << n;
            ASSERT_NEAR(a.Leq10Min, b.Leq10Min, 1e-4) << n;
            ASSERT_NEAR(a.Leq30Min, b.Leq30Min, 1e-4) << n;
            const TDosiswerte& da = voll.Dosiswerte(c);
            const TDosiswerte& db = inkr.Dosiswerte(c);
            ASSERT_NEAR(da.Leq30Block, db.Leq30Block, 1e-4) << n;
            ASSERT_NEAR(da.Leq30BlockStart, db.Leq30BlockStart, 1e-4) << n;
            ASSERT_NEAR(da.Leq120Block, db.Leq120Block, 1e-4) << n;
            ASSERT_NEAR(da.Dosis30Block99, db.Dosis30Block99, 1e-5 * std::max(1.0f, da.Dosis30Block99)) << n;
            ASSERT_NEAR(da.Dosis120Block95, db.Dosis120Block95, 1e-5 * std::max(1.0f, da.Dosis120Block95))
                << n;
        }
        ASSERT_EQ(voll.SekHs2(), inkr.SekHs2()) << n;
        // The whole day record must be byte-identical after every tick, not only at closes.
        ASSERT_EQ(std::memcmp(&fullScanDay.Werte, &incrementalDay.Werte, sizeof(TMwTagRecord)), 0) << "tick " << n;
    }
    // The run went through what it is meant to cover.
    EXPECT_GE(halfHourEnds, 3);
    // Exactly one day change; the other checks require that the random run actually reached
    // half-hour ends, measuring time and long gaps.
    EXPECT_EQ(newDays, 1);
    EXPECT_GT(measuringTicks, testRun.ticks / 5);
    EXPECT_GT(largeGaps, 50);
}

// One run crosses the noon boundary from 11:10, the other the midnight boundary from 23:11.
INSTANTIATE_TEST_SUITE_P(Random, EngineSummationTest,
                         ::testing::Values(ActiveRun{"AcrossNoonBoundary", 1, 11, 10, 0.5, 16000},
                                           ActiveRun{"AcrossMidnightBoundary", 2, 23, 11, 0.0, 12000}),
                         [](const ::testing::TestParamInfo<ActiveRun>& info) {
                             return std::string(info.param.name);
                         });

} // namespace

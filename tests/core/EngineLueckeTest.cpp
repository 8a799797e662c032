// Long gaps between two ticks: the slots the clock skipped must not keep energy from a former half-hour,
// whatever slot the late tick lands on, and the window sums must follow (full scan and incremental).

#include "EngineTestFixture.h"

#include <tuple>

namespace {

struct GapCase
{
    const char* name;
    int gapMs;        // ms from the last regular tick to the late one
    int alt60;         // slots still holding the 60 dB of before
    const char* worum; // what the case is about, for the reader
};

void PrintTo(const GapCase& f, std::ostream* os)
{
    *os << f.name;
}

class EngineGapTest : public EngineFixture,
                         public ::testing::WithParamInterface<std::tuple<GapCase, KX6Engine::SummationMode>>
{
};

TEST_P(EngineGapTest, SkippedSlotsHoldNoEnergyOfAFormerHalfHour)
{
    const GapCase& f = std::get<0>(GetParam());
    stelle(10, 10, 0, 50);
    levelValue(60, 60);
    ticks(18000 + 300); // every slot of the ring at 60 dB, the one after the newest emptied
    engine.setSummationMode(std::get<1>(GetParam()));
    levelValue(90, 90);
    tick(f.gapMs);

    int neu90 = 0;
    int alt60 = 0;
    for (int s = 0; s < 18000; ++s) {
        const long double e = engine.Slot(s).Energie[0];
        neu90 += e == energie(90.0);
        alt60 += e == energie(60.0);
    }
    EXPECT_EQ(neu90, 11); // the late block and the second before it
    EXPECT_EQ(alt60, f.alt60);
    const double erwartet = 10.0 * std::log10((11.0 * 1e9 + f.alt60 * 1e6) / 18000.0 + 0.001);
    EXPECT_NEAR(engine.Mittelwerte(0).Leq30Min, erwartet, 1e-4);
}

INSTANTIATE_TEST_SUITE_P(
    Gaps, EngineGapTest,
    ::testing::Combine(
        ::testing::Values(GapCase{"TenMinutes", 10 * 60 * 1000, 18000 - 6001,
                                      "6000 slots on: the rest stays"},
                          GapCase{"OneTenthUnderHalfAnHour", 30 * 60 * 1000 - 100, 0,
                                      "lands on the slot before the previous one"},
                          GapCase{"FiftyMsUnderHalfAnHour", 30 * 60 * 1000 - 50, 0,
                                      "lands on the previous block's own slot"},
                          GapCase{"HalfAnHour", 30 * 60 * 1000, 0, "exactly round"},
                          GapCase{"MoreThanHalfAnHour", 47 * 60 * 1000 + 30, 0, "more than round"}),
        ::testing::Values(KX6Engine::SummationMode::FullScan, KX6Engine::SummationMode::Inkrementell)),
    [](const ::testing::TestParamInfo<std::tuple<GapCase, KX6Engine::SummationMode>>& info) {
        return std::string(std::get<0>(info.param).name) +
               (std::get<1>(info.param) == KX6Engine::SummationMode::FullScan ? "_Vollscan" : "_Inkrementell");
    });

// A gap while measuring is not measured time: the half-hour's counted slots (its measured seconds)
// and its Leq over the measured time leave the skipped slots out, even though the previous half-hour
// left them marked as measured.
TEST_F(EngineFixture, AGapWhileMeasuringCountsNeitherAsMeasuredTimeNorAsSilence)
{
    for (KX6Engine::SummationMode art : {KX6Engine::SummationMode::FullScan, KX6Engine::SummationMode::Inkrementell}) {
        SCOPED_TRACE(art == KX6Engine::SummationMode::FullScan ? "Vollscan" : "Inkrementell");
        engine.setSummationMode(art);
        stelle(10, 0, 0, 0);
        engine.SetStatus(hsMessung);
        levelValue(90, 90);
        ticksBis(timeValue(10, 35, 0)); // a whole measured half-hour, then five minutes of the next
        tick(10 * 60 * 1000);      // the program stood still for ten minutes
        ticksBis(timeValue(10, 46, 0));
        // Slots 0 … 2999 (10:30:00.1 … 10:35:00.0), the late block with the second back-filled before
        // it (11), and 10:45:00.1 … 10:46:00.0 (600): 3611, not the 9600 the stale marks would give.
        EXPECT_EQ(engine.SekHs2(), 3611);
        EXPECT_NEAR(engine.Dosiswerte(0).Leq30BlockStart, 90.0, 1e-3);
        engine.SetStatus(hsPause);
    }
}

} // namespace

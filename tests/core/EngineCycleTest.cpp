// The engine's 100 ms cycle: clock decoding, momentary values, the ring with back-fill and gap marker,
// the sliding windows in the different states.

#include "EngineTestFixture.h"

#include <cmath>

namespace {

// ---------------------------------------------------------------------------------------------------------
// Slot of the tick: decoded from the clock without falling one unit short at exact boundaries.

struct PointerCase
{
    const char* name;
    int h, m, s, ms;
    int ulps; // the time nudged by this many representable doubles
    // Pointer value the engine must report after the tick; 17999 is the last of the 18000 tenths
    // in a half-hour (30 × 60 × 10).
    int erwartet;
};

// There is no fixture, so each case builds its own clock, documents, value source and engine. This
// lets the clock hold an exact double before the only tick.
class EnginePointerTest : public ::testing::TestWithParam<PointerCase>
{
};

// After a tick the pointer names the tenth that has just ended, counted from the start of the
// half-hour. For example, 10:15:30.250 lies 9302.5 tenths in, so tenth 9302 is still running and
// 9301 is expected.
TEST_P(EnginePointerTest, SlotOfTheTenthThatHasJustEnded)
{
    const PointerCase& f = GetParam();
    RawClock manualClock;
    ScopedClock aktiv(manualClock);
    ValueDocuments docs;
    FixedSamples valueSource;
    KX6Engine engine(docs, valueSource);
    TDateTime t = EncodeDateTime(2026, 12, 12, f.h, f.m, f.s, f.ms);
    // Each step moves t to the adjacent representable double; the ±1e9 targets only give the
    // direction, taken from the sign of ulps.
    for (int i = 0; i < std::abs(f.ulps); ++i)
        t = std::nextafter(t, f.ulps > 0 ? 1e9 : -1e9);
    // The tick reads this time through the clock that aktiv keeps installed for the scope of the
    // test.
    manualClock.t = t;
    // Runs one 100 ms cycle, called directly rather than through a timer.
    engine.Timer1Timer();
    EXPECT_EQ(engine.SekundenArrayZeiger(), f.erwartet);
}

// Exact boundaries and their one- and two-ulp neighbours must decode like the exact time. One ulp
// below 10:30:00.100 still gives slot 0, not 17999. LastMillisecond, 17999.99 tenths in, gives
// 17998. One ulp before midnight still counts as the boundary.
INSTANTIATE_TEST_SUITE_P(Limits, EnginePointerTest,
                         ::testing::Values(PointerCase{"HalfHourExact", 10, 30, 0, 0, 0, 17999},
                                           PointerCase{"HalfHourOneUlpBelow", 10, 30, 0, 0, -1, 17999},
                                           PointerCase{"HalfHourOneUlpAbove", 10, 30, 0, 0, 1, 17999},
                                           PointerCase{"FirstTenthExact", 10, 30, 0, 100, 0, 0},
                                           PointerCase{"FirstTenthOneUlpBelow", 10, 30, 0, 100, -1, 0},
                                           PointerCase{"FirstTenthTwoUlpsBelow", 10, 30, 0, 100, -2, 0},
                                           PointerCase{"HourExact", 11, 0, 0, 0, 0, 17999},
                                           PointerCase{"HourOneUlpBelow", 11, 0, 0, 0, -1, 17999},
                                           PointerCase{"LastMillisecond", 10, 29, 59, 999, 0, 17998},
                                           PointerCase{"MidHalfHour", 10, 15, 30, 250, 0, 9301},
                                           PointerCase{"Midnight", 0, 0, 0, 0, -1, 17999}),
                         [](const ::testing::TestParamInfo<PointerCase>& info) {
                             // The case name becomes the test name suffix, so each one must be
                             // unique and made of letters, digits and underscores.
                             return std::string(info.param.name);
                         });

// ---------------------------------------------------------------------------------------------------------
// Momentary values

struct MomentCase
{
    const char* name;
    // Hardware state set just before the tick.
    THardwareStatus status;
    // Whether the channel's calibration correction is added to Fast and Peak in that state.
    bool korrekturAddiert;
    bool minuteMaxima; // the tick enters the minute's maxima (a run's levels are not the event's)
    // Whether the tick enters the half-hour maxima MaxHS and PeakHS.
    bool halfHourMaxima;
};

class EngineMomentanTest : public EngineFixture, public ::testing::WithParamInterface<MomentCase>
{
};

// Sample values are relative to full scale. Channel 0 keeps 140 dB, so -50 gives Fast 90 and -45
// gives Peak 95. Channel 1 is set to 138, so -40 gives 98 and -30 gives 108. In Pause and Messung
// the corrections 2.5 and -1.0 come on top.
TEST_P(EngineMomentanTest, CalibrationAndCorrectionApplyByState)
{
    const MomentCase& f = GetParam();
    engine.Kalibrierung().SetKorrektur(0, 2.5f);
    engine.Kalibrierung().SetKorrektur(1, -1.0f);
    engine.Kalibrierung().SetFullScale(1, 138.0f);
    stelle(10, 10, 0, 50);
    engine.SetStatus(f.status);
    valueSource.Werte.MomF[0] = -50.0f;
    valueSource.Werte.MomF[1] = -40.0f;
    valueSource.Werte.Peak[0] = -45.0f;
    valueSource.Werte.Peak[1] = -30.0f;
    tick();
    // Expected corrections are zero in the states that leave values uncorrected.
    const float k0 = f.korrekturAddiert ? 2.5f : 0.0f;
    const float k1 = f.korrekturAddiert ? -1.0f : 0.0f;
    const TMomentanwerte& a = engine.Momentanwerte(0);
    const TMomentanwerte& c = engine.Momentanwerte(1);
    EXPECT_FLOAT_EQ(a.Fast, 90.0f + k0);
    EXPECT_FLOAT_EQ(a.Peak, 95.0f + k0);
    // With a single fresh value the per-tick Leq equals Fast.
    EXPECT_FLOAT_EQ(a.Leq_dt, a.Fast);
    EXPECT_FLOAT_EQ(c.FS, 138.0f);
    EXPECT_FLOAT_EQ(c.Fast, 98.0f + k1);
    EXPECT_FLOAT_EQ(c.Peak, 108.0f + k1);
    // Maxima the state does not feed stay at their initial zero.
    EXPECT_FLOAT_EQ(a.FastMax, f.minuteMaxima ? a.Fast : 0.0f);
    EXPECT_FLOAT_EQ(c.PeakMax, f.minuteMaxima ? c.Peak : 0.0f);
    EXPECT_FLOAT_EQ(a.MaxHS, f.halfHourMaxima ? a.Fast : 0.0f);
    EXPECT_FLOAT_EQ(c.PeakHS, f.halfHourMaxima ? c.Peak : 0.0f);

    // Maxima keep the highest value of the minute.
    valueSource.Werte.MomF[0] = -60.0f;
    // Lower second value: Fast follows it down to 80 + k0, while FastMax keeps the 90 + k0 of the
    // first tick.
    tick();
    EXPECT_FLOAT_EQ(engine.Momentanwerte(0).Fast, 80.0f + k0);
    EXPECT_FLOAT_EQ(engine.Momentanwerte(0).FastMax, f.minuteMaxima ? 90.0f + k0 : 0.0f);
}

// Only Messung feeds the half-hour maxima. Pause is corrected and feeds the minute maxima. Both
// calibration states are uncorrected and feed no maxima.
INSTANTIATE_TEST_SUITE_P(States, EngineMomentanTest,
                         ::testing::Values(MomentCase{"Pause", hsPause, true, true, false},
                                           MomentCase{"Messung", hsMessung, true, true, true},
                                           MomentCase{"Kalibrierung", hsKalibrierung, false, false, false},
                                           MomentCase{"Korrektur", hsKorrektur, false, false, false}),
                         [](const ::testing::TestParamInfo<MomentCase>& info) {
                             return std::string(info.param.name);
                         });

// ---------------------------------------------------------------------------------------------------------
// Ring: back-fill and gap marker

class EngineRingTest : public EngineFixture
{
protected:
    // Current ring pointer, the slot of the tenth just ended.
    int z() const { return engine.SekundenArrayZeiger(); }
    // Energy of the slot that lies back tenths before the current one. Adding 18000 keeps the
    // modulo operand non-negative: z() 2 and back 4 give (2 - 4 + 18000) % 18000 = 17998.
    long double e(int back, int channelIndex = 0) const
    {
        return engine.Slot((z() - back + 18000) % 18000).Energie[channelIndex];
    }
};

// After 20 ticks at 80 dB the slot after the current one holds no energy on either channel. Each
// tick therefore clears the slot it will write next.
TEST_F(EngineRingTest, EveryTickEmptiesTheNextSlot)
{
    stelle(10, 10, 0, 50);
    levelValue(80, 80);
    ticks(20);
    EXPECT_EQ(engine.Slot((z() + 1) % 18000).Energie[0], 0.0L);
    EXPECT_EQ(engine.Slot((z() + 1) % 18000).Energie[1], 0.0L);
    EXPECT_EQ(e(0), energie(80.0));
}

// The late tick comes 400 ms after the previous one, so three tenths were skipped. They take the
// new tick's energy and state, while the slot before them keeps the earlier 80/70 dB and hsPause.
TEST_F(EngineRingTest, TickFourTenthsLateFillsTheThreeSkippedSlots)
{
    stelle(10, 10, 0, 50);
    levelValue(80, 70);
    ticks(30);
    levelValue(90, 95);
    engine.SetStatus(hsMessung);
    tick(400);
    for (int back = 0; back <= 3; ++back) {
        EXPECT_EQ(e(back, 0), energie(90.0)) << back;
        EXPECT_EQ(e(back, 1), energie(95.0)) << back;
        EXPECT_EQ(engine.Slot((z() - back + 18000) % 18000).Status, hsMessung) << back;
    }
    EXPECT_EQ(e(4, 0), energie(80.0));
    EXPECT_EQ(e(4, 1), energie(70.0));
    EXPECT_EQ(engine.Slot((z() - 4 + 18000) % 18000).Status, hsPause);
}

TEST_F(EngineRingTest, LateTickAfterAFullRingStillFillsOnlyTheSkippedSlots)
{
    // Once the ring has gone round, the skipped slots hold the energy of half an hour before. They are
    // filled all the same: a late tick must not leave old energy in the current half-hour.
    stelle(10, 10, 0, 50);
    levelValue(60, 60);
    // 18300 ticks wrap the ring once, so before the late tick each skipped slot still held 60 dB
    // from the previous half-hour.
    ticks(18000 + 300);
    levelValue(80, 80);
    ticks(5);
    levelValue(90, 90);
    tick(400);
    for (int back = 0; back <= 3; ++back)
        EXPECT_EQ(e(back), energie(90.0)) << back;
    EXPECT_EQ(e(4), energie(80.0));
}

// A tick 3000 ms late skips 29 tenths. Only the ten nearest the new tick are back-filled (back 1
// to 10), and the other 19 stay at zero as the gap marker. Back 30 is the last regular tick at 60
// dB.
TEST_F(EngineRingTest, GapLongerThanOneSecondStaysEmpty)
{
    stelle(10, 10, 0, 50);
    levelValue(60, 60);
    ticks(18000 + 300);
    levelValue(90, 90);
    tick(3000);
    for (int back = 0; back <= 10; ++back)
        EXPECT_EQ(e(back), energie(90.0)) << back;
    for (int back = 11; back < 30; ++back)
        EXPECT_EQ(e(back), 0.0L) << back;
    EXPECT_EQ(e(30), energie(60.0));
}

TEST_F(EngineRingTest, GapOfHalfAnHourOrMoreEmptiesTheWholeRing)
{
    stelle(10, 10, 0, 50);
    levelValue(60, 60);
    ticks(600);
    levelValue(90, 90);
    // After a 31-minute gap the whole ring is emptied; only the current slot and its ten
    // back-filled ones hold energy.
    tick(31 * 60 * 1000);
    for (int back = 0; back <= 10; ++back)
        EXPECT_EQ(e(back), energie(90.0)) << back;
    int filledCount = 0;
    for (int s = 0; s < 18000; ++s)
        filledCount += engine.Slot(s).Energie[0] != 0.0L;
    // energie(90.0) is 1e9, that is 10^(90/10), and the window adds 0.001 before the logarithm.
    // The Leq30Min check below works out to 10·log10(11 × 1e9 / 18000 + 0.001) ≈ 57.86 dB.
    EXPECT_EQ(filledCount, 11);
    // 11 slots of 90 dB over 30 minutes.
    EXPECT_NEAR(engine.Mittelwerte(0).Leq30Min, 10.0 * std::log10(11.0 * 1e9 / 18000.0 + 0.001), 1e-4);
}

TEST_F(EngineRingTest, NothingIsStoredWithoutADayRecord)
{
    // Without the day record nothing is written to the ring, yet Fast is still computed. Slow, a
    // window over the ring, stays 0.
    engine.SetAlleWerte(nullptr);
    stelle(10, 10, 0, 50);
    levelValue(90, 90);
    ticks(20);
    for (int s = 0; s < 18000; ++s)
        ASSERT_EQ(engine.Slot(s).Energie[0], 0.0L);
    EXPECT_FLOAT_EQ(engine.Momentanwerte(0).Fast, 90.0f);
    EXPECT_FLOAT_EQ(engine.Momentanwerte(0).Slow, 0.0f);
}

// ---------------------------------------------------------------------------------------------------------
// Sliding windows in the states

class EngineWindowTest : public EngineFixture
{
protected:
    // Expected level of a window in which the share anteil of slots carries dB and the rest are
    // empty. The 0.001 floor makes an empty window read 10·log10(0.001) = -30 dB.
    static double levelOf(double anteil, double dB)
    {
        return 10.0 * std::log10(anteil * std::pow(10.0, dB / 10.0) + 0.001);
    }
    const TMittelwerte& mw() const { return engine.Mittelwerte(0); }
};

// Before any measurement has started, paused slots count in every window, so after 700 ticks at 90
// dB all windows up to 60 s read exactly 90.
TEST_F(EngineWindowTest, PausedBeforeAnyStartTheWindowsFollowTheSignal)
{
    stelle(10, 10, 0, 50);
    levelValue(90, 80);
    ticks(700);
    EXPECT_NEAR(engine.Momentanwerte(0).Slow, 90.0, 1e-4);
    EXPECT_NEAR(mw().Leq5, 90.0, 1e-4);
    EXPECT_NEAR(mw().Leq10, 90.0, 1e-4);
    EXPECT_NEAR(mw().Leq30, 90.0, 1e-4);
    EXPECT_NEAR(mw().Leq60, 90.0, 1e-4);
    EXPECT_NEAR(engine.Mittelwerte(1).Leq60, 80.0, 1e-4);
    // 700 ticks plus the second the first tick filled back, over 5 minutes.
    EXPECT_NEAR(mw().Leq5Min, levelOf(710.0 / 3000.0, 90.0), 1e-4);
    EXPECT_NEAR(mw().Leq30Min, levelOf(710.0 / 18000.0, 90.0), 1e-4);

    // 100 ticks fill the 10-second window of 100 tenths entirely, so Leq10 drops to 70 at once.
    levelValue(70, 70);
    ticks(100);
    EXPECT_NEAR(mw().Leq10, 70.0, 1e-4);
}

// The sequence is 100 paused ticks, 700 measuring, then 100 paused. Leq10 sees only the last 100
// paused slots and reads -30. Leq30 counts 200 of 300 slots and Leq60 500 of 600. Leq5Min counts
// 700 of 3000, as the first 110 paused slots no longer count.
TEST_F(EngineWindowTest, PausedAfterAStartTheWindowsDecay)
{
    stelle(10, 10, 0, 50);
    levelValue(90, 90);
    ticks(100);
    engine.SetStatus(hsMessung);
    ticks(700);
    engine.SetStatus(hsPause);
    ticks(100);
    // Slow and Leq5 count paused slots, the longer windows do not once a measurement was started.
    EXPECT_NEAR(engine.Momentanwerte(0).Slow, 90.0, 1e-4);
    EXPECT_NEAR(mw().Leq5, 90.0, 1e-4);
    EXPECT_NEAR(mw().Leq10, -30.0, 1e-4);
    EXPECT_NEAR(mw().Leq30, levelOf(200.0 / 300.0, 90.0), 1e-4);
    EXPECT_NEAR(mw().Leq60, levelOf(500.0 / 600.0, 90.0), 1e-4);
    EXPECT_NEAR(mw().Leq5Min, levelOf(700.0 / 3000.0, 90.0), 1e-4);
}

TEST_F(EngineWindowTest, CalibrationEmptiesSlowAndLeq5WhileFastFollowsUncorrected)
{
    engine.Kalibrierung().SetKorrektur(0, 3.0f);
    stelle(10, 10, 0, 50);
    levelValue(90, 90);
    ticks(100);
    // While paused, the 3 dB correction shows in Slow.
    EXPECT_NEAR(engine.Momentanwerte(0).Slow, 93.0, 1e-4);
    engine.SetStatus(hsKalibrierung);
    // Nine calibration ticks leave some earlier energy in Slow, and the tenth empties it. Slow
    // thus spans ten slots, and calibration slots add nothing to it.
    ticks(9);
    EXPECT_GT(engine.Momentanwerte(0).Slow, 0.0f);
    tick();
    EXPECT_NEAR(engine.Momentanwerte(0).Slow, -30.0, 1e-4);
    EXPECT_GT(mw().Leq5, 0.0f);
    // Forty more ticks, fifty in calibration, empty the 5-second window as well.
    ticks(40);
    EXPECT_NEAR(mw().Leq5, -30.0, 1e-4);
    // Fast keeps following the signal during calibration, without the 3 dB correction.
    EXPECT_FLOAT_EQ(engine.Momentanwerte(0).Fast, 90.0f);
}

TEST_F(EngineWindowTest, EnteringMeasurementMarksTheDayRecordStarted)
{
    // The day record's flag goes to 1 only on entering hsMessung, and a later pause leaves it
    // there.
    EXPECT_EQ(tag.Werte.JemalsGestartet, 0);
    engine.SetStatus(hsKalibrierung);
    EXPECT_EQ(tag.Werte.JemalsGestartet, 0);
    engine.SetStatus(hsMessung);
    EXPECT_EQ(tag.Werte.JemalsGestartet, 1);
    engine.SetStatus(hsPause);
    EXPECT_EQ(tag.Werte.JemalsGestartet, 1);
    EXPECT_TRUE(engine.JemalsGestartet());
}

// The engine's window observer hears about every state change and every corrected-flag change; the
// values it reads from the engine after the cycle.
class Beobachter : public IKX6Display
{
public:
    // Each reported state, in call order.
    std::vector<THardwareStatus> status;
    // Each reported corrected flag, in call order.
    std::vector<bool> korrigiert;
    void StatusGeaendert(THardwareStatus s) override { status.push_back(s); }
    void correctedChanged(bool k) override { korrigiert.push_back(k); }
};

TEST_F(EngineWindowTest, ValuesTheWindowReadsAfterTheCycle)
{
    Beobachter b;
    engine.setEngineDisplay(&b);
    engine.Kalibrierung().SetKorrektur(1, -2.0f);
    stelle(10, 10, 0, 50);
    levelValue(90, 80);
    tick();
    EXPECT_FLOAT_EQ(engine.Momentanwerte(0).FastRelFS, -50.0f);
    // Channel 1's peak is 83 dB. Against 140 dB full scale and with the -2 dB correction it reads
    // 83 - 140 - 2 = -59.
    EXPECT_FLOAT_EQ(engine.Momentanwerte(1).PeakRelFS, -59.0f);
    EXPECT_FLOAT_EQ(engine.Momentanwerte(0).FS, 140.0f);
    // Channel 1's Fast carries the correction: 80 - 2.
    EXPECT_FLOAT_EQ(engine.Momentanwerte(1).Fast, 78.0f);
    EXPECT_NEAR(engine.Momentanwerte(0).Slow, 90.0f, 1e-4);
    // Before any start the paused slots count: the start value is computed.
    const float startValue = engine.Dosiswerte(0).Leq30BlockStart;
    EXPECT_GT(startValue, 0.0f);

    // After a start, paused slots are not counted: no start value is computed, the last one stays.
    engine.SetStatus(hsMessung);
    engine.SetStatus(hsPause);
    // Moves the clock into the next half-hour block, where a start value would otherwise be
    // computed.
    stelle(10, 30, 5, 150);
    levelValue(60, 60);
    tick();
    EXPECT_FLOAT_EQ(engine.Dosiswerte(0).Leq30BlockStart, startValue);

    // Turning the corrected flag on makes k report each channel's correction: none on channel 0,
    // -2 on channel 1.
    engine.SetKorrigiert(true);
    EXPECT_FLOAT_EQ(engine.Momentanwerte(0).k, 0.0f);
    EXPECT_FLOAT_EQ(engine.Momentanwerte(1).k, -2.0f);
    // Both SetStatus calls made while the observer was attached are reported, in order.
    EXPECT_EQ(b.status, (std::vector<THardwareStatus>{hsMessung, hsPause}));
    EXPECT_EQ(b.korrigiert, std::vector<bool>{true});
    EXPECT_TRUE(engine.Korrigiert());
    // b is a local of the test body and is destroyed while the fixture's engine still exists, so
    // the engine must stop pointing at it.
    engine.setEngineDisplay(nullptr);
}

TEST_F(EngineWindowTest, CalibrationObjectTicksOnlyWhileCalibratingOrCorrecting)
{
    struct TestCalibration : DefaultCalibration
    {
        int ticks = 0;
        // Counts the engine's DoTimer calls instead of calibrating.
        void DoTimer() override { ++ticks; }
    } calibrationObject;
    engine.setCalibration(&calibrationObject);
    stelle(10, 10, 0, 50);
    // Three ticks in each of five states; only the hsKalibrierung and hsKorrektur runs call
    // DoTimer, 2 × 3 = 6.
    const THardwareStatus folge[] = {hsPause, hsKalibrierung, hsMessung, hsKorrektur, hsPause};
    for (THardwareStatus s : folge) {
        engine.SetStatus(s);
        ticks(3);
    }
    EXPECT_EQ(calibrationObject.ticks, 6);
    // Detached before calibrationObject, a local, is destroyed.
    engine.setCalibration(nullptr);
}

TEST_F(EngineWindowTest, HooksRunAfterTheDocumentsInOrder)
{
    std::vector<std::string> folge;
    engine.OnRefreshDisplay = [&] {
        // Reads channel 0's LF from the MOM document, so the recorded text shows whether the
        // document was written before the hook ran.
        folge.push_back("refresh:" + docs.FIniMom.ReadString("Kanal 0", "LF", "-").toStdString());
    };
    engine.OnSendValues = [&] { folge.push_back("senden"); };
    stelle(10, 10, 0, 50);
    levelValue(90, 90);
    tick();
    // Refresh sees the 90 written during this tick, and the send hook runs after it.
    EXPECT_EQ(folge, (std::vector<std::string>{"refresh:90", "senden"}));
}

} // namespace

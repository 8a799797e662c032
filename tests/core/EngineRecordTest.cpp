// What a minute's record says about the event: only measured ticks in its maxima, Leq and seconds,
// "Kal" only from a calibration, "Clip" when the input reached full scale.

#include "EngineTestFixture.h"

namespace {

class EngineRecordTest : public EngineFixture
{
protected:
    TMwMinute minuteAt(int h, int m) const { return tag.GetMinute(timeValue(h, m, 0, 500)); }
};

struct RunCase
{
    const char* name;
    THardwareStatus run;
};

class EngineRunInMinuteTest : public EngineRecordTest, public ::testing::WithParamInterface<RunCase>
{
};

// 20 s of the event at 90/85 dB, 10 s of a calibrator (or a correction run at a louder point) at
// 114 dB, then 30 s of the event again: the minute is the event's 50 s.
TEST_P(EngineRunInMinuteTest, RunTicksStayOutOfTheMinute)
{
    stelle(10, 8, 59, 50);
    levelValue(90, 85);
    engine.SetStatus(hsMessung);
    ticksBis(timeValue(10, 9, 20, 50));
    levelValue(114, 114);
    engine.SetStatus(GetParam().run);
    ticksBis(timeValue(10, 9, 30, 50));
    levelValue(90, 85);
    engine.SetStatus(hsMessung);
    ticksBis(timeValue(10, 10, 0, 50));

    const TMwMinute m = minuteAt(10, 9);
    EXPECT_EQ(+m.SekundenGemessen, 50);
    EXPECT_EQ(+m.Kanalwerte[0].Lmax, 9000);
    EXPECT_EQ(+m.Kanalwerte[0].Lpeak, 9300);
    EXPECT_EQ(+m.Kanalwerte[1].Lmax, 8500);
    EXPECT_EQ(+m.Kanalwerte[1].Lpeak, 8800);
    // Leq over the measured time only, not pulled down by the run's time.
    EXPECT_EQ(+m.Kanalwerte[0].Leq, 9000);
    EXPECT_EQ(+m.Kanalwerte[1].Leq, 8500);
    EXPECT_EQ(+m.Kanalwerte[0].Clip, 0);
}

INSTANTIATE_TEST_SUITE_P(Runs, EngineRunInMinuteTest,
                         ::testing::Values(RunCase{"Calibration", hsKalibrierung},
                                           RunCase{"Correction", hsKorrektur}),
                         [](const ::testing::TestParamInfo<RunCase>& info) { return std::string(info.param.name); });

// Stopped for a check calibration, the calibrator goes on before the run and comes off after it while
// the dialog is open: those paused ticks belong to the calibration as well. With the dialog closed a
// pause counts as before.
TEST_F(EngineRecordTest, PauseWithTheCalibrationDialogOpenStaysOutOfTheMinute)
{
    stelle(10, 8, 59, 50);
    levelValue(90, 85);
    engine.SetStatus(hsMessung);
    ticksBis(timeValue(10, 9, 20, 50));
    engine.SetStatus(hsPause);
    engine.setCalibrationDialogOpen(true);
    levelValue(114, 114);
    ticksBis(timeValue(10, 9, 30, 50));
    EXPECT_EQ(engine.recordStatus(), hsKalibrierung);
    engine.setCalibrationDialogOpen(false);
    EXPECT_EQ(engine.recordStatus(), hsPause);
    levelValue(90, 85);
    engine.SetStatus(hsMessung);
    ticksBis(timeValue(10, 10, 0, 50));
    const TMwMinute m = minuteAt(10, 9);
    EXPECT_EQ(+m.SekundenGemessen, 50);
    EXPECT_EQ(+m.Kanalwerte[0].Lmax, 9000);
    EXPECT_EQ(+m.Kanalwerte[0].Lpeak, 9300);
    EXPECT_EQ(+m.Kanalwerte[0].Leq, 9000);

    // Paused with the dialog closed: the pause is recorded as always.
    engine.SetStatus(hsPause);
    levelValue(95, 95);
    ticksBis(timeValue(10, 11, 0, 50));
    EXPECT_EQ(+minuteAt(10, 10).SekundenGemessen, 60);
    EXPECT_EQ(+minuteAt(10, 10).Kanalwerte[0].Lmax, 9500);
}

// A minute stored at program end while a run had been in it: the same rule.
TEST_F(EngineRecordTest, MinuteInProgressLeavesTheRunOut)
{
    stelle(10, 8, 59, 50);
    levelValue(90, 85);
    engine.SetStatus(hsMessung);
    ticksBis(timeValue(10, 9, 10, 50));
    levelValue(114, 114);
    engine.SetStatus(hsKalibrierung);
    ticksBis(timeValue(10, 9, 20, 50));
    levelValue(90, 85);
    engine.SetStatus(hsMessung);
    ticksBis(timeValue(10, 9, 30, 50));
    engine.storeMinuteInProgress();
    const TMwMinute m = minuteAt(10, 9);
    EXPECT_EQ(+m.SekundenGemessen, 20);
    EXPECT_EQ(+m.Kanalwerte[0].Lmax, 9000);
    EXPECT_EQ(+m.Kanalwerte[0].Leq, 9000);
}

TEST_F(EngineRecordTest, KalOnlyForChannelsWhoseFullScaleACalibrationSet)
{
    stelle(10, 8, 59, 50);
    engine.SetStatus(hsMessung);
    ticksBis(timeValue(10, 10, 0, 50));
    EXPECT_EQ(+minuteAt(10, 9).Kanalwerte[0].Kal, 0);
    EXPECT_EQ(+minuteAt(10, 9).Kanalwerte[1].Kal, 0);

    engine.SetKalibriert(0, true); // channel A accepted, C not
    ticksBis(timeValue(10, 11, 0, 50));
    EXPECT_EQ(+minuteAt(10, 10).Kanalwerte[0].Kal, 1);
    EXPECT_EQ(+minuteAt(10, 10).Kanalwerte[1].Kal, 0);
}

struct ClipCase
{
    const char* name;
    float peakReFullScale; // dB re 32767, channel A, one tick in the middle of the minute
    THardwareStatus state;
    int clipA;
};

class EngineClipTest : public EngineRecordTest, public ::testing::WithParamInterface<ClipCase>
{
};

TEST_P(EngineClipTest, AMinuteIsClippedWhenATickReachedFullScale)
{
    const ClipCase& f = GetParam();
    stelle(10, 8, 59, 50);
    levelValue(90, 85);
    engine.SetStatus(hsMessung);
    ticksBis(timeValue(10, 9, 30, 50));
    engine.SetStatus(f.state);
    valueSource.Werte.Peak[0] = f.peakReFullScale;
    tick();
    levelValue(90, 85);
    engine.SetStatus(hsMessung);
    ticksBis(timeValue(10, 10, 0, 50));
    EXPECT_EQ(+minuteAt(10, 9).Kanalwerte[0].Clip, f.clipA);
    EXPECT_EQ(+minuteAt(10, 9).Kanalwerte[1].Clip, 0);
    // The next minute starts unmarked.
    ticksBis(timeValue(10, 11, 0, 50));
    EXPECT_EQ(+minuteAt(10, 10).Kanalwerte[0].Clip, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Peaks, EngineClipTest,
    ::testing::Values(ClipCase{"PositiveFullScale", 0.0f, hsMessung, 1},
                      ClipCase{"NegativeFullScale", 0.000265f, hsMessung, 1},
                      ClipCase{"AboveFullScaleFromAFloatFile", 3.0f, hsMessung, 1},
                      ClipCase{"PausedTickCounts", 0.0f, hsPause, 1},
                      ClipCase{"OneStepBelowFullScale", -0.000265f, hsMessung, 0},
                      ClipCase{"CalibratorClippingIsNotTheEvents", 0.0f, hsKalibrierung, 0}),
    [](const ::testing::TestParamInfo<ClipCase>& info) { return std::string(info.param.name); });

} // namespace

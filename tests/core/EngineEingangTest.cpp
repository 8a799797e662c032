// A sample source that stops delivering: ticks without samples are no measurement. They count neither
// as measured time nor as silence, nothing of them enters the minute and half-hour records, the
// momentary values read as absent, and after a second the input counts as lost.

#include "EngineTestFixture.h"

#include "core/StringIniFile.h"

#include <vector>

namespace {

using SummationMode = KX6Engine::SummationMode;

// One measured run from 10:10:59.050 to the end of the half-hour 10:00-10:30 and on into the next
// minute. Channel 0 plays 90 dB, channel 1 80 dB until 10:11:20; from then on 80 and 70 dB. Between
// 10:11:20.050 and 10:11:22.950 (30 ticks, three whole seconds) the source either delivers nothing
// (`stalledTimer` false) or the timer does not run at all (true).
class EngineEingangTest : public EngineFixture, public ::testing::WithParamInterface<SummationMode>
{
protected:
    std::vector<bool> states; // arguments of OnInputChanged, in order

    EngineEingangTest()
    {
        engine.setSummationMode(GetParam());
        engine.OnInputChanged = [this](bool verloren) { states.push_back(verloren); };
    }

    void runUntilGap()
    {
        stelle(10, 10, 59, 50);
        engine.SetStatus(hsMessung);
        levelValue(90, 80);
        ticksBis(timeValue(10, 11, 19, 950));
    }

    void runAfterGap(TDateTime bis)
    {
        levelValue(80, 70);
        ticksBis(bis);
    }

    void runWithGap(bool stalledTimer, TDateTime bis)
    {
        runUntilGap();
        if (stalledTimer) {
            manualClock.advanceMs(3000); // 10:11:22.950: the next tick comes 3.1 s after the last
        } else {
            valueSource.Liefert = false;
            ticksBis(timeValue(10, 11, 22, 950));
            valueSource.Liefert = true;
        }
        runAfterGap(bis);
    }
};

TEST_P(EngineEingangTest, TicksWithoutSamplesLeaveTheirSlotsEmptyAndTheValuesAbsent)
{
    runUntilGap();
    ASSERT_FALSE(engine.EingangVerloren());
    const int letzterBlock = engine.SekundenArrayZeiger();

    valueSource.Liefert = false;
    ticks(9); // 0.9 s without samples: absent values, not yet lost
    EXPECT_FALSE(engine.samplesPresent());
    EXPECT_FALSE(engine.EingangVerloren());
    EXPECT_EQ(docs.FIniMom.ReadString("Allgemein", "EingangVerloren", "?"), "N");
    for (const char* channelIndex : {"Kanal 0", "Kanal 1"})
        for (const char* key : {"LF", "LS", "Lpeak", "Lpeak5"})
            EXPECT_EQ(docs.FIniMom.ReadFloat(channelIndex, key, -1), double(KX6Engine::AbwesenderPegel))
                << channelIndex << " " << key;
    // The maxima of the minute keep what was measured.
    EXPECT_EQ(docs.FIniMom.ReadFloat("Kanal 0", "Lmax60", -1), 90.0);
    EXPECT_EQ(docs.FIniMom.ReadFloat("Kanal 0", "Lpeak60", -1), 93.0);
    EXPECT_EQ(valueSource.recoverInputCalls, 0);
    EXPECT_TRUE(states.empty());

    tick(); // one second without samples
    EXPECT_TRUE(engine.EingangVerloren());
    EXPECT_EQ(docs.FIniMom.ReadString("Allgemein", "EingangVerloren", "?"), "J");
    EXPECT_EQ(states, std::vector<bool>{true});
    EXPECT_EQ(valueSource.recoverInputCalls, 1);

    ticksBis(timeValue(10, 11, 22, 950));
    EXPECT_EQ(valueSource.recoverInputCalls, 21); // every tick while lost
    // No slot after the last measured block holds the level measured before the gap.
    for (int k = 1; k <= 30; ++k) {
        const TBlockwert& slot = engine.Slot(letzterBlock + k);
        EXPECT_EQ(slot.Energie[0], 0.0L) << k;
        EXPECT_EQ(slot.Energie[1], 0.0L) << k;
        EXPECT_NE(slot.Status, hsMessung) << k;
    }
    EXPECT_EQ(engine.Slot(letzterBlock).Energie[0], energie(90.0));
    // The windows fall while nothing is measured: 1 s, 5 s back hold only the gap.
    EXPECT_NEAR(engine.Mittelwerte(0).Leq5, 10.0 * std::log10(20.0 * 1e9 / 50.0 + 0.001), 1e-3);

    valueSource.Liefert = true;
    levelValue(80, 70);
    tick();
    EXPECT_TRUE(engine.samplesPresent());
    EXPECT_FALSE(engine.EingangVerloren());
    EXPECT_EQ(states, (std::vector<bool>{true, false}));
    EXPECT_EQ(docs.FIniMom.ReadString("Allgemein", "EingangVerloren", "?"), "N");
    EXPECT_EQ(docs.FIniMom.ReadFloat("Kanal 0", "LF", -1), 80.0);
    // The returning block fills the second before it, as a late tick does.
    EXPECT_NEAR(docs.FIniMom.ReadFloat("Kanal 0", "LS", -1), 80.0, 1e-4);
    // The sliding windows fill again from the returning samples: 4 s later the 5 s window holds
    // nothing but them (the back-filled second included), 9 s later the 10 s window.
    ticks(40);
    EXPECT_NEAR(engine.Mittelwerte(0).Leq5, 80.0, 1e-4);
    ticks(50);
    EXPECT_NEAR(engine.Mittelwerte(0).Leq10, 80.0, 1e-4);
    EXPECT_EQ(valueSource.recoverInputCalls, 21);
}

TEST_P(EngineEingangTest, MinuteAndHalfHourCountOnlyTheMeasuredSeconds)
{
    runWithGap(false, timeValue(10, 12, 0, 50));
    const TMwMinute m = tag.GetMinute(timeValue(10, 11, 30));
    EXPECT_EQ(+m.SekundenGemessen, 57);
    // The minute's window, slots ending 10:11:00.1 … 10:12:00.0: 199 at the old level before the gap,
    // 20 empty, 10 back-filled by the returning block and 371 at the new level; the Leq is the energy
    // of the 580 slots with a value over those 580, not over 600.
    const auto minuteLeq = [](double vorher, double nachher) {
        const double e = 199.0 * std::pow(10.0, vorher / 10.0) + 381.0 * std::pow(10.0, nachher / 10.0);
        return TMwTag::dbToWord(100.0L * 10.0L * std::log10((long double)(e / 580.0) + 0.001L));
    };
    EXPECT_EQ(+m.Kanalwerte[0].Leq, minuteLeq(90.0, 80.0));
    EXPECT_EQ(+m.Kanalwerte[1].Leq, minuteLeq(80.0, 70.0));
    EXPECT_EQ(+m.Kanalwerte[0].Lmax, 9000);
    EXPECT_EQ(+m.Kanalwerte[0].Lpeak, 9300);

    // The minute before: 10:10:59 and 10:11:00 (a minute's second 0 closes it).
    EXPECT_EQ(+tag.GetMinute(timeValue(10, 10, 30)).SekundenGemessen, 2);

    ticksBis(timeValue(10, 30, 0, 50));
    const TMwMinute danach = tag.GetMinute(timeValue(10, 20, 30));
    EXPECT_EQ(+danach.SekundenGemessen, 60);
    EXPECT_EQ(+danach.Kanalwerte[0].Leq, 8000);
    const TMwHalbeStunde hs = tag.GetHalbeStunde(timeValue(10, 15, 0));
    // Slots 6580 … 17999 (10:10:58.0 … 10:30:00.0, the first tick back-filled the second before it)
    // less the 20 empty ones: those are not measured time.
    EXPECT_EQ(+hs.SekundenGemessen, (18000 - 6580 - 20) / 10);
    EXPECT_EQ(+hs.Lmax[0], 9000);
}

TEST_P(EngineEingangTest, TheDayRecordEqualsARunWhoseTimerStoodStillForTheGap)
{
    const TDateTime ende = timeValue(10, 31, 0, 50);
    runWithGap(false, ende);
    const QByteArray bytesWithoutValues = tag.toBytes();
    const TDosiswerte doseWithoutValues = engine.Dosiswerte(0);

    ValueDocuments docs2;
    TMwTag day2;
    FixedSamples source2;
    KX6Engine engine2(docs2, source2);
    engine2.SetAlleWerte(&day2);
    engine2.SetTaggrenze(0.5);
    engine2.setSummationMode(GetParam());
    // The stalled-timer variant on a fresh engine with the same clock and levels.
    auto testRun = [&](KX6Engine& e, FixedSamples& q) {
        manualClock.set(timeValue(10, 10, 59, 50));
        e.SetStatus(hsMessung);
        auto setze = [&](float a, float c) {
            q.Werte.MomF[0] = a - FS;
            q.Werte.MomF[1] = c - FS;
            q.Werte.Peak[0] = a - FS + 3.0f;
            q.Werte.Peak[1] = c - FS + 3.0f;
        };
        auto bis = [&](TDateTime t) {
            while (DateTimeToLinearMs(Now()) < DateTimeToLinearMs(t)) {
                manualClock.advanceMs(100);
                e.Timer1Timer();
            }
        };
        setze(90, 80);
        bis(timeValue(10, 11, 19, 950));
        manualClock.advanceMs(3000);
        setze(80, 70);
        bis(ende);
    };
    testRun(engine2, source2);

    EXPECT_EQ(day2.toBytes(), bytesWithoutValues);
    EXPECT_EQ(engine2.Dosiswerte(0).Leq30BlockStart, doseWithoutValues.Leq30BlockStart);
    EXPECT_EQ(engine2.Dosiswerte(0).Leq120Block, doseWithoutValues.Leq120Block);
    EXPECT_EQ(+day2.GetMinute(timeValue(10, 11, 30)).SekundenGemessen, 57);
}

INSTANTIATE_TEST_SUITE_P(Summations, EngineEingangTest,
                         ::testing::Values(SummationMode::FullScan, SummationMode::Inkrementell),
                         [](const ::testing::TestParamInfo<SummationMode>& info) {
                             return std::string(info.param == SummationMode::FullScan ? "Vollscan"
                                                                                   : "Inkrementell");
                         });

// No card at start: the input reads lost from the first second, nothing is measured, and the minutes
// still close (with no measured second and no level) so the day file keeps its time.
TEST_F(EngineFixture, NoSamplesFromTheStartGiveTheLostStateAndEmptyMinutes)
{
    std::vector<bool> states;
    engine.OnInputChanged = [&](bool verloren) { states.push_back(verloren); };
    std::vector<int> savedSetup;
    engine.OnMinutenspeicherung = [&](int m) { savedSetup.push_back(m); };
    valueSource.Liefert = false;
    valueSource.reasonText = QStringLiteral("Invalid device");
    stelle(10, 10, 30, 50);
    engine.SetStatus(hsMessung);
    ticks(10); // the first tick and 0.9 s after it
    EXPECT_FALSE(engine.EingangVerloren());
    tick();
    EXPECT_TRUE(engine.EingangVerloren());
    EXPECT_EQ(docs.FIniMom.ReadString("Allgemein", "EingangVerloren", "?"), "J");
    EXPECT_EQ(docs.FIniMom.ReadFloat("Kanal 0", "LF", -1), double(KX6Engine::AbwesenderPegel));

    ticksBis(timeValue(10, 13, 0, 50));
    EXPECT_EQ(states, std::vector<bool>{true});
    EXPECT_EQ(savedSetup, (std::vector<int>{10, 11, 12}));
    for (int min : {10, 11, 12}) {
        const TMwMinute m = tag.GetMinute(timeValue(10, min, 30));
        EXPECT_EQ(+m.SekundenGemessen, 0) << min;
        for (int k = 0; k < 2; ++k) {
            EXPECT_EQ(+m.Kanalwerte[k].Leq, 0) << min;
            EXPECT_EQ(+m.Kanalwerte[k].Lmax, 0) << min;
            EXPECT_EQ(+m.Kanalwerte[k].Lpeak, 0) << min;
        }
    }
    EXPECT_EQ(+tag.GetHalbeStunde(timeValue(10, 15, 0)).SekundenGemessen, 0);
    for (int s = 0; s < KX6Engine::SlotsPerHalfHour; ++s)
        ASSERT_EQ(engine.Slot(s).Energie[0], 0.0L) << s;

    // The card comes: measuring starts with its first frames.
    valueSource.Liefert = true;
    levelValue(85, 75);
    ticksBis(timeValue(10, 14, 0, 50));
    EXPECT_EQ(states, (std::vector<bool>{true, false}));
    const TMwMinute m = tag.GetMinute(timeValue(10, 13, 30));
    EXPECT_EQ(+m.SekundenGemessen, 60);
    EXPECT_EQ(+m.Kanalwerte[0].Leq, 8500);
}

// An input lost for whole minutes and back exactly at a minute's first tick: every minute is closed once.
TEST_F(EngineFixture, AnInputBackAtSecondZeroClosesTheMinuteOnce)
{
    std::vector<int> savedSetup;
    engine.OnMinutenspeicherung = [&](int m) { savedSetup.push_back(m); };
    stelle(10, 10, 59, 50);
    engine.SetStatus(hsMessung);
    levelValue(90, 80);
    ticksBis(timeValue(10, 11, 10, 50));
    valueSource.Liefert = false;
    ticksBis(timeValue(10, 12, 59, 950));
    valueSource.Liefert = true;
    ticksBis(timeValue(10, 13, 1, 50));
    EXPECT_EQ(savedSetup, (std::vector<int>{10, 11, 12}));
    EXPECT_EQ(+tag.GetMinute(timeValue(10, 11, 30)).SekundenGemessen, 10);
    EXPECT_EQ(+tag.GetMinute(timeValue(10, 12, 30)).SekundenGemessen, 1); // only 10:13:00, closed into it
    EXPECT_EQ(+tag.GetMinute(timeValue(10, 12, 30)).Kanalwerte[0].Lmax, 9000);
}

} // namespace

/*
 * Tests the time-control schedule against a hand-driven clock: GetNext finds an entry's next start
 * from its weekday, date and start-time texts; applyCommand turns command text into per-channel
 * target values; a crossfade moves fake limiter frames and two reference levels from their current
 * values to those targets in 100 ms steps; TimeControl picks due entries, runs one crossfade at a
 * time, edits its list and saves and loads it. Fake frames keep every value set and the reference
 * callback keeps every write, so tests read results straight from them. Each test installs its
 * formats and a ManualClock first, since the code under test reads time and formats from them.
 */
#include "HidTestSupport.h"

#include "outputs/LimiterLink.h"
#include "outputs/TimeControl.h"
#include "outputs/ZweiLimiterValues.h"
#include "platform/Clock.h"
#include "platform/FormatSettings.h"
#include "platform/Formatting.h"
#include "platform/HidLayer.h"
#include "platform/SettingsFile.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>

namespace {

// 20.12.2024 is a Friday.
TDateTime at(int day, int h, int m, int s = 0, int ms = 0) { return EncodeDateTime(2024, 12, day, h, m, s, ms); }

// Dates are compared as text to the second, so milliseconds don't count and a mismatch prints a
// readable date.
QString text(TDateTime t) { return FormatDateTime(QStringLiteral("dd.mm.yyyy hh:mm:ss"), t); }

// A frame that only keeps what its setters give it, and counts the calls.
class FakeFrame : public LimiterFrameValues
{
public:
    // Two channels per frame at index 0 and 1, all starting at zero.
    std::array<int, 2> levelValue{}, peak{}, rms{}, ratio{};
    // Counts every setter call, so a test can prove nothing was written to a frame.
    int setCalls = 0;

    int GetPegel(int i) const override { return levelValue[size_t(i)]; }
    // Levels and both thresholds accept 0..10000 and the ratio 0..255; those limits decide
    // allInRange.
    void SetPegel(int i, int v) override { set(levelValue, i, v, 10000); }
    int GetThreshPeak(int i) const override { return peak[size_t(i)]; }
    void SetThreshPeak(int i, int v) override { set(peak, i, v, 10000); }
    int GetThreshRMS(int i) const override { return rms[size_t(i)]; }
    void SetThreshRMS(int i, int v) override { set(rms, i, v, 10000); }
    int GetRatioRMS(int i) const override { return ratio[size_t(i)]; }
    void SetRatioRMS(int i, int v) override { set(ratio, i, v, 255); }

    // Every value a setter got was in the device's range.
    bool allInRange = true;

private:
    // Stores even an out-of-range value after clearing allInRange, so a test sees both the flag
    // and what was sent.
    void set(std::array<int, 2>& a, int i, int v, int max)
    {
        ++setCalls;
        if (v < 0 || v > max)
            allInRange = false;
        a[size_t(i)] = v;
    }
};

// Three frames (channels 1..6) and the window's reference levels behind a TBezugspegelEvent.
struct Outputs
{
    // Frame k holds channels 2k+1 and 2k+2.
    std::array<FakeFrame, 3> frames;
    // Both references start at 99, which a crossfade reads back as its starting value 9900.
    float bezugA = 99.0f, bezugC = 99.0f;
    int bezugSets = 0;
    // Turns false once any write passes a NaN or an infinity, and stays false.
    bool bezugFinite = true;

    TLimiterFrameList list() { return {&frames[0], &frames[1], &frames[2]}; }
    // The callback fills a and c from the stored levels when set is false, and stores the given
    // ones when it is true.
    TBezugspegelEvent event()
    {
        return [this](bool set, float& a, float& c) {
            if (!set) {
                a = bezugA;
                c = bezugC;
                return;
            }
            ++bezugSets;
            if (!std::isfinite(a) || !std::isfinite(c))
                bezugFinite = false;
            bezugA = a;
            bezugC = c;
        };
    }
    // Maps channel 1..6 to frame and slot: channel 4 gives frame (4-1)/2 = 1, slot (4-1)%2 = 1.
    int levelValue(int n) const { return frames[size_t((n - 1) / 2)].levelValue[size_t((n - 1) % 2)]; }
    int ratio(int n) const { return frames[size_t((n - 1) / 2)].ratio[size_t((n - 1) % 2)]; }
};

// Members are built in order: formats first, then the clock at 20.12.2024 12:00, then scoped,
// which takes the clock and so must come after it.
class TimeControlClock : public ::testing::Test
{
protected:
    ScopedFormatSettings fs{RegionalFormat::german()};
    ManualClock clock{at(20, 12, 0)};
    ScopedClock scoped{clock};
};

// --- GetNext -----------------------------------------------------------------------------------------

struct NextCase
{
    const char* name;
    // Picks English formats for the case, otherwise German.
    bool english;
    QString wochentag, nichtWochentag, datum, nichtDatum, start;
    TDateTime now;
    // found is what GetNext must return; next and due are checked only when it finds a start.
    bool found;
    TDateTime next;
    bool due;
};

class GetNextTable : public ::testing::TestWithParam<NextCase>
{
};

TEST_P(GetNextTable, NextStartAndDue)
{
    const NextCase& c = GetParam();
    ScopedFormatSettings fs(c.english ? RegionalFormat::english() : RegionalFormat::german());
    ManualClock clock(c.now);
    ScopedClock scoped(clock);
    TTimeControlItem e;
    e.SetWochentag(c.wochentag);
    e.SetNichtWochentag(c.nichtWochentag);
    e.SetDatum(c.datum);
    e.SetNichtDatum(c.nichtDatum);
    e.SetUhrzeitStart(c.start);
    // next starts at -1 and due at true, so the not-found branch proves GetNext clears due itself.
    TDateTime next = -1;
    bool due = true;
    // ASSERT ends the case when found differs, as next would have nothing to compare.
    ASSERT_EQ(e.GetNext(next, due), c.found);
    if (c.found) {
        EXPECT_EQ(text(next), text(c.next));
        EXPECT_EQ(due, c.due);
    } else {
        EXPECT_FALSE(due);
    }
}

// Traced: "Sa So" at 22:00 asked on Friday 20th 23:00 gives Saturday 21st 22:00, not due; asked
// from 22:00:00 to 22:00:59.999 on the 21st it is due with that same start, and from 22:01 the
// next is Sunday. A 23:59:30 start is still due at 23:59:45. The search reaches only a few days:
// from Friday 20th neither Tuesday 24th nor, with the weekend excluded, Monday 23rd is found.
// Under English formats both German and English weekday names read, and dates keep their dots.
INSTANTIATE_TEST_SUITE_P(
    TimeControl, GetNextTable,
    ::testing::Values(
        NextCase{"WeekendFridayNight", false, "Sa So", "", "", "", "22:00", at(20, 23, 0), true, at(21, 22, 0), false},
        NextCase{"WeekendSaturdayInItsMinute", false, "Sa So", "", "", "", "22:00", at(21, 22, 0, 30), true,
                 at(21, 22, 0), true},
        NextCase{"WeekendSaturdayAtItsStart", false, "Sa So", "", "", "", "22:00", at(21, 22, 0), true,
                 at(21, 22, 0), true},
        NextCase{"WeekendSaturdayLastMillisecond", false, "Sa So", "", "", "", "22:00", at(21, 22, 0, 59, 999),
                 true, at(21, 22, 0), true},
        NextCase{"WeekendSaturdayMinuteOver", false, "Sa So", "", "", "", "22:00", at(21, 22, 1), true,
                 at(22, 22, 0), false},
        NextCase{"DateTomorrow", false, "", "", "24.12.2024", "", "08:00", at(23, 10, 0), true, at(24, 8, 0), false},
        NextCase{"NotDateSkipsToday", false, "", "", "", "20.12.2024", "22:00", at(20, 21, 0), true, at(21, 22, 0),
                 false},
        NextCase{"NotWeekendFridayAfterStartNone", false, "", "Sa So", "", "", "22:00", at(20, 23, 0), false, 0,
                 false},
        NextCase{"DateBeyondThreeDaysNone", false, "", "", "24.12.2024", "", "08:00", at(20, 10, 0), false, 0, false},
        NextCase{"EmptyStartIsMidnight", false, "", "", "", "", "", at(20, 10, 0), true, at(21, 0, 0), false},
        // A start time that does not read never runs (not at midnight, as a "22.00" night would).
        NextCase{"UnreadableStartNeverRuns", false, "", "", "", "", "25:99", at(20, 10, 0), false, 0, false},
        NextCase{"StartWithDotsNeverRuns", false, "", "", "", "", "22.00", at(20, 23, 59, 59, 900), false, 0, false},
        NextCase{"StartTrimmed", false, "", "", "", "", " 22:00 ", at(20, 21, 0), true, at(20, 22, 0), false},
        NextCase{"MidnightEntryJustBefore", false, "Sa", "", "", "", "00:00", at(20, 23, 59, 59, 900), true,
                 at(21, 0, 0), false},
        NextCase{"MidnightEntryAtMidnight", false, "Sa", "", "", "", "00:00", at(21, 0, 0), true, at(21, 0, 0), true},
        NextCase{"LateStartDueUntilMidnight", false, "", "", "", "", "23:59:30", at(20, 23, 59, 45), true,
                 at(20, 23, 59, 30), true},
        NextCase{"LateStartNextDay", false, "", "", "", "", "23:59:30", at(21, 0, 0, 10), true, at(21, 23, 59, 30),
                 false},
        NextCase{"MonthBoundary", false, "", "", "01.01.2025", "", "06:00", at(31, 12, 0), true,
                 EncodeDateTime(2025, 1, 1, 6, 0, 0, 0), false},
        NextCase{"EnglishGermanNames", true, "Sa So", "", "", "", "22:00", at(21, 22, 0, 30), true, at(21, 22, 0),
                 true},
        NextCase{"EnglishLocaleNames", true, "Sat Sun", "", "", "", "22:00", at(21, 22, 0, 30), true, at(21, 22, 0),
                 true},
        NextCase{"EnglishNotWeekendGermanNames", true, "", "Sa So", "", "", "22:00", at(20, 23, 0), false, 0, false},
        NextCase{"EnglishDateWithDots", true, "", "", "24.12.2024", "", "08:00", at(23, 10, 0), true, at(24, 8, 0),
                 false},
        NextCase{"WorkdaysSkipTheWeekend", false, "Mo Di Mi Do Fr", "", "", "", "22:00", at(21, 10, 0), true,
                 at(23, 22, 0), false},
        NextCase{"EnglishWorkdaysSkipTheWeekend", true, "Mon Tue Wed Thu Fri", "", "", "", "22:00", at(21, 10, 0),
                 true, at(23, 22, 0), false}),
    [](const auto& info) { return std::string(info.param.name); });

// --- commands ----------------------------------------------------------------------------------------

struct CommandCase
{
    const char* name;
    QString kommando;
    // Expected Pegel for channels 1..6, a hundred times the typed value: "V=3" gives 300.
    std::array<int, 6> levelValue;
    std::array<int, 6> ratio;
    int bezugA;
    // The pieces applyCommand must hand back as rejected, in the order they were typed.
    QStringList rejected;
};

class CommandTable : public ::testing::TestWithParam<CommandCase>
{
};

TEST_P(CommandTable, Targets)
{
    const CommandCase& c = GetParam();
    ScopedFormatSettings fs(RegionalFormat::german());
    TimeControlValues v;
    // Both references start at 9900 so a piece that sets one shows; no case in this table changes
    // C.
    v.referenceLevelA = v.referenceLevelC = 9900;
    const QStringList rejected = applyCommand(c.kommando, v);
    TimeControlValues expected;
    expected.Pegel = c.levelValue;
    // Table ratios are ints, narrowed to uint8_t for the comparison, which keeps 0, 128 and 255 as
    // they are.
    for (size_t k = 0; k < 6; ++k)
        expected.RatioRMS[k] = uint8_t(c.ratio[k]);
    expected.referenceLevelA = c.bezugA;
    expected.referenceLevelC = 9900;
    EXPECT_EQ(v.Pegel, expected.Pegel);
    EXPECT_EQ(v.RatioRMS, expected.RatioRMS);
    // No case here sets P or L, so both thresholds must still hold their defaults.
    EXPECT_EQ(v.ThreshPeak, expected.ThreshPeak);
    EXPECT_EQ(v.ThreshRMS, expected.ThreshRMS);
    EXPECT_EQ(v.referenceLevelA, expected.referenceLevelA);
    EXPECT_EQ(v.referenceLevelC, 9900);
    EXPECT_EQ(rejected, c.rejected);
}

const std::array<int, 6> kNone{};
// The same value on all six channels.
std::array<int, 6> all(int v) { return {v, v, v, v, v, v}; }
// The value on channel 1 only.
std::array<int, 6> first(int v) { return {v, 0, 0, 0, 0, 0}; }

// Worked: "V=3 A=96" gives 300 on all six channels and 9600; a digit picks one channel, 0 or none
// means all, while 7, a sign, letters or a huge number there reject the piece. A value's sign is
// dropped; levels clamp at 10000; R multiplies by 127.5, so 1 gives 127.5 rounded half to even to
// 128 and 5 clamps at 255; a huge reference clamps at the int maximum, and a reference ignores its
// digit. Per channel the later piece wins. Infinity, NaN, overflow, an empty value or a foreign
// decimal point reject only that piece; letters read in either case.
INSTANTIATE_TEST_SUITE_P(
    TimeControl, CommandTable,
    ::testing::Values(CommandCase{"AllAndReference", "V=3 A=96", all(300), kNone, 9600, {}},
                      CommandCase{"ChannelOne", "V1=6", {600, 0, 0, 0, 0, 0}, kNone, 9900, {}},
                      CommandCase{"ChannelZeroIsAll", "V0=6", all(600), kNone, 9900, {}},
                      CommandCase{"ChannelSevenIgnored", "V7=3", kNone, kNone, 9900, {"V7=3"}},
                      CommandCase{"UnreadableChannelIgnored", "Vx=3", kNone, kNone, 9900, {"Vx=3"}},
                      CommandCase{"NoEqualsIgnored", "V3", kNone, kNone, 9900, {"V3"}},
                      CommandCase{"EmptyNameIgnored", "=5", kNone, kNone, 9900, {"=5"}},
                      CommandCase{"UnknownLetterIgnored", "X=1", kNone, kNone, 9900, {"X=1"}},
                      CommandCase{"SignDropped", "V=-6", all(600), kNone, 9900, {}},
                      CommandCase{"RatioLimited", "R=5", kNone, all(255), 9900, {}},
                      CommandCase{"RatioHalfToEven", "r1=1", kNone, first(128), 9900, {}},
                      CommandCase{"LaterPieceWins", "V=3  V1=6", {600, 300, 300, 300, 300, 300}, kNone, 9900, {}},
                      CommandCase{"ForeignDecimalPointLeftOut", "V=3.5", kNone, kNone, 9900, {"V=3.5"}},
                      CommandCase{"LocaleDecimalComma", "v2=3,55", {0, 355, 0, 0, 0, 0}, kNone, 9900, {}},
                      CommandCase{"HugeLevelLimited", "V=1e12", all(10000), kNone, 9900, {}},
                      CommandCase{"InfinityLeftOut", "V=INF A=inf", kNone, kNone, 9900, {"V=INF", "A=inf"}},
                      CommandCase{"NanLeftOut", "V=NAN A=nan", kNone, kNone, 9900, {"V=NAN", "A=nan"}},
                      CommandCase{"OverflowLeftOut", "V=1e999", kNone, kNone, 9900, {"V=1e999"}},
                      CommandCase{"EmptyValueLeftOut", "V=", kNone, kNone, 9900, {"V="}},
                      CommandCase{"HugeReferenceFitsInt", "A=1e30", kNone, kNone, 2147483647, {}},
                      CommandCase{"ReferenceChannelIgnored", "a9=96,5", kNone, kNone, 9650, {}},
                      CommandCase{"HugeChannelIgnored", "V99999999999=3", kNone, kNone, 9900, {"V99999999999=3"}},
                      CommandCase{"SignedChannelIgnored", "V-1=3", kNone, kNone, 9900, {"V-1=3"}},
                      CommandCase{"EmptyCommand", "", kNone, kNone, 9900, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TimeControlCommand, PeakRmsAndReferenceC)
{
    ScopedFormatSettings fs(RegionalFormat::german());
    TimeControlValues v;
    // P3=12 sets only channel 3's peak to 1200, L=150 clamps every RMS threshold at 10000, and
    // c=95,25 sets reference C to 9525.
    EXPECT_TRUE(applyCommand("P3=12 L=150 c=95,25", v).isEmpty());
    EXPECT_EQ(v.ThreshPeak, (std::array<int, 6>{0, 0, 1200, 0, 0, 0}));
    EXPECT_EQ(v.ThreshRMS, all(10000));
    EXPECT_EQ(v.referenceLevelC, 9525);
}

TEST(TimeControlCommand, EnglishDecimalPoint)
{
    ScopedFormatSettings fs(RegionalFormat::english());
    TimeControlValues v;
    // Under English formats the decimal point reads and a comma is rejected; the rejected piece
    // leaves the earlier 350 in place.
    EXPECT_TRUE(applyCommand("V=3.5", v).isEmpty());
    EXPECT_EQ(v.Pegel, all(350));
    EXPECT_EQ(applyCommand("V=3,5", v), QStringList{"V=3,5"});
    EXPECT_EQ(v.Pegel, all(350));
}

// --- crossfade ---------------------------------------------------------------------------------------

class Crossfade : public TimeControlClock
{
protected:
    // Builds an entry for the command with its reference callback wired to out, so the references
    // are read and written through the fake.
    TTimeControlItem item(const QString& kommando)
    {
        TTimeControlItem e;
        e.SetKommando(kommando);
        e.SetOnBezugspegel(out.event());
        return e;
    }
    Outputs out;
};

TEST_F(Crossfade, ZeroSecondsTakesThreeStepsAndEndsExactly)
{
    // Channel 3 starts at 40 so its ratio must come from the frame, while channel 4 beside it is
    // not in the command and must stay 0.
    out.frames[1].ratio = {40, 0};
    TTimeControlItem e = item("V=6 P2=3 L=1,5 R3=2 A=96 C=97,3");
    // Zero seconds becomes three tenths of a second, and starting only takes the start values:
    // nothing is written before the first step.
    e.StartUeberblendung(0, out.list());
    EXPECT_EQ(out.frames[0].setCalls, 0) << "nothing is sent at the start";
    EXPECT_EQ(out.bezugSets, 0);
    EXPECT_EQ(e.Dauer_ds(), 3);

    const std::array<int, 3> expectedRest{2, 1, 0};
    const std::array<int, 3> expectedLevels{200, 400, 600}; // factors 2/3, 1/3, 0
    for (int step = 0; step < 3; ++step) {
        clock.advanceMs(100);
        // Each 100 ms step returns the tenths still left, 2, 1, 0, while channel 1 moves by thirds
        // from 0 to 600.
        EXPECT_EQ(e.BerechneUeberblendung(), expectedRest[size_t(step)]);
        EXPECT_EQ(out.levelValue(1), expectedLevels[size_t(step)]);
        if (step == 0) {
            // Progress reads time left over total time in seconds, with the German decimal comma.
            EXPECT_EQ(e.GetFortschritt(), "0,20 / 0,30");
        }
    }
    for (int n = 1; n <= 6; ++n)
        EXPECT_EQ(out.levelValue(n), 600) << n;
    // P2=3 lands on channel 2, which is frame 0 slot 1; L=1,5 gives 150 on every channel.
    EXPECT_EQ(out.frames[0].peak, (std::array<int, 2>{0, 300}));
    EXPECT_EQ(out.frames[2].rms, (std::array<int, 2>{150, 150}));
    EXPECT_EQ(out.ratio(3), 255);
    EXPECT_EQ(out.ratio(4), 0) << "untouched values stay";
    // References reach the callback as floats: 9600 as 96.0 and 9730 as 97.3.
    EXPECT_EQ(out.bezugA, 96.0f);
    EXPECT_EQ(out.bezugC, 97.3f);
    EXPECT_EQ(e.GetFortschritt(), "0,00 / 0,30");
}

TEST_F(Crossfade, TenSecondsHalfwayAndLateStep)
{
    TTimeControlItem e = item("V=6 R1=2 A=96");
    e.StartUeberblendung(10, out.list());
    clock.advanceMs(2500);
    // Ten seconds is 100 tenths: at 2.5 s 75 are left and channel 1 has a quarter of 600.
    EXPECT_EQ(e.BerechneUeberblendung(), 75);
    EXPECT_EQ(out.levelValue(1), 150);
    clock.advanceMs(2500);
    EXPECT_EQ(e.BerechneUeberblendung(), 50);
    EXPECT_EQ(out.levelValue(1), 300);
    // Halfway the ratio goes from 0 toward 255, and A from 99 toward 96 stands at 97.5.
    EXPECT_EQ(out.ratio(1), 128) << "127.5 rounded half to even";
    EXPECT_EQ(FormatFloat("0.0", out.bezugA), "97,5");
    EXPECT_EQ(e.GetFortschritt(), "5,00 / 10,00");
    clock.advanceMs(7000); // a late step at 12 s
    // The late step returns negative tenths left, -20, and sets every value exactly to its target,
    // not beyond.
    EXPECT_EQ(e.BerechneUeberblendung(), -20);
    EXPECT_EQ(out.levelValue(1), 600);
    EXPECT_EQ(out.ratio(1), 255);
    EXPECT_EQ(out.bezugA, 96.0f);
}

TEST_F(Crossfade, ClockSteppingBackGoesOnFromWhereItStood)
{
    TTimeControlItem e = item("V=6");
    e.StartUeberblendung(10, out.list());
    clock.advanceMs(5000);
    e.BerechneUeberblendung();
    EXPECT_EQ(out.levelValue(1), 300);
    // TDateTime counts days, so 1.0/24 moves the clock back one hour.
    clock.set(clock.now() - 1.0 / 24); // end of summer time
    // After the step back the crossfade neither rewinds nor jumps: 50 tenths are still left and
    // the level holds at 300; five more seconds finish it.
    EXPECT_EQ(e.BerechneUeberblendung(), 50);
    EXPECT_EQ(out.levelValue(1), 300);
    clock.advanceMs(5000);
    EXPECT_EQ(e.BerechneUeberblendung(), 0);
    EXPECT_EQ(out.levelValue(1), 600);
}

TEST_F(Crossfade, NonFiniteReferenceStartsAtNinetyNine)
{
    out.bezugA = std::nanf("");
    out.bezugC = INFINITY;
    TTimeControlItem e = item("A=96");
    e.StartUeberblendung(0, out.list());
    // A NaN or infinite reference read at the start counts as 99, so both start values are 9900
    // and every value written stays finite.
    EXPECT_EQ(e.Von().referenceLevelA, 9900);
    EXPECT_EQ(e.Von().referenceLevelC, 9900);
    clock.advanceMs(100);
    e.BerechneUeberblendung();
    EXPECT_TRUE(out.bezugFinite);
    EXPECT_EQ(out.bezugC, 99.0f);
}

TEST_F(Crossfade, NoFramesOnlyReferences)
{
    TTimeControlItem e = item("V=6 A=90");
    // With an empty frame list only the references move: after 0.3 s the crossfade is done, A is
    // 90 and no frame was touched.
    e.StartUeberblendung(0, {});
    clock.advanceMs(300);
    EXPECT_EQ(e.BerechneUeberblendung(), 0);
    EXPECT_EQ(out.bezugA, 90.0f);
    EXPECT_EQ(out.frames[0].setCalls, 0);
}

TEST_F(Crossfade, HugeDurationDoesNotOverflow)
{
    TTimeControlItem e = item("V=6");
    // INT_MAX seconds still give a positive length in tenths, and negative seconds are treated
    // like zero, giving 3.
    e.StartUeberblendung(INT_MAX, out.list());
    EXPECT_GT(e.Dauer_ds(), 0);
    e.StartUeberblendung(-5, out.list());
    EXPECT_EQ(e.Dauer_ds(), 3);
}

// --- the scheduler and the list ----------------------------------------------------------------------

class Scheduler : public TimeControlClock
{
protected:
    Scheduler()
    {
        // Each test starts with the fake frames and the reference callback attached and automatic
        // mode on.
        tc.setLimiterList(out.list());
        tc.setOnBezugspegel(out.event());
        tc.setAutomatisch(true);
    }
    // Returns the new entry's index; an empty days text puts no weekday limit on the entry.
    int add(const QString& name, const QString& start, const QString& kommando, int duration = 0,
            const QString& days = QString())
    {
        const int i = tc.addTimeControlEntry(name);
        tc.eintrag(i).SetUhrzeitStart(start);
        tc.eintrag(i).SetKommando(kommando);
        tc.eintrag(i).SetDauerSekunden(duration);
        tc.eintrag(i).SetWochentag(days);
        return i;
    }
    // Moves the clock to `t` in 100 ms steps, driving the crossfade timer and the scheduler as the
    // window's timers do; counts the crossfades started.
    void runUntil(TDateTime t)
    {
        while (clock.now() < t) {
            clock.advanceMs(100);
            // A start is counted when a crossfade begins or the running one is replaced by another
            // entry, so one already running when runUntil is called is not counted.
            const bool before = tc.crossfadeRunning();
            const TTimeControlItem* fade = tc.ueberblendung();
            // The scan runs before the crossfade step in each tick.
            tc.PruefeZeitsteuerung();
            if (tc.crossfadeRunning() && (!before || tc.ueberblendung() != fade))
                ++started;
            // The crossfade timer is driven only while a crossfade runs.
            if (tc.crossfadeRunning())
                tc.timUeberblendungTimer();
        }
    }
    Outputs out;
    TimeControl tc;
    int started = 0;
};

TEST_F(Scheduler, OnlyTheFirstOfTwoDueEntriesRuns)
{
    // Both entries are due at 22:00; only the first in the list starts, and channel 1 ends at 600
    // rather than 900, so V=9 was never applied.
    add("Nacht", "22:00", "V=6");
    add("Auch", "22:00", "V=9");
    clock.set(at(20, 21, 59, 58));
    runUntil(at(20, 22, 5));
    EXPECT_EQ(started, 1);
    EXPECT_EQ(out.levelValue(1), 600) << "the second is missed that day";
    // The run timestamp keeps only the minute.
    EXPECT_EQ(tc.ausfuehrungTimestamp(), "20.12.2024 22:00");
}

TEST_F(Scheduler, LabelsOfTheScan)
{
    add("Tag", "08:00", "V=0");
    add("Nacht", "22:00", "V=6");
    add("Spaet", "22:00", "V=9");
    clock.set(at(20, 21, 0));
    // Before the start the labels show the next start to the second, the entry's name and its
    // command.
    tc.PruefeZeitsteuerung();
    EXPECT_EQ(tc.lblAutDatum(), "20.12.2024 22:00:00");
    EXPECT_EQ(tc.lblAutName(), "Nacht") << "first in the list on a tie";
    EXPECT_EQ(tc.lblAutKommando(), "V=6");
    clock.set(at(20, 22, 0, 10));
    tc.PruefeZeitsteuerung();
    // Once the start is taken the date label gets a suffix and the crossfade runs.
    EXPECT_EQ(tc.lblAutDatum(), "20.12.2024 22:00:00  Ausführung");
    EXPECT_TRUE(tc.crossfadeRunning());
}

TEST_F(Scheduler, NoEntryShowsTheFarDateInEveryLocale)
{
    ScopedFormatSettings english(RegionalFormat::english());
    clock.set(at(20, 21, 0));
    tc.PruefeZeitsteuerung();
    // With no entry the date label shows a fixed far date in dd.mm.yyyy even under English
    // formats.
    EXPECT_EQ(tc.lblAutDatum(), "31.12.2077 00:00:00");
    EXPECT_EQ(tc.lblAutName(), "");
    add("Nacht", "22:00", "V=6");
    clock.set(at(20, 22, 0, 1));
    tc.PruefeZeitsteuerung();
    EXPECT_TRUE(tc.crossfadeRunning()) << "the scan works under dd/mm/yyyy";
}

TEST_F(Scheduler, ManualCrossfadeOverTheStartMissesItUntilTheNextDay)
{
    add("Nacht", "22:00", "V=6");
    const int manual = add("Laut", "", "V=1");
    tc.eintrag(manual).SetDatum("01.01.2000"); // by hand only
    clock.set(at(20, 21, 59, 50));
    // The manual crossfade runs 80 s, from 21:59:50 to 22:01:10, across the 22:00 start; that
    // start is taken neither during it nor later that day.
    ASSERT_TRUE(tc.startManually(&tc.eintrag(manual), "80"));
    runUntil(at(20, 22, 1, 10));
    EXPECT_EQ(out.levelValue(1), 100);
    EXPECT_FALSE(tc.crossfadeRunning());
    runUntil(at(20, 23, 0));
    EXPECT_EQ(out.levelValue(1), 100) << "22:00 was missed";
    clock.set(at(21, 21, 59, 0));
    // The next day the 22:00 entry starts; started stays 1 because the manual crossfade was
    // already running when runUntil was first called.
    runUntil(at(21, 22, 1));
    EXPECT_EQ(out.levelValue(1), 600) << "the next day it runs";
    EXPECT_EQ(started, 1);
}

TEST_F(Scheduler, ZeroSecondCrossfadeDoesNotStartAgainThatDay)
{
    add("Nacht", "22:00", "V=6");
    clock.set(at(20, 21, 59, 0));
    // A zero-second crossfade ends 0.3 s into its minute while the entry is still due, and it is
    // not started again in that minute.
    runUntil(at(20, 23, 0));
    EXPECT_EQ(started, 1);
    // Someone lowers the attenuation within the minute: the entry does not set it back.
    clock.set(at(21, 21, 59, 59));
    runUntil(at(21, 22, 0, 1));
    EXPECT_EQ(started, 2);
    // Writes the field directly, past the setters, as a change made elsewhere.
    out.frames[0].levelValue[0] = 0;
    runUntil(at(21, 22, 3));
    EXPECT_EQ(out.levelValue(1), 0);
    EXPECT_EQ(started, 2);
}

TEST_F(Scheduler, ManualModeStartsNothing)
{
    add("Nacht", "22:00", "V=6");
    tc.setAutomatisch(false);
    clock.set(at(20, 21, 59, 50));
    runUntil(at(20, 22, 2));
    EXPECT_EQ(started, 0);
    EXPECT_EQ(out.levelValue(1), 0);
    // In manual mode nothing starts, but the scan still records each second it sees.
    EXPECT_EQ(tc.limiterTimeOld(), "22:02:00") << "the second is still taken";
}

TEST_F(Scheduler, ActsOncePerSecondAndCatchesAMissedSecond)
{
    add("Nacht", "22:00", "V=6", 10);
    clock.set(at(20, 22, 0, 4, 900));
    tc.setAutomatisch(false);
    tc.PruefeZeitsteuerung(); // takes 22:00:04 in manual mode
    tc.setAutomatisch(true);
    clock.advanceMs(50);
    // Each second is acted on once: 22:00:04 was taken in manual mode, so this call 50 ms later in
    // the same second starts nothing, even in automatic mode.
    tc.PruefeZeitsteuerung();
    EXPECT_FALSE(tc.crossfadeRunning()) << "same second: nothing more";
    clock.advanceMs(100); // 22:00:05: the seconds before were never seen
    tc.PruefeZeitsteuerung();
    // At 22:00:05 the entry is still inside its 22:00 minute and starts, though no earlier second
    // was scanned in automatic mode.
    EXPECT_TRUE(tc.crossfadeRunning());
}

TEST_F(Scheduler, LastSecondOfTheMinuteStillStarts)
{
    add("Nacht", "22:00", "V=6");
    clock.set(at(20, 22, 0, 59, 800));
    // 22:00:59.8 is still inside the start minute, so a single scan then starts the entry.
    tc.PruefeZeitsteuerung();
    EXPECT_TRUE(tc.crossfadeRunning());
}

TEST_F(Scheduler, EveryDayAtMidnightRunsOncePerDay)
{
    // Daily at 00:00 across two midnights: one start per day, and the timestamp names the new day;
    // the trailing space in the days text reads fine.
    add("Mitternacht", "00:00", "V=6", 0, "Mo Di Mi Do Fr Sa So ");
    clock.set(at(20, 23, 59, 58));
    runUntil(at(21, 0, 0, 3));
    EXPECT_EQ(started, 1);
    EXPECT_EQ(tc.ausfuehrungTimestamp(), "21.12.2024 00:00");
    clock.set(at(21, 23, 59, 58));
    runUntil(at(22, 0, 1, 0));
    EXPECT_EQ(started, 2);
}

TEST_F(Scheduler, DeletingTheRunningEntryStillEndsAtItsTarget)
{
    const int i = add("Nacht", "", "V=6 A=96", 10);
    ASSERT_TRUE(tc.startManually(&tc.eintrag(i), "10"));
    runUntil(clock.now() + 5 * OneSecond);
    EXPECT_EQ(out.levelValue(1), 300);
    // Removing the only entry returns -1, as nothing is left to select, while its crossfade keeps
    // running.
    EXPECT_EQ(tc.removeEntry(i), -1);
    runUntil(clock.now() + 6 * OneSecond);
    // It still reaches its own target, then stops its timer and clears the progress label.
    EXPECT_EQ(out.levelValue(1), 600);
    EXPECT_EQ(out.bezugA, 96.0f);
    EXPECT_FALSE(tc.crossfadeRunning());
    EXPECT_FALSE(tc.timUeberblendung().isActive());
    EXPECT_EQ(tc.lblTcFortschritt(), "");
}

TEST_F(Scheduler, ReloadingDuringACrossfadeStillEndsAtItsTarget)
{
    QTemporaryDir dir;
    SettingsFile ini(dir.filePath("t.ini"));
    add("Nacht", "", "V=6", 10);
    // Entry sections are numbered from 1, so the first entry is saved as TC_1.
    tc.speichern(ini);
    ASSERT_TRUE(tc.startManually(&tc.eintrag(0), "10"));
    runUntil(clock.now() + 5 * OneSecond);
    EXPECT_EQ(tc.lblTcFortschritt(), "5,00 / 10,00");
    ini.WriteString("TC_1", "Kommando", "V=1");
    // Reloading mid-crossfade replaces the list, yet the running crossfade ends at the 600 it
    // started for while the reloaded entry holds V=1.
    tc.laden(ini);
    runUntil(clock.now() + 6 * OneSecond);
    EXPECT_EQ(out.levelValue(1), 600);
    EXPECT_EQ(tc.eintrag(0).Kommando(), "V=1");
}

TEST_F(Scheduler, ManualWithoutEntryAndUnreadableSeconds)
{
    // Without an entry nothing starts and false is returned.
    EXPECT_FALSE(tc.startManually(nullptr, "5"));
    EXPECT_FALSE(tc.crossfadeRunning());
    const int i = add("Nacht", "", "V=6");
    ASSERT_TRUE(tc.startManually(&tc.eintrag(i), "zehn"));
    EXPECT_EQ(tc.ueberblendung()->Dauer_ds(), 3) << "unreadable seconds are 0, hence 0.3 s";
    EXPECT_TRUE(tc.timUeberblendung().isActive());
}

TEST_F(Scheduler, NewCrossfadeInterruptsTheRunningOneFromWhereItStood)
{
    const int a = add("Leise", "", "V=6", 10);
    const int b = add("Laut", "", "V=0", 10);
    tc.startManually(&tc.eintrag(a), "10");
    runUntil(clock.now() + 5 * OneSecond);
    EXPECT_EQ(out.levelValue(1), 300);
    tc.startManually(&tc.eintrag(b), "10");
    // The new crossfade starts from what the interrupted one had reached, 300, so after half of
    // its 10 s channel 1 is at 150, then 0; no value left the device range on the way.
    EXPECT_EQ(tc.ueberblendung()->Von().Pegel[0], 300);
    runUntil(clock.now() + 5 * OneSecond);
    EXPECT_EQ(out.levelValue(1), 150);
    runUntil(clock.now() + 6 * OneSecond);
    EXPECT_EQ(out.levelValue(1), 0);
    for (const FakeFrame& f : out.frames)
        EXPECT_TRUE(f.allInRange);
}

TEST_F(Scheduler, OutOfRangeCommandsNeverLeaveTheDeviceRange)
{
    // Every piece is extreme: V and the sign-dropped P clamp at 10000, R at 255; L=NAN and C=-INF
    // are rejected, leaving RMS at 0 and C at 99; A=1e40 is clamped, so the reference written
    // stays finite.
    add("Wild", "", "V=1e300 P=-1e300 L=NAN R=1e9 A=1e40 C=-INF", 0);
    tc.startManually(&tc.eintrag(0), "1");
    runUntil(clock.now() + 2 * OneSecond);
    for (const FakeFrame& f : out.frames)
        EXPECT_TRUE(f.allInRange);
    EXPECT_EQ(out.levelValue(1), 10000);
    EXPECT_EQ(out.frames[0].peak[0], 10000);
    EXPECT_EQ(out.frames[0].rms[0], 0);
    EXPECT_EQ(out.ratio(1), 255);
    EXPECT_TRUE(out.bezugFinite);
    EXPECT_EQ(out.bezugC, 99.0f);
}

TEST_F(Scheduler, ListEditing)
{
    add("A", "", "");
    add("B", "", "");
    add("C", "", "");
    // moveEntry returns the entry's new index and leaves it in place at either end.
    EXPECT_EQ(tc.moveEntry(0, -1), 0) << "nothing at the top";
    EXPECT_EQ(tc.moveEntry(2, +1), 2) << "nothing at the bottom";
    EXPECT_EQ(tc.moveEntry(0, +1), 1);
    EXPECT_EQ(tc.eintrag(0).Name(), "B");
    EXPECT_EQ(tc.eintrag(1).Name(), "A");
    const quint64 idA = tc.eintrag(1).Id();
    // removeEntry returns the index to select next: the new first after removing the first, the
    // one before after removing a later one, -1 once the list is empty; ids stay with their
    // entries across moves.
    EXPECT_EQ(tc.removeEntry(0), 0) << "the first removed: the new first";
    EXPECT_EQ(tc.indexVon(idA), 0);
    EXPECT_EQ(tc.removeEntry(1), 0) << "the one before";
    EXPECT_EQ(tc.eintragMitId(idA), &tc.eintrag(0));
    EXPECT_EQ(tc.removeEntry(0), -1);
    EXPECT_EQ(tc.eintragMitId(idA), nullptr);
    EXPECT_EQ(tc.removeEntry(0), -1);
}

TEST_F(Scheduler, SaveAndLoadKeepEntriesInOrder)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Pegrix 2023.ini");
    {
        // This SettingsFile lives only in the block; the second one reads what UpdateFile wrote to
        // disk.
        SettingsFile ini(path);
        for (int k = 0; k < 5; ++k)
            add(QStringLiteral("alt %1").arg(k), "", "");
        // Saved with five entries first, so the later save with two must drop TC_3 to TC_5.
        tc.speichern(ini);
        tc.removeEntry(4);
        tc.removeEntry(3);
        tc.removeEntry(2);
        tc.eintrag(0).SetName("Nacht");
        tc.eintrag(0).SetDatum("24.12.2024 31.12.2024");
        tc.eintrag(0).SetNichtDatum("25.12.2024");
        tc.eintrag(0).SetWochentag("Sa So");
        tc.eintrag(0).SetNichtWochentag("Mo");
        tc.eintrag(0).SetUhrzeitStart("22:00");
        tc.eintrag(0).SetKommando("V=6 A=96");
        tc.eintrag(0).SetDauerSekunden(600);
        tc.eintrag(1).SetName("Tag");
        // Moves "Tag" ahead of "Nacht"; the file keeps the new order, so Nacht is saved as TC_2.
        tc.moveEntry(1, -1);
        tc.speichern(ini);
        ASSERT_TRUE(ini.UpdateFile());
    }
    SettingsFile ini(path);
    EXPECT_EQ(ini.ReadInteger("TimeControl", "Count", -1), 2);
    EXPECT_FALSE(ini.SectionExists("TC_3")) << "deleted entries leave no section behind";
    TimeControl loaded;
    loaded.laden(ini);
    ASSERT_EQ(loaded.count(), 2);
    EXPECT_EQ(loaded.eintrag(0).Name(), "Tag");
    const TTimeControlItem& n = loaded.eintrag(1);
    EXPECT_EQ(n.Name(), "Nacht");
    EXPECT_EQ(n.Datum(), "24.12.2024 31.12.2024");
    EXPECT_EQ(n.NichtDatum(), "25.12.2024");
    EXPECT_EQ(n.Wochentag(), "Sa So");
    EXPECT_EQ(n.NichtWochentag(), "Mo");
    EXPECT_EQ(n.UhrzeitStart(), "22:00");
    EXPECT_EQ(n.Kommando(), "V=6 A=96");
    EXPECT_EQ(n.DauerSekunden(), 600);
    EXPECT_EQ(ini.ReadString("TC_2", "Name", ""), "Nacht");
}

TEST_F(Scheduler, CountBeyondTheSectionsLoadsThoseThatExist)
{
    QTemporaryDir dir;
    SettingsFile ini(dir.filePath("t.ini"));
    ini.WriteInteger("TimeControl", "Count", 2000000000);
    ini.WriteString("TC_1", "Name", "Eins");
    ini.WriteString("TC_3", "Name", "Drei");
    ini.WriteString("TC_x", "Name", "Fremd");
    // With Count far beyond the sections, loading takes the numbered sections that exist, skips
    // the missing TC_2 and ignores TC_x.
    tc.laden(ini);
    ASSERT_EQ(tc.count(), 2);
    EXPECT_EQ(tc.eintrag(0).Name(), "Eins");
    EXPECT_EQ(tc.eintrag(1).Name(), "Drei");
    ini.WriteInteger("TimeControl", "Count", 1);
    // A smaller Count limits the entries read, and a Count that is not a number loads none.
    tc.laden(ini);
    EXPECT_EQ(tc.count(), 1);
    ini.WriteString("TimeControl", "Count", "viele");
    tc.laden(ini);
    EXPECT_EQ(tc.count(), 0);
}

// --- end to end over the limiter device link -----------------------------------------------------------

TEST(TimeControlLimiterLink, ZeroSecondCrossfadeReachesTheNextReport)
{
    ScopedFormatSettings fs(RegionalFormat::german());
    ManualClock clock(at(20, 12, 0));
    ScopedClock scoped(clock);
    // One fake HID device behind the layer; the link must find and open it before any report is
    // sent.
    auto fake = std::make_shared<FakeHidBackend>();
    fake->addDevice(fakeDevice("/dev/hidraw1", 0x1234, 0x0001, "LZ4-1", "Limiter Z4"));
    HidLayer hid(fake, 0);
    LimiterLink link(hid);
    link.setKanalzahl(6);
    link.sucheHidGeraete();
    ASSERT_TRUE(waitUntil([&] { return link.limiterOpen(); }));
    ASSERT_EQ(link.levelMode(), LimiterLink::Individuell);

    // Only write records are kept, one per report sent.
    const auto writes = [&] {
        QList<QByteArray> out;
        for (const auto& r : fake->records())
            if (r.kind == FakeHidBackend::Record::Kind::Write)
                out.append(r.bytes);
        return out;
    };
    link.timLimiterTimer(); // channel 1 before the crossfade
    // Each tick is waited on until its report shows up in the backend's records.
    ASSERT_TRUE(waitUntil([&] { return writes().size() == 1; }));
    EXPECT_EQ(writes().first(), bytes({0, 1, 0, 0, 0, 0, 0, 0, 0}));

    // The link's first three frames are wrapped in ZweiLimiterValues so TimeControl sets them
    // through the same setter calls the fakes take.
    ZweiLimiterValues f0(link.frame(0)), f1(link.frame(1)), f2(link.frame(2));
    TimeControl tc;
    tc.setLimiterList({&f0, &f1, &f2});
    const int i = tc.addTimeControlEntry("Nacht");
    tc.eintrag(i).SetKommando("V1=6");
    tc.startManually(&tc.eintrag(i), "0");
    // A zero-second crossfade needs at most three 100 ms steps.
    for (int step = 0; step < 3 && tc.crossfadeRunning(); ++step) {
        clock.advanceMs(100);
        tc.timUeberblendungTimer();
    }
    ASSERT_FALSE(tc.crossfadeRunning());
    // The frame's slider holds the target as soon as the last step is done, before any report goes
    // out.
    EXPECT_EQ(link.frame(0).levelSlider(0), 940);

    // Ticks until limiterSend reaches 6, then waits for those six reports to be written.
    while (link.limiterSend() != 6)
        link.timLimiterTimer();
    ASSERT_TRUE(waitUntil([&] { return writes().size() == 6; }));
    link.timLimiterTimer(); // channel 1 again
    ASSERT_TRUE(waitUntil([&] { return writes().size() == 7; }));
    // The next report for channel 1 carries the new level, so the crossfade reaches the device
    // with that channel's next report.
    EXPECT_EQ(writes().last(), bytes({0, 1, 0x58, 0x02, 0, 0, 0, 0, 0}));
    // The second write, for channel 2, shows no change from V1=6 in the bytes checked.
    EXPECT_EQ(writes().at(1).mid(1, 3), bytes({2, 0, 0})) << "channel 2 untouched";
}

} // namespace

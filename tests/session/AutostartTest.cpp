// The auto-start schedule without its window: which row a moment belongs to, when Stop and Start act, the
// next-time label, cells that do not read, and the role and state it may act in. Driven by a clock of
// the test's own.

#include "platform/Clock.h"
#include "platform/FormatSettings.h"
#include "platform/SettingsFile.h"
#include "session/Autostart.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// 14.12.2026 is a Monday.
TDateTime monday(int h, int m, int s = 0, int ms = 0)
{
    return EncodeDateTime(2026, 12, 14, h, m, s, ms);
}

TDateTime tag(int offset, int h, int m, int s = 0, int ms = 0)
{
    return monday(h, m, s, ms) + offset;
}

// A measuring instance following what the schedule decides.
struct Anlage
{
    AutostartPlan plan;
    ManualClock clock{monday(0, 0)};
    bool isMeasuringInstance = true;
    bool measuringNow = false;
    QStringList actions;
    QString upcoming;
    RegionalFormat fs = RegionalFormat::german();

    void at(TDateTime t)
    {
        clock.set(t);
        const AutostartCheck p = plan.CheckAutostart(clock.now(), isMeasuringInstance, measuringNow, fs);
        if (p.Stop) {
            actions << "Stop";
            measuringNow = false;
        }
        if (p.Start) {
            actions << "Start";
            measuringNow = true;
        }
        if (p.minuteEvaluated || !plan.Ein())
            upcoming = p.nextSwitch;
    }
};

TEST(Autostart, RowsRunFromMondayToSunday)
{
    for (int d = 0; d < 7; ++d)
        EXPECT_EQ(AutostartPlan::weekdayRow(tag(d, 12, 0)), d);
    // One reading: the last tenth of Sunday is still Sunday's row, the next moment Monday's.
    EXPECT_EQ(AutostartPlan::weekdayRow(tag(6, 23, 59, 59, 900)), 6);
    EXPECT_EQ(AutostartPlan::weekdayRow(tag(7, 0, 0)), 0);
}

TEST(Autostart, TheLastTenthOfSundayActsOnSundaysRow)
{
    Anlage a;
    a.plan.SetEin(true);
    a.plan.GridRows[6].Stop = "23:59";
    a.plan.GridRows[0].Stop = "00:00";
    a.measuringNow = true;
    a.at(tag(6, 23, 59, 59, 900));
    EXPECT_EQ(a.actions, QStringList{"Stop"});
    a.measuringNow = true;
    a.at(tag(7, 0, 0, 0, 100));
    EXPECT_EQ(a.actions, (QStringList{"Stop", "Stop"}));
}

struct NextStep
{
    int tag;
    int h, m, s;
    const char* actions; // what acts at this check, "," separated
    const char* upcoming; // the label afterwards
};

struct PlanCase
{
    const char* name;
    const char* textLines[7][2];
    bool measuringAtStart;
    std::vector<NextStep> allSteps;
    bool measuringAtEnd;
    friend void PrintTo(const PlanCase& f, std::ostream* os) { *os << f.name; }
};

class AutostartPlanCase : public ::testing::TestWithParam<PlanCase>
{
};

TEST_P(AutostartPlanCase, ActsAndAnnounces)
{
    const PlanCase& f = GetParam();
    Anlage a;
    for (int r = 0; r < 7; ++r) {
        a.plan.GridRows[size_t(r)].Start = QString::fromLatin1(f.textLines[r][0]);
        a.plan.GridRows[size_t(r)].Stop = QString::fromLatin1(f.textLines[r][1]);
    }
    a.plan.SetEin(true);
    a.measuringNow = f.measuringAtStart;
    for (const NextStep& s : f.allSteps) {
        a.actions.clear();
        a.at(tag(s.tag, s.h, s.m, s.s));
        const QString erwartet = QString::fromLatin1(s.actions);
        EXPECT_EQ(a.actions, erwartet.isEmpty() ? QStringList{} : erwartet.split(','))
            << "day " << s.tag << " " << s.h << ":" << s.m;
        EXPECT_EQ(a.upcoming, QString::fromLatin1(s.upcoming)) << "day " << s.tag << " " << s.h << ":" << s.m;
    }
    EXPECT_EQ(a.measuringNow, f.measuringAtEnd);
}

#define LEER {"", ""}
INSTANTIATE_TEST_SUITE_P(
    Cases, AutostartPlanCase,
    ::testing::Values(
        // Start and stop at the same minute: stop first, then start, so it runs afterwards.
        PlanCase{"SameMinuteWhileMeasuring",
                 {{"20:00", "20:00"}, LEER, LEER, LEER, LEER, LEER, LEER},
                 true,
                 {{0, 19, 0, 0, "", "20:00 - Stop"}, {0, 20, 0, 0, "Stop,Start", ""}},
                 true},
        PlanCase{"SameMinuteWhileStopped",
                 {{"20:00", "20:00"}, LEER, LEER, LEER, LEER, LEER, LEER},
                 false,
                 {{0, 20, 0, 1, "Start", ""}},
                 true},
        // A start without a stop still announces itself.
        PlanCase{"StartOnlyRow",
                 {{"08:00", ""}, LEER, LEER, LEER, LEER, LEER, LEER},
                 false,
                 {{0, 7, 0, 0, "", "08:00 - Start"}, {0, 8, 0, 0, "Start", ""}, {0, 9, 0, 0, "", ""}},
                 true},
        // A night: the label shows the earlier time still ahead; the stop at 02:00 comes from the row of
        // the day on which 02:00 falls.
        PlanCase{"NightRow",
                 {{"20:00", "02:00"}, {"20:00", "02:00"}, LEER, LEER, LEER, LEER, LEER},
                 true,
                 {{0, 1, 0, 0, "", "02:00 - Stop"},
                  {0, 2, 0, 0, "Stop", "20:00 - Start"},
                  {0, 3, 0, 0, "", "20:00 - Start"},
                  {0, 20, 0, 0, "Start", ""},
                  {0, 21, 0, 0, "", ""},
                  {1, 2, 0, 0, "Stop", "20:00 - Start"}},
                 false},
        PlanCase{"SundayNightEndsOnlyWithMondaysOwnStop",
                 {LEER, LEER, LEER, LEER, LEER, LEER, {"20:00", "02:00"}},
                 false,
                 {{6, 20, 0, 0, "Start", ""}, {7, 2, 0, 0, "", ""}},
                 true},
        PlanCase{"StopBeforeStart",
                 {{"18:00", "10:00"}, LEER, LEER, LEER, LEER, LEER, LEER},
                 true,
                 {{0, 9, 0, 0, "", "10:00 - Stop"}, {0, 10, 0, 0, "Stop", "18:00 - Start"}},
                 false},
        // Nothing to stop, nothing to start again.
        PlanCase{"StopWhileStoppedAndStartWhileMeasuring",
                 {{"08:00", "10:00"}, {"08:00", "10:00"}, LEER, LEER, LEER, LEER, LEER},
                 false,
                 {{0, 10, 0, 0, "", ""}, {1, 8, 0, 0, "Start", "10:00 - Stop"}},
                 true},
        PlanCase{"StartWhileMeasuring",
                 {{"08:00", ""}, LEER, LEER, LEER, LEER, LEER, LEER},
                 true,
                 {{0, 8, 0, 0, "", ""}},
                 true},
        // The program starts (first check) inside a window: it measures at once, not at next day's start.
        PlanCase{"ProgramStartedInsideAnEveningWindow",
                 {{"18:00", "23:00"}, LEER, LEER, LEER, LEER, LEER, LEER},
                 false,
                 {{0, 21, 0, 0, "Start", "23:00 - Stop"}, {0, 23, 0, 0, "Stop", ""}},
                 false},
        PlanCase{"ProgramStartedAfterTheWindow",
                 {{"18:00", "23:00"}, LEER, LEER, LEER, LEER, LEER, LEER},
                 false,
                 {{0, 23, 30, 0, "", ""}},
                 false},
        PlanCase{"ProgramStartedBeforeTheWindow",
                 {{"18:00", "23:00"}, LEER, LEER, LEER, LEER, LEER, LEER},
                 false,
                 {{0, 17, 0, 0, "", "18:00 - Start"}, {0, 18, 0, 0, "Start", "23:00 - Stop"}},
                 true},
        // Monday's night runs into Tuesday until Tuesday's stop at 02:00.
        PlanCase{"ProgramStartedInsideANightAfterMidnight",
                 {{"20:00", ""}, {"", "02:00"}, LEER, LEER, LEER, LEER, LEER},
                 false,
                 {{1, 1, 0, 0, "Start", "02:00 - Stop"}, {1, 2, 0, 0, "Stop", ""}},
                 false},
        PlanCase{"ProgramStartedAfterANightEnded",
                 {{"20:00", ""}, {"", "02:00"}, LEER, LEER, LEER, LEER, LEER},
                 false,
                 {{1, 3, 0, 0, "", ""}},
                 false},
        // A measurement already carried on after the restart is left as it is.
        PlanCase{"ProgramStartedInsideAWindowAlreadyMeasuring",
                 {{"18:00", "23:00"}, LEER, LEER, LEER, LEER, LEER, LEER},
                 true,
                 {{0, 21, 0, 0, "", "23:00 - Stop"}},
                 true},
        // An empty week switches nothing.
        PlanCase{"EmptyWeek",
                 {LEER, LEER, LEER, LEER, LEER, LEER, LEER},
                 false,
                 {{0, 0, 0, 0, "", ""}, {3, 12, 0, 0, "", ""}},
                 false}),
    [](const auto& info) { return std::string(info.param.name); });
#undef LEER

// Only the program start catches a window up: stopped by hand inside the window, the schedule does not
// start again until the next start time; a switch turned on inside a window waits for it as well.
TEST(Autostart, OnlyTheProgramStartCatchesAWindowUp)
{
    Anlage a;
    a.plan.GridRows[0].Start = "18:00";
    a.plan.GridRows[0].Stop = "23:00";
    a.plan.SetEin(true);
    a.at(monday(21, 0));
    EXPECT_EQ(a.actions, QStringList{"Start"});
    a.measuringNow = false; // Stop by hand
    a.actions.clear();
    a.at(monday(21, 1));
    a.at(monday(22, 0));
    EXPECT_TRUE(a.actions.isEmpty());

    Anlage spaeter;
    spaeter.plan.GridRows[0] = {"18:00", "23:00"};
    spaeter.at(monday(20, 0)); // the first check, switch off
    spaeter.plan.SetEin(true);
    spaeter.at(monday(21, 0));
    EXPECT_TRUE(spaeter.actions.isEmpty());
}

TEST(Autostart, OneActionPerMinute)
{
    Anlage a;
    a.plan.GridRows[0].Start = "20:00";
    a.plan.SetEin(true);
    a.at(monday(20, 0, 0, 0));
    EXPECT_EQ(a.actions, QStringList{"Start"});
    // Stopped by hand within the same minute: the schedule does not start again.
    a.measuringNow = false;
    a.at(monday(20, 0, 0, 300));
    a.at(monday(20, 0, 59, 900));
    EXPECT_EQ(a.actions, QStringList{"Start"});
    EXPECT_FALSE(a.measuringNow);
}

TEST(Autostart, SwitchingOnAtTheStartMinuteStartsAlsoADayLater)
{
    Anlage a;
    a.plan.GridRows[0].Start = "20:00";
    a.plan.GridRows[1].Start = "20:00";
    a.at(monday(20, 0, 0, 0));
    EXPECT_TRUE(a.actions.isEmpty()); // off
    a.plan.SetEin(true);
    a.at(monday(20, 0, 30, 0));
    EXPECT_EQ(a.actions, QStringList{"Start"});
    a.measuringNow = false;
    // Off at 20:00, on again at 20:00 the next day: that minute is new, it starts.
    a.plan.SetEin(false);
    a.at(monday(20, 0, 40, 0));
    EXPECT_EQ(a.upcoming, "");
    a.plan.SetEin(true);
    a.at(tag(1, 20, 0, 10));
    EXPECT_EQ(a.actions, (QStringList{"Start", "Start"}));
}

TEST(Autostart, NothingActsOutsideAMeasuringInstance)
{
    Anlage a;
    a.isMeasuringInstance = false;
    a.plan.GridRows[0] = {"20:00", "21:00"};
    a.plan.SetEin(true);
    a.at(monday(20, 0));
    a.measuringNow = true;
    a.at(monday(21, 0));
    EXPECT_TRUE(a.actions.isEmpty());
}

struct CellCase
{
    const char* name;
    const char* zelle;
    bool invalid;
    int minute; // -1: switches nothing
    friend void PrintTo(const CellCase& f, std::ostream* os) { *os << f.name; }
};

class AutostartZelle : public ::testing::TestWithParam<CellCase>
{
};

TEST_P(AutostartZelle, ReadsInTheRegionalTimeFormat)
{
    const CellCase& f = GetParam();
    const RegionalFormat de = RegionalFormat::german();
    EXPECT_EQ(AutostartPlan::Minute(f.zelle, de), f.minute);
    EXPECT_EQ(AutostartPlan::isInvalidCell(f.zelle, de), f.invalid);
    // A cell that does not read switches nothing at any minute of the day.
    Anlage a;
    a.plan.GridRows[0].Start = QString::fromLatin1(f.zelle);
    a.plan.SetEin(true);
    int starts = 0;
    for (int m = 0; m < 1440; m += 1) {
        a.measuringNow = false;
        a.actions.clear();
        a.at(monday(m / 60, m % 60, 1));
        if (!a.actions.isEmpty()) {
            ++starts;
            EXPECT_EQ(m, f.minute);
        }
    }
    EXPECT_EQ(starts, f.minute >= 0 ? 1 : 0);
    EXPECT_EQ(a.plan.invalidCells(de).size(), f.invalid ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, AutostartZelle,
                         ::testing::Values(CellCase{"Empty", "", false, -1},
                                           CellCase{"DotInsteadOfColon", "20.00", true, -1},
                                           CellCase{"HourTwentyFive", "25:00", true, -1},
                                           CellCase{"Letters", "abends", true, -1},
                                           CellCase{"OneDigitHour", "8:00", false, 480},
                                           CellCase{"WithSeconds", "20:15:30", false, 1215},
                                           CellCase{"Blanks", " 06:30 ", false, 390}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Autostart, SettingsKeepCellsAndSwitch)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString pfad = dir.filePath("Pegrix 2023.ini");
    AutostartPlan p;
    for (int r = 0; r < 7; ++r)
        p.GridRows[size_t(r)] = {QStringLiteral("%1:00").arg(10 + r), QStringLiteral("x%1").arg(r)};
    p.SetEin(true);
    {
        SettingsFile ini(pfad);
        p.saveToIni(ini);
        ASSERT_TRUE(ini.UpdateFile());
    }
    SettingsFile ini(pfad);
    EXPECT_EQ(ini.ReadString("Autostart", "Start_6", ""), "16:00");
    EXPECT_EQ(ini.ReadString("Autostart", "Stop_0", ""), "x0");
    EXPECT_EQ(ini.ReadString("Autostart", "Autostart", ""), "1");
    AutostartPlan q;
    q.readFrom(ini);
    EXPECT_TRUE(q.Ein());
    for (int r = 0; r < 7; ++r) {
        EXPECT_EQ(q.GridRows[size_t(r)].Start, p.GridRows[size_t(r)].Start);
        EXPECT_EQ(q.GridRows[size_t(r)].Stop, p.GridRows[size_t(r)].Stop);
    }
}

} // namespace

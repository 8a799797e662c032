// Carrying a measurement on after an end without "Stop": the state file, the measuring day, the
// setting, and the end time the event line names.

#include "core/MwTag.h"
#include "core/StringIniFile.h"
#include "platform/FormatSettings.h"
#include "session/MeasurementResume.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Builds a time in one fixed month, so the cases differ only by day and clock time.
TDateTime at(int day, int h, int m, int s = 0)
{
    return EncodeDateTime(2026, 12, day, h, m, s, 0);
}

// One resume scenario: whether the setting is on, the start and restart times, the day boundary as
// a day fraction, and the expected decision.
struct ResumeCase
{
    const char* name;
    bool enabled;
    bool startedThenStopped; // Stop (or Pause) came after Start
    TDateTime started;
    TDateTime restarted;
    double boundary;
    bool resumes;
};

class MeasurementResumeCase : public ::testing::TestWithParam<ResumeCase>
{
};

// The state is written by a start carrying the technician, and optionally by a stop 0.01 day
// (about 14 minutes) later. planAtStart then decides, and it hands the technician back only when
// it resumes.
TEST_P(MeasurementResumeCase, ResumesOnlyARunningMeasurementOfTheSameMeasuringDay)
{
    const ResumeCase& f = GetParam();
    QTemporaryDir dir;
    const MeasurementResume resume(MeasurementResume::stateFilePath(dir.path(), "N"));
    ASSERT_TRUE(resume.measuringChanged(true, "Frau Beispiel", f.started, f.boundary));
    if (f.startedThenStopped) {
        ASSERT_TRUE(resume.measuringChanged(false, QString(), f.started + 0.01, f.boundary));
    }
    TMwTag day;
    const ResumePlan plan = resume.planAtStart(f.enabled, f.restarted, f.boundary, day);
    EXPECT_EQ(plan.resume, f.resumes);
    EXPECT_EQ(plan.technician, f.resumes ? "Frau Beispiel" : "");
}

// With boundary 0.5 the measuring day runs from noon to noon. A start at 20:00 followed by a
// restart at 03:00 the next day stays within one measuring day, but a restart at 12:00 crosses
// into the next. With boundary 0.0, 23:00 and 00:30 already fall on different days.
INSTANTIATE_TEST_SUITE_P(
    Cases, MeasurementResumeCase,
    ::testing::Values(
        ResumeCase{"KilledAndRestartedSameEvening", true, false, at(12, 20, 0), at(12, 21, 30), 0.5, true},
        ResumeCase{"AfterMidnightStillTheSameMeasuringDay", true, false, at(12, 20, 0), at(13, 3, 0), 0.5, true},
        ResumeCase{"NextMeasuringDay", true, false, at(12, 20, 0), at(13, 12, 0), 0.5, false},
        ResumeCase{"MidnightBoundaryNextDay", true, false, at(12, 23, 0), at(13, 0, 30), 0.0, false},
        ResumeCase{"StoppedBeforeTheEnd", true, true, at(12, 20, 0), at(12, 21, 30), 0.5, false},
        ResumeCase{"SettingOff", false, false, at(12, 20, 0), at(12, 21, 30), 0.5, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Without a state file written by measuringChanged, planAtStart does not resume.
TEST(MeasurementResume, NoStateFileNoResume)
{
    QTemporaryDir dir;
    const MeasurementResume resume(MeasurementResume::stateFilePath(dir.path(), "M"));
    TMwTag day;
    EXPECT_FALSE(resume.planAtStart(true, at(12, 20, 0), 0.5, day).resume);
}

// The state file path depends on the mode letter, so a running "N" measurement leaves "T"
// unaffected.
TEST(MeasurementResume, ModesKeepTheirOwnState)
{
    QTemporaryDir dir;
    const MeasurementResume n(MeasurementResume::stateFilePath(dir.path(), "N"));
    const MeasurementResume t(MeasurementResume::stateFilePath(dir.path(), "T"));
    ASSERT_TRUE(n.measuringChanged(true, "A", at(12, 20, 0), 0.5));
    TMwTag day;
    EXPECT_TRUE(n.planAtStart(true, at(12, 20, 5), 0.5, day).resume);
    EXPECT_FALSE(t.planAtStart(true, at(12, 20, 5), 0.5, day).resume);
}

// An empty day gives moment 0.0, and the event text then names no end time. Otherwise the end is
// the latest minute's start plus its measured seconds: 21:11:00 plus 25 s gives 21:11:25.
TEST(MeasurementResume, EndTimeIsTheLastMeasuredSecondOfTheDay)
{
    TMwTag day;
    day.SetTaggrenze(0.5);
    EXPECT_EQ(MeasurementResume::lastMeasuredMoment(day), 0.0);
    TMwMinute whole{};
    whole.Zeit = at(12, 21, 10);
    whole.SekundenGemessen = 60;
    day.SetMinute(whole.Zeit, whole);
    TMwMinute partial{};
    partial.Zeit = at(12, 21, 11);
    partial.SekundenGemessen = 25; // stored at the end with the minute in progress
    day.SetMinute(partial.Zeit, partial);
    ScopedFormatSettings format(RegionalFormat::german());
    EXPECT_EQ(MeasurementResume::resumedEventText(MeasurementResume::lastMeasuredMoment(day)),
              "Messung fortgesetzt (Programmende 21:11:25)");
    EXPECT_EQ(MeasurementResume::resumedEventText(0.0), "Messung fortgesetzt");
}

// An absent key counts as enabled; only "0" turns resuming off.
TEST(MeasurementResume, SettingIsOnUnlessTurnedOff)
{
    TStringIniFile ini;
    EXPECT_TRUE(MeasurementResume::enabledIn(ini));
    ini.WriteString("Messung", "FortsetzenNachNeustart", "0");
    EXPECT_FALSE(MeasurementResume::enabledIn(ini));
    ini.WriteString("Messung", "FortsetzenNachNeustart", "1");
    EXPECT_TRUE(MeasurementResume::enabledIn(ini));
}

} // namespace

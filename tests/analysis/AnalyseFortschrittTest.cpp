// pegrix-analyse's terminal output: the progress line, how often it is rewritten, the summary, and
// silence when the output is not a terminal.

#include "analysis/AnalyseFortschritt.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace {

// Test double for the progress display: it collects each string the display writes, one list entry
// per write, and supplies a millisecond clock that the tests advance by hand.
struct Terminal
{
    QStringList bytesWritten;
    // The clock value handed to AnalysisProgress. Tests move it forward to allow or hold back the
    // next line.
    qint64 ms = 0;
    AnalysisProgress view(bool terminal)
    {
        // Both lambdas capture this, so the Terminal must outlive the AnalysisProgress it returns.
        return AnalysisProgress(
            terminal, [this](const QString& t) { bytesWritten << t; }, [this] { return ms; });
    }
};

// One hour of frames at 44100 Hz: 3600 * 44100 = 158,760,000.
constexpr qint64 kHour = 3600LL * 44100;

TEST(AnalysisProgress, LineShowsPercentRecordingTimeDoneAndSpeed)
{
    // Half an hour of a two-hour recording is 25 %. 1800 s of recording done in 30 s of work gives
    // 60 x real time.
    EXPECT_EQ(AnalysisProgress::textRow(kHour / 2, 2 * kHour, 30.0),
              QStringLiteral("pegrix-analyse:  25 %  0:30:00 of 2:00:00 done  60 x real time"));
    // With no time elapsed the speed is shown as "-". Without a rate argument, 44100 frames read
    // as 0:00:01.
    EXPECT_EQ(AnalysisProgress::textRow(0, 44100, 0.0),
              QStringLiteral("pegrix-analyse:   0 %  0:00:00 of 0:00:01 done  -"));
    // Times and speed at the recording's own rate.
    EXPECT_EQ(AnalysisProgress::textRow(48000LL * 90, 48000LL * 180, 0.09, 48000),
              QStringLiteral("pegrix-analyse:  50 %  0:01:30 of 0:03:00 done  1000 x real time"));
    // 96000 * 3600 frames at 96 kHz is one hour; 3600 s done in 1.8 s gives 2000 x.
    EXPECT_EQ(AnalysisProgress::textRow(96000LL * 3600, 96000LL * 3600, 1.8, 96000),
              QStringLiteral("pegrix-analyse: 100 %  1:00:00 of 1:00:00 done  2000 x real time"));
    // Only a count of 1 is singular; 0 takes the plural, as the second call shows.
    EXPECT_EQ(AnalysisProgress::summaryText(2, 181, 1),
              QStringLiteral("pegrix-analyse: 2 day files written, 181 minutes, 1 warning"));
    EXPECT_EQ(AnalysisProgress::summaryText(1, 1, 0),
              QStringLiteral("pegrix-analyse: 1 day file written, 1 minute, 0 warnings"));
}

TEST(AnalysisProgress, UpdatesAtMostFourTimesASecondAndAlwaysShowsTheEnd)
{
    Terminal t;
    AnalysisProgress a = t.view(true);
    for (int i = 1; i <= 100; ++i) { // a report every 20 ms for 2 s
        t.ms += 20;
        // The +1 keeps every report in this loop short of 100 %, so 100 % can only come from the
        // final call.
        a.notify(i * 441, 100 * 441 + 1);
    }
    // The clock was not advanced before this call, so it is written only because it reports the
    // end.
    a.notify(100 * 441 + 1, 100 * 441 + 1);
    // 2 s at one line per 250 ms, plus the first and the last.
    EXPECT_GE(t.bytesWritten.size(), 8);
    // 2000 ms at one line per 250 ms is 8 lines; the first and the last raise the most to 10.
    EXPECT_LE(t.bytesWritten.size(), 10);
    for (const QString& l : t.bytesWritten)
        EXPECT_TRUE(l.startsWith(QLatin1Char('\r'))) << "rewritten in place";
    EXPECT_TRUE(t.bytesWritten.last().contains(QStringLiteral("100 %")));
    a.printSummary(1, 2, 0);
    // The summary first ends the progress line with its own "\n" write.
    EXPECT_EQ(t.bytesWritten.mid(t.bytesWritten.size() - 2),
              (QStringList{QStringLiteral("\n"),
                           QStringLiteral("pegrix-analyse: 1 day file written, 2 minutes, 0 warnings\n")}));
}

TEST(AnalysisProgress, ShorterLineBlanksWhatTheLongerOneLeft)
{
    Terminal t;
    AnalysisProgress a = t.view(true);
    t.ms = 10000;
    a.notify(kHour, 2 * kHour); // fast: "... x real time"
    // The clock stays at 10000, so only the end exception lets the second call write.
    t.ms = 10000;
    a.notify(2 * kHour, 2 * kHour);
    ASSERT_EQ(t.bytesWritten.size(), 2);
    // After the "\r" the new line must cover every character of the old one, padding with blanks
    // where it is shorter.
    EXPECT_GE(t.bytesWritten[1].size(), t.bytesWritten[0].size());
}

TEST(AnalysisProgress, NothingWhenNotATerminal)
{
    Terminal t;
    AnalysisProgress a = t.view(false);
    for (int i = 0; i < 10; ++i) {
        // The steps of 1000 ms would pass the throttle on a terminal, so the empty list comes from
        // the non-terminal mode alone.
        t.ms += 1000;
        a.notify(i, 10);
    }
    a.endProgressLine();
    a.printSummary(1, 1, 1);
    EXPECT_TRUE(t.bytesWritten.isEmpty());
}

} // namespace

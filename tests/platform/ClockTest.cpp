#include "platform/Clock.h"

#include <gtest/gtest.h>

#include <QDateTime>

TEST(Clock, SystemClockIsTheDefaultAndFollowsLocalTime)
{
    const TDateTime before = QDateTimeToDateTime(QDateTime::currentDateTime());
    const TDateTime now = Now();
    const TDateTime after = QDateTimeToDateTime(QDateTime::currentDateTime());
    EXPECT_GE(now, before);
    EXPECT_LE(now, after);
}

TEST(Clock, ManualClockMovesOnlyWhenTold)
{
    ManualClock clock(EncodeDateTime(2026, 12, 13, 23, 59, 59, 900));
    ScopedClock guard(clock);
    EXPECT_EQ(Now(), EncodeDateTime(2026, 12, 13, 23, 59, 59, 900));
    EXPECT_EQ(Now(), EncodeDateTime(2026, 12, 13, 23, 59, 59, 900));
    clock.advanceMs(100);
    EXPECT_EQ(Now(), EncodeDate(2026, 12, 14));
    // 864000 steps of 100 ms are exactly one day later, without drift.
    for (int i = 0; i < 864000; ++i)
        clock.advanceMs(100);
    EXPECT_EQ(Now(), EncodeDate(2026, 12, 15));
    clock.set(EncodeTime(10, 30, 0, 0));
    EXPECT_EQ(Now(), EncodeTime(10, 30, 0, 0));
}

TEST(Clock, ScopedClockRestoresTheSystemClock)
{
    {
        ManualClock clock(EncodeDate(1999, 1, 1));
        ScopedClock guard(clock);
        EXPECT_EQ(Now(), EncodeDate(1999, 1, 1));
    }
    EXPECT_GT(Now(), EncodeDate(2020, 1, 1));
}

#include "platform/Clock.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <ctime>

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

// Local time from UTC milliseconds in a zone that shifts its offset twice a year: every moment around both
// shifts reads as the operating system reads it, also when moments of both sides are asked for in turn
// (the offset is kept per minute, never across one).
TEST(Clock, LocalTimeFromUtcFollowsTheZoneAcrossItsShifts)
{
    const QByteArray before = qgetenv("TZ");
    const bool hadZone = qEnvironmentVariableIsSet("TZ");
    qputenv("TZ", "Europe/Berlin");
    tzset();
    const auto utc = [](int y, int mo, int d, int h, int mi, int s, int ms) {
        return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC).toMSecsSinceEpoch();
    };
    struct Case
    {
        qint64 utcMs;
        TDateTime local;
    };
    const Case cases[] = {
        // Spring: 01:00 UTC is 02:00 CET, which becomes 03:00 CEST.
        {utc(2026, 3, 29, 0, 59, 59, 999), EncodeDateTime(2026, 3, 29, 1, 59, 59, 999)},
        {utc(2026, 3, 29, 1, 0, 0, 0), EncodeDateTime(2026, 3, 29, 3, 0, 0, 0)},
        {utc(2026, 3, 29, 0, 59, 0, 0), EncodeDateTime(2026, 3, 29, 1, 59, 0, 0)},
        // Autumn: 01:00 UTC is 03:00 CEST, which becomes 02:00 CET; 02:30 is there twice.
        {utc(2026, 10, 25, 0, 30, 0, 0), EncodeDateTime(2026, 10, 25, 2, 30, 0, 0)},
        {utc(2026, 10, 25, 1, 30, 0, 0), EncodeDateTime(2026, 10, 25, 2, 30, 0, 0)},
        {utc(2026, 10, 25, 0, 59, 59, 500), EncodeDateTime(2026, 10, 25, 2, 59, 59, 500)},
        {utc(2026, 10, 25, 1, 0, 0, 0), EncodeDateTime(2026, 10, 25, 2, 0, 0, 0)},
        // Winter and summer, and back to a minute asked for before.
        {utc(2026, 12, 13, 23, 59, 59, 999), EncodeDateTime(2026, 12, 14, 0, 59, 59, 999)},
        {utc(2026, 7, 1, 12, 0, 0, 1), EncodeDateTime(2026, 7, 1, 14, 0, 0, 1)},
        {utc(2026, 3, 29, 1, 0, 59, 999), EncodeDateTime(2026, 3, 29, 3, 0, 59, 999)},
    };
    LocalTimeFromUtc local;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.utcMs);
        EXPECT_EQ(DateTimeToLinearMs(local(c.utcMs)), DateTimeToLinearMs(c.local));
        // As Qt reads the same moment in the zone.
        EXPECT_EQ(local(c.utcMs), QDateTimeToDateTime(QDateTime::fromMSecsSinceEpoch(c.utcMs)));
    }
    if (hadZone)
        qputenv("TZ", before);
    else
        qunsetenv("TZ");
    tzset();
}

/*
 * Checks the day-number date and time encoding. It covers fixed calendar values, rejected input,
 * exhaustive and random round trips, floating-point boundaries, weekday numbering, days before day
 * 0, millisecond arithmetic and conversion to and from QDateTime. A TDateTime is a double: its
 * whole part counts days from day 0 and its fraction is the share of the day elapsed. Most tests
 * encode civil fields, decode them back through the local decode helper and compare field by
 * field. The zone test sets TZ through ScopedEnv and calls tzset so the C library rereads the zone
 * before any conversion runs.
 */
#include "platform/DateTime.h"
#include "common/ScopedEnv.h"

#include <ctime>

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

// Holds the civil fields in the order DecodeDateTime writes them, so a decoded value can be
// checked field by field.
struct Civil
{
    int y, mo, d, h, mi, s, ms;
};

// Turns the out-parameter form of DecodeDateTime into a returned value; Civil{} zero-fills it so
// no field is left unset.
Civil decode(TDateTime t)
{
    Civil c{};
    DecodeDateTime(t, c.y, c.mo, c.d, c.h, c.mi, c.s, c.ms);
    return c;
}

} // namespace

TEST(DateTime, KnownDaysMatchTheStoredCalendar)
{
    // Whole numbers count days from day 0. 1 January 1900 is day 2, and 1 March 1900 is day 61 = 2
    // + 31 + 28, which holds only if no 29 February is counted that year.
    EXPECT_EQ(EncodeDate(1899, 12, 30), 0.0);
    EXPECT_EQ(EncodeDate(1900, 1, 1), 2.0);
    EXPECT_EQ(EncodeDate(1900, 3, 1), 61.0); // 1900 is no leap year
    EXPECT_EQ(EncodeDate(2000, 1, 1), 36526.0);
    EXPECT_EQ(EncodeDate(2026, 12, 13), 46369.0);
    EXPECT_EQ(EncodeDate(2100, 12, 31), 73415.0);
    // The fraction is the share of a day: 12 h / 24 h = 0.5 and 6 / 24 = 0.25, both exact in
    // binary.
    EXPECT_EQ(EncodeTime(12, 0, 0, 0), 0.5);
    EXPECT_EQ(EncodeTime(6, 0, 0, 0), 0.25);
}

TEST(DateTime, InvalidDatesAndTimesAreRejected)
{
    TDateTime t = 42.0;
    // Leap-year rule: 2023 is not divisible by 4, and 1900 is divisible by 100 but not by 400.
    // 2000 is divisible by 400 and is accepted.
    EXPECT_FALSE(TryEncodeDate(2023, 2, 29, t));
    EXPECT_FALSE(TryEncodeDate(1900, 2, 29, t));
    EXPECT_TRUE(TryEncodeDate(2000, 2, 29, t));
    EXPECT_FALSE(TryEncodeDate(2024, 13, 1, t));
    EXPECT_FALSE(TryEncodeDate(2024, 4, 31, t));
    // Year 0 is outside the accepted range.
    EXPECT_FALSE(TryEncodeDate(0, 1, 1, t));
    // Reset because the valid leap day above overwrote t. Every call after this fails, so t still
    // being 42 shows that a rejected time leaves the output untouched.
    t = 42.0;
    EXPECT_FALSE(TryEncodeTime(24, 0, 0, 0, t));
    EXPECT_FALSE(TryEncodeTime(0, 60, 0, 0, t));
    EXPECT_FALSE(TryEncodeTime(0, 0, 60, 0, t));
    EXPECT_FALSE(TryEncodeTime(0, 0, 0, 1000, t));
    EXPECT_FALSE(TryEncodeTime(-1, 0, 0, 0, t));
    EXPECT_EQ(t, 42.0);
}

TEST(DateTime, RandomMillisecondsRoundTripExactlyFrom1900To2100)
{
    // A fixed seed gives the same 200000 samples on every run, so a failure printed with its ms
    // value can be reproduced.
    std::mt19937_64 rng(20231213);
    // The range is in linear milliseconds: day number times 86400000, up to 86399999, the last
    // millisecond of the last day.
    const int64_t first = int64_t(EncodeDate(1900, 1, 1)) * 86400000LL;
    const int64_t last = int64_t(EncodeDate(2100, 12, 31)) * 86400000LL + 86399999LL;
    std::uniform_int_distribution<int64_t> dist(first, last);
    for (int i = 0; i < 200000; ++i) {
        const int64_t ms = dist(rng);
        // Integer division gives reference fields that do not depend on the code under test, apart
        // from DecodeDate for the calendar part. For example, ms = 2 * 86400000 + 3723004 gives
        // day 2 at 1 h, 2 min, 3 s, 4 ms.
        const int64_t day = ms / 86400000LL;
        int msOfDay = int(ms % 86400000LL);
        int y, mo, d;
        DecodeDate(double(day), y, mo, d);
        const int h = msOfDay / 3600000, mi = msOfDay / 60000 % 60, s = msOfDay / 1000 % 60, z = msOfDay % 1000;
        // Both the single-division form and the sum of date and time must come back exactly.
        const TDateTime joined = EncodeDateTime(y, mo, d, h, mi, s, z);
        const TDateTime summed = EncodeDate(y, mo, d) + EncodeTime(h, mi, s, z);
        for (TDateTime t : {joined, summed}) {
            const Civil c = decode(t);
            ASSERT_EQ(c.y, y);
            ASSERT_EQ(c.mo, mo);
            ASSERT_EQ(c.d, d);
            ASSERT_EQ(c.h, h) << "ms " << ms;
            ASSERT_EQ(c.mi, mi) << "ms " << ms;
            ASSERT_EQ(c.s, s) << "ms " << ms;
            ASSERT_EQ(c.ms, z) << "ms " << ms;
            // DateTimeToLinearMs must invert the split exactly for both forms.
            ASSERT_EQ(DateTimeToLinearMs(t), ms);
        }
        // ASSERT_EQ compares doubles exactly, so LinearMsToDateTime must yield the very double
        // EncodeDateTime gives, not just a nearby one.
        ASSERT_EQ(LinearMsToDateTime(ms), joined);
    }
}

TEST(DateTime, EveryDayOf1900To2100RoundTripsAtItsBoundaries)
{
    const int first = int(EncodeDate(1900, 1, 1));
    const int last = int(EncodeDate(2100, 12, 31));
    // prev starts on the day before the first day, so the first iteration passes the
    // consecutive-day check.
    int prevY = 1899, prevMo = 12, prevD = 31;
    for (int day = first; day <= last; ++day) {
        int y, mo, d;
        DecodeDate(day, y, mo, d);
        // consecutive calendar days
        const bool nextDay = (y == prevY && mo == prevMo && d == prevD + 1) || (y == prevY && mo == prevMo + 1 && d == 1)
                             || (y == prevY + 1 && mo == 1 && d == 1);
        ASSERT_TRUE(nextDay) << y << "-" << mo << "-" << d;
        ASSERT_EQ(EncodeDate(y, mo, d), double(day));
        // Offsets sit on each side of every unit boundary: 0/1, 999/1000 around the second,
        // 59999/60000 around the minute and 3599999/3600000 around the hour. They also include
        // noon and the last second and millisecond of the day.
        for (int msOfDay : {0, 1, 999, 1000, 59999, 60000, 3599999, 3600000, 43200000, 86399000, 86399999}) {
            // The time is built by division, as callers write it, so the fraction is only the
            // nearest double. DayNumber and TimeOfDayMs must still recover day and msOfDay exactly
            // from it.
            const TDateTime t = double(day) + msOfDay / MSecsPerDay;
            ASSERT_EQ(DayNumber(t), day);
            ASSERT_EQ(TimeOfDayMs(t), msOfDay) << "day " << day;
        }
        prevY = y;
        prevMo = mo;
        prevD = d;
    }
}

TEST(DateTime, ExactBoundaryNeverDecodesOneUnitShort)
{
    // 10:30 is 37800 s of 86400 s, that is 0.4375, exact in binary. nextafter therefore steps to
    // the neighbouring doubles on either side of a true boundary.
    const TDateTime exact = EncodeTime(10, 30, 0, 0);
    // The same instant a few representable doubles either side, as sums and products produce it.
    TDateTime below = exact, above = exact;
    // Eight steps each way. A decoder that cut off the slightly low values would read 10:29:59.999
    // instead of 10:30:00.000.
    for (int i = 0; i < 8; ++i) {
        below = std::nextafter(below, 0.0);
        above = std::nextafter(above, 1.0);
        for (TDateTime t : {below, above}) {
            const Civil c = decode(t);
            EXPECT_EQ(c.h, 10);
            EXPECT_EQ(c.mi, 30);
            EXPECT_EQ(c.s, 0);
            EXPECT_EQ(c.ms, 0);
        }
    }
    // The same time reached by other arithmetic, as callers write it.
    const TDateTime day = EncodeDate(2026, 12, 13);
    // These are six spellings of the same instant: seconds times OneSecond, hours over 24, minutes
    // over 1440, milliseconds times OneMillisecond, IncMilliSecond and the exact fraction. Each
    // may land a few doubles off, yet each must decode to the 13th at 10:30:00.000.
    for (TDateTime t2 : {day + 37800 * OneSecond, day + 10.5 / 24.0, day + 630.0 / 1440.0, day + 37800000 * OneMillisecond,
                         IncMilliSecond(day, 37800000), day + 0.4375}) {
        const Civil c = decode(t2);
        EXPECT_EQ(c.d, 13);
        EXPECT_EQ(c.h, 10);
        EXPECT_EQ(c.mi, 30);
        EXPECT_EQ(c.s, 0);
        EXPECT_EQ(c.ms, 0);
    }
}

TEST(DateTime, LastMillisecondRoundsIntoNextDay)
{
    // 23:59:59.9996 is nearer to midnight of the next day than to .999
    const TDateTime t = EncodeDate(2024, 12, 31) + (86400000.0 - 0.4) / MSecsPerDay;
    // Rounding 86399999.6 ms to the nearest millisecond gives 86400000, and that carry must roll
    // the day, the month and the year over together.
    const Civil c = decode(t);
    EXPECT_EQ(c.y, 2025);
    EXPECT_EQ(c.mo, 1);
    EXPECT_EQ(c.d, 1);
    EXPECT_EQ(c.h, 0);
    EXPECT_EQ(c.ms, 0);
    // DateOf must round the same way; otherwise it would return the last day of the old year while
    // the decode shows the new one.
    EXPECT_EQ(DateOf(t), EncodeDate(2025, 1, 1));
}

TEST(DateTime, DayOfWeekCountsFromSundayAndFromMonday)
{
    const TDateTime sunday = EncodeDate(2026, 12, 13);
    // DayOfWeek counts 1 = Sunday to 7 = Saturday, and DayOfTheWeek counts 1 = Monday to 7 =
    // Sunday. The time part (1.75 is one day and 18 hours) does not shift the weekday.
    EXPECT_EQ(DayOfWeek(sunday), 1);
    EXPECT_EQ(DayOfTheWeek(sunday), 7);
    EXPECT_EQ(DayOfWeek(sunday + 1.75), 2); // Monday evening
    EXPECT_EQ(DayOfTheWeek(sunday + 1.75), 1);
    EXPECT_EQ(DayOfWeek(EncodeDate(1899, 12, 30)), 7); // a Saturday
    EXPECT_EQ(DayOfWeek(EncodeDate(1900, 1, 1)), 2);   // a Monday
}

TEST(DateTime, DatesBeforeTheEpochKeepThePositiveTimeFraction)
{
    const TDateTime t = EncodeDateTime(1899, 12, 29, 6, 0, 0, 0);
    // The sign belongs to the day only. −1.25 means day −1 at a quarter day, where a plain linear
    // reading would put that instant at −0.75.
    EXPECT_DOUBLE_EQ(t, -1.25);
    const Civil c = decode(t);
    EXPECT_EQ(c.y, 1899);
    EXPECT_EQ(c.mo, 12);
    EXPECT_EQ(c.d, 29);
    EXPECT_EQ(c.h, 6);
    // From 06:00 to the next midnight are 18 hours. The distance comes from civil time, not from
    // the raw difference of 1.25.
    EXPECT_EQ(MilliSecondsBetween(t, EncodeDate(1899, 12, 30)), 18 * 3600000LL);
    EXPECT_EQ(IncMilliSecond(t, 18 * 3600000LL), 0.0);
}

TEST(DateTime, MillisecondArithmeticIsExact)
{
    const TDateTime a = EncodeDateTime(2026, 3, 29, 1, 59, 59, 999);
    // One millisecond after 01:59:59.999 rolls seconds, minutes and the hour. These values carry
    // no zone, so a clock change on that day plays no part.
    const TDateTime b = IncMilliSecond(a, 1);
    EXPECT_EQ(b, EncodeDateTime(2026, 3, 29, 2, 0, 0, 0));
    EXPECT_EQ(MilliSecondsBetween(a, b), 1);
    // MilliSecondsBetween does not depend on argument order: swapped arguments still give 1.
    EXPECT_EQ(MilliSecondsBetween(b, a), 1);
    // Going back a full day of milliseconds keeps the time of day unchanged.
    EXPECT_EQ(IncMilliSecond(b, -86400000LL), EncodeDateTime(2026, 3, 28, 2, 0, 0, 0));
    EXPECT_EQ(TimeOf(b), EncodeTime(2, 0, 0, 0));
}

TEST(DateTime, QDateTimeConversionKeepsWallClockTime)
{
    const TDateTime t = EncodeDateTime(2026, 7, 1, 23, 45, 12, 345);
    // The QDateTime carries the same wall-clock fields, with no zone shift in either direction.
    const QDateTime q = DateTimeToQDateTime(t);
    EXPECT_EQ(q.date(), QDate(2026, 7, 1));
    EXPECT_EQ(q.time(), QTime(23, 45, 12, 345));
    EXPECT_EQ(QDateTimeToDateTime(q), t);
    // A default, invalid QDateTime converts to 0.0, day 0 at midnight.
    EXPECT_EQ(QDateTimeToDateTime(QDateTime()), 0.0);
}

TEST(DateTime, AWallClockTimeTheClockSkipsConvertsToAValidTime)
{
    ScopedEnv tz("TZ", "Europe/Berlin");
    tzset();
    // 29 March 2026: the clocks go from 02:00 straight to 03:00.
    const QDateTime gap = DateTimeToQDateTime(EncodeDateTime(2026, 3, 29, 2, 30, 15, 0));
    EXPECT_TRUE(gap.isValid());
    EXPECT_EQ(gap.date(), QDate(2026, 3, 29));
    // 02:30:15 does not exist in that zone. It is moved forward by the one-hour gap to 03:30:15,
    // and the RFC 2822 text shows the +0200 offset of the later side.
    EXPECT_EQ(gap.time(), QTime(3, 30, 15));
    EXPECT_EQ(gap.toString(Qt::RFC2822Date), QStringLiteral("29 Mar 2026 03:30:15 +0200"));
    // Around the gap nothing moves.
    for (const QTime t : {QTime(1, 59, 59, 999), QTime(3, 0), QTime(12, 0)}) {
        // Outside the gap the round trip back to TDateTime must return the same value.
        const TDateTime v = EncodeDateTime(2026, 3, 29, t.hour(), t.minute(), t.second(), t.msec());
        const QDateTime q = DateTimeToQDateTime(v);
        EXPECT_TRUE(q.isValid()) << t.toString().toStdString();
        EXPECT_EQ(q.time(), t);
        EXPECT_EQ(QDateTimeToDateTime(q), v);
    }
}

#include "platform/DateTime.h"

#include <QtGlobal>
#include <algorithm>
#include <cmath>

namespace {

constexpr int64_t kMsPerDay = 86400000;

// Days from 1970-01-01 for a proleptic Gregorian date (Howard Hinnant's civil-date algorithm).
int64_t daysFromCivil(int64_t y, int m, int d)
{
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void civilFromDays(int64_t z, int& year, int& month, int& day)
{
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    day = int(doy - (153 * mp + 2) / 5 + 1);
    month = int(mp < 10 ? mp + 3 : mp - 9);
    year = int(yoe + era * 400 + (month <= 2));
}

// Day 0 of TDateTime, 1899-12-30, counted from 1970-01-01.
const int64_t kEpochOffset = daysFromCivil(1899, 12, 30);

bool isLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int daysInMonth(int y, int m)
{
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && isLeap(y) ? 29 : days[m - 1];
}

// A TDateTime split into its whole day (signed) and the milliseconds of the day (0..86399999), after
// rounding to the nearest millisecond. Days before 1899-12-30 keep the time as a positive fraction
// behind the negative day number (-1.25 is 1899-12-29 06:00), as the stored values do.
struct DayAndMs
{
    int64_t day;
    int ms;
};

DayAndMs split(TDateTime t)
{
    if (!std::isfinite(t))
        return {0, 0};
    const double a = std::fabs(t);
    // Far outside any calendar we handle; clamp instead of overflowing the integer conversion.
    const double total = std::round(std::min(a, 3.0e6) * MSecsPerDay);
    const int64_t m = int64_t(total);
    int64_t day = m / kMsPerDay;
    const int ms = int(m % kMsPerDay);
    if (t < 0)
        day = -day;
    return {day, ms};
}

TDateTime join(int64_t day, int ms)
{
    if (day >= 0)
        return double(day * kMsPerDay + ms) / MSecsPerDay;
    return -(double(-day * kMsPerDay + ms) / MSecsPerDay);
}

// Milliseconds on a continuous scale (0 = 1899-12-30 00:00), free of the negative-day convention.
int64_t linearMs(TDateTime t)
{
    const DayAndMs s = split(t);
    return s.day * kMsPerDay + s.ms;
}

TDateTime fromLinearMs(int64_t linear)
{
    int64_t day = linear / kMsPerDay;
    int64_t ms = linear % kMsPerDay;
    if (ms < 0) {
        ms += kMsPerDay;
        --day;
    }
    return join(day, int(ms));
}

} // namespace

bool TryEncodeDate(int year, int month, int day, TDateTime& out)
{
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month))
        return false;
    out = double(daysFromCivil(year, month, day) - kEpochOffset);
    return true;
}

bool TryEncodeTime(int hour, int minute, int second, int ms, TDateTime& out)
{
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || ms < 0 || ms > 999)
        return false;
    out = double(((int64_t(hour) * 60 + minute) * 60 + second) * 1000 + ms) / MSecsPerDay;
    return true;
}

TDateTime EncodeDate(int year, int month, int day)
{
    TDateTime t = 0;
    const bool ok = TryEncodeDate(year, month, day, t);
    Q_ASSERT_X(ok, "EncodeDate", "invalid date");
    return ok ? t : 0.0;
}

TDateTime EncodeTime(int hour, int minute, int second, int ms)
{
    TDateTime t = 0;
    const bool ok = TryEncodeTime(hour, minute, second, ms, t);
    Q_ASSERT_X(ok, "EncodeTime", "invalid time");
    return ok ? t : 0.0;
}

TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int ms)
{
    TDateTime d = 0, t = 0;
    const bool ok = TryEncodeDate(year, month, day, d) && TryEncodeTime(hour, minute, second, ms, t);
    Q_ASSERT_X(ok, "EncodeDateTime", "invalid date or time");
    if (!ok)
        return 0.0;
    // One division from whole milliseconds, so decoding gives back exactly what was encoded.
    return join(int64_t(d), ((hour * 60 + minute) * 60 + second) * 1000 + ms);
}

void DecodeDate(TDateTime t, int& year, int& month, int& day)
{
    civilFromDays(split(t).day + kEpochOffset, year, month, day);
}

void DecodeTime(TDateTime t, int& hour, int& minute, int& second, int& ms)
{
    int v = split(t).ms;
    ms = v % 1000;
    v /= 1000;
    second = v % 60;
    v /= 60;
    minute = v % 60;
    hour = v / 60;
}

void DecodeDateTime(TDateTime t, int& year, int& month, int& day, int& hour, int& minute, int& second, int& ms)
{
    DecodeDate(t, year, month, day);
    DecodeTime(t, hour, minute, second, ms);
}

int TimeOfDayMs(TDateTime t) { return split(t).ms; }

int64_t DayNumber(TDateTime t) { return split(t).day; }

TDateTime DateOf(TDateTime t) { return double(split(t).day); }

TDateTime TimeOf(TDateTime t) { return double(split(t).ms) / MSecsPerDay; }

int DayOfWeek(TDateTime t)
{
    // 1899-12-30 was a Saturday.
    int64_t dow = (split(t).day + 6) % 7; // 0 = Sunday
    if (dow < 0)
        dow += 7;
    return int(dow) + 1;
}

int DayOfTheWeek(TDateTime t)
{
    const int d = DayOfWeek(t); // 1 = Sunday
    return d == 1 ? 7 : d - 1;
}

int64_t MilliSecondsBetween(TDateTime a, TDateTime b)
{
    const int64_t d = linearMs(a) - linearMs(b);
    return d < 0 ? -d : d;
}

TDateTime IncMilliSecond(TDateTime t, int64_t ms) { return fromLinearMs(linearMs(t) + ms); }

QDateTime DateTimeToQDateTime(TDateTime t)
{
    int y, mo, d, h, mi, s, ms;
    DecodeDateTime(t, y, mo, d, h, mi, s, ms);
    const QDate date(y, mo, d);
    const QTime time(h, mi, s, ms);
    QDateTime local(date, time);
    if (local.isValid() || !date.isValid())
        return local;
    // A wall-clock time the local clock skips (02:30 on the night the clocks go forward): read it with the
    // offset in force the day before, as a clock that has not yet been put forward shows it (03:30 then).
    const int offsetBefore = QDateTime(date.addDays(-1), time).offsetFromUtc();
    const QDateTime shifted = QDateTime(date, time, Qt::OffsetFromUTC, offsetBefore).toLocalTime();
    return shifted.isValid() ? shifted : QDateTime(date, time, Qt::UTC);
}

TDateTime QDateTimeToDateTime(const QDateTime& dt)
{
    if (!dt.isValid())
        return 0.0;
    const QDate d = dt.date();
    const QTime tm = dt.time();
    const int64_t day = daysFromCivil(d.year(), d.month(), d.day()) - kEpochOffset;
    return join(day, tm.msecsSinceStartOfDay());
}

int64_t DateTimeToLinearMs(TDateTime t) { return linearMs(t); }
TDateTime LinearMsToDateTime(int64_t ms) { return fromLinearMs(ms); }

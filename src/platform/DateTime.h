#pragma once
// Calendar arithmetic for TDateTime: a double counting days since 1899-12-30 00:00, the form in which
// times are stored in records, files and documents. All conversions live here.
//
// Decoding rounds to the nearest millisecond first, so a time that sits on an exact boundary
// (10:30:00.000 held as 0.4375000000000001 or 0.43749999999999994) always decodes to that boundary,
// never to 10:29:59.999.

#include <QDateTime>
#include <cstdint>

using TDateTime = double;

constexpr double MSecsPerDay = 86400000.0;
constexpr double SecsPerDay = 86400.0;
constexpr double OneSecond = 1.0 / SecsPerDay;
constexpr double OneMillisecond = 1.0 / MSecsPerDay;

// Year 1..9999, month 1..12, valid day. Returns false on an invalid date and leaves `out` untouched.
bool TryEncodeDate(int year, int month, int day, TDateTime& out);
// Hour 0..23, minute 0..59, second 0..59, ms 0..999. Returns false on invalid input.
bool TryEncodeTime(int hour, int minute, int second, int ms, TDateTime& out);
// As above; an invalid argument gives 0 and a debug assertion.
TDateTime EncodeDate(int year, int month, int day);
TDateTime EncodeTime(int hour, int minute, int second, int ms);
TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int ms);

// Decoding rounds t to whole milliseconds (half away from zero) before splitting.
void DecodeDate(TDateTime t, int& year, int& month, int& day);
void DecodeTime(TDateTime t, int& hour, int& minute, int& second, int& ms);
void DecodeDateTime(TDateTime t, int& year, int& month, int& day, int& hour, int& minute, int& second, int& ms);

// Milliseconds since midnight of the time of day of t, after rounding to whole milliseconds (0..86399999).
int TimeOfDayMs(TDateTime t);
// Whole day number of t after rounding to whole milliseconds (the date part).
int64_t DayNumber(TDateTime t);

TDateTime DateOf(TDateTime t); // midnight of t's day
TDateTime TimeOf(TDateTime t); // fraction of the day, rounded to whole milliseconds
// 1 = Sunday … 7 = Saturday.
int DayOfWeek(TDateTime t);
// 1 = Monday … 7 = Sunday.
int DayOfTheWeek(TDateTime t);

// Milliseconds between two times, rounded; never negative (the order of a and b does not matter).
int64_t MilliSecondsBetween(TDateTime a, TDateTime b);
TDateTime IncMilliSecond(TDateTime t, int64_t ms);

// Milliseconds on a continuous scale (0 = 1899-12-30 00:00, negative before), after rounding t to whole
// milliseconds; and back. Days before 1899-12-30 are encoded as the stored values do it: the negative day
// number minus the fraction of the day (-1.25 is 1899-12-29 06:00).
int64_t DateTimeToLinearMs(TDateTime t);
TDateTime LinearMsToDateTime(int64_t ms);

// Local wall-clock time without a time zone, as the files store it. A time the local clock skips when it
// goes forward is always given as a valid time: moved on by the skipped span (02:30 becomes 03:30).
QDateTime DateTimeToQDateTime(TDateTime t);
TDateTime QDateTimeToDateTime(const QDateTime& dt);

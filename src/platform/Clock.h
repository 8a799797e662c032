#pragma once
// The one source of "now". The program uses the system clock; tests and replays install a
// ManualClock and move it tick by tick. Clock::current() may be read from any thread; installing a
// clock is done once at start or by a test before the code under test runs.

#include "platform/DateTime.h"

#include <atomic>
#include <cstdint>
#include <limits>

class Clock
{
public:
    virtual ~Clock() = default;
    virtual TDateTime now() const = 0;

    static Clock& current();
    // Installs `clock` (nullptr: back to the system clock). The caller keeps ownership.
    static void setCurrent(Clock* clock);
};

// Local time of a moment given in milliseconds since 1970-01-01 UTC: the UTC time plus the zone's
// offset. The offset is looked up once per minute of UTC (zones change it on whole minutes) and kept,
// since looking it up costs far more than reading the time, and a cycle reads the time several times. A
// zone set anew takes effect from the next minute on. Thread-safe.
class LocalTimeFromUtc
{
public:
    TDateTime operator()(int64_t utcMs);

private:
    // The minute in the upper half, the offset in seconds in the lower: one word, read and written whole.
    std::atomic<int64_t> m_word{std::numeric_limits<int64_t>::min()};
};

// Local time of the operating system, to the millisecond.
class SystemClock : public Clock
{
public:
    TDateTime now() const override;
};

// A clock that only moves when told to. Thread-safe.
class ManualClock : public Clock
{
public:
    explicit ManualClock(TDateTime start = 0.0) { set(start); }
    TDateTime now() const override;
    void set(TDateTime t);
    // Moves forward by whole milliseconds, free of rounding drift (the time is kept in ms internally).
    void advanceMs(int64_t ms);

private:
    std::atomic<int64_t> m_ms{0}; // milliseconds since 1899-12-30 00:00
};

// Installs a clock for the lifetime of the guard (tests).
class ScopedClock
{
public:
    explicit ScopedClock(Clock& c) { Clock::setCurrent(&c); }
    ~ScopedClock() { Clock::setCurrent(nullptr); }
    ScopedClock(const ScopedClock&) = delete;
    ScopedClock& operator=(const ScopedClock&) = delete;
};

// Shorthand for Clock::current().now().
TDateTime Now();

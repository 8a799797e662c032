/*
 * Returns the installed clock or the system one, and turns milliseconds since 1970 UTC into a
 * local TDateTime with the zone offset cached per minute.
 */
#include "platform/Clock.h"

#include <QDateTime>
#include <limits>

namespace {
SystemClock& systemClock()
{
    static SystemClock clock;
    return clock;
}
std::atomic<Clock*> g_current{nullptr};
} // namespace

Clock& Clock::current()
{
    Clock* c = g_current.load(std::memory_order_acquire);
    return c ? *c : systemClock();
}

void Clock::setCurrent(Clock* clock) { g_current.store(clock, std::memory_order_release); }

TDateTime LocalTimeFromUtc::operator()(int64_t utcMs)
{
    constexpr qint64 kMsPerMinute = 60000;
    constexpr qint64 kUnixEpochDays = 25569; // 1970-01-01 counted from 1899-12-30
    // Floor division: -1 ms is minute -1, not 0, so the cached minute is also right before 1970.
    const qint64 minute = utcMs >= 0 ? utcMs / kMsPerMinute : -((-utcMs + kMsPerMinute - 1) / kMsPerMinute);
    qint64 word = m_word.load(std::memory_order_relaxed);
    if ((word >> 32) != minute) {
        const int offset = QDateTime::fromMSecsSinceEpoch(minute * kMsPerMinute).offsetFromUtc();
        // Minute and offset share one word, so a reader never pairs a new minute with an old
        // offset.
        word = (minute << 32) | qint64(quint32(offset));
        m_word.store(word, std::memory_order_relaxed);
    }
    // Sign extension keeps offsets west of UTC negative.
    const qint64 offsetMs = qint64(qint32(quint32(word & 0xFFFFFFFF))) * 1000;
    // Shifts the result from the 1970 origin to the origin LinearMsToDateTime counts from.
    return LinearMsToDateTime(utcMs + offsetMs + kUnixEpochDays * 86400000);
}

TDateTime SystemClock::now() const
{
    // The only place that asks the operating system for the time.
    static LocalTimeFromUtc local;
    return local(QDateTime::currentMSecsSinceEpoch());
}

TDateTime ManualClock::now() const { return LinearMsToDateTime(m_ms.load(std::memory_order_acquire)); }

void ManualClock::set(TDateTime t) { m_ms.store(DateTimeToLinearMs(t), std::memory_order_release); }

void ManualClock::advanceMs(int64_t ms) { m_ms.fetch_add(ms, std::memory_order_acq_rel); }

TDateTime Now() { return Clock::current().now(); }

#include "platform/Clock.h"

#include <QDateTime>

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

TDateTime SystemClock::now() const
{
    // The only place that asks the operating system for the time.
    return QDateTimeToDateTime(QDateTime::currentDateTime());
}

TDateTime ManualClock::now() const { return LinearMsToDateTime(m_ms.load(std::memory_order_acquire)); }

void ManualClock::set(TDateTime t) { m_ms.store(DateTimeToLinearMs(t), std::memory_order_release); }

void ManualClock::advanceMs(int64_t ms) { m_ms.fetch_add(ms, std::memory_order_acq_rel); }

TDateTime Now() { return Clock::current().now(); }

#pragma once
// The interfaces window's 100 ms cycle as a service of the session: it owns the limiter cycle (and is
// where the other outputs join it), runs it after every engine cycle of a measuring instance - after the
// documents were rewritten, before the windows refresh and the server sends, so "Lim" always goes out
// with the values it was computed from - and outlives the windows that bind to it.
//
// Main thread only.

#include "outputs/LimiterCycle.h"
#include "session/MeasuringSession.h"

struct TValueDocuments;

class InterfacesCycle : public CycleHook
{
public:
    explicit InterfacesCycle(TValueDocuments& documents);

    LimiterCycle& limiter() { return m_limiter; }

    // One step of the cycle: the limiter's steps 3, 4, 6 and 9.
    void tick() { m_limiter.tick(); }
    void afterCycle() override { tick(); }

private:
    LimiterCycle m_limiter;
};

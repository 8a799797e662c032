#pragma once
// Drives the level engine tick by tick: a manual clock, values handed in directly instead of a sound
// card, the documents and a day record of its own.

#include "core/KX6Engine.h"
#include "core/MwTag.h"
#include "core/ValueDocuments.h"
#include "platform/Clock.h"
#include "platform/DateTime.h"

#include <gtest/gtest.h>

#include <cmath>

// A clock that returns exactly the double it was given (no rounding to milliseconds), to check that
// the engine itself decodes boundary times correctly.
class RawClock : public Clock
{
public:
    TDateTime t = 0.0;
    TDateTime now() const override { return t; }
};

class EngineFixture : public ::testing::Test
{
protected:
    static constexpr float FS = 140.0f;

    ManualClock manualClock;
    ScopedClock clockScope{manualClock};
    ValueDocuments docs;
    TMwTag tag;
    FixedSamples valueSource;
    KX6Engine engine{docs, valueSource};

    EngineFixture()
    {
        engine.SetAlleWerte(&tag);
        engine.SetTaggrenze(0.5);
        levelValue(60.0f, 60.0f);
    }

    // Time on 2026-12-12.
    static TDateTime timeValue(int h, int m, int s, int ms = 0)
    {
        return EncodeDateTime(2026, 12, 12, h, m, s, ms);
    }
    void stelle(int h, int m, int s, int ms = 0) { manualClock.set(timeValue(h, m, s, ms)); }

    // Calibrated levels (dB SPL) with the default full scale of 140 dB; peaks 3 dB above.
    void levelValue(float a, float c, float peakUeber = 3.0f)
    {
        valueSource.Werte.MomF[0] = a - FS;
        valueSource.Werte.MomF[1] = c - FS;
        valueSource.Werte.Peak[0] = a - FS + peakUeber;
        valueSource.Werte.Peak[1] = c - FS + peakUeber;
    }

    void tick(int ms = 100)
    {
        manualClock.advanceMs(ms);
        engine.Timer1Timer();
    }
    void ticks(int itemCount, int ms = 100)
    {
        for (int i = 0; i < itemCount; ++i)
            tick(ms);
    }
    // Ticks every 100 ms until the clock has reached `bis` (the last tick lies at or after it).
    void ticksBis(TDateTime bis)
    {
        while (DateTimeToLinearMs(Now()) < DateTimeToLinearMs(bis))
            tick();
    }

    static long double energie(long double dB) { return std::pow(10.0L, dB / 10.0L); }
};

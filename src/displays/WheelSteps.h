#pragma once
// Mouse-wheel scrolling of the value tables in whole steps of 60 wheel units (half a notch). A wheel
// notch sends 120; touchpads send many small deltas, which on their own would never reach a step, so the
// remainder is kept until the next event. Main thread only.

class WheelSteps
{
public:
    static constexpr int UnitsPerStep = 60;

    // Adds a wheel delta and returns the whole steps it completes (signed, as the delta); a turn in the
    // other direction drops the remainder of the previous one.
    int add(int delta)
    {
        if ((delta > 0 && m_rest < 0) || (delta < 0 && m_rest > 0))
            m_rest = 0;
        m_rest += delta;
        const int steps = m_rest / UnitsPerStep; // towards zero, like the integer division of the delta
        m_rest -= steps * UnitsPerStep;
        return steps;
    }
    void reset() { m_rest = 0; }
    int rest() const { return m_rest; }

private:
    int m_rest = 0;
};

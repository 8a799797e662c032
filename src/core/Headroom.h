#pragma once
// How loud it may still be: closed forms over the energies of a limit's window. Energies are linear,
// 10^(L/10) per 100 ms slot, as the engine's ring holds them; a window's level is
// 10 · lg(energy / length + 0.001) stored as a float, exactly as the engine computes every window. "Within
// the limit" means that stored level does not lie above the limit, i.e. the exact level lies below L+, the
// midpoint between the limit and the next float above it: E <= N · (10^(L+/10) - 0.001) =: the window's
// capacity. So a window held exactly at the limit is within, and the headroom agrees with the verdict the
// engine gives on the stored level.
//
// Clock block (length T slots, energy E so far, R slots still to come): the constant level L held for
// the R remaining slots keeps the block within when E + R · 10^(L/10) <= capacity, so
//     L = 10 · lg((capacity - E) / R).
//
// Sliding window of N slots: "to the end of the window" is the level that may be held from now on, for
// good, without any window ending in the next N slots passing the limit. The window ending t slots from
// now holds the newest N - t slots of today's window (the older t have slid out) plus t slots at L, so L
// must satisfy S(t) + t · 10^(L/10) <= capacity for every t = 1 … N, S(t) being the energy of today's
// window without its t oldest slots:
//     L = 10 · lg(min over t of (capacity - S(t)) / t).
// At t = N, S = 0: the result never lies above the limit itself (holding more would pass it once the
// window is full), and it lies below when recent loud slots are still to stay in the window for a while.
//
// Results: a level; Over ("—") when the window is already beyond its capacity (no level fits); Free
// ("frei") when any level fits, i.e. when the level that fits lies above `ceiling` (the highest level the
// input can measure), or when no slot is left in a clock block that is within.
//
// Time to the limit: at a constant energy e per slot from now on (the current Leq 30 s), the number of
// slots until the window first passes the limit: 0 when it is over already, -1 when it never does (in a
// clock block: not before the block ends; in a sliding window: not within the next N slots, after which
// the window holds only e).
//
// Plain functions, no state; any thread.

#include <cstdint>

struct Headroom
{
    enum class Kind {
        Level, // `level` may still be held
        Over,  // "—": already beyond the limit
        Free,  // "frei": any level fits
    };
    Kind kind = Kind::Free;
    float level = 0.0f; // dB, for Kind::Level

    bool operator==(const Headroom&) const = default;
};

namespace HeadroomMath {

// N · (10^(L+/10) - 0.001): the highest energy a window of N slots may hold (see the header comment).
long double capacity(int windowSlots, float limit);
// Level of an energy over N slots as the engine computes it: 10 · lg(E / N + 0.001).
float windowLevel(long double energy, int windowSlots);

// Clock block of `blockSlots` slots with energy `energy` so far and `remaining` slots still to come.
Headroom block(long double energy, int blockSlots, int remaining, float limit, float ceiling);
// Sliding window: `oldestFirst` holds the N counted energies of the window, oldest first (uncounted slots
// as 0).
Headroom sliding(const long double* oldestFirst, int windowSlots, float limit, float ceiling);

// Slots until the limit is passed at energy `perSlot` per slot (see the header comment).
int blockSlotsToLimit(long double energy, int blockSlots, int remaining, float limit, long double perSlot);
int slidingSlotsToLimit(const long double* oldestFirst, int windowSlots, float limit, long double perSlot);
// Both of a sliding window in one pass over its slots (what the engine does once a second): the same
// results as sliding() and slidingSlotsToLimit().
void slidingBoth(const long double* oldestFirst, int windowSlots, float limit, float ceiling, long double perSlot,
                 Headroom& headroom, int& slotsToLimit);

} // namespace HeadroomMath

#include "core/Headroom.h"

#include <cmath>
#include <vector>

namespace HeadroomMath {

namespace {

Headroom fromEnergy(long double perSlot, float ceiling)
{
    const float level = static_cast<float>(10.0L * std::log10(perSlot));
    if (!(level <= ceiling))
        return Headroom{Headroom::Kind::Free, 0.0f};
    return Headroom{Headroom::Kind::Level, level};
}

// suffix[t] = energy of the slots t … N-1 (oldest first), suffix[N] = 0: the part of today's window that
// is still in the window ending t slots from now. Summed from the newest slot backwards, as the same sum
// for every caller.
void suffixSums(const long double* oldestFirst, int n, std::vector<long double>& suffix)
{
    suffix.resize(size_t(n) + 1);
    suffix[size_t(n)] = 0.0L;
    for (int t = n - 1; t >= 0; --t)
        suffix[size_t(t)] = suffix[size_t(t) + 1] + oldestFirst[t];
}

} // namespace

long double capacity(int windowSlots, float limit)
{
    // Halfway to the next float: every exact level below it is stored as the limit or lower.
    const long double upper = (static_cast<long double>(limit) +
                               static_cast<long double>(std::nextafter(limit, INFINITY))) / 2.0L;
    return static_cast<long double>(windowSlots) * (std::pow(10.0L, upper / 10.0L) - 0.001L);
}

float windowLevel(long double energy, int windowSlots)
{
    return static_cast<float>(10.0L * std::log10(energy / static_cast<long double>(windowSlots) + 0.001L));
}

Headroom block(long double energy, int blockSlots, int remaining, float limit, float ceiling)
{
    const long double room = capacity(blockSlots, limit) - energy;
    if (remaining <= 0)
        return room >= 0.0L ? Headroom{Headroom::Kind::Free, 0.0f} : Headroom{Headroom::Kind::Over, 0.0f};
    if (!(room > 0.0L))
        return Headroom{Headroom::Kind::Over, 0.0f};
    return fromEnergy(room / static_cast<long double>(remaining), ceiling);
}

Headroom sliding(const long double* oldestFirst, int windowSlots, float limit, float ceiling)
{
    if (windowSlots <= 0)
        return Headroom{Headroom::Kind::Free, 0.0f};
    thread_local std::vector<long double> suffix;
    suffixSums(oldestFirst, windowSlots, suffix);
    const long double cap = capacity(windowSlots, limit);
    if (!(suffix[0] <= cap))
        return Headroom{Headroom::Kind::Over, 0.0f};
    // The smallest (capacity - S(t)) / t, compared as fractions (a multiplication instead of a division
    // per slot); the one division at the end gives the level.
    long double bestNum = cap - suffix[1];
    long double bestDen = 1.0L;
    for (int t = 2; t <= windowSlots; ++t) {
        const long double num = cap - suffix[size_t(t)];
        const long double den = static_cast<long double>(t);
        if (num * bestDen < bestNum * den) {
            bestNum = num;
            bestDen = den;
        }
    }
    const long double lowest = bestNum / bestDen;
    if (!(lowest > 0.0L))
        return Headroom{Headroom::Kind::Over, 0.0f};
    return fromEnergy(lowest, ceiling);
}

int blockSlotsToLimit(long double energy, int blockSlots, int remaining, float limit, long double perSlot)
{
    const long double room = capacity(blockSlots, limit) - energy;
    if (room < 0.0L)
        return 0;
    if (!(perSlot > 0.0L) || remaining <= 0)
        return -1;
    // The first t with energy + t · perSlot > capacity.
    const long double t = std::floor(room / perSlot) + 1.0L;
    if (t > static_cast<long double>(remaining))
        return -1;
    int steps = static_cast<int>(t);
    // Guard the division's last bit: the smallest t that really passes.
    while (steps > 1 && energy + static_cast<long double>(steps - 1) * perSlot > capacity(blockSlots, limit))
        --steps;
    while (steps <= remaining && !(energy + static_cast<long double>(steps) * perSlot > capacity(blockSlots, limit)))
        ++steps;
    return steps <= remaining ? steps : -1;
}

int slidingSlotsToLimit(const long double* oldestFirst, int windowSlots, float limit, long double perSlot)
{
    if (windowSlots <= 0)
        return -1;
    thread_local std::vector<long double> suffix;
    suffixSums(oldestFirst, windowSlots, suffix);
    const long double cap = capacity(windowSlots, limit);
    if (suffix[0] > cap)
        return 0;
    if (!(perSlot > 0.0L))
        return -1;
    for (int t = 1; t <= windowSlots; ++t)
        if (suffix[size_t(t)] + static_cast<long double>(t) * perSlot > cap)
            return t;
    return -1;
}

void slidingBoth(const long double* oldestFirst, int windowSlots, float limit, float ceiling, long double perSlot,
                 Headroom& headroom, int& slotsToLimit)
{
    headroom = Headroom{Headroom::Kind::Free, 0.0f};
    slotsToLimit = -1;
    if (windowSlots <= 0)
        return;
    // In double precision (an hour of slots once a second): the sums' relative error stays near 1e-12,
    // far below the half step of a stored level the capacity leaves above the limit.
    thread_local std::vector<double> suffix;
    suffix.resize(size_t(windowSlots) + 1);
    suffix[size_t(windowSlots)] = 0.0;
    for (int t = windowSlots - 1; t >= 0; --t)
        suffix[size_t(t)] = suffix[size_t(t) + 1] + static_cast<double>(oldestFirst[t]);
    const double cap = static_cast<double>(capacity(windowSlots, limit));
    if (!(suffix[0] <= cap)) {
        headroom = Headroom{Headroom::Kind::Over, 0.0f};
        slotsToLimit = 0;
        return;
    }
    const double per = static_cast<double>(perSlot);
    const bool moving = per > 0.0;
    double bestNum = cap - suffix[1];
    double bestDen = 1.0;
    int first = -1;
    for (int t = 1; t <= windowSlots; ++t) {
        const double rest = suffix[size_t(t)];
        const double den = double(t);
        const double num = cap - rest;
        if (num * bestDen < bestNum * den) {
            bestNum = num;
            bestDen = den;
        }
        if (first < 0 && moving && rest + den * per > cap)
            first = t;
    }
    slotsToLimit = first;
    const long double lowest = static_cast<long double>(bestNum) / static_cast<long double>(bestDen);
    headroom = lowest > 0.0L ? fromEnergy(lowest, ceiling) : Headroom{Headroom::Kind::Over, 0.0f};
}

} // namespace HeadroomMath

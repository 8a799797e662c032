// The headroom's closed forms against a direct search: for random days of slot energies, the highest
// constant level that keeps every window within the limit is searched by simulating the windows slot by
// slot, and the time to the limit by stepping forward until a window passes it.

#include "core/Headroom.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

long double energy(double dB)
{
    return std::pow(10.0L, static_cast<long double>(dB) / 10.0L);
}

// Within: the window level as the engine computes it does not pass the limit, on energies.
bool within(long double windowEnergy, int n, float limit)
{
    return windowEnergy <= HeadroomMath::capacity(n, limit);
}

// Clock block: the block after holding `level` for the remaining slots, summed slot by slot.
bool blockHolds(long double e, int total, int remaining, float limit, double level)
{
    long double sum = e;
    const long double x = energy(level);
    for (int k = 0; k < remaining; ++k)
        sum += x;
    return within(sum, total, limit);
}

// Sliding window: every window ending 1 … N slots from now, each summed directly from its slots.
bool slidingHolds(const std::vector<long double>& oldestFirst, float limit, double level)
{
    const int n = int(oldestFirst.size());
    const long double x = energy(level);
    for (int t = 1; t <= n; ++t) {
        long double sum = 0.0L;
        for (int k = t; k < n; ++k)
            sum += oldestFirst[size_t(k)];
        for (int k = 0; k < t; ++k)
            sum += x;
        if (!within(sum, n, limit))
            return false;
    }
    return true;
}

// The highest level on a 0.001 dB grid between -30 and `ceiling` for which `holds` is true, by bisection
// over the grid (holding more never helps, so the set of levels that hold is an interval from below).
// NaN when none holds, +inf when the ceiling holds.
template <class F>
double searchHighestLevel(F holds, double ceiling)
{
    long lo = -30000; // grid steps of 0.001 dB
    long hi = long(std::floor(ceiling * 1000.0));
    if (holds(hi / 1000.0))
        return INFINITY;
    if (!holds(lo / 1000.0))
        return NAN;
    while (hi - lo > 1) {
        const long mid = (lo + hi) / 2;
        if (holds(mid / 1000.0))
            lo = mid;
        else
            hi = mid;
    }
    return lo / 1000.0;
}

void expectMatches(const Headroom& h, double searched, const char* what)
{
    SCOPED_TRACE(what);
    if (std::isnan(searched)) {
        EXPECT_EQ(h.kind, Headroom::Kind::Over);
    } else if (std::isinf(searched)) {
        EXPECT_EQ(h.kind, Headroom::Kind::Free);
    } else {
        ASSERT_EQ(h.kind, Headroom::Kind::Level);
        // The closed form lies within the grid step above the highest level found.
        EXPECT_GE(h.level, searched - 1e-4);
        EXPECT_LT(h.level, searched + 0.001 + 1e-4);
    }
}

// Random day: quiet stretches, loud stretches and gaps, the way an evening goes.
std::vector<long double> randomDay(std::mt19937& rng, int n, double base)
{
    std::uniform_real_distribution<double> spread(-12.0, 8.0);
    std::uniform_int_distribution<int> stretch(1, std::max(1, n / 6));
    std::bernoulli_distribution gap(0.1);
    std::vector<long double> e;
    while (int(e.size()) < n) {
        const int len = stretch(rng);
        const bool leer = gap(rng);
        const double level = base + spread(rng);
        for (int k = 0; k < len && int(e.size()) < n; ++k)
            e.push_back(leer ? 0.0L : energy(level + spread(rng) / 4.0));
    }
    return e;
}

TEST(HeadroomBlock, ClosedFormEqualsTheHighestLevelASearchFinds)
{
    std::mt19937 rng(4711);
    const float ceiling = 140.0f;
    for (int day = 0; day < 200; ++day) {
        const int total = day % 2 ? 18000 : 9000;
        std::uniform_int_distribution<int> elapsedDist(1, total);
        const int elapsed = elapsedDist(rng);
        const std::vector<long double> past = randomDay(rng, elapsed, 96.0);
        long double e = 0.0L;
        for (long double x : past)
            e += x;
        const float limit = day % 3 == 0 ? 99.0f : 102.0f;
        const int remaining = total - elapsed;
        const Headroom h = HeadroomMath::block(e, total, remaining, limit, ceiling);
        const double searched =
            remaining == 0 ? (within(e, total, limit) ? INFINITY : NAN)
                           : searchHighestLevel([&](double L) { return blockHolds(e, total, remaining, limit, L); },
                                                ceiling);
        expectMatches(h, searched, ("block day " + std::to_string(day)).c_str());
    }
}

TEST(HeadroomBlock, EdgeCases)
{
    const float limit = 99.0f;
    const long double cap = HeadroomMath::capacity(18000, limit);
    struct Case
    {
        const char* what;
        long double e;
        int remaining;
        Headroom::Kind kind;
    };
    const Case cases[] = {
        {"empty block: the limit itself can be held", 0.0L, 18000, Headroom::Kind::Level},
        {"exactly at the capacity with time left: nothing more fits", cap, 100, Headroom::Kind::Over},
        {"over", cap * 1.01L, 100, Headroom::Kind::Over},
        {"block over and within: any level fits", cap * 0.5L, 0, Headroom::Kind::Free},
        {"block over and over", cap * 1.5L, 0, Headroom::Kind::Over},
        {"one slot left with lots of room: above what the input measures", 0.0L, 1, Headroom::Kind::Free},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(HeadroomMath::block(c.e, 18000, c.remaining, limit, 140.0f).kind, c.kind);
    }
    // An empty block can hold the limit, to the rounding of the +0.001 term.
    EXPECT_NEAR(HeadroomMath::block(0.0L, 18000, 18000, limit, 140.0f).level, 99.0f, 1e-4f);
}

TEST(HeadroomSliding, ClosedFormEqualsTheHighestLevelASearchFinds)
{
    std::mt19937 rng(815);
    for (int day = 0; day < 40; ++day) {
        const int n = day % 2 ? 300 : 600;
        const float limit = day % 4 == 0 ? 100.0f : 93.0f;
        const std::vector<long double> window = randomDay(rng, n, limit - 3.0 + (day % 5));
        const Headroom h = HeadroomMath::sliding(window.data(), n, limit, 140.0f);
        const double searched =
            searchHighestLevel([&](double L) { return slidingHolds(window, limit, L); }, 140.0);
        expectMatches(h, searched, ("sliding day " + std::to_string(day)).c_str());
    }
}

TEST(HeadroomSliding, NeverAboveTheLimitAndLowerWhileLoudSlotsStayInTheWindow)
{
    const int n = 600;
    std::vector<long double> quiet(size_t(n), energy(80.0));
    const Headroom q = HeadroomMath::sliding(quiet.data(), n, 100.0f, 140.0f);
    ASSERT_EQ(q.kind, Headroom::Kind::Level);
    EXPECT_LE(q.level, 100.0f);
    EXPECT_GT(q.level, 99.9f);
    // The same energy, but the loud part is the newest: it stays in the window longest.
    std::vector<long double> lateLoud(size_t(n), 0.0L);
    std::vector<long double> earlyLoud(size_t(n), 0.0L);
    for (int k = 0; k < 100; ++k) {
        lateLoud[size_t(n - 1 - k)] = energy(105.0);
        earlyLoud[size_t(k)] = energy(105.0);
    }
    const Headroom late = HeadroomMath::sliding(lateLoud.data(), n, 100.0f, 140.0f);
    const Headroom early = HeadroomMath::sliding(earlyLoud.data(), n, 100.0f, 140.0f);
    ASSERT_EQ(late.kind, Headroom::Kind::Level);
    ASSERT_EQ(early.kind, Headroom::Kind::Level);
    EXPECT_LT(late.level, early.level);
    // A window already over: "—".
    std::vector<long double> over(size_t(n), energy(100.1));
    EXPECT_EQ(HeadroomMath::sliding(over.data(), n, 100.0f, 140.0f).kind, Headroom::Kind::Over);
}

// Slots until a window passes the limit at a constant energy per slot, stepping forward and summing each
// window directly.
int searchSlidingSlots(const std::vector<long double>& oldestFirst, float limit, long double perSlot)
{
    const int n = int(oldestFirst.size());
    for (int t = 0; t <= n; ++t) {
        long double sum = 0.0L;
        for (int k = t; k < n; ++k)
            sum += oldestFirst[size_t(k)];
        for (int k = 0; k < t; ++k)
            sum += perSlot;
        if (!within(sum, n, limit))
            return t;
    }
    return -1;
}

int searchBlockSlots(long double e, int total, int remaining, float limit, long double perSlot)
{
    long double sum = e;
    for (int t = 0; t <= remaining; ++t) {
        if (!within(sum, total, limit))
            return t;
        sum += perSlot;
    }
    return -1;
}

TEST(HeadroomTimeToLimit, AgreesWithSteppingForward)
{
    std::mt19937 rng(99);
    std::uniform_real_distribution<double> leq30(85.0, 110.0);
    for (int day = 0; day < 60; ++day) {
        const int n = 300;
        const float limit = 100.0f;
        const std::vector<long double> window = randomDay(rng, n, 97.0);
        const long double perSlot = energy(leq30(rng));
        const int searched = searchSlidingSlots(window, limit, perSlot);
        EXPECT_EQ(HeadroomMath::slidingSlotsToLimit(window.data(), n, limit, perSlot), searched)
            << "sliding day " << day;
        // The engine's one pass gives both of the separate answers.
        Headroom both;
        int steps = -2;
        HeadroomMath::slidingBoth(window.data(), n, limit, 140.0f, perSlot, both, steps);
        EXPECT_EQ(steps, searched) << "sliding day " << day;
        const Headroom exact = HeadroomMath::sliding(window.data(), n, limit, 140.0f);
        EXPECT_EQ(both.kind, exact.kind) << "sliding day " << day;
        EXPECT_NEAR(both.level, exact.level, 1e-4) << "sliding day " << day; // double sums, 0.1 mdB

        const int total = 3000;
        const int elapsed = 1 + day * 40;
        const std::vector<long double> past = randomDay(rng, elapsed, 97.0);
        long double e = 0.0L;
        for (long double x : past)
            e += x;
        EXPECT_EQ(HeadroomMath::blockSlotsToLimit(e, total, total - elapsed, limit, perSlot),
                  searchBlockSlots(e, total, total - elapsed, limit, perSlot))
            << "block day " << day;
    }
}

TEST(HeadroomTimeToLimit, SilenceNeverReachesAndOverIsZero)
{
    std::vector<long double> w(300, energy(90.0));
    EXPECT_EQ(HeadroomMath::slidingSlotsToLimit(w.data(), 300, 100.0f, 0.0L), -1);
    EXPECT_EQ(HeadroomMath::blockSlotsToLimit(0.0L, 300, 300, 100.0f, 0.0L), -1);
    std::vector<long double> over(300, energy(101.0));
    EXPECT_EQ(HeadroomMath::slidingSlotsToLimit(over.data(), 300, 100.0f, energy(50.0)), 0);
    EXPECT_EQ(HeadroomMath::blockSlotsToLimit(HeadroomMath::capacity(300, 100.0f) * 2, 300, 10, 100.0f, 1.0L), 0);
    // A level below the limit fills a sliding window without passing it.
    EXPECT_EQ(HeadroomMath::slidingSlotsToLimit(w.data(), 300, 100.0f, energy(99.9)), -1);
}

} // namespace

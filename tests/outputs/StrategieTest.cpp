/*
 * Pins the numeric behaviour of TStrategie and its free helpers. Each feed sets dose, dose time,
 * reference and momentary level, then Calc advances one step, updating the level ring, the dose
 * term and the reduction. Schrittgrenze counts rise or fall conditions into a per-step limit,
 * NextStep damps a step near its target, and rawDoseTerm maps dose and time to a term before
 * smoothing. Parameterized suites fix exact numbers per strategy. The last tests check that
 * hostile input keeps values finite and that stored and literal summation agree bit for bit.
 */
#include "outputs/Strategie.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <ostream>
#include <random>

using namespace strategie;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// The values are positions in strategyKinds(), as TableListsTheFiveStrategiesInComboOrder checks.
enum Index { Alpha = 0, AlphaFastRelease = 1, Lambda = 2, Gamma = 3, Omega = 4 };

void feed(TStrategie& s, float levelValue, float p, float dose99 = 0, float timeValue = 0)
{
    // All four inputs are set before Calc, which uses them in the same step.
    s.SetDosis99(dose99);
    s.SetDosisZeit(timeValue);
    s.SetDosis100(p);
    s.SetPegelMomentan(levelValue);
    s.Calc();
}

TEST(Strategie, FreshInstanceStartsAtZero)
{
    TStrategie s;
    EXPECT_EQ(s.StrategieIndex(), 0);
    EXPECT_EQ(s.PegelReduktion(), 0.0f);
    EXPECT_EQ(s.RingZeiger(), 0);
    for (const TRingWert& r : s.Ring()) {
        ASSERT_EQ(r.Pegel, 0.0f);
        ASSERT_EQ(r.Reduktion, 0.0f);
    }
}

TEST(Strategie, TableListsTheFiveStrategiesInComboOrder)
{
    const auto& kinds = strategyKinds();
    const char* nameList[] = {"Alpha", "Alpha Fast Release", "Lambda", "Gamma", "Omega"};
    for (int i = 0; i < 5; ++i)
        EXPECT_STREQ(kinds[i].Name, nameList[i]);
}

// Constant 90 dB against a reference of 90: the short mean's newest 100 weights add up to 98.35, the long
// mean's 3000 weights to 1500.5.
TEST(Strategie, ConstantLevelMeansSettleBelowAndAtTheLevel)
{
    TStrategie s;
    for (int i = 0; i < 100; ++i)
        feed(s, 90, 90);
    EXPECT_NEAR(s.RingPegelKurz(), 89.93, 0.005);
    EXPECT_LT(s.RingPegel(), 90.0f);
    for (int i = 100; i < 3000; ++i)
        feed(s, 90, 90);
    EXPECT_NEAR(s.RingPegel(), 90.00, 0.005);
    EXPECT_NEAR(s.RingPegelKurz(), 89.93, 0.005);
    // 3000 feeds bring the pointer back to 0, so the ring wraps after 3000 entries.
    EXPECT_EQ(s.RingZeiger(), 0);
}

struct LevelTermCase
{
    int index;
    double expected;
    double tolerance;
};
std::ostream& operator<<(std::ostream& os, const LevelTermCase& c)
{
    return os << strategyKinds()[c.index].Name;
}

class LevelTermAfterSettling : public ::testing::TestWithParam<LevelTermCase>
{
};

TEST_P(LevelTermAfterSettling, KStaysSevenHundredthsBelow)
{
    const LevelTermCase c = GetParam();
    TStrategie s;
    s.SetStrategieIndex(c.index);
    for (int i = 0; i < 3000; ++i)
        feed(s, 90, 90);
    EXPECT_NEAR(s.PegelReduktionPegel(), c.expected, c.tolerance);
    // Whatever the strategy, the short mean sits 0.07 below the level, matching the 89.93 of the
    // constant-level test.
    EXPECT_NEAR(s.RingPegelKurz() - 90.0f, -0.07, 0.005);
}

INSTANTIATE_TEST_SUITE_P(Strategie, LevelTermAfterSettling,
                         ::testing::Values(LevelTermCase{Alpha, -0.035, 0.0005},
                                           LevelTermCase{AlphaFastRelease, -0.035, 0.0005},
                                           LevelTermCase{Lambda, -0.023, 0.0005},
                                           LevelTermCase{Gamma, -0.023, 0.0005},
                                           LevelTermCase{Omega, 0.0015, 0.00006}));

// The first argument picks the direction: -1 counts rise conditions and +1 fall conditions. As the
// last two calls show, a state that holds only for the other direction yields 0.
TEST(Strategie, AllEightRiseConditionsGiveOneHundredthUp)
{
    // Both means more than 1 dB above, dose term above +1 dB.
    EXPECT_FLOAT_EQ(Schrittgrenze(-1, 92, 92, 90, 2), 0.01f);
    // Mirror: all eight fall conditions.
    EXPECT_FLOAT_EQ(Schrittgrenze(+1, 88, 88, 90, -2), -0.01f);
    // Nothing above: no rise at all; nothing below: no fall.
    EXPECT_EQ(Schrittgrenze(-1, 88, 88, 90, -2), 0.0f);
    EXPECT_EQ(Schrittgrenze(+1, 92, 92, 90, 2), 0.0f);
}

struct StepLimitCase
{
    const char* name;
    long double R, K, P, c;
    int n; // conditions true for x = -1
};
std::ostream& operator<<(std::ostream& os, const StepLimitCase& c)
{
    return os << c.name;
}
class SchrittgrenzeCounts : public ::testing::TestWithParam<StepLimitCase>
{
};
TEST_P(SchrittgrenzeCounts, EachTrueConditionAddsAnEighth)
{
    const StepLimitCase c = GetParam();
    // Each true condition is worth 0.00125, an eighth of the full 0.01. For example, BothFarAbove
    // counts 6 and gives 0.0075.
    EXPECT_FLOAT_EQ(Schrittgrenze(-1, c.R, c.K, c.P, c.c), static_cast<float>(0.00125L * c.n));
}
INSTANTIATE_TEST_SUITE_P(Strategie, SchrittgrenzeCounts,
                         ::testing::Values(StepLimitCase{"LongAboveOnly", 90.5L, 89.5L, 90, 0, 1},
                                           StepLimitCase{"ShortAboveOnly", 89.5L, 90.5L, 90, 0, 1},
                                           StepLimitCase{"DoseTermSmallPositive", 89, 89, 90, 0.5L, 1},
                                           StepLimitCase{"DoseTermAboveOne", 89, 89, 90, 1.5L, 2},
                                           StepLimitCase{"BothAboveLittle", 90.5L, 90.5L, 90, 0, 3},
                                           StepLimitCase{"LongFarAboveShortLittle", 92, 90.5L, 90, 0, 4},
                                           StepLimitCase{"BothFarAbove", 92, 92, 90, 0, 6},
                                           StepLimitCase{"AtReference", 90, 90, 90, 0, 0},
                                           StepLimitCase{"NaNMeansCountNothing", NAN, NAN, 90, 0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

struct StepCase
{
    const char* name;
    long double g;
    long double expected;
};
std::ostream& operator<<(std::ostream& os, const StepCase& c)
{
    return os << c.name;
}
class DampedStep : public ::testing::TestWithParam<StepCase>
{
};
TEST_P(DampedStep, LimitedThenDividedNearTarget)
{
    const StepCase c = GetParam();
    const long double up = Schrittgrenze(-1, 92, 92, 90, 2); // 0.01
    // down is a tenth of the full fall limit, -0.001.
    const long double down = Schrittgrenze(+1, 88, 88, 90, -2) / 10.0L;
    EXPECT_NEAR(static_cast<double>(NextStep(c.g, up, down)), static_cast<double>(c.expected), 1e-9);
}
INSTANTIATE_TEST_SUITE_P(
    Strategie, DampedStep,
    ::testing::Values(StepCase{"G5", 5, 0.01L}, StepCase{"G1NotDamped", 1, 0.01L},
                      StepCase{"G05", 0.5L, 0.01L / 3}, StepCase{"G04OnlyOnce", 0.4L, 0.01L / 3},
                      StepCase{"G03", 0.3L, 0.01L / 9}, StepCase{"G0002SmallerThanLimit", 0.002L, 0.002L / 9},
                      StepCase{"GMinus5", -5, -0.001L}, StepCase{"GMinus03", -0.3L, -0.001L / 9},
                      StepCase{"GNaNNoStep", NAN, 0}, StepCase{"GInfNoStep", INFINITY, 0},
                      StepCase{"GMinusInfNoStep", -INFINITY, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Far below the reference with no dose: every fall condition holds, the reduction falls at the limit.
struct FallCase
{
    int index;
    // The expected fall per step from a reduction of 10.
    float perStep;
};
std::ostream& operator<<(std::ostream& os, const FallCase& c)
{
    return os << strategyKinds()[c.index].Name;
}
class FallingLimit : public ::testing::TestWithParam<FallCase>
{
};
TEST_P(FallingLimit, ReductionFallsAtMostTheLimit)
{
    TStrategie s;
    s.SetStrategieIndex(GetParam().index);
    s.SetPegelReduktion(10);
    // Level 0 against reference 90, with dose 0 at time 50.
    feed(s, 0, 90, 0, 50);
    EXPECT_NEAR(s.PegelReduktion(), 10.0f - GetParam().perStep, 1e-6);
}
INSTANTIATE_TEST_SUITE_P(Strategie, FallingLimit,
                         ::testing::Values(FallCase{Alpha, 0.001f}, FallCase{AlphaFastRelease, 0.01f},
                                           // The smoothed dose term is only just below 0: 7 of 8 conditions.
                                           FallCase{Lambda, 0.000875f}));

TEST(Strategie, RisesAtMostOneHundredthPerStep)
{
    TStrategie s;
    for (int i = 0; i < 3000; ++i)
        feed(s, 110, 90, 150, 50);
    // 3000 steps from 0 at no more than 0.01 dB each.
    EXPECT_LE(s.PegelReduktion(), 30.0f + 1e-3f);
    // A reduction above 20 after 3000 steps shows most steps reach the full limit.
    EXPECT_GT(s.PegelReduktion(), 20.0f);
}

struct DoseCase
{
    const char* name;
    int index;
    float D; // dose in percent of the reference (P = 99, so Dosis99 = D)
    float Z;
    double raw;      // dose term before smoothing
    double afterOne; // PegelReduktionDosis after one step of a fresh instance
};
std::ostream& operator<<(std::ostream& os, const DoseCase& c)
{
    return os << c.name;
}
class DoseTerm : public ::testing::TestWithParam<DoseCase>
{
};
TEST_P(DoseTerm, RawAndAfterOneStep)
{
    const DoseCase c = GetParam();
    // The raw term ignores smoothing. For a smoothing strategy, one step from a zero DosisAlt
    // moves 0.003 of the way, so -6 becomes -0.018.
    EXPECT_NEAR(static_cast<double>(rawDoseTerm(strategyKinds()[c.index], c.D, c.Z)), c.raw, 1e-9);
    TStrategie s;
    s.SetStrategieIndex(c.index);
    feed(s, 90, 99, c.D, c.Z);
    EXPECT_NEAR(s.PegelReduktionDosis(), c.afterOne, 1e-6);
    // Strategies without smoothing leave DosisAlt at 0.
    EXPECT_NEAR(s.DosisAlt(), strategyKinds()[c.index].doseSmoothing ? c.afterOne : 0.0, 1e-6);
}
INSTANTIATE_TEST_SUITE_P(Strategie, DoseTerm,
                         ::testing::Values(DoseCase{"NoDoseAlpha", Alpha, 0, 50, -3, -3},
                                           DoseCase{"NoDoseLambda", Lambda, 0, 50, -6, -0.018},
                                           DoseCase{"NoDoseOmega", Omega, 0, 50, -6, -0.018},
                                           DoseCase{"OverdoseAlpha", Alpha, 120, 50, 6, 6},
                                           DoseCase{"OverdoseGamma", Gamma, 120, 50, 6, 0.018},
                                           DoseCase{"PastTheBlockTakesLowerBound", Alpha, 50, 101, -3, -3},
                                           DoseCase{"NaNDoseTakesLowerBound", Lambda, NAN, 50, -6, -0.018},
                                           DoseCase{"InfiniteDoseIsAnOverdose", Alpha, INFINITY, 50, 6, 6}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Strategie, DoseIsRescaledToTheReference)
{
    TStrategie s;
    feed(s, 90, 95, 40);
    // At reference 95 the dose is multiplied by 10^0.4, about 2.51, so 40 becomes about 100.5. At
    // reference 99 it is unchanged.
    EXPECT_NEAR(s.Dosis(), 40 * std::pow(10.0, 0.4), 1e-3);
    feed(s, 90, 99, 40);
    EXPECT_NEAR(s.Dosis(), 40.0, 1e-4);
}

TEST(Strategie, SwitchingLambdaAlphaLambdaKeepsTheSmoothedTerm)
{
    TStrategie s;
    s.SetStrategieIndex(Lambda);
    for (int i = 0; i < 10; ++i)
        feed(s, 90, 99, 120, 50);
    const float alt = s.DosisAlt();
    ASSERT_GT(alt, 0.1f);
    s.SetStrategieIndex(Alpha);
    for (int i = 0; i < 5; ++i)
        feed(s, 90, 99, 0, 50);
    // Alpha has no smoothing and leaves DosisAlt untouched for five steps.
    EXPECT_EQ(s.DosisAlt(), alt);
    s.SetStrategieIndex(Lambda);
    feed(s, 90, 99, 120, 50);
    // Back on Lambda, smoothing resumes from the kept value: one step with an overdose term of 6
    // gives 0.997 × alt + 0.003 × 6.
    EXPECT_NEAR(s.DosisAlt(), 0.997 * alt + 0.003 * 6, 1e-6);
}

TEST(Strategie, UnknownIndexLeavesTheReduction)
{
    TStrategie s;
    s.SetPegelReduktion(7);
    // Index 5 is past the five strategies.
    s.SetStrategieIndex(5);
    feed(s, 120, 90, 300, 50);
    EXPECT_EQ(s.PegelReduktion(), 7.0f);
    // The ring still advances, even though the reduction is left alone.
    EXPECT_EQ(s.RingZeiger(), 1);
}

// Whatever arrives, the reduction stays a finite number in 0..40 and the smoothed term stays finite.
TEST(Strategie, HostileInputsKeepTheReductionFiniteInRange)
{
    // Non-finite, huge, zero and ordinary values are drawn at random for every input. The fixed
    // seed makes a failing step reproducible.
    const float values[] = {kNaN, kInf, -kInf, 1e30f, -1e30f, 3.4e38f, -3.4e38f, 0, 99, 50};
    std::mt19937 rng(12);
    std::uniform_int_distribution<int> pick(0, std::size(values) - 1);
    std::uniform_int_distribution<int> strat(0, 4);
    TStrategie s;
    for (int i = 0; i < 3000; ++i) {
        // Every 100 steps the strategy switches, and every 300 steps the reduction is forced to a
        // drawn value.
        if (i % 100 == 0)
            s.SetStrategieIndex(strat(rng));
        if (i % 300 == 0)
            s.SetPegelReduktion(values[pick(rng)]);
        feed(s, values[pick(rng)], values[pick(rng)], values[pick(rng)], values[pick(rng)]);
        ASSERT_TRUE(std::isfinite(s.PegelReduktion())) << "step " << i;
        ASSERT_GE(s.PegelReduktion(), 0.0f) << "step " << i;
        ASSERT_LE(s.PegelReduktion(), 40.0f) << "step " << i;
        ASSERT_TRUE(std::isfinite(s.DosisAlt())) << "step " << i;
        ASSERT_TRUE(std::isfinite(s.PegelReduktionDosis())) << "step " << i;
    }
}

TEST(Strategie, ReductionSetToNaNComesBackAsZero)
{
    TStrategie s;
    s.SetPegelReduktion(kNaN);
    feed(s, 0, 90);
    EXPECT_EQ(s.PegelReduktion(), 0.0f);
}

bool sameBits(float a, float b)
{
    // A bitwise compare: unlike ==, two NaNs with the same bits count as equal, and 0 differs from
    // -0.
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// The kept powers of ten give every field exactly as the literal recompute of all 3100 powers.
TEST(Strategie, KeptPowersEqualTheLiteralRecomputeOverRandomSteps)
{
    TStrategie kept(TStrategie::Summation::Stored);
    TStrategie literal(TStrategie::Summation::Literal);
    std::mt19937 rng(2023);
    std::uniform_real_distribution<float> levelValue(30, 125);
    std::uniform_real_distribution<float> doseData(0, 250);
    std::uniform_real_distribution<float> timeValue(0, 100);
    std::uniform_real_distribution<float> ref(60, 110);
    // The range 0..5 includes the unknown index 5.
    std::uniform_int_distribution<int> strat(0, 5);
    float p = 95;
    for (int i = 0; i < 10000; ++i) {
        if (i % 400 == 0) {
            const int idx = strat(rng);
            kept.SetStrategieIndex(idx);
            literal.SetStrategieIndex(idx);
            // The reference changes together with the strategy, every 400 steps.
            p = ref(rng);
        }
        const float l = levelValue(rng), d = doseData(rng), z = timeValue(rng);
        feed(kept, l, p, d, z);
        feed(literal, l, p, d, z);
        const float a[] = {kept.Dosis(),
                           kept.RingPegel(),
                           kept.RingPegelKurz(),
                           kept.PegelReduktion(),
                           kept.PegelReduktionDosis(),
                           kept.PegelReduktionPegel(),
                           kept.DiffUnbegrenzt(),
                           kept.DosisAlt()};
        const float b[] = {literal.Dosis(),
                           literal.RingPegel(),
                           literal.RingPegelKurz(),
                           literal.PegelReduktion(),
                           literal.PegelReduktionDosis(),
                           literal.PegelReduktionPegel(),
                           literal.DiffUnbegrenzt(),
                           literal.DosisAlt()};
        for (size_t f = 0; f < std::size(a); ++f)
            ASSERT_TRUE(sameBits(a[f], b[f]))
                << "step " << i << " field " << f << ": " << a[f] << " vs " << b[f];
        // The ring pointer must also move in step in both instances.
        ASSERT_EQ(kept.RingZeiger(), literal.RingZeiger());
    }
    // A reduction above 0 at the end shows the run actually moved the reduction rather than
    // comparing two flat zeros.
    EXPECT_GT(kept.PegelReduktion(), 0.0f);
}

} // namespace

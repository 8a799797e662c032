// The sample list's evaluation: the tightest window of the sorted samples and its energetic mean.

#include "calibration/PegelListe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

struct EvaluateCase
{
    std::string name;
    std::vector<std::pair<int, float>> groups; // count × value, in arrival order
    int ausschluss;
    bool valid;
    float diff;
    float mittel;
};

class PegelListeAuswerten : public ::testing::TestWithParam<EvaluateCase>
{
};

TEST_P(PegelListeAuswerten, TightestWindowAndItsEnergeticMean)
{
    const EvaluateCase& f = GetParam();
    TPegelListe liste;
    liste.SetAusschlussCount(f.ausschluss);
    for (const auto& [n, v] : f.groups)
        for (int i = 0; i < n; ++i)
            liste.Add(v, v + 1.0f, v + 3.0f, v + 5.0f);
    const TPegelListErgebnis r = liste.Auswerten(0, piPegel);
    EXPECT_EQ(r.resultValid, f.valid);
    if (f.valid) {
        EXPECT_NEAR(r.Diff, f.diff, 0.005);
        EXPECT_NEAR(r.Mittel, f.mittel, 0.005);
    }
}

const float MinusInf = -std::numeric_limits<float>::infinity();
const float NaN = std::numeric_limits<float>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P(
    Cases, PegelListeAuswerten,
    ::testing::Values(
        EvaluateCase{
            "FiftyEqualAndTenOutliers", {{25, 100.0f}, {10, 80.0f}, {25, 100.0f}}, 10, true, 0.0f, 100.0f},
        // Windows 0 (90…100) and 10 (100…110) both spread 10: the first wins.
        EvaluateCase{"TwoWindowsOfEqualSpreadTakeTheFirst",
                      {{40, 100.0f}, {10, 110.0f}, {10, 90.0f}},
                      10,
                      true,
                      10.0f,
                      99.1381f},
        EvaluateCase{"AllMinusInfinityGivesNoResult", {{60, MinusInf}}, 10, false, 0.0f, 0.0f},
        EvaluateCase{"AllNaNGivesNoResult", {{60, NaN}}, 10, false, 0.0f, 0.0f},
        // -inf and NaN stay out of the chosen window when enough finite samples are left.
        EvaluateCase{
            "FewNonFiniteSamplesAreLeftOut", {{5, MinusInf}, {50, 94.0f}, {5, NaN}}, 10, true, 0.0f, 94.0f},
        EvaluateCase{"FewerSamplesThanExcludedGiveNoResult", {{10, 100.0f}}, 10, false, 0.0f, 0.0f},
        EvaluateCase{"CorrectionWindowOf125Samples", {{125, 95.0f}, {25, 70.0f}}, 25, true, 0.0f, 95.0f},
        EvaluateCase{"SpreadOfTwoHundredIsNoWindow", {{30, -150.0f}, {30, 60.0f}}, 0, false, 0.0f, 0.0f}),
    [](const auto& info) { return info.param.name; });

TEST(PegelListe, DifferencesAreComputedOnAdding)
{
    TPegelListe liste;
    liste.Add(90.0f, 93.5f, 100.0f, 99.0f);
    ASSERT_EQ(liste.Count(), 1);
    EXPECT_FLOAT_EQ(liste.Paar(0).FPegel[2], 3.5f);
    EXPECT_FLOAT_EQ(liste.Paar(0).FPeak[2], -1.0f);
    liste.Clear();
    EXPECT_EQ(liste.Count(), 0);
}

TEST(PegelListe, ChannelAndItemSelectTheSortedValue)
{
    TPegelListe liste;
    liste.SetAusschlussCount(0);
    for (int i = 0; i < 10; ++i)
        liste.Add(80.0f, 90.0f, 100.0f, 110.0f);
    EXPECT_NEAR(liste.Auswerten(0, piPegel).Mittel, 80.0f, 0.001);
    EXPECT_NEAR(liste.Auswerten(1, piPegel).Mittel, 90.0f, 0.001);
    EXPECT_NEAR(liste.Auswerten(0, piPeak).Mittel, 100.0f, 0.001);
    EXPECT_NEAR(liste.Auswerten(1, piPeak).Mittel, 110.0f, 0.001);
    EXPECT_NEAR(liste.Auswerten(2, piPegel).Mittel, 10.0f, 0.001);
}

// Values closer than a thousandth mixed with NaN: the sort must stay a strict weak ordering (one that
// is not lets std::sort read past the list). The sorted list is ascending with NaN at the end.
TEST(PegelListe, NearlyEqualValuesAndNaNSortAscending)
{
    TPegelListe liste;
    liste.SetAusschlussCount(20); // 12 NaN at the end: windows 0 … 8 hold numbers only
    for (int i = 0; i < 200; ++i) {
        const float v = i % 17 == 0 ? NaN : 100.0f + float((i * 7919) % 23) * 0.0004f;
        liste.Add(v, v, v, v);
    }
    const TPegelListErgebnis r = liste.Auswerten(0, piPegel);
    ASSERT_TRUE(r.resultValid);
    EXPECT_TRUE(std::isfinite(r.Mittel));
    bool sawNan = false;
    for (int i = 1; i < liste.Count(); ++i) {
        const float a = liste.Paar(i - 1).FPegel[0];
        const float b = liste.Paar(i).FPegel[0];
        if (std::isnan(a))
            sawNan = true;
        if (sawNan) {
            EXPECT_TRUE(std::isnan(b)) << "a number after NaN at " << i;
        } else if (!std::isnan(b)) {
            EXPECT_LE(a, b) << "at " << i;
        }
    }
}

} // namespace

// A and C weighting in software: a steady sine at each nominal frequency of the sound level meter
// standard's table (10 Hz to 20 kHz, at its exact base-ten frequency) goes through the filter at 44.1, 48
// and 96 kHz; the level it comes out with must be the table's value within the class 1 tolerance (the
// tighter limits of the 2002 edition). 1 kHz gives 0.00 dB. Beyond the tolerance, the filter follows the
// analogue curve closely; how closely is asserted and printed per rate.

#include "core/FrequencyWeighting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr double Inf = std::numeric_limits<double>::infinity();

struct TableRow
{
    double nominal; // Hz, as the table names it
    double a, c;    // dB
    double plus, minus; // class 1 tolerance (minus as a negative number, -Inf for none)
};

// Frequency weightings and class 1 tolerance limits.
const TableRow Table[] = {
    {10, -70.4, -14.3, 3.5, -Inf},     {12.5, -63.4, -11.2, 3.0, -Inf},   {16, -56.7, -8.5, 2.0, -4.0},
    {20, -50.5, -6.2, 2.0, -2.0},      {25, -44.7, -4.4, 2.0, -1.5},      {31.5, -39.4, -3.0, 1.5, -1.5},
    {40, -34.6, -2.0, 1.0, -1.0},      {50, -30.2, -1.3, 1.0, -1.0},      {63, -26.2, -0.8, 1.0, -1.0},
    {80, -22.5, -0.5, 1.0, -1.0},      {100, -19.1, -0.3, 1.0, -1.0},     {125, -16.1, -0.2, 1.0, -1.0},
    {160, -13.4, -0.1, 1.0, -1.0},     {200, -10.9, 0.0, 1.0, -1.0},      {250, -8.6, 0.0, 1.0, -1.0},
    {315, -6.6, 0.0, 1.0, -1.0},       {400, -4.8, 0.0, 1.0, -1.0},       {500, -3.2, 0.0, 1.0, -1.0},
    {630, -1.9, 0.0, 1.0, -1.0},       {800, -0.8, 0.0, 1.0, -1.0},       {1000, 0.0, 0.0, 0.7, -0.7},
    {1250, 0.6, 0.0, 1.0, -1.0},       {1600, 1.0, -0.1, 1.0, -1.0},      {2000, 1.2, -0.2, 1.0, -1.0},
    {2500, 1.3, -0.3, 1.0, -1.0},      {3150, 1.2, -0.5, 1.0, -1.0},      {4000, 1.0, -0.8, 1.0, -1.0},
    {5000, 0.5, -1.3, 1.5, -1.5},      {6300, -0.1, -2.0, 1.5, -2.0},     {8000, -1.1, -3.0, 1.5, -2.5},
    {10000, -2.5, -4.4, 2.0, -3.0},    {12500, -4.3, -6.2, 2.0, -5.0},    {16000, -6.6, -8.5, 2.5, -16.0},
    {20000, -9.3, -11.2, 3.0, -Inf},
};
constexpr int TableRows = int(sizeof(Table) / sizeof(Table[0]));

// The exact frequency of row i: 1000 Hz · 10^(n/10), n = -20 .. 13.
double exactHz(int row)
{
    return 1000.0 * std::pow(10.0, (row - 20) / 10.0);
}

// Level change in dB of a unit sine at `hz` through a fresh filter: half a second to settle, then the mean
// square over a whole number of half periods (at least one second).
double sineGainDb(Weighting w, double rate, double hz)
{
    FrequencyWeighting filter(w, rate);
    const auto settle = std::size_t(rate / 2);
    const double halfPeriods = std::ceil(2.0 * hz);
    const auto window = std::size_t(std::llround(halfPeriods * rate / (2.0 * hz)));
    std::vector<double> x(settle + window);
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] = std::sin(2.0 * std::numbers::pi * hz * double(i) / rate);
    // In blocks of a tick, as the analysis feeds it.
    const auto tick = std::size_t(rate / 10);
    for (std::size_t i = 0; i < x.size(); i += tick)
        filter.process(x.data() + i, x.data() + i, std::min(tick, x.size() - i));
    double sum = 0;
    for (std::size_t i = settle; i < x.size(); ++i)
        sum += x[i] * x[i];
    return 10.0 * std::log10(sum / double(window) / 0.5);
}

struct Case
{
    int row;
    int rate;
};

class WeightingTable : public ::testing::TestWithParam<Case>
{
};

TEST_P(WeightingTable, SineGivesTheTableValueWithinClass1)
{
    const TableRow& r = Table[GetParam().row];
    const double rate = GetParam().rate;
    const double hz = exactHz(GetParam().row);
    for (Weighting w : {Weighting::A, Weighting::C}) {
        const double expected = w == Weighting::A ? r.a : r.c;
        const double got = sineGainDb(w, rate, hz);
        const char* name = w == Weighting::A ? "A" : "C";
        EXPECT_LE(got - expected, r.plus) << name << " at " << r.nominal << " Hz, " << rate << " Hz: " << got;
        EXPECT_GE(got - expected, r.minus) << name << " at " << r.nominal << " Hz, " << rate << " Hz: " << got;
        // The measured sine agrees with the filter's own response (the test's measurement is sound).
        EXPECT_NEAR(got, FrequencyWeighting(w, rate).responseDb(hz), 0.002) << name << " at " << r.nominal;
        if (r.nominal == 1000) {
            EXPECT_NEAR(got, 0.0, 0.01) << name;
        }
    }
}

std::vector<Case> allCases()
{
    std::vector<Case> cases;
    for (int rate : {44100, 48000, 96000})
        for (int row = 0; row < TableRows; ++row)
            cases.push_back({row, rate});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Iec, WeightingTable, ::testing::ValuesIn(allCases()), [](const auto& info) {
    std::string hz = std::to_string(Table[info.param.row].nominal);
    hz = hz.substr(0, hz.find('.')) + (Table[info.param.row].nominal == 12.5   ? "_5"
                                       : Table[info.param.row].nominal == 31.5 ? "_5"
                                                                               : "");
    return hz + "Hz_at_" + std::to_string(info.param.rate);
});

// Largest deviation from the analogue curve, in dB, on a fine grid between `from` and `to`.
double largestDeviation(Weighting w, double rate, double from, double to, double* where = nullptr)
{
    const FrequencyWeighting f(w, rate);
    double worst = 0;
    for (double hz = from; hz <= to; hz *= 1.005) {
        const double d = f.responseDb(hz) - FrequencyWeighting::analogueDb(w, hz);
        if (std::abs(d) > std::abs(worst)) {
            worst = d;
            if (where)
                *where = hz;
        }
    }
    return worst;
}

struct Accuracy
{
    int rate;
    double upTo4k;  // largest |deviation| allowed 10 Hz .. 4 kHz
    double upTo10k; // 4 .. 10 kHz
    double above;   // 10 kHz .. min(20 kHz, 0.95 · Nyquist)
};

class WeightingAccuracy : public ::testing::TestWithParam<Accuracy>
{
};

// The deviation from the analogue curve at every rate the analysis takes, within and beyond the table
// (bands above 0.95 · Nyquist are left out).
TEST_P(WeightingAccuracy, FollowsTheAnalogueCurve)
{
    const Accuracy& a = GetParam();
    const double top = std::min(20000.0, 0.95 * a.rate / 2.0);
    const double edges[] = {10.0, std::min(4000.0, top), std::min(10000.0, top), top};
    const double allowed[] = {a.upTo4k, a.upTo10k, a.above};
    for (Weighting w : {Weighting::A, Weighting::C}) {
        std::string line;
        for (int band = 0; band < 3; ++band) {
            if (edges[band] >= edges[band + 1])
                continue;
            double at = 0;
            const double d = largestDeviation(w, a.rate, edges[band], edges[band + 1], &at);
            char text[120];
            std::snprintf(text, sizeof text, "  %5.0f-%5.0f Hz: %+.3f dB (at %5.0f Hz)", edges[band],
                          edges[band + 1], d, at);
            line += text;
            EXPECT_LE(std::abs(d), allowed[band]) << text;
        }
        std::printf("[ weighting ] %s at %6d Hz:%s\n", w == Weighting::A ? "A" : "C", a.rate, line.c_str());
        EXPECT_NEAR(FrequencyWeighting(w, a.rate).responseDb(1000.0), 0.0, 1e-9);
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, WeightingAccuracy,
                         ::testing::Values(Accuracy{8000, 0.02, 0, 0}, Accuracy{11025, 0.06, 0.08, 0},
                                           Accuracy{16000, 0.09, 0.09, 0}, Accuracy{22050, 0.05, 0.11, 0.08},
                                           Accuracy{32000, 0.1, 0.1, 0.13}, Accuracy{44100, 0.02, 0.05, 0.05},
                                           Accuracy{48000, 0.005, 0.01, 0.01}, Accuracy{88200, 0.001, 0.001, 0.001},
                                           Accuracy{96000, 0.001, 0.001, 0.001},
                                           Accuracy{192000, 0.001, 0.001, 0.001}),
                         [](const auto& info) { return std::to_string(info.param.rate); });

// The state goes on across calls: one block or many small ones give the same samples.
TEST(FrequencyWeighting, StateCarriesAcrossBlocks)
{
    for (Weighting w : {Weighting::A, Weighting::C}) {
        std::vector<double> x(48000);
        uint32_t rng = 7;
        for (double& v : x) {
            rng = rng * 1664525u + 1013904223u;
            v = double(int32_t(rng)) / 2147483648.0;
        }
        std::vector<double> whole = x, pieces = x;
        FrequencyWeighting one(w, 48000), many(w, 48000);
        one.process(whole.data(), whole.data(), whole.size());
        for (std::size_t i = 0, n = 1; i < pieces.size(); i += n, n = n % 997 + 13)
            many.process(pieces.data() + i, pieces.data() + i, std::min(n, pieces.size() - i));
        EXPECT_EQ(whole, pieces);
        // After reset it starts from rest again.
        many.reset();
        std::vector<double> again = x;
        many.process(again.data(), again.data(), again.size());
        EXPECT_EQ(whole, again);
    }
}

// A and C side by side in one pass give what each gives alone, across blocks.
TEST(FrequencyWeighting, PairGivesWhatEachGivesAlone)
{
    for (int rate : {8000, 44100, 96000}) {
        std::vector<double> x(size_t(rate) / 2);
        uint32_t rng = 11;
        for (double& v : x) {
            rng = rng * 1664525u + 1013904223u;
            v = double(int32_t(rng)) / 2147483648.0;
        }
        FrequencyWeighting a(Weighting::A, rate), c(Weighting::C, rate);
        FrequencyWeighting pa(Weighting::A, rate), pc(Weighting::C, rate);
        std::vector<double> ya(x.size()), yc(x.size()), pya(x.size()), pyc(x.size());
        for (size_t i = 0, n = 7; i < x.size(); i += n, n = n * 3 % 1001 + 1) {
            const size_t m = std::min(n, x.size() - i);
            a.process(x.data() + i, ya.data() + i, m);
            c.process(x.data() + i, yc.data() + i, m);
            FrequencyWeighting::processPair(pa, pc, x.data() + i, pya.data() + i, pyc.data() + i, m);
        }
        for (size_t i = 0; i < x.size(); ++i) {
            ASSERT_DOUBLE_EQ(pya[i], ya[i]) << rate << " Hz, sample " << i;
            ASSERT_DOUBLE_EQ(pyc[i], yc[i]) << rate << " Hz, sample " << i;
        }
        EXPECT_NE(ya, yc);
    }
}

// A long block in stretches side by side gives what one pass gives, block after block, up to rounding:
// the two ways round differently, and agree to 1e-11 of full scale (-220 dB). Every output is final where
// the progress says so, and the progress covers the block but for the stretches' edges.
TEST(FrequencyWeighting, SplitBlockGivesWhatOnePassGives)
{
    for (int rate : {8000, 48000, 192000}) {
        // Three seconds and an odd rest (two stretches), then four and a few samples (four stretches where
        // the processor has 512-bit vectors), then one second (too short to split).
        for (size_t block : {size_t(rate) * 3 + 17, size_t(rate) * 4 + 3, size_t(rate)}) {
            std::vector<double> x(2 * block);
            uint32_t rng = 5;
            for (size_t i = 0; i < x.size(); ++i) {
                rng = rng * 1664525u + 1013904223u;
                // Noise and a 50 Hz tone: energy where the slowest poles are.
                x[i] = 0.5 * double(int32_t(rng)) / 2147483648.0 +
                       0.4 * std::sin(2 * std::numbers::pi * 50 * double(i) / rate);
            }
            FrequencyWeighting a(Weighting::A, rate), c(Weighting::C, rate);
            FrequencyWeighting sa(Weighting::A, rate), sc(Weighting::C, rate);
            std::vector<double> ya(x.size()), yc(x.size()), sya(x.size(), 99.0), syc(x.size(), 99.0);
            FrequencyWeighting::processPair(a, c, x.data(), ya.data(), yc.data(), x.size());
            for (size_t from = 0; from < x.size(); from += block) {
                std::vector<bool> reported(block, false);
                FrequencyWeighting::processPairSplit(
                    sa, sc, x.data() + from, sya.data() + from, syc.data() + from, block, size_t(rate / 2),
                    [&](size_t begin, size_t end) {
                        ASSERT_LT(begin, end);
                        ASSERT_LE(end, block);
                        for (size_t i = begin; i < end; ++i) {
                            reported[i] = true;
                            ASSERT_NEAR(sya[from + i], ya[from + i], 1e-11) << rate << " Hz, sample " << from + i;
                            ASSERT_NEAR(syc[from + i], yc[from + i], 1e-11)
                                << rate << " Hz, sample " << from + i;
                        }
                    });
                const auto count = size_t(std::count(reported.begin(), reported.end(), true));
                if (block > size_t(rate) * 2) // split: all but a few samples at the end reported on the way
                    EXPECT_GE(count, block - 4) << rate << " Hz, block " << block;
                else
                    EXPECT_EQ(count, 0u) << rate << " Hz, block " << block;
            }
            for (size_t i = 0; i < x.size(); ++i) {
                ASSERT_NEAR(sya[i], ya[i], 1e-11) << rate << " Hz, sample " << i;
                ASSERT_NEAR(syc[i], yc[i], 1e-11) << rate << " Hz, sample " << i;
            }
        }
    }
}

// A block of whole periods (ticks) gives each period's sum and largest of the squares of both outputs as
// one pass and a sum afterwards give them (the outputs agree to 1e-11 of full scale, so the sums to far
// below 0.001 dB), block after block; the same bit for bit whether the outputs are written or not, and
// the outputs written are those of one pass. Blocks that are no whole number of periods, or too short,
// are refused and leave the filters alone.
TEST(FrequencyWeighting, SplitBlockSumsEachPeriodsSquares)
{
    for (int rate : {8000, 48000, 192000}) {
        const size_t period = size_t(rate) / 10;
        // Sixty-one ticks (four stretches where the processor has 512-bit vectors), forty-one (two), then
        // nine (refused): the earlier stretches warm up longer than the later ones.
        for (size_t block : {61 * period, 41 * period, 9 * period}) {
            std::vector<double> x(2 * block);
            uint32_t rng = 9;
            for (size_t i = 0; i < x.size(); ++i) {
                rng = rng * 1664525u + 1013904223u;
                const double loud = (i / period) % 7 == 3 ? 1.0 : 0.01; // the level changes from tick to tick
                x[i] = loud * (0.5 * double(int32_t(rng)) / 2147483648.0 +
                               0.4 * std::sin(2 * std::numbers::pi * 50 * double(i) / rate));
            }
            FrequencyWeighting a(Weighting::A, rate), c(Weighting::C, rate);
            std::vector<double> ya(x.size()), yc(x.size());
            FrequencyWeighting::processPair(a, c, x.data(), ya.data(), yc.data(), x.size());

            FrequencyWeighting sa(Weighting::A, rate), sc(Weighting::C, rate);
            FrequencyWeighting oa(Weighting::A, rate), oc(Weighting::C, rate);
            const size_t periods = block / period;
            std::vector<double> sums(4 * periods), again(4 * periods, -1.0);
            std::vector<double> outA(block, 99.0), outC(block, 99.0);
            for (size_t from = 0; from < x.size(); from += block) {
                const bool done = FrequencyWeighting::processPairSplitSums(
                    sa, sc, x.data() + from, nullptr, nullptr, block, size_t(rate / 2), period, sums.data(),
                    sums.data() + periods, sums.data() + 2 * periods, sums.data() + 3 * periods);
                const bool doneWithOutputs = FrequencyWeighting::processPairSplitSums(
                    oa, oc, x.data() + from, outA.data(), outC.data(), block, size_t(rate / 2), period,
                    again.data(), again.data() + periods, again.data() + 2 * periods,
                    again.data() + 3 * periods);
                ASSERT_EQ(done, doneWithOutputs);
                if (block < 10 * period) {
                    EXPECT_FALSE(done) << rate << " Hz";
                    continue;
                }
                ASSERT_TRUE(done) << rate << " Hz";
                EXPECT_EQ(sums, again) << rate << " Hz";
                for (size_t j = 0; j < periods; ++j) {
                    double s[2] = {0, 0}, m[2] = {0, 0};
                    for (size_t i = from + j * period; i < from + (j + 1) * period; ++i) {
                        s[0] += ya[i] * ya[i];
                        s[1] += yc[i] * yc[i];
                        m[0] = std::max(m[0], ya[i] * ya[i]);
                        m[1] = std::max(m[1], yc[i] * yc[i]);
                    }
                    for (int ch = 0; ch < 2; ++ch) {
                        ASSERT_NEAR(sums[size_t(ch) * periods + j], s[ch], 1e-9 * s[ch])
                            << rate << " Hz, tick " << j;
                        ASSERT_NEAR(sums[size_t(2 + ch) * periods + j], m[ch], 1e-9 * m[ch])
                            << rate << " Hz, tick " << j;
                    }
                }
                for (size_t i = 0; i < block; ++i) {
                    ASSERT_NEAR(outA[i], ya[from + i], 1e-11) << rate << " Hz, sample " << from + i;
                    ASSERT_NEAR(outC[i], yc[from + i], 1e-11) << rate << " Hz, sample " << from + i;
                }
            }
            // A block that is no whole number of periods is refused.
            const FrequencyWeighting before = sa;
            EXPECT_FALSE(FrequencyWeighting::processPairSplitSums(
                sa, sc, x.data(), nullptr, nullptr, block - 1, size_t(rate / 2), period, sums.data(),
                sums.data(), sums.data(), sums.data()));
            std::vector<double> y1(period), y2(period), z(period);
            FrequencyWeighting copy = before;
            sa.process(x.data(), y1.data(), period);
            copy.process(x.data(), y2.data(), period);
            EXPECT_EQ(y1, y2);
        }
    }
}

// Silence after a signal decays to exact zeros, not to subnormal numbers.
TEST(FrequencyWeighting, DecaysToRestInSilence)
{
    FrequencyWeighting f(Weighting::A, 192000);
    std::vector<double> x(19200, 0.0);
    x[0] = 1.0;
    for (int tick = 0; tick < 100; ++tick) {
        f.process(x.data(), x.data(), x.size());
        std::fill(x.begin(), x.end(), 0.0);
    }
    f.process(x.data(), x.data(), x.size());
    for (double v : x)
        EXPECT_EQ(v, 0.0);
}

} // namespace

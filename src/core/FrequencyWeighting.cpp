#include "core/FrequencyWeighting.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

namespace {

constexpr double F1 = 20.598997;
constexpr double F2 = 107.65265;
constexpr double F3 = 737.86223;
constexpr double F4 = 12194.217;
constexpr double TwoPi = 2.0 * std::numbers::pi;

using Complex = std::complex<double>;

Complex analogue(Weighting w, double hz)
{
    const Complex s(0.0, TwoPi * hz);
    const auto pole = [&s](double f) { return s + TwoPi * f; };
    if (w == Weighting::A)
        return s * s * s * s / (pole(F1) * pole(F1) * pole(F2) * pole(F3) * pole(F4) * pole(F4));
    return s * s / (pole(F1) * pole(F1) * pole(F4) * pole(F4));
}

Complex sectionResponse(const Biquad& q, double omega)
{
    const Complex z1 = std::polar(1.0, -omega);
    const Complex z2 = z1 * z1;
    return (q.b0 + q.b1 * z1 + q.b2 * z2) / (1.0 + q.a1 * z1 + q.a2 * z2);
}

// Matched-z high-pass s/(s+ω) at `f`: pole e^(-ωT), zero at DC, gain (1-p)/(ωT) so that the response well
// below the pole is that of the analogue section. Returns the pole and the gain.
std::pair<double, double> highPass(double f, double rate)
{
    const double w = TwoPi * f / rate;
    const double p = std::exp(-w);
    return {p, (1.0 - p) / w};
}

// |H|² of a section from the squared sums of its polynomials (see lowPass).
struct Phi
{
    double p0, p1, p2;
};
Phi phi(double omega)
{
    const double s = std::sin(omega / 2.0);
    const double p1 = s * s;
    const double p0 = 1.0 - p1;
    return {p0, p1, 4.0 * p0 * p1};
}

// The double low-pass ω²/(s+ω)² at F4 with matched-z poles and zeros whose magnitude equals the analogue
// one at DC, at Nyquist and at `fm`. For a polynomial c0 + c1 z^-1 + c2 z^-2 on the unit circle,
// |C|² = (c0+c1+c2)² φ0 + (c0-c1+c2)² φ1 - 4 c0 c2 φ2 with φ1 = sin²(ω/2), φ0 = 1-φ1, φ2 = 4 φ0 φ1, so the
// three squared sums of the numerator follow linearly from three magnitudes. False when they do not
// belong to a real polynomial.
bool lowPass(double rate, double fm, Biquad& q)
{
    const double p = std::exp(-TwoPi * F4 / rate);
    q.a1 = -2.0 * p;
    q.a2 = p * p;
    const double a0 = (1.0 + q.a1 + q.a2) * (1.0 + q.a1 + q.a2);
    const double a1 = (1.0 - q.a1 + q.a2) * (1.0 - q.a1 + q.a2);
    const double a2 = -4.0 * q.a2;
    const auto target = [](double f) {
        const double r = 1.0 + (f / F4) * (f / F4);
        return 1.0 / (r * r);
    };
    const double bb0 = a0;
    const double bb1 = a1 * target(rate / 2.0);
    const Phi m = phi(TwoPi * fm / rate);
    const double bb2 = (target(fm) * (a0 * m.p0 + a1 * m.p1 + a2 * m.p2) - bb0 * m.p0 - bb1 * m.p1) / m.p2;
    const double sum = (std::sqrt(bb0) + std::sqrt(bb1)) / 2.0; // c0 + c2
    const double prod = -bb2 / 4.0;                             // c0 · c2
    const double disc = sum * sum - 4.0 * prod;
    if (!(disc >= 0.0) || !std::isfinite(disc))
        return false;
    q.b0 = (sum + std::sqrt(disc)) / 2.0;
    q.b2 = (sum - std::sqrt(disc)) / 2.0;
    q.b1 = (std::sqrt(bb0) - std::sqrt(bb1)) / 2.0;
    return true;
}

// The same low-pass matched at DC and Nyquist only (c2 = 0); always realisable.
Biquad lowPassTwoPoints(double rate)
{
    Biquad q;
    const double p = std::exp(-TwoPi * F4 / rate);
    q.a1 = -2.0 * p;
    q.a2 = p * p;
    const double r = 1.0 + (rate / 2.0 / F4) * (rate / 2.0 / F4);
    const double sqrtB0 = 1.0 + q.a1 + q.a2;
    const double sqrtB1 = (1.0 - q.a1 + q.a2) / r;
    q.b0 = (sqrtB0 + sqrtB1) / 2.0;
    q.b1 = (sqrtB0 - sqrtB1) / 2.0;
    q.b2 = 0.0;
    return q;
}

// Solves the 5x5 system m·x = v (Gaussian elimination with partial pivoting). False when singular.
bool solve5(std::array<std::array<double, 6>, 5> m, std::array<double, 5>& x)
{
    for (int c = 0; c < 5; ++c) {
        int pivot = c;
        for (int r = c + 1; r < 5; ++r)
            if (std::abs(m[size_t(r)][size_t(c)]) > std::abs(m[size_t(pivot)][size_t(c)]))
                pivot = r;
        if (!(std::abs(m[size_t(pivot)][size_t(c)]) > 1e-300))
            return false;
        std::swap(m[size_t(c)], m[size_t(pivot)]);
        for (int r = 0; r < 5; ++r) {
            if (r == c)
                continue;
            const double f = m[size_t(r)][size_t(c)] / m[size_t(c)][size_t(c)];
            for (int k = c; k < 6; ++k)
                m[size_t(r)][size_t(k)] -= f * m[size_t(c)][size_t(k)];
        }
    }
    for (int i = 0; i < 5; ++i)
        x[size_t(i)] = m[size_t(i)][5] / m[size_t(i)][size_t(i)];
    return std::all_of(x.begin(), x.end(), [](double v) { return std::isfinite(v); });
}

// A correction section whose squared magnitude equals ratio[i] at the five frequencies hz[i]: with the
// squared sums of the polynomials as unknowns (A0 = 1 before scaling) the conditions are linear; the scale
// then follows from a0 = 1. False when the result is no real, stable section.
bool correctionSection(const std::array<double, 5>& hz, const std::array<double, 5>& ratio, double rate, Biquad& q)
{
    std::array<std::array<double, 6>, 5> m{};
    for (size_t i = 0; i < 5; ++i) {
        const Phi f = phi(TwoPi * hz[i] / rate);
        const double r = ratio[i];
        // r (φ0 + A1 φ1 + A2 φ2) - (B0 φ0 + B1 φ1 + B2 φ2) = 0
        m[i] = {r * f.p1, r * f.p2, -f.p0, -f.p1, -f.p2, -r * f.p0};
    }
    std::array<double, 5> x{};
    if (!solve5(m, x))
        return false;
    const double aa0 = 1.0, aa1 = x[0], aa2 = x[1];
    double bb0 = x[2], bb1 = x[3], bb2 = x[4];
    if (aa1 < 0.0 || bb0 < 0.0 || bb1 < 0.0)
        return false;
    // λ·A2 = 4 - 2·sqrt(λ)·(sqrt(A0) + sqrt(A1)), a quadratic in sqrt(λ).
    const double sum = std::sqrt(aa0) + std::sqrt(aa1);
    double root = 0.0;
    if (std::abs(aa2) < 1e-15) {
        root = 2.0 / sum;
    } else {
        const double d = sum * sum + 4.0 * aa2;
        if (d < 0.0)
            return false;
        root = (-sum + std::sqrt(d)) / aa2;
        if (!(root > 0.0))
            root = (-sum - std::sqrt(d)) / aa2;
    }
    if (!(root > 0.0) || !std::isfinite(root))
        return false;
    const double lambda = root * root;
    q.a1 = (std::sqrt(lambda * aa0) - std::sqrt(lambda * aa1)) / 2.0;
    q.a2 = (std::sqrt(lambda * aa0) + std::sqrt(lambda * aa1)) / 2.0 - 1.0;
    if (!(std::abs(q.a2) < 1.0) || !(std::abs(q.a1) < 1.0 + q.a2))
        return false;
    bb0 *= lambda;
    bb1 *= lambda;
    bb2 *= lambda;
    const double s = (std::sqrt(bb0) + std::sqrt(bb1)) / 2.0;
    const double disc = s * s + bb2; // s² - 4·(-B2/4)
    if (!(disc >= 0.0))
        return false;
    q.b0 = (s + std::sqrt(disc)) / 2.0;
    q.b2 = (s - std::sqrt(disc)) / 2.0;
    q.b1 = (std::sqrt(bb0) - std::sqrt(bb1)) / 2.0;
    return std::isfinite(q.b0) && std::isfinite(q.b1) && std::isfinite(q.b2);
}

} // namespace

double FrequencyWeighting::analogueDb(Weighting weighting, double hz)
{
    return 20.0 * std::log10(std::abs(analogue(weighting, hz)) / std::abs(analogue(weighting, 1000.0)));
}

FrequencyWeighting::FrequencyWeighting(Weighting weighting, double samplerate)
    : m_weighting(weighting), m_rate(std::clamp(samplerate, MinSamplerate, MaxSamplerate))
{
    // High-pass sections.
    const auto [p1, g1] = highPass(F1, m_rate);
    Biquad low;
    low.b0 = g1 * g1;
    low.b1 = -2.0 * g1 * g1;
    low.b2 = g1 * g1;
    low.a1 = -2.0 * p1;
    low.a2 = p1 * p1;
    m_sections[0] = low;
    m_count = 1;
    if (weighting == Weighting::A) {
        const auto [p2, g2] = highPass(F2, m_rate);
        const auto [p3, g3] = highPass(F3, m_rate);
        Biquad mid;
        mid.b0 = g2 * g3;
        mid.b1 = -2.0 * g2 * g3;
        mid.b2 = g2 * g3;
        mid.a1 = -(p2 + p3);
        mid.a2 = p2 * p3;
        m_sections[std::size_t(m_count++)] = mid;
    }

    // The band the design looks at, and the analogue curve there.
    const double nyquist = m_rate / 2.0;
    const double top = std::min(20000.0, 0.95 * nyquist);
    std::vector<double> grid;
    for (double f = 10.0; f < top; f *= 1.02)
        grid.push_back(f);
    grid.push_back(top);
    std::vector<double> target(grid.size());
    for (size_t i = 0; i < grid.size(); ++i)
        target[i] = analogueDb(weighting, grid[i]);
    // Largest deviation (dB, after normalising at 1 kHz) of the sections so far and `extra`.
    const auto deviation = [&](const std::vector<Complex>& sofar, Complex sofarAt1k, const Biquad& extra,
                               double limit) {
        const double at1k = std::abs(sofarAt1k * sectionResponse(extra, TwoPi * 1000.0 / m_rate));
        double worst = 0.0;
        for (size_t i = 0; i < grid.size() && worst < limit; ++i) {
            const double db =
                20.0 * std::log10(std::abs(sofar[i] * sectionResponse(extra, TwoPi * grid[i] / m_rate)) / at1k);
            worst = std::max(worst, std::abs(db - target[i]));
        }
        return worst;
    };
    std::vector<Complex> sofar(grid.size());
    Complex sofarAt1k = 1.0;
    const auto takeSections = [&] {
        sofarAt1k = 1.0;
        for (int s = 0; s < m_count; ++s)
            sofarAt1k *= sectionResponse(m_sections[size_t(s)], TwoPi * 1000.0 / m_rate);
        for (size_t i = 0; i < grid.size(); ++i) {
            Complex h = 1.0;
            for (int s = 0; s < m_count; ++s)
                h *= sectionResponse(m_sections[size_t(s)], TwoPi * grid[i] / m_rate);
            sofar[i] = h;
        }
    };
    takeSections();

    // The low-pass: the third matching frequency that gives the smallest largest deviation.
    Biquad best = lowPassTwoPoints(m_rate);
    double bestError = deviation(sofar, sofarAt1k, best, HUGE_VAL);
    for (int k = 1; k < 100; ++k) {
        Biquad q;
        if (!lowPass(m_rate, nyquist * k / 100.0, q))
            continue;
        const double e = deviation(sofar, sofarAt1k, q, bestError);
        if (e < bestError) {
            bestError = e;
            best = q;
        }
    }
    m_sections[size_t(m_count++)] = best;
    takeSections();

    // What is left near Nyquist: a correction section matching the remaining ratio at 1 kHz and at four
    // of these fractions of the band's top, the set that leaves the smallest largest deviation.
    static constexpr double fractions[] = {0.2, 0.35, 0.5, 0.6, 0.7, 0.8, 0.85, 0.9, 0.95, 0.98};
    constexpr int nf = int(std::size(fractions));
    const auto ratioAt = [&](double hz) {
        Complex h = 1.0;
        for (int s = 0; s < m_count; ++s)
            h *= sectionResponse(m_sections[size_t(s)], TwoPi * hz / m_rate);
        const double want = std::pow(10.0, analogueDb(weighting, hz) / 20.0) * std::abs(sofarAt1k);
        return (want / std::abs(h)) * (want / std::abs(h));
    };
    Biquad identity;
    double correctionError = deviation(sofar, sofarAt1k, identity, HUGE_VAL);
    Biquad correction = identity;
    for (int i = 0; i < nf; ++i)
        for (int j = i + 1; j < nf; ++j)
            for (int k = j + 1; k < nf; ++k)
                for (int l = k + 1; l < nf; ++l) {
                    const std::array<double, 5> hz = {1000.0, fractions[i] * top, fractions[j] * top,
                                                      fractions[k] * top, fractions[l] * top};
                    if (hz[1] <= 1000.0)
                        continue;
                    std::array<double, 5> ratio{};
                    for (size_t n = 0; n < 5; ++n)
                        ratio[n] = ratioAt(hz[n]);
                    Biquad q;
                    if (!correctionSection(hz, ratio, m_rate, q))
                        continue;
                    const double e = deviation(sofar, sofarAt1k, q, correctionError);
                    if (e < correctionError) {
                        correctionError = e;
                        correction = q;
                    }
                }
    m_sections[size_t(m_count++)] = correction;

    // 0 dB at 1 kHz.
    Complex at1k = 1.0;
    for (int s = 0; s < m_count; ++s)
        at1k *= sectionResponse(m_sections[std::size_t(s)], TwoPi * 1000.0 / m_rate);
    const double g = 1.0 / std::abs(at1k);
    m_sections[0].b0 *= g;
    m_sections[0].b1 *= g;
    m_sections[0].b2 *= g;
}

double FrequencyWeighting::responseDb(double hz) const
{
    Complex h = 1.0;
    for (int s = 0; s < m_count; ++s)
        h *= sectionResponse(m_sections[std::size_t(s)], TwoPi * hz / m_rate);
    return 20.0 * std::log10(std::abs(h));
}

namespace {

// Far below any level of interest a decaying history is rest; flushing it keeps subnormal numbers (slow)
// out of digital silence.
void flush(double& v)
{
    if (std::abs(v) < 1e-150)
        v = 0.0;
}

} // namespace

// Direct form I, all sections in one pass over the samples: each section's recurrence is short
// (y = ((b0·x + b1·x1 + b2·x2) - a2·y2) - a1·y1, the newest output entering last), and the sections of
// neighbouring samples overlap in the processor.
void FrequencyWeighting::process(const double* in, double* out, std::size_t n)
{
    Biquad q[Sections];
    double h1[Sections + 1], h2[Sections + 1];
    for (int k = 0; k < Sections; ++k)
        q[k] = m_sections[size_t(k)];
    for (int k = 0; k <= Sections; ++k) {
        h1[k] = m_history[size_t(k)][0];
        h2[k] = m_history[size_t(k)][1];
    }
    for (std::size_t i = 0; i < n; ++i) {
        double x = in[i];
        for (int k = 0; k < Sections; ++k) {
            const double y = ((q[k].b0 * x + q[k].b1 * h1[k] + q[k].b2 * h2[k]) - q[k].a2 * h2[k + 1]) -
                             q[k].a1 * h1[k + 1];
            h2[k] = h1[k];
            h1[k] = x;
            x = y;
        }
        h2[Sections] = h1[Sections];
        h1[Sections] = x;
        out[i] = x;
    }
    for (int k = 0; k <= Sections; ++k) {
        flush(h1[k]);
        flush(h2[k]);
        m_history[size_t(k)] = {h1[k], h2[k]};
    }
}

#if defined(__GNUC__) || defined(__clang__)
using Pair = double __attribute__((vector_size(16)));

void FrequencyWeighting::processPair(FrequencyWeighting& a, FrequencyWeighting& c, const double* in,
                                     double* outA, double* outC, std::size_t n)
{
    if (a.m_rate != c.m_rate) {
        a.process(in, outA, n);
        c.process(in, outC, n);
        return;
    }
    // Lane 0 the one filter, lane 1 the other: the same operations as process(), two at a time.
    Pair b0[Sections], b1[Sections], b2[Sections], a1[Sections], a2[Sections];
    for (int k = 0; k < Sections; ++k) {
        const Biquad& p = a.m_sections[size_t(k)];
        const Biquad& r = c.m_sections[size_t(k)];
        b0[k] = Pair{p.b0, r.b0};
        b1[k] = Pair{p.b1, r.b1};
        b2[k] = Pair{p.b2, r.b2};
        a1[k] = Pair{p.a1, r.a1};
        a2[k] = Pair{p.a2, r.a2};
    }
    Pair h1[Sections + 1], h2[Sections + 1];
    for (int k = 0; k <= Sections; ++k) {
        h1[k] = Pair{a.m_history[size_t(k)][0], c.m_history[size_t(k)][0]};
        h2[k] = Pair{a.m_history[size_t(k)][1], c.m_history[size_t(k)][1]};
    }
    for (std::size_t i = 0; i < n; ++i) {
        Pair x = Pair{in[i], in[i]};
        for (int k = 0; k < Sections; ++k) {
            const Pair y = ((b0[k] * x + b1[k] * h1[k] + b2[k] * h2[k]) - a2[k] * h2[k + 1]) - a1[k] * h1[k + 1];
            h2[k] = h1[k];
            h1[k] = x;
            x = y;
        }
        h2[Sections] = h1[Sections];
        h1[Sections] = x;
        outA[i] = x[0];
        outC[i] = x[1];
    }
    for (int k = 0; k <= Sections; ++k) {
        double v[4] = {h1[k][0], h2[k][0], h1[k][1], h2[k][1]};
        for (double& x : v)
            flush(x);
        a.m_history[size_t(k)] = {v[0], v[1]};
        c.m_history[size_t(k)] = {v[2], v[3]};
    }
}

namespace {

using Quad = double __attribute__((vector_size(32)));
using Oct = double __attribute__((vector_size(64)));

constexpr int S = FrequencyWeighting::Sections;

// Lanes: A and C of each stretch of the block, stretch after stretch (two stretches in a Quad, four in an
// Oct); the operations of process(), one vector at a time. `h1`, `h2` hold the histories of every lane
// and are updated. `in[p]`, `outA[p]`, `outC[p]` are stretch p's samples and outputs.
// With `Sums`, `sum` and `most` receive the sum and the largest of the squares of every lane's outputs;
// without `Store` the outputs are not written.
template <class V, bool Store = true, bool Sums = false>
[[gnu::always_inline]] inline void
runLanes(const V (&b0)[S], const V (&b1)[S], const V (&b2)[S], const V (&a1)[S], const V (&a2)[S],
         V (&h1)[S + 1], V (&h2)[S + 1], const double* const* in, double* const* outA, double* const* outC,
         std::size_t n, V* sum = nullptr, V* most = nullptr)
{
    constexpr int P = int(sizeof(V) / (2 * sizeof(double)));
    // Local copies: the histories stay in registers (through the references the compiler would have to
    // store them at every sample, in case the outputs overlap them).
    V c0[S], c1[S], c2[S], d1[S], d2[S], g1[S + 1], g2[S + 1];
    for (int k = 0; k < S; ++k) {
        c0[k] = b0[k];
        c1[k] = b1[k];
        c2[k] = b2[k];
        d1[k] = a1[k];
        d2[k] = a2[k];
    }
    for (int k = 0; k <= S; ++k) {
        g1[k] = h1[k];
        g2[k] = h2[k];
    }
    const double* src[P];
    double *dstA[P], *dstC[P];
    for (int p = 0; p < P; ++p) {
        src[p] = in[p];
        dstA[p] = outA[p];
        dstC[p] = outC[p];
    }
    V squares{}, largest{};
    for (std::size_t i = 0; i < n; ++i) {
        V x;
        if constexpr (P == 2)
            x = V{src[0][i], src[0][i], src[1][i], src[1][i]};
        else
            x = V{src[0][i], src[0][i], src[1][i], src[1][i], src[2][i], src[2][i], src[3][i], src[3][i]};
        for (int k = 0; k < S; ++k) {
            const V y = ((c0[k] * x + c1[k] * g1[k] + c2[k] * g2[k]) - d2[k] * g2[k + 1]) - d1[k] * g1[k + 1];
            g2[k] = g1[k];
            g1[k] = x;
            x = y;
        }
        g2[S] = g1[S];
        g1[S] = x;
        if constexpr (Sums) {
            const V q = x * x;
            squares += q;
            largest = q > largest ? q : largest;
        }
        // A stretch's first outputs (its warm-up) land where the stretch before it writes later.
        if constexpr (Store)
            for (int p = P - 1; p >= 0; --p) {
                dstA[p][i] = x[2 * p];
                dstC[p][i] = x[2 * p + 1];
            }
    }
    if constexpr (Sums) {
        *sum = squares;
        *most = largest;
    }
    for (int k = 0; k <= S; ++k) {
        h1[k] = g1[k];
        h2[k] = g2[k];
    }
}

#define PEGRIX_RUN_LANES_ARGS(V)                                                                             \
    const V(&b0)[S], const V(&b1)[S], const V(&b2)[S], const V(&a1)[S], const V(&a2)[S], V(&h1)[S + 1],      \
        V(&h2)[S + 1], const double *const *in, double *const *outA, double *const *outC, std::size_t n
#define PEGRIX_RUN_LANES_SUMS_ARGS(V) PEGRIX_RUN_LANES_ARGS(V), V *sum, V *most

// The same code for processors with 512-bit vectors, with 256-bit ones and without (no fused
// multiply-add: the results are the same on every processor).
[[gnu::target("avx512f")]] void runOctWide(PEGRIX_RUN_LANES_ARGS(Oct))
{
    runLanes(b0, b1, b2, a1, a2, h1, h2, in, outA, outC, n);
}

[[gnu::target("avx2")]] void runQuadWide(PEGRIX_RUN_LANES_ARGS(Quad))
{
    runLanes(b0, b1, b2, a1, a2, h1, h2, in, outA, outC, n);
}

void runQuadNarrow(PEGRIX_RUN_LANES_ARGS(Quad))
{
    runLanes(b0, b1, b2, a1, a2, h1, h2, in, outA, outC, n);
}

// And with the sums of squares, the outputs written or not.
template <bool Store> [[gnu::target("avx512f")]] void runOctWideSums(PEGRIX_RUN_LANES_SUMS_ARGS(Oct))
{
    runLanes<Oct, Store, true>(b0, b1, b2, a1, a2, h1, h2, in, outA, outC, n, sum, most);
}

template <bool Store> [[gnu::target("avx2")]] void runQuadWideSums(PEGRIX_RUN_LANES_SUMS_ARGS(Quad))
{
    runLanes<Quad, Store, true>(b0, b1, b2, a1, a2, h1, h2, in, outA, outC, n, sum, most);
}

template <bool Store> void runQuadNarrowSums(PEGRIX_RUN_LANES_SUMS_ARGS(Quad))
{
    runLanes<Quad, Store, true>(b0, b1, b2, a1, a2, h1, h2, in, outA, outC, n, sum, most);
}

#undef PEGRIX_RUN_LANES_SUMS_ARGS
#undef PEGRIX_RUN_LANES_ARGS

bool hasWideVectors()
{
    static const bool wide = __builtin_cpu_supports("avx2");
    return wide;
}

bool hasWidestVectors()
{
    static const bool widest = __builtin_cpu_supports("avx512f");
    return widest;
}

} // namespace

// The lanes of V: A and C of every stretch with both filters' coefficients, the first stretch's histories
// those of the filters, the others' at rest.
template <class V>
void FrequencyWeighting::lanesFrom(const FrequencyWeighting& a, const FrequencyWeighting& c,
                                   V (&b0)[Sections], V (&b1)[Sections], V (&b2)[Sections], V (&a1)[Sections],
                                   V (&a2)[Sections], V (&h1)[Sections + 1], V (&h2)[Sections + 1])
{
    constexpr int P = int(sizeof(V) / (2 * sizeof(double)));
    for (int k = 0; k < Sections; ++k) {
        const Biquad& p = a.m_sections[size_t(k)];
        const Biquad& r = c.m_sections[size_t(k)];
        for (int lane = 0; lane < P; ++lane) {
            b0[k][2 * lane] = p.b0;
            b0[k][2 * lane + 1] = r.b0;
            b1[k][2 * lane] = p.b1;
            b1[k][2 * lane + 1] = r.b1;
            b2[k][2 * lane] = p.b2;
            b2[k][2 * lane + 1] = r.b2;
            a1[k][2 * lane] = p.a1;
            a1[k][2 * lane + 1] = r.a1;
            a2[k][2 * lane] = p.a2;
            a2[k][2 * lane + 1] = r.a2;
        }
    }
    for (int k = 0; k <= Sections; ++k) {
        h1[k] = V{};
        h2[k] = V{};
        h1[k][0] = a.m_history[size_t(k)][0];
        h1[k][1] = c.m_history[size_t(k)][0];
        h2[k][0] = a.m_history[size_t(k)][1];
        h2[k][1] = c.m_history[size_t(k)][1];
    }
}

// The filters take the last stretch's histories.
template <class V>
void FrequencyWeighting::lastLaneTo(const V (&h1)[Sections + 1], const V (&h2)[Sections + 1],
                                    FrequencyWeighting& a, FrequencyWeighting& c)
{
    constexpr int P = int(sizeof(V) / (2 * sizeof(double)));
    for (int k = 0; k <= Sections; ++k) {
        double v[4] = {h1[k][2 * P - 2], h2[k][2 * P - 2], h1[k][2 * P - 1], h2[k][2 * P - 1]};
        for (double& x : v)
            flush(x);
        a.m_history[size_t(k)] = {v[0], v[1]};
        c.m_history[size_t(k)] = {v[2], v[3]};
    }
}

// The block in P stretches side by side (P = lanes / 2): stretch 0 continues the filters' state over
// [0, f1); stretch p > 0 starts from rest at f_p - warmUp and is final over [f_p, f_p+1). All run the same
// number of samples L, so f1 = L and f_p+1 - f_p = L - warmUp; the last stretch may have up to P - 1
// samples more, which run on their own.
template <class V>
void FrequencyWeighting::processSplit(FrequencyWeighting& a, FrequencyWeighting& c, const double* in,
                                      double* outA, double* outC, std::size_t n, std::size_t warmUp,
                                      const std::function<void(std::size_t, std::size_t)>& final)
{
    constexpr int P = int(sizeof(V) / (2 * sizeof(double)));
    const std::size_t L = (n + (P - 1) * warmUp) / P;
    std::size_t finalFrom[P + 1], start[P];
    finalFrom[0] = 0;
    start[0] = 0;
    for (int p = 1; p < P; ++p) {
        finalFrom[p] = L + std::size_t(p - 1) * (L - warmUp);
        start[p] = finalFrom[p] - warmUp;
    }
    finalFrom[P] = n;
    const std::size_t lastLength = n - start[P - 1];

    V b0[Sections], b1[Sections], b2[Sections], a1[Sections], a2[Sections];
    V h1[Sections + 1], h2[Sections + 1];
    lanesFrom(a, c, b0, b1, b2, a1, a2, h1, h2);
    constexpr std::size_t Piece = 2048;
    const double* src[P];
    double *dstA[P], *dstC[P];
    for (std::size_t i = 0; i < L; i += Piece) {
        const std::size_t k = std::min(Piece, L - i);
        for (int p = 0; p < P; ++p) {
            src[p] = in + start[p] + i;
            dstA[p] = outA + start[p] + i;
            dstC[p] = outC + start[p] + i;
        }
        if constexpr (P == 4)
            runOctWide(b0, b1, b2, a1, a2, h1, h2, src, dstA, dstC, k);
        else if (hasWideVectors())
            runQuadWide(b0, b1, b2, a1, a2, h1, h2, src, dstA, dstC, k);
        else
            runQuadNarrow(b0, b1, b2, a1, a2, h1, h2, src, dstA, dstC, k);
        if (final)
            for (int p = 0; p < P; ++p) {
                const std::size_t end = std::min(finalFrom[p + 1], start[p] + i + k);
                if (end > finalFrom[p])
                    final(finalFrom[p], end);
            }
    }
    lastLaneTo(h1, h2, a, c);
    if (lastLength > L)
        processPair(a, c, in + start[P - 1] + L, outA + start[P - 1] + L, outC + start[P - 1] + L,
                    lastLength - L);
}

void FrequencyWeighting::processPairSplit(FrequencyWeighting& a, FrequencyWeighting& c, const double* in,
                                          double* outA, double* outC, std::size_t n, std::size_t warmUp,
                                          const std::function<void(std::size_t, std::size_t)>& final)
{
    if (a.m_rate != c.m_rate || warmUp == 0 || n < 4 * warmUp) {
        processPair(a, c, in, outA, outC, n);
        return;
    }
    // Four stretches where each still has more final samples than warm-up, two otherwise.
    if (hasWidestVectors() && n >= 8 * warmUp)
        processSplit<Oct>(a, c, in, outA, outC, n, warmUp, final);
    else
        processSplit<Quad>(a, c, in, outA, outC, n, warmUp, final);
}
// As processSplit, with the stretches cut at period edges: L periods each; stretch 0 from period 0, stretch
// p > 0 final over periods [F_p, F_p+1) and started at least `warmUp` samples (W whole periods) before
// F_p, so that all end together on F_p+1 (the earlier ones with a longer warm-up). Each run of the
// kernel is one period, after which every lane's sums belong to one period of its stretch.
template <class V>
void FrequencyWeighting::processSplitSums(FrequencyWeighting& a, FrequencyWeighting& c, const double* in,
                                          double* outA, double* outC, std::size_t periods, std::size_t warmUp,
                                          std::size_t period, double* sumA, double* sumC, double* mostA,
                                          double* mostC)
{
    constexpr int P = int(sizeof(V) / (2 * sizeof(double)));
    const std::size_t W = (warmUp + period - 1) / period;
    const std::size_t L = (periods + (P - 1) * W + P - 1) / P;
    std::size_t finalFrom[P + 1], start[P];
    finalFrom[0] = 0;
    finalFrom[1] = L;
    for (int p = 1; p < P; ++p)
        finalFrom[p + 1] = std::min(finalFrom[p] + (L - W), periods);
    finalFrom[P] = periods;
    start[0] = 0;
    for (int p = 1; p < P; ++p)
        start[p] = finalFrom[p + 1] - L;

    V b0[Sections], b1[Sections], b2[Sections], a1[Sections], a2[Sections];
    V h1[Sections + 1], h2[Sections + 1];
    lanesFrom(a, c, b0, b1, b2, a1, a2, h1, h2);
    const double* src[P];
    double *dstA[P], *dstC[P];
    const bool store = outA != nullptr && outC != nullptr;
    for (std::size_t j = 0; j < L; ++j) {
        for (int p = 0; p < P; ++p) {
            const std::size_t at = (start[p] + j) * period;
            src[p] = in + at;
            dstA[p] = store ? outA + at : nullptr;
            dstC[p] = store ? outC + at : nullptr;
        }
        V sum{}, most{};
        if constexpr (P == 4) {
            if (store)
                runOctWideSums<true>(b0, b1, b2, a1, a2, h1, h2, src, dstA, dstC, period, &sum, &most);
            else
                runOctWideSums<false>(b0, b1, b2, a1, a2, h1, h2, src, dstA, dstC, period, &sum, &most);
        } else if (hasWideVectors()) {
            if (store)
                runQuadWideSums<true>(b0, b1, b2, a1, a2, h1, h2, src, dstA, dstC, period, &sum, &most);
            else
                runQuadWideSums<false>(b0, b1, b2, a1, a2, h1, h2, src, dstA, dstC, period, &sum, &most);
        } else {
            if (store)
                runQuadNarrowSums<true>(b0, b1, b2, a1, a2, h1, h2, src, dstA, dstC, period, &sum, &most);
            else
                runQuadNarrowSums<false>(b0, b1, b2, a1, a2, h1, h2, src, dstA, dstC, period, &sum, &most);
        }
        // Stretch p's period start[p] + j, where it is final there.
        for (int p = 0; p < P; ++p) {
            const std::size_t k = start[p] + j;
            if (k < finalFrom[p] || k >= finalFrom[p + 1])
                continue;
            sumA[k] = sum[2 * p];
            sumC[k] = sum[2 * p + 1];
            mostA[k] = most[2 * p];
            mostC[k] = most[2 * p + 1];
        }
    }
    lastLaneTo(h1, h2, a, c);
}

bool FrequencyWeighting::processPairSplitSums(FrequencyWeighting& a, FrequencyWeighting& c, const double* in,
                                              double* outA, double* outC, std::size_t n, std::size_t warmUp,
                                              std::size_t period, double* sumA, double* sumC, double* mostA,
                                              double* mostC)
{
    if (a.m_rate != c.m_rate || warmUp == 0 || period == 0 || n % period != 0 || n < 4 * warmUp + 4 * period)
        return false;
    const std::size_t periods = n / period;
    if (hasWidestVectors() && n >= 8 * warmUp + 8 * period)
        processSplitSums<Oct>(a, c, in, outA, outC, periods, warmUp, period, sumA, sumC, mostA, mostC);
    else
        processSplitSums<Quad>(a, c, in, outA, outC, periods, warmUp, period, sumA, sumC, mostA, mostC);
    return true;
}
#else
void FrequencyWeighting::processPair(FrequencyWeighting& a, FrequencyWeighting& c, const double* in,
                                     double* outA, double* outC, std::size_t n)
{
    a.process(in, outA, n);
    c.process(in, outC, n);
}

void FrequencyWeighting::processPairSplit(FrequencyWeighting& a, FrequencyWeighting& c, const double* in,
                                          double* outA, double* outC, std::size_t n, std::size_t,
                                          const std::function<void(std::size_t, std::size_t)>&)
{
    processPair(a, c, in, outA, outC, n);
}

bool FrequencyWeighting::processPairSplitSums(FrequencyWeighting&, FrequencyWeighting&, const double*,
                                              double*, double*, std::size_t, std::size_t, std::size_t,
                                              double*, double*, double*, double*)
{
    return false;
}
#endif

void FrequencyWeighting::reset()
{
    for (auto& h : m_history)
        h = {0.0, 0.0};
}

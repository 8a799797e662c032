#include "outputs/Strategie.h"

#include <cmath>

const std::array<StrategyKind, 5>& strategyKinds()
{
    static const std::array<StrategyKind, 5> kinds = {{
        {"Alpha", 1, -3.0f, 6.0f, false, LevelTerm::MittelRK, true, true},
        {"Alpha Fast Release", 1, -3.0f, 6.0f, false, LevelTerm::MittelRK, true, false},
        {"Lambda", 2, -6.0f, 6.0f, true, LevelTerm::Gewichtet, true, true},
        {"Gamma", 2, -6.0f, 6.0f, true, LevelTerm::Gewichtet, false, true},
        {"Omega", 2, -6.0f, 6.0f, true, LevelTerm::LongOnly, false, true},
    }};
    return kinds;
}

namespace strategie {

namespace {

inline long double zehnHoch(long double dB)
{
    return std::pow(10.0L, dB / 10.0L);
}

} // namespace

const std::array<long double, RingLength>& Gewichte()
{
    static const std::array<long double, RingLength> w = [] {
        std::array<long double, RingLength> t{};
        for (int a = 0; a < RingLength; ++a)
            t[a] = static_cast<long double>(RingLength - a) / RingLength;
        return t;
    }();
    return w;
}

float Schrittgrenze(int x, long double R, long double K, long double P, long double doseTerm)
{
    const long double a = x * (R - P);
    const long double b = x * (K - P);
    const long double c = x * doseTerm;
    int n = 0;
    n += a < 0;
    n += b < 0;
    n += c < 0;
    n += c < -1;
    n += a < -1;
    n += b < -1;
    n += a < 0 && b < 0;
    n += a < -1 && b < -1;
    return static_cast<float>(-0.00125L * x * n);
}

long double rawDoseTerm(const StrategyKind& art, long double D, long double Z)
{
    const long double c1 = 10.0L * std::log10(D / (Z + 0.01L));
    const long double c2 = D < 100 ? 10.0L * std::log10((100.01L - Z) / (100.1L - D)) : 6.0L;
    long double w = Z > D ? Z : D;
    if (!(w < 100))
        w = 100;
    // An infinite lead with weight 0 (a dose that overflowed, D >= 100) does not count: 0 x inf would be
    // NaN and so the lower bound, lifting the limit exactly when the dose is far past 100 %.
    const long double leadTerm = w == 100 && std::isinf(c1) ? 0.0L : (100 - w) * c1;
    long double f = (leadTerm + w * c2) / 100 * art.doseFactor;
    // NaN (no dose yet, Z past the block) falls to the lower bound: the comparison fails for it.
    if (!(f >= art.doseMin))
        f = art.doseMin;
    else if (f > art.doseMax)
        f = art.doseMax;
    return f;
}

long double levelTerm(LevelTerm term, long double R, long double K, long double P)
{
    switch (term) {
    case LevelTerm::MittelRK:
        return (R + K - 2 * P) / 2;
    case LevelTerm::Gewichtet:
        return (2 * R + K - 3 * P) / 3;
    case LevelTerm::LongOnly:
        return R - P;
    }
    return 0.0L;
}

long double NextStep(long double g, long double up, long double down)
{
    // NaN would survive both limits below and reach the reduction.
    if (!std::isfinite(g))
        return 0.0L;
    long double s = g < up ? g : up;
    s = s > down ? s : down;
    if (-1 < g && g < 1) {
        s /= 3;
        if (-0.4L < g && g < 0.4L)
            s /= 3;
    }
    return s;
}

} // namespace strategie

using namespace strategie;

TStrategie::TStrategie(Summation summation) : m_summationMode(summation)
{
    m_energie.fill(1.0L);
}

void TStrategie::Calc()
{
    // 1. The engine's dose against 99 dB rescaled to the reference P.
    static const long double zehnHoch99 = std::pow(10.0L, 9.9L);
    FDosis = static_cast<float>(FDosis99 * zehnHoch99 / zehnHoch(FDosis100));

    // 2. Store the input with the reduction in force.
    const int z = FRingZeiger;
    FRing[z].Pegel = FPegelMomentan;
    FRing[z].Reduktion = FPegelReduktion;
    m_energie[z] = zehnHoch(FRing[z].Pegel);

    // 3. Weighted means, both sums in slot order.
    const auto& w = Gewichte();
    long double s = 0.0L;
    long double sKurz = 0.0L;
    if (m_summationMode == Summation::Stored) {
        for (int i = 0; i < RingLength; ++i) {
            const int a = i <= z ? z - i : z - i + RingLength;
            const long double ew = m_energie[i] * w[a];
            s += ew;
            if (a < ShortLength)
                sKurz += ew;
        }
    } else {
        for (int i = 0; i < RingLength; ++i) {
            const int a = (z + 2 * RingLength - i) % RingLength;
            s += zehnHoch(FRing[i].Pegel) * w[a];
        }
        for (int i = 0; i < RingLength; ++i) {
            const int a = (z + 2 * RingLength - i) % RingLength;
            if (a < ShortLength)
                sKurz += zehnHoch(FRing[i].Pegel) * w[a];
        }
    }
    FRingPegel = static_cast<float>(10.0L * std::log10(2 * s / RingLength));
    FRingPegelKurz = static_cast<float>(10.0L * std::log10(sKurz / ShortLength));

    // 4. Advance.
    FRingZeiger = z + 1 >= RingLength ? 0 : z + 1;

    // 5. The chosen strategy; any other index leaves the reduction as it is.
    if (FStrategieIndex >= 0 && FStrategieIndex < static_cast<int>(strategyKinds().size()))
        strategyStep(strategyKinds()[FStrategieIndex]);
}

void TStrategie::strategyStep(const StrategyKind& art)
{
    const long double P = FDosis100;
    const long double R = FRingPegel;
    const long double K = FRingPegelKurz;

    const long double f = rawDoseTerm(art, FDosis, FDosisZeit);
    if (art.doseSmoothing) {
        FDosisAlt = static_cast<float>(0.997L * FDosisAlt + 0.003L * f);
        FPegelReduktionDosis = FDosisAlt;
    } else {
        FPegelReduktionDosis = static_cast<float>(f);
    }

    FPegelReduktionPegel = static_cast<float>(levelTerm(art.levelTerm, R, K, P));
    long double g = FPegelReduktionPegel;
    if (art.withDose)
        g += FPegelReduktionDosis;
    FDiffUnbegrenzt = static_cast<float>(g);

    long double down = Schrittgrenze(+1, R, K, P, FPegelReduktionDosis);
    if (art.downwardLimitDiv10)
        down /= 10;
    const long double up = Schrittgrenze(-1, R, K, P, FPegelReduktionDosis);

    long double r = FPegelReduktion + NextStep(g, up, down);
    if (r > 40)
        r = 40;
    // Written so that a reduction set to NaN from outside comes back as 0, not NaN.
    if (!(r >= 0))
        r = 0;
    FPegelReduktion = static_cast<float>(r);
}

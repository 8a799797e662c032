#pragma once
// A limiter strategy: turns the slow level and the 30-minute dose of one channel into a level reduction
// (dB, 0..40) that moves by at most 0.01 dB per 100 ms step. The interfaces cycle owns one instance per
// channel, sets the inputs and calls Calc once per tick; Calc is the only place the reduction changes.
//
// The five strategies share one step and differ only in the constants of strategyKinds(). The parts of
// the step that decide how far the reduction moves are free functions, so tests can give the means, the
// reference, the dose and the unlimited difference directly.
//
// Intermediate arithmetic is long double; every stored field is a float. NaN never reaches the dose
// term, FDosisAlt or the reduction: the comparisons below are written so that NaN falls to the safe side
// (std::min/max/clamp would pass it through).
//
// User-interface thread only; no locking.

#include <QString>
#include <array>

struct TRingWert
{
    float Pegel = 0.0f;     // dB, the PegelMomentan stored
    float Reduktion = 0.0f; // dB, the reduction in force when it was stored (kept, never computed with)
};

// How a strategy's level term is built from the long mean R, the short mean K and the reference P.
enum class LevelTerm {
    MittelRK,  // (R + K - 2P) / 2
    Gewichtet, // (2R + K - 3P) / 3
    LongOnly,   // R - P
};

// One row of the strategies' differences.
struct StrategyKind
{
    const char* Name; // combo box text
    int doseFactor;  // raw dose term multiplied by this
    float doseMin;   // dB, lower bound of the dose term (also where NaN lands)
    float doseMax;   // dB
    bool doseSmoothing;   // dose term smoothed through FDosisAlt
    LevelTerm levelTerm;
    bool withDose;        // the unlimited difference includes the dose term
    bool downwardLimitDiv10; // the downward step limit is divided by 10
};

// Index = combo box index = StrategieIndex.
const std::array<StrategyKind, 5>& strategyKinds();

namespace strategie {

constexpr int RingLength = 3000; // 300 s at 100 ms
constexpr int ShortLength = 100;  // 10 s

// Step limit: counts the eight conditions on a = x(R - P), b = x(K - P), c = x * dose term and returns
// -0.00125 * x * n. x = -1 gives the upward limit (0..+0.01 dB), x = +1 the downward one (-0.01..0 dB).
float Schrittgrenze(int x, long double R, long double K, long double P, long double doseTerm);

// Dose term before smoothing: lead and remaining budget weighted by the block's progress, times the
// strategy's factor, clamped to its range; a term that is not a number takes the lower bound. D and Z
// in percent.
long double rawDoseTerm(const StrategyKind& art, long double D, long double Z);

// The level term of the table for means R, K and reference P.
long double levelTerm(LevelTerm term, long double R, long double K, long double P);

// The step limited by `up` and `down` (down <= 0 <= up) and damped near the target: divided by 3 when
// -1 < g < 1, by 3 again when -0.4 < g < 0.4. A g that is not finite makes no step.
long double NextStep(long double g, long double up, long double down);

// Weight of a slot of age a (0 = newest): (3000 - a) / 3000.
const std::array<long double, RingLength>& Gewichte();

} // namespace strategie

class TStrategie
{
public:
    // Both forms give the same fields bit for bit: Stored keeps each slot's power of ten with the slot
    // (computed when the slot is written), Literal computes all 3100 powers again on every Calc.
    enum class Summation {
        Stored,
        Literal,
    };

    explicit TStrategie(Summation summation = Summation::Stored);

    // One step: dose conversion, ring, means, then the chosen strategy's step.
    void Calc();

    int StrategieIndex() const { return FStrategieIndex; }
    void SetStrategieIndex(int value) { FStrategieIndex = value; }
    float Dosis() const { return FDosis; }
    void SetDosis(float value) { FDosis = value; }
    float Dosis99() const { return FDosis99; }
    void SetDosis99(float value) { FDosis99 = value; }
    float Dosis100() const { return FDosis100; }
    void SetDosis100(float value) { FDosis100 = value; }
    float DosisZeit() const { return FDosisZeit; }
    void SetDosisZeit(float value) { FDosisZeit = value; }
    float PegelMomentan() const { return FPegelMomentan; }
    void SetPegelMomentan(float value) { FPegelMomentan = value; }
    float RingPegel() const { return FRingPegel; }
    float RingPegelKurz() const { return FRingPegelKurz; }
    float PegelReduktion() const { return FPegelReduktion; }
    void SetPegelReduktion(float value) { FPegelReduktion = value; }
    float PegelReduktionDosis() const { return FPegelReduktionDosis; }
    float PegelReduktionPegel() const { return FPegelReduktionPegel; }
    void SetPegelReduktionPegel(float value) { FPegelReduktionPegel = value; }
    float DiffUnbegrenzt() const { return FDiffUnbegrenzt; }
    void SetDiffUnbegrenzt(float value) { FDiffUnbegrenzt = value; }

    // For tests and diagnostics.
    int RingZeiger() const { return FRingZeiger; }
    const std::array<TRingWert, strategie::RingLength>& Ring() const { return FRing; }
    float DosisAlt() const { return FDosisAlt; }
    Summation SummationMode() const { return m_summationMode; }

private:
    void strategyStep(const StrategyKind& art);

    // Fields in their documented order.
    int FStrategieIndex = 0;
    float FDosis100 = 0.0f;
    float FDosisZeit = 0.0f;
    float FDosis = 0.0f;
    float FPegelReduktion = 0.0f;
    float FPegelMomentan = 0.0f;
    float FDosis99 = 0.0f;
    float FPegelReduktionDosis = 0.0f;
    float FPegelReduktionPegel = 0.0f;
    float FDiffUnbegrenzt = 0.0f;
    int FRingZeiger = 0;
    std::array<TRingWert, strategie::RingLength> FRing{};
    float FRingPegel = 0.0f;
    float FRingPegelKurz = 0.0f;
    float FDosisAlt = 0.0f;

    Summation m_summationMode;
    // 10^(Pegel/10) of each slot, kept with the slot (Stored only); unwritten slots are 0 dB = 1.
    std::array<long double, strategie::RingLength> m_energie;
};

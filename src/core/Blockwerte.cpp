// Block values and dose of the level engine: Leq and dose of the current clock half-hour and of the
// 120-minute block made of it and the three half-hours before it.

#include "core/KX6Engine.h"
#include "core/MwTag.h"

#include <cmath>

namespace {

constexpr long double HalfHourSlots = 18000.0L;
constexpr long double Slots120 = 72000.0L;

inline float levelValue(long double energieProSlot)
{
    return static_cast<float>(10.0L * std::log10(energieProSlot + 0.001L));
}

inline long double zehnHoch(long double dB)
{
    return std::pow(10.0L, dB / 10.0L);
}

} // namespace

void KX6Engine::BlockwerteBerechnen(int channelIndex, long double E, int N)
{
    TDosiswerte& d = FDosiswerte[channelIndex & 1];
    static const long double ref99 = zehnHoch(99.0L); // energy of 99 dB per slot
    static const long double ref95 = zehnHoch(95.0L);

    d.Leq30Block = levelValue(E / HalfHourSlots);
    if (N > 0)
        d.Leq30BlockStart = levelValue(E / N);
    d.Leq120Block = levelValue((E + d.EnergieVorher) / Slots120);

    // The dose is taken from the stored single-precision Leq30BlockStart: E plus 0.001 per counted slot.
    const long double D = N * zehnHoch(d.Leq30BlockStart);
    d.Dosis30Block99 = static_cast<float>(100.0L * D / (ref99 * HalfHourSlots));
    d.Dosis30Block95 = static_cast<float>(100.0L * D / (ref95 * HalfHourSlots));
    const long double D120 = D + d.EnergieVorher;
    d.Dosis120Block99 = static_cast<float>(100.0L * D120 / (ref99 * Slots120));
    d.Dosis120Block95 = static_cast<float>(100.0L * D120 / (ref95 * Slots120));

    const float l100 = m_dose100->GetDosis100(channelIndex & 1);
    d.DosisLimiter = static_cast<float>(d.Dosis30Block99 * ref99 / zehnHoch(l100));

    if ((channelIndex & 1) == 0)
        FSekHs2 = N;
}

void KX6Engine::HalbstundeBeginnen()
{
    if (FAlleWerte) {
        // Index of the half-hour that has just begun; -3 … -1 hold the previous day's last three.
        const int h = FAlleWerte->TimeToHSIndex(m_jetzt);
        for (int i = 0; i < 2; ++i) {
            long double vorher = 0.0L;
            for (int j = 1; j <= 3; ++j) {
                const long double l = FAlleWerte->HalbeStunde(h - j).Leq30[i] / 100.0L;
                vorher += HalfHourSlots * zehnHoch(l);
            }
            FDosiswerte[i].EnergieVorher = vorher;
        }
    }
    for (int i = 0; i < 2; ++i) {
        FMomentanwerte[i].MaxHS = 0.0f;
        FMomentanwerte[i].PeakHS = 0.0f;
    }
    FSekundenMessungHS = 0;
}

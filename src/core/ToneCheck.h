#pragma once
// Whether a calibration signal is a calibrator's tone. The live calibration (the sound card's tone probe,
// evaluated by the calibration object) and the analysis' calibrator recording judge it with the same band
// and the same limits: at least MinShare of the energy within a third of an octave around the calibrator's
// frequency, and no sample at ClipFraction of full scale or above. White noise at the right level thus
// never becomes a full scale.

#include <cmath>
#include <numbers>
#include <vector>

namespace ToneCheck {

constexpr double MinShare = 0.8;        // of the energy, within the third octave
constexpr double ClipFraction = 0.999;  // of digital full scale
constexpr double DefaultFrequency = 1000.0; // Hz, the usual calibrator
// ClipFraction as a peak level re full scale (dB): -0.0087 dB.
inline float clipPeakLevel()
{
    return float(20.0 * std::log10(ClipFraction));
}

} // namespace ToneCheck

// Band-pass of a third of an octave around f0 (0 dB at f0), state carried across blocks. Plain
// arithmetic per sample: usable on the audio thread.
class ThirdOctaveBand
{
public:
    ThirdOctaveBand() = default;
    ThirdOctaveBand(double f0, double rate) { setUp(f0, rate); }
    void setUp(double f0, double rate)
    {
        const double q = std::sqrt(std::cbrt(2.0)) / (std::cbrt(2.0) - 1.0);
        const double w = 2.0 * std::numbers::pi * f0 / rate;
        const double alpha = std::sin(w) / (2.0 * q);
        const double a0 = 1.0 + alpha;
        m_b0 = alpha / a0;
        m_a1 = -2.0 * std::cos(w) / a0;
        m_a2 = (1.0 - alpha) / a0;
        m_s1 = m_s2 = 0.0;
    }
    double step(double v)
    {
        const double y = m_b0 * v + m_s1;
        m_s1 = -m_a1 * y + m_s2;
        m_s2 = -m_b0 * v - m_a2 * y;
        return y;
    }
    // Mean square of the band-passed block.
    double meanSquare(const std::vector<double>& x)
    {
        double sum = 0.0;
        for (double v : x) {
            const double y = step(v);
            sum += y * y;
        }
        return x.empty() ? 0.0 : sum / double(x.size());
    }

private:
    double m_b0 = 0.0, m_a1 = 0.0, m_a2 = 0.0;
    double m_s1 = 0.0, m_s2 = 0.0;
};

#pragma once
// A and C frequency weighting in software, for recordings of a flat measurement microphone.
//
// The analogue weightings are those of the sound level meter standard: poles at 20.598997, 107.65265,
// 737.86223 and 12194.217 Hz, normalised to 0 dB at 1 kHz. They are made digital for one sample rate as
// cascaded second-order sections in double precision:
// - the high-pass poles (20.6 Hz double, for A also 107.7 and 737.9 Hz) by matched z (the pole exactly in
//   place, the zero at DC) with a gain that keeps the low-frequency asymptote s/ω;
// - the 12194 Hz double low-pass pole by matched z with zeros chosen so that the magnitude equals the
//   analogue one at DC, at Nyquist and at one more frequency, picked at design time so that the whole
//   cascade's largest deviation from the analogue curve between 10 Hz and min(20 kHz, 0.95 · Nyquist)
//   is smallest (bilinear would pull the response to zero at Nyquist, matched z alone lifts it);
// - a correction section for what is left near Nyquist (a digital response has zero slope there, the
//   analogue one has not): its squared magnitude matches the remaining ratio at 1 kHz and at four
//   frequencies of the upper band, chosen at design time from a fixed set for the smallest largest
//   deviation (solved linearly in the squared sums of its polynomials);
// - finally one gain so that 1 kHz gives exactly 0 dB.
// The filter state is carried from one call to the next, so a recording may be fed in blocks of any size.

#include <array>
#include <cstddef>
#include <functional>

enum class Weighting { A, C };

// One second-order section, b over a with a0 = 1.
struct Biquad
{
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
};

class FrequencyWeighting
{
public:
    static constexpr double MinSamplerate = 8000.0;
    static constexpr double MaxSamplerate = 192000.0;

    // `samplerate` in Hz, MinSamplerate .. MaxSamplerate (clamped into that range).
    FrequencyWeighting(Weighting weighting, double samplerate);

    Weighting weighting() const { return m_weighting; }
    double samplerate() const { return m_rate; }

    // The analogue weighting at `hz`, dB relative to its value at 1 kHz.
    static double analogueDb(Weighting weighting, double hz);
    // This filter's magnitude response at `hz` (below Nyquist), dB.
    double responseDb(double hz) const;

    // Filters `n` samples from `in` into `out` (may be the same array), continuing from the last call.
    void process(const double* in, double* out, std::size_t n);
    // The same for two filters of one rate fed the same samples (A and C of one channel), side by side in
    // one pass: what process() gives for each, at about the cost of one.
    static void processPair(FrequencyWeighting& a, FrequencyWeighting& c, const double* in, double* outA,
                            double* outC, std::size_t n);
    // The same for a long block, two to four times as fast where the processor has 256- or 512-bit
    // vectors: the block is cut into two or four stretches (four where each is longer than its warm-up)
    // that run side by side, each stretch after the first with its filters started from rest `warmUp`
    // samples before it. What a filter remembers fades as its slowest pole (20.6 Hz) decays: after half a
    // second (rate / 2 samples) what is left of the state it did not see is e^-64 of the signal, and the
    // outputs agree with one pass up to rounding (1e-11 of full scale, -220 dB). The filters end in the
    // last stretch's state. Blocks shorter than four times `warmUp` run as processPair.
    // `final` (optional) is told, as the work goes on in pieces of a few thousand samples, that the outputs
    // [begin, end) are final, so that they can be read while still in the cache: for each stretch, calls
    // with its begin and a growing end. The whole block is final on return.
    static void processPairSplit(FrequencyWeighting& a, FrequencyWeighting& c, const double* in, double* outA,
                                 double* outC, std::size_t n, std::size_t warmUp,
                                 const std::function<void(std::size_t begin, std::size_t end)>& final = {});
    // The same for a block of whole periods of `period` samples (the ticks of a recording), the stretches
    // cut at period edges: gives for every period j the sum and the largest of the squares of each
    // output over [j·period, (j+1)·period) (sumA[j], mostA[j], sumC[j], mostC[j]), taken while the
    // outputs are still in registers. Writes the outputs only where outA and outC are given; the sums are
    // the same either way, bit for bit. False, with nothing done, for a block that is not a whole number
    // of periods or too short to split (under 4 · (warmUp + period) samples).
    static bool processPairSplitSums(FrequencyWeighting& a, FrequencyWeighting& c, const double* in,
                                     double* outA, double* outC, std::size_t n, std::size_t warmUp,
                                     std::size_t period, double* sumA, double* sumC, double* mostA,
                                     double* mostC);
    // Back to rest (no signal before).
    void reset();

    // Every filter runs four sections; those a weighting does not need pass the signal unchanged.
    static constexpr int Sections = 4;
    const Biquad& section(int i) const { return m_sections[std::size_t(i)]; }

private:
    // processPairSplit with the lanes of one vector type V (A and C of two or four stretches).
    template <class V>
    static void processSplit(FrequencyWeighting& a, FrequencyWeighting& c, const double* in, double* outA,
                             double* outC, std::size_t n, std::size_t warmUp,
                             const std::function<void(std::size_t, std::size_t)>& final);
    template <class V>
    static void processSplitSums(FrequencyWeighting& a, FrequencyWeighting& c, const double* in, double* outA,
                                 double* outC, std::size_t periods, std::size_t warmUp, std::size_t period,
                                 double* sumA, double* sumC, double* mostA, double* mostC);
    template <class V>
    static void lanesFrom(const FrequencyWeighting& a, const FrequencyWeighting& c, V (&b0)[Sections],
                          V (&b1)[Sections], V (&b2)[Sections], V (&a1)[Sections], V (&a2)[Sections],
                          V (&h1)[Sections + 1], V (&h2)[Sections + 1]);
    template <class V>
    static void lastLaneTo(const V (&h1)[Sections + 1], const V (&h2)[Sections + 1], FrequencyWeighting& a,
                           FrequencyWeighting& c);

    Weighting m_weighting;
    double m_rate;
    int m_count = 0; // sections designed
    std::array<Biquad, Sections> m_sections{};
    // Direct form I: the last two values entering each section and leaving the last one.
    std::array<std::array<double, 2>, Sections + 1> m_history{};
};

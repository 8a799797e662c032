/*
 * Derives full scale from a calibrator recording. Each measured channel is read tick by tick into
 * a per-tick record: mean square, mean square within a third-octave band around the calibrator
 * frequency, zero crossings and peak. After skipping the first half second, the 6 s window with
 * the smallest level spread is found per channel. That window must hold mostly the tone, be steady
 * and be unclipped. Full scale is then the calibrator level plus the weighting's response at its
 * frequency, minus the measured level relative to full scale.
 */
#include "analysis/AnalyseKalibrierung.h"

#include "core/FrequencyWeighting.h"
#include "core/ToneCheck.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

constexpr int SkipTicks = 5;    // the first half second: handling, filters settling
constexpr int WindowTicks = 60; // 6 s
// Of a window's 60 levels, 50 consecutive sorted ones are kept; which 10 are dropped is chosen by
// evaluate.
constexpr int LeftOut = 10;     // of the window's sorted levels
constexpr double MaxSpread = 0.3;
constexpr double MinToneShare = ToneCheck::MinShare;   // the live calibration's limits as well
constexpr double ClipLevel = ToneCheck::ClipFraction; // of full scale

using ThirdOctave = ThirdOctaveBand;

struct Tick
{
    double meanSquare = 0.0;
    double bandMeanSquare = 0.0;
    qint64 crossings = 0;
    qint64 frames = 0;
    double peak = 0.0; // largest magnitude of the input as recorded
};

struct Steadiest
{
    int start = -1; // first tick of the 6 s
    double mean = 0.0;
    double spread = HUGE_VAL;
};

// The program's evaluation of one window of levels: the tightest run of (n - LeftOut) sorted levels.
void evaluate(std::vector<double> levels, double& mean, double& spread)
{
    // The LeftOut + 1 runs of n consecutive sorted levels are tried; for 60 levels, runs start at
    // 0 to 10. Each run's spread is its highest minus its lowest level. The caller only passes
    // WindowTicks levels, so n stays positive.
    std::sort(levels.begin(), levels.end());
    const int n = int(levels.size()) - LeftOut;
    spread = HUGE_VAL;
    for (int i = 0; i <= LeftOut; ++i) {
        const double d = std::abs(levels[size_t(i)] - levels[size_t(i + n - 1)]);
        if (d < spread) {
            spread = d;
            double e = 0.0;
            for (int k = i; k < i + n; ++k)
                e += std::pow(10.0, levels[size_t(k)] / 10.0);
            // The mean is of energies, not decibels: 90 and 93 dB average to about 91.8 dB.
            mean = 10.0 * std::log10(e / n);
        }
    }
}

Steadiest steadiest(const std::vector<Tick>& ticks)
{
    Steadiest best;
    std::vector<double> levels(WindowTicks);
    // The window slides one tick at a time from tick 5; the strict comparison keeps the earliest
    // of equal spreads. With fewer than 65 ticks, start stays -1, which the caller rules out
    // beforehand.
    for (int start = SkipTicks; start + WindowTicks <= int(ticks.size()); ++start) {
        for (int k = 0; k < WindowTicks; ++k)
            levels[size_t(k)] = 10.0 * std::log10(std::max(ticks[size_t(start + k)].meanSquare, 1e-16));
        double mean = 0.0, spread = 0.0;
        evaluate(levels, mean, spread);
        if (spread < best.spread) {
            best.start = start;
            best.mean = mean;
            best.spread = spread;
        }
    }
    return best;
}

// last carries the previous sample across calls, so a sign change at a tick boundary is counted
// too; zero counts as positive.
qint64 zeroCrossings(const std::vector<double>& x, double& last)
{
    qint64 n = 0;
    for (double v : x) {
        if ((v >= 0.0) != (last >= 0.0))
            ++n;
        last = v;
    }
    return n;
}

} // namespace

CalibrationResult calibrateFromRecording(const QString& path, ChannelMode mode, int inputChannel,
                                         double calibratorLevel, double calibratorHz)
{
    CalibrationResult r;
    const auto refuse = [&](const QString& why) {
        r.error = QStringLiteral("Calibrator recording \"%1\" refused: %2.").arg(path, why);
        return r;
    };

    RecordingSource input;
    QString errorMessage;
    if (!input.open(path, mode, inputChannel, &errorMessage)) {
        r.error = QStringLiteral("Calibrator: %1").arg(errorMessage);
        return r;
    }
    const double rate = input.samplerate();
    // The tone must lie below 0.45 of the sample rate, so at 8 kHz a calibrator must be under 3600
    // Hz.
    if (calibratorHz >= 0.45 * rate)
        return refuse(QStringLiteral("a calibrator at %1 Hz cannot be measured at a sample rate of %2 Hz")
                          .arg(calibratorHz)
                          .arg(input.samplerate()));

    const bool weighting = mode == ChannelMode::SoftwareWeighting;
    r.measuredChannels = weighting ? 1 : 2;
    // Each measured channel has its own band object, so the channels never share one.
    std::vector<ThirdOctave> bands(size_t(r.measuredChannels), ThirdOctave(calibratorHz, rate));
    std::vector<std::vector<Tick>> ticks(size_t(r.measuredChannels));
    double last[2] = {0.0, 0.0};
    std::array<std::vector<double>, 2> chain;
    std::vector<double> flat;
    while (!input.atEnd()) {
        const qint64 n = input.readTick(chain, &flat);
        if (n <= 0)
            break;
        for (int m = 0; m < r.measuredChannels; ++m) {
            // Measured: the A-weighted channel with software weighting, else each interface channel.
            const std::vector<double>& x = chain[size_t(m)];
            // With software weighting, the peak comes from the flat input as recorded, because
            // clipping happens there and not in the weighted signal.
            const std::vector<double>& raw = weighting ? flat : x;
            Tick t;
            t.frames = n;
            for (double v : x)
                t.meanSquare += v * v;
            t.meanSquare /= double(n);
            t.bandMeanSquare = bands[size_t(m)].meanSquare(x);
            t.crossings = zeroCrossings(x, last[m]);
            for (double v : raw)
                t.peak = std::max(t.peak, std::abs(v));
            ticks[size_t(m)].push_back(t);
        }
    }
    if (!input.lastError().isEmpty()) {
        r.error = QStringLiteral("Calibrator: %1").arg(input.lastError());
        return r;
    }
    if (input.nonFiniteSamples() > 0)
        return refuse(QStringLiteral("%1 of its samples are not numbers").arg(input.nonFiniteSamples()));
    // The minimum is 65 ticks, i.e. 6.5 s. Every channel receives one tick per read, so checking
    // channel 0 covers all.
    if (int(ticks[0].size()) < SkipTicks + WindowTicks)
        return refuse(QStringLiteral("it lasts %1 s; at least %2 s are needed")
                          .arg(double(input.position()) / rate, 0, 'f', 1)
                          .arg((SkipTicks + WindowTicks) / 10.0, 0, 'f', 1));

    for (int m = 0; m < r.measuredChannels; ++m) {
        const QString channel = weighting ? QString() : QStringLiteral("channel %1: ").arg(m);
        const std::vector<Tick>& t = ticks[size_t(m)];
        const Steadiest s = steadiest(t);
        double all = 0.0, band = 0.0, peak = 0.0;
        qint64 crossings = 0, frames = 0;
        for (int k = s.start; k < s.start + WindowTicks; ++k) {
            const Tick& x = t[size_t(k)];
            // Sums are weighted by frames, so a tick of a different length counts by its size.
            all += x.meanSquare * double(x.frames);
            band += x.bandMeanSquare * double(x.frames);
            crossings += x.crossings;
            frames += x.frames;
            peak = std::max(peak, x.peak);
        }
        // There are two crossings per period: a 1000 Hz tone over 6 s gives 12000 crossings, and
        // 12000 / 2 / 6 = 1000.
        r.frequency[m] = double(crossings) / 2.0 / (double(frames) / rate);
        r.spread[m] = s.spread;
        r.levelReFullScale[m] = s.mean;
        // The share is the band energy over all energy; silence gives 0 and is refused as not a
        // tone.
        const double share = all > 0.0 ? band / all : 0.0;
        if (share < MinToneShare)
            return refuse(channel + QStringLiteral("it is not a tone near %1 Hz: only %2 % of its energy lies "
                                                   "within a third of an octave around it (zero crossings "
                                                   "say about %3 Hz)")
                                        .arg(calibratorHz)
                                        .arg(int(std::floor(100.0 * share)))
                                        .arg(r.frequency[m], 0, 'f', 0));
        if (s.spread > MaxSpread)
            return refuse(channel + QStringLiteral("it is not steady: its steadiest 6 s vary by %1 dB (at most "
                                                   "%2 dB)")
                                        .arg(s.spread, 0, 'f', 2)
                                        .arg(MaxSpread, 0, 'f', 1));
        if (peak >= ClipLevel)
            return refuse(channel + QStringLiteral("it is clipped (samples at full scale)"));
    }

    if (weighting) {
        // The chain's A channel reads the calibrator level plus the A filter's response at its frequency.
        const FrequencyWeighting a(Weighting::A, rate);
        // For example, 94 dB from the calibrator with a 0 dB filter response, measured at -46 dB
        // relative to full scale, gives 140 dB. The same value serves both channels, since both
        // are weighted in software from one input.
        const double fs = calibratorLevel + a.responseDb(calibratorHz) - r.levelReFullScale[0];
        r.fullScale[0] = r.fullScale[1] = fs;
    } else {
        // Interface channels are weighted before recording, so the analogue A and C responses
        // apply, and each channel gets its own full scale.
        r.fullScale[0] =
            calibratorLevel + FrequencyWeighting::analogueDb(Weighting::A, calibratorHz) - r.levelReFullScale[0];
        r.fullScale[1] =
            calibratorLevel + FrequencyWeighting::analogueDb(Weighting::C, calibratorHz) - r.levelReFullScale[1];
    }
    r.ok = true;
    return r;
}

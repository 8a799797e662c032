#pragma once
// The full-scale level from a recording of an acoustic calibrator made on the same input and gain as the
// recording to analyse. As the program's own calibration chooses its window: of every 6 s (60 ticks) of
// the recording after its first half second, the 50 tick levels that lie closest together (10 left out)
// give a spread and an energetic mean; the 6 s with the smallest spread count. The recording is refused,
// with the reason, when it is not a tone near the stated frequency (less than 80 % of the energy within a
// third of an octave around it), not steady (spread above 0.3 dB), clipped, or shorter than 6.5 s.
//
// Measured is what the chain measures: with the interface's channels each channel for itself (its
// weighting's value at the calibrator frequency added to the calibrator level); with software weighting
// the A-weighted input channel (the filter's own response at the calibrator frequency added), and its
// full scale holds for both channels.

#include "core/RecordingSource.h"

#include <QString>

struct CalibrationResult
{
    bool ok = false;
    QString error;                         // why the recording was refused
    double fullScale[2] = {0.0, 0.0};      // dB at digital full scale, chain channels A and C
    double levelReFullScale[2] = {0, 0};   // the steadiest 6 s, dB re full scale, per measured channel
    double spread[2] = {0.0, 0.0};         // dB
    double frequency[2] = {0.0, 0.0};      // Hz, from the zero crossings of the chosen 6 s
    int measuredChannels = 0;              // 2 with the interface's channels, 1 with software weighting
};

CalibrationResult calibrateFromRecording(const QString& path, ChannelMode mode, int inputChannel,
                                         double calibratorLevel, double calibratorHz);

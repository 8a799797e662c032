#pragma once
// A recording for calibration tests: ten seconds of a 1 kHz sine of the given peak (16-bit sample units)
// on both channels, 16-bit PCM at 44100 Hz, written as a WAV file.

#include <QFile>
#include <QString>

#include <sndfile.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace testwav {

inline bool WriteSine(const QString& path, double peak)
{
    SF_INFO info{};
    info.channels = 2;
    info.samplerate = 44100;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
    if (f == nullptr)
        return false;
    const int frames = 44100 * 10;
    std::vector<int16_t> samples(size_t(frames) * 2);
    for (int i = 0; i < frames; ++i) {
        const auto v = int16_t(std::lround(peak * std::sin(2.0 * std::numbers::pi * 1000.0 * i / 44100.0)));
        samples[size_t(i) * 2] = v;
        samples[size_t(i) * 2 + 1] = v;
    }
    const bool ok = sf_writef_short(f, samples.data(), frames) == frames;
    sf_close(f);
    return ok;
}

} // namespace testwav

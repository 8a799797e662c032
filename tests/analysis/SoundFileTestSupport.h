#pragma once
// Writing the recordings the analysis tests feed: any libsndfile format, samples given as doubles
// (±1.0 is full scale), in chunks so that long files need little memory; reading back what it wrote.

#include <QFile>
#include <QString>

#include <sndfile.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

namespace analysistest {

inline QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline bool writeAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

inline bool writeSoundFile(const QString& path, qint64 frames, int channels, int rate, int format,
                           const std::function<double(qint64 frame, int channel)>& sample)
{
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* f = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
    if (!f)
        return false;
    std::vector<double> buf;
    const qint64 chunk = 8192;
    for (qint64 start = 0; start < frames; start += chunk) {
        const qint64 n = std::min(chunk, frames - start);
        buf.resize(size_t(n * channels));
        for (qint64 i = 0; i < n; ++i)
            for (int c = 0; c < channels; ++c)
                buf[size_t(i * channels + c)] = sample(start + i, c);
        if (sf_writef_double(f, buf.data(), n) != n) {
            sf_close(f);
            return false;
        }
    }
    return sf_close(f) == 0;
}

// Same samples, all channels of a frame computed at once (for generators with state).
inline bool writeSoundFileFrames(const QString& path, qint64 frames, int channels, int rate, int format,
                                 const std::function<void(qint64 frame, double* out)>& frame)
{
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* f = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
    if (!f)
        return false;
    std::vector<double> buf;
    const qint64 chunk = 8192;
    for (qint64 start = 0; start < frames; start += chunk) {
        const qint64 n = std::min(chunk, frames - start);
        buf.resize(size_t(n * channels));
        for (qint64 i = 0; i < n; ++i)
            frame(start + i, buf.data() + i * channels);
        if (sf_writef_double(f, buf.data(), n) != n) {
            sf_close(f);
            return false;
        }
    }
    return sf_close(f) == 0;
}

} // namespace analysistest

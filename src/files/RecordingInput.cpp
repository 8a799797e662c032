/*
 * Wraps a libsndfile handle as a sample source that is read one tick at a time. open checks the
 * rate, length and channels against the channel mode and sizes the buffers for one tick. readTick
 * splits a tick's frames into the A and C chain channels: it copies them for InterfaceAC and
 * filters one input channel for SoftwareWeighting. feedTick turns each tick into mean-square and
 * peak levels in dB, which DoTimer and GetWerte hand to the engine. Position, tick number and
 * filter state carry over between calls, so ticks are read in order after a successful open.
 */
#include "files/RecordingInput.h"

#include "core/RecordingSource.h"

#include <QFile>

#include <sndfile.h>

#include <algorithm>
#include <cmath>

namespace {

SNDFILE* sf(void* p)
{
    return static_cast<SNDFILE*>(p);
}

// Mean squares below this (-160 dB re full scale) count as digital silence; keeps the logarithm finite.
constexpr double Stille = 1e-16;

// Gives the bits per sample from the subtype, or 0 for compressed or unlisted subtypes; a 0 also
// stops the WAV frame-count lookup in open.
int bitsOf(int format)
{
    switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
        return 8;
    case SF_FORMAT_PCM_16:
        return 16;
    case SF_FORMAT_PCM_24:
        return 24;
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT:
        return 32;
    case SF_FORMAT_DOUBLE:
        return 64;
    default:
        return 0;
    }
}

bool isFloatFormat(int format)
{
    const int sub = format & SF_FORMAT_SUBMASK;
    return sub == SF_FORMAT_FLOAT || sub == SF_FORMAT_DOUBLE;
}

} // namespace

RecordingInput::RecordingInput() = default;

RecordingInput::~RecordingInput()
{
    close();
}

qint64 RecordingInput::framesOfTick(qint64 tick, int rate)
{
    // Takes the difference of two floored boundaries so ticks never drift: at 11025 Hz, tick 0 has
    // 1102 frames and tick 1 has 2205 - 1102 = 1103, so ten ticks add up to exactly 11025.
    return (tick + 1) * rate / 10 - tick * rate / 10;
}

bool RecordingInput::open(const QString& path, ChannelMode mode, int inputChannel, QString* error)
{
    // Closing first releases any earlier file and filters, so a failed open leaves the reader
    // closed.
    close();
    const auto fail = [&](const QString& problem) {
        if (error)
            *error = QStringLiteral("Recording \"%1\" cannot be used: %2.").arg(path, problem);
        return false;
    };

    SF_INFO info{};
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (file == nullptr) {
        if (error)
            *error = QStringLiteral("Cannot open recording \"%1\": %2")
                         .arg(path, QString::fromUtf8(sf_strerror(nullptr)));
        return false;
    }

    QString problem;
    if (info.samplerate < int(FrequencyWeighting::MinSamplerate) ||
        info.samplerate > int(FrequencyWeighting::MaxSamplerate))
        problem = QStringLiteral("its sample rate is %1 Hz; recordings of 8000 to 192000 Hz can be analysed")
                      .arg(info.samplerate);
    else if (info.frames < 0 || info.frames == SF_COUNT_MAX)
        problem = QStringLiteral("its length is unknown");
    else if (info.frames == 0)
        problem = QStringLiteral("it holds no samples");
    else if (mode == ChannelMode::InterfaceAC && info.channels < 2)
        problem = QStringLiteral("it has %1 channel; --channels AC needs channel 0 (A-weighted) and channel 1 "
                                 "(C-weighted) of the measuring interface (a flat microphone recording "
                                 "takes --weighting)")
                      .arg(info.channels);
    else if (mode == ChannelMode::SoftwareWeighting && (inputChannel < 0 || inputChannel >= info.channels))
        problem = QStringLiteral("it has %1 channel(s) (0 to %2); input channel %3 does not exist")
                      .arg(info.channels)
                      .arg(info.channels - 1)
                      .arg(inputChannel);
    // Only the first failing check is reported; the handle is closed here because m_file has not
    // been set yet.
    if (!problem.isEmpty()) {
        sf_close(file);
        return fail(problem);
    }

    m_file = file;
    m_path = path;
    m_rate = info.samplerate;
    m_channels = info.channels;
    m_format = info.format;
    m_mode = mode;
    // The input channel matters only for SoftwareWeighting; InterfaceAC always reads channels 0
    // and 1.
    m_inputChannel = mode == ChannelMode::SoftwareWeighting ? inputChannel : 0;
    m_frameCount = info.frames;
    const int bits = bitsOf(info.format);
    // The header's frame count is looked up only for WAV with a known sample size, passing the
    // frame size as channels × bits / 8, e.g. 2 × 16 / 8 = 4 bytes for the interface format.
    m_announcedFrames = (info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_WAV && bits > 0
                            ? RecordingSource::announcedWavFrames(path, info.channels * bits / 8)
                            : -1;
    m_position = 0;
    m_tick = 0;
    m_lastError.clear();
    // Tick 0 has floor(rate/10) frames and later ticks have at most one more, so the interleaved
    // buffer sized here is never outgrown by readTick.
    const auto most = size_t(framesOfTick(0, m_rate) + 1);
    m_interleaved.assign(most * size_t(m_channels), 0.0);
    for (auto& c : m_chain)
        c.reserve(most);
    // The filters are created anew on each open, so no filter state from an earlier file carries
    // over.
    if (mode == ChannelMode::SoftwareWeighting) {
        m_a = std::make_unique<FrequencyWeighting>(Weighting::A, m_rate);
        m_c = std::make_unique<FrequencyWeighting>(Weighting::C, m_rate);
    }
    // Until the first tick is fed, GetWerte reports the -160 dB floor on both channels.
    for (int c = 0; c < 2; ++c) {
        m_levels.MomF[c] = -160.0f;
        m_levels.Peak[c] = -160.0f;
    }
    m_neu = false;
    return true;
}

void RecordingInput::close()
{
    if (m_file != nullptr)
        sf_close(sf(m_file));
    m_file = nullptr;
    m_path.clear();
    m_frameCount = 0;
    m_announcedFrames = -1;
    m_position = 0;
    m_tick = 0;
    m_a.reset();
    m_c.reset();
    m_neu = false;
}

bool RecordingInput::isInterfaceFormat() const
{
    return m_channels == 2 && m_rate == 44100 && (m_format & SF_FORMAT_SUBMASK) == SF_FORMAT_PCM_16;
}

int RecordingInput::bits() const
{
    return bitsOf(m_format);
}

bool RecordingInput::isFloat() const
{
    return isFloatFormat(m_format);
}

QString RecordingInput::formatText() const
{
    const int bits = bitsOf(m_format);
    QString samples = bits == 0 ? QStringLiteral("compressed") : QStringLiteral("%1 bit").arg(bits);
    if (isFloat())
        samples += QStringLiteral(" float");
    return QStringLiteral("%1 Hz, %2, %3 channel%4")
        .arg(m_rate)
        .arg(samples)
        .arg(m_channels)
        .arg(m_channels == 1 ? "" : "s");
}

qint64 RecordingInput::readTick(std::array<std::vector<double>, 2>& chain, std::vector<double>* flat)
{
    chain[0].clear();
    chain[1].clear();
    if (flat)
        flat->clear();
    if (m_file == nullptr || atEnd())
        return 0;
    // The last tick is cut to the frames that are left; for example, 100 frames left of a
    // 4410-frame tick reads 100.
    const qint64 want = std::min(framesOfTick(m_tick, m_rate), m_frameCount - m_position);
    const sf_count_t got = sf_readf_double(sf(m_file), m_interleaved.data(), want);
    if (got < want) {
        // A short read before the announced end is a damaged file, not the end of the recording.
        m_lastError = QStringLiteral("Reading recording \"%1\" failed after %2 frames: %3")
                          .arg(m_path)
                          .arg(m_position + std::max<sf_count_t>(got, 0))
                          .arg(QString::fromUtf8(sf_strerror(sf(m_file))));
    }
    const qint64 n = std::max<sf_count_t>(got, 0);
    m_position += n;
    ++m_tick;
    // Shrinking the frame count to the position makes atEnd true, so later calls return 0 instead
    // of reading the damaged file again.
    if (got < want)
        m_frameCount = m_position; // nothing more comes from this file
    if (n == 0)
        return 0;

    const size_t frames = size_t(n);
    const size_t stride = size_t(m_channels);
    if (m_mode == ChannelMode::InterfaceAC) {
        for (int c = 0; c < 2; ++c) {
            chain[size_t(c)].resize(frames);
            for (size_t i = 0; i < frames; ++i)
                chain[size_t(c)][i] = m_interleaved[i * stride + size_t(c)];
        }
        return n;
    }
    // The input channel: the read buffer itself for a mono file.
    const double* input = m_interleaved.data();
    if (m_channels > 1) {
        m_flat.resize(frames);
        for (size_t i = 0; i < frames; ++i)
            m_flat[i] = m_interleaved[i * stride + size_t(m_inputChannel)];
        input = m_flat.data();
    }
    if (flat)
        flat->assign(input, input + frames);
    chain[0].resize(frames);
    chain[1].resize(frames);
    FrequencyWeighting::processPair(*m_a, *m_c, input, chain[0].data(), chain[1].data(), frames);
    return n;
}

qint64 RecordingInput::feedTick()
{
    // At the end or after a read error, the previous levels and m_neu stay as they were.
    const qint64 n = readTick(m_chain);
    if (n <= 0)
        return n;
    for (int c = 0; c < 2; ++c) {
        // Four partial sums and maxima: independent chains the processor can run side by side.
        const std::vector<double>& x = m_chain[size_t(c)];
        double s[4] = {0, 0, 0, 0}, m[4] = {0, 0, 0, 0};
        size_t i = 0;
        for (; i + 4 <= x.size(); i += 4)
            for (size_t k = 0; k < 4; ++k) {
                const double q = x[i + k] * x[i + k];
                s[k] += q;
                m[k] = std::max(m[k], q);
            }
        for (; i < x.size(); ++i) {
            s[0] += x[i] * x[i];
            m[0] = std::max(m[0], x[i] * x[i]);
        }
        const double sum = (s[0] + s[1]) + (s[2] + s[3]);
        const double most = std::max(std::max(m[0], m[1]), std::max(m[2], m[3]));
        // This is the mean square over the tick's frames in dB re full scale: a full-scale sine's
        // mean square of 0.5 gives about -3.0 dB, and Stille holds silence at -160 dB.
        m_levels.MomF[c] = float(10.0 * std::log10(std::max(sum / double(n), Stille)));
        // The largest squared sample makes 10·log10 equal 20·log10 of the largest magnitude; a
        // sample of 0.5 gives about -6.0 dB.
        m_levels.Peak[c] = float(10.0 * std::log10(std::max(most, Stille)));
    }
    m_neu = true;
    return n;
}

bool RecordingInput::DoTimer()
{
    // Each fed tick is reported once: the flag is cleared on read, so a second call without a new
    // feedTick returns false.
    const bool neu = m_neu;
    m_neu = false;
    return neu;
}

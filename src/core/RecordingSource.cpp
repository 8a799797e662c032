#include "core/RecordingSource.h"

#include "core/Soundkarte.h"

#include <QFile>

#include <sndfile.h>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define PEGRIX_X86 1
#endif

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace {

constexpr qint64 ChunkFrames = 1024; // feed(): same size as the capture buffers
constexpr int TimerIntervalMs = 10;
// readTick() decodes whole ticks, at most this many samples (all channels) and ticks at once: twenty
// seconds of a mono 48 kHz file (8 MB), fewer at higher rates and channel counts. Long blocks keep the
// weighting filters' warm-up (half a second per stretch of a block) a small part of the work.
constexpr qint64 BlockSamples = 1 << 20;
constexpr qint64 MaxBlockTicks = 200;

// Mean squares below this (-160 dB re full scale) count as digital silence; keeps the logarithm finite.
constexpr double Stille = 1e-16;

SNDFILE* sf(void* p)
{
    return static_cast<SNDFILE*>(p);
}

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

// The sum and the largest of the squares of `n` samples. Sixteen partial sums and maxima: independent
// chains that run side by side in 256-bit vectors where the processor has them (the same sums either way).
[[gnu::target_clones("avx2", "default")]] void sumOfSquares(const double* x, size_t n, double& sum,
                                                            double& most)
{
    constexpr size_t K = 16;
    double s[K] = {}, m[K] = {};
    size_t i = 0;
    for (; i + K <= n; i += K)
        for (size_t k = 0; k < K; ++k) {
            const double q = x[i + k] * x[i + k];
            s[k] += q;
            m[k] = std::max(m[k], q);
        }
    for (; i < n; ++i) {
        s[0] += x[i] * x[i];
        m[0] = std::max(m[0], x[i] * x[i]);
    }
    for (size_t w = K / 2; w > 0; w /= 2)
        for (size_t k = 0; k < w; ++k) {
            s[k] += s[k + w];
            m[k] = std::max(m[k], m[k + w]);
        }
    sum = s[0];
    most = m[0];
}

// Bytes a sample where the file's samples can be decoded here straight from its bytes: 16-, 24- and
// 32-bit integers stored little-endian as the processor holds them, in the containers that keep them so
// (WAV, WAVE_FORMAT_EXTENSIBLE, RF64, Wave64). 0 for anything else, which libsndfile decodes.
int rawSampleBytes(SNDFILE* file, int format)
{
    if constexpr (std::endian::native != std::endian::little)
        return 0;
    const int type = format & SF_FORMAT_TYPEMASK;
    if (type != SF_FORMAT_WAV && type != SF_FORMAT_WAVEX && type != SF_FORMAT_RF64 && type != SF_FORMAT_W64)
        return 0;
    if (sf_command(file, SFC_RAW_DATA_NEEDS_ENDSWAP, nullptr, 0) != SF_FALSE)
        return 0;
    switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_16:
        return 2;
    case SF_FORMAT_PCM_24:
        return 3;
    case SF_FORMAT_PCM_32:
        return 4;
    default:
        return 0;
    }
}

// `n` samples of `W` bytes each, `stride` bytes apart, to doubles at full scale ±1.0: the integer times
// 2^-(8W-1), exactly what libsndfile's normalised reading gives (both steps are exact). Returns whether a
// sample lay outside (-1, 1), i.e. was the most negative integer.
template <int W> int32_t sampleAt(const unsigned char* p)
{
    if constexpr (W == 2)
        return int16_t(uint16_t(p[0] | p[1] << 8));
    else if constexpr (W == 3)
        return int32_t(uint32_t(p[0]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 24) >> 8;
    else
        return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

template <int W> constexpr double SampleScale = 1.0 / double(1LL << (8 * W - 1));

template <int W> bool decodeSamples(const unsigned char* src, size_t stride, double* dst, size_t n)
{
    int32_t lowest = 0;
    for (size_t i = 0; i < n; ++i, src += stride) {
        const int32_t v = sampleAt<W>(src);
        dst[i] = double(v) * SampleScale<W>;
        lowest = std::min(lowest, v);
    }
    return lowest == -(int32_t(1) << (8 * W - 2)) * 2;
}

#ifdef PEGRIX_X86
// One channel of 24-bit samples packed one after the other (a mono recording), eight at a time: two
// 16-byte loads hold the 24 bytes, a byte shuffle puts each sample into the top of a 32-bit lane, an
// arithmetic shift brings it down with its sign.
[[gnu::target("avx2")]] bool decodePacked24(const unsigned char* src, double* dst, size_t n)
{
    const __m256i order = _mm256_setr_epi8(-1, 0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, //
                                           -1, 0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11);
    const __m256d scale = _mm256_set1_pd(SampleScale<3>);
    __m256i lowest = _mm256_setzero_si256();
    size_t i = 0;
    // The second load reaches 4 bytes beyond the eight samples: it stays within the n samples' bytes while
    // 3i + 28 <= 3n.
    for (; 3 * i + 28 <= 3 * n; i += 8) {
        const unsigned char* p = src + 3 * i;
        const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 12));
        const __m256i bytes = _mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1);
        const __m256i v = _mm256_srai_epi32(_mm256_shuffle_epi8(bytes, order), 8);
        lowest = _mm256_min_epi32(lowest, v);
        _mm256_storeu_pd(dst + i, _mm256_mul_pd(_mm256_cvtepi32_pd(_mm256_castsi256_si128(v)), scale));
        _mm256_storeu_pd(dst + i + 4,
                         _mm256_mul_pd(_mm256_cvtepi32_pd(_mm256_extracti128_si256(v, 1)), scale));
    }
    alignas(32) int32_t l[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(l), lowest);
    bool outside = decodeSamples<3>(src + 3 * i, 3, dst + i, n - i);
    for (int32_t x : l)
        outside = outside || x == -(1 << 23);
    return outside;
}

bool hasAvx2()
{
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2;
}
#endif

bool decodeRaw(int width, const unsigned char* src, size_t stride, double* dst, size_t n)
{
    switch (width) {
    case 2:
        return decodeSamples<2>(src, stride, dst, n);
    case 3:
#ifdef PEGRIX_X86
        if (stride == 3 && hasAvx2())
            return decodePacked24(src, dst, n);
#endif
        return decodeSamples<3>(src, stride, dst, n);
    default:
        return decodeSamples<4>(src, stride, dst, n);
    }
}

QString cannotOpen(const QString& path)
{
    return QStringLiteral("Cannot open recording \"%1\": %2")
        .arg(path, QString::fromUtf8(sf_strerror(nullptr)));
}

quint32 le32(const QByteArray& b, int at)
{
    return quint32(quint8(b[at])) | quint32(quint8(b[at + 1])) << 8 | quint32(quint8(b[at + 2])) << 16 |
           quint32(quint8(b[at + 3])) << 24;
}

quint64 le64(const QByteArray& b, int at)
{
    return quint64(le32(b, at)) | quint64(le32(b, at + 4)) << 32;
}

} // namespace

qint64 RecordingSource::announcedWavFrames(const QString& path, int bytesPerFrame)
{
    if (bytesPerFrame <= 0)
        return -1;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray head = f.read(12);
    if (head.size() < 12 || head.mid(8, 4) != "WAVE")
        return -1;
    // RF64 (long recordings) keeps the real sizes in its "ds64" chunk; the RIFF sizes read 0xFFFFFFFF.
    const bool rf64 = head.startsWith("RF64");
    if (!rf64 && !head.startsWith("RIFF"))
        return -1;
    qint64 ds64Data = -1;
    qint64 pos = 12;
    const qint64 size = f.size();
    while (pos + 8 <= size) {
        if (!f.seek(pos))
            return -1;
        const QByteArray chunk = f.read(8);
        if (chunk.size() < 8)
            return -1;
        const quint32 length = le32(chunk, 4);
        if (rf64 && chunk.startsWith("ds64")) {
            const QByteArray body = f.read(24); // RIFF size, data size, sample count (64 bit each)
            if (body.size() < 24)
                return -1;
            const quint64 data = le64(body, 8);
            ds64Data = data > quint64(std::numeric_limits<qint64>::max()) ? -1 : qint64(data);
        }
        if (chunk.startsWith("data")) {
            if (length == 0xFFFFFFFFu)
                return rf64 && ds64Data >= 0 ? ds64Data / bytesPerFrame : -1;
            return qint64(length) / bytesPerFrame;
        }
        // An RF64's chunk of 0xFFFFFFFF bytes has its size in ds64's table; none but "data" is that big.
        if (length == 0xFFFFFFFFu)
            return -1;
        pos += 8 + qint64(length) + (length & 1);
    }
    return -1;
}

qint64 RecordingSource::framesOfTick(qint64 tick, int rate)
{
    return (tick + 1) * rate / 10 - tick * rate / 10;
}

RecordingSource::RecordingSource(QObject* parent) : QObject(parent)
{
    m_buffer.resize(static_cast<size_t>(ChunkFrames) * Kanalzahl);
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(TimerIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &RecordingSource::onTimer);
}

RecordingSource::~RecordingSource()
{
    close();
}

void RecordingSource::adopt(void* file, const QString& path, int rate, int channels, int format,
                            qint64 frames)
{
    m_file = file;
    m_path = path;
    m_rate = rate;
    m_channels = channels;
    m_format = format;
    m_frameCount = frames;
    m_rawBytes = rawSampleBytes(sf(file), format);
    const int bits = bitsOf(format);
    const int type = format & SF_FORMAT_TYPEMASK;
    if ((type == SF_FORMAT_WAV || type == SF_FORMAT_WAVEX || type == SF_FORMAT_RF64) && bits > 0)
        m_announcedFrames = announcedWavFrames(path, channels * bits / 8);
    else
        m_announcedFrames = frames; // a compressed stream's header; a cut shows as a read error
    m_position = 0;
    m_tick = 0;
    m_lastError.clear();
    m_blockFrames = 0;
    m_blockUsed = 0;
    m_decoded = 0;
    m_nonFinite = 0;
    m_emptyTicks = 0;
    m_clippedTicks = 0;
    for (int c = 0; c < 2; ++c) {
        m_levels.MomF[c] = -160.0f;
        m_levels.Peak[c] = -160.0f;
    }
    m_neu = false;
}

bool RecordingSource::open(const QString& path, QString* error)
{
    close();

    SF_INFO info{};
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (file == nullptr) {
        if (error)
            *error = cannotOpen(path);
        return false;
    }

    QString problem;
    if (info.channels != Kanalzahl)
        problem =
            QStringLiteral("it has %1 channel(s); 2 are needed (channel 0 A-weighted, channel 1 C-weighted)")
                .arg(info.channels);
    else if (info.samplerate != Samplerate)
        problem = QStringLiteral("its sample rate is %1 Hz; 44100 Hz is needed").arg(info.samplerate);
    else if ((info.format & SF_FORMAT_SUBMASK) != SF_FORMAT_PCM_16)
        problem = QStringLiteral("its samples are not 16-bit integers");
    else if (info.frames < 0 || info.frames == SF_COUNT_MAX)
        problem = QStringLiteral("its length is unknown");
    if (!problem.isEmpty()) {
        sf_close(file);
        if (error)
            *error = QStringLiteral("Recording \"%1\" cannot be used: %2.").arg(path, problem);
        return false;
    }
    adopt(file, path, info.samplerate, info.channels, info.format, info.frames);
    m_mode = ChannelMode::InterfaceAC;
    m_inputChannel = 0;
    return true;
}

bool RecordingSource::open(const QString& path, ChannelMode mode, int inputChannel, QString* error)
{
    close();
    SF_INFO info{};
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (file == nullptr) {
        if (error)
            *error = cannotOpen(path);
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
        problem =
            QStringLiteral("it has %1 channel; --channels AC needs channel 0 (A-weighted) and channel 1 "
                           "(C-weighted) of the measuring interface (a flat microphone recording "
                           "takes --weighting)")
                .arg(info.channels);
    else if (mode == ChannelMode::SoftwareWeighting && (inputChannel < 0 || inputChannel >= info.channels))
        problem = QStringLiteral("it has %1 channel(s) (0 to %2); input channel %3 does not exist")
                      .arg(info.channels)
                      .arg(info.channels - 1)
                      .arg(inputChannel);
    if (!problem.isEmpty()) {
        sf_close(file);
        if (error)
            *error = QStringLiteral("Recording \"%1\" cannot be used: %2.").arg(path, problem);
        return false;
    }

    adopt(file, path, info.samplerate, info.channels, info.format, info.frames);
    m_mode = mode;
    m_inputChannel = mode == ChannelMode::SoftwareWeighting ? inputChannel : 0;
    if (mode == ChannelMode::SoftwareWeighting) {
        m_a = std::make_unique<FrequencyWeighting>(Weighting::A, m_rate);
        m_c = std::make_unique<FrequencyWeighting>(Weighting::C, m_rate);
    }
    return true;
}

void RecordingSource::close()
{
    stopRealTime();
    if (m_file != nullptr)
        sf_close(sf(m_file));
    m_file = nullptr;
    m_path.clear();
    m_frameCount = 0;
    m_announcedFrames = -1;
    m_position = 0;
    m_tick = 0;
    m_blockFrames = 0;
    m_blockUsed = 0;
    m_decoded = 0;
    m_a.reset();
    m_c.reset();
    m_aStart.reset();
    m_cStart.reset();
    m_neu = false;
}

bool RecordingSource::isInterfaceFormat() const
{
    return m_channels == 2 && m_rate == 44100 && (m_format & SF_FORMAT_SUBMASK) == SF_FORMAT_PCM_16;
}

int RecordingSource::bits() const
{
    return bitsOf(m_format);
}

bool RecordingSource::isFloat() const
{
    return isFloatFormat(m_format);
}

QString RecordingSource::formatText() const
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

bool RecordingSource::rewind()
{
    if (m_file == nullptr || sf_seek(sf(m_file), 0, SEEK_SET) < 0)
        return false;
    m_position = 0;
    m_tick = 0;
    m_blockFrames = 0;
    m_blockUsed = 0;
    m_decoded = 0;
    m_startPosition = 0;
    if (m_a)
        m_a->reset();
    if (m_c)
        m_c->reset();
    if (m_timer.isActive())
        m_clock.restart();
    return true;
}

void RecordingSource::readFailed(qint64 reached)
{
    const int err = sf_error(sf(m_file));
    m_lastError = QStringLiteral("Reading recording \"%1\" failed after %2 frames: %3")
                      .arg(m_path)
                      .arg(reached)
                      .arg(err != SF_ERR_NO_ERROR ? QString::fromUtf8(sf_strerror(sf(m_file)))
                                                  : QStringLiteral("the file ends early"));
    // Whatever the reason, nothing more comes from this file.
    m_frameCount = reached;
}

qint64 RecordingSource::feed(TSoundkarte& karte, qint64 frames)
{
    if (m_file == nullptr || frames <= 0)
        return 0;

    qint64 fed = 0;
    while (fed < frames && m_position < m_frameCount) {
        const sf_count_t want = std::min({ChunkFrames, frames - fed, m_frameCount - m_position});
        const sf_count_t got = sf_readf_short(sf(m_file), m_buffer.data(), want);
        if (got > 0) {
            karte.AddFrames(m_buffer.data(), static_cast<unsigned long>(got));
            fed += got;
            m_position += got;
        }
        if (got < want) {
            // A short read before the announced end is a damaged file, not the end of the recording.
            readFailed(m_position);
            break;
        }
    }
    return fed;
}

bool RecordingSource::startRealTime(TSoundkarte& karte, QString* error)
{
    if (m_file == nullptr) {
        if (error)
            *error = QStringLiteral("No recording is open.");
        return false;
    }
    m_target = &karte;
    m_startPosition = m_position;
    m_clock.start();
    m_timer.start();
    return true;
}

void RecordingSource::stopRealTime()
{
    m_timer.stop();
    m_target = nullptr;
}

void RecordingSource::onTimer()
{
    if (m_target == nullptr) {
        m_timer.stop();
        return;
    }
    // Frames due by now, from the elapsed time since the start; a late timer catches up at once.
    const qint64 due = m_startPosition + (m_clock.nsecsElapsed() / 1000) * Samplerate / 1000000LL;
    if (due > m_position)
        feed(*m_target, due - m_position);
    if (atEnd()) {
        stopRealTime();
        emit finished();
    }
}

bool RecordingSource::fillBlock(bool samples)
{
    m_blockFrames = 0;
    m_blockUsed = 0;
    m_blockTick = m_tick;
    m_tickInfo.clear();
    // Whole ticks, as many as fit.
    const qint64 perTick = framesOfTick(0, m_rate) + 1;
    const qint64 ticks = std::clamp<qint64>(BlockSamples / (perTick * m_channels), 1, MaxBlockTicks);
    const qint64 want =
        std::min((m_tick + ticks) * m_rate / 10 - m_tick * m_rate / 10, m_frameCount - m_decoded);
    if (want <= 0)
        return false;
    const size_t stride = size_t(m_channels);
    sf_count_t got = 0;
    if (m_rawBytes > 0) {
        // Integer samples in the processor's byte order: the bytes as they are, decoded below.
        const sf_count_t frameBytes = sf_count_t(m_channels) * m_rawBytes;
        m_raw.resize(size_t(want * frameBytes));
        const sf_count_t bytes = sf_read_raw(sf(m_file), m_raw.data(), want * frameBytes);
        got = std::max<sf_count_t>(bytes, 0) / frameBytes;
    } else {
        m_block.resize(size_t(want) * stride);
        got = sf_readf_double(sf(m_file), m_block.data(), want);
    }
    m_blockFrames = std::max<sf_count_t>(got, 0);
    m_decoded += m_blockFrames;
    if (got < want)
        readFailed(m_decoded);
    if (m_blockFrames == 0)
        return false;

    // The chain's channels: the input channel into m_flat, or channels 0 and 1 into m_outA and m_outC.
    // Beyond full scale is clipping, taken as full scale; a sample that is not a number is counted for its
    // tick (NaN fails both comparisons; ±Inf is no finite number).
    const bool weighting = m_mode == ChannelMode::SoftwareWeighting;
    const size_t frames = size_t(m_blockFrames);
    m_flat.resize(frames);
    m_outA.resize(frames);
    m_outC.resize(frames);
    double* targets[2] = {weighting ? m_flat.data() : m_outA.data(), m_outC.data()};
    const int first = weighting ? m_inputChannel : 0;
    const int count = weighting ? 1 : 2;
    bool anyBad = false;
    qint64 at = 0;
    for (qint64 t = m_tick; at < m_blockFrames; ++t) {
        TickInfo info;
        info.begin = at;
        info.frames = std::min(framesOfTick(t, m_rate), m_blockFrames - at);
        for (int c = 0; c < count; ++c) {
            double* dst = targets[c];
            // Nearly always every sample lies within full scale: a plain copy that only notes whether
            // one did not (no branch, so the processor runs it in vectors), the careful pass only then.
            bool outside = false;
            if (m_rawBytes > 0) {
                const size_t frameBytes = stride * size_t(m_rawBytes);
                outside =
                    decodeRaw(m_rawBytes,
                              m_raw.data() + size_t(at) * frameBytes + size_t(first + c) * size_t(m_rawBytes),
                              frameBytes, dst + at, size_t(info.frames));
            } else {
                const double* src = m_block.data() + size_t(first + c);
                for (qint64 i = at; i < at + info.frames; ++i) {
                    const double v = src[size_t(i) * stride];
                    dst[i] = v;
                    outside |= !(std::abs(v) < 1.0);
                }
            }
            if (!outside)
                continue;
            for (qint64 i = at; i < at + info.frames; ++i) {
                double v = dst[i];
                if (!(std::abs(v) < 1.0)) {
                    if (!std::isfinite(v)) {
                        ++info.nonFinite;
                    } else {
                        info.clipped = true;
                        v = v < 0.0 ? -1.0 : 1.0;
                    }
                }
                dst[i] = v;
            }
        }
        anyBad = anyBad || info.nonFinite > 0;
        m_tickInfo.push_back(info);
        at += info.frames;
    }
    // A clean block is weighted at once, its stretches side by side; one with a sample that is not a number
    // tick by tick, so that the filters start again from rest at that tick.
    m_blockWeighted = false;
    m_blockHasOutputs = true;
    const qint64 period = m_rate / 10;
    if (weighting && !anyBad && m_rate % 10 == 0 && m_blockFrames % period == 0) {
        // Ticks of equal length: each tick's squares are summed inside the filters' loop, and the weighted
        // samples are written only when the caller reads them (readTick). The filters' state at the
        // block's start is kept, to weight the block again should they be asked for later.
        const size_t ticks = m_tickInfo.size();
        m_tickSums.resize(4 * ticks);
        double* sums = m_tickSums.data();
        if (!m_aStart) {
            m_aStart = std::make_unique<FrequencyWeighting>(*m_a);
            m_cStart = std::make_unique<FrequencyWeighting>(*m_c);
        }
        *m_aStart = *m_a;
        *m_cStart = *m_c;
        if (FrequencyWeighting::processPairSplitSums(
                *m_a, *m_c, m_flat.data(), samples ? m_outA.data() : nullptr,
                samples ? m_outC.data() : nullptr, frames, size_t(m_rate / 2), size_t(period), sums,
                sums + ticks, sums + 2 * ticks, sums + 3 * ticks)) {
            for (size_t t = 0; t < ticks; ++t) {
                TickInfo& info = m_tickInfo[t];
                info.sum[0] = sums[t];
                info.sum[1] = sums[ticks + t];
                info.most[0] = sums[2 * ticks + t];
                info.most[1] = sums[3 * ticks + t];
                info.summed = true;
            }
            m_blockWeighted = true;
            m_blockHasOutputs = samples;
            return true;
        }
    }
    if (weighting && !anyBad) {
        // Each tick's squares are summed as soon as its outputs are final, while they are in the cache.
        const auto sumTick = [this](TickInfo& t) {
            for (int c = 0; c < 2; ++c)
                sumOfSquares((c == 0 ? m_outA : m_outC).data() + t.begin, size_t(t.frames), t.sum[c],
                             t.most[c]);
            t.summed = true;
        };
        FrequencyWeighting::processPairSplit(
            *m_a, *m_c, m_flat.data(), m_outA.data(), m_outC.data(), frames, size_t(m_rate / 2),
            [&](size_t begin, size_t end) {
                // The ticks lying wholly in [begin, end); one across the edge of two stretches is summed
                // when it is read.
                auto t = std::lower_bound(m_tickInfo.begin(), m_tickInfo.end(), qint64(begin),
                                          [](const TickInfo& x, qint64 at) { return x.begin < at; });
                for (; t != m_tickInfo.end() && size_t(t->begin + t->frames) <= end; ++t)
                    if (!t->summed)
                        sumTick(*t);
            });
        m_blockWeighted = true;
    }
    return true;
}

qint64 RecordingSource::nextTick(const double** chainA, const double** chainC, const double** flat,
                                 bool samples)
{
    *chainA = *chainC = *flat = nullptr;
    m_tickEmpty = false;
    m_tickClipped = false;
    if (m_file == nullptr || atEnd())
        return 0;
    if (m_blockUsed >= m_blockFrames && !fillBlock(samples))
        return 0;
    if (samples && !m_blockHasOutputs) {
        // The block was weighted for its levels only: again from the state at its start, the same
        // arithmetic, now writing the samples (the filters themselves are already past the block).
        FrequencyWeighting a = *m_aStart, c = *m_cStart;
        const size_t ticks = m_tickInfo.size();
        std::vector<double> sums(4 * ticks);
        FrequencyWeighting::processPairSplitSums(a, c, m_flat.data(), m_outA.data(), m_outC.data(),
                                                 size_t(m_blockFrames), size_t(m_rate / 2),
                                                 size_t(m_rate / 10), sums.data(), sums.data() + ticks,
                                                 sums.data() + 2 * ticks, sums.data() + 3 * ticks);
        m_blockHasOutputs = true;
    }
    const TickInfo& info = m_tickInfo[size_t(m_tick - m_blockTick)];
    const qint64 n = info.frames;
    const size_t from = size_t(info.begin);
    m_blockUsed += n;
    m_position += n;
    ++m_tick;
    if (info.nonFinite > 0) {
        // No measurement in this tick; the filters forget what they held (the NaN would stay in them).
        m_nonFinite += info.nonFinite;
        ++m_emptyTicks;
        m_tickEmpty = true;
        if (m_a)
            m_a->reset();
        if (m_c)
            m_c->reset();
        return n;
    }
    m_tickClipped = info.clipped;
    if (info.clipped)
        ++m_clippedTicks;
    if (m_mode == ChannelMode::SoftwareWeighting) {
        if (!m_blockWeighted)
            FrequencyWeighting::processPair(*m_a, *m_c, m_flat.data() + from, m_outA.data() + from,
                                            m_outC.data() + from, size_t(n));
        *flat = m_flat.data() + from;
    }
    *chainA = m_outA.data() + from;
    *chainC = m_outC.data() + from;
    return n;
}

qint64 RecordingSource::readTick(std::array<std::vector<double>, 2>& chain, std::vector<double>* flat)
{
    const double *a = nullptr, *c = nullptr, *f = nullptr;
    const qint64 n = nextTick(&a, &c, &f, true);
    chain[0].clear();
    chain[1].clear();
    if (flat)
        flat->clear();
    if (n <= 0 || a == nullptr)
        return n;
    chain[0].assign(a, a + n);
    chain[1].assign(c, c + n);
    if (flat && f != nullptr)
        flat->assign(f, f + n);
    return n;
}

qint64 RecordingSource::feedTick()
{
    const double* chain[2] = {nullptr, nullptr};
    const double* flat = nullptr;
    const qint64 n = nextTick(&chain[0], &chain[1], &flat, false);
    if (n <= 0 || chain[0] == nullptr)
        return n;
    const TickInfo& info = m_tickInfo[size_t(m_tick - 1 - m_blockTick)];
    for (int c = 0; c < 2; ++c) {
        double sum = info.sum[c], most = info.most[c];
        if (!info.summed)
            sumOfSquares(chain[c], size_t(n), sum, most);
        // An input that reached full scale: the tick's peak is at least full scale, whatever the
        // weighting made of it, so the minute shows the clipping.
        if (m_tickClipped)
            most = std::max(most, 1.0);
        m_levels.MomF[c] = float(10.0 * std::log10(std::max(sum / double(n), Stille)));
        m_levels.Peak[c] = float(10.0 * std::log10(std::max(most, Stille)));
    }
    m_neu = true;
    return n;
}

bool RecordingSource::DoTimer()
{
    const bool neu = m_neu;
    m_neu = false;
    return neu;
}

#include "core/RecordingSource.h"

#include "core/Soundkarte.h"

#include <QFile>

#include <sndfile.h>

#include <algorithm>

namespace {

constexpr qint64 ChunkFrames = 1024; // same size as the capture buffers
constexpr int TimerIntervalMs = 10;

SNDFILE* sf(void* p)
{
    return static_cast<SNDFILE*>(p);
}

} // namespace

qint64 RecordingSource::announcedWavFrames(const QString& path, int bytesPerFrame)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray head = f.read(12);
    if (head.size() < 12 || !head.startsWith("RIFF") || head.mid(8, 4) != "WAVE")
        return -1;
    const auto le32 = [](const QByteArray& b, int at) {
        return quint32(quint8(b[at])) | quint32(quint8(b[at + 1])) << 8 | quint32(quint8(b[at + 2])) << 16 |
               quint32(quint8(b[at + 3])) << 24;
    };
    qint64 pos = 12;
    const qint64 size = f.size();
    if (bytesPerFrame <= 0)
        return -1;
    while (pos + 8 <= size) {
        if (!f.seek(pos))
            return -1;
        const QByteArray chunk = f.read(8);
        if (chunk.size() < 8)
            return -1;
        const quint32 length = le32(chunk, 4);
        if (chunk.startsWith("data"))
            return length == 0xFFFFFFFFu ? -1 : qint64(length) / bytesPerFrame;
        pos += 8 + qint64(length) + (length & 1);
    }
    return -1;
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

bool RecordingSource::open(const QString& path, QString* error)
{
    close();

    SF_INFO info{};
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (file == nullptr) {
        if (error)
            *error = QStringLiteral("Cannot open recording \"%1\": %2")
                         .arg(path, QString::fromUtf8(sf_strerror(nullptr)));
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

    m_file = file;
    m_path = path;
    m_frameCount = info.frames;
    m_announcedFrames = announcedWavFrames(path, Kanalzahl * 2);
    m_position = 0;
    m_lastError.clear();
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
}

bool RecordingSource::rewind()
{
    if (m_file == nullptr || sf_seek(sf(m_file), 0, SEEK_SET) < 0)
        return false;
    m_position = 0;
    m_startPosition = 0;
    if (m_timer.isActive())
        m_clock.restart();
    return true;
}

qint64 RecordingSource::feed(TSoundkarte& karte, qint64 frames)
{
    if (m_file == nullptr || frames <= 0)
        return 0;

    qint64 fed = 0;
    while (fed < frames) {
        const sf_count_t want = std::min(ChunkFrames, frames - fed);
        const sf_count_t got = sf_readf_short(sf(m_file), m_buffer.data(), want);
        if (got > 0) {
            karte.AddFrames(m_buffer.data(), static_cast<unsigned long>(got));
            fed += got;
            m_position += got;
        }
        if (got < want) {
            // A short read before the announced end is a damaged file, not the end of the recording.
            if (sf_error(sf(m_file)) != SF_ERR_NO_ERROR || m_position < m_frameCount)
                m_lastError = QStringLiteral("Reading recording \"%1\" failed after %2 frames: %3")
                                  .arg(m_path)
                                  .arg(m_position)
                                  .arg(QString::fromUtf8(sf_strerror(sf(m_file))));
            // Whatever the reason, nothing more comes from this file.
            m_frameCount = m_position;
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

#pragma once
// A second sample source for the sound card's accumulator: a two-channel recording (channel 0 A-weighted,
// channel 1 C-weighted, 44100 Hz, 16-bit integer samples) read with libsndfile. It feeds the very
// accumulator the capture callback feeds (TSoundkarte::AddFrames), so the engine cannot tell a recording
// from the sound card.
//
// Two ways to feed:
// - on demand: `feed(karte, n)` adds the next n frames at once (an offline analysis adds 4410 frames,
//   100 ms, before each engine tick driven by a manual clock);
// - in real time: `startRealTime(karte)` adds frames as wall-clock time passes (paced by a monotonic
//   timer, checked every 10 ms on this object's thread) until the end of the file or `stopRealTime`.
//
// Threading rule: a RecordingSource belongs to the thread it lives on (real-time feeding runs from that
// thread's event loop). The TSoundkarte it feeds may be ticked on any thread; AddFrames is safe for that.

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <vector>

class TSoundkarte;

class RecordingSource : public QObject
{
    Q_OBJECT

public:
    static constexpr int Kanalzahl = 2;
    static constexpr int Samplerate = 44100;

    explicit RecordingSource(QObject* parent = nullptr);
    ~RecordingSource() override;

    // Opens `path`. Accepts any container libsndfile reads (WAV, AIFF, FLAC, ...) holding exactly two
    // channels of 16-bit integer samples at 44100 Hz; anything else is closed again and `error` (if given)
    // says why. Opening closes a file opened before.
    bool open(const QString& path, QString* error);
    void close();
    bool isOpen() const { return m_file != nullptr; }
    QString path() const { return m_path; }

    // Length of the recording and frames fed so far, in frames (one sample per channel).
    qint64 frameCount() const { return m_frameCount; }
    // Frames the file's own header announces (a WAV's "data" chunk length), -1 when it announces nothing
    // usable. libsndfile shortens the length to the bytes present, so a recording that was cut off shows
    // here as announcing more than frameCount() right after open().
    qint64 announcedFrameCount() const { return m_announcedFrames; }
    qint64 position() const { return m_position; }
    bool atEnd() const { return m_file == nullptr || m_position >= m_frameCount; }

    // The sample frames a RIFF/WAVE file's "data" chunk announces at `bytesPerFrame` bytes a frame, -1 for
    // anything else (another container, RF64, a streaming placeholder length, bytesPerFrame <= 0). Reads
    // the chunk headers only, each bounded by the file's size.
    static qint64 announcedWavFrames(const QString& path, int bytesPerFrame);

    // Back to the first frame. False when no file is open or it cannot seek.
    bool rewind();

    // Adds the next `frames` frames (fewer at the end of the file) to `karte`'s accumulator. Returns the
    // number added: 0 at the end, when nothing is open or `frames` <= 0; on a read error it stops early
    // and lastError() says why.
    qint64 feed(TSoundkarte& karte, qint64 frames);

    // Feeds `karte` in real time from the current position. False (and `error`) when nothing is open.
    // `karte` must outlive the real-time feeding (stopRealTime, finished or destruction of this object).
    bool startRealTime(TSoundkarte& karte, QString* error = nullptr);
    void stopRealTime();
    bool isPlaying() const { return m_timer.isActive(); }

    // Text of the last read error, empty if none.
    QString lastError() const { return m_lastError; }

signals:
    // Real-time feeding reached the end of the recording (or hit a read error) and stopped.
    void finished();

private:
    void onTimer();

    void* m_file = nullptr; // SNDFILE*
    QString m_path;
    qint64 m_frameCount = 0;
    qint64 m_announcedFrames = -1;
    qint64 m_position = 0;
    QString m_lastError;
    std::vector<int16_t> m_buffer; // one chunk of interleaved frames, allocated once

    QTimer m_timer;
    QElapsedTimer m_clock;
    TSoundkarte* m_target = nullptr;
    qint64 m_startPosition = 0; // position when real-time feeding began
};

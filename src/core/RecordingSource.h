#pragma once
// The one reader of recorded sound: any file libsndfile reads (WAV, WAV64/RF64, FLAC, AIFF, OGG, ...),
// 8 to 192 kHz, integer or float samples, any number of channels. Full scale is the format's full scale
// (libsndfile's normalised samples, ±1.0).
//
// It serves two users:
// - the sound card's accumulator (TSoundkarte::AddFrames), for the measuring interface's own recordings
//   (two channels, 44.1 kHz, 16-bit integers: channel 0 A-weighted, channel 1 C-weighted). The engine
//   cannot tell such a recording from the sound card. Fed on demand (`feed(karte, n)`: an offline
//   analysis adds 4410 frames, 100 ms, before each engine tick driven by a manual clock) or in real time
//   (`startRealTime(karte)`: frames are added as wall-clock time passes, paced by a monotonic timer
//   checked every 10 ms on this object's thread, until the end of the file or `stopRealTime`);
// - the level engine directly as its sample source (ISampleSource), one tick (a tenth of a second of
//   samples) at a time: the chain's two channels come either from the interface's pre-weighted channels
//   0 and 1 (ChannelMode::InterfaceAC) or from one flat microphone channel weighted A and C in software
//   (ChannelMode::SoftwareWeighting; the filters' state runs on from tick to tick).
//
// A tick of tick number k holds the frames from floor(k·rate/10) to floor((k+1)·rate/10), so that ticks
// stay on the tenth of a second also where the rate is not a multiple of ten. The file is decoded in
// blocks of about a second; memory does not grow with the recording's length.
//
// Samples that are not numbers (NaN, ±Inf, possible only in float files) carry no measurement: a tick
// holding one delivers no samples to the engine (as a lost input), the weighting filters start again from
// rest, and nonFiniteSamples() counts them. Samples at or beyond full scale are clipping: they are taken
// as full scale, and a tick whose input reached full scale reports a peak of at least full scale.
//
// A read error (a damaged or cut compressed file) ends the recording where it happened: frameCount()
// becomes the frames read, lastError() says why.
//
// Threading rule: a RecordingSource belongs to the thread it lives on (real-time feeding runs from that
// thread's event loop). The TSoundkarte it feeds may be ticked on any thread; AddFrames is safe for that.

#include "core/EngineInterfaces.h"
#include "core/FrequencyWeighting.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class TSoundkarte;

enum class ChannelMode { InterfaceAC, SoftwareWeighting };

class RecordingSource : public QObject, public ISampleSource
{
    Q_OBJECT

public:
    static constexpr int Kanalzahl = 2;
    static constexpr int Samplerate = 44100;

    explicit RecordingSource(QObject* parent = nullptr);
    ~RecordingSource() override;

    // Opens `path` as the measuring interface's own recording: any container libsndfile reads (WAV,
    // AIFF, FLAC, ...) holding exactly two channels of 16-bit integer samples at 44100 Hz; anything else is
    // closed again and `error` (if given) says why. Opening closes a file opened before.
    bool open(const QString& path, QString* error);
    // Opens any recording for `mode` (`inputChannel`, 0-based, for SoftwareWeighting). False with the
    // reason in `error` for a file that cannot be read or used: unreadable, no samples, a rate outside
    // 8 .. 192 kHz, too few channels for the mode, an input channel that does not exist.
    bool open(const QString& path, ChannelMode mode, int inputChannel, QString* error);
    void close();
    bool isOpen() const { return m_file != nullptr; }
    QString path() const { return m_path; }

    int samplerate() const { return m_rate; }
    int channels() const { return m_channels; }
    int format() const { return m_format; } // libsndfile's SF_FORMAT_* of the file
    ChannelMode mode() const { return m_mode; }
    int inputChannel() const { return m_inputChannel; }
    // The exact format of the measuring interface's own recordings (two channels, 44.1 kHz, 16 bit).
    bool isInterfaceFormat() const;
    int bits() const;     // bits a sample (0 for compressed formats)
    bool isFloat() const; // float or double samples
    // "48000 Hz, 24 bit, 1 channel" and the like.
    QString formatText() const;

    // Length of the recording and frames read so far, in frames (one sample per channel).
    qint64 frameCount() const { return m_frameCount; }
    // Frames the file's own header announces: a WAV's "data" chunk, an RF64's "ds64" sample count, or
    // what libsndfile took from a compressed stream's header; -1 when it announces nothing usable.
    // libsndfile shortens a WAV's length to the bytes present, so a recording that was cut off shows here
    // as announcing more than frameCount() right after open(); a compressed one shows it when its reading
    // ends early (lastError()).
    qint64 announcedFrameCount() const { return m_announcedFrames; }
    qint64 position() const { return m_position; }
    bool atEnd() const { return m_file == nullptr || m_position >= m_frameCount; }

    // The sample frames a RIFF/WAVE or RF64 file's "data" chunk announces at `bytesPerFrame` bytes a
    // frame, -1 for anything else (another container, a streaming placeholder length, bytesPerFrame <= 0).
    // Reads the chunk headers only, each bounded by the file's size.
    static qint64 announcedWavFrames(const QString& path, int bytesPerFrame);

    // Frames of tick number `tick` at `rate`.
    static qint64 framesOfTick(qint64 tick, int rate);

    // Back to the first frame. False when no file is open or it cannot seek.
    bool rewind();

    // Adds the next `frames` frames (fewer at the end of the file) to `karte`'s accumulator; for the
    // interface's own recordings. Returns the number added: 0 at the end, when nothing is open or `frames`
    // <= 0; on a read error it stops early and lastError() says why.
    qint64 feed(TSoundkarte& karte, qint64 frames);

    // Feeds `karte` in real time from the current position. False (and `error`) when nothing is open.
    // `karte` must outlive the real-time feeding (stopRealTime, finished or destruction of this object).
    bool startRealTime(TSoundkarte& karte, QString* error = nullptr);
    void stopRealTime();
    bool isPlaying() const { return m_timer.isActive(); }

    // Reads the next tick into the chain's two channels (weighted where the mode says so); `flat`, if
    // given, receives the input channel unweighted (SoftwareWeighting) or is left empty. Returns the
    // frames read: 0 at the end; on a read error it stops and lastError() says why. A tick holding a
    // sample that is not a number is read (its frames count) but its channels are left empty.
    qint64 readTick(std::array<std::vector<double>, 2>& chain, std::vector<double>* flat = nullptr);

    // Reads the next tick and makes its values what the engine gets from DoTimer/GetWerte.
    qint64 feedTick();

    // Samples that were not numbers (NaN, ±Inf) so far, in the channels the chain uses, and the ticks
    // they emptied.
    qint64 nonFiniteSamples() const { return m_nonFinite; }
    qint64 ticksWithoutSamples() const { return m_emptyTicks; }
    // Ticks whose input reached full scale.
    qint64 clippedTicks() const { return m_clippedTicks; }

    // ISampleSource: a tick read by feedTick since the last DoTimer counts as samples.
    bool DoTimer() override;
    TScWerte GetWerte() const override { return m_levels; }

    // Text of the last read error, empty if none.
    QString lastError() const { return m_lastError; }

signals:
    // Real-time feeding reached the end of the recording (or hit a read error) and stopped.
    void finished();

private:
    void onTimer();
    // Takes over an opened file (SNDFILE*) with its SF_INFO fields.
    void adopt(void* file, const QString& path, int rate, int channels, int format, qint64 frames);
    // Decodes the next block of whole ticks and takes the chain's channels out of it (weighted at once
    // where it can); false at the end or on a read error.
    // `samples`: the weighted samples are wanted, not only each tick's levels.
    bool fillBlock(bool samples);
    // The next tick's frames: the chain's channels and the input channel (with software weighting), or
    // null pointers for a tick without samples. Returns the frames, 0 at the end.
    // `samples` as for fillBlock.
    qint64 nextTick(const double** chainA, const double** chainC, const double** flat, bool samples);
    void readFailed(qint64 reached);

    void* m_file = nullptr; // SNDFILE*
    QString m_path;
    int m_rate = 0;
    int m_channels = 0;
    int m_format = 0;
    ChannelMode m_mode = ChannelMode::InterfaceAC;
    int m_inputChannel = 0;
    qint64 m_frameCount = 0;
    qint64 m_announcedFrames = -1;
    qint64 m_position = 0; // frames handed out
    qint64 m_tick = 0;
    QString m_lastError;

    std::vector<int16_t> m_buffer; // feed(): one chunk of interleaved frames, allocated once

    // The decoded block: interleaved frames, the input channel, the chain's two channels, and where each
    // of its ticks lies.
    struct TickInfo
    {
        qint64 begin = 0;
        qint64 frames = 0;
        qint64 nonFinite = 0;
        bool clipped = false;
        bool summed = false; // sum and most below hold the weighted channels' squares
        double sum[2] = {0.0, 0.0};
        double most[2] = {0.0, 0.0};
    };
    std::vector<double> m_block;
    std::vector<unsigned char> m_raw; // the block's bytes, where they are decoded here (m_rawBytes > 0)
    int m_rawBytes = 0;               // bytes a sample decoded here; 0: libsndfile decodes
    std::vector<double> m_flat;
    std::vector<double> m_outA, m_outC;
    std::vector<TickInfo> m_tickInfo;
    qint64 m_blockTick = 0; // tick number of the block's first tick
    qint64 m_blockFrames = 0;
    qint64 m_blockUsed = 0;
    bool m_blockWeighted = false;
    bool m_blockHasOutputs = true; // m_outA, m_outC hold the block's weighted samples
    std::vector<double> m_tickSums;
    std::unique_ptr<FrequencyWeighting> m_aStart, m_cStart; // the filters at the block's start
    qint64 m_decoded = 0; // frames decoded from the file so far
    std::unique_ptr<FrequencyWeighting> m_a, m_c;
    qint64 m_nonFinite = 0;
    qint64 m_emptyTicks = 0;
    qint64 m_clippedTicks = 0;
    bool m_tickClipped = false;
    bool m_tickEmpty = false;

    TScWerte m_levels;
    bool m_neu = false;

    QTimer m_timer;
    QElapsedTimer m_clock;
    TSoundkarte* m_target = nullptr;
    qint64 m_startPosition = 0; // position when real-time feeding began
};

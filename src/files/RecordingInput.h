#pragma once
// Any recorder's file as the level engine's sample source, one tick (a tenth of a second of samples) at a
// time: whatever libsndfile reads (WAV, WAV64/RF64, FLAC, AIFF, OGG, ...), 8 to 192 kHz, integer or float
// samples, any number of channels. Full scale is the format's full scale (libsndfile's normalised
// samples, ±1.0).
//
// The two channels of the measuring chain (0 A-weighted, 1 C-weighted) come either from the measuring
// interface's pre-weighted channels 0 and 1 (ChannelMode::InterfaceAC), or from one flat microphone
// channel through A and C weighting in software (ChannelMode::SoftwareWeighting; the filters' state runs
// on from tick to tick).
//
// A tick of tick number k holds the frames from floor(k·rate/10) to floor((k+1)·rate/10), so that ticks
// stay on the tenth of a second also where the rate is not a multiple of ten. Memory does not grow with
// the recording's length.

#include "core/EngineInterfaces.h"
#include "core/FrequencyWeighting.h"

#include <QString>

#include <array>
#include <memory>
#include <vector>

enum class ChannelMode { InterfaceAC, SoftwareWeighting };

class RecordingInput : public ISampleSource
{
public:
    RecordingInput();
    ~RecordingInput() override;
    RecordingInput(const RecordingInput&) = delete;
    RecordingInput& operator=(const RecordingInput&) = delete;

    // Opens `path` for `mode` (`inputChannel`, 0-based, for SoftwareWeighting). False with the reason in
    // `error` for a file that cannot be read or used: unreadable, no samples, a rate outside 8 .. 192 kHz,
    // too few channels for the mode, an input channel that does not exist.
    bool open(const QString& path, ChannelMode mode, int inputChannel, QString* error);
    void close();
    bool isOpen() const { return m_file != nullptr; }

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

    qint64 frameCount() const { return m_frameCount; }
    // Frames the WAV header announces (-1 when not a WAV or unknown); more than frameCount() for a file
    // that was cut off.
    qint64 announcedFrameCount() const { return m_announcedFrames; }
    qint64 position() const { return m_position; }
    bool atEnd() const { return m_file == nullptr || m_position >= m_frameCount; }
    QString lastError() const { return m_lastError; }

    // Frames of tick number `tick` at `rate`.
    static qint64 framesOfTick(qint64 tick, int rate);

    // Reads the next tick into the chain's two channels (weighted where the mode says so); `flat`, if
    // given, receives the input channel unweighted (SoftwareWeighting) or is left empty. Returns the
    // frames read: 0 at the end; on a read error it stops and lastError() says why.
    qint64 readTick(std::array<std::vector<double>, 2>& chain, std::vector<double>* flat = nullptr);

    // Reads the next tick and makes its values what the engine gets from DoTimer/GetWerte.
    qint64 feedTick();

    // ISampleSource: a tick read by feedTick since the last DoTimer counts as samples.
    bool DoTimer() override;
    TScWerte GetWerte() const override { return m_levels; }

private:
    void* m_file = nullptr; // SNDFILE*
    QString m_path;
    int m_rate = 0;
    int m_channels = 0;
    int m_format = 0;
    ChannelMode m_mode = ChannelMode::InterfaceAC;
    int m_inputChannel = 0;
    qint64 m_frameCount = 0;
    qint64 m_announcedFrames = -1;
    qint64 m_position = 0;
    qint64 m_tick = 0;
    QString m_lastError;

    std::vector<double> m_interleaved;
    std::vector<double> m_flat; // the input channel of a multi-channel file
    std::array<std::vector<double>, 2> m_chain;
    std::unique_ptr<FrequencyWeighting> m_a, m_c;

    TScWerte m_levels;
    bool m_neu = false;
};

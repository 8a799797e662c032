#pragma once
// Sound-card acquisition: the two channels of the measuring interface (channel 0 A-weighted, channel 1
// C-weighted; the weighting happens in the hardware) captured through PortAudio and reduced, per 100 ms
// engine tick, to a mean-square and a peak level per channel in dB relative to digital full scale.
//
// Threading rule
// - The sample side (`AddFrames`, called by PortAudio's audio thread from the stream callback, or by a
//   second sample source such as RecordingSource on any thread) only adds integers to the accumulator.
//   It sums one call's samples in local integers, then publishes them with a handful of atomic
//   operations; it never allocates, never waits and takes no logarithm. Several producers may add at the
//   same time.
// - `DoTimer`, `GetWerte`, `FFS` and `framesLastTick` belong to one thread, the engine's (the
//   user-interface thread in the program).
// - `Start`, `Stop` and `restartCapture` (the PortAudio side) run on one thread at a time: the engine's, or a
//   worker that reopens the device while the engine keeps ticking (SoundCardInput). They share
//   only atomics with the tick: while they run, the stop flag is set and the tick sees no frames.
// - The accumulator is a double buffer: producers add into the active half; `DoTimer` switches halves
//   and waits only until a producer that was already inside the old half has left it (those few atomic
//   operations), so no value is lost or split between two ticks.

#include "core/ToneCheck.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>

// Result of one tick, dB re digital full scale, per channel (0 = A, 1 = C).
struct TScWerte
{
    float MomF[2] = {0.0f, 0.0f}; // mean-square level of the samples of the last tick
    float Peak[2] = {0.0f, 0.0f}; // level of the largest sample magnitude of the last tick
    // While the tone probe runs (setToneProbe): the share (0..1) of the tick's energy within a third of
    // an octave around the probe's frequency; -1 when not measured.
    float ToneShare[2] = {-1.0f, -1.0f};
};

class TSoundkarte
{
public:
    static constexpr int Kanalzahl = 2;
    static constexpr double Samplerate = 44100.0;
    static constexpr unsigned long FramesProPuffer = 1024;

    // Settings file place of the optional input device name (empty: the default input device).
    static constexpr const char* SettingsSection = "Soundkarte";
    static constexpr const char* SettingsInputKey = "Eingang";

    // Sets FFS; opens nothing.
    TSoundkarte();
    // Stops a capture that is still running (message discarded).
    ~TSoundkarte();
    TSoundkarte(const TSoundkarte&) = delete;
    TSoundkarte& operator=(const TSoundkarte&) = delete;

    // Opens and starts the capture stream: 2 channels, 16-bit, 44100 Hz, 1024 frames per buffer, no
    // clipping, callback mode. `inputDevice` names the PortAudio device to use (exact device name as
    // PortAudio lists it); empty means the default input device. On success `message` receives
    // "Soundkarte gestartet: <PortAudio version>\r\n<device name>    Kanalzahl: n     Samplerate: r" and the
    // result is true; on failure it receives PortAudio's error text and the result is false. Never throws;
    // without any input device the text is PortAudio's "Invalid device".
    bool Start(QString& message, const QString& inputDevice = QString());

    // Ends the capture. `message` receives the first PortAudio error text, or is left empty on success.
    // Returns true on success. Calling it when nothing was opened is harmless and succeeds.
    bool Stop(QString& message);

    // Stop, then Start: PortAudio is terminated and initialised again, so a device plugged in since
    // (or one that came back under another index) is seen. The device is looked up by name again.
    // `message` and the result are those of Start.
    bool restartCapture(QString& message, const QString& inputDevice = QString());

    // The sound libraries' own diagnostics (ALSA's error handler, JACK's error and info functions) are
    // kept here instead of going to the terminal; Start installs the handlers before PortAudio starts.
    // Any thread may produce lines; takeDiagnostics (any thread) takes what has gathered, at most the
    // newest MaxDiagnosticLines lines.
    static void redirectDiagnostics();
    static QStringList takeDiagnostics();
    static constexpr int MaxDiagnosticLines = 500;

    // Engine tick: turns what was accumulated since the last tick into FWerte and starts the next tick.
    // After Stop, and when no frame arrived since the last tick, FWerte stays as it was. Returns whether
    // new values were computed (callers may ignore it).
    bool DoTimer();

    // A copy of the last computed values.
    TScWerte GetWerte() const { return FWerte; }

    // 10 · lg(32767²) with 32767² rounded to single precision: the level of a constant signal at the
    // largest positive sample value (90.30873 dB).
    float FFS() const { return m_ffs; }

    // Adds `frames` frames of interleaved 16-bit samples (channel 0, channel 1, channel 0, ...) to the
    // accumulator exactly as the capture callback does. Any thread; never blocks or allocates.
    void AddFrames(const int16_t* interleaved, unsigned long frames) noexcept;

    // The tone probe for a calibration run: from now on the samples also pass a third-octave band-pass
    // around `hz` and each tick reports its ToneShare; 0 turns it off. Engine thread; the audio side
    // picks the frequency up at its next call (plain arithmetic, no logarithm). With several producers
    // at once only one of them feeds the probe per call (both sums of a call come from the same samples).
    void setToneProbe(double hz) { m_probeHz.store(hz, std::memory_order_release); }

    // Frames that went into the values of the last tick that computed any (0 before the first).
    int64_t framesLastTick() const { return m_framesLastTick; }

    // The last Start found no input device (none at all, or none of the configured name).
    bool deviceWasMissing() const { return m_deviceMissing.load(std::memory_order_acquire); }

    // True between a successful Start and Stop.
    bool IsRunning() const { return FStream.load(std::memory_order_acquire) != nullptr; }
    // For a worker left inside PortAudio (a driver that does not return): from now on Stop, Start and
    // the destructor leave PortAudio alone, so the program can still end.
    void giveUp() { m_givenUp.store(true, std::memory_order_release); }

    // True once Stop was called.
    bool IsStopped() const { return m_stop.load(std::memory_order_acquire); }

    // The program's one sound card object (created on first use, lives until the process ends).
    static TSoundkarte& Instance();

private:
    // One half of the double buffer. Producers publish per call with atomic additions, so two sources
    // feeding at once stay consistent.
    struct Half
    {
        std::atomic<int64_t> sumOfSquares[2]{}; // Σ s² since the last tick
        std::atomic<int64_t> MaxQuadrat[2]{};    // largest s² since the last tick
        std::atomic<int64_t> Frames{0};          // frames since the last tick
        std::atomic<int> Writers{0};             // producers currently adding into this half
        std::atomic<double> bandSquares[2]{};    // tone probe: Σ y² of the band-passed samples
        std::atomic<double> probeSquares[2]{};   // and Σ s² of the same samples
    };
    // The probe's filter, used by one producer at a time (m_probeBusy).
    struct Probe
    {
        double hz = 0.0;
        ThirdOctaveBand band[2];
    };

    TScWerte FWerte;
    float m_ffs = 0.0f;
    int64_t m_framesLastTick = 0;
    std::atomic<void*> FStream{nullptr}; // PaStream*, kept opaque so that users need no PortAudio header
    bool m_paInitialised = false; // Pa_Initialize succeeded and Pa_Terminate is still owed

    Half m_half[2];
    std::atomic<int> m_active{0}; // the half producers add into
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_givenUp{false};
    std::atomic<bool> m_deviceMissing{false};
    std::atomic<double> m_probeHz{0.0};
    std::atomic_flag m_probeBusy = ATOMIC_FLAG_INIT;
    Probe m_probe; // only under m_probeBusy
};

#include "core/Soundkarte.h"

#include "platform/Formatting.h"

#include <alsa/asoundlib.h>
#include <jack/jack.h>
#include <portaudio.h>

#include <QMutex>
#include <QMutexLocker>

#include <cmath>
#include <cstdarg>
#include <dlfcn.h>
#include <cstdio>
#include <thread>

namespace {

// Lines of the sound libraries, gathered for the debug log (any thread).
QMutex& diagnoseMutex()
{
    static QMutex m;
    return m;
}

QStringList& diagnosticLines()
{
    static QStringList textLines;
    return textLines;
}

void addDiagnosticLine(const QString& textRow)
{
    QMutexLocker lock(&diagnoseMutex());
    QStringList& z = diagnosticLines();
    if (z.size() >= TSoundkarte::MaxDiagnosticLines)
        z.removeFirst();
    z.append(textRow);
}

// ALSA's error handler: printf-style, with the place in ALSA's sources.
void alsaError(const char* file, int line, const char* function, int err, const char* fmt, ...)
{
    char text[512];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text, sizeof text, fmt != nullptr ? fmt : "", args);
    va_end(args);
    QString textRow = QStringLiteral("ALSA %1:%2 (%3) %4")
                        .arg(QString::fromUtf8(file != nullptr ? file : "?"))
                        .arg(line)
                        .arg(QString::fromUtf8(function != nullptr ? function : "?"),
                             QString::fromUtf8(text));
    if (err != 0)
        textRow += QStringLiteral(": ") + QString::fromUtf8(snd_strerror(err));
    addDiagnosticLine(textRow);
}

} // namespace

// PortAudio's JACK host API asserts that its client deactivates and closes without error when it
// terminates. After the JACK server died (the very case of a lost input) both calls fail, and the
// assertion would end the program in the middle of reopening the card. These two take the place of
// libjack's for every caller in the process (the program's definition comes first), call the real
// ones and report a client whose server is gone as closed: there is nothing left to undo.
namespace {
template <class Fn> Fn jackOriginal(const char* name)
{
    return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}
} // namespace

extern "C" int jack_deactivate(jack_client_t* client)
{
    using Fn = int (*)(jack_client_t*);
    static const Fn original = jackOriginal<Fn>("jack_deactivate");
    const int r = original != nullptr ? original(client) : 0;
    if (r != 0)
        addDiagnosticLine(QStringLiteral("JACK: client could not deactivate (server gone?), taken as done"));
    return 0;
}

extern "C" int jack_client_close(jack_client_t* client)
{
    using Fn = int (*)(jack_client_t*);
    static const Fn original = jackOriginal<Fn>("jack_client_close");
    const int r = original != nullptr ? original(client) : 0;
    if (r != 0)
        addDiagnosticLine(QStringLiteral("JACK: client could not close (server gone?), taken as done"));
    return 0;
}

namespace {

void jackError(const char* text)
{
    addDiagnosticLine(QStringLiteral("JACK: ") + QString::fromUtf8(text != nullptr ? text : ""));
}

void jackInfo(const char* text)
{
    addDiagnosticLine(QStringLiteral("JACK info: ") + QString::fromUtf8(text != nullptr ? text : ""));
}

// PortAudio's audio thread. Integer work only; the stop flag ends the stream.
int captureCallback(const void* input, void* /*output*/, unsigned long frameCount,
                    const PaStreamCallbackTimeInfo* /*timeInfo*/, PaStreamCallbackFlags /*statusFlags*/,
                    void* userData)
{
    auto* karte = static_cast<TSoundkarte*>(userData);
    if (input != nullptr)
        karte->AddFrames(static_cast<const int16_t*>(input), frameCount);
    return karte->IsStopped() ? paComplete : paContinue;
}

QString paText(PaError err)
{
    return QString::fromUtf8(Pa_GetErrorText(err));
}

// The input device called `name`, or paNoDevice. Device names as PortAudio lists them, compared exactly.
PaDeviceIndex findInputDevice(const QString& name)
{
    const PaDeviceIndex count = Pa_GetDeviceCount();
    for (PaDeviceIndex i = 0; i < count; ++i) {
        const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
        if (info != nullptr && info->maxInputChannels > 0 && QString::fromUtf8(info->name) == name)
            return i;
    }
    return paNoDevice;
}

void storeMax(std::atomic<int64_t>& target, int64_t value) noexcept
{
    int64_t cur = target.load(std::memory_order_relaxed);
    while (value > cur && !target.compare_exchange_weak(cur, value, std::memory_order_relaxed)) {
    }
}

} // namespace

TSoundkarte::TSoundkarte()
{
    // 32767² is not exact in single precision (1073676289 -> 1073676288); the level is taken from the
    // rounded value and kept as single.
    const float fs2 = static_cast<float>(32767 * 32767);
    m_ffs = static_cast<float>(10.0 * std::log10(static_cast<double>(fs2)));
    // Until the first samples arrive the card reads as digital silence, not as full scale: a card
    // that never started must not show (and limit on) the calibrated full-scale level.
    for (int c = 0; c < 2; ++c) {
        FWerte.MomF[c] = -m_ffs;
        FWerte.Peak[c] = -m_ffs;
    }
}

TSoundkarte::~TSoundkarte()
{
    QString ignored;
    Stop(ignored);
}

TSoundkarte& TSoundkarte::Instance()
{
    static TSoundkarte karte;
    return karte;
}

void TSoundkarte::redirectDiagnostics()
{
    // PortAudio's JACK host API sets JACK's error function for itself while it starts and back to
    // JACK's default (the terminal) when it ends: set ours again around every initialise and terminate.
    snd_lib_error_set_handler(&alsaError);
    jack_set_error_function(&jackError);
    jack_set_info_function(&jackInfo);
}

QStringList TSoundkarte::takeDiagnostics()
{
    QMutexLocker lock(&diagnoseMutex());
    QStringList z;
    z.swap(diagnosticLines());
    return z;
}

bool TSoundkarte::Start(QString& message, const QString& inputDevice)
{
    message.clear();
    if (m_givenUp.load(std::memory_order_acquire)) {
        message = paText(paInternalError);
        return false;
    }
    if (IsRunning()) {
        message = paText(paStreamIsNotStopped);
        return false;
    }
    redirectDiagnostics();

    // A fresh capture: nothing left over from an earlier run counts. The halves are cleared while the
    // stop flag still keeps the tick away from them.
    for (Half& h : m_half) {
        for (int c = 0; c < Kanalzahl; ++c) {
            h.sumOfSquares[c].store(0, std::memory_order_relaxed);
            h.MaxQuadrat[c].store(0, std::memory_order_relaxed);
            h.bandSquares[c].store(0.0, std::memory_order_relaxed);
            h.probeSquares[c].store(0.0, std::memory_order_relaxed);
        }
        h.Frames.store(0, std::memory_order_relaxed);
    }
    m_stop.store(false, std::memory_order_release);

    if (!m_paInitialised) {
        const PaError err = Pa_Initialize();
        redirectDiagnostics();
        if (err != paNoError) {
            message = paText(err);
            return false;
        }
        m_paInitialised = true;
    }

    const PaDeviceIndex device =
        inputDevice.isEmpty() ? Pa_GetDefaultInputDevice() : findInputDevice(inputDevice);
    const PaDeviceInfo* info = device == paNoDevice ? nullptr : Pa_GetDeviceInfo(device);
    m_deviceMissing.store(info == nullptr, std::memory_order_release);
    if (info == nullptr) {
        // No input device at all, or none of that name: what Pa_OpenStream says about such a device.
        message = paText(paInvalidDevice);
        return false;
    }

    PaStreamParameters in{};
    in.device = device;
    in.channelCount = Kanalzahl;
    in.sampleFormat = paInt16;
    in.suggestedLatency = info->defaultLowInputLatency;
    in.hostApiSpecificStreamInfo = nullptr;

    PaStream* stream = nullptr;
    PaError err =
        Pa_OpenStream(&stream, &in, nullptr, Samplerate, FramesProPuffer, paClipOff, captureCallback, this);
    if (err != paNoError) {
        message = paText(err);
        return false;
    }
    FStream.store(stream, std::memory_order_release);

    err = Pa_StartStream(stream);
    if (err != paNoError) {
        message = paText(err);
        return false;
    }

    message = QStringLiteral("Soundkarte gestartet: ") + QString::fromUtf8(Pa_GetVersionText()) +
              QStringLiteral("\r\n") + QString::fromUtf8(info->name) +
              Format(QStringLiteral("    Kanalzahl: %d     Samplerate: %f"),
                     {info->maxInputChannels, info->defaultSampleRate});
    return true;
}

bool TSoundkarte::Stop(QString& message)
{
    message.clear();
    m_stop.store(true, std::memory_order_release);
    if (m_givenUp.load(std::memory_order_acquire))
        return false;

    if (void* stillOpen = FStream.exchange(nullptr, std::memory_order_acq_rel)) {
        auto* stream = static_cast<PaStream*>(stillOpen);
        const PaError err = Pa_CloseStream(stream);
        if (err != paNoError) {
            message = paText(err);
            return false;
        }
    }
    if (m_paInitialised) {
        m_paInitialised = false;
        const PaError err = Pa_Terminate();
        redirectDiagnostics();
        if (err != paNoError) {
            message = paText(err);
            return false;
        }
    }
    return true;
}

bool TSoundkarte::restartCapture(QString& message, const QString& inputDevice)
{
    QString stopMessage;
    Stop(stopMessage); // a stream that died may not close cleanly; the new start is what counts
    if (m_paInitialised) {
        // Stop gave up before terminating: PortAudio must start afresh to list the devices anew.
        m_paInitialised = false;
        Pa_Terminate();
        redirectDiagnostics();
    }
    return Start(message, inputDevice);
}

void TSoundkarte::AddFrames(const int16_t* interleaved, unsigned long frames) noexcept
{
    if (frames == 0 || interleaved == nullptr)
        return;

    // Sum this call's samples locally first: the shared half sees one addition per field and call.
    int64_t total[2] = {0, 0};
    int64_t maxQ[2] = {0, 0};
    const int16_t* s = interleaved;
    for (unsigned long f = 0; f < frames; ++f) {
        for (int c = 0; c < 2; ++c) {
            const int32_t v = *s++;
            const int32_t q = v * v; // at most 2^30 for -32768
            total[c] += q;
            if (q > maxQ[c])
                maxQ[c] = q;
        }
    }

    // The tone probe of a calibration run: one producer at a time runs the band-pass.
    double band[2] = {0.0, 0.0};
    double probe[2] = {0.0, 0.0};
    bool probed = false;
    const double hz = m_probeHz.load(std::memory_order_acquire);
    if (hz > 0.0 && !m_probeBusy.test_and_set(std::memory_order_acquire)) {
        if (m_probe.hz != hz) {
            m_probe.hz = hz;
            for (ThirdOctaveBand& b : m_probe.band)
                b.setUp(hz, Samplerate);
        }
        s = interleaved;
        for (unsigned long f = 0; f < frames; ++f) {
            for (int c = 0; c < 2; ++c) {
                const double v = double(*s++);
                const double y = m_probe.band[c].step(v);
                band[c] += y * y;
                probe[c] += v * v;
            }
        }
        m_probeBusy.clear(std::memory_order_release);
        probed = true;
    }

    // Enter the active half; if the tick switched halves meanwhile, leave and use the new one, so that
    // a half the tick has taken over is never written again.
    for (;;) {
        const int i = m_active.load(std::memory_order_seq_cst);
        Half& h = m_half[i];
        h.Writers.fetch_add(1, std::memory_order_seq_cst);
        if (m_active.load(std::memory_order_seq_cst) != i) {
            h.Writers.fetch_sub(1, std::memory_order_release);
            continue;
        }
        for (int c = 0; c < 2; ++c) {
            h.sumOfSquares[c].fetch_add(total[c], std::memory_order_relaxed);
            storeMax(h.MaxQuadrat[c], maxQ[c]);
            if (probed) {
                h.bandSquares[c].fetch_add(band[c], std::memory_order_relaxed);
                h.probeSquares[c].fetch_add(probe[c], std::memory_order_relaxed);
            }
        }
        h.Frames.fetch_add(static_cast<int64_t>(frames), std::memory_order_relaxed);
        h.Writers.fetch_sub(1, std::memory_order_release);
        return;
    }
}

bool TSoundkarte::DoTimer()
{
    if (m_stop.load(std::memory_order_acquire))
        return false;

    const int old = m_active.load(std::memory_order_relaxed); // only this thread switches halves
    Half& h = m_half[old];
    if (h.Frames.load(std::memory_order_acquire) == 0)
        return false;

    // Switch halves, then wait for a producer that entered the old half before the switch (it is in the
    // middle of a handful of atomic additions).
    m_active.store(1 - old, std::memory_order_seq_cst);
    while (h.Writers.load(std::memory_order_seq_cst) != 0)
        std::this_thread::yield();

    const int64_t frames = h.Frames.exchange(0, std::memory_order_relaxed);
    if (frames <= 0)
        return false; // a restart cleared the half meanwhile
    m_framesLastTick = frames;
    for (int c = 0; c < Kanalzahl; ++c) {
        int64_t s = h.sumOfSquares[c].exchange(0, std::memory_order_relaxed);
        if (s < 1)
            s = 1;
        FWerte.MomF[c] =
            static_cast<float>(10.0 * std::log10(static_cast<double>(s) / static_cast<double>(frames)) -
                               static_cast<double>(m_ffs));
        int64_t m = h.MaxQuadrat[c].exchange(0, std::memory_order_relaxed);
        if (m < 1)
            m = 1;
        FWerte.Peak[c] =
            static_cast<float>(10.0 * std::log10(static_cast<double>(m)) - static_cast<double>(m_ffs));
        const double b = h.bandSquares[c].exchange(0.0, std::memory_order_relaxed);
        const double p = h.probeSquares[c].exchange(0.0, std::memory_order_relaxed);
        FWerte.ToneShare[c] = p > 0.0 ? float(b / p) : -1.0f;
    }
    return true;
}

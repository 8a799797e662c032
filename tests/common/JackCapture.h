#pragma once
// Real capture through PortAudio on a machine without a sound card. The fixture brings its own capture
// device: a private JACK server with the dummy backend (44100 Hz, 1024-frame periods) and, in this
// process, a JACK client "pegrix_feed" whose two output ports play a known signal. PortAudio reaches it in
// two ways:
// - as its default input: a private ALSA configuration makes "default" a plug device over the ALSA JACK
//   plugin, whose capture ports are the feeder's outputs (the route a measuring PC takes: ALSA default
//   input, 16-bit samples delivered by ALSA);
// - by name: PortAudio's JACK host API lists the feeder as an input device "pegrix_feed" (the route of the
//   setting that names the input device).
// Every process the fixture starts is stopped in TearDown (bounded waits) and dies with the test process.
//
// Include it in one source file per test executable (it defines the leak suppressions).

#include "common/ScopedEnv.h"
#include "core/Soundkarte.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QtGlobal>

#include <jack/jack.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

// Third-party audio libraries keep process-wide caches (ALSA configuration, JACK's shared-memory
// registry) that are never freed; they are not leaks of ours.
extern "C" __attribute__((used)) const char* __lsan_default_suppressions()
{
    return "leak:libasound\nleak:libjack\nleak:libportaudio\nleak:libasound_module\n";
}

constexpr int TimeoutMs = 15000; // generous: the machine is shared and sanitizer builds are slow

// libjack is reached through dlopen: it is always present (PortAudio depends on it) and the test
// executable then needs no extra link line.
struct JackApi
{
    void* handle = nullptr;
    decltype(&jack_client_open) client_open = nullptr;
    decltype(&jack_client_close) client_close = nullptr;
    decltype(&jack_port_register) port_register = nullptr;
    decltype(&jack_port_get_buffer) port_get_buffer = nullptr;
    decltype(&jack_set_process_callback) set_process_callback = nullptr;
    decltype(&jack_activate) activate = nullptr;
    decltype(&jack_deactivate) deactivate = nullptr;
    decltype(&jack_get_sample_rate) get_sample_rate = nullptr;

    bool load(QString* error)
    {
        handle = dlopen("libjack.so.0", RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) {
            *error = QString::fromUtf8(dlerror());
            return false;
        }
        bool ok = true;
        auto get = [&](auto& fn, const char* name) {
            fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(handle, name));
            ok = ok && fn != nullptr;
        };
        get(client_open, "jack_client_open");
        get(client_close, "jack_client_close");
        get(port_register, "jack_port_register");
        get(port_get_buffer, "jack_port_get_buffer");
        get(set_process_callback, "jack_set_process_callback");
        get(activate, "jack_activate");
        get(deactivate, "jack_deactivate");
        get(get_sample_rate, "jack_get_sample_rate");
        if (!ok)
            *error = QStringLiteral("libjack lacks a function the test needs");
        return ok;
    }
};

inline JackApi& jack()
{
    static JackApi api;
    return api;
}

// ScaledSine: the sine at the amplitude set with setAmplitude (1.0 = full scale).
enum class Signal { Silence, FullScaleSine, FullScaleConstant, LeftOnly, ScaledSine };

// The in-process JACK client that plays the test signal. Its process callback runs on JACK's thread.
class Feeder
{
public:
    ~Feeder() { close(); }

    bool open(const QByteArray& server)
    {
        jack_status_t status{};
        m_client = jack().client_open(
            "pegrix_feed", static_cast<jack_options_t>(JackNoStartServer | JackServerName | JackUseExactName),
            &status, server.constData());
        if (m_client == nullptr)
            return false;
        m_port[0] = jack().port_register(m_client, "out_1", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        m_port[1] = jack().port_register(m_client, "out_2", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        if (m_port[0] == nullptr || m_port[1] == nullptr)
            return false;
        for (int k = 0; k < Period; ++k)
            m_sine[k] = static_cast<float>(std::sin(2.0 * std::numbers::pi * k / Period));
        jack().set_process_callback(m_client, &Feeder::process, this);
        return jack().activate(m_client) == 0;
    }

    void close()
    {
        if (m_client != nullptr) {
            jack().deactivate(m_client);
            jack().client_close(m_client);
            m_client = nullptr;
        }
    }

    jack_nframes_t sampleRate() const { return jack().get_sample_rate(m_client); }
    void setSignal(Signal s) { m_signal.store(s); }
    void setAmplitude(float a) { m_amplitude.store(a); }
    int64_t framesPlayed() const { return m_frames.load(); }

private:
    // 40 samples per period (1102.5 Hz): the table holds 90° exactly, so the peak is full scale.
    static constexpr int Period = 40;

    static int process(jack_nframes_t n, void* arg)
    {
        auto* self = static_cast<Feeder*>(arg);
        const Signal s = self->m_signal.load();
        auto* left = static_cast<float*>(jack().port_get_buffer(self->m_port[0], n));
        auto* right = static_cast<float*>(jack().port_get_buffer(self->m_port[1], n));
        for (jack_nframes_t i = 0; i < n; ++i) {
            float v = 0.0f;
            switch (s) {
            case Signal::Silence:
                v = 0.0f;
                break;
            case Signal::FullScaleSine:
                v = self->m_sine[self->m_phase];
                break;
            case Signal::ScaledSine:
                v = self->m_amplitude.load() * self->m_sine[self->m_phase];
                break;
            case Signal::FullScaleConstant:
            case Signal::LeftOnly:
                v = 1.0f;
                break;
            }
            self->m_phase = (self->m_phase + 1) % Period;
            left[i] = v;
            right[i] = s == Signal::LeftOnly ? 0.0f : v;
        }
        self->m_frames.fetch_add(n);
        return 0;
    }

    jack_client_t* m_client = nullptr;
    jack_port_t* m_port[2] = {nullptr, nullptr};
    std::array<float, Period> m_sine{};
    int m_phase = 0;
    std::atomic<Signal> m_signal{Signal::Silence};
    std::atomic<float> m_amplitude{1.0f};
    std::atomic<int64_t> m_frames{0};
};

// "default" is a plug device over the ALSA JACK plugin reading the feeder; ALSA converts JACK's floats
// to the 16-bit samples PortAudio asks for. Nothing else is defined, so the machine's own ALSA
// configuration plays no part.
const char* const AlsaConf = R"(pcm.!default {
    type plug
    slave.pcm "pegrix_jack"
}
pcm.pegrix_jack {
    type jack
    capture_ports {
        0 "pegrix_feed:out_1"
        1 "pegrix_feed:out_2"
    }
    playback_ports {
        0 "system:playback_1"
        1 "system:playback_2"
    }
}
)";

class JackCaptureFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // One capture fixture at a time on this machine, whichever test program runs it: two JACK servers
        // and capture streams side by side on a loaded machine starve each other's periods.
        m_lockFd = ::open(QFile::encodeName(QDir::temp().filePath("pegrix-jack-capture.lock")).constData(),
                          O_CREAT | O_RDWR | O_CLOEXEC, 0666);
        ASSERT_GE(m_lockFd, 0) << "cannot open the capture lock";
        QElapsedTimer waitUntilDone;
        waitUntilDone.start();
        while (::flock(m_lockFd, LOCK_EX | LOCK_NB) != 0) {
            ASSERT_LT(waitUntilDone.elapsed(), LockTimeoutMs) << "another capture test held the lock too long";
            QThread::msleep(50);
        }

        QString error;
        ASSERT_TRUE(jack().handle != nullptr || jack().load(&error)) << error.toStdString();
        ASSERT_TRUE(m_dir.isValid());

        static std::atomic<int> counter{0};
        m_server = QByteArray("pegrix_test_") + QByteArray::number(qint64(getpid())) + "_" +
                   QByteArray::number(counter.fetch_add(1));

        const QString conf = m_dir.filePath("asound.conf");
        QFile f(conf);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(AlsaConf);
        f.close();
        m_env.push_back(std::make_unique<ScopedEnv>("ALSA_CONFIG_PATH", QFile::encodeName(conf)));
        m_env.push_back(std::make_unique<ScopedEnv>("JACK_DEFAULT_SERVER", m_server));
        m_env.push_back(std::make_unique<ScopedEnv>("JACK_NO_START_SERVER", "1"));
        m_env.push_back(std::make_unique<ScopedEnv>("JACK_NO_AUDIO_RESERVATION", "1"));

        // The feeder's attempts while the server comes up are JACK's to report, not the terminal's.
        TSoundkarte::redirectDiagnostics();
        startServer();
    }

    // Starts the private JACK server and connects the feeder to it.
    void startServer()
    {
        QString jackd = QStandardPaths::findExecutable("jackd");
        if (jackd.isEmpty())
            jackd = QStandardPaths::findExecutable("jackd", {"/usr/bin", "/usr/local/bin"});
        ASSERT_FALSE(jackd.isEmpty()) << "jackd not installed (package jackd2)";

        m_jackd.setProgram(jackd);
        m_jackd.setArguments({"-n", QString::fromLatin1(m_server), "-r", "-d", "dummy", "-r", "44100", "-p",
                              "1024", "-C", "2", "-P", "2"});
        m_jackd.setProcessChannelMode(QProcess::MergedChannels);
        // The server must not outlive the test process, whatever happens to it.
        m_jackd.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        m_jackd.start();
        ASSERT_TRUE(m_jackd.waitForStarted(TimeoutMs)) << m_jackd.errorString().toStdString();

        QElapsedTimer t;
        t.start();
        while (!m_feeder.open(m_server)) {
            m_feeder.close();
            ASSERT_EQ(m_jackd.state(), QProcess::Running)
                << "jackd ended: " << m_jackd.readAll().toStdString();
            ASSERT_LT(t.elapsed(), TimeoutMs)
                << "JACK server did not come up: " << m_jackd.readAll().toStdString();
            QThread::msleep(100);
        }
        ASSERT_EQ(m_feeder.sampleRate(), 44100u);
    }

    void TearDown() override
    {
        stopServer();
        m_env.clear();
        if (m_lockFd >= 0) {
            ::flock(m_lockFd, LOCK_UN);
            ::close(m_lockFd);
            m_lockFd = -1;
        }
    }

    // The feeder leaves, then the server ends (a card pulled out, as far as the capture can tell).
    void stopServer()
    {
        m_feeder.close();
        if (m_jackd.state() != QProcess::NotRunning) {
            m_jackd.terminate();
            if (!m_jackd.waitForFinished(5000)) {
                m_jackd.kill();
                m_jackd.waitForFinished(5000);
            }
        }
    }

    // Waits until the feeder has played `frames` more frames; false on time-out.
    bool waitFrames(int64_t frames)
    {
        const int64_t target = m_feeder.framesPlayed() + frames;
        QElapsedTimer t;
        t.start();
        while (m_feeder.framesPlayed() < target) {
            if (t.elapsed() > TimeoutMs || m_jackd.state() != QProcess::Running)
                return false;
            QThread::msleep(5);
        }
        return true;
    }

    static constexpr int LockTimeoutMs = 240000; // several capture tests of up to a minute each
    int m_lockFd = -1;
    QTemporaryDir m_dir;
    QByteArray m_server;
    std::vector<std::unique_ptr<ScopedEnv>> m_env;
    QProcess m_jackd;
    Feeder m_feeder;
};

#pragma once
// The live input: the sound card as the engine's sample source, kept alive. When the engine finds the
// input lost (a cable pulled, the card's driver reset, no card at start), it calls recoverInput
// every tick; from there the device is reopened at once and then every RetryIntervalMs, on a worker
// thread, so the 100 ms cycle never waits for PortAudio. Each attempt terminates and initialises
// PortAudio again (TSoundkarte::restartCapture): only that shows a card plugged in since, and the device is
// looked up by its name again, whatever index it comes back under. Measuring resumes by itself with
// the first frames that arrive.
//
// Threading rule: everything here is called on the engine's thread. The worker only runs
// TSoundkarte::restartCapture and hands its result back through m_fertig (release/acquire); while it runs,
// the engine's thread calls nothing of the card but its tick (DoTimer), which shares only atomics.

#include "core/EngineInterfaces.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <thread>

class SoundCardInput : public ISampleSource
{
public:
    static constexpr int RetryIntervalMs = 5000;

    // `inputSource`: the device name as PortAudio lists it; empty: the default input device.
    SoundCardInput(TSoundkarte& karte, const QString& inputSource);
    // Waits (bounded) for an attempt still running, then stops the card.
    ~SoundCardInput() override;
    SoundCardInput(const SoundCardInput&) = delete;
    SoundCardInput& operator=(const SoundCardInput&) = delete;

    // The first start, on the calling thread. `reportText` and the result are TSoundkarte::Start's; a
    // failure becomes Grund() and the first retry follows RetryIntervalMs later.
    bool startInput(QString& reportText);
    // Waits (bounded) for an attempt still running, then stops the card.
    bool stopInput(QString& reportText);

    // ISampleSource
    bool DoTimer() override;
    TScWerte GetWerte() const override { return m_karte.GetWerte(); }
    void recoverInput() override;
    void setToneProbe(double hz) override { m_karte.setToneProbe(hz); }
    QString Grund() const override { return m_grund; }

    const QString& Eingang() const { return m_inputName; }
    bool attemptRunning() const { return m_thread.joinable(); }
    // Attempts started since construction (tests, the engine window's memo).
    int Versuche() const { return m_versuche; }
    // Text of the last finished attempt (success text or error text).
    const QString& lastMessage() const { return m_lastMessage; }

private:
    using ClockTime = std::chrono::steady_clock;
    void collectAttemptResult();
    bool waitUntilDone(int ms);

    TSoundkarte& m_karte;
    const QString m_inputName;
    std::thread m_thread;
    std::atomic<bool> m_fertig{false};
    bool m_ergebnisOk = false;     // written by the worker before m_fertig
    QString m_ergebnis;            // written by the worker before m_fertig
    bool m_hatVersuch = false;     // an attempt was started during this loss
    ClockTime::time_point m_letzterVersuch{};
    int m_versuche = 0;
    QString m_grund;
    QString m_lastMessage;
    bool m_workerAbandoned = false; // a worker that did not finish in time was left behind
};

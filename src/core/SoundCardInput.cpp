#include "core/SoundCardInput.h"

namespace {
// How long closing waits for an attempt still running before it leaves it behind: PortAudio's own
// time-outs end an attempt long before, so this only guards the program's end against a hung driver.
constexpr int ShutdownGraceMs = 4000;
} // namespace

SoundCardInput::SoundCardInput(TSoundkarte& karte, const QString& inputSource)
    : m_karte(karte), m_inputName(inputSource)
{
}

SoundCardInput::~SoundCardInput()
{
    QString ignoriert;
    stopInput(ignoriert);
}

bool SoundCardInput::startInput(QString& reportText)
{
    const bool ok = m_karte.Start(reportText, m_inputName);
    m_lastMessage = reportText;
    if (!ok) {
        m_grund = reportText;
        // The start itself was the first attempt.
        m_hatVersuch = true;
        m_letzterVersuch = ClockTime::now();
    }
    return ok;
}

bool SoundCardInput::waitUntilDone(int ms)
{
    const ClockTime::time_point ende = ClockTime::now() + std::chrono::milliseconds(ms);
    while (!m_fertig.load(std::memory_order_acquire)) {
        if (ClockTime::now() >= ende)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

bool SoundCardInput::stopInput(QString& reportText)
{
    reportText.clear();
    if (m_thread.joinable()) {
        if (!waitUntilDone(ShutdownGraceMs)) {
            // PortAudio hangs in the driver: the program still ends; the card is left to the system.
            m_thread.detach();
            m_workerAbandoned = true;
            m_karte.giveUp();
            return false;
        }
        m_thread.join();
    }
    if (m_workerAbandoned)
        return false;
    return m_karte.Stop(reportText);
}

void SoundCardInput::collectAttemptResult()
{
    if (!m_thread.joinable() || !m_fertig.load(std::memory_order_acquire))
        return;
    m_thread.join();
    m_lastMessage = m_ergebnis;
    m_grund = m_ergebnisOk ? QString() : m_ergebnis;
}

bool SoundCardInput::DoTimer()
{
    collectAttemptResult();
    const bool valueSet = m_karte.DoTimer();
    if (valueSet) {
        // The input is back: the next loss tries again at once.
        m_hatVersuch = false;
        m_grund.clear();
    }
    return valueSet;
}

void SoundCardInput::recoverInput()
{
    if (m_thread.joinable() || m_workerAbandoned)
        return;
    const ClockTime::time_point jetzt = ClockTime::now();
    if (m_hatVersuch && jetzt - m_letzterVersuch < std::chrono::milliseconds(RetryIntervalMs))
        return;
    m_hatVersuch = true;
    m_letzterVersuch = jetzt;
    ++m_versuche;
    m_fertig.store(false, std::memory_order_relaxed);
    m_thread = std::thread([this] {
        QString reportText;
        const bool ok = m_karte.restartCapture(reportText, m_inputName);
        m_ergebnis = reportText;
        m_ergebnisOk = ok;
        m_fertig.store(true, std::memory_order_release);
    });
}

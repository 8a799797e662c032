#include "core/SoundCardInput.h"

namespace {
// How long closing waits for an attempt still running before it leaves it behind: PortAudio's own
// time-outs end an attempt long before, so this only guards the program's end against a hung driver.
constexpr int AbschiedMs = 4000;
} // namespace

SoundCardInput::SoundCardInput(TSoundkarte& karte, const QString& eingang)
    : m_karte(karte), m_eingang(eingang)
{
}

SoundCardInput::~SoundCardInput()
{
    QString ignoriert;
    Beenden(ignoriert);
}

bool SoundCardInput::Starten(QString& meldung)
{
    const bool ok = m_karte.Start(meldung, m_eingang);
    m_letzteMeldung = meldung;
    if (!ok) {
        m_grund = meldung;
        // The start itself was the first attempt.
        m_hatVersuch = true;
        m_letzterVersuch = Uhr::now();
    }
    return ok;
}

bool SoundCardInput::warten(int ms)
{
    const Uhr::time_point ende = Uhr::now() + std::chrono::milliseconds(ms);
    while (!m_fertig.load(std::memory_order_acquire)) {
        if (Uhr::now() >= ende)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

bool SoundCardInput::Beenden(QString& meldung)
{
    meldung.clear();
    if (m_thread.joinable()) {
        if (!warten(AbschiedMs)) {
            // PortAudio hangs in the driver: the program still ends; the card is left to the system.
            m_thread.detach();
            m_verlassen = true;
            m_karte.Aufgeben();
            return false;
        }
        m_thread.join();
    }
    if (m_verlassen)
        return false;
    return m_karte.Stop(meldung);
}

void SoundCardInput::versuchAbholen()
{
    if (!m_thread.joinable() || !m_fertig.load(std::memory_order_acquire))
        return;
    m_thread.join();
    m_letzteMeldung = m_ergebnis;
    m_grund = m_ergebnisOk ? QString() : m_ergebnis;
}

bool SoundCardInput::DoTimer()
{
    versuchAbholen();
    const bool werte = m_karte.DoTimer();
    if (werte) {
        // The input is back: the next loss tries again at once.
        m_hatVersuch = false;
        m_grund.clear();
    }
    return werte;
}

void SoundCardInput::Wiederherstellen()
{
    if (m_thread.joinable() || m_verlassen)
        return;
    const Uhr::time_point jetzt = Uhr::now();
    if (m_hatVersuch && jetzt - m_letzterVersuch < std::chrono::milliseconds(WiederholungMs))
        return;
    m_hatVersuch = true;
    m_letzterVersuch = jetzt;
    ++m_versuche;
    m_fertig.store(false, std::memory_order_relaxed);
    m_thread = std::thread([this] {
        QString meldung;
        const bool ok = m_karte.Neustart(meldung, m_eingang);
        m_ergebnis = meldung;
        m_ergebnisOk = ok;
        m_fertig.store(true, std::memory_order_release);
    });
}

/*
 * Keeps a mutex-guarded copy of a day record's values: Aktualisieren copies them and marks the
 * copy valid, Leeren invalidates it, and Antwort returns a half-hour's bytes, or empty while
 * invalid.
 */
#include "network/TagesSnapshot.h"

#include "core/MwTag.h"

TTagesSnapshot::TTagesSnapshot() : m_kopie(std::make_unique<TMwTag>()) {}

TTagesSnapshot::~TTagesSnapshot() = default;

void TTagesSnapshot::Aktualisieren(const TMwTag& werte)
{
    const QMutexLocker lock(&m_lock);
    m_kopie->Werte = werte.Werte;
    m_gueltig = true;
}

void TTagesSnapshot::Leeren()
{
    const QMutexLocker lock(&m_lock);
    // The old values stay in place; only the flag hides them until the next Aktualisieren.
    m_gueltig = false;
}

QByteArray TTagesSnapshot::Antwort(int index) const
{
    const QMutexLocker lock(&m_lock);
    return m_gueltig ? m_kopie->halbeStundeVersandBytes(index) : QByteArray();
}

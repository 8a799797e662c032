#include "network/DaySnapshot.h"

#include "core/MwTag.h"

DaySnapshot::DaySnapshot() : m_kopie(std::make_unique<TMwTag>()) {}

DaySnapshot::~DaySnapshot() = default;

void DaySnapshot::Aktualisieren(const TMwTag& werte)
{
    const QMutexLocker lock(&m_lock);
    m_kopie->Werte = werte.Werte;
    m_gueltig = true;
}

void DaySnapshot::Leeren()
{
    const QMutexLocker lock(&m_lock);
    m_gueltig = false;
}

QByteArray DaySnapshot::Antwort(int index) const
{
    const QMutexLocker lock(&m_lock);
    return m_gueltig ? m_kopie->halbeStundeVersandBytes(index) : QByteArray();
}

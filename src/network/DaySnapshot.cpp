/*
 * Keeps a private copy of the day record's values and a has-record flag, and serves half-hour
 * replies from that copy under one lock.
 */
#include "network/DaySnapshot.h"

#include "core/MwTag.h"

DaySnapshot::DaySnapshot() : m_kopie(std::make_unique<TMwTag>()) {}

DaySnapshot::~DaySnapshot() = default;

void DaySnapshot::refreshFrom(const TMwTag& valueSet)
{
    const QMutexLocker lock(&m_lock);
    m_kopie->Werte = valueSet.Werte;
    m_hasRecord = true;
}

void DaySnapshot::clearDayRecord()
{
    const QMutexLocker lock(&m_lock);
    // Only the flag drops; the stale values stay but give no reply until the next refresh.
    m_hasRecord = false;
}

QByteArray DaySnapshot::Antwort(int index) const
{
    const QMutexLocker lock(&m_lock);
    return m_hasRecord ? m_kopie->halbeStundeVersandBytes(index) : QByteArray();
}

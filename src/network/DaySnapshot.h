#pragma once
// The copy of the day record that the Tag channel serves. The main thread, which closes minutes into
// the day record, refreshes it when a minute has closed; the server thread reads half-hour replies from
// it. So Tag traffic, however heavy, never waits for or posts work to the main thread, and a reply never
// sees a half-written minute.
//
// Threading rule: refreshFrom and clearDayRecord on the main thread, Antwort on any thread; both sides hold the
// lock only for a copy (49 KB one way, 974 bytes the other).

#include <QByteArray>
#include <QMutex>
#include <memory>

class TMwTag;

class DaySnapshot
{
public:
    DaySnapshot();
    ~DaySnapshot();

    void refreshFrom(const TMwTag& valueSet);
    // No day record: no replies.
    void clearDayRecord();
    // The 974-byte reply for half-hour `index` (-3..47); empty for an invalid index or no day record.
    QByteArray Antwort(int index) const;

private:
    mutable QMutex m_lock;
    std::unique_ptr<TMwTag> m_kopie; // guarded by m_lock
    bool m_hasRecord = false;          // guarded by m_lock
};

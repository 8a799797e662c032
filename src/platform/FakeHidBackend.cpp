/*
 * Keeps all state behind one mutex that every method takes, so the test thread's setters and
 * inspectors can interleave with the HID thread's enumerate, open, write and close calls. Each
 * open, write and close is appended to the record list before its outcome is decided, so failed
 * calls are recorded too. Only successful writes also reach the write list. A write under a
 * configured delay blocks on the condition variable until the delay runs out, releaseWrites bumps
 * the generation or the destructor sets the shutdown flag. Handles come from a counter that starts
 * at 1, which leaves 0 as the failure result of open.
 */
#include "platform/FakeHidBackend.h"

#include <chrono>

FakeHidBackend::~FakeHidBackend()
{
    std::lock_guard lock(m_mutex);
    // The flag is set under the lock before notifying, so a blocked write wakes up and later
    // writes skip the delay.
    m_shuttingDown = true;
    m_release.notify_all();
}

void FakeHidBackend::addDevice(const HidDeviceInfo& info)
{
    std::lock_guard lock(m_mutex);
    m_devices.append(info);
}

void FakeHidBackend::removeDevice(const QString& rawPath)
{
    std::lock_guard lock(m_mutex);
    m_devices.removeIf([&](const HidDeviceInfo& d) { return d.rawPath == rawPath; });
}

void FakeHidBackend::setOpenFails(const QString& rawPath, bool fails)
{
    std::lock_guard lock(m_mutex);
    if (fails)
        m_openFails.insert(rawPath);
    else
        m_openFails.remove(rawPath);
}

void FakeHidBackend::setWriteFails(bool fails)
{
    std::lock_guard lock(m_mutex);
    m_writeFails = fails;
}

void FakeHidBackend::setWriteDelayMs(int ms, const QString& rawPath)
{
    std::lock_guard lock(m_mutex);
    m_writeDelayMs = ms;
    m_writeDelayPath = rawPath;
}

void FakeHidBackend::releaseWrites()
{
    std::lock_guard lock(m_mutex);
    // Each waiting write compares against the generation it saw on entry, so this releases every
    // write waiting now, but not writes that start afterwards.
    ++m_releaseGeneration;
    m_release.notify_all();
}

QList<FakeHidBackend::Record> FakeHidBackend::records() const
{
    std::lock_guard lock(m_mutex);
    return m_records;
}

QList<QByteArray> FakeHidBackend::writes() const
{
    std::lock_guard lock(m_mutex);
    return m_writes;
}

void FakeHidBackend::clearRecords()
{
    std::lock_guard lock(m_mutex);
    m_records.clear();
    m_writes.clear();
}

int FakeHidBackend::openCount() const
{
    std::lock_guard lock(m_mutex);
    return int(m_open.size());
}

QList<HidDeviceInfo> FakeHidBackend::enumerate()
{
    std::lock_guard lock(m_mutex);
    return m_devices;
}

HidBackend::Handle FakeHidBackend::open(const QString& rawPath, QString* error)
{
    std::lock_guard lock(m_mutex);
    // Recorded before the presence check, so failed opens appear in records() as well.
    m_records.append({Record::Kind::Open, rawPath, {}});
    const bool present = std::any_of(m_devices.begin(), m_devices.end(),
                                     [&](const HidDeviceInfo& d) { return d.rawPath == rawPath; });
    if (!present || m_openFails.contains(rawPath)) {
        *error = QStringLiteral("cannot open %1").arg(rawPath);
        // Never a real handle, because m_next starts at 1.
        return 0;
    }
    const Handle h = m_next++;
    m_open.insert(h, rawPath);
    return h;
}

bool FakeHidBackend::write(Handle h, const QByteArray& report, QString* error)
{
    std::unique_lock lock(m_mutex);
    // An unknown or already closed handle maps to an empty path, which matches no device added
    // with a path, so its write fails and its record carries an empty path.
    const QString rawPath = m_open.value(h);
    m_records.append({Record::Kind::Write, rawPath, report});
    if (m_writeDelayMs > 0 && !m_shuttingDown && (m_writeDelayPath.isEmpty() || m_writeDelayPath == rawPath)) {
        const quint64 generation = m_releaseGeneration;
        // wait_for releases the mutex while it waits, so the test thread can call releaseWrites or
        // read records meanwhile. The predicate makes a spurious wakeup wait again.
        m_release.wait_for(lock, std::chrono::milliseconds(m_writeDelayMs),
                           [&] { return m_shuttingDown || m_releaseGeneration != generation; });
    }
    // Checked after the delay, so removing the device while a write is held back makes that write
    // fail.
    const bool present = std::any_of(m_devices.begin(), m_devices.end(),
                                     [&](const HidDeviceInfo& d) { return d.rawPath == rawPath; });
    if (m_writeFails || !present) {
        *error = QStringLiteral("write failed");
        return false;
    }
    m_writes.append(report);
    return true;
}

void FakeHidBackend::close(Handle h)
{
    std::lock_guard lock(m_mutex);
    // Closing an unknown handle still records a Close, with an empty path.
    m_records.append({Record::Kind::Close, m_open.value(h), {}});
    m_open.remove(h);
}

/*
 * Runs every HID backend call on two worker threads and sends the results back to the owning
 * thread as queued signals. The owner's methods only queue work under m_mutex and wake a thread.
 * enumerate, open, close and writeOnce go into m_commands, which run() handles in order between
 * periodic scans. write puts reports into m_pendingWrites, keyed by device and slot, and
 * runWrites() sends them in m_writeOrder order. Only the HID thread creates and removes handles;
 * the write thread reads m_handles and uses m_writingHandle with m_closeAfterWrite to take over a
 * close that arrives during its write.
 */
#include "platform/HidLayer.h"

#include <QMetaObject>
#include <QSet>

#include <chrono>
#include <functional>

HidLayer::HidLayer(std::shared_ptr<HidBackend> backend, int pollMs, QObject* parent)
    : QObject(parent), m_backend(std::move(backend)), m_pollMs(pollMs)
{
    qRegisterMetaType<HidDeviceInfo>();
    qRegisterMetaType<QList<HidDeviceInfo>>();
    // The threads start in the constructor body, after every member is built (the thread members
    // are declared last), and run until the destructor sets m_stop.
    m_thread = std::thread([this] { run(); });
    m_writeThread = std::thread([this] { runWrites(); });
}

HidLayer::~HidLayer()
{
    {
        std::lock_guard lock(m_mutex);
        // m_stop is set under the mutex so that neither thread can test its wait predicate and
        // then miss the notification that follows.
        m_stop = true;
    }
    m_wake.notify_all();
    m_writeWake.notify_all();
    m_thread.join();
    m_writeThread.join();
    // Both threads are gone: what is still open is closed here.
    for (const HidBackend::Handle h : std::as_const(m_handles))
        m_backend->close(h);
    // A handle in m_closeAfterWrite was already taken out of m_handles by a Close, so the loop
    // above does not reach it and it is closed here.
    for (const HidBackend::Handle h : m_closeAfterWrite)
        m_backend->close(h);
    m_handles.clear();
}

QString HidLayer::devicePath(const QString& rawPath, quint16 vendorId, quint16 productId)
{
    // Width 4, base 16, zero padding, then upper case: vendor 0x46d and product 0xc52b give
    // "#VID_046D&PID_C52B".
    const auto hex = [](quint16 v) { return QStringLiteral("%1").arg(v, 4, 16, QLatin1Char('0')).toUpper(); };
    return rawPath + QStringLiteral("#VID_") + hex(vendorId) + QStringLiteral("&PID_") + hex(productId);
}

void HidLayer::enumerate()
{
    {
        std::lock_guard lock(m_mutex);
        // A default Command has kind Enumerate.
        m_commands.push_back(Command{});
    }
    m_wake.notify_all();
}

HidLayer::DeviceId HidLayer::open(quint16 vendorId, quint16 productId, const QString& serial)
{
    // Ids come from a counter touched only on the owner thread, so they are unique without
    // locking. m_active stays false until the queued opened() result reports success.
    const DeviceId id = m_nextId++;
    m_active.insert(id, false);
    {
        std::lock_guard lock(m_mutex);
        Command c;
        c.kind = Command::Kind::Open;
        c.id = id;
        c.vendorId = vendorId;
        c.productId = productId;
        c.serial = serial;
        m_commands.push_back(c);
        // Setting m_opening under the same lock as the queued Open means the write thread cannot
        // see a report for this id before it knows the open is still pending.
        m_opening.insert(id); // its reports wait for the open, as they did in one queue
    }
    m_wake.notify_all();
    return id;
}

void HidLayer::write(DeviceId id, int slot, const QByteArray& report)
{
    {
        std::lock_guard lock(m_mutex);
        const auto key = std::make_pair(id, slot);
        // insert_or_assign replaces a waiting report for the same (id, slot) in place, and only a
        // new key joins m_writeOrder, so the newer report takes the older one's turn. Example:
        // write(1,0,A), write(1,1,B), write(1,0,C) sends C, then B.
        auto [it, inserted] = m_pendingWrites.insert_or_assign(key, report);
        Q_UNUSED(it);
        if (inserted)
            m_writeOrder.push_back(key);
    }
    m_writeWake.notify_all();
}

void HidLayer::close(DeviceId id)
{
    // Removing the id makes isActive false at once and stops a later opened() callback from
    // setting it again.
    m_active.remove(id);
    {
        std::lock_guard lock(m_mutex);
        // Reports still waiting for this device would only fail after the close.
        for (auto it = m_pendingWrites.begin(); it != m_pendingWrites.end();)
            it = it->first.first == id ? m_pendingWrites.erase(it) : std::next(it);
        // The id is dropped from both containers together so that every key in m_writeOrder still
        // has its report in m_pendingWrites.
        std::erase_if(m_writeOrder, [id](const auto& key) { return key.first == id; });
        Command c;
        c.kind = Command::Kind::Close;
        c.id = id;
        // m_commands is first in, first out, so this Close runs after any Open queued earlier for
        // the same id.
        m_commands.push_back(c);
    }
    m_wake.notify_all();
}

void HidLayer::writeOnce(quint16 vendorId, quint16 productId, const QString& serial, const QByteArray& report,
                         int tag)
{
    {
        std::lock_guard lock(m_mutex);
        // A waiting WriteOnce with the same tag is dropped, so only the newest report for that tag
        // is sent. One the HID thread has already taken is not affected.
        std::erase_if(m_commands,
                      [tag](const Command& c) { return c.kind == Command::Kind::WriteOnce && c.tag == tag; });
        Command c;
        c.kind = Command::Kind::WriteOnce;
        c.vendorId = vendorId;
        c.productId = productId;
        c.serial = serial;
        c.report = report;
        c.tag = tag;
        m_commands.push_back(c);
    }
    m_wake.notify_all();
}

void HidLayer::post(std::function<void()> onOwner)
{
    // The queued invocation on this object runs the functor on the owner's thread, so every signal
    // is emitted there.
    QMetaObject::invokeMethod(this, std::move(onOwner), Qt::QueuedConnection);
}

// ---- HID thread ----

void HidLayer::run()
{
    using clock = std::chrono::steady_clock;
    auto nextScan = clock::now();
    for (;;) {
        std::unique_lock lock(m_mutex);
        // With m_pollMs 0, only a command or stop ends the wait; otherwise the wait also ends when
        // nextScan passes. nextScan starts at now, so the first pass scans at once and records the
        // baseline.
        const auto ready = [&] { return m_stop || !m_commands.empty() || (m_pollMs > 0 && clock::now() >= nextScan); };
        if (m_pollMs > 0)
            m_wake.wait_until(lock, nextScan, ready);
        else
            m_wake.wait(lock, ready);
        if (m_stop)
            break;
        // One command is handled per pass before the predicate is tested again, so commands take
        // priority over the scan and a steady stream of them delays it.
        if (!m_commands.empty()) {
            const Command c = std::move(m_commands.front());
            m_commands.pop_front();
            lock.unlock();
            execute(c);
            continue;
        }
        lock.unlock();
        scanOnHidThread(true);
        // The next scan is timed from the end of this one, so a slow enumeration lengthens the
        // interval instead of making scans pile up.
        nextScan = clock::now() + std::chrono::milliseconds(m_pollMs);
    }
}

void HidLayer::runWrites()
{
    for (;;) {
        std::unique_lock lock(m_mutex);
        // A report for a device still being opened waits for the open's outcome.
        m_writeWake.wait(lock, [&] {
            // Only the front of m_writeOrder is tested, so a report for a device still opening
            // holds back every report behind it and the queue order is kept.
            return m_stop || (!m_writeOrder.empty() && !m_opening.contains(m_writeOrder.front().first));
        });
        if (m_stop)
            break;
        const auto key = m_writeOrder.front();
        m_writeOrder.pop_front();
        const QByteArray report = m_pendingWrites[key];
        m_pendingWrites.erase(key);
        // When the open failed or the device was closed, the handle reads as 0 and the write fails
        // with "device not open".
        const HidBackend::Handle h = m_handles.value(key.first, 0);
        // Publishing the handle under the lock lets a Close on the HID thread see that the handle
        // is in use and leave its close to this thread.
        m_writingHandle = h;
        lock.unlock();
        QString error;
        bool ok = false;
        if (h)
            ok = m_backend->write(h, report, &error);
        else
            error = QStringLiteral("device not open");
        lock.lock();
        m_writingHandle = 0;
        // The device was closed while this write ran: the close is done now that the handle is free.
        const bool closeNow = h && m_closeAfterWrite.remove(h);
        lock.unlock();
        if (closeNow)
            m_backend->close(h);
        // written() is emitted once for every report taken from the queue, whether it succeeded or
        // failed.
        post([this, key, ok, error] { emit written(key.first, key.second, ok, error); });
    }
}

QList<HidDeviceInfo> HidLayer::enumerateOnHidThread()
{
    QList<HidDeviceInfo> list = m_backend->enumerate();
    for (HidDeviceInfo& d : list)
        d.path = devicePath(d.rawPath, d.vendorId, d.productId);
    return list;
}

void HidLayer::scanOnHidThread(bool emitChanges)
{
    QSet<QString> paths;
    for (const HidDeviceInfo& d : enumerateOnHidThread())
        paths.insert(d.path);
    // The first scan only records the set of paths; later scans compare against it. Removals are
    // posted before arrivals, and each list is sorted, so the order does not depend on hash order.
    if (m_scanned && emitChanges) {
        QStringList removed, arrived;
        for (const QString& p : std::as_const(m_knownPaths))
            if (!paths.contains(p))
                removed.append(p);
        for (const QString& p : std::as_const(paths))
            if (!m_knownPaths.contains(p))
                arrived.append(p);
        removed.sort();
        arrived.sort();
        for (const QString& p : removed)
            post([this, p] { emit deviceRemoved(p); });
        for (const QString& p : arrived)
            post([this, p] { emit deviceArrival(p); });
    }
    m_knownPaths = paths;
    m_scanned = true;
}

void HidLayer::execute(const Command& c)
{
    // Opens only a device the enumeration lists (hidapi crashes on a path that is no hidraw node).
    const auto openEnumerated = [this](const Command& c, QString* error) -> HidBackend::Handle {
        // The devices are enumerated again for each open, and the first one matching vendor,
        // product and serial exactly is opened.
        for (const HidDeviceInfo& d : enumerateOnHidThread())
            if (d.vendorId == c.vendorId && d.productId == c.productId && d.serial == c.serial)
                return m_backend->open(d.rawPath, error);
        *error = QStringLiteral("device %1 not found").arg(devicePath(QString(), c.vendorId, c.productId));
        return 0;
    };

    switch (c.kind) {
    case Command::Kind::Enumerate: {
        const QList<HidDeviceInfo> list = enumerateOnHidThread();
        post([this, list] { emit enumerated(list); });
        break;
    }
    case Command::Kind::Open: {
        QString error;
        const HidBackend::Handle h = openEnumerated(c, &error);
        {
            std::lock_guard lock(m_mutex);
            if (h)
                m_handles.insert(c.id, h);
            // m_opening is cleared whether or not the open worked, so reports waiting on it go
            // ahead. Without a stored handle they fail with "device not open".
            m_opening.remove(c.id);
        }
        m_writeWake.notify_all();
        const DeviceId id = c.id;
        post([this, id, ok = h != 0, error] {
            if (m_active.contains(id)) // not closed meanwhile
                m_active[id] = ok;
            emit opened(id, ok, error);
        });
        break;
    }
    case Command::Kind::Close: {
        HidBackend::Handle h = 0;
        {
            std::lock_guard lock(m_mutex);
            h = m_handles.take(c.id);
            // The write thread is using this handle right now, so closing it here would pull it
            // out from under hid_write. It is parked in m_closeAfterWrite instead and closed by
            // the write thread.
            if (h && h == m_writingHandle) {
                m_closeAfterWrite.insert(h); // the write thread closes it when its write returns
                h = 0;
            }
        }
        if (h)
            m_backend->close(h);
        break;
    }
    case Command::Kind::WriteOnce: {
        QString error;
        bool ok = false;
        // This handle exists only inside this case and never enters m_handles, so the write thread
        // never sees it.
        if (const HidBackend::Handle h = openEnumerated(c, &error)) {
            ok = m_backend->write(h, c.report, &error);
            m_backend->close(h);
        }
        const int tag = c.tag;
        post([this, tag, ok, error] { emit writtenOnce(tag, ok, error); });
        break;
    }
    }
}

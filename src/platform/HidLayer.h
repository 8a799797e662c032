#pragma once
// HID access for the windows: enumeration, open by vendor/product/serial, queued writes, close, and
// device arrival/removal found by enumerating once a second and comparing paths.
//
// Threading: a HidLayer lives on the thread that creates it (the UI thread) and must be used from there
// only. Backend calls run on the layer's two threads, so a device that stalls a write never holds up the
// caller: the HID thread enumerates, opens, closes and does the open-write-close of writeOnce (the
// relays); the write thread writes the queued reports of open devices (the limiter). A limiter write
// that hangs in the device therefore holds up no relay switch. No method here waits for those threads
// (except the destructor, which joins them). Results come back as queued signals on the owner's thread.

#include "platform/HidBackend.h"

#include <QHash>
#include <QObject>
#include <QSet>

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

class HidLayer : public QObject
{
    Q_OBJECT
public:
    using DeviceId = int; // a device the layer opened or is opening; 0: none

    // `pollMs`: interval of the arrival/removal scan (0: no scan; enumerate() still works).
    explicit HidLayer(std::shared_ptr<HidBackend> backend, int pollMs = 1000, QObject* parent = nullptr);
    ~HidLayer() override;

    // The layer's device name: the backend's path plus "#VID_xxxx&PID_xxxx" in upper-case hex, so that
    // the vendor key is found in it on every platform.
    static QString devicePath(const QString& rawPath, quint16 vendorId, quint16 productId);

    void enumerate(); // -> enumerated()
    // Opens the enumerated device with exactly these ids and serial. Returns its id at once; the result
    // comes as opened(). isActive() is true from a successful open until close().
    DeviceId open(quint16 vendorId, quint16 productId, const QString& serial);
    // Queues one report. A report for the same device and `slot` still waiting replaces the older one.
    // The outcome comes as written(); a write to a device that is not open fails.
    void write(DeviceId id, int slot, const QByteArray& report);
    void close(DeviceId id);
    bool isActive(DeviceId id) const { return m_active.value(id, false); }
    // Open, write one report and close again (devices that are opened only for each write); the outcome
    // comes as writtenOnce(tag, ...). A newer request with the same tag replaces a waiting one.
    void writeOnce(quint16 vendorId, quint16 productId, const QString& serial, const QByteArray& report,
                   int tag);

signals:
    void enumerated(const QList<HidDeviceInfo>& devices);
    void deviceArrival(const QString& path);
    void deviceRemoved(const QString& path);
    void opened(int id, bool ok, const QString& error);
    void written(int id, int slot, bool ok, const QString& error);
    void writtenOnce(int tag, bool ok, const QString& error);

private:
    struct Command
    {
        enum class Kind { Enumerate, Open, Close, WriteOnce };
        Kind kind = Kind::Enumerate;
        DeviceId id = 0;
        quint16 vendorId = 0, productId = 0;
        QString serial;
        QByteArray report;
        int tag = 0;
    };

    void run();
    void runWrites();
    QList<HidDeviceInfo> enumerateOnHidThread();
    void scanOnHidThread(bool emitChanges);
    void execute(const Command& c);
    void post(std::function<void()> onOwner);

    std::shared_ptr<HidBackend> m_backend;
    const int m_pollMs;
    QHash<DeviceId, bool> m_active; // owner thread only
    DeviceId m_nextId = 1;          // owner thread only

    // Shared between the owner, the HID thread and the write thread, under m_mutex.
    std::mutex m_mutex;
    std::condition_variable m_wake;      // the HID thread's: commands, stop
    std::condition_variable m_writeWake; // the write thread's: reports, stop
    bool m_stop = false;
    std::deque<Command> m_commands;
    std::map<std::pair<DeviceId, int>, QByteArray> m_pendingWrites;
    std::deque<std::pair<DeviceId, int>> m_writeOrder;
    QHash<DeviceId, HidBackend::Handle> m_handles; // set and taken by the HID thread, read by the write thread
    HidBackend::Handle m_writingHandle = 0;       // the handle the write thread is writing to; 0: none
    QSet<HidBackend::Handle> m_closeAfterWrite;   // closed while being written to: the write thread closes
    QSet<DeviceId> m_opening;                     // open() queued, not yet done: their reports wait

    // HID thread only.
    QSet<QString> m_knownPaths;
    bool m_scanned = false;

    std::thread m_thread;
    std::thread m_writeThread;
};

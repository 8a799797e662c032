#pragma once
// A HID backend in memory for tests and replays: records every open, close and report byte for byte,
// and lets the test add and remove devices, fail opens or writes and hold writes back. Thread-safe:
// the HID thread calls the backend while the test thread drives and inspects it.

#include "platform/HidBackend.h"

#include <QSet>

#include <condition_variable>
#include <mutex>

class FakeHidBackend final : public HidBackend
{
public:
    struct Record
    {
        enum class Kind { Open, Close, Write };
        Kind kind;
        QString rawPath;
        QByteArray bytes; // Write only

        bool operator==(const Record&) const = default;
    };

    ~FakeHidBackend() override;

    // Test side.
    void addDevice(const HidDeviceInfo& info); // rawPath must be set
    void removeDevice(const QString& rawPath); // open handles on it then fail their writes
    void setOpenFails(const QString& rawPath, bool fails);
    void setWriteFails(bool fails);
    // Makes each following write wait `ms` before it completes (0: no wait); with `rawPath` only the
    // writes to that device. Released at once by releaseWrites() or destruction.
    void setWriteDelayMs(int ms, const QString& rawPath = {});
    void releaseWrites();
    QList<Record> records() const;
    QList<QByteArray> writes() const; // the bytes of every write that succeeded, in order
    void clearRecords();
    int openCount() const; // handles currently open

    // Backend side (the layer's threads).
    QList<HidDeviceInfo> enumerate() override;
    Handle open(const QString& rawPath, QString* error) override;
    bool write(Handle h, const QByteArray& report, QString* error) override;
    void close(Handle h) override;

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_release;
    QList<HidDeviceInfo> m_devices;
    QSet<QString> m_openFails;
    bool m_writeFails = false;
    int m_writeDelayMs = 0;
    QString m_writeDelayPath; // empty: every device
    quint64 m_releaseGeneration = 0;
    bool m_shuttingDown = false;
    QList<Record> m_records;
    QList<QByteArray> m_writes;
    QHash<Handle, QString> m_open;
    Handle m_next = 1;
};

#pragma once
// The HID backends behind HidLayer. Enumerate, open and close are called only from the HID thread of its
// HidLayer (hidapi keeps the error text of those in one global); `write` on an open handle may run on the
// layer's write thread at the same time, never on a handle being closed (hidapi keeps a write's error
// with its device). FakeHidBackend locks because tests drive it from their own thread as well.

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QString>

#include <cstdint>
#include <memory>

struct HidDeviceInfo
{
    quint16 vendorId = 0;
    quint16 productId = 0;
    QString serial;
    QString manufacturer;
    QString product;
    QString rawPath; // the backend's own path (hidapi: /dev/hidrawN)
    QString path;    // the layer's device name: rawPath plus "#VID_xxxx&PID_xxxx" (see HidLayer::devicePath)

    bool operator==(const HidDeviceInfo&) const = default;
};
Q_DECLARE_METATYPE(HidDeviceInfo)

class HidBackend
{
public:
    using Handle = std::intptr_t; // 0: none

    virtual ~HidBackend() = default;
    // Every HID device present; rawPath filled, path left to the layer.
    virtual QList<HidDeviceInfo> enumerate() = 0;
    // Opens a device found by enumerate() by its raw path. 0 on failure, with `error` set.
    virtual Handle open(const QString& rawPath, QString* error) = 0;
    // Writes one report (report id in byte 0). Returns false (with `error`) on -1 or a short count.
    virtual bool write(Handle h, const QByteArray& report, QString* error) = 0;
    virtual void close(Handle h) = 0;
};

// hidapi over hidraw. Construct anywhere; the first call on the HID thread initialises hidapi.
std::unique_ptr<HidBackend> makeHidapiBackend();

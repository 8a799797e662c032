#pragma once
// Shared by the limiter link and relay tests: fake devices and bounded waits on the event loop.

#include "platform/FakeHidBackend.h"

#include <QElapsedTimer>
#include <QTest>

#include <functional>

inline HidDeviceInfo fakeDevice(const QString& rawPath, quint16 vid, quint16 pid, const QString& serial,
                                const QString& product)
{
    HidDeviceInfo d;
    d.vendorId = vid;
    d.productId = pid;
    d.serial = serial;
    d.manufacturer = QStringLiteral("Test");
    d.product = product;
    d.rawPath = rawPath;
    return d;
}

// Runs the event loop until `done` holds; false after the time-out.
inline bool waitUntil(const std::function<bool()>& done, int timeoutMs = 3000)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < timeoutMs)
        QTest::qWait(5);
    return done();
}

// The next 9-byte report the limiter device gets for channel `n` (written after this call); empty when
// none comes before the time-out.
inline QByteArray nextLimiterReport(FakeHidBackend& fake, int n)
{
    fake.clearRecords();
    QByteArray found;
    waitUntil([&] {
        for (const QByteArray& b : fake.writes())
            if (b.size() == 9 && b.at(1) == n)
                found = b;
        return !found.isEmpty();
    });
    return found;
}

inline QByteArray bytes(std::initializer_list<int> list)
{
    QByteArray b;
    for (int v : list)
        b.append(char(v));
    return b;
}

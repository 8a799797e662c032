/*
 * Checks HidLayer against FakeHidBackend, which records each open, write and close and can make
 * them fail or stall. The layer does device work on its own HID thread and reports through
 * signals, so each test waits on a QSignalSpy or polls the fake's records while the event loop
 * runs. A device opens only on an exact vendor, product and serial match among those enumerated.
 * Per-channel queues let a newer report replace a pending one, and arrivals and removals are found
 * by polling. Calls from the test's thread must return at once even when a device stalls.
 */
#include "platform/HidLayer.h"
#include "platform/FakeHidBackend.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

using Kind = FakeHidBackend::Record::Kind;

// Builds the device entry the fake lists under rawPath; the layer derives its own path from it.
HidDeviceInfo device(const QString& rawPath, quint16 vid, quint16 pid, const QString& serial,
                     const QString& product = QStringLiteral("Limiter Z4"))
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

// Waits for `spy` to hold `count` signals; a time-out fails the test.
bool waitFor(QSignalSpy& spy, int count, int timeoutMs = 3000)
{
    QElapsedTimer t;
    t.start();
    // spy.wait runs the event loop so queued signals from the HID thread can arrive; the 50 ms
    // slices keep checking the deadline.
    while (spy.count() < count && t.elapsed() < timeoutMs)
        spy.wait(50);
    // The count is read again, so a signal that arrived in the last slice still counts.
    return spy.count() >= count;
}

bool waitUntil(const std::function<bool()>& done, int timeoutMs = 3000)
{
    QElapsedTimer t;
    t.start();
    // qWait keeps the event loop running while done is polled every 10 ms. done is called once
    // more at the end, so the result reflects the final state.
    while (!done() && t.elapsed() < timeoutMs)
        QTest::qWait(10);
    return done();
}

class HidLayerTest : public ::testing::Test
{
protected:
    // The layer shares the fake with the test, which can change devices and failures while the
    // layer runs and read its records afterwards.
    std::shared_ptr<FakeHidBackend> fake = std::make_shared<FakeHidBackend>();
};

} // namespace

TEST(HidLayerPath, AddsUpperCaseVendorAndProductKey)
{
    // Vendor and product ids are four upper-case hex digits each, zero-padded: 0 gives 0000 and
    // 0xffff gives FFFF.
    EXPECT_EQ(HidLayer::devicePath("/dev/hidraw3", 0x1a2b, 0x00cd), "/dev/hidraw3#VID_1A2B&PID_00CD");
    EXPECT_EQ(HidLayer::devicePath("/dev/hidraw0", 0, 0xffff), "/dev/hidraw0#VID_0000&PID_FFFF");
}

TEST_F(HidLayerTest, EnumerationListsEveryDeviceWithTheLayersPath)
{
    fake->addDevice(device("/dev/hidraw1", 0x1234, 0x0001, "A1"));
    fake->addDevice(device("/dev/hidraw2", 0x04d8, 0xf00d, "R9", "Ampelux Salona 200"));
    HidLayer layer(fake, 0);
    QSignalSpy spy(&layer, &HidLayer::enumerated);
    layer.enumerate();
    ASSERT_TRUE(waitFor(spy, 1));
    // The device list is the first argument of enumerated. Each entry's path is its rawPath plus
    // the vendor and product key.
    const auto list = spy.at(0).at(0).value<QList<HidDeviceInfo>>();
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].path, "/dev/hidraw1#VID_1234&PID_0001");
    EXPECT_EQ(list[0].serial, "A1");
    EXPECT_EQ(list[0].manufacturer, "Test");
    EXPECT_EQ(list[1].product, "Ampelux Salona 200");
    EXPECT_EQ(list[1].path, "/dev/hidraw2#VID_04D8&PID_F00D");
}

TEST_F(HidLayerTest, OpensExactlyTheDeviceWithTheSerialFound)
{
    fake->addDevice(device("/dev/hidraw1", 0x1234, 0x0001, "A1"));
    // "A1" is a prefix of "A10", so only an exact serial match picks hidraw2.
    fake->addDevice(device("/dev/hidraw2", 0x1234, 0x0001, "A10"));
    HidLayer layer(fake, 0);
    QSignalSpy opened(&layer, &HidLayer::opened);
    const auto id = layer.open(0x1234, 0x0001, "A10");
    EXPECT_FALSE(layer.isActive(id)); // not before the HID thread reports
    ASSERT_TRUE(waitFor(opened, 1));
    // The second argument of opened is the success flag.
    EXPECT_TRUE(opened.at(0).at(1).toBool());
    EXPECT_TRUE(layer.isActive(id));
    ASSERT_EQ(fake->records().size(), 1);
    // Exactly one backend call reaches the fake: the open of the matching path, with no payload.
    EXPECT_EQ(fake->records()[0], (FakeHidBackend::Record{Kind::Open, "/dev/hidraw2", {}}));
}

TEST_F(HidLayerTest, NeverOpensWhatTheEnumerationDoesNotList)
{
    fake->addDevice(device("/dev/hidraw1", 0x1234, 0x0001, "A1"));
    HidLayer layer(fake, 0);
    QSignalSpy opened(&layer, &HidLayer::opened);
    const auto a = layer.open(0x1234, 0x0001, "A"); // a prefix of the serial is no match
    const auto b = layer.open(0x1234, 0x0002, "A1");
    ASSERT_TRUE(waitFor(opened, 2));
    EXPECT_FALSE(opened.at(0).at(1).toBool());
    // The third argument carries an error text when the open fails.
    EXPECT_FALSE(opened.at(0).at(2).toString().isEmpty());
    EXPECT_FALSE(opened.at(1).at(1).toBool());
    EXPECT_FALSE(layer.isActive(a));
    EXPECT_FALSE(layer.isActive(b));
    // Neither request reached the backend.
    EXPECT_TRUE(fake->records().isEmpty());
}

TEST_F(HidLayerTest, FailedOpenIsReported)
{
    fake->addDevice(device("/dev/hidraw1", 0x1234, 0x0001, "A1"));
    fake->setOpenFails("/dev/hidraw1", true);
    HidLayer layer(fake, 0);
    QSignalSpy opened(&layer, &HidLayer::opened);
    const auto id = layer.open(0x1234, 0x0001, "A1");
    ASSERT_TRUE(waitFor(opened, 1));
    EXPECT_FALSE(opened.at(0).at(1).toBool());
    EXPECT_FALSE(layer.isActive(id));
}

TEST_F(HidLayerTest, WritesAndClosesAreRecordedByteForByte)
{
    fake->addDevice(device("/dev/hidraw1", 0x1234, 0x0001, "A1"));
    HidLayer layer(fake, 0);
    QSignalSpy written(&layer, &HidLayer::written);
    const auto id = layer.open(0x1234, 0x0001, "A1");
    // The length is given, so the embedded zero bytes are kept; the fake must receive all nine
    // unchanged.
    const QByteArray report("\x00\x04\x58\x02\xC4\x09\x8E\xB0\x04", 9);
    layer.write(id, 4, report);
    ASSERT_TRUE(waitFor(written, 1));
    // written carries id, channel, success flag and, on failure, an error text.
    EXPECT_EQ(written.at(0).at(0).toInt(), id);
    EXPECT_EQ(written.at(0).at(1).toInt(), 4);
    EXPECT_TRUE(written.at(0).at(2).toBool());
    layer.close(id);
    // isActive turns false at once, but the backend close runs later on the HID thread, hence the
    // wait for three records.
    EXPECT_FALSE(layer.isActive(id));
    ASSERT_TRUE(waitUntil([&] { return fake->records().size() == 3; }));
    EXPECT_EQ(fake->records()[1], (FakeHidBackend::Record{Kind::Write, "/dev/hidraw1", report}));
    EXPECT_EQ(fake->records()[2].kind, Kind::Close);
    // No handle is left open in the fake.
    EXPECT_EQ(fake->openCount(), 0);
}

TEST_F(HidLayerTest, FailedWriteAndWriteToClosedDeviceAreReportedAsFailures)
{
    fake->addDevice(device("/dev/hidraw1", 0x1234, 0x0001, "A1"));
    HidLayer layer(fake, 0);
    QSignalSpy written(&layer, &HidLayer::written);
    const auto id = layer.open(0x1234, 0x0001, "A1");
    fake->setWriteFails(true);
    layer.write(id, 1, QByteArray(9, '\0'));
    ASSERT_TRUE(waitFor(written, 1));
    EXPECT_FALSE(written.at(0).at(2).toBool());
    EXPECT_FALSE(written.at(0).at(3).toString().isEmpty());
    // 4711 is an id the layer never handed out; the write still ends in a written signal, with
    // failure.
    layer.write(4711, 1, QByteArray(9, '\0'));
    ASSERT_TRUE(waitFor(written, 2));
    EXPECT_FALSE(written.at(1).at(2).toBool());
    // Neither write reached the fake's list of completed writes.
    EXPECT_TRUE(fake->writes().isEmpty());
}

TEST_F(HidLayerTest, NewerReportForAChannelReplacesItsPendingOne)
{
    fake->addDevice(device("/dev/hidraw1", 0x1234, 0x0001, "A1"));
    HidLayer layer(fake, 0);
    QSignalSpy written(&layer, &HidLayer::written);
    const auto id = layer.open(0x1234, 0x0001, "A1");
    fake->setWriteDelayMs(5000); // the first write stalls, the rest wait in the queue
    layer.write(id, 1, QByteArray(1, 'a'));
    ASSERT_TRUE(waitUntil([&] { return fake->records().size() == 2; })); // open + the stalled write
    // While "a" is stalled, "b" and then "c" go to channel 1 and "x" to channel 2. "c" replaces
    // the pending "b", so the device receives a, c, x.
    layer.write(id, 1, QByteArray(1, 'b'));
    layer.write(id, 2, QByteArray(1, 'x'));
    layer.write(id, 1, QByteArray(1, 'c'));
    fake->setWriteDelayMs(0);
    fake->releaseWrites();
    ASSERT_TRUE(waitFor(written, 3));
    EXPECT_EQ(fake->writes(), (QList<QByteArray>{"a", "c", "x"}));
}

TEST_F(HidLayerTest, ArrivalAndRemovalAreFoundByPolling)
{
    fake->addDevice(device("/dev/hidraw1", 0x1234, 0x0001, "A1"));
    HidLayer layer(fake, 20);
    QSignalSpy arrival(&layer, &HidLayer::deviceArrival);
    QSignalSpy removed(&layer, &HidLayer::deviceRemoved);
    QTest::qWait(100); // devices present at start are no arrivals
    EXPECT_EQ(arrival.count(), 0);
    fake->addDevice(device("/dev/hidraw2", 0x04d8, 0xf00d, "R9"));
    ASSERT_TRUE(waitFor(arrival, 1));
    EXPECT_EQ(arrival.at(0).at(0).toString(), "/dev/hidraw2#VID_04D8&PID_F00D");
    fake->removeDevice("/dev/hidraw1");
    ASSERT_TRUE(waitFor(removed, 1));
    EXPECT_EQ(removed.at(0).at(0).toString(), "/dev/hidraw1#VID_1234&PID_0001");
    // A removal must not be reported as another arrival.
    EXPECT_EQ(arrival.count(), 1);
}

TEST_F(HidLayerTest, WriteOnceOpensWritesAndCloses)
{
    fake->addDevice(device("/dev/hidraw2", 0x04d8, 0xf00d, "R9", "Ampelux Salona 200"));
    HidLayer layer(fake, 0);
    QSignalSpy done(&layer, &HidLayer::writtenOnce);
    const QByteArray report("\x00\x00\x03\x00\x00\x00\x00\x00", 8);
    // 7 is handed back as the first argument of writtenOnce, so the caller can match the reply.
    layer.writeOnce(0x04d8, 0xf00d, "R9", report, 7);
    ASSERT_TRUE(waitFor(done, 1));
    EXPECT_EQ(done.at(0).at(0).toInt(), 7);
    EXPECT_TRUE(done.at(0).at(1).toBool());
    const auto r = fake->records();
    // One writeOnce leaves open, write and close in the records, with no handle kept.
    ASSERT_EQ(r.size(), 3);
    EXPECT_EQ(r[0].kind, Kind::Open);
    EXPECT_EQ(r[1], (FakeHidBackend::Record{Kind::Write, "/dev/hidraw2", report}));
    EXPECT_EQ(r[2].kind, Kind::Close);
    layer.writeOnce(0x04d8, 0xf00e, "R9", report, 7); // no such device
    ASSERT_TRUE(waitFor(done, 2));
    EXPECT_FALSE(done.at(1).at(1).toBool());
}

TEST_F(HidLayerTest, StalledWriteDoesNotStopA100msCycle)
{
    fake->addDevice(device("/dev/hidraw1", 0x1234, 0x0001, "A1"));
    HidLayer layer(fake, 1000);
    const auto id = layer.open(0x1234, 0x0001, "A1");
    fake->setWriteDelayMs(5000);
    int ticks = 0;
    qint64 longestCallMs = 0;
    QTimer cycle;
    cycle.setInterval(100);
    // Each tick queues a write to a device whose writes stall for 5 s. write must only queue, so
    // each call stays well under 50 ms and the timer keeps firing.
    QObject::connect(&cycle, &QTimer::timeout, [&] {
        ++ticks;
        QElapsedTimer call;
        call.start();
        layer.write(id, ticks % 4, QByteArray(9, char(ticks))); // every cycle feeds the stalled device
        longestCallMs = std::max(longestCallMs, call.elapsed());
    });
    QElapsedTimer wall;
    wall.start();
    cycle.start();
    QTest::qWait(1500);
    cycle.stop();
    // Ten ticks in 1.5 s leave room for timer jitter around the 100 ms interval.
    EXPECT_GE(ticks, 10) << "cycle ran " << ticks << " times in " << wall.elapsed() << " ms";
    EXPECT_LT(longestCallMs, 50);
    EXPECT_TRUE(fake->writes().isEmpty()); // the device really was stalled all along
    // Unstalling the fake lets the hanging write return before the layer goes out of scope.
    fake->setWriteDelayMs(0);
    fake->releaseWrites();
}

// The limiter is written on an open device, the relay opened for each write: a limiter write that hangs
// in its device must not hold up the relay's switch.
TEST_F(HidLayerTest, ARelayWriteDoesNotWaitForAStalledLimiterWrite)
{
    fake->addDevice(device("/dev/hidraw1", 0x1234, 0x0001, "A1"));
    fake->addDevice(device("/dev/hidraw2", 0x04d8, 0xf00d, "R9", "Ampelux Salona 200"));
    HidLayer layer(fake, 0);
    QSignalSpy opened(&layer, &HidLayer::opened);
    QSignalSpy written(&layer, &HidLayer::written);
    QSignalSpy relay(&layer, &HidLayer::writtenOnce);
    const auto limiter = layer.open(0x1234, 0x0001, "A1");
    ASSERT_TRUE(waitFor(opened, 1));
    // Only hidraw1's writes stall; the relay on hidraw2 is not delayed by the fake.
    fake->setWriteDelayMs(2000, "/dev/hidraw1");
    layer.write(limiter, 1, QByteArray(9, '\x01'));
    ASSERT_TRUE(waitUntil([&] { return fake->records().size() == 2; })); // the limiter write hangs now

    QElapsedTimer t;
    t.start();
    layer.writeOnce(0x04d8, 0xf00d, "R9", QByteArray(8, '\x03'), 7);
    ASSERT_TRUE(waitFor(relay, 1, 1500));
    // The relay answered within 1 s while the limiter write still had more than a second to hang,
    // so writeOnce ran beside it.
    EXPECT_LT(t.elapsed(), 1000) << "the relay switched after " << t.elapsed() << " ms";
    EXPECT_TRUE(relay.at(0).at(1).toBool());
    EXPECT_EQ(written.count(), 0); // the limiter write is still hanging

    // Closing the limiter while its write hangs: the handle is closed when the write returns, not before.
    layer.close(limiter);
    QTest::qWait(100);
    // One handle is still open: the close waits until the hanging write returns.
    EXPECT_EQ(fake->openCount(), 1);
    fake->releaseWrites();
    ASSERT_TRUE(waitFor(written, 1));
    // After release the write completes first, then the deferred close runs and no handle is left.
    ASSERT_TRUE(waitUntil([&] { return fake->openCount() == 0; }));
    const auto r = fake->records();
    EXPECT_EQ(r.last().kind, Kind::Close);
    EXPECT_EQ(r.last().rawPath, "/dev/hidraw1");
}

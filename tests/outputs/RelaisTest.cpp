/*
 * Drives RelaisOutputs against a fake HID backend and a manual clock. refresh feeds levels, and
 * advance moves time and runs the timer that ends holds. The fake records every open, write and
 * close, so tests can check the reports that reach the device. Writes land asynchronously, so
 * tests poll with waitUntil instead of reading results right after a call. Further tests cover the
 * timer grid, test switching, failure logging, retry on device arrival and settings persistence.
 */
#include "HidTestSupport.h"

#include "outputs/Relais.h"
#include "platform/Clock.h"
#include "platform/FormatSettings.h"
#include "platform/HidLayer.h"
#include "platform/SettingsFile.h"

#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

const QString kRelaisPath = QStringLiteral("/dev/hidraw2");
const TDateTime kStart = EncodeDateTime(2026, 12, 13, 10, 0, 0, 0);

class RelaisTest : public ::testing::Test
{
protected:
    // Fields are built in declaration order, so fake and the scoped manual clock already exist
    // when hid and relais are constructed here. If fake were declared after hid, hid would receive
    // an empty pointer.
    RelaisTest() : hid(fake, 0), relais(hid) {}

    void plugRelais()
    {
        // The fake must know the device before setDevice. ArrivalOfTheDeviceRetries shows that
        // selecting an absent device ends in a logged failure.
        fake->addDevice(fakeDevice(kRelaisPath, 0x04d8, 0xf00d, "R9", "Ampelux Salona 200"));
        relais.setDevice(0x04d8, 0xf00d, "R9");
    }
    // Waits until the device got `n` reports.
    bool waitWrites(int n)
    {
        return waitUntil([&] { return fake->writes().size() >= n; });
    }
    void advance(int64_t ms)
    {
        // Time moves first, then timer() re-evaluates the holds at the new time. The tests rely on
        // this call to switch relays off once a hold has run out.
        clock.advanceMs(ms);
        relais.timer();
    }

    ScopedFormatSettings fs{RegionalFormat::english()};
    ManualClock clock{kStart};
    ScopedClock scoped{clock};
    std::shared_ptr<FakeHidBackend> fake = std::make_shared<FakeHidBackend>();
    HidLayer hid;
    RelaisOutputs relais;
};

} // namespace

TEST_F(RelaisTest, ReportBytesForEveryState)
{
    plugRelais();
    // Levels are compared against levelValue, 100 by default, so 150 switches a relay and 0 does
    // not.
    relais.refresh(150, 0); // relay 1 on
    ASSERT_TRUE(waitWrites(1));
    relais.refresh(150, 150); // both on
    ASSERT_TRUE(waitWrites(2));
    relais.refresh(0, 0);
    // 60100 ms passes the default 60 s hold of both relays, so both drop in one report instead of
    // two.
    advance(60100); // relay 1 and 2 off together
    ASSERT_TRUE(waitWrites(3));
    relais.refresh(0, 150); // relay 2 alone
    ASSERT_TRUE(waitWrites(4));
    // The four reports pin the exact bytes for relay 1 alone, both, none and relay 2 alone, in
    // that order.
    EXPECT_EQ(fake->writes(),
              (QList<QByteArray>{bytes({0, 0, 2, 0, 0, 0, 0, 0}), bytes({0, 0, 3, 0, 0, 0, 0, 0}),
                                 bytes({0, 0, 0, 0, 0, 0, 0, 0}), bytes({0, 0, 1, 0, 0, 0, 0, 0})}));
    // Each write opens and closes the device.
    const auto r = fake->records();
    // Four writes with three records each (open, write, close) give 12.
    ASSERT_EQ(r.size(), 12);
    EXPECT_EQ(r[0].kind, FakeHidBackend::Record::Kind::Open);
    EXPECT_EQ(r[2].kind, FakeHidBackend::Record::Kind::Close);
}

TEST_F(RelaisTest, ThresholdIsStrictlyAbove)
{
    relais.refresh(100.0f, 0);
    EXPECT_FALSE(relais.relais(0).stumm());
    // At exactly the threshold the relay stays off. The label shows the value with one decimal and
    // a percent sign.
    EXPECT_EQ(relais.relais(0).lblPegel(), "100.0 %");
    relais.refresh(100.1f, 0);
    EXPECT_TRUE(relais.relais(0).stumm());
    // testEnabled is false while the relay is switched. HoldRunsFromTheLastValueAbove shows it
    // returns once the relay drops.
    EXPECT_FALSE(relais.relais(0).testEnabled());
    relais.relais(1).valueSource = RelaisLogic::Leq5Min;
    relais.refresh(0, 95.25f);
    // A Leq source switches the label to dB, and 95.25 rounds to 95.3.
    EXPECT_EQ(relais.relais(1).lblPegel(), "95.3 dB");
}

TEST_F(RelaisTest, HoldRunsFromTheLastValueAbove)
{
    relais.refresh(120, 0);
    clock.advanceMs(10000);
    // The hold restarts at 10 s. The later 50 is below the threshold and does not restart it, so
    // the relay ends at 70 s: still on at 69.9 s and off at 70.1 s.
    relais.refresh(120, 0); // restarts the hold
    relais.refresh(50, 0);
    advance(59900);
    EXPECT_TRUE(relais.relais(0).stumm());
    advance(200);
    EXPECT_FALSE(relais.relais(0).stumm());
    EXPECT_TRUE(relais.relais(0).testEnabled());
}

TEST_F(RelaisTest, MendHoldZeroStaysOnWhileAbove)
{
    // With hold 0 the relay follows the level. It stays on while a value above arrives every 100
    // ms, and one value below ends it within 1 ms.
    relais.relais(0).hold = 0;
    for (int i = 0; i < 20; ++i) {
        relais.refresh(120, 0);
        advance(50);
        EXPECT_TRUE(relais.relais(0).stumm()) << "tick " << i;
        advance(50);
    }
    relais.refresh(10, 0);
    advance(1);
    EXPECT_FALSE(relais.relais(0).stumm());
}

TEST_F(RelaisTest, TestSwitchesForOneHoldTime)
{
    relais.relais(1).hold = 5;
    // test() switches the relay for its own hold time, 5 s here, without any level above the
    // threshold.
    relais.test(1);
    EXPECT_TRUE(relais.relais(1).stumm());
    advance(4900);
    EXPECT_TRUE(relais.relais(1).stumm());
    advance(200);
    EXPECT_FALSE(relais.relais(1).stumm());
}

TEST_F(RelaisTest, TimerGridRows)
{
    relais.timerAktiv = true;
    auto& g = relais.grid();
    g[0] = {"22:00", "06:00", "50", "10", "51", "11"};
    g[1] = {"08:00", "12:00", "80", "20", "81", "21"};
    g[2] = {"09:00", "11:00", "90", "30", "abc", ""};
    // Row 0 runs from 22:00 to 06:00, yet at 23:00 and 05:00 the test expects no change, so relay
    // 0 keeps its defaults 100 and 60.
    relais.applyGrid(EncodeTime(23, 0, 0, 0));
    relais.applyGrid(EncodeTime(5, 0, 0, 0));
    EXPECT_EQ(relais.relais(0).levelValue, 100);
    EXPECT_EQ(relais.relais(0).hold, 60);
    relais.applyGrid(EncodeTime(8, 30, 0, 0));
    EXPECT_EQ(relais.relais(0).levelValue, 80);
    EXPECT_EQ(relais.relais(1).hold, 21);
    relais.applyGrid(EncodeTime(10, 0, 0, 0)); // rows 1 and 2 match, the last wins
    EXPECT_EQ(relais.relais(0).levelValue, 90);
    EXPECT_EQ(relais.relais(0).hold, 30);
    EXPECT_EQ(relais.relais(1).levelValue, 81); // "abc" is no number: kept
    EXPECT_EQ(relais.relais(1).hold, 21);
    relais.timerAktiv = false;
    // With timerAktiv off, applyGrid changes nothing, even for a row that covers the whole day.
    g[3] = {"00:00", "23:59", "1", "1", "1", "1"};
    relais.applyGrid(EncodeTime(10, 0, 0, 0));
    EXPECT_EQ(relais.relais(0).levelValue, 90);
}

TEST_F(RelaisTest, NoDeviceNothingReported)
{
    // Without setDevice nothing is opened or logged, but the relay logic still switches.
    relais.refresh(150, 150);
    relais.test(0);
    QTest::qWait(30);
    EXPECT_TRUE(fake->records().isEmpty());
    EXPECT_TRUE(relais.log().isEmpty());
    EXPECT_TRUE(relais.relais(0).stumm());
}

TEST_F(RelaisTest, FailedWriteIsLoggedOnceAndLandsOnceTheDeviceTakesIt)
{
    plugRelais();
    fake->setWriteFails(true);
    relais.refresh(150, 0);
    // The failure is logged asynchronously, so the test waits for the entry.
    ASSERT_TRUE(waitUntil([&] { return !relais.log().isEmpty(); }));
    for (int i = 0; i < 3; ++i) {
        const auto before = fake->records().size();
        relais.retry(); // the once-a-second retry
        // Each retry opens, writes and closes again, giving three new records.
        ASSERT_TRUE(waitUntil([&] { return fake->records().size() >= before + 3; }));
    }
    QTest::qWait(20);
    // Repeated failures add no further log entries.
    EXPECT_EQ(relais.log().size(), 1);
    EXPECT_FALSE(relais.deviceInSync());
    fake->setWriteFails(false);
    relais.retry();
    ASSERT_TRUE(waitUntil([&] { return relais.deviceInSync(); }));
    // Failed attempts leave no entry in the fake's writes; only the report that landed appears.
    EXPECT_EQ(fake->writes(), (QList<QByteArray>{bytes({0, 0, 2, 0, 0, 0, 0, 0})}));
}

TEST_F(RelaisTest, ArrivalOfTheDeviceRetries)
{
    relais.setDevice(0x04d8, 0xf00d, "R9"); // known from an earlier discovery, unplugged now
    relais.refresh(150, 0);
    ASSERT_TRUE(waitUntil([&] { return !relais.log().isEmpty(); }));
    fake->addDevice(fakeDevice(kRelaisPath, 0x04d8, 0xf00d, "R9", "Ampelux Salona 200"));
    // The arrival signal alone triggers the retry; no retry() call is made here.
    emit hid.deviceArrival(kRelaisPath + "#VID_04D8&PID_F00D");
    ASSERT_TRUE(waitUntil([&] { return relais.deviceInSync(); }));
    EXPECT_EQ(fake->writes(), (QList<QByteArray>{bytes({0, 0, 2, 0, 0, 0, 0, 0})}));
}

TEST_F(RelaisTest, BlockedWriteDoesNotStopTheCycle)
{
    // This test runs on a real QTimer, so the manual clock is taken out. It is restored before the
    // fixture's ScopedClock goes away.
    Clock::setCurrent(nullptr);
    plugRelais();
    // Every write now blocks for 5 s, far longer than the 1.5 s the cycle runs.
    fake->setWriteDelayMs(5000);
    relais.relais(0).hold = 0;
    int ticks = 0;
    QTimer cycle;
    cycle.setInterval(100);
    QObject::connect(&cycle, &QTimer::timeout, [&] {
        ++ticks;
        relais.timer();
        relais.refresh(ticks % 2 ? 150 : 0, 0); // switches every other tick
    });
    cycle.start();
    QTest::qWait(1500);
    cycle.stop();
    // About 15 ticks fit in 1.5 s. At least 10 must fire, so a blocked write must not stall
    // timer() or refresh().
    EXPECT_GE(ticks, 10);
    EXPECT_TRUE(fake->writes().isEmpty());
    fake->setWriteDelayMs(0);
    // Releasing the held writes lets them finish before the fixture is torn down.
    fake->releaseWrites();
    Clock::setCurrent(&clock);
}

TEST_F(RelaisTest, SettingsRoundTrip)
{
    QTemporaryDir dir;
    {
        // The inner scope writes and flushes the file before a fresh SettingsFile reads it back.
        SettingsFile ini(dir.filePath("p.ini"));
        RelaisOutputs r(hid);
        r.relais(0).valueSource = RelaisLogic::Leq10Min;
        r.relais(1).channelIndex = 1;
        r.relais(0).levelValue = 95;
        r.relais(1).hold = 120;
        r.timerAktiv = true;
        r.grid()[6] = {"08:00", "12:00", "80", "20", "81", "21"};
        r.writeToIni(ini);
        ASSERT_TRUE(ini.UpdateFile());
    }
    SettingsFile ini(dir.filePath("p.ini"));
    // Overwriting one key with a non-number shows that readFromIni keeps relay 1's default level
    // of 100.
    ini.WriteString("QVX", "Pegel 2", "x1"); // no number: the default stays
    RelaisOutputs r(hid);
    r.readFromIni(ini);
    EXPECT_EQ(r.relais(0).valueSource, RelaisLogic::Leq10Min);
    EXPECT_EQ(r.relais(1).channelIndex, 1);
    EXPECT_EQ(r.relais(0).levelValue, 95);
    EXPECT_EQ(r.relais(1).levelValue, 100);
    EXPECT_EQ(r.relais(1).hold, 120);
    EXPECT_TRUE(r.timerAktiv);
    EXPECT_EQ(r.grid()[6].wert2, "81");
    EXPECT_EQ(r.relais(1).kanalText(), "KANAL 1");
}

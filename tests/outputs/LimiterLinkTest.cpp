/*
 * Exercises LimiterLink against a fake HID backend: report bytes and labels derived from slider
 * values and the individuell, gemeinsam and automatic modes, the timer that writes one channel per
 * event in turn, and discovery, failed opens and hot-plug removal and arrival. The fixture owns
 * the fake, a HidLayer over it and the link, so each test can check the open, close and write
 * records the fake keeps. Polling is off by default; LimiterHotPlugTest turns it on and plugs a
 * fixed set of devices before the layer's first scan.
 */
#include "HidTestSupport.h"

#include "outputs/LimiterLink.h"
#include "platform/FormatSettings.h"
#include "platform/HidLayer.h"
#include "platform/SettingsFile.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using Kind = FakeHidBackend::Record::Kind;

// The raw path the default limiter is plugged at; open records and removals are checked against
// it.
const QString kLimiterPath = QStringLiteral("/dev/hidraw1");

class LimiterLinkTest : public ::testing::Test
{
protected:
    // With pollMs 0 the && short-circuits, so nothing is plugged; members are built in declaration
    // order, so plugHotPlugSet runs after fake exists and before hid makes its first scan.
    explicit LimiterLinkTest(int pollMs = 0)
        : plugged(pollMs > 0 && plugHotPlugSet()), hid(fake, pollMs), link(hid)
    {
    }

    // Hot-plug tests start with these plugged in before the layer's first scan, so that only what the
    // test changes shows up as arrival or removal: the limiter, the relay and another device of the
    // limiter's vendor.
    bool plugHotPlugSet()
    {
        plugLimiter();
        fake->addDevice(fakeDevice("/dev/hidraw2", 0x04d8, 0xf00d, "R9", "Ampelux Salona 200"));
        fake->addDevice(fakeDevice("/dev/hidraw3", 0x1234, 0x0099, "X", "Other device"));
        return true;
    }

    void plugLimiter(const QString& rawPath = kLimiterPath, const QString& serial = QStringLiteral("LZ4-1"))
    {
        // Vendor 0x1234 becomes the limiter's key VID_1234 (see deviceNameLim), which the vendor
        // sibling at /dev/hidraw3 also matches.
        fake->addDevice(fakeDevice(rawPath, 0x1234, 0x0001, serial, QStringLiteral("Limiter Z4")));
    }
    bool discoverAndOpen()
    {
        // Discovery opens the device asynchronously, so the result is polled until the link
        // reports it open or waitUntil gives up.
        link.sucheHidGeraete();
        return waitUntil([&] { return link.limiterOpen(); });
    }
    // Timer events, each waiting for its report to land.
    void send(int events)
    {
        for (int i = 0; i < events; ++i) {
            // Counting records before the event makes the wait end only once this event's report
            // has landed; an ASSERT failure here returns from send only, not from the test.
            const auto before = fake->records().size();
            link.timLimiterTimer();
            ASSERT_TRUE(waitUntil([&] { return fake->records().size() > before; }));
        }
    }
    QList<int> sentChannels() const
    {
        QList<int> out;
        // Byte 1 of each written report is its channel number, following the report layout checked
        // in ReportBytesFollowTheSlidersAndModes.
        for (const auto& r : fake->records())
            if (r.kind == Kind::Write)
                out.append(r.bytes.at(1));
        return out;
    }

    // Declared first so the English number format is in force before the link is built and for its
    // whole life; German checks override it in a nested scope.
    ScopedFormatSettings fs{RegionalFormat::english()};
    std::shared_ptr<FakeHidBackend> fake = std::make_shared<FakeHidBackend>();
    // Exists only so plugHotPlugSet runs between fake and hid; moving these members changes what
    // the first scan sees.
    bool plugged = false;
    HidLayer hid;
    LimiterLink link;
};

class LimiterHotPlugTest : public LimiterLinkTest
{
protected:
    // A 20 ms poll lets the layer notice devices added to or removed from the fake after discovery
    // and report them as arrival or removal.
    LimiterHotPlugTest() : LimiterLinkTest(20) {}
};

// One table row: a name for failure messages, the changes to apply to a fresh link, the channel to
// build a report for and the nine bytes expected.
struct ReportCase
{
    const char* name;
    std::function<void(LimiterLink&)> setup;
    int channel;
    QByteArray expected;
};

} // namespace

TEST_F(LimiterLinkTest, ReportBytesFollowTheSlidersAndModes)
{
    // Reports read as byte 0 zero, byte 1 the channel, bytes 2-3 level, 4-5 RMS threshold, 6
    // ratio, 7-8 peak threshold, 16-bit fields little-endian. A slider s gives (1000 - s) * 10:
    // level 940 sends 600 = 0x0258, peak 880 sends 1200 = 0x04B0, and RMS 700 gives 3000 minus the
    // common 50 * 10 = 2500 = 0x09C4.
    const std::vector<ReportCase> cases = {
        {"defaults", [](LimiterLink&) {}, 1, bytes({0, 1, 0, 0, 0, 0, 0, 0, 0})},
        {"level 940 individuell", [](LimiterLink& l) { l.frame(0).setPegelSlider(0, 940); }, 1,
         bytes({0, 1, 0x58, 0x02, 0, 0, 0, 0, 0})},
        {"gemeinsam 900, channel 500",
         [](LimiterLink& l) {
             l.setPegelModus(LimiterLink::Gemeinsam);
             l.setPegelGesamt(900);
             l.frame(0).setPegelSlider(0, 500);
         },
         1, bytes({0, 1, 0xF4, 0x01, 0, 0, 0, 0, 0})},
        {"common RMS 200 lowers RMS 1500 to 0 and lifts ratio 200 to 255",
         [](LimiterLink& l) {
             // Common RMS 200 subtracts 2000 from the slider's 1500 and adds 127 to the ratio 200;
             // the results are clamped, to 0 and to 255.
             l.setRmsModus(LimiterLink::Gemeinsam);
             l.setRmsGesamt(200);
             l.frame(0).setRmsSlider(1, 850);
             l.frame(0).setRatioSlider(1, 200);
         },
         2, bytes({0, 2, 0, 0, 0, 0, 0xFF, 0, 0})},
        {"channel 4 with every field",
         [](LimiterLink& l) {
             l.setKanalzahl(4);
             l.setRmsModus(LimiterLink::Gemeinsam);
             l.setRmsGesamt(50);
             l.frame(1).setPegelSlider(1, 940);
             l.frame(1).setRmsSlider(1, 700);
             l.frame(1).setPeakSlider(1, 880);
             l.frame(1).setRatioSlider(1, 127);
         },
         4, bytes({0, 4, 0x58, 0x02, 0xC4, 0x09, 0x8E, 0xB0, 0x04})},
        {"automatic r 3.456",
         [](LimiterLink& l) {
             // Automatic level 3.456 dB is carried in hundredths, 346 = 0x015A, in place of the
             // channel slider.
             l.setPegelModus(LimiterLink::Automatisch);
             l.automatik(3.456, 0);
         },
         1, bytes({0, 1, 0x5A, 0x01, 0, 0, 0, 0, 0})},
        {"individuell RMS ignores the common slider",
         [](LimiterLink& l) {
             // In individuell mode the common value has no effect: slider 850 alone gives (1000 -
             // 850) * 10 = 1500 = 0x05DC.
             l.setRmsGesamt(200);
             l.frame(0).setRmsSlider(0, 850);
         },
         1, bytes({0, 1, 0, 0, 0xDC, 0x05, 0, 0, 0})},
    };
    for (const ReportCase& c : cases) {
        // A fresh link per row keeps one row's modes and sliders from carrying into the next;
        // report only builds the bytes and writes nothing.
        LimiterLink l(hid);
        c.setup(l);
        // Comparing hex text makes a failure print both byte sequences readably.
        EXPECT_EQ(l.report(c.channel).toHex(' '), c.expected.toHex(' ')) << c.name;
    }
}

TEST_F(LimiterLinkTest, LabelsShowTheValuesInTheLocale)
{
    // Level values are hundredths of a dB shown negative: slider 940 gives 600, which reads -6.0
    // dB.
    link.frame(0).setPegelSlider(0, 940);
    EXPECT_EQ(link.frame(0).lblPegelWert(0), "-6.0 dB");
    link.setPegelModus(LimiterLink::Gemeinsam);
    link.setPegelGesamt(900);
    link.frame(0).setPegelSlider(0, 500);
    EXPECT_EQ(link.frame(0).levelValue(0), 500);
    EXPECT_EQ(link.frame(0).lblPegelWert(0), "-5.0 dB");
    link.setPegelModus(LimiterLink::Automatisch);
    link.frame(0).setPegelSlider(0, 1000);
    // 3.456 dB is kept as 346 hundredths and shown rounded to one decimal, -3.5 dB.
    link.automatik(3.456, 0);
    EXPECT_EQ(link.frame(0).lblPegelWert(0), "-3.5 dB");

    // German format from here: comma decimals. Common RMS 200 is tenths of a dB (20,0 dB), rmsAdd
    // is 200 * 10 = 2000, and the gain-reduction offset 127 reads 1,00 dB.
    ScopedFormatSettings de(RegionalFormat::german());
    link.setRmsModus(LimiterLink::Gemeinsam);
    link.setRmsGesamt(200);
    EXPECT_EQ(link.lblRmsGesamt(), "20,0 dB");
    EXPECT_EQ(link.lblRmsGR(), "Reduktion Gain-Reduction: 1,00 dB");
    EXPECT_EQ(link.rmsAdd(), 2000);
    EXPECT_EQ(link.grAdd(), 127);
}

TEST_F(LimiterLinkTest, RatioDoubleClickSetsBothTo127)
{
    // Double-click sets both ratios of frame 2 to 127, the value the labels show as 1.0 dB of gain
    // reduction per dB over threshold.
    link.frame(2).ratioDoubleClick();
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(link.frame(2).ratioRms(i), 127);
        EXPECT_EQ(link.frame(2).lblRMSLimiterRatio(i), "1.0dB GR / dB OT");
        EXPECT_EQ(link.frame(2).ratioHint(i), "1.0 dB GainReduction pro dB über Threshold");
    }
}

TEST_F(LimiterLinkTest, SettersMoveTheSliderAndRecomputeFromIt)
{
    // Frame index 1 holds channels 3 and 4, as its labels below show.
    ZweiLimiter f(1);
    f.setPegel(0, 605); // (10000 - 605) div 10 = 939 -> 610
    EXPECT_EQ(f.levelSlider(0), 939);
    EXPECT_EQ(f.levelValue(0), 610);
    // The threshold setter goes back through the slider: 1000 - 1200 / 10 = 880.
    f.setThreshPeak(1, 1200);
    EXPECT_EQ(f.peakSlider(1), 880);
    // 300 is clamped to the byte maximum 255.
    f.setRatioRms(1, 300);
    EXPECT_EQ(f.ratioRms(1), 255);
    EXPECT_EQ(f.lblKanal(), "3+4");
    EXPECT_EQ(f.lblKanalN(1), "Kanal 4");
}

TEST_F(LimiterLinkTest, MendRmsOffsetsStayZeroInIndividuell)
{
    link.setRmsModus(LimiterLink::Gemeinsam);
    link.setRmsGesamt(120);
    EXPECT_EQ(link.rmsAdd(), 1200);
    // Leaving gemeinsam zeroes the offsets, and a common value loaded afterwards must not bring
    // them back; the common slider is then hidden.
    link.setRmsModus(LimiterLink::Individuell);
    EXPECT_EQ(link.rmsAdd(), 0);
    link.setRmsGesamt(200); // as the stored "Rms" loads after the mode
    EXPECT_EQ(link.rmsAdd(), 0);
    EXPECT_EQ(link.grAdd(), 0);
    EXPECT_FALSE(link.rmsGesamtVisible());
}

TEST_F(LimiterLinkTest, MendEnteringGemeinsamAppliesTheCommonSlider)
{
    link.setPegelModus(LimiterLink::Automatisch);
    link.automatik(3.456, 0);
    // 3.456 dB in hundredths, rounded: 346.
    EXPECT_EQ(link.frame(0).masterPegel(), 346);
    link.setPegelGesamt(900); // moved while automatic: not in force yet
    EXPECT_EQ(link.frame(0).masterPegel(), 346);
    // Entering gemeinsam applies the common slider stored while automatic: 900 maps to (1000 -
    // 900) * 10 = 1000 on every frame.
    link.setPegelModus(LimiterLink::Gemeinsam);
    EXPECT_EQ(link.frame(0).masterPegel(), 1000);
    EXPECT_EQ(link.frame(2).masterPegel(), 1000);
}

TEST_F(LimiterLinkTest, AutomaticRmsFiltersTheDifference)
{
    // Each automatik call filters the RMS difference as c / 100 + 0.99 * previous, starting from
    // 0.
    link.setRmsModus(LimiterLink::Automatisch);
    link.automatik(0, -5); // c = 30 + 100 = 130 -> 1.3
    EXPECT_FLOAT_EQ(link.rmsValueOld(), 1.3f);
    EXPECT_EQ(link.rmsGesamt(), 1);
    link.automatik(0, 1); // c = 20 -> 0.2 + 0.99 * 1.3
    EXPECT_FLOAT_EQ(link.rmsValueOld(), 0.2f + 0.99f * 1.3f);
    link.automatik(std::nan(""), std::nan("")); // not finite: nothing moves
    EXPECT_FLOAT_EQ(link.rmsValueOld(), 0.2f + 0.99f * 1.3f);
}

TEST_F(LimiterLinkTest, RoundRobinFourChannels)
{
    plugLimiter();
    ASSERT_TRUE(discoverAndOpen());
    link.setKanalzahl(4);
    // Channels run 1 to kanalzahl and wrap; the label names the last channel sent.
    send(5);
    EXPECT_EQ(sentChannels(), (QList<int>{1, 2, 3, 4, 1}));
    EXPECT_TRUE(waitUntil([&] { return link.lblLimiterSent() == "Kanal 1 versendet"; }));
}

TEST_F(LimiterLinkTest, RoundRobinTwoChannelsShowsFirstFrameOnly)
{
    plugLimiter();
    ASSERT_TRUE(discoverAndOpen());
    link.setKanalzahl(2);
    send(3);
    EXPECT_EQ(sentChannels(), (QList<int>{1, 2, 1}));
    // Each frame holds two channels, so with two channels only frame 0 is shown.
    EXPECT_TRUE(link.frameVisible(0));
    EXPECT_FALSE(link.frameVisible(1));
    EXPECT_FALSE(link.frameVisible(2));
}

TEST_F(LimiterLinkTest, FewerChannelsAtChannelFiveGoesOnWithOne)
{
    plugLimiter();
    ASSERT_TRUE(discoverAndOpen());
    link.setKanalzahl(6);
    send(5);
    // Lowering the count to two after channel 5 makes the next event wrap to 1 instead of sending
    // 6.
    link.setKanalzahl(2);
    send(1);
    EXPECT_EQ(sentChannels(), (QList<int>{1, 2, 3, 4, 5, 1}));
}

TEST_F(LimiterLinkTest, FailedWriteIsShownAndTheNextEventSendsTheNextChannel)
{
    plugLimiter();
    ASSERT_TRUE(discoverAndOpen());
    fake->setWriteFails(true);
    link.timLimiterTimer();
    // The failed write still used channel 1, so the next event sends channel 2; writes lists only
    // the report that went through.
    EXPECT_TRUE(waitUntil([&] { return link.lblLimiterSent() == "Fehler beim Senden der Limiter-Daten"; }));
    fake->setWriteFails(false);
    link.timLimiterTimer();
    EXPECT_TRUE(waitUntil([&] { return link.lblLimiterSent() == "Kanal 2 versendet"; }));
    EXPECT_EQ(fake->writes(), (QList<QByteArray>{bytes({0, 2, 0, 0, 0, 0, 0, 0, 0})}));
}

TEST_F(LimiterLinkTest, WithoutDeviceOnlyTheChannelMoves)
{
    link.sucheHidGeraete();
    // With no limiter the timer still advances the channel but writes nothing; the waits let
    // asynchronous discovery and events finish first.
    QTest::qWait(50);
    for (int i = 0; i < 3; ++i)
        link.timLimiterTimer();
    QTest::qWait(50);
    EXPECT_EQ(link.limiterSend(), 1); // 1, 2, 1
    EXPECT_TRUE(fake->records().isEmpty());
    EXPECT_EQ(link.lblLimiterSent(), "kein Limiter gefunden");
}

TEST_F(LimiterLinkTest, DiscoveryLogsEveryDeviceAndRemembersTheRelay)
{
    plugLimiter();
    fake->addDevice(fakeDevice("/dev/hidraw2", 0x04d8, 0xf00d, "R9", "Ampelux Salona 200"));
    QList<QString> relay;
    // The relay signal carries vendor, product and serial of the device with vendor 0x04d8 and
    // product 0xf00d.
    QObject::connect(&link, &LimiterLink::relayDeviceFound, [&](quint16 v, quint16 p, const QString& s) {
        relay = {QString::number(v, 16), QString::number(p, 16), s};
    });
    ASSERT_TRUE(discoverAndOpen());
    // Each device logs two lines: its name line, then its path joined to vendor and product in
    // upper-case hex.
    EXPECT_EQ(link.memQvxHid(),
              (QStringList{"Gerät gefunden: Test  |  Limiter Z4", "      /dev/hidraw1#VID_1234&PID_0001",
                           "Gerät gefunden: Test  |  Ampelux Salona 200",
                           "      /dev/hidraw2#VID_04D8&PID_F00D"}));
    EXPECT_EQ(relay, (QList<QString>{"4d8", "f00d", "R9"}));
    EXPECT_EQ(link.deviceNameLim(), "VID_1234");
    // Only the limiter is opened; the relay is reported through the signal, not opened.
    EXPECT_EQ(fake->records(), (QList<FakeHidBackend::Record>{{Kind::Open, kLimiterPath, {}}}));
}

TEST_F(LimiterLinkTest, FailedOpenGoesOnWithTheNextLimiter)
{
    plugLimiter();
    plugLimiter("/dev/hidraw5", "LZ4-2");
    // The first limiter's open fails; discovery goes on to the second device with the limiter's
    // vendor and product.
    fake->setOpenFails(kLimiterPath, true);
    ASSERT_TRUE(discoverAndOpen());
    const auto r = fake->records();
    ASSERT_EQ(r.size(), 2);
    EXPECT_EQ(r[0].rawPath, kLimiterPath);
    EXPECT_EQ(r[1], (FakeHidBackend::Record{Kind::Open, "/dev/hidraw5", {}}));
}

TEST_F(LimiterLinkTest, NoLimiterOpensWhenAllFail)
{
    plugLimiter();
    fake->setOpenFails(kLimiterPath, true);
    link.sucheHidGeraete();
    // Waiting for the failed open's record, then pausing, lets discovery finish before checking
    // that nothing opened.
    ASSERT_TRUE(waitUntil([&] { return !fake->records().isEmpty(); }));
    QTest::qWait(50);
    EXPECT_FALSE(link.limiterOpen());
    EXPECT_EQ(link.lblLimiterSent(), "kein Limiter gefunden");
}

TEST_F(LimiterHotPlugTest, RemovingAnotherDeviceKeepsTheLimiterOpen)
{
    // Vendor 0x04d8 differs from the limiter's key, so its removal is only logged and the limiter
    // keeps its single open handle.
    ASSERT_TRUE(discoverAndOpen());
    fake->removeDevice("/dev/hidraw2");
    ASSERT_TRUE(waitUntil(
        [&] { return link.memQvxHid().contains("Device removed: /dev/hidraw2#VID_04D8&PID_F00D"); }));
    EXPECT_TRUE(link.limiterOpen());
    EXPECT_EQ(fake->openCount(), 1);
}

TEST_F(LimiterHotPlugTest, RemovalClosesAndArrivalReopens)
{
    ASSERT_TRUE(discoverAndOpen());
    // One send before removal shows the channel counter carries over: the first send after
    // re-arrival is channel 2.
    send(1);
    ASSERT_TRUE(waitUntil([&] { return link.lblLimiterSent() == "Kanal 1 versendet"; }));
    fake->removeDevice(kLimiterPath);
    ASSERT_TRUE(waitUntil([&] { return !link.limiterOpen() && fake->openCount() == 0; }));
    ASSERT_TRUE(waitUntil([&] { return link.lblLimiterSent() == "kein Limiter gefunden"; }));
    plugLimiter();
    ASSERT_TRUE(waitUntil([&] { return link.limiterOpen(); }));
    send(1);
    EXPECT_EQ(sentChannels(), (QList<int>{1, 2}));
}

TEST_F(LimiterHotPlugTest, MendRemovalOfAVendorSiblingReopensTheLimiter)
{
    ASSERT_TRUE(discoverAndOpen());
    fake->removeDevice("/dev/hidraw3"); // its key VID_1234 matches the limiter's
    ASSERT_TRUE(waitUntil([&] {
        const auto r = fake->records();
        // Expected records: the first open, then the close and reopen caused by the sibling's
        // removal.
        return r.size() == 3 && r[1].kind == Kind::Close && r[2].kind == Kind::Open;
    }));
    EXPECT_TRUE(waitUntil([&] { return link.limiterOpen(); }));
}

TEST_F(LimiterLinkTest, MendEmptyKeyMatchesNothing)
{
    // Nothing open, key empty: a removal must not close or reopen anything.
    emit hid.deviceRemoved("/dev/hidraw9#VID_1234&PID_0001");
    // Gives queued handling time to run before checking that the fake saw no open or close.
    QTest::qWait(30);
    EXPECT_TRUE(fake->records().isEmpty());
    EXPECT_EQ(link.memQvxHid().last(), "Device removed: /dev/hidraw9#VID_1234&PID_0001");
}

TEST_F(LimiterLinkTest, FrameSettingsRoundTrip)
{
    QTemporaryDir dir;
    {
        // Written in an inner scope so the first SettingsFile is gone before the second reads the
        // same path.
        SettingsFile ini(dir.filePath("p.ini"));
        ZweiLimiter f(1);
        f.setPegelSlider(0, 940);
        f.setPeakSlider(1, 880);
        f.setRmsSlider(0, 700);
        f.setRatioSlider(1, 127);
        f.writeToIni(ini);
        QString error;
        ASSERT_TRUE(ini.UpdateFile(&error)) << error.toStdString();
    }
    SettingsFile ini(dir.filePath("p.ini"));
    ZweiLimiter g(1);
    g.readFromIni(ini);
    EXPECT_EQ(g.levelSlider(0), 940);
    // Derived from the stored sliders: level 940 gives 600, peak 880 gives 1200, RMS 700 gives
    // 3000.
    EXPECT_EQ(g.levelValue(0), 600);
    EXPECT_EQ(g.threshPeak(1), 1200);
    EXPECT_EQ(g.threshRms(0), 3000);
    EXPECT_EQ(g.ratioRms(1), 127);
    EXPECT_EQ(g.lblKanalN(0), "Kanal 3");
}

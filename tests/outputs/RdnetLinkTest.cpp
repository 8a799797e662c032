#include "common/FullQueue.h"
#include "NetTestSupport.h"

#include "localisation/Sprache.h"
#include "outputs/RdnetLink.h"
#include "platform/FormatSettings.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cmath>
#include <random>

using nettest::runLoop;
using nettest::TcpReceiver;
using nettest::warte;

namespace {

using Message = std::array<uint8_t, 3>;
const Message kAb20{0x00, 0xC9, 0x14};

class RdnetLinkTest : public ::testing::Test
{
protected:
    // Starts a link to the receiver and waits until it stands.
    void connectToServer(const QString& anfangspegel = QStringLiteral("0"))
    {
        QString errorMessage;
        ASSERT_TRUE(link.start(QStringLiteral("127.0.0.1"), receiver.portText(), anfangspegel, &errorMessage))
            << errorMessage.toStdString();
        ASSERT_TRUE(warte([&] { return link.link()->Verbunden() && receiver.connectionCount == 1; }));
    }

    // One cycle: the target from the reductions, then until the worker took the step (or 150 ms showed
    // that none was due).
    void takt(float reduktionA, float reduktionC = 0.0f)
    {
        const double vorher = link.levelValue();
        link.setTargetLevel(reduktionA, reduktionC);
        warte([&] { return link.levelValue() != vorher; }, 150);
    }

    // Until the receiver holds `n` messages, then a quiet spell in which no more may come.
    std::vector<Message> incoming(size_t n)
    {
        warte([&] { return receiver.messages().size() >= n; });
        runLoop(120);
        return receiver.messages();
    }

    TcpReceiver receiver;
    RdnetLink link;
};

// Initial level 0, the reduction already at 2.5 dB: twelve steps down by 0.2 dB and one by 0.1 dB, one
// per cycle, ending at -2.5 dB.
TEST_F(RdnetLinkTest, ReductionOf2_5IsReachedInThirteenStepsOfAtMost0_2dB)
{
    connectToServer();
    EXPECT_TRUE(link.link()->NoDelay());
    for (int i = 0; i < 20; ++i)
        takt(2.5f);
    const auto got = incoming(13);
    ASSERT_EQ(got.size(), 13u);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(got[i], kAb20) << "message " << i;
    EXPECT_EQ(got[12], (Message{0x00, 0xC9, 0x0A}));
    EXPECT_NEAR(link.levelValue(), -2.5, 1e-9);
    EXPECT_NEAR(link.link()->PegelSoll(), -2.5, 1e-9);
}

TEST_F(RdnetLinkTest, TestLowersBy0_33dBWithoutReduction)
{
    connectToServer();
    link.setTest(true);
    for (int i = 0; i < 5; ++i)
        takt(0.0f);
    const auto got = incoming(2);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], kAb20);
    EXPECT_EQ(got[1], (Message{0x00, 0xC9, 0x0D}));
    EXPECT_NEAR(link.levelValue(), -0.33, 1e-9);
}

// Differences below 0.005 dB are dropped; 0.006 dB is one step of 0.01 dB up.
TEST_F(RdnetLinkTest, TinyDifferencesAreDroppedAndTheSmallestStepIsOneHundredth)
{
    connectToServer();
    takt(-0.004f);
    runLoop(150);
    EXPECT_TRUE(receiver.dataRecord.isEmpty());
    EXPECT_EQ(link.levelValue(), 0.0);
    takt(-0.006f);
    const auto got = incoming(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], (Message{0x00, 0xC8, 0x01}));
}

// The channel choice: A, C or the larger reduction of both.
TEST_F(RdnetLinkTest, ChannelChoosesTheReduction)
{
    connectToServer();
    link.setKanal(1);
    takt(0.1f, 0.05f);
    link.setKanal(2);
    takt(0.02f, 0.08f); // from -0.05 to -0.08
    link.setKanal(0);
    takt(0.07f, 0.5f); // from -0.08 to -0.07
    const auto got = incoming(3);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0], (Message{0x00, 0xC9, 0x05}));
    EXPECT_EQ(got[1], (Message{0x00, 0xC9, 0x03}));
    EXPECT_EQ(got[2], (Message{0x00, 0xC8, 0x01}));
}

// Targets set much faster than the worker takes steps: what the gateway received adds up to the level
// the link believes in (no step lost, none sent twice).
TEST_F(RdnetLinkTest, RapidTargetsReceivedStepsAddUpToTheLevel)
{
    connectToServer(QStringLiteral("-3"));
    std::mt19937 rng(42);
    std::uniform_real_distribution<float> r(0.0f, 6.0f);
    for (int i = 0; i < 3000; ++i) {
        link.setTargetLevel(r(rng), 0.0f);
        if (i % 50 == 0)
            QCoreApplication::processEvents();
        QThread::usleep(200);
    }
    // Settled: no target changes, the last step through.
    runLoop(200);
    ASSERT_TRUE(warte([&] { return std::abs(receiver.total(-3.0) - link.levelValue()) < 1e-9; }, 2000))
        << receiver.total(-3.0) << " received, link at " << link.levelValue();
    EXPECT_GT(receiver.messages().size(), 5u);
    for (const auto& n : receiver.messages()) {
        EXPECT_EQ(n[0], 0x00);
        EXPECT_TRUE(n[1] == 0xC8 || n[1] == 0xC9);
        EXPECT_GE(n[2], 1);
        EXPECT_LE(n[2], 20);
    }
}

TEST_F(RdnetLinkTest, NonFiniteTargetsSendNothing)
{
    connectToServer();
    takt(std::nanf(""));
    takt(INFINITY);
    takt(-INFINITY, -INFINITY);
    runLoop(150);
    EXPECT_TRUE(receiver.dataRecord.isEmpty());
    EXPECT_EQ(link.levelValue(), 0.0);
}

// The gateway goes away: the link ends by itself, says why, and is gone; nothing keeps sending into it.
TEST_F(RdnetLinkTest, ReceiverClosingEndsTheLinkWithItsReason)
{
    QSignalSpy spy(&link, &RdnetLink::beendet);
    connectToServer();
    takt(1.0f);
    incoming(1);
    receiver.closeClients();
    ASSERT_TRUE(warte([&] { return spy.count() == 1; }));
    EXPECT_FALSE(link.aktiv());
    EXPECT_FALSE(spy.at(0).at(0).toString().isEmpty());
    // The cycle goes on against no link.
    for (int i = 0; i < 5; ++i)
        link.setTargetLevel(3.0f, 0.0f);
    EXPECT_NEAR(link.levelValue(), -0.2, 1e-9);
}

TEST_F(RdnetLinkTest, RefusedConnectionEndsTheLink)
{
    QSignalSpy spy(&link, &RdnetLink::beendet);
    // Held so that nothing can listen on it, unlike a port a closed server has just given up.
    nettest::RefusingPort refusing;
    ASSERT_NE(refusing.port(), 0);
    ASSERT_TRUE(link.start(QStringLiteral("127.0.0.1"), refusing.portText(), QString()));
    EXPECT_TRUE(link.aktiv());
    ASSERT_TRUE(warte([&] { return spy.count() == 1; }));
    EXPECT_FALSE(link.aktiv());
    EXPECT_TRUE(spy.at(0).at(0).toString().contains(QStringLiteral("refused"), Qt::CaseInsensitive))
        << spy.at(0).at(0).toString().toStdString();
}

// A gateway whose accept queue is full never completes the handshake: the time-out ends the attempt,
// and stopping during the attempt returns at once.
TEST_F(RdnetLinkTest, ConnectTimeOutEndsTheAttemptAndStopDoesNotWaitForIt)
{
    FullQueue gateway;
    QSignalSpy spy(&link, &RdnetLink::beendet);
    link.setConnectTimeoutMs(400);
    ASSERT_TRUE(link.start(QStringLiteral("127.0.0.1"), QString::number(gateway.port()), QString()));
    ASSERT_TRUE(warte([&] { return spy.count() == 1; }));
    EXPECT_TRUE(spy.at(0).at(0).toString().contains(QStringLiteral("Zeitüberschreitung")))
        << spy.at(0).at(0).toString().toStdString();

    link.setConnectTimeoutMs(60000);
    ASSERT_TRUE(link.start(QStringLiteral("127.0.0.1"), QString::number(gateway.port()), QString()));
    runLoop(100);
    QElapsedTimer t;
    t.start();
    link.stop();
    EXPECT_LT(t.elapsed(), 1000);
    EXPECT_FALSE(link.aktiv());
    runLoop(50);
    EXPECT_EQ(spy.count(), 1); // a stop asked for is no failure
}

// The worker names its reason in the language chosen when the link was made, whatever is chosen while
// it runs; the link's own refusals speak the language of the moment.
TEST_F(RdnetLinkTest, ReasonsInTheLanguageOfTheLink)
{
    struct German
    {
        ~German() { Sprache().SetSprache('D'); }
    } backToGerman;
    FullQueue gateway;
    QSignalSpy spy(&link, &RdnetLink::beendet);
    link.setConnectTimeoutMs(400);
    Sprache().SetSprache('E');
    QString refused;
    EXPECT_FALSE(link.start(QStringLiteral("127.0.0.1"), QStringLiteral("70000"), QString(), &refused));
    EXPECT_EQ(refused, "Invalid port: \"70000\"");
    ASSERT_TRUE(link.start(QStringLiteral("127.0.0.1"), QString::number(gateway.port()), QString()));
    Sprache().SetSprache('D');
    ASSERT_TRUE(warte([&] { return spy.count() == 1; }));
    EXPECT_TRUE(spy.at(0).at(0).toString().endsWith(": Time-out while connecting"))
        << spy.at(0).at(0).toString().toStdString();
}

// "-6.5" and "-6,5" give the same start whatever the regional settings; empty is 0 dB; anything else is
// refused and no link exists.
struct LevelCase
{
    const char* text;
    bool ok;
    double levelValue;
};

class RdnetAnfangspegel : public ::testing::TestWithParam<LevelCase>
{
};

TEST_P(RdnetAnfangspegel, BothSeparatorsUnderGermanAndEnglishSettings)
{
    const LevelCase f = GetParam();
    for (const RegionalFormat& fs : {RegionalFormat::german(), RegionalFormat::english()}) {
        ScopedFormatSettings scoped(fs);
        double v = 12345.0;
        EXPECT_EQ(parseRdnetLevel(QString::fromUtf8(f.text), v), f.ok) << f.text;
        if (f.ok) {
            EXPECT_DOUBLE_EQ(v, f.levelValue) << f.text;
        }

        RdnetLink link;
        QString errorMessage;
        TcpReceiver receiver;
        EXPECT_EQ(link.start(QStringLiteral("127.0.0.1"), receiver.portText(), QString::fromUtf8(f.text),
                             &errorMessage),
                  f.ok);
        EXPECT_EQ(link.aktiv(), f.ok);
        if (f.ok) {
            EXPECT_DOUBLE_EQ(link.levelValue(), f.levelValue);
        } else {
            EXPECT_TRUE(errorMessage.contains(QStringLiteral("Anfangspegel"))) << errorMessage.toStdString();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Texte, RdnetAnfangspegel,
                         ::testing::Values(LevelCase{"-6.5", true, -6.5}, LevelCase{"-6,5", true, -6.5},
                                           LevelCase{" -6,5 ", true, -6.5}, LevelCase{"", true, 0.0},
                                           LevelCase{"  ", true, 0.0}, LevelCase{"3", true, 3.0},
                                           LevelCase{"abc", false, 0}, LevelCase{"-6,5 dB", false, 0},
                                           LevelCase{"1,000.5", false, 0}, LevelCase{"1e999", false, 0},
                                           LevelCase{"nan", false, 0}));

TEST(RdnetPort, UnreadablePortIsRefusedAndNoLinkExists)
{
    for (const char* text : {"", "x", "0", "65536", "-1", "15000x"}) {
        RdnetLink link;
        QString errorMessage;
        EXPECT_FALSE(link.start(QStringLiteral("127.0.0.1"), QString::fromLatin1(text), QString(), &errorMessage))
            << text;
        EXPECT_FALSE(link.aktiv());
        EXPECT_TRUE(errorMessage.contains(QStringLiteral("Port"))) << text;
        link.stop(); // nothing to stop
    }
}

struct MessageCase
{
    double diff;
    Message erwartet;
};

class RdnetMessageTable : public ::testing::TestWithParam<MessageCase>
{
};

TEST_P(RdnetMessageTable, StepInHundredthsRoundedHalfToEven)
{
    EXPECT_EQ(rdnetMessage(GetParam().diff), GetParam().erwartet) << GetParam().diff;
}

INSTANTIATE_TEST_SUITE_P(
    Steps, RdnetMessageTable,
    ::testing::Values(MessageCase{0.2, {0, 0xC8, 20}}, MessageCase{-0.2, {0, 0xC9, 20}},
                      MessageCase{0.7, {0, 0xC8, 20}}, MessageCase{-9.0, {0, 0xC9, 20}},
                      MessageCase{0.004, {0, 0, 0}}, MessageCase{-0.004, {0, 0, 0}},
                      MessageCase{0.006, {0, 0xC8, 1}}, MessageCase{-0.0051, {0, 0xC9, 1}},
                      MessageCase{0.0049, {0, 0, 0}}, MessageCase{-0.13, {0, 0xC9, 13}},
                      MessageCase{0.0, {0, 0, 0}}, MessageCase{std::nan(""), {0, 0, 0}}));

} // namespace

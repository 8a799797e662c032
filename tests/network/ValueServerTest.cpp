/*
 * Runs ValueServer end to end over loopback sockets. SetUp fills a ValueDocuments set and a random
 * day record and hands them to the server as sources. It activates the Mom and Tag channels on
 * system-chosen ports and gathers every Protokoll line into log. Mom tests call SendValues, one
 * rotation cycle per call, and split what a raw client receives with momMessages. Tag tests write
 * "#k\r\n" requests and expect a 974-byte reply: the 970-byte half-hour record followed by its
 * byte sum as a little-endian qint32.
 */
#include "NetworkTestSupport.h"

#include "core/ValueDocuments.h"
#include "localisation/Sprache.h"
#include "network/ValueServer.h"

#include <QSemaphore>
#include <QThread>
#include <gtest/gtest.h>

using namespace nettest;

namespace {

class ValueServerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        docs.FIniMom.WriteString("Allgemein", "Messung", "J");
        docs.FIniMom.WriteString("Kanal 0", "LS", "93,4000015258789");
        docs.FIniDosis.WriteString("Allgemein", "Zeit", "21:15:03");
        docs.FIniInfo.WriteString("Allgemein", "Hardware", "KX6");
        docs.FIniKaliKori.WriteString("Kanal 0", "Kalibriert", "J");
        // The protocol document is a plain string rather than an ini document, so its umlaut
        // reaches the framing unchanged.
        pro = QStringLiteral("[Allgemein]\r\nOrt=K\u00f6ln\r\n\r\n");
        // A fixed seed makes the record's bytes the same on every run.
        valueSet = randomDay(7);

        // Each source reads its document when the rotation asks for it, so writes made inside a
        // test show up at the next due cycle.
        server.setSources(MomSources{[this]() { return docs.FIniMom.GetAsString(); },
                                      [this]() { return docs.FIniDosis.GetAsString(); },
                                      [this]() { return docs.FIniInfo.GetAsString(); },
                                      [this]() { return docs.FIniKaliKori.GetAsString(); },
                                      [this]() { return pro; }});
        server.SetTageswerte(valueSet.get());
        QObject::connect(&server, &ValueServer::Protokoll, [this](const QString& t) { log << t; });
        QString err;
        // Port 0 lets the system choose a port, and Port() then reports that port. The third
        // argument is the port text for the log, which is why the activation line reads "Port 0".
        ASSERT_TRUE(server.activateChannel(ServerChannel::Mom, 0, QStringLiteral("0"), &err)) << err.toStdString();
        ASSERT_TRUE(server.activateChannel(ServerChannel::Tag, 0, QStringLiteral("0"), &err)) << err.toStdString();
        momPort = server.Port(ServerChannel::Mom);
        tagPort = server.Port(ServerChannel::Tag);
        ASSERT_NE(momPort, 0);
        ASSERT_NE(tagPort, 0);
    }

    // A client-side connected state does not yet mean the server has registered the socket.
    // Waiting for the server's count to rise keeps a following SendValues from going out before
    // this viewer is on the list.
    bool connectMom(RawClient& c)
    {
        const int before = server.ConnectionCount(ServerChannel::Mom);
        return c.connectTo(momPort) &&
               waitUntil([&]() { return server.ConnectionCount(ServerChannel::Mom) == before + 1; });
    }

    // Matches by prefix because the logged texts carry the peer address or details behind the
    // text.
    bool logHas(const QString& start) const
    {
        for (const QString& l : log)
            if (l.startsWith(start))
                return true;
        return false;
    }

    ValueDocuments docs;
    QString pro;
    std::unique_ptr<TMwTag> valueSet;
    ValueServer server;
    QStringList log;
    quint16 momPort = 0;
    quint16 tagPort = 0;
};

// Bytes are added as unsigned, so 0xFF counts 255 rather than -1; for example, 0xFF followed by
// 0x01 sums to 256.
qint32 byteSum(const QByteArray& b, int n)
{
    qint32 sum = 0;
    for (int i = 0; i < n; ++i)
        sum += static_cast<unsigned char>(b[i]);
    return sum;
}

// Least significant byte first: 01 02 00 00 gives 0x0201 = 513.
qint32 le32(const QByteArray& b, int off)
{
    return qint32(quint32(uint8_t(b[off])) | quint32(uint8_t(b[off + 1])) << 8 |
                  quint32(uint8_t(b[off + 2])) << 16 | quint32(uint8_t(b[off + 3])) << 24);
}

} // namespace

TEST_F(ValueServerTest, ActivationIsLoggedWithChannelAndPortText)
{
    EXPECT_TRUE(log.contains(QStringLiteral("Server Mom aktiviert auf Port 0")));
    EXPECT_TRUE(log.contains(QStringLiteral("Server Tag aktiviert auf Port 0")));
    EXPECT_TRUE(server.IsActive(ServerChannel::Mom));
    EXPECT_TRUE(server.IsActive(ServerChannel::Tag));
}

TEST_F(ValueServerTest, APortInUseFailsWithAnErrorText)
{
    ValueServer second;
    QString err;
    // A second server on the port the fixture already holds must fail, report why, and leave its
    // channel inactive.
    EXPECT_FALSE(second.activateChannel(ServerChannel::Mom, momPort, QString::number(momPort), &err));
    EXPECT_FALSE(err.isEmpty());
    EXPECT_FALSE(second.IsActive(ServerChannel::Mom));
}

TEST_F(ValueServerTest, OneSecondOfCyclesGivesFiveMomTwoDosAndOneEachOfTheOthers)
{
    RawClient c;
    ASSERT_TRUE(connectMom(c));
    for (int i = 0; i < 10; ++i)
        server.SendValues();
    ASSERT_TRUE(waitUntil([&]() { return momMessages(c.received).size() == 10; }));
    const QList<QByteArray> m = momMessages(c.received);
    EXPECT_EQ(countKind(m, "MOM"), 5);
    EXPECT_EQ(countKind(m, "DOS"), 2);
    EXPECT_EQ(countKind(m, "INF"), 1);
    EXPECT_EQ(countKind(m, "KAL"), 1);
    EXPECT_EQ(countKind(m, "PRO"), 1);
    // The kind letters are glued to the first header line, and the stream is exactly the frames.
    EXPECT_EQ(m[0], "MOM" + docs.FIniMom.GetAsString().toLatin1());
    EXPECT_TRUE(c.received.startsWith("MOM[Allgemein]\r\nMessung=J\r\n"));
    EXPECT_TRUE(c.received.endsWith("MOM_END\r\n\n\n"));

    // The next second brings MOM and DOS again, but nothing unchanged of the others.
    c.received.clear();
    for (int i = 0; i < 10; ++i)
        server.SendValues();
    // Cycles 11 to 20 repeat MOM five times and DOS twice, while the unchanged INF, KAL and PRO
    // frame to nothing, leaving 7 messages.
    ASSERT_TRUE(waitUntil([&]() { return momMessages(c.received).size() == 7; }));
    // Gives any unexpected eighth frame time to arrive before the count is checked.
    QTest::qWait(100);
    const QList<QByteArray> m2 = momMessages(c.received);
    EXPECT_EQ(m2.size(), 7);
    EXPECT_EQ(countKind(m2, "MOM"), 5);
    EXPECT_EQ(countKind(m2, "DOS"), 2);
}

TEST_F(ValueServerTest, AnUnchangedInfoArrivesAgainWithin34Cycles)
{
    RawClient c;
    ASSERT_TRUE(connectMom(c));
    for (int i = 0; i < 34; ++i)
        server.SendValues();
    // INF goes out at cycle 10 and again in full at cycle 30, after the remembered texts are
    // forgotten at 24.
    ASSERT_TRUE(waitUntil([&]() { return countKind(momMessages(c.received), "INF") == 2; }));
    const QList<QByteArray> m = momMessages(c.received);
    QList<QByteArray> infos;
    for (const QByteArray& x : m)
        if (x.startsWith("INF"))
            infos << x;
    ASSERT_EQ(infos.size(), 2);
    // Both INF messages carry the same text because the document was never changed.
    EXPECT_EQ(infos[0], infos[1]);
}

TEST_F(ValueServerTest, AnUmlautArrivesAsAQuestionMark)
{
    RawClient c;
    ASSERT_TRUE(connectMom(c));
    for (int i = 0; i < 10; ++i)
        server.SendValues();
    // Cycle 8 is the PRO turn, so ten cycles are enough.
    ASSERT_TRUE(waitUntil([&]() { return countKind(momMessages(c.received), "PRO") == 1; }));
    EXPECT_TRUE(c.received.contains("PRO[Allgemein]\r\nOrt=K?ln\r\n\r\nMOM_END\r\n\n\n"));
}

TEST_F(ValueServerTest, InvalidTagRequestsGetNoReplyWhileMinusThreeDoes)
{
    RawClient c;
    ASSERT_TRUE(c.connectTo(tagPort));
    // Only "#-3" is valid here: "#48" and "#-4" are out of range, "17" lacks the '#', "#ab" is no
    // number, and "#" and the empty line carry none.
    c.socket.write("#48\r\n#-4\r\n17\r\n#ab\r\n#\r\n\r\n#-3\r\n");
    ASSERT_TRUE(waitUntil([&]() { return c.received.size() >= 974; }));
    QTest::qWait(200); // a reply to any of the invalid requests would have arrived before this one
    ASSERT_EQ(c.received.size(), 974);
    // The first bytes come from the record's Index text, which randomDay leaves alone because it
    // fills only from byte 8 on.
    EXPECT_EQ(c.received.left(6), QByteArray("\x05\r\n#-3", 6));
    EXPECT_EQ(c.received.left(970), halfHourBytes(*valueSet, -3));
    // The last four bytes must equal the sum of the 970 record bytes before them.
    EXPECT_EQ(le32(c.received, 970), byteSum(c.received, 970));
    EXPECT_EQ(c.socket.state(), QAbstractSocket::ConnectedState);
}

TEST_F(ValueServerTest, EveryReplyCarriesItsRecordAndTheByteSum)
{
    RawClient c;
    ASSERT_TRUE(c.connectTo(tagPort));
    for (int k : {47, 0, 17, -1}) {
        // Clearing before each request lets each reply be measured on its own.
        c.received.clear();
        c.socket.write("#" + QByteArray::number(k) + "\r\n");
        ASSERT_TRUE(waitUntil([&]() { return c.received.size() >= 974; })) << k;
        EXPECT_EQ(c.received.size(), 974);
        EXPECT_EQ(c.received.left(970), halfHourBytes(*valueSet, k)) << k;
        EXPECT_EQ(le32(c.received, 970), byteSum(c.received, 970)) << k;
    }
}

TEST_F(ValueServerTest, AnOverlongRequestLineIsDiscardedAndTheConnectionServesOn)
{
    RawClient c;
    ASSERT_TRUE(c.connectTo(tagPort));
    // A 100000-byte line with no line break; the "\n" that follows ends it, and the line is
    // dropped unanswered.
    c.socket.write(QByteArray(100000, '7'));
    c.socket.write("\n#5\r\n");
    ASSERT_TRUE(waitUntil([&]() { return c.received.size() >= 974; }));
    QTest::qWait(100);
    // Exactly one reply, the one for "#5", shows that the connection kept serving after the
    // discarded line.
    EXPECT_EQ(c.received.size(), 974);
    EXPECT_EQ(c.received.left(970), halfHourBytes(*valueSet, 5));
}

TEST_F(ValueServerTest, ConnectionEventsAreLogged)
{
    {
        RawClient mom;
        ASSERT_TRUE(connectMom(mom));
        RawClient tag;
        ASSERT_TRUE(tag.connectTo(tagPort));
        ASSERT_TRUE(waitUntil([&]() {
            return log.contains(GetText(1203) + "127.0.0.1") && log.contains(GetText(1205) + "127.0.0.1");
        }));
    }
    ASSERT_TRUE(waitUntil([&]() { return log.contains(GetText(1204) + "127.0.0.1"); }));
    // A peer that closes normally is not an error.
    QTest::qWait(50);
    // Texts 1206 and 1207 must not appear for an orderly close; the stalled-viewer test shows 1206
    // being logged when a viewer is dropped.
    EXPECT_FALSE(logHas(GetText(1206)));
    EXPECT_FALSE(logHas(GetText(1207)));
}

TEST_F(ValueServerTest, DeactivationClosesConnectionsAndStopsCounting)
{
    RawClient c;
    ASSERT_TRUE(connectMom(c));
    server.SendValues();
    const qint32 counter = server.Zaehler();
    server.deactivateChannels();
    // Deactivation logs text 1202 as its last line.
    EXPECT_EQ(log.last(), GetText(1202));
    EXPECT_FALSE(server.IsActive(ServerChannel::Mom));
    EXPECT_TRUE(waitUntil([&]() { return c.socket.state() == QAbstractSocket::UnconnectedState; }));
    // While no channel is active, SendValues does not advance the counter.
    server.SendValues();
    EXPECT_EQ(server.Zaehler(), counter);
    // Counting resumes where it stopped after the next activation.
    QString err;
    ASSERT_TRUE(server.activateChannel(ServerChannel::Mom, 0, QStringLiteral("0"), &err));
    server.SendValues();
    EXPECT_EQ(server.Zaehler(), counter + 1);
}

TEST_F(ValueServerTest, SendValuesOnlyQueuesAndNeverWaitsForTheServerThread)
{
    RawClient c;
    ASSERT_TRUE(connectMom(c));
    // Hold the server thread; SendValues must still return, and the frames go out once it runs again.
    QSemaphore held;
    QSemaphore release;
    // An object without a parent, moved to the server thread so that a queued call on it runs
    // there.
    auto* blocker = new QObject;
    blocker->moveToThread(server.ServerThread());
    // The queued lambda signals that it holds the server thread, then blocks until the test
    // releases it.
    QMetaObject::invokeMethod(
        blocker,
        [&]() {
            held.release();
            release.acquire();
        },
        Qt::QueuedConnection);
    ASSERT_TRUE(held.tryAcquire(1, 5000));
    // These calls must return even though the server thread is held.
    for (int i = 0; i < 100; ++i)
        server.SendValues();
    QTest::qWait(50);
    EXPECT_TRUE(c.received.isEmpty());
    release.release();
    // The counter starts at 0, so 100 cycles contain 50 odd, MOM cycles, and all of them arrive
    // once the thread runs again.
    ASSERT_TRUE(waitUntil([&]() { return countKind(momMessages(c.received), "MOM") == 50; }));
    // The blocking queued call deletes the object on the thread it lives on and waits until it is
    // gone.
    QMetaObject::invokeMethod(
        blocker, [blocker]() { delete blocker; }, Qt::BlockingQueuedConnection);
}

TEST_F(ValueServerTest, AStalledViewerIsDroppedAndTheOthersReceiveEveryMessage)
{
    // A viewer with more than 64 KiB still unsent is dropped, a limit that one large message alone
    // exceeds.
    server.SetMaxUnsentBytes(64 * 1024);
    // A large momentary document: about 120 KB per message.
    for (int i = 0; i < 4000; ++i)
        docs.FIniMom.WriteString("Kanal 0", QStringLiteral("Wert%1").arg(i),
                                 QStringLiteral("123456789012345678"));

    // The stalled viewer connects first, so it comes first in the connection list.
    QTcpSocket stalled;
    // A small read buffer combined with never reading makes the server's unsent bytes for this
    // viewer pile up quickly.
    stalled.setReadBufferSize(4096);
    stalled.connectToHost(QStringLiteral("127.0.0.1"), momPort);
    ASSERT_TRUE(waitUntil([&]() { return stalled.state() == QAbstractSocket::ConnectedState; }));
    // The system receive buffer can only be set on an open socket, hence after the connection is
    // made.
    stalled.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 4096);
    ASSERT_TRUE(waitUntil([&]() { return server.ConnectionCount(ServerChannel::Mom) == 1; }));
    RawClient healthy;
    ASSERT_TRUE(connectMom(healthy));

    int cycles = 0;
    // The loop is capped at 2000 cycles so that a viewer that is never dropped fails the test
    // instead of hanging it.
    while (!logHas(GetText(1206)) && cycles < 2000) {
        server.SendValues();
        ++cycles;
        QTest::qWait(2);
    }
    ASSERT_TRUE(logHas(GetText(1206))) << "the stalled viewer was never dropped";
    for (int i = 0; i < 20; ++i) {
        server.SendValues();
        QTest::qWait(2);
    }
    cycles += 20;
    // MOM goes out on the odd cycles, counting from 1, so cycles 1..c hold (c + 1) / 2 of them;
    // for example, c = 5 gives 3.
    const int expectedMom = (cycles + 1) / 2;
    // The long bound allows for every large message still to reach the healthy viewer.
    ASSERT_TRUE(
        waitUntil([&]() { return countKind(momMessages(healthy.received), "MOM") == expectedMom; }, 20000))
        << countKind(momMessages(healthy.received), "MOM") << " of " << expectedMom
        << " log: " << log.join(" / ").toStdString();
    EXPECT_EQ(server.ConnectionCount(ServerChannel::Mom), 1);
    EXPECT_EQ(healthy.socket.state(), QAbstractSocket::ConnectedState);
    EXPECT_TRUE(log.contains(GetText(1204) + "127.0.0.1"));
}

/*
 * Tests the two viewer clients, TMomSocketThread and TTwSocketThread, against a loopback server
 * that the test feeds by hand. Each test creates a client with Create on the fake's port. It waits
 * until the client reports IsConnected and the fake has accepted the peer, then writes bytes and
 * waits for the handler calls. The Mom tests check how text is cut into messages at a "MOM_END"
 * line. The Tw tests check that each Anfordern sends one request line and that 974-byte records
 * are delivered only while a request is outstanding.
 */
#include "NetworkTestSupport.h"

#include "network/ViewerClients.h"

#include <QTcpServer>
#include <gtest/gtest.h>

using namespace nettest;

namespace {

// A one-connection server the test writes to by hand.
struct FakeServer
{
    // Listening on port 0 lets the system pick a free port, which listen() then returns for the
    // client to use.
    QTcpServer server;
    // Stays null until the client connects; only the most recent accepted connection is kept.
    QTcpSocket* peer = nullptr;
    // Everything the client sends accumulates here, so request lines can be compared byte for
    // byte.
    QByteArray received;

    quint16 listen()
    {
        server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server, &QTcpServer::newConnection, [this]() {
            peer = server.nextPendingConnection();
            QObject::connect(peer, &QTcpSocket::readyRead, [this]() { received += peer->readAll(); });
        });
        return server.serverPort();
    }
    bool waitPeer()
    {
        return waitUntil([this]() { return peer != nullptr; });
    }
};

// True once the client reports IsConnected within waitUntil's wait.
bool verbunden(const ViewerClient& client)
{
    return waitUntil([&]() { return client.IsConnected(); });
}

} // namespace

// The handler gets the tag prefix, the document and the marker line with its CRLF, but neither the
// blank lines sent before the message nor the extra line feeds after the marker.
TEST(MomSocketThread, LeadingEmptyLinesAreDroppedAndEmptyLinesInsideAreKept)
{
    FakeServer fake;
    const quint16 port = fake.listen();
    QStringList texts;
    QString err;
    std::unique_ptr<TMomSocketThread> t(TMomSocketThread::Create(
        QStringLiteral("127.0.0.1"), port, [&](const QString& text) { texts << text; }));
    ASSERT_TRUE(verbunden(*t));
    ASSERT_TRUE(fake.waitPeer());

    const QByteArray doc = "[Allgemein]\r\nMessung=J\r\n\r\n[Kanal 0]\r\nLS=93,4\r\n\r\n";
    // Three lines that are empty or hold only blanks, sent before any message; none of them yields
    // a handler call.
    fake.peer->write("\r\n\n  \n");
    fake.peer->write("MOM" + doc + "MOM_END\r\n\n\n");
    fake.peer->write("DOS" + doc + "MOM_END\r\n\n\n");
    ASSERT_TRUE(waitUntil([&]() { return texts.size() == 2; }));
    // The "\r\n\r\n" pairs inside doc survive into the expected text, while the two "\n" after
    // "MOM_END\r\n" do not.
    const QString expected = QString::fromLatin1(doc) + QStringLiteral("MOM_END\r\n");
    EXPECT_EQ(texts[0], QStringLiteral("MOM") + expected);
    EXPECT_EQ(texts[1], QStringLiteral("DOS") + expected);
    EXPECT_EQ(t->GetText(), texts[1]);
}

// A value that contains or ends with "MOM_END" does not end the message; only a line that is just
// the marker does.
TEST(MomSocketThread, OnlyALineThatIsTheMarkerEndsAMessage)
{
    FakeServer fake;
    const quint16 port = fake.listen();
    QStringList texts;
    std::unique_ptr<TMomSocketThread> t(TMomSocketThread::Create(
        QStringLiteral("127.0.0.1"), port, [&](const QString& text) { texts << text; }));
    ASSERT_TRUE(verbunden(*t));
    ASSERT_TRUE(fake.waitPeer());

    // The event's name holds the word, another value ends with it: both stay inside the message.
    const QByteArray pro = "PRO[Allgemein]\r\nVeranstaltung=Release-Party MOM_END Tour\r\nOrt=Halle MOM_END\r\n"
                           "\r\n[Bemerkungen]\r\nCount=1\r\nZeile_1=ruhig\r\n\r\n";
    fake.peer->write(pro + "MOM_END\r\n\n\n");
    // The marker surrounded by blanks still ends the message; only the start of the text is
    // checked, so whether the blanks are kept is not pinned down.
    fake.peer->write("MOM[Allgemein]\r\nMessung=J\r\n\r\n  MOM_END \r\n\n\n"); // blanks around the marker
    ASSERT_TRUE(waitUntil([&]() { return texts.size() == 2; }));
    EXPECT_EQ(texts[0], QString::fromLatin1(pro) + QStringLiteral("MOM_END\r\n"));
    EXPECT_TRUE(texts[1].startsWith(QStringLiteral("MOM[Allgemein]\r\nMessung=J\r\n")));
}

// Sent one byte per write with 1 ms between writes, the message still reaches the handler exactly
// once.
TEST(MomSocketThread, AMessageArrivingByteByByteIsAssembledOnce)
{
    FakeServer fake;
    const quint16 port = fake.listen();
    QStringList texts;
    QString err;
    std::unique_ptr<TMomSocketThread> t(TMomSocketThread::Create(
        QStringLiteral("127.0.0.1"), port, [&](const QString& text) { texts << text; }));
    ASSERT_TRUE(verbunden(*t));
    ASSERT_TRUE(fake.waitPeer());
    // The byte above 127 comes back through fromLatin1, so each received byte is one character.
    const QByteArray msg = "INF[Allgemein]\r\nOrt=K\xe4ln\r\n\r\nMOM_END\r\n\n\n";
    for (char c : msg) {
        fake.peer->write(&c, 1);
        fake.peer->flush();
        QTest::qWait(1);
    }
    ASSERT_TRUE(waitUntil([&]() { return texts.size() == 1; }));
    EXPECT_EQ(texts[0], QString::fromLatin1("INF[Allgemein]\r\nOrt=K\xe4ln\r\n\r\nMOM_END\r\n"));
}

// A line longer than MaxLineBytes is dropped and receiving picks up again at the next line; the
// wait is raised to 10 s for the large write.
TEST(MomSocketThread, AnOverlongLineIsDiscardedAndLaterMessagesArrive)
{
    FakeServer fake;
    const quint16 port = fake.listen();
    QStringList texts;
    QString err;
    std::unique_ptr<TMomSocketThread> t(TMomSocketThread::Create(
        QStringLiteral("127.0.0.1"), port, [&](const QString& text) { texts << text; }));
    ASSERT_TRUE(verbunden(*t));
    ASSERT_TRUE(fake.waitPeer());
    // MaxLineBytes + 10 bytes with no line end; the "\r\n" at the start of the next write closes
    // this overlong line.
    fake.peer->write(QByteArray(TMomSocketThread::MaxLineBytes + 10, 'x'));
    fake.peer->write("\r\nMOM[Allgemein]\r\nA=1\r\n\r\nMOM_END\r\n\n\n");
    ASSERT_TRUE(waitUntil([&]() { return !texts.isEmpty(); }, 10000));
    EXPECT_EQ(texts.last(), QStringLiteral("MOM[Allgemein]\r\nA=1\r\n\r\nMOM_END\r\n"));
}

// After Terminate, the fake sees its connection leave ConnectedState, and a message sent meanwhile
// never reaches the handler; the extra 50 ms gives any late delivery time to show.
TEST(MomSocketThread, NoHandlerRunsAfterTerminate)
{
    FakeServer fake;
    const quint16 port = fake.listen();
    int calls = 0;
    QString err;
    std::unique_ptr<TMomSocketThread> t(TMomSocketThread::Create(
        QStringLiteral("127.0.0.1"), port, [&](const QString&) { ++calls; }));
    ASSERT_TRUE(verbunden(*t));
    ASSERT_TRUE(fake.waitPeer());
    t->Terminate();
    fake.peer->write("MOM[A]\r\nB=1\r\n\r\nMOM_END\r\n\n\n");
    EXPECT_TRUE(waitUntil([&]() { return fake.peer->state() != QAbstractSocket::ConnectedState; }));
    QTest::qWait(50);
    EXPECT_EQ(calls, 0);
}

// The handler throws on every call, yet both messages are delivered, so an exception does not end
// receiving.
TEST(MomSocketThread, AHandlerThatThrowsDoesNotStopTheReceiving)
{
    FakeServer fake;
    const quint16 port = fake.listen();
    int calls = 0;
    QString err;
    std::unique_ptr<TMomSocketThread> t(TMomSocketThread::Create(
        QStringLiteral("127.0.0.1"), port,
        [&](const QString&) {
            ++calls;
            throw std::runtime_error("handler failed");
        }));
    ASSERT_TRUE(verbunden(*t));
    ASSERT_TRUE(fake.waitPeer());
    // Both messages arrive in one write and are separated at their own marker lines.
    fake.peer->write("MOM[A]\r\nB=1\r\n\r\nMOM_END\r\n\n\nDOS[A]\r\nB=1\r\n\r\nMOM_END\r\n\n\n");
    EXPECT_TRUE(waitUntil([&]() { return calls == 2; }));
}

TEST(ViewerConnect, ARefusedConnectionReportsAnErrorText)
{
    // The listener is destroyed at the end of the inner scope, so nothing listens on this port and
    // each connect is refused.
    quint16 port = 0;
    {
        QTcpServer s;
        ASSERT_TRUE(s.listen(QHostAddress::LocalHost, 0));
        port = s.serverPort();
    }
    QString err;
    std::unique_ptr<TMomSocketThread> mom(TMomSocketThread::Create(QStringLiteral("127.0.0.1"), port, {}, 3000));
    // connectFailed carries a non-empty text; an empty err means no report has come yet.
    QObject::connect(mom.get(), &ViewerClient::connectFailed, [&](const QString& e) { err = e; });
    ASSERT_TRUE(waitUntil([&]() { return !err.isEmpty(); }));
    EXPECT_FALSE(mom->IsConnected());
    err.clear();
    std::unique_ptr<TTwSocketThread> tw(TTwSocketThread::Create(QStringLiteral("127.0.0.1"), port, {}, {}, 3000));
    QObject::connect(tw.get(), &ViewerClient::connectFailed, [&](const QString& e) { err = e; });
    ASSERT_TRUE(waitUntil([&]() { return !err.isEmpty(); }));
    EXPECT_FALSE(tw->IsConnected());
    // A request on a client that never connected returns false.
    EXPECT_FALSE(tw->Anfordern(1, &err));
}

// Each Anfordern writes "#", the number and "\r\n", with negative numbers written as they are (-3
// gives "#-3\r\n"); two requests and 1948 bytes yield two records and leave pendingRequests at 0.
TEST(TwSocketThread, SendsTheRequestAndDeliversExactly974Bytes)
{
    FakeServer fake;
    const quint16 port = fake.listen();
    QList<QByteArray> records;
    QStringList logs;
    QString err;
    std::unique_ptr<TTwSocketThread> t(TTwSocketThread::Create(
        QStringLiteral("127.0.0.1"), port, [&](const QByteArray& d) { records << d; },
        [&](const QString& s) { logs << s; }));
    ASSERT_TRUE(verbunden(*t));
    ASSERT_TRUE(fake.waitPeer());

    ASSERT_TRUE(t->Anfordern(17, &err));
    // An exact comparison, so a request must not add any byte beyond its line.
    ASSERT_TRUE(waitUntil([&]() { return fake.received == "#17\r\n"; }));
    ASSERT_TRUE(t->Anfordern(-3, &err));
    ASSERT_TRUE(waitUntil([&]() { return fake.received == "#17\r\n#-3\r\n"; }));
    // Two records arrive in pieces; each is delivered once it is complete.
    QByteArray a(974, 'a');
    QByteArray b(974, 'b');
    // 500 of 974 bytes: after 30 ms nothing is delivered, because a partial record is held back.
    fake.peer->write(a.left(500));
    QTest::qWait(30);
    EXPECT_TRUE(records.isEmpty());
    // The remaining 474 bytes of a plus all of b in one write are split at the 974-byte boundary
    // into two records.
    fake.peer->write(a.mid(500) + b);
    ASSERT_TRUE(waitUntil([&]() { return records.size() == 2; }));
    EXPECT_EQ(records[0], a);
    EXPECT_EQ(records[1], b);
    // GetDaten returns the most recently delivered record.
    EXPECT_EQ(t->GetDaten(), b);
    EXPECT_EQ(t->pendingRequests(), 0);
    EXPECT_TRUE(logs.isEmpty());
}

// 974 bytes sent before any request are not delivered; once a request is made, they become a
// record.
TEST(TwSocketThread, NothingIsReadWhileNoRequestIsOutstanding)
{
    FakeServer fake;
    const quint16 port = fake.listen();
    QList<QByteArray> records;
    QString err;
    std::unique_ptr<TTwSocketThread> t(TTwSocketThread::Create(
        QStringLiteral("127.0.0.1"), port, [&](const QByteArray& d) { records << d; }, {}));
    ASSERT_TRUE(verbunden(*t));
    ASSERT_TRUE(fake.waitPeer());
    fake.peer->write(QByteArray(974, 'x'));
    QTest::qWait(50);
    EXPECT_TRUE(records.isEmpty());
    ASSERT_TRUE(t->Anfordern(1, &err));
    ASSERT_TRUE(waitUntil([&]() { return records.size() == 1; }));
}

// The server closes after 300 of 974 bytes: a log text is reported, no partial record is
// delivered, the client drops to not connected and later requests fail with an error text.
TEST(TwSocketThread, ABrokenConnectionLogsTheReadErrorAndFailsLaterRequests)
{
    FakeServer fake;
    const quint16 port = fake.listen();
    QList<QByteArray> records;
    QStringList logs;
    QString err;
    std::unique_ptr<TTwSocketThread> t(TTwSocketThread::Create(
        QStringLiteral("127.0.0.1"), port, [&](const QByteArray& d) { records << d; },
        [&](const QString& s) { logs << s; }));
    ASSERT_TRUE(verbunden(*t));
    ASSERT_TRUE(fake.waitPeer());
    ASSERT_TRUE(t->Anfordern(3, &err));
    fake.peer->write(QByteArray(300, 'x')); // part of a record, then the server goes away
    fake.peer->flush();
    QTest::qWait(20);
    fake.peer->close();
    ASSERT_TRUE(waitUntil([&]() { return !logs.isEmpty(); }));
    EXPECT_TRUE(records.isEmpty());
    ASSERT_TRUE(waitUntil([&]() { return !t->IsConnected(); }));
    // Cleared so that the non-empty check below proves this call wrote the error.
    err.clear();
    EXPECT_FALSE(t->Anfordern(4, &err));
    EXPECT_FALSE(err.isEmpty());
}

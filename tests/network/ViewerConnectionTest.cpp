// The viewer's link: connecting never blocks, a lost or silent Mom link is noticed, shown as stale and
// connected again, the Tag channel's failures are counted in a row, and a Mom message is bounded.

#include "NetworkTestSupport.h"

#include "localisation/Sprache.h"
#include "network/ViewerClients.h"
#include "network/ViewerConnection.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTimer>
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

using namespace nettest;

namespace {

// A loopback listener whose accept queue is full: a further connect gets no answer at all (its SYN is
// dropped), like a host that does not answer - without any traffic leaving the machine.
class FullListener
{
public:
    FullListener()
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof(a);
        if (m_listen < 0 || ::bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0 ||
            ::listen(m_listen, 0) != 0 || ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            return;
        m_port = ntohs(a.sin_port);
        // Fill the queue until a connect hangs; that one stays pending too.
        for (int i = 0; i < 16; ++i) {
            const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
            ::fcntl(fd, F_SETFL, O_NONBLOCK);
            ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a));
            m_fillers.push_back(fd);
            pollfd p{fd, POLLOUT, 0};
            if (::poll(&p, 1, 300) == 0) {
                m_full = true;
                return;
            }
        }
    }
    ~FullListener()
    {
        for (int fd : m_fillers)
            ::close(fd);
        if (m_listen >= 0)
            ::close(m_listen);
    }
    bool full() const { return m_full; }
    quint16 port() const { return m_port; }

private:
    int m_listen = -1;
    quint16 m_port = 0;
    bool m_full = false;
    std::vector<int> m_fillers;
};

// Both channels of a hand-driven server; Tag answers every request from `day`.
struct FakeServer
{
    QTcpServer mom;
    QTcpServer tag;
    quint16 momPort = 0;
    quint16 tagPort = 0;
    QTcpSocket* momPeer = nullptr;
    QTcpSocket* tagPeer = nullptr;
    int requestsMade = 0;
    std::unique_ptr<TMwTag> day = randomDay(9);

    bool start(quint16 pm = 0, quint16 pt = 0)
    {
        if (!mom.listen(QHostAddress::LocalHost, pm) || !tag.listen(QHostAddress::LocalHost, pt))
            return false;
        momPort = mom.serverPort();
        tagPort = tag.serverPort();
        QObject::connect(&mom, &QTcpServer::newConnection, [this]() { momPeer = mom.nextPendingConnection(); });
        QObject::connect(&tag, &QTcpServer::newConnection, [this]() {
            QTcpSocket* s = tag.nextPendingConnection();
            tagPeer = s;
            QObject::connect(s, &QTcpSocket::readyRead, [this, s]() {
                while (s->canReadLine()) {
                    const QByteArray line = s->readLine().trimmed();
                    ++requestsMade;
                    s->write(day->halbeStundeVersandBytes(line.mid(1).toInt()));
                }
            });
        });
        return true;
    }
    void send(const QByteArray& bytes)
    {
        momPeer->write(bytes);
        momPeer->flush();
    }
    // The server goes away: listeners closed, the Mom link reset (RST, not an orderly close).
    void reset()
    {
        mom.close();
        tag.close();
        for (QTcpSocket* s : {momPeer, tagPeer})
            if (s) {
                linger l{1, 0};
                ::setsockopt(int(s->socketDescriptor()), SOL_SOCKET, SO_LINGER, &l, sizeof(l));
                s->abort();
            }
        momPeer = nullptr;
        tagPeer = nullptr;
    }
};

const QByteArray Dos = "DOS[Allgemein]\r\nZeit=21:15:03\r\n\r\nMOM_END\r\n\n\n";

struct Beobachter
{
    QStringList log;
    int gaveUpCount = 0;
    QList<bool> veraltet;

    explicit Beobachter(ViewerConnection& c)
    {
        QObject::connect(&c, &ViewerConnection::Log, [this](const QString& t) { log << t; });
        QObject::connect(&c, &ViewerConnection::gaveUp, [this]() { ++gaveUpCount; });
        QObject::connect(&c, &ViewerConnection::Veraltet, [this](bool v, qint64) { veraltet << v; });
    }
    bool hasLogStartingWith(const QString& prefix) const
    {
        for (const QString& l : log)
            if (l.startsWith(prefix))
                return true;
        return false;
    }
};

bool verbunden(const ViewerConnection& c, int ms = 5000)
{
    return waitUntil([&]() { return c.Zustand() == ViewerConnection::State::Verbunden; }, ms);
}

} // namespace

TEST(ViewerConnection, AHostThatDoesNotAnswerLeavesTheEventLoopRunningAndTimesOutWithTheUsualTexts)
{
    FullListener stumm;
    ASSERT_TRUE(stumm.full()) << "the loopback listener's queue could not be filled";
    auto valueSet = std::make_unique<TMwTag>();
    ViewerConnection c(*valueSet);
    c.setTimings(1200, ViewerConnection::StaleAfterMs, ViewerConnection::ReconnectIntervalMs);
    Beobachter b(c);

    int ticks = 0;
    qint64 largestGap = 0;
    QElapsedTimer seitTick;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&]() {
        ++ticks;
        largestGap = std::max(largestGap, seitTick.restart());
    });
    timer.start(10);
    seitTick.start();

    QElapsedTimer aufruf;
    aufruf.start();
    c.connectToInstance(QStringLiteral("127.0.0.1"), stumm.port(), stumm.port());
    EXPECT_LT(aufruf.elapsed(), 500); // returns at once, long before the 1.2 s time-out
    EXPECT_EQ(c.Zustand(), ViewerConnection::State::InitialConnect);

    ASSERT_TRUE(waitUntil([&]() { return b.gaveUpCount == 1; }, 8000));
    timer.stop();
    // The timer kept firing all through the 1.2 s attempt (a blocking connect would stop it for all of it).
    EXPECT_GE(ticks, 20);
    EXPECT_LT(largestGap, 800);
    ASSERT_EQ(b.log.size(), 3);
    EXPECT_EQ(b.log[0], GetText(1001) + QAbstractSocket::tr("Socket operation timed out"));
    EXPECT_EQ(b.log[1], GetText(1002));
    EXPECT_EQ(b.log[2], GetText(1003));
    EXPECT_EQ(c.Zustand(), ViewerConnection::State::Getrennt);
}

TEST(ViewerConnection, AMomLinkResetMidMessageIsLoggedShownStaleAndComesBackWithTheServer)
{
    FakeServer fake;
    ASSERT_TRUE(fake.start());
    auto valueSet = std::make_unique<TMwTag>();
    ViewerConnection c(*valueSet);
    c.setTimings(2000, ViewerConnection::StaleAfterMs, 500);
    Beobachter b(c);
    QStringList kinds;
    QObject::connect(&c, &ViewerConnection::momMessageReceived, [&](const QString& tag, const QString&) { kinds << tag; });

    c.connectToInstance(QStringLiteral("127.0.0.1"), fake.momPort, fake.tagPort);
    ASSERT_TRUE(verbunden(c));
    ASSERT_TRUE(waitUntil([&]() { return fake.momPeer != nullptr; }));
    fake.send(Dos);
    ASSERT_TRUE(waitUntil([&]() { return kinds.size() == 1; }));
    EXPECT_FALSE(c.IsVeraltet());

    fake.send("MOM[Allgemein]\r\nMessung=J\r\n"); // half a message, then the server is gone
    QTest::qWait(20);
    QElapsedTimer seitReset;
    seitReset.start();
    fake.reset();
    ASSERT_TRUE(waitUntil([&]() { return b.hasLogStartingWith(GetText(1103)); }, 2000));
    EXPECT_LT(seitReset.elapsed(), 2000);
    EXPECT_TRUE(c.IsVeraltet());
    ASSERT_FALSE(b.veraltet.isEmpty());
    EXPECT_TRUE(b.veraltet.last());
    EXPECT_EQ(kinds.size(), 1); // the half message is never handed on
    EXPECT_EQ(c.Zustand(), ViewerConnection::State::Reconnecting);

    // While the server is away the attempts fail quietly after one report.
    ASSERT_TRUE(waitUntil([&]() { return b.hasLogStartingWith(GetText(1001)); }, 3000));
    QTest::qWait(1200);
    EXPECT_EQ(b.log.filter(GetText(1001)).size(), 1);
    EXPECT_EQ(b.gaveUpCount, 0);

    // The server returns on the same ports: the link comes back by itself.
    FakeServer returnedServer;
    ASSERT_TRUE(returnedServer.start(fake.momPort, fake.tagPort));
    ASSERT_TRUE(verbunden(c, 3000));
    ASSERT_TRUE(waitUntil([&]() { return returnedServer.momPeer != nullptr; }));
    returnedServer.send(Dos);
    ASSERT_TRUE(waitUntil([&]() { return kinds.size() == 2; }));
    EXPECT_FALSE(c.IsVeraltet());
    EXPECT_FALSE(b.veraltet.last());
    EXPECT_EQ(b.log.filter(GetText(1101)).size(), 2);
    EXPECT_EQ(b.log.filter(GetText(1102)).size(), 2);
    c.disconnectFromInstance();
}

TEST(ViewerConnection, AMomLinkWithoutACompleteMessageForTooLongCountsAsLost)
{
    FakeServer fake;
    ASSERT_TRUE(fake.start());
    auto valueSet = std::make_unique<TMwTag>();
    ViewerConnection c(*valueSet);
    c.setTimings(2000, 400, 60000);
    Beobachter b(c);
    c.connectToInstance(QStringLiteral("127.0.0.1"), fake.momPort, fake.tagPort);
    ASSERT_TRUE(verbunden(c));
    ASSERT_TRUE(waitUntil([&]() { return fake.momPeer != nullptr; }));
    fake.send(Dos);
    // Bytes keep coming, but never a whole message.
    QTimer tricklingTimer;
    QObject::connect(&tricklingTimer, &QTimer::timeout, [&]() {
        if (fake.momPeer)
            fake.send("X=1\r\n");
    });
    tricklingTimer.start(50);
    ASSERT_TRUE(waitUntil([&]() { return b.hasLogStartingWith(GetText(1103)); }, 3000));
    EXPECT_TRUE(c.IsVeraltet());
    EXPECT_EQ(c.Zustand(), ViewerConnection::State::Reconnecting);
    c.disconnectFromInstance();
    EXPECT_EQ(b.log.last(), GetText(1003));
    EXPECT_FALSE(c.IsVeraltet());
}

TEST(ViewerConnection, OneTagFailureAfterSuccessfulFetchesDoesNotDisconnect)
{
    FakeServer fake;
    ASSERT_TRUE(fake.start());
    auto valueSet = std::make_unique<TMwTag>();
    ViewerConnection c(*valueSet);
    c.setTimings(2000, 600000, 200);
    Beobachter b(c);
    c.connectToInstance(QStringLiteral("127.0.0.1"), fake.momPort, fake.tagPort);
    ASSERT_TRUE(verbunden(c));
    ASSERT_TRUE(waitUntil([&]() { return fake.tagPeer != nullptr && fake.momPeer != nullptr; }));

    // Twelve failures early on (the Tag link is gone) ...
    fake.tagPeer->close();
    ASSERT_TRUE(waitUntil([&]() { return !c.TwSocketThread()->IsConnected(); }));
    for (int i = 0; i < ViewerConnection::MaxTagErrors; ++i)
        c.ClientResyncTageswerte();
    EXPECT_EQ(c.ResyncTageswerteErrorCount(), ViewerConnection::MaxTagErrors);
    EXPECT_EQ(b.gaveUpCount, 0);

    // ... then the link is made again (the Mom link breaks and is reconnected) and records arrive ...
    fake.tagPeer = nullptr;
    fake.momPeer->abort();
    ASSERT_TRUE(waitUntil([&]() { return c.Zustand() == ViewerConnection::State::Reconnecting; }));
    ASSERT_TRUE(verbunden(c));
    ASSERT_TRUE(waitUntil([&]() { return fake.tagPeer != nullptr; }));
    for (int i = 1; i <= 3; ++i) {
        c.ClientResyncTageswerte();
        ASSERT_TRUE(waitUntil([&]() { return c.Resync().fetchedCount() == i; })) << i;
    }
    EXPECT_EQ(c.ResyncTageswerteErrorCount(), 0);

    // ... and one more failure hours later is just one.
    fake.tagPeer->close();
    ASSERT_TRUE(waitUntil([&]() { return !c.TwSocketThread()->IsConnected(); }));
    c.ClientResyncTageswerte();
    EXPECT_EQ(c.ResyncTageswerteErrorCount(), 1);
    EXPECT_EQ(b.gaveUpCount, 0);
    EXPECT_EQ(c.Zustand(), ViewerConnection::State::Verbunden);
    c.disconnectFromInstance();
}

TEST(MomSocketThread, AMessageThatNeverEndsIsHeldToEightMiBAndTheNextMessageArrivesWhole)
{
    QTcpServer s;
    ASSERT_TRUE(s.listen(QHostAddress::LocalHost, 0));
    QStringList texts;
    std::unique_ptr<TMomSocketThread> t(
        TMomSocketThread::Create(QStringLiteral("127.0.0.1"), s.serverPort(), [&](const QString& m) { texts << m; }));

    // 10 MiB of lines without "MOM_END", fed in pieces as the socket would.
    const QByteArray textRow = "Wert=" + QByteArray(1019, 'x') + "\r\n"; // 1 KiB
    QByteArray chunk;
    for (int i = 0; i < 64; ++i)
        chunk += textRow;
    int largest = 0;
    for (int i = 0; i < 10 * 1024 / 64; ++i) {
        t->receiveBytes(chunk);
        largest = std::max(largest, t->PendingChars());
    }
    EXPECT_GT(largest, TMomSocketThread::MaxMessageChars - int(chunk.size())); // a whole 8 MiB is held
    EXPECT_LE(largest, TMomSocketThread::MaxMessageChars + textRow.size());
    EXPECT_TRUE(texts.isEmpty());

    t->receiveBytes("MOM[Allgemein]\r\nMessung=J\r\n\r\nMOM_END\r\n\n\n");
    ASSERT_EQ(texts.size(), 1);
    EXPECT_LE(texts[0].size(), TMomSocketThread::MaxMessageChars + 2 * textRow.size());
    EXPECT_TRUE(texts[0].endsWith(QStringLiteral("MOM[Allgemein]\r\nMessung=J\r\n\r\nMOM_END\r\n")));
    EXPECT_EQ(t->PendingChars(), 0);
}

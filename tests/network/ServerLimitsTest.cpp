// What one peer may cost the value server: pipelined Tag requests are answered one at a time without
// touching the main thread, connections are capped per channel and per address, and connection events
// of a flood are summed up.

#include "NetworkTestSupport.h"

#include "localisation/Sprache.h"
#include "network/ValueServer.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTimer>
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace nettest;

namespace {

class ServerLimitsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        valueSet = randomDay(3);
        server.SetTageswerte(valueSet.get());
        QObject::connect(&server, &ValueServer::Protokoll, [this](const QString& t) { log << t; });
        QString err;
        ASSERT_TRUE(server.activateChannel(ServerChannel::Mom, 0, QStringLiteral("0"), &err)) << err.toStdString();
        ASSERT_TRUE(server.activateChannel(ServerChannel::Tag, 0, QStringLiteral("0"), &err)) << err.toStdString();
    }

    // Sum of the counts in the summary lines of text `id` ("%s ..." with the count first).
    int total(int id) const
    {
        const QString mitte = GetText(id).section(QStringLiteral("%s"), 1, 1).left(12);
        int n = 0;
        for (const QString& l : log)
            if (l.contains(mitte))
                n += l.section(QLatin1Char(' '), 0, 0).toInt();
        return n;
    }

    std::unique_ptr<TMwTag> valueSet;
    ValueServer server;
    QStringList log;
};

// A client from a loopback address of our choice (127.0.0.x), for the per-address limit.
std::unique_ptr<QTcpSocket> clientVon(const char* von, quint16 port)
{
    auto s = std::make_unique<QTcpSocket>();
    s->bind(QHostAddress(QString::fromLatin1(von)), 0);
    s->connectToHost(QStringLiteral("127.0.0.1"), port);
    return s;
}

} // namespace

TEST_F(ServerLimitsTest, TenThousandPipelinedTagRequestsGetBoundedRepliesAndLeaveTheMainThreadFree)
{
    // A raw client that sends everything at once and reads nothing.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(server.Port(ServerChannel::Tag));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)), 0);
    ::fcntl(fd, F_SETFL, O_NONBLOCK);
    QByteArray burst;
    for (int i = 0; i < 10000; ++i)
        burst += "#" + QByteArray::number(i % 51 - 3) + "\r\n";
    qsizetype sentCount = 0;

    // Meanwhile the main thread's queue stays short: a queued timer fires at once.
    qint64 longestDelay = 0;
    QElapsedTimer duration;
    duration.start();
    while (duration.elapsed() < 1500) {
        if (sentCount < burst.size()) {
            const ssize_t n = ::send(fd, burst.constData() + sentCount, size_t(burst.size() - sentCount), 0);
            if (n > 0)
                sentCount += n;
        }
        QElapsedTimer t;
        t.start();
        bool fired = false;
        QTimer::singleShot(0, [&]() { fired = true; });
        ASSERT_TRUE(waitUntil([&]() { return fired; }, 2000));
        longestDelay = std::max(longestDelay, t.elapsed());
        QTest::qWait(20);
    }
    EXPECT_LT(longestDelay, 250);
    // Replies are held back once the system's buffers are full: far fewer than asked for.
    const qint64 beantwortet = server.tagReplyCount();
    EXPECT_GT(beantwortet, 0);
    EXPECT_LT(beantwortet, 1000);
    QTest::qWait(300);
    EXPECT_EQ(server.tagReplyCount(), beantwortet); // nothing more while the client does not read
    EXPECT_EQ(server.ConnectionCount(ServerChannel::Tag), 1);

    // Once the client reads, the rest is answered as it goes.
    QByteArray incoming;
    char buf[65536];
    QElapsedTimer readIncoming;
    readIncoming.start();
    while (readIncoming.elapsed() < 8000 && incoming.size() < 2000 * TMwTag::VersandSize) {
        const ssize_t n = ::recv(fd, buf, sizeof(buf), 0);
        if (n > 0)
            incoming.append(buf, n);
        else
            QTest::qWait(1);
    }
    EXPECT_GE(incoming.size(), 2000 * TMwTag::VersandSize);
    // Every reply is a whole record, in the order asked for.
    for (int i : {0, 1, 50, 1999})
        EXPECT_EQ(incoming.mid(qsizetype(i) * TMwTag::VersandSize, TMwTag::VersandSize),
                  valueSet->halbeStundeVersandBytes(i % 51 - 3))
            << i;
    ::close(fd);
}

TEST_F(ServerLimitsTest, TheNextConnectionOverTheChannelOrAddressLimitIsRefusedAndReportedOnce)
{
    ServerLimits l;
    l.verbindungenJeKanal = 3;
    l.verbindungenJeAdresse = 2;
    server.SetLimits(l);
    const quint16 port = server.Port(ServerChannel::Mom);
    std::vector<std::unique_ptr<QTcpSocket>> stillOpen;
    auto connectFrom = [&](const char* von) {
        stillOpen.push_back(clientVon(von, port));
        QTcpSocket* s = stillOpen.back().get();
        EXPECT_TRUE(waitUntil([&]() { return s->state() == QAbstractSocket::ConnectedState; })) << von;
        return s;
    };
    connectFrom("127.0.0.1");
    connectFrom("127.0.0.1");
    ASSERT_TRUE(waitUntil([&]() { return server.ConnectionCount(ServerChannel::Mom) == 2; }));
    // A third from the same address: closed at once.
    QTcpSocket* dritte = connectFrom("127.0.0.1");
    ASSERT_TRUE(waitUntil([&]() { return dritte->state() == QAbstractSocket::UnconnectedState; }));
    // Another address still gets in, up to the channel's limit.
    QTcpSocket* andere = connectFrom("127.0.0.2");
    ASSERT_TRUE(waitUntil([&]() { return server.ConnectionCount(ServerChannel::Mom) == 3; }));
    QTcpSocket* vierte = connectFrom("127.0.0.3");
    ASSERT_TRUE(waitUntil([&]() { return vierte->state() == QAbstractSocket::UnconnectedState; }));
    QTest::qWait(50);
    EXPECT_EQ(andere->state(), QAbstractSocket::ConnectedState);
    EXPECT_EQ(server.ConnectionCount(ServerChannel::Mom), 3);
    EXPECT_EQ(server.refusedCount(), 2);
    // The refusals are reported as a count, at most once a second.
    ASSERT_TRUE(waitUntil([&]() { return total(1209) == 2; }, 3000));
    EXPECT_LE(log.filter(GetText(1209).section(QStringLiteral("%s"), 1, 1).left(12)).size(), 2);

    // The Tag channel counts on its own.
    QTcpSocket* tag = nullptr;
    stillOpen.push_back(clientVon("127.0.0.1", server.Port(ServerChannel::Tag)));
    tag = stillOpen.back().get();
    ASSERT_TRUE(waitUntil([&]() {
        return server.ConnectionCount(ServerChannel::Tag) == 1 && tag->state() == QAbstractSocket::ConnectedState;
    }));
}

TEST_F(ServerLimitsTest, AConnectCloseFloodIsSummedUpInsteadOfLoggedLineByLine)
{
    // No connection limit may refuse one here (a server lagging behind the closes would otherwise).
    ServerLimits l;
    l.verbindungenJeKanal = 1000;
    l.verbindungenJeAdresse = 1000;
    server.SetLimits(l);
    const quint16 port = server.Port(ServerChannel::Mom);
    log.clear();
    const int n = 150;
    QElapsedTimer duration;
    duration.start();
    for (int i = 0; i < n; ++i) {
        auto s = clientVon("127.0.0.1", port);
        ASSERT_TRUE(waitUntil([&]() { return s->state() == QAbstractSocket::ConnectedState; }));
        s->abort();
    }
    ASSERT_TRUE(waitUntil([&]() { return server.ConnectionCount(ServerChannel::Mom) == 0; }));
    auto einzeln = [&]() { return int(log.filter(GetText(1203)).size() + log.filter(GetText(1204)).size()); };
    // Every event is either a line of its own or counted in a summary (sent once a second).
    // (a peer's reset may add an error line of its own).
    ASSERT_TRUE(waitUntil([&]() { return einzeln() + total(1210) + log.filter(GetText(1206)).size() >= 2 * n; },
                          4000))
        << einzeln() << " single lines, " << total(1210) << " summed up";
    EXPECT_GT(total(1210), 0);
    // Single lines are few: at most the per-second allowance for every second the flood lasted.
    const qint64 secondCount = duration.elapsed() / 1000 + 2;
    EXPECT_LE(einzeln(), ServerWorker::MaxSingleEventsPerSecond * secondCount);
}

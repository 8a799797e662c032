// The server's connection handling when a viewer's connection breaks between two sends: the write that
// finds the broken connection closes the socket at once, inside the send, and the send must not touch the
// connection's bookkeeping afterwards.

#include "NetworkTestSupport.h"

#include "network/ServerWorker.h"
#include "network/DaySnapshot.h"

#include <QThread>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace nettest;

namespace {

// A plain client socket that can be reset (closed with an RST instead of an orderly FIN).
class ResetClient
{
public:
    bool connectTo(quint16 port)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (m_fd < 0)
            return false;
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return ::connect(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0;
    }
    bool send(const QByteArray& bytes) { return ::send(m_fd, bytes.constData(), size_t(bytes.size()), 0) > 0; }
    void reset()
    {
        linger l{1, 0};
        ::setsockopt(m_fd, SOL_SOCKET, SO_LINGER, &l, sizeof(l));
        ::close(m_fd);
        m_fd = -1;
    }
    ~ResetClient()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }

private:
    int m_fd = -1;
};

struct Event
{
    int id;
    QString address;
};

class ServerWorkerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The worker lives on this thread: nothing happens on its sockets unless this test lets the
        // event loop run, so the broken connection is found by the send itself.
        QObject::connect(&worker, &ServerWorker::logEvent,
                         [this](int id, const QString& address, const QString&) { events.append({id, address}); });
        snapshot->refreshFrom(*day);
        worker.setDaySnapshot(snapshot);
    }

    int count(int id) const
    {
        int n = 0;
        for (const Event& e : events)
            n += e.id == id ? 1 : 0;
        return n;
    }

    // Declared before the worker: its destruction still reports the connections it closes.
    QList<Event> events;
    std::unique_ptr<TMwTag> day = randomDay(5);
    std::shared_ptr<DaySnapshot> snapshot = std::make_shared<DaySnapshot>();
    ServerWorker worker;
};

TEST_F(ServerWorkerTest, AMomViewerResetBetweenTwoSendsIsRemovedOnceAndTheOthersGetTheMessage)
{
    QString err;
    ASSERT_TRUE(worker.Listen(ServerChannel::Mom, 0, &err)) << err.toStdString();
    const quint16 port = worker.Port(ServerChannel::Mom);

    ResetClient broken;
    ASSERT_TRUE(broken.connectTo(port));
    ASSERT_TRUE(waitUntil([&]() { return worker.MomConnectionCount() == 1; }));
    RawClient healthy;
    ASSERT_TRUE(healthy.connectTo(port));
    ASSERT_TRUE(waitUntil([&]() { return worker.MomConnectionCount() == 2; }));

    broken.reset();
    QThread::msleep(50); // the reset reaches the server's socket; its event loop does not run

    const QByteArray frame("MOMabcMOM_END\r\n\n\n");
    for (int i = 0; i < 4; ++i)
        worker.Broadcast(frame);

    EXPECT_EQ(worker.MomConnectionCount(), 1);
    EXPECT_EQ(count(1204), 1); // "Client getrennt" once, for the broken viewer
    ASSERT_TRUE(waitUntil([&]() { return momMessages(healthy.received).size() == 4; }));
    for (const QByteArray& m : momMessages(healthy.received))
        EXPECT_EQ(m, QByteArray("MOMabc"));
}

TEST_F(ServerWorkerTest, ATagViewerResetBeforeItsReplyIsRemovedOnceAndNothingIsWrittenToIt)
{
    QString err;
    ASSERT_TRUE(worker.Listen(ServerChannel::Tag, 0, &err)) << err.toStdString();
    const quint16 port = worker.Port(ServerChannel::Tag);

    ResetClient broken;
    ASSERT_TRUE(broken.connectTo(port));
    ASSERT_TRUE(waitUntil([&]() { return worker.TagConnectionCount() == 1; }));
    RawClient healthy;
    ASSERT_TRUE(healthy.connectTo(port));
    ASSERT_TRUE(waitUntil([&]() { return worker.TagConnectionCount() == 2; }));

    // The request and the reset reach the server's socket together; its event loop has not run.
    ASSERT_TRUE(broken.send("#5\r\n#6\r\n"));
    broken.reset();
    QThread::msleep(50);

    ASSERT_TRUE(waitUntil([&]() { return worker.TagConnectionCount() == 1; }));
    healthy.socket.write("#7\r\n");
    ASSERT_TRUE(waitUntil([&]() { return healthy.received.size() == TMwTag::VersandSize; }));
    EXPECT_EQ(healthy.received, day->halbeStundeVersandBytes(7));
    EXPECT_EQ(worker.TagConnectionCount(), 1);
}

} // namespace

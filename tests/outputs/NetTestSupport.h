#pragma once
// Loopback peers for the output tests: a TCP receiver that collects what a gateway would get, bounded
// waits that keep the event loop turning.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace nettest {

// Turns the event loop until `done` or `ms` have passed; true when `done` held.
inline bool warte(const std::function<bool()>& done, int ms = 5000)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(2);
    }
    return true;
}

// Turns the event loop for `ms`.
inline void runLoop(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(2);
    }
}

// A gateway on 127.0.0.1 that takes one connection and keeps every byte it receives.
class TcpReceiver
{
public:
    TcpReceiver()
    {
        server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* s = server.nextPendingConnection()) {
                viewerConnection = s;
                ++connectionCount;
                QObject::connect(s, &QIODevice::readyRead, [this, s] { dataRecord += s->readAll(); });
            }
        });
    }
    quint16 port() const { return server.serverPort(); }
    QString portText() const { return QString::number(port()); }
    // Closes the accepted connection (the gateway goes away).
    void closeClients()
    {
        if (viewerConnection)
            viewerConnection->close();
        server.close();
    }
    // The received 3-byte units.
    std::vector<std::array<uint8_t, 3>> messages() const
    {
        std::vector<std::array<uint8_t, 3>> out;
        for (qsizetype i = 0; i + 3 <= dataRecord.size(); i += 3)
            out.push_back({uint8_t(dataRecord[i]), uint8_t(dataRecord[i + 1]), uint8_t(dataRecord[i + 2])});
        return out;
    }
    // The level the received steps add up to, from `start` (dB).
    double total(double start) const
    {
        double p = start;
        for (const auto& n : messages())
            p += (n[1] == 0xC8 ? 1 : -1) * n[2] / 100.0;
        return p;
    }

    QTcpServer server;
    QPointer<QTcpSocket> viewerConnection;
    int connectionCount = 0;
    QByteArray dataRecord;
};

// A port on 127.0.0.1 where every connection is refused, held for the guard's lifetime: a TCP socket
// bound without SO_REUSEADDR and never listening. The kernel answers a connect with a reset, and no other
// process (another test binary running at the same time) can take the port while it is held, as it
// could a port a closed server has just given up.
class RefusingPort
{
public:
    RefusingPort()
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = 0;
        socklen_t len = sizeof a;
        if (m_fd >= 0 && ::bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0
            && ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
            m_port = ntohs(a.sin_port);
    }
    ~RefusingPort()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;

    // 0 when no port could be held (the test must then fail, not pass by chance).
    quint16 port() const { return m_port; }
    QString portText() const { return QString::number(m_port); }

private:
    int m_fd = -1;
    quint16 m_port = 0;
};

} // namespace nettest

#pragma once
// A loopback listener whose accept queue is full: a connect to it never completes its handshake, the way
// a hanging gateway behaves. Both fillers stay unaccepted: the first completes the handshake, the second
// already waits (non-blocking, so the fixture itself does not).

#include <QtGlobal>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>

class FullQueue
{
public:
    FullQueue()
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(m_listen, 0);
        socklen_t len = sizeof a;
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &len);
        m_port = ntohs(a.sin_port);
        for (int& fd : m_fillers) {
            fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        }
    }
    ~FullQueue()
    {
        for (int fd : m_fillers)
            ::close(fd);
        ::close(m_listen);
    }
    FullQueue(const FullQueue&) = delete;
    FullQueue& operator=(const FullQueue&) = delete;

    quint16 port() const { return m_port; }

private:
    int m_listen = -1;
    std::array<int, 2> m_fillers{-1, -1};
    quint16 m_port = 0;
};

#pragma once
// A hostile host on loopback for the web dashboard's tests and benchmark: plain sockets on a thread of
// their own (nothing of it runs on the caller's event loop), one poll loop, bounded by time.
//   Mode::Request  every slot sends `request`, reads the answer until the server closes, and at once opens
//                  again (e.g. 64 connections guessing access codes); answers are counted by status.
//   Mode::Flood    every slot connects and closes again at once, without a word (a connection flood).
// Slot i connects from 127.0.0.(firstHost + i % hosts), so the server sees `hosts` different addresses.

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace webtest {

class WebHammer
{
public:
    enum class Mode { Request, Flood };
    struct Options
    {
        Mode mode = Mode::Request;
        uint16_t port = 0;
        int connections = 64;
        int hosts = 64;
        int firstHost = 2;
        std::string request; // Mode::Request: sent as it is on every connection
        // On loopback the attacker shares the processor with the server, which a laptop on the venue
        // network does not: a test may lower the attacker's thread (nice value) so it measures the server.
        int nice = 0;
    };

    explicit WebHammer(Options o) : m_o(std::move(o)) {}
    ~WebHammer() { stop(); }

    void start(std::chrono::milliseconds duration)
    {
        m_stop = false;
        m_thread = std::thread([this, duration] {
            if (m_o.nice > 0)
                ::setpriority(PRIO_PROCESS, id_t(::gettid()), m_o.nice);
            run(std::chrono::steady_clock::now() + duration);
        });
    }
    void stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    // Waits until the time given to start is over.
    void join()
    {
        if (m_thread.joinable())
            m_thread.join();
    }

    long long connectionsMade() const { return m_connected; }
    // Answers by HTTP status (0: closed without an answer).
    std::map<int, long long> answers() const
    {
        std::lock_guard<std::mutex> g(m_lock);
        return m_answers;
    }
    long long answered(int status) const
    {
        const auto a = answers();
        const auto it = a.find(status);
        return it == a.end() ? 0 : it->second;
    }

private:
    struct Slot
    {
        int fd = -1;
        bool sent = false;
        std::string in;
    };

    int open(int i) const
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        if (fd < 0)
            return -1;
        sockaddr_in from{};
        from.sin_family = AF_INET;
        from.sin_addr.s_addr = htonl(0x7F000000u | uint32_t(m_o.firstHost + i % m_o.hosts));
        ::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof(from));
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(m_o.port);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof(to)) != 0 && errno != EINPROGRESS) {
            ::close(fd);
            return -1;
        }
        return fd;
    }

    static void hardClose(int fd)
    {
        linger l{1, 0}; // RST: no TIME_WAIT piles up on the attacker's side
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof(l));
        ::close(fd);
    }

    void count(const std::string& in)
    {
        int status = 0;
        if (in.size() >= 12 && in.compare(0, 7, "HTTP/1.") == 0)
            status = std::atoi(in.c_str() + 9);
        std::lock_guard<std::mutex> g(m_lock);
        ++m_answers[status];
    }

    void run(std::chrono::steady_clock::time_point end)
    {
        std::vector<Slot> links(size_t(m_o.connections));
        std::vector<pollfd> p;
        char buffer[4096];
        while (!m_stop && std::chrono::steady_clock::now() < end) {
            for (size_t i = 0; i < links.size(); ++i)
                if (links[i].fd < 0) {
                    links[i] = Slot{};
                    links[i].fd = open(int(i));
                }
            p.clear();
            for (const Slot& s : links)
                p.push_back({s.fd, short(s.sent ? POLLIN : POLLOUT), 0});
            ::poll(p.data(), p.size(), 20);
            for (size_t i = 0; i < links.size(); ++i) {
                Slot& s = links[i];
                if (s.fd < 0 || p[i].revents == 0)
                    continue;
                bool done = false;
                if (!s.sent) {
                    if (p[i].revents & (POLLERR | POLLHUP)) {
                        done = true; // refused before it was accepted
                    } else {
                        ++m_connected;
                        if (m_o.mode == Mode::Flood) {
                            done = true;
                        } else {
                            const ssize_t n = ::send(s.fd, m_o.request.data(), m_o.request.size(), MSG_NOSIGNAL);
                            s.sent = n == ssize_t(m_o.request.size());
                            done = !s.sent;
                        }
                    }
                } else {
                    const ssize_t n = ::recv(s.fd, buffer, sizeof buffer, 0);
                    if (n > 0 && s.in.size() < 1024)
                        s.in.append(buffer, size_t(n));
                    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
                        count(s.in);
                        done = true;
                    }
                }
                if (done) {
                    hardClose(s.fd);
                    s.fd = -1;
                }
            }
        }
        for (Slot& s : links)
            if (s.fd >= 0)
                hardClose(s.fd);
    }

    Options m_o;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<long long> m_connected{0};
    mutable std::mutex m_lock;
    std::map<int, long long> m_answers;
};

} // namespace webtest

/*
 * Creates, binds and starts listening on a POSIX TCP socket and returns its descriptor for a
 * QTcpServer to take over later. The address picks the family: the Any address tries one IPv6
 * socket that also accepts IPv4 and falls back to plain IPv4 when no IPv6 socket can be created;
 * any other address uses its own family, and IPv6 sockets are set to IPv6 only. On failure the
 * descriptor is closed and errno is turned into text by reason().
 */
#include "platform/ListeningSocket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

QString reason(int err)
{
    // The texts QTcpServer gives for the same failures.
    switch (err) {
    case EADDRINUSE:
        return QStringLiteral("The bound address is already in use");
    case EACCES:
    case EPERM:
        return QStringLiteral("The address is protected");
    case EADDRNOTAVAIL:
        return QStringLiteral("The address is not available");
    default:
        // Other error numbers use the system's text for them.
        return QString::fromLocal8Bit(std::strerror(err));
    }
}

int openSocket(int family)
{
    return ::socket(family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
}

} // namespace

qintptr bindListeningSocket(const QHostAddress& address, quint16 port, int backlog, quint16* boundPort,
                            QString* error)
{
    // Only QHostAddress::Any counts as any; the IPv4-only and IPv6-only wildcard values go through
    // their own protocol's branch.
    const bool any = address == QHostAddress(QHostAddress::Any);
    bool v6 = any || address.protocol() == QAbstractSocket::IPv6Protocol;
    int fd = openSocket(v6 ? AF_INET6 : AF_INET);
    if (fd < 0 && any) {
        // No IPv6 on this system: all IPv4 addresses.
        v6 = false;
        fd = openSocket(AF_INET);
    }
    if (fd < 0) {
        if (error)
            *error = reason(errno);
        return -1;
    }
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);

    sockaddr_storage storage{};
    socklen_t length = 0;
    if (v6) {
        // 0 lets the Any socket also accept IPv4 connections as mapped addresses; 1 keeps a
        // specific IPv6 address to IPv6.
        const int v6only = any ? 0 : 1;
        ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &v6only, sizeof v6only);
        auto* a = reinterpret_cast<sockaddr_in6*>(&storage);
        a->sin6_family = AF_INET6;
        a->sin6_port = htons(port);
        if (!any) {
            const Q_IPV6ADDR bytes = address.toIPv6Address();
            std::memcpy(&a->sin6_addr, &bytes, sizeof bytes);
            // scopeId is the interface name or number of a link-local address; toUInt gives 0 when
            // it is not a number.
            a->sin6_scope_id = address.scopeId().toUInt();
        }
        length = sizeof(sockaddr_in6);
    } else {
        auto* a = reinterpret_cast<sockaddr_in*>(&storage);
        a->sin_family = AF_INET;
        a->sin_port = htons(port);
        // toIPv4Address returns host byte order, so htonl converts it to network order for the
        // socket address.
        a->sin_addr.s_addr = any ? htonl(INADDR_ANY) : htonl(address.toIPv4Address());
        length = sizeof(sockaddr_in);
    }
    if (::bind(fd, reinterpret_cast<sockaddr*>(&storage), length) != 0 || ::listen(fd, backlog) != 0) {
        // errno is saved first, because close may overwrite it.
        const int err = errno;
        ::close(fd);
        if (error)
            *error = reason(err);
        return -1;
    }
    if (boundPort) {
        sockaddr_storage bound{};
        socklen_t boundLength = sizeof bound;
        *boundPort = 0;
        // With port 0 the system picks the port, so it is read back here. If getsockname fails,
        // boundPort stays 0.
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &boundLength) == 0)
            *boundPort = ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port
                                                           : reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
    }
    return fd;
}

void closeListeningSocket(qintptr descriptor)
{
    if (descriptor >= 0)
        ::close(int(descriptor));
}

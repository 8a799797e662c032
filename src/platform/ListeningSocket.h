#pragma once
// A TCP listening socket bound on the calling thread, to be handed to a QTcpServer on another thread
// (QTcpServer::setSocketDescriptor). The caller learns at once whether the address and port could be
// bound and which port it got, without waiting for the thread that will accept the connections.
//
// Any thread.

#include <QHostAddress>
#include <QString>

// Binds `address` and `port` (0: a free one) the way QTcpServer::listen does (address reuse; "Any" is
// IPv6 and IPv4 together where the system has IPv6), listens with `backlog` and returns the descriptor,
// close-on-exec and non-blocking. On failure -1 and the reason in `error` in Qt's words.
qintptr bindListeningSocket(const QHostAddress& address, quint16 port, int backlog, quint16* boundPort,
                            QString* error);
// Closes a descriptor from bindListeningSocket that nobody took over.
void closeListeningSocket(qintptr descriptor);

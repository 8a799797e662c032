#pragma once
// Loopback clients for the web dashboard's tests: a raw HTTP exchange and a WebSocket that collects
// messages, both with bounded waits.

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QTcpSocket>
#include <QWebSocket>
#include <functional>

namespace webtest {

struct HttpReply
{
    int status = 0; // 0: no answer
    QByteArray head;
    QByteArray body;
    bool closedByServer = false;
};

// Sends `request` as it is and reads until the server closes (at most `timeoutMs`), from the loopback
// address `from` (127.0.0.x: another host as the server sees it).
inline HttpReply rawHttp(quint16 port, const QByteArray& request, int timeoutMs = 5000,
                         const QHostAddress& from = QHostAddress::LocalHost)
{
    HttpReply r;
    QTcpSocket s;
    if (from != QHostAddress(QHostAddress::LocalHost))
        s.bind(from);
    s.connectToHost(QHostAddress::LocalHost, port);
    if (!s.waitForConnected(timeoutMs))
        return r;
    s.write(request);
    QByteArray all;
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < timeoutMs) {
        if (s.waitForReadyRead(50))
            all += s.readAll();
        if (s.state() == QAbstractSocket::UnconnectedState) {
            r.closedByServer = true;
            break;
        }
    }
    all += s.readAll();
    const qsizetype end = all.indexOf("\r\n\r\n");
    r.head = end < 0 ? all : all.left(end);
    r.body = end < 0 ? QByteArray() : all.mid(end + 4);
    const QList<QByteArray> first = r.head.left(r.head.indexOf("\r\n")).split(' ');
    if (first.size() >= 2 && first[0].startsWith("HTTP/1."))
        r.status = first[1].toInt();
    return r;
}

inline HttpReply get(quint16 port, const QByteArray& target, const QByteArray& extraHeaders = {},
                     const QHostAddress& from = QHostAddress::LocalHost)
{
    return rawHttp(port, "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extraHeaders + "\r\n", 5000, from);
}

// The value of header `name` in a reply head (empty when absent).
inline QByteArray headerValue(const HttpReply& r, const QByteArray& name)
{
    for (const QByteArray& line : r.head.split('\n'))
        if (line.toLower().startsWith(name.toLower() + ':'))
            return line.mid(name.size() + 1).trimmed();
    return {};
}

// Spins the test thread's event loop until `done` or the time is up.
inline bool waitFor(const std::function<bool()>& done, int timeoutMs = 5000)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// A WebSocket client that keeps every text message it receives.
struct SocketClient
{
    QWebSocket socket;
    QList<QJsonObject> messages;
    bool closed = false;
    QWebSocketProtocol::CloseCode closeCode = QWebSocketProtocol::CloseCodeNormal;

    SocketClient()
    {
        QObject::connect(&socket, &QWebSocket::textMessageReceived, [this](const QString& m) {
            messages.append(QJsonDocument::fromJson(m.toUtf8()).object());
        });
        QObject::connect(&socket, &QWebSocket::disconnected, [this] {
            closed = true;
            closeCode = socket.closeCode();
        });
    }
    bool open(quint16 port, const QString& query = {})
    {
        socket.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/ws%2").arg(port).arg(query)));
        return waitFor([this] { return socket.state() == QAbstractSocket::ConnectedState || closed; }) &&
               socket.state() == QAbstractSocket::ConnectedState;
    }
    int count(const QString& type) const
    {
        int n = 0;
        for (const QJsonObject& m : messages)
            n += m.value(QStringLiteral("type")).toString() == type;
        return n;
    }
    QJsonObject last(const QString& type) const
    {
        for (auto it = messages.crbegin(); it != messages.crend(); ++it)
            if (it->value(QStringLiteral("type")).toString() == type)
                return *it;
        return {};
    }
};

} // namespace webtest

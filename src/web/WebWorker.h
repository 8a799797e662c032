#pragma once
// The web dashboard's sockets, on the web server's own thread (see WebServer.h). A minimal read-only
// HTTP/1.1 server: GET and HEAD of a fixed set of paths, one request per connection, no request bodies;
// every bound of WebLimits is checked before anything is buffered beyond it.

#include "web/WebLimits.h"
#include "web/WebValues.h"

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <atomic>
#include <memory>
#include <vector>

class QTcpServer;
class QTcpSocket;
class QTimer;
class QWebSocket;
class QWebSocketServer;
class TMwTag;

namespace web {

// What the main thread hands over; guarded by `lock`, held only for a copy.
struct WebShared
{
    QMutex lock;
    WebNow now;
    std::shared_ptr<const TMwTag> day;
    quint64 dayGeneration = 0;
    QString accessHash;
    WebLimits limits;
    std::atomic<int> connections{0};
    std::atomic<int> sockets{0};
    std::atomic<qint64> pushes{0};
    std::atomic<qint64> dropped{0};
};

class WebWorker : public QObject
{
    Q_OBJECT
public:
    explicit WebWorker(std::shared_ptr<WebShared> shared);
    ~WebWorker() override;

    // Both run on the worker's thread (called by blocking queued invocation).
    bool listen(const QHostAddress& address, quint16 port, QString* error);
    // Takes over a socket already bound and listening (bindListeningSocket); the descriptor is closed
    // when Qt does not accept it.
    bool listenOn(qintptr descriptor, QString* error);
    void close();
    quint16 port() const;

signals:
    void log(const QString& text);

private:
    struct Request
    {
        QByteArray method;
        QByteArray path;  // percent-decoded
        QByteArray query; // raw
        QHash<QByteArray, QByteArray> headers; // lower-case names
    };

    void onNewConnection();
    void onReadyRead(QTcpSocket* socket);
    void respond(QTcpSocket* socket, int status, const QByteArray& type, const QByteArray& body,
                 bool head = false, const QByteArray& extraHeaders = {});
    void refuse(QTcpSocket* socket, int status, const QString& why);
    bool authorised(const Request& request, const QByteArray& rawQuery);
    void onSocketConnected();
    void push();
    QByteArray dayJsonCached();
    QByteArray dayCsvCached();
    WebLimits currentLimits() const;
    static QString peer(const QTcpSocket* socket);

    std::shared_ptr<WebShared> m_shared;
    QTcpServer* m_tcp = nullptr;
    QWebSocketServer* m_ws = nullptr;
    QTimer* m_pushTimer = nullptr;
    std::vector<QWebSocket*> m_clients;
    // Connections still speaking HTTP, and those handed to the WebSocket handshake (with their peer port).
    std::vector<QPointer<QTcpSocket>> m_http;
    std::vector<std::pair<QPointer<QTcpSocket>, quint16>> m_upgrading;
    void sweep();
    int openConnections();
    quint64 m_daySent = 0; // generation last pushed to the sockets
    quint64 m_dayJsonGeneration = ~0ull;
    QByteArray m_dayJson;
    quint64 m_dayCsvGeneration = ~0ull;
    QByteArray m_dayCsv;
    QByteArray m_verifiedDigest; // SHA-256 of the last code that matched, so polls need no PBKDF2
    QString m_verifiedFor;       // the hash it was verified against
    QHash<QByteArray, QByteArray> m_files; // path -> resource bytes
    int m_tick = 0;
};

} // namespace web

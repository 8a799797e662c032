#pragma once
// The web dashboard's sockets, on the web server's own thread (see WebServer.h). A minimal read-only
// HTTP/1.1 server: GET and HEAD of a fixed set of paths, one request per connection, no request bodies;
// every bound of WebLimits is checked before anything is buffered beyond it.
//
// Access codes are checked by a small thread pool (PBKDF2 takes 50-90 ms); the request waits, unread, until
// the answer comes back to this thread, while the pushes go on. Wrong codes make their address wait longer
// and longer (WrongCodeBackoff). Log lines are collected and handed over once a second: the first few as
// they are, the rest summed up as counts, so a flood costs the main thread one call a second.

#include "web/WebAccess.h"
#include "web/WebLimits.h"
#include "web/WebValues.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <atomic>
#include <memory>
#include <vector>

class QTcpServer;
class QThreadPool;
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
    bool metrics = false; // /metrics served (else 404)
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

    // Log lines (besides the summaries) handed over one by one per second; the rest are counted.
    static constexpr int MaxSingleLinesPerSecond = 5;

signals:
    // At most once a second: the finished lines of that second, in order.
    void logLines(const QStringList& lines);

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
    void refuse(QTcpSocket* socket, int status, const QString& why, const QByteArray& extraHeaders = {});
    // Serves a request whose code (if one is needed) was accepted.
    void admit(QTcpSocket* socket, const Request& request, qsizetype headEnd);
    // Checks the request's code: admits it at once (no code needed, or the code that matched last), refuses
    // it, or hands the check to the pool and answers when it returns (checked).
    void checkAccess(QTcpSocket* socket, const Request& request, qsizetype headEnd);
    void checked(const QPointer<QTcpSocket>& socket, const Request& request, qsizetype headEnd,
                 const QString& hash, const QByteArray& digest, const QString& who, bool ok);
    int connectionsFrom(const QString& address);
    enum class LineKind { Refusal, Event, Backoff };
    void note(LineKind kind, const QString& line);
    void flushLog();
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
    QThreadPool* m_checks = nullptr;
    int m_pendingChecks = 0;
    QHash<QString, int> m_pendingFrom; // checks waiting or running per remote address
    WrongCodeBackoff m_backoff;
    QElapsedTimer m_clock;             // monotonic time for the backoff
    QTimer* m_logTimer = nullptr;
    QStringList m_lines;               // this second's lines
    int m_linesThisSecond = 0;
    int m_refusedSummed = 0;           // refusals this second beyond the single lines
    QString m_lastRefusal;
    int m_eventsSummed = 0;            // connects and disconnects this second beyond the single lines
    int m_backoffLines = 0;            // addresses that began to wait this second, said one by one
    int m_backoffSummed = 0;           // and beyond those
    QHash<QByteArray, QByteArray> m_files; // path -> resource bytes
    int m_tick = 0;
};

} // namespace web

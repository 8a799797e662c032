#include "web/WebWorker.h"

#include "platform/ListeningSocket.h"

#include "core/MwTag.h"
#include "files/Dateiverwaltung.h"
#include "localisation/Sprache.h"
#include "platform/Formatting.h"
#include "platform/TextEncoding.h"
#include "web/WebAccess.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>
#include <QWebSocket>
#include <QWebSocketServer>
#include <algorithm>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace web {

namespace {

constexpr int PushIntervalMs = 200; // five pushes a second

const char* reason(int status)
{
    switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 413: return "Content Too Large";
    case 429: return "Too Many Requests";
    case 414: return "URI Too Long";
    case 431: return "Request Header Fields Too Large";
    case 503: return "Service Unavailable";
    default: return "Error";
    }
}

QByteArray resource(const QString& name)
{
    QFile f(QStringLiteral(":/web/") + name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Threads of the check pool: half the processor's cores, at least one, so a flood of checks always leaves
// the measuring process and the pushes a core of their own.
int checkThreadCount(const WebLimits& limits)
{
    return limits.checkThreads > 0 ? limits.checkThreads : std::max(1, QThread::idealThreadCount() / 2);
}

qint64 nowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

} // namespace

WebWorker::WebWorker(std::shared_ptr<WebShared> shared) : m_shared(std::move(shared))
{
    m_files.insert("/", resource(QStringLiteral("index.html")));
    m_files.insert("/index.html", m_files.value("/"));
    m_files.insert("/style.css", resource(QStringLiteral("style.css")));
    m_files.insert("/app.js", resource(QStringLiteral("app.js")));
    m_checks = new QThreadPool(this);
    m_checks->setMaxThreadCount(checkThreadCount(currentLimits()));
    m_checks->setExpiryTimeout(30000);
    m_clock.start();
    // Started again by every hand-over, so two batches are a full second apart even when one was late.
    m_logTimer = new QTimer(this);
    m_logTimer->setSingleShot(true);
    m_logTimer->setTimerType(Qt::PreciseTimer);
    connect(m_logTimer, &QTimer::timeout, this, &WebWorker::flushLog);
    m_logTimer->start(1000);
}

WebWorker::~WebWorker()
{
    close();
    // Checks still running post their answer to this object; they end before it goes (at most one
    // PBKDF2 each), and what they posted is discarded with it.
    m_checks->clear();
    m_checks->waitForDone();
}

WebLimits WebWorker::currentLimits() const
{
    QMutexLocker lock(&m_shared->lock);
    return m_shared->limits;
}

QString WebWorker::peer(const QTcpSocket* socket)
{
    return socket->peerAddress().toString();
}

bool WebWorker::listen(const QHostAddress& address, quint16 port, QString* error)
{
    close();
    quint16 bound = 0;
    const qintptr descriptor = bindListeningSocket(address, port, 50, &bound, error);
    return descriptor >= 0 && listenOn(descriptor, error);
}

bool WebWorker::listenOn(qintptr descriptor, QString* error)
{
    close();
    m_tcp = new QTcpServer(this);
    // The listener's own backlog stays small; the bound on clients is ours (openConnections).
    if (!m_tcp->setSocketDescriptor(descriptor)) {
        if (error)
            *error = m_tcp->errorString();
        delete m_tcp;
        m_tcp = nullptr;
        closeListeningSocket(descriptor);
        return false;
    }
    connect(m_tcp, &QTcpServer::newConnection, this, &WebWorker::onNewConnection);
    m_ws = new QWebSocketServer(QStringLiteral("Pegrix"), QWebSocketServer::NonSecureMode, this);
    m_ws->setHandshakeTimeout(std::chrono::milliseconds(currentLimits().headTimeoutMs));
    connect(m_ws, &QWebSocketServer::newConnection, this, &WebWorker::onSocketConnected);
    m_pushTimer = new QTimer(this);
    m_pushTimer->setTimerType(Qt::PreciseTimer);
    connect(m_pushTimer, &QTimer::timeout, this, &WebWorker::push);
    m_pushTimer->start(PushIntervalMs);
    return true;
}

void WebWorker::close()
{
    for (QWebSocket* c : m_clients) {
        c->disconnect(this);
        c->abort();
        c->deleteLater();
    }
    m_clients.clear();
    for (auto& s : m_http)
        if (s)
            s->abort();
    m_http.clear();
    m_upgrading.clear();
    delete m_pushTimer;
    m_pushTimer = nullptr;
    delete m_ws; // closes the handshakes in progress
    m_ws = nullptr;
    delete m_tcp; // its accepted sockets are its children
    m_tcp = nullptr;
    m_shared->connections = 0;
    m_shared->sockets = 0;
    flushLog();
}

quint16 WebWorker::port() const
{
    return m_tcp ? m_tcp->serverPort() : 0;
}

int WebWorker::openConnections()
{
    auto gone = [](const QPointer<QTcpSocket>& s) {
        return !s || s->state() == QAbstractSocket::UnconnectedState;
    };
    std::erase_if(m_http, gone);
    std::erase_if(m_upgrading, [&](const auto& e) { return gone(e.first); });
    const int n = int(m_http.size() + m_upgrading.size() + m_clients.size());
    m_shared->connections = n;
    return n;
}

void WebWorker::onNewConnection()
{
    while (QTcpSocket* s = m_tcp ? m_tcp->nextPendingConnection() : nullptr) {
        connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
        const WebLimits limits = currentLimits();
        const QString who = peer(s);
        s->setProperty("peer", who);
        if (connectionsFrom(who) >= limits.maxPerAddress) {
            // One host holding many connections: closed at once, as the value server does, so it cannot
            // crowd out the others; counted in this second's summary.
            note(LineKind::Refusal,
                 QStringLiteral("Web: %1 abgewiesen (%2 Verbindungen je Adresse)").arg(who).arg(limits.maxPerAddress));
            s->abort();
            s->deleteLater();
            continue;
        }
        if (openConnections() >= limits.maxClients) {
            // Politely: a complete answer the browser can show, then the connection closes.
            respond(s, 503, "text/plain; charset=utf-8", "Too many clients, please try again later.\n", false,
                    "Retry-After: 10\r\n");
            note(LineKind::Refusal, QStringLiteral("Web: %1 abgewiesen (%2 Verbindungen)").arg(who).arg(limits.maxClients));
            continue;
        }
        // Qt stops reading from the system beyond this, so a flood cannot grow our buffer.
        s->setReadBufferSize(limits.maxHead + 4);
        s->setProperty("t0", nowMs());
        m_http.emplace_back(s);
        openConnections();
        connect(s, &QTcpSocket::readyRead, this, [this, s] { onReadyRead(s); });
        if (s->bytesAvailable() > 0)
            onReadyRead(s);
    }
}

void WebWorker::respond(QTcpSocket* s, int status, const QByteArray& type, const QByteArray& body, bool head,
                        const QByteArray& extraHeaders)
{
    s->setProperty("handled", true);
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason(status) + "\r\n";
    out += "Content-Type: " + type + "\r\n";
    out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    out += "Connection: close\r\nCache-Control: no-store\r\nX-Content-Type-Options: nosniff\r\n"
           "Referrer-Policy: no-referrer\r\n"
           "Content-Security-Policy: default-src 'self'; connect-src 'self' ws: wss:; img-src 'self' data:\r\n";
    out += extraHeaders;
    out += "\r\n";
    if (!head)
        out += body;
    s->write(out);
    // Lingering close: once the answer is out, our side is shut for writing and whatever the client still
    // sends is read and dropped, so a refused client gets its answer instead of a reset; at most 2 s.
    const auto shut = [s] {
        if (s->bytesToWrite() == 0 && !s->property("shut").toBool() && s->socketDescriptor() >= 0) {
            s->setProperty("shut", true);
            ::shutdown(int(s->socketDescriptor()), SHUT_WR);
        }
    };
    connect(s, &QTcpSocket::bytesWritten, s, shut);
    QTimer::singleShot(2000, s, [s] { s->abort(); });
}

void WebWorker::refuse(QTcpSocket* s, int status, const QString& why, const QByteArray& extraHeaders)
{
    note(LineKind::Refusal, QStringLiteral("Web: %1 abgewiesen: %2 %3").arg(peer(s)).arg(status).arg(why));
    QByteArray extra = extraHeaders;
    if (status == 401)
        extra += "WWW-Authenticate: Bearer realm=\"Pegrix\"\r\n";
    respond(s, status, "text/plain; charset=utf-8", QByteArray::number(status) + ' ' + reason(status) + '\n', false,
            extra);
}

namespace {

// A check thread runs a little below the others (nice 5, once per thread): when the processor is short, the
// measuring cycle and the pushes go first, and checks still run whenever they leave room.
void lowerCheckThreadPriority()
{
    thread_local bool done = false;
    if (!done) {
        ::setpriority(PRIO_PROCESS, id_t(::gettid()), 5);
        done = true;
    }
}

QString codeOf(const QHash<QByteArray, QByteArray>& headers, const QByteArray& rawQuery)
{
    const QByteArray auth = headers.value("authorization");
    if (auth.startsWith("Bearer "))
        return codeFromBearer(auth.mid(7));
    return QUrlQuery(QString::fromUtf8(rawQuery)).queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
}

} // namespace

void WebWorker::checkAccess(QTcpSocket* s, const Request& r, qsizetype headEnd)
{
    QString hash;
    {
        QMutexLocker lock(&m_shared->lock);
        hash = m_shared->accessHash;
    }
    if (hash.isEmpty())
        return admit(s, r, headEnd);
    const QString code = codeOf(r.headers, r.query);
    if (code.isEmpty()) // the page's first question: not a guess
        return refuse(s, 401, QStringLiteral("Zugangscode fehlt"));
    const WebLimits limits = currentLimits();
    m_backoff.setPolicy({limits.freeTries, limits.backoffStartMs, limits.backoffMaxMs, 15 * 60 * 1000, 4096});
    const QString who = peer(s);
    // While an address waits, nothing it sends is checked (a right code included: it would tell).
    if (const qint64 wait = m_backoff.waitMs(who, m_clock.elapsed()); wait > 0)
        return refuse(s, 429, QStringLiteral("wartet nach falschen Zugangscodes"),
                      "Retry-After: " + QByteArray::number((wait + 999) / 1000) + "\r\n");
    const QByteArray digest = QCryptographicHash::hash(code.toUtf8(), QCryptographicHash::Sha256);
    // A code that matched once is recognised by its digest, so a page polling needs no PBKDF2 per request.
    if (m_verifiedFor == hash && constantTimeEquals(digest, m_verifiedDigest)) {
        m_backoff.right(who);
        return admit(s, r, headEnd);
    }
    if (m_pendingChecks >= limits.maxPendingChecks || m_pendingFrom.value(who) >= limits.maxPendingChecksPerAddress)
        return refuse(s, 503, QStringLiteral("Zugangsprüfung belegt"), "Retry-After: 1\r\n");
    ++m_pendingChecks;
    ++m_pendingFrom[who];
    s->setProperty("checking", true);
    m_checks->setMaxThreadCount(checkThreadCount(limits));
    const QPointer<QTcpSocket> socket(s);
    m_checks->start([this, socket, r, headEnd, hash, code, digest, who] {
        lowerCheckThreadPriority();
        const bool ok = accessCodeMatches(hash, code);
        // Back on the server thread; this object outlives every check (see the destructor).
        QMetaObject::invokeMethod(
            this, [=, this] { checked(socket, r, headEnd, hash, digest, who, ok); }, Qt::QueuedConnection);
    });
}

void WebWorker::checked(const QPointer<QTcpSocket>& s, const Request& r, qsizetype headEnd, const QString& hash,
                        const QByteArray& digest, const QString& who, bool ok)
{
    --m_pendingChecks;
    if (--m_pendingFrom[who] <= 0)
        m_pendingFrom.remove(who);
    {
        // A code replaced while its check ran: the old one no longer opens anything.
        QMutexLocker lock(&m_shared->lock);
        ok = ok && m_shared->accessHash == hash;
    }
    if (ok) {
        m_verifiedFor = hash;
        m_verifiedDigest = digest;
        m_backoff.right(who);
    } else if (m_backoff.wrong(who, m_clock.elapsed())) {
        const WebLimits limits = currentLimits();
        note(LineKind::Backoff, Format(GetText(1214), {who, m_backoff.wrongCount(who), limits.backoffMaxMs / 1000}));
    }
    if (!s || s->state() != QAbstractSocket::ConnectedState)
        return;
    s->setProperty("checking", false);
    if (!ok)
        return refuse(s, 401, QStringLiteral("Zugangscode falsch"));
    admit(s, r, headEnd);
}

void WebWorker::onReadyRead(QTcpSocket* s)
{
    if (s->property("handled").toBool()) {
        s->readAll(); // nothing more is read from a connection that has its answer
        return;
    }
    if (s->property("checking").toBool())
        return; // its code is being checked; the rest waits unread (bounded by the read buffer)
    const WebLimits limits = currentLimits();
    const QByteArray buf = s->peek(std::min<qint64>(s->bytesAvailable(), limits.maxHead + 4));
    const qsizetype lineEnd = buf.indexOf("\r\n");
    if ((lineEnd < 0 && buf.size() > limits.maxRequestLine) || lineEnd > limits.maxRequestLine)
        return refuse(s, 414, QStringLiteral("Anfragezeile zu lang"));
    const qsizetype headEnd = buf.indexOf("\r\n\r\n");
    if (headEnd < 0) {
        if (buf.size() > limits.maxHead)
            refuse(s, 431, QStringLiteral("Kopf zu groß"));
        return;
    }
    if (headEnd + 4 > limits.maxHead)
        return refuse(s, 431, QStringLiteral("Kopf zu groß"));

    Request r;
    const QList<QByteArray> lines = buf.left(headEnd).split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    if (first.size() != 3 || !first[2].startsWith("HTTP/1."))
        return refuse(s, 400, QStringLiteral("Anfragezeile ungültig"));
    r.method = first[0];
    const QByteArray target = first[1];
    if (!target.startsWith('/'))
        return refuse(s, 400, QStringLiteral("Ziel ungültig"));
    const qsizetype q = target.indexOf('?');
    const QByteArray rawPath = q < 0 ? target : target.left(q);
    r.query = q < 0 ? QByteArray() : target.mid(q + 1);
    r.path = QByteArray::fromPercentEncoding(rawPath);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            return refuse(s, 400, QStringLiteral("Kopfzeile ungültig"));
        r.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
    }
    // Only bundled files: a decoded path with a parent step, a backslash or a NUL is never looked up.
    if (r.path.contains("..") || r.path.contains('\\') || r.path.contains('\0') || r.path.contains("//"))
        return refuse(s, 400, QStringLiteral("Pfad ungültig: %1").arg(QString::fromLatin1(rawPath.left(80))));
    // Read only: a request with a body is refused before the body is read.
    if (r.headers.contains("transfer-encoding") || r.headers.value("content-length", "0").toLongLong() != 0)
        return refuse(s, 413, QStringLiteral("Anfrage mit Inhalt"));
    if (r.method != "GET" && r.method != "HEAD")
        return refuse(s, 405, QString::fromLatin1(r.method.left(16)));
    const bool head = r.method == "HEAD";

    if (m_files.contains(r.path)) {
        s->read(headEnd + 4);
        const QByteArray type = r.path.endsWith(".css")  ? "text/css; charset=utf-8"
                                : r.path.endsWith(".js") ? "text/javascript; charset=utf-8"
                                                         : "text/html; charset=utf-8";
        return respond(s, 200, type, m_files.value(r.path), head);
    }
    bool metrics = false;
    {
        QMutexLocker lock(&m_shared->lock);
        metrics = m_shared->metrics;
    }
    if (r.path != "/api/now" && r.path != "/api/day.csv" && r.path != "/ws" && !(metrics && r.path == "/metrics"))
        return refuse(s, 404, QString::fromLatin1(rawPath.left(80)));
    if (r.path == "/ws" && r.headers.value("upgrade").toLower() != "websocket")
        return refuse(s, 400, QStringLiteral("kein WebSocket"));
    checkAccess(s, r, headEnd);
}

void WebWorker::admit(QTcpSocket* s, const Request& r, qsizetype headEnd)
{
    const bool head = r.method == "HEAD";
    if (r.path == "/ws") {
        // The handshake is left unread in the socket; the WebSocket server reads it itself.
        s->disconnect(this);
        std::erase_if(m_http, [s](const QPointer<QTcpSocket>& p) { return p == s; });
        m_upgrading.emplace_back(s, s->peerPort());
        s->setReadBufferSize(currentLimits().maxFrame * 4 + 1024);
        m_ws->handleConnection(s);
        return;
    }
    s->read(headEnd + 4);
    if (r.path == "/api/now" || r.path == "/metrics") {
        WebNow now;
        {
            QMutexLocker lock(&m_shared->lock);
            now = m_shared->now;
        }
        if (r.path == "/metrics")
            return respond(s, 200, "text/plain; version=0.0.4; charset=utf-8",
                           metricsText(now, nowMs(), m_shared->sockets), head);
        return respond(s, 200, "application/json", nowJson(now, nowMs()), head);
    }
    respond(s, 200, "text/csv; charset=windows-1252", dayCsvCached(), head,
            "Content-Disposition: inline; filename=\"day.csv\"\r\n");
}

void WebWorker::onSocketConnected()
{
    while (QWebSocket* c = m_ws ? m_ws->nextPendingConnection() : nullptr) {
        std::erase_if(m_upgrading, [c](const auto& e) { return !e.first || e.second == c->peerPort(); });
        const WebLimits limits = currentLimits();
        c->setMaxAllowedIncomingFrameSize(quint64(limits.maxFrame));
        c->setMaxAllowedIncomingMessageSize(quint64(limits.maxFrame));
        m_clients.push_back(c);
        m_shared->sockets = int(m_clients.size());
        openConnections();
        const QString who = c->peerAddress().toString();
        note(LineKind::Event, QStringLiteral("Web: %1 verbunden").arg(who));
        connect(c, &QWebSocket::disconnected, this, [this, c, who] {
            std::erase(m_clients, c);
            m_shared->sockets = int(m_clients.size());
            openConnections();
            note(LineKind::Event, QStringLiteral("Web: %1 getrennt").arg(who));
            c->deleteLater();
        });
        // Clients have nothing to say; what they send is read (within the bounds) and ignored.
        WebNow now;
        {
            QMutexLocker lock(&m_shared->lock);
            now = m_shared->now;
        }
        c->sendTextMessage(QString::fromUtf8(dayJsonCached()));
        c->sendTextMessage(QString::fromUtf8(nowJson(now, nowMs())));
    }
}

QByteArray WebWorker::dayJsonCached()
{
    std::shared_ptr<const TMwTag> day;
    quint64 gen = 0;
    {
        QMutexLocker lock(&m_shared->lock);
        day = m_shared->day;
        gen = m_shared->dayGeneration;
    }
    if (gen != m_dayJsonGeneration) {
        m_dayJson = day ? dayJson(*day) : dayJson(TMwTag());
        m_dayJsonGeneration = gen;
    }
    return m_dayJson;
}

QByteArray WebWorker::dayCsvCached()
{
    std::shared_ptr<const TMwTag> day;
    quint64 gen = 0;
    {
        QMutexLocker lock(&m_shared->lock);
        day = m_shared->day;
        gen = m_shared->dayGeneration;
    }
    if (gen != m_dayCsvGeneration) {
        m_dayCsv = ToAnsi(TDateiverwaltung::csvText(day ? *day : TMwTag()));
        m_dayCsvGeneration = gen;
    }
    return m_dayCsv;
}

void WebWorker::sweep()
{
    const WebLimits limits = currentLimits();
    const qint64 t = nowMs();
    for (auto& s : m_http)
        if (s && !s->property("handled").toBool() && t - s->property("t0").toLongLong() > limits.headTimeoutMs) {
            note(LineKind::Refusal, QStringLiteral("Web: %1 abgewiesen: Anfrage unvollständig").arg(peer(s)));
            s->abort();
        }
    openConnections();
}

void WebWorker::push()
{
    if (++m_tick % 5 == 0)
        sweep();
    if (m_clients.empty())
        return;
    WebNow now;
    quint64 gen = 0;
    {
        QMutexLocker lock(&m_shared->lock);
        now = m_shared->now;
        gen = m_shared->dayGeneration;
    }
    const QString message = QString::fromUtf8(nowJson(now, nowMs()));
    QString day;
    if (gen != m_daySent) {
        day = QString::fromUtf8(dayJsonCached());
        m_daySent = gen;
    }
    const qint64 maxUnsent = currentLimits().maxUnsent;
    const std::vector<QWebSocket*> clients = m_clients; // abort() may remove entries
    for (QWebSocket* c : clients) {
        if (c->bytesToWrite() > maxUnsent) {
            // A client that does not read would make us hold its whole backlog: dropped, as viewers are.
            ++m_shared->dropped;
            note(LineKind::Event, QStringLiteral("Web: %1 getrennt: liest nicht").arg(c->peerAddress().toString()));
            c->abort();
            continue;
        }
        if (!day.isEmpty())
            c->sendTextMessage(day);
        c->sendTextMessage(message);
        ++m_shared->pushes;
    }
}

int WebWorker::connectionsFrom(const QString& address)
{
    openConnections(); // drops the ones gone
    int n = 0;
    for (const auto& p : m_http)
        n += p && p->property("peer").toString() == address;
    for (const auto& e : m_upgrading)
        n += e.first && e.first->property("peer").toString() == address;
    for (const QWebSocket* c : m_clients)
        n += c->peerAddress().toString() == address;
    return n;
}

void WebWorker::note(LineKind kind, const QString& line)
{
    // An address that begins to wait is said once, so it has its own share of single lines.
    if (kind == LineKind::Backoff) {
        if (m_backoffLines < MaxSingleLinesPerSecond) {
            ++m_backoffLines;
            m_lines << line;
        } else {
            ++m_backoffSummed;
        }
        return;
    }
    if (m_linesThisSecond < MaxSingleLinesPerSecond) {
        ++m_linesThisSecond;
        m_lines << line;
        return;
    }
    if (kind == LineKind::Refusal) {
        ++m_refusedSummed;
        m_lastRefusal = line.startsWith(QLatin1String("Web: ")) ? line.mid(5) : line;
    } else {
        ++m_eventsSummed;
    }
}

void WebWorker::flushLog()
{
    if (m_refusedSummed > 0)
        m_lines << Format(GetText(1212), {m_refusedSummed, m_lastRefusal});
    if (m_eventsSummed > 0)
        m_lines << Format(GetText(1213), {m_eventsSummed});
    if (m_backoffSummed > 0)
        m_lines << Format(GetText(1215), {m_backoffSummed});
    m_refusedSummed = 0;
    m_eventsSummed = 0;
    m_backoffLines = 0;
    m_backoffSummed = 0;
    m_linesThisSecond = 0;
    if (!m_lines.isEmpty())
        emit logLines(std::exchange(m_lines, {}));
    m_logTimer->start(1000);
}

} // namespace web

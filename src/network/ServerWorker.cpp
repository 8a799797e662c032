#include "network/ServerWorker.h"

#include "core/MwTag.h"
#include "localisation/Sprache.h"
#include "network/DaySnapshot.h"
#include "platform/Formatting.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>

struct ServerWorker::Verbindung
{
    quint64 id = 0;
    ServerChannel kanal = ServerChannel::Mom;
    std::unique_ptr<QTcpSocket> socket;
    QString address; // local end, for the log
    QString peer;    // remote end, for the per-address limit
    LineSplitter lines{256};
    QList<QByteArray> offen; // Tag lines received, not answered yet (a bounded few)
};

namespace {

QString kanalName(ServerChannel kanal)
{
    return kanal == ServerChannel::Mom ? QStringLiteral("Mom") : QStringLiteral("Tag");
}

} // namespace

ServerWorker::ServerWorker(QObject* parent) : QObject(parent), m_sekunde(new QTimer(this))
{
    m_sekunde->setInterval(1000);
    connect(m_sekunde, &QTimer::timeout, this, &ServerWorker::sekunde);
}

ServerWorker::~ServerWorker()
{
    CloseAll();
}

bool ServerWorker::Listen(ServerChannel kanal, quint16 port, QString* error)
{
    std::unique_ptr<QTcpServer>& server = listener(kanal);
    server.reset(); // drops the old binding
    auto neu = std::make_unique<QTcpServer>();
    neu->setMaxPendingConnections(200);
    connect(neu.get(), &QTcpServer::newConnection, this, [this, kanal]() { accept(kanal); });
    connect(neu.get(), &QTcpServer::acceptError, this, [this, kanal]() { acceptError(kanal); });
    if (!neu->listen(QHostAddress::AnyIPv4, port)) {
        if (error)
            *error = neu->errorString();
        return false;
    }
    server = std::move(neu);
    m_sekunde->start();
    return true;
}

quint16 ServerWorker::Port(ServerChannel kanal) const
{
    const QTcpServer* server = (kanal == ServerChannel::Mom ? m_momServer : m_tagServer).get();
    return server && server->isListening() ? server->serverPort() : 0;
}

void ServerWorker::CloseAll()
{
    m_momServer.reset();
    m_tagServer.reset();
    for (Liste* l : {&m_mom, &m_tag})
        while (!l->empty())
            removeConnection(l->back().get(), 0, QString(), true);
    m_sekunde->stop();
    sekunde(); // what was summed up so far
}

void ServerWorker::accept(ServerChannel kanal)
{
    QTcpServer* server = listener(kanal).get();
    Liste& l = liste(kanal);
    QHash<QString, int>& jeAdresse = m_jeAdresse[kanal == ServerChannel::Mom ? 0 : 1];
    while (server && server->hasPendingConnections()) {
        std::unique_ptr<QTcpSocket> socket(server->nextPendingConnection());
        socket->setParent(nullptr); // owned by its Verbindung from here on
        const QString peer = socket->peerAddress().toString();

        // Over a limit: closed at once, counted, reported with the next second's summary.
        QString grund;
        if (int(l.size()) >= m_limits.verbindungenJeKanal)
            grund = QStringLiteral("%1, %2 per channel").arg(kanalName(kanal)).arg(m_limits.verbindungenJeKanal);
        else if (jeAdresse.value(peer) >= m_limits.verbindungenJeAdresse)
            grund = QStringLiteral("%1, %2 per address %3")
                        .arg(kanalName(kanal))
                        .arg(m_limits.verbindungenJeAdresse)
                        .arg(peer);
        if (!grund.isEmpty()) {
            socket->abort();
            ++m_refusedThisSecond;
            ++m_refusedTotal;
            m_lastRefusalReason = grund;
            continue;
        }

        auto v = std::make_unique<Verbindung>();
        v->id = m_nextId++;
        v->kanal = kanal;
        v->address = socket->localAddress().toString();
        v->peer = peer;
        v->lines = LineSplitter(maxLineBytes);
        v->socket = std::move(socket);
        Verbindung* p = v.get();
        QTcpSocket* s = p->socket.get();
        ++jeAdresse[peer];
        l.push_back(std::move(v));

        connect(s, &QTcpSocket::errorOccurred, this, [this, p](QAbstractSocket::SocketError e) {
            // A connection closed normally by its peer is not an error.
            if (e != QAbstractSocket::RemoteHostClosedError)
                ereignis(p->kanal == ServerChannel::Mom ? 1206 : 1207, p->address, p->socket->errorString());
        });
        connect(s, &QTcpSocket::disconnected, this, [this, p]() { removeConnection(p, 0, QString()); });
        if (kanal == ServerChannel::Mom) {
            // Whatever a viewer sends on this channel is read and thrown away; nothing is buffered.
            s->setReadBufferSize(4096);
            connect(s, &QTcpSocket::readyRead, this, [s]() { s->readAll(); });
            ereignis(1203, p->address, QString());
        } else {
            // Requests wait in a small buffer, then in the system's, which slows a sender that does not
            // wait for its replies; the replies a peer leaves unread are held by the system, not by us.
            s->setReadBufferSize(TagReadBuffer);
            s->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, 16 * 1024);
            connect(s, &QTcpSocket::readyRead, this, [this, p]() { readTag(p); });
            connect(s, &QTcpSocket::bytesWritten, this, [this, p]() { readTag(p); });
            ereignis(1205, p->address, QString());
        }
    }
}

void ServerWorker::acceptError(ServerChannel kanal)
{
    QTcpServer* server = listener(kanal).get();
    if (!server)
        return;
    // Typically no descriptor left: accepting has paused; try again in a moment instead of spinning.
    server->pauseAccepting();
    ereignis(kanal == ServerChannel::Mom ? 1206 : 1207, QString(),
             server->errorString() + QStringLiteral("; accepting paused"));
    QTimer::singleShot(500, this, [this, kanal]() {
        if (QTcpServer* s = listener(kanal).get())
            s->resumeAccepting();
    });
}

void ServerWorker::readTag(Verbindung* v)
{
    // One request at a time: while the last reply has not gone to the system, nothing more is read.
    while (v->socket->bytesToWrite() == 0) {
        if (v->offen.isEmpty()) {
            if (v->socket->bytesAvailable() <= 0)
                return;
            v->offen = v->lines.Append(v->socket->read(512));
            continue;
        }
        const QByteArray line = v->offen.takeFirst();
        // "#" + index; anything else, or an index outside -3..47, gets no reply.
        int index = 0;
        if (!TMwTag::IndexErmitteln(DecodeWireText(line), index))
            continue;
        const QByteArray reply = m_snapshot ? m_snapshot->Antwort(index) : QByteArray();
        if (reply.size() != TMwTag::VersandSize)
            continue;
        if (v->socket->write(reply) != reply.size()) {
            removeConnection(v, 1207, v->socket->errorString());
            return;
        }
        ++m_tagReplyCount;
    }
}

void ServerWorker::Broadcast(const QByteArray& frame)
{
    // Dropping a connection changes m_mom (even inside flush, when the write finds it broken): walk the
    // ids and look each one up again.
    std::vector<quint64> ids;
    ids.reserve(m_mom.size());
    for (const auto& v : m_mom)
        ids.push_back(v->id);
    auto finde = [this](quint64 id) -> Verbindung* {
        for (const auto& v : m_mom)
            if (v->id == id)
                return v.get();
        return nullptr;
    };
    for (quint64 id : ids) {
        Verbindung* v = finde(id);
        if (!v || v->socket->state() != QAbstractSocket::ConnectedState)
            continue;
        // Hand what is pending to the system first (never blocks): only what a viewer leaves unread counts.
        v->socket->flush();
        v = finde(id);
        if (!v)
            continue;
        if (v->socket->bytesToWrite() > m_limits.momUnsentPerConnection) {
            removeConnection(v, 1206,
                      QStringLiteral("viewer does not read, more than %1 bytes unsent; connection dropped")
                          .arg(m_limits.momUnsentPerConnection));
            continue;
        }
        if (v->socket->write(frame) != frame.size())
            removeConnection(v, 1206, v->socket->errorString());
    }
    // All viewers together: the one holding most goes first.
    for (;;) {
        qint64 gesamt = 0;
        Verbindung* groesste = nullptr;
        for (const auto& v : m_mom) {
            const qint64 n = v->socket->bytesToWrite();
            gesamt += n;
            if (!groesste || n > groesste->socket->bytesToWrite())
                groesste = v.get();
        }
        if (gesamt <= m_limits.momUngesendetGesamt || !groesste)
            break;
        removeConnection(groesste, 1206,
                  QStringLiteral("more than %1 bytes unsent to all viewers; connection dropped")
                      .arg(m_limits.momUngesendetGesamt));
    }
}

void ServerWorker::removeConnection(Verbindung* v, int fehlerId, const QString& reason, bool sofort)
{
    Liste& l = liste(v->kanal);
    const auto it = std::find_if(l.begin(), l.end(), [v](const auto& e) { return e.get() == v; });
    if (it == l.end())
        return;
    std::unique_ptr<Verbindung> weg = std::move(*it);
    l.erase(it);
    if (fehlerId)
        ereignis(fehlerId, weg->address, reason);
    if (weg->kanal == ServerChannel::Mom)
        ereignis(1204, weg->address, QString());
    QHash<QString, int>& jeAdresse = m_jeAdresse[weg->kanal == ServerChannel::Mom ? 0 : 1];
    if (--jeAdresse[weg->peer] <= 0)
        jeAdresse.remove(weg->peer);
    weg->socket->disconnect(this);
    weg->socket->abort();
    // Usually this runs inside one of the socket's own signals: it goes when control is back in the loop.
    if (!sofort)
        weg->socket.release()->deleteLater();
}

void ServerWorker::ereignis(int textId, const QString& address, const QString& error)
{
    if (++m_eventsThisSecond > MaxSingleEventsPerSecond) {
        ++m_suppressedEvents;
        return;
    }
    emit logEvent(textId, address, error);
}

void ServerWorker::sekunde()
{
    if (m_suppressedEvents > 0)
        emit summaryLine(Format(GetText(1210), {m_suppressedEvents}));
    if (m_refusedThisSecond > 0)
        emit summaryLine(Format(GetText(1209), {m_refusedThisSecond, m_lastRefusalReason}));
    m_suppressedEvents = 0;
    m_refusedThisSecond = 0;
    m_eventsThisSecond = 0;
}

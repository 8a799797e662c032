#include "network/ServerWorker.h"

#include "core/MwTag.h"
#include "localisation/Sprache.h"
#include "network/DaySnapshot.h"
#include "platform/ListeningSocket.h"
#include "platform/Formatting.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>

struct ServerWorker::Verbindung
{
    quint64 id = 0;
    ServerChannel channelIndex = ServerChannel::Mom;
    std::unique_ptr<QTcpSocket> socket;
    QString address; // local end, for the log
    QString peer;    // remote end, for the per-address limit
    LineSplitter lines{256};
    QList<QByteArray> stillOpen; // Tag lines received, not answered yet (a bounded few)
};

namespace {

QString channelName(ServerChannel channelIndex)
{
    return channelIndex == ServerChannel::Mom ? QStringLiteral("Mom") : QStringLiteral("Tag");
}

} // namespace

ServerWorker::ServerWorker(QObject* parent) : QObject(parent), m_secondTimer(new QTimer(this))
{
    m_secondTimer->setInterval(1000);
    connect(m_secondTimer, &QTimer::timeout, this, &ServerWorker::currentSecond);
}

ServerWorker::~ServerWorker()
{
    CloseAll();
}

bool ServerWorker::Listen(ServerChannel channelIndex, quint16 port, QString* error)
{
    std::unique_ptr<QTcpServer>& server = listener(channelIndex);
    server.reset(); // drops the old binding
    auto neu = std::make_unique<QTcpServer>();
    neu->setMaxPendingConnections(200);
    connect(neu.get(), &QTcpServer::newConnection, this, [this, channelIndex]() { accept(channelIndex); });
    connect(neu.get(), &QTcpServer::acceptError, this, [this, channelIndex]() { acceptError(channelIndex); });
    if (!neu->listen(QHostAddress::AnyIPv4, port)) {
        if (error)
            *error = neu->errorString();
        return false;
    }
    server = std::move(neu);
    m_secondTimer->start();
    return true;
}

bool ServerWorker::ListenOn(ServerChannel channelIndex, qintptr descriptor, QString* error)
{
    std::unique_ptr<QTcpServer>& server = listener(channelIndex);
    server.reset(); // drops the old binding
    auto neu = std::make_unique<QTcpServer>();
    neu->setMaxPendingConnections(200);
    connect(neu.get(), &QTcpServer::newConnection, this, [this, channelIndex]() { accept(channelIndex); });
    connect(neu.get(), &QTcpServer::acceptError, this, [this, channelIndex]() { acceptError(channelIndex); });
    if (!neu->setSocketDescriptor(descriptor)) {
        if (error)
            *error = neu->errorString();
        closeListeningSocket(descriptor);
        return false;
    }
    server = std::move(neu);
    m_secondTimer->start();
    return true;
}

void ServerWorker::countConnections()
{
    m_momCount.store(int(m_mom.size()), std::memory_order_relaxed);
    m_tagCount.store(int(m_tag.size()), std::memory_order_relaxed);
}

quint16 ServerWorker::Port(ServerChannel channelIndex) const
{
    const QTcpServer* server = (channelIndex == ServerChannel::Mom ? m_momServer : m_tagServer).get();
    return server && server->isListening() ? server->serverPort() : 0;
}

void ServerWorker::CloseAll()
{
    m_momServer.reset();
    m_tagServer.reset();
    for (Liste* l : {&m_mom, &m_tag})
        while (!l->empty())
            removeConnection(l->back().get(), 0, QString(), true);
    m_secondTimer->stop();
    currentSecond(); // what was summed up so far
}

void ServerWorker::accept(ServerChannel channelIndex)
{
    QTcpServer* server = listener(channelIndex).get();
    Liste& l = liste(channelIndex);
    QHash<QString, int>& connectionsPerAddress = m_connectionsPerAddress[channelIndex == ServerChannel::Mom ? 0 : 1];
    while (server && server->hasPendingConnections()) {
        std::unique_ptr<QTcpSocket> socket(server->nextPendingConnection());
        socket->setParent(nullptr); // owned by its Verbindung from here on
        const QString peer = socket->peerAddress().toString();

        // Over a limit: closed at once, counted, reported with the next second's summary.
        QString grund;
        if (int(l.size()) >= m_limits.verbindungenJeKanal)
            grund = QStringLiteral("%1, %2 per channel").arg(channelName(channelIndex)).arg(m_limits.verbindungenJeKanal);
        else if (connectionsPerAddress.value(peer) >= m_limits.verbindungenJeAdresse)
            grund = QStringLiteral("%1, %2 per address %3")
                        .arg(channelName(channelIndex))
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
        v->channelIndex = channelIndex;
        v->address = socket->localAddress().toString();
        v->peer = peer;
        v->lines = LineSplitter(maxLineBytes);
        v->socket = std::move(socket);
        Verbindung* p = v.get();
        QTcpSocket* s = p->socket.get();
        ++connectionsPerAddress[peer];
        l.push_back(std::move(v));
        countConnections();

        connect(s, &QTcpSocket::errorOccurred, this, [this, p](QAbstractSocket::SocketError e) {
            // A connection closed normally by its peer is not an error.
            if (e != QAbstractSocket::RemoteHostClosedError)
                reportEvent(p->channelIndex == ServerChannel::Mom ? 1206 : 1207, p->address, p->socket->errorString());
        });
        connect(s, &QTcpSocket::disconnected, this, [this, p]() { removeConnection(p, 0, QString()); });
        if (channelIndex == ServerChannel::Mom) {
            // Whatever a viewer sends on this channel is read and thrown away; nothing is buffered.
            s->setReadBufferSize(4096);
            connect(s, &QTcpSocket::readyRead, this, [s]() { s->readAll(); });
            reportEvent(1203, p->address, QString());
        } else {
            // Requests wait in a small buffer, then in the system's, which slows a sender that does not
            // wait for its replies; the replies a peer leaves unread are held by the system, not by us.
            s->setReadBufferSize(TagReadBuffer);
            s->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, 16 * 1024);
            connect(s, &QTcpSocket::readyRead, this, [this, p]() { readTag(p); });
            connect(s, &QTcpSocket::bytesWritten, this, [this, p]() { readTag(p); });
            reportEvent(1205, p->address, QString());
        }
    }
}

void ServerWorker::acceptError(ServerChannel channelIndex)
{
    QTcpServer* server = listener(channelIndex).get();
    if (!server)
        return;
    // Typically no descriptor left: accepting has paused; try again in a moment instead of spinning.
    server->pauseAccepting();
    reportEvent(channelIndex == ServerChannel::Mom ? 1206 : 1207, QString(),
             server->errorString() + QStringLiteral("; accepting paused"));
    QTimer::singleShot(500, this, [this, channelIndex]() {
        if (QTcpServer* s = listener(channelIndex).get())
            s->resumeAccepting();
    });
}

void ServerWorker::readTag(Verbindung* v)
{
    // One request at a time: while the last reply has not gone to the system, nothing more is read.
    while (v->socket->bytesToWrite() == 0) {
        if (v->stillOpen.isEmpty()) {
            if (v->socket->bytesAvailable() <= 0)
                return;
            v->stillOpen = v->lines.Append(v->socket->read(512));
            continue;
        }
        const QByteArray line = v->stillOpen.takeFirst();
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
        Verbindung* largest = nullptr;
        for (const auto& v : m_mom) {
            const qint64 n = v->socket->bytesToWrite();
            gesamt += n;
            if (!largest || n > largest->socket->bytesToWrite())
                largest = v.get();
        }
        if (gesamt <= m_limits.momUnsentTotal || !largest)
            break;
        removeConnection(largest, 1206,
                  QStringLiteral("more than %1 bytes unsent to all viewers; connection dropped")
                      .arg(m_limits.momUnsentTotal));
    }
}

void ServerWorker::removeConnection(Verbindung* v, int eventTextId, const QString& reason, bool sofort)
{
    Liste& l = liste(v->channelIndex);
    const auto it = std::find_if(l.begin(), l.end(), [v](const auto& e) { return e.get() == v; });
    if (it == l.end())
        return;
    std::unique_ptr<Verbindung> weg = std::move(*it);
    l.erase(it);
    countConnections();
    if (eventTextId)
        reportEvent(eventTextId, weg->address, reason);
    if (weg->channelIndex == ServerChannel::Mom)
        reportEvent(1204, weg->address, QString());
    QHash<QString, int>& connectionsPerAddress = m_connectionsPerAddress[weg->channelIndex == ServerChannel::Mom ? 0 : 1];
    if (--connectionsPerAddress[weg->peer] <= 0)
        connectionsPerAddress.remove(weg->peer);
    weg->socket->disconnect(this);
    weg->socket->abort();
    // Usually this runs inside one of the socket's own signals: it goes when control is back in the loop.
    if (!sofort)
        weg->socket.release()->deleteLater();
}

void ServerWorker::reportEvent(int textId, const QString& address, const QString& error)
{
    if (++m_eventsThisSecond > MaxSingleEventsPerSecond) {
        ++m_suppressedEvents;
        return;
    }
    emit logEvent(textId, address, error);
}

void ServerWorker::currentSecond()
{
    if (m_suppressedEvents > 0)
        emit summaryLine(Format(GetText(1210), {m_suppressedEvents}));
    if (m_refusedThisSecond > 0)
        emit summaryLine(Format(GetText(1209), {m_refusedThisSecond, m_lastRefusalReason}));
    m_suppressedEvents = 0;
    m_refusedThisSecond = 0;
    m_eventsThisSecond = 0;
}

#include "network/ServerWorker.h"

#include "core/MwTag.h"

#include <QTcpServer>
#include <QTcpSocket>

TServerWorker::TServerWorker(QObject* parent) : QObject(parent) {}

TServerWorker::~TServerWorker()
{
    CloseAll();
}

bool TServerWorker::Listen(TServerKanal kanal, quint16 port, QString* error)
{
    QTcpServer*& server = kanal == TServerKanal::Mom ? m_momServer : m_tagServer;
    delete server; // drops the old binding
    server = new QTcpServer(this);
    server->setMaxPendingConnections(200);
    if (kanal == TServerKanal::Mom)
        connect(server, &QTcpServer::newConnection, this, &TServerWorker::acceptMom);
    else
        connect(server, &QTcpServer::newConnection, this, &TServerWorker::acceptTag);
    if (!server->listen(QHostAddress::AnyIPv4, port)) {
        if (error)
            *error = server->errorString();
        delete server;
        server = nullptr;
        return false;
    }
    return true;
}

quint16 TServerWorker::Port(TServerKanal kanal) const
{
    const QTcpServer* server = kanal == TServerKanal::Mom ? m_momServer : m_tagServer;
    return server && server->isListening() ? server->serverPort() : 0;
}

void TServerWorker::CloseAll()
{
    delete m_momServer;
    m_momServer = nullptr;
    delete m_tagServer;
    m_tagServer = nullptr;
    for (Verbindung* v : std::as_const(m_mom)) {
        v->socket->disconnect(this);
        v->socket->abort();
        emit Ereignis(1204, v->address, QString());
        delete v->socket;
        delete v;
    }
    m_mom.clear();
    for (Verbindung* v : std::as_const(m_tag)) {
        v->socket->disconnect(this);
        v->socket->abort();
        delete v->socket;
        delete v;
    }
    m_tag.clear();
    m_tagById.clear();
}

TServerWorker::Verbindung* TServerWorker::adopt(QTcpSocket* socket, TServerKanal kanal)
{
    auto* v = new Verbindung;
    v->id = m_nextId++;
    v->socket = socket;
    v->address = socket->localAddress().toString();
    v->lines = TLineSplitter(maxLineBytes);
    socket->setParent(this);
    QList<Verbindung*>& list = kanal == TServerKanal::Mom ? m_mom : m_tag;
    list.append(v);

    connect(socket, &QTcpSocket::errorOccurred, this, [this, v, kanal](QAbstractSocket::SocketError e) {
        // A connection closed normally by its peer is not an error.
        if (e == QAbstractSocket::RemoteHostClosedError)
            return;
        if (kanal == TServerKanal::Mom)
            emit Ereignis(1206, v->address, v->socket->errorString());
        else
            emit Ereignis(1207, v->address, v->socket->errorString());
    });
    connect(socket, &QTcpSocket::disconnected, this,
            [this, v, kanal]() { removeClosed(kanal == TServerKanal::Mom ? m_mom : m_tag, v, kanal); });
    return v;
}

void TServerWorker::acceptMom()
{
    while (m_momServer && m_momServer->hasPendingConnections()) {
        QTcpSocket* socket = m_momServer->nextPendingConnection();
        Verbindung* v = adopt(socket, TServerKanal::Mom);
        // Whatever a viewer sends on this channel is read and thrown away; nothing is buffered.
        connect(socket, &QTcpSocket::readyRead, this, [socket]() { socket->readAll(); });
        emit Ereignis(1203, v->address, QString());
    }
}

void TServerWorker::acceptTag()
{
    while (m_tagServer && m_tagServer->hasPendingConnections()) {
        QTcpSocket* socket = m_tagServer->nextPendingConnection();
        Verbindung* v = adopt(socket, TServerKanal::Tag);
        m_tagById.insert(v->id, v);
        connect(socket, &QTcpSocket::readyRead, this, [this, v]() { readTag(v); });
        emit Ereignis(1205, v->address, QString());
    }
}

void TServerWorker::readTag(Verbindung* v)
{
    const QList<QByteArray> lines = v->lines.Append(v->socket->readAll());
    for (const QByteArray& line : lines) {
        // "#" + index; anything else, or an index outside -3..47, gets no reply.
        int index = 0;
        if (TMwTag::IndexErmitteln(DecodeWireText(line), index))
            emit TagAnfrage(v->id, index);
    }
}

void TServerWorker::Broadcast(const QByteArray& frame)
{
    // Dropping a connection changes m_mom; walk a copy.
    const QList<Verbindung*> snapshot = m_mom;
    for (Verbindung* v : snapshot) {
        if (v->socket->state() != QAbstractSocket::ConnectedState)
            continue;
        // Hand what is pending to the system first (never blocks): only what a viewer leaves unread counts.
        // A write that finds the connection broken closes the socket inside flush, and the connection
        // is gone from the list (and freed) when it returns.
        v->socket->flush();
        if (!m_mom.contains(v))
            continue;
        if (v->socket->bytesToWrite() > maxUnsentBytes) {
            drop(m_mom, v, TServerKanal::Mom,
                 QStringLiteral("viewer does not read, more than %1 bytes unsent; connection dropped")
                     .arg(maxUnsentBytes));
            continue;
        }
        if (v->socket->write(frame) != frame.size())
            drop(m_mom, v, TServerKanal::Mom, v->socket->errorString());
    }
}

void TServerWorker::Reply(quint64 id, const QByteArray& bytes)
{
    Verbindung* v = m_tagById.value(id);
    if (!v || v->socket->state() != QAbstractSocket::ConnectedState)
        return;
    v->socket->flush();
    if (!m_tagById.contains(id)) // closed inside flush: the connection was broken
        return;
    if (v->socket->bytesToWrite() > maxUnsentBytes) {
        drop(m_tag, v, TServerKanal::Tag,
             QStringLiteral("viewer does not read, more than %1 bytes unsent; connection dropped")
                 .arg(maxUnsentBytes));
        return;
    }
    if (v->socket->write(bytes) != bytes.size())
        drop(m_tag, v, TServerKanal::Tag, v->socket->errorString());
}

void TServerWorker::drop(QList<Verbindung*>& list, Verbindung* v, TServerKanal kanal, const QString& reason)
{
    if (kanal == TServerKanal::Mom)
        emit Ereignis(1206, v->address, reason);
    else
        emit Ereignis(1207, v->address, reason);
    v->socket->disconnect(this);
    v->socket->abort();
    removeClosed(list, v, kanal);
}

void TServerWorker::removeClosed(QList<Verbindung*>& list, Verbindung* v, TServerKanal kanal)
{
    if (!list.removeOne(v))
        return;
    if (kanal == TServerKanal::Mom)
        emit Ereignis(1204, v->address, QString());
    else
        m_tagById.remove(v->id);
    v->socket->disconnect(this);
    v->socket->deleteLater();
    delete v;
}

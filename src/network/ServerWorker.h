#pragma once
// The network side of the value server: both listeners and every accepted connection, all living on
// the server's own thread (TValueServer owns that thread). Nothing here touches the value documents or
// the day record; the main thread hands over finished bytes, and Tag requests travel to the main thread
// and their replies back as queued calls.
//
// Threading rule: every member function runs on the server thread, called either from that thread's
// event loop (socket signals) or through QMetaObject::invokeMethod from TValueServer. The signals are
// emitted on the server thread and reach TValueServer queued.

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include "network/WireText.h"

class QTcpServer;
class QTcpSocket;

enum class TServerKanal {
    Mom,
    Tag,
};

class TServerWorker : public QObject
{
    Q_OBJECT
public:
    explicit TServerWorker(QObject* parent = nullptr);
    ~TServerWorker() override;

    // Binds the channel to all local IPv4 addresses on `port` (0: any free port) and listens.
    bool Listen(TServerKanal kanal, quint16 port, QString* error);
    // Stops both listeners and closes every connection.
    void CloseAll();
    quint16 Port(TServerKanal kanal) const;

    // Queues `frame` for every Mom connection in the order they connected. A connection whose unsent
    // bytes have passed the bound (the viewer stopped reading), or whose write fails, is dropped and
    // reported; the others still get the frame.
    void Broadcast(const QByteArray& frame);
    // Sends the 974-byte reply to the Tag connection `id` if it is still open.
    void Reply(quint64 id, const QByteArray& bytes);

    int MomConnectionCount() const { return int(m_mom.size()); }
    int TagConnectionCount() const { return int(m_tag.size()); }

    qint64 maxUnsentBytes = 1 << 20; // per connection: a viewer that lets more pile up is dropped
    int maxLineBytes = 256;          // per received line on the Tag channel; longer lines are discarded

signals:
    // textId: 1203 Mom connected, 1204 disconnected, 1205 Tag connected, 1206 error on Mom,
    // 1207 error on Tag. `address` is the connection's local address.
    void Ereignis(int textId, const QString& address, const QString& error);
    // A valid request "#" + index on Tag connection `id`.
    void TagAnfrage(quint64 id, int index);

private:
    struct Verbindung
    {
        quint64 id = 0;
        QTcpSocket* socket = nullptr;
        QString address;
        TLineSplitter lines{256};
    };

    void acceptMom();
    void acceptTag();
    void readTag(Verbindung* v);
    void drop(QList<Verbindung*>& list, Verbindung* v, TServerKanal kanal, const QString& reason);
    void removeClosed(QList<Verbindung*>& list, Verbindung* v, TServerKanal kanal);
    Verbindung* adopt(QTcpSocket* socket, TServerKanal kanal);

    QTcpServer* m_momServer = nullptr;
    QTcpServer* m_tagServer = nullptr;
    QList<Verbindung*> m_mom; // in order of connection
    QList<Verbindung*> m_tag;
    QHash<quint64, Verbindung*> m_tagById;
    quint64 m_nextId = 1;
};

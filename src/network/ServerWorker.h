#pragma once
// The network side of the value server: both listeners and every accepted connection, all living on
// the server's own thread (ValueServer owns that thread). Nothing here touches the value documents or
// the day record: the main thread hands over finished Mom frames, and Tag replies are copied from the
// day's snapshot (DaySnapshot) under its short lock, so no Tag request ever reaches the main thread.
//
// What one peer can cost is bounded: connections per channel and per remote address, unsent bytes per
// Mom connection and across all of them, one Tag request answered at a time per connection (the socket is
// not read again until its reply has gone to the system), bounded lines and read buffers. A connection
// over a limit is closed at once. Refusals and floods of connect/close events are reported at most once a
// second, as counts. When accepting fails for lack of descriptors, accepting pauses for a moment.
//
// Threading rule: every member function runs on the server thread, called either from that thread's
// event loop (socket signals) or through QMetaObject::invokeMethod from ValueServer. The signals are
// emitted on the server thread and reach ValueServer queued.

#include "network/WireText.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QTcpServer>
#include <atomic>
#include <memory>
#include <vector>

class QTcpSocket;
class QTimer;
class DaySnapshot;

enum class ServerChannel {
    Mom,
    Tag,
};

struct ServerLimits
{
    int verbindungenJeKanal = 64;               // open connections per channel
    int verbindungenJeAdresse = 8;              // open connections per remote address and channel
    qint64 momUnsentTotal = 64LL << 20;    // unsent Mom bytes across all connections
    qint64 momUnsentPerConnection = 1 << 20; // unsent Mom bytes of one connection
};

class ServerWorker : public QObject
{
    Q_OBJECT
public:
    explicit ServerWorker(QObject* parent = nullptr);
    ~ServerWorker() override;

    // Where Tag replies come from (nullptr: no replies).
    void setDaySnapshot(std::shared_ptr<const DaySnapshot> snapshot)
    {
        m_snapshot = std::move(snapshot);
    }
    void SetLimits(const ServerLimits& limits) { m_limits = limits; }
    const ServerLimits& Limits() const { return m_limits; }

    // Binds the channel to all local IPv4 addresses on `port` (0: any free port) and listens.
    bool Listen(ServerChannel channelIndex, quint16 port, QString* error);
    // Takes over a socket already bound and listening (bindListeningSocket) as the channel's listener,
    // dropping the old one. False (the descriptor closed) when Qt does not accept it.
    bool ListenOn(ServerChannel channelIndex, qintptr descriptor, QString* error);
    // Stops both listeners and closes every connection.
    void CloseAll();
    quint16 Port(ServerChannel channelIndex) const;

    // Queues `frame` for every Mom connection in the order they connected. A connection whose unsent
    // bytes have passed its bound (the viewer stopped reading), or whose write fails, is dropped and
    // reported; the others still get the frame. While all connections together hold more than the total
    // bound, the one holding most is dropped.
    void Broadcast(const QByteArray& frame);

    // The counts may be read from any thread (the front reads them without waiting for this one).
    int MomConnectionCount() const { return m_momCount.load(std::memory_order_relaxed); }
    int TagConnectionCount() const { return m_tagCount.load(std::memory_order_relaxed); }
    // Tag replies written since the start.
    qint64 tagReplyCount() const { return m_tagReplyCount.load(std::memory_order_relaxed); }
    // Connections refused for a limit since the start.
    qint64 refusedCount() const { return m_refusedTotal.load(std::memory_order_relaxed); }

    int maxLineBytes = 256; // per received line on the Tag channel; longer lines are discarded
    static constexpr int TagReadBuffer = 4096; // bytes a Tag socket buffers before the system holds the rest
    static constexpr int MaxSingleEventsPerSecond = 20; // connect/close lines per second before summing up

signals:
    // textId: 1203 Mom connected, 1204 disconnected, 1205 Tag connected, 1206 error on Mom,
    // 1207 error on Tag. `address` is the connection's local address.
    void logEvent(int textId, const QString& address, const QString& error);
    // A finished line that sums up what was not reported one by one (refusals, connect/close floods).
    void summaryLine(const QString& text);

private:
    struct Verbindung;
    using Liste = std::vector<std::unique_ptr<Verbindung>>;

    void accept(ServerChannel channelIndex);
    void acceptError(ServerChannel channelIndex);
    void readTag(Verbindung* v);
    // The one way a connection leaves its list: reports it, closes the socket and frees it - later,
    // since a socket's own signal may be on the stack, or at once (`sofort`) when closing everything.
    void removeConnection(Verbindung* v, int eventTextId, const QString& reason, bool sofort = false);
    Liste& liste(ServerChannel channelIndex) { return channelIndex == ServerChannel::Mom ? m_mom : m_tag; }
    std::unique_ptr<QTcpServer>& listener(ServerChannel channelIndex)
    {
        return channelIndex == ServerChannel::Mom ? m_momServer : m_tagServer;
    }
    void reportEvent(int textId, const QString& address, const QString& error);
    void currentSecond();
    void countConnections();

    // The listeners; reset() is the one way each goes (on this object's thread, never inside its signal).
    std::unique_ptr<QTcpServer> m_momServer;
    std::unique_ptr<QTcpServer> m_tagServer;
    Liste m_mom; // in order of connection
    Liste m_tag;
    QHash<QString, int> m_connectionsPerAddress[2]; // open connections per remote address, per channel
    std::shared_ptr<const DaySnapshot> m_snapshot;
    ServerLimits m_limits;
    quint64 m_nextId = 1;
    std::atomic<qint64> m_tagReplyCount{0};
    std::atomic<qint64> m_refusedTotal{0};
    std::atomic<int> m_momCount{0};
    std::atomic<int> m_tagCount{0};
    QTimer* m_secondTimer;
    int m_eventsThisSecond = 0;
    int m_suppressedEvents = 0; // connect/close events not reported one by one this second
    int m_refusedThisSecond = 0;   // refusals this second
    QString m_lastRefusalReason;
};

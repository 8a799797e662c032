#pragma once
// The value server of a measuring instance: the "Mom" channel pushes the value documents to every
// connected viewer, the "Tag" channel answers requests for single half-hour records of the day.
//
// Threading rule: a ValueServer object belongs to the main thread and every public member is called
// there. Sockets live on the server's own thread (ServerWorker), so SendValues only builds the text and
// queues it - it never waits for a viewer. Nothing here waits for the server thread: a channel is bound
// and listening when activateChannel returns (the thread takes the socket over by a queued call), limits
// and closing are queued, and the counts are read from the worker's atomics. The Tag channel answers from a
// snapshot of the day record that SendValues refreshes on the main thread once a second, so within a
// second of a minute closing (the thread that closes minutes, so a copy never sees a half-written
// minute); Tag traffic never reaches the main thread. The work SendValues does per cycle does not depend on
// the number of viewers. Protokoll is emitted on the main thread.

#include "network/MomRotation.h"
#include "network/ServerWorker.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QThread>
#include <functional>
#include <memory>

class TMwTag;
class DaySnapshot;

// Raises the process's soft limit of open descriptors as far as the hard limit allows (once per
// process); the new soft limit (0 when unknown).
quint64 raiseDescriptorLimit();

class ValueServer : public QObject
{
    Q_OBJECT
public:
    explicit ValueServer(QObject* parent = nullptr);
    ~ValueServer() override;

    // Where the documents come from; read on the main thread during SendValues.
    void setSources(MomSources sources) { m_sources = std::move(sources); }
    // The day record whose half-hours the Tag channel serves (nullptr: no replies); copied at once.
    void SetTageswerte(const TMwTag* valueSet);
    // Copies the day record for the Tag channel now (SendValues does it once a clock second).
    void refreshDaySnapshot();

    // Drops the channel's binding, binds it to all local IPv4 addresses on `port` and listens; on
    // success logs text 1208 with the channel name and `portText`. False with the error text otherwise.
    bool activateChannel(ServerChannel channelIndex, quint16 port, const QString& portText, QString* error);
    // Stops both listeners, closes every connection and logs text 1202.
    void deactivateChannels();
    bool IsActive(ServerChannel channelIndex) const;
    // The port actually bound (useful after listening on port 0); 0 when not listening.
    quint16 Port(ServerChannel channelIndex) const;

    // One step of the measuring cycle: counts the cycle and queues this cycle's message (if any) for
    // every Mom connection. Does nothing while the Mom listener is inactive.
    void SendValues();
    qint32 Zaehler() const { return m_rotation.Zaehler(); }
    MomRotation& Rotation() { return m_rotation; }

    // Bound of unsent bytes per connection before a viewer is dropped (default 1 MiB).
    void SetMaxUnsentBytes(qint64 bytes);
    // Connection and buffer limits; the per-channel limit is kept well below the descriptors the process
    // may open, so minute saves and settings always find one.
    void SetLimits(const ServerLimits& limits);
    ServerLimits Limits() const;
    // Tag replies written and connections refused so far (as the server thread last counted).
    qint64 tagReplyCount() const;
    qint64 refusedCount() const;
    // Number of open Mom / Tag connections (as the server thread last counted).
    int ConnectionCount(ServerChannel channelIndex) const;
    // The thread the sockets live on (for diagnostics and tests).
    QThread* ServerThread() { return &m_thread; }

signals:
    // A finished log line (connection events, activation), for DoProtokoll of the server window.
    void Protokoll(const QString& text);

private:
    void reportEvent(int textId, const QString& address, const QString& error);
    void applyLimits();

    QThread m_thread;
    // Lives on m_thread; freed there by the destructor, before the thread ends.
    std::unique_ptr<ServerWorker> m_worker;
    MomRotation m_rotation;
    MomSources m_sources;
    const TMwTag* m_levels = nullptr;
    std::shared_ptr<DaySnapshot> m_snapshot;
    qint64 m_snapshotSecond = -1; // clock second of the last refresh
    bool m_momActive = false;
    bool m_tagActive = false;
    quint16 m_momPort = 0;
    quint16 m_tagPort = 0;
    ServerLimits m_limits; // the front's copy of what the server thread applies
    QSet<quint16> m_releasedPorts; // closed by deactivateChannels: the server thread may still hold them
};

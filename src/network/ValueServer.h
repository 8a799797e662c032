#pragma once
// The value server of a measuring instance: the "Mom" channel pushes the value documents to every
// connected viewer, the "Tag" channel answers requests for single half-hour records of the day.
//
// Threading rule: a TValueServer object belongs to the main thread and every public member is called
// there. Sockets live on the server's own thread (TServerWorker), so SendValues only builds the text and
// queues it - it never waits for a viewer. Listen and Close wait for the server thread (a few
// milliseconds; they are user actions, not part of the measuring cycle). Half-hour records are copied on
// the main thread, the thread that closes minutes into the day record, so a copy never sees a
// half-written minute. Protokoll is emitted on the main thread.

#include "network/MomRotation.h"
#include "network/ServerWorker.h"

#include <QObject>
#include <QString>
#include <functional>

class QThread;
class TMwTag;

class TValueServer : public QObject
{
    Q_OBJECT
public:
    explicit TValueServer(QObject* parent = nullptr);
    ~TValueServer() override;

    // Where the documents come from; read on the main thread during SendValues.
    void SetQuellen(TMomQuellen quellen) { m_quellen = std::move(quellen); }
    // The day record whose half-hours the Tag channel serves (nullptr: no replies).
    void SetTageswerte(const TMwTag* werte) { m_werte = werte; }

    // Drops the channel's binding, binds it to all local IPv4 addresses on `port` and listens; on
    // success logs text 1208 with the channel name and `portText`. False with the error text otherwise.
    bool Aktivieren(TServerKanal kanal, quint16 port, const QString& portText, QString* error);
    // Stops both listeners, closes every connection and logs text 1202.
    void Deaktivieren();
    bool IsActive(TServerKanal kanal) const;
    // The port actually bound (useful after listening on port 0); 0 when not listening.
    quint16 Port(TServerKanal kanal) const;

    // One step of the measuring cycle: counts the cycle and queues this cycle's message (if any) for
    // every Mom connection. Does nothing while the Mom listener is inactive.
    void SendValues();
    qint32 Zaehler() const { return m_rotation.Zaehler(); }
    TMomRotation& Rotation() { return m_rotation; }

    // Bound of unsent bytes per connection before a viewer is dropped (default 1 MiB).
    void SetMaxUnsentBytes(qint64 bytes);
    // Number of open Mom / Tag connections (asks the server thread).
    int ConnectionCount(TServerKanal kanal) const;
    // The thread the sockets live on (for diagnostics and tests).
    QThread* ServerThread() const { return m_thread; }

signals:
    // A finished log line (connection events, activation), for DoProtokoll of the server window.
    void Protokoll(const QString& text);

private:
    void ereignis(int textId, const QString& address, const QString& error);
    void tagAnfrage(quint64 id, int index);

    QThread* m_thread = nullptr;
    TServerWorker* m_worker = nullptr; // lives on m_thread
    TMomRotation m_rotation;
    TMomQuellen m_quellen;
    const TMwTag* m_werte = nullptr;
    bool m_momActive = false;
    bool m_tagActive = false;
};

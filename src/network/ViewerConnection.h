#pragma once
// A viewer's link to a measuring instance: both client connections ("Mom" pushes the value documents,
// "Tag" answers requests for half-hour records), the fetching of the day's half-hours into the day
// record, and the policy of when to give up or to try again.
//
// Connecting never blocks: connectToInstance returns at once, the Mom channel is connected first, then the Tag
// channel (log texts 1101 and 1102), each within ViewerConnectTimeoutMs. A connect that fails logs 1001
// with the error and 1002, and gaveUp tells the window to untick "Connected".
//
// A Mom link that breaks, or brings no complete message for StaleAfterMs, is logged at once; the values
// count as stale (Veraltet) and both channels are connected again every ReconnectIntervalMs until that
// works or disconnectFromInstance is called. The Tag channel's failed requests are counted; the count starts again with
// every record received, and more than 12 failures in a row give up.
//
// Main thread only: received documents and records are handed on (momMessageReceived) or written into the day
// record on this thread.

#include "network/ViewerMessage.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <memory>

class QTimer;
class TMomSocketThread;
class TMwTag;
class TTwSocketThread;

class ViewerConnection : public QObject
{
    Q_OBJECT
public:
    enum class State {
        Getrennt,       // not connected, nothing tried
        InitialConnect,     // the first connect is under way
        Verbunden,      // both channels connected
        Reconnecting // the Mom link was lost: waiting for, or inside, the next attempt
    };

    static constexpr int StaleAfterMs = 2000;
    static constexpr int ReconnectIntervalMs = 5000;
    static constexpr int MaxTagErrors = 12;

    explicit ViewerConnection(TMwTag& valueSet, QObject* parent = nullptr);
    ~ViewerConnection() override;

    // Starts connecting both channels (after dropping any earlier connection) and returns at once.
    void connectToInstance(const QString& host, quint16 portMom, quint16 portTag);
    // Closes both channels and stops trying; logs 1003 when there was anything to close.
    void disconnectFromInstance();

    State Zustand() const { return m_state; }
    // The values shown are older than they should be (the Mom link is down or silent).
    bool IsVeraltet() const { return m_veraltet; }
    // Milliseconds since the last complete Mom message of this link; -1 before the first.
    qint64 msSinceLastMessage() const;

    // Every third tick of the main window's timer: request the next missing half-hour.
    void ClientResyncTageswerte();
    // At second 3 of the clock: the running half-hour is fetched again.
    void resyncAtSecond3();

    const ResyncStatus& Resync() const { return FServerResnycHalbeStunden; }
    int ResyncTageswerteErrorCount() const { return FResyncTageswerteErrorCount; }
    TMomSocketThread* MomSocketThread() const { return FMomSocketThread; }
    TTwSocketThread* TwSocketThread() const { return FTwSocketThread; }

    // Time limits, for tests: connect time-out, silence before the link counts as dead, retry interval.
    void setTimings(int connectTimeoutMs, int staleAfterMs, int reconnectIntervalMs);

signals:
    // A line for the viewer log.
    void Log(const QString& text);
    // Both channels are connected (the first time and after every reconnect).
    void Verbunden();
    // The first connect failed or the Tag channel failed too often: "Connected" is to be unticked.
    void gaveUp();
    // A received document: kind "MOM", "DOS", "INF", "KAL" or "PRO" and its text.
    void momMessageReceived(const QString& tag, const QString& text);
    // Half-hour `index` was written into the day record.
    void halfHourReceived(int index);
    // Which half-hours are fetched changed (a request went out or a flag was cleared).
    void resyncChanged();
    // The values became stale or current again; while stale, once a second with the age.
    void Veraltet(bool veraltet, qint64 alterMs);

private:
    void connectMomChannel();
    void connectTagChannel();
    void handleConnectFailed(const QString& error);
    void momChannelLost(const QString& grund);
    void closeClients();
    void watchConnection();
    void setVeraltet(bool veraltet);
    void iniRead(const QString& message);
    void valuesRead(const QByteArray& dataRecord);

    TMwTag& FWerte;
    State m_state = State::Getrennt;
    QString m_host;
    quint16 m_portMom = 0;
    quint16 m_portTag = 0;
    TMomSocketThread* FMomSocketThread = nullptr; // child of this object
    TTwSocketThread* FTwSocketThread = nullptr;   // child of this object
    ResyncStatus FServerResnycHalbeStunden;
    int FResyncTageswerteErrorCount = 0; // failed requests since the last record received
    bool m_veraltet = false;
    bool m_errorReported = false; // a failed reconnect was logged in this outage
    QElapsedTimer m_lastMessageTimer;
    qint64 m_reportedAgeSeconds = -1; // seconds of age last announced
    QTimer* m_wache;               // checks the Mom link's silence
    QTimer* m_reconnectTimer;         // next reconnect attempt
    int m_connectTimeoutMs;
    int m_staleAfterMs = StaleAfterMs;
};

/*
 * Keeps a viewer's two client links to one instance and moves them through the states Getrennt,
 * InitialConnect, Verbunden and Reconnecting. connectToInstance resets everything and starts the
 * Mom channel. The Mom channel's Verbunden starts the Tag channel, and the Tag channel's Verbunden
 * makes the whole link Verbunden. Mom messages pass through iniRead, which restarts the silence
 * clock and clears staleness. Tag records pass through valuesRead into the day record and the
 * fetched flags. A 250 ms watch timer finds a silent link and a single-shot timer paces the
 * retries, while the window calls ClientResyncTageswerte and resyncAtSecond3 from its own timer to
 * keep half-hours coming.
 */
#include "network/ViewerConnection.h"

#include "core/MwTag.h"
#include "localisation/Sprache.h"
#include "network/ViewerClients.h"
#include "platform/Clock.h"
#include "platform/DateTime.h"
#include "platform/Formatting.h"

#include <QTimer>

ViewerConnection::ViewerConnection(TMwTag& valueSet, QObject* parent)
    : QObject(parent), FWerte(valueSet), m_wache(new QTimer(this)), m_reconnectTimer(new QTimer(this)),
      m_connectTimeoutMs(ViewerConnectTimeoutMs)
{
    // Four checks a second, so a silent link is noticed within 250 ms of passing the limit, and
    // the age announcement changes within 250 ms of each whole second.
    m_wache->setInterval(250);
    connect(m_wache, &QTimer::timeout, this, &ViewerConnection::watchConnection);
    m_reconnectTimer->setSingleShot(true);
    m_reconnectTimer->setInterval(ReconnectIntervalMs);
    // A shot that arrives after the state has left Reconnecting starts nothing.
    connect(m_reconnectTimer, &QTimer::timeout, this, [this]() {
        if (m_state == State::Reconnecting)
            connectMomChannel();
    });
}

ViewerConnection::~ViewerConnection()
{
    // The clients are children; they close their sockets as they go.
    m_wache->stop();
    m_reconnectTimer->stop();
}

// The connect time-out is read when a client is created, so it applies to the clients made after
// this call.
void ViewerConnection::setTimings(int connectTimeoutMs, int staleAfterMs, int reconnectIntervalMs)
{
    m_connectTimeoutMs = connectTimeoutMs;
    m_staleAfterMs = staleAfterMs;
    m_reconnectTimer->setInterval(reconnectIntervalMs);
}

qint64 ViewerConnection::msSinceLastMessage() const
{
    // The timer is invalidated by connectToInstance, so a new connection reports -1 until its
    // first Mom message.
    return m_lastMessageTimer.isValid() ? m_lastMessageTimer.elapsed() : -1;
}

void ViewerConnection::connectToInstance(const QString& host, quint16 portMom, quint16 portTag)
{
    // Closing first nulls the client pointers, so signals still queued from the old clients fail
    // the identity checks in the handlers below.
    closeClients();
    m_reconnectTimer->stop();
    m_host = host;
    m_portMom = portMom;
    m_portTag = portTag;
    m_state = State::InitialConnect;
    m_errorReported = false;
    m_lastMessageTimer.invalidate();
    // Every half-hour counts as missing, so the new instance's whole day is requested.
    FServerResnycHalbeStunden.clearAllFetched();
    emit resyncChanged();
    m_wache->start();
    connectMomChannel();
}

void ViewerConnection::connectMomChannel()
{
    FMomSocketThread = TMomSocketThread::Create(
        m_host, m_portMom, [this](const QString& m) { iniRead(m); }, m_connectTimeoutMs, this);
    TMomSocketThread* mom = FMomSocketThread;
    // Each handler captures its own client and drops the signal once that client is no longer the
    // stored one; closeClients only schedules deletion, so late signals can still arrive.
    connect(mom, &ViewerClient::Verbunden, this, [this, mom]() {
        if (mom != FMomSocketThread)
            return;
        emit Log(GetText(1101));
        connectTagChannel();
    });
    connect(mom, &ViewerClient::connectFailed, this, [this, mom](const QString& error) {
        if (mom == FMomSocketThread)
            handleConnectFailed(error);
    });
    connect(mom, &ViewerClient::connectionBroken, this, [this, mom](const QString& error) {
        if (mom == FMomSocketThread)
            momChannelLost(error);
    });
}

void ViewerConnection::connectTagChannel()
{
    // The Tag channel is created only after the Mom channel connected, so Verbunden below means
    // both are up.
    FTwSocketThread = TTwSocketThread::Create(
        m_host, m_portTag, [this](const QByteArray& d) { valuesRead(d); },
        [this](const QString& text) { emit Log(text); }, m_connectTimeoutMs, this);
    TTwSocketThread* tw = FTwSocketThread;
    connect(tw, &ViewerClient::Verbunden, this, [this, tw]() {
        if (tw != FTwSocketThread)
            return;
        emit Log(GetText(1102));
        if (m_state == State::Reconnecting) {
            // The server may have restarted with another day: fetch the whole day again.
            FServerResnycHalbeStunden.clearAllFetched();
            emit resyncChanged();
        }
        // Clearing the flag lets the first failure of the next outage be logged again.
        m_state = State::Verbunden;
        m_errorReported = false;
        emit Verbunden();
    });
    connect(tw, &ViewerClient::connectFailed, this, [this, tw](const QString& error) {
        if (tw == FTwSocketThread)
            handleConnectFailed(error);
    });
    // A broken Tag link shows through its failed requests (counted in ClientResyncTageswerte).
}

void ViewerConnection::handleConnectFailed(const QString& error)
{
    // While reconnecting, a failure on either channel closes both and waits for the next shot; in
    // any other state, which means the first connect, it gives up.
    if (m_state == State::Reconnecting) {
        // One report per outage; the attempts go on quietly.
        if (!m_errorReported) {
            emit Log(GetText(1001) + error);
            emit Log(GetText(1002));
            m_errorReported = true;
        }
        closeClients();
        m_reconnectTimer->start();
        return;
    }
    emit Log(GetText(1001) + error);
    emit Log(GetText(1002));
    emit gaveUp();
    // If a gaveUp handler already disconnected, the state is Getrennt and this call logs nothing
    // more.
    disconnectFromInstance(); // nothing left to do when the window already did it
}

void ViewerConnection::momChannelLost(const QString& grund)
{
    // Only a connected link can be lost. Breaks during the first connect or a reconnect take the
    // failure path, so one outage is logged once here.
    if (m_state != State::Verbunden)
        return;
    emit Log(GetText(1103) + grund);
    m_state = State::Reconnecting;
    setVeraltet(true);
    closeClients();
    m_reconnectTimer->start();
}

void ViewerConnection::closeClients()
{
    // The clients may be inside one of their own handlers right now: stop them, free them later.
    for (ViewerClient* c : std::initializer_list<ViewerClient*>{FMomSocketThread, FTwSocketThread})
        if (c)
            c->deleteLater();
    if (FMomSocketThread)
        FMomSocketThread->Terminate();
    if (FTwSocketThread) {
        FTwSocketThread->SetIsTerminated(true);
        FTwSocketThread->Terminate();
    }
    // Nulling the pointers is what makes late signals from the closed clients fail the handlers'
    // identity checks.
    FMomSocketThread = nullptr;
    FTwSocketThread = nullptr;
}

void ViewerConnection::disconnectFromInstance()
{
    m_wache->stop();
    m_reconnectTimer->stop();
    closeClients();
    // 1003 is logged only when something was open or being attempted.
    const bool war = m_state != State::Getrennt;
    m_state = State::Getrennt;
    setVeraltet(false);
    if (war)
        emit Log(GetText(1003));
}

void ViewerConnection::watchConnection()
{
    // Silence on a socket that still reports connected counts as a lost link. Example: with
    // m_staleAfterMs 2000, a silence of 2300 ms passes the test and the reason shows 2.3 seconds;
    // exactly 2000 does not pass.
    if (m_state == State::Verbunden && FMomSocketThread && FMomSocketThread->IsConnected() &&
        FMomSocketThread->msSinceLastMessage() > m_staleAfterMs) {
        momChannelLost(Format(GetText(1104), {FormatFloat(QStringLiteral("0.#"),
                                                       FMomSocketThread->msSinceLastMessage() / 1000.0)}));
    }
    if (m_veraltet) {
        const qint64 alter = msSinceLastMessage();
        // Integer seconds give one signal per whole second: an age of 2999 ms reads 2, 3001 ms
        // reads 3 and emits. Before any message the age is -1, and -1/1000 is 0, so nothing
        // repeats.
        if (alter / 1000 != m_reportedAgeSeconds) {
            m_reportedAgeSeconds = alter / 1000;
            emit Veraltet(true, alter);
        }
    }
}

void ViewerConnection::setVeraltet(bool veraltet)
{
    if (veraltet == m_veraltet)
        return;
    m_veraltet = veraltet;
    // Recording the current second on becoming stale keeps the next watch tick from announcing
    // that same second again.
    m_reportedAgeSeconds = veraltet ? msSinceLastMessage() / 1000 : -1;
    emit Veraltet(veraltet, msSinceLastMessage());
}

void ViewerConnection::iniRead(const QString& message)
{
    QString tag;
    QString text;
    splitViewerMessage(message, tag, text);
    // Any complete Mom message counts as a sign of life, whatever its kind.
    m_lastMessageTimer.start();
    setVeraltet(false);
    emit momMessageReceived(tag, text);
}

void ViewerConnection::valuesRead(const QByteArray& dataRecord)
{
    // Applied only with a matching checksum and a usable index of its own; otherwise the flag stays
    // clear and the half-hour is asked for again.
    int index = 0;
    if (!FWerte.applyHalbeStundeVersandBytes(dataRecord, &index))
        return;
    FResyncTageswerteErrorCount = 0; // only failures in a row count
    FServerResnycHalbeStunden.setFetched(index, true);
    emit resyncChanged();
    emit halfHourReceived(index);
}

void ViewerConnection::ClientResyncTageswerte()
{
    // Ticks without a usable Tag client send nothing and are not counted as failures.
    if (!FTwSocketThread || FTwSocketThread->IsTerminated() || FTwSocketThread->IsConnecting())
        return;
    int k = 0;
    // The lowest missing index is always asked for first, one request per call.
    if (!FServerResnycHalbeStunden.firstMissing(k))
        return;
    QString error;
    if (FTwSocketThread->Anfordern(k, &error)) {
        emit resyncChanged();
        return;
    }
    emit Log(GetText(1003) + error);
    ++FResyncTageswerteErrorCount;
    // With MaxTagErrors 12, the thirteenth failure in a row gives up.
    if (FResyncTageswerteErrorCount > MaxTagErrors) {
        emit gaveUp();
        disconnectFromInstance();
    }
}

void ViewerConnection::resyncAtSecond3()
{
    const TDateTime now = Now();
    int h = 0, m = 0, s = 0, ms = 0;
    DecodeTime(now, h, m, s, ms);
    // Clearing the flag of the half-hour that TimeToHSIndex gives for now makes the next
    // ClientResyncTageswerte fetch it again, picking up values added since. Every call during
    // second 3 clears it again.
    if (s == 3) {
        FServerResnycHalbeStunden.setFetched(FWerte.TimeToHSIndex(now), false);
        emit resyncChanged();
    }
}

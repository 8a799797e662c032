#include "network/ViewerConnection.h"

#include "core/MwTag.h"
#include "localisation/Sprache.h"
#include "network/ViewerClients.h"
#include "platform/Clock.h"
#include "platform/DateTime.h"
#include "platform/Formatting.h"

#include <QTimer>

ViewerConnection::ViewerConnection(TMwTag& werte, QObject* parent)
    : QObject(parent), FWerte(werte), m_wache(new QTimer(this)), m_wiederholen(new QTimer(this)),
      m_connectTimeoutMs(ViewerConnectTimeoutMs)
{
    m_wache->setInterval(250);
    connect(m_wache, &QTimer::timeout, this, &ViewerConnection::wachen);
    m_wiederholen->setSingleShot(true);
    m_wiederholen->setInterval(ReconnectIntervalMs);
    connect(m_wiederholen, &QTimer::timeout, this, [this]() {
        if (m_state == State::Wiederverbinden)
            verbindeMom();
    });
}

ViewerConnection::~ViewerConnection()
{
    // The clients are children; they close their sockets as they go.
    m_wache->stop();
    m_wiederholen->stop();
}

void ViewerConnection::SetZeiten(int connectTimeoutMs, int staleAfterMs, int reconnectIntervalMs)
{
    m_connectTimeoutMs = connectTimeoutMs;
    m_staleAfterMs = staleAfterMs;
    m_wiederholen->setInterval(reconnectIntervalMs);
}

qint64 ViewerConnection::MsSeitLetzterNachricht() const
{
    return m_letzteNachricht.isValid() ? m_letzteNachricht.elapsed() : -1;
}

void ViewerConnection::Verbinden(const QString& host, quint16 portMom, quint16 portTag)
{
    schliessen();
    m_wiederholen->stop();
    m_host = host;
    m_portMom = portMom;
    m_portTag = portTag;
    m_state = State::Verbindend;
    m_fehlerGemeldet = false;
    m_letzteNachricht.invalidate();
    FServerResnycHalbeStunden.AlleLoeschen();
    emit ResyncGeaendert();
    m_wache->start();
    verbindeMom();
}

void ViewerConnection::verbindeMom()
{
    FMomSocketThread = TMomSocketThread::Create(
        m_host, m_portMom, [this](const QString& m) { iniRead(m); }, m_connectTimeoutMs, this);
    TMomSocketThread* mom = FMomSocketThread;
    connect(mom, &ViewerClient::Verbunden, this, [this, mom]() {
        if (mom != FMomSocketThread)
            return;
        emit Log(GetText(1101));
        verbindeTag();
    });
    connect(mom, &ViewerClient::VerbindenFehlgeschlagen, this, [this, mom](const QString& error) {
        if (mom == FMomSocketThread)
            verbindenFehlgeschlagen(error);
    });
    connect(mom, &ViewerClient::Abgebrochen, this, [this, mom](const QString& error) {
        if (mom == FMomSocketThread)
            momVerloren(error);
    });
}

void ViewerConnection::verbindeTag()
{
    FTwSocketThread = TTwSocketThread::Create(
        m_host, m_portTag, [this](const QByteArray& d) { werteRead(d); },
        [this](const QString& text) { emit Log(text); }, m_connectTimeoutMs, this);
    TTwSocketThread* tw = FTwSocketThread;
    connect(tw, &ViewerClient::Verbunden, this, [this, tw]() {
        if (tw != FTwSocketThread)
            return;
        emit Log(GetText(1102));
        if (m_state == State::Wiederverbinden) {
            // The server may have restarted with another day: fetch the whole day again.
            FServerResnycHalbeStunden.AlleLoeschen();
            emit ResyncGeaendert();
        }
        m_state = State::Verbunden;
        m_fehlerGemeldet = false;
        emit Verbunden();
    });
    connect(tw, &ViewerClient::VerbindenFehlgeschlagen, this, [this, tw](const QString& error) {
        if (tw == FTwSocketThread)
            verbindenFehlgeschlagen(error);
    });
    // A broken Tag link shows through its failed requests (counted in ClientResyncTageswerte).
}

void ViewerConnection::verbindenFehlgeschlagen(const QString& error)
{
    if (m_state == State::Wiederverbinden) {
        // One report per outage; the attempts go on quietly.
        if (!m_fehlerGemeldet) {
            emit Log(GetText(1001) + error);
            emit Log(GetText(1002));
            m_fehlerGemeldet = true;
        }
        schliessen();
        m_wiederholen->start();
        return;
    }
    emit Log(GetText(1001) + error);
    emit Log(GetText(1002));
    emit Aufgegeben();
    Trennen(); // nothing left to do when the window already did it
}

void ViewerConnection::momVerloren(const QString& grund)
{
    if (m_state != State::Verbunden)
        return;
    emit Log(GetText(1103) + grund);
    m_state = State::Wiederverbinden;
    setVeraltet(true);
    schliessen();
    m_wiederholen->start();
}

void ViewerConnection::schliessen()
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
    FMomSocketThread = nullptr;
    FTwSocketThread = nullptr;
}

void ViewerConnection::Trennen()
{
    m_wache->stop();
    m_wiederholen->stop();
    schliessen();
    const bool war = m_state != State::Getrennt;
    m_state = State::Getrennt;
    setVeraltet(false);
    if (war)
        emit Log(GetText(1003));
}

void ViewerConnection::wachen()
{
    if (m_state == State::Verbunden && FMomSocketThread && FMomSocketThread->IsConnected() &&
        FMomSocketThread->MsSeitLetzterNachricht() > m_staleAfterMs) {
        momVerloren(Format(GetText(1104), {FormatFloat(QStringLiteral("0.#"),
                                                       FMomSocketThread->MsSeitLetzterNachricht() / 1000.0)}));
    }
    if (m_veraltet) {
        const qint64 alter = MsSeitLetzterNachricht();
        if (alter / 1000 != m_gemeldetesAlter) {
            m_gemeldetesAlter = alter / 1000;
            emit Veraltet(true, alter);
        }
    }
}

void ViewerConnection::setVeraltet(bool veraltet)
{
    if (veraltet == m_veraltet)
        return;
    m_veraltet = veraltet;
    m_gemeldetesAlter = veraltet ? MsSeitLetzterNachricht() / 1000 : -1;
    emit Veraltet(veraltet, MsSeitLetzterNachricht());
}

void ViewerConnection::iniRead(const QString& message)
{
    QString tag;
    QString text;
    ViewerNachrichtTeilen(message, tag, text);
    m_letzteNachricht.start();
    setVeraltet(false);
    emit MomNachricht(tag, text);
}

void ViewerConnection::werteRead(const QByteArray& daten)
{
    // Applied only with a matching checksum and a usable index of its own; otherwise the flag stays
    // clear and the half-hour is asked for again.
    int index = 0;
    if (!FWerte.applyHalbeStundeVersandBytes(daten, &index))
        return;
    FResyncTageswerteErrorCount = 0; // only failures in a row count
    FServerResnycHalbeStunden.Setzen(index, true);
    emit ResyncGeaendert();
    emit HalbeStundeEmpfangen(index);
}

void ViewerConnection::ClientResyncTageswerte()
{
    if (!FTwSocketThread || FTwSocketThread->IsTerminated() || FTwSocketThread->IsConnecting())
        return;
    int k = 0;
    if (!FServerResnycHalbeStunden.ErsterFehlender(k))
        return;
    QString error;
    if (FTwSocketThread->Anfordern(k, &error)) {
        emit ResyncGeaendert();
        return;
    }
    emit Log(GetText(1003) + error);
    ++FResyncTageswerteErrorCount;
    if (FResyncTageswerteErrorCount > MaxTagFehler) {
        emit Aufgegeben();
        Trennen();
    }
}

void ViewerConnection::ResyncSekunde3()
{
    const TDateTime now = Now();
    int h = 0, m = 0, s = 0, ms = 0;
    DecodeTime(now, h, m, s, ms);
    if (s == 3) {
        FServerResnycHalbeStunden.Setzen(FWerte.TimeToHSIndex(now), false);
        emit ResyncGeaendert();
    }
}

#include "network/ValueServer.h"

#include "core/MwTag.h"
#include "localisation/Sprache.h"
#include "platform/Formatting.h"

#include <QThread>

TValueServer::TValueServer(QObject* parent) : QObject(parent)
{
    m_thread = new QThread(this);
    m_thread->setObjectName(QStringLiteral("Value server"));
    m_worker = new TServerWorker;
    m_worker->moveToThread(m_thread);
    connect(m_worker, &TServerWorker::Ereignis, this, &TValueServer::ereignis, Qt::QueuedConnection);
    connect(m_worker, &TServerWorker::TagAnfrage, this, &TValueServer::tagAnfrage, Qt::QueuedConnection);
    m_thread->start();
}

TValueServer::~TValueServer()
{
    // The worker and its sockets are freed on their own thread; then the thread ends.
    QMetaObject::invokeMethod(
        m_worker, [w = m_worker]() { delete w; }, Qt::BlockingQueuedConnection);
    m_worker = nullptr;
    m_thread->quit();
    m_thread->wait();
}

bool TValueServer::Aktivieren(TServerKanal kanal, quint16 port, const QString& portText, QString* error)
{
    bool ok = false;
    QString err;
    QMetaObject::invokeMethod(
        m_worker, [&]() { ok = m_worker->Listen(kanal, port, &err); }, Qt::BlockingQueuedConnection);
    (kanal == TServerKanal::Mom ? m_momActive : m_tagActive) = ok;
    if (!ok) {
        if (error)
            *error = err;
        return false;
    }
    emit Protokoll(
        Format(GetText(1208),
               {kanal == TServerKanal::Mom ? QStringLiteral("Mom") : QStringLiteral("Tag"), portText}));
    return true;
}

void TValueServer::Deaktivieren()
{
    QMetaObject::invokeMethod(
        m_worker, [this]() { m_worker->CloseAll(); }, Qt::BlockingQueuedConnection);
    m_momActive = false;
    m_tagActive = false;
    emit Protokoll(GetText(1202));
}

bool TValueServer::IsActive(TServerKanal kanal) const
{
    return kanal == TServerKanal::Mom ? m_momActive : m_tagActive;
}

quint16 TValueServer::Port(TServerKanal kanal) const
{
    quint16 port = 0;
    QMetaObject::invokeMethod(
        m_worker, [&]() { port = m_worker->Port(kanal); }, Qt::BlockingQueuedConnection);
    return port;
}

int TValueServer::ConnectionCount(TServerKanal kanal) const
{
    int n = 0;
    QMetaObject::invokeMethod(
        m_worker,
        [&]() {
            n = kanal == TServerKanal::Mom ? m_worker->MomConnectionCount() : m_worker->TagConnectionCount();
        },
        Qt::BlockingQueuedConnection);
    return n;
}

void TValueServer::SetMaxUnsentBytes(qint64 bytes)
{
    QMetaObject::invokeMethod(
        m_worker, [w = m_worker, bytes]() { w->maxUnsentBytes = bytes; }, Qt::BlockingQueuedConnection);
}

void TValueServer::SendValues()
{
    if (!m_momActive)
        return;
    const QByteArray frame = TMomRotation::Rahmen(m_rotation.NaechsteNachricht(m_quellen));
    if (frame.isEmpty())
        return;
    // Queued: the server thread writes while the measuring cycle goes on.
    QMetaObject::invokeMethod(
        m_worker, [w = m_worker, frame]() { w->Broadcast(frame); }, Qt::QueuedConnection);
}

void TValueServer::ereignis(int textId, const QString& address, const QString& error)
{
    QString text = GetText(textId);
    switch (textId) {
    case 1206:
        text += address + QStringLiteral("  -  ") + error;
        break;
    case 1207:
        text += error;
        break;
    default:
        text += address;
        break;
    }
    emit Protokoll(text);
}

void TValueServer::tagAnfrage(quint64 id, int index)
{
    if (!m_werte)
        return;
    // Copied here on the main thread, between two measuring cycles.
    const QByteArray bytes = m_werte->halbeStundeVersandBytes(index);
    if (bytes.size() != TMwTag::VersandSize)
        return;
    QMetaObject::invokeMethod(
        m_worker, [w = m_worker, id, bytes]() { w->Reply(id, bytes); }, Qt::QueuedConnection);
}

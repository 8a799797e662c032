#include "network/ValueServer.h"

#include "core/MwTag.h"
#include "localisation/Sprache.h"
#include "network/DaySnapshot.h"
#include "platform/Clock.h"
#include "platform/Formatting.h"

#include <QThread>
#include <cmath>
#include <mutex>
#include <sys/resource.h>

quint64 raiseDescriptorLimit()
{
    static quint64 limit = []() -> quint64 {
        rlimit r{};
        if (getrlimit(RLIMIT_NOFILE, &r) != 0)
            return 0;
        if (r.rlim_cur < r.rlim_max) {
            rlimit neu = r;
            neu.rlim_cur = r.rlim_max == RLIM_INFINITY ? std::max<rlim_t>(r.rlim_cur, 65536) : r.rlim_max;
            if (setrlimit(RLIMIT_NOFILE, &neu) == 0)
                r = neu;
        }
        return r.rlim_cur == RLIM_INFINITY ? quint64(1) << 20 : quint64(r.rlim_cur);
    }();
    return limit;
}

namespace {

// Descriptors kept free for the program's own files (minute saves, backups, settings, devices).
constexpr quint64 OwnDescriptors = 256;

} // namespace

ValueServer::ValueServer(QObject* parent) : QObject(parent), m_snapshot(std::make_shared<DaySnapshot>())
{
    raiseDescriptorLimit();
    m_thread.setObjectName(QStringLiteral("Value server"));
    m_worker = std::make_unique<ServerWorker>();
    m_worker->setDaySnapshot(m_snapshot);
    m_worker->moveToThread(&m_thread);
    connect(m_worker.get(), &ServerWorker::logEvent, this, &ValueServer::reportEvent, Qt::QueuedConnection);
    connect(m_worker.get(), &ServerWorker::summaryLine, this, &ValueServer::Protokoll,
            Qt::QueuedConnection);
    m_thread.start();
    SetLimits(ServerLimits{});
}

void ValueServer::SetTageswerte(const TMwTag* valueSet)
{
    m_levels = valueSet;
    refreshDaySnapshot();
}

void ValueServer::refreshDaySnapshot()
{
    if (m_levels)
        m_snapshot->refreshFrom(*m_levels);
    else
        m_snapshot->clearDayRecord();
}

void ValueServer::SetLimits(const ServerLimits& limits)
{
    ServerLimits l = limits;
    const quint64 descriptorLimit = raiseDescriptorLimit();
    if (descriptorLimit > 0) {
        // Both channels' connections together stay well below what the process may open.
        const quint64 frei =
            descriptorLimit > 2 * OwnDescriptors ? descriptorLimit - OwnDescriptors : descriptorLimit / 2;
        l.verbindungenJeKanal = int(std::min<quint64>(quint64(std::max(l.verbindungenJeKanal, 1)), frei / 2));
    }
    l.verbindungenJeKanal = std::max(l.verbindungenJeKanal, 1);
    l.verbindungenJeAdresse = std::max(l.verbindungenJeAdresse, 1);
    l.momUnsentTotal = std::max<qint64>(l.momUnsentTotal, 64 * 1024);
    QMetaObject::invokeMethod(
        m_worker.get(), [w = m_worker.get(), l]() { w->SetLimits(l); }, Qt::BlockingQueuedConnection);
}

ServerLimits ValueServer::Limits() const
{
    ServerLimits l;
    QMetaObject::invokeMethod(
        m_worker.get(), [&]() { l = m_worker->Limits(); }, Qt::BlockingQueuedConnection);
    return l;
}

qint64 ValueServer::tagReplyCount() const
{
    qint64 n = 0;
    QMetaObject::invokeMethod(
        m_worker.get(), [&]() { n = m_worker->tagReplyCount(); }, Qt::BlockingQueuedConnection);
    return n;
}

qint64 ValueServer::refusedCount() const
{
    qint64 n = 0;
    QMetaObject::invokeMethod(
        m_worker.get(), [&]() { n = m_worker->refusedCount(); }, Qt::BlockingQueuedConnection);
    return n;
}

ValueServer::~ValueServer()
{
    // The worker and its sockets are freed on their own thread; then the thread ends.
    QMetaObject::invokeMethod(
        m_worker.get(), [this]() { m_worker.reset(); }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

bool ValueServer::activateChannel(ServerChannel channelIndex, quint16 port, const QString& portText, QString* error)
{
    bool ok = false;
    QString err;
    QMetaObject::invokeMethod(
        m_worker.get(), [&]() { ok = m_worker->Listen(channelIndex, port, &err); }, Qt::BlockingQueuedConnection);
    (channelIndex == ServerChannel::Mom ? m_momActive : m_tagActive) = ok;
    if (!ok) {
        if (error)
            *error = err;
        return false;
    }
    emit Protokoll(
        Format(GetText(1208),
               {channelIndex == ServerChannel::Mom ? QStringLiteral("Mom") : QStringLiteral("Tag"), portText}));
    return true;
}

void ValueServer::deactivateChannels()
{
    QMetaObject::invokeMethod(
        m_worker.get(), [this]() { m_worker->CloseAll(); }, Qt::BlockingQueuedConnection);
    m_momActive = false;
    m_tagActive = false;
    emit Protokoll(GetText(1202));
}

bool ValueServer::IsActive(ServerChannel channelIndex) const
{
    return channelIndex == ServerChannel::Mom ? m_momActive : m_tagActive;
}

quint16 ValueServer::Port(ServerChannel channelIndex) const
{
    quint16 port = 0;
    QMetaObject::invokeMethod(
        m_worker.get(), [&]() { port = m_worker->Port(channelIndex); }, Qt::BlockingQueuedConnection);
    return port;
}

int ValueServer::ConnectionCount(ServerChannel channelIndex) const
{
    int n = 0;
    QMetaObject::invokeMethod(
        m_worker.get(),
        [&]() {
            n = channelIndex == ServerChannel::Mom ? m_worker->MomConnectionCount() : m_worker->TagConnectionCount();
        },
        Qt::BlockingQueuedConnection);
    return n;
}

void ValueServer::SetMaxUnsentBytes(qint64 bytes)
{
    QMetaObject::invokeMethod(
        m_worker.get(),
        [w = m_worker.get(), bytes]() {
            ServerLimits l = w->Limits();
            l.momUnsentPerConnection = bytes;
            w->SetLimits(l);
        },
        Qt::BlockingQueuedConnection);
}

void ValueServer::SendValues()
{
    // The day for the Tag channel is copied in the first cycle of every clock second, so a closed minute
    // is served within a second of closing (viewers ask for it at second 3). One comparison per cycle
    // otherwise; the copy is 49 KB.
    const qint64 currentSecond = qint64(std::floor(Now() * 86400.0));
    if (currentSecond != m_snapshotSecond) {
        m_snapshotSecond = currentSecond;
        refreshDaySnapshot();
    }
    if (!m_momActive)
        return;
    const QByteArray frame = MomRotation::frameMessage(m_rotation.nextMessage(m_sources));
    if (frame.isEmpty())
        return;
    // Queued: the server thread writes while the measuring cycle goes on.
    QMetaObject::invokeMethod(
        m_worker.get(), [w = m_worker.get(), frame]() { w->Broadcast(frame); }, Qt::QueuedConnection);
}

void ValueServer::reportEvent(int textId, const QString& address, const QString& error)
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

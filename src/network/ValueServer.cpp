#include "network/ValueServer.h"

#include "core/MwTag.h"
#include "localisation/Sprache.h"
#include "network/DaySnapshot.h"
#include "platform/Clock.h"
#include "platform/Formatting.h"
#include "platform/ListeningSocket.h"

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
    m_limits = l;
    applyLimits();
}

void ValueServer::applyLimits()
{
    // Queued: the server thread takes them between two of its events; the front keeps its copy.
    QMetaObject::invokeMethod(
        m_worker.get(), [w = m_worker.get(), l = m_limits]() { w->SetLimits(l); }, Qt::QueuedConnection);
}

ServerLimits ValueServer::Limits() const
{
    return m_limits;
}

qint64 ValueServer::tagReplyCount() const
{
    return m_worker->tagReplyCount();
}

qint64 ValueServer::refusedCount() const
{
    return m_worker->refusedCount();
}

ValueServer::~ValueServer()
{
    // The worker and its sockets are freed on their own thread as its event loop ends (finished is
    // emitted there), then the thread ends.
    ServerWorker* worker = m_worker.release();
    connect(&m_thread, &QThread::finished, [worker]() { delete worker; });
    m_thread.quit();
    m_thread.wait();
}

bool ValueServer::activateChannel(ServerChannel channelIndex, quint16 port, const QString& portText, QString* error)
{
    // Bound here, at once, so the caller knows the outcome and the port; the server thread takes the
    // listening socket over by a queued call.
    QString err;
    quint16 bound = 0;
    const qintptr descriptor = bindListeningSocket(QHostAddress(QHostAddress::AnyIPv4), port, 50, &bound, &err);
    bool& active = channelIndex == ServerChannel::Mom ? m_momActive : m_tagActive;
    quint16& activePort = channelIndex == ServerChannel::Mom ? m_momPort : m_tagPort;
    if (descriptor >= 0) {
        QMetaObject::invokeMethod(
            m_worker.get(),
            [w = m_worker.get(), channelIndex, descriptor]() {
                QString why;
                if (!w->ListenOn(channelIndex, descriptor, &why))
                    emit w->logEvent(channelIndex == ServerChannel::Mom ? 1206 : 1207, QString(), why);
            },
            Qt::QueuedConnection);
        active = true;
        activePort = bound;
    } else if (port != 0 && (m_releasedPorts.contains(port) || (active && port == activePort))) {
        // Our own listener still holds the port until the server thread has closed it (queued just
        // before, or replaced now): the server thread listens anew after that; a failure then shows in the log and ends
        // the channel's activity.
        QMetaObject::invokeMethod(
            m_worker.get(),
            [this, w = m_worker.get(), channelIndex, port]() {
                QString why;
                if (w->Listen(channelIndex, port, &why))
                    return;
                emit w->logEvent(channelIndex == ServerChannel::Mom ? 1206 : 1207, QString(), why);
                QMetaObject::invokeMethod(
                    this,
                    [this, channelIndex]() {
                        (channelIndex == ServerChannel::Mom ? m_momActive : m_tagActive) = false;
                        (channelIndex == ServerChannel::Mom ? m_momPort : m_tagPort) = 0;
                    },
                    Qt::QueuedConnection);
            },
            Qt::QueuedConnection);
        active = true;
        activePort = port;
    } else {
        active = false;
        activePort = 0;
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
    // The ports stay ours until the server thread has closed them; an activation meanwhile waits for that.
    m_releasedPorts.clear();
    for (quint16 p : {m_momPort, m_tagPort})
        if (p)
            m_releasedPorts.insert(p);
    QMetaObject::invokeMethod(
        m_worker.get(), [w = m_worker.get()]() { w->CloseAll(); }, Qt::QueuedConnection);
    m_momActive = false;
    m_tagActive = false;
    m_momPort = 0;
    m_tagPort = 0;
    emit Protokoll(GetText(1202));
}

bool ValueServer::IsActive(ServerChannel channelIndex) const
{
    return channelIndex == ServerChannel::Mom ? m_momActive : m_tagActive;
}

quint16 ValueServer::Port(ServerChannel channelIndex) const
{
    return channelIndex == ServerChannel::Mom ? m_momPort : m_tagPort;
}

int ValueServer::ConnectionCount(ServerChannel channelIndex) const
{
    return channelIndex == ServerChannel::Mom ? m_worker->MomConnectionCount() : m_worker->TagConnectionCount();
}

void ValueServer::SetMaxUnsentBytes(qint64 bytes)
{
    m_limits.momUnsentPerConnection = bytes;
    applyLimits();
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

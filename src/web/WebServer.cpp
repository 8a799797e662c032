/*
 * Drives the dashboard's server from the main thread, while a WebWorker on a separate thread named
 * "Web" owns the sockets. Both sides share one WebShared record: the setters and publish calls
 * write it under its mutex, and the worker reads it. Every order to the worker (take over a
 * listener, listen anew, close) is a queued call, so the main thread never blocks. Replies come
 * back as queued calls or through the batched logLines signal, so Protokoll and listenFailed
 * always run on the main thread. start binds before the worker gets the socket; stop records the
 * released port so that a quick restart can retry on it.
 */
#include "web/WebServer.h"

#include "core/MwTag.h"
#include "platform/ListeningSocket.h"
#include "web/WebWorker.h"

#include <QThread>

namespace web {

WebServer::WebServer(QObject* parent) : QObject(parent), m_shared(std::make_shared<WebShared>())
{
    m_thread = new QThread(this);
    m_thread->setObjectName(QStringLiteral("Web"));
    // Created without a parent, since a QObject with a parent cannot be moved to another thread;
    // it is deleted by the deleteLater connected to the thread's finished signal.
    m_worker = new WebWorker(m_shared);
    m_worker->moveToThread(m_thread);
    connect(m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    // One queued call a second at most, whatever the clients do (see WebWorker::flushLog).
    connect(m_worker, &WebWorker::logLines, this, [this](const QStringList& lines) {
        for (const QString& line : lines)
            emit Protokoll(line);
    }, Qt::QueuedConnection);
    // Started at once, so the queued calls from start and stop have an event loop to run in.
    m_thread->start();
}

WebServer::~WebServer()
{
    // wait blocks until the web thread has ended, so the worker no longer runs while this object's
    // members are destroyed.
    stop();
    m_thread->quit();
    m_thread->wait();
}

bool WebServer::start(const QString& address, quint16 port, QString* error)
{
    // Any running listener is released first, and its port then becomes m_releasedPort, which the
    // retry below depends on.
    stop();
    QHostAddress host(QHostAddress::Any);
    // A blank address keeps Any; any other text must parse as an IP address.
    if (!address.trimmed().isEmpty() && !host.setAddress(address.trimmed())) {
        if (error)
            *error = QStringLiteral("Adresse ungültig: %1").arg(address);
        return false;
    }
    // Bound here, so the caller learns at once; the web thread takes the listening socket over.
    QString why;
    quint16 bound = 0;
    qintptr descriptor = bindListeningSocket(host, port, 50, &bound, &why);
    // The bind failed on the port that was just released. Queued calls to one object run in the
    // order they were posted, so the worker's close runs before this listen. The server reports
    // itself active right away; if the worker's listen fails, listenFailed turns it off again.
    // Port 0 never takes this path.
    if (descriptor < 0 && port != 0 && port == m_releasedPort) {
        // Our own listener, closed just before by a queued call, may still hold the port: the web thread
        // listens anew once it has closed it.
        m_active = true;
        m_port = port;
        QMetaObject::invokeMethod(
            m_worker,
            [this, w = m_worker, host, port] {
                QString error;
                if (w->listen(host, port, &error))
                    return;
                QMetaObject::invokeMethod(
                    this, [this, error] { listenFailed(error); }, Qt::QueuedConnection);
            },
            Qt::QueuedConnection);
        m_stateLine = QStringLiteral("Web: aktiv auf %1:%2").arg(host.toString()).arg(m_port);
        emit Protokoll(m_stateLine);
        return true;
    }
    const bool ok = descriptor >= 0;
    m_active = ok;
    // bound is the port actually taken, for example a free one chosen by the system when port is
    // 0.
    m_port = ok ? bound : 0;
    if (ok)
        QMetaObject::invokeMethod(
            m_worker,
            [this, w = m_worker, descriptor] {
                QString error;
                // The descriptor goes over by value; a failure returns to the main thread as a
                // queued listenFailed.
                if (w->listenOn(descriptor, &error))
                    return;
                QMetaObject::invokeMethod(
                    this, [this, error] { listenFailed(error); }, Qt::QueuedConnection);
            },
            Qt::QueuedConnection);
    if (!ok) {
        if (error)
            *error = why;
        m_stateLine = QStringLiteral("Web: Start fehlgeschlagen: %1").arg(why);
        emit Protokoll(m_stateLine);
        return false;
    }
    m_stateLine = QStringLiteral("Web: aktiv auf %1:%2").arg(host.toString()).arg(this->port());
    emit Protokoll(m_stateLine);
    return true;
}

void WebServer::stop()
{
    // Does nothing when inactive, so a repeated stop logs "Web: beendet" only once.
    if (!m_active)
        return;
    QMetaObject::invokeMethod(m_worker, [w = m_worker] { w->close(); }, Qt::QueuedConnection);
    m_releasedPort = m_port;
    m_active = false;
    m_port = 0;
    m_stateLine = QStringLiteral("Web: beendet");
    emit Protokoll(m_stateLine);
}

quint16 WebServer::port() const
{
    return m_active ? m_port : 0;
}

void WebServer::listenFailed(const QString& why)
{
    m_active = false;
    m_port = 0;
    m_stateLine = QStringLiteral("Web: Start fehlgeschlagen: %1").arg(why);
    emit Protokoll(m_stateLine);
}

void WebServer::setAccessHash(const QString& hash)
{
    QMutexLocker lock(&m_shared->lock);
    m_shared->accessHash = hash;
}

void WebServer::setMetricsEnabled(bool on)
{
    QMutexLocker lock(&m_shared->lock);
    m_shared->metrics = on;
}

bool WebServer::metricsEnabled() const
{
    QMutexLocker lock(&m_shared->lock);
    return m_shared->metrics;
}

void WebServer::setLimits(const WebLimits& limits)
{
    QMutexLocker lock(&m_shared->lock);
    m_shared->limits = limits;
}

WebLimits WebServer::limits() const
{
    QMutexLocker lock(&m_shared->lock);
    return m_shared->limits;
}

void WebServer::publishNow(const WebNow& values)
{
    QMutexLocker lock(&m_shared->lock);
    m_shared->now = values;
}

void WebServer::publishDay(const TMwTag& day)
{
    // The copy is made before taking the lock, so the worker is held up only for the pointer swap;
    // dayGeneration counts each published record.
    auto copy = std::make_shared<const TMwTag>(day); // 49 KB, once a minute, outside the lock
    QMutexLocker lock(&m_shared->lock);
    m_shared->day = std::move(copy);
    ++m_shared->dayGeneration;
}

int WebServer::connectionCount() const
{
    return m_shared->connections;
}

int WebServer::socketCount() const
{
    return m_shared->sockets;
}

qint64 WebServer::pushesSent() const
{
    return m_shared->pushes;
}

qint64 WebServer::dropped() const
{
    return m_shared->dropped;
}

} // namespace web

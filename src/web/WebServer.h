#pragma once
// The live web dashboard of a measuring instance: serves the bundled page, /api/now (JSON),
// /api/day.csv (the CSV minute export), a WebSocket (/ws) that pushes the values five times a second
// and the day's half-hours and minutes on connect and whenever a minute has closed, and, when switched
// on, /metrics for Prometheus.
//
// Threading rule: a WebServer object belongs to the main thread and every public member is called there.
// The sockets live on the server's own thread (WebWorker). publishNow and publishDay only copy what they
// are given under a short lock; the engine cycle never waits for a browser. Nothing here waits for the
// server thread: start binds the listener at once (so it knows the outcome and the port) and hands it
// over by a queued call, stop queues the close. Protokoll is emitted on the main thread.

#include "web/WebLimits.h"
#include "web/WebValues.h"

#include <QHostAddress>
#include <QObject>
#include <QString>
#include <memory>

class QThread;
class TMwTag;

namespace web {

class WebWorker;
struct WebShared;

class WebServer : public QObject
{
    Q_OBJECT
public:
    explicit WebServer(QObject* parent = nullptr);
    ~WebServer() override;

    // Listens on `address` (empty: all interfaces) and `port` (0: any free one). False with the reason.
    bool start(const QString& address, quint16 port, QString* error);
    // Closes the listener and every connection.
    void stop();
    bool isActive() const { return m_active; }
    // The log line of the last start or stop ("Web: aktiv auf …", "Web: Start fehlgeschlagen: …",
    // "Web: beendet"); empty before the first. A window bound after the start shows it from here.
    const QString& stateLine() const { return m_stateLine; }
    // The port actually bound; 0 when not listening.
    quint16 port() const;

    // The stored hash of the access code (web::hashAccessCode); empty: no code needed.
    void setAccessHash(const QString& hash);
    // Serves /metrics (Prometheus text format, behind the access code as a bearer token); off: 404.
    void setMetricsEnabled(bool on);
    bool metricsEnabled() const;
    void setLimits(const WebLimits& limits);
    WebLimits limits() const;

    // The values of this cycle (cheap copy; the server thread pushes the newest five times a second).
    void publishNow(const WebNow& values);
    // The day record after a minute closed (copied now; sent to every socket by the server thread).
    void publishDay(const TMwTag& day);

    // Open connections and WebSocket clients (ask the server thread).
    int connectionCount() const;
    int socketCount() const;
    // Pushes sent and clients dropped for not reading so far.
    qint64 pushesSent() const;
    qint64 dropped() const;
    QThread* serverThread() const { return m_thread; }

signals:
    // A finished log line (connects, refusals, start and stop) for the server window's protocol memo. What
    // clients cause arrives in one batch a second at most, floods summed up as counts.
    void Protokoll(const QString& text);

private:
    // The web thread could not take the listener over: the dashboard is off, the state line says why.
    void listenFailed(const QString& why);
    QThread* m_thread = nullptr;
    WebWorker* m_worker = nullptr; // lives on m_thread
    std::shared_ptr<WebShared> m_shared;
    bool m_active = false;
    quint16 m_port = 0;         // bound by start, on this thread
    quint16 m_releasedPort = 0; // closed by stop by a queued call; the web thread may still hold it
    QString m_stateLine;
};

} // namespace web

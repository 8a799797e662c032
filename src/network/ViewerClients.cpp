#include "network/ViewerClients.h"

#include <QAbstractSocket>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

// --- ViewerClient --------------------------------------------------------------------------------------

ViewerClient::ViewerClient(const QString& host, quint16 port, int timeoutMs, QObject* parent)
    : QObject(parent), m_socket(new QTcpSocket(this)), m_timeout(new QTimer(this))
{
    m_timeout->setSingleShot(true);
    connect(m_timeout, &QTimer::timeout, this, [this]() {
        // The text a blocking connect gives when its time runs out.
        failed(QAbstractSocket::tr("Socket operation timed out"));
    });
    connect(m_socket, &QTcpSocket::connected, this, &ViewerClient::connected);
    connect(m_socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError e) {
        if (m_stopped)
            return;
        if (m_connecting) {
            failed(m_socket->errorString());
            return;
        }
        // A connection closed normally by the server is reported through `disconnected` below.
        if (e != QAbstractSocket::RemoteHostClosedError)
            emit connectionBroken(m_socket->errorString());
    });
    connect(m_socket, &QTcpSocket::disconnected, this, [this]() {
        if (!m_stopped && !m_connecting)
            emit connectionBroken(m_socket->errorString());
    });
    // Started from the event loop, so that even a failure found at once reaches the receivers connected
    // after construction.
    QMetaObject::invokeMethod(
        this,
        [this, host, port, timeoutMs]() {
            if (m_stopped)
                return;
            m_timeout->start(timeoutMs);
            m_socket->connectToHost(host, port);
        },
        Qt::QueuedConnection);
}

ViewerClient::~ViewerClient()
{
    stop();
}

bool ViewerClient::IsConnected() const
{
    return m_socket->state() == QAbstractSocket::ConnectedState;
}

void ViewerClient::stop()
{
    m_stopped = true;
    m_connecting = false;
    m_timeout->stop();
    m_socket->disconnect(this);
    m_socket->abort();
}

void ViewerClient::connected()
{
    if (m_stopped)
        return;
    m_connecting = false;
    m_timeout->stop();
    emit Verbunden();
}

void ViewerClient::failed(const QString& error)
{
    if (m_stopped || !m_connecting)
        return;
    m_connecting = false;
    m_timeout->stop();
    m_socket->disconnect(this);
    m_socket->abort();
    emit connectFailed(error.isEmpty() ? QStringLiteral("connection failed") : error);
}

// --- TMomSocketThread -----------------------------------------------------------------------------------

TMomSocketThread* TMomSocketThread::Create(const QString& host, quint16 port, IniReadHandler onIniRead,
                                           int timeoutMs, QObject* parent)
{
    return new TMomSocketThread(host, port, std::move(onIniRead), timeoutMs, parent);
}

TMomSocketThread::TMomSocketThread(const QString& host, quint16 port, IniReadHandler onIniRead, int timeoutMs,
                                   QObject* parent)
    : ViewerClient(host, port, timeoutMs, parent), FOnIniRead(std::move(onIniRead))
{
    connect(m_socket, &QTcpSocket::readyRead, this, &TMomSocketThread::readIncoming);
    connect(this, &ViewerClient::Verbunden, this, [this]() { m_letzte.start(); });
}

TMomSocketThread::~TMomSocketThread()
{
    Terminate();
}

void TMomSocketThread::Terminate()
{
    stop();
}

bool TMomSocketThread::textRow(const QString& line)
{
    if (!TrimBlanks(line).isEmpty()) {
        m_message += line + QStringLiteral("\r\n");
        m_messageStarted = true;
    } else if (m_messageStarted)
        m_message += line + QStringLiteral("\r\n"); // empty lines inside a message stay
    // Empty lines before a message (the extra LFs of the previous terminator) are dropped.

    // Only a line that is the marker ends the message: a value may contain the word ("Release-Party
    // MOM_END Tour" as the event's name) and is still part of its line.
    if (TrimBlanks(line) == QLatin1String(MomEndMarker))
        return true;
    if (m_message.size() > MaxMessageChars) {
        // A sender that never ends its message must not make us buffer without bound.
        m_message.clear();
        m_messageStarted = false;
    }
    return false;
}

void TMomSocketThread::readIncoming()
{
    if (!stopped())
        receiveBytes(m_socket->readAll());
}

void TMomSocketThread::receiveBytes(const QByteArray& bytes)
{
    const QList<QByteArray> lines = m_lines.Append(bytes);
    QPointer<TMomSocketThread> self(this);
    for (const QByteArray& raw : lines) {
        if (!textRow(DecodeWireText(raw)))
            continue;
        FText = m_message;
        m_message.clear();
        m_messageStarted = false;
        m_letzte.start();
        if (FOnIniRead) {
            try {
                FOnIniRead(FText);
            } catch (...) {
                // A failing handler must not end the receiving.
            }
        }
        // The handler may have disconnected (and scheduled this object's deletion).
        if (!self || stopped())
            return;
    }
}

// --- TTwSocketThread ------------------------------------------------------------------------------------

TTwSocketThread* TTwSocketThread::Create(const QString& host, quint16 port, ValuesReadHandler onWerteRead,
                                         LogHandler onLog, int timeoutMs, QObject* parent)
{
    return new TTwSocketThread(host, port, std::move(onWerteRead), std::move(onLog), timeoutMs, parent);
}

TTwSocketThread::TTwSocketThread(const QString& host, quint16 port, ValuesReadHandler onWerteRead, LogHandler onLog,
                                 int timeoutMs, QObject* parent)
    : ViewerClient(host, port, timeoutMs, parent), FOnWerteRead(std::move(onWerteRead)),
      FOnLog(std::move(onLog))
{
    // Nothing is read while no request is outstanding, so unrequested bytes wait in a bounded buffer.
    m_socket->setReadBufferSize(8 * RecordBytes);
    connect(m_socket, &QTcpSocket::readyRead, this, &TTwSocketThread::readIncoming);
    connect(m_socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) {
        // A read that was waiting for a record fails; the part received so far is never applied.
        if (m_pendingRequests > 0 && !FIsTerminated && !stopped()) {
            m_pendingRequests = 0;
            if (FOnLog)
                FOnLog(m_socket->errorString());
        }
    });
}

TTwSocketThread::~TTwSocketThread()
{
    Terminate();
}

void TTwSocketThread::Terminate()
{
    FIsTerminated = true;
    m_pendingRequests = 0;
    stop();
}

bool TTwSocketThread::Anfordern(int index, QString* error)
{
    if (!IsConnected()) {
        if (error) {
            const QString text = m_socket->errorString();
            *error = text.isEmpty() || IsConnecting() ? QStringLiteral("not connected") : text;
        }
        return false;
    }
    const QByteArray request = "#" + QByteArray::number(index) + "\r\n";
    if (m_socket->write(request) != request.size()) {
        if (error)
            *error = m_socket->errorString();
        return false;
    }
    ++m_pendingRequests;
    if (m_socket->bytesAvailable() >= RecordBytes)
        QMetaObject::invokeMethod(this, &TTwSocketThread::readIncoming, Qt::QueuedConnection);
    return true;
}

void TTwSocketThread::readIncoming()
{
    QPointer<TTwSocketThread> self(this);
    while (!FIsTerminated && m_pendingRequests > 0 && m_socket->bytesAvailable() >= RecordBytes) {
        FDaten = m_socket->read(RecordBytes);
        --m_pendingRequests;
        if (FOnWerteRead) {
            try {
                FOnWerteRead(FDaten);
            } catch (...) {
                // A failing handler must not end the fetching.
            }
        }
        if (!self)
            return;
    }
}

#include "network/ViewerClients.h"

#include <QPointer>
#include <QTcpSocket>

namespace {

QTcpSocket* verbinde(const QString& host, quint16 port, int timeoutMs, QString* error)
{
    auto* socket = new QTcpSocket;
    socket->connectToHost(host, port);
    if (!socket->waitForConnected(timeoutMs)) {
        if (error)
            *error = socket->errorString();
        delete socket;
        return nullptr;
    }
    return socket;
}

} // namespace

// --- TMomSocketThread -----------------------------------------------------------------------------------

TMomSocketThread* TMomSocketThread::Create(const QString& host, quint16 port, TOnIniRead onIniRead,
                                           QString* error, int timeoutMs, QObject* parent)
{
    QTcpSocket* socket = verbinde(host, port, timeoutMs, error);
    return socket ? new TMomSocketThread(socket, std::move(onIniRead), parent) : nullptr;
}

TMomSocketThread::TMomSocketThread(QTcpSocket* socket, TOnIniRead onIniRead, QObject* parent)
    : QObject(parent), FMomentanwerte(socket), FOnIniRead(std::move(onIniRead))
{
    FMomentanwerte->setParent(this);
    connect(FMomentanwerte, &QTcpSocket::readyRead, this, &TMomSocketThread::lesen);
    // A broken connection ends the receiving silently; the Tag channel's failures make it visible.
    connect(FMomentanwerte, &QTcpSocket::disconnected, this, [this]() { m_terminated = true; });
    if (FMomentanwerte->bytesAvailable() > 0)
        QMetaObject::invokeMethod(this, &TMomSocketThread::lesen, Qt::QueuedConnection);
}

TMomSocketThread::~TMomSocketThread()
{
    Terminate();
}

void TMomSocketThread::Terminate()
{
    m_terminated = true;
    if (FMomentanwerte) {
        FMomentanwerte->disconnect(this);
        FMomentanwerte->abort();
    }
}

bool TMomSocketThread::zeile(const QString& line)
{
    if (!TrimBlanks(line).isEmpty()) {
        m_nachricht += line + QStringLiteral("\r\n");
        m_begonnen = true;
    } else if (m_begonnen)
        m_nachricht += line + QStringLiteral("\r\n"); // empty lines inside a message stay
    // Empty lines before a message (the extra LFs of the previous terminator) are dropped.

    if (line.contains(QLatin1String(MomEndMarker)))
        return true;
    if (m_nachricht.size() > MaxMessageChars) {
        // A sender that never ends its message must not make us buffer without bound.
        m_nachricht.clear();
        m_begonnen = false;
    }
    return false;
}

void TMomSocketThread::lesen()
{
    if (m_terminated)
        return;
    const QList<QByteArray> lines = m_lines.Append(FMomentanwerte->readAll());
    QPointer<TMomSocketThread> self(this);
    for (const QByteArray& raw : lines) {
        if (!zeile(DecodeWireText(raw)))
            continue;
        FText = m_nachricht;
        m_nachricht.clear();
        m_begonnen = false;
        if (FOnIniRead) {
            try {
                FOnIniRead(FText);
            } catch (...) {
                // A failing handler must not end the receiving.
            }
        }
        // The handler may have disconnected (and scheduled this object's deletion).
        if (!self || m_terminated)
            return;
    }
}

// --- TTwSocketThread ------------------------------------------------------------------------------------

TTwSocketThread* TTwSocketThread::Create(const QString& host, quint16 port, TOnWerteRead onWerteRead,
                                         TOnLog onLog, QString* error, int timeoutMs, QObject* parent)
{
    QTcpSocket* socket = verbinde(host, port, timeoutMs, error);
    return socket ? new TTwSocketThread(socket, std::move(onWerteRead), std::move(onLog), parent) : nullptr;
}

TTwSocketThread::TTwSocketThread(QTcpSocket* socket, TOnWerteRead onWerteRead, TOnLog onLog, QObject* parent)
    : QObject(parent), FTageswerte(socket), FOnWerteRead(std::move(onWerteRead)), FOnLog(std::move(onLog))
{
    FTageswerte->setParent(this);
    // Nothing is read while no request is outstanding, so unrequested bytes wait in a bounded buffer.
    FTageswerte->setReadBufferSize(8 * RecordBytes);
    connect(FTageswerte, &QTcpSocket::readyRead, this, &TTwSocketThread::lesen);
    connect(FTageswerte, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) {
        // A read that was waiting for a record fails; the part received so far is never applied.
        if (m_offen > 0 && !FIsTerminated) {
            m_offen = 0;
            if (FOnLog)
                FOnLog(FTageswerte->errorString());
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
    m_offen = 0;
    if (FTageswerte) {
        FTageswerte->disconnect(this);
        FTageswerte->abort();
    }
}

bool TTwSocketThread::IsConnected() const
{
    return FTageswerte && FTageswerte->state() == QAbstractSocket::ConnectedState;
}

bool TTwSocketThread::Anfordern(int index, QString* error)
{
    if (!IsConnected()) {
        if (error) {
            const QString text = FTageswerte ? FTageswerte->errorString() : QString();
            *error = text.isEmpty() ? QStringLiteral("not connected") : text;
        }
        return false;
    }
    const QByteArray request = "#" + QByteArray::number(index) + "\r\n";
    if (FTageswerte->write(request) != request.size()) {
        if (error)
            *error = FTageswerte->errorString();
        return false;
    }
    ++m_offen;
    if (FTageswerte->bytesAvailable() >= RecordBytes)
        QMetaObject::invokeMethod(this, &TTwSocketThread::lesen, Qt::QueuedConnection);
    return true;
}

void TTwSocketThread::lesen()
{
    QPointer<TTwSocketThread> self(this);
    while (!FIsTerminated && m_offen > 0 && FTageswerte->bytesAvailable() >= RecordBytes) {
        FDaten = FTageswerte->read(RecordBytes);
        --m_offen;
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

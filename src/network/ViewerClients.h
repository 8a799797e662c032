#pragma once
// The viewer's two client connections to a measuring instance's value server.
//
// TMomSocketThread receives the pushed value documents and hands every complete message to its handler;
// TTwSocketThread fetches half-hour records, one reply of 974 bytes per request. Both keep the names and
// the behaviour of the viewer's former client threads, but connect and read asynchronously: their
// sockets are served by the event loop of the thread that created them (the main thread), so neither a
// host that does not answer nor a read ever blocks, and disconnecting interrupts both at once. The
// handlers run on that same thread, one message at a time.
//
// Threading rule: create, use and delete these objects on one thread (the main thread). Delete them with
// deleteLater after Terminate when inside one of their own handlers.

#include "network/WireText.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <functional>

class QTcpSocket;
class QTimer;

// How long a connect may take before it counts as failed.
inline constexpr int ViewerConnectTimeoutMs = 5000;

// What both clients share: the socket and the asynchronous connect with its time-out.
class ViewerClient : public QObject
{
    Q_OBJECT
public:
    ~ViewerClient() override;

    QTcpSocket* GetClient() const { return m_socket; }
    bool IsConnected() const;
    // Still waiting for the host to answer.
    bool IsConnecting() const { return m_connecting; }

signals:
    // The connection is made.
    void Verbunden();
    // The connect failed (refused, unknown host, or no answer within the time-out).
    void connectFailed(const QString& error);
    // A connection that was made broke or was closed by the server (not after Terminate).
    void connectionBroken(const QString& error);

protected:
    ViewerClient(const QString& host, quint16 port, int timeoutMs, QObject* parent);
    // Stops everything; no signal and no handler afterwards.
    void stop();
    bool stopped() const { return m_stopped; }

    QTcpSocket* m_socket;

private:
    void connected();
    void failed(const QString& error);

    QTimer* m_timeout;
    bool m_connecting = true;
    bool m_stopped = false;
};

class TMomSocketThread : public ViewerClient
{
    Q_OBJECT
public:
    // Called with each complete message: the kind letters, the document text and the "MOM_END" line.
    using IniReadHandler = std::function<void(const QString& text)>;

    // Starts connecting and returns at once (never nullptr): Verbunden or connectFailed follows.
    static TMomSocketThread* Create(const QString& host, quint16 port, IniReadHandler onIniRead,
                                    int timeoutMs = ViewerConnectTimeoutMs, QObject* parent = nullptr);
    ~TMomSocketThread() override;

    // The last complete message.
    QString GetText() const { return FText; }
    // Stops reading and closes the connection; no handler is called afterwards.
    void Terminate();
    bool IsTerminated() const { return stopped(); }
    // Milliseconds since the last complete message (or since the connection was made).
    qint64 msSinceLastMessage() const { return m_letzte.isValid() ? m_letzte.elapsed() : 0; }

    // Bounds of what is buffered: a line and a whole message. Longer input is discarded.
    static constexpr int MaxLineBytes = 256 * 1024;
    static constexpr int MaxMessageChars = 8 * 1024 * 1024;

    // Feeds received bytes as if they came from the socket (tests of the message assembly).
    void receiveBytes(const QByteArray& bytes);
    // Characters held for the message being assembled.
    int PendingChars() const { return int(m_message.size()); }

private:
    TMomSocketThread(const QString& host, quint16 port, IniReadHandler onIniRead, int timeoutMs, QObject* parent);
    void readIncoming();
    // Feeds one received line into the message being assembled; true when the message is complete.
    bool textRow(const QString& line);

    IniReadHandler FOnIniRead;
    QString FText;           // last complete message
    QString m_message;     // message being assembled
    bool m_messageStarted = false; // a non-empty line of the message has arrived
    LineSplitter m_lines{MaxLineBytes};
    QElapsedTimer m_letzte; // since the last complete message
};

class TTwSocketThread : public ViewerClient
{
    Q_OBJECT
public:
    // Called with each received record of 974 bytes (unchecked: the receiver checks it).
    using ValuesReadHandler = std::function<void(const QByteArray& dataRecord)>;
    // Called with the text of a read error.
    using LogHandler = std::function<void(const QString& text)>;

    static constexpr int RecordBytes = 974;

    // Starts connecting and returns at once (never nullptr); nothing is read until the first request.
    static TTwSocketThread* Create(const QString& host, quint16 port, ValuesReadHandler onWerteRead, LogHandler onLog,
                                   int timeoutMs = ViewerConnectTimeoutMs, QObject* parent = nullptr);
    ~TTwSocketThread() override;

    // Sends "#" + index + CR LF and reads the reply when it arrives. False with an error text when the
    // request cannot be sent (not connected, connection closed or broken).
    bool Anfordern(int index, QString* error);
    // Copy of the last received record.
    QByteArray GetDaten() const { return FDaten; }
    void SetIsTerminated(bool value) { FIsTerminated = value; }
    bool IsTerminated() const { return FIsTerminated; }
    // Stops reading and closes the connection.
    void Terminate();
    // Requests sent whose reply has not arrived yet.
    int pendingRequests() const { return m_pendingRequests; }

private:
    TTwSocketThread(const QString& host, quint16 port, ValuesReadHandler onWerteRead, LogHandler onLog, int timeoutMs,
                    QObject* parent);
    void readIncoming();

    ValuesReadHandler FOnWerteRead;
    LogHandler FOnLog;
    QByteArray FDaten; // last received record
    bool FIsTerminated = false;
    int m_pendingRequests = 0;
};

#pragma once
// The viewer's two client connections to a measuring instance's value server.
//
// TMomSocketThread receives the pushed value documents and hands every complete message to its handler;
// TTwSocketThread fetches half-hour records, one reply of 974 bytes per request. Both keep the names and
// the behaviour of the viewer's former client threads, but read asynchronously: their sockets are served
// by the event loop of the thread that created them (the main thread), so a read never blocks and
// disconnecting interrupts it at once. The handlers run on that same thread, one message at a time,
// exactly where the former threads synchronised them to.
//
// Threading rule: create, use and delete these objects on one thread (the main thread). Delete them with
// deleteLater after Terminate when inside one of their own handlers.

#include "network/WireText.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class QTcpSocket;

// Connection time-out of the blocking connect at creation.
inline constexpr int ViewerConnectTimeoutMs = 5000;

class TMomSocketThread : public QObject
{
    Q_OBJECT
public:
    // Called with each complete message: the kind letters, the document text and the "MOM_END" line.
    using TOnIniRead = std::function<void(const QString& text)>;

    // Connects at once (blocking, at most `timeoutMs`); nullptr and the error text when that fails.
    static TMomSocketThread* Create(const QString& host, quint16 port, TOnIniRead onIniRead, QString* error,
                                    int timeoutMs = ViewerConnectTimeoutMs, QObject* parent = nullptr);
    ~TMomSocketThread() override;

    // The last complete message.
    QString GetText() const { return FText; }
    // Stops reading and closes the connection; no handler is called afterwards.
    void Terminate();
    bool IsTerminated() const { return m_terminated; }
    QTcpSocket* GetClient() const { return FMomentanwerte; }

    // Bounds of what is buffered: a line and a whole message. Longer input is discarded.
    static constexpr int MaxLineBytes = 256 * 1024;
    static constexpr int MaxMessageChars = 8 * 1024 * 1024;

private:
    TMomSocketThread(QTcpSocket* socket, TOnIniRead onIniRead, QObject* parent);
    void lesen();
    // Feeds one received line into the message being assembled; true when the message is complete.
    bool zeile(const QString& line);

    QTcpSocket* FMomentanwerte;
    TOnIniRead FOnIniRead;
    QString FText;           // last complete message
    QString m_nachricht;     // message being assembled
    bool m_begonnen = false; // a non-empty line of the message has arrived
    bool m_terminated = false;
    TLineSplitter m_lines{MaxLineBytes};

    friend class TMomSocketThreadTest;
};

class TTwSocketThread : public QObject
{
    Q_OBJECT
public:
    // Called with each received record of 974 bytes (unchecked: the receiver checks it).
    using TOnWerteRead = std::function<void(const QByteArray& daten)>;
    // Called with the text of a read error.
    using TOnLog = std::function<void(const QString& text)>;

    static constexpr int RecordBytes = 974;

    // Connects at once (blocking, at most `timeoutMs`); nothing is read until the first request.
    static TTwSocketThread* Create(const QString& host, quint16 port, TOnWerteRead onWerteRead, TOnLog onLog,
                                   QString* error, int timeoutMs = ViewerConnectTimeoutMs,
                                   QObject* parent = nullptr);
    ~TTwSocketThread() override;

    // The client connection (closed after Terminate).
    QTcpSocket* GetClient() const { return FTageswerte; }
    bool IsConnected() const;
    // Sends "#" + index + CR LF and reads the reply when it arrives. False with an error text when the
    // request cannot be sent (connection closed or broken).
    bool Anfordern(int index, QString* error);
    // Copy of the last received record.
    QByteArray GetDaten() const { return FDaten; }
    void SetIsTerminated(bool value) { FIsTerminated = value; }
    bool IsTerminated() const { return FIsTerminated; }
    // Stops reading and closes the connection.
    void Terminate();
    // Requests sent whose reply has not arrived yet.
    int Offen() const { return m_offen; }

private:
    TTwSocketThread(QTcpSocket* socket, TOnWerteRead onWerteRead, TOnLog onLog, QObject* parent);
    void lesen();

    QTcpSocket* FTageswerte;
    TOnWerteRead FOnWerteRead;
    TOnLog FOnLog;
    QByteArray FDaten; // last received record
    bool FIsTerminated = false;
    int m_offen = 0;
};

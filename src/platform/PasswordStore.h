#pragma once
// Secrets kept in the system's keychain (the desktop's secret service), never in a file. Requests are
// asynchronous: the answer comes back on the calling (main) thread through the event loop.

#include <QObject>
#include <QString>
#include <functional>

class PasswordStore
{
public:
    enum class Status
    {
        Ok,
        NotFound,   // nothing stored under the key
        NoKeychain, // no keychain reachable (no secret service, no session bus, access refused)
        Failed,     // the keychain answered with another error
    };
    // `password` is set only for a successful read; `error` is the keychain's own text.
    using Done = std::function<void(Status status, const QString& password, const QString& error)>;

    virtual ~PasswordStore() = default;
    virtual void read(const QString& key, Done done) = 0;
    virtual void write(const QString& key, const QString& password, Done done) = 0;
    virtual void remove(const QString& key, Done done) = 0;
};

// The system keychain through QtKeychain, one service name for the program. No insecure fallback: where
// no keychain is reachable the request fails with NoKeychain.
class KeychainPasswordStore : public QObject, public PasswordStore
{
public:
    explicit KeychainPasswordStore(QString service, QObject* parent = nullptr);
    void read(const QString& key, Done done) override;
    void write(const QString& key, const QString& password, Done done) override;
    void remove(const QString& key, Done done) override;

private:
    QString m_service;
};

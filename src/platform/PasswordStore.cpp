/*
 * Passes passwords to and from the system keychain through QtKeychain jobs, with one job per
 * request. read, write and remove each build a job for the store's service name and the given key.
 * run() then starts the job and connects its finished signal to a lambda that turns the job's
 * error into a Status and calls the caller's Done. The store is the connection's context, so a
 * store destroyed before its job ends gets no answer. Each job deletes itself once it has
 * finished.
 */
#include "platform/PasswordStore.h"

#include <qt6keychain/keychain.h>

namespace {

// Only CouldNotDeleteEntry counts as an answer from the keychain (Failed); the other listed
// errors, and any value the switch does not list, fall through to NoKeychain below.
PasswordStore::Status statusOf(QKeychain::Error e)
{
    switch (e) {
    case QKeychain::NoError:
        return PasswordStore::Status::Ok;
    case QKeychain::EntryNotFound:
        return PasswordStore::Status::NotFound;
    case QKeychain::CouldNotDeleteEntry:
        return PasswordStore::Status::Failed;
    case QKeychain::AccessDeniedByUser:
    case QKeychain::AccessDenied:
    case QKeychain::NoBackendAvailable:
    case QKeychain::NotImplemented:
    case QKeychain::OtherError:
        break;
    }
    return PasswordStore::Status::NoKeychain;
}

// Runs `job`; its answer reaches `done` unless `context` is gone by then.
void run(QKeychain::Job* job, QObject* context, PasswordStore::Done done, bool isRead)
{
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    QObject::connect(job, &QKeychain::Job::finished, context, [done = std::move(done), isRead](QKeychain::Job* j) {
        const PasswordStore::Status status = statusOf(j->error());
        QString password;
        // isRead is true only when called from read(), whose job is a ReadPasswordJob, so the cast
        // matches the object behind j.
        if (isRead && status == PasswordStore::Status::Ok)
            password = static_cast<QKeychain::ReadPasswordJob*>(j)->textData();
        if (done)
            done(status, password, status == PasswordStore::Status::Ok ? QString() : j->errorString());
    });
    job->start();
}

} // namespace

KeychainPasswordStore::KeychainPasswordStore(QString service, QObject* parent)
    : QObject(parent), m_service(std::move(service))
{
}

void KeychainPasswordStore::read(const QString& key, Done done)
{
    auto* job = new QKeychain::ReadPasswordJob(m_service);
    job->setKey(key);
    run(job, this, std::move(done), true);
}

void KeychainPasswordStore::write(const QString& key, const QString& password, Done done)
{
    auto* job = new QKeychain::WritePasswordJob(m_service);
    job->setKey(key);
    job->setTextData(password);
    run(job, this, std::move(done), false);
}

void KeychainPasswordStore::remove(const QString& key, Done done)
{
    auto* job = new QKeychain::DeletePasswordJob(m_service);
    job->setKey(key);
    run(job, this, std::move(done), false);
}

/*
 * Test doubles for the mail alarm. FakeTransport records each mail in a State shared with the
 * test, reports refused recipients through the failedRecipient event, and can park inside send
 * until the test clears hold or calls abort. FakePasswordStore keeps entries in a shared State and
 * answers each read, write and remove later through the event loop, so callers must keep the loop
 * turning to get replies. decodeQuotedPrintableText turns an encoded body back into text for
 * comparisons.
 */
#pragma once
// Stand-ins for the mail server and the keychain, for the e-mail alarm's tests.

#include "common/QuotedPrintable.h"
#include "platform/PasswordStore.h"
#include "platform/SmtpClient.h"

#include <QCoreApplication>
#include <QHash>
#include <QMetaObject>
#include <QObject>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// Records every mail; refuses the recipients listed; can hold an attempt until aborted or released.
class FakeTransport : public SmtpTransport
{
public:
    // Shared through shared_ptr so the test can still read and steer it after handing the
    // transport away; mails is guarded by m, and the flags are atomics so another thread can flip
    // them while send spins.
    struct State
    {
        std::mutex m;
        std::vector<SmtpMail> mails;
        // Returned by each send that was not aborted; a test replaces it to make sends fail.
        SmtpResult result{true, {}, false};
        QStringList refuse;
        std::atomic<bool> hold{false};
        std::atomic<bool> holding{false};
        std::atomic<bool> aborted{false};
        size_t count()
        {
            const std::lock_guard lock(m);
            return mails.size();
        }
        SmtpMail mail(size_t i)
        {
            const std::lock_guard lock(m);
            return mails.at(i);
        }
    };

    explicit FakeTransport(std::shared_ptr<State> s) : m_s(std::move(s)) {}

    SmtpResult send(const SmtpMail& mail, const SmtpOptions&, const SmtpEvents& events) override
    {
        if (events.connected)
            events.connected();
        // Refused recipients are only reported through the event; the mail is still recorded and
        // result returned unchanged.
        for (const QString& r : m_s->refuse)
            if (mail.recipients.contains(r) && events.failedRecipient)
                events.failedRecipient(QStringLiteral("550 5.1.1 <%1>: Recipient address rejected").arg(r));
        // holding tells the test that send has reached the wait; it then spins in 1 ms sleeps
        // until hold is cleared or abort sets aborted.
        m_s->holding = true;
        while (m_s->hold && !m_s->aborted)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        m_s->holding = false;
        const std::lock_guard lock(m_s->m);
        // Aborted attempts are recorded too, before their failure is returned.
        m_s->mails.push_back(mail);
        if (m_s->aborted)
            return SmtpResult{false, QStringLiteral("aborted"), false};
        return m_s->result;
    }
    void abort() override { m_s->aborted = true; }

private:
    std::shared_ptr<State> m_s;
};

// An in-memory keychain that answers through the event loop, as the real one does; or none at all.
class FakePasswordStore : public PasswordStore
{
public:
    struct State
    {
        QHash<QString, QString> entries;
        bool available = true;
        // Counts every write attempt, including those refused because no keychain is available.
        int writes = 0;
    };
    explicit FakePasswordStore(std::shared_ptr<State> s) : m_s(std::move(s)) {}

    void read(const QString& key, Done done) override
    {
        // done is never called inside read itself; the answer comes when the event loop runs the
        // queued call.
        later([s = m_s, key, done] {
            if (!s->available)
                done(Status::NoKeychain, {}, QStringLiteral("no secret service"));
            else if (!s->entries.contains(key))
                done(Status::NotFound, {}, QStringLiteral("not found"));
            else
                done(Status::Ok, s->entries.value(key), {});
        });
    }
    void write(const QString& key, const QString& password, Done done) override
    {
        later([s = m_s, key, password, done] {
            ++s->writes;
            if (!s->available)
                return done(Status::NoKeychain, {}, QStringLiteral("no secret service"));
            s->entries.insert(key, password);
            done(Status::Ok, {}, {});
        });
    }
    void remove(const QString& key, Done done) override
    {
        later([s = m_s, key, done] {
            if (!s->available)
                return done(Status::NoKeychain, {}, QStringLiteral("no secret service"));
            // Removing a key that is not there still answers Ok.
            s->entries.remove(key);
            done(Status::Ok, {}, {});
        });
    }

private:
    // Answers die with the store, as the real keychain's do.
    template <typename F>
    void later(F f)
    {
        // Queued on m_context, so deleting the store deletes the context and drops answers not yet
        // delivered; each lambda's copy of the State pointer keeps it alive until it runs.
        QMetaObject::invokeMethod(m_context.get(), std::move(f), Qt::QueuedConnection);
    }
    std::shared_ptr<State> m_s;
    std::unique_ptr<QObject> m_context = std::make_unique<QObject>();
};

// Quoted-printable back to text (soft breaks joined).
inline QString decodeQuotedPrintableText(const QByteArray& qp)
{
    // The decoded bytes are read as UTF-8.
    return QString::fromUtf8(decodeQuotedPrintable(qp));
}

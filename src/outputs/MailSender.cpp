/*
 * Runs one worker thread that takes queued mails one at a time and hands each to the transport,
 * while the queue, options, stop flag and running flag are shared under m_mutex. submit pushes a
 * job and wakes the worker, and run waits, pops a job with a copy of the options, sends outside
 * the lock and emits finished. stop sets the flag, clears the queue, aborts the transport and
 * joins the worker.
 */
#include "outputs/MailSender.h"

MailSender::MailSender(std::unique_ptr<SmtpTransport> transport, QObject* parent)
    : QObject(parent), m_transport(transport ? std::move(transport) : std::make_unique<CurlSmtpTransport>())
{
    // The worker starts in the body, after m_transport is set in the initializer, because run uses
    // the transport at once.
    m_worker = std::thread([this] { run(); });
}

MailSender::~MailSender()
{
    stop();
}

bool MailSender::submit(SmtpMail mail, const QString& recipientsText)
{
    {
        const std::lock_guard lock(m_mutex);
        // With MaxWaiting 2, a third submit returns false while two jobs wait. The mail being sent
        // has already left the queue, so it does not count.
        if (m_stopping || static_cast<int>(m_queue.size()) >= MaxWaiting)
            return false;
        m_queue.push_back(Job{std::move(mail), recipientsText});
    }
    m_wake.notify_one();
    return true;
}

void MailSender::setOptions(const SmtpOptions& options)
{
    const std::lock_guard lock(m_mutex);
    m_options = options;
}

SmtpOptions MailSender::options() const
{
    const std::lock_guard lock(m_mutex);
    return m_options;
}

bool MailSender::busy() const
{
    const std::lock_guard lock(m_mutex);
    return m_running || !m_queue.empty();
}

void MailSender::stop()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
        m_queue.clear();
    }
    m_wake.notify_one();
    // The abort comes after the flag is set, so a worker that returns from send finds m_stopping
    // at its next wait and exits.
    m_transport->abort();
    if (m_worker.joinable())
        m_worker.join();
}

void MailSender::run()
{
    for (;;) {
        Job job;
        SmtpOptions options;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
            if (m_stopping)
                return;
            job = std::move(m_queue.front());
            m_queue.pop_front();
            // The options are copied under the lock, so a setOptions made during a send affects
            // only the next attempt.
            options = m_options;
            m_running = true;
        }
        SmtpEvents events;
        events.connected = [this] { emit connected(); };
        events.failedRecipient = [this](const QString& reply) { emit failedRecipient(reply); };
        const SmtpResult result = m_transport->send(job.mail, options, events);
        // The password is overwritten before the job goes out of scope.
        job.mail.password.fill(QChar(0));
        job.mail.password.clear();
        {
            const std::lock_guard lock(m_mutex);
            m_running = false;
        }
        emit finished(result.ok, result.error, job.recipientsText, result.noStartTls, int(result.failure));
    }
}

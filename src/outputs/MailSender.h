#pragma once
// Sends mails on a worker thread of its own, so that neither the 100 ms cycle nor the user-interface thread
// ever waits for a mail server. submit() only hands the mail over and returns at once; what happens is
// reported through the signals, which arrive queued on the thread that owns the sender (the main thread).
//
// Threads: submit, setOptions and stop on the owner's thread; the transport runs on the worker only.
// Everything the two share (queue, options, stop flag) is under m_mutex.

#include "platform/SmtpClient.h"

#include <QObject>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

class MailSender : public QObject
{
    Q_OBJECT
public:
    // At most this many mails wait behind the one being sent; more are refused.
    static constexpr int MaxWaiting = 2;

    // `transport` null: libcurl's SMTP.
    explicit MailSender(std::unique_ptr<SmtpTransport> transport = nullptr, QObject* parent = nullptr);
    // Stops: a running attempt is aborted, waiting mails are dropped, the worker is joined.
    ~MailSender() override;

    // Hands one mail over. False when the sender is stopped or MaxWaiting mails already wait.
    bool submit(SmtpMail mail, const QString& recipientsText);
    // Time-outs and trusted certificates for the attempts that start after this call.
    void setOptions(const SmtpOptions& options);
    SmtpOptions options() const;
    // Aborts the running attempt, drops the waiting ones and joins the worker; later submits fail.
    void stop();
    // A mail is being sent or waits.
    bool busy() const;

signals:
    void connected();
    void failedRecipient(const QString& reply);
    // `recipientsText` as given to submit; `error` empty when sent.
    // `failure`: the SmtpFailure of a failed attempt, as int (queued across threads).
    void finished(bool ok, const QString& error, const QString& recipientsText, bool noStartTls, int failure);

private:
    struct Job
    {
        SmtpMail mail;
        QString recipientsText;
    };
    void run();

    std::unique_ptr<SmtpTransport> m_transport;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Job> m_queue;
    SmtpOptions m_options;
    bool m_stopping = false;
    bool m_running = false;
    std::thread m_worker;
};

#pragma once
// Sending one mail over SMTP, and the pieces a mail is made of.
//
// The transport blocks the thread that calls send() until the attempt has ended (sent, refused, timed out
// or aborted), so it is only ever called from a worker thread (outputs/MailSender). abort() may be called
// from any thread and ends a running attempt at once.
//
// Credentials leave only over an encrypted connection: with a user name the transport insists on STARTTLS
// before AUTH and verifies the server's certificate; a server that offers no STARTTLS gets no credentials.
// Without a user name the mail goes as plain SMTP, unauthenticated.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

// "Host" as the user types it: "name", "name:port", "1.2.3.4:port", "[v6]" or "[v6]:port".
struct SmtpHost
{
    QString name;  // without brackets
    int port = 25; // 1..65535
    // The host part of a URL (an IPv6 address in brackets).
    QString urlHost() const;
};
// False (and `error`) for an empty host, a bad port or characters no host name holds.
bool parseSmtpHost(const QString& text, SmtpHost& out, QString* error = nullptr);

// Addresses of a field that may hold several, separated by commas; blanks around them dropped, empty
// entries skipped.
QStringList splitAddresses(const QString& field);
// Carriage return, line feed and every other control character would let an address rewrite the SMTP
// dialogue or the mail's header: such text is refused.
bool hasControlCharacters(const QString& text);
// A header text as it may stand in a mail header: plain ASCII as is, anything else as RFC 2047 encoded
// words ("=?UTF-8?B?...?="), each at most 75 characters, folded onto continuation lines.
QByteArray encodeHeaderText(const QString& text);
// Text as quoted-printable UTF-8 (RFC 2045) with CR LF line ends and soft breaks within 76 characters.
QByteArray quotedPrintable(const QString& text);

struct SmtpMail
{
    QString host;     // as typed (see parseSmtpHost)
    QString user;     // empty: no login, no encryption required
    QString password; // only with a user name
    QString from;
    QStringList recipients; // every "To" and "Cc" address
    QByteArray content;     // the whole message, header and body, CR LF line ends
};

// Builds the message: Date, From, To, Cc (left out when empty), the encoded subject, MIME headers and the
// body lines as quoted-printable UTF-8. `date` is an RFC 5322 date text.
QByteArray buildMailContent(const QString& from, const QStringList& to, const QStringList& cc,
                            const QString& subject, const QStringList& bodyLines, const QByteArray& date);

struct SmtpOptions
{
    QString caFile;              // extra trusted certificates (PEM); empty: the system's store only
    int connectTimeoutMs = 15000; // to the established TCP connection
    int responseTimeoutMs = 30000; // for each reply of the server (rounded up to whole seconds)
    int totalTimeoutMs = 120000;   // for the whole attempt
};

// What happens during one attempt, reported on the sending thread.
struct SmtpEvents
{
    std::function<void()> connected;                       // the server greeted
    std::function<void(const QString& reply)> failedRecipient; // the server refused one recipient
};

// The kinds of failure a window can name in its own language; `Other` leaves only libcurl's (English) text.
enum class SmtpFailure
{
    None,
    Other,
    HostNotFound,   // the name does not resolve
    NoConnection,   // refused or unreachable
    TimedOut,
    LoginRefused,   // user name or password wrong
    Encryption,     // TLS hand-shake or certificate
    ConnectionLost, // the server went away in the middle
};
// The kind of a libcurl result code (CURLcode).
SmtpFailure smtpFailureOf(int curlCode);

struct SmtpResult
{
    bool ok = false;
    QString error; // why it failed (never holds the password)
    bool noStartTls = false; // credentials were withheld because the server offers no STARTTLS
    SmtpFailure failure = SmtpFailure::None;
};

class SmtpTransport
{
public:
    virtual ~SmtpTransport() = default;
    // Runs one attempt to its end. Other recipients still get the mail when the server refuses some.
    virtual SmtpResult send(const SmtpMail& mail, const SmtpOptions& options, const SmtpEvents& events) = 0;
    // Any thread: ends the running attempt and makes every later one fail at once.
    virtual void abort() = 0;
};

// libcurl's SMTP, driven through a multi handle so that abort() wakes the waiting attempt at once; no
// signals are used (the transport runs on a worker thread).
class CurlSmtpTransport : public SmtpTransport
{
public:
    CurlSmtpTransport();
    ~CurlSmtpTransport() override;
    SmtpResult send(const SmtpMail& mail, const SmtpOptions& options, const SmtpEvents& events) override;
    void abort() override;

private:
    struct Multi;
    std::unique_ptr<Multi> m_multi;
    std::atomic<bool> m_abort{false};
};

/*
 * Builds a plain-text mail and sends it over SMTP with libcurl. The free functions check a typed
 * host, split and check addresses, and assemble the message bytes: a header with an encoded
 * subject and a quoted-printable body. CurlSmtpTransport::send parses the host and sets up one
 * easy handle per mail with recipients, credentials and timeouts. It adds that handle to the
 * transport's multi handle and loops on perform and poll until the transfer ends or abort() sets
 * the flag. An Attempt links the libcurl callbacks to that loop: readPayload feeds the message,
 * trace reports the greeting and refused recipients, and keepSocket records the socket an abort
 * shuts down.
 */
#include "platform/SmtpClient.h"

#include <QRegularExpression>
#include <curl/curl.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>

// ---------------------------------------------------------------------------------------------------------
// The pieces of a mail

QString SmtpHost::urlHost() const
{
    // Any colon means an IPv6 address, which a URL needs in brackets: "::1" becomes "[::1]", while
    // "mailhost" stays as it is.
    return name.contains(QLatin1Char(':')) ? QLatin1Char('[') + name + QLatin1Char(']') : name;
}

bool parseSmtpHost(const QString& text, SmtpHost& out, QString* error)
{
    auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    const QString t = text.trimmed();
    if (t.isEmpty())
        return fail(QStringLiteral("no host"));
    QString name = t;
    QString port;
    // Bracketed form: "[::1]:2525" gives name "::1" and port "2525"; anything after the bracket
    // other than a colon and a port is refused.
    if (t.startsWith(QLatin1Char('['))) {
        const qsizetype close = t.indexOf(QLatin1Char(']'));
        if (close < 0)
            return fail(QStringLiteral("missing ]"));
        name = t.mid(1, close - 1);
        const QString rest = t.mid(close + 1);
        if (!rest.isEmpty()) {
            if (!rest.startsWith(QLatin1Char(':')))
                return fail(QStringLiteral("text after ]"));
            port = rest.mid(1);
        }
    } else if (t.count(QLatin1Char(':')) == 1) {
        // Exactly one colon separates a name from its port ("mailhost:587"). With two or more
        // colons the whole text stays the name, so "::1" keeps the default port 25.
        const qsizetype colon = t.indexOf(QLatin1Char(':'));
        name = t.left(colon);
        port = t.mid(colon + 1);
    }
    // A bare IPv6 address (several colons) has no port.
    static const QRegularExpression hostChars(QStringLiteral("^[A-Za-z0-9._:-]+$"));
    if (name.isEmpty() || !hostChars.match(name).hasMatch())
        return fail(QStringLiteral("not a host name"));
    out.name = name;
    out.port = 25;
    // toInt accepts a leading sign, so "+25" is refused explicitly; "-1", "0", "70000" and
    // non-digits fail the conversion or the range check.
    if (!port.isNull()) {
        bool ok = false;
        const int p = port.toInt(&ok);
        if (!ok || p < 1 || p > 65535 || port.startsWith(QLatin1Char('+')))
            return fail(QStringLiteral("bad port"));
        out.port = p;
    }
    return true;
}

// Example: "a@x, ,b@y," gives "a@x" and "b@y"; the blank entry and the empty one after the last
// comma are dropped.
QStringList splitAddresses(const QString& field)
{
    QStringList out;
    for (const QString& part : field.split(QLatin1Char(','))) {
        const QString a = part.trimmed();
        if (!a.isEmpty())
            out << a;
    }
    return out;
}

bool hasControlCharacters(const QString& text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) {
        // Besides C0 controls and DEL, the Other_Control category catches the C1 controls; U+2028
        // and U+2029 are refused as well.
        return c.unicode() < 0x20 || c.unicode() == 0x7f || c.category() == QChar::Other_Control ||
               c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
    });
}

QByteArray encodeHeaderText(const QString& text)
{
    const bool plain = std::all_of(text.begin(), text.end(),
                                   [](QChar c) { return c.unicode() >= 0x20 && c.unicode() < 0x7f; });
    // Printable ASCII goes out unchanged unless it contains "=?", which a mail reader would take
    // for the start of an encoded word.
    if (plain && !text.contains(QStringLiteral("=?")))
        return text.toLatin1();
    // Base64 words of whole UTF-8 characters: 45 bytes give 60 characters, 72 with the frame.
    QByteArray out;
    QByteArray chunk;
    auto flush = [&] {
        if (chunk.isEmpty())
            return;
        // Each further word goes on a continuation line (CR LF and a blank), which folds the
        // header.
        if (!out.isEmpty())
            out += "\r\n ";
        out += "=?UTF-8?B?" + chunk.toBase64() + "?=";
        chunk.clear();
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A surrogate pair is taken as one character so a chunk never splits its UTF-8 bytes; a
        // 4-byte character arriving after 43 bytes makes 47 > 45 and starts a new word.
        qsizetype len = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QByteArray ch = text.mid(i, len).toUtf8();
        if (chunk.size() + ch.size() > 45)
            flush();
        chunk += ch;
        i += len - 1;
    }
    flush();
    return out;
}

QByteArray quotedPrintable(const QString& text)
{
    QByteArray out;
    // CR LF, LF and CR all split lines, so mixed line ends all come out as CR LF; an empty text
    // gives one empty line and so no bytes.
    const QStringList lines = text.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
    for (qsizetype n = 0; n < lines.size(); ++n) {
        const QByteArray line = lines[n].toUtf8();
        QByteArray encoded;
        qsizetype lineLen = 0;
        for (qsizetype i = 0; i < line.size(); ++i) {
            const unsigned char c = static_cast<unsigned char>(line[i]);
            // Example: "ü" is C3 BC in UTF-8 and becomes "=C3=BC"; the final blank of "ok "
            // becomes "=20", while a blank inside the line stays as it is.
            const bool last = i + 1 == line.size();
            QByteArray piece;
            // Blanks at the end of a line, "=", control and 8-bit bytes are written as =XX.
            if ((c >= 33 && c <= 126 && c != '=') || ((c == ' ' || c == '\t') && !last))
                piece = QByteArray(1, char(c));
            else
                piece = '=' + QByteArray::number(c, 16).toUpper().rightJustified(2, '0');
            // A soft break keeps every line within 76 characters, the "=" included.
            if (lineLen + piece.size() > 75) {
                // A piece is never split, so an =XX code stays whole; with 74 characters already
                // on the line, a 3-character "=C3" makes 77 > 75 and the soft break comes first.
                encoded += "=\r\n";
                lineLen = 0;
            }
            encoded += piece;
            lineLen += piece.size();
        }
        out += encoded;
        // No CR LF follows the last line; buildMailContent adds the one that ends the body.
        if (n + 1 < lines.size())
            out += "\r\n";
    }
    return out;
}

QByteArray buildMailContent(const QString& from, const QStringList& to, const QStringList& cc,
                            const QString& subject, const QStringList& bodyLines, const QByteArray& date)
{
    QByteArray m;
    m += "Date: " + date + "\r\n";
    m += "From: " + from.toUtf8() + "\r\n";
    m += "To: " + to.join(QStringLiteral(", ")).toUtf8() + "\r\n";
    if (!cc.isEmpty())
        m += "Cc: " + cc.join(QStringLiteral(", ")).toUtf8() + "\r\n";
    m += "Subject: " + encodeHeaderText(subject) + "\r\n";
    m += "MIME-Version: 1.0\r\n";
    m += "Content-Type: text/plain; charset=UTF-8\r\n";
    m += "Content-Transfer-Encoding: quoted-printable\r\n";
    m += "\r\n";
    // The body lines are joined with CR LF and then split again inside quotedPrintable, so each
    // one keeps its own line; the blank line before separates header from body.
    m += quotedPrintable(bodyLines.join(QStringLiteral("\r\n")));
    m += "\r\n";
    return m;
}

// ---------------------------------------------------------------------------------------------------------
// libcurl

namespace {

void curlGlobalInit()
{
    // A function-local static is initialised once, even with several threads, so curl_global_init
    // runs once per process however many transports are made.
    static const bool done = [] {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        return true;
    }();
    (void)done;
}

// One attempt's state, shared with libcurl's callbacks.
struct Attempt
{
    const SmtpEvents* events = nullptr;
    // The whole message; pos marks how far readPayload has already handed it to libcurl.
    QByteArray payload;
    qsizetype pos = 0;
    // Set by the first complete 220 reply, so connected fires at most once per attempt.
    bool greeted = false;
    curl_socket_t socket = CURL_SOCKET_BAD; // the connection's socket, to cut it on abort
    bool rcptPending = false; // the last command sent was a RCPT TO
    QByteArray rcptReply;     // its reply so far (a reply may span several lines)
};

size_t readPayload(char* buffer, size_t size, size_t count, void* user)
{
    auto* a = static_cast<Attempt*>(user);
    const size_t room = size * count;
    // Once pos reaches the end, n is 0, which ends the upload; a 1000-byte payload with a
    // 16384-byte buffer goes out in one call, and the next call returns 0.
    const size_t n = std::min(room, static_cast<size_t>(a->payload.size() - a->pos));
    std::memcpy(buffer, a->payload.constData() + a->pos, n);
    a->pos += static_cast<qsizetype>(n);
    return n;
}

// The SMTP dialogue as libcurl traces it. Only two things are taken from it: whether the server greeted,
// and the reply to each RCPT TO. Commands we send are looked at only for whether they are a RCPT TO: the
// AUTH command and its continuation lines carry the credentials and are never copied anywhere.
int trace(CURL*, curl_infotype type, char* data, size_t size, void* user)
{
    auto* a = static_cast<Attempt*>(user);
    if (type == CURLINFO_HEADER_OUT) {
        // Each command sent starts a new reply: a RCPT TO arms rcptPending, any other command
        // disarms it, and the collected reply is dropped.
        a->rcptPending = size >= 8 && strncasecmp(data, "RCPT TO:", 8) == 0;
        a->rcptReply.clear();
        return 0;
    }
    if (type != CURLINFO_HEADER_IN)
        return 0;
    // At most 4096 bytes of a traced line are kept, and trimming drops the CR LF. Of "250-SIZE",
    // "250 OK" and "250", only the last two count as final lines.
    const QByteArray line = QByteArray(data, static_cast<qsizetype>(std::min<size_t>(size, 4096))).trimmed();
    // The last line of a reply has a blank (or nothing) after its three-digit code.
    const bool final = line.size() == 3 || (line.size() > 3 && line[3] == ' ');
    if (!a->greeted && final && line.startsWith("220")) {
        a->greeted = true;
        if (a->events->connected)
            a->events->connected();
        return 0;
    }
    // The lines of a RCPT reply are joined with blanks. On the final line, a 4xx or 5xx code
    // reports the joined text once as a refused recipient, for example "550-No such user 550
    // mailbox unknown".
    if (a->rcptPending) {
        if (!a->rcptReply.isEmpty())
            a->rcptReply += ' ';
        a->rcptReply += line;
        if (final) {
            a->rcptPending = false;
            if (!line.isEmpty() && (line[0] == '4' || line[0] == '5') && a->events->failedRecipient)
                a->events->failedRecipient(QString::fromUtf8(a->rcptReply));
            a->rcptReply.clear();
        }
    }
    return 0;
}

int keepSocket(void* user, curl_socket_t fd, curlsocktype)
{
    static_cast<Attempt*>(user)->socket = fd;
    // Returning CURL_SOCKOPT_OK lets libcurl go on with the connection; the callback only records
    // the descriptor for abort.
    return CURL_SOCKOPT_OK;
}

struct SlistDeleter
{
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
struct EasyDeleter
{
    void operator()(CURL* h) const { curl_easy_cleanup(h); }
};

QByteArray bracketed(const QString& address)
{
    const QByteArray a = address.trimmed().toUtf8();
    // "a@x" becomes "<a@x>"; an address already starting with "<" is used as it stands.
    return a.startsWith('<') ? a : '<' + a + '>';
}

} // namespace

// Keeps libcurl's multi type inside this file; the header only names the struct.
struct CurlSmtpTransport::Multi
{
    CURLM* handle = nullptr;
};

CurlSmtpTransport::CurlSmtpTransport() : m_multi(std::make_unique<Multi>())
{
    curlGlobalInit();
    // A null handle is tolerated: send() then answers "aborted", and abort() skips the wakeup.
    m_multi->handle = curl_multi_init();
}

CurlSmtpTransport::~CurlSmtpTransport()
{
    if (m_multi->handle)
        curl_multi_cleanup(m_multi->handle);
}

void CurlSmtpTransport::abort()
{
    // The flag is set before the wakeup so the send loop, woken from curl_multi_poll, finds it
    // set. The flag is never cleared, so every later send fails at once.
    m_abort = true;
    if (m_multi->handle)
        curl_multi_wakeup(m_multi->handle);
}

SmtpResult CurlSmtpTransport::send(const SmtpMail& mail, const SmtpOptions& options, const SmtpEvents& events)
{
    SmtpResult result;
    SmtpHost host;
    QString why;
    if (!parseSmtpHost(mail.host, host, &why)) {
        result.error = QStringLiteral("Host \"%1\": %2").arg(mail.host, why);
        return result;
    }
    if (mail.recipients.isEmpty()) {
        result.error = QStringLiteral("no recipient");
        return result;
    }
    if (m_abort || !m_multi->handle) {
        result.error = QStringLiteral("aborted");
        return result;
    }
    std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    if (!easy) {
        result.error = QStringLiteral("libcurl could not start");
        return result;
    }
    CURL* h = easy.get();
    Attempt a;
    a.events = &events;
    a.payload = mail.content;
    char errbuf[CURL_ERROR_SIZE] = {};

    const QByteArray url = QStringLiteral("smtp://%1:%2").arg(host.urlHost()).arg(host.port).toUtf8();
    const QByteArray from = bracketed(mail.from);
    std::unique_ptr<curl_slist, SlistDeleter> rcpt;
    // curl_slist_append returns the list head, which after the first call is the pointer the
    // unique_ptr already holds. release() first stops reset() from freeing the list it is about to
    // take back. If an append fails, the list built so far is still owned and freed on return.
    for (const QString& r : mail.recipients) {
        curl_slist* l = curl_slist_append(rcpt.get(), bracketed(r).constData());
        if (!l) {
            result.error = QStringLiteral("out of memory");
            return result;
        }
        (void)rcpt.release();
        rcpt.reset(l);
    }
    const QByteArray user = mail.user.toUtf8();
    // A non-const copy so that its bytes can be overwritten with zeros once the attempt is over.
    QByteArray password = mail.password.toUtf8();
    const QByteArray caFile = options.caFile.toLocal8Bit();

    curl_easy_setopt(h, CURLOPT_URL, url.constData());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "smtp");
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_QUICK_EXIT, 1L); // an abort never waits for a name look-up
    // One connection per mail: none lingers in the cache, where closing it later would wait for the server.
    curl_easy_setopt(h, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(h, CURLOPT_SOCKOPTFUNCTION, keepSocket);
    curl_easy_setopt(h, CURLOPT_SOCKOPTDATA, &a);
    // The connect and total limits are kept at 1 ms or more, whatever the options hold.
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, long(std::max(1, options.connectTimeoutMs)));
    // Milliseconds are rounded up to whole seconds: 30000 gives 30, 1500 gives 2, and 0 still
    // gives 1.
    curl_easy_setopt(h, CURLOPT_SERVER_RESPONSE_TIMEOUT, long(std::max(1, (options.responseTimeoutMs + 999) / 1000)));
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, long(std::max(1, options.totalTimeoutMs)));
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf);
    // Without a user name the mail goes as plain SMTP with no login, and no certificate options
    // are set.
    if (!user.isEmpty()) {
        // STARTTLS before AUTH or nothing: without it libcurl ends before any credential is sent.
        curl_easy_setopt(h, CURLOPT_USE_SSL, long(CURLUSESSL_ALL));
        curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
        if (!caFile.isEmpty())
            curl_easy_setopt(h, CURLOPT_CAINFO, caFile.constData());
        curl_easy_setopt(h, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(h, CURLOPT_PASSWORD, password.constData());
    } else {
        curl_easy_setopt(h, CURLOPT_USE_SSL, long(CURLUSESSL_NONE));
    }
    curl_easy_setopt(h, CURLOPT_MAIL_FROM, from.constData());
    curl_easy_setopt(h, CURLOPT_MAIL_RCPT, rcpt.get());
#if LIBCURL_VERSION_NUM >= 0x080200
    // Lets the transfer go on when some RCPT TO commands are refused; trace reports those refusals
    // through failedRecipient. libcurl before 8.2.0 spells this option differently.
    curl_easy_setopt(h, CURLOPT_MAIL_RCPT_ALLOWFAILS, 1L);
#else
    curl_easy_setopt(h, CURLOPT_MAIL_RCPT_ALLLOWFAILS, 1L);
#endif
    curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(h, CURLOPT_READFUNCTION, readPayload);
    curl_easy_setopt(h, CURLOPT_READDATA, &a);
    curl_easy_setopt(h, CURLOPT_INFILESIZE_LARGE, curl_off_t(a.payload.size()));
    // The debug callback is only called in verbose mode; trace then picks out the greeting and
    // RCPT replies.
    curl_easy_setopt(h, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(h, CURLOPT_DEBUGFUNCTION, trace);
    curl_easy_setopt(h, CURLOPT_DEBUGDATA, &a);

    CURLM* m = m_multi->handle;
    curl_multi_add_handle(m, h);
    CURLcode code = CURLE_OK;
    bool done = false;
    bool aborted = false;
    // Each round lets libcurl advance, collects this handle's result, and otherwise waits in
    // curl_multi_poll for at most 1000 ms, or until abort() wakes it.
    while (!done) {
        if (m_abort) {
            // Cut the connection first: closing it must not wait for a server that does not answer.
            if (a.socket != CURL_SOCKET_BAD)
                ::shutdown(a.socket, SHUT_RDWR);
            aborted = true;
            break;
        }
        int running = 0;
        if (curl_multi_perform(m, &running) != CURLM_OK) {
            code = CURLE_FAILED_INIT;
            break;
        }
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(m, &left)) {
            if (msg->msg == CURLMSG_DONE && msg->easy_handle == h) {
                code = msg->data.result;
                done = true;
            }
        }
        if (done || running == 0) {
            done = true;
            break;
        }
        curl_multi_poll(m, nullptr, 0, 1000, nullptr);
    }
    // The handle is removed and cleaned up before the password copy is wiped, and before errbuf,
    // which libcurl writes into, leaves scope.
    curl_multi_remove_handle(m, h);
    easy.reset();
    std::fill(password.begin(), password.end(), '\0');

    if (aborted) {
        result.error = QStringLiteral("aborted");
        return result;
    }
    if (code == CURLE_OK) {
        result.ok = true;
        return result;
    }
    // CURLE_USE_SSL_FAILED results from requiring STARTTLS (CURLUSESSL_ALL) of a server that does
    // not offer it, so no credentials were sent.
    result.noStartTls = code == CURLE_USE_SSL_FAILED;
    result.failure = smtpFailureOf(int(code));
    result.error = QString::fromUtf8(curl_easy_strerror(code));
    // libcurl's error buffer is appended only when it holds more than the generic text for the
    // code.
    const QString detail = QString::fromUtf8(errbuf).trimmed();
    if (!detail.isEmpty() && detail != result.error)
        result.error += QStringLiteral(": ") + detail;
    return result;
}

SmtpFailure smtpFailureOf(int curlCode)
{
    // Several TLS codes collapse into Encryption, and the send, receive and empty-reply codes into
    // ConnectionLost; any code not listed is Other.
    switch (CURLcode(curlCode)) {
    case CURLE_OK:
        return SmtpFailure::None;
    case CURLE_COULDNT_RESOLVE_HOST:
        return SmtpFailure::HostNotFound;
    case CURLE_COULDNT_CONNECT:
        return SmtpFailure::NoConnection;
    case CURLE_OPERATION_TIMEDOUT:
        return SmtpFailure::TimedOut;
    case CURLE_LOGIN_DENIED:
        return SmtpFailure::LoginRefused;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
        return SmtpFailure::Encryption;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
        return SmtpFailure::ConnectionLost;
    default:
        return SmtpFailure::Other;
    }
}

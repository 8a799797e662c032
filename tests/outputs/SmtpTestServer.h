/*
 * Starts the test mail server as a child process and reads its stdout line by line. A line with a
 * port marks the server ready, and every other line is kept as an event that tests count or wait
 * for. The free functions at the end turn a raw message into a header map and decoded body lines.
 */
#pragma once
// The local mail server of the e-mail tests: tests/outputs/data/smtp_server.py (python3-aiosmtpd) started
// on 127.0.0.1, its events read as JSON lines; and a self-signed certificate for 127.0.0.1 for its STARTTLS.
// The test target defines PEGRIX_SMTP_SERVER (the script's path).

#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTest>

// cert.pem and key.pem for 127.0.0.1 in `folder`.
inline bool makeLoopbackCertificate(const QString& folder, QString* error)
{
    QProcess openssl;
    openssl.setWorkingDirectory(folder);
    openssl.start(QStringLiteral("openssl"),
                  {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
                   "key.pem", "-out", "cert.pem", "-days", "2", "-subj", "/CN=127.0.0.1", "-addext",
                   "subjectAltName=IP:127.0.0.1"});
    // A timeout or a non-zero exit fills error from the tool's stderr.
    if (!openssl.waitForFinished(20000) || openssl.exitCode() != 0) {
        *error = QString::fromLocal8Bit(openssl.readAllStandardError());
        return false;
    }
    return true;
}

// The python mail server; its events as JSON lines.
class MailServer
{
public:
    ~MailServer()
    {
        // Stdin is closed first. The process is killed only if it has not exited within 3 s.
        m_p.closeWriteChannel();
        if (!m_p.waitForFinished(3000)) {
            m_p.kill();
            m_p.waitForFinished(3000);
        }
    }
    bool start(const QStringList& args)
    {
        m_p.start(QStringLiteral("/usr/bin/python3"),
                  QStringList{QStringLiteral(PEGRIX_SMTP_SERVER)} + args);
        if (!m_p.waitForStarted(5000))
            return false;
        // Polls for up to 15 s, with readIncoming running on every poll. The wait also ends when
        // the process exits, so a script that dies fails at once instead of after the full time.
        if (!QTest::qWaitFor([&] { return readIncoming(), m_port > 0 || m_p.state() == QProcess::NotRunning; }, 15000))
            return false;
        // Only a received port counts as success.
        return m_port > 0;
    }
    int port() const { return m_port; }
    QList<QJsonObject> events()
    {
        readIncoming();
        return m_events;
    }
    bool waitUntilDone(const QString& event, int n = 1)
    {
        return QTest::qWaitFor([&] { return itemCount(event) >= n; }, 10000);
    }
    int itemCount(const QString& event)
    {
        int n = 0;
        // events() drains pending lines first, so the count includes output that arrived since the
        // last call.
        for (const QJsonObject& o : events())
            n += o.value("event").toString() == event;
        return n;
    }

private:
    void readIncoming()
    {
        while (m_p.canReadLine()) {
            const QJsonObject o = QJsonDocument::fromJson(m_p.readLine()).object();
            // A line that is not JSON yields an empty object, which is stored as an event.
            if (o.contains("port"))
                m_port = o.value("port").toInt();
            else
                m_events << o;
        }
    }
    QProcess m_p;
    int m_port = 0;
    QList<QJsonObject> m_events;
};

struct Mail
{
    QMap<QString, QString> header;
    QStringList body;
};

QString decodeWords(const QString& text)
{
    static const QRegularExpression word(QStringLiteral("=\\?UTF-8\\?B\\?([^?]*)\\?="));
    QByteArray bytes;
    auto it = word.globalMatch(text);
    while (it.hasNext())
        bytes += QByteArray::fromBase64(it.next().captured(1).toLatin1());
    return bytes.isEmpty() ? text : QString::fromUtf8(bytes);
}

Mail parseMail(const QByteArray& raw)
{
    Mail m;
    // The header ends at the first blank CRLF line, and the body starts four bytes after it.
    const qsizetype trenn = raw.indexOf("\r\n\r\n");
    QString name;
    for (const QByteArray& textRow : raw.left(trenn).split('\n')) {
        const QString z = QString::fromUtf8(textRow).remove('\r');
        // A line starting with a space continues the previous header. It is appended trimmed, with
        // no space between the parts.
        if (z.startsWith(' ') && !name.isEmpty()) {
            m.header[name] += z.trimmed();
            continue;
        }
        const qsizetype c = z.indexOf(':');
        name = z.left(c);
        // A repeated header name replaces the earlier value.
        m.header[name] = z.mid(c + 1).trimmed();
    }
    const QByteArray out = decodeQuotedPrintable(raw.mid(trenn + 4));
    m.body = QString::fromUtf8(out).split(QStringLiteral("\r\n"));
    // Trailing empty lines, such as the one after the final CRLF, are dropped.
    while (!m.body.isEmpty() && m.body.last().isEmpty())
        m.body.removeLast();
    return m;
}


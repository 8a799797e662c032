// The e-mail alarm against real peers on 127.0.0.1: a mail server (python3-aiosmtpd, started by the test)
// with STARTTLS on a certificate the test makes, AUTH required and one refused recipient; the same server
// without STARTTLS; a closed port; and a server that never greets.

#include "common/QuotedPrintable.h"
#include "outputs/SmtpTestServer.h"
#include "outputs/EmailAlarm.h"

#include "core/StringIniFile.h"
#include "localisation/Sprache.h"
#include "platform/Clock.h"
#include "platform/FormatSettings.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class MailEndToEnd : public ::testing::Test
{
protected:
    // Runs once for the whole suite and makes a certificate and key for the loopback address in a
    // temporary directory that every test shares. The suite stops here if they cannot be made,
    // because each SetUp names cert() as the client's CA file and the STARTTLS server is started
    // with both files.
    static void SetUpTestSuite()
    {
        s_dir = new QTemporaryDir;
        QProcess openssl;
        QString error;
        ASSERT_TRUE(makeLoopbackCertificate(s_dir->path(), &error)) << error.toStdString();
    }
    // Deletes the shared directory and its files after the last test, then resets the pointer so
    // that cert() and key() cannot reach a freed directory.
    static void TearDownTestSuite()
    {
        delete s_dir;
        s_dir = nullptr;
    }
    static QString cert() { return s_dir->filePath("cert.pem"); }
    static QString key() { return s_dir->filePath("key.pem"); }

    // Trusts only the test certificate and sets short time-outs, so a failing peer ends an attempt
    // well inside the 25 s that ende() waits. The second To recipient is the one the server
    // refuses, and the Cc goes through. The Leq5Min of 90 in dos reaches the body as "90,0 dB"
    // under the German format.
    void SetUp() override
    {
        SmtpOptions o;
        o.caFile = cert();
        o.connectTimeoutMs = 5000;
        o.responseTimeoutMs = 5000;
        o.totalTimeoutMs = 20000;
        alarm.sender().setOptions(o);
        EmailSettings& s = alarm.settings();
        s.Absender = QStringLiteral("pegrix@example.org");
        s.Empfaenger = QStringLiteral("chef@example.org, reject-nacht@example.org");
        s.Cc = QStringLiteral("buero@example.org");
        s.Verantwortlicher = QStringLiteral("Jürgen Maier");
        s.Telefon = QStringLiteral("0171 555");
        s.Quelle = 1;
        s.Pegel = 85;
        s.Karenz = 10;
        s.Aktiv = true;
        dos.WriteString("Kanal 0", "Leq5Min", "90");
    }
    // Log lines so far.
    QStringList textLines() const
    {
        QStringList out;
        for (const auto& l : log)
            out << l.at(0).toString();
        return out;
    }
    // Counts log lines that close an attempt, whether sent or failed, and also waits for the
    // sender to go idle, so a following send never meets an attempt still running. Returns false
    // if n closings have not come within 25 s.
    bool ende(int n = 1)
    {
        return QTest::qWaitFor(
            [&] {
                int e = 0;
                for (const QString& z : textLines())
                    e += z.contains(" - versendet an: ") || z.contains(" - Fehler: ");
                return e >= n && !alarm.sender().busy();
            },
            25000);
    }

    static QTemporaryDir* s_dir;
    // The German format gives the "dd.MM.yyyy hh:mm:ss" timestamps and the decimal comma that the
    // log and body checks expect.
    ScopedFormatSettings format{RegionalFormat::german()};
    // A fixed manual clock makes every log line carry the same timestamp. Members are built in
    // declaration order, so the clock exists before ScopedClock installs it and before the alarm
    // and the spy are made.
    ManualClock clock{EncodeDateTime(2026, 12, 13, 2, 30, 0, 0)};
    ScopedClock scoped{clock};
    TStringIniFile dos;
    EmailAlarm alarm{dos};
    // Each report signal's first argument is one log line. textLines() reads them from here.
    QSignalSpy log{&alarm, &EmailAlarm::report};
};
QTemporaryDir* MailEndToEnd::s_dir = nullptr;

TEST_F(MailEndToEnd, StartTlsAuthDeliversRefusedRecipientLoggedWrongPasswordFails)
{
    MailServer server;
    ASSERT_TRUE(server.start({"--cert", cert(), "--key", key(), "--user", "pegrix", "--password", "Rüben#1"}));
    alarm.settings().Host = QStringLiteral("127.0.0.1:%1").arg(server.port());
    alarm.settings().User = QStringLiteral("pegrix");
    alarm.setPassword(QStringLiteral("Rüben#1"));
    // check() starts the send with the level and threshold set in SetUp. ende() then waits for it
    // to finish, and waitUntilDone makes sure the server has also written its data event.
    alarm.check();
    ASSERT_TRUE(ende());
    ASSERT_TRUE(server.waitUntilDone("data"));
    const QStringList l = textLines();
    // Three lines: connected, the refused recipient, and sent. The sent line still names both To
    // addresses, while the server got the accepted To and the Cc (see the rcpt check).
    ASSERT_EQ(l.size(), 3) << l.join('\n').toStdString();
    EXPECT_EQ(l[0], "13.12.2026 02:30:00 - Connected");
    EXPECT_EQ(l[1], "13.12.2026 02:30:00 - FailedRecipient: 550 5.1.1 <reject-nacht@example.org>: Recipient "
                    "address rejected");
    EXPECT_EQ(l[2], "13.12.2026 02:30:00 - versendet an: chef@example.org, reject-nacht@example.org");

    // When several events of a kind occur, the last one is kept.
    QList<QJsonObject> ev = server.events();
    QJsonObject auth, data;
    for (const QJsonObject& o : ev) {
        if (o.value("event") == "auth")
            auth = o;
        if (o.value("event") == "data")
            data = o;
    }
    EXPECT_TRUE(auth.value("tls").toBool());
    EXPECT_TRUE(auth.value("ok").toBool());
    EXPECT_TRUE(data.value("tls").toBool());
    EXPECT_EQ(data.value("from").toString(), "pegrix@example.org");
    EXPECT_EQ(data.value("rcpt").toVariant().toStringList(), QStringList({"chef@example.org", "buero@example.org"}));
    // The server passes the mail base64-encoded. parseMail splits it into header and body lines,
    // and decodeWords decodes the encoded-word Subject so its umlaut can be compared.
    const Mail mail = parseMail(QByteArray::fromBase64(data.value("content").toString().toLatin1()));
    EXPECT_EQ(decodeWords(mail.header.value("Subject")), "Pegrix 2023 - Pegelüberschreitung");
    EXPECT_EQ(mail.header.value("To"), "chef@example.org, reject-nacht@example.org");
    EXPECT_EQ(mail.header.value("Cc"), "buero@example.org");
    const QStringList body{
        "Sehr geehrte Damen und Herren,",
        "Das Mess-System hat um 13.12.2026 02:30:00 eine Pegelüberschreitung festgestellt.",
        "Der Pegel [Leq 5min] ist: 90,0 dB",
        "Der Verantwortliche ist \"Jürgen Maier\" und seine Telefonnummer ist \"0171 555\".",
        "Mit freundlichen Grüßen",
        "Pegrix 2023",
    };
    EXPECT_EQ(mail.body, body);

    // Wrong password: an error, nothing logged as sent, no second mail.
    alarm.setPassword(QStringLiteral("falsch"));
    // True here means the attempt was started, not delivered: this same call ends in an error
    // line.
    ASSERT_TRUE(alarm.sendAlarmMail());
    ASSERT_TRUE(ende(2));
    ASSERT_TRUE(server.waitUntilDone("auth", 2));
    // Skips the three lines of the first mail, so only the failed attempt is checked.
    const QStringList l2 = textLines().mid(3);
    ASSERT_FALSE(l2.isEmpty());
    EXPECT_TRUE(l2.last().startsWith("13.12.2026 02:30:00 - Fehler: ")) << l2.last().toStdString();
    for (const QString& z : l2)
        EXPECT_FALSE(z.contains("versendet an")) << z.toStdString();
    EXPECT_EQ(server.itemCount("data"), 1);
    // The log holds neither password, nor the AUTH line that carried it.
    for (const QString& z : textLines()) {
        EXPECT_FALSE(z.contains("Rüben") || z.contains("falsch") || z.contains("AUTH")) << z.toStdString();
        // The 14 bytes are the AUTH PLAIN form (NUL, user, NUL, password). Checking its base64
        // text catches a logged protocol line that would hide the password from a plain-text
        // search.
        EXPECT_FALSE(z.contains(QString::fromLatin1(QByteArray("\0pegrix\0falsch", 14).toBase64())));
    }
}

// A server without STARTTLS gets no credentials: the attempt ends before AUTH, the user is told.
TEST_F(MailEndToEnd, NoStartTlsNoCredentials)
{
    MailServer server;
    ASSERT_TRUE(server.start({"--no-tls", "--user", "pegrix", "--password", "geheim"}));
    QSignalSpy errorMessage(&alarm, &EmailAlarm::errorMessage);
    alarm.settings().Host = QStringLiteral("127.0.0.1:%1").arg(server.port());
    alarm.settings().User = QStringLiteral("pegrix");
    alarm.setPassword(QStringLiteral("geheim"));
    ASSERT_TRUE(alarm.sendAlarmMail());
    ASSERT_TRUE(ende());
    // Waiting for the server's "closed" event ensures the client has hung up before the auth and
    // data counts are read.
    ASSERT_TRUE(server.waitUntilDone("closed"));
    EXPECT_EQ(server.itemCount("auth"), 0);
    EXPECT_EQ(server.itemCount("data"), 0);
    EXPECT_EQ(textLines().last(), "13.12.2026 02:30:00 - Fehler: " + GetText(2872));
    ASSERT_EQ(errorMessage.count(), 1);
    // The same text reaches the user through errorMessage, after the prefix GetText(2876), and
    // reaches the log after " - Fehler: ".
    EXPECT_EQ(errorMessage.at(0).at(0).toString(), GetText(2876) + GetText(2872));
}

TEST_F(MailEndToEnd, ClosedPortIsAnError)
{
    // Binding port 0 gets a free port from the system, and closing the listener leaves nothing
    // there, so the connect is refused.
    QTcpServer frei;
    ASSERT_TRUE(frei.listen(QHostAddress::LocalHost, 0));
    const quint16 port = frei.serverPort();
    frei.close();
    alarm.settings().Host = QStringLiteral("127.0.0.1:%1").arg(port);
    ASSERT_TRUE(alarm.sendAlarmMail());
    ASSERT_TRUE(ende());
    ASSERT_EQ(textLines().size(), 1);
    EXPECT_TRUE(textLines().at(0).startsWith("13.12.2026 02:30:00 - Fehler: ")) << textLines().at(0).toStdString();
}

// A server that takes the connection and never greets: the check has returned long before the time-out
// ends the attempt as an error.
TEST_F(MailEndToEnd, SilentServerTimesOutWhileTheCheckReturnedAtOnce)
{
    // Listens but never accepts or sends a greeting. The 1 s response time-out ends the attempt
    // soon after.
    QTcpServer stumm;
    ASSERT_TRUE(stumm.listen(QHostAddress::LocalHost, 0));
    SmtpOptions o = alarm.sender().options();
    o.responseTimeoutMs = 1000;
    alarm.sender().setOptions(o);
    alarm.settings().Host = QStringLiteral("127.0.0.1:%1").arg(stumm.serverPort());
    alarm.check();
    // Under the manual clock, stummTime() equals the current time. Busy with no log line yet shows
    // that check() returned without waiting on the network.
    EXPECT_EQ(alarm.stummTime(), Now());
    EXPECT_TRUE(alarm.sender().busy());
    EXPECT_TRUE(textLines().isEmpty());
    ASSERT_TRUE(ende());
    ASSERT_EQ(textLines().size(), 1) << textLines().join('\n').toStdString();
    EXPECT_TRUE(textLines().at(0).contains(" - Fehler: ")) << textLines().at(0).toStdString();
}

// At exit a hanging attempt is aborted: the destructor does not wait for the time-outs.
TEST_F(MailEndToEnd, ExitAbortsAHangingAttempt)
{
    QTcpServer stumm;
    ASSERT_TRUE(stumm.listen(QHostAddress::LocalHost, 0));
    // A separate alarm, so it can be destroyed in the middle of an attempt while the fixture's
    // alarm stays intact. Its 60 s time-outs would break the 5 s bound if the destructor waited on
    // any of them.
    auto eigener = std::make_unique<EmailAlarm>(dos);
    SmtpOptions o;
    o.connectTimeoutMs = 60000;
    o.responseTimeoutMs = 60000;
    o.totalTimeoutMs = 60000;
    eigener->sender().setOptions(o);
    // Copies all fixture settings, then redirects only the host to the silent listener.
    eigener->settings() = alarm.settings();
    eigener->settings().Host = QStringLiteral("127.0.0.1:%1").arg(stumm.serverPort());
    ASSERT_TRUE(eigener->sendAlarmMail());
    // The connection stands (the kernel took it), the greeting never comes.
    ASSERT_TRUE(QTest::qWaitFor([&] { return stumm.hasPendingConnections(); }, 5000));
    QElapsedTimer t;
    t.start();
    // Destroys the alarm while its connection is still waiting for the greeting.
    eigener.reset();
    EXPECT_LT(t.elapsed(), 5000);
}

} // namespace

// The e-mail alarm's check, message and settings, with a manual clock, a recording transport and an
// in-memory keychain.

#include "MailTestSupport.h"

#include "core/StringIniFile.h"
#include "core/EngineInterfaces.h"
#include "localisation/Sprache.h"
#include "outputs/EmailAlarm.h"
#include "platform/Clock.h"
#include "platform/FormatSettings.h"
#include "platform/Formatting.h"
#include "platform/SettingsFile.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class FixedDose : public IDoseValues
{
public:
    float valueSet[2] = {0.0f, 0.0f};
    // Any index other than 0 or 1 gives 0, for example GetDosisValue(2).
    float GetDosisValue(int aKanal) const override { return aKanal == 0 || aKanal == 1 ? valueSet[aKanal] : 0.0f; }
};

// Body and header of a built message.
struct Zerlegt
{
    QByteArray header;
    QStringList body;
};
// Splits the message at the first blank line; the header excludes that CR LF pair. The body is
// decoded from quoted-printable and split into lines at CR LF. The final CR LF would leave an
// empty last entry, so that entry is dropped.
Zerlegt parseMail(const QByteArray& content)
{
    const qsizetype trenn = content.indexOf("\r\n\r\n");
    Zerlegt z;
    z.header = content.left(trenn);
    z.body = decodeQuotedPrintableText(content.mid(trenn + 4)).split(QStringLiteral("\r\n"));
    if (!z.body.isEmpty() && z.body.last().isEmpty())
        z.body.removeLast();
    return z;
}

// The order of the members matters: the format, the clock and its scope, the dose document, the
// server state and the keychain state all exist before alarm is built from them, and alarm is
// destroyed first.
class MailAlarm : public ::testing::Test
{
protected:
    void SetUp() override
    {
        alarm.setDoseValues(&doseData);
        // The store shares keychain with the fixture, so tests can read its entries and switch its
        // availability.
        alarm.setPasswordStore(std::make_unique<FakePasswordStore>(keychain));
        EmailSettings& s = alarm.settings();
        s.Host = QStringLiteral("127.0.0.1");
        s.Absender = QStringLiteral("pegrix@example.org");
        // Two comma-separated recipients plus one Cc, which MessageHeaderBodyAndRecipients expects
        // as three recipients.
        s.Empfaenger = QStringLiteral("chef@example.org, nacht@example.org");
        s.Cc = QStringLiteral("buero@example.org");
    }
    // Waits until the sender has handed every mail to the transport.
    bool leer() { return QTest::qWaitFor([&] { return !alarm.sender().busy(); }, 5000); }

    ScopedFormatSettings format{RegionalFormat::german()};
    // The clock only moves through advanceMs, so every time in the logs and mails is the fixed
    // start time plus the steps taken.
    ManualClock clock{EncodeDateTime(2026, 12, 13, 2, 0, 0, 0)};
    ScopedClock scoped{clock};
    TStringIniFile dos;
    FixedDose doseData;
    std::shared_ptr<FakeTransport::State> server = std::make_shared<FakeTransport::State>();
    std::shared_ptr<FakePasswordStore::State> keychain = std::make_shared<FakePasswordStore::State>();
    // The transport shares server, through which tests hold, refuse, fail and count mails.
    EmailAlarm alarm{dos, std::make_unique<FakeTransport>(server)};
};

struct Case
{
    const char* name;
    int valueSource;
    int channelIndex;
    // The text goes into the dose document as written, with the German decimal comma, for example
    // "84,9".
    const char* leq5; // "Leq5Min" of the channel's section
    float doseA, doseC;
    int levelValue;
    bool aktiv;
    std::vector<int64_t> mailsNachMs; // refreshes (ms after the first) that send
    const char* label;
};

class MailTabelle : public MailAlarm, public ::testing::WithParamInterface<Case>
{};

// Twelve minutes of refreshes every 100 ms, Karenz 10.
TEST_P(MailTabelle, SendsAtMostOncePerHoldOff)
{
    const Case& f = GetParam();
    dos.WriteString(f.channelIndex == 0 ? "Kanal 0" : "Kanal 1", "Leq5Min", f.leq5);
    doseData.valueSet[0] = f.doseA;
    doseData.valueSet[1] = f.doseC;
    EmailSettings& s = alarm.settings();
    s.Quelle = f.valueSource;
    alarm.setKanal(f.channelIndex);
    s.Pegel = f.levelValue;
    s.Karenz = 10;
    s.Aktiv = f.aktiv;

    const int64_t start = DateTimeToLinearMs(Now());
    std::vector<int64_t> sentCount;
    TDateTime stumm = alarm.stummTime();
    // The bounds 0 and 12 * 60000 are both included, which gives 7201 refreshes.
    for (int64_t ms = 0; ms <= 12 * 60000; ms += 100) {
        alarm.check();
        if (alarm.stummTime() != stumm) {
            stumm = alarm.stummTime();
            sentCount.push_back(ms);
        }
        // The value text is checked on every refresh, including the inactive case.
        EXPECT_EQ(alarm.valueText(), f.label) << ms;
        clock.advanceMs(100);
    }
    EXPECT_EQ(sentCount, f.mailsNachMs);
    ASSERT_TRUE(leer());
    // The server's count must match the stummTime changes, so each change handed over exactly one
    // mail.
    EXPECT_EQ(server->count(), f.mailsNachMs.size());
    (void)start;
}

// "EqualToThreshold" sends nothing, so the level must exceed Pegel, not reach it. Quelle 0 takes
// the dose: on channel 1, doseC of 120 exceeds 100 and sends; on channel 0, doseA of 40 does not.
INSTANTIATE_TEST_SUITE_P(
    Check, MailTabelle,
    ::testing::Values(Case{"Leq5min90", 1, 0, "90", 0, 0, 85, true, {0, 600100}, "90,0 dB"},
                      Case{"Leq5minEqualToThreshold", 1, 0, "85", 0, 0, 85, true, {}, "85,0 dB"},
                      Case{"Leq5minBelow", 1, 0, "84,9", 0, 0, 85, true, {}, "84,9 dB"},
                      Case{"NotActive", 1, 0, "90", 0, 0, 85, false, {}, "90,0 dB"},
                      Case{"Leq5minOfChannelC", 1, 1, "90", 0, 0, 85, true, {0, 600100}, "90,0 dB"},
                      Case{"DosisOfChannelC", 0, 1, "0", 40, 120, 100, true, {0, 600100}, "120,0 %"},
                      Case{"DosisOfChannelABelow", 0, 0, "0", 40, 120, 100, true, {}, "40,0 %"}),
    [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

// While inactive, check still updates the value text but leaves stummTime at 0, and the test
// button sends anyway.
TEST_F(MailAlarm, NotActiveStillShowsAndTheTestButtonSends)
{
    dos.WriteString("Kanal 0", "Leq5Min", "90");
    alarm.settings().Quelle = 1;
    alarm.settings().Pegel = 85;
    alarm.check();
    EXPECT_EQ(alarm.valueText(), "90,0 dB");
    EXPECT_EQ(alarm.stummTime(), 0.0);
    ASSERT_TRUE(alarm.sendAlarmMail());
    ASSERT_TRUE(leer());
    EXPECT_EQ(server->count(), 1u);
}

TEST_F(MailAlarm, MessageHeaderBodyAndRecipients)
{
    dos.WriteString("Kanal 0", "Leq5Min", "90");
    alarm.settings().Quelle = 1;
    alarm.settings().Verantwortlicher = QStringLiteral("Jürgen Maier");
    alarm.settings().Telefon = QStringLiteral("+49 171 555");
    alarm.settings().User = QStringLiteral("pegrix");
    alarm.setPassword(QStringLiteral("geheim"));
    alarm.check();
    ASSERT_TRUE(alarm.sendAlarmMail());
    ASSERT_TRUE(leer());
    ASSERT_EQ(server->count(), 1u);
    const SmtpMail mail = server->mail(0);
    EXPECT_EQ(mail.from, "pegrix@example.org");
    // To comes before Cc; the addresses are split at the commas and trimmed.
    EXPECT_EQ(mail.recipients, QStringList({"chef@example.org", "nacht@example.org", "buero@example.org"}));
    EXPECT_EQ(mail.user, "pegrix");
    EXPECT_EQ(mail.password, "geheim");
    const Zerlegt z = parseMail(mail.content);
    EXPECT_TRUE(z.header.contains("\r\nTo: chef@example.org, nacht@example.org\r\n"));
    EXPECT_TRUE(z.header.contains("\r\nCc: buero@example.org\r\n"));
    EXPECT_TRUE(z.header.contains("\r\nFrom: pegrix@example.org\r\n"));
    // The umlaut in the subject requires the UTF-8 base64 encoded-word form.
    EXPECT_TRUE(z.header.contains("\r\nSubject: =?UTF-8?B?" +
                                  QStringLiteral("Pegrix 2023 - Pegelüberschreitung").toUtf8().toBase64() +
                                  "?=\r\n"));
    EXPECT_TRUE(z.header.contains("Content-Type: text/plain; charset=UTF-8"));
    // The value uses the German format of the fixture: a decimal comma and one decimal place.
    const QStringList erwartet{
        "Sehr geehrte Damen und Herren,",
        "Das Mess-System hat um 13.12.2026 02:00:00 eine Pegelüberschreitung festgestellt.",
        "Der Pegel [Leq 5min] ist: 90,0 dB",
        "Der Verantwortliche ist \"Jürgen Maier\" und seine Telefonnummer ist \"+49 171 555\".",
        "Mit freundlichen Grüßen",
        "Pegrix 2023",
    };
    EXPECT_EQ(z.body, erwartet);
    // The password is nowhere in the message.
    EXPECT_FALSE(mail.content.contains("geheim"));
}

TEST_F(MailAlarm, EmptyNameAndPhoneGiveEmptyQuotes)
{
    // The fourth body line is the one naming the person responsible. With neither name nor phone
    // set, both quotes stay empty.
    EXPECT_EQ(alarm.body(Now()).at(3), "Der Verantwortliche ist \"\" und seine Telefonnummer ist \"\".");
}

TEST_F(MailAlarm, NoUserNameSendsNoPassword)
{
    // With no User set, the password is not passed on even though one is stored.
    alarm.setPassword(QStringLiteral("geheim"));
    ASSERT_TRUE(alarm.sendAlarmMail());
    ASSERT_TRUE(leer());
    ASSERT_EQ(server->count(), 1u);
    EXPECT_TRUE(server->mail(0).password.isEmpty());
}

// CR LF in an address would add SMTP commands or header lines: the mail is refused, nothing goes out.
TEST_F(MailAlarm, ControlCharactersInAddressesAreRefused)
{
    QSignalSpy log(&alarm, &EmailAlarm::report);
    QSignalSpy errorMessage(&alarm, &EmailAlarm::errorMessage);
    // Each case pairs a settings field, as a pointer to member, with a value that carries CR LF, a
    // lone LF or DEL (0x7f).
    const std::pair<QString EmailSettings::*, QString> cases[] = {
        {&EmailSettings::Empfaenger, "chef@example.org\r\nRCPT TO:<boese@example.org>"},
        {&EmailSettings::Cc, "buero@example.org\nBcc: boese@example.org"},
        {&EmailSettings::Absender, "pegrix@example.org\r\nSubject: falsch"},
        {&EmailSettings::Empfaenger, QString("chef@example.org") + QChar(0x7f)},
    };
    for (const auto& [feld, currentValue] : cases) {
        // Saving and restoring the settings means each case changes exactly one field.
        const EmailSettings vorher = alarm.settings();
        alarm.settings().*feld = currentValue;
        EXPECT_FALSE(alarm.sendAlarmMail()) << currentValue.toStdString();
        alarm.settings() = vorher;
    }
    // Each refusal gives one log line and one error message: four cases, four of each.
    ASSERT_EQ(log.count(), 4);
    EXPECT_EQ(errorMessage.count(), 4);
    for (const auto& l : log)
        EXPECT_TRUE(l.at(0).toString().contains("Steuerzeichen")) << l.at(0).toString().toStdString();
    ASSERT_TRUE(leer());
    EXPECT_EQ(server->count(), 0u);
}

TEST_F(MailAlarm, NoRecipientOrBadHostIsRefused)
{
    QSignalSpy log(&alarm, &EmailAlarm::report);
    // " , " splits into empty entries only, so there is no recipient at all.
    alarm.settings().Empfaenger = " , ";
    alarm.settings().Cc.clear();
    EXPECT_FALSE(alarm.sendAlarmMail());
    alarm.settings().Empfaenger = "chef@example.org";
    // 99999 lies past the largest TCP port, 65535; the log line names the host text as typed.
    alarm.settings().Host = "mail.example.org:99999";
    EXPECT_FALSE(alarm.sendAlarmMail());
    ASSERT_EQ(log.count(), 2);
    EXPECT_TRUE(log.at(0).at(0).toString().endsWith("Kein Empfänger angegeben"));
    EXPECT_TRUE(log.at(1).at(0).toString().contains("mail.example.org:99999"));
    ASSERT_TRUE(leer());
    EXPECT_EQ(server->count(), 0u);
}

// The check hands over and returns while the server is still busy; what comes back lands in the log.
TEST_F(MailAlarm, CheckNeverWaitsForTheServer)
{
    QSignalSpy log(&alarm, &EmailAlarm::report);
    // hold makes the transport block mid-attempt; refuse makes it reject that one recipient.
    server->hold = true;
    server->refuse = {"nacht@example.org"};
    dos.WriteString("Kanal 0", "Leq5Min", "90");
    alarm.settings().Quelle = 1;
    alarm.settings().Pegel = 85;
    alarm.settings().Aktiv = true;
    alarm.check();
    // holding turns true once the attempt has reached the transport, so the check has already
    // returned.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server->holding.load(); }, 5000));
    EXPECT_TRUE(alarm.sender().busy());
    // Further refreshes run on while the attempt hangs.
    for (int i = 0; i < 10; ++i)
        alarm.check();
    server->hold = false;
    // Three lines follow the release: connected, the rejected recipient, then the sent line.
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.count() >= 3; }, 5000));
    EXPECT_EQ(log.at(0).at(0).toString(), "13.12.2026 02:00:00 - Connected");
    EXPECT_EQ(log.at(1).at(0).toString(),
              "13.12.2026 02:00:00 - FailedRecipient: 550 5.1.1 <nacht@example.org>: Recipient address rejected");
    // The sent line lists the To recipients as configured, including the one the server rejected.
    EXPECT_EQ(log.at(2).at(0).toString(), "13.12.2026 02:00:00 - versendet an: chef@example.org, nacht@example.org");
}

// The log's dates, the mail's time and the value shown follow the regional format, the one rule every
// number on screen follows (the spin boxes read and write through NumberLocale() of the same format),
// whatever language the window speaks.
TEST_F(MailAlarm, DatesAndValuesFollowTheRegionalFormatLikeTheSpinBoxes)
{
    struct FormatCase
    {
        const char* name;
        RegionalFormat format;
        QChar language;
        const char* date;
        const char* value;
        const char* spin;
    };
    // The language letter changes neither the date order nor the decimal separator; only the
    // regional format does.
    const FormatCase cases[] = {
        {"german in German", RegionalFormat::german(), 'D', "13.12.2026", "90,0 dB", "60,00"},
        {"german in English", RegionalFormat::german(), 'E', "13.12.2026", "90,0 dB", "60,00"},
        {"british in German", RegionalFormat::english(), 'D', "13/12/2026", "90.0 dB", "60.00"},
        {"american in German", RegionalFormat::fromLocale(QLocale(QStringLiteral("en_US"))), 'D', "12/13/2026",
         "90.0 dB", "60.00"},
    };
    for (const FormatCase& k : cases) {
        // The format is restored at the end of each pass.
        ScopedFormatSettings regional(k.format);
        Sprache().SetSprache(k.language);
        // The count before the pass picks out this pass's own mail.
        const size_t vorher = server->count();
        // A new spy each pass records only this pass's log lines.
        QSignalSpy log(&alarm, &EmailAlarm::report);
        dos.WriteString("Kanal 0", "Leq5Min", "90");
        alarm.settings().Quelle = 1;
        alarm.check();
        EXPECT_EQ(alarm.valueText(), k.value) << k.name;
        ASSERT_TRUE(alarm.sendAlarmMail()) << k.name;
        ASSERT_TRUE(leer()) << k.name;
        ASSERT_TRUE(QTest::qWaitFor([&] { return !log.isEmpty(); }, 5000)) << k.name;
        const QString prefix = QString::fromLatin1(k.date) + QStringLiteral(" 02:00:00 - ");
        for (const auto& line : log)
            EXPECT_TRUE(line.at(0).toString().startsWith(prefix)) << k.name << ": " << line.at(0).toString().toStdString();
        ASSERT_EQ(server->count(), vorher + 1) << k.name;
        // left(20) keeps a date of 10 characters, a space, the 8-character time and the space
        // after it, which the body's sentence also contains.
        EXPECT_TRUE(parseMail(server->mail(vorher).content).body.join('\n').contains(prefix.left(20))) << k.name;
        EXPECT_EQ(NumberLocale().toString(60.0, 'f', 2), k.spin) << k.name;
    }
    // The language is global, so German is restored for the tests that follow.
    Sprache().SetSprache('D');
}

TEST_F(MailAlarm, FailureIsLoggedAndReportedNotShownAsSent)
{
    QSignalSpy log(&alarm, &EmailAlarm::report);
    QSignalSpy errorMessage(&alarm, &EmailAlarm::errorMessage);
    // sendAlarmMail still returns true because the handover worked; the failure arrives later
    // through errorMessage and the log. With no failure kind, the server's own text is shown.
    server->result = SmtpResult{false, QStringLiteral("Login denied"), false};
    ASSERT_TRUE(alarm.sendAlarmMail());
    ASSERT_TRUE(QTest::qWaitFor([&] { return errorMessage.count() == 1; }, 5000));
    EXPECT_EQ(errorMessage.at(0).at(0).toString(), "Alarm-E-Mail nicht versendet: Login denied");
    for (const auto& l : log)
        EXPECT_FALSE(l.at(0).toString().contains("versendet an")) << l.at(0).toString().toStdString();
    EXPECT_EQ(log.last().at(0).toString(), "13.12.2026 02:00:00 - Fehler: Login denied");
}

TEST_F(MailAlarm, AFailureOfAKnownKindIsSaidInTheChosenLanguage)
{
    QSignalSpy log(&alarm, &EmailAlarm::report);
    QSignalSpy errorMessage(&alarm, &EmailAlarm::errorMessage);
    // A known failure kind replaces the server's text, in the message and in the log.
    server->result = SmtpResult{false, QStringLiteral("Login denied"), false, SmtpFailure::LoginRefused};
    ASSERT_TRUE(alarm.sendAlarmMail());
    ASSERT_TRUE(QTest::qWaitFor([&] { return errorMessage.count() == 1; }, 5000));
    EXPECT_EQ(errorMessage.at(0).at(0).toString(),
              "Alarm-E-Mail nicht versendet: Anmeldung am Mail-Server abgelehnt: Benutzername und Passwort prüfen");
    EXPECT_FALSE(log.last().at(0).toString().contains("denied"));
}

TEST(MailFailureText, EveryKindHasItsTextInBothLanguagesAndOtherKeepsLibcurlsText)
{
    // Every kind in this list must have a non-empty text per language that differs between the
    // languages, differs from the libcurl text, and differs from the other kinds' texts.
    const SmtpFailure kinds[] = {SmtpFailure::HostNotFound, SmtpFailure::NoConnection, SmtpFailure::TimedOut,
                                 SmtpFailure::LoginRefused, SmtpFailure::Encryption, SmtpFailure::ConnectionLost};
    QStringList german, english;
    for (const SmtpFailure k : kinds) {
        Sprache().SetSprache('D');
        german << EmailAlarm::failureText(k, "curl says");
        Sprache().SetSprache('E');
        english << EmailAlarm::failureText(k, "curl says");
    }
    Sprache().SetSprache('D');
    for (int i = 0; i < german.size(); ++i) {
        EXPECT_FALSE(german[i].isEmpty());
        EXPECT_NE(german[i], english[i]);
        EXPECT_NE(german[i], "curl says");
    }
    // removeDuplicates returns how many entries it removed; 0 means the six German texts are all
    // distinct.
    EXPECT_EQ(german.removeDuplicates(), 0);
    EXPECT_EQ(EmailAlarm::failureText(SmtpFailure::Other, "curl says"), "curl says");
}

TEST_F(MailAlarm, NoStartTlsIsExplained)
{
    QSignalSpy errorMessage(&alarm, &EmailAlarm::errorMessage);
    // With the third field set, the message is text 2872 instead of the server's text.
    server->result = SmtpResult{false, QStringLiteral("STARTTLS not supported."), true};
    ASSERT_TRUE(alarm.sendAlarmMail());
    ASSERT_TRUE(QTest::qWaitFor([&] { return errorMessage.count() == 1; }, 5000));
    EXPECT_EQ(errorMessage.at(0).at(0).toString(), "Alarm-E-Mail nicht versendet: " + GetText(2872));
}

// More mails than the sender keeps waiting are refused with a message instead of piling up.
TEST_F(MailAlarm, BusySenderRefusesBeyondItsQueue)
{
    server->hold = true;
    ASSERT_TRUE(alarm.sendAlarmMail());
    ASSERT_TRUE(QTest::qWaitFor([&] { return server->holding.load(); }, 5000));
    // One attempt is running and MaxWaiting more are accepted into the queue; the next one is
    // refused, and once the hold ends all 1 + MaxWaiting mails reach the server.
    for (int i = 0; i < MailSender::MaxWaiting; ++i)
        EXPECT_TRUE(alarm.sendAlarmMail());
    EXPECT_FALSE(alarm.sendAlarmMail());
    server->hold = false;
    ASSERT_TRUE(leer());
    EXPECT_EQ(server->count(), size_t(1 + MailSender::MaxWaiting));
}

// At exit a hanging attempt is aborted and the worker joined.
TEST_F(MailAlarm, StopAbortsTheRunningAttempt)
{
    server->hold = true;
    ASSERT_TRUE(alarm.sendAlarmMail());
    ASSERT_TRUE(QTest::qWaitFor([&] { return server->holding.load(); }, 5000));
    // stop aborts the held attempt. Afterwards the sender is idle and refuses new mails.
    alarm.stop();
    EXPECT_TRUE(server->aborted.load());
    EXPECT_FALSE(alarm.sender().busy());
    EXPECT_FALSE(alarm.sendAlarmMail());
}

// --- settings and password --------------------------------------------------------------------------

class MailSettings : public MailAlarm
{
protected:
    // Reads the raw file so the tests can check that no password text was ever written; gives an
    // empty string if the file cannot be opened.
    QString iniFileText()
    {
        QFile f(dir.filePath("Pegrix 2023.ini"));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    // dir comes before ini, so its path exists when ini is built.
    QTemporaryDir dir;
    SettingsFile ini{dir.filePath("Pegrix 2023.ini")};
};

TEST_F(MailSettings, SectionRoundTripWithoutPassword)
{
    EmailSettings& s = alarm.settings();
    s.Aktiv = true;
    s.User = "pegrix";
    s.Telefon = "0171";
    s.Verantwortlicher = "Frau Weiß";
    s.Quelle = 2;
    s.Kanal = 1;
    s.Pegel = 95;
    s.Karenz = 15;
    alarm.setPassword("geheim");
    alarm.saveSettings(ini);
    ASSERT_TRUE(ini.UpdateFile());
    // The keychain write is asynchronous; the entry's key is built from the host and the user.
    ASSERT_TRUE(QTest::qWaitFor([&] { return keychain->writes == 1; }, 5000));
    EXPECT_EQ(keychain->entries.value(EmailAlarm::keychainKey("127.0.0.1", "pegrix")), "geheim");
    EXPECT_FALSE(iniFileText().contains("geheim"));
    EXPECT_FALSE(ini.ValueExists("E-Mail", "Passwort"));

    EmailAlarm zweite{dos, std::make_unique<FakeTransport>(server)};
    zweite.setPasswordStore(std::make_unique<FakePasswordStore>(keychain));
    // The password reaches the second alarm later, through passwordLoaded, not during
    // loadSettings.
    QSignalSpy geladen(&zweite, &EmailAlarm::passwordLoaded);
    SettingsFile neu{dir.filePath("Pegrix 2023.ini")};
    zweite.loadSettings(neu);
    const EmailSettings& l = zweite.settings();
    EXPECT_TRUE(l.Aktiv);
    EXPECT_EQ(l.Host, "127.0.0.1");
    EXPECT_EQ(l.Absender, "pegrix@example.org");
    EXPECT_EQ(l.Empfaenger, "chef@example.org, nacht@example.org");
    EXPECT_EQ(l.Cc, "buero@example.org");
    EXPECT_EQ(l.Verantwortlicher, "Frau Weiß");
    EXPECT_EQ(l.Telefon, "0171");
    EXPECT_EQ(l.Quelle, 2);
    EXPECT_EQ(l.Kanal, 1);
    // Kanal 1 is shown as "KANAL 1".
    EXPECT_EQ(zweite.kanalText(), "KANAL 1");
    EXPECT_EQ(l.Pegel, 95);
    EXPECT_EQ(l.Karenz, 15);
    ASSERT_TRUE(QTest::qWaitFor([&] { return geladen.count() == 1; }, 5000));
    EXPECT_EQ(zweite.password(), "geheim");
}

TEST_F(MailSettings, MissingKeysGiveDefaults)
{
    alarm.loadSettings(ini);
    const EmailSettings& l = alarm.settings();
    EXPECT_FALSE(l.Aktiv);
    EXPECT_TRUE(l.Host.isEmpty());
    EXPECT_TRUE(l.Empfaenger.isEmpty());
    EXPECT_EQ(l.Quelle, 0);
    EXPECT_EQ(l.Kanal, 0);
    EXPECT_EQ(l.Pegel, 0);
    EXPECT_EQ(l.Karenz, 0);
}

// An old clear-text "Passwort" moves into the keychain, then leaves the file.
TEST_F(MailSettings, OldPasswordKeyMovesToTheKeychain)
{
    ini.WriteString("E-Mail", "Host", "mail.example.org:587");
    ini.WriteString("E-Mail", "User", "pegrix");
    ini.WriteString("E-Mail", "Passwort", "altgeheim");
    ASSERT_TRUE(ini.UpdateFile());
    alarm.loadSettings(ini);
    EXPECT_EQ(alarm.password(), "altgeheim");
    // The old key leaves the file asynchronously, after the keychain has taken the password.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !ini.ValueExists("E-Mail", "Passwort"); }, 5000));
    EXPECT_EQ(keychain->entries.value(EmailAlarm::keychainKey("mail.example.org:587", "pegrix")), "altgeheim");
    EXPECT_FALSE(iniFileText().contains("altgeheim"));
    EXPECT_TRUE(iniFileText().contains("User=pegrix"));
}

// Without a keychain: the password works for this run, the user is told, nothing goes to the file; an old
// key stays where it was until a keychain can take it.
TEST_F(MailSettings, NoKeychainKeepsThePasswordForThisRunOnly)
{
    keychain->available = false;
    QSignalSpy errorMessage(&alarm, &EmailAlarm::errorMessage);
    alarm.settings().User = "pegrix";
    alarm.setPassword("geheim");
    alarm.saveSettings(ini);
    ASSERT_TRUE(ini.UpdateFile());
    ASSERT_TRUE(QTest::qWaitFor([&] { return errorMessage.count() == 1; }, 5000));
    // The error message carries the store's reason, set into text 2875.
    EXPECT_EQ(errorMessage.at(0).at(0).toString(), Format(GetText(2875), {"no secret service"}));
    EXPECT_TRUE(errorMessage.at(0).at(0).toString().contains("nur für diesen Programmlauf"));
    EXPECT_TRUE(alarm.keychainFehlt());
    EXPECT_EQ(alarm.password(), "geheim");
    EXPECT_FALSE(iniFileText().contains("geheim"));
    ASSERT_TRUE(alarm.sendAlarmMail());
    ASSERT_TRUE(leer());
    EXPECT_EQ(server->mail(0).password, "geheim");

    SettingsFile alt{dir.filePath("alt.ini")};
    alt.WriteString("E-Mail", "User", "pegrix");
    alt.WriteString("E-Mail", "Passwort", "altgeheim");
    EmailAlarm zweite{dos, std::make_unique<FakeTransport>(server)};
    zweite.setPasswordStore(std::make_unique<FakePasswordStore>(keychain));
    QSignalSpy errors2(&zweite, &EmailAlarm::errorMessage);
    zweite.loadSettings(alt);
    ASSERT_TRUE(QTest::qWaitFor([&] { return errors2.count() == 1; }, 5000));
    EXPECT_EQ(zweite.password(), "altgeheim");
    zweite.saveSettings(alt);
    // With no keychain, saveSettings leaves the old clear-text key in the file rather than losing
    // the password.
    EXPECT_EQ(alt.ReadString("E-Mail", "Passwort", ""), "altgeheim");
}

} // namespace

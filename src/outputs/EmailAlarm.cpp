/*
 * Implements the e-mail alarm. check() reads the watched value (a dose from the IDoseValues, or a
 * Leq from the dose document) and formats it; when the value lies above the clamped threshold and
 * the hold-off has passed, sendAlarmMail() checks the addresses and host, builds the mail and
 * submits it to the MailSender, whose signals connectToServer() turns into log lines and error
 * messages. loadSettings() either moves an old clear-text password into the PasswordStore or reads
 * it from there; saveSettings() writes or removes it when it changed or the account key changed.
 * The store answers through callbacks that check the current host and user before touching the
 * password state.
 */
#include "outputs/EmailAlarm.h"

#include "core/StringIniFile.h"
#include "core/EngineInterfaces.h"
#include "localisation/Sprache.h"
#include "platform/Clock.h"
#include "platform/CustomIniFile.h"
#include "platform/Formatting.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

const QString EmailAlarm::Section = QStringLiteral("E-Mail");
const QString EmailAlarm::Betreff = QStringLiteral("Pegrix 2023 - Pegelüberschreitung");

namespace {

const QString kPasswort = QStringLiteral("Passwort");
// The keychain's service name of the program's mail password.
const QString kKeychainService = QStringLiteral("Pegrix 2023 E-Mail");

// Indexed by Quelle - 1, so only sources 1..3 use it; check() keeps the index in range.
const char* const kLeqKeys[] = {"Leq5Min", "Leq10Min", "Leq30Min"};

QString timeText(TDateTime t)
{
    // Shared by the log lines and the mail body: the locale's short date followed by the time.
    return FormatDateTime(FormatSettings().ShortDateFormat + QStringLiteral(" hh:nn:ss"), t);
}

QByteArray rfc5322Date(TDateTime t)
{
    // Local wall-clock time with the system's offset.
    return DateTimeToQDateTime(t).toString(Qt::RFC2822Date).toLatin1();
}

} // namespace

// Keys that are missing give the defaults: false, an empty text or 0.
EmailSettings EmailSettings::load(const TCustomIniFile& ini)
{
    const QString& s = EmailAlarm::Section;
    EmailSettings e;
    e.Aktiv = ini.ReadBool(s, QStringLiteral("aktiv"), false);
    e.Host = ini.ReadString(s, QStringLiteral("Host"), QString());
    e.User = ini.ReadString(s, QStringLiteral("User"), QString());
    e.Absender = ini.ReadString(s, QStringLiteral("Absender"), QString());
    // The key is spelled with the umlaut and must match the one save() writes.
    e.Empfaenger = ini.ReadString(s, QStringLiteral("Empfänger"), QString());
    e.Cc = ini.ReadString(s, QStringLiteral("CC"), QString());
    e.Verantwortlicher = ini.ReadString(s, QStringLiteral("Verantwortlicher"), QString());
    e.Telefon = ini.ReadString(s, QStringLiteral("Telefon"), QString());
    e.Quelle = ini.ReadInteger(s, QStringLiteral("Quelle"), 0);
    e.Kanal = ini.ReadInteger(s, QStringLiteral("Kanal"), 0);
    e.Pegel = ini.ReadInteger(s, QStringLiteral("Pegel"), 0);
    e.Karenz = ini.ReadInteger(s, QStringLiteral("Karenz"), 0);
    return e;
}

void EmailSettings::save(TCustomIniFile& ini) const
{
    const QString& s = EmailAlarm::Section;
    ini.WriteBool(s, QStringLiteral("aktiv"), Aktiv);
    ini.WriteString(s, QStringLiteral("Host"), Host);
    ini.WriteString(s, QStringLiteral("User"), User);
    ini.WriteString(s, QStringLiteral("Absender"), Absender);
    ini.WriteString(s, QStringLiteral("Empfänger"), Empfaenger);
    ini.WriteString(s, QStringLiteral("CC"), Cc);
    ini.WriteString(s, QStringLiteral("Verantwortlicher"), Verantwortlicher);
    ini.WriteString(s, QStringLiteral("Telefon"), Telefon);
    ini.WriteInteger(s, QStringLiteral("Quelle"), Quelle);
    ini.WriteInteger(s, QStringLiteral("Kanal"), Kanal);
    ini.WriteInteger(s, QStringLiteral("Pegel"), Pegel);
    ini.WriteInteger(s, QStringLiteral("Karenz"), Karenz);
}

QStringList EmailAlarm::sourceNames()
{
    return {QStringLiteral("Dosis"), QStringLiteral("Leq 5min"), QStringLiteral("Leq 10min"),
            QStringLiteral("Leq 30min")};
}

EmailAlarm::EmailAlarm(const TStringIniFile& dos, std::unique_ptr<SmtpTransport> transport, QObject* parent)
    : QObject(parent),
      m_dos(dos),
      m_store(std::make_unique<KeychainPasswordStore>(kKeychainService)),
      m_sender(std::make_unique<MailSender>(std::move(transport)))
{
    connectToServer();
}

void EmailAlarm::setTransport(std::unique_ptr<SmtpTransport> transport)
{
    // The old sender is stopped before it is replaced, so a mail it is still sending is aborted;
    // its connections end when it is destroyed.
    m_sender->stop();
    m_sender = std::make_unique<MailSender>(std::move(transport));
    connectToServer();
}

// The connections belong to the current sender, so each new sender needs this call again.
void EmailAlarm::connectToServer()
{
    connect(m_sender.get(), &MailSender::connected, this, [this] { log(QStringLiteral("Connected")); });
    connect(m_sender.get(), &MailSender::failedRecipient, this,
            [this](const QString& reply) { log(QStringLiteral("FailedRecipient: ") + reply); });
    connect(m_sender.get(), &MailSender::finished, this,
            [this](bool ok, const QString& error, const QString& recipients, bool noStartTls, int failure) {
                if (ok) {
                    log(QStringLiteral("versendet an: ") + recipients);
                    return;
                }
                // `failure` arrives as an int and is cast back. A missing STARTTLS gets its own
                // text whatever the failure kind.
                const QString text = noStartTls ? GetText(2872) : failureText(SmtpFailure(failure), error);
                log(GetText(2871) + text);
                emit errorMessage(GetText(2876) + text);
            });
}

QString EmailAlarm::failureText(SmtpFailure failure, const QString& error)
{
    // libcurl says it in English; the kinds it has a word for are said in the chosen language.
    switch (failure) {
    case SmtpFailure::HostNotFound:
        return GetText(2879);
    case SmtpFailure::NoConnection:
        return GetText(2880);
    case SmtpFailure::TimedOut:
        return GetText(2881);
    case SmtpFailure::LoginRefused:
        return GetText(2882);
    case SmtpFailure::Encryption:
        return GetText(2883);
    case SmtpFailure::ConnectionLost:
        return GetText(2884);
    case SmtpFailure::None:
    case SmtpFailure::Other:
        // These kinds have no text of their own, so libcurl's message is shown as it is.
        break;
    }
    return error;
}

EmailAlarm::~EmailAlarm()
{
    // The worker is stopped before the members are destroyed.
    m_sender->stop();
}

void EmailAlarm::setKanal(int index)
{
    m_settings.Kanal = index;
    m_kanalText = QStringLiteral("KANAL ") + QString::number(index);
}

void EmailAlarm::check()
{
    const int valueSource = m_settings.Quelle;
    float v = 0.0f;
    // Source 0 is the dose, 1..3 the Leq keys. Any other source leaves the value at 0.
    if (valueSource == 0)
        v = m_doseValues ? m_doseValues->GetDosisValue(m_settings.Kanal) : 0.0f;
    else if (valueSource >= 1 && valueSource <= 3)
        v = static_cast<float>(m_dos.ReadFloat(m_kanalText, QString::fromLatin1(kLeqKeys[valueSource - 1]), 0.0));
    // Only finite values are compared and shown.
    if (!std::isfinite(v))
        v = 0.0f;
    m_value = v;
    // One decimal, with "%" for the dose and "dB" for the Leq sources.
    m_valueText = FormatFloat(valueSource == 0 ? QStringLiteral("0.0 %") : QStringLiteral("0.0 dB"), v);

    // The threshold is clamped to 0..150 and must be strictly exceeded. Example: Pegel 200 becomes
    // 150, so a value of exactly 150.0 sends nothing.
    if (!m_settings.Aktiv || !(v > static_cast<float>(std::clamp(m_settings.Pegel, 0, 150))))
        return;
    const TDateTime now = Now();
    // Karenz is clamped to 1..60 minutes. Example: 0 gives 1 minute, which is 60000 ms; 90 gives
    // 60 minutes, which is 3600000 ms.
    const int64_t karenzMs = int64_t(std::clamp(m_settings.Karenz, 1, 60)) * 60000;
    // m_stummTime starts at 0.0, so the first exceedance sends. A time exactly at the end of the
    // hold-off is still silent.
    if (DateTimeToLinearMs(now) <= DateTimeToLinearMs(m_stummTime) + karenzMs)
        return;
    // The hold-off starts before sending: a failed attempt is not repeated before it has passed either.
    m_stummTime = now;
    sendAlarmMail();
}

QStringList EmailAlarm::body(TDateTime now) const
{
    const int valueSource = m_settings.Quelle;
    // A source outside 0..3 leaves the bracketed name empty.
    const QString sourceText = valueSource >= 0 && valueSource < 4 ? sourceNames().at(valueSource) : QString();
    return {
        QStringLiteral("Sehr geehrte Damen und Herren,"),
        QStringLiteral("Das Mess-System hat um ") + timeText(now) +
            QStringLiteral(" eine Pegelüberschreitung festgestellt."),
        QStringLiteral("Der Pegel [") + sourceText + QStringLiteral("] ist: ") + m_valueText,
        QStringLiteral("Der Verantwortliche ist \"") + m_settings.Verantwortlicher +
            QStringLiteral("\" und seine Telefonnummer ist \"") + m_settings.Telefon + QStringLiteral("\"."),
        QStringLiteral("Mit freundlichen Grüßen"),
        QStringLiteral("Pegrix 2023"),
    };
}

bool EmailAlarm::sendAlarmMail()
{
    // Each refusal takes the same path: a log line, the error message, and false.
    auto abgelehnt = [this](const QString& text) {
        log(GetText(2871) + text);
        emit errorMessage(GetText(2876) + text);
        return false;
    };
    const EmailSettings& s = m_settings;
    // Control characters in the sender, To or CC fields refuse the mail. Each such character is
    // shown as "?", and the check stops at the first field that has one.
    for (const QString* field : {&s.Absender, &s.Empfaenger, &s.Cc})
        if (hasControlCharacters(*field))
            return abgelehnt(Format(GetText(2873), {QString(*field).replace(QRegularExpression("\\p{Cc}"), "?")}));
    const QStringList to = splitAddresses(s.Empfaenger);
    const QStringList cc = splitAddresses(s.Cc);
    // A recipient in either To or CC is enough.
    if (to.isEmpty() && cc.isEmpty())
        return abgelehnt(GetText(2874));
    SmtpHost host;
    QString why;
    if (!parseSmtpHost(s.Host, host, &why))
        return abgelehnt(Format(GetText(2878), {s.Host, why}));

    const TDateTime now = Now();
    SmtpMail mail;
    mail.host = s.Host;
    mail.user = s.User;
    // A password goes out only with a user name.
    mail.password = s.User.isEmpty() ? QString() : m_password;
    mail.from = s.Absender.trimmed();
    // The envelope gets To and CC together; the headers keep them apart.
    mail.recipients = to + cc;
    mail.content = buildMailContent(mail.from, to, cc, Betreff, body(now), rfc5322Date(now));
    // When submit() refuses the mail it is not queued, and m_stummTime has already been set by
    // check().
    if (!m_sender->submit(std::move(mail), s.Empfaenger))
        return abgelehnt(GetText(2877));
    return true;
}

void EmailAlarm::log(const QString& text)
{
    emit report(timeText(Now()) + QStringLiteral(" - ") + text);
}

void EmailAlarm::keychainUnavailable(const QString& error)
{
    m_keychainFehlt = true;
    const QString text = Format(GetText(2875), {error});
    log(text);
    emit errorMessage(text);
}

QString EmailAlarm::keychainKey(const QString& host, const QString& user)
{
    // The user and host are trimmed and the host is lower-cased. Example: " user " and "Host "
    // give "user@host", so case in the host does not split one account into two.
    return user.trimmed() + QLatin1Char('@') + host.trimmed().toLower();
}

void EmailAlarm::setPasswordStore(std::unique_ptr<PasswordStore> store)
{
    m_store = std::move(store);
}

void EmailAlarm::setPassword(const QString& password)
{
    // Retyping the same text does not mark the password dirty, so saving does not rewrite the
    // keychain.
    if (password == m_password)
        return;
    m_password = password;
    m_passwordDirty = true;
}

void EmailAlarm::loadSettings(TCustomIniFile& ini)
{
    m_settings = EmailSettings::load(ini);
    setKanal(m_settings.Kanal);
    const QString key = keychainKey(m_settings.Host, m_settings.User);
    // A clear-text password is left in the file.
    const QString alt = ini.ReadString(Section, kPasswort, QString());
    if (!alt.isEmpty()) {
        // An old clear-text password: into the keychain, and out of the file once the keychain holds it.
        m_migrationPending = true;
        m_password = alt;
        m_passwordDirty = false;
        // Nothing counts as stored until the write answers.
        m_storedKey.clear();
        emit passwordLoaded(m_password);
        // The callback uses `ini` later, so the file object must still exist when the store
        // answers.
        TCustomIniFile* file = &ini;
        m_store->write(key, alt, [this, file, key](PasswordStore::Status status, const QString&, const QString& error) {
            // On failure the key stays in the file and the migration stays pending, so
            // saveSettings() keeps it too.
            if (status != PasswordStore::Status::Ok) {
                keychainUnavailable(error);
                return;
            }
            m_migrationPending = false;
            m_keychainFehlt = false;
            m_storedKey = key;
            file->DeleteKey(Section, kPasswort);
            QString fileError;
            if (!file->UpdateFile(&fileError))
                emit errorMessage(GetText(2802) + fileError);
            emit passwordStored();
        });
        return;
    }
    // A key that exists but is empty is dropped without being moved.
    if (ini.ValueExists(Section, kPasswort))
        ini.DeleteKey(Section, kPasswort);
    // Without a user there is no account to read a password for.
    if (m_settings.User.isEmpty())
        return;
    m_store->read(key, [this, key](PasswordStore::Status status, const QString& password, const QString& error) {
        // Host or user changed meanwhile: this answer belongs to another account.
        if (key != keychainKey(m_settings.Host, m_settings.User))
            return;
        switch (status) {
        case PasswordStore::Status::Ok:
            m_password = password;
            m_storedKey = key;
            m_passwordDirty = false;
            m_keychainFehlt = false;
            emit passwordLoaded(m_password);
            break;
        case PasswordStore::Status::NotFound:
            m_keychainFehlt = false;
            break;
        case PasswordStore::Status::NoKeychain:
            keychainUnavailable(error);
            break;
        case PasswordStore::Status::Failed:
            log(GetText(2871) + error);
            break;
        }
    });
}

void EmailAlarm::saveSettings(TCustomIniFile& ini)
{
    m_settings.save(ini);
    // While a move is pending, the file's key is kept so the password is not lost before the
    // keychain holds it.
    if (!m_migrationPending && ini.ValueExists(Section, kPasswort))
        ini.DeleteKey(Section, kPasswort);
    if (m_settings.User.isEmpty())
        return;
    const QString key = keychainKey(m_settings.Host, m_settings.User);
    // Nothing is written when the password is unchanged and either is already stored under this
    // key or is empty. Example: a new host with the same non-empty password gives a new key, so it
    // is written again.
    if (!m_passwordDirty && (key == m_storedKey || m_password.isEmpty()))
        return;
    auto done = [this, key](PasswordStore::Status status, const QString&, const QString& error) {
        switch (status) {
        case PasswordStore::Status::Ok:
        case PasswordStore::Status::NotFound:
            m_keychainFehlt = false;
            // The dirty flag is cleared only if the account is still the one that was saved.
            // m_storedKey takes the saved key either way.
            if (key == keychainKey(m_settings.Host, m_settings.User))
                m_passwordDirty = false;
            m_storedKey = key;
            emit passwordStored();
            break;
        case PasswordStore::Status::NoKeychain:
            keychainUnavailable(error);
            break;
        case PasswordStore::Status::Failed:
            log(GetText(2871) + error);
            emit errorMessage(GetText(2876) + error);
            break;
        }
    };
    // An empty password removes the entry; the NotFound answer counts as success in `done`.
    if (m_password.isEmpty())
        m_store->remove(key, done);
    else
        m_store->write(key, m_password, done);
}

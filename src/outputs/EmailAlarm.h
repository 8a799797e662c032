#pragma once
// The e-mail alarm without a window: watches one value (the dose of a channel, or its Leq over 5, 10 or 30
// minutes), and when it lies above the threshold sends an alarm mail at most once per hold-off period.
// The mail is built here and handed to a MailSender; the check never waits for the mail server.
//
// The password lives in memory and in the system keychain (keyed by host and user), never in the settings
// file: an old "Passwort" key found there is moved to the keychain and then removed. Where no keychain is
// reachable the password holds for this run only, and the user is told.
//
// Main thread only (the sender's worker reports back through queued signals).

#include "outputs/MailSender.h"
#include "platform/DateTime.h"
#include "platform/PasswordStore.h"
#include "platform/SmtpClient.h"

#include <QObject>
#include <QString>
#include <memory>

class IDoseValues;
class TCustomIniFile;
class TStringIniFile;

// Section "E-Mail" of the settings file (the password excepted).
struct EmailSettings
{
    bool Aktiv = false;
    QString Host, User, Absender, Empfaenger, Cc, Verantwortlicher, Telefon;
    int Quelle = 0; // 0 "Dosis", 1 "Leq 5min", 2 "Leq 10min", 3 "Leq 30min"
    int Kanal = 0;  // channel index (0 A, 1 C)
    int Pegel = 0;  // threshold (dB, or % for the dose)
    int Karenz = 0; // hold-off in minutes

    static EmailSettings load(const TCustomIniFile& ini);
    // Every key above; never a password.
    void save(TCustomIniFile& ini) const;
};

class EmailAlarm : public QObject
{
    Q_OBJECT
public:
    static const QString Section;  // "E-Mail"
    static const QString Betreff;  // the subject

    // What the log and the message say of a failed attempt: the numbered text of its kind in the current
    // language, libcurl's own text where it has no kind.
    static QString failureText(SmtpFailure failure, const QString& error);
    static QStringList sourceNames(); // the four source names of the combo box

    // `dos`: the dose document (not owned). `transport` null: libcurl's SMTP.
    explicit EmailAlarm(const TStringIniFile& dos, std::unique_ptr<SmtpTransport> transport = nullptr,
                        QObject* parent = nullptr);
    ~EmailAlarm() override;

    EmailSettings& settings() { return m_settings; }
    const EmailSettings& settings() const { return m_settings; }
    // The dose values of both channels (not owned; may be null: the dose then reads 0).
    void setDoseValues(const IDoseValues* valueSet) { m_doseValues = valueSet; }
    // FEmailKanalText: the dose document's section of the chosen channel.
    void setKanal(int index);
    const QString& kanalText() const { return m_kanalText; }

    // The check after each new set of values: value, its text, and the mail when due.
    void check();
    float value() const { return m_value; }
    // FormatFloat("0.0 %") for the dose, "0.0 dB" otherwise: what lblEmailPegel shows.
    const QString& valueText() const { return m_valueText; }
    TDateTime stummTime() const { return m_stummTime; }

    // Builds one mail and hands it to the sender. False (with the reason in the log) when it cannot go:
    // addresses with control characters, no recipient, an unusable host, the sender still busy.
    bool sendAlarmMail();
    // The six lines of the body at `now`.
    QStringList body(TDateTime now) const;

    // --- settings and password -----------------------------------------------------------------------
    // Reads the section; asks the keychain for the password of host and user, or moves an old "Passwort"
    // key there (the key goes once the keychain holds it).
    void loadSettings(TCustomIniFile& ini);
    // Writes the section; a changed password (or a new host or user) goes to the keychain.
    void saveSettings(TCustomIniFile& ini);
    // The password as typed; kept in memory and stored in the keychain with the settings.
    void setPassword(const QString& password);
    const QString& password() const { return m_password; }
    // Keychain key of host and user.
    static QString keychainKey(const QString& host, const QString& user);
    // Replaces the keychain (tests).
    void setPasswordStore(std::unique_ptr<PasswordStore> store);
    // No keychain answered: the password holds for this run only.
    bool keychainFehlt() const { return m_keychainFehlt; }

    MailSender& sender() { return *m_sender; }
    // Replaces the transport (tests); a mail being sent is aborted.
    void setTransport(std::unique_ptr<SmtpTransport> transport);
    // Aborts a running mail and ends the worker (at exit).
    void stop() { m_sender->stop(); }

signals:
    // A line for the log memo, already with its time.
    void report(const QString& line);
    // A failure for where the operator looks; never blocks.
    void errorMessage(const QString& text);
    // The keychain's password for the current host and user arrived.
    void passwordLoaded(const QString& password);
    // The keychain took the password (after a save or the move of an old key).
    void passwordStored();

private:
    void log(const QString& text);
    void connectToServer();
    void keychainUnavailable(const QString& error);

    const TStringIniFile& m_dos;
    const IDoseValues* m_doseValues = nullptr;
    EmailSettings m_settings;
    QString m_kanalText = QStringLiteral("KANAL 0");
    float m_value = 0.0f;
    QString m_valueText;
    TDateTime m_stummTime = 0.0;

    QString m_password;
    QString m_storedKey; // the key under which the keychain holds m_password ("" when it does not)
    bool m_passwordDirty = false;
    bool m_keychainFehlt = false;
    bool m_migrationPending = false; // an old "Passwort" key waits for the keychain to take it
    std::unique_ptr<PasswordStore> m_store;
    std::unique_ptr<MailSender> m_sender;
};

// The "E-Mail" tab of the interfaces window: its controls, settings, check and log.

#include "MailTestSupport.h"

#include "core/StringIniFile.h"
#include "core/EngineInterfaces.h"
#include "outputs/EmailAlarm.h"
#include "interfaces/frmInterfaces.h"
#include "platform/Clock.h"
#include "platform/FormatSettings.h"
#include "platform/SettingsFile.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Dose source with settable values for channels 0 and 1. Any other channel reads 0.
class FixedDose : public IDoseValues
{
public:
    float valueSet[2] = {0.0f, 0.0f};
    float GetDosisValue(int aKanal) const override { return aKanal == 0 || aKanal == 1 ? valueSet[aKanal] : 0.0f; }
};

// Tests seed the settings file, the dose document, the fake server or the keychain before
// create(), because the window reads them when it loads.
class EmailTab : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // The combo's channel names come from the info document's Filter keys. ControlsAsListed
        // overwrites channel 1 before creating the window.
        info.WriteString("Kanal 0", "Filter", "A");
        info.WriteString("Kanal 1", "Filter", "C");
    }
    // Created with a recording mail server and an in-memory keychain, then loaded as at start.
    std::unique_ptr<TfrmInterfaces> create()
    {
        auto w = std::make_unique<TfrmInterfaces>(limiter, dos, info);
        // The transport and password store are swapped in before Init, so loading and every send
        // use the fakes.
        w->Email().setTransport(std::make_unique<FakeTransport>(server));
        w->Email().setPasswordStore(std::make_unique<FakePasswordStore>(keychain));
        w->Init(*ini, &doseData);
        w->FormShow();
        return w;
    }
    // Raw text of the settings file on disk, or empty when it cannot be opened. Tests use it to
    // check what reached the disk.
    QString iniFileText()
    {
        QFile f(dir.filePath("Pegrix 2023.ini"));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    // English format: numbers use a dot, and log dates read day/month/year.
    ScopedFormatSettings scoped{RegionalFormat::english()};
    ManualClock clock{EncodeDateTime(2026, 12, 13, 2, 0, 0, 0)};
    ScopedClock scopedClock{clock};
    QTemporaryDir dir;
    std::unique_ptr<SettingsFile> ini = std::make_unique<SettingsFile>(dir.filePath("Pegrix 2023.ini"));
    TStringIniFile mom, dos, info;
    FixedDose doseData;
    LimiterCycle limiter{mom, dos};
    // Shared states let a test seed and inspect the fake server and keychain after the window owns
    // the fakes.
    std::shared_ptr<FakeTransport::State> server = std::make_shared<FakeTransport::State>();
    std::shared_ptr<FakePasswordStore::State> keychain = std::make_shared<FakePasswordStore::State>();
};

TEST_F(EmailTab, ControlsAsListed)
{
    // Overrides C before the window is built, so the combo shows the new name Z.
    info.WriteString("Kanal 1", "Filter", "Z");
    auto w = create();
    QWidget* tab = w->tabEmail;
    for (const char* name : {"cmbEmailQuelle", "cmbEmailKanal", "lblEmailPegel", "spinEmailPegel", "spinEmailKarenz",
                             "cbEmailAktiv", "Button1", "edtEmailEmpfaenger", "edtEmailCc", "edtEmailVerantwortlicher",
                             "edtEmailTelefon", "edtEmailHost", "edtEmailUser", "edtemailPasswort", "edtEmailAbsender",
                             "memEmailProtokoll"})
        EXPECT_NE(tab->findChild<QWidget*>(name), nullptr) << name;
    // The password edit masks its text.
    EXPECT_EQ(w->edtemailPasswort->echoMode(), QLineEdit::Password);
    EXPECT_EQ(w->Button1->text(), "Test-E-Mail versenden");
    EXPECT_EQ(w->cbEmailAktiv->text(), "aktiv");
    ASSERT_EQ(w->cmbEmailQuelle->count(), 4);
    EXPECT_EQ(w->cmbEmailQuelle->itemText(1), "Leq 5min");
    EXPECT_EQ(w->cmbEmailQuelle->itemText(3), "Leq 30min");
    // SetzeKanalnamen: the info document's channel names.
    ASSERT_EQ(w->cmbEmailKanal->count(), 2);
    EXPECT_EQ(w->cmbEmailKanal->itemText(0), "A");
    EXPECT_EQ(w->cmbEmailKanal->itemText(1), "Z");
    EXPECT_EQ(w->spinEmailPegel->minimum(), 0);
    EXPECT_EQ(w->spinEmailPegel->maximum(), 150);
    EXPECT_EQ(w->spinEmailKarenz->minimum(), 1);
    EXPECT_EQ(w->spinEmailKarenz->maximum(), 60);
}

TEST_F(EmailTab, SettingsLoadIntoTheControlsAndSaveBack)
{
    ini->WriteBool("E-Mail", "aktiv", true);
    ini->WriteString("E-Mail", "Host", "mail.example.org:587");
    ini->WriteString("E-Mail", "User", "pegrix");
    ini->WriteString("E-Mail", "Empfänger", "chef@example.org");
    ini->WriteString("E-Mail", "Telefon", "0171");
    ini->WriteInteger("E-Mail", "Quelle", 2);
    ini->WriteInteger("E-Mail", "Kanal", 1);
    ini->WriteInteger("E-Mail", "Pegel", 88);
    ini->WriteInteger("E-Mail", "Karenz", 0);
    // The keychain key is made from host and user, so the stored password belongs to this account.
    keychain->entries.insert(EmailAlarm::keychainKey("mail.example.org:587", "pegrix"), "geheim");
    auto w = create();
    EXPECT_TRUE(w->cbEmailAktiv->isChecked());
    EXPECT_EQ(w->edtEmailHost->text(), "mail.example.org:587");
    EXPECT_EQ(w->edtEmailEmpfaenger->text(), "chef@example.org");
    EXPECT_EQ(w->edtEmailTelefon->text(), "0171");
    EXPECT_EQ(w->cmbEmailQuelle->currentIndex(), 2);
    EXPECT_EQ(w->cmbEmailKanal->currentIndex(), 1);
    EXPECT_EQ(w->Email().kanalText(), "KANAL 1");
    EXPECT_EQ(w->spinEmailPegel->value(), 88);
    // A Karenz of 0 shows as the minimum 1.
    EXPECT_EQ(w->spinEmailKarenz->value(), 1);
    // The password arrives from the store asynchronously, so the test waits up to 5 s for it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->edtemailPasswort->text() == "geheim"; }, 5000));

    w->edtEmailCc->setText("buero@example.org");
    w->spinEmailPegel->setValue(91);
    // The typed key is appended to the loaded password, giving geheimX.
    QTest::keyClicks(w->edtemailPasswort, "X");
    // FormClose writes the store once. The file gets the Cc address, Pegel 91 and Karenz 1, and
    // never the password or its key.
    ASSERT_TRUE(w->FormClose());
    ASSERT_TRUE(QTest::qWaitFor([&] { return keychain->writes == 1; }, 5000));
    EXPECT_EQ(keychain->entries.value(EmailAlarm::keychainKey("mail.example.org:587", "pegrix")), "geheimX");
    const QString text = iniFileText();
    EXPECT_TRUE(text.contains("CC=buero@example.org"));
    EXPECT_TRUE(text.contains("Pegel=91"));
    EXPECT_TRUE(text.contains("Karenz=1"));
    EXPECT_FALSE(text.contains("Passwort"));
    EXPECT_FALSE(text.contains("geheim"));
}

TEST_F(EmailTab, RefreshShowsTheValueOfTheChosenSource)
{
    dos.WriteString("Kanal 1", "Leq10Min", "91.04");
    doseData.valueSet[1] = 57.25f;
    auto w = create();
    // Source 2 reads Leq10Min of the chosen channel from the dose document. 91.04 shows with one
    // decimal as 91.0 dB.
    w->cmbEmailQuelle->setCurrentIndex(2);
    w->cmbEmailKanal->setCurrentIndex(1);
    w->RefreshAnzeige();
    EXPECT_EQ(w->lblEmailPegel->text(), "91.0 dB");
    // "Dosis": the main window's dose of the chosen channel.
    w->cmbEmailQuelle->setCurrentIndex(0);
    w->RefreshAnzeige();
    // The dose source reads through the IDoseValues pointer given to Init: 57.25 shows as 57.3
    // with a percent sign.
    EXPECT_EQ(w->lblEmailPegel->text(), "57.3 %");
}

TEST_F(EmailTab, AlarmAndTestButtonLogWhatHappened)
{
    // Source 1 on channel 0 reads Leq5Min 90, which is above Pegel 85.
    dos.WriteString("Kanal 0", "Leq5Min", "90");
    ini->WriteString("E-Mail", "Host", "127.0.0.1");
    ini->WriteString("E-Mail", "Empfänger", "chef@example.org");
    ini->WriteInteger("E-Mail", "Quelle", 1);
    ini->WriteInteger("E-Mail", "Pegel", 85);
    ini->WriteInteger("E-Mail", "Karenz", 10);
    auto w = create();
    // Not ticked: shown, not sent.
    w->RefreshAnzeige();
    EXPECT_EQ(w->lblEmailPegel->text(), "90.0 dB");
    w->cbEmailAktiv->setChecked(true);
    // Two refreshes after ticking send one mail, as server count 1 shows.
    w->RefreshAnzeige();
    w->RefreshAnzeige();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->memEmailProtokoll->toPlainText().contains("versendet an"); }, 5000));
    EXPECT_EQ(server->count(), 1u);
    // The test button sends a second mail. The wait also covers the sender going idle and all four
    // log lines arriving.
    w->Button1->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return server->count() == 2 && !w->Email().sender().busy(); }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->memEmailProtokoll->blockCount() >= 4; }, 5000));
    EXPECT_EQ(w->memEmailProtokoll->toPlainText(), "13/12/2026 02:00:00 - Connected\n"
                                                   "13/12/2026 02:00:00 - versendet an: chef@example.org\n"
                                                   "13/12/2026 02:00:00 - Connected\n"
                                                   "13/12/2026 02:00:00 - versendet an: chef@example.org");
}

// A failure is shown where the operator looks, without a dialog that would wait for a click.
TEST_F(EmailTab, FailureGoesToTheStatusAndTheOwner)
{
    ini->WriteString("E-Mail", "Host", "127.0.0.1");
    ini->WriteString("E-Mail", "Empfänger", "chef@example.org");
    // Every send on the fake server fails with this text.
    server->result = SmtpResult{false, QStringLiteral("Connection refused"), false};
    auto w = create();
    QStringList gemeldet;
    w->OnError = [&](const QString& t) { gemeldet << t; };
    w->Button1->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !gemeldet.isEmpty(); }, 5000));
    // The failure text goes to OnError and lblStatus and ends the log, with no dialog waiting for
    // a click.
    EXPECT_EQ(gemeldet.at(0), "Alarm-E-Mail nicht versendet: Connection refused");
    EXPECT_EQ(w->lblStatus->text(), gemeldet.at(0));
    EXPECT_TRUE(w->memEmailProtokoll->toPlainText().endsWith("Fehler: Connection refused"));
}

// Migration from the old clear-text key, through the window's load and save.
TEST_F(EmailTab, OldPasswordLeavesTheSettingsFile)
{
    ini->WriteString("E-Mail", "Host", "mail.example.org");
    ini->WriteString("E-Mail", "User", "pegrix");
    ini->WriteString("E-Mail", "Passwort", "altgeheim");
    // UpdateFile puts the clear-text key on disk before the window loads.
    ASSERT_TRUE(ini->UpdateFile());
    auto w = create();
    EXPECT_EQ(w->edtemailPasswort->text(), "altgeheim");
    // Loading moves the password into the store and rewrites the file without it. This happens
    // asynchronously, so the test waits for it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !iniFileText().contains("altgeheim"); }, 5000));
    ASSERT_TRUE(w->FormClose());
    EXPECT_FALSE(iniFileText().contains("Passwort"));
    EXPECT_EQ(keychain->entries.value(EmailAlarm::keychainKey("mail.example.org", "pegrix")), "altgeheim");
    // The memo never shows it either.
    EXPECT_FALSE(w->memEmailProtokoll->toPlainText().contains("altgeheim"));
}

TEST_F(EmailTab, NoKeychainTellsTheUser)
{
    // With no store available, the window reports that the password lasts only for this run.
    keychain->available = false;
    ini->WriteString("E-Mail", "User", "pegrix");
    auto w = create();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w->lblStatus->text().isEmpty(); }, 5000));
    EXPECT_TRUE(w->lblStatus->text().contains("nur für diesen Programmlauf"));
    EXPECT_TRUE(w->memEmailProtokoll->toPlainText().contains("nur für diesen Programmlauf"));
    // The typed password stays in memory. The loop checks every file under the temporary folder to
    // confirm none holds it.
    QTest::keyClicks(w->edtemailPasswort, "geheim");
    ASSERT_TRUE(w->FormClose());
    EXPECT_EQ(w->Email().password(), "geheim");
    QDirIterator it(dir.path(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_FALSE(f.readAll().contains("geheim")) << f.fileName().toStdString();
    }
}

// Destroying the window (FormDestroy) aborts a mail that hangs.
TEST_F(EmailTab, DestroyStopsTheSender)
{
    ini->WriteString("E-Mail", "Host", "127.0.0.1");
    ini->WriteString("E-Mail", "Empfänger", "chef@example.org");
    // The fake server holds the send open until it is aborted.
    server->hold = true;
    auto w = create();
    w->Button1->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return server->holding.load(); }, 5000));
    // Resetting the pointer destroys the window, which must abort the held send before the
    // destructor returns.
    w.reset();
    EXPECT_TRUE(server->aborted.load());
    EXPECT_FALSE(server->holding.load());
}

} // namespace

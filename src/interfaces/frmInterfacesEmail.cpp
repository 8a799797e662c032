// The "E-Mail" tab of the interfaces window: its controls feed the e-mail alarm (EmailAlarm), which
// checks after each new set of values and sends on its own worker; the log memo shows what happened.

#include "outputs/EmailAlarm.h"
#include "interfaces/frmInterfaces.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Builds the "E-Mail" tab and keeps its controls in step with the e-mail alarm FEmail points to.
// Until bindEmail switches FEmail to the cycle's alarm, the window owns one made from the dose
// document. The control handlers look up FEmail on every call, so the connections made once in
// buildEmailTab follow the switch, while connectEmail's links from the alarm are cut and made
// again. Loading goes from the file to the alarm, then to the controls and back; saving is left to
// the alarm. checkEmailAlarm checks only the window's own alarm but refreshes the value label
// either way.
template <typename T>
T* withName(T* w, const char* name)
{
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

QLineEdit* feld(QWidget* parent, const char* name)
{
    return withName(new QLineEdit(parent), name);
}

} // namespace

// Must run before bindEmail or any loading, since it creates the alarm FEmail first points to and
// connects it through connectEmail.
QWidget* TfrmInterfaces::buildEmailTab()
{
    auto* tab = new QWidget;
    tab->setObjectName(QStringLiteral("tabEmail"));
    // The window's own until it is bound to a cycle, whose e-mail alarm it then shows and edits.
    m_ownEmail = std::make_unique<EmailAlarm>(FIniDos);
    FEmail = m_ownEmail.get();

    // "Auslösewerte "
    auto* gbAusloesen = new QGroupBox(QStringLiteral("Auslösewerte "), tab);
    cmbEmailQuelle = withName(new QComboBox(gbAusloesen), "cmbEmailQuelle");
    cmbEmailQuelle->addItems(EmailAlarm::sourceNames());
    cmbEmailKanal = withName(new QComboBox(gbAusloesen), "cmbEmailKanal");
    lblEmailPegel = withName(new QLabel(gbAusloesen), "lblEmailPegel");
    lblEmailPegel->setMinimumWidth(90);
    QFont largeFont = lblEmailPegel->font();
    largeFont.setBold(true);
    lblEmailPegel->setFont(largeFont);
    spinEmailPegel = withName(new QSpinBox(gbAusloesen), "spinEmailPegel");
    spinEmailPegel->setRange(0, 150);
    spinEmailKarenz = withName(new QSpinBox(gbAusloesen), "spinEmailKarenz");
    // Karenz runs from 1 to 60 minutes and the level from 0 to 150; loadEmailSettings relies on
    // these ranges to correct stored values.
    spinEmailKarenz->setRange(1, 60);
    cbEmailAktiv = withName(new QCheckBox(QStringLiteral("aktiv"), gbAusloesen), "cbEmailAktiv");
    Button1 = withName(new QPushButton(QStringLiteral("Test-E-Mail versenden"), gbAusloesen), "Button1");
    auto* fa = new QGridLayout(gbAusloesen);
    fa->addWidget(new QLabel(QStringLiteral("Messgröße"), gbAusloesen), 0, 0);
    fa->addWidget(cmbEmailQuelle, 0, 1);
    fa->addWidget(new QLabel(QStringLiteral("Kanal"), gbAusloesen), 1, 0);
    fa->addWidget(cmbEmailKanal, 1, 1);
    fa->addWidget(lblEmailPegel, 1, 2);
    fa->addWidget(new QLabel(QStringLiteral("Wert"), gbAusloesen), 2, 0);
    fa->addWidget(spinEmailPegel, 2, 1);
    fa->addWidget(new QLabel(QStringLiteral("Karenzzeit [min]"), gbAusloesen), 3, 0);
    fa->addWidget(spinEmailKarenz, 3, 1);
    fa->addWidget(cbEmailAktiv, 4, 1);
    fa->addWidget(Button1, 5, 0, 1, 3);

    // "E-Mail"
    auto* gbMail = new QGroupBox(QStringLiteral("E-Mail"), tab);
    edtEmailEmpfaenger = feld(gbMail, "edtEmailEmpfaenger");
    edtEmailCc = feld(gbMail, "edtEmailCc");
    edtEmailVerantwortlicher = feld(gbMail, "edtEmailVerantwortlicher");
    edtEmailTelefon = feld(gbMail, "edtEmailTelefon");
    auto* fm = new QFormLayout(gbMail);
    fm->addRow(QStringLiteral("Empfänger"), edtEmailEmpfaenger);
    fm->addRow(QStringLiteral("CC"), edtEmailCc);
    fm->addRow(QStringLiteral("Verantwortlicher"), edtEmailVerantwortlicher);
    fm->addRow(QStringLiteral("Telefon"), edtEmailTelefon);

    // "Server"
    auto* gbServer = new QGroupBox(QStringLiteral("Server"), tab);
    edtEmailHost = feld(gbServer, "edtEmailHost");
    edtEmailUser = feld(gbServer, "edtEmailUser");
    edtemailPasswort = feld(gbServer, "edtemailPasswort");
    edtemailPasswort->setEchoMode(QLineEdit::Password);
    edtEmailAbsender = feld(gbServer, "edtEmailAbsender");
    auto* fs = new QFormLayout(gbServer);
    fs->addRow(QStringLiteral("Host"), edtEmailHost);
    fs->addRow(QStringLiteral("User-Name"), edtEmailUser);
    fs->addRow(QStringLiteral("Passwort"), edtemailPasswort);
    fs->addRow(QStringLiteral("Absender"), edtEmailAbsender);
    // One label column for both groups: their edits start at the same x. Wide enough for the longer
    // label of either language ("Verantwortlicher", "Person in charge").
    {
        int width = 0;
        QList<QWidget*> labels;
        for (QFormLayout* form : {fm, fs})
            for (int r = 0; r < form->rowCount(); ++r)
                if (QLayoutItem* item = form->itemAt(r, QFormLayout::LabelRole); item && item->widget())
                    labels << item->widget();
        for (QWidget* l : labels)
            width = std::max(width, l->sizeHint().width());
        // The widest label gets an eighth added as a margin: a widest label of 120 pixels sets
        // every label to at least 135.
        width += width / 8;
        for (QWidget* l : labels)
            l->setMinimumWidth(width);
    }

    // "Protokoll"
    auto* gbProtokoll = new QGroupBox(QStringLiteral("Protokoll"), tab);
    memEmailProtokoll = withName(new QPlainTextEdit(gbProtokoll), "memEmailProtokoll");
    memEmailProtokoll->setReadOnly(true);
    // The log keeps its last 1000 lines; older ones are dropped as new reports arrive.
    memEmailProtokoll->setMaximumBlockCount(1000);
    (new QVBoxLayout(gbProtokoll))->addWidget(memEmailProtokoll);

    auto* links = new QVBoxLayout;
    links->addWidget(gbAusloesen);
    links->addWidget(gbMail);
    links->addWidget(gbServer);
    links->addStretch(1);
    auto* layout = new QHBoxLayout(tab);
    layout->addLayout(links, 2);
    layout->addWidget(gbProtokoll, 3);

    // Every edit goes straight into the alarm's settings, which the check reads.
    connect(cmbEmailQuelle, &QComboBox::currentIndexChanged, this, [this](int i) { FEmail->settings().Quelle = i; });
    connect(cmbEmailKanal, &QComboBox::currentIndexChanged, this, [this](int i) { FEmail->setKanal(i); });
    connect(spinEmailPegel, &QSpinBox::valueChanged, this, [this](int v) { FEmail->settings().Pegel = v; });
    connect(spinEmailKarenz, &QSpinBox::valueChanged, this, [this](int v) { FEmail->settings().Karenz = v; });
    connect(cbEmailAktiv, &QCheckBox::toggled, this, [this](bool on) { FEmail->settings().Aktiv = on; });
    // Each text edit is paired with the settings field it writes; the password is left out and
    // goes through setPassword below.
    const std::pair<QLineEdit*, QString EmailSettings::*> texte[] = {
        {edtEmailEmpfaenger, &EmailSettings::Empfaenger},
        {edtEmailCc, &EmailSettings::Cc},
        {edtEmailVerantwortlicher, &EmailSettings::Verantwortlicher},
        {edtEmailTelefon, &EmailSettings::Telefon},
        {edtEmailHost, &EmailSettings::Host},
        {edtEmailUser, &EmailSettings::User},
        {edtEmailAbsender, &EmailSettings::Absender},
    };
    for (const auto& [edit, member] : texte)
        connect(edit, &QLineEdit::textChanged, this,
                [this, member](const QString& t) { FEmail->settings().*member = t; });
    // textEdited fires only on typing, not on setText, so a password filled in through
    // passwordLoaded is not handed back to setPassword.
    connect(edtemailPasswort, &QLineEdit::textEdited, this, [this](const QString& t) { FEmail->setPassword(t); });
    connect(Button1, &QPushButton::clicked, this, &TfrmInterfaces::Button1Click);

    connectEmail();
    return tab;
}

void TfrmInterfaces::connectEmail()
{
    // These three links are what bindEmail cuts and connectEmail makes again when the alarm
    // changes; report lines go straight into the log memo.
    connect(FEmail, &EmailAlarm::report, memEmailProtokoll, &QPlainTextEdit::appendPlainText);
    connect(FEmail, &EmailAlarm::errorMessage, this, &TfrmInterfaces::errorMessage);
    connect(FEmail, &EmailAlarm::passwordLoaded, this, [this](const QString& p) {
        // Blocked so putting the loaded password into the field emits no signal from the edit.
        const QSignalBlocker block(edtemailPasswort);
        edtemailPasswort->setText(p);
    });
}

void TfrmInterfaces::bindEmail(EmailAlarm& alarm)
{
    // Binding the alarm already shown does nothing, so its links are never made twice.
    if (FEmail == &alarm)
        return;
    // The old alarm's links to the window and the memo are cut before switching, so its reports
    // and errors stop arriving. Only after FEmail has moved is the window's own alarm destroyed.
    FEmail->disconnect(this);
    FEmail->disconnect(memEmailProtokoll);
    FEmail = &alarm;
    connectEmail();
    // From here m_ownEmail is empty, which stops checkEmailAlarm from checking in the window.
    m_ownEmail.reset();
}

void TfrmInterfaces::setEmailChannelNames(const QString& a, const QString& c)
{
    {
        // Blocked so clearing and refilling emit no index changes (first -1, then 0); the alarm
        // gets channel 0 once, explicitly, afterwards.
        const QSignalBlocker block(cmbEmailKanal);
        cmbEmailKanal->clear();
        cmbEmailKanal->addItems({a, c});
        cmbEmailKanal->setCurrentIndex(0);
    }
    FEmail->setKanal(0);
}

void TfrmInterfaces::loadEmailSettings()
{
    FEmail->loadSettings(*FIni);
    // A copy: setting the controls below must not overwrite the values still to be set.
    const EmailSettings s = FEmail->settings();
    cbEmailAktiv->setChecked(s.Aktiv);
    edtEmailHost->setText(s.Host);
    edtEmailUser->setText(s.User);
    edtEmailAbsender->setText(s.Absender);
    edtEmailEmpfaenger->setText(s.Empfaenger);
    edtEmailCc->setText(s.Cc);
    edtEmailVerantwortlicher->setText(s.Verantwortlicher);
    edtEmailTelefon->setText(s.Telefon);
    // A stored index beyond the list leaves the combo at -1, and the write-back below keeps -1 in
    // the alarm.
    cmbEmailQuelle->setCurrentIndex(s.Quelle >= 0 && s.Quelle < cmbEmailQuelle->count() ? s.Quelle : -1);
    cmbEmailKanal->setCurrentIndex(s.Kanal >= 0 && s.Kanal < cmbEmailKanal->count() ? s.Kanal : -1);
    spinEmailPegel->setValue(s.Pegel);
    spinEmailKarenz->setValue(s.Karenz);
    // What the controls hold is what counts (a Karenz of 0 shows and acts as the minimum 1).
    EmailSettings& e = FEmail->settings();
    e.Quelle = cmbEmailQuelle->currentIndex();
    FEmail->setKanal(cmbEmailKanal->currentIndex());
    e.Pegel = spinEmailPegel->value();
    e.Karenz = spinEmailKarenz->value();
}

void TfrmInterfaces::saveEmailSettings()
{
    // The controls have been writing into the alarm's settings all along, so nothing is read from
    // them here.
    FEmail->saveSettings(*FIni);
}

void TfrmInterfaces::checkEmailAlarm()
{
    // Bound to a cycle, the cycle checks after every step; the window's own alarm is checked here.
    if (m_ownEmail) {
        FEmail->setDoseValues(m_boundDoseValues);
        FEmail->check();
    }
    // Runs for either alarm; the label is set only when the value text changed.
    if (lblEmailPegel->text() != FEmail->valueText())
        lblEmailPegel->setText(FEmail->valueText());
}

void TfrmInterfaces::Button1Click()
{
    // Sends through whichever alarm FEmail points to: the window's own before binding, the cycle's
    // after.
    FEmail->sendAlarmMail();
}

// The "Web" group of the server window: switches the session's web dashboard on and off and keeps its
// port, listen address and access code (only its salted hash is stored) in section "Web".

#include "localisation/Sprache.h"
#include "network/Ports.h"
#include "session/MeasuringSession.h"
#include "shell/Captions.h"
#include "shell/frmServer.h"
#include "web/WebAccess.h"
#include "web/WebServer.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

void TfrmServer::bindWeb(MeasuringSession& session)
{
    // Runs only once, and only when the session has a web server. Otherwise m_session and all web
    // widgets stay null, and acceptWebSettings and showWebStatus return early.
    if (m_session || !session.webServer())
        return;
    m_session = &session;
    auto withName = [](auto* w, const char* name) {
        w->setObjectName(QLatin1String(name));
        return w;
    };
    grpWeb = withName(new QGroupBox(QStringLiteral("Web (Anzeige im Browser)")), "grpWeb");
    cbWebAktiv = withName(new QCheckBox(QStringLiteral("Aktiv")), "cbWebAktiv");
    edtWebPort = withName(new QLineEdit, "edtWebPort");
    edtWebAdresse = withName(new QLineEdit, "edtWebAdresse");
    edtWebZugang = withName(new QLineEdit, "edtWebZugang");
    // The typed code is masked. Only its hash is stored (see acceptWebSettings), and the field is
    // never filled from the settings.
    edtWebZugang->setEchoMode(QLineEdit::Password);
    btnWebUebernehmen = withName(new QPushButton(QStringLiteral("\u00dcbernehmen")), "btnWebUebernehmen");
    btnWebZugangLoeschen = withName(new QPushButton(QStringLiteral("Code entfernen")), "btnWebZugangLoeschen");
    lblWebStatus = withName(new QLabel, "lblWebStatus");
    lblWebStatus->setWordWrap(true);
    lblWebStatus->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* grid = new QGridLayout(grpWeb);
    grid->addWidget(cbWebAktiv, 0, 0);
    grid->addWidget(withName(new QLabel(QStringLiteral("Port")), "lblWebPort"), 1, 0);
    grid->addWidget(edtWebPort, 1, 1);
    grid->addWidget(withName(new QLabel(QStringLiteral("Adresse (leer: alle)")), "lblWebAdresse"), 2, 0);
    grid->addWidget(edtWebAdresse, 2, 1);
    grid->addWidget(withName(new QLabel(QStringLiteral("Zugangscode")), "lblWebZugang"), 3, 0);
    grid->addWidget(edtWebZugang, 3, 1);
    grid->addWidget(btnWebZugangLoeschen, 3, 2);
    grid->addWidget(btnWebUebernehmen, 4, 2);
    grid->addWidget(lblWebStatus, 4, 0, 1, 2);
    grid->setColumnStretch(1, 1);
    // The group goes at index 1 of the constructor's vertical layout, between the port grid and
    // the memo. The window is then made taller to give it room.
    if (auto* v = qobject_cast<QVBoxLayout*>(layout()))
        v->insertWidget(1, grpWeb);
    resize(width(), height() + 170);

    const WebSettings w = WebSettings::read(session.settings());
    m_loadingWebSettings = true;
    cbWebAktiv->setChecked(w.aktiv);
    edtWebPort->setText(QString::number(w.port));
    // The access code field is left empty on purpose: only a hash is stored, and a hash cannot be
    // shown as the code.
    edtWebAdresse->setText(w.hostAddress);
    m_loadingWebSettings = false;

    // Dashboard events share the server memo and the Protokoll switch with the value server's
    // events.
    connect(session.webServer(), &web::WebServer::Protokoll, this, &TfrmServer::DoProtokoll);
    // The session started the dashboard before this window existed: its start line is shown now.
    if (!session.webServer()->stateLine().isEmpty())
        DoProtokoll(session.webServer()->stateLine());
    // Ticking the box applies at once. Port and address changes wait for the Übernehmen button,
    // which also sends any typed code.
    connect(cbWebAktiv, &QCheckBox::toggled, this, [this] {
        if (!m_loadingWebSettings)
            acceptWebSettings();
    });
    connect(btnWebUebernehmen, &QPushButton::clicked, this, &TfrmServer::acceptWebSettings);
    connect(btnWebZugangLoeschen, &QPushButton::clicked, this, [this] {
        // The stored hash is cleared first. acceptWebSettings then re-reads the settings and, with
        // the field now empty, keeps the cleared code while taking the other fields from the
        // window.
        WebSettings w = WebSettings::read(m_session->settings());
        w.zugang.clear();
        w.write(m_session->settings());
        edtWebZugang->clear();
        acceptWebSettings();
    });
    // The new group's widgets only now exist, so the captions are applied again to translate them.
    applyServerCaptions(Sprache().FSprache());
    showWebStatus();
}

void TfrmServer::acceptWebSettings()
{
    if (!m_session)
        return;
    // A short code falls to guessing; it is neither stored nor half applied, the field keeps it to mend.
    if (!edtWebZugang->text().isEmpty() && edtWebZugang->text().toUcs4().size() < web::MinAccessCodeLength) {
        lblWebStatus->setText(GetText(1211));
        return;
    }
    // The stored settings are the starting point, so values the group does not edit, such as the
    // code hash, stay as they are.
    WebSettings w = WebSettings::read(m_session->settings());
    quint16 port = 0;
    QString error;
    w.aktiv = cbWebAktiv->isChecked();
    // Switching off always works; a port that is not one only stops switching on (or a restart).
    if (ParsePort(edtWebPort->text(), port, &error, PortZero::AnyFree))
        w.port = port;
    else if (w.aktiv) {
        lblWebStatus->setText(error);
        return;
    }
    w.hostAddress = edtWebAdresse->text().trimmed();
    // A new code replaces the stored one; the field never shows it again.
    if (!edtWebZugang->text().isEmpty()) {
        // Only the hash is kept; the plain code is removed from the field as soon as it is hashed.
        w.zugang = web::hashAccessCode(edtWebZugang->text());
        edtWebZugang->clear();
    }
    w.write(m_session->settings());
    // A failed file write is logged, but the settings are still applied from memory.
    if (!m_session->settings().UpdateFile(&error))
        DoProtokoll(error);
    // The session starts, restarts or stops the dashboard from the settings just written; the
    // status line is refreshed afterwards.
    m_session->applyWebSettings();
    showWebStatus();
}

void TfrmServer::showWebStatus()
{
    // lblWebStatus is null until bindWeb has built the group.
    if (!m_session || !lblWebStatus)
        return;
    const bool en = Sprache().IsEnglish();
    web::WebServer* server = m_session->webServer();
    const WebSettings w = WebSettings::read(m_session->settings());
    const QString code = w.zugang.isEmpty() ? (en ? QStringLiteral("no access code") : QStringLiteral("kein Zugangscode"))
                                            : (en ? QStringLiteral("access code set") : QStringLiteral("Zugangscode gesetzt"));
    // The placeholder shows dots only when a code is stored; the remove button is enabled just in
    // that case.
    edtWebZugang->setPlaceholderText(w.zugang.isEmpty() ? QString() : QStringLiteral("••••••"));
    btnWebZugangLoeschen->setEnabled(!w.zugang.isEmpty());
    QString text;
    if (server->isActive()) {
        const QString host = w.hostAddress.isEmpty() ? QStringLiteral("<%1>").arg(en ? QStringLiteral("this computer")
                                                                                 : QStringLiteral("dieser Rechner"))
                                                 : w.hostAddress;
        text = QStringLiteral("http://%1:%2/  (%3)").arg(host).arg(server->port()).arg(code);
    } else if (!m_session->webError().isEmpty())
        text = (en ? QStringLiteral("Not started: ") : QStringLiteral("Nicht gestartet: ")) + m_session->webError();
    else
        text = (en ? QStringLiteral("Off") : QStringLiteral("Aus")) + QStringLiteral("  (") + code + QLatin1Char(')');
    lblWebStatus->setText(text);
}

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
    if (FSession || !session.webServer())
        return;
    FSession = &session;
    auto benannt = [](auto* w, const char* name) {
        w->setObjectName(QLatin1String(name));
        return w;
    };
    grpWeb = benannt(new QGroupBox(QStringLiteral("Web (Anzeige im Browser)")), "grpWeb");
    cbWebAktiv = benannt(new QCheckBox(QStringLiteral("Aktiv")), "cbWebAktiv");
    edtWebPort = benannt(new QLineEdit, "edtWebPort");
    edtWebAdresse = benannt(new QLineEdit, "edtWebAdresse");
    edtWebZugang = benannt(new QLineEdit, "edtWebZugang");
    edtWebZugang->setEchoMode(QLineEdit::Password);
    btnWebUebernehmen = benannt(new QPushButton(QStringLiteral("\u00dcbernehmen")), "btnWebUebernehmen");
    btnWebZugangLoeschen = benannt(new QPushButton(QStringLiteral("Code entfernen")), "btnWebZugangLoeschen");
    lblWebStatus = benannt(new QLabel, "lblWebStatus");
    lblWebStatus->setWordWrap(true);
    lblWebStatus->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* grid = new QGridLayout(grpWeb);
    grid->addWidget(cbWebAktiv, 0, 0);
    grid->addWidget(benannt(new QLabel(QStringLiteral("Port")), "lblWebPort"), 1, 0);
    grid->addWidget(edtWebPort, 1, 1);
    grid->addWidget(benannt(new QLabel(QStringLiteral("Adresse (leer: alle)")), "lblWebAdresse"), 2, 0);
    grid->addWidget(edtWebAdresse, 2, 1);
    grid->addWidget(benannt(new QLabel(QStringLiteral("Zugangscode")), "lblWebZugang"), 3, 0);
    grid->addWidget(edtWebZugang, 3, 1);
    grid->addWidget(btnWebZugangLoeschen, 3, 2);
    grid->addWidget(btnWebUebernehmen, 4, 2);
    grid->addWidget(lblWebStatus, 4, 0, 1, 2);
    grid->setColumnStretch(1, 1);
    if (auto* v = qobject_cast<QVBoxLayout*>(layout()))
        v->insertWidget(1, grpWeb);
    resize(width(), height() + 170);

    const WebSettings w = WebSettings::read(session.settings());
    m_loadingWebSettings = true;
    cbWebAktiv->setChecked(w.aktiv);
    edtWebPort->setText(QString::number(w.port));
    edtWebAdresse->setText(w.adresse);
    m_loadingWebSettings = false;

    connect(session.webServer(), &web::WebServer::Protokoll, this, &TfrmServer::DoProtokoll);
    connect(cbWebAktiv, &QCheckBox::toggled, this, [this] {
        if (!m_loadingWebSettings)
            acceptWebSettings();
    });
    connect(btnWebUebernehmen, &QPushButton::clicked, this, &TfrmServer::acceptWebSettings);
    connect(btnWebZugangLoeschen, &QPushButton::clicked, this, [this] {
        WebSettings w = WebSettings::read(FSession->settings());
        w.zugang.clear();
        w.write(FSession->settings());
        edtWebZugang->clear();
        acceptWebSettings();
    });
    applyServerCaptions(Sprache().FSprache());
    showWebStatus();
}

void TfrmServer::acceptWebSettings()
{
    if (!FSession)
        return;
    WebSettings w = WebSettings::read(FSession->settings());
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
    w.adresse = edtWebAdresse->text().trimmed();
    // A new code replaces the stored one; the field never shows it again.
    if (!edtWebZugang->text().isEmpty()) {
        w.zugang = web::hashAccessCode(edtWebZugang->text());
        edtWebZugang->clear();
    }
    w.write(FSession->settings());
    if (!FSession->settings().UpdateFile(&error))
        DoProtokoll(error);
    FSession->applyWebSettings();
    showWebStatus();
}

void TfrmServer::showWebStatus()
{
    if (!FSession || !lblWebStatus)
        return;
    const bool en = Sprache().IsEnglish();
    web::WebServer* server = FSession->webServer();
    const WebSettings w = WebSettings::read(FSession->settings());
    const QString code = w.zugang.isEmpty() ? (en ? QStringLiteral("no access code") : QStringLiteral("kein Zugangscode"))
                                            : (en ? QStringLiteral("access code set") : QStringLiteral("Zugangscode gesetzt"));
    edtWebZugang->setPlaceholderText(w.zugang.isEmpty() ? QString() : QStringLiteral("••••••"));
    btnWebZugangLoeschen->setEnabled(!w.zugang.isEmpty());
    QString text;
    if (server->isActive()) {
        const QString host = w.adresse.isEmpty() ? QStringLiteral("<%1>").arg(en ? QStringLiteral("this computer")
                                                                                 : QStringLiteral("dieser Rechner"))
                                                 : w.adresse;
        text = QStringLiteral("http://%1:%2/  (%3)").arg(host).arg(server->port()).arg(code);
    } else if (!FSession->webError().isEmpty())
        text = (en ? QStringLiteral("Not started: ") : QStringLiteral("Nicht gestartet: ")) + FSession->webError();
    else
        text = (en ? QStringLiteral("Off") : QStringLiteral("Aus")) + QStringLiteral("  (") + code + QLatin1Char(')');
    lblWebStatus->setText(text);
}

#include "shell/ViewerTab.h"

#include "core/MwTag.h"
#include "core/ValueDocuments.h"
#include "localisation/Sprache.h"
#include "network/ViewerClients.h"
#include "network/WireText.h"
#include "platform/Clock.h"
#include "platform/CustomIniFile.h"
#include "platform/Formatting.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QVBoxLayout>

// --- TTwProgress ----------------------------------------------------------------------------------------

TTwProgress::TTwProgress(const TResyncStatus& status, QWidget* parent) : QWidget(parent), m_status(status)
{
    setObjectName(QStringLiteral("lblTwProgress"));
}

QRectF TTwProgress::Kreis(int k)
{
    const int i = k + 12; // 9..59
    const int c = i % 12;
    const int r = i / 12;
    const double left = 12 + 11 * c + (c > 5 ? 5 : 0);
    const double top = 11 * r;
    return QRectF(left, top, 7.7, 7.7);
}

QSize TTwProgress::sizeHint() const
{
    return QSize(160, 66);
}

void TTwProgress::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(0xFF008000));
    for (int k = TResyncStatus::Erster; k <= TResyncStatus::Letzter; ++k)
        if (m_status.Geholt(k))
            p.drawEllipse(Kreis(k));
}

// --- TViewerTab -----------------------------------------------------------------------------------------

TViewerTab::TViewerTab(const TValueDocuments& docs, TMwTag& werte, QWidget* parent)
    : QWidget(parent), FDok(docs), FWerte(werte)
{
    setObjectName(QStringLiteral("ViewerTab"));
    auto edit = [](const char* name, const char* text) {
        auto* e = new QLineEdit(QString::fromLatin1(text));
        e->setObjectName(QLatin1String(name));
        return e;
    };
    edtViewerHost = edit("edtViewerHost", "localhost");
    edtViewerPortMom = edit("edtViewerPortMom", "33655");
    edtViewerPortTag = edit("edtViewerPortTag", "33656");
    edtViewerName = edit("edtViewerName", "Viewer");
    cbConnected = new QCheckBox(QStringLiteral("Connected"));
    cbConnected->setObjectName(QStringLiteral("cbConnected"));
    lblViewerLastMomInput = new QLabel(QStringLiteral("-"));
    lblViewerLastMomInput->setObjectName(QStringLiteral("lblViewerLastMomInput"));
    lblTwProgress = new TTwProgress(FServerResnycHalbeStunden);
    memViewerLog = new QPlainTextEdit;
    memViewerLog->setObjectName(QStringLiteral("memViewerLog"));
    memViewerLog->setReadOnly(true);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Host"), edtViewerHost);
    form->addRow(QStringLiteral("Port Mom"), edtViewerPortMom);
    form->addRow(QStringLiteral("Port Tag"), edtViewerPortTag);
    form->addRow(QStringLiteral("Name"), edtViewerName);
    form->addRow(cbConnected, lblViewerLastMomInput);
    form->addRow(lblTwProgress);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(memViewerLog, 1);

    // Enter in any of the edits moves on to "Connected".
    for (QLineEdit* e : {edtViewerHost, edtViewerPortMom, edtViewerPortTag, edtViewerName})
        connect(e, &QLineEdit::returnPressed, cbConnected, [this]() { cbConnected->setFocus(); });
    connect(cbConnected, &QCheckBox::toggled, this, &TViewerTab::cbConnectedChange);

    FFrage = [this](const QString& text) {
        return QMessageBox::question(this, QString(), text, QMessageBox::Yes | QMessageBox::No) ==
               QMessageBox::Yes;
    };
}

TViewerTab::~TViewerTab()
{
    delete FMomSocketThread;
    delete FTwSocketThread;
}

quint16 TViewerTab::PortAusText(const QString& text, quint16 def)
{
    int value = 0;
    if (!TryStrToInt(text, value) || value < 1 || value > 65535)
        return def;
    return quint16(value);
}

void TViewerTab::LoadSettings(const TCustomIniFile& ini)
{
    const QString f = QStringLiteral("Form");
    edtViewerHost->setText(ini.ReadString(f, QStringLiteral("Host"), QStringLiteral("localhost")));
    edtViewerPortMom->setText(ini.ReadString(f, QStringLiteral("PortMom"), QStringLiteral("33655")));
    edtViewerPortTag->setText(ini.ReadString(f, QStringLiteral("PortTag"), QStringLiteral("33656")));
    edtViewerName->setText(ini.ReadString(f, QStringLiteral("Name"), QStringLiteral("Viewer")));
}

void TViewerTab::SaveSettings(TCustomIniFile& ini) const
{
    const QString f = QStringLiteral("Form");
    ini.WriteString(f, QStringLiteral("Host"), edtViewerHost->text());
    ini.WriteString(f, QStringLiteral("PortMom"), edtViewerPortMom->text());
    ini.WriteString(f, QStringLiteral("PortTag"), edtViewerPortTag->text());
    ini.WriteString(f, QStringLiteral("Name"), edtViewerName->text());
}

bool TViewerTab::IsConnected() const
{
    return cbConnected->isChecked();
}

void TViewerTab::DoLog(const QString& aText)
{
    memViewerLog->appendPlainText(aText);
    emit Geloggt(aText);
}

void TViewerTab::cbConnectedChange(bool checked)
{
    if (!checked) {
        trennen();
        return;
    }
    QString error;
    if (!verbinden(error)) {
        DoLog(GetText(1001) + error);
        DoLog(GetText(1002));
        cbConnected->setChecked(false); // disconnects what was connected
    }
}

bool TViewerTab::verbinden(QString& error)
{
    const QString host = edtViewerHost->text();
    FMomSocketThread = TMomSocketThread::Create(
        host, PortAusText(edtViewerPortMom->text(), DefaultPortMom), [this](const QString& m) { iniRead(m); },
        &error);
    if (!FMomSocketThread)
        return false;
    DoLog(GetText(1101));

    FTwSocketThread = TTwSocketThread::Create(
        host, PortAusText(edtViewerPortTag->text(), DefaultPortTag),
        [this](const QByteArray& d) { werteRead(d); }, [this](const QString& text) { DoLog(text); }, &error);
    if (!FTwSocketThread)
        return false;
    DoLog(GetText(1102));

    FServerResnycHalbeStunden.AlleLoeschen();
    lblTwProgress->update();
    window()->setWindowTitle(edtViewerName->text());

    if (FSettings) {
        SaveSettings(*FSettings);
        if (!FSettings->UpdateFile(&error))
            return false;
    }
    return true;
}

void TViewerTab::trennen()
{
    if (FTwSocketThread)
        FTwSocketThread->SetIsTerminated(true);
    // The handlers may be running right now (a disconnect from inside one): stop, free later.
    for (QObject* t : std::initializer_list<QObject*>{FMomSocketThread, FTwSocketThread})
        if (t)
            t->deleteLater();
    if (FMomSocketThread)
        FMomSocketThread->Terminate();
    if (FTwSocketThread)
        FTwSocketThread->Terminate();
    FMomSocketThread = nullptr;
    FTwSocketThread = nullptr;
    DoLog(GetText(1003));
}

void TViewerTab::iniRead(const QString& message)
{
    QString tag;
    QString text;
    ViewerNachrichtTeilen(message, tag, text);
    emit MomNachricht(tag, text);
    lblViewerLastMomInput->setText(ViewerZeitText(FDok));
}

void TViewerTab::werteRead(const QByteArray& daten)
{
    // Applied only with a matching checksum and a usable index of its own; otherwise the flag stays
    // clear and the half-hour is asked for again.
    int index = 0;
    if (!FWerte.applyHalbeStundeVersandBytes(daten, &index))
        return;
    FServerResnycHalbeStunden.Setzen(index, true);
    lblTwProgress->update();
    emit HalbeStundeEmpfangen(index);
}

void TViewerTab::ClientResyncTageswerte()
{
    if (!FTwSocketThread || !FTwSocketThread->GetClient() || FTwSocketThread->IsTerminated())
        return;
    int k = 0;
    if (!FServerResnycHalbeStunden.ErsterFehlender(k))
        return;
    QString error;
    if (FTwSocketThread->Anfordern(k, &error)) {
        lblTwProgress->update();
        return;
    }
    DoLog(GetText(1003) + error);
    ++FResyncTageswerteErrorCount;
    if (FResyncTageswerteErrorCount > 12)
        cbConnected->setChecked(false);
}

void TViewerTab::ResyncSekunde3()
{
    const TDateTime now = Now();
    int h = 0, m = 0, s = 0, ms = 0;
    DecodeTime(now, h, m, s, ms);
    if (s == 3) {
        FServerResnycHalbeStunden.Setzen(FWerte.TimeToHSIndex(now), false);
        lblTwProgress->update();
    }
}

bool TViewerTab::canClose()
{
    if (!cbConnected->isChecked())
        return true;
    if (!FFrage || !FFrage(GetText(1005)))
        return false;
    cbConnected->setChecked(false);
    QCoreApplication::processEvents();
    return true;
}

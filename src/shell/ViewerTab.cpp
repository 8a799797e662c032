/*
 * The viewer tab: edits for the measuring instance's host, ports and name, a Connected box that
 * starts or ends the ViewerConnection, a log, and a grid of dots for fetched half hours. The box
 * is the single switch: checking it calls connectToInstance; unchecking it, whether by the user,
 * by gaveUp, by a failed settings write or by canClose, calls disconnectFromInstance. Connection
 * signals flow back into the log, the last-data label and the progress widget, which paints from
 * the connection's ResyncStatus.
 */
#include "shell/ViewerTab.h"

#include "core/MwTag.h"
#include "core/ValueDocuments.h"
#include "localisation/Sprache.h"
#include "network/Ports.h"
#include "network/ViewerConnection.h"
#include "platform/CustomIniFile.h"
#include "shell/Dienste.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QVBoxLayout>

// --- DayFetchProgress ----------------------------------------------------------------------------------------

DayFetchProgress::DayFetchProgress(const ResyncStatus& status, QWidget* parent) : QWidget(parent), m_status(status)
{
    setObjectName(QStringLiteral("lblTwProgress"));
}

QRectF DayFetchProgress::Kreis(int k)
{
    // Worked: k 0 gives i 12, column 0, row 1, so left 12 and top 11; k 6 gives column 6 and left
    // 12+66+5=83, the extra 5 splitting each row into two halves of six.
    const int i = k + 12; // 9..59
    const int c = i % 12;
    const int r = i / 12;
    const double left = 12 + 11 * c + (c > 5 ? 5 : 0);
    const double top = 11 * r;
    return QRectF(left, top, 7.7, 7.7);
}

QSize DayFetchProgress::sizeHint() const
{
    return QSize(160, 66);
}

void DayFetchProgress::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(0xFF008000));
    // Only fetched half hours are drawn, so missing ones show as empty space; resyncChanged
    // triggers the repaint.
    for (int k = ResyncStatus::FirstHalfHour; k <= ResyncStatus::LastHalfHour; ++k)
        if (m_status.Geholt(k))
            p.drawEllipse(Kreis(k));
}

// --- TViewerTab -----------------------------------------------------------------------------------------

TViewerTab::TViewerTab(const ValueDocuments& docs, ViewerConnection& viewerConnection, QWidget* parent)
    : QWidget(parent), FDok(docs), FVerbindung(viewerConnection)
{
    setObjectName(QStringLiteral("ViewerTab"));
    auto edit = [](const char* name, const QString& text) {
        auto* e = new QLineEdit(text);
        e->setObjectName(QLatin1String(name));
        return e;
    };
    edtViewerHost = edit("edtViewerHost", QStringLiteral("localhost"));
    edtViewerPortMom = edit("edtViewerPortMom", DefaultPortText(DefaultPortMom));
    edtViewerPortTag = edit("edtViewerPortTag", DefaultPortText(DefaultPortTag));
    edtViewerName = edit("edtViewerName", QStringLiteral("Viewer"));
    cbConnected = new QCheckBox(QStringLiteral("Connected"));
    cbConnected->setObjectName(QStringLiteral("cbConnected"));
    lblViewerLastMomInput = new QLabel(QStringLiteral("-"));
    lblViewerLastMomInput->setObjectName(QStringLiteral("lblViewerLastMomInput"));
    lblTwProgress = new DayFetchProgress(FVerbindung.Resync());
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

    connect(&FVerbindung, &ViewerConnection::Log, this, &TViewerTab::DoLog);
    connect(&FVerbindung, &ViewerConnection::Verbunden, this, &TViewerTab::verbunden);
    // Unchecking the box runs cbConnectedChange(false), which calls disconnectFromInstance.
    connect(&FVerbindung, &ViewerConnection::gaveUp, this, [this]() { cbConnected->setChecked(false); });
    connect(&FVerbindung, &ViewerConnection::momMessageReceived, this, &TViewerTab::iniRead);
    connect(&FVerbindung, &ViewerConnection::halfHourReceived, this, &TViewerTab::halfHourReceived);
    connect(&FVerbindung, &ViewerConnection::resyncChanged, lblTwProgress, qOverload<>(&QWidget::update));
    connect(&FVerbindung, &ViewerConnection::Veraltet, this, &TViewerTab::showLastDataTime);

    // The yes/no question that canClose asks is held as a function, so it can be replaced; if it
    // is cleared, canClose refuses to close while connected.
    FFrage = [this](const QString& text) {
        return askYesNo(this, QString(), text);
    };
}

TViewerTab::~TViewerTab()
{
    // The connection outlives this tab: nothing of it may call back into a half-destroyed widget.
    FVerbindung.disconnect(this);
    // lblTwProgress has its own connection to resyncChanged, which disconnect(this) does not
    // cover.
    FVerbindung.disconnect(lblTwProgress);
}

void TViewerTab::LoadSettings(const TCustomIniFile& ini)
{
    // Only the four edits are loaded; the Connected box is left as it is, so loading never
    // connects.
    const ViewerConnectionKeys keys = FormSettings::readViewer(ini);
    edtViewerHost->setText(keys.Host);
    edtViewerPortMom->setText(keys.PortMom);
    edtViewerPortTag->setText(keys.PortTag);
    edtViewerName->setText(keys.Name);
}

void TViewerTab::SaveSettings(TCustomIniFile& ini) const
{
    FormSettings::writeViewer(ini, connectionKeys());
}

ViewerConnectionKeys TViewerTab::connectionKeys() const
{
    ViewerConnectionKeys keys;
    // Texts are taken as typed; empty ports are resolved only at connect time by PortOrDefault.
    keys.Host = edtViewerHost->text();
    keys.PortMom = edtViewerPortMom->text();
    keys.PortTag = edtViewerPortTag->text();
    keys.Name = edtViewerName->text();
    return keys;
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
        FVerbindung.disconnectFromInstance();
        return;
    }
    // Returns at once; the outcome arrives as Verbunden or gaveUp.
    FVerbindung.connectToInstance(edtViewerHost->text(), PortOrDefault(edtViewerPortMom->text(), DefaultPortMom),
                          PortOrDefault(edtViewerPortTag->text(), DefaultPortTag));
}

void TViewerTab::verbunden()
{
    // The name becomes the window title on each successful connect; without FSettings nothing is
    // saved.
    window()->setWindowTitle(edtViewerName->text());
    if (!FSettings)
        return;
    SaveSettings(*FSettings);
    QString error;
    // On a failed write the two log texts are added and the box is unchecked, which also drops the
    // connection just made.
    if (!FSettings->UpdateFile(&error)) {
        DoLog(GetText(1001) + error);
        DoLog(GetText(1002));
        cbConnected->setChecked(false);
    }
}

void TViewerTab::iniRead(const QString& tag, const QString& text)
{
    emit momMessageReceived(tag, text);
    // Each received message counts as fresh data: veraltet false drops any age suffix and ungreys
    // the label.
    showLastDataTime(false, 0);
}

void TViewerTab::showLastDataTime(bool veraltet, qint64 alterMs)
{
    QString text = viewerTimeText(FDok);
    // While the link is down the last time stays, with how old it is, and greyed.
    if (veraltet && alterMs >= 0)
        text += QStringLiteral("  (+%1 s)").arg(alterMs / 1000);
    lblViewerLastMomInput->setText(text);
    lblViewerLastMomInput->setEnabled(!veraltet);
}

bool TViewerTab::canClose()
{
    if (!cbConnected->isChecked())
        return true;
    // No question function, or a No answer, keeps the tab open and the connection up.
    if (!FFrage || !FFrage(GetText(1005)))
        return false;
    // Disconnecting closes both sockets at once; nothing is left to wait for.
    cbConnected->setChecked(false);
    return true;
}

// The three roles of the main window (measuring, viewer, file view) and starting further instances.

#include "shell/frmMain.h"

#include "displays/WebAnsicht.h"
#include "files/Dateiverwaltung.h"
#include "localisation/Sprache.h"
#include "network/ViewerMessage.h"
#include "platform/Clock.h"
#include "platform/Formatting.h"
#include "platform/SettingsFile.h"
#include "calibration/KaliKori.h"
#include "session/MeasuringCycle.h"
#include "session/MeasuringSession.h"
#include "shell/Dienste.h"
#include "shell/PaintPanel.h"
#include "shell/ViewerTab.h"
#include "shell/frmKX6.h"
#include "shell/frmServer.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>

namespace {
// Description and pattern alternate, separated by '|'; the string is handed to the services' open
// dialog as it stands.
const QString kOpenFilter =
    QStringLiteral("Pegrix Dateien *.pg9|*.pg9|NTI XL2 Log-Dateien *.txt|*.txt|Alle Dateien *.*|*.*");
// Same layout as the open filter; the default suffix "pg9" is passed separately when the save
// dialog opens.
const QString kSaveFilter =
    QStringLiteral("Pegrix Dateien *.pg9|*.pg9|Minutenwerte *.csv|*.csv|Alle Dateien *.*|*.*");
} // namespace

// Every role setup reads FStart, so the parameters are parsed first. The measuring buttons are
// updated last because they depend on the role that was finally chosen and on whether an autostart
// window exists.
void TfrmMain::lokParamsAuswerten()
{
    FStart = parseStartParameters(m_windowOptions.commandLineParameters);
    // The mode letter and day boundary reach the session before any role setup, so starting the
    // measurement and opening a file already run under that mode.
    m_session.setMode(FStart.ModusBuchstabe, FStart.Taggrenze);
    switch (FStart.processRole) {
    case Role::Messung:
        setUpMeasuringRole();
        break;
    case Role::Viewer:
        rolleViewer();
        break;
    case Role::Datei:
        // A missing path falls back to Role::Keine, and no role setup runs. Start then stays
        // disabled, because the button states only allow it in Role::Messung.
        if (!QFileInfo(FStart.Pfad).isFile()) {
            m_services->Meldung(this, Format(GetText(1007), {FStart.Pfad}));
            FStart.processRole = Role::Keine;
        } else
            rolleDatei();
        break;
    case Role::Keine:
        break;
    }
    // In the code shown, only the measuring role creates a server window, so the button is enabled
    // there and nowhere else.
    btnServer->setEnabled(FfrmServer != nullptr);
    updateMeasureButtons();
}

// The order matters here. The cycle exists only after startMeasuring, and the calibration window
// is created only if it does; otherwise FfrmKX6 stays null and every calibration path skips it.
// The server window is bound before the listeners start. RefreshAnzeige is connected after the
// calibration window, so Qt calls the calibration window first on each cycleFinished.
void TfrmMain::setUpMeasuringRole()
{
    m_session.protocol().setText(ProtocolField::Datum, FormatDateTime(QStringLiteral("dd.mm.yyyy"), Now()));
    m_session.startMeasuring();
    if (MeasuringCycle* cycle = m_session.cycle()) {
        FfrmKX6 = new TfrmKX6(*cycle, this);
        connect(&m_session, &MeasuringSession::cycleFinished, FfrmKX6, &TfrmKX6::showEngineValues);
        if (TKaliKori* calibrationObject = m_session.kaliKori())
            FfrmKX6->bindCalibration(calibrationObject, m_services); // "KAL" of a step refills the memos (kaliKoriChanged)
    }
    FfrmServer = new TfrmServer(*m_session.server(), FMyIni, this);
    FfrmServer->bindWeb(m_session);
    // The session activates the listeners ("Programmstart"); the window, already bound, logs their lines
    // and shows the outcome.
    QString serverError;
    const bool serverUp = m_session.applyServerSettings(&serverError);
    FfrmServer->showServerState(serverUp ? QString() : serverError);
    // The dashboard shows the value areas and the dose exactly as computed for the panels.
    m_session.setWebValueSource([this](web::WebNow& v) {
        FillWebValues(v, *FAnzeigeBereichHelperOben, *FAnzeigeBereichHelperUnten, *FDosisHelper, FDok.FIniMom);
    });
    connect(&m_session, &MeasuringSession::cycleFinished, this, &TfrmMain::RefreshAnzeige);
    // The Start button needs a selected, non-empty entry, so a single known technician is chosen
    // here and needs no picking.
    if (m_technicians.size() == 1)
        cmbMesstechniker->setCurrentIndex(0);
    m_session.fileStore()->OeffneMessungOderBackup();
    memMessungKorrektur->clear();
    setWindowTitle(measuringCaption());
    SchreibeEreignis(QStringLiteral("Programmstart ") + windowTitle());
    // This runs last, after the measuring file or backup is open. It takes the technician's name
    // from the session's protocol.
    resumeMeasurementIfDue();
}

// With the server button hidden, F8 does nothing either, because btnServerClick checks isHidden.
// Only line and memo edits are made read-only; any other kind of control keeps its state.
void TfrmMain::rolleViewer()
{
    TabControl1->setTabVisible(TabControl1->indexOf(tabViewer), true);
    setWindowTitle(CaptionViewer());
    btnKaliKori->setEnabled(false);
    btnServer->setVisible(false);
    // The protocol comes from the measuring instance.
    for (const ProtocolFieldInfo& info : ProtocolFields) {
        if (auto* edit = qobject_cast<QLineEdit*>(protocolField(info.field)))
            edit->setReadOnly(true);
        else if (auto* memo = qobject_cast<QPlainTextEdit*>(protocolField(info.field)))
            memo->setReadOnly(true);
    }
}

// The file's content decides the import path, not the filter chosen in the dialog. Either way, the
// selected setup is applied after loading, so the displays read the loaded data. Then the event
// log is closed.
void TfrmMain::rolleDatei()
{
    btnKaliKori->setEnabled(false);
    FViewerTab->cbConnected->setEnabled(false);
    TabControl1->setTabVisible(TabControl1->indexOf(tabUebersicht), false);
    TabControl1->setTabVisible(TabControl1->indexOf(tabViewer), false);
    pnlVuMeter->setVisible(false);
    FIsXl2Import = IstXl2Log(FStart.Pfad);
    if (!FIsXl2Import) {
        const OpenResult r = TDateiverwaltung::DateiOeffnen(FStart.Pfad, m_session);
        if (!r.ok())
            m_services->Meldung(this, r.errorMessage);
    } else {
        // Every message in the order it arose; 1408 only informs, the import went on.
        const TXl2Ergebnis r = TDateiverwaltung::Xl2LogImportieren(FStart.Pfad, m_session);
        for (const QString& reportText : r.userMessages)
            m_services->Meldung(this, reportText);
    }
    EinstellungAnwenden(cmbMessungEinstellungen->currentIndex());
    m_session.closeEventLog();
    FIsOpenFile = true;
    setWindowTitle(fileCaption(FStart.Pfad));
}

void TfrmMain::btnViewerNeuClick()
{
    m_services->startProgramInstance(viewerStartParameters());
}

// An empty path means the dialog was cancelled. A chosen file opens in a new instance in the file
// role, and this window stays as it is.
void TfrmMain::btnFileOpenClick()
{
    const QString path = m_services->openFileDialog(this, kOpenFilter);
    if (!path.isEmpty())
        m_services->startProgramInstance(openFileStartParameters(path));
}

void TfrmMain::btnFileSaveAsClick()
{
    const QString path = m_services->saveFileDialog(this, kSaveFilter, QStringLiteral("pg9"));
    if (path.isEmpty())
        return;
    // A running measurement's own store writes the file. Otherwise, a local store built on the
    // session does it; that store is constructed even when it is not used.
    TDateiverwaltung store(&m_session);
    TDateiverwaltung* running = m_session.fileStore();
    const SaveResult r =
        running ? running->DateiSpeichernUnter(path) : store.DateiSpeichernUnter(path);
    if (!r.ok)
        m_services->Meldung(this, r.errorMessage);
}

// The message is split into a tag and a text and handed to the session, which answers later
// through viewerDocumentShown.
void TfrmMain::viewerMessage(const QString& message)
{
    QString tag;
    QString text;
    splitViewerMessage(message, tag, text);
    viewerDocument(tag, text);
}

void TfrmMain::viewerDocument(const QString& tag, const QString& text)
{
    // The session applies it; viewerDocumentShown follows.
    m_session.applyViewerDocument(tag, text);
}

// Calibration documents refill the memos. The first info applies the selected setup once. The
// viewer time is recomputed before RefreshAnzeige so that the repaint shows it.
void TfrmMain::viewerDocumentShown(int kind, bool ersteInfo)
{
    if (ViewerMessageKind(kind) == ViewerMessageKind::Kal)
        fillCalibrationMemos();
    if (ersteInfo)
        EinstellungAnwenden(cmbMessungEinstellungen->currentIndex());
    m_viewerTime = viewerTimeText(FDok);
    RefreshAnzeige();
}

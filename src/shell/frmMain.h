#pragma once
// The main window: binds to the session's documents, day record, settings file and services, owns the
// display panels, runs the start-up sequence, decides the role from the command line (and asks the session
// to start the measuring services), carries Start/Stop/Pause and the event log, and saves its settings on
// exit. The rules it follows live in plain classes beside it (CommandLine, Protokoll, Vorlagen,
// FormEinstellungen, MessungSteuerung, ...). The session outlives the window:
//
//     MeasuringSession session;
//     TfrmMain w(session, runOptions);
//
// Main thread only.

#include "core/MwTag.h"
#include "core/ValueDocuments.h"
#include "files/Protokoll.h"
#include "network/ViewerConnection.h"
#include "session/CommandLine.h"
#include "shell/FormSettings.h"

#include <QMainWindow>
#include <QStringList>
#include <array>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QScrollBar;
class QSplitter;
class QTabWidget;
class QTimer;
class QWidget;
class SettingsFile;
class DebugLog;
class TDienste;
class PaintPanel;
class TAnzeigeBereichHelper;
class TDosisHelper;
class TfrmInterfaces;
class TMinutenWerteHelper;
class THalbstundenWerteHelper;
class TGrafikHelper;
class TLogoHelper;
class TVuMeterHelper;
struct ProtocolData;
class ValueListHelper;
class TDateiverwaltung;
class TfrmKX6;
class TfrmServer;
class TfrmAutostart;
struct MeasuringStep;
class TViewerTab;
class MeasuringSession;
class AlarmRahmen;
class AlarmTon;

// What the window is started with; the program passes its command line, tests their own folders and a
// scripted TDienste. Whether and how the level engine runs is the session's option (SessionOptions).
struct TfrmMainOptions
{
    QStringList commandLineParameters;       // command-line parameters after the program name
    QString rootFolder;      // FRoot; empty: the folder of the program file
    TDienste* servicesOverride = nullptr; // nullptr: the real dialogs
};

class TfrmMain : public QMainWindow
{
    Q_OBJECT
public:
    explicit TfrmMain(MeasuringSession& session, const TfrmMainOptions& runOptions = {},
                      QWidget* parent = nullptr);
    ~TfrmMain() override;

    // --- operations other parts call -------------------------------------------------------------------
    // Per engine tick and after every received viewer message: dose values, then the visible panels.
    void RefreshAnzeige();
    // Appends "hh:mm:ss  " + AText to the event log.
    void SchreibeEreignis(const QString& AText);
    // Viewer log line, then the display setup applied again.
    void DoLog(const QString& AText);
    // Replaces "KAL" and refills the calibration and correction memos from it.
    void SetKaliKori(const QString& aValue);
    QString GetProtokoll() const;
    void ProtokollSetzen(const QString& text);
    // Message of the viewer's momentary-values channel: "MOM", "DOS", "KAL", "INF" or "PRO" + document.
    void viewerMessage(const QString& text);
    // The same, already split into kind and document text.
    void viewerDocument(const QString& tag, const QString& text);
    // What the window shows after the session applied a received document (kind: ViewerMessageKind).
    void viewerDocumentShown(int kind, bool ersteInfo);

    // Start (1), Stop (2), Pause (3), as the buttons' tags; also called by the auto-start schedule.
    void btnMessungStartClick(int tag);
    void UebersichtGleichverteilen();
    // The context menu of a templated protocol field ("Vorlage öffnen", "Vorlage speichern", "Alle Vorlagen
    // öffnen", "Alle Vorlagen speichern"); nullptr for any other control.
    std::unique_ptr<QMenu> templateMenu(QWidget* control);
    // Applies setup `index` of the setup list (stores it once FLoaded is set).
    void EinstellungAnwenden(int index);
    // The dose of channel 0 (A) or 1 (C) in percent of the setup's 100 % level (the session's DoseValues).
    float GetDosisValue(int aKanal) const;
    // An end asked for from outside (SIGTERM, SIGINT, SIGHUP): closes as the window's close button does
    // (day saved with the minute in progress, settings written at destruction) without questions nobody
    // is there to answer, and ends the event loop with status 0.
    void endOnSignal();

    // --- state -------------------------------------------------------------------------------------------
    const QString& Root() const { return FRoot; }
    SettingsFile& MyIni() { return *FMyIni; }
    bool Loaded() const { return FLoaded; }
    Role processRole() const { return FStart.processRole; }
    bool isMeasuring() const { return m_measuring; }
    bool IsOpenFile() const { return FIsOpenFile; }
    bool IsXl2Import() const { return FIsXl2Import; }
    double VuHeight() const { return FVuHeight; }
    QString dataFolder() const { return m_dataFolder; }
    MeasuringSession& Session() const { return m_session; }
    QString templateFolder() const { return m_templateFolder; }
    TfrmKX6* Engine() const { return FfrmKX6; }
    TfrmServer* Server() const { return FfrmServer; }
    // Created when the window is first shown.
    TfrmInterfaces* Interfaces() const { return FfrmInterfaces; }
    // The auto-start window (every role; it switches only in a measuring instance).
    TfrmAutostart* Autostart() const { return FfrmAutostart; }
    TDosisHelper& DosisHelper() const { return *FDosisHelper; }
    // The protocol's print note is the session's (an imported log sets it).
    QString PrintHinweis() const;
    const FormSettings& formSettings() const { return FForm; }
    const QString& viewerTime() const { return m_viewerTime; }
    TGrafikHelper* GrafikHelper() const { return FGrafikHelper.get(); }
    TVuMeterHelper* VuMeterHelper() const { return FVuMeterHelper.get(); }
    TLogoHelper* LogoHelper() const { return FLogoHelper.get(); }
    // The alarm's frame round the window and its sound (frmMainAlarm.cpp).
    AlarmRahmen* alarmRahmen() const { return m_alarmRahmen; }
    AlarmTon* alarmTon() const { return m_alarmTon; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // start-up (frmMain.cpp)
    void FormCreate();
    void lokCreate();
    void LoadIni();
    void FormShow();
    void createInterfacesWindow();
    void FormSaveSettings();
    void debug(const QString& line);
    // layout (frmMainLayout.cpp)
    void lokLayout();
    QWidget* buildOverviewTab();
    QWidget* buildMeasuringTab();
    QWidget* buildProtocolTab();
    QWidget* buildValueTableTab(const QString& tabName, const QString& pnlName, const QString& sbName,
                         PaintPanel*& panel, QScrollBar*& sb);
    QWidget* buildGraphTab();
    QWidget* buildViewerTab();
    // roles (frmMainModus.cpp)
    void lokParamsAuswerten();
    void setUpMeasuringRole();
    void rolleViewer();
    void rolleDatei();
    void btnViewerNeuClick();
    void btnFileOpenClick();
    void btnFileSaveAsClick();
    // protocol and templates (frmMainProtokoll.cpp)
    void LoadVorlagen();
    void saveAllTemplates();
    void LoadVorlage(QWidget* control, const QString& name);
    void SaveVorlage(QWidget* control, const QString& name);
    void showTemplateMenu(QWidget* control, const QPoint& pos);
    QStringList memoLines(const QPlainTextEdit* memo) const;
    void setMemoLines(QPlainTextEdit* memo, const QStringList& lines);
    // The protocol tab and the event memo show and edit the session's protocol model.
    void bindProtocol();
    QWidget* protocolField(ProtocolField field) const;
    void showProtocolField(ProtocolField field);
    // Marks the "Datum" field (property "keinDatum", tooltip) while its text does not read as a date.
    void markProtocolDate();
    // A save of the running day failed or works again: event log and status line.
    void reportSaveStatus(bool ok, const QString& text);
    // operation (frmMain.cpp)
    void Timer1Timer();
    // Shows or hides the lost-input state from "MOM" (every refresh).
    void showInputState();
    // The alarm (frmMainAlarm.cpp): the frame and the sound are created once; every refresh shows the
    // alarm "MOM" carries.
    void setUpAlarm();
    void showAlarm();
    void technicianChanged();
    void addTechnician();
    void updateMeasureButtons();
    void btnKaliKoriClick();
    // Start (1), Stop (2) or Pause (3); `automatisch` when the auto-start schedule asks (no one may be
    // there to close a dialog).
    void switchMeasurement(int tag, bool automatisch);
    // What a Start, Stop or Pause shows: technician, buttons, the engine dialog's state. A switch by the
    // schedule (the session's) is followed here, with the engine dialog opened modeless after a stop.
    void showMeasuringStep(const MeasuringStep& oneStep);
    void followMeasuringStep(const MeasuringStep& oneStep, bool automatisch);
    // At start: carries on a measurement that ended without "Stop" on this measuring day.
    void resumeMeasurementIfDue();
    void btnAutostartClick();
    // "actiontoolbutton" (on, plainly marked) or "playtoolbutton" (off).
    void setAutostartButtonLook(bool ein);
    void btnMessungEinstellungenClick();
    void btnServerClick();
    void btnInterfacesClick();
    void btnPrintClick();
    void cmbSpracheChange(int index);
    void applyLanguage(QChar sprache);
    void ComboAufbauen();
    void fillCalibrationMemos();
    void connectPanels();
    void connectValueTable(PaintPanel* panel, QScrollBar* sb, ValueListHelper& helper);
    // graph tab and protocol print (frmMainGrafik.cpp)
    void connectGraph();
    ProtocolData protocolData() const;
    // The day file a print names with its hash (empty: none).
    QString currentDayFile() const;
    // Dragging on a value table scrolls it (frmMainMessung.cpp, from eventFilter).
    bool dragValueTable(QObject* watched, QEvent* event);

    MeasuringSession& m_session;
    TfrmMainOptions m_windowOptions;
    TDienste* m_services = nullptr;
    StartParameters FStart;

    QString FRoot;
    SettingsFile* FMyIni = nullptr; // the session's, from LoadIni on
    bool FLoaded = false;
    int FCounter = 0;
    bool FIsXl2Import = false;
    std::unique_ptr<TAnzeigeBereichHelper> FAnzeigeBereichHelperOben;
    std::unique_ptr<TAnzeigeBereichHelper> FAnzeigeBereichHelperUnten;
    std::unique_ptr<TMinutenWerteHelper> FMinutenWerteHelper;
    std::unique_ptr<THalbstundenWerteHelper> FHalbstundenWerteHelper;
    std::unique_ptr<TGrafikHelper> FGrafikHelper;
    std::unique_ptr<TVuMeterHelper> FVuMeterHelper;
    std::unique_ptr<TLogoHelper> FLogoHelper;
    int FGrafikMouseDownX = 0;
    bool m_graphLongTap = false; // a long tap's release is not also a zoom
    std::unique_ptr<TDosisHelper> FDosisHelper;
    bool FIsOpenFile = false;
    TMwTag& FWerte;                      // the session's day record
    ValueDocuments& FDok;               // the session's documents
    ViewerConnection& m_viewerConnection; // the session's link to a measuring instance (viewer role)

    QString m_dataFolder;
    QString m_measurementsFolder;
    QString m_templateFolder;
    std::unique_ptr<DebugLog> FDebug;
    FormSettings FForm;
    double FVuHeight = 169.0;
    bool m_measuring = false;
    bool FShown = false;
    QString m_viewerTime = QStringLiteral("-"); // "Zeit" of the last received "DOS"
    QStringList m_technicians;
    int FSpracheListener = 0;
    double m_dragY = 0;    // last pointer position of a drag on a value table
    double m_dragValue = 0; // scroll value of that drag, with its fraction
    bool m_minutesPlaced = false; // the minute table was placed at the current minute when first shown
    bool m_endingOnSignal = false;              // closing on a termination signal: no dialogs
    TfrmKX6* FfrmKX6 = nullptr;               // child window bound to the session's engine (measuring role)
    TfrmServer* FfrmServer = nullptr;         // child window bound to the session's server (measuring role)
    TfrmInterfaces* FfrmInterfaces = nullptr; // child window bound to the session's interfaces cycle
    TfrmAutostart* FfrmAutostart = nullptr;   // child window: the auto-start schedule
    AlarmRahmen* m_alarmRahmen = nullptr;     // child: the alarm's frame over the whole window
    AlarmTon* m_alarmTon = nullptr;

    // controls
    QTimer* Timer1 = nullptr;
    QTabWidget* TabControl1 = nullptr;
    QWidget* tabUebersicht = nullptr;
    QWidget* tabMessung = nullptr;
    QWidget* tabProtokoll = nullptr;
    QWidget* tabMinutenwerte = nullptr;
    QWidget* tabHalbstundenwerte = nullptr;
    QWidget* tabGrafik = nullptr;
    QWidget* tabViewer = nullptr;
    TViewerTab* FViewerTab = nullptr;   // the "Viewer" tab page
    QSplitter* splUebersicht = nullptr; // VU meter above the rest
    QSplitter* splLinksRechts = nullptr;
    QSplitter* splLinks = nullptr;
    QSplitter* splRechts = nullptr;
    PaintPanel* pnlVuMeter = nullptr;
    PaintPanel* pnlAnzeigeOben = nullptr;
    PaintPanel* pnlAnzeigeUnten = nullptr;
    PaintPanel* pnlLogo = nullptr;
    PaintPanel* pnlDosis = nullptr;
    PaintPanel* pnlMinutenwerte = nullptr;
    PaintPanel* pnlHalbstundenwerte = nullptr;
    PaintPanel* pnlGrafik = nullptr;
    QScrollBar* sbMinutenwerte = nullptr;
    QScrollBar* sbHalbstundenwerte = nullptr;
    QCheckBox* cbGrafikLeq = nullptr;
    QCheckBox* cbGrafikPeak = nullptr;
    QCheckBox* cbGrafikGanzerTag = nullptr;

    QLabel* lblMessungEinstellungen = nullptr;
    QComboBox* cmbMessungEinstellungen = nullptr;
    QPushButton* btnMessungEinstellungen = nullptr;
    QPushButton* btnKaliKori = nullptr;
    QPushButton* btnMessungStart = nullptr;
    QPushButton* btnMessungStop = nullptr;
    QPushButton* btnMessungPause = nullptr;
    QPushButton* btnAutostart = nullptr;
    QLabel* lblMessungMesstechniker = nullptr;
    QComboBox* cmbMesstechniker = nullptr;
    QComboBox* cmbSprache = nullptr;
    QPushButton* btnFileOpen = nullptr;
    QPushButton* btnFileSaveAs = nullptr;
    QPushButton* btnViewerNeu = nullptr;
    QPushButton* btnServer = nullptr;
    QPushButton* btnPrint = nullptr;
    QPushButton* btnInterfaces = nullptr;
    QLabel* lblMessungKalibrierung = nullptr;
    QLabel* lblMessungKorrektur = nullptr;
    QLabel* lblMessungEreignisse = nullptr;
    QPlainTextEdit* memMessungKalibrierung = nullptr;
    QPlainTextEdit* memMessungKorrektur = nullptr;
    QPlainTextEdit* memMessungEreignisse = nullptr;

    QLineEdit* edtProtVeranstaltung = nullptr;
    QLineEdit* edtProtDatum = nullptr;
    QLineEdit* edtProtOrt = nullptr;
    QLineEdit* edtProtMesstechniker = nullptr;
    QPlainTextEdit* memProtVeranstalter = nullptr;
    QPlainTextEdit* memProtImmissionsort = nullptr;
    QPlainTextEdit* memProtMessgeraete = nullptr;
    QPlainTextEdit* memProtVeranstaltungsablauf = nullptr;
    QPlainTextEdit* memProtBemerkungen = nullptr;
    QPlainTextEdit* memProtBeschallungsanlage = nullptr;
    QPlainTextEdit* memProtBedienpersonal = nullptr;
    QLabel* lblStatus = nullptr;
    // The lost-input state, red: across the top of the overview and in the status line.
    QLabel* lblEingangVerloren = nullptr;
    QLabel* lblEingangStatus = nullptr;

    // The protocol tab's controls by ProtocolField.
    std::array<QWidget*, ProtocolFieldCount> m_protocolFields{};
    // The templated fields in loading order, with their template names.
    QList<QPair<QWidget*, QString>> m_templateFields;
};

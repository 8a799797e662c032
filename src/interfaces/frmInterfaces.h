#pragma once
// The interfaces window: where the outputs are configured. The outputs and their 100 ms cycle are the
// session's (InterfacesCycle: it runs after every engine cycle, elsewhere on the session's timer); the
// window binds to that cycle (BindCycle), shows and edits its limiter, devices, relays, time control,
// amplifier link, DMX and e-mail alarm, and refreshes after each new set of values (RefreshAnzeige).
// Opening, closing or never opening it changes nothing the outputs do. Timer runs one step of the bound
// cycle and refreshes (tests and tools drive it so).
//
// The window holds the controls of the "Limiter" tab and the limiter-mode dose panel (it paints the dose
// the cycle leaves for it), loads its settings when shown (and once at start) and saves them when closed.
//
// User-interface thread only.

#include "outputs/LimiterCycle.h"

#include <QDialog>
#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QSpinBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QSpinBox;
class QPainter;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTableWidget;
class QWidget;
class EmailAlarm;
class IDoseValues;
class InterfacesCycle;
class LimiterDeviceTab;
class PaintSurface;
class RelayTab;
class TframeZweiLimiter;
class TCustomIniFile;
class TDosisHelper;
class TfrmBezugspegel;
class TStringIniFile;
class TimeControlPanel;

class TfrmInterfaces : public QDialog
{
    Q_OBJECT
public:
    // FormCreate: tabs and controls, the grid's row labels and the limiter-mode dose helper on the dose
    // document and the info document, bound to `limiter` (not owned; it must outlive the window).
    TfrmInterfaces(LimiterCycle& limiter, const TStringIniFile& AIniDos, const TStringIniFile& AIniInfo,
                   QWidget* parent = nullptr);
    ~TfrmInterfaces() override;

    // The settings file (not owned) and the session's dose values; again before each opening.
    void Init(TCustomIniFile& AIni, const IDoseValues* sessionDoseValues = nullptr);
    // Settings load; also run on every showing of the window.
    void FormShow();
    // Settings save in three writes; false when a write failed (the failure went to OnError as well).
    bool FormClose();
    // One 100 ms step of the cycle, then the grid and the dose panel (where no engine cycle drives it).
    void Timer();
    // After each new set of values (engine tick, received momentary values): the grid and the dose panel.
    void RefreshAnzeige();
    // The "Debug" tab is there only while the program runs with its debug log; hidden otherwise.
    void showDebugTab(bool shown);

    // The whole interfaces cycle the window drives and shows (not owned; it must outlive the window; its
    // limiter cycle is the one given above): Timer then runs all of it, and the "LIM 1" and "QVX" tabs
    // show its HID outputs. Without it only the limiter cycle runs.
    void BindCycle(InterfacesCycle& cycle);
    // Follows device arrival and removal and runs the first HID discovery (once, at start).
    void AppShow();
    LimiterDeviceTab* Lim1() const { return FLim1; }
    RelayTab* Qvx() const { return FQvx; }
    // The three limiter frames of "LIM 1" (empty until bound), frame i for channels 2i+1 and 2i+2.
    QList<TframeZweiLimiter*> LimiterFrames() const;

    // A viewer computes its own outputs but leaves the received "Lim" in place.
    void SetViewer(bool viewer) { FLimiter.setWriteLim(!viewer); }

    LimiterCycle& Limiter() { return FLimiter; }
    const LimiterCycle& Limiter() const { return FLimiter; }
    // The limiter-mode dose panel, showing what the cycle's last step left for it.
    TDosisHelper& DosisHelper()
    {
        showLimiterDose();
        return *FDosisHelper;
    }
    const IDoseValues* boundDoseValues() const { return m_boundDoseValues; }
    // The time-control controls of the "Limiter" and "Zeitsteuerung" tabs with the time control itself.
    TimeControlPanel& Zeitsteuerung() { return *FZeitsteuerung; }

    // A failed settings write, for where the operator looks (the main window's status and event log).
    std::function<void(const QString&)> OnError;
    // Runs the reference level dialog (default: modally); tests script it.
    std::function<void(TfrmBezugspegel&)> BezugspegelAusfuehren;

    // --- handlers ---------------------------------------------------------------------------------------
    void cmbLimiterStrategieChange(int index);
    void cmbAnzeigeKanalChange(int index);
    void btnLimiterBezugspegelClick();
    void pnlDosisPaint(QPainter& canvas, const QRectF& rect);
    void btnCloseClick();
    // The active tab changed (and the last step of the settings load).
    void TabControl1Change();

    // --- controls ---------------------------------------------------------------------------------------
    QTabWidget* TabControl1 = nullptr;
    QWidget* tabQVX = nullptr;
    QWidget* tabLimiter = nullptr;
    QWidget* tabLim1 = nullptr;
    QWidget* tabRdnet = nullptr;
    QWidget* tabDebug = nullptr;
    QWidget* tabZeitsteuerung = nullptr;
    QWidget* tabEmail = nullptr;
    QWidget* tabDmx = nullptr;
    QPlainTextEdit* memDebug = nullptr;
    QPushButton* btnClose = nullptr;
    QLabel* lblStatus = nullptr;
    QTableWidget* sgLimiter = nullptr;
    QComboBox* cmbLimiterStrategie = nullptr;
    QPushButton* btnLimiterBezugspegel = nullptr;
    QLabel* lblAnzeigeKanal = nullptr;
    QComboBox* cmbAnzeigeKanal = nullptr;
    PaintSurface* pnlDosis = nullptr;

    // --- e-mail alarm tab (frmInterfacesEmail.cpp) -----------------------------------------------------
    // The channel names of the info document into the channel combo boxes (each reset to the first entry).
    void SetzeKanalnamen();
    EmailAlarm& Email() { return *FEmail; }
    void Button1Click();
    QComboBox* cmbEmailQuelle = nullptr;
    QComboBox* cmbEmailKanal = nullptr;
    QLabel* lblEmailPegel = nullptr;
    QSpinBox* spinEmailPegel = nullptr;
    QSpinBox* spinEmailKarenz = nullptr;
    QCheckBox* cbEmailAktiv = nullptr;
    QPushButton* Button1 = nullptr;
    QLineEdit* edtEmailEmpfaenger = nullptr;
    QLineEdit* edtEmailCc = nullptr;
    QLineEdit* edtEmailVerantwortlicher = nullptr;
    QLineEdit* edtEmailTelefon = nullptr;
    QLineEdit* edtEmailHost = nullptr;
    QLineEdit* edtEmailUser = nullptr;
    QLineEdit* edtemailPasswort = nullptr;
    QLineEdit* edtEmailAbsender = nullptr;
    QPlainTextEdit* memEmailProtokoll = nullptr;
    // --- "RCF RDNet" and "DMX 512" (frmInterfacesRdnet.cpp, frmInterfacesDmx.cpp) -----------------------
    void cbRdnetConnectedChange(bool checked);
    void cmbDmxKanalChange(int index);
    QLineEdit* edtRdnetIp = nullptr;
    QLineEdit* edtRdnetPort = nullptr;
    QLineEdit* edtRdnetInitialLevel = nullptr;
    QComboBox* cmbRdnetKanal = nullptr;
    QCheckBox* cbRdnetConnected = nullptr;
    QCheckBox* cbRdnetTest = nullptr;
    QLabel* lblRdnetPegel = nullptr;
    QGroupBox* grpRdnetFehler = nullptr;
    QPlainTextEdit* memRdnetFehler = nullptr;
    QLineEdit* edtDmxIp = nullptr;
    QComboBox* cmbDmxFarbe = nullptr;
    QComboBox* cmbDmxQuelle = nullptr;
    QComboBox* cmbDmxKanal = nullptr;
    QLabel* lblDmxPegel = nullptr;
    QSpinBox* spinDmxGelb = nullptr;
    QSpinBox* spinDmxRot = nullptr;
    QTableWidget* sgDmx = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    // Every way of closing (button, Escape, window frame) ends here once.
    void done(int r) override;

private:
    // Sets every fixed text to `language` (after building and after each switch).
    void retranslate(QChar language);
    int m_languageListener = 0;
    void FormCreate();
    // frmInterfacesZeitsteuerung.cpp: the time-control panel bound to the reference levels.
    void createTimeControlPanel();
    // Crossfades on the "LIM 1" frames, the scheduler on the limiter send timer (once bound).
    void bindTimeControlPanel();
    QWidget* buildLimiterTab();
    void fillReferenceLevelRow();
    void refreshLimiterGrid();
    // The e-mail tab's controls follow `alarm` (the cycle's) from now on.
    void bindEmail(EmailAlarm& alarm);
    void connectEmail();
    // The cycle's dose for the panel (LimiterCycle::dosePanelValue) into the dose helper.
    void showLimiterDose();
    void errorMessage(const QString& text);
    // The HID tabs (frmInterfacesHid.cpp).
    void hidInit();
    void loadHidSettings(const LimiterSettings& s);
    void saveQvxSettings();
    void saveHidGeneralSettings(LimiterSettings& s);
    void hidRefresh();
    QWidget* buildEmailTab();
    void setEmailChannelNames(const QString& a, const QString& c);
    void loadEmailSettings();
    void saveEmailSettings();
    void checkEmailAlarm();
    void buildRdnetTab();
    void bindRdnet();
    void loadRdnetSettings();
    void saveRdnetSettings();
    void showRdnetLevel();
    void logRdnetError(const QString& text);
    void buildDmxTab();
    void bindDmx();
    void loadDmxSettings();
    void saveDmxSettings();
    void showDmxState();

    TCustomIniFile* FIni = nullptr;
    const TStringIniFile& FIniDos;
    const TStringIniFile& FIniInfo;
    const IDoseValues* m_boundDoseValues = nullptr;
    LimiterCycle& FLimiter;
    std::unique_ptr<TDosisHelper> FDosisHelper;
    InterfacesCycle* FCycle = nullptr;
    LimiterDeviceTab* FLim1 = nullptr;
    RelayTab* FQvx = nullptr;
    std::unique_ptr<TimeControlPanel> FZeitsteuerung;
    bool m_referenceLevelsLoaded = false; // the reference levels were read from the file once
    std::unique_ptr<EmailAlarm> m_ownEmail; // until bound to a cycle
    EmailAlarm* FEmail = nullptr;
};

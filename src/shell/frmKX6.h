#pragma once
// The level engine's window: the dialog for calibration and correction ("Dialog schließen" closes it).
// It shows the values of the engine the session runs in the grid of tab "KX5 / KX6" (read from the
// engine after each cycle: showEngineValues on the session's cycleFinished), the sound card's
// start message and failures of the cycle in the initialisation memo, and gates the calibration and
// correction buttons by the engine state. It binds to the session's MeasuringCycle and owns nothing of
// it:
//
//     auto* kx6 = new TfrmKX6(*session.cycle(), this);
//     kx6->bindCalibration(session.kaliKori(), &serviceProvider);   // the calibration tabs
//
// The calibration tabs forward their buttons to the session's TKaliKori and show what it reports
// (IKaliKoriDialog); its questions and messages go through TDienste. While a run samples or is being
// evaluated the dialog cannot be closed (button, Esc, close box).
//
// Main thread only.

#include "calibration/KaliKoriDialog.h"
#include "core/EngineInterfaces.h"
#include "core/KX6Engine.h"

#include <QDialog>
#include <QString>

class QButtonGroup;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTableWidget;

class MeasuringCycle;
class TDienste;
class TKaliKori;

// Rows of the value grid (columns: channel 0 "A", channel 1 "C"). Rows 2 and 4 stay empty.
enum KX6Row : int {
    zLFrelFS = 0,      // "LF (rel. FS)"
    zLpeakRelFS = 1,   // "Lpeak (rel. FS)"
    zK = 3,            // "K"
    zFS = 5,           // "FS"
    zLF = 6,           // "LF"
    zLS = 7,           // "LS"
    zLpeak = 8,        // "Lpeak"
    zLpeak60s = 9,     // "Lpeak 60s"
    zLpeak30min = 10,  // "Lpeak 30min"
    zLeq5 = 11,        // "Leq 5"
    zLeq10 = 12,       // "Leq 10"
    zLeq30 = 13,       // "Leq 30"
    zLeq60 = 14,       // "Leq 60"
    zLeq5Min = 15,     // "Leq 5 min"
    zLeq10Min = 16,    // "Leq 10 min"
    zLeq30Min = 17,    // "Leq 30 min"
    zLeq30Block = 18,  // "Leq 30 Block"
    zLeq30Start = 19,  // "Leq 30 Start"
    zLeq120Block = 20, // "Leq 120 Block"
    KX6RowCount = 21,
};

class TfrmKX6 : public QDialog, public IKX6Display, public IKaliKoriDialog
{
    Q_OBJECT
public:
    explicit TfrmKX6(MeasuringCycle& cycle, QWidget* parent = nullptr);

    // The sound card's start message ("Soundkarte gestartet: …", made in German below the windows) with
    // its fixed pieces in the language chosen now; the card's and the device's own words stay.
    static QString soundCardTextShown(const QString& text);
    ~TfrmKX6() override;

    KX6Engine& Engine() { return *m_engine; }
    const KX6Engine& Engine() const { return *m_engine; }

    // Stores the state in the engine; the buttons follow (StatusGeaendert).
    void SetStatus(THardwareStatus value) { m_engine->SetStatus(value); }
    THardwareStatus Status() const { return m_engine->Status(); }
    void SetKorrigiert(bool value) { m_engine->SetKorrigiert(value); }
    bool Korrigiert() const { return m_engine->Korrigiert(); }
    // Ticks of a correction measurement by the radio group " Dauer: ": 50, 150, 600 or 1200.
    int correctionDuration() const;

    // One 100 ms cycle of the bound engine (MeasuringCycle::tick); a failure's text is shown in the
    // initialisation memo, once per distinct text.
    void Timer1Timer();
    // The grid from the engine's values of the last cycle: the momentary rows "-" when it had no samples;
    // the window and block rows as last computed (nothing before a day record is set); "K" is written
    // when the corrected flag changes.
    void showEngineValues();

    // The calibration object the tabs drive (nullptr: the buttons do nothing) and the services that ask
    // its questions (nullptr: the real message boxes).
    void bindCalibration(TKaliKori* kaliKori, TDienste* serviceProvider);
    TKaliKori* KaliKori() const { return m_kaliKori; }

    // Opened by "Stop": the "Kalibrieren" tab says above its buttons that a check calibration is asked
    // for, in the language chosen now, until the dialog closes.
    void askForCheckCalibration();

    // During a run: cancels it first (nothing is written), unless its evaluation is asking.
    void done(int r) override;

    // IKaliKoriDialog
    void appendCalibrationLine(const QString& textRow) override;
    void setCalibrationMemo(const QStringList& textLines) override;
    void setCorrectionMemo(const QStringList& textLines) override;
    void setCorrectionLabel(const QString& text) override;
    void setCorrectionCell(int columnIndex, int textRow, const QString& text) override;
    void enableTabs(bool an) override;
    void enableCalibrationButtons(bool an) override;
    void enableCorrectionApply(bool an) override;
    void enableCorrectionClear(bool an) override;
    void enableCorrectionLoad(bool an) override;
    void setCalibrationStartCaption(const QString& text) override;
    void setCorrectionButtonCaption(TKorrekturStatus punkt, const QString& text) override;
    bool FrageJaNein(const QString& text) override;
    void Meldung(const QString& text) override;

    // IKX6Display
    void StatusGeaendert(THardwareStatus status) override;
    void correctedChanged(bool korrigiert) override;

    // Controls (objectName = member name).
    QTabWidget* tcKX6 = nullptr;
    QPushButton* btnDialogSchliessen = nullptr; // "Dialog schließen"
    // "KX5 / KX6"
    QTableWidget* sgWerte = nullptr; // columns "A", "C"; rows as KX6Row
    QPlainTextEdit* memInitialisierung = nullptr;
    QLabel* lblErwarteteSoundkarte = nullptr; // the fixed hint beside the start message (text 1534)
    // "Kalibrieren"
    QPushButton* btnKaliStart = nullptr;   // "Kalibrierung starten"
    QPushButton* btnKaliAbfrage = nullptr; // "Kalibrierungshistorie laden"
    QLabel* lblKontrollkalibrierung = nullptr; // hidden unless opened by "Stop"
    QLabel* lblKalibrierungsergebnisse = nullptr;
    QPlainTextEdit* memKalibrierungsergebnisse = nullptr;
    // "Korrekturwerte"
    QPushButton* btnKoriMIA = nullptr; // "Messung am maßgeblichen Immissionsort MIA"
    QPushButton* btnKoriMIC = nullptr; // "Messung am MIC"
    QPushButton* btnKoriEI = nullptr;  // "Messung am Mikrofonort EI"
    QGroupBox* grpDauer = nullptr;     // " Dauer: "
    QRadioButton* rb5s = nullptr;
    QRadioButton* rb15s = nullptr;
    QRadioButton* rb1m = nullptr;
    QRadioButton* rb2m = nullptr;
    QPushButton* btnKoriAbfrage = nullptr; // "Korrekturwerte anwenden"
    QPushButton* btnKoriClear = nullptr;   // "Korrekturwerte löschen"
    QPushButton* btnKoriLaden = nullptr;   // "Korrekturwerte laden"
    QLabel* lblKorrektur = nullptr;
    QTableWidget* sgKorrektur =
        nullptr; // row title, "Ref", "Mic", "Diff"; rows "Leq A", "Leq C", "Lpeak A", "Lpeak C"
    // "Korrekturwerte Historie"
    QPlainTextEdit* memKorrekturwerte = nullptr;

protected:
    // While the dialog is shown, paused ticks belong to the calibration (KX6Engine::setCalibrationDialogOpen).
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void buildUi();
    QWidget* kx6Page();
    QWidget* buildCalibrationPage();
    QWidget* buildCorrectionPage();
    QWidget* historyPage();

    void connectCalibrationButtons();
    // Every fixed text, and the texts set from the state (hint, tooltip, correction label, the
    // check-calibration request), in `language`; memo lines keep the language they were written in.
    void applyLanguage(QChar language);
    void showValue(KX6Row textRow, int channelIndex, float currentValue);
    void showValueAbsent(KX6Row textRow, int channelIndex);
    // A cell of the value grid gets `text` unless it shows it already.
    void setCell(KX6Row textRow, int channelIndex, const QString& text);
    // While the dialog is hidden the grid takes its texts without telling its view (which has nothing
    // to show); shown, the view shows what the grid holds.
    void setGridQuiet(bool quiet);
    QPushButton* correctionButton(TKorrekturStatus punkt) const;

    // What each cell of the value grid was given last: compared before the cell is asked.
    QString m_cellText[KX6RowCount][2];

    MeasuringCycle& m_cycle;
    KX6Engine* m_engine;
    TKaliKori* m_kaliKori = nullptr;
    TDienste* m_serviceProvider = nullptr;
};

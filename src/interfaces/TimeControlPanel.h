#pragma once
// The time-control controls of the interfaces window: the "Zeitsteuerung" tab (the editor of the
// entries) and, on the "Limiter" tab, the mode tab tcSteuerung with manual and automatic execution and
// the crossfade progress. The panel shows and edits the interfaces cycle's time control (entries,
// crossfade, scheduler), whose crossfades move the limiter's values; until the window binds it to that
// one (a window without a cycle) it keeps a time control of its own. The window places its two widgets,
// gives it the settings file and calls it from its settings load and when the "Limiter" tab is shown.
//
// User-interface thread only.

#include "outputs/TimeControl.h"
#include "outputs/TimeControlInput.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;
class QWidget;
class TCustomIniFile;

class TimeControlPanel : public QObject
{
    Q_OBJECT
public:
    explicit TimeControlPanel(QObject* parent = nullptr);
    ~TimeControlPanel() override;

    TimeControl& scheduler() { return *m_tc; }
    // The controls for the "Limiter" tab and the content of the "Zeitsteuerung" tab; whoever puts them
    // into a layout owns them.
    QWidget* controlsWidget() const { return m_controlsWidget; }
    QWidget* editor() const { return m_editor; }

    // The settings file (not owned) that the entries are loaded from and "Speichern" writes.
    void setIni(TCustomIniFile* ini) { m_ini = ini; }
    // Part of the window's settings load: the list read anew (unsaved edits dropped), the first selected.
    void laden();
    // The "Limiter" tab became the active one: cmbManuell refilled, "(Kommando)".
    void limiterShown();
    // Shows and edits `scheduler` (the interfaces cycle's, not owned) from now on: its crossfades move the
    // limiter's values and the send timer's once-a-second hook runs it. Until then the panel's own
    // time control has no limiter and its own timer asks it four times a second.
    void bindeScheduler(TimeControl& scheduler);
    QTimer& takt() { return m_takt; }

    // A failed settings write, for where the operator looks.
    std::function<void(const QString&)> OnError;
    // Shows a message (default: a message box); tests record it.
    std::function<void(const QString&)> ShowMessage;

    // --- handlers ---------------------------------------------------------------------------------------
    void lbTimeControlChange();
    void edtTcChange();
    void btnTcNeuClick();
    void btnTcLoeschenClick();
    void btnTcHochClick();
    void btnTcRunterClick();
    void btnTcWochentagAlleClick();
    void btnTcNichtWochentagAlleClick();
    bool btnTcSpeichernClick();
    void cmbManuellChange();
    void btnManGoClick();
    void tcSteuerungChange();

    // --- controls ---------------------------------------------------------------------------------------
    QTabWidget* tcSteuerung = nullptr;
    QComboBox* cmbManuell = nullptr;
    QPushButton* btnManGo = nullptr;
    QLabel* lblManUeberblendzeit = nullptr;
    QLineEdit* edtManUeberblendzeit = nullptr;
    QLabel* lblManKommando = nullptr;
    QLabel* lblAutDatum = nullptr;
    QLabel* lblAutName = nullptr;
    QLabel* lblAutKommando = nullptr;
    QLabel* lblTcFortschritt = nullptr;

    QListWidget* lbTimeControl = nullptr;
    QComboBox* edtTcName = nullptr;
    QLineEdit* edtTcDatum = nullptr;
    QLineEdit* edtTcNichtDatum = nullptr;
    QLineEdit* edtTcWochentag = nullptr;
    QLineEdit* edtTcNichtWochentag = nullptr;
    QLineEdit* edtTcUhrzeitStart = nullptr;
    QLineEdit* edtTcDauerSekunden = nullptr;
    QLineEdit* edtTcKommando = nullptr;
    QLabel* lblTcKommandoFehler = nullptr; // the pieces of the command that are not used
    QLabel* lblTcLegende = nullptr;
    QLabel* lblTcStatus = nullptr;
    QLabel* lblTcLaeuft = nullptr; // the running crossfade, also while its entry is edited or deleted
    QPushButton* btnTcNeu = nullptr;
    QPushButton* btnTcLoeschen = nullptr;
    QPushButton* btnTcHoch = nullptr;
    QPushButton* btnTcRunter = nullptr;
    QPushButton* btnTcWochentagAlle = nullptr;
    QPushButton* btnTcNichtWochentagAlle = nullptr;
    QPushButton* btnTcSpeichern = nullptr;

    bool FTcChange = false; // set while the editor fills the edits from an entry

private:
    void buildControlsWidget();
    void buildEditor();
    void fillEntryList(int auswahl);
    void selectEntry(int index);
    // Marks the edit red with the reason as tooltip when its text cannot work; true when it can.
    bool markField(QLineEdit* edit, TimeControlField field);
    // "field: reason" of every edit whose text was not taken.
    QStringList fieldsNotTaken() const;
    void checkCommand();
    void showLabels();
    TTimeControlItem* selectedEntry();

    std::unique_ptr<TimeControl> m_own; // until bindeScheduler
    TimeControl* m_tc;
    QTimer m_takt;
    TCustomIniFile* m_ini = nullptr;
    QPointer<QWidget> m_controlsWidget;
    QPointer<QWidget> m_editor;
};

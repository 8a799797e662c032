#pragma once
// The auto-start window "Auto-Start": a grid of one start and one stop time per weekday, the switch, the
// clock and the next switching time. It is a thin face of the session's AutostartPlan, which the session
// checks every 300 ms (showCheck shows what a check found); the main window initialises it when shown
// (Init). CheckAutostart checks by itself and carries out what it decides through OnScheduledSwitch.
// Closing writes the schedule to the settings file at once.
//
// Main thread only.

#include "session/Autostart.h"

#include <QWidget>
#include <functional>
#include <memory>

class QCheckBox;
class QLabel;
class QPushButton;
class QTableWidget;
class SettingsFile;
class TDienste;

class TfrmAutostart : public QWidget
{
    Q_OBJECT
public:
    // `plan`: the schedule shown and edited (the session's; not owned); null: one of the window's own.
    TfrmAutostart(SettingsFile& settings, TDienste& serviceProvider, QWidget* parent = nullptr,
                  AutostartPlan* plan = nullptr);

    // Captions of the current language, cells and switch from the settings. Returns the switch.
    bool Init();
    // One reading of the clock: clock label (while visible), next-time label, and Stop (2) and Start (1)
    // through OnScheduledSwitch when their minute has come. `isMeasuringInstance`/`measuringNow`: the main window's role and
    // state at this moment.
    void CheckAutostart(bool isMeasuringInstance, bool measuringNow);
    // What one check found: the clock label (while visible) and the next-time label.
    void showCheck(const AutostartCheck& p);
    // Applies the caption set of `sprache` ('D' or 'E').
    void applyAutostartLanguage(QChar sprache);

    const AutostartPlan& Plan() const { return m_plan; }
    bool Ein() const { return m_plan.Ein(); }

    // Carries out Stop (2) or Start (1), as the main window's buttons do.
    std::function<void(int tag)> OnScheduledSwitch;
    // The window was closed; the switch as it is now (the main window's button shows it).
    std::function<void(bool ein)> OnClosed;

    QTableWidget* StringGrid1 = nullptr;
    QCheckBox* cbAutostart = nullptr;
    QLabel* lblUhrzeit = nullptr;
    QLabel* lblNaechsteSchaltzeit = nullptr;
    QPushButton* btnClose = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void fillCellsFromPlan();
    void cellEdited(int row, int column);
    // Frames a cell red (with a tooltip) while its text does not read as a time.
    void markCell(int row, int column);
    void FormClose();

    SettingsFile& m_settings;
    TDienste& m_serviceProvider;
    std::unique_ptr<AutostartPlan> m_ownPlan;
    AutostartPlan& m_plan;
    bool m_filling = false; // cells are being filled from the plan
};

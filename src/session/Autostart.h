#pragma once
// The auto-start schedule as a plain rule: one start and one stop time per weekday (row 0 = Monday) and a
// switch, checked several times a second and evaluated once per new minute. The window TfrmAutostart
// shows and edits it; tests drive it with a clock of their own.
//
// Main thread only.

#include "platform/DateTime.h"
#include "platform/FormatSettings.h"

#include <QList>
#include <QPair>
#include <QString>
#include <array>

class TCustomIniFile;

// What one check decided.
struct AutostartCheck
{
    QString ClockTime;              // "hh:mm" of the reading, for the clock label
    bool minuteEvaluated = false; // a new minute was evaluated; nextSwitch is valid
    bool Stop = false;        // stop the measurement now
    bool Start = false;       // then start it (a start and a stop at the same minute leave it running,
                              // and the first check after the program started inside a window starts)
    QString nextSwitch;         // "hh:mm - Start", "hh:mm - Stop" or empty
};

class AutostartPlan
{
public:
    static constexpr int DaysPerWeek = 7;
    static constexpr const char* Sektion = "Autostart";

    // Cell texts as typed, per weekday row (0 = Monday ... 6 = Sunday).
    struct Zeile
    {
        QString Start;
        QString Stop;
    };
    std::array<Zeile, DaysPerWeek> GridRows;

    bool Ein() const { return m_ein; }
    // Switching off forgets the minute last evaluated, so switching on again evaluates the current minute
    // at once, whenever that is.
    void SetEin(bool ein);

    // One check with one reading of the clock (`jetzt`): in a measuring instance (`isMeasuringInstance`) a stop
    // time acts only while measuring (`measuringNow`), a start time only while stopped; elsewhere nothing acts.
    AutostartCheck CheckAutostart(TDateTime jetzt, bool isMeasuringInstance, bool measuringNow, const RegionalFormat& fs);

    // The schedule's last switching time at or before `jetzt` (up to a week back) was a start: the time
    // lies inside a scheduled measuring window. A start and a stop at the same minute count as a start
    // (the stop is carried out first).
    bool insideWindow(TDateTime jetzt, const RegionalFormat& fs) const;
    // The weekday row of a time: Monday 0 ... Sunday 6.
    static int weekdayRow(TDateTime t);
    // A cell as minutes since midnight in the regional time format; -1 when empty or not a time.
    static int Minute(const QString& zelle, const RegionalFormat& fs);
    // A cell that holds text that does not read as a time (an empty cell is no fault: no switching).
    static bool isInvalidCell(const QString& zelle, const RegionalFormat& fs);
    // Such cells as (row, column): column 1 = Start, 2 = Stop.
    QList<QPair<int, int>> invalidCells(const RegionalFormat& fs) const;

    // Section "Autostart": "Start_0" ... "Stop_6" (cell texts) and "Autostart" ("1"/"0").
    void readFrom(const TCustomIniFile& ini);
    void saveToIni(TCustomIniFile& ini) const;

private:
    bool m_ein = false;
    QString m_lastMinute; // "hh:mm" last evaluated; empty: none
    // The first check since the program started has not run yet. A program started inside a scheduled
    // window (a reboot at 21:00, a power cut) starts measuring at that check instead of waiting for the
    // next day's start time.
    bool m_programStartPending = true;
};

#pragma once
// Carrying a measurement on after the program ended without "Stop" (power cut, kill, crash, a closed
// window, a reboot): while a measurement runs, a small state file in the data folder says so, with the
// technician and the measuring day. The next start of the same mode on the same measuring day finds it
// and resumes measuring; the minutes in between stay at 0 measured seconds, and the event log gets
// "Messung fortgesetzt" with the time the program had ended (the end of the last measured second in the
// day record). Stop and Pause clear the state; a new measuring day does not resume.
//
// The settings file's "Messung" / "FortsetzenNachNeustart" (1 by default) turns it off.
//
//     MeasurementResume resume(folders.Daten + "/Pegrix 2023 N.lauf");
//     const ResumePlan plan = resume.planAtStart(enabled, Now(), boundary, dayRecord);
//     resume.measuringChanged(true, technician, Now(), boundary);   // Start
//     resume.measuringChanged(false, {}, Now(), boundary);          // Stop, Pause
//
// Main thread only. The file is small and rewritten atomically, at Start, Stop and Pause only.

#include "platform/DateTime.h"

#include <QString>

class TMwTag;
class TCustomIniFile;

struct ResumePlan
{
    bool resume = false;
    QString technician; // who was measuring
    TDateTime endedAt = 0.0; // end of the last measured second before the end (0: none measured)
};

class MeasurementResume
{
public:
    static constexpr const char* SettingsSection = "Messung";
    static constexpr const char* SettingsKey = "FortsetzenNachNeustart";

    // The state file of the mode with letter `modeLetter` in folder `dataFolder`.
    static QString stateFilePath(const QString& dataFolder, const QString& modeLetter);
    // "FortsetzenNachNeustart" of section "Messung", 1 when missing.
    static bool enabledIn(const TCustomIniFile& settings);

    explicit MeasurementResume(const QString& stateFilePath) : m_path(stateFilePath) {}

    // Records the measuring state now (Start: true with the technician; Stop and Pause: false). False
    // with the reason when the file could not be written.
    bool measuringChanged(bool measuring, const QString& technician, TDateTime now, double dayBoundary,
                          QString* error = nullptr) const;

    // What the program start should do: resume when enabled, the state file says a measurement ran
    // and it ran on the measuring day of `now`.
    ResumePlan planAtStart(bool enabled, TDateTime now, double dayBoundary, const TMwTag& day) const;

    // The measuring day (a day number) that time t belongs to with the given day boundary (fraction).
    static qint64 measuringDayOf(TDateTime t, double dayBoundary);
    // End of the last measured second stored in the day record (0 when none).
    static TDateTime lastMeasuredMoment(const TMwTag& day);
    // The event line text: "Messung fortgesetzt (Programmende hh:mm:ss)".
    static QString resumedEventText(TDateTime endedAt);

private:
    QString m_path;
};

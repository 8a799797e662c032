#pragma once
// Start, Stop and Pause of the main window as plain rules: what each button (told apart by its tag)
// does to the engine state, which buttons are usable afterwards, and the event line it leaves.

#include "files/Protokoll.h" // eventLogLine
#include "platform/DateTime.h"

#include <QString>

enum class MeasureButton {
    Start = 1,
    Stop = 2,
    Pause = 3,
};

struct MeasuringStep
{
    bool isMeasuring = false;               // engine state afterwards: hsMessung (true) or hsPause
    bool takeOverTechnician = false; // the selected technician goes into the protocol's "Messtechniker"
    bool openCalibrationDialog = false;      // the engine dialog opens on "Kalibrieren" before the event is logged
    QString logEvent;                  // "Start", "Stop", "Pause"
};

// Tag 1, 2 or 3; false for any other tag (nothing happens then).
bool stepForButton(int tag, MeasuringStep& oneStep);

struct ButtonStates
{
    bool Start = false;
    bool Stop = false;
    bool Pause = false;
};

// While measuring only Stop and Pause can be pressed; otherwise Start, and only while a technician is
// selected in the technician box.
ButtonStates buttonStatesFor(bool measuringNow, bool technicianSelected);

// Closing the main window: a measurement running asks text 1008 first, unless the program ends on a
// termination signal (nobody is there to answer; the measurement resumes at the next start).
bool closeAsksFirst(bool measuringRole, bool measuringNow, bool endingOnSignal);

// The event line every end of a measuring instance leaves, with its time.
inline const QString& programEndEvent()
{
    static const QString text = QStringLiteral("Programmende");
    return text;
}

#pragma once
// Start, Stop and Pause of the main window as plain rules: what each button (told apart by its tag)
// does to the engine state, which buttons are usable afterwards, and the event line it leaves.

#include "files/Protokoll.h" // EreignisZeile
#include "platform/DateTime.h"

#include <QString>

enum class MeasureButton {
    Start = 1,
    Stop = 2,
    Pause = 3,
};

struct MeasuringStep
{
    bool Messen = false;               // engine state afterwards: hsMessung (true) or hsPause
    bool TechnikerUebernehmen = false; // the selected technician goes into the protocol's "Messtechniker"
    bool KalibrierDialog = false;      // the engine dialog opens on "Kalibrieren" before the event is logged
    QString Ereignis;                  // "Start", "Stop", "Pause"
};

// Tag 1, 2 or 3; false for any other tag (nothing happens then).
bool MessungSchalten(int tag, MeasuringStep& schritt);

struct ButtonStates
{
    bool Start = false;
    bool Stop = false;
    bool Pause = false;
};

// While measuring only Stop and Pause can be pressed; otherwise Start, and only while a technician is
// selected in the technician box.
ButtonStates KnopfZustand(bool messen, bool technikerGewaehlt);

#pragma once
// The value documents every consumer reads by section and key. Owned by the main window for the whole
// run (a viewer fills them from received text instead of from its engine); passed by reference, never
// copied. Main thread only.

#include "core/StringIniFile.h"

struct ValueDocuments
{
    TStringIniFile FIniMom;      // "MOM": momentary values, rewritten every 100 ms
    TStringIniFile FIniDosis;    // "DOS": minute-window, block and dose values, every 100 ms
    TStringIniFile FIniInfo;     // "INF": hardware, channels, VU bars, value catalogue
    TStringIniFile FIniKaliKori; // "KAL": calibration and correction data
};

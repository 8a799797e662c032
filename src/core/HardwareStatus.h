#pragma once
// The level engine's state and the reference points of a correction measurement.
//
// The states entered are hsPause (start state; Stop and Pause), hsMessung (Start), hsKalibrierung and
// hsKorrektur (the calibration buttons; the calibration object returns to hsPause when it is done).
// hsKalibrierungGestartet and hsKorrekturGestartet complete the numbering and are never entered.

#include <cstdint>

enum THardwareStatus : uint8_t {
    hsPause = 0,
    hsKalibrierung = 1,
    hsKalibrierungGestartet = 2,
    hsKorrektur = 3,
    hsKorrekturGestartet = 4,
    hsMessung = 5,
};

// Where a correction measurement is taken: the relevant immission point for channel 0 (A), for channel 1
// (C), or the microphone location.
enum TKorrekturStatus : uint8_t {
    ksSerMIA = 0,
    ksSerMIC = 1,
    ksSerEI = 2,
};

// States in which the correction offset is added and slots count into the windows.
constexpr bool isPauseOrMeasuring(THardwareStatus s)
{
    return s == hsPause || s == hsMessung;
}

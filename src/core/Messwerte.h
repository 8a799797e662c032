#pragma once
// The level engine's value records: momentary values per channel, one 100 ms slot of the half-hour
// ring, the sliding windows and the block and dose values. Levels are dB in single precision, energies
// linear (10^(L/10) per 100 ms slot) in extended precision.

#include "core/HardwareStatus.h"

#include <QString>

// Octave-band levels of the older hardware; carried along, never filled.
struct TOktavwerte
{
    float Pegel[10] = {};
};

// One per channel.
struct TMomentanwerte
{
    float Fast = 0.0f;      // level of the last 100 ms block ("LF")
    float FastRelFS = 0.0f; // Fast below digital full scale, corrected while measuring ("LF (rel. FS)")
    float PeakRelFS = 0.0f; // Peak below digital full scale, likewise ("Lpeak (rel. FS)")
    float FastMax = 0.0f;   // highest Fast since the start of the current minute ("Lmax60")
    float Slow = 0.0f;      // Leq of the last 10 slots, 1 s ("LS")
    float Peak = 0.0f;      // peak level of the last block ("Lpeak")
    float PeakMax = 0.0f;   // highest Peak since the start of the current minute ("Lpeak60")
    float PeakHold = 0.0f;  // not used
    float Leq_block = 0.0f; // not set; published as "LeqBlockXL2"
    float Leq_dt = 0.0f;    // level stored into the ring for the last block (equals Fast)
    float MaxHS = 0.0f;     // highest Fast during hsMessung in the current half-hour
    float PeakHS = 0.0f;    // highest Peak during hsMessung in the current half-hour
    float k = 0.0f;         // correction offset in dB ("KA" / "KC")
    TOktavwerte Oktaven;    // not used
    QString Zeit;           // not used
    float FS = 140.0f;      // dB SPL at digital full scale ("FullScale")
};

// One 100 ms slot of the half-hour ring. Energie 0 means "no value" (a gap the next tick may fill).
struct TBlockwert
{
    long double Energie[2] = {0.0L, 0.0L};
    THardwareStatus Status = hsPause; // state when the slot was written
};

// Sliding windows of one channel, dB; never below -30 dB.
struct TMittelwerte
{
    float Leq5 = 0.0f;
    float Leq10 = 0.0f;
    float Leq30 = 0.0f;
    float Leq60 = 0.0f;
    float Leq5Min = 0.0f;
    float Leq10Min = 0.0f;
    float Leq30Min = 0.0f;
    // Sliding windows the regulation limits need, over the last hour of slots (LimitWindows); "DOS"
    // carries them as "Leq15Min", "Leq60Min", "Lmax15Min", "Lmax60Min".
    float Leq15Min = 0.0f;
    float Leq60Min = 0.0f;
    float Lmax15Min = 0.0f; // highest fast level of the counted slots of the last 15 minutes
    float Lmax60Min = 0.0f; // and of the last 60 minutes
};

// Block and dose values of one channel.
struct TDosiswerte
{
    float Leq30BlockStart = 0.0f;     // dB, Leq of the counted slots of the current half-hour
    float Leq30Block = 0.0f;          // dB, the half-hour's energy spread over 30 minutes
    float Leq120Block = 0.0f;         // dB, this and the three preceding half-hours over 120 minutes
    float Dosis30Block99 = 0.0f;      // %, against 99 dB
    float Dosis120Block99 = 0.0f;     // %
    float Dosis30Block95 = 0.0f;      // %, against 95 dB
    float Dosis120Block95 = 0.0f;     // %
    long double EnergieVorher = 0.0L; // energy of the three preceding half-hours, in slot units
    float DosisLimiter = 0.0f;        // %, against the channel's configured 100 % level
};

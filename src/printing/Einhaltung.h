#pragma once
// The day against the limits of the display setup in force, for page 1 of the protocol. Every figure is
// taken from the day record alone (half-hour and minute words, dB x 100), so that the printed summary and
// the day file agree to the hundredth of a dB. "Over" means above the limit, not equal to it.

#include "core/MwTag.h"
#include "displays/Grenzwerte.h"

#include <QList>

struct TEinhaltung
{
    TGrenzwert Grenzwert;
    bool hatWert = false;      // something was measured on the limit's channel
    double Hoechstwert = 0;    // dB: highest half-hour Leq30 or highest minute Lpeak
    int hoechstMinute = 0;     // where it was: first minute (0 … 1439) of that half-hour or minute
    TDateTime hoechstZeit = 0; // the record's own start time of that half-hour or minute
    int halbstundenUeber = 0;  // measured half-hours whose Leq30 (or Lpeak) is over the limit
    int minutenUeber = 0;      // measured minutes whose Leq (for a Leq30 limit) is over the limit
    int spitzenUeber = 0;      // measured minutes whose Lpeak (for a peak limit) is over the limit
    double hoechsteDosis = 0;  // %, the 30-minute dose against the limit at its highest (Leq30 only);
                               // for a Leq window of a preset: the window's energy against the limit's
    int fensterUeber = 0;      // Leq window of a preset: measured minutes at which the window ending there
                               // (sliding) or their clock block was over the limit
};

struct TEinhaltungsBericht
{
    bool gemessen = false; // any minute of the day (0 … 1439) measured
    int MinuteVon = 0;     // the measured span, rounded to half-hours (see measuredSpan)
    int MinuteBis = 0;
    long SekundenGemessen = 0; // seconds measured in it
    QList<TEinhaltung> zeilen; // one per limit, in the order of the limits
};

// A Leq window of a regulation preset (TGrenzwert::Art::Leq) is checked over whole minutes: the energy of
// the measured seconds of its minutes (seconds × 10^(Leq/10), from the minute words) spread over the
// window's length, as the engine spreads a window's energy; a sliding window ends at every measured minute
// (a window beginning before the day's first minute holds only the day's minutes), clock blocks start at
// minutes that are multiples of their length. A highest fast level (Art::FastMax) is checked against the
// minutes' "Lmax" as a peak limit against their "Lpeak".
TEinhaltungsBericht einhaltungBerechnen(const TMwTag& tag, const QList<TGrenzwert>& grenzwerte);

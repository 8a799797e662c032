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
    double hoechsteDosis = 0;  // %, the 30-minute dose against the limit at its highest (Leq30 only)
};

struct TEinhaltungsBericht
{
    bool gemessen = false; // any minute of the day (0 … 1439) measured
    int MinuteVon = 0;     // the measured span, rounded to half-hours (see measuredSpan)
    int MinuteBis = 0;
    long SekundenGemessen = 0; // seconds measured in it
    QList<TEinhaltung> zeilen; // one per limit, in the order of the limits
};

TEinhaltungsBericht einhaltungBerechnen(const TMwTag& tag, const QList<TGrenzwert>& grenzwerte);

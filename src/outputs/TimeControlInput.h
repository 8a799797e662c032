#pragma once
// What a person types into a time-control entry, judged where it is typed: a field that cannot work is
// marked and named, and never stored in place of what it was meant to be (a start time "22.00" must not
// run the night reduction at midnight, "P=300" must not reach the limiter as some other value).
//
// An empty field is no fault (no date, weekday or time restriction; no crossfade).

#include "platform/FormatSettings.h"

#include <QString>

enum class TimeControlField {
    Datum,          // dates dd.mm.yyyy, any separators between them
    NichtDatum,
    Wochentag,      // short weekday names (German or the system's), any separators
    NichtWochentag,
    UhrzeitStart,   // a time of day in the system's format
    DauerSekunden,  // whole seconds, 0 or more
    Kommando,       // letter[channel]=value pieces; dB values within 0..100
};

// Why the text cannot work in that field (German), empty when it can.
QString timeControlInputError(TimeControlField field, const QString& text, const RegionalFormat& fs);

// The caption of the field as the editor shows it ("Uhrzeit Start", ...).
QString timeControlFieldName(TimeControlField field);

// Largest level in a command (dB): attenuation, thresholds and reference levels.
constexpr double TimeControlMaxDb = 100.0;

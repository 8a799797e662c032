#pragma once
// The dashboard's share of the overview: the two value areas and the dose panel as the web page shows
// them - the same texts, colours and legends the panels paint, taken from the same computation.

#include "web/WebValues.h"

class TAnzeigeBereichHelper;
class TDosisHelper;
class TStringIniFile;

// Computes both areas (as their Paint does) and copies texts, colours and legends, the dose panel's
// figures (as of its last Calc), the limiter reduction "Lim" of the momentary values, when present, and
// the limits' headroom and the alarm (FillLimitValues).
void FillWebValues(web::WebNow& values, TAnzeigeBereichHelper& oben, TAnzeigeBereichHelper& unten,
                   const TDosisHelper& doseData, const TStringIniFile& iniMom);
// The limits of the preset in force (headroom and time to each) and the alarm, as "MOM" carries them.
void FillLimitValues(web::WebNow& values, const TStringIniFile& iniMom);
// One area: its text, value, band and colours, and its legend in both languages.
web::WebArea WebAreaOf(TAnzeigeBereichHelper& area);

#include "displays/WebAnsicht.h"

#include "core/StringIniFile.h"
#include "displays/AnzeigeBereichHelper.h"
#include "displays/DosisHelper.h"
#include "localisation/Sprache.h"
#include "platform/Formatting.h"

#include <cmath>

web::WebArea WebAreaOf(TAnzeigeBereichHelper& area)
{
    area.computeValue();
    web::WebArea a;
    a.text = area.ValueText();
    a.value = area.Value();
    a.legend = area.Legende();
    // The legend is the channel prefix followed by the value's name in the program's language.
    const QString shown = Sprache().IsEnglish() ? Sprache().D2E(area.Wert()) : area.Wert();
    const QString prefix = a.legend.endsWith(shown) ? a.legend.left(a.legend.size() - shown.size()) : QString();
    a.legendDe = a.legend.endsWith(shown) ? prefix + area.Wert() : a.legend;
    a.legendEn = a.legend.endsWith(shown) ? prefix + Sprache().D2E(area.Wert()) : a.legend;
    a.font = web::colourText(area.ColorFont());
    a.ground = area.Invers() ? QString() : web::colourText(area.ColorBrush());
    // The band the computation chose: in normal mode the ground tells it, inverted the digit colour does.
    const auto pick = [&](TAlphaColor chosen, TAlphaColor green, TAlphaColor yellow) {
        return chosen == green ? QStringLiteral("green") : chosen == yellow ? QStringLiteral("yellow") : QStringLiteral("red");
    };
    a.band = area.Invers() ? pick(area.ColorFont(), area.MinSchrift(), area.GelbSchrift())
                           : pick(area.ColorBrush(), area.MinFarbe(), area.GelbFarbe());
    return a;
}

void FillWebValues(web::WebNow& v, TAnzeigeBereichHelper& oben, TAnzeigeBereichHelper& unten,
                   const TDosisHelper& dosis, const TStringIniFile& iniMom)
{
    v.areas = {WebAreaOf(oben), WebAreaOf(unten)};
    v.areasValid = true;
    const int k = dosis.labelChannel();
    v.doseValid = true;
    v.doseChannel = dosis.Kanalname(k);
    v.dose = dosis.GetDosisValue(0);
    v.doseText = FormatFloat(QStringLiteral("0.0%"), v.dose);
    v.dose100Text = FormatFloat(QStringLiteral("0.0 dB"), dosis.GetDosis100(0));
    v.blockTime = dosis.Zeitdosis();
    v.blockTimeText = FormatFloat(QStringLiteral("0.0%"), v.blockTime);
    const QString kanal0 = QStringLiteral("Kanal 0");
    v.limiterValid = iniMom.ValueExists(kanal0, QStringLiteral("Lim"));
    if (v.limiterValid) {
        // As the value area shows "Limiter Pegelreduktion": a single, negated.
        const float lim = float(iniMom.ReadFloat(kanal0, QStringLiteral("Lim"), 0));
        v.limiter = lim;
        v.limiterText = FormatFloat(QStringLiteral("0.0"), 0.0 - double(lim));
    }
}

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
                   const TDosisHelper& doseData, const TStringIniFile& iniMom)
{
    v.areas = {WebAreaOf(oben), WebAreaOf(unten)};
    v.areasValid = true;
    const int k = doseData.labelChannel();
    v.doseValid = true;
    v.doseChannel = doseData.Kanalname(k);
    v.dose = doseData.GetDosisValue(0);
    v.doseText = FormatFloat(QStringLiteral("0.0%"), v.dose);
    v.dose100Text = FormatFloat(QStringLiteral("0.0 dB"), doseData.GetDosis100(0));
    // The minute chart's limit line: the setup's limit of channel 1's 30-minute level, as the graph draws it.
    v.limitValid = true;
    v.limit = doseData.GetDosis100(0);
    v.limitName = QStringLiteral("LAeq 30 min");
    v.limitText = FormatFloat(QStringLiteral("0.0 dB"), v.limit);
    v.blockTime = doseData.Zeitdosis();
    v.blockTimeText = FormatFloat(QStringLiteral("0.0%"), v.blockTime);
    const QString channel0 = QStringLiteral("Kanal 0");
    v.limiterValid = iniMom.ValueExists(channel0, QStringLiteral("Lim"));
    if (v.limiterValid) {
        // As the value area shows "Limiter Pegelreduktion": a single, negated.
        const float lim = float(iniMom.ReadFloat(channel0, QStringLiteral("Lim"), 0));
        v.limiter = lim;
        v.limiterText = FormatFloat(QStringLiteral("0.0"), 0.0 - double(lim));
    }
}

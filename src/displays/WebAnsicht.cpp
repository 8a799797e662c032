/*
 * Copies the two value areas, the dose panel and the limit status from "MOM" into the web page's
 * snapshot structure. WebAreaOf runs an area's own computation, copies its text, value, colours
 * and legends, and names the band from the configured colour the computation picked.
 * FillLimitValues rebuilds the headroom list on each call and fills the alarm record.
 * FillWebValues calls WebAreaOf for both areas, copies the dose figures and then calls
 * FillLimitValues, so one call refreshes every block it marks valid. The ini documents passed in
 * are only read.
 */
#include "displays/WebAnsicht.h"

#include "core/StringIniFile.h"
#include "displays/AnzeigeBereichHelper.h"
#include "displays/DosisHelper.h"
#include "displays/ReserveBereich.h"
#include "localisation/Sprache.h"
#include "platform/Formatting.h"

#include <cmath>

web::WebArea WebAreaOf(TAnzeigeBereichHelper& area)
{
    // This has to run first: ValueText, Value and the colours read below come from this
    // computation, so skipping it would send values from an earlier one.
    area.computeValue();
    web::WebArea a;
    a.text = area.ValueText();
    a.value = area.Value();
    a.legend = area.Legende();
    if (area.IstReserve()) {
        // The headroom area: the row that matters most, named after its limit (every row: FillLimitValues).
        const ReserveBereich& r = area.Reserve();
        // A negative index means there is no row to lead; the legend is then the bare area name,
        // and textDe and textEn are not set here.
        const int lead = r.leadingRow();
        const QString row = lead >= 0 ? QStringLiteral(" ") + r.Zeilen()[lead].name : QString();
        a.legendDe = ReserveBereich::shownName(false) + row;
        a.legendEn = ReserveBereich::shownName(true) + row;
        if (lead >= 0) {
            a.textDe = ReserveBereich::reserveText(r.Zeilen()[lead].headroom, false);
            a.textEn = ReserveBereich::reserveText(r.Zeilen()[lead].headroom, true);
        }
    } else {
        // The legend is the channel prefix followed by the value's name in the program's language.
        const QString shown = Sprache().IsEnglish() ? Sprache().D2E(area.Wert()) : area.Wert();
        // A legend ending in the shown name is split so that each language gets its own name: a
        // 10-character legend ending in a 3-character name keeps its first 7 characters as the
        // prefix. A legend that does not end this way is sent unchanged in both languages.
        const bool named = a.legend.endsWith(shown);
        const QString prefix = named ? a.legend.left(a.legend.size() - shown.size()) : QString();
        a.legendDe = named ? prefix + area.Wert() : a.legend;
        a.legendEn = named ? prefix + Sprache().D2E(area.Wert()) : a.legend;
    }
    a.font = web::colourText(area.ColorFont());
    // Inverted areas send no ground colour, because their band is carried by the digit colour.
    a.ground = area.Invers() ? QString() : web::colourText(area.ColorBrush());
    // The band the computation chose: in normal mode the ground tells it, inverted the digit colour does.
    const auto pick = [&](TAlphaColor chosen, TAlphaColor green, TAlphaColor yellow) {
        // A colour that matches neither the green nor the yellow setting is reported as red, so
        // any third colour counts as red.
        return chosen == green ? QStringLiteral("green") : chosen == yellow ? QStringLiteral("yellow") : QStringLiteral("red");
    };
    a.band = area.Invers() ? pick(area.ColorFont(), area.MinSchrift(), area.GelbSchrift())
                           : pick(area.ColorBrush(), area.MinFarbe(), area.GelbFarbe());
    return a;
}

namespace {
QString bandName(TrafficLight t)
{
    return t == TrafficLight::Gruen ? QStringLiteral("green") : t == TrafficLight::Gelb ? QStringLiteral("yellow")
                                                                                         : QStringLiteral("red");
}
} // namespace

void FillLimitValues(web::WebNow& v, const TStringIniFile& iniMom)
{
    const LimitStatus status = LimitStatus::readFrom(iniMom);
    v.presetName = status.presetName;
    // Cleared first, so that repeated calls do not append rows to an earlier list.
    v.headroom.clear();
    const QList<ReserveZeile> de = ReserveBereich::zeilen(status, false);
    // Both tables come from the same status snapshot. The loop pairs them by index, taking names,
    // limits and times from the German rows and the reserve and time texts from the English ones.
    const QList<ReserveZeile> en = ReserveBereich::zeilen(status, true);
    for (int i = 0; i < de.size(); ++i) {
        web::WebHeadroom h;
        h.name = de[i].name;
        h.limitText = de[i].grenzeText;
        // Any kind other than Over or Free is sent as "level".
        h.kind = de[i].headroom.kind == Headroom::Kind::Over   ? QStringLiteral("over")
                 : de[i].headroom.kind == Headroom::Kind::Free ? QStringLiteral("free")
                                                               : QStringLiteral("level");
        h.level = de[i].headroom.level;
        h.reserveDe = de[i].reserveText;
        h.reserveEn = en[i].reserveText;
        h.seconds = de[i].secondsToLimit;
        h.timeDe = de[i].zeitText;
        h.timeEn = en[i].zeitText;
        h.band = bandName(de[i].band);
        v.headroom << h;
    }
    // This is false when the preset in force has no limit rows.
    v.headroomValid = !v.headroom.isEmpty();

    const AlarmView& a = status.alarm;
    // The alarm is marked valid on every call, even when it is disabled; enabled and raised carry
    // its state.
    v.alarmValid = true;
    v.alarm.enabled = a.enabled;
    v.alarm.raised = a.raised;
    v.alarm.number = a.number;
    // A kind other than the three named ones gives an empty string.
    v.alarm.kind = a.kind == AlarmView::Kind::LimitPassed ? QStringLiteral("passed")
                   : a.kind == AlarmView::Kind::LimitNear ? QStringLiteral("near")
                   : a.kind == AlarmView::Kind::NoSignal  ? QStringLiteral("noSignal")
                                                          : QString();
    v.alarm.limitName = a.limitName;
    v.alarm.valueText = FormatFloat(QStringLiteral("0.0"), a.value);
    v.alarm.limitText = FormatFloat(QStringLiteral("0.0"), a.limit);
    v.alarm.seconds = a.seconds;
    v.alarm.time = a.time;
    v.alarm.text = a.text();
    v.alarm.noSignal = a.noSignal;
}

void FillWebValues(web::WebNow& v, TAnzeigeBereichHelper& oben, TAnzeigeBereichHelper& unten,
                   const TDosisHelper& doseData, const TStringIniFile& iniMom)
{
    // Both areas are computed again on every call, because WebAreaOf runs their computation.
    v.areas = {WebAreaOf(oben), WebAreaOf(unten)};
    v.areasValid = true;
    // labelChannel only picks the channel name the dose block is labelled with; the dose figures
    // themselves are read for index 0.
    const int k = doseData.labelChannel();
    v.doseValid = true;
    v.doseChannel = doseData.Kanalname(k);
    v.dose = doseData.GetDosisValue(0);
    v.doseText = FormatFloat(QStringLiteral("0.0%"), v.dose);
    v.dose100Text = FormatFloat(QStringLiteral("0.0 dB"), doseData.GetDosis100(0));
    // The minute chart's limit line: the setup's limit of channel 1's 30-minute level, as the graph draws it.
    v.limitValid = true;
    // The limit line reuses the same 100 % dose level as dose100Text, under a fixed name.
    v.limit = doseData.GetDosis100(0);
    v.limitName = QStringLiteral("LAeq 30 min");
    v.limitText = FormatFloat(QStringLiteral("0.0 dB"), v.limit);
    v.blockTime = doseData.Zeitdosis();
    v.blockTimeText = FormatFloat(QStringLiteral("0.0%"), v.blockTime);
    FillLimitValues(v, iniMom);
    const QString channel0 = QStringLiteral("Kanal 0");
    // The limiter is only sent when "Kanal 0" of "MOM" holds "Lim"; otherwise limiterValid is
    // false and the limiter fields are left as they were.
    v.limiterValid = iniMom.ValueExists(channel0, QStringLiteral("Lim"));
    if (v.limiterValid) {
        // As the value area shows "Limiter Pegelreduktion": a single, negated.
        const float lim = float(iniMom.ReadFloat(channel0, QStringLiteral("Lim"), 0));
        v.limiter = lim;
        // The text shows the reduction negated: a "Lim" of 3.5 becomes -3.5 before it is formatted
        // with one decimal.
        v.limiterText = FormatFloat(QStringLiteral("0.0"), 0.0 - double(lim));
    }
}

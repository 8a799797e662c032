/*
 * Builds the limit lists that the graph and the protocol check a day against. Each limit carries
 * its kind, channel, level in dB and a label with the channel's weighting letter.
 * GrenzwerteDerEinstellung reads the chosen preset key and either hands over to
 * GrenzwerteDerVorgabe or builds the two default limits from the dose and the red peak threshold.
 * measuredSpan scans a day's minute records and widens the measured range to whole half-hours.
 */
#include "displays/Grenzwerte.h"

#include "core/DoseValues.h"
#include "core/MwTag.h"
#include "platform/CustomIniFile.h"

#include <cmath>

QList<TGrenzwert> GrenzwerteDerVorgabe(const RegulationPreset& preset, QChar filter0, QChar filter1)
{
    QList<TGrenzwert> liste;
    for (const RegulationLimit& l : preset.limits) {
        if (!l.valid())
            continue;
        // Channel 1 takes filter1, and every other channel number takes filter0.
        const QChar letter = l.channel == 1 ? filter1 : filter0;
        QString name = l.name();
        // Overwrites the second character of the limit's own name with the weighting letter, so
        // the label follows the setup's filters.
        name[1] = letter;
        TGrenzwert g;
        g.Kanal = l.channel;
        g.Pegel = l.level;
        switch (l.measure) {
        case LimitMeasure::Leq:
            // Only a clock-aligned window of 1800 s becomes Leq30, and the channel is not checked
            // here.
            if (l.window == LimitWindow::ClockBlock && l.seconds == 1800) {
                g.art = TGrenzwert::Art::Leq30;
                g.name = QStringLiteral("L") + letter + QStringLiteral("eq 30 min");
            } else {
                g.art = TGrenzwert::Art::Leq;
                // Rounds up to whole minutes: 60 s gives 119 / 60 = 1, and 90 s gives 149 / 60 =
                // 2.
                g.minuten = (l.seconds + 59) / 60;
                g.gleitend = l.window == LimitWindow::Sliding;
                g.name = name;
            }
            break;
        case LimitMeasure::Peak:
            g.art = TGrenzwert::Art::Peak;
            g.name = name;
            break;
        case LimitMeasure::FastMax:
            g.art = TGrenzwert::Art::FastMax;
            g.name = name;
            break;
        }
        liste.append(g);
    }
    return liste;
}

QList<TGrenzwert> GrenzwerteDerEinstellung(const TCustomIniFile* AIni, const QString& ASec, QChar filter0,
                                           QChar filter1)
{
    // Another preset than DIN 15905-5 brings its own limits; DIN's are the setup's, as always.
    if (AIni && RegulationPresets::chosenKey(*AIni, ASec) != QLatin1String(RegulationPresets::DefaultKey))
        return GrenzwerteDerVorgabe(RegulationPresets::presetInForce(AIni, ASec), filter0, filter1);

    // The dose's own reading of "Dosis1", so that the limit line and the dose display agree.
    DoseValues dose;
    if (AIni)
        dose.LoadIniValues(*AIni, ASec, QStringLiteral("Dosis"));
    const double peak = AIni ? AIni->ReadFloat(ASec, QStringLiteral("GrafikPeakRot"), 135) : 135.0;
    QList<TGrenzwert> liste;
    const float leq = dose.GetDosis100(0);
    if (std::isfinite(leq))
        liste.append(TGrenzwert{TGrenzwert::Art::Leq30, 0, leq,
                                QStringLiteral("L") + filter0 + QStringLiteral("eq 30 min")});
    // A threshold that is not finite, or whose magnitude is 1000 or more, drops the peak limit.
    if (std::isfinite(peak) && std::abs(peak) < 1000)
        liste.append(TGrenzwert{TGrenzwert::Art::Peak, 1, float(peak),
                                QStringLiteral("L") + filter1 + QStringLiteral("peak")});
    return liste;
}

bool measuredSpan(const TMwTag& tag, int& von, int& bis)
{
    int erste = -1;
    int letzte = -1;
    for (int m = 0; m < TMwTag::MinutesPerDay; ++m) {
        if (tag.Minute(m).SekundenGemessen == 0)
            continue;
        if (erste < 0)
            erste = m;
        letzte = m;
    }
    if (erste < 0) {
        von = 0;
        bis = TMwTag::MinutesPerDay;
        return false;
    }
    // Example: a first measured minute of 45 and a last of 100 give von = 30 and bis = (101 + 29)
    // / 30 * 30 = 120.
    von = erste / 30 * 30;
    bis = (letzte + 1 + 29) / 30 * 30;
    return true;
}

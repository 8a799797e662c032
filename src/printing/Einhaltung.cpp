#include "printing/Einhaltung.h"

#include <cmath>

namespace {

double dB(uint16_t word)
{
    return word / 100.0;
}

} // namespace

TEinhaltungsBericht einhaltungBerechnen(const TMwTag& tag, const QList<TGrenzwert>& grenzwerte)
{
    TEinhaltungsBericht b;
    b.gemessen = measuredSpan(tag, b.MinuteVon, b.MinuteBis);
    for (int m = 0; m < TMwTag::MinutesPerDay; ++m)
        b.SekundenGemessen += tag.Minute(m).SekundenGemessen;
    for (const TGrenzwert& g : grenzwerte) {
        TEinhaltung e;
        e.Grenzwert = g;
        const int c = g.Kanal & 1;
        const double limit = g.Pegel;
        if (g.art == TGrenzwert::Art::Leq30) {
            for (int k = 0; k <= TMwTag::LastIndex; ++k) {
                const TMwHalbeStunde& hs = tag.HalbeStunde(k);
                if (hs.SekundenGemessen == 0)
                    continue;
                const double v = dB(hs.Leq30[c]);
                if (!e.hatWert || v > e.Hoechstwert) {
                    e.Hoechstwert = v;
                    e.hoechstMinute = k * 30;
                    e.hoechstZeit = hs.Zeit;
                    e.hatWert = true;
                }
                if (v > limit)
                    ++e.halbstundenUeber;
            }
            for (int m = 0; m < TMwTag::MinutesPerDay; ++m) {
                const TMwMinute& mi = tag.Minute(m);
                if (mi.SekundenGemessen > 0 && dB(mi.Kanalwerte[c].Leq) > limit)
                    ++e.minutenUeber;
            }
            // The 30-minute dose at the end of a half-hour against the limit as 100 %.
            if (e.hatWert)
                e.hoechsteDosis = 100.0 * std::pow(10.0, (e.Hoechstwert - limit) / 10.0);
        } else {
            for (int m = 0; m < TMwTag::MinutesPerDay; ++m) {
                const TMwMinute& mi = tag.Minute(m);
                if (mi.SekundenGemessen == 0)
                    continue;
                const double v = dB(mi.Kanalwerte[c].Lpeak);
                if (!e.hatWert || v > e.Hoechstwert) {
                    e.Hoechstwert = v;
                    e.hoechstMinute = m;
                    e.hoechstZeit = mi.Zeit;
                    e.hatWert = true;
                }
                if (v > limit)
                    ++e.spitzenUeber;
            }
            for (int k = 0; k <= TMwTag::LastIndex; ++k) {
                const TMwHalbeStunde& hs = tag.HalbeStunde(k);
                if (hs.SekundenGemessen > 0 && dB(hs.Lpeak[c]) > limit)
                    ++e.halbstundenUeber;
            }
        }
        b.zeilen.append(e);
    }
    return b;
}

/*
 * Checks one day record against a list of limits and builds the summary for page 1 of the
 * protocol. Every figure comes from the day's half-hour and minute words. einhaltungBerechnen
 * fills one row per limit and chooses the check by the limit's kind. A Leq30 limit uses the
 * half-hours' Leq30 and the minutes' Leq. A fast or peak limit uses minute and half-hour Lmax or
 * Lpeak. A preset's Leq window goes to leqWindow, which sums minute energies into sliding windows
 * or clock blocks.
 */
#include "printing/Einhaltung.h"

#include <algorithm>
#include <cmath>

namespace {

// Turns a stored word (dB × 100) into dB, for example 8523 → 85.23 dB.
double dB(uint16_t word)
{
    // Divides by 100.0 rather than 100, so the hundredths of a dB are kept.
    return word / 100.0;
}

// Energy of a minute's measured seconds: seconds × 10^(Leq / 10).
double minuteEnergy(const TMwMinute& mi, int c)
{
    // An unmeasured minute adds no energy, so it counts as silence in a window's sum and not as 0
    // dB.
    if (mi.SekundenGemessen == 0)
        return 0.0;
    // Divides the word by 1000 because it holds dB × 100, so the exponent is dB / 10. For 60 s at
    // 8500 (85 dB) this gives 60 × 10^8.5.
    return double(mi.SekundenGemessen) * std::pow(10.0, mi.Kanalwerte[c].Leq / 1000.0);
}

// Scans the whole day and keeps the highest window level, where it started and how often it was
// over the limit. The energy is always divided by the full window length, including seconds that
// were not measured. Example: n = 15 and one 60 s minute at 85 dB give 10·log10(60·10^8.5/900) ≈
// 73.2 dB.
void leqWindow(const TMwTag& tag, const TGrenzwert& g, TEinhaltung& e)
{
    // Only the channel number's lowest bit is used, so the channel is always 0 or 1.
    const int c = g.Kanal & 1;
    // A window length below one minute is treated as one minute, which also prevents a division by
    // zero.
    const int n = std::max(1, g.minuten);
    const double length = 60.0 * n;
    const double limit = g.Pegel;
    auto consider = [&](double energy, int start, bool& over) {
        const double v = 10.0 * std::log10(energy / length);
        if (!e.hatWert || v > e.Hoechstwert) {
            e.Hoechstwert = v;
            e.hoechstMinute = start;
            e.hoechstZeit = tag.Minute(start).Zeit;
            e.hatWert = true;
        }
        // Strictly greater: a level equal to the limit is not over it.
        over = v > limit;
    };
    if (g.gleitend) {
        for (int m = 0; m < TMwTag::MinutesPerDay; ++m) {
            // Windows end only at measured minutes, so the count of minutes over the limit covers
            // measured minutes only.
            if (tag.Minute(m).SekundenGemessen == 0)
                continue;
            // Near the start of the day the window is cut at minute 0. Its energy is still divided
            // by the full length, so a short window near minute 0 reads lower.
            const int start = std::max(0, m - n + 1);
            double energy = 0.0;
            for (int k = start; k <= m; ++k)
                energy += minuteEnergy(tag.Minute(k), c);
            // Also skips a NaN sum; the test is written as !(energy > 0.0) for that reason.
            if (!(energy > 0.0))
                continue;
            bool over = false;
            consider(energy, start, over);
            if (over)
                ++e.fensterUeber;
        }
    } else {
        // Clock blocks start at 0, n, 2n and so on; the last one can be shorter if n does not
        // divide 1440.
        for (int start = 0; start < TMwTag::MinutesPerDay; start += n) {
            const int end = std::min(TMwTag::MinutesPerDay, start + n);
            double energy = 0.0;
            int measured = 0;
            for (int k = start; k < end; ++k) {
                energy += minuteEnergy(tag.Minute(k), c);
                measured += tag.Minute(k).SekundenGemessen > 0;
            }
            if (measured == 0 || !(energy > 0.0))
                continue;
            bool over = false;
            consider(energy, start, over);
            if (over) {
                ++e.halbstundenUeber;
                // Each measured minute of a block that is over the limit adds one to the minute
                // count, in the same way as the sliding case does.
                e.fensterUeber += measured;
            }
        }
    }
    // Example: a highest level 3 dB above the limit gives 100 × 10^0.3 ≈ 199.5 %.
    if (e.hatWert)
        e.hoechsteDosis = 100.0 * std::pow(10.0, (e.Hoechstwert - limit) / 10.0);
}

} // namespace

// Each limit gives exactly one row, in the order of the list, even when nothing was measured on
// its channel (then hatWert stays false). An empty list still fills in the measured span and
// seconds.
TEinhaltungsBericht einhaltungBerechnen(const TMwTag& tag, const QList<TGrenzwert>& grenzwerte)
{
    TEinhaltungsBericht b;
    // measuredSpan gives the flag and the rounded span; the seconds are then summed over all 1440
    // minutes, not only over the span.
    b.gemessen = measuredSpan(tag, b.MinuteVon, b.MinuteBis);
    for (int m = 0; m < TMwTag::MinutesPerDay; ++m)
        b.SekundenGemessen += tag.Minute(m).SekundenGemessen;
    for (const TGrenzwert& g : grenzwerte) {
        TEinhaltung e;
        e.Grenzwert = g;
        const int c = g.Kanal & 1;
        const double limit = g.Pegel;
        if (g.art == TGrenzwert::Art::Leq) {
            leqWindow(tag, g, e);
        } else if (g.art == TGrenzwert::Art::Leq30) {
            for (int k = 0; k <= TMwTag::LastIndex; ++k) {
                const TMwHalbeStunde& hs = tag.HalbeStunde(k);
                if (hs.SekundenGemessen == 0)
                    continue;
                const double v = dB(hs.Leq30[c]);
                if (!e.hatWert || v > e.Hoechstwert) {
                    e.Hoechstwert = v;
                    // The half-hour's first minute is taken as its index × 30, so the half-hour
                    // index starts at 0 here.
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
                // FastMax reads the Lmax words and every other kind reads Lpeak, for minutes and
                // half-hours alike.
                const double v = dB(g.art == TGrenzwert::Art::FastMax ? mi.Kanalwerte[c].Lmax : mi.Kanalwerte[c].Lpeak);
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
                if (hs.SekundenGemessen > 0 &&
                    dB(g.art == TGrenzwert::Art::FastMax ? hs.Lmax[c] : hs.Lpeak[c]) > limit)
                    ++e.halbstundenUeber;
            }
        }
        b.zeilen.append(e);
    }
    return b;
}

/*
 * Builds test data for the measurement file code. minuteWith makes one minute record whose levels
 * vary with a seed. fillDay writes consecutive minutes into a TMwTag, then fills every half-hour
 * that received a measured minute. fillOwner puts protocol texts, both ini documents, an event log
 * and a 95-minute day into a PlainMeasurementOwner, and calls SetTaggrenze before fillDay so the
 * day record has its boundary before minutes are stored. readAll and writeAll wrap QFile for
 * whole-file reads and writes.
 */
#pragma once
// Shared fixtures of the file store tests: a filled measuring day and small file helpers.

#include "core/MwTag.h"
#include "files/PlainMeasurementOwner.h"
#include "platform/DateTime.h"

#include <QByteArray>
#include <QFile>
#include <QString>

namespace filestest {

// A minute record with recognisable values derived from `seed`.
inline TMwMinute minuteWith(TDateTime timeValue, int seed, bool kal = true, bool clip = false)
{
    // Value-initialised, so every field the loop below does not set stays zero.
    TMwMinute m{};
    m.Zeit = timeValue;
    m.SekundenGemessen = 60;
    // Channel 1 is offset by 500 on each level and uses filter 'C', channel 0 uses 'A'; for
    // example seed 2 gives channel 0 Leq 8014, Lmax 9006, Lpeak 11002, and channel 1 Leq 8514.
    for (int c = 0; c < 2; ++c) {
        Kanalwert& k = m.Kanalwerte[c];
        k.Leq = uint16_t(8000 + seed * 7 + c * 500);
        k.Lmax = uint16_t(9000 + seed * 3 + c * 500);
        k.Lpeak = uint16_t(11000 + seed + c * 500);
        // FullScaleK depends only on the channel, not on the seed.
        k.FullScaleK = uint16_t(14000 + c);
        k.Filter = c == 0 ? 'A' : 'C';
        k.Kal = kal ? 1 : 0;
        k.Clip = clip ? 1 : 0;
    }
    return m;
}

// Fills `minutes` minutes of the measuring day starting at `start` (a time on a whole minute), and the
// half-hours they touch, into the owner's record.
inline void fillDay(TMwTag& valueSet, TDateTime start, int minutes)
{
    for (int i = 0; i < minutes; ++i) {
        // One day is 1440 minutes, so minute i lies i/1440 after start; i = 60 lands exactly one
        // hour later.
        const TDateTime t = start + i / 1440.0;
        // SetMinute is given a time half a second into the minute, which keeps the lookup off the
        // minute boundary, while the stored record carries the whole-minute time t.
        valueSet.SetMinute(t + 0.5 / 86400.0, minuteWith(t, i));
    }
    // Each of the 48 half-hours gets values only if its Minuten hold at least one measured minute
    // (SekundenGemessen > 0); the others are left untouched.
    for (int hs = 0; hs < 48; ++hs) {
        TMwHalbeStunde& h = valueSet.HalbeStunde(hs);
        TDateTime first = 0;
        // first keeps the time of the earliest measured minute in storage order; zero means none
        // was found, so a minute stored with time 0 would not count.
        for (const TMwMinute& m : h.Minuten)
            if (m.SekundenGemessen > 0 && first == 0)
                first = m.Zeit;
        if (first == 0)
            continue;
        // The start comes from that minute through halfHourStart, not from hs.
        h.Zeit = TMwTag::halfHourStart(first);
        // Every filled half-hour claims the full 1800 seconds, even the last one reached by
        // fillOwner's 95 minutes from 20:00, which holds only 5 minutes.
        h.SekundenGemessen = 1800;
        for (int c = 0; c < 2; ++c) {
            h.Kanal[c] = c == 0 ? 'A' : 'C';
            // Levels rise by one per half-hour index and differ per channel; hs 16 gives Leq 8716
            // on channel 0 and 9416 on channel 1.
            h.Leq[c] = uint16_t(8700 + hs + c * 700);
            h.Lmax[c] = uint16_t(9600 + hs + c * 500);
            h.Lpeak[c] = uint16_t(11800 + hs + c * 600);
            h.Leq30[c] = uint16_t(8600 + hs + c * 800);
            h.Leq120[c] = uint16_t(8500 + hs + c * 780);
        }
    }
    valueSet.Werte.JemalsGestartet = 1;
}

// An owner with every protocol field, both documents, an event log and a filled day.
inline void fillOwner(PlainMeasurementOwner& o)
{
    // The texts include umlauts, the euro sign, CR LF inside memos and one empty field
    // (Bedienpersonal), so text encoding and empty strings are both exercised.
    o.report[ProtocolField::Veranstaltung] = QStringLiteral("Sommerfest Müllerstraße");
    o.report[ProtocolField::Datum] = QStringLiteral("01.06.2024");
    o.report[ProtocolField::Ort] = QStringLiteral("Festplatz");
    o.report[ProtocolField::Messtechniker] = QStringLiteral("H. Schäfer");
    // The operator text is a member of its own, not an entry of report.
    o.betreiber = QStringLiteral("Lärmschutz GmbH\r\nPostfach 12");
    o.report[ProtocolField::Veranstalter] = QStringLiteral("Verein e.V.\r\nHauptstr. 1");
    o.report[ProtocolField::Veranstaltungsablauf] = QStringLiteral("20:00 Band 1\r\n22:00 Band 2");
    o.report[ProtocolField::Beschallungsanlage] = QStringLiteral("Line-Array, 2 × 12 kW");
    o.report[ProtocolField::Bedienpersonal] = QString();
    o.report[ProtocolField::Immissionsort] = QStringLiteral("IO 1: Wohnhaus Nord");
    o.report[ProtocolField::Messgeraete] = QStringLiteral("KX6 Nr. 4711");
    o.report[ProtocolField::Bemerkungen] = QStringLiteral("keine € Besonderheiten");
    o.docs.FIniInfo.WriteString(QStringLiteral("Allgemein"), QStringLiteral("Taggrenze"),
                                QStringLiteral("0.5"));
    o.docs.FIniInfo.WriteString(QStringLiteral("Kanal 0"), QStringLiteral("Filter"), QStringLiteral("A"));
    o.docs.FIniKaliKori.WriteString(QStringLiteral("Kalibrierung"), QStringLiteral("FullScale0"),
                                    QStringLiteral("140"));
    // Two events separated by CR LF, with no trailing line break.
    o.eventLog = QStringLiteral("20:00:01  Programmstart Pegrix 2023   KX6   1.9\r\n20:01:00  Start");
    o.valueSet.SetTaggrenze(0.5);
    // 95 minutes from 20:00 on the same date as the Datum field, reaching into four half-hours.
    fillDay(o.valueSet, EncodeDateTime(2024, 6, 1, 20, 0, 0, 0), 95);
}

// A file that cannot be opened gives an empty array, so it looks the same as an empty file.
inline QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// True only when the file opens and every byte is written.
inline bool writeAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

} // namespace filestest

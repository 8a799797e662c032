// The documents the level engine writes: "MOM" and "DOS" every tick, "INF" once at the start of a
// measuring instance. Key order is the order consumers and viewers see; writes replace values in place.

#include "core/KX6Engine.h"
#include "core/MwTag.h"
#include "core/StringIniFile.h"
#include "platform/Formatting.h"

namespace {

const QString Allgemein = QStringLiteral("Allgemein");
const QString Kanal[2] = {QStringLiteral("Kanal 0"), QStringLiteral("Kanal 1")};

} // namespace

// Returns without writing anything while FAlleWerte is null. It writes the values that this tick's
// MomentanwerteBerechnen or showInstantValuesAbsent and MittelwerteBerechnen left behind.
void KX6Engine::Pgx2009GetMomentanwerte(TStringIniFile& aIni) const
{
    if (!FAlleWerte)
        return;
    // "Messung" is J only in hsMessung, so pause and the calibration states give N.
    // "JemalsGestartet" stays J after SetStatus has once entered hsMessung with FAlleWerte set.
    aIni.WriteBoolJN(Allgemein, QStringLiteral("Messung"), FStatus == hsMessung);
    aIni.WriteBoolJN(Allgemein, QStringLiteral("JemalsGestartet"), JemalsGestartet());
    // Older readers ignore it; while "J", LF, LS and Lpeak carry AbwesenderPegel.
    aIni.WriteBoolJN(Allgemein, QStringLiteral("EingangVerloren"), m_inputLost);
    for (int i = 0; i < 2; ++i) {
        const TMomentanwerte& mw = FMomentanwerte[i];
        const TMittelwerte& fw = FMittelwerte[i];
        const QString& s = Kanal[i];
        aIni.WriteFloat(s, QStringLiteral("LF"), mw.Fast);
        aIni.WriteFloat(s, QStringLiteral("LS"), mw.Slow);
        // LI, LT5 and Lmax5 are always written as 0, and "peak" as N. Lpeak5 repeats the current
        // Peak, so the keys are present but carry no window of their own.
        aIni.WriteFloat(s, QStringLiteral("LI"), 0.0);
        aIni.WriteFloat(s, QStringLiteral("LT5"), 0.0);
        aIni.WriteFloat(s, QStringLiteral("Lpeak"), mw.Peak);
        aIni.WriteFloat(s, QStringLiteral("Lpeak5"), mw.Peak);
        // Lpeak60 and Lmax60 are the minute's running maxima, which MinuteAbschliessen sets back
        // to 0 at every minute close. They therefore cover the clock minute so far, not a sliding
        // 60 s.
        aIni.WriteFloat(s, QStringLiteral("Lpeak60"), mw.PeakMax);
        aIni.WriteFloat(s, QStringLiteral("Lmax5"), 0.0);
        aIni.WriteFloat(s, QStringLiteral("Lmax60"), mw.FastMax);
        aIni.WriteBoolJN(s, QStringLiteral("peak"), false);
        // The Leq windows are those storeWindowLevel filled. Without live outputs they are
        // refreshed only at a minute's close.
        aIni.WriteFloat(s, QStringLiteral("LeqBlockXL2"), mw.Leq_block);
        aIni.WriteFloat(s, QStringLiteral("Leq5"), fw.Leq5);
        aIni.WriteFloat(s, QStringLiteral("Leq10"), fw.Leq10);
        aIni.WriteFloat(s, QStringLiteral("Leq30"), fw.Leq30);
        aIni.WriteFloat(s, QStringLiteral("Leq60"), fw.Leq60);
    }
    // Where the event stands against the preset in force (section "Grenzwerte", after every older key;
    // the session adds the alarm's keys).
    m_limitStatus.writeLimitsTo(aIni);
}

// Zeitdosis is the share of the clock half-hour already gone. At hh:47:30, (60 · 17 + 30) / 1800 ·
// 100 = 58.33. At hh:30:00 and hh:00:00 it is 0.
void KX6Engine::Pgx2009GetDosiswerte(TStringIniFile& aIni) const
{
    // Part of the current half-hour already elapsed, in percent.
    const double timeDose = 100.0 * (60.0 * (FMin % 30) + FSek) / 1800.0;
    aIni.WriteFloat(Allgemein, QStringLiteral("Zeitdosis"), timeDose);
    aIni.WriteString(Allgemein, QStringLiteral("Zeit"), FormatDateTime(QStringLiteral("hh:nn:ss"), m_jetzt));
    for (int i = 0; i < 2; ++i) {
        const TMittelwerte& fw = FMittelwerte[i];
        const TDosiswerte& d = FDosiswerte[i];
        const QString& s = Kanal[i];
        aIni.WriteFloat(s, QStringLiteral("Leq5Min"), fw.Leq5Min);
        aIni.WriteFloat(s, QStringLiteral("Leq10Min"), fw.Leq10Min);
        aIni.WriteFloat(s, QStringLiteral("Leq30Min"), fw.Leq30Min);
        // These block values are set by BlockwerteBerechnen from the half-hour's summed slots.
        // During the first second of a half-hour they cover the half-hour just ended.
        aIni.WriteFloat(s, QStringLiteral("Leq30BlockStart"), d.Leq30BlockStart);
        aIni.WriteFloat(s, QStringLiteral("Leq30Block"), d.Leq30Block);
        aIni.WriteFloat(s, QStringLiteral("Leq120Block"), d.Leq120Block);
        aIni.WriteFloat(s, QStringLiteral("Dosis30Block99"), d.Dosis30Block99);
        aIni.WriteFloat(s, QStringLiteral("Dosis120Block99"), d.Dosis120Block99);
        aIni.WriteFloat(s, QStringLiteral("Dosis30Block95"), d.Dosis30Block95);
        aIni.WriteFloat(s, QStringLiteral("Dosis120Block95"), d.Dosis120Block95);
        aIni.WriteFloat(s, QStringLiteral("DosisLimiter"), d.DosisLimiter);
        // The sliding windows the regulation presets need, after every older key.
        aIni.WriteFloat(s, QStringLiteral("Leq15Min"), fw.Leq15Min);
        aIni.WriteFloat(s, QStringLiteral("Leq60Min"), fw.Leq60Min);
        aIni.WriteFloat(s, QStringLiteral("Lmax15Min"), fw.Lmax15Min);
        aIni.WriteFloat(s, QStringLiteral("Lmax60Min"), fw.Lmax60Min);
    }
}

// Written once, with fixed content, apart from Taggrenze and JemalsGestartet. Taggrenze comes from
// FAlleWerte when it exists, otherwise from the fraction SetTaggrenze stored. Only channel 1 gets
// a HasDosis key.
void KX6Engine::Pgx2009GetInfo(TStringIniFile& aIni) const
{
    aIni.WriteString(Allgemein, QStringLiteral("Hardware"), QStringLiteral("KX6"));
    aIni.WriteString(Allgemein, QStringLiteral("ProgrammTyp"), QStringLiteral("Rovena"));
    aIni.WriteString(Allgemein, QStringLiteral("Kanalzahl"), QStringLiteral("2"));
    aIni.WriteFloat(Allgemein, QStringLiteral("Taggrenze"), Taggrenze());
    aIni.WriteBoolJN(Allgemein, QStringLiteral("JemalsGestartet"), JemalsGestartet());
    aIni.WriteString(Kanal[0], QStringLiteral("Filter"), QStringLiteral("A"));
    aIni.WriteString(Kanal[0], QStringLiteral("Spektrum"), QStringLiteral("-"));
    aIni.WriteString(Kanal[1], QStringLiteral("Filter"), QStringLiteral("C"));
    aIni.WriteString(Kanal[1], QStringLiteral("Spektrum"), QStringLiteral("-"));
    aIni.WriteString(Kanal[1], QStringLiteral("HasDosis"), QStringLiteral("N"));
    VuInfoSchreiben(aIni);
    AnzeigebereicheSchreiben(aIni);
}

// The sections are numbered from 1, so layout l becomes VU_(l+1). Only the first Anzahl bars of a
// layout are written, so the empty third bar of "Slow/Fast" is never read.
void KX6Engine::VuInfoSchreiben(TStringIniFile& aIni)
{
    struct Balken
    {
        int Top, Height;
        const char* Source;
        const char* Kurz;
    };
    struct Layout
    {
        const char* Name;
        int Anzahl;
        Balken Bars[3];
    };
    // Each bar's Source is a key of the MOM document ("LS", "LF", "Leq5"). Renaming a key there
    // breaks the bar.
    static const Layout layouts[2] = {
        {"Slow/Fast", 2, {{4, 30, "LS", "S"}, {40, 12, "LF", "F"}, {}}},
        {"Leq (5)", 3, {{4, 10, "Leq5", "E"}, {20, 20, "LS", "S"}, {46, 6, "LF", "F"}}},
    };
    const QString allgemein = QStringLiteral("VU_Allgemein");
    aIni.WriteInteger(allgemein, QStringLiteral("Anzahl"), 2);
    aIni.WriteInteger(allgemein, QStringLiteral("Default"), 1);
    for (int l = 0; l < 2; ++l) {
        const Layout& lay = layouts[l];
        const QString s = QStringLiteral("VU_%1").arg(l + 1);
        aIni.WriteString(s, QStringLiteral("Name"), QString::fromLatin1(lay.Name));
        aIni.WriteBoolJN(s, QStringLiteral("IsFS"), false);
        aIni.WriteInteger(s, QStringLiteral("Anzahl"), lay.Anzahl);
        aIni.WriteInteger(s, QStringLiteral("Balkenfarbe"), 65280);
        for (int b = 0; b < lay.Anzahl; ++b) {
            const QString n = QString::number(b + 1);
            aIni.WriteInteger(s, QStringLiteral("Top_") + n, lay.Bars[b].Top);
            aIni.WriteInteger(s, QStringLiteral("Height_") + n, lay.Bars[b].Height);
            aIni.WriteString(s, QStringLiteral("Source_") + n, QString::fromLatin1(lay.Bars[b].Source));
            aIni.WriteString(s, QStringLiteral("Kurz_") + n, QString::fromLatin1(lay.Bars[b].Kurz));
        }
    }
}

void KX6Engine::AnzeigebereicheSchreiben(TStringIniFile& aIni)
{
    struct Wert
    {
        const char* Name;
        const char* Source;
        const char* Art;
        const char* Ini;
    };
    // Source names a key, and Ini names the document that holds it. DOSIS entries match keys of
    // Pgx2009GetDosiswerte, and MOM entries match keys of Pgx2009GetMomentanwerte.
    static const Wert valueSet[18] = {
        {"Leq 5 min", "Leq5Min", "LEQ", "DOSIS"},
        {"Leq 10 min", "Leq10Min", "LEQ", "DOSIS"},
        {"Leq 30 min", "Leq30Min", "LEQ", "DOSIS"},
        {"Leq im 30-Minuten-Block", "Leq30Block", "LEQ", "DOSIS"},
        {"Leq im 120-Minuten-Block", "Leq120Block", "LEQ", "DOSIS"},
        {"Dosis im 30-Minuten-Block (99 dB)", "Dosis30Block99", "DOSIS", "DOSIS"},
        {"Dosis im 120-Minuten-Block (99 dB)", "Dosis120Block99", "DOSIS", "DOSIS"},
        {"Dosis im 30-Minuten-Block (95 dB)", "Dosis30Block95", "DOSIS", "DOSIS"},
        {"Dosis im 120-Minuten-Block (95 dB)", "Dosis120Block95", "DOSIS", "DOSIS"},
        {"Leq 10 Sekunden", "Leq10", "LEQ", "MOM"},
        {"Leq 30 Sekunden", "Leq30", "LEQ", "MOM"},
        {"Leq 60 Sekunden", "Leq60", "LEQ", "MOM"},
        {"Lpeak", "Lpeak", "PEAK", "MOM"},
        {"Lpeak 60 Sekunden", "Lpeak60", "PEAK", "MOM"},
        {"Lmax 5 Sekunden", "Lmax5", "PEAK", "MOM"},
        {"Lmax 60 Sekunden", "Lmax60", "PEAK", "MOM"},
        {"Limiter Pegelreduktion", "Lim", "LIM", "MOM"},
        {"LCeq - LAeq 60 Sekunden", "C-A", "C-A", "MOM"},
    };
    const QString allgemein = QStringLiteral("AB_Allgemein");
    // Anzahl, the array size and the loop bound are all 18. Adding a display value means changing
    // all three together.
    aIni.WriteInteger(allgemein, QStringLiteral("Anzahl"), 18);
    aIni.WriteInteger(allgemein, QStringLiteral("Default_oben"), 12);
    aIni.WriteInteger(allgemein, QStringLiteral("Kanal_oben"), 0);
    aIni.WriteInteger(allgemein, QStringLiteral("Default_unten"), 14);
    aIni.WriteInteger(allgemein, QStringLiteral("Kanal_unten"), 1);
    aIni.WriteInteger(allgemein, QStringLiteral("Pegel_gelb"), 120);
    aIni.WriteInteger(allgemein, QStringLiteral("Pegel_rot"), 130);
    for (int i = 0; i < 18; ++i) {
        const QString s = QStringLiteral("AB_%1").arg(i + 1);
        // Only Name is decoded as UTF-8. Source, Art and Ini are keys that are read as Latin-1.
        aIni.WriteString(s, QStringLiteral("Name"), QString::fromUtf8(valueSet[i].Name));
        aIni.WriteString(s, QStringLiteral("Source"), QString::fromLatin1(valueSet[i].Source));
        aIni.WriteString(s, QStringLiteral("Art"), QString::fromLatin1(valueSet[i].Art));
        aIni.WriteString(s, QStringLiteral("Ini"), QString::fromLatin1(valueSet[i].Ini));
    }
}

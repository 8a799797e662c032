// What makes the protocol evidence: the summary against the limits (figures from the day record), the day
// file's hash in every footer, headings on every page of the table, a footer that never overprints,
// plain texts in footer and metadata, and the protocol of a stored day printed without a window.

#include "PrintTestSupport.h"

#include "displays/DisplaySetups.h"
#include "files/Dateiverwaltung.h"
#include "files/PlainMeasurementOwner.h"
#include "platform/Clock.h"
#include "platform/FormatSettings.h"
#include "platform/Formatting.h"
#include "platform/SettingsFile.h"
#include "printing/Einhaltung.h"
#include "core/RegulationPreset.h"
#include "core/StringIniFile.h"
#include "printing/PrintHelper.h"
#include "printing/TagesBericht.h"

#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

using namespace printtest;

namespace {

// An evening (20:00 - 23:30, day from noon) with known exceedances: channel A at 95 dB, but minutes
// 0 … 14 of half-hour 18 (21:00) at 103 dB, which lifts that half-hour over 99 dB; channel C's peaks at
// 120 dB except 136.5 dB (minute 20:47), 140.2 dB (22:05) and exactly 135 dB (22:40), which is not over.
void knownEvening(TMwTag& tag)
{
    // Minute indices count from the day boundary set here, so minute 480 is 20:00 and minute 690
    // is 23:30, matching the period printed as 20:00 – 23:30.
    tag.SetTaggrenze(0.5);
    // This fills 210 minutes (480 … 689), each fully measured. That is why the summary expects 210
    // · 60 seconds and "3 h 30 min gemessen".
    for (int m = 480; m < 690; ++m) {
        TMwMinute& mi = tag.Minute(m);
        mi.Zeit = EncodeDate(2026, 12, 13) + tag.MinuteToTime(m);
        mi.SekundenGemessen = 60;
        // Minutes 540 … 554 are 21:00 – 21:14. This is the only loud stretch, and it fills the
        // first half of half-hour 18 (540 / 30 = 18).
        const double a = (m >= 540 && m < 555) ? 103 : 95;
        double peak = 120;
        // 480 + 47 = 527 is 20:47; 605 is 22:05 and 640 is 22:40. These three peaks land in
        // half-hours 17, 20 and 21.
        if (m == 527)
            peak = 136.5;
        if (m == 605)
            peak = 140.2;
        if (m == 640)
            peak = 135;
        // Index 0 is the A-weighted channel and index 1 the C-weighted one. Only channel C carries
        // the exceptional peaks; channel A's peak stays at 118 dB.
        for (int c = 0; c < 2; ++c) {
            Kanalwert& k = mi.Kanalwerte[c];
            // Levels are stored through dbToWord in hundredths of a dB. Channel C's Leq runs 6 dB
            // above A, which gives the 109 dB C maximum expected later.
            k.Leq = TMwTag::dbToWord((c == 0 ? a : a + 6) * 100);
            // Lmax is A + 5 dB on both channels, so the loud quarter-hour reaches 108 dB. The
            // FastMax limit is checked against this value.
            k.Lmax = TMwTag::dbToWord((a + 5) * 100);
            k.Lpeak = TMwTag::dbToWord((c == 0 ? 118 : peak) * 100);
            k.Filter = c == 0 ? 'A' : 'C';
        }
    }
    // Half-hour k covers minutes 30k … 30k+29, so k = 16 … 22 spans minutes 480 … 689. Without
    // RecalcHS, the half-hour Leq30 values that the summary reads would not be derived from the
    // minutes.
    for (int k = 16; k <= 22; ++k)
        tag.RecalcHS(k);
}

// The words of a page's row through `erstes`, left to right, joined by blanks.
QString rowOf(const QList<Wort>& w, const QString& erstes)
{
    // Only the first word with exactly this text anchors the row. An anchor that appears nowhere
    // yields an empty string, so a comparison against a full row fails rather than crashes.
    const auto it = std::find_if(w.begin(), w.end(), [&](const Wort& x) { return x.text == erstes; });
    if (it == w.end())
        return {};
    // Words count as one row when their vertical centres lie within 3 points of the anchor's
    // centre. This tolerates small baseline differences between fonts in one table row.
    const double mitte = (it->yMin + it->yMax) / 2;
    QList<Wort> zeile;
    for (const Wort& x : w)
        if (std::abs((x.yMin + x.yMax) / 2 - mitte) < 3)
            zeile.append(x);
    // Sorting by left edge restores reading order, whatever order the PDF extraction returned the
    // words in.
    std::sort(zeile.begin(), zeile.end(), [](const Wort& a, const Wort& b) { return a.xMin < b.xMin; });
    QStringList t;
    for (const Wort& x : zeile)
        t << x.text;
    return t.join(' ');
}

QString sha256sum(const QString& path)
{
    // This runs the system sha256sum tool as an independent reference, waiting up to 30 seconds.
    // Its output begins with the hex digest followed by a blank and the path, so the text before
    // the first blank is the digest.
    const QString out = QString::fromUtf8([&] {
        QProcess p;
        p.start(QStringLiteral("sha256sum"), {path});
        p.waitForFinished(30000);
        return p.readAllStandardOutput();
    }());
    return out.section(' ', 0, 0);
}

class Nachweis : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Every file the tests write goes into this temporary directory. Without it, no file paths
        // would be valid.
        ASSERT_TRUE(dir.isValid());
        // The fixed clock is set to 23:45 on the measured day, after the evening ends at 23:30.
        // Whatever the report stamps from the clock is therefore reproducible.
        manualClock.set(EncodeDateTime(2026, 12, 13, 23, 45, 0, 0));
    }

    QString pfad(const QString& name) const { return dir.filePath(name); }

    // EXPECT rather than ASSERT lets a failed print be reported while the test still inspects the
    // returned result.
    PrintResult drucken(const ProtocolData& d, const QString& name)
    {
        const PrintResult e = TPrintHelper::ProtokollDrucken(pfad(name), d);
        EXPECT_TRUE(e.Ok) << e.Fehler.toStdString();
        return e;
    }

    // A day file as the program saves it, with the protocol of report() and the known evening.
    QString dayFile(const QString& name)
    {
        // The owner is filled from report() plus known notes, an event log and the evening's
        // values. It is then saved through the program's own file writer, so later reads see a
        // real stored day.
        PlainMeasurementOwner owner;
        const ProtocolData d = report();
        owner.report[ProtocolField::Veranstaltung] = d.Veranstaltung;
        owner.report[ProtocolField::Datum] = d.Datum;
        owner.report[ProtocolField::Ort] = d.Ort;
        owner.report[ProtocolField::Veranstalter] = d.Veranstalter.Text;
        // The notes keep bracket markup here. Running the report from the stored day later expects
        // the stripped text "laut aber im Rahmen".
        owner.report[ProtocolField::Bemerkungen] = "[b]laut[/b] aber im Rahmen";
        owner.eventLog = "19:55:00  Start\n23:31:10  Stop";
        owner.docs.FIniInfo.SetAsString(d.Info);
        knownEvening(owner.valueSet);
        const QString p = pfad(name);
        EXPECT_TRUE(TDateiverwaltung::DateiSpeichern(p, owner).ok);
        return p;
    }

    // Members are constructed in declaration order. manualClock must precede scoped, which
    // receives it, and all the scoped settings live exactly as long as one test.
    QTemporaryDir dir;
    ManualClock manualClock;
    ScopedClock scoped{manualClock};
    ScopedFormatSettings fs{RegionalFormat::german()};
    ScopedLanguage de{'D'};
};

TEST_F(Nachweis, SummaryFiguresFollowFromTheDayRecord)
{
    TMwTag tag;
    knownEvening(tag);
    const TEinhaltungsBericht b =
        einhaltungBerechnen(tag, GrenzwerteDerEinstellung(nullptr, "Einstellung_1"));
    // gemessen is true because minutes were filled; the empty day at the end of this test shows
    // the opposite case.
    ASSERT_TRUE(b.gemessen);
    EXPECT_EQ(b.MinuteVon, 480);
    EXPECT_EQ(b.MinuteBis, 690);
    EXPECT_EQ(b.SekundenGemessen, 210 * 60);
    ASSERT_EQ(b.zeilen.size(), 2);

    // Independently from the record: the highest Leq30 and the half-hours over 99 dB.
    double hoechst = 0;
    int hoechstK = -1, ueber = 0;
    // This scans all 48 half-hours and skips unmeasured ones. It recomputes the maximum and the
    // over-limit count directly from the record, so the summary is checked against the data rather
    // than against itself.
    for (int k = 0; k <= 47; ++k) {
        const TMwHalbeStunde& hs = tag.HalbeStunde(k);
        if (hs.SekundenGemessen == 0)
            continue;
        const double v = hs.Leq30[0] / 100.0;
        if (v > hoechst) {
            hoechst = v;
            hoechstK = k;
        }
        // The comparison is strict, so only half-hour 18 at about 100.63 dB counts. The other
        // measured half-hours sit at 95 dB.
        ueber += v > 99;
    }
    // 15 minutes at 103 dB and 15 at 95 dB: 10 lg((10^10.3 + 10^9.5) / 2) = 100.63 dB
    EXPECT_NEAR(hoechst, 10 * std::log10((std::pow(10.0, 10.3) + std::pow(10.0, 9.5)) / 2), 0.006);
    const TEinhaltung& a = b.zeilen[0];
    EXPECT_EQ(a.Grenzwert.name, "LAeq 30 min");
    EXPECT_FLOAT_EQ(a.Grenzwert.Pegel, 99);
    EXPECT_TRUE(a.hatWert);
    EXPECT_DOUBLE_EQ(a.Hoechstwert, hoechst);
    // hoechstMinute is the first minute of the loudest half-hour: 18 · 30 = 540, i.e. 21:00.
    EXPECT_EQ(a.hoechstMinute, hoechstK * 30);
    EXPECT_EQ(hoechstK, 18);
    EXPECT_EQ(a.halbstundenUeber, ueber);
    EXPECT_EQ(ueber, 1);
    EXPECT_EQ(a.minutenUeber, 15);
    // The dose is 100 % times 10^((L − limit)/10). For 100.63 dB against 99 dB this gives about
    // 145.5 %.
    EXPECT_NEAR(a.hoechsteDosis, 100 * std::pow(10.0, (hoechst - 99) / 10), 1e-9);

    const TEinhaltung& c = b.zeilen[1];
    EXPECT_EQ(c.Grenzwert.name, "LCpeak");
    EXPECT_FLOAT_EQ(c.Grenzwert.Pegel, 135);
    EXPECT_DOUBLE_EQ(c.Hoechstwert, 140.2);
    EXPECT_EQ(c.hoechstMinute, 605);
    // 136.5 and 140.2 dB exceed 135 dB; 135 dB itself does not.
    EXPECT_EQ(c.spitzenUeber, 2) << "exactly 135 dB is not over";
    // The two exceeding peaks fall in different half-hours (17 and 20), so there are two
    // half-hours over.
    EXPECT_EQ(c.halbstundenUeber, 2);

    // A setup with other limits moves the counts with them.
    QTemporaryDir sdir;
    SettingsFile ini(sdir.filePath("Pegrix 2023.ini"));
    // This lowers the Leq limit to 95 dB and the peak limit to 120 dB in the setup read next.
    ini.WriteString("Einstellung_1", "Dosis1", "95");
    ini.WriteString("Einstellung_1", "GrafikPeakRot", "120");
    const TEinhaltungsBericht streng =
        einhaltungBerechnen(tag, GrenzwerteDerEinstellung(&ini, "Einstellung_1"));
    EXPECT_EQ(streng.zeilen[0].halbstundenUeber, 1) << "half-hours of exactly 95 dB are not over";
    EXPECT_EQ(streng.zeilen[0].minutenUeber, 15) << "minutes of exactly 95 dB are not over";
    EXPECT_NEAR(streng.zeilen[0].hoechsteDosis, 100 * std::pow(10.0, (hoechst - 95) / 10), 1e-9);
    // All three special peaks (136.5, 140.2, 135 dB) now exceed 120 dB. The ordinary 120 dB peaks
    // do not, and the three lie in three different half-hours.
    EXPECT_EQ(streng.zeilen[1].spitzenUeber, 3);
    EXPECT_EQ(streng.zeilen[1].halbstundenUeber, 3);
    // With a 94 dB limit, even the 95 dB half-hours are over, so all seven measured half-hours 16
    // … 22 count.
    ini.WriteString("Einstellung_1", "Dosis1", "94");
    EXPECT_EQ(
        einhaltungBerechnen(tag, GrenzwerteDerEinstellung(&ini, "Einstellung_1")).zeilen[0].halbstundenUeber,
        7);
    // an empty day: nothing measured, no values
    const TEinhaltungsBericht leer = einhaltungBerechnen(TMwTag(), GrenzwerteDerEinstellung(nullptr, "x"));
    EXPECT_FALSE(leer.gemessen);
    for (const TEinhaltung& e : leer.zeilen)
        EXPECT_FALSE(e.hatWert);
}

// The preset in force brings its own limits: France's sliding 15-minute windows over the minute values.
// Minutes 540 … 554 at 103 dB(A) between minutes at 95 dB(A): the window of those 15 minutes is 103 dB; a
// window ending at minute m holds k of them (k = m - 539 up to 15, then 569 - m), and is over 102 dB from
// k = 12 on (10 lg((12 · 10^10.3 + 3 · 10^9.5) / 15) = 102.3 dB, with 11: 101.8 dB): minutes 551 … 557.
TEST_F(Nachweis, SummaryAgainstTheRegulationPresetOfTheSetup)
{
    TMwTag tag;
    knownEvening(tag);
    TStringIniFile ini;
    // The chosen-key entry under "Einstellung_1" selects the preset's limits in place of the
    // setup's own ones.
    RegulationPresets::writeChosenKey(ini, "Einstellung_1", "FR-2017-1244");
    const QList<TGrenzwert> limits = GrenzwerteDerEinstellung(&ini, "Einstellung_1");
    ASSERT_EQ(limits.size(), 2);
    EXPECT_EQ(limits[0].art, TGrenzwert::Art::Leq);
    EXPECT_EQ(limits[0].minuten, 15);
    EXPECT_TRUE(limits[0].gleitend);
    const TEinhaltungsBericht b = einhaltungBerechnen(tag, limits);
    ASSERT_EQ(b.zeilen.size(), 2);
    const TEinhaltung& a = b.zeilen[0];
    EXPECT_EQ(a.Grenzwert.name, "LAeq 15 min");
    // The highest window holds exactly the 15 loud minutes, so its Leq equals 103 dB. The window
    // is reported by its first minute, 540.
    EXPECT_NEAR(a.Hoechstwert, 103.0, 1e-9);
    EXPECT_EQ(a.hoechstMinute, 540);
    EXPECT_EQ(a.fensterUeber, 7);
    // 103 dB against the 102 dB limit gives 100 · 10^0.1 ≈ 125.9 %.
    EXPECT_NEAR(a.hoechsteDosis, 100 * std::pow(10.0, 0.1), 1e-6);
    const TEinhaltung& c = b.zeilen[1];
    EXPECT_EQ(c.Grenzwert.name, "LCeq 15 min");
    EXPECT_NEAR(c.Hoechstwert, 109.0, 1e-9); // channel C runs 6 dB above A
    EXPECT_EQ(c.fensterUeber, 0);

    // Clock blocks of 15 minutes: the block 21:00 - 21:15 alone is over, with its 15 measured minutes.
    RegulationPreset own;
    own.key = "Eigene";
    // The first limit is a Leq over fixed clock blocks of 900 s (15 minutes) at 102 dB. The second
    // is a fast maximum over sliding 3600 s windows at 104 dB.
    own.limits = {RegulationLimit{LimitMeasure::Leq, 0, LimitWindow::ClockBlock, 900, 102.0f},
                  RegulationLimit{LimitMeasure::FastMax, 0, LimitWindow::Sliding, 3600, 104.0f}};
    RegulationPresets::writeUserPreset(ini, own);
    RegulationPresets::writeChosenKey(ini, "Einstellung_1", "Eigene");
    const TEinhaltungsBericht blocks = einhaltungBerechnen(tag, GrenzwerteDerEinstellung(&ini, "Einstellung_1"));
    ASSERT_EQ(blocks.zeilen.size(), 2);
    EXPECT_EQ(blocks.zeilen[0].halbstundenUeber, 1);
    // For clock blocks, fensterUeber counts the measured minutes of the exceeding blocks, here the
    // 15 minutes of 21:00 – 21:15.
    EXPECT_EQ(blocks.zeilen[0].fensterUeber, 15);
    // The fast maximum against the minutes' Lmax (A + 5 dB: 108 dB in the loud quarter-hour).
    EXPECT_EQ(blocks.zeilen[1].Grenzwert.art, TGrenzwert::Art::FastMax);
    EXPECT_NEAR(blocks.zeilen[1].Hoechstwert, 108.0, 1e-9);
    // Only the 15 loud minutes reach 108 dB. The others, at 100 dB, stay under the 104 dB limit.
    EXPECT_EQ(blocks.zeilen[1].spitzenUeber, 15);

    // On the page: the preset's rows and the note on sliding windows; the default page has no such note.
    ProtocolData d = report();
    knownEvening(d.Tageswerte);
    // The chosen key was switched to "Eigene" above, so it is set back to the French preset before
    // printing.
    RegulationPresets::writeChosenKey(ini, "Einstellung_1", "FR-2017-1244");
    d.Einstellungen = &ini;
    // Setup index 0 is expected to read the "Einstellung_1" section, where the preset key was
    // written.
    d.SetupIndex = 0;
    drucken(d, "frankreich.pdf");
    const QList<Wort> w = pdfWords(pfad("frankreich.pdf"), 1);
    // The row reads: limit, maximum, the window as a time span, a dash in place of a half-hour
    // count, the seven windows over, and the dose. Numbers appear in German format with a decimal
    // comma.
    EXPECT_EQ(rowOf(w, "LAeq"), "LAeq 15 min 102,0 dB 103,0 dB 21:00–21:15 – 7 min – " +
                                    FormatFloat("0.0", 100 * std::pow(10.0, 0.1)) + " %");
    const QString text = gefaltet(pdfText(pfad("frankreich.pdf"), 1));
    EXPECT_TRUE(text.contains("Gleitende Fenster aus den Minutenwerten")) << text.toStdString();
    // This report carries no settings object, so it falls back to the default limits. The
    // sliding-window note must then be absent.
    ProtocolData standard = report();
    knownEvening(standard.Tageswerte);
    drucken(standard, "standard.pdf");
    EXPECT_FALSE(gefaltet(pdfText(pfad("standard.pdf"), 1)).contains("Gleitende Fenster"));
}

TEST_F(Nachweis, SummaryOnPageOneShowsTheRecordsFigures)
{
    ProtocolData d = report();
    knownEvening(d.Tageswerte);
    drucken(d, "summary.pdf");
    const QList<Wort> w = pdfWords(pfad("summary.pdf"), 1);
    const TMwHalbeStunde& hs = d.Tageswerte.HalbeStunde(18);
    const double leq30 = hs.Leq30[0] / 100.0;
    const QString dosis = FormatFloat("0.0", 100 * std::pow(10.0, (leq30 - 99) / 10));
    // The row reads: limit 99,0 dB, the half-hour maximum, its span 21:00–21:30, one half-hour
    // over, 15 minutes over, and the dose. That dose is computed from the same record value the
    // summary uses.
    EXPECT_EQ(rowOf(w, "LAeq"), "LAeq 30 min 99,0 dB " + FormatFloat("0.0", leq30) +
                                    " dB 21:00–21:30 1 15 min – " + dosis + " %");
    // For the peak row: the maximum 140,2 dB at 22:05, two peaks over, and two half-hours over.
    EXPECT_EQ(rowOf(w, "LCpeak"), "LCpeak 135,0 dB 140,2 dB 22:05 2 – 2 –");
    const QString text = gefaltet(pdfText(pfad("summary.pdf"), 1));
    EXPECT_TRUE(text.contains("Einhaltung der Grenzwerte")) << text.toStdString();
    // 20:00 to 23:30 with every minute measured gives 3 h 30 min.
    EXPECT_TRUE(text.contains("Messzeitraum: 13.12.2026 20:00 – 13.12.2026 23:30, 3 h 30 min gemessen"))
        << text.toStdString();
    // after the event, before the organiser
    EXPECT_LT(text.indexOf("Seebühne Nord"), text.indexOf("Einhaltung der Grenzwerte"));
    EXPECT_LT(text.indexOf("Einhaltung der Grenzwerte"), text.indexOf("Veranstalter"));
}

TEST_F(Nachweis, EveryFooterNamesTheDayFileWithItsSha256)
{
    const QString tag = dayFile("Pegrix 2023 N 2026_12_13.pg9");
    ProtocolData d;
    QString fehler;
    // The protocol is loaded back from the stored day file. This sets the day file that the footer
    // and the returned hash refer to.
    ASSERT_TRUE(protocolFromDayFile(tag, d, fehler)) << fehler.toStdString();
    const PrintResult e = drucken(d, "hash.pdf");
    const QString hash = sha256sum(tag);
    // A SHA-256 digest in hex is always 64 characters.
    ASSERT_EQ(hash.size(), 64);
    EXPECT_EQ(e.dayFileSha256, hash);
    ASSERT_GE(e.pageCount, 2);
    for (int s = 1; s <= e.pageCount; ++s) {
        const QString text = gefaltet(pdfText(pfad("hash.pdf"), s));
        // Each page must carry the footer text exactly once: not missing and not printed twice.
        EXPECT_EQ(text.count("Tagesdatei \"Pegrix 2023 N 2026_12_13.pg9\" SHA-256 " + hash), 1) << s;
    }
    // one byte of the stored day changed: the next print shows another hash
    {
        QFile f(tag);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // peek reads without moving the position, so the write replaces the byte 200 bytes before
        // the end with its lowest bit flipped. The file size stays the same.
        f.seek(f.size() - 200);
        const char b = f.peek(1).at(0);
        f.write(QByteArray(1, char(b ^ 1)));
    }
    const PrintResult danach = drucken(d, "hash2.pdf");
    EXPECT_EQ(danach.dayFileSha256, sha256sum(tag));
    EXPECT_NE(danach.dayFileSha256, hash);
    EXPECT_TRUE(gefaltet(pdfText(pfad("hash2.pdf"), 1)).contains("SHA-256 " + danach.dayFileSha256));
    // a name too long for the line gives way in its middle; the hash stays whole
    const QString lang = pfad(QString(140, 'x') + ".pg9");
    ASSERT_TRUE(QFile::copy(tag, lang));
    d.Tagesdatei = lang;
    const PrintResult langDruck = drucken(d, "lang.pdf");
    const QString langText = gefaltet(pdfText(pfad("lang.pdf"), 1));
    EXPECT_TRUE(langText.contains(QRegularExpression("Tagesdatei \"x+…x+\\.pg9\" SHA-256 " + sha256sum(lang))))
        << langText.right(200).toStdString();
    EXPECT_EQ(langDruck.dayFileSha256, sha256sum(lang));
    // no day file (a viewer): said so
    drucken(report(), "ohne.pdf");
    EXPECT_TRUE(gefaltet(pdfText(pfad("ohne.pdf"), 1)).contains("Tagesdatei: keine gespeicherte Tagesdatei"));
}

TEST_F(Nachweis, TableHeadingsRepeatOnEveryPageItRunsOn)
{
    ProtocolData d = report();
    // This fills all 48 half-hours with levels cycling through 88 … 96 dB. The table then runs
    // over more than one page.
    for (int k = 0; k <= 47; ++k)
        measureHalfHour(d.Tageswerte, k, 88 + (k % 9));
    const PrintResult e = drucken(d, "tabelle.pdf");
    int seitenMitZeilen = 0;
    for (int s = 1; s <= e.pageCount; ++s) {
        const QList<Wort> w = pdfWords(pfad("tabelle.pdf"), s);
        // The first table row is found by its date prefix; rows after midnight carry the next
        // day's date. A page whose rows never match keeps 1e9 and is skipped.
        double ersteZeile = 1e9;
        for (const Wort& x : w)
            if (x.text.startsWith("13.12.26") || x.text.startsWith("14.12.26"))
                ersteZeile = std::min(ersteZeile, x.yMin);
        if (ersteZeile > 1e8)
            continue;
        ++seitenMitZeilen;
        for (const char* kopf : {"Halbstundenwerte", "Zeit", "Sek", "Leq", "Lmax", "Lpeak", "Leq30"}) {
            const auto it = std::find_if(w.begin(), w.end(), [&](const Wort& x) { return x.text == kopf; });
            ASSERT_NE(it, w.end()) << kopf << " on page " << s;
            // Each heading word must lie above the page's first row, not merely appear somewhere
            // on the page.
            EXPECT_LT(it->yMax, ersteZeile) << kopf << " above the rows on page " << s;
        }
        EXPECT_TRUE(rowOf(w, "Kanal").contains("Kanal A [dB] Kanal C [dB]")) << s;
    }
    // At least two pages with rows are needed, or the test would not show the headings repeating.
    EXPECT_GE(seitenMitZeilen, 2);
}

TEST_F(Nachweis, LongEventNameIsShortenedAndFooterLinesStayApart)
{
    ProtocolData d = report();
    d.Veranstaltung =
        QString("Internationales Sommerfest der Musik am See mit Feuerwerk, Lesungen und Tanz bis in "
                "den frühen Morgen 2026");
    ASSERT_EQ(d.Veranstaltung.size(), 106);
    knownEvening(d.Tageswerte);
    const PrintResult e = drucken(d, "lang.pdf");
    for (int s = 1; s <= e.pageCount; ++s) {
        const QList<Wort> w = pdfWords(pfad("lang.pdf"), s);
        // Page heights are 842 points for portrait A4 and 595 for the landscape graph page. The
        // footer is taken as the bottom 42 points, with y growing downward.
        const double regel = s == e.graphPage ? 595 - 42 : 842 - 42;
        QList<double> zeilen; // the footer lines by their top
        QList<Wort> fuss;
        for (const Wort& x : w)
            if (x.yMin > regel) {
                fuss.append(x);
                // Words whose tops lie within 1 point of each other are counted as one footer
                // line.
                if (std::none_of(zeilen.begin(), zeilen.end(),
                                 [&](double y) { return std::abs(y - x.yMin) < 1; }))
                    zeilen.append(x.yMin);
            }
        std::sort(zeilen.begin(), zeilen.end());
        ASSERT_EQ(zeilen.size(), 3) << "page " << s;
        // no two words of different lines overlap
        for (const Wort& a : fuss)
            for (const Wort& b : fuss)
                if (std::abs(a.yMin - b.yMin) >= 1) {
                    // Words on different lines may touch within half a point but must not overlap
                    // vertically.
                    EXPECT_TRUE(a.yMax <= b.yMin + 0.5 || b.yMax <= a.yMin + 0.5)
                        << a.text.toStdString() << " / " << b.text.toStdString() << " on page " << s;
                }
        // The last footer line must start at least 10 points above the page's lower edge.
        EXPECT_LE(zeilen.last() + 10, s == e.graphPage ? 595 : 842);
        const QString text = gefaltet(pdfText(pfad("lang.pdf"), s));
        // shortened on the portrait pages; the landscape page's wider footer may hold it whole
        EXPECT_TRUE(text.contains("… 13.12.2026 Seebühne Nord") ||
                    (s == e.graphPage && text.contains(d.Veranstaltung + " 13.12.2026 Seebühne Nord")))
            << text.right(300).toStdString();
        if (s != e.graphPage) {
            EXPECT_TRUE(text.contains("Pegrix 2023 - Messprotokoll Internationales Sommerfest")) << s;
        }
        EXPECT_TRUE(text.contains(QStringLiteral("Seite %1").arg(s)));
    }
}

TEST_F(Nachweis, MarkupIsStrippedAndMetadataNamesEventPlaceAndProgram)
{
    ProtocolData d = report();
    d.Veranstaltung = "[b]fett[/b] [i]und[/i] Fest";
    d.Ort = "[s=14]Seebühne Nord";
    drucken(d, "meta.pdf");
    const QString text = gefaltet(pdfText(pfad("meta.pdf")));
    EXPECT_TRUE(text.contains("Pegrix 2023 - Messprotokoll fett und Fest 13.12.2026 Seebühne Nord"))
        << text.toStdString();
    EXPECT_FALSE(text.contains("[b]"));
    EXPECT_FALSE(text.contains("[s=14]"));
    const QString info = QString::fromUtf8(poppler("pdfinfo", {pfad("meta.pdf")}));
    // The PDF title joins the program, event, date and place with runs of blanks, and carries the
    // markup-free texts.
    EXPECT_TRUE(info.contains(QRegularExpression(
        "Title:\\s+Pegrix 2023 - Messprotokoll     fett und Fest   13.12.2026   Seebühne Nord\n")))
        << info.toStdString();
    EXPECT_TRUE(info.contains(QRegularExpression("Creator:\\s+Pegrix 2023 \\d+\\.\\d+")))
        << info.toStdString();
    // The -meta option prints the embedded XMP metadata, which must also hold the stripped event
    // and place.
    const QString meta = QString::fromUtf8(poppler("pdfinfo", {"-meta", pfad("meta.pdf")}));
    EXPECT_TRUE(meta.contains("<pegrix:event>fett und Fest</pegrix:event>")) << meta.toStdString();
    EXPECT_TRUE(meta.contains("<pegrix:place>Seebühne Nord</pegrix:place>"));
    EXPECT_TRUE(meta.contains("<xmp:CreatorTool>Pegrix 2023 "));
}

TEST_F(Nachweis, StoredDayPrintsWithoutAWindowAndAsksBeforeReplacing)
{
    const QString tag = dayFile("tag.pg9");
    struct Fall
    {
        const char* name;
        QStringList args;
        bool ok;
    };
    const Fall faelle[] = {
        {"plain", {"a.pdf", "tag.pg9"}, true},
        {"all options",
         {"--settings", "s.ini", "--setup", "2", "--whole-day", "--overwrite", "a.pdf", "tag.pg9"},
         true},
        {"one file only", {"a.pdf"}, false},
        {"unknown option", {"--x", "a.pdf", "tag.pg9"}, false},
        {"setup without number", {"a.pdf", "tag.pg9", "--setup"}, false},
        {"setup 0", {"--setup", "0", "a.pdf", "tag.pg9"}, false},
    };
    for (const Fall& f : faelle) {
        ReportOptions o;
        QString fehler;
        EXPECT_EQ(parseReportArguments(f.args, o, fehler), f.ok) << f.name;
        if (f.ok) {
            EXPECT_EQ(o.pdf, "a.pdf");
            EXPECT_EQ(o.dayFile, "tag.pg9");
        } else {
            EXPECT_FALSE(fehler.isEmpty()) << f.name;
        }
    }

    ReportOptions o;
    o.pdf = pfad("stapel.pdf");
    o.dayFile = tag;
    QString meldung;
    // runReport returns 0 on success and fills the message.
    ASSERT_EQ(runReport(o, meldung), 0) << meldung.toStdString();
    const QString text = gefaltet(pdfText(o.pdf));
    for (const char* soll :
         {"Sommerfest am See", "Seebühne Nord", "Veranstalter", "Kulturverein e. V.", "laut aber im Rahmen",
          "19:55:00 Start", "Einhaltung der Grenzwerte", "Halbstundenwerte", "Minutenverlauf", "dB(A)"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(soll))) << soll;
    EXPECT_TRUE(text.contains("SHA-256 " + sha256sum(tag)));
    // The hash reported in the message must match the independently computed one.
    EXPECT_TRUE(meldung.contains(sha256sum(tag))) << meldung.toStdString();

    // an existing PDF stays unless replacing was asked for
    {
        QFile f(o.pdf);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("earlier");
    }
    // Result 1 means the report refused to replace an existing PDF. The message points to
    // --overwrite, and the next lines check that the file content is untouched.
    EXPECT_EQ(runReport(o, meldung), 1);
    EXPECT_TRUE(meldung.contains("--overwrite"));
    QFile alt(o.pdf);
    ASSERT_TRUE(alt.open(QIODevice::ReadOnly));
    EXPECT_EQ(alt.readAll(), QByteArray("earlier"));
    alt.close();
    o.overwrite = true;
    EXPECT_EQ(runReport(o, meldung), 0) << meldung.toStdString();
    EXPECT_EQ(pdfPageCount(o.pdf) > 0, true);

    // the setup's limits from a settings file
    SettingsFile ini(pfad("Pegrix 2023.ini"));
    DisplaySetups::WriteDefaultSetups(ini);
    ini.WriteString("Einstellung_2", "Dosis1", "96");
    // The stored setup selection 1 is expected to pick "Einstellung_2", whose Leq limit was set to
    // 96 dB.
    ini.WriteString("Form", "Setup", "1");
    ASSERT_TRUE(ini.UpdateFile());
    o.settingsFile = pfad("Pegrix 2023.ini");
    EXPECT_EQ(runReport(o, meldung), 0) << meldung.toStdString();
    EXPECT_TRUE(gefaltet(pdfText(o.pdf, 1)).contains("LAeq 30 min 96,0 dB"));
    // and the language the main window was left in
    ini.WriteString("Form", "Sprache", "E");
    ASSERT_TRUE(ini.UpdateFile());
    {
        // The process language is forced to German here. The English text can therefore only come
        // from the language stored in the settings file.
        ScopedLanguage zurueck('D');
        EXPECT_EQ(runReport(o, meldung), 0) << meldung.toStdString();
        const QString englisch = gefaltet(pdfText(o.pdf, 1));
        EXPECT_TRUE(englisch.contains("Compliance with the limits")) << englisch.toStdString();
        EXPECT_TRUE(englisch.contains("Organizer"));
    }

    // not a day file
    o.dayFile = pfad("stapel.pdf");
    // Result 2 is returned when the given day file cannot be read as one, with a non-empty
    // message.
    EXPECT_EQ(runReport(o, meldung), 2);
    EXPECT_FALSE(meldung.isEmpty());
}

} // namespace

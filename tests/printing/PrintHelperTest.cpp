/*
 * Tests TPrintHelper's PDF protocol output by printing into a temporary folder and reading the
 * file back through the poppler helpers (text, word boxes in points, rendered pixels, page count,
 * font list). The Protokoll fixture pins the clock to 13.12.2026 21:30:00 and sets German number
 * format and language 'D' for each test, so footer stamps and numbers such as "95,5" are fixed.
 * Most tests build a ProtocolData from report(), add measured half-hours or minutes, print through
 * drucken and check the page contents or the PrintResult fields. Footer lines, graphMinutes and
 * LogoRect are also called directly, and the last tests force write failures.
 */
#include "PrintTestSupport.h"

#include "displays/DisplaySetups.h"
#include "platform/Clock.h"
#include "platform/FormatSettings.h"
#include "platform/SettingsFile.h"
#include "printing/PrintHelper.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>

using namespace printtest;

namespace {

// gtest builds a new fixture for every test, so each test gets its own temporary folder and scoped
// overrides, and they are undone afterwards; scoped must be declared after manualClock because it
// is built from it.
class Protokoll : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // An ASSERT in SetUp stops the test before its body runs, so no test writes into a folder
        // that does not exist.
        ASSERT_TRUE(dir.isValid());
        // Every expected "Ausdruck 13.12.2026 21:30:00" and "Printout … 21:30:00" below depends on
        // this moment.
        manualClock.set(EncodeDateTime(2026, 12, 13, 21, 30, 0, 0));
    }

    QString pfad(const QString& name = "protokoll.pdf") const { return dir.filePath(name); }

    PrintResult drucken(const ProtocolData& d, const QString& name = "protokoll.pdf")
    {
        // Tests that print more than one file pass distinct names, so the files do not overwrite
        // each other.
        const PrintResult e = TPrintHelper::ProtokollDrucken(pfad(name), d);
        // Non-fatal: the test goes on and its read-back checks fail as well, with the helper's
        // error text in the log.
        EXPECT_TRUE(e.Ok) << e.Fehler.toStdString();
        return e;
    }

    // Fills the day record with the half-hours 16 … 22 (20:00 - 23:30 with the day from noon).
    static void abend(TMwTag& tag)
    {
        // Each half-hour gets Leq 90 + k % 5 + 0.5, e.g. k = 16 gives 91.5 dB and k = 20 gives
        // 90.5 dB.
        for (int k = 16; k <= 22; ++k)
            measureHalfHour(tag, k, 90 + k % 5 + 0.5);
    }

    // A protocol of three pages: a whole measured day and long remarks.
    static ProtocolData threePages(bool inEnglish = false)
    {
        ProtocolData d = report(inEnglish);
        // All 48 half-hours, with Leq cycling from 88 to 96 dB; EveryPageCarriesOneNumberedFooter
        // expects four pages from this, the graph page included.
        for (int k = 0; k <= 47; ++k)
            measureHalfHour(d.Tageswerte, k, 88 + (k % 9));
        QStringList textLines;
        for (int i = 1; i <= 25; ++i)
            textLines << QStringLiteral("Bemerkung %1: ruhiger Verlauf, kein Eingriff nötig").arg(i);
        // 25 remark lines joined by newlines, so each one starts its own paragraph.
        d.Bemerkungen.Text = textLines.join('\n');
        return d;
    }

    QTemporaryDir dir;
    ManualClock manualClock;
    ScopedClock scoped{manualClock};
    ScopedFormatSettings fs{RegionalFormat::german()};
    ScopedLanguage de{'D'};
};

TEST_F(Protokoll, MemoTextPrintsWithoutBrackets)
{
    // report() carries "[b]laut[/b]", "[i]leise" and "[s=14]Hauptakt[]" in Ablauf, and
    // "[[besonderen]" in Bemerkungen, where the doubled bracket prints as a single literal "[".
    drucken(report());
    const QString text = gefaltet(pdfText(pfad()));
    EXPECT_TRUE(text.contains("Pegel laut und leise")) << text.toStdString();
    EXPECT_TRUE(text.contains("Hauptakt"));
    EXPECT_TRUE(text.contains("Keine [besonderen] Vorkommnisse"));
    EXPECT_FALSE(text.contains("[b]"));
    EXPECT_FALSE(text.contains("[i]"));
    EXPECT_FALSE(text.contains("[s=14]"));
    // The footer title line; gefaltet folds its runs of blanks, so single spaces match here.
    EXPECT_TRUE(text.contains("Sommerfest am See 13.12.2026 Seebühne Nord"));
}

TEST_F(Protokoll, MarkupStylesReachThePage)
{
    ProtocolData d = report();
    // "[s=20]" switches to 20 pt and stays in force for the following line; "[a=r]" right-aligns
    // what follows.
    d.Ablauf.Text = "klein\n[s=20]GROSS\nnoch gross\n[a=r]\nrechts";
    drucken(d);
    const QList<Wort> w = pdfWords(pfad(), 1);
    // Returns the first word with that text, or records a failure and returns an all-zero Wort, so
    // the later checks fail instead of reading garbage.
    auto finde = [&](const QString& t) {
        for (const Wort& x : w)
            if (x.text == t)
                return x;
        ADD_FAILURE() << "missing " << t.toStdString();
        return Wort{};
    };
    const Wort klein = finde("klein");
    const Wort largeFont = finde("GROSS");
    const Wort noch = finde("noch");
    const Wort rechts = finde("rechts");
    // The checks expect the text column to start at x 110 and end at 110 + 465.
    EXPECT_NEAR(klein.xMin, 110, 1);
    EXPECT_GT(largeFont.yMax - largeFont.yMin, 1.6 * (klein.yMax - klein.yMin)); // 20 pt against 10 pt
    EXPECT_GT(noch.yMax - noch.yMin, 1.6 * (klein.yMax - klein.yMin));   // the size carries on
    EXPECT_NEAR(rechts.xMax, 110 + 465, 2);                              // right-aligned in the column
}

TEST_F(Protokoll, HeadingsFollowTheLanguageAndFixedWordsStayGerman)
{
    // ScopedLanguage is destroyed at the end of each pass, so the English pass does not leak into
    // later tests.
    for (const bool inEnglish : {false, true}) {
        ScopedLanguage sprache(inEnglish ? 'E' : 'D');
        drucken(report(inEnglish), inEnglish ? "en.pdf" : "de.pdf");
        const QString text = gefaltet(pdfText(pfad(inEnglish ? "en.pdf" : "de.pdf")));
        const QStringList erwartet =
            inEnglish ? QStringList{"Pegrix 2023 - measurement protocol",
                                   "Organiser",
                                   "30 min values",
                                   "Chan. A [dB]",
                                   "Time",
                                   "Sec",
                                   "Signature",
                                   "Date, signature",
                                   "Printout 13.12.2026 21:30:00"}
                     : QStringList{"Pegrix 2023 - Messprotokoll",
                                   "Veranstalter",
                                   "Halbstundenwerte",
                                   "Kanal A [dB]",
                                   "Zeit",
                                   "Sek",
                                   "Unterschrift",
                                   "Ich habe diese Messung nach bestem Wissen durchgeführt",
                                   "Datum, Unterschrift",
                                   "Ausdruck 13.12.2026 21:30:00"};
        for (const QString& e : erwartet)
            EXPECT_TRUE(text.contains(e)) << inEnglish << " " << e.toStdString();
        // These words and the page label are expected in German in both languages.
        for (const char* fest : {"Minutenverlauf", "Seite 1"})
            EXPECT_TRUE(text.contains(fest)) << inEnglish << " " << fest;
        // Either form of the channel C heading is accepted.
        EXPECT_TRUE(text.contains("Kanal C [dB]") || text.contains("Chan. C [dB]"));
    }
}

TEST_F(Protokoll, FooterLinesKeepTheirBlanks)
{
    const ProtocolData d = report();
    // Compared unfolded, so the exact runs of blanks between the fields are part of the check.
    EXPECT_EQ(TPrintHelper::footerTitleLine(d),
              "Pegrix 2023 - Messprotokoll     Sommerfest am See   13.12.2026   Seebühne Nord");
    EXPECT_EQ(TPrintHelper::footerPrintLine(Now(), 3), "Ausdruck   13.12.2026   21:30:00      Seite 3");
    // Stays in force to the end of the test; only "Ausdruck" turns into "Printout", while "Seite"
    // stays German.
    ScopedLanguage en('E');
    EXPECT_EQ(TPrintHelper::footerPrintLine(Now(), 1), "Printout   13.12.2026   21:30:00      Seite 1");
}

TEST_F(Protokoll, EveryPageCarriesOneNumberedFooter)
{
    // fields and summary, the table over two pages, the signature, the graph page
    const PrintResult e = drucken(threePages());
    ASSERT_EQ(e.pageCount, 4);
    EXPECT_EQ(pdfPageCount(pfad()), 4);
    EXPECT_EQ(e.graphPage, 4);
    for (int s = 1; s <= e.pageCount; ++s) {
        const QString text = gefaltet(pdfText(pfad(), s));
        // Each "Seite n" must appear exactly once, on page n, and on no other page.
        for (int n = 1; n <= e.pageCount; ++n)
            EXPECT_EQ(text.count(QStringLiteral("Seite %1").arg(n)), n == s ? 1 : 0)
                << "page " << s << " n " << n;
        EXPECT_EQ(text.count("Ausdruck 13.12.2026 21:30:00"), 1) << s;
        EXPECT_EQ(text.count("Pegrix 2023 - Messprotokoll Sommerfest am See 13.12.2026 Seebühne Nord"), 1)
            << s;
        // the footer sits below its rule (800, on the landscape graph page 553); everything else above it,
        // on portrait pages above the break limit
        const double regel = s == e.graphPage ? 553 : 800;
        int footerWords = 0;
        for (const Wort& w : pdfWords(pfad(), s)) {
            if (w.yMin > regel) {
                ++footerWords;
            } else {
                EXPECT_LE(w.yMax, s == e.graphPage ? regel : 781) << w.text.toStdString() << " on page " << s;
            }
        }
        // At least 10 footer words per page, which covers both footer lines on every page.
        EXPECT_GE(footerWords, 10) << s;
    }
}

TEST_F(Protokoll, RowPerMeasuredHalfHourAndOneGapPerEmptyRun)
{
    ProtocolData d = report();
    // 10 and 11 measured, 12 … 14 empty, 15 measured, 16 empty, 17 measured; nothing before 10.
    for (int k : {10, 11, 15, 17})
        measureHalfHour(d.Tageswerte, k, 95.5);
    drucken(d);
    const QString text = pdfText(pfad());
    EXPECT_EQ(gefaltet(text).count("95,5"), 4 * 1) << "one Leq per channel 1 row";
    // Each measured row shows 1800 measured seconds, so four rows give four matches.
    EXPECT_EQ(gefaltet(text).count("1800"), 4);
    // rows by the top of their time stamp
    QList<double> textLines;
    double heading = -1;
    for (int s = 1; s <= pdfPageCount(pfad()); ++s) {
        // Collected from earlier words on the same page, so the heading is the last "Zeit" found
        // above the first row.
        QList<double> zeit; // "Zeit" heads the table, and is a word of the summary and the graph page
        for (const Wort& w : pdfWords(pfad(), s)) {
            if (w.text == "Zeit")
                zeit.append(w.yMin);
            // Row stamps start with "13.12.26"; the footer date "13.12.2026" starts with
            // "13.12.20" and is not counted.
            if (w.text.startsWith("13.12.26")) {
                // The heading is looked up only for the first row found.
                if (textLines.isEmpty())
                    for (double z : zeit)
                        if (z < w.yMin)
                            heading = z;
                textLines.append(w.yMin);
            }
        }
    }
    ASSERT_EQ(textLines.size(), 4);
    // Data rows are 11 apart (20 down after 9 up); an empty run adds one row of 20.
    EXPECT_NEAR(textLines[1] - textLines[0], 11, 0.5);
    // Row 11 to row 15 skips the empty run 12 … 14: 11 + 20 = 31; row 15 to row 17 skips only 16,
    // again 31, so a run adds one gap whatever its length.
    EXPECT_NEAR(textLines[2] - textLines[1], 31, 0.5);
    EXPECT_NEAR(textLines[3] - textLines[2], 31, 0.5);
    // no gap before the first row: it follows the header line "Zeit" by 25 down after 9 up
    ASSERT_GT(heading, 0);
    // 25 − 9 = 16; the ten empty half-hours before row 10 add no gap.
    EXPECT_NEAR(textLines[0] - heading, 16, 0.5);
}

TEST_F(Protokoll, ParagraphLongerThanAPageContinuesOnTheNext)
{
    ProtocolData d = report();
    QStringList wordList;
    // Zero-padded to four digits (w0001 … w1400), so each word is five characters long and sorts
    // in printing order.
    for (int i = 1; i <= 1400; ++i)
        wordList << QStringLiteral("w%1").arg(i, 4, 10, QLatin1Char('0'));
    d.Bemerkungen.Text = "davor\n" + wordList.join(' ') + "\ndanach";
    const PrintResult e = drucken(d);
    ASSERT_GE(e.pageCount, 3);
    QStringList gefunden;
    for (int s = 1; s <= e.pageCount; ++s)
        for (const Wort& w : pdfWords(pfad(), s)) {
            // Only the generated words have five characters and start with a lowercase 'w' in this
            // protocol.
            if (w.text.size() == 5 && w.text.startsWith('w')) {
                gefunden.append(w.text);
                EXPECT_LE(w.yMax, 781) << w.text.toStdString() << " on page " << s;
                EXPECT_GE(w.yMin, 40) << w.text.toStdString() << " on page " << s;
            }
        }
    // Equality proves that no word is lost, repeated or reordered across the page breaks.
    EXPECT_EQ(gefunden, wordList);
    const QString text = gefaltet(pdfText(pfad()));
    EXPECT_LT(text.indexOf("davor"), text.indexOf("w0001"));
    EXPECT_LT(text.indexOf("w1400"), text.indexOf("danach"));
}

TEST_F(Protokoll, GraphShowsTheMeasuredSpanRoundedToHalfHours)
{
    struct Fall
    {
        const char* name;
        QList<int> minuten; // measured minutes
        bool wholeDay;
        int von, bis;
    };
    // von and bis are rounded out to half-hours: minute 500 gives 480 … 510, while a mark at 510
    // already reaches into the next half-hour and gives 540; with nothing measured, or wholeDay
    // set, the span is 0 … 1440.
    const Fall faelle[] = {
        {"nothing measured", {}, false, 0, 1440},
        {"one minute", {500}, false, 480, 510},
        {"on the half-hours", {480, 509}, false, 480, 510},
        {"the last minute of a half-hour", {480, 510}, false, 480, 540},
        {"evening", {487, 1199}, false, 480, 1200},
        {"to the end of the day", {3, 1439}, false, 0, 1440},
        {"whole day asked for", {600}, true, 0, 1440},
    };
    for (const Fall& f : faelle) {
        ProtocolData d = report();
        for (int m : f.minuten) {
            // A minute counts as measured once it has seconds and a time stamp on the measured
            // day.
            d.Tageswerte.Minute(m).SekundenGemessen = 60;
            d.Tageswerte.Minute(m).Zeit = EncodeDate(2026, 12, 13) + d.Tageswerte.MinuteToTime(m);
        }
        d.graphWholeDay = f.wholeDay;
        // Preset to -1, so an output that graphMinutes leaves unset shows up in the check.
        int von = -1, bis = -1;
        TPrintHelper::graphMinutes(d, von, bis);
        EXPECT_EQ(von, f.von) << f.name;
        EXPECT_EQ(bis, f.bis) << f.name;
    }
    // the previous day's half-hours do not count
    ProtocolData d = report();
    // Half-hour -2 lies on 12.12.2026; only 16 … 22 count: 16 × 30 = 480, and half-hour 22 ends at
    // 22 × 30 + 30 = 690.
    measureHalfHour(d.Tageswerte, -2, 90);
    abend(d.Tageswerte);
    const PrintResult e = drucken(d);
    EXPECT_EQ(e.graphMinuteVorne, 480);
    EXPECT_EQ(e.graphMinuteHinten, 690);
}

TEST_F(Protokoll, GraphPageIsLandscapeWithNamedPlotsAxesLimitsAndReadableLabels)
{
    struct Fall
    {
        const char* name;
        bool wholeDay;
        QStringList zeiten; // time labels that must be there
    };
    for (const Fall& f : {Fall{"evening", false, {"20:00", "21:00", "23:00"}},
                          Fall{"whole day", true, {"12:00", "18:00", "00:00", "09:00"}}}) {
        ProtocolData d = report();
        abend(d.Tageswerte);
        d.graphWholeDay = f.wholeDay;
        const QString name = QString::fromLatin1(f.name) + ".pdf";
        const PrintResult e = drucken(d, name);
        ASSERT_GT(e.graphPage, 0);
        const QString info = QString::fromUtf8(poppler(
            "pdfinfo", {"-f", QString::number(e.graphPage), "-l", QString::number(e.graphPage), pfad(name)}));
        // Landscape A4 in points; the fractional part of the width is optional.
        EXPECT_TRUE(info.contains(QRegularExpression(R"(size:\s+842(\.\d+)? x 595)"))) << info.toStdString();
        // across the page: from 40 to 802
        EXPECT_NEAR(e.GrafikRect.left(), 40, 1);
        EXPECT_NEAR(e.GrafikRect.right(), 802, 1);
        const QList<Wort> w = pdfWords(pfad(name), e.graphPage);
        QStringList texte;
        for (const Wort& x : w) {
            texte << x.text;
            // Each word on the graph page must be at least 7 points tall.
            EXPECT_GE(x.yMax - x.yMin, 7) << f.name << " " << x.text.toStdString();
        }
        const QString seite = texte.join(' ');
        for (const char* soll : {"Minutenverlauf", "dB(A)", "dB(C)", "A:", "C:", "Zeit", "LAeq", "LCpeak",
                                 "99,0", "135,0", "Balken:", "Striche:"})
            EXPECT_TRUE(texte.contains(QString::fromUtf8(soll)))
                << f.name << " " << soll << " in " << seite.toStdString();
        for (const QString& z : f.zeiten)
            EXPECT_TRUE(texte.contains(z)) << f.name << " " << z.toStdString();
        if (!f.wholeDay) { // nothing before the measured span
            EXPECT_FALSE(texte.contains("19:00")) << seite.toStdString();
        }
        // the plots' names stand above their plots, the upper one's above the lower one's
        double a = -1, c = -1;
        for (const Wort& x : w) {
            if (x.text == "dB(A)")
                a = x.yMin;
            if (x.text == "dB(C)")
                c = x.yMin;
        }
        // dB(C) must sit more than 100 points below dB(A).
        EXPECT_GT(c, a + 100);
    }
}

TEST_F(Protokoll, GraphUnderTheNightSetupHasColouredBarsDarkLabelsAndRedLimitLines)
{
    QTemporaryDir sdir;
    SettingsFile ini(sdir.filePath("Pegrix 2023.ini"));
    DisplaySetups::WriteDefaultSetups(ini);
    // Sets Dosis1 in section Einstellung_2, which SetupIndex 1 selects, as the Name check below
    // confirms.
    ini.WriteString("Einstellung_2", "Dosis1", "95");
    ProtocolData d = report();
    d.Einstellungen = &ini;
    d.SetupIndex = 1; // "Nacht": light text on a dark ground
    ASSERT_EQ(ini.ReadString("Einstellung_2", "Name", ""), "Nacht");
    abend(d.Tageswerte);
    const PrintResult e = drucken(d);
    ASSERT_GT(e.graphPage, 0);
    // Rendered at 144 dpi, two pixels per point, which is why the graph rectangle is doubled next.
    const QImage pageItem = pdfPage(pfad(), e.graphPage, 144);
    ASSERT_FALSE(pageItem.isNull());
    const QRect g(int(e.GrafikRect.left() * 2), int(e.GrafikRect.top() * 2), int(e.GrafikRect.width() * 2),
                  int(e.GrafikRect.height() * 2));
    int greenColor = 0, gelb = 0, dunkelLabels = 0, rot = 0;
    // A strip at the left edge of the graph, where the dB labels stand.
    const int labelRechts = g.left() + int(9 * 4.2 * 2); // the dB label column
    for (int y = g.top(); y < g.bottom(); ++y)
        for (int x = g.left(); x < g.right(); ++x) {
            const QColor c = QColor::fromRgb(pageItem.pixel(x, y));
            if (c.green() > 100 && c.red() < 60 && c.blue() < 60)
                ++greenColor;
            if (c.red() > 200 && c.green() > 200 && c.blue() < 60)
                ++gelb;
            if (c.red() > 150 && c.green() < 40 && c.blue() < 40)
                ++rot;
            if (c.red() < 90 && c.green() < 90 && c.blue() < 90 && x < labelRechts)
                ++dunkelLabels;
        }
    EXPECT_GT(greenColor, 500);
    EXPECT_GT(gelb, 50);
    EXPECT_GT(rot, 300) << "the limit lines";
    EXPECT_GT(dunkelLabels, 20) << "dB labels are black on the white page";
    // The corner of the graph stays white although the setup uses a dark ground.
    EXPECT_EQ(QColor::fromRgb(pageItem.pixel(g.left() + 2, g.top() + 2)), QColor(Qt::white));
    // the setup's own 100 % level is the limit drawn and named
    const QString text = gefaltet(pdfText(pfad(), e.graphPage));
    // The Dosis1 value of 95 is printed as the named limit with one decimal.
    EXPECT_TRUE(text.contains("LAeq 30 min 95,0 dB")) << text.toStdString();
}

TEST_F(Protokoll, DayWithoutMeasurementPrintsAnEmptyTableAndAWholeDayGraph)
{
    const PrintResult e = drucken(report());
    EXPECT_EQ(e.graphMinuteVorne, 0);
    EXPECT_EQ(e.graphMinuteHinten, 1440);
    EXPECT_EQ(e.graphPage, e.pageCount);
    const QString text = gefaltet(pdfText(pfad()));
    // No row stamp prints when nothing was measured; the footer's "13.12.2026" does not contain
    // "13.12.26".
    EXPECT_FALSE(text.contains("13.12.26"));
    EXPECT_TRUE(text.contains("Halbstundenwerte"));
    EXPECT_TRUE(text.contains("Messzeitraum: keine Messwerte"));
}

TEST_F(Protokoll, InformationSectionOnlyWithAPrintNote)
{
    ProtocolData d = report();
    drucken(d, "ohne.pdf");
    // Checked on unfolded text; the section must be absent, not merely empty.
    EXPECT_FALSE(pdfText(pfad("ohne.pdf")).contains("Information"));
    d.PrintHinweis = "Importiert aus XL2-Datei";
    drucken(d, "mit.pdf");
    const QString text = gefaltet(pdfText(pfad("mit.pdf")));
    EXPECT_TRUE(text.contains("Information Importiert aus XL2-Datei"));
}

TEST_F(Protokoll, LogoKeepsItsAspectInsideItsBox)
{
    const QRectF breit = TPrintHelper::LogoRect(QSize(400, 100));
    // 400 × 100 is limited by the 100-point width: 100 × 25; 100 × 200 is limited by the 70-point
    // height: 35 × 70.
    EXPECT_NEAR(breit.width(), 100, 1e-9);
    EXPECT_NEAR(breit.height(), 25, 1e-9);
    const QRectF hoch = TPrintHelper::LogoRect(QSize(100, 200));
    EXPECT_NEAR(hoch.height(), 70, 1e-9);
    EXPECT_NEAR(hoch.width(), 35, 1e-9);
    for (const QRectF& r : {breit, hoch})
        EXPECT_TRUE(QRectF(430, 20, 100, 70).adjusted(-1e-9, -1e-9, 1e-9, 1e-9).contains(r));
    EXPECT_TRUE(TPrintHelper::LogoRect(QSize()).isNull());

    ProtocolData d = report();
    d.Logo = QImage(200, 100, QImage::Format_RGB32);
    d.Logo.fill(QColor(200, 0, 0));
    const PrintResult e = drucken(d);
    // At the default 72 dpi one pixel is one point, so page coordinates can be used directly.
    const QImage pageItem = pdfPage(pfad(), 1);
    ASSERT_FALSE(pageItem.isNull());
    EXPECT_EQ(QColor::fromRgb(pageItem.pixel(480, 55)).red(), 200);
    // The 200 × 100 logo fits as 100 × 50 inside the 70-point-tall box; the checks expect y 25
    // blank and y 55 red.
    EXPECT_EQ(QColor::fromRgb(pageItem.pixel(480, 25)), QColor(Qt::white)); // above the 100 x 50 logo
}

TEST_F(Protokoll, FontsAreEmbedded)
{
    drucken(report());
    const QStringList textLines =
        QString::fromUtf8(poppler("pdffonts", {pfad()})).split('\n', Qt::SkipEmptyParts);
    ASSERT_GT(textLines.size(), 2);
    // The first two lines of pdffonts are its header and rule.
    for (int i = 2; i < textLines.size(); ++i) {
        // columns: name type encoding emb sub uni object ID
        const QStringList columnTexts = textLines[i].split(' ', Qt::SkipEmptyParts);
        ASSERT_GE(columnTexts.size(), 7);
        // Counted from the end (object ID is two numbers, uni, sub, then emb), so blanks inside a
        // font name do not shift the column.
        EXPECT_EQ(columnTexts[columnTexts.size() - 5], "yes") << textLines[i].toStdString();
    }
    EXPECT_TRUE(textLines.join('\n').contains("Liberation")) << textLines.join('\n').toStdString();
}

TEST_F(Protokoll, UnwritableTargetReportsAndLeavesTheOldFile)
{
    // folder gone
    const PrintResult weg =
        TPrintHelper::ProtokollDrucken(dir.filePath("fehlt/protokoll.pdf"), report());
    EXPECT_FALSE(weg.Ok);
    EXPECT_FALSE(weg.Fehler.isEmpty());
    // The missing folder is not created.
    EXPECT_FALSE(QFile::exists(dir.filePath("fehlt")));

    // the target is a folder: the finished file cannot replace it
    QDir(dir.path()).mkdir("ordner.pdf");
    const PrintResult baseFolder = TPrintHelper::ProtokollDrucken(dir.filePath("ordner.pdf"), report());
    EXPECT_FALSE(baseFolder.Ok);
    EXPECT_FALSE(baseFolder.Fehler.isEmpty());
    EXPECT_TRUE(QFileInfo(dir.filePath("ordner.pdf")).isDir());

    // the disk fills up while writing: the earlier protocol stays as it was
    {
        QFile alt(pfad("alt.pdf"));
        ASSERT_TRUE(alt.open(QIODevice::WriteOnly));
        alt.write("%PDF-1.4 earlier protocol");
    }
    struct rlimit vorher;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &vorher), 0);
    // With SIGXFSZ ignored, exceeding the size limit makes the write fail with an error instead of
    // ending the test process.
    const auto signal = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit klein = vorher;
    // 4096 bytes is less than threePages() needs, so the write fails part-way.
    klein.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &klein), 0);
    const PrintResult voll = TPrintHelper::ProtokollDrucken(pfad("alt.pdf"), threePages());
    // The limit and signal are restored before any ASSERT could leave the test early.
    setrlimit(RLIMIT_FSIZE, &vorher);
    std::signal(SIGXFSZ, signal);
    EXPECT_FALSE(voll.Ok);
    EXPECT_FALSE(voll.Fehler.isEmpty());
    QFile alt(pfad("alt.pdf"));
    ASSERT_TRUE(alt.open(QIODevice::ReadOnly));
    EXPECT_EQ(alt.readAll(), QByteArray("%PDF-1.4 earlier protocol"));
    // no temporary file left behind
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"alt.pdf"});
}

TEST_F(Protokoll, ReplacesAnEarlierFile)
{
    {
        QFile alt(pfad());
        ASSERT_TRUE(alt.open(QIODevice::WriteOnly));
        alt.write("old");
    }
    drucken(report());
    QFile neu(pfad());
    ASSERT_TRUE(neu.open(QIODevice::ReadOnly));
    // The three bytes "old" are replaced by a complete PDF.
    EXPECT_TRUE(neu.readAll().startsWith("%PDF-"));
}

} // namespace

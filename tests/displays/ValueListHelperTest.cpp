/*
 * Tests the minute and half-hour value tables built on ValueListHelper. The checks cover layout
 * choice and scale by width, cell boxes, cell texts and headers, alignment, which rows fill a
 * panel from a scroll value, painting, and scroll values from double-click and drag. The fixture
 * sets the day boundary to 06:00 and binds both helpers to a 900×400 panel. measureMinute and
 * measureHalfHour fill the shared day record that the helpers read. paint() fills a magenta ground
 * first, so Bemalt can count exactly what Paint drew. Geometry depends on the last Resize, or on
 * the rectangle given to Paint, and the scale stays 1 until the first layout.
 */
#include "DisplayTestSupport.h"

#include "core/MwTag.h"
#include "displays/ValueListHelper.h"
#include "localisation/Sprache.h"
#include "platform/DateTime.h"
#include "platform/FormatSettings.h"
#include "platform/SettingsFile.h"

#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

// Both paint() and Bemalt use this colour, so any pixel that differs from it after Paint counts as
// drawn.
constexpr TAlphaColor kMagenta = -65281; // FFFF00FF: a ground the tables never paint

// Saves the current language when constructed and restores it when destroyed, so nested scopes
// (fixture German, then a local English) return to the outer language on exit.
class ScopedLanguage
{
public:
    explicit ScopedLanguage(QChar language) : m_saved(Sprache().FSprache()) { Sprache().SetSprache(language); }
    ~ScopedLanguage() { Sprache().SetSprache(m_saved); }

private:
    QChar m_saved;
};

// Cells of one slot by column.
QMap<int, QString> textRow(const QList<ValueListHelper::Cell>& cellList, int slot)
{
    QMap<int, QString> m;
    for (const auto& z : cellList)
        if (z.Slot == slot)
            m.insert(z.ColumnIndex, z.Text);
    return m;
}

// Collapses only consecutive repeats, so it relies on the cells of one slot arriving together; the
// header row is skipped, and an empty list means no data rows.
QList<int> slotListe(const QList<ValueListHelper::Cell>& cellList)
{
    QList<int> s;
    for (const auto& z : cellList)
        if (z.Slot != ValueListHelper::HeaderRow && (s.isEmpty() || s.last() != z.Slot))
            s.append(z.Slot);
    return s;
}

// Pixels inside `box` that are not the untouched ground.
int Bemalt(const QImage& img, const QRect& box)
{
    const QRgb ground = ToQColor(kMagenta).rgba();
    int n = 0;
    const QRect r = box.intersected(img.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (img.pixel(x, y) != ground)
                ++n;
    return n;
}

class ValueLists : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // With this boundary, minute slot 1 reads "06:01" and half-hour slot 2 reads "07:00" in
        // the tests below.
        tag.SetTaggrenze(0.25); // 06:00
        minuteRows.Init(&panel, &tag, nullptr);
        halfHourRows.Init(&panel, &tag, nullptr);
    }

    // Minute m of the day, measured on 12.12.2026 (boundary 06:00).
    void measureMinute(int m)
    {
        // Timestamps the minute as the date plus the minute's offset from the boundary, e.g. m = 1
        // gives 12.12.2026 06:01.
        TMwMinute& mi = tag.Minute(m);
        mi.Zeit = EncodeDate(2026, 12, 12) + tag.MinuteToTime(m);
        mi.SekundenGemessen = 60;
        // Levels are in hundredths of a dB and are shown rounded to one decimal (9550 → "95.5",
        // 10123 → "101.2"). The last three fields appear as the Kal mark, the clip mark and
        // nothing: channel 1 shows "k" and "", channel 2 shows "" and "x".
        mi.Kanalwerte[0] = Kanalwert{9550, 10123, 11800, 13000, 'A', 1, 0};
        mi.Kanalwerte[1] = Kanalwert{10004, 10849, 12555, 14235, 'C', 0, 1};
    }

    // Leq30 9999 is shown as "100.0" and 9540 as "95.4"; the measured seconds 1795 appear
    // verbatim.
    void measureHalfHour(int h, TDateTime timeValue)
    {
        TMwHalbeStunde& hs = tag.HalbeStunde(h);
        hs.Zeit = timeValue;
        hs.SekundenGemessen = 1795;
        hs.Leq[0] = 9550;
        hs.Leq[1] = 10004;
        hs.Lmax[0] = 10123;
        hs.Lmax[1] = 10849;
        hs.Lpeak[0] = 11800;
        hs.Lpeak[1] = 12555;
        hs.Leq30[0] = 9540;
        hs.Leq30[1] = 9999;
        hs.Kanal[0] = 'A';
        hs.Kanal[1] = 'C';
    }

    // Paint lays the helper out for the image's rectangle, which is why the tests read Breit() and
    // Scale() right after calling this.
    QImage paint(ValueListHelper& helper, int w, int h)
    {
        QImage img(w, h, QImage::Format_ARGB32);
        img.fill(ToQColor(kMagenta));
        QPainter p(&img);
        helper.Paint(p, QRectF(img.rect()));
        return img;
    }

    // English formats give the decimal point in "95.5", while the German language gives headers
    // such as "Zeit". Both are declared before the helpers, so they are in effect before SetUp
    // runs.
    ScopedFormatSettings formats{RegionalFormat::english()};
    ScopedLanguage germanText{'D'};
    TMwTag tag;
    QImage panel{900, 400, QImage::Format_ARGB32};
    TMinutenWerteHelper minuteRows;
    THalbstundenWerteHelper halfHourRows;
};

// ---- layout ----------------------------------------------------------------------------------------

struct LayoutCase
{
    bool halfHourRows;
    // breite is the panel width, breit the expected wide flag, and letzteKante the last column
    // edge of the expected layout; the expected scale is breite / (letzteKante × 1.05).
    int breite;
    bool breit;
    float letzteKante;
};

class ValueListsLayout : public ValueLists, public ::testing::WithParamInterface<LayoutCase>
{
};

TEST_P(ValueListsLayout, WidthChoosesLayoutAndScale)
{
    const LayoutCase& f = GetParam();
    // Both helpers are used through the base-class reference, so Resize, Breit, PosArray and Scale
    // are checked on the shared interface.
    ValueListHelper& h = f.halfHourRows ? static_cast<ValueListHelper&>(halfHourRows) : minuteRows;
    h.Resize(QRectF(0, 0, f.breite, 300), &panel);
    EXPECT_EQ(h.Breit(), f.breit);
    const TPosArray& erwartet = f.halfHourRows ? (f.breit ? THalbstundenWerteHelper::LayoutBreit : THalbstundenWerteHelper::LayoutSchmal)
                                              : (f.breit ? TMinutenWerteHelper::LayoutBreit : TMinutenWerteHelper::LayoutSchmal);
    EXPECT_EQ(h.PosArray(), erwartet);
    // For example, a 700-wide minute table is narrow with scale 700/(350·1.05) ≈ 1.905, and 701 is
    // wide with 701/892.5 ≈ 0.785.
    EXPECT_FLOAT_EQ(h.Scale(), float(f.breite / (f.letzteKante * 1.05)));
}

// The cases straddle the switch points: minute tables turn wide above 700, half-hour tables above
// 650. 892.5 and 787.5 are the widths that give scale 1.
INSTANTIATE_TEST_SUITE_P(Cases, ValueListsLayout,
                         ::testing::Values(LayoutCase{false, 700, false, 350}, LayoutCase{false, 701, true, 850},
                                           LayoutCase{false, 1200, true, 850}, LayoutCase{false, 300, false, 350},
                                           LayoutCase{true, 650, false, 370}, LayoutCase{true, 651, true, 750},
                                           LayoutCase{true, 400, false, 370}));

TEST_F(ValueLists, ScaleIsOneBeforeTheFirstLayout)
{
    EXPECT_FLOAT_EQ(minuteRows.Scale(), 1.0f);
    EXPECT_FLOAT_EQ(halfHourRows.Scale(), 1.0f);
}

TEST_F(ValueLists, CellBoxesFollowTheColumnEdgesScaledAndOffset)
{
    // 892.5 = 850 × 1.05, so the scale is exactly 1 and boxes equal the raw column edges.
    minuteRows.Resize(QRectF(0, 0, 892.5, 400), &panel); // scale 1.0
    ASSERT_FLOAT_EQ(minuteRows.Scale(), 1.0f);
    measureMinute(0);
    const auto cellList = minuteRows.Zellen(QRectF(10, 20, 892.5, 400));
    for (const auto& z : cellList) {
        if (z.Slot != 0)
            continue;
        const QRectF erwartet(QPointF(10 + TMinutenWerteHelper::LayoutBreit[z.ColumnIndex], 20 + 32),
                              QPointF(10 + TMinutenWerteHelper::LayoutBreit[z.ColumnIndex + 1], 20 + 50));
        EXPECT_EQ(z.Box, erwartet) << z.ColumnIndex;
    }
    minuteRows.Resize(QRectF(0, 0, 1785, 400), &panel); // scale 2.0
    EXPECT_EQ(minuteRows.cellBox(5, 8), QRectF(QPointF(550, 16), QPointF(650, 52)));
}

// ---- texts ---------------------------------------------------------------------------------------------

TEST_F(ValueLists, MeasuredMinuteShowsAllColumns)
{
    measureMinute(1);
    const QStringList t = minuteRows.SlotTexte(1);
    // Sixteen columns: the date and time with two spaces, the seconds, then for each channel its
    // letter, Kal, Clip, Leq, Lmax, LPeak and LFS.
    EXPECT_EQ(t, (QStringList{"12.12.26  06:01", "60", "A", "k", "", "95.5", "101.2", "118.0", "130.0", "C", "",
                              "x", "100.0", "108.5", "125.6", "142.4"}));
}

TEST_F(ValueLists, UnmeasuredSlotsShowOnlyTheirClockTime)
{
    // An unmeasured slot shows only its clock time and leaves the other 15 columns empty. Slot
    // 1439 wraps past midnight to 05:59.
    EXPECT_EQ(minuteRows.SlotTexte(0), QStringList({"06:00"}) + QStringList(15, QString()));
    EXPECT_EQ(minuteRows.SlotTexte(1439).first(), "05:59");
    EXPECT_EQ(halfHourRows.SlotTexte(0).first(), "06:00");
    EXPECT_EQ(halfHourRows.SlotTexte(47).first(), "05:30");
    // Negative half-hour slots count back from the boundary into the previous day: -1 is 05:30 and
    // -3 is 04:30.
    EXPECT_EQ(halfHourRows.SlotTexte(-3).first(), "04:30");
    EXPECT_EQ(halfHourRows.SlotTexte(-1).first(), "05:30");
}

TEST_F(ValueLists, MeasuredHalfHourShowsItsLevels)
{
    measureHalfHour(2, EncodeDateTime(2026, 12, 12, 7, 0, 0, 0));
    // The half-hour table has no Kal or Clip columns; columns 7 and 13–15 stay empty.
    EXPECT_EQ(halfHourRows.SlotTexte(2), (QStringList{"12.12.26  07:00", "1795", "A", "95.5", "101.2", "118.0",
                                                     "95.4", "", "C", "100.0", "108.5", "125.6", "100.0", "", "",
                                                     ""}));
}

TEST_F(ValueLists, HeadersFollowTheLanguage)
{
    EXPECT_EQ(minuteRows.headerTexts(), (QStringList{"Zeit", "Sek", "Kanal", "Kal", "Clip", "Leq", "Lmax", "LPeak", "LFS",
                                                "Kanal", "Kal", "Clip", "Leq", "Lmax", "LPeak", "LFS"}));
    {
        ScopedLanguage english('E');
        // Only the first four columns are compared in English.
        EXPECT_EQ(minuteRows.headerTexts().mid(0, 4), (QStringList{"Time", "Sec", "Chan.", "Cal"}));
        EXPECT_EQ(halfHourRows.headerTexts(), (QStringList{"Time", "Sec", "Chan.", "Leq", "Lmax", "LPeak", "Leq30", "",
                                                        "Chan.", "Leq", "Lmax", "LPeak", "Leq30", "", "", ""}));
    }
    // Leaving the inner scope restores German.
    EXPECT_EQ(halfHourRows.headerTexts().first(), "Zeit");
}

// In column 3 the header is left-aligned while the marks are centred; every alignment also carries
// AlignVCenter.
TEST_F(ValueLists, MarkColumnsAlignHeaderLeftAndMarkCentred)
{
    measureMinute(0);
    minuteRows.Resize(QRectF(0, 0, 900, 400), &panel);
    int checkedCells = 0;
    for (const auto& z : minuteRows.Zellen(QRectF(0, 0, 900, 400))) {
        Qt::Alignment erwartet;
        if (z.ColumnIndex == 3)
            erwartet = z.Slot == ValueListHelper::HeaderRow ? Qt::AlignLeft : Qt::AlignHCenter;
        else if (z.ColumnIndex == 5 || z.ColumnIndex == 15)
            erwartet = Qt::AlignRight;
        else if (z.ColumnIndex == 0)
            erwartet = Qt::AlignLeft;
        else if (z.ColumnIndex == 9)
            erwartet = Qt::AlignHCenter;
        else
            continue;
        ++checkedCells;
        EXPECT_EQ(z.textAlignment, erwartet | Qt::AlignVCenter) << z.ColumnIndex << " " << z.Slot;
    }
    // The lower bound proves the loop reached checked columns instead of skipping every cell.
    EXPECT_GE(checkedCells, 9);
}

// ---- rows ------------------------------------------------------------------------------------------------

TEST_F(ValueLists, NarrowMinuteLayoutHidesColumns)
{
    measureMinute(0);
    minuteRows.Resize(QRectF(0, 0, 600, 400), &panel);
    const auto z = textRow(minuteRows.Zellen(QRectF(0, 0, 600, 400)), 0);
    // The narrow minute layout keeps time, seconds, channel 1's letter and Leq, channel 2's letter
    // (9) and channel 2's LPeak (14).
    EXPECT_EQ(z.keys(), (QList<int>{0, 1, 2, 5, 9, 14}));
    EXPECT_EQ(z.value(5), "95.5");
    EXPECT_EQ(z.value(14), "125.6");
}

TEST_F(ValueLists, NarrowHalfHourLayoutHidesColumns)
{
    measureHalfHour(0, EncodeDateTime(2026, 12, 12, 6, 0, 0, 0));
    halfHourRows.Resize(QRectF(0, 0, 500, 400), &panel);
    const auto z = textRow(halfHourRows.Zellen(QRectF(0, 0, 500, 400)), 0);
    // The narrow half-hour layout keeps time, seconds, channel 1's letter and Leq30 (6), and
    // channel 2's letter (8) and LPeak (11).
    EXPECT_EQ(z.keys(), (QList<int>{0, 1, 2, 6, 8, 11}));
    EXPECT_EQ(z.value(6), "95.4");
    EXPECT_EQ(z.value(11), "125.6");
}

TEST_F(ValueLists, RowsFillThePanelFromTheScrollValue)
{
    // Scale 1: rows on lines 32, 48, …; the row on line 128 ends at 146, the next would end at 162.
    minuteRows.Resize(QRectF(0, 0, 892.5, 160), &panel);
    // Row 100 goes on the first line; seven rows fit (100–106).
    minuteRows.setFirstVisibleRow(100);
    const auto cellList = minuteRows.Zellen(QRectF(0, 0, 892.5, 160));
    QList<int> erwartet;
    for (int m = 100; m <= 106; ++m)
        erwartet.append(m);
    EXPECT_EQ(slotListe(cellList), erwartet);
    for (const auto& z : cellList) {
        if (z.Slot == 105) {
            // Slot 105 is the sixth row: (5 + 2) × 16 = 112, since the first row sits two lines
            // down.
            EXPECT_DOUBLE_EQ(z.Box.top(), 16.0 * (5 + 2));
        }
    }
}

// Whatever the panel's height, the bottom row is whole and there is no room for one more below it.
TEST_F(ValueLists, BottomRowIsWholeAtEveryHeight)
{
    // The widths cover narrow layouts (500, 600) and wide ones (900) of both tables; heights step
    // by 7 so that many fractional fits occur.
    for (ValueListHelper* h : {static_cast<ValueListHelper*>(&minuteRows), static_cast<ValueListHelper*>(&halfHourRows)})
        for (const int breite : {500, 600, 900})
            for (int hoehe = 60; hoehe <= 400; hoehe += 7) {
                const QRectF rect(0, 0, breite, hoehe);
                h->Resize(rect, &panel);
                h->setFirstVisibleRow(10);
                const auto cellList = h->Zellen(rect);
                // The first row sits on line 32 (two lines below the header's 8), each next one 16 lower.
                qreal letzteZeile = 32 - ValueListHelper::RowSpacing;
                for (const auto& z : cellList) {
                    EXPECT_LE(z.Box.bottom(), hoehe) << breite << "x" << hoehe;
                    if (z.Slot != ValueListHelper::HeaderRow)
                        letzteZeile = std::max(letzteZeile, z.Box.top() / h->Scale());
                }
                // One row more would not fit.
                const qreal naechsteUnten =
                    (letzteZeile + ValueListHelper::RowSpacing + ValueListHelper::CellHeight) * h->Scale();
                EXPECT_GT(naechsteUnten, hoehe) << breite << "x" << hoehe;
            }
}

// The narrow minute layout puts channel 1's Leq right before channel 2's centred letter: painted, the
// header "Leq" and the header "Kanal" ("Chan.") stay clearly apart, and so do the row's texts.
TEST_F(ValueLists, NarrowLayoutKeepsLeqAndTheNextChannelApart)
{
    // The widths 400, 550 and 700 all give the narrow layout. For the header line and slot 0's
    // line, the test scans Leq's box for its rightmost painted column and channel 2's box for its
    // leftmost painted column.
    measureMinute(0);
    for (const QChar language : {QChar('D'), QChar('E')}) {
        ScopedLanguage sprache(language);
        for (const int breite : {400, 550, 700}) {
            const QImage img = paint(minuteRows, breite, 200);
            ASSERT_FALSE(minuteRows.Breit());
            const qreal s = minuteRows.Scale();
            for (const qreal y : {ValueListHelper::HeaderY, 32.0}) {
                const QRect leq = minuteRows.cellBox(5, y).toAlignedRect();
                const QRect kanal = minuteRows.cellBox(9, y).toAlignedRect();
                int rechtsLeq = -1;
                for (int x = leq.left(); x <= leq.right(); ++x)
                    if (Bemalt(img, QRect(x, leq.top(), 1, leq.height())) > 0)
                        rechtsLeq = x;
                int linksKanal = -1;
                for (int x = kanal.right(); x >= kanal.left(); --x)
                    if (Bemalt(img, QRect(x, kanal.top(), 1, kanal.height())) > 0)
                        linksKanal = x;
                // Either index staying at -1 means nothing was painted in that box.
                ASSERT_GE(rechtsLeq, 0) << breite;
                ASSERT_GE(linksKanal, 0) << breite;
                // Centred in its column "Kanal" keeps about 11 units off the edge; the inset adds 6.
                EXPECT_GE(linksKanal - rechtsLeq, 14 * s) << language.toLatin1() << " " << breite << " line " << y;
            }
        }
    }
}

TEST_F(ValueLists, MinuteListingStopsAfterTheLastMinute)
{
    // A height of 800 fits more rows than remain, so listing from 1430 ends at 1439, and a first
    // row of 1440 lists none.
    minuteRows.Resize(QRectF(0, 0, 892.5, 800), &panel);
    minuteRows.setFirstVisibleRow(1430);
    QList<int> erwartet;
    for (int m = 1430; m <= 1439; ++m)
        erwartet.append(m);
    EXPECT_EQ(slotListe(minuteRows.Zellen(QRectF(0, 0, 892.5, 800))), erwartet);
    minuteRows.setFirstVisibleRow(1440);
    EXPECT_TRUE(slotListe(minuteRows.Zellen(QRectF(0, 0, 892.5, 800))).isEmpty());
}

TEST_F(ValueLists, HalfHourTableBeginsWithThePreviousDayInGrey)
{
    halfHourRows.Resize(QRectF(0, 0, 787.5, 1000), &panel); // scale 1
    measureHalfHour(-2, EncodeDateTime(2026, 12, 12, 5, 0, 0, 0));
    const auto cellList = halfHourRows.Zellen(QRectF(0, 0, 787.5, 1000));
    const QList<int> s = slotListe(cellList);
    ASSERT_EQ(s.size(), 51);
    EXPECT_EQ(s.first(), -3);
    EXPECT_EQ(s.last(), 47);
    for (const auto& z : cellList) {
        if (z.Slot == ValueListHelper::HeaderRow) {
            EXPECT_TRUE(z.Fett);
            EXPECT_DOUBLE_EQ(z.Box.top(), 8);
            continue;
        }
        EXPECT_FALSE(z.Fett);
        EXPECT_EQ(z.Farbe, z.Slot < 0 ? ValueListHelper::Grau : DisplayColors::Schrift) << z.Slot;
        EXPECT_DOUBLE_EQ(z.Box.top(), 16.0 * (z.Slot + 5));
    }
    // Measured slot -2 shows its date; unmeasured slot -3 shows only its clock time.
    EXPECT_EQ(textRow(cellList, -2).value(0), "12.12.26  05:00");
    EXPECT_EQ(textRow(cellList, -3).value(0), "04:30");

    // Scroll rows count from slot -3, so row 10 is slot 7.
    halfHourRows.setFirstVisibleRow(10);
    const QList<int> weiter = slotListe(halfHourRows.Zellen(QRectF(0, 0, 787.5, 1000)));
    EXPECT_EQ(weiter.first(), 7);
    EXPECT_EQ(weiter.last(), 47);
}

TEST_F(ValueLists, LoadIniValuesReadsColoursWithoutNewLayout)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The file starts empty, so the first LoadIniValues reads only what is written below.
    SettingsFile ini(dir.filePath("Pegrix 2023.ini"));
    EXPECT_EQ(minuteRows.ColorFont(), DisplayColors::Schrift);
    ini.WriteInteger("Einstellung_1", "Schrift", -16776961);
    ini.WriteInteger("Einstellung_1", "Hintergrund", -1);
    // The colours are read from the given section; the scale staying 1 shows no layout was made. A
    // section that is absent keeps the defaults.
    minuteRows.LoadIniValues(ini, "Einstellung_1", "egal");
    EXPECT_EQ(minuteRows.ColorFont(), -16776961);
    EXPECT_EQ(minuteRows.ColorBrush(), -1);
    EXPECT_FLOAT_EQ(minuteRows.Scale(), 1.0f);
    halfHourRows.LoadIniValues(ini, "Einstellung_2", "");
    EXPECT_EQ(halfHourRows.ColorFont(), DisplayColors::Schrift);
    EXPECT_EQ(halfHourRows.ColorBrush(), DisplayColors::Hintergrund);
}

// ---- painting ----------------------------------------------------------------------------------------------

TEST_F(ValueLists, PaintDrawsTextsIntoTheirCellsAndNoGround)
{
    measureMinute(0);
    const QImage img = paint(minuteRows, 900, 200);
    EXPECT_TRUE(minuteRows.Breit());
    const auto cellList = minuteRows.Zellen(QRectF(0, 0, 900, 200));
    ASSERT_FALSE(cellList.isEmpty());
    int sichtbar = 0;
    for (const auto& z : cellList) {
        // Every listed cell must have painted pixels, so cells without text are not listed at all.
        EXPECT_LE(z.Box.bottom(), img.height()) << "a row cut at the bottom: " << z.Slot;
        ++sichtbar;
        EXPECT_GT(Bemalt(img, z.Box.toAlignedRect()), 0) << z.ColumnIndex << " " << z.Slot;
    }
    // More than the header plus one full 16-column row must be listed.
    EXPECT_GT(sichtbar, 16 + 16);
    // No background: the corner and an empty cell (clock-only row, column 5) keep the ground.
    EXPECT_EQ(img.pixel(899, 0), ToQColor(kMagenta).rgba());
    EXPECT_EQ(Bemalt(img, minuteRows.cellBox(5, 16 * 3).toAlignedRect().adjusted(1, 1, -1, -1)), 0);
    // Hidden column texts never overflow into the narrow layout.
    const QImage narrowImage = paint(minuteRows, 500, 200);
    EXPECT_FALSE(minuteRows.Breit());
    // Anything right of column 15's box in the narrow layout would be text from a hidden column.
    const QRectF rechts(minuteRows.cellBox(15, 0).right() + 2, 0, 100, 200);
    EXPECT_EQ(Bemalt(narrowImage, rechts.toAlignedRect()), 0);
}

TEST_F(ValueLists, GreyRowsArePaintedGrey)
{
    measureHalfHour(-3, EncodeDateTime(2026, 12, 12, 4, 30, 0, 0));
    const QImage img = paint(halfHourRows, 787, 300);
    const QRect box = halfHourRows.cellBox(0, 16 * 2).toAlignedRect();
    EXPECT_GT(displaytest::CountColour(img, box, ValueListHelper::Grau), 0);
    EXPECT_EQ(displaytest::CountColour(img, box, DisplayColors::Schrift), 0);
}

// ---- scrolling -----------------------------------------------------------------------------------------------

TEST_F(ValueLists, DoubleClickAndDragScrollValues)
{
    minuteRows.Resize(QRectF(0, 0, 1785, 400), &panel); // scale 2
    const TDateTime midday = EncodeDateTime(2026, 12, 12, 12, 0, 0, 0);
    // 6 hours after the boundary: a quarter of the day.
    EXPECT_DOUBLE_EQ(minuteRows.doubleClickScrollValue(midday, 280), 360 - 280 / 14.0 / 2 / 2);
    halfHourRows.Resize(QRectF(0, 0, 787.5, 400), &panel); // scale 1
    // For half hours, midday is slot 12, and the same 280 gives 12 − 10 = 2.
    EXPECT_DOUBLE_EQ(halfHourRows.doubleClickScrollValue(midday, 280), 12 - 10);
    // At scale 2, a move of 2 × 14 × 1.33 pixels is one row; three times as far upward gives −3.
    EXPECT_DOUBLE_EQ(minuteRows.dragScrollDelta(10, 10 + 2 * 14 * 1.33), 1.0);
    EXPECT_DOUBLE_EQ(minuteRows.dragScrollDelta(50, 50 - 2 * 14 * 1.33 * 3), -3.0);
}

} // namespace

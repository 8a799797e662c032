/*
 * Tests TGrafikHelper, the day graph that plots each minute's levels in two stacked plots, one per
 * channel, with a time band between them, a dB label column and, on wide panels, a statistics
 * column. Tests fill minutes of a TMwTag with measure(), set the visible window through
 * SetMinuteMinMax or the mouse handlers, and inspect the lists computeDrawing returns: bars,
 * ticks, marks, labels, grid, range highlight, statistics, limit lines and titles. Some tests
 * paint into images and check colours. The day starts at 12:00, so minute 0 reads 12:00 and minute
 * 600 reads 22:00. WheelSteps, the setup's limits and measuredSpan are tested here as well.
 */
#include "DisplayTestSupport.h"

#include "core/MwTag.h"
#include "core/StringIniFile.h"
#include "displays/GrafikHelper.h"
#include "displays/WheelSteps.h"
#include "localisation/Sprache.h"
#include "platform/DateTime.h"
#include "platform/FormatSettings.h"
#include "platform/Formatting.h"
#include "platform/SettingsFile.h"

#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <cstring>
#include <gtest/gtest.h>

namespace {

using Z = TGrafikHelper::Drawing;

class ScopedLanguage
{
public:
    // Saves the process-wide language on construction and restores it on destruction, so a test
    // that switches language cannot leak it into later tests. Nested scopes unwind in reverse
    // order.
    explicit ScopedLanguage(QChar language) : m_saved(Sprache().FSprache())
    {
        Sprache().SetSprache(language);
    }
    ~ScopedLanguage() { Sprache().SetSprache(m_saved); }

private:
    QChar m_saved;
};

// Minute m measured with the given levels (dB) on both channels.
void measure(TMwTag& tag, int m, double leq, double lpeak, double lmax = 0)
{
    // Levels go in hundredths of a dB through dbToWord. Channel 1's Leq is 3 dB lower so the two
    // plots differ, Lpeak is equal on both, and Lmax defaults to Leq + 5.
    TMwMinute& mi = tag.Minute(m);
    mi.Zeit = EncodeDate(2026, 12, 13) + tag.MinuteToTime(m);
    // A full 60 s marks the minute as measured; minutes left at 0 count as pauses.
    mi.SekundenGemessen = 60;
    for (int c = 0; c < 2; ++c) {
        Kanalwert& k = mi.Kanalwerte[c];
        k.Leq = TMwTag::dbToWord(leq * 100 - c * 300);
        k.Lpeak = TMwTag::dbToWord(lpeak * 100);
        k.Lmax = TMwTag::dbToWord((lmax > 0 ? lmax : leq + 5) * 100);
        k.Filter = c == 0 ? 'A' : 'C';
    }
}

// Pixels in `area` that are clearly red, antialiased edges included.
int reddish(const QImage& img, const QRect& area)
{
    // Loose thresholds also count antialiased edges, where red is blended with the white ground.
    int n = 0;
    const QRect r = area.intersected(img.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QColor c = QColor::fromRgb(img.pixel(x, y));
            if (c.red() > 150 && c.green() < 120 && c.blue() < 120)
                ++n;
        }
    return n;
}

class Grafik : public ::testing::Test
{
protected:
    void SetUp() override
    {
        tag.SetTaggrenze(0.5); // 12:00
        // No panel and no info document; the plots use the tag only.
        grafik.Init(nullptr, &tag, nullptr);
        grafik.Resize(QRectF(0, 0, 1000, 600), nullptr);
    }

    // Lines and areas of one minute.
    static QList<TGrafikHelper::FillArea> barRect(const Z& z, int m, int channelIndex)
    {
        QList<TGrafikHelper::FillArea> r;
        for (const auto& b : z.Balken)
            if (b.Minute == m && b.Kanal == channelIndex)
                r.append(b);
        return r;
    }
    // Ticks of one minute and channel, taken from the drawing's peak lines.
    static QList<TGrafikHelper::PlotLine> peaks(const Z& z, int m, int channelIndex)
    {
        QList<TGrafikHelper::PlotLine> r;
        for (const auto& p : z.Peaks)
            if (p.Minute == m && p.Kanal == channelIndex)
                r.append(p);
        return r;
    }

    TMwTag tag;
    TGrafikHelper grafik;
};

// --- layout ---------------------------------------------------------------------------------------------

struct LayoutCase
{
    // Expected rectangles for one target size. report selects the print layout, and fontHalbe is
    // the expected FontHeightHalbe.
    const char* name;
    QRectF ziel;
    bool report;
    QRectF statistik, skalaVorne, plot0, band, plot1;
    double fontHalbe;
};

class GrafikLayout : public ::testing::TestWithParam<LayoutCase>
{
};

void erwarteRect(const QRectF& ist, const QRectF& soll, const char* was)
{
    EXPECT_NEAR(ist.left(), soll.left(), 1e-4) << was;
    EXPECT_NEAR(ist.top(), soll.top(), 1e-4) << was;
    EXPECT_NEAR(ist.right(), soll.right(), 1e-4) << was;
    EXPECT_NEAR(ist.bottom(), soll.bottom(), 1e-4) << was;
}

// Worked example at 600 high: the band is 37, and (600 - 37) × 20 / 60 = 187.67 is half the font
// height. The label column is width / 100 + 18 wide, the plots start 5 px after it and end 10 px
// before the right edge, and the band runs to 5 px before it. Below 300 px no statistics column is
// laid out.
TEST_P(GrafikLayout, RectanglesFollowTheFixedFractionsAndMargins)
{
    const LayoutCase& f = GetParam();
    TMwTag tag;
    TGrafikHelper g;
    if (f.report) {
        g.InitProtokoll(&tag, nullptr);
        g.ResizeProtokoll(f.ziel);
    } else {
        g.Init(nullptr, &tag, nullptr);
        g.Resize(f.ziel, nullptr);
    }
    erwarteRect(g.RectStatistik(), f.statistik, "statistics");
    erwarteRect(g.RectSkalaVorne(), f.skalaVorne, "label column");
    erwarteRect(g.Rects()[0], f.plot0, "upper plot");
    erwarteRect(g.RectSkalaMitte(), f.band, "time band");
    erwarteRect(g.Rects()[1], f.plot1, "lower plot");
    EXPECT_NEAR(g.FontHeightHalbe(), f.fontHalbe, 1e-3);
}

// 1000 x 600: label column 120 + 880/100 + 18, band 600/50 + 25 = 37, c = (600 - 30 - 37)/2 = 266.5.
// Print canvas of 7 half-hours: 420 wide, laid out as (0, 0, 414, 800): band 41, c = 364.5.
INSTANTIATE_TEST_SUITE_P(
    Areas, GrafikLayout,
    ::testing::Values(LayoutCase{"Panel1000x600", QRectF(0, 0, 1000, 600), false, QRectF(0, 0, 120, 600),
                                 QRectF(120, 0, 26.8, 600), QRectF(QPointF(151.8, 20), QPointF(990, 261.5)),
                                 QRectF(QPointF(146.8, 266.5), QPointF(995, 303.5)),
                                 QRectF(QPointF(151.8, 308.5), QPointF(990, 550)), 563.0 * 20 / 60},
                      LayoutCase{"Panel200WideHasNoStatistics", QRectF(0, 0, 200, 300), false, QRectF(),
                                 QRectF(0, 0, 20, 300), QRectF(QPointF(25, 20), QPointF(190, 114.5)),
                                 QRectF(QPointF(20, 119.5), QPointF(195, 150.5)),
                                 QRectF(QPointF(25, 155.5), QPointF(190, 250)), 269.0 * 20 / 60},
                      LayoutCase{"PrintCanvas420x800", QRectF(0, 0, 414, 800), true, QRectF(),
                                 QRectF(0, 0, 22.14, 800), QRectF(QPointF(27.14, 20), QPointF(404, 359.5)),
                                 QRectF(QPointF(22.14, 364.5), QPointF(409, 405.5)),
                                 QRectF(QPointF(27.14, 410.5), QPointF(404, 750)), 759.0 * 20 / 60}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Grafik, PlotWithoutWidthOrHeightDrawsNothingAndMapsToTheFirstMinute)
{
    // Data inside both window and range, so any empty list is due to the size alone.
    measure(tag, 700, 100, 120);
    grafik.SetRangeMinMax(600, 800);
    // Too narrow, too low and empty: in each case nothing may be drawn, and any x maps to the
    // window's first minute.
    for (const QRectF& r : {QRectF(0, 0, 30, 600), QRectF(0, 0, 1000, 40), QRectF()}) {
        grafik.Resize(r, nullptr);
        grafik.SetMinuteMinMax(600, 800);
        const Z z = grafik.computeDrawing(true, true);
        EXPECT_TRUE(z.Balken.isEmpty() && z.Peaks.isEmpty() && z.timeMarks.isEmpty() && z.gridLines.isEmpty() &&
                    z.Statistik.isEmpty() && z.Bereich.isEmpty())
            << r.width() << "x" << r.height();
        EXPECT_EQ(grafik.MouseToMin(300), 600);
        QImage img(100, 100, QImage::Format_ARGB32);
        QPainter p(&img);
        grafik.Paint(p, r); // must not fail
    }
}

// --- mappings and window --------------------------------------------------------------------------------

TEST_F(Grafik, MouseToMinIsTheInverseOfMinuteToX)
{
    // The round trip must hold for every minute, including one-minute windows and windows that do
    // not start on a round minute.
    for (const auto& [von, bis] : {std::pair{0, 1440}, {600, 660}, {1380, 1440}, {0, 1}, {17, 1013}}) {
        grafik.SetMinuteMinMax(von, bis);
        for (int m = von; m <= bis; ++m)
            ASSERT_EQ(grafik.MouseToMin(grafik.MinuteToX(m)), m) << von << ".." << bis;
    }
}

struct WindowCase
{
    const char* name;
    int a, b;
    int vorne, hinten;
};

class graphWindow : public ::testing::TestWithParam<WindowCase>
{
};

// The window is first set to 100..200 so that the equal case proves a reset to the whole day
// rather than keeping the old window. Ends are swapped when reversed and clamped to 0..1440 each.
TEST_P(graphWindow, SetMinuteMinMaxOrdersAndClamps)
{
    const WindowCase& f = GetParam();
    TGrafikHelper g;
    g.Init(nullptr, nullptr, nullptr);
    g.SetMinuteMinMax(100, 200);
    g.SetMinuteMinMax(f.a, f.b);
    EXPECT_EQ(g.MinuteVorne(), f.vorne);
    EXPECT_EQ(g.MinuteHinten(), f.hinten);
}

INSTANTIATE_TEST_SUITE_P(Cases, graphWindow,
                         ::testing::Values(WindowCase{"Ordered", 600, 660, 600, 660},
                                           WindowCase{"EqualMeansWholeDay", 700, 700, 0, 1440},
                                           WindowCase{"ReversedIsOrdered", 900, 300, 300, 900},
                                           WindowCase{"BelowZeroClamped", -50, 100, 0, 100},
                                           WindowCase{"PastTheEndClamped", 1400, 1600, 1400, 1440},
                                           WindowCase{"BothOutsideClampEach", 2000, -10, 0, 1440}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Grafik, ShiftingPastTheEndClampsTheEndAndNarrows)
{
    // Dragging 1300..1400 left by 70 minutes would give 1370..1470. The end clamps to 1440 while
    // the start keeps 1370, so the window shrinks to 70 minutes.
    grafik.SetMinuteMinMax(1300, 1400);
    const double x1 = grafik.MinuteToX(1300);
    const double x2 = grafik.MinuteToX(1230); // drag to the left by 70 minutes: later times come in
    grafik.GrafikSchieben(x1, x2);
    EXPECT_EQ(grafik.MinuteVorne(), 1370);
    EXPECT_EQ(grafik.MinuteHinten(), 1440);

    // Dragging right by 30 gives -10..50; the start clamps to 0 and the end stays 50.
    grafik.SetMinuteMinMax(20, 80);
    grafik.GrafikSchieben(grafik.MinuteToX(40), grafik.MinuteToX(70)); // to the right: earlier times
    EXPECT_EQ(grafik.MinuteVorne(), 0);
    EXPECT_EQ(grafik.MinuteHinten(), 50);
}

TEST_F(Grafik, LongTapShowsTheHourAroundTheTappedMinute)
{
    // The hour is centred on the tap: 600 gives 570..630. Near the day's ends it is pushed inside
    // and stays 60 minutes wide, so 10 gives 0..60 and 1430 gives 1380..1440.
    for (const auto& [minute, vorne, hinten] : {std::tuple{10, 0, 60}, {1430, 1380, 1440}, {600, 570, 630}}) {
        grafik.showWholeDay();
        grafik.longTap(grafik.MinuteToX(minute));
        EXPECT_EQ(grafik.MinuteVorne(), vorne) << minute;
        EXPECT_EQ(grafik.MinuteHinten(), hinten) << minute;
    }
}

TEST_F(Grafik, ReleaseInTopMiddleBottomThirdZoomsSelectsShifts)
{
    // The thirds are taken from y over this height. The boundaries at 200 and 400 belong to the
    // lower part.
    const double h = 600;
    // top third: zoom to the dragged minutes (reversed drag too)
    grafik.SetMinuteMinMax(500, 1000);
    // Released in the top third, the window becomes the dragged minutes, here ordered from a
    // right-to-left drag.
    grafik.handleMouseRelease(grafik.MinuteToX(900), grafik.MinuteToX(600), 10, h);
    EXPECT_EQ(grafik.MinuteVorne(), 600);
    EXPECT_EQ(grafik.MinuteHinten(), 900);
    // same x in the top third: the whole day again
    grafik.handleMouseRelease(500, 500, 199, h);
    EXPECT_EQ(grafik.MinuteVorne(), 0);
    EXPECT_EQ(grafik.MinuteHinten(), 1440);
    // middle third: a range, the window stays
    grafik.SetMinuteMinMax(500, 700);
    grafik.handleMouseRelease(grafik.MinuteToX(540), grafik.MinuteToX(630), 300, h);
    EXPECT_EQ(grafik.RangeVorne(), 540);
    EXPECT_EQ(grafik.RangeHinten(), 630);
    EXPECT_EQ(grafik.MinuteHinten(), 700);
    // bottom third: shift
    grafik.SetMinuteMinMax(600, 700);
    // In the bottom third the window shifts by the drag: 10 minutes to the left moves 600..700 to
    // 610..710.
    grafik.handleMouseRelease(grafik.MinuteToX(650), grafik.MinuteToX(640), 599, h);
    EXPECT_EQ(grafik.MinuteVorne(), 610);
    EXPECT_EQ(grafik.MinuteHinten(), 710);
    EXPECT_EQ(TGrafikHelper::thirdAt(199.9, h), TGrafikHelper::GraphThird::TopThird);
    EXPECT_EQ(TGrafikHelper::thirdAt(200, h), TGrafikHelper::GraphThird::Mitte);
    EXPECT_EQ(TGrafikHelper::thirdAt(400, h), TGrafikHelper::GraphThird::BottomThird);
    // double click: whole day, no range
    grafik.showWholeDay();
    EXPECT_EQ(grafik.MinuteVorne(), 0);
    EXPECT_EQ(grafik.MinuteHinten(), 1440);
    EXPECT_EQ(grafik.RangeHinten(), 0);
    EXPECT_TRUE(grafik.computeDrawing(true, true).Bereich.isEmpty());
}

// --- time marks -----------------------------------------------------------------------------------------

class GrafikPlot1000 : public Grafik
{
protected:
    void SetUp() override
    {
        // The base fixture's setup runs first, then the size is replaced.
        Grafik::SetUp();
        // 120 statistics + label column (W - 120)/100 + 18 + margins 15: a plot exactly 1000 wide.
        grafik.Resize(QRectF(0, 0, 120 + 1033 / 0.99, 600), nullptr);
        ASSERT_NEAR(grafik.Rects()[0].width(), 1000, 1e-6);
    }
    // Minutes with a mark of the given width (both plots give one line each).
    static QList<int> markedMinutes(const Z& z, qreal breite)
    {
        // Both plots emit a mark for the same minute in a row, so a repeated minute is skipped and
        // each minute is listed once.
        QList<int> r;
        for (const auto& l : z.timeMarks)
            if (l.pixelWidth == breite && (r.isEmpty() || r.last() != l.Minute))
                r.append(l.Minute);
        return r;
    }
};

TEST_F(GrafikPlot1000, HourZoomLabelsEveryQuarterHour)
{
    // One hour on 1000 px gives columns of about 16.7 px. The window's ends get 3 px marks,
    // quarter hours 1.5 px, and the remaining five-minute steps 0.75 px.
    grafik.SetMinuteMinMax(600, 660);
    const Z z = grafik.computeDrawing(true, true);
    EXPECT_GT(grafik.graphColumnWidth(), 4);
    EXPECT_EQ(z.timeLabelMinutes, (QList<int>{600, 615, 630, 645, 660}));
    EXPECT_EQ(markedMinutes(z, 3), (QList<int>{600, 660}));
    EXPECT_EQ(markedMinutes(z, 1.5), (QList<int>{615, 630, 645}));
    EXPECT_EQ(markedMinutes(z, 0.75).size(), 8); // 605 … 655 without the quarters
    QStringList texte;
    for (const auto& t : z.timeLabels)
        texte.append(t.Text);
    EXPECT_EQ(texte, (QStringList{"22:00", "22:15", "22:30", "22:45", "23:00"})); // boundary 12:00
}

TEST_F(GrafikPlot1000, WholeDayLabelsEveryThreeHoursAndMarksEveryHour)
{
    // The default window is the whole day: 1440 minutes on 1000 px, so a column is under one
    // pixel. Of the 25 hour boundaries 0..1440, 9 carry a label with a 3 px mark, leaving 16 plain
    // 1 px hour marks.
    const Z z = grafik.computeDrawing(true, true);
    EXPECT_LE(grafik.graphColumnWidth(), 1);
    EXPECT_EQ(z.timeLabelMinutes, (QList<int>{0, 180, 360, 540, 720, 900, 1080, 1260, 1440}));
    EXPECT_EQ(markedMinutes(z, 3), z.timeLabelMinutes);
    const QList<int> hourMarks = markedMinutes(z, 1);
    EXPECT_EQ(hourMarks.size(), 24 - 8);
    for (int m : hourMarks)
        EXPECT_TRUE(m % 60 == 0 && m % 180 != 0) << m;
    EXPECT_TRUE(markedMinutes(z, 0.75).isEmpty());
    EXPECT_TRUE(markedMinutes(z, 1.5).isEmpty());
    EXPECT_EQ(z.timeLabels.first().Text, "12:00");
    EXPECT_EQ(z.timeLabels.last().Text, "12:00");
}

TEST_F(GrafikPlot1000, MarksReachIntoTheBandAndLabelsSitInIt)
{
    grafik.SetMinuteMinMax(600, 660);
    const Z z = grafik.computeDrawing(true, true);
    const auto& r = grafik.Rects();
    // The first two marks are the same minute in the upper and the lower plot.
    const QLineF oben = z.timeMarks[0].segment;
    const QLineF unten = z.timeMarks[1].segment;
    EXPECT_DOUBLE_EQ(oben.y1(), r[0].top());
    // The upper plot's mark runs 2 dB past VuMin, below its plot and into the band; the lower one
    // starts 2 dB above VuMax. Together they reach into the band from both sides.
    EXPECT_DOUBLE_EQ(oben.y2(), grafik.levelToY(0, grafik.VuMin() - 2));
    EXPECT_GT(oben.y2(), r[0].bottom());
    EXPECT_DOUBLE_EQ(unten.y1(), grafik.levelToY(1, grafik.VuMax() + 2));
    EXPECT_LT(unten.y1(), r[1].top());
    EXPECT_DOUBLE_EQ(unten.y2(), r[1].bottom());
    const QRectF band = grafik.RectSkalaMitte();
    const QRectF box = z.timeLabels[0].Box;
    // Label boxes are inset by 15 % of the band's height, centred on their minute's x and 60 px
    // wide.
    EXPECT_NEAR(box.top(), band.top() + 0.15 * band.height(), 1e-9);
    EXPECT_NEAR(box.bottom(), band.bottom() - 0.15 * band.height(), 1e-9);
    EXPECT_NEAR(box.center().x(), grafik.MinuteToX(600), 1e-9);
    EXPECT_EQ(box.width(), 60);
}

TEST_F(Grafik, MinuteOfTheDaysEndGetsOnlyItsMark)
{
    // Every minute of the last hour is measured, so any missing bar would come from the window's
    // end.
    for (int m = 1380; m < 1440; ++m)
        measure(tag, m, 100, 130);
    grafik.SetMinuteMinMax(1380, 1440);
    const Z z = grafik.computeDrawing(true, true);
    // The mark at 1440 closes the axis, but no minute 1440 exists to draw a bar or tick for.
    EXPECT_EQ(z.timeMarks.last().Minute, 1440);
    EXPECT_EQ(z.Balken.last().Minute, 1439);
    EXPECT_EQ(z.Peaks.last().Minute, 1439);
}

// The whole day's last label ("12:00" at the right end of the axis) stays whole on the panel: nothing of
// it is painted beyond the panel's right edge, whatever the width, and it still reads the day's end.
TEST_F(Grafik, LastTimeLabelOfTheDayStaysOnThePanel)
{
    // Widths from 400 to 1280 px make the last label collide with the edge at different offsets.
    for (const int breite : {400, 640, 1000, 1280}) {
        grafik.Resize(QRectF(0, 0, breite, 500), nullptr);
        const Z z = grafik.computeDrawing(true, true);
        ASSERT_FALSE(z.timeLabels.isEmpty());
        const auto& letzte = z.timeLabels.last();
        EXPECT_EQ(letzte.Text, "12:00");
        EXPECT_LE(letzte.Box.right(), breite - 2) << breite;
        // The box may be moved left but must still cover the x of minute 1440.
        EXPECT_GE(letzte.Box.right(), grafik.MinuteToX(1440)) << "still at its mark";
        EXPECT_GE(letzte.Box.left(), z.timeLabels.first().Box.right()) << breite;
        // Painted into a wider image: no pixel of the graph lands right of the panel.
        QImage img(breite + 60, 500, QImage::Format_ARGB32);
        img.fill(Qt::white);
        {
            QPainter p(&img);
            grafik.Paint(p, QRectF(0, 0, breite, 500), true, true);
        }
        int aussen = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = breite; x < img.width(); ++x)
                if (img.pixel(x, y) != QColor(Qt::white).rgb())
                    ++aussen;
        EXPECT_EQ(aussen, 0) << breite;
    }
}

// --- bars and ticks -------------------------------------------------------------------------------------

struct PeakCase
{
    // gelb is written as the setup's yellow colour; colourValue is the expected tick colour.
    const char* name;
    double peak;
    TAlphaColor gelb;
    TAlphaColor colourValue;
};

class GrafikPeak : public ::testing::TestWithParam<PeakCase>
{
};

TEST_P(GrafikPeak, TickColourFollowsThePeakThresholds)
{
    const PeakCase& f = GetParam();
    QTemporaryDir dir;
    // The file lives in a temporary directory that is removed when the test ends.
    SettingsFile ini(dir.filePath("s.ini"));
    ini.WriteInteger("E", "Gelb", f.gelb);
    TMwTag tag;
    TGrafikHelper g;
    g.Init(nullptr, &tag, nullptr);
    g.LoadIniValues(ini, "E", "Vu");
    g.Resize(QRectF(0, 0, 1000, 600), nullptr);
    TMwMinute& mi = tag.Minute(100);
    mi.SekundenGemessen = 60;
    mi.Kanalwerte[0].Lpeak = TMwTag::dbToWord(f.peak * 100);
    // Peak thresholds are 125 and 135. From 135 up a tick is red and below 125 green. In between
    // it is orange while the setup keeps the default yellow, and otherwise the setup's own yellow.
    EXPECT_EQ(g.peakColor(f.peak), f.colourValue);
    // Ticks only, so Balken must stay empty and the single minute gives exactly one 1 px tick at
    // its level.
    const Z z = g.computeDrawing(false, true);
    ASSERT_EQ(z.Peaks.size(), 1);
    EXPECT_EQ(z.Peaks[0].Farbe, f.colourValue);
    EXPECT_EQ(z.Peaks[0].pixelWidth, 1);
    EXPECT_DOUBLE_EQ(z.Peaks[0].segment.y1(), g.levelToY(0, f.peak));
    EXPECT_TRUE(z.Balken.isEmpty());
}

// A yellow replacement that differs from the default, so the in-between case must take the setup's
// colour.
constexpr TAlphaColor kBlau = -16776961; // FF0000FF

INSTANTIATE_TEST_SUITE_P(
    ThresholdCases, GrafikPeak,
    ::testing::Values(
        PeakCase{"ExactlyRedThresholdIsRed", 135, DisplayColors::Gelb, DisplayColors::Rot},
        PeakCase{"JustBelowYellowIsGreen", 124.99, DisplayColors::Gelb, DisplayColors::Gruen},
        PeakCase{"ExactlyYellowIsOrangeForDefaultYellow", 125, DisplayColors::Gelb, TGrafikHelper::Orange},
        PeakCase{"BetweenIsOrangeForDefaultYellow", 130, DisplayColors::Gelb, TGrafikHelper::Orange},
        PeakCase{"BetweenIsTheSchemesOwnYellow", 130, kBlau, kBlau}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Grafik, NoTickOrBarAtOrBelowTheBottom)
{
    // A Leq exactly at the scale's bottom (80) draws no bar, and an 80 dB peak draws no tick
    // either.
    measure(tag, 100, 80, 80); // exactly GrafikMin
    measure(tag, 101, 0, 0);   // a pause
    const Z z = grafik.computeDrawing(true, true);
    EXPECT_TRUE(barRect(z, 100, 0).isEmpty());
    EXPECT_TRUE(peaks(z, 100, 0).isEmpty());
    EXPECT_TRUE(barRect(z, 101, 0).isEmpty());
}

TEST_F(Grafik, LeqOfExactlyYellowDrawsOnlyTheGreenSpan)
{
    // A Leq of 90 equals the yellow threshold, so the bar is only the green span from the plot's
    // bottom up to 90, one column wide at the minute's x.
    measure(tag, 200, 90, 0);
    const Z z = grafik.computeDrawing(true, false);
    const auto b = barRect(z, 200, 0);
    ASSERT_EQ(b.size(), 1);
    EXPECT_EQ(b[0].Farbe, DisplayColors::Gruen);
    EXPECT_NEAR(b[0].Rect.top(), grafik.levelToY(0, 90), 1e-9);
    EXPECT_NEAR(b[0].Rect.bottom(), grafik.Rects()[0].bottom(), 1e-9);
    EXPECT_NEAR(b[0].Rect.left(), grafik.MinuteToX(200), 1e-9);
    EXPECT_NEAR(b[0].Rect.width(), grafik.graphColumnWidth(), 1e-9);
}

TEST_F(Grafik, LeqAboveRedDrawsThreeSpans)
{
    // Spans stack bottom to top: green up to 90, yellow 90..99 and red 99..110.
    measure(tag, 200, 110, 0);
    const Z z = grafik.computeDrawing(true, false);
    const auto b = barRect(z, 200, 0);
    ASSERT_EQ(b.size(), 3);
    EXPECT_EQ(b[0].Farbe, DisplayColors::Gruen);
    EXPECT_EQ(b[1].Farbe, DisplayColors::Gelb);
    EXPECT_EQ(b[2].Farbe, DisplayColors::Rot);
    EXPECT_NEAR(b[1].Rect.bottom(), grafik.levelToY(0, 90), 1e-9);
    EXPECT_NEAR(b[1].Rect.top(), grafik.levelToY(0, 99), 1e-9);
    EXPECT_NEAR(b[2].Rect.top(), grafik.levelToY(0, 110), 1e-9);
    // channel 2 gets its own (3 dB lower) bar in the lower plot
    const auto c = barRect(z, 200, 1);
    ASSERT_EQ(c.size(), 3);
    EXPECT_NEAR(c[2].Rect.top(), grafik.levelToY(1, 107), 1e-9);
}

TEST_F(Grafik, SwitchesLeaveOutBarsOrTicks)
{
    measure(tag, 300, 100, 130);
    EXPECT_TRUE(grafik.computeDrawing(false, true).Balken.isEmpty());
    EXPECT_FALSE(grafik.computeDrawing(false, true).Peaks.isEmpty());
    EXPECT_TRUE(grafik.computeDrawing(true, false).Peaks.isEmpty());
    EXPECT_FALSE(grafik.computeDrawing(true, false).Balken.isEmpty());
}

TEST_F(Grafik, LevelAboveTheTopStaysInsideItsOwnPlot)
{
    // Channel 1 gets 142 dB, still above the top, so both plots are checked the same way.
    measure(tag, 700, 145, 145); // GrafikMax is 140
    grafik.SetMinuteMinMax(650, 750);
    const Z z = grafik.computeDrawing(true, true);
    for (int i = 0; i < 2; ++i) {
        const auto b = barRect(z, 700, i);
        ASSERT_EQ(b.size(), 3);
        for (const auto& f : b)
            EXPECT_TRUE(grafik.Rects()[i].contains(f.Rect)) << i;
        // The red span is cut at the plot's top instead of extending into the band or above the
        // upper plot.
        EXPECT_DOUBLE_EQ(b[2].Rect.top(), grafik.Rects()[i].top());
        EXPECT_TRUE(peaks(z, 700, i).isEmpty()) << "a tick above the plot is clipped away";
    }
    // In pixels: nothing red in the time band or above the upper plot.
    QImage img(1000, 600, QImage::Format_ARGB32);
    img.fill(Qt::white);
    {
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        grafik.Paint(p, QRectF(0, 0, 1000, 600), true, true);
    }
    const QRect band = grafik.RectSkalaMitte().toAlignedRect();
    const QRect oben(0, 0, 1000, int(grafik.Rects()[0].top()) - 1);
    EXPECT_EQ(reddish(img, band), 0);
    EXPECT_EQ(reddish(img, oben), 0);
    const QRect plot = grafik.Rects()[1].toRect();
    // Red must still appear inside the lower plot, so the zero counts above are not caused by an
    // empty paint.
    EXPECT_GT(displaytest::CountColour(img, plot, DisplayColors::Rot), 0);
}

TEST_F(Grafik, BarsAreNotWiderThanThePlotAtTheLastMinute)
{
    measure(tag, 1439, 100, 130);
    // The window ends at 1439, so minute 1439's column starts right at the plot's edge.
    grafik.SetMinuteMinMax(1380, 1439);
    const Z z = grafik.computeDrawing(true, true);
    for (const auto& b : barRect(z, 1439, 0))
        EXPECT_LE(b.Rect.right(), grafik.Rects()[0].right());
    ASSERT_EQ(peaks(z, 1439, 0).size(), 1);
    EXPECT_LE(peaks(z, 1439, 0)[0].segment.x2(), grafik.Rects()[0].right());
}

// --- range ----------------------------------------------------------------------------------------------

TEST_F(Grafik, RangeBeyondTheWindowIsHighlightedOnlyInside)
{
    // The range 500..700 is wider than the window 600..660 on both sides.
    grafik.SetMinuteMinMax(600, 660);
    grafik.SetRangeMinMax(500, 700);
    Z z = grafik.computeDrawing(true, true);
    ASSERT_EQ(z.Bereich.size(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(z.Bereich[i].Kanal, i);
        EXPECT_DOUBLE_EQ(z.Bereich[i].Rect.left(), grafik.Rects()[i].left());
        // The highlight is cut to the window, from the plot's left edge to the x of 660, over the
        // full height of each plot.
        EXPECT_DOUBLE_EQ(z.Bereich[i].Rect.right(), grafik.MinuteToX(660));
        EXPECT_DOUBLE_EQ(z.Bereich[i].Rect.top(), grafik.Rects()[i].top());
        EXPECT_DOUBLE_EQ(z.Bereich[i].Rect.bottom(), grafik.Rects()[i].bottom());
        EXPECT_EQ(z.Bereich[i].Farbe, TGrafikHelper::ColorRange);
    }
    // Checks translucency through the alpha byte of the range colour.
    EXPECT_LT(qAlpha(QRgb(quint32(TGrafikHelper::ColorRange))), 255) << "bars under the range stay visible";

    grafik.SetRangeMinMax(620, 800); // starts inside
    z = grafik.computeDrawing(true, true);
    ASSERT_EQ(z.Bereich.size(), 2);
    EXPECT_DOUBLE_EQ(z.Bereich[0].Rect.left(), grafik.MinuteToX(620));

    grafik.SetRangeMinMax(700, 800); // wholly outside
    EXPECT_TRUE(grafik.computeDrawing(true, true).Bereich.isEmpty());
}

TEST_F(Grafik, RangeStatisticsAreTheStoresAndReadAsClockTimes)
{
    // German number format and language so the Leq text uses a decimal comma and the headings read
    // "Bereich".
    ScopedFormatSettings fs(RegionalFormat::german());
    ScopedLanguage de('D');
    for (int m = 500; m < 700; ++m)
        measure(tag, m, 80 + (m % 37), 110 + (m % 23), 100 + (m % 11));
    // 21:00 - 22:30 with the day starting at 12:00: minutes 540 … 629.
    grafik.SetMinuteMinMax(500, 700);
    // A middle-third release from 540 to 630 selects the range. Its last included minute is 629,
    // so the tag's own figures for 540..629 are the reference.
    grafik.handleMouseRelease(grafik.MinuteToX(540), grafik.MinuteToX(630), 300, 600);
    const TMWStatRecord soll = tag.GetWerteBereich(540, 629);
    const TMWStatRecord& ist = grafik.MWStatRecord();
    EXPECT_EQ(std::memcmp(&ist, &soll, sizeof(soll)), 0);
    // 90 minutes of 60 s each give 5400 s.
    EXPECT_EQ(ist.SekundenGemessen, 90u * 60u);

    const Z z = grafik.computeDrawing(true, true);
    QStringList texte;
    for (const auto& t : z.Statistik)
        texte.append(t.Text);
    ASSERT_GE(texte.size(), 3);
    EXPECT_EQ(texte[0], "Bereich:");
    // The end shows the last included minute, 22:29, not 22:30.
    EXPECT_EQ(texte[1], "21:00 - 22:29");
    EXPECT_EQ(texte[2], "5400 s");
    EXPECT_EQ(texte[3], "A");
    EXPECT_EQ(texte[4], "Leq:");
    EXPECT_EQ(texte[5], FormatFloat("0.0 dB", soll.Leq[0]));
    EXPECT_TRUE(texte[5].contains(',')) << texte[5].toStdString();
    EXPECT_TRUE(texte.contains("C"));
    // Every statistics text is bold and fits within x 10..110 of the 120 px statistics column.
    for (const auto& t : z.Statistik) {
        EXPECT_TRUE(t.Fett);
        EXPECT_GE(t.Box.left(), 10);
        EXPECT_LE(t.Box.right(), 110);
    }
    // Line 2 occupies y = 60 + 30 … 75 + 30.
    EXPECT_DOUBLE_EQ(z.Statistik[1].Box.top(), 90);
    EXPECT_DOUBLE_EQ(z.Statistik[1].Box.bottom(), 105);

    // The switch is seen by the next computeDrawing, so the heading text follows the language at
    // call time.
    ScopedLanguage en('E');
    EXPECT_EQ(grafik.computeDrawing(true, true).Statistik[0].Text, "Range:");
}

TEST_F(Grafik, RangeStatisticsAreComputedWhenTheRangeIsSet)
{
    measure(tag, 600, 100, 120);
    // The statistics are read from the tag at this call, with Leq 100.
    grafik.SetRangeMinMax(600, 601);
    const float vorher = grafik.MWStatRecord().Leq[0];
    // Changing the data afterwards must not alter the stored record until the range is set again.
    measure(tag, 600, 50, 60); // a paint does not read the range again
    grafik.computeDrawing(true, true);
    EXPECT_EQ(grafik.MWStatRecord().Leq[0], vorher);
    // Reversed ends read the range again, now with minute 600 at 50 dB.
    grafik.SetRangeMinMax(601, 600);
    EXPECT_NEAR(grafik.MWStatRecord().Leq[0], 50, 0.01);
    // Equal ends clear the range to 0..0, and the statistics drop to zero measured seconds.
    grafik.SetRangeMinMax(5, 5);
    EXPECT_EQ(grafik.RangeVorne(), 0);
    EXPECT_EQ(grafik.RangeHinten(), 0);
    EXPECT_EQ(grafik.MWStatRecord().SekundenGemessen, 0u);
}

// --- setup and colours ----------------------------------------------------------------------------------

TEST_F(Grafik, SetupKeysAndTheirDefaults)
{
    QTemporaryDir dir;
    SettingsFile ini(dir.filePath("s.ini"));
    // An empty file gives the defaults: scale 80..140, Leq thresholds 90 and 99, peak thresholds
    // 125 and 135.
    grafik.LoadIniValues(ini, "Einstellung_1", "Vu");
    EXPECT_EQ(grafik.VuMin(), 80);
    EXPECT_EQ(grafik.VuGelb(), 90);
    EXPECT_EQ(grafik.VuRot(), 99);
    EXPECT_EQ(grafik.VuMax(), 140);
    EXPECT_EQ(grafik.PeakGelb(), 125);
    EXPECT_EQ(grafik.PeakRot(), 135);
    EXPECT_EQ(grafik.ColorStroke(), DisplayColors::Stift);
    EXPECT_EQ(grafik.ColorFont(), DisplayColors::Schrift);
    ini.WriteInteger("Einstellung_1", "GrafikMin", 40);
    ini.WriteInteger("Einstellung_1", "GrafikMax", 120);
    ini.WriteInteger("Einstellung_1", "Schrift", -657931);
    // Setting the pen colour to -1 shows up as the colour of the grid lines.
    ini.WriteInteger("Einstellung_1", "Stift", -1);
    grafik.LoadIniValues(ini, "Einstellung_1", "Vu");
    EXPECT_EQ(grafik.VuMin(), 40);
    EXPECT_EQ(grafik.VuMax(), 120);
    EXPECT_EQ(grafik.textColor(), -657931);
    const Z z = grafik.computeDrawing(true, true);
    // grid every 10 dB from 40 to 120 in both plots, labelled
    EXPECT_EQ(z.gridLines.size(), 2 * 9);
    EXPECT_EQ(z.Skala.first().Text, "40");
    EXPECT_EQ(z.Skala.last().Text, "120");
    EXPECT_EQ(z.gridLines.first().Farbe, -1);
    EXPECT_DOUBLE_EQ(z.gridLines.first().segment.y1(), grafik.Rects()[0].bottom());

    // The printed graph keeps black texts whatever the setup says.
    TGrafikHelper press;
    // Print layout; texts stay Schwarz even after loading a setup with a custom font colour.
    press.InitProtokoll(&tag, nullptr);
    press.LoadIniValues(ini, "Einstellung_1", "Vu");
    press.ResizeProtokoll(QRectF(0, 0, 414, 800));
    EXPECT_EQ(press.textColor(), TGrafikHelper::Schwarz);
    for (const auto& t : press.computeDrawing(true, true).Skala)
        EXPECT_EQ(t.Farbe, TGrafikHelper::Schwarz);
}

TEST_F(Grafik, PaintedDayShowsBarsInTheirColours)
{
    // Levels cycle through 85..114 so green, yellow and red spans all occur.
    for (int m = 480; m < 700; ++m)
        measure(tag, m, 85 + (m % 30), 120 + (m % 20));
    grafik.SetMinuteMinMax(480, 700); // columns of 4 px: their inner pixels show the exact colours
    grafik.SetRangeMinMax(500, 560);
    QImage img(1000, 600, QImage::Format_ARGB32);
    img.fill(Qt::white);
    {
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        grafik.Paint(p, QRectF(0, 0, 1000, 600), true, true);
    }
    const QRect plot0 = grafik.Rects()[0].toAlignedRect();
    EXPECT_GT(displaytest::CountColour(img, plot0, DisplayColors::Gruen), 100);
    EXPECT_GT(displaytest::CountColour(img, plot0, DisplayColors::Gelb), 100);
    EXPECT_GT(displaytest::CountColour(img, plot0, DisplayColors::Rot), 10);
    // The highlight is translucent: white above the bars turns bluish, not pure blue.
    EXPECT_EQ(displaytest::CountColour(img, plot0, kBlau), 0);
    // Samples 3 px below the plot's top inside the range, where no bar reaches, so white mixed
    // with the translucent highlight is seen.
    const int x = int(grafik.MinuteToX(530));
    const QColor colourAbove = QColor::fromRgb(img.pixel(x, int(grafik.Rects()[0].top()) + 3));
    EXPECT_GT(colourAbove.blue(), colourAbove.red());
    EXPECT_GT(colourAbove.red(), 0);
}

// --- wheel ----------------------------------------------------------------------------------------------

TEST(WheelSteps, SmallDeltasAddUpToWholeSteps)
{
    // add() returns whole steps and keeps the remainder; 60 units of delta make one step.
    WheelSteps rad;
    int allSteps = 0;
    // Eight deltas of 15 add up to 120, which makes exactly 2 steps.
    for (int i = 0; i < 8; ++i)
        allSteps += rad.add(15);
    EXPECT_EQ(allSteps, 2);        // one notch: 2 steps = 10 minutes, 2 half-hours
    EXPECT_EQ(-allSteps * 5, -10); // the table moves back by 5 minutes per step
    EXPECT_EQ(rad.add(120), 2);
    EXPECT_EQ(rad.add(-120), -2);
    // 59 stays below one step and is kept as the remainder.
    EXPECT_EQ(rad.add(59), 0);
    EXPECT_EQ(rad.add(-30), 0) << "a turn drops the remainder";
    EXPECT_EQ(rad.rest(), -30);
    // -30 kept from the turn plus -30 makes -60, which is one step back with nothing left over.
    EXPECT_EQ(rad.add(-30), -1);
    EXPECT_EQ(rad.add(180), 3);
}

} // namespace

// --- limits, names and the page layout --------------------------------------------------------------------

namespace {

TEST(Grenzwerte, FromTheSetupWithTheDosesOwnReading)
{
    // German format while parsing, so the setup's strings are read the way a German installation
    // writes them.
    ScopedFormatSettings fs{RegionalFormat::german()};
    QTemporaryDir dir;
    SettingsFile ini(dir.filePath("Pegrix 2023.ini"));
    struct Fall
    {
        const char* name;
        const char* dosis1;     // nullptr: not written
        const char* peakRot;
        float leq, peak;
    };
    const Fall faelle[] = {
        {"defaults", nullptr, nullptr, 99, 135},
        {"setup's own", "95", "137", 95, 137},
        {"100 % below 60 dB counts as 99", "50", nullptr, 99, 135},
        {"unreadable 100 % counts as 99", "laut", nullptr, 99, 135},
    };
    for (const Fall& f : faelle) {
        // Each case starts from an empty section, so keys written by an earlier case do not carry
        // over.
        ini.EraseSection("Einstellung_1");
        if (f.dosis1)
            ini.WriteString("Einstellung_1", "Dosis1", f.dosis1);
        if (f.peakRot)
            ini.WriteString("Einstellung_1", "GrafikPeakRot", f.peakRot);
        // Returns exactly two limits: LAeq 30 min on channel 0 from "Dosis1" and LCpeak on channel
        // 1 from "GrafikPeakRot". A 100 % below 60 dB or an unreadable one falls back to 99, and a
        // missing peak setting gives 135.
        const QList<TGrenzwert> g = GrenzwerteDerEinstellung(&ini, "Einstellung_1");
        ASSERT_EQ(g.size(), 2) << f.name;
        EXPECT_EQ(g[0], (TGrenzwert{TGrenzwert::Art::Leq30, 0, f.leq, "LAeq 30 min"})) << f.name;
        EXPECT_EQ(g[1], (TGrenzwert{TGrenzwert::Art::Peak, 1, f.peak, "LCpeak"})) << f.name;
    }
    // Without settings the defaults apply, and the given filter letters only change the names.
    EXPECT_EQ(GrenzwerteDerEinstellung(nullptr, "x", 'Z', 'Z')[0].name, "LZeq 30 min");
    EXPECT_EQ(GrenzwerteDerEinstellung(nullptr, "x", 'Z', 'Z')[1].name, "LZpeak");
}

TEST(Grenzwerte, MeasuredSpanIsWidenedToWholeHalfHours)
{
    struct Fall
    {
        QList<int> minuten;
        bool gemessen;
        int von, bis;
    };
    // Minutes with measured seconds are widened to whole half hours: 487..693 becomes 480..720,
    // minute 30 opens the half hour 30..60, and 1439 gives 1410..1440. With nothing measured the
    // result is false with the whole day.
    for (const Fall& f : {Fall{{}, false, 0, 1440}, Fall{{0}, true, 0, 30}, Fall{{29, 30}, true, 0, 60},
                          Fall{{487, 693}, true, 480, 720}, Fall{{1439}, true, 1410, 1440}}) {
        TMwTag tag;
        for (int m : f.minuten)
            tag.Minute(m).SekundenGemessen = 1;
        // Starting at -1 proves both outputs are written even when nothing was measured.
        int von = -1, bis = -1;
        EXPECT_EQ(measuredSpan(tag, von, bis), f.gemessen);
        EXPECT_EQ(von, f.von);
        EXPECT_EQ(bis, f.bis);
    }
}

TEST_F(Grafik, LimitLinesOnlyInsideTheScaleAndPlotsNamedByTheirFilters)
{
    ScopedFormatSettings fs{RegionalFormat::german()};
    QTemporaryDir dir;
    SettingsFile ini(dir.filePath("Pegrix 2023.ini"));
    ini.WriteString("Einstellung_1", "GrafikPeakRot", "150"); // above the scale's 140
    TStringIniFile info;
    // Channel 0 filtered Z, so the names must come from the info document, not from the default A.
    info.SetAsString("[Kanal 0]\nFilter=Z\n[Kanal 1]\nFilter=C\n");
    grafik.Init(nullptr, &tag, &info);
    grafik.LoadIniValues(ini, "Einstellung_1", "Vu");
    grafik.Resize(QRectF(0, 0, 1000, 600), nullptr);
    const Z z = grafik.computeDrawing(true, true);
    // Only the Leq limit at 99 gets a line; the peak limit of 150 lies above the scale's top of
    // 140 and is left out.
    ASSERT_EQ(z.Grenzlinien.size(), 1);
    EXPECT_EQ(z.Grenzlinien[0].Kanal, 0);
    EXPECT_DOUBLE_EQ(z.Grenzlinien[0].segment.y1(), grafik.levelToY(0, 99));
    EXPECT_DOUBLE_EQ(z.Grenzlinien[0].segment.x1(), grafik.Rects()[0].left());
    EXPECT_DOUBLE_EQ(z.Grenzlinien[0].segment.x2(), grafik.Rects()[0].right());
    ASSERT_EQ(z.Grenztexte.size(), 1);
    // The filter letter comes from info, and the decimal comma comes from the German format.
    EXPECT_EQ(z.Grenztexte[0].Text, "LZeq 30 min 99,0 dB");
    EXPECT_LE(z.Grenztexte[0].Box.bottom(), z.Grenzlinien[0].segment.y1()); // above its line
    QStringList titel;
    for (const auto& t : z.Titel)
        titel << t.Text;
    // Each plot is titled with its channel's filter; the time band is titled "Zeit".
    EXPECT_EQ(titel, (QStringList{"Kanal Z  dB(Z)", "Kanal C  dB(C)", "Zeit"}));
}

TEST_F(Grafik, PageLayoutKeepsTitlesLabelsAndPlotsApart)
{
    for (int m = 480; m < 700; ++m)
        measure(tag, m, 95, 120);
    // Print mode with no info document; the page is laid out with texts 9 high.
    grafik.InitProtokoll(&tag, nullptr);
    const QRectF feld(40, 60, 762, 480);
    grafik.ResizeSeite(feld, 9);
    // Data from 480 to 699 widens to whole half hours, 480..720.
    grafik.showMeasuredSpan();
    EXPECT_EQ(grafik.MinuteVorne(), 480);
    EXPECT_EQ(grafik.MinuteHinten(), 720);
    const Z z = grafik.computeDrawing(true, true);
    const auto& r = grafik.Rects();
    EXPECT_LT(r[0].bottom(), r[1].top());
    EXPECT_NEAR(r[0].right(), feld.right(), 1e-9);
    EXPECT_LT(r[1].bottom(), feld.bottom()); // room for the lowest dB label
    // every text 9 high, inside the field; the dB labels and the titles do not overlap
    QList<TGrafikHelper::TextItem> alle = z.Titel + z.Skala + z.timeLabels + z.Grenztexte;
    for (const auto& t : alle) {
        EXPECT_DOUBLE_EQ(t.fontSize, 9) << t.Text.toStdString();
        // A 0.01 tolerance absorbs rounding at the field's edges.
        EXPECT_TRUE(feld.adjusted(-0.01, -0.01, 0.01, 0.01).contains(t.Box)) << t.Text.toStdString();
    }
    // texts are centred in their boxes: each covers its box's width and 9 around its middle
    auto zeile = [](const TGrafikHelper::TextItem& t) {
        // Texts are drawn centred, so this 9-high strip around the box's middle is the area the
        // text actually covers.
        return QRectF(t.Box.left(), t.Box.center().y() - 4.5, t.Box.width(), 9);
    };
    for (const auto& t : z.Titel)
        for (const auto& s : z.Skala)
            EXPECT_FALSE(zeile(t).intersects(zeile(s))) << t.Text.toStdString() << " / " << s.Text.toStdString();
    // the time labels at both ends stay inside the plot's width
    ASSERT_FALSE(z.timeLabels.isEmpty());
    // Both ends of the time axis keep their labels inside the plot's horizontal extent.
    EXPECT_GE(z.timeLabels.first().Box.left(), r[0].left() - 1e-9);
    EXPECT_LE(z.timeLabels.last().Box.right(), r[0].right() + 1e-9);
}

} // namespace

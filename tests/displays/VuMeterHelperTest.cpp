#include "DisplayTestSupport.h"

#include "core/KX6Engine.h"
#include "core/StringIniFile.h"
#include "displays/VuMeterHelper.h"
#include "localisation/Sprache.h"
#include "platform/FormatSettings.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPicture>
#include <functional>
#include <gtest/gtest.h>
#include <cmath>
#include <ostream>

using displaytest::CountColour;

namespace {

const QString kSec = QStringLiteral("Einstellung_1");
constexpr TAlphaColor kGruen = TAlphaColor(0xFF008000u);
constexpr TAlphaColor kGelb = TAlphaColor(0xFFFFFF00u);
constexpr TAlphaColor kRot = TAlphaColor(0xFFFF0000u);
constexpr TAlphaColor kBlau = TAlphaColor(0xFF0000FFu);
constexpr TAlphaColor kHimmelblau = TAlphaColor(0xFF87CEEBu);
constexpr TAlphaColor kLimette = TAlphaColor(0xFF00FF00u);
constexpr TAlphaColor kAqua = TAlphaColor(0xFF00FFFFu);
constexpr TAlphaColor kStift = TAlphaColor(0xFF808080u);
constexpr TAlphaColor kFontSize = TAlphaColor(0xFF101010u); // a text colour nothing else uses

// Pixels of (antialiased) dark text on the white test ground; ticks are grey, bars coloured.
int dunkel(const QImage& theImage, const QRect& area)
{
    int n = 0;
    const QRect r = area.intersected(theImage.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QColor c = theImage.pixelColor(x, y);
            if (c.red() < 0x60 && c.green() < 0x60 && c.blue() < 0x60)
                ++n;
        }
    return n;
}

class VuMeter : public ::testing::Test
{
protected:
    void SetUp() override
    {
        displaytest::FillInfo(info);
        KX6Engine::VuInfoSchreiben(info);
        // The engine publishes no octave bands.
        info.WriteString("Kanal 0", "Spektrum", "-");
        info.WriteString("Kanal 1", "Spektrum", "-");
        ini.WriteInteger(kSec, "Schrift", kFontSize);
    }

    void laden(const QString& modus, int w, int h)
    {
        ini.WriteString(kSec, "VuModus", modus);
        image = QImage(w, h, QImage::Format_ARGB32);
        image.fill(Qt::white);
        helper.SetPanel(&image);
        helper.LoadIniValues(ini, kSec, "Vu");
    }

    QImage paint()
    {
        QImage theImage = image.copy();
        QPainter p(&theImage);
        helper.Paint(p, QRectF(0, 0, theImage.width(), theImage.height()));
        return theImage;
    }

    // Pixels of `argb` within a bar's rectangle, or within x range [x0, x1) of it.
    int inBar(const QImage& theImage, int row, int j, TAlphaColor argb, qreal x0 = -1, qreal x1 = 1e9)
    {
        const QRectF r = helper.BalkenPosition(row, j).FRect;
        const QRectF teil(QPointF(std::max(r.left(), x0), r.top()), QPointF(std::min(r.right(), x1), r.bottom()));
        return CountColour(theImage, teil.toAlignedRect().adjusted(0, 1, 0, -1), argb);
    }

    TStringIniFile mom, dos, info, kal;
    TStringIniFile ini; // stands in for the settings file
    TVuMeterHelper helper{nullptr, mom, dos, info, kal};
    QImage image;
};

// --- layout ----------------------------------------------------------------------------------------------

struct LayoutCase
{
    const char* name;
    int w, h;
    const char* spektrum0;
    const char* spektrum1;
    const char* modus;
    QRectF oktav0, oktav1, info, row0, row1;
    double vuTic;
};

std::ostream& operator<<(std::ostream& os, const LayoutCase& c)
{
    return os << c.name;
}

class VuMeterLayout : public VuMeter, public ::testing::WithParamInterface<LayoutCase>
{
};

TEST_P(VuMeterLayout, RectanglesAndScaleFactor)
{
    const LayoutCase& c = GetParam();
    info.WriteString("Kanal 0", "Spektrum", c.spektrum0);
    info.WriteString("Kanal 1", "Spektrum", c.spektrum1);
    laden(c.modus, c.w, c.h);
    auto near = [](const QRectF& a, const QRectF& b) {
        return std::abs(a.left() - b.left()) < 1e-6 && std::abs(a.top() - b.top()) < 1e-6 &&
               std::abs(a.width() - b.width()) < 1e-6 && std::abs(a.height() - b.height()) < 1e-6;
    };
    EXPECT_TRUE(near(helper.OktavRect(0), c.oktav0)) << helper.OktavRect(0).width();
    EXPECT_TRUE(near(helper.OktavRect(1), c.oktav1)) << helper.OktavRect(1).left();
    EXPECT_TRUE(near(helper.RectInfo(), c.info)) << helper.RectInfo().left() << " " << helper.RectInfo().width();
    EXPECT_TRUE(near(helper.VuRect(0), c.row0)) << helper.VuRect(0).top() << " " << helper.VuRect(0).bottom();
    EXPECT_TRUE(near(helper.VuRect(1), c.row1)) << helper.VuRect(1).top() << " " << helper.VuRect(1).bottom();
    EXPECT_NEAR(helper.VuTic(), c.vuTic, 1e-4);
    EXPECT_NEAR(helper.X(helper.VuMin()), helper.VuRect(0).left() + 15, 1e-4);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VuMeterLayout,
    ::testing::Values(
        // fs = 11: rows 2 … 91.75 and 108.25 … 198; label column 50 + 60 from the left edge.
        LayoutCase{"NoSpectra", 1000, 200, "-", "-", "Slow/Fast", QRectF(), QRectF(), QRectF(0, 0, 110, 200),
                   QRectF(QPointF(110, 2), QPointF(1000, 91.75)), QRectF(QPointF(110, 108.25), QPointF(1000, 198)),
                   (890.0 - 80) / 60},
        LayoutCase{"BothSpectra", 1000, 200, "O", "O", "Slow/Fast", QRectF(0, 0, 170, 200), QRectF(170, 0, 170, 200),
                   QRectF(340, 0, 110, 200), QRectF(QPointF(450, 2), QPointF(1000, 91.75)),
                   QRectF(QPointF(450, 108.25), QPointF(1000, 198)), (550.0 - 80) / 60},
        // fs = 8.5; spectrum as wide as the panel is high; label column 25 + 60.
        LayoutCase{"FirstSpectrumLowPanel", 600, 100, "O", "-", "Slow/Fast", QRectF(0, 0, 100, 100), QRectF(),
                   QRectF(100, 0, 85, 100), QRectF(QPointF(185, 2), QPointF(600, 43.625)),
                   QRectF(QPointF(185, 56.375), QPointF(600, 98)), (415.0 - 80) / 60},
        LayoutCase{"FullScaleNinetyDecibels", 1000, 200, "-", "-", "FullScale", QRectF(), QRectF(),
                   QRectF(0, 0, 110, 200), QRectF(QPointF(110, 2), QPointF(1000, 91.75)),
                   QRectF(QPointF(110, 108.25), QPointF(1000, 198)), (890.0 - 80) / 90}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(VuMeter, SlowFastBarsSitAtTheirFiftySixthsOfRowOne)
{
    laden("Slow/Fast", 1000, 200);
    EXPECT_EQ(helper.KategoryIni(), "VU_1");
    ASSERT_EQ(helper.BalkenCount(), 2);
    const qreal h1 = helper.VuRect(0).height();
    for (int row = 0; row < 2; ++row) {
        const QRectF textRow = helper.VuRect(row);
        const QRectF slow = helper.BalkenPosition(row, 0).FRect;
        const QRectF fast = helper.BalkenPosition(row, 1).FRect;
        EXPECT_DOUBLE_EQ(slow.top(), textRow.top() + 4 * h1 / 56);
        EXPECT_DOUBLE_EQ(slow.height(), 30 * h1 / 56);
        EXPECT_DOUBLE_EQ(fast.top(), textRow.top() + 40 * h1 / 56);
        EXPECT_DOUBLE_EQ(fast.height(), 12 * h1 / 56);
        EXPECT_EQ(slow.left(), textRow.left());
        EXPECT_EQ(slow.right(), textRow.right());
    }
    EXPECT_EQ(helper.BalkenPosition(0, 0).Source, "LS");
    EXPECT_EQ(helper.BalkenPosition(1, 1).Kurz, QChar('F'));
}

TEST_F(VuMeter, CategoryByNameFourthWhenNoneMatchesAtMostThreeBars)
{
    laden("Leq (5)", 1000, 200);
    EXPECT_EQ(helper.KategoryIni(), "VU_2");
    EXPECT_EQ(helper.BalkenCount(), 3);
    laden("Impuls", 1000, 200);
    EXPECT_EQ(helper.KategoryIni(), "VU_4");
    EXPECT_EQ(helper.BalkenCount(), 1);
    EXPECT_EQ(helper.BalkenPosition(0, 0).FRect.height(), 0);
    info.WriteString("VU_2", "Anzahl", "5");
    laden("Leq (5)", 1000, 200);
    EXPECT_EQ(helper.BalkenCount(), 3);
}

TEST_F(VuMeter, RangeBelowOneDecibelCountsAsOne)
{
    ini.WriteFloat(kSec, "VuMin", 80);
    ini.WriteFloat(kSec, "VuMax", 80.5);
    laden("Slow/Fast", 1000, 200);
    EXPECT_NEAR(helper.VuTic(), 890 - 80, 1e-4);
    ini.WriteFloat(kSec, "VuMax", 70);
    laden("Slow/Fast", 1000, 200);
    EXPECT_NEAR(helper.VuTic(), 890 - 80, 1e-4);
}

// --- bars ---------------------------------------------------------------------------------------------------

TEST_F(VuMeter, ExactlyYellowThresholdIsOnlyGreenATenthMoreAddsYellow)
{
    laden("Slow/Fast", 2000, 200);
    mom.WriteFloat("Kanal 0", "LS", 90);
    QImage theImage = paint();
    EXPECT_GT(inBar(theImage, 0, 0, kGruen), 0);
    EXPECT_EQ(inBar(theImage, 0, 0, kGelb), 0);
    EXPECT_EQ(inBar(theImage, 0, 0, kRot), 0);
    mom.WriteFloat("Kanal 0", "LS", 90.1);
    theImage = paint();
    EXPECT_GT(inBar(theImage, 0, 0, kGelb, helper.X(90) - 0.5, helper.X(90.1) + 0.5), 0);
    EXPECT_EQ(inBar(theImage, 0, 0, kGelb, helper.X(90.1) + 1.5), 0);
    EXPECT_EQ(inBar(theImage, 0, 0, kRot), 0);
    mom.WriteFloat("Kanal 0", "LS", 130); // beyond the scale end: drawn past it
    theImage = paint();
    EXPECT_GT(inBar(theImage, 0, 0, kRot, helper.X(120) + 2, helper.X(129)), 0);
}

TEST_F(VuMeter, FullScaleDrawsLevelsRelativeToFullScaleInItsFixedBlue)
{
    kal.WriteFloat("Kanal 0", "FullScale", 120);
    kal.WriteFloat("Kanal 1", "FullScale", 120);
    mom.WriteFloat("Kanal 0", "Lpeak", 117);
    mom.WriteFloat("Kanal 1", "Lpeak", 29);
    laden("FullScale", 1000, 200);
    EXPECT_TRUE(helper.IsFS());
    EXPECT_EQ(helper.ColorGruen(), kBlau);
    const QImage theImage = paint();
    const QRectF z0 = helper.VuRect(0);
    const int x = int(helper.X(-3));
    EXPECT_EQ(theImage.pixel(x, int(z0.center().y())), QRgb(quint32(kBlau)));
    // -91 is below the scale: no line in row 2.
    EXPECT_EQ(CountColour(theImage, helper.VuRect(1).toAlignedRect(), kBlau), 0);
    // The engine's default category gives the bars; levels missing from the document lie below -90.
    EXPECT_EQ(helper.KategoryIni(), "VU_1");
    EXPECT_EQ(CountColour(theImage, z0.toAlignedRect(), kGelb), 0);
}

TEST_F(VuMeter, ImpulsShowsScalePeaksAndLabelsButNoBar)
{
    mom.WriteFloat("Kanal 0", "LS", 100);
    mom.WriteFloat("Kanal 0", "LF", 100);
    mom.WriteFloat("Kanal 0", "Lpeak5", 100);
    mom.WriteFloat("Kanal 0", "Lpeak", 110);
    laden("Impuls", 1000, 200);
    const QImage theImage = paint();
    const QRect z0 = helper.VuRect(0).toAlignedRect();
    EXPECT_EQ(CountColour(theImage, z0, kGruen), 0);
    EXPECT_EQ(CountColour(theImage, z0, kRot), 0);
    EXPECT_GT(CountColour(theImage, z0, kBlau), 0);
    EXPECT_GT(CountColour(theImage, z0, kHimmelblau), 0);
    EXPECT_GT(CountColour(theImage, z0, kStift), 0);
    EXPECT_GT(dunkel(theImage, helper.RectInfo().toAlignedRect()), 0);
    // Peaks below the scale start draw nothing.
    EXPECT_EQ(CountColour(theImage, helper.VuRect(1).toAlignedRect(), kBlau), 0);
}

// On screen (antialiased) a 1-pixel scale tick and a 3-pixel peak line cover whole pixel columns: full
// colour in their columns, untouched ground beside them, wherever the level falls between two pixels.
TEST_F(VuMeter, TicksAndPeakLinesCoverWholePixelColumns)
{
    for (const float peak : {100.0f, 100.25f, 100.5f, 100.75f}) {
        mom.WriteFloat("Kanal 1", "Lpeak5", 0);
        mom.WriteFloat("Kanal 1", "Lpeak", peak);
        laden("Impuls", 997, 200); // a width that puts the dB steps between pixels
        QImage theImage = image.copy();
        {
            QPainter p(&theImage);
            p.setRenderHint(QPainter::Antialiasing);
            helper.Paint(p, QRectF(0, 0, theImage.width(), theImage.height()));
        }
        const QRectF row = helper.VuRect(1);
        const int y = int(row.center().y());
        // The peak: three columns of exact blue starting one left of the level's column, nothing bluish
        // beside them.
        const int spalte = int(std::floor(helper.X(peak)));
        for (int x = spalte - 1; x <= spalte + 1; ++x)
            EXPECT_EQ(theImage.pixel(x, y), ToQColor(kBlau).rgba()) << peak << " x " << x;
        for (const int x : {spalte - 2, spalte + 2})
            EXPECT_EQ(theImage.pixel(x, y), QColor(Qt::white).rgba()) << peak << " x " << x;
        // The 1-pixel ticks (neither a multiple of 5 nor near the peak): one column of exact line colour.
        int geprueft = 0;
        for (int v = int(std::ceil(helper.VuMin())); v <= int(std::floor(helper.VuMax())); ++v) {
            if (v % 5 == 0 || std::abs(v - peak) < 2)
                continue;
            const int x = int(std::floor(helper.X(v)));
            EXPECT_EQ(theImage.pixel(x, y), ToQColor(kStift).rgba()) << "tick " << v;
            EXPECT_EQ(theImage.pixel(x - 1, y), QColor(Qt::white).rgba()) << "tick " << v;
            EXPECT_EQ(theImage.pixel(x + 1, y), QColor(Qt::white).rgba()) << "tick " << v;
            ++geprueft;
        }
        EXPECT_GT(geprueft, 20);
    }
}

struct TextCase
{
    int h;
    bool text0, text1, kurz0, kurz1;
};

std::ostream& operator<<(std::ostream& os, const TextCase& c)
{
    return os << "H" << c.h;
}

class VuMeterText : public VuMeter, public ::testing::WithParamInterface<TextCase>
{
};

TEST_P(VuMeterText, ValueTextsAndLettersByPanelHeight)
{
    const TextCase& c = GetParam();
    mom.WriteFloat("Kanal 0", "LS", 85);
    mom.WriteFloat("Kanal 0", "LF", 88);
    laden("Slow/Fast", 1000, c.h);
    EXPECT_EQ(helper.hasValueText(0), c.text0);
    EXPECT_EQ(helper.hasValueText(1), c.text1);
    EXPECT_EQ(helper.hasKurz(0), c.kurz0);
    EXPECT_EQ(helper.hasKurz(1), c.kurz1);
    const QImage theImage = paint();
    // The letter column of row 1.
    const QRectF z0 = helper.VuRect(0);
    const QRect letterColumn = QRectF(z0.left(), z0.top(), 30, z0.height()).toAlignedRect();
    EXPECT_EQ(dunkel(theImage, letterColumn) > 0, c.kurz0 || c.kurz1);
    const QRect valueSet = QRectF(QPointF(z0.right() - 48, z0.top()), QPointF(z0.right(), z0.bottom())).toAlignedRect();
    EXPECT_EQ(dunkel(theImage, valueSet) > 0, c.text0 || c.text1);
}

INSTANTIATE_TEST_SUITE_P(Heights, VuMeterText,
                         ::testing::Values(TextCase{119, false, true, false, false},
                                           TextCase{120, true, true, true, true},
                                           // 400: the fast bar (12/56) is taller than the font too.
                                           TextCase{400, true, true, true, true}));

TEST_F(VuMeter, CalibratedGreenUncalibratedRedStruckOut)
{
    kal.WriteBoolJN("Kanal 0", "Kalibriert", true);
    kal.WriteBoolJN("Kanal 1", "Kalibriert", false);
    laden("Slow/Fast", 1000, 200);
    const QImage theImage = paint();
    const QRectF info = helper.RectInfo();
    const QRect label0 = QRectF(info.left(), helper.VuRect(0).top(), info.width(), helper.VuRect(0).height()).toAlignedRect();
    const QRect label1 = QRectF(info.left(), helper.VuRect(1).top(), info.width(), helper.VuRect(1).height()).toAlignedRect();
    EXPECT_GT(CountColour(theImage, label0, kGruen), 0);
    EXPECT_EQ(CountColour(theImage, label0, kRot), 0);
    EXPECT_EQ(CountColour(theImage, label1, kGruen), 0);
    EXPECT_GT(CountColour(theImage, label1, kRot), 0);
    // Struck out: a red line runs through the middle of the word.
    int widestLine = 0;
    for (int y = label1.top(); y <= label1.bottom(); ++y)
        widestLine = std::max(widestLine, CountColour(theImage, QRect(label1.left(), y, label1.width(), 1), kRot));
    EXPECT_GT(widestLine, 30);
}

TEST_F(VuMeter, NarrowRowDrawsNeitherScaleNorBars)
{
    mom.WriteFloat("Kanal 0", "LS", 100);
    mom.WriteFloat("Kanal 0", "Lpeak", 110);
    laden("Slow/Fast", 180, 100); // label column 85, row 95 wide
    EXPECT_TRUE(helper.HatSkala());
    laden("Slow/Fast", 160, 100); // row 75 wide
    EXPECT_FALSE(helper.HatSkala());
    const QImage theImage = paint();
    const QRect z0 = helper.VuRect(0).toAlignedRect();
    EXPECT_EQ(CountColour(theImage, z0, kStift), 0);
    EXPECT_EQ(CountColour(theImage, z0, kGruen), 0);
    EXPECT_EQ(CountColour(theImage, z0, kBlau), 0);
}

// --- spectra ---------------------------------------------------------------------------------------------

struct OktavCase
{
    const char* text;
    std::array<float, 9> levelValue;
};

std::ostream& operator<<(std::ostream& os, const OktavCase& c)
{
    return os << c.text;
}

class VuMeterOktav : public ::testing::TestWithParam<OktavCase>
{
};

TEST_P(VuMeterOktav, BandLevelsParsedWithTheCurrentFormat)
{
    const ScopedFormatSettings scoped(RegionalFormat::german());
    EXPECT_EQ(TVuMeterHelper::octaveLevels(QString::fromUtf8(GetParam().text)), GetParam().levelValue);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, VuMeterOktav,
    ::testing::Values(OktavCase{"60;70;80;90;100;110;120;130;140;", {60, 70, 80, 90, 100, 110, 120, 130, 140}},
                      OktavCase{"80,5;x;;95;", {80.5f, 0, 0, 95, 0, 0, 0, 0, 0}},
                      OktavCase{"", {0, 0, 0, 0, 0, 0, 0, 0, 0}},
                      OktavCase{"80.5;1e999;", {0, 0, 0, 0, 0, 0, 0, 0, 0}}));

TEST_F(VuMeter, SpectrumBandsStackTheirColoursBandFourHighlighted)
{
    info.WriteString("Kanal 0", "Spektrum", "O");
    mom.WriteString("Kanal 0", "Oktav", "95;95;95;95;95;95;95;95;95;");
    laden("Slow/Fast", 1000, 200);
    QImage theImage = paint();
    const QRectF area = helper.OktavRect(0);
    auto band = [&](int b) { return TVuMeterHelper::BandRect(area, b).toAlignedRect().adjusted(1, 0, -1, 0); };
    EXPECT_GT(CountColour(theImage, band(0), kGruen), 0);
    EXPECT_GT(CountColour(theImage, band(0), kGelb), 0);
    EXPECT_EQ(CountColour(theImage, band(0), kRot), 0);
    EXPECT_EQ(CountColour(theImage, band(4), kGruen), 0);
    EXPECT_GT(CountColour(theImage, band(4), kLimette), 0);
    // The yellow span starts at the yellow threshold.
    const int y90 = int(helper.SpecY(area, 90));
    EXPECT_EQ(theImage.pixel(band(0).center().x(), y90 - 2), QRgb(quint32(kGelb)));
    EXPECT_EQ(theImage.pixel(band(0).center().x(), y90 + 2), QRgb(quint32(kGruen)));

    kal.WriteFloat("Kanal 0", "FullScale", 100);
    laden("FullScale", 1000, 200);
    theImage = paint();
    // 95 dB is -5 dB below full scale: blue, yellow from -15, red from -6; band 4 aqua.
    EXPECT_GT(CountColour(theImage, band(0), kBlau), 0);
    EXPECT_GT(CountColour(theImage, band(0), kRot), 0);
    EXPECT_GT(CountColour(theImage, band(4), kAqua), 0);
}

TEST_F(VuMeter, PaintBeforeAnySetupDoesNotFail)
{
    QImage theImage(300, 100, QImage::Format_ARGB32);
    theImage.fill(Qt::white);
    TVuMeterHelper leer(nullptr, mom, dos, info, kal);
    QPainter p(&theImage);
    leer.Paint(p, QRectF(0, 0, 300, 100));
    p.end();
    // Nothing meaningful before the first setup: no bar.
    for (const TAlphaColor c : {kGruen, kGelb})
        EXPECT_EQ(CountColour(theImage, theImage.rect(), c), 0);
}

} // namespace

namespace {

// ---- repainting only what changed, defaults that look alive -------------------------------------------

TEST_F(VuMeter, RepaintsOnlyThePixelsALevelMoved)
{
    mom.WriteFloat("Kanal 0", "LS", 85);
    mom.WriteFloat("Kanal 0", "LF", 88);
    mom.WriteFloat("Kanal 0", "Lpeak", 101);
    laden("Slow/Fast", 1000, 200);
    paint();
    ASSERT_FALSE(helper.needsRepaint());
    const int drawn = helper.staticDrawCount();

    // A thousandth of a dB (a hundredth of a pixel here) with the same value text: nothing.
    mom.WriteFloat("Kanal 0", "LS", 85.001);
    EXPECT_FALSE(helper.needsRepaint());

    // The slow bar grows by 3 dB: its end moves, and its value text changes.
    mom.WriteFloat("Kanal 0", "LS", 88);
    QRegion region = helper.repaintRegion();
    const QRectF slow = helper.BalkenPosition(0, 0).FRect;
    EXPECT_TRUE(region.contains(QPoint(int(helper.X(86.5)), int(slow.center().y()))));
    EXPECT_TRUE(region.intersects(helper.ValueTextRect(0, 0).toAlignedRect()));
    // Not the start of the bar, not the other row, not the labels.
    EXPECT_FALSE(region.contains(QPoint(int(helper.X(70)), int(slow.center().y()))));
    EXPECT_FALSE(region.intersects(helper.VuRect(1).toAlignedRect()));
    EXPECT_FALSE(region.intersects(helper.RectInfo().toAlignedRect()));
    paint();

    // A peak line moves: its old and its new place, over the row's height.
    mom.WriteFloat("Kanal 0", "Lpeak", 110);
    region = helper.repaintRegion();
    const QRectF row = helper.VuRect(0);
    for (const double v : {101.0, 110.0})
        EXPECT_TRUE(region.contains(QPoint(int(helper.X(v)), int(row.top() + 1))));
    EXPECT_FALSE(region.contains(QPoint(int(helper.X(105)), int(row.center().y()))));
    paint();
    EXPECT_FALSE(helper.needsRepaint());
    // Scale and labels were copied, not drawn again.
    EXPECT_EQ(helper.staticDrawCount(), drawn);

    // A calibration changes the label: the whole panel, labels drawn afresh.
    kal.WriteBoolJN("Kanal 0", "Kalibriert", true);
    EXPECT_EQ(helper.repaintRegion().boundingRect(), QRect(0, 0, 1000, 200));
    paint();
    EXPECT_EQ(helper.staticDrawCount(), drawn + 1);
}

TEST_F(VuMeter, CopiedScaleAndLabelsLookLikeDrawnOnes)
{
    // A recorded picture is no pixel canvas: there the meter draws everything directly, as on a PDF page.
    // Played back onto an image, it must give the pixels of the copy, give or take a step of
    // anti-aliasing. Both painted as the panel paints (anti-aliased).
    mom.WriteFloat("Kanal 0", "LS", 95);
    mom.WriteFloat("Kanal 1", "LF", 97);
    kal.WriteBoolJN("Kanal 0", "Kalibriert", true);
    laden("Slow/Fast", 1000, 169);
    const QRectF all(0, 0, image.width(), image.height());
    const auto onImage = [&](const std::function<void(QPainter&)>& draw) {
        QImage theImage = image.copy();
        QPainter p(&theImage);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        draw(p);
        return theImage;
    };
    const QImage copied = onImage([&](QPainter& p) { helper.Paint(p, all); });
    const QImage again = onImage([&](QPainter& p) { helper.Paint(p, all); });
    EXPECT_EQ(helper.staticDrawCount(), 1);
    EXPECT_EQ(copied, again);
    QPicture recorded;
    {
        QPainter p(&recorded);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        helper.Paint(p, all);
    }
    EXPECT_EQ(helper.staticDrawCount(), 2);
    const QImage drawn = onImage([&](QPainter& p) { p.drawPicture(0, 0, recorded); });
    // The value texts are glyph pictures on whole pixels on the one, shaped text on the other: left out.
    QRegion valueTexts;
    for (int row = 0; row < 2; ++row)
        for (int j = 0; j < helper.BalkenCount(); ++j)
            valueTexts += helper.ValueTextRect(row, j).toAlignedRect();
    int differing = 0;
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x) {
            if (valueTexts.contains(QPoint(x, y)))
                continue;
            const QColor a = copied.pixelColor(x, y), b = drawn.pixelColor(x, y);
            if (std::abs(a.red() - b.red()) > 8 || std::abs(a.green() - b.green()) > 8 ||
                std::abs(a.blue() - b.blue()) > 8)
                ++differing;
        }
    EXPECT_LT(differing, drawn.width() * drawn.height() / 1000);
}

TEST_F(VuMeter, NewSetupColoursDrawScaleAndLabelsAgain)
{
    // Painted on a page of the same size (no panel bound): a new setup must not leave the old picture.
    laden("Slow/Fast", 1000, 200);
    helper.SetPanel(nullptr);
    EXPECT_GT(CountColour(paint(), helper.VuRect(0).toAlignedRect(), kStift), 0);
    constexpr TAlphaColor kNeuerStift = TAlphaColor(0xFF4060A0u);
    ini.WriteInteger(kSec, "Stift", kNeuerStift);
    helper.LoadIniValues(ini, kSec, "Vu");
    const QImage theImage = paint();
    EXPECT_EQ(CountColour(theImage, helper.VuRect(0).toAlignedRect(), kStift), 0);
    EXPECT_GT(CountColour(theImage, helper.VuRect(0).toAlignedRect(), kNeuerStift), 0);
}

struct ModeCase
{
    const char* modus;
    bool published;   // the info document carries the categories
    const char* kategorie;
    int balken;
    bool hint;
};

void PrintTo(const ModeCase& c, std::ostream* os)
{
    *os << c.modus << (c.published ? "" : " unpublished");
}

class VuMeterModes : public VuMeter, public ::testing::WithParamInterface<ModeCase>
{
};

TEST_P(VuMeterModes, BarsOrAVisibleHint)
{
    const ModeCase& c = GetParam();
    if (!c.published)
        for (const char* sec : {"VU_Allgemein", "VU_1", "VU_2"})
            info.EraseSection(sec);
    // Levels far below every scale: what is yellow in the rows is the hint.
    for (const char* sec : {"Kanal 0", "Kanal 1"})
        kal.WriteFloat(sec, "FullScale", 140);
    laden(c.modus, 1000, 200);
    EXPECT_EQ(helper.KategoryIni(), c.kategorie);
    EXPECT_EQ(helper.BalkenCount(), c.balken);
    EXPECT_EQ(!helper.modeHint().isEmpty(), c.hint);
    if (c.hint) {
        EXPECT_TRUE(helper.modeHint().contains(QString::fromLatin1(c.modus)));
    }
    // The hint is drawn where the bars would be: black on the yellow colour.
    const QImage theImage = paint();
    const QRect rows = helper.VuRect(0).united(helper.VuRect(1)).toAlignedRect();
    EXPECT_EQ(CountColour(theImage, rows, kGelb) > 200, c.hint);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, VuMeterModes,
    ::testing::Values(ModeCase{"Slow/Fast", true, "VU_1", 2, false}, ModeCase{"Leq (5)", true, "VU_2", 3, false},
                      // Full scale names no category: the engine's default one gives the bars.
                      ModeCase{"FullScale", true, "VU_1", 2, false},
                      ModeCase{"Impuls", true, "VU_4", 1, true},
                      // An empty mode matches the first number without a section: no bars, a hint.
                      ModeCase{"", true, "VU_3", 1, true},
                      // Before a viewer has its info document nothing is published: no hint yet.
                      ModeCase{"Slow/Fast", false, "VU_4", 1, false}));

TEST_F(VuMeter, FullScaleBarsStandAgainstFullScale)
{
    kal.WriteFloat("Kanal 0", "FullScale", 120);
    mom.WriteFloat("Kanal 0", "LS", 110); // -10 dB: blue to -15, yellow beyond
    laden("FullScale", 1000, 200);
    const QImage theImage = paint();
    EXPECT_GT(inBar(theImage, 0, 0, kBlau, helper.X(-80), helper.X(-16)), 0);
    EXPECT_GT(inBar(theImage, 0, 0, kGelb, helper.X(-14), helper.X(-11)), 0);
    EXPECT_EQ(inBar(theImage, 0, 0, kRot), 0);
}

TEST_F(VuMeter, ScaleNumbersAndCalibratedLegibleAtTheDefaultHeight)
{
    // 169 px is the stored default, 128 what a 768-pixel window allows (a sixth).
    for (const int h : {128, 169}) {
        SCOPED_TRACE(h);
        laden("Slow/Fast", 1000, h);
        EXPECT_GE(helper.labelPixelSize(), 14.0);
        // "kalibriert" still fits its column, under the weighting letter.
        const QFontMetricsF m(PixelFont(helper.labelPixelSize(), true, &image));
        EXPECT_LT(m.horizontalAdvance(QStringLiteral("kalibriert")), helper.RectInfo().width());
    }
    // A low meter keeps the label size its row height gives instead of overflowing its rows.
    laden("Slow/Fast", 1000, 40);
    EXPECT_LT(helper.labelPixelSize(), 14.0);
}

double contrast(QColor a, QColor b)
{
    const auto lum = [](const QColor& c) {
        const auto lin = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * lin(c.redF()) + 0.7152 * lin(c.greenF()) + 0.0722 * lin(c.blueF());
    };
    const double la = lum(a), lb = lum(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TEST_F(VuMeter, CalibratedGreenKeepsItsContrastOnEveryGround)
{
    // The grounds of the default setups: "Standard", "Nacht", "Stylish".
    for (const TAlphaColor ground : {TAlphaColor(-394759), TAlphaColor(-14013910), TAlphaColor(-16777216)}) {
        SCOPED_TRACE(ground);
        ini.WriteInteger(kSec, "Hintergrund", ground);
        laden("Slow/Fast", 1000, 169);
        EXPECT_GE(contrast(ToQColor(helper.calibratedColour()), ToQColor(ground)), 4.5);
    }
}

} // namespace

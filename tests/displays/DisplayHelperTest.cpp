/*
 * Tests the display helpers: converting colours stored as signed 32-bit ARGB integers to and from
 * QColor, writing them to and reading them from a settings file, sorting a value into one of three
 * traffic-light bands by its yellow and red thresholds, shrinking a font so text fits a box, and
 * when the DisplayHelper base decides to lay out again. Each parameterised suite pairs an input
 * with its expected result and names each case after its name field, so a failure reads, for
 * example, "Cases/DisplayColours.SignedArgbMapsToColourAndBack/Nacht". RecordingHelper counts
 * calls to Resize, which makes the base's relayout decisions visible to the tests.
 */
#include "displays/DisplayHelper.h"

#include "platform/SettingsFile.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>
#include <ostream>
#include <limits>

namespace {

// ---- colours ----------------------------------------------------------------------------------------------

struct ColourCase
{
    // Used by PrintTo and as the gtest case-name suffix, so it must be unique within the suite and
    // contain only letters, digits or underscores.
    const char* name;
    // The colour as settings keep it: the bit pattern is ARGB, so an opaque colour (alpha 255) is
    // negative; -16744448 has the bits 0xFF008000, alpha 255 and green 128.
    TAlphaColor stored;
    QColor colour;
};

// gtest uses this overload to print a parameter, so failure messages show the case name instead of
// the raw bytes of the struct.
void PrintTo(const ColourCase& c, std::ostream* os)
{
    *os << c.name;
}

class DisplayColours : public ::testing::TestWithParam<ColourCase>
{
};

// Both directions are checked, so a conversion that loses bits or drops alpha fails on one side or
// the other.
TEST_P(DisplayColours, SignedArgbMapsToColourAndBack)
{
    const ColourCase& c = GetParam();
    EXPECT_EQ(ToQColor(c.stored), c.colour);
    EXPECT_EQ(FromQColor(c.colour), c.stored);
}

// The last two cases cover alpha below 255: 0x800000FF is alpha 128 with blue 255, and 0 is fully
// transparent black, so neither direction may force alpha to 255.
INSTANTIATE_TEST_SUITE_P(
    Cases, DisplayColours,
    ::testing::Values(ColourCase{"Gruen", -16744448, QColor(0, 128, 0)}, ColourCase{"Gelb", -256, QColor(255, 255, 0)},
                      ColourCase{"Rot", -65536, QColor(255, 0, 0)}, ColourCase{"Schrift", -16777216, QColor(0, 0, 0)},
                      ColourCase{"Hintergrund", -657931, QColor(245, 245, 245)},
                      ColourCase{"Stift", -8355712, QColor(128, 128, 128)},
                      ColourCase{"Nacht", -14013910, QColor(0x2a, 0x2a, 0x2a)},
                      ColourCase{"HalfTransparentBlue", static_cast<TAlphaColor>(0x800000FFu), QColor(0, 0, 255, 128)},
                      ColourCase{"FullyTransparent", 0, QColor(0, 0, 0, 0)}),
    [](const ::testing::TestParamInfo<ColourCase>& info) { return std::string(info.param.name); });

TEST(DisplayColoursFile, ColoursAreStoredAsSignedDecimals)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("colours.ini");
    {
        // The inner scope ends this object after UpdateFile, so the reads below come from a new
        // object that loads the file from disk.
        SettingsFile ini(path);
        WriteColor(ini, "Einstellung_1", "Gruen", FromQColor(QColor(0, 128, 0)));
        // The value is kept as a signed decimal string, so opaque green appears as "-16744448",
        // not in hex and not as an unsigned number.
        EXPECT_EQ(ini.ReadString("Einstellung_1", "Gruen", ""), QStringLiteral("-16744448"));
        ASSERT_TRUE(ini.UpdateFile());
    }
    SettingsFile again(path);
    EXPECT_EQ(ReadColor(again, "Einstellung_1", "Gruen", 0), -16744448);
    // A key that is absent returns the default that was passed in.
    EXPECT_EQ(ReadColor(again, "Einstellung_1", "Rot", DisplayColors::Rot), DisplayColors::Rot);
    // A value that does not parse as an integer also falls back to the passed default rather than
    // to 0.
    again.WriteString("Einstellung_1", "Gelb", "kein Wert");
    EXPECT_EQ(ReadColor(again, "Einstellung_1", "Gelb", DisplayColors::Gelb), DisplayColors::Gelb);
}

// ---- traffic light ------------------------------------------------------------------------------------------

struct AmpelCase
{
    const char* name;
    double value;
    TrafficLight expected;
};

void PrintTo(const AmpelCase& c, std::ostream* os)
{
    *os << c.name;
}

class DisplayAmpel : public ::testing::TestWithParam<AmpelCase>
{
};

TEST_P(DisplayAmpel, RedAtOrAboveRedYellowAtOrAboveYellow)
{
    // The thresholds are yellow 90 and red 99. Both boundaries are inclusive, so 90 gives Gelb and
    // 99 gives Rot, while 89.99 and 98.99 stay one band lower.
    EXPECT_EQ(trafficLightOf(GetParam().value, 90, 99), GetParam().expected);
}

// For values that are not finite, minus infinity stays Gruen and plus infinity gives Rot. NaN is
// also expected to give Rot, so an undefined reading shows the alarm colour rather than green.
INSTANTIATE_TEST_SUITE_P(
    Cases, DisplayAmpel,
    ::testing::Values(AmpelCase{"Low", 20, TrafficLight::Gruen}, AmpelCase{"BelowYellow", 89.99, TrafficLight::Gruen},
                      AmpelCase{"AtYellow", 90, TrafficLight::Gelb}, AmpelCase{"BelowRed", 98.99, TrafficLight::Gelb},
                      AmpelCase{"AtRed", 99, TrafficLight::Rot}, AmpelCase{"AboveRed", 140, TrafficLight::Rot},
                      AmpelCase{"MinusInfinity", -std::numeric_limits<double>::infinity(), TrafficLight::Gruen},
                      AmpelCase{"Infinity", std::numeric_limits<double>::infinity(), TrafficLight::Rot},
                      AmpelCase{"NotANumber", std::numeric_limits<double>::quiet_NaN(), TrafficLight::Rot}),
    [](const ::testing::TestParamInfo<AmpelCase>& info) { return std::string(info.param.name); });

TEST(DisplayAmpelOrder, RedWinsWhenThresholdsAreCrossed)
{
    // A setup with red below yellow: red still wins from its threshold on.
    EXPECT_EQ(trafficLightOf(85, 90, 80), TrafficLight::Rot);
    // 75 is below both thresholds, so the result is Gruen. In the line above, 85 is below yellow
    // 90 yet gives Rot, which shows that red is judged by its own threshold alone.
    EXPECT_EQ(trafficLightOf(75, 90, 80), TrafficLight::Gruen);
}

// ---- text fitting -------------------------------------------------------------------------------------------

QRectF measured(const QString& text, const QFont& font, const QPaintDevice* device)
{
    // The const_cast is there because the QFontMetricsF constructor takes a non-const device,
    // which makes the metrics follow that device's resolution. The large rectangle only gives the
    // layout room; no wrap flag is passed, so the result is the text's natural size.
    return QFontMetricsF(font, const_cast<QPaintDevice*>(device))
        .boundingRect(QRectF(0, 0, 10000, 10000), Qt::AlignLeft | Qt::AlignTop, text);
}

struct FitCase
{
    const char* name;
    const char* text;
    // The point size before fitting, which is also the upper bound the result may not exceed.
    qreal start;
    // Only the width and height of this box enter the checks below.
    QRectF target;
};

void PrintTo(const FitCase& c, std::ostream* os)
{
    *os << c.name;
}

class DisplayFitFontSize : public ::testing::TestWithParam<FitCase>
{
};

TEST_P(DisplayFitFontSize, NeverEnlargesAndFitsWhenShrunk)
{
    const FitCase& c = GetParam();
    // A small image is the paint device, so the metrics use that image's resolution.
    QImage device(10, 10, QImage::Format_ARGB32);
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(c.start);
    const QString text = QString::fromUtf8(c.text);
    const qreal size = FitFontSize(text, font, c.target, &device);
    EXPECT_GT(size, 0);
    EXPECT_LE(size, c.start);
    // Only a shrunk result is measured. When the start size already fits, the size equals the
    // start and no lower bound on the box applies.
    if (size < c.start)
    {
        // The limiting direction comes out at 92 % of the box, within the rounding of glyph metrics.
        font.setPointSizeF(size);
        const QRectF box = measured(text, font, &device);
        // The upper bounds allow 8 % over the 92 % target. For the 368 by 148 box the width may be
        // at most 368*0.92*1.08 ≈ 365.6 and the height at most ≈ 147.1.
        EXPECT_LE(box.width(), c.target.width() * 0.92 * 1.08);
        EXPECT_LE(box.height(), c.target.height() * 0.92 * 1.08);
        // At least one direction must reach 90 % of the 92 % target, about 82.8 % of the box, so
        // the result is not needlessly small. Which direction limits the size depends on the box's
        // shape, as the wide and tall digit cases show.
        EXPECT_TRUE(box.width() >= c.target.width() * 0.92 * 0.9 || box.height() >= c.target.height() * 0.92 * 0.9);
    }
}

// HugeBoxKeepsStartSize expects no growth past the start size, and TinyBox expects a positive size
// even for a 6 by 4 box.
INSTANTIATE_TEST_SUITE_P(
    Cases, DisplayFitFontSize,
    ::testing::Values(FitCase{"DigitsInWideBox", "199,9", 240, QRectF(0, 0, 368, 148)},
                      FitCase{"DigitsInTallBox", "199,9", 240, QRectF(0, 0, 120, 400)},
                      FitCase{"LegendLine", "Max(A, C) Leq 60 Sekunden", 24, QRectF(8, 164, 384, 32)},
                      FitCase{"HugeBoxKeepsStartSize", "-", 24, QRectF(0, 0, 5000, 5000)},
                      FitCase{"TinyBox", "100 %", 72, QRectF(0, 0, 6, 4)}),
    [](const ::testing::TestParamInfo<FitCase>& info) { return std::string(info.param.name); });

TEST(DisplayFitFontSizeRule, HugeBoxGivesExactlyTheCurrentSize)
{
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(24);
    // No device is passed here. With room to spare, the result must equal the starting 24 exactly,
    // not merely come close to it.
    EXPECT_EQ(FitFontSize(QStringLiteral("Lpeak"), font, QRectF(0, 0, 10000, 3000)), 24);
}

TEST(DisplayFitFontSizeRule, FittingTwiceDoesNotGrow)
{
    QImage device(10, 10, QImage::Format_ARGB32);
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(240);
    const QRectF box(0, 0, 300, 100);
    const qreal first = FitFontSize(QStringLiteral("199,9"), font, box, &device);
    font.setPointSizeF(first);
    const qreal second = FitFontSize(QStringLiteral("199,9"), font, box, &device);
    EXPECT_LE(second, first);
    // Fitting the already fitted size again may shrink it slightly, by less than 10 %, but never
    // grows it, so repeated layout passes cannot creep upward.
    EXPECT_NEAR(second, first, first * 0.1);
}

TEST(DisplayFitFontSizeRule, EmptyBoxGivesAUsableSmallSize)
{
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(24);
    // A default QRectF has zero width and height. The result must still be positive and at most
    // half a point, so a caller never gets a zero or negative font size.
    const qreal size = FitFontSize(QStringLiteral("199,9"), font, QRectF());
    EXPECT_GT(size, 0);
    EXPECT_LE(size, 0.5);
}

// ---- base -----------------------------------------------------------------------------------------------------

class RecordingHelper : public DisplayHelper
{
public:
    using DisplayHelper::Resize;
    using DisplayHelper::DisplayHelper;
    // Records the call and then lets the base remember the target, which is what EnsureLayout
    // compares against when it decides whether to call Resize again.
    void Resize(const QRectF& clipRect, const QPaintDevice* device) override
    {
        lastRect = clipRect;
        lastDevice = device;
        ++resizes;
        RememberLayout(clipRect, device);
    }
    // Paint only asks the base to ensure the layout, so any Resize it triggers shows up in the
    // counter.
    void Paint(QPainter& canvas, const QRectF& rect) override { EnsureLayout(canvas, rect); }

    QRectF lastRect;
    const QPaintDevice* lastDevice = nullptr;
    // Counts each Resize, whether it was called directly or through EnsureLayout.
    int resizes = 0;
};

TEST(DisplayHelperBase, ResizeUsesThePanelAndSkipsWithoutOne)
{
    RecordingHelper helper;
    // Without a panel, the Resize that takes no arguments does nothing, so the count stays 0.
    helper.Resize();
    EXPECT_EQ(helper.resizes, 0);

    QImage panel(320, 240, QImage::Format_ARGB32);
    helper.SetPanel(&panel);
    helper.Resize();
    EXPECT_EQ(helper.resizes, 1);
    // With a panel, Resize covers the whole panel from 0,0 and passes the panel itself as the
    // device.
    EXPECT_EQ(helper.lastRect, QRectF(0, 0, 320, 240));
    EXPECT_EQ(helper.lastDevice, &panel);
}

TEST(DisplayHelperBase, PaintLaysOutAgainOnlyForANewTarget)
{
    QImage panel(320, 240, QImage::Format_ARGB32);
    RecordingHelper helper(&panel);
    helper.Resize();
    {
        QPainter p(&panel);
        // Painting the rectangle that Resize already remembered, on the same device, does not lay
        // out again, not even on the second call.
        helper.Paint(p, QRectF(0, 0, 320, 240));
        helper.Paint(p, QRectF(0, 0, 320, 240));
    }
    EXPECT_EQ(helper.resizes, 1);
    {
        QPainter p(&panel);
        // A different rectangle causes exactly one more layout, with that rectangle.
        helper.Paint(p, QRectF(10, 10, 100, 50));
    }
    EXPECT_EQ(helper.resizes, 2);
    EXPECT_EQ(helper.lastRect, QRectF(10, 10, 100, 50));
    // A target of another resolution (a printed page) is laid out for that resolution.
    QImage page(320, 240, QImage::Format_ARGB32);
    // 11811 dots per metre is about 300 dots per inch. The pixel size and rectangle match the
    // previous paint, so only the resolution differs, and that alone causes a new layout.
    page.setDotsPerMeterX(11811);
    page.setDotsPerMeterY(11811);
    {
        QPainter p(&page);
        helper.Paint(p, QRectF(10, 10, 100, 50));
    }
    EXPECT_EQ(helper.resizes, 3);
}

} // namespace

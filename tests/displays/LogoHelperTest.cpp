/*
 * Tests the logo helper, which splits a panel into a logo area above and a clock area below, picks
 * a logo picture by language, area shape and dark variant, and paints the clock text. The Logo
 * fixture writes "LogoInvers" into an in-memory ini, gives the helper a fresh transparent panel
 * and loads the settings, so laden must run before the helper is queried. paint draws onto a copy,
 * which leaves the panel blank for the next call. The fixture's ManualClock fixes the time the
 * helper shows, and two lambdas let a test change the viewer's connection and its time.
 */
#include "DisplayTestSupport.h"

#include "core/StringIniFile.h"
#include "displays/LogoHelper.h"
#include "localisation/Sprache.h"
#include "platform/Clock.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>
#include <ostream>

using displaytest::CountColour;

// Q_INIT_RESOURCE declares its function where it is used, so it stays outside any namespace.
static void initLogoResources()
{
    Q_INIT_RESOURCE(logos);
}

namespace {

const QString kSec = QStringLiteral("Einstellung_1");
constexpr TAlphaColor kWhite = TAlphaColor(0xFFFFFFFFu);
constexpr TAlphaColor kSchwarz = TAlphaColor(0xFF000000u);

class Logo : public ::testing::Test
{
protected:
    void SetUp() override
    {
        initLogoResources();
        // The language is set to German in both SetUp and TearDown, so a test that switches to
        // English cannot leak into the next test.
        Sprache().SetSprache('D');
    }
    void TearDown() override { Sprache().SetSprache('D'); }

    void laden(bool dunkel, int w, int h)
    {
        ini.WriteBool(kSec, "LogoInvers", dunkel);
        image = QImage(w, h, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        helper.SetPanel(&image);
        helper.LoadIniValues(ini, kSec, "Dosis");
    }

    QImage paint()
    {
        QImage painted = image.copy();
        QPainter p(&painted);
        helper.Paint(p, QRectF(0, 0, painted.width(), painted.height()));
        return painted;
    }

    // The helper shows this clock as 14:05:09 until a test advances it.
    ManualClock clock{EncodeDateTime(2026, 12, 13, 14, 5, 9, 0)};
    ScopedClock scopedClock{clock};
    bool connected = false;
    QString viewerTime = QStringLiteral("-");
    TStringIniFile ini;
    // The lambdas read connected and viewerTime, which are declared above the helper and so are
    // initialised before it is built.
    TLogoHelper helper{nullptr, [this] { return connected; }, [this] { return viewerTime; }};
    QImage image;
};

TEST_F(Logo, ClockInTheLowestQuarterLogoAbove)
{
    laden(false, 400, 300);
    // The clock takes the lowest quarter of the 300 pixel height: 75 high, starting at 225.
    EXPECT_EQ(helper.RectUhrzeit(), QRectF(0, 225, 400, 75));
    EXPECT_EQ(helper.RectLogo(), QRectF(0, 0, 400, 225));
    EXPECT_TRUE(helper.FontUhrzeit().bold());
    EXPECT_EQ(helper.FontUhrzeit().family(), "Arial");
    // Fitted to the widest time: fitting again does not shrink it, and it is below the starting 120.
    const qreal sizeValue = helper.FontUhrzeit().pointSizeF();
    // 120 pixels converted to points with the image's logical DPI.
    EXPECT_LT(sizeValue, 120 * 72.0 / image.logicalDpiY());
    // Fitting the sample text into the clock rectangle again must give the same size, within 2 %.
    EXPECT_NEAR(FitFontSize(TLogoHelper::ClockSampleText, helper.FontUhrzeit(), helper.RectUhrzeit(), &image), sizeValue,
                0.02 * sizeValue);
}

struct ImageCase
{
    const char* name;
    qreal w, h;
    bool english, dunkel;
    const char* pfad;
};

std::ostream& operator<<(std::ostream& os, const ImageCase& c)
{
    return os << c.name;
}

class LogoImage : public ::testing::TestWithParam<ImageCase>
{
};

TEST_P(LogoImage, PictureByLanguageShapeAndVariant)
{
    const ImageCase& c = GetParam();
    EXPECT_EQ(TLogoHelper::imagePath(c.english, QRectF(0, 0, c.w, c.h), c.dunkel), c.pfad);
}

// Width over height decides the picture: 500 / 200 = 2.5 is still tall, and 501 / 200 = 2.505 is
// wide. A zero-height area counts as wide.
INSTANTIATE_TEST_SUITE_P(Cases, LogoImage,
                         ::testing::Values(ImageCase{"Ratio2_5Tall", 500, 200, false, false, ":/logos/de/imgHoch.png"},
                                           ImageCase{"Ratio2_505Wide", 501, 200, false, false, ":/logos/de/imgBreit.png"},
                                           ImageCase{"EnglishDarkTall", 300, 300, true, true, ":/logos/en/imgHochDunkel.png"},
                                           ImageCase{"EnglishDarkWide", 900, 100, true, true, ":/logos/en/imgBreitDunkel.png"},
                                           ImageCase{"FlatPanel", 10, 0, false, false, ":/logos/de/imgBreit.png"}),
                         [](const auto& info) { return std::string(info.param.name); });

struct FitCase
{
    const char* name;
    QRectF area;
    QSizeF imageSize;
    QRectF erwartet;
};

std::ostream& operator<<(std::ostream& os, const FitCase& c)
{
    return os << c.name;
}

class LogoFit : public ::testing::TestWithParam<FitCase>
{
};

TEST_P(LogoFit, FittedCentredAndShrunkByFivePercent)
{
    const QRectF r = TLogoHelper::fitImageRect(GetParam().area, GetParam().imageSize);
    const QRectF& e = GetParam().erwartet;
    EXPECT_NEAR(r.left(), e.left(), 1e-3);
    EXPECT_NEAR(r.top(), e.top(), 1e-3);
    EXPECT_NEAR(r.width(), e.width(), 1e-3);
    EXPECT_NEAR(r.height(), e.height(), 1e-3);
}

// OffsetArea: 600 × 450 in 300 × 300 scales by 0.5 to 300 × 225, with top 50 + 37.5 = 87.5. Taking
// 5 % off each side gives 270 × 202.5 at left 100 + 15 = 115 and top 87.5 + 11.25 = 98.75.
INSTANTIATE_TEST_SUITE_P(
    Golden, LogoFit,
    ::testing::Values(
        // 600 × 450 in 500 × 200: full height, 266.67 wide, centred; then 5 % off each side.
        FitCase{"TallPictureWideArea", QRectF(0, 0, 500, 200), QSizeF(600, 450), QRectF(130, 10, 240, 180)},
        // 1200 × 300 in 501 × 200: full width, 125.25 high, centred.
        FitCase{"WidePictureArea", QRectF(0, 0, 501, 200), QSizeF(1200, 300),
                QRectF(25.05, 43.6375, 450.9, 112.725)},
        FitCase{"OffsetArea", QRectF(100, 50, 300, 300), QSizeF(600, 450), QRectF(115, 98.75, 270, 202.5)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Logo, TallAndWideLogoAreaOfThePanel)
{
    // 500 / 200.25 ≈ 2.497.
    laden(false, 500, 267); // logo area 500 × 200.25: ratio below 2.5
    EXPECT_EQ(helper.imagePath(), ":/logos/de/imgHoch.png");
    // 600 / 150 = 4, so the area is wide.
    laden(false, 600, 200); // logo area 600 × 150
    EXPECT_EQ(helper.imagePath(), ":/logos/de/imgBreit.png");
}

TEST_F(Logo, ConnectedViewerShowsTheLabelEvenWhenOld)
{
    laden(false, 400, 300);
    // Until connected is set, the helper shows the clock's own time and ignores the viewer's time.
    EXPECT_EQ(helper.clockText(), "14:05:09");
    viewerTime = "02:17:44";
    EXPECT_EQ(helper.clockText(), "14:05:09");
    connected = true;
    EXPECT_EQ(helper.clockText(), "02:17:44");
    // While connected, the viewer's time stays on screen however far the clock moves on.
    clock.advanceMs(3600 * 1000);
    EXPECT_EQ(helper.clockText(), "02:17:44");
    connected = false;
    // Once disconnected, the local time is shown again, now one hour later.
    EXPECT_EQ(helper.clockText(), "15:05:09");
}

TEST_F(Logo, LanguageSwitchTakesTheEnglishPicturesAtTheNextPaint)
{
    laden(false, 400, 300);
    const QImage germanText = paint();
    Sprache().SetSprache('E');
    EXPECT_EQ(helper.imagePath(), ":/logos/en/imgHoch.png");
    const QImage english = paint();
    const QRect logo = helper.RectLogo().toAlignedRect();
    // The two paints must differ inside the logo area.
    EXPECT_NE(germanText.copy(logo), english.copy(logo));
    // Drawn at all: the picture is not transparent throughout.
    EXPECT_LT(CountColour(english, logo, 0), logo.width() * logo.height());
}

TEST_F(Logo, DarkVariantDarkPictureWhiteClock)
{
    laden(true, 400, 300);
    EXPECT_TRUE(helper.LogoDunkel());
    EXPECT_EQ(helper.ColorFont(), kWhite);
    EXPECT_EQ(helper.ColorBrush(), kSchwarz);
    EXPECT_EQ(helper.imagePath(), ":/logos/de/imgHochDunkel.png");
    QImage painted = paint();
    const QRect clockRect = helper.RectUhrzeit().toAlignedRect();
    // The digits are white, and no black pixel appears in the clock area.
    EXPECT_GT(CountColour(painted, clockRect, kWhite), 20);
    EXPECT_EQ(CountColour(painted, clockRect, kSchwarz), 0);

    // Loading the light variant on the same helper replaces the dark settings.
    laden(false, 400, 300);
    EXPECT_EQ(helper.ColorFont(), kSchwarz);
    EXPECT_EQ(helper.imagePath(), ":/logos/de/imgHoch.png");
    painted = paint();
    EXPECT_GT(CountColour(painted, clockRect, kSchwarz), 20);
    EXPECT_EQ(CountColour(painted, clockRect, kWhite), 0);
}

} // namespace

namespace {

TEST_F(Logo, ClockRepaintsOnceASecond)
{
    laden(false, 400, 300);
    // Nothing has been painted yet, so the clock needs a paint.
    EXPECT_TRUE(helper.clockNeedsRepaint());
    paint();
    EXPECT_FALSE(helper.clockNeedsRepaint());
    // Nine tenths of a second later it still shows the same time; at the next second it changes.
    for (int i = 0; i < 9; ++i) {
        clock.advanceMs(100);
        EXPECT_FALSE(helper.clockNeedsRepaint()) << i;
    }
    clock.advanceMs(100);
    EXPECT_TRUE(helper.clockNeedsRepaint());
    paint();
    EXPECT_FALSE(helper.clockNeedsRepaint());
    // A new setup (size, variant) paints it again.
    laden(true, 400, 300);
    EXPECT_TRUE(helper.clockNeedsRepaint());
}

} // namespace

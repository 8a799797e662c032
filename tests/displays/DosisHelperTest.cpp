/*
 * Tests the dose panel, TDosisHelper, by driving it the way the main window does and reading back
 * numbers and pixels. Each test writes setup keys into an in-memory settings file, loads them into
 * both a DoseValues set and the helper, writes session values into the "DOS" document, and runs
 * calc(), which feeds the value set into the helper. paint() then renders into a white ARGB image,
 * and the checks count exact colours or sample single pixels. The momentary document "mom" drives
 * the recording indicator. "info", filled before every test with filters A and C, supplies channel
 * names.
 */
#include "DisplayTestSupport.h"

#include "core/StringIniFile.h"
#include "displays/DosisHelper.h"
#include "platform/FormatSettings.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>

using displaytest::CountColour;

namespace {

// Section that setup() and the tests write into and that LoadIniValues reads back with the "Dosis"
// key prefix.
const QString kSec = QStringLiteral("Einstellung_1");
// Colours as signed ARGB values, the same type the helper paints with; compare them with image
// pixels through rgb().
constexpr TAlphaColor kGruen = -16744448;
constexpr TAlphaColor kGelb = -256;
constexpr TAlphaColor kRot = -65536;
constexpr TAlphaColor kSchwarz = -16777216;
constexpr TAlphaColor kBlau = -16776961; // FF0000FF: a text colour nothing else uses

// Fixture that owns the three documents the helper reads, plus a separate value set. Tests change
// "dos" or "mom" and then repaint, so a value only reaches the helper through calc() or the next
// paint.
class Dosis : public ::testing::Test
{
protected:
    // Runs before every test, so the channel filters exist before any helper reads "info".
    void SetUp() override { displaytest::FillInfo(info); }

    // Both the value set and the helper load the same section, so the panel's reference and the
    // session's dose use one setup. A dose2 of 99 is written when a test gives only the first
    // limit.
    void setup(double dose1, double dose2 = 99)
    {
        ini.WriteFloat(kSec, "Dosis1", dose1);
        ini.WriteFloat(kSec, "Dosis2", dose2);
        valueSet.LoadIniValues(ini, kSec, "Dosis");
        helper.LoadIniValues(ini, kSec, "Dosis");
    }
    // What the main window does each refresh: the session's dose values from "DOS", shown by the panel.
    void calc()
    {
        // The value set must compute first because the helper copies from it; swapping the two
        // lines would show the previous refresh's dose.
        valueSet.Calc(dos);
        helper.Calc(valueSet);
    }

    // The white fill makes every unpainted pixel white, so colour counts only see what Paint drew.
    QImage paint(TDosisHelper& h, int w = 600, int hgt = 200)
    {
        QImage image(w, hgt, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter p(&image);
        h.Paint(p, QRectF(0, 0, w, hgt));
        return image;
    }

    // The colour in the bar's ground band (above the black dose bar) at percentage p.
    QRgb ground(const QImage& image, const TDosisHelper& h, qreal p)
    {
        // Samples 10 % of the bar's height below its top, at the x that XVonProzent gives for
        // percentage p.
        const QRectF& r = h.RectDosis(0);
        return image.pixel(int(h.XVonProzent(p)), int(r.top() + 0.1 * r.height()));
    }

    TStringIniFile mom, dos, info;
    TStringIniFile ini; // stands in for the settings file
    DoseValues valueSet;   // the session's
    // Constructed in measuring mode with the momentary document, so "Messung" in mom controls the
    // indicator.
    TDosisHelper helper{nullptr, dmMessung, &mom, dos, info};
};

// Reinterprets the signed colour as unsigned bits so it compares equal with QImage::pixel results.
QRgb rgb(TAlphaColor c)
{
    return static_cast<QRgb>(static_cast<quint32>(c));
}

// Setup reference 95 with the session's block dose of 40 on channel A yields about 100.5. The
// panel must show exactly the value set's figure, and channel C's 10 must not reach a second bar.
TEST_F(Dosis, ShowsChannelAOfTheSessionsDoseValues)
{
    setup(95, 96);
    dos.WriteFloat("Allgemein", "Zeitdosis", 12.5);
    dos.WriteFloat("Kanal 0", "Dosis30Block99", 40);
    dos.WriteFloat("Kanal 1", "Dosis30Block99", 10);
    calc();
    EXPECT_FLOAT_EQ(helper.GetDosisValue(0), valueSet.GetDosisValue(0));
    EXPECT_NEAR(helper.GetDosisValue(0), 100.5, 0.05);
    EXPECT_FLOAT_EQ(helper.GetDosis100(0), 95.0f);
    EXPECT_FLOAT_EQ(helper.Zeitdosis(), 12.5f);
    EXPECT_EQ(helper.labelChannel(), 0);
    EXPECT_EQ(helper.GetDosisValue(1), 0.0f); // one bar only
}

// The panel shows 99 dB until it is given values.
TEST_F(Dosis, Reference99BeforeTheFirstValues)
{
    // Loading the setup alone does not change the reference; only a Calc copies the 95 in.
    setup(95);
    EXPECT_FLOAT_EQ(helper.GetDosis100(0), 99.0f);
}

TEST_F(Dosis, LayoutOfAWidePanel)
{
    // In a 600 × 200 panel the bar spans x 12..588, which is 576 wide. The scale runs from PosLeft
    // 60 to PosRight 516, so 100 % lies at 60 + 100 × 456 / 150 = 364, with the right end at 150
    // %. The scale rectangle is inset by a twentieth of the bar's 75 px height above and below.
    helper.Resize(QRectF(0, 0, 600, 200), nullptr);
    EXPECT_EQ(helper.RectDosis(0), QRectF(QPointF(12, 43.75), QPointF(588, 118.75)));
    EXPECT_FLOAT_EQ(helper.PosLeft(), 60.0f);
    EXPECT_FLOAT_EQ(helper.PosRight(), 516.0f);
    EXPECT_DOUBLE_EQ(helper.XVonProzent(100), 364.0);
    EXPECT_DOUBLE_EQ(helper.RectSkala().top(), 118.75 + 75.0 / 20);
    EXPECT_DOUBLE_EQ(helper.RectSkala().bottom(), 156.25 - 75.0 / 20);
}

TEST_F(Dosis, NarrowPanelHasNoMargins)
{
    // At 100 px wide only 2 px remain on each side for the scale, with no room for label margins.
    helper.Resize(QRectF(0, 0, 100, 200), nullptr);
    EXPECT_FLOAT_EQ(helper.PosLeft(), 2.0f);
    EXPECT_FLOAT_EQ(helper.PosRight(), 98.0f);
}

TEST_F(Dosis, TicksEveryTwentyOrEveryFiftyBelow300Pixels)
{
    // The argument is the bar width in pixels. Below 300 the ticks step by 50, and from 300 up
    // they step by 20; both stop at the last step not beyond 150.
    EXPECT_EQ(TDosisHelper::Ticks(576), (QList<int>{0, 20, 40, 60, 80, 100, 120, 140}));
    EXPECT_EQ(TDosisHelper::Ticks(299), (QList<int>{0, 50, 100, 150}));
    EXPECT_EQ(TDosisHelper::Ticks(300), (QList<int>{0, 20, 40, 60, 80, 100, 120, 140}));
}

// name becomes the generated test name. timeDose is the block time written as "Zeitdosis", at is
// the percentage sampled, and colour is the expected ground.
struct GroundCase
{
    const char* name;
    float timeDose;
    qreal at;
    TAlphaColor colour;
};
std::ostream& operator<<(std::ostream& os, const GroundCase& c)
{
    return os << c.name;
}
class DosisGround : public Dosis, public ::testing::WithParamInterface<GroundCase>
{
};
TEST_P(DosisGround, GreenForTimePassedYellowToHundredRedBeyond)
{
    // No dose is written, so the black bar stays at 0 and the sampled ground is never covered.
    setup(99);
    dos.WriteFloat("Allgemein", "Zeitdosis", GetParam().timeDose);
    calc();
    const QImage image = paint(helper);
    EXPECT_EQ(ground(image, helper, GetParam().at), rgb(GetParam().colour));
}
// With no block time elapsed everything up to 100 % is yellow. With half elapsed, 25 % falls in
// the green elapsed part while 75 % is still yellow. Beyond 100 % is red in both cases.
INSTANTIATE_TEST_SUITE_P(Dosis, DosisGround,
                         ::testing::Values(GroundCase{"BlockStartQuarter", 0, 25, kGelb},
                                           GroundCase{"BlockStartThreeQuarters", 0, 75, kGelb},
                                           GroundCase{"BlockStartBeyond", 0, 125, kRot},
                                           GroundCase{"HalfQuarter", 50, 25, kGruen},
                                           GroundCase{"HalfThreeQuarters", 50, 75, kGelb},
                                           GroundCase{"HalfBeyond", 50, 125, kRot}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Dosis, DoseBarIsBlackUpToTheDose)
{
    // No block time is written, so the ground right of the dose is yellow rather than green.
    setup(99);
    dos.WriteFloat("Kanal 0", "Dosis30Block99", 60);
    calc();
    const QImage image = paint(helper);
    const qreal y = helper.RectDosis(0).center().y();
    EXPECT_EQ(image.pixel(int(helper.XVonProzent(55)), int(y)), rgb(kSchwarz));
    EXPECT_EQ(image.pixel(int(helper.XVonProzent(65)), int(y)), rgb(kGelb));
}

TEST_F(Dosis, DoseTextMovesLeftAndTurnsRedBeyond160)
{
    // A font colour used nowhere else lets CountColour find exactly the dose text's pixels.
    ini.WriteInteger(kSec, "Schrift", kBlau);
    setup(99);
    helper.Resize(QRectF(0, 0, 600, 200), nullptr);
    // The switch is strictly above 160: 160.0 keeps the normal text and 160.1 turns red.
    EXPECT_FALSE(TDosisHelper::doseTextRed(160.0f));
    EXPECT_TRUE(TDosisHelper::doseTextRed(160.1f));
    // Normal text starts 3 px right of the scale's end at 516. Red text moves left by an eighth of
    // the 576 px bar, giving 516 - 72 = 444.
    EXPECT_DOUBLE_EQ(helper.doseTextRect(160.0f).left(), 516.0 + 3);
    EXPECT_DOUBLE_EQ(helper.doseTextRect(160.1f).left(), 516.0 - 576.0 / 8);

    // This rectangle is the region right of 150 % where the normal text sits.
    const QRect rechts(519, 44, 69, 74); // right of the scale
    dos.WriteFloat("Kanal 0", "Dosis30Block99", 160);
    calc();
    QImage image = paint(helper);
    EXPECT_GT(CountColour(image, rechts, kBlau), 20);

    dos.WriteFloat("Kanal 0", "Dosis30Block99", 160.1);
    calc();
    image = paint(helper);
    EXPECT_EQ(CountColour(image, rechts, kBlau), 0);
    // Red text over the red ground is only visible where the ground is not: right of 150 %.
    EXPECT_GT(CountColour(image, QRect(517, 44, 71, 74), kRot), 20);
}

TEST_F(Dosis, IndicatorNoneCirclePause)
{
    // Blue font so that the indicator's pixels, drawn in the font colour, can be counted inside
    // its square.
    ini.WriteInteger(kSec, "Schrift", kBlau);
    setup(99);
    const QImage leer = paint(helper);
    const QRect square = helper.IndikatorRect().toAlignedRect();
    // The indicator is read after a paint, and it stays empty while nothing has ever been
    // measured.
    EXPECT_EQ(helper.Indikator(), TDosisHelper::Indicator::Keiner);
    EXPECT_EQ(CountColour(leer, square, kBlau), 0);

    mom.WriteBoolJN("Allgemein", "Messung", true);
    QImage image = paint(helper);
    EXPECT_EQ(helper.Indikator(), TDosisHelper::Indicator::Aufnahme);
    const QPoint mitte = square.center();
    EXPECT_EQ(image.pixel(mitte), rgb(kBlau));
    EXPECT_NE(image.pixel(square.topLeft()), rgb(kBlau)); // a circle leaves the corners free

    mom.WriteBoolJN("Allgemein", "Messung", false);
    // Not measuring but started once selects the pause sign, two bars whose gap lies at the
    // square's centre.
    helper.SetJemalsGestartet(true);
    image = paint(helper);
    EXPECT_EQ(helper.Indikator(), TDosisHelper::Indicator::Pause);
    EXPECT_NE(image.pixel(mitte), rgb(kBlau)); // the gap between the bars
    EXPECT_EQ(image.pixel(square.left() + 1, mitte.y()), rgb(kBlau));
    EXPECT_EQ(image.pixel(square.right() - 1, mitte.y()), rgb(kBlau));
}

TEST_F(Dosis, RecordingShowsRecBesideTheDot)
{
    // The word and the dot both use the font colour, so blue pixels inside each rectangle show
    // what was drawn.
    ini.WriteInteger(kSec, "Schrift", kBlau);
    setup(99);
    // The word's rectangle is laid out on resize, whatever the recording state.
    helper.Resize(QRectF(0, 0, 600, 200), nullptr);
    const QRect dot = helper.IndikatorRect().toAlignedRect();
    const QRect rec = helper.RecTextRect().toAlignedRect();
    ASSERT_FALSE(rec.isEmpty());
    EXPECT_GT(rec.left(), dot.right());                  // beside the dot,
    EXPECT_LE(rec.right(), int(helper.XVonProzent(0)));  // left of the scale's 0 %
    EXPECT_EQ(rec.top(), dot.top());

    mom.WriteBoolJN("Allgemein", "Messung", true);
    QImage image = paint(helper);
    EXPECT_EQ(image.pixel(dot.center()), rgb(kBlau));
    EXPECT_GT(CountColour(image, rec, kBlau), 10); // the word is drawn
    mom.WriteBoolJN("Allgemein", "Messung", false);
    helper.SetJemalsGestartet(true);
    image = paint(helper);
    EXPECT_EQ(CountColour(image, rec, kBlau), 0); // paused: no word

    // Too narrow for the word: the dot alone, centred as before.
    helper.Resize(QRectF(0, 0, 60, 200), nullptr);
    EXPECT_TRUE(helper.RecTextRect().isEmpty());
}

TEST_F(Dosis, LimiterModeHasNoIndicatorAndATallerLabel)
{
    ini.WriteInteger(kSec, "Schrift", kBlau);
    setup(99);
    // Limiter mode gets no momentary document, so it has no measuring state to show.
    TDosisHelper limiter(nullptr, dmLimiter, nullptr, dos, info);
    limiter.LoadIniValues(ini, kSec, "Dosis");
    helper.Resize(QRectF(0, 0, 600, 200), nullptr);
    limiter.Resize(QRectF(0, 0, 600, 200), nullptr);
    // The limiter's label is 7 px taller, and the measuring label ends 4 px before the scale's
    // left end at 60.
    EXPECT_DOUBLE_EQ(limiter.LabelRect().height(), helper.LabelRect().height() + 7);
    EXPECT_DOUBLE_EQ(helper.LabelRect().right(), 60.0 - 4);

    mom.WriteBoolJN("Allgemein", "Messung", true);
    // Even measuring and started, limiter mode must not choose an indicator or paint into its
    // square.
    limiter.SetJemalsGestartet(true);
    const QImage image = paint(limiter);
    EXPECT_EQ(limiter.Indikator(), TDosisHelper::Indicator::Keiner);
    EXPECT_EQ(CountColour(image, limiter.IndikatorRect().toAlignedRect(), kBlau), 0);
}

TEST_F(Dosis, LimiterModeShowsTheGivenDoseChannelAndReference)
{
    TDosisHelper limiter(nullptr, dmLimiter, nullptr, dos, info);
    limiter.LoadIniValues(ini, kSec, "Dosis");
    dos.WriteFloat("Allgemein", "Zeitdosis", 33.3);
    // The limiter bypasses the value set: dose 80, reference 70 and label channel 1 come straight
    // from the call, while the block time is still read from "dos".
    limiter.CalcLimiter(80, 70, 1);
    EXPECT_FLOAT_EQ(limiter.GetDosisValue(0), 80.0f);
    EXPECT_FLOAT_EQ(limiter.GetDosis100(0), 70.0f);
    EXPECT_FLOAT_EQ(limiter.Zeitdosis(), 33.3f);
    EXPECT_EQ(limiter.labelChannel(), 1);
    // Channel 1's name comes from the "C" filter written into "info" in SetUp.
    EXPECT_EQ(limiter.Kanalname(limiter.labelChannel()), "C");
    const QImage image = paint(limiter);
    EXPECT_GT(CountColour(image, limiter.RectDosis(0).toAlignedRect(), kSchwarz), 100);
}

TEST_F(Dosis, PaintWithoutSetupDoesNotFail)
{
    // No setup, no Resize and a 50 × 10 image: Paint must cope with the default state.
    const QImage image = paint(helper, 50, 10);
    EXPECT_EQ(image.width(), 50);
    // A NaN dose reaches the painter unfiltered; the test only requires the paint to finish.
    helper.CalcLimiter(std::nanf(""), 99);
    paint(helper);
}

} // namespace

namespace {

// ---- repainting only what changed, contrast on dark grounds --------------------------------------------

TEST_F(Dosis, RepaintsWhenATextOrABarEndChanges)
{
    // Start from a painted state so that needsRepaint reflects changes made after the last paint.
    setup(99);
    dos.WriteFloat("Allgemein", "Zeitdosis", 12.5);
    dos.WriteFloat("Kanal 0", "Dosis30Block99", 40);
    calc();
    paint(helper);
    ASSERT_FALSE(helper.needsRepaint());

    struct Step
    {
        const char* what;
        double zeitdosis, dosis;
        bool repaint;
    };
    // Each step writes values, runs calc, checks the flag, then paints and checks that the paint
    // cleared it again. A repaint is expected only when visible text or the bar's end pixel would
    // change.
    const Step steps[] = {
        {"the same values", 12.5, 40, false},
        // 40.01 % still shows "40.0%" and the bar's end stays in its pixel (600 px: about 3 px per %).
        {"a hundredth of a percent", 12.5, 40.01, false},
        {"the dose text", 12.5, 40.2, true},
        {"the block time", 12.6, 40.2, true},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        dos.WriteFloat("Allgemein", "Zeitdosis", s.zeitdosis);
        dos.WriteFloat("Kanal 0", "Dosis30Block99", s.dosis);
        calc();
        EXPECT_EQ(helper.needsRepaint(), s.repaint);
        paint(helper);
        EXPECT_FALSE(helper.needsRepaint());
    }
    // The recording indicator.
    mom.WriteBoolJN("Allgemein", "Messung", true);
    // The change in mom is seen without calc(), since the helper reads the momentary document
    // itself.
    EXPECT_TRUE(helper.needsRepaint());
    paint(helper);
    // A new setup.
    setup(95);
    EXPECT_TRUE(helper.needsRepaint());
    paint(helper);
    // Scale and label were drawn once per setup and size, then copied.
    EXPECT_EQ(helper.staticDrawCount(), 2);
}

TEST_F(Dosis, ElapsedGreenAndScaleKeepTheirContrastOnDarkGrounds)
{
    // Relative luminance of an sRGB colour, as in the WCAG contrast formula: linearise each
    // channel, then weight by 0.2126, 0.7152 and 0.0722.
    const auto lum = [](const QColor& c) {
        const auto lin = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * lin(c.redF()) + 0.7152 * lin(c.greenF()) + 0.0722 * lin(c.blueF());
    };
    const auto contrast = [&](TAlphaColor a, TAlphaColor b) {
        const double la = lum(ToQColor(a)), lb = lum(ToQColor(b));
        // Contrast ratio (lighter + 0.05) / (darker + 0.05). It ranges from 1 for equal colours to
        // 21 for black on white.
        return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
    };
    struct Ground
    {
        TAlphaColor colour;
        bool dark;
    };
    // "Standard", "Nacht", "Stylish".
    for (const Ground g : {Ground{-394759, false}, Ground{-14013910, true}, Ground{-16777216, true}}) {
        SCOPED_TRACE(g.colour);
        // The ground is written before setup() so LoadIniValues picks it up when deriving the
        // adapted colours.
        ini.WriteInteger(kSec, "Hintergrund", g.colour);
        setup(99);
        EXPECT_EQ(helper.elapsedColour() != kGruen, g.dark) << "a light ground keeps the fixed green";
        // A dark ground requires 4.5:1 for the elapsed colour, a light one 3:1.
        EXPECT_GE(contrast(helper.elapsedColour(), g.colour), g.dark ? 4.5 : 3.0);
        EXPECT_GE(contrast(helper.scaleColour(), g.colour), 3.0);
        // The black dose bar stays visible on the elapsed time's green.
        EXPECT_GE(contrast(helper.elapsedColour(), kSchwarz), g.dark ? 4.5 : 3.0);
        // Half the block elapsed puts 25 % inside the elapsed part, so the painted pixel proves
        // Paint uses the reported colour.
        dos.WriteFloat("Allgemein", "Zeitdosis", 50);
        calc();
        const QImage image = paint(helper);
        EXPECT_EQ(ground(image, helper, 25), rgb(helper.elapsedColour()));
    }
}

} // namespace

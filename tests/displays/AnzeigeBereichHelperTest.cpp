/*
 * Tests a display value area (TAnzeigeBereichHelper) that resolves a setup's value name through
 * the info catalogue to a document and key, reads one or both channel levels, formats the result
 * and picks ground and digit colours from its thresholds. The fixture writes setup keys into a
 * temporary settings file, loads them through LoadIniValues, writes levels into the mom or dos
 * document, then calls computeValue or paints onto a magenta image whose pixels show what was
 * drawn. LoadIniValues must come before any value is computed, and each later call replaces the
 * whole setup. Parameterised suites cover thresholds, channel texts, limiter and C-A values and
 * repaint regions, while scoped guards switch language and number format and restore them
 * afterwards.
 */
#include "DisplayTestSupport.h"

#include "core/StringIniFile.h"
#include "displays/AnzeigeBereichHelper.h"
#include "localisation/Sprache.h"
#include "platform/FormatSettings.h"
#include "platform/SettingsFile.h"

#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>
#include <ostream>

using displaytest::CountColour;

namespace {

// A pixel that is still this colour after a paint shows that the area drew nothing there, which
// the inverted-mode tests rely on.
constexpr TAlphaColor kMagenta = -65281; // FFFF00FF: a ground no display ever paints
// All setup keys in the fixture go under this section, so a load from any other section sees none
// of them and falls back to defaults.
const QString kSec = QStringLiteral("Einstellung_1");

// Switches the process-wide language for one test and back.
class ScopedLanguage
{
public:
    // The current language is saved before the switch, so the destructor can restore it even when
    // an ASSERT leaves the test early.
    explicit ScopedLanguage(QChar language) : m_saved(Sprache().FSprache())
    {
        Sprache().SetSprache(language);
    }
    ~ScopedLanguage() { Sprache().SetSprache(m_saved); }

private:
    // The language that was in effect before this guard was constructed.
    QChar m_saved;
};

// Members are initialised in declaration order: dir must exist before settings takes a path inside
// it, and panel, mom and dos must exist before area is bound to them.
class AnzeigeBereich : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The settings file lives inside this directory, so without it no setup key could be
        // written.
        ASSERT_TRUE(dir.isValid());
        // Every setup() call looks its value name up in info, so the catalogue is filled before
        // any test body runs.
        displaytest::FillInfo(info);
    }

    // The key names are the prefix plus a suffix, for example "AbOben" + "Wert" gives
    // "AbObenWert". Invers is written every time, so a later call with the default false also
    // turns inverted mode off. Calling setup again overwrites the keys and reloads, which is how
    // tests switch setups part-way through.
    void setup(const QString& currentValue, const QString& channelIndex, bool invers = false)
    {
        settings.WriteString(kSec, "AbObenWert", currentValue);
        settings.WriteString(kSec, "AbObenKanal", channelIndex);
        settings.WriteBool(kSec, "AbObenInvers", invers);
        area.LoadIniValues(settings, info, kSec, "AbOben");
    }

    // The channel texts are 1-based and the sections 0-based: "Kanal 1" reads section "Kanal 0"
    // and "Kanal 2" reads "Kanal 1", so channel0 is what a Kanal 1 setup shows.
    void levels(TStringIniFile& doc, const QString& key, double channel0, double channel1)
    {
        doc.WriteFloat("Kanal 0", key, channel0);
        doc.WriteFloat("Kanal 1", key, channel1);
    }

    // The image is filled with magenta before the area paints over the whole rectangle, and the
    // painter is ended before the image is returned so the result is complete.
    QImage paint(int w = 400, int h = 200)
    {
        QImage img(w, h, QImage::Format_ARGB32);
        img.fill(ToQColor(kMagenta));
        QPainter p(&img);
        area.Paint(p, QRectF(img.rect()));
        p.end();
        return img;
    }

    // The English format gives the decimal point that every expected text such as "60.0" uses;
    // GermanNumberFormat overrides it with a comma.
    ScopedFormatSettings formats{RegionalFormat::english()};
    QTemporaryDir dir;
    SettingsFile settings{dir.filePath("Pegrix 2023.ini")};
    // mom and dos are the two value documents; the catalogue entry's Ini (MOM or DOSIS) chooses
    // which one a value is read from.
    TStringIniFile mom;
    TStringIniFile dos;
    TStringIniFile info;
    // The panel's 400x200 size sets the layout: the digits' box of (16,8)-(384,156) follows from
    // it.
    QImage panel{400, 200, QImage::Format_ARGB32};
    TAnzeigeBereichHelper area{&panel, mom, dos};
};

// ---- thresholds and blank-out ------------------------------------------------------------------------

struct LevelCase
{
    // Used both as the test-name suffix and by PrintTo.
    const char* name;
    // Written to channel 0, which the Kanal 1 setup reads.
    double level;
    const char* text;
    TAlphaColor ground;
};

// Makes GoogleTest print the case name in failure messages instead of the raw bytes of the struct.
void PrintTo(const LevelCase& c, std::ostream* os)
{
    *os << c.name;
}

class AnzeigeBereichLevels : public AnzeigeBereich, public ::testing::WithParamInterface<LevelCase>
{
};

// The default thresholds are Min 60, Gelb 90 and Rot 99. A level below Min shows "-" but keeps the
// green ground, and a level equal to a threshold already takes that threshold's colour.
TEST_P(AnzeigeBereichLevels, TextAndGroundFollowTheThresholds)
{
    const LevelCase& c = GetParam();
    // Kanal 1 reads channel 0, so the 0 written to the other channel plays no part.
    setup("Leq 30 Sekunden", "Kanal 1");
    levels(mom, "Leq30", c.level, 0);
    const QImage img = paint();
    // ValueText is read after paint() alone, with no computeValue call, so painting brings the
    // value up to date.
    EXPECT_EQ(area.ValueText(), QString::fromUtf8(c.text));
    EXPECT_EQ(area.ColorBrush(), c.ground);
    // In normal mode the digits keep the font colour at every level; only the ground changes.
    EXPECT_EQ(area.ColorFont(), DisplayColors::Schrift);
    // The ground fills the panel and the digits are drawn in the font colour.
    EXPECT_EQ(img.pixel(2, 2), ToQColor(c.ground).rgba());
    // The opposite corner shows that the ground covers the whole panel, not only the digits' box.
    EXPECT_EQ(img.pixel(398, 198), ToQColor(c.ground).rgba());
    // More than 50 font-coloured pixels in the digits' box means text was drawn; the loose count
    // allows for anti-aliasing.
    EXPECT_GT(CountColour(img, area.RectZahl().toRect(), DisplayColors::Schrift), 50);
}

// Each threshold is tested exactly on it and just below it, and 123.46 checks rounding to one
// decimal ("123.5").
INSTANTIATE_TEST_SUITE_P(Cases, AnzeigeBereichLevels,
                         ::testing::Values(LevelCase{"BelowBlankOut", 59.9, "-", DisplayColors::Gruen},
                                           LevelCase{"AtBlankOut", 60.0, "60.0", DisplayColors::Gruen},
                                           LevelCase{"JustBelowYellow", 89.9, "89.9", DisplayColors::Gruen},
                                           LevelCase{"AtYellow", 90.0, "90.0", DisplayColors::Gelb},
                                           LevelCase{"JustBelowRed", 98.9, "98.9", DisplayColors::Gelb},
                                           LevelCase{"AtRed", 99.0, "99.0", DisplayColors::Rot},
                                           LevelCase{"FarAboveRed", 123.46, "123.5", DisplayColors::Rot}),
                         [](const ::testing::TestParamInfo<LevelCase>& info) {
                             // Produces readable names such as
                             // Cases/AnzeigeBereichLevels.TextAndGroundFollowTheThresholds/AtRed.
                             return std::string(info.param.name);
                         });

// Thresholds are read under the area's prefix (AbObenMin), while the colours Gruen, Gelb, Rot and
// Schrift are read from the section without a prefix.
TEST_F(AnzeigeBereich, ThresholdsAndColoursComeFromTheSetup)
{
    settings.WriteFloat(kSec, "AbObenMin", 40);
    settings.WriteFloat(kSec, "AbObenGelb", 70);
    settings.WriteFloat(kSec, "AbObenRot", 80);
    settings.WriteInteger(kSec, "Gruen", -8355712); // grey
    settings.WriteInteger(kSec, "Gelb", -16776961); // blue
    settings.WriteInteger(kSec, "Rot", -16711681);  // aqua
    settings.WriteInteger(kSec, "Schrift", -1);     // white
    // The other value area's thresholds must not leak into this one.
    settings.WriteFloat(kSec, "AbUntenRot", 50);
    setup("Leq 30 Sekunden", "Kanal 1");
    EXPECT_FLOAT_EQ(area.Min(), 40);
    EXPECT_FLOAT_EQ(area.Gelb(), 70);
    EXPECT_FLOAT_EQ(area.Rot(), 80);

    // 45 is at least Min 40, so it is shown, and below Gelb 70, so it gets the grey ground; the
    // digits are counted in the white font colour.
    levels(mom, "Leq30", 45, 0);
    QImage img = paint();
    EXPECT_EQ(area.ValueText(), QStringLiteral("45.0"));
    EXPECT_EQ(img.pixel(2, 2), ToQColor(-8355712).rgba());
    EXPECT_GT(CountColour(img, area.RectZahl().toRect(), -1), 50);

    levels(mom, "Leq30", 75, 0);
    img = paint();
    EXPECT_EQ(img.pixel(2, 2), ToQColor(-16776961).rgba());

    // 80 equals Rot, so reaching the threshold is enough to switch to the aqua ground.
    levels(mom, "Leq30", 80, 0);
    img = paint();
    EXPECT_EQ(img.pixel(2, 2), ToQColor(-16711681).rgba());
}

// ---- channels -----------------------------------------------------------------------------------------

TEST_F(AnzeigeBereich, MaxChannelShowsTheLargerOfBoth)
{
    // The Max text gives channel index 2. Its legend prefix is built from the two channels' filter
    // letters, here A and C.
    setup("Leq 60 Sekunden", "Max (Kanal 1, Kanal 2)");
    EXPECT_EQ(area.Kanal(), 2);
    EXPECT_TRUE(area.Legende().startsWith(QStringLiteral("Max(A, C) ")));
    EXPECT_EQ(area.Legende(), QStringLiteral("Max(A, C) Leq 60 Sekunden"));

    // computeValue works without a paint: the larger of 80.0 and 85.5 is shown.
    levels(mom, "Leq60", 80.0, 85.5);
    area.computeValue();
    EXPECT_EQ(area.ValueText(), QStringLiteral("85.5"));
    EXPECT_FLOAT_EQ(area.Value(), 85.5f);

    // The larger value is now on channel 0; 91 is at least Gelb 90 and below Rot 99, so the ground
    // turns yellow.
    levels(mom, "Leq60", 91.0, 85.5);
    area.computeValue();
    EXPECT_EQ(area.ValueText(), QStringLiteral("91.0"));
    EXPECT_EQ(area.ColorBrush(), DisplayColors::Gelb);
}

struct ChannelCase
{
    const char* name;
    const char* text;
    int channelIndex;
    const char* legend;
    const char* shown; // with 70 dB on channel 1 and 80 dB on channel 2
};

void PrintTo(const ChannelCase& c, std::ostream* os)
{
    *os << c.name;
}

class AnzeigeBereichChannels : public AnzeigeBereich, public ::testing::WithParamInterface<ChannelCase>
{
};

// Every case writes 70 to channel 0 and 80 to channel 1: index 0 shows 70.0, index 1 and index 2
// (the maximum) show 80.0, and index -1 shows "-".
TEST_P(AnzeigeBereichChannels, ChannelTextPicksChannelAndLegend)
{
    const ChannelCase& c = GetParam();
    setup("Leq 10 Sekunden", QString::fromUtf8(c.text));
    levels(mom, "Leq10", 70, 80);
    area.computeValue();
    EXPECT_EQ(area.Kanal(), c.channelIndex);
    EXPECT_EQ(area.Legende(), QString::fromUtf8(c.legend));
    EXPECT_EQ(area.ValueText(), QString::fromUtf8(c.shown));
}

// German and English channel texts are both accepted, but matching is case-sensitive ("kanal 1"
// fails). An unknown or empty text gives -1 and a legend with no channel prefix.
INSTANTIATE_TEST_SUITE_P(
    Cases, AnzeigeBereichChannels,
    ::testing::Values(ChannelCase{"Kanal1", "Kanal 1", 0, "(A) Leq 10 Sekunden", "70.0"},
                      ChannelCase{"Kanal2", "Kanal 2", 1, "(C) Leq 10 Sekunden", "80.0"},
                      ChannelCase{"Channel1", "Channel 1", 0, "(A) Leq 10 Sekunden", "70.0"},
                      ChannelCase{"Channel2", "Channel 2", 1, "(C) Leq 10 Sekunden", "80.0"},
                      ChannelCase{"MaxEnglish", "Max (Channel 1, Channel 2)", 2, "Max(A, C) Leq 10 Sekunden",
                                  "80.0"},
                      ChannelCase{"Unknown", "Kanal 3", -1, "Leq 10 Sekunden", "-"},
                      ChannelCase{"Empty", "", -1, "Leq 10 Sekunden", "-"},
                      ChannelCase{"WrongCase", "kanal 1", -1, "Leq 10 Sekunden", "-"}),
    [](const ::testing::TestParamInfo<ChannelCase>& info) { return std::string(info.param.name); });

// The legend letters come from the Filter key of each channel section in info: a Max legend lists
// both, and a single channel shows only its own.
TEST_F(AnzeigeBereich, LegendUsesTheFiltersOfTheInfoDocument)
{
    info.WriteString("Kanal 0", "Filter", "Z");
    info.WriteString("Kanal 1", "Filter", "L");
    setup("Lpeak", "Max (Kanal 1, Kanal 2)");
    EXPECT_EQ(area.Legende(), QStringLiteral("Max(Z, L) Lpeak"));
    setup("Lpeak", "Kanal 2");
    EXPECT_EQ(area.Legende(), QStringLiteral("(L) Lpeak"));
}

// With both channel sections gone, the letters fall back to A and C.
TEST_F(AnzeigeBereich, MissingFiltersDefaultToAAndC)
{
    info.EraseSection("Kanal 0");
    info.EraseSection("Kanal 1");
    setup("Lpeak", "Max (Kanal 1, Kanal 2)");
    EXPECT_EQ(area.Legende(), QStringLiteral("Max(A, C) Lpeak"));
}

// Levels of 120 would be red on any known channel; an unknown one produces no value, so the text
// is "-" and the ground stays green.
TEST_F(AnzeigeBereich, UnknownChannelShowsBlankOnGreen)
{
    setup("Leq 30 Sekunden", "Kanal 7");
    levels(mom, "Leq30", 120, 120);
    const QImage img = paint();
    EXPECT_EQ(area.Kanal(), -1);
    EXPECT_EQ(area.ValueText(), QStringLiteral("-"));
    EXPECT_EQ(img.pixel(2, 2), ToQColor(DisplayColors::Gruen).rgba());
}

// ---- documents ------------------------------------------------------------------------------------------

TEST_F(AnzeigeBereich, DoseDocumentValuesAreReadFromTheDoseDocument)
{
    // This catalogue entry names DOSIS as its document and Leq30Block as its key. 93.25 rounds to
    // "93.3".
    setup("Leq im 30-Minuten-Block", "Kanal 2");
    EXPECT_EQ(area.Ini(), QStringLiteral("DOSIS"));
    EXPECT_EQ(area.Source(), QStringLiteral("Leq30Block"));
    levels(dos, "Leq30Block", 70, 93.25);
    levels(mom, "Leq30Block", 10, 10); // a key of the same name elsewhere must not be taken
    area.computeValue();
    EXPECT_EQ(area.ValueText(), QStringLiteral("93.3"));
}

// Nothing is written under this entry's key, so the value reads as 0. That is below Min 60 and
// shows "-".
TEST_F(AnzeigeBereich, MissingValuesReadAsZero)
{
    setup("Leq 5 min", "Kanal 1");
    area.computeValue();
    EXPECT_FLOAT_EQ(area.Value(), 0);
    EXPECT_EQ(area.ValueText(), QStringLiteral("-"));
}

TEST_F(AnzeigeBereich, UnknownDocumentCountsAsZero)
{
    // Leq 30 Sekunden is catalogue entry AB_11; overwriting its Ini with an unknown name makes the
    // 95 dB written to mom unreachable.
    info.WriteString("AB_11", "Ini", "XYZ");
    setup("Leq 30 Sekunden", "Kanal 1");
    levels(mom, "Leq30", 95, 95);
    area.computeValue();
    EXPECT_FLOAT_EQ(area.Value(), 0);
    EXPECT_EQ(area.ValueText(), QStringLiteral("-"));
}

// A name missing from the catalogue leaves Wert, Source, Art and Ini as the previous setup left
// them, while the channel is still updated.
TEST_F(AnzeigeBereich, UnknownValueKeepsThePreviousOne)
{
    setup("Lpeak 60 Sekunden", "Kanal 1");
    ASSERT_EQ(area.Source(), QStringLiteral("Lpeak60"));
    setup("Gibt es nicht", "Kanal 2");
    EXPECT_EQ(area.Wert(), QStringLiteral("Lpeak 60 Sekunden"));
    EXPECT_EQ(area.Source(), QStringLiteral("Lpeak60"));
    EXPECT_EQ(area.Art(), QStringLiteral("PEAK"));
    EXPECT_EQ(area.Ini(), QStringLiteral("MOM"));
    // The channel of the new setup is taken all the same.
    EXPECT_EQ(area.Kanal(), 1);
    EXPECT_EQ(area.Legende(), QStringLiteral("(C) Lpeak 60 Sekunden"));
    levels(mom, "Lpeak60", 100, 111);
    area.computeValue();
    // The kept source Lpeak60 is read from the newly chosen channel: 111 from section Kanal 1.
    EXPECT_EQ(area.ValueText(), QStringLiteral("111.0"));
}

// The lower-case name finds no entry, and this fresh area has no earlier setup, so Wert and Source
// stay empty.
TEST_F(AnzeigeBereich, CatalogueNameMustMatchExactly)
{
    setup("leq 30 sekunden", "Kanal 1");
    EXPECT_TRUE(area.Wert().isEmpty());
    EXPECT_TRUE(area.Source().isEmpty());
}

// Anzahl 10 limits the search to entries 1 to 10, so AB_11 is out of reach.
TEST_F(AnzeigeBereich, CatalogueBeyondItsCountIsNotSearched)
{
    info.WriteInteger("AB_Allgemein", "Anzahl", 10);
    setup("Leq 30 Sekunden", "Kanal 1"); // AB_11
    EXPECT_TRUE(area.Source().isEmpty());
}

// A damaged file or a hostile peer can claim any catalogue size: the entries that exist are still found,
// in number order, and choosing a setup does not stall on the count.
TEST_F(AnzeigeBereich, HugeCatalogueCountFindsTheEntriesThatExist)
{
    // The count is far larger than the catalogue, yet entry 1500000000 is found by its section
    // name.
    info.WriteInteger("AB_Allgemein", "Anzahl", 2000000000);
    info.WriteString("AB_1500000000", "Name", "Weit hinten");
    info.WriteString("AB_1500000000", "Source", "Leq60");
    info.WriteString("AB_1500000000", "Ini", "MOM");
    // A lookup builds the section name from the number without leading zeros, so AB_07000 is not
    // found.
    info.WriteString("AB_07000", "Name", "Falsch geschrieben"); // not what a lookup of "AB_7000" finds
    info.WriteString("AB_07000", "Source", "Lmax5");
    setup("Weit hinten", "Kanal 1");
    EXPECT_EQ(area.Source(), QStringLiteral("Leq60"));
    // The name is not found, so, as with any unknown name, Source keeps the previous Leq60.
    setup("Falsch geschrieben", "Kanal 1");
    EXPECT_EQ(area.Source(), QStringLiteral("Leq60"));
    // An earlier entry of the same name still wins.
    setup("Leq 30 Sekunden", "Kanal 1");
    EXPECT_EQ(area.Source(), QStringLiteral("Leq30"));
    // An empty name matches the first entry without a section, as walking every number would.
    setup("", "Kanal 1");
    EXPECT_EQ(area.Source(), QString());
    EXPECT_EQ(area.Wert(), QString());
}

// ---- limiter reduction and C-A --------------------------------------------------------------------------

struct LimCase
{
    // Used as the test-name suffix and by PrintTo.
    const char* name;
    // Written to channel 0 under the Lim key; the reduction is a positive amount and is shown
    // negated.
    double reduction;
    const char* text; // nullptr: how a rounded-away reduction is signed is the number formatter's matter
    TAlphaColor ground;
};

void PrintTo(const LimCase& c, std::ostream* os)
{
    *os << c.name;
}

class AnzeigeBereichLim : public AnzeigeBereich, public ::testing::WithParamInterface<LimCase>
{
};

// For the limiter the thresholds become Rot 3, Gelb 0.01 and Min -1000, and they are compared with
// the positive reduction: 2 is yellow and 3 is red. With Min at -1000 the value is never blanked,
// so the text is never "-".
TEST_P(AnzeigeBereichLim, ReductionIsShownNegatedAndNeverBlank)
{
    const LimCase& c = GetParam();
    // Channel 2 chosen: the reduction is taken from channel 1 all the same.
    setup("Limiter Pegelreduktion", "Kanal 2");
    // Channel 1 gets 55 so that a reading from the chosen channel would show in the text.
    levels(mom, "Lim", c.reduction, 55);
    const QImage img = paint();
    if (c.text) {
        EXPECT_EQ(area.ValueText(), QString::fromUtf8(c.text));
    }
    EXPECT_NE(area.ValueText(), QStringLiteral("-"));
    EXPECT_EQ(area.ColorBrush(), c.ground);
    EXPECT_EQ(img.pixel(2, 2), ToQColor(c.ground).rgba());
    EXPECT_FLOAT_EQ(area.Rot(), 3);
    EXPECT_FLOAT_EQ(area.Gelb(), 0.01f);
    EXPECT_FLOAT_EQ(area.Min(), -1000);
}

// 0.01 rounds to zero with one decimal, so whether it reads "0.0" or "-0.0" is left unchecked; it
// still reaches Gelb 0.01 and turns yellow.
INSTANTIATE_TEST_SUITE_P(Cases, AnzeigeBereichLim,
                         ::testing::Values(LimCase{"None", 0, "0.0", DisplayColors::Gruen},
                                           LimCase{"Smallest", 0.01, nullptr, DisplayColors::Gelb},
                                           LimCase{"Some", 2, "-2.0", DisplayColors::Gelb},
                                           LimCase{"AtRed", 3, "-3.0", DisplayColors::Rot},
                                           LimCase{"Deep", 12.5, "-12.5", DisplayColors::Rot}),
                         [](const ::testing::TestParamInfo<LimCase>& info) {
                             return std::string(info.param.name);
                         });

// Even with Max chosen, the limiter legend is the plain name.
TEST_F(AnzeigeBereich, LimLegendHasNoChannelPrefix)
{
    setup("Limiter Pegelreduktion", "Max (Kanal 1, Kanal 2)");
    EXPECT_EQ(area.Legende(), QStringLiteral("Limiter Pegelreduktion"));
}

struct CaCase
{
    const char* name;
    double leq60a;
    double leq60c;
    const char* text;
    TAlphaColor ground;
};

void PrintTo(const CaCase& c, std::ostream* os)
{
    *os << c.name;
}

class AnzeigeBereichCminusA : public AnzeigeBereich, public ::testing::WithParamInterface<CaCase>
{
};

// The value is channel 1's Leq60 minus channel 0's, with Gelb 12 and Rot 20. For example 110 - 95
// = 15 is yellow.
TEST_P(AnzeigeBereichCminusA, DifferenceOfTheMinuteLevels)
{
    const CaCase& c = GetParam();
    setup("LCeq - LAeq 60 Sekunden", "Kanal 1");
    levels(mom, "Leq60", c.leq60a, c.leq60c);
    area.computeValue();
    EXPECT_EQ(area.ValueText(), QString::fromUtf8(c.text));
    EXPECT_EQ(area.ColorBrush(), c.ground);
    EXPECT_FLOAT_EQ(area.Rot(), 20);
    EXPECT_FLOAT_EQ(area.Gelb(), 12);
}

// 106.9 - 95 = 11.9 is below Gelb 12 and stays green, and 110 - 90 = 20 meets Rot. Negative and
// zero differences are shown, not blanked.
INSTANTIATE_TEST_SUITE_P(Cases, AnzeigeBereichCminusA,
                         ::testing::Values(CaCase{"Yellow", 95, 110, "15.0", DisplayColors::Gelb},
                                           CaCase{"BelowYellow", 95, 106.9, "11.9", DisplayColors::Gruen},
                                           CaCase{"AtRed", 90, 110, "20.0", DisplayColors::Rot},
                                           CaCase{"Negative", 100, 95, "-5.0", DisplayColors::Gruen},
                                           CaCase{"Equal", 80, 80, "0.0", DisplayColors::Gruen}),
                         [](const ::testing::TestParamInfo<CaCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(AnzeigeBereich, CminusAIgnoresTheChannelChoiceAndHasNoPrefix)
{
    // Kanal 7 would blank an ordinary value, but the difference uses both channels whatever the
    // choice.
    setup("LCeq - LAeq 60 Sekunden", "Kanal 7");
    EXPECT_EQ(area.Legende(), QStringLiteral("LCeq - LAeq 60 Sekunden"));
    levels(mom, "Leq60", 95, 110);
    area.computeValue();
    EXPECT_EQ(area.ValueText(), QStringLiteral("15.0"));
}

// The limiter's special thresholds last only until the next LoadIniValues, which brings back
// 60/90/99; 50 is then below Min and shows "-".
TEST_F(AnzeigeBereich, SpecialThresholdsLastUntilTheNextSetup)
{
    setup("Limiter Pegelreduktion", "Kanal 1");
    area.computeValue();
    ASSERT_FLOAT_EQ(area.Rot(), 3);
    setup("Leq 30 Sekunden", "Kanal 1");
    EXPECT_FLOAT_EQ(area.Rot(), 99);
    EXPECT_FLOAT_EQ(area.Gelb(), 90);
    EXPECT_FLOAT_EQ(area.Min(), 60);
    levels(mom, "Leq30", 50, 0);
    area.computeValue();
    EXPECT_EQ(area.ValueText(), QStringLiteral("-"));
}

// ---- inverted mode ----------------------------------------------------------------------------------------

TEST_F(AnzeigeBereich, InvertedModeColoursTheDigitsAndPaintsNoGround)
{
    // In inverted mode Hintergrund gives the ground, reported as MinFarbe, and the threshold
    // colours move to the digits (GelbSchrift).
    settings.WriteInteger(kSec, "Hintergrund", -14013910);
    setup("Leq 30 Sekunden", "Kanal 1", true);
    EXPECT_TRUE(area.Invers());
    EXPECT_EQ(area.MinFarbe(), -14013910);
    EXPECT_EQ(area.GelbSchrift(), DisplayColors::Gelb);

    // One level in each band: 70 green, 95 yellow and 105 red.
    struct
    {
        double level;
        TAlphaColor digits;
    // The usual dark green would melt into this dark ground: the digits take the lighter green.
    } cases[] = {{70, ContrastColors::GruenAufDunkel}, {95, DisplayColors::Gelb}, {105, DisplayColors::Rot}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        levels(mom, "Leq30", c.level, 0);
        const QImage img = paint();
        EXPECT_EQ(area.ColorFont(), c.digits);
        // ColorBrush still reports the ground colour, yet no pixel of it is painted.
        EXPECT_EQ(area.ColorBrush(), -14013910);
        // No ground: the magenta the image started with is still there.
        EXPECT_EQ(img.pixel(2, 2), ToQColor(kMagenta).rgba());
        // This bottom-edge pixel is below the legend box, whose bottom is at 196, so only a ground
        // would have covered it.
        EXPECT_EQ(img.pixel(200, 199), ToQColor(kMagenta).rgba());
        EXPECT_EQ(CountColour(img, img.rect(), -14013910), 0);
        EXPECT_GT(CountColour(img, area.RectZahl().toRect(), c.digits), 50);
    }
}

// The usual green is swapped for GruenAufDunkel only on the dark grounds tried here; a light
// ground keeps it, and a Gruen the setup writes itself is kept as written.
TEST_F(AnzeigeBereich, InvertedGreenIsLightenedOnlyWhereItWouldMeltIntoTheGround)
{
    struct
    {
        TAlphaColor ground;
        TAlphaColor gruen; // 0: not written (the usual dark green)
        TAlphaColor digits;
    } cases[] = {{-14013910, 0, ContrastColors::GruenAufDunkel},  // "Nacht"
                 {-16777216, 0, ContrastColors::GruenAufDunkel},  // "Stylish"
                 {-394759, 0, DisplayColors::Gruen},              // a light ground keeps it
                 {-14013910, -8355712, -8355712}};                // a colour of the user's own stays
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ground);
        settings.WriteInteger(kSec, "Hintergrund", c.ground);
        // The settings file persists across iterations, so the previous case's Gruen must be
        // removed when this case writes none.
        if (c.gruen)
            settings.WriteInteger(kSec, "Gruen", c.gruen);
        else
            settings.DeleteKey(kSec, "Gruen");
        setup("Leq 30 Sekunden", "Kanal 1", true);
        EXPECT_EQ(area.MinSchrift(), c.digits);
    }
}

// With no Hintergrund key, the ground is black for the green and red bands alike.
TEST_F(AnzeigeBereich, InvertedGroundDefaultsToBlack)
{
    setup("Leq 30 Sekunden", "Kanal 1", true);
    EXPECT_EQ(area.MinFarbe(), -16777216);
    EXPECT_EQ(area.RotFarbe(), -16777216);
}

TEST_F(AnzeigeBereich, NormalModeDefaultsWithoutSetupKeys)
{
    // Einstellung_9 and the AbUnten prefix have no keys at all, so every value is a default; the
    // empty channel text gives -1.
    area.LoadIniValues(settings, info, QStringLiteral("Einstellung_9"), QStringLiteral("AbUnten"));
    EXPECT_FALSE(area.Invers());
    EXPECT_FLOAT_EQ(area.Min(), 60);
    EXPECT_FLOAT_EQ(area.Gelb(), 90);
    EXPECT_FLOAT_EQ(area.Rot(), 99);
    EXPECT_EQ(area.MinFarbe(), DisplayColors::Gruen);
    EXPECT_EQ(area.GelbFarbe(), DisplayColors::Gelb);
    EXPECT_EQ(area.RotFarbe(), DisplayColors::Rot);
    EXPECT_EQ(area.MinSchrift(), DisplayColors::Schrift);
    EXPECT_EQ(area.Kanal(), -1);
}

// ---- language ---------------------------------------------------------------------------------------------

TEST_F(AnzeigeBereich, EnglishLegendTranslatesTheNameOnly)
{
    {
        // The English legend holds only inside this block; once the guard restores the language,
        // the setup below shows German again.
        ScopedLanguage english('E');
        setup("Leq 60 Sekunden", "Kanal 1");
        EXPECT_EQ(area.Legende(), QStringLiteral("(A) Leq 60 sec"));
        // Wert keeps the German catalogue name; only the legend is translated.
        EXPECT_EQ(area.Wert(), QStringLiteral("Leq 60 Sekunden"));
        setup("Dosis im 30-Minuten-Block (99 dB)", "Max (Kanal 1, Kanal 2)");
        EXPECT_EQ(area.Legende(), QStringLiteral("Max(A, C) Dose in 30 minutes range (99 dB)"));
        setup("Limiter Pegelreduktion", "Kanal 1");
        EXPECT_EQ(area.Legende(), QStringLiteral("Limiter gain reduction"));
        // The stored setup keeps the German catalogue name.
        EXPECT_EQ(settings.ReadString(kSec, "AbObenWert", ""), QStringLiteral("Limiter Pegelreduktion"));
    }
    setup("Leq 60 Sekunden", "Kanal 1");
    EXPECT_EQ(area.Legende(), QStringLiteral("(A) Leq 60 Sekunden"));
}

TEST_F(AnzeigeBereich, GermanNumberFormat)
{
    // The inner guard switches to the comma until the end of the test, overriding the fixture's
    // English format.
    ScopedFormatSettings german(RegionalFormat::german());
    setup("Leq 60 Sekunden", "Kanal 1");
    levels(mom, "Leq60", 85.5, 0);
    area.computeValue();
    EXPECT_EQ(area.ValueText(), QStringLiteral("85,5"));
}

// ---- layout
// -------------------------------------------------------------------------------------------------

TEST_F(AnzeigeBereich, LayoutIsProportionalToThePanel)
{
    // The digits' box spans 4% to 96% of the width and 4% to 78% of the height, and the legend
    // spans 2% to 98% of the width and 82% to 98% of the height. On 400x200 that gives
    // (16,8)-(384,156) and (8,164)-(392,196).
    setup("Leq 60 Sekunden", "Kanal 1");
    EXPECT_EQ(area.RectZahl(), QRectF(QPointF(16, 8), QPointF(384, 156)));
    EXPECT_EQ(area.RectLegende(), QRectF(QPointF(8, 164), QPointF(392, 196)));

    QImage big(1000, 500, QImage::Format_ARGB32);
    // Resize recomputes both boxes for the new panel: 78% of 500 is 390 and 82% is 410.
    area.SetPanel(&big);
    area.Resize();
    EXPECT_EQ(area.RectZahl(), QRectF(QPointF(40, 20), QPointF(960, 390)));
    EXPECT_EQ(area.RectLegende(), QRectF(QPointF(20, 410), QPointF(980, 490)));
}

TEST_F(AnzeigeBereich, DigitSizeDependsOnTheBoxOnly)
{
    setup("Leq 60 Sekunden", "Kanal 1");
    // The font size is fitted to the box when the layout is made; later values, short or long, do
    // not change it.
    const qreal size = area.FontZahl().pointSizeF();
    EXPECT_LT(size, TAnzeigeBereichHelper::DigitsStartSize);
    EXPECT_TRUE(area.FontZahl().bold());
    levels(mom, "Leq60", 100, 0);
    paint();
    EXPECT_EQ(area.FontZahl().pointSizeF(), size);
    levels(mom, "Leq60", 10, 0);
    paint();
    EXPECT_EQ(area.FontZahl().pointSizeF(), size);
    // A larger panel gives larger digits, never beyond the starting size.
    QImage big(1600, 800, QImage::Format_ARGB32);
    area.SetPanel(&big);
    area.Resize();
    EXPECT_GT(area.FontZahl().pointSizeF(), size);
    EXPECT_LE(area.FontZahl().pointSizeF(), TAnzeigeBereichHelper::DigitsStartSize);
}

TEST_F(AnzeigeBereich, LegendFitsItsBox)
{
    // A long name with a Max prefix. Its bounding rectangle must fit the box's width and come
    // within 5% of its height, and the font starts no larger than LegendStartSize.
    setup("Dosis im 120-Minuten-Block (95 dB)", "Max (Kanal 1, Kanal 2)");
    const QFontMetricsF fm(area.FontLegende(), &panel);
    const QRectF text =
        fm.boundingRect(QRectF(0, 0, 10000, 10000), Qt::AlignLeft | Qt::AlignTop, area.Legende());
    EXPECT_LE(text.width(), area.RectLegende().width());
    EXPECT_LE(text.height(), area.RectLegende().height() * 1.05);
    EXPECT_FALSE(area.FontLegende().bold());
    EXPECT_LE(area.FontLegende().pointSizeF(), TAnzeigeBereichHelper::LegendStartSize);
}

// Lpeak is short compared with the box, so ink only in the right half shows the legend is aligned
// to the right.
TEST_F(AnzeigeBereich, LegendIsDrawnBottomRight)
{
    setup("Lpeak", "Kanal 1");
    levels(mom, "Lpeak", 70, 0);
    const QImage img = paint();
    const QRect box = area.RectLegende().toRect();
    const QRect leftHalf(box.left(), box.top(), box.width() / 2, box.height());
    const QRect rightHalf(box.left() + box.width() / 2, box.top(), box.width() / 2, box.height());
    // The legend is short against the box: ink lies in the right half, the left half stays ground.
    EXPECT_GT(CountColour(img, rightHalf, DisplayColors::Schrift), 10);
    EXPECT_EQ(CountColour(img, leftHalf, DisplayColors::Schrift), 0);
}

// Paint lays out for the rectangle it is given, not for the panel: on 600x300 at (100,100) the
// digits' box runs from (100+24, 100+12) to (100+576, 100+234).
TEST_F(AnzeigeBereich, PaintOntoAnotherTargetLaysOutForIt)
{
    setup("Leq 60 Sekunden", "Kanal 1");
    levels(mom, "Leq60", 95, 0);
    QImage page(800, 600, QImage::Format_ARGB32);
    page.fill(Qt::white);
    QPainter p(&page);
    const QRectF target(100, 100, 600, 300);
    area.Paint(p, target);
    p.end();
    EXPECT_EQ(area.RectZahl(), QRectF(QPointF(124, 112), QPointF(676, 334)));
    // Ground only inside the given rectangle.
    EXPECT_EQ(page.pixel(110, 110), ToQColor(DisplayColors::Gelb).rgba());
    EXPECT_EQ(page.pixel(50, 50), QColor(Qt::white).rgba());
    EXPECT_EQ(page.pixel(750, 450), QColor(Qt::white).rgba());
}

TEST_F(AnzeigeBereich, PaintBeforeAnySetupDoesNotFail)
{
    // Without a panel, Resize leaves the boxes null, and painting into a real rectangle or an
    // empty one must still return.
    TAnzeigeBereichHelper fresh(nullptr, mom, dos);
    fresh.Resize(); // no panel: nothing happens
    EXPECT_TRUE(fresh.RectZahl().isNull());
    QImage img(50, 30, QImage::Format_ARGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    fresh.Paint(p, QRectF(img.rect()));
    fresh.Paint(p, QRectF());
    p.end();
    EXPECT_EQ(fresh.Kanal(), -1);
    EXPECT_FLOAT_EQ(fresh.Value(), 0);
}

TEST_F(AnzeigeBereich, InitBindsPanelAndDocuments)
{
    // Init binds the same panel and documents as the constructor and sets both fonts to Arial.
    auto made = TAnzeigeBereichHelper::Init(&panel, mom, dos);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->Panel(), &panel);
    EXPECT_EQ(made->FontZahl().family(), QStringLiteral("Arial"));
    EXPECT_EQ(made->FontLegende().family(), QStringLiteral("Arial"));
    // The first load happens before any setup key is written; the second, after writing them,
    // still takes the new value name and channel.
    made->LoadIniValues(settings, info, kSec, "AbOben");
    levels(mom, "Leq60", 70, 0);
    settings.WriteString(kSec, "AbObenWert", "Leq 60 Sekunden");
    settings.WriteString(kSec, "AbObenKanal", "Kanal 1");
    made->LoadIniValues(settings, info, kSec, "AbOben");
    made->computeValue();
    EXPECT_EQ(made->ValueText(), QStringLiteral("70.0"));
}

// The main window's panel: a widget whose paint event only delegates.
class DelegatingPanel : public QWidget
{
public:
    // Not owned by the widget; it is checked before use because the widget can be painted before a
    // helper is assigned.
    TAnzeigeBereichHelper* helper = nullptr;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        if (helper)
            helper->Paint(p, QRectF(rect()));
    }
};

// The area lays out from the widget's 300x150 size: 4% of 300 is 12, 4% of 150 is 6, 96% is 288
// and 78% is 117.
TEST_F(AnzeigeBereich, WidgetPanelDelegatesItsPaintAndSize)
{
    DelegatingPanel widget;
    widget.resize(300, 150);
    TAnzeigeBereichHelper onWidget(&widget, mom, dos);
    widget.helper = &onWidget;
    settings.WriteString(kSec, "AbObenWert", "Leq 60 Sekunden");
    settings.WriteString(kSec, "AbObenKanal", "Kanal 1");
    onWidget.LoadIniValues(settings, info, kSec, "AbOben");
    EXPECT_EQ(onWidget.RectZahl(), QRectF(QPointF(12, 6), QPointF(288, 117)));
    levels(mom, "Leq60", 99.5, 0);
    // grab() runs paintEvent, which delegates to the helper; 99.5 is at least Rot 99, so the whole
    // widget is red.
    const QImage shot = widget.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(shot.pixel(1, 1), ToQColor(DisplayColors::Rot).rgba());
    EXPECT_GT(CountColour(shot, onWidget.RectZahl().toRect(), DisplayColors::Schrift), 30);
}

} // namespace

namespace {

// ---- repainting only what changed ----------------------------------------------------------------------

// What a change of the momentary values asks to be repainted, after a paint of 85.0 dB on green.
struct RepaintCase
{
    const char* name;
    // Written to channel 0 after the first paint of 85.0.
    double level;
    // Nothing: no region; SomeDigits: part of the digits' box; AllDigits: the whole text but not
    // the legend; Everything: the whole panel.
    enum Expect { Nothing, SomeDigits, AllDigits, Everything } expect;
};

void PrintTo(const RepaintCase& c, std::ostream* os)
{
    *os << c.name;
}

class AnzeigeBereichRepaint : public AnzeigeBereich, public ::testing::WithParamInterface<RepaintCase>
{
};

// After a paint needsRepaint is false; only the levels in mom change afterwards, and the region
// asked for depends on whether the text or the colour differs from what was painted.
TEST_P(AnzeigeBereichRepaint, OnlyAnotherTextOrColourIsRepainted)
{
    const RepaintCase& c = GetParam();
    setup("Leq 30 Sekunden", "Kanal 1");
    levels(mom, "Leq30", 85.0, 0);
    paint(400, 200);
    ASSERT_FALSE(area.needsRepaint()) << "a paint brings the panel up to date";

    levels(mom, "Leq30", c.level, 0);
    const QRegion region = area.repaintRegion();
    EXPECT_EQ(area.needsRepaint(), c.expect != RepaintCase::Nothing);
    switch (c.expect) {
    case RepaintCase::Nothing:
        EXPECT_TRUE(region.isEmpty());
        break;
    case RepaintCase::SomeDigits: {
        // Only the digit that changed: inside the digits' box, a fraction of it.
        EXPECT_FALSE(region.isEmpty());
        // The digits' box is widened by 4 pixels on each side to hold anti-aliased edges just
        // outside it.
        const QRect digits = area.RectZahl().toAlignedRect().adjusted(-4, -4, 4, 4);
        EXPECT_TRUE((region - digits).isEmpty());
        const QRect bounds = region.boundingRect();
        // Going from 85.0 to 85.3 changes one digit, so the region is less than half the box wide.
        EXPECT_LT(bounds.width(), digits.width() / 2);
        break;
    }
    case RepaintCase::AllDigits: {
        // Old and new text in the digits' box; the ground and the legend stay.
        const QRect digits = area.RectZahl().toAlignedRect().adjusted(-4, -4, 4, 4);
        EXPECT_FALSE(region.isEmpty());
        EXPECT_TRUE((region - digits).isEmpty());
        EXPECT_FALSE(region.intersects(area.RectLegende().toAlignedRect()));
        break;
    }
    case RepaintCase::Everything:
        // A change of ground colour asks for the whole 400x200 panel.
        EXPECT_EQ(region.boundingRect(), QRect(0, 0, 400, 200));
        break;
    }
    // Painted again, it asks for nothing more.
    paint(400, 200);
    EXPECT_FALSE(area.needsRepaint());
}

// SameText checks that a value rounding to the painted text asks for nothing.
INSTANTIATE_TEST_SUITE_P(
    Changes, AnzeigeBereichRepaint,
    ::testing::Values(RepaintCase{"SameValue", 85.0, RepaintCase::Nothing},
                      // 85.04 still shows "85.0".
                      RepaintCase{"SameText", 85.04, RepaintCase::Nothing},
                      RepaintCase{"LastDigit", 85.3, RepaintCase::SomeDigits},
                      // Yellow ground from 90: the whole panel, even though the digits are the same width.
                      RepaintCase{"Colour", 91.0, RepaintCase::Everything},
                      // Below the blank-out the text becomes "-" on the same green: every digit goes.
                      RepaintCase{"BlankOut", 50.0, RepaintCase::AllDigits}),
    [](const ::testing::TestParamInfo<RepaintCase>& i) { return std::string(i.param.name); });

// A setup reloaded with the same values, and a Resize to a new rectangle, each count as a change
// that needs a repaint.
TEST_F(AnzeigeBereich, NewSetupOrSizeOrPartialPaintRepaintsAgain)
{
    setup("Leq 30 Sekunden", "Kanal 1");
    levels(mom, "Leq30", 85.0, 0);
    paint(400, 200);
    ASSERT_FALSE(area.needsRepaint());
    setup("Leq 30 Sekunden", "Kanal 1");
    EXPECT_TRUE(area.needsRepaint()) << "after a setup";
    paint(400, 200);
    area.Resize(QRectF(0, 0, 300, 150), &panel);
    EXPECT_TRUE(area.needsRepaint()) << "after a new size";
    paint(400, 200);
    ASSERT_FALSE(area.needsRepaint());

    // A paint that reaches only a corner (a window closed over it) leaves the rest showing the old text.
    levels(mom, "Leq30", 87.5, 0);
    QImage img(400, 200, QImage::Format_ARGB32);
    QPainter p(&img);
    // Only the 10x10 corner is really painted, so the rest still shows 85.0 and the area keeps
    // asking for a repaint.
    p.setClipRect(QRect(0, 0, 10, 10));
    area.Paint(p, QRectF(img.rect()));
    p.end();
    EXPECT_TRUE(area.needsRepaint());
}

TEST_F(AnzeigeBereich, DigitsFromGlyphPicturesLookLikeDrawnText)
{
    // The digits as the panel copies them and as a PDF page gets them (drawText) cover the same pixels,
    // give or take the anti-aliased edge.
    setup("Leq 30 Sekunden", "Kanal 1");
    // Three values of different widths and digits.
    for (const double level : {85.0, 101.7, 64.2}) {
        SCOPED_TRACE(level);
        levels(mom, "Leq30", level, 0);
        const QImage copied = paint(400, 200);
        QImage drawn(400, 200, QImage::Format_ARGB32);
        // The reference image gets the same ground, font, pen and box, with the text drawn by
        // drawText centred on a single line.
        drawn.fill(ToQColor(area.ColorBrush()));
        {
            QPainter p(&drawn);
            p.setFont(area.FontZahl());
            p.setPen(ToQColor(area.ColorFont()));
            p.drawText(area.RectZahl(), Qt::AlignCenter | Qt::TextSingleLine, area.ValueText());
        }
        // Collects the bounding box and count of pixels darker than grey 64 inside r; the digits'
        // ink is counted on these grounds.
        const auto ink = [](const QImage& img, const QRect& r) {
            QRect box;
            int n = 0;
            for (int y = r.top(); y <= r.bottom(); ++y)
                for (int x = r.left(); x <= r.right(); ++x)
                    if (qGray(img.pixel(x, y)) < 64) {
                        box |= QRect(x, y, 1, 1);
                        ++n;
                    }
            return std::make_pair(box, n);
        };
        const QRect digits = area.RectZahl().toAlignedRect();
        const auto [a, na] = ink(copied, digits);
        const auto [b, nb] = ink(drawn, digits);
        // At least 100 dark pixels must appear in the reference, so the comparison cannot pass on
        // two empty images.
        ASSERT_GT(nb, 100);
        // The ink edges may differ by at most 2 pixels, and the pixel counts by 5%.
        EXPECT_LE(std::abs(a.left() - b.left()), 2);
        EXPECT_LE(std::abs(a.right() - b.right()), 2);
        EXPECT_LE(std::abs(a.top() - b.top()), 2);
        EXPECT_LE(std::abs(a.bottom() - b.bottom()), 2);
        EXPECT_NEAR(double(na), double(nb), 0.05 * nb);
    }
}

} // namespace

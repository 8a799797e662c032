// The headroom as a value area: what each limit's row says ("—", "frei"/"free", a level, the time to
// the limit) in both languages, how the rows are coloured, and that the area paints and repaints them
// from "MOM" like any value area.

#include "DisplayTestSupport.h"

#include "core/LimitStatus.h"
#include "core/StringIniFile.h"
#include "displays/AnzeigeBereichHelper.h"
#include "displays/ReserveBereich.h"
#include "localisation/Sprache.h"
#include "platform/FormatSettings.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace {

const QString kSec = QStringLiteral("Einstellung_1");

RegulationLimit leq(int channel, int seconds, float level)
{
    RegulationLimit l;
    l.measure = LimitMeasure::Leq;
    l.channel = channel;
    l.seconds = seconds;
    l.level = level;
    return l;
}

LimitState state(const RegulationLimit& limit, Headroom::Kind kind, float level, int seconds, bool over = false)
{
    LimitState s;
    s.limit = limit;
    s.headroom.kind = kind;
    s.headroom.level = level;
    s.secondsToLimit = seconds;
    s.over = over;
    s.value = over ? limit.level + 0.3f : limit.level - 3.0f;
    return s;
}

struct RowCase
{
    const char* name;
    Headroom::Kind kind;
    float level;
    int seconds;
    bool over;
    const char* reserveDe;
    const char* reserveEn;
    const char* timeDe;
    const char* timeEn;
    TrafficLight band;
};

void PrintTo(const RowCase& c, std::ostream* os)
{
    *os << c.name;
}

class ReserveZeilen : public ::testing::TestWithParam<RowCase>
{
protected:
    ScopedFormatSettings formats{RegionalFormat::german()};
};

TEST_P(ReserveZeilen, ShowHeadroomAndTimeInBothLanguages)
{
    const RowCase& c = GetParam();
    LimitStatus status;
    status.limits << state(leq(0, 900, 102.0f), c.kind, c.level, c.seconds, c.over);
    for (const bool english : {false, true}) {
        SCOPED_TRACE(english ? "English" : "German");
        const QList<ReserveZeile> rows = ReserveBereich::zeilen(status, english);
        ASSERT_EQ(rows.size(), 1);
        EXPECT_EQ(rows[0].name, QStringLiteral("LAeq 15 min"));
        EXPECT_EQ(rows[0].grenzeText, QStringLiteral("102,0 dB"));
        EXPECT_EQ(rows[0].reserveText, QString::fromUtf8(english ? c.reserveEn : c.reserveDe));
        EXPECT_EQ(rows[0].zeitText, QString::fromUtf8(english ? c.timeEn : c.timeDe));
        EXPECT_EQ(rows[0].band, c.band);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Faelle, ReserveZeilen,
    ::testing::Values(
        RowCase{"Over", Headroom::Kind::Over, 0, 0, true, "—", "—", "überschritten", "passed", TrafficLight::Rot},
        // A window beyond its capacity is passed even before its value shows it (rounding of the level).
        RowCase{"OverByHeadroomOnly", Headroom::Kind::Over, 0, 0, false, "—", "—", "überschritten", "passed",
                TrafficLight::Rot},
        RowCase{"Free", Headroom::Kind::Free, 0, -1, false, "frei", "free", "erreicht: nie", "reached: never",
                TrafficLight::Gruen},
        RowCase{"LevelNeverReached", Headroom::Kind::Level, 99.06f, -1, false, "99,1", "99,1", "erreicht: nie",
                "reached: never", TrafficLight::Gruen},
        RowCase{"LevelReachedInMinutes", Headroom::Kind::Level, 97.94f, 750, false, "97,9", "97,9",
                "erreicht in 12:30", "reached in 12:30", TrafficLight::Gelb},
        RowCase{"LevelReachedInHours", Headroom::Kind::Level, 101.0f, 3725, false, "101,0", "101,0",
                "erreicht in 1:02:05", "reached in 1:02:05", TrafficLight::Gelb},
        RowCase{"LastSeconds", Headroom::Kind::Level, 60.0f, 9, false, "60,0", "60,0", "erreicht in 0:09",
                "reached in 0:09", TrafficLight::Gelb}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReserveBereichRows, LeadingRowIsThePassedLimitElseTheLowestLevel)
{
    ReserveBereich r;
    TStringIniFile mom;
    LimitStatus status;
    status.presetKey = QStringLiteral("FR-2017-1244");
    status.limits << state(leq(0, 900, 102.0f), Headroom::Kind::Free, 0, -1)
                  << state(leq(1, 900, 118.0f), Headroom::Kind::Level, 110.4f, -1)
                  << state(leq(0, 3600, 100.0f), Headroom::Kind::Level, 96.2f, 1200);
    status.writeLimitsTo(mom);
    r.compute(mom);
    ASSERT_EQ(r.Zeilen().size(), 3);
    EXPECT_EQ(r.leadingRow(), 2);
    EXPECT_EQ(r.band(), TrafficLight::Gelb);
    status.limits[1] = state(leq(1, 900, 118.0f), Headroom::Kind::Over, 0, 0, true);
    status.writeLimitsTo(mom);
    r.compute(mom);
    EXPECT_EQ(r.leadingRow(), 1);
    EXPECT_EQ(r.band(), TrafficLight::Rot);
    // Nothing in "MOM" (a measuring instance of an older version): no rows, no leading row.
    TStringIniFile leer;
    r.compute(leer);
    EXPECT_TRUE(r.Zeilen().isEmpty());
    EXPECT_EQ(r.leadingRow(), -1);
}

// The area itself, configured like any value area of a setup.
class ReserveArea : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Sprache().SetSprache('D');
        displaytest::FillInfo(info);
        ini.WriteString(kSec, "AbObenWert", ReserveBereich::Name);
        ini.WriteString(kSec, "AbObenKanal", "Kanal 1");
        status.presetKey = QStringLiteral("FR-2017-1244");
        status.presetName = QStringLiteral("France");
        status.limits << state(leq(0, 900, 102.0f), Headroom::Kind::Over, 0, 0, true)
                      << state(leq(1, 900, 118.0f), Headroom::Kind::Level, 110.4f, -1);
        status.writeLimitsTo(mom);
    }
    void TearDown() override { Sprache().SetSprache('D'); }

    static QString frName() { return RegulationPresets::builtInByKey(QStringLiteral("FR-2017-1244"))->name; }

    QImage paint()
    {
        QImage img(600, 300, QImage::Format_ARGB32);
        img.fill(Qt::white);
        QPainter p(&img);
        area.Paint(p, QRectF(img.rect()));
        return img;
    }

    ScopedFormatSettings formats{RegionalFormat::german()};
    TStringIniFile mom, dos, info, ini;
    LimitStatus status;
    QImage panel{600, 300, QImage::Format_ARGB32};
    TAnzeigeBereichHelper area{&panel, mom, dos};
};

TEST_F(ReserveArea, SetupNamingTheHeadroomMakesTheAreaShowEveryLimit)
{
    area.LoadIniValues(ini, info, kSec, "AbOben");
    ASSERT_TRUE(area.IstReserve());
    EXPECT_EQ(area.Wert(), ReserveBereich::Name);
    area.computeValue();
    // The passed limit leads: its "—" is the area's text, and the area is red.
    EXPECT_EQ(area.ValueText(), QStringLiteral("—"));
    EXPECT_EQ(area.ColorBrush(), DisplayColors::Rot);
    // No channel prefix: the rows name their weighting; the legend names the preset.
    // A built-in preset is named by its key, whatever name the measuring instance sent.
    EXPECT_EQ(area.Legende(), QStringLiteral("Reserve bis Grenzwert · ") + frName());

    const QImage img = paint();
    const QRect row0 = area.Reserve().rowRect(0).toAlignedRect().adjusted(2, 2, -2, -2);
    const QRect row1 = area.Reserve().rowRect(1).toAlignedRect().adjusted(2, 2, -2, -2);
    ASSERT_FALSE(row0.intersects(row1));
    // Row 0 red (passed), row 1 green (the current level never reaches its limit).
    EXPECT_GT(displaytest::CountColour(img, row0, DisplayColors::Rot), row0.width() * row0.height() / 2);
    EXPECT_GT(displaytest::CountColour(img, row1, DisplayColors::Gruen), row1.width() * row1.height() / 2);
    // Text is drawn in both rows (the digit colour, black by default).
    EXPECT_GT(displaytest::CountColour(img, row0, DisplayColors::Schrift), 50);
    EXPECT_GT(displaytest::CountColour(img, row1, DisplayColors::Schrift), 50);
}

TEST_F(ReserveArea, EnglishShowsFreeAndTheEnglishName)
{
    Sprache().SetSprache('E');
    status.limits[0] = state(leq(0, 900, 102.0f), Headroom::Kind::Free, 0, -1);
    status.limits.removeLast();
    status.writeLimitsTo(mom);
    area.LoadIniValues(ini, info, kSec, "AbOben");
    area.computeValue();
    EXPECT_EQ(area.ValueText(), QStringLiteral("free"));
    EXPECT_EQ(area.ColorBrush(), DisplayColors::Gruen);
    EXPECT_EQ(area.Legende(), QStringLiteral("Headroom to the limit · ") + frName());
    ASSERT_EQ(area.Reserve().Zeilen().size(), 1);
    EXPECT_EQ(area.Reserve().Zeilen()[0].zeitText, QStringLiteral("reached: never"));
}

TEST_F(ReserveArea, RepaintsOnlyWhenARowChanges)
{
    area.LoadIniValues(ini, info, kSec, "AbOben");
    paint();
    EXPECT_TRUE(area.repaintRegion().isEmpty());
    // The time to a limit changes: the whole area is painted again (the rows are laid out together).
    status.limits[1].secondsToLimit = 600;
    status.writeLimitsTo(mom);
    EXPECT_FALSE(area.repaintRegion().isEmpty());
    paint();
    EXPECT_TRUE(area.repaintRegion().isEmpty());
    // A third limit: laid out again for three rows.
    status.limits << state(leq(0, 3600, 100.0f), Headroom::Kind::Level, 97.0f, -1);
    status.writeLimitsTo(mom);
    EXPECT_FALSE(area.repaintRegion().isEmpty());
    paint();
    EXPECT_EQ(area.Reserve().Zeilen().size(), 3);
    EXPECT_TRUE(area.Reserve().layoutFits());
    EXPECT_LT(area.Reserve().rowRect(2).bottom(), 300 * 0.81);
}

TEST_F(ReserveArea, WithoutLimitsTheAreaShowsADash)
{
    TStringIniFile leer;
    TAnzeigeBereichHelper ohne{&panel, leer, dos};
    ohne.LoadIniValues(ini, info, kSec, "AbOben");
    ohne.computeValue();
    EXPECT_EQ(ohne.ValueText(), QStringLiteral("-"));
    QImage img(600, 300, QImage::Format_ARGB32);
    QPainter p(&img);
    ohne.Paint(p, QRectF(img.rect())); // must not fail
}

TEST_F(ReserveArea, AnotherValueAfterTheHeadroomIsAnOrdinaryAreaAgain)
{
    area.LoadIniValues(ini, info, kSec, "AbOben");
    ASSERT_TRUE(area.IstReserve());
    ini.WriteString(kSec, "AbObenWert", "Leq 60 Sekunden");
    mom.WriteFloat("Kanal 0", "Leq60", 95.0);
    area.LoadIniValues(ini, info, kSec, "AbOben");
    EXPECT_FALSE(area.IstReserve());
    area.computeValue();
    EXPECT_EQ(area.ValueText(), QStringLiteral("95,0"));
    EXPECT_EQ(area.Legende(), QStringLiteral("(A) Leq 60 Sekunden"));
}

} // namespace

/*
 * Checks that the JSON the web server serves at /api/now matches what the desktop value areas and
 * dose panel show. The fixture sets up an upper area (channel 1 Leq over 60 seconds), an inverted
 * lower area (the larger Lpeak of both channels) and a dose panel with a 95 dB 100 % level, then
 * starts a server on a free local port. Each test writes measured values into the in-memory mom
 * and dos files. It then calls served(), which runs the dose computation, fills a WebNow from the
 * areas, publishes it and reads it back over HTTP. The parameterized cases cover the blank, green,
 * yellow and red bands and German number format; further tests cover the limiter, headroom rows,
 * the alarm and a headroom area.
 */
#include "DisplayTestSupport.h"
#include "web/WebTestSupport.h"

#include "core/DoseValues.h"
#include "core/LimitStatus.h"
#include "core/StringIniFile.h"
#include "displays/AnzeigeBereichHelper.h"
#include "displays/DosisHelper.h"
#include "displays/ReserveBereich.h"
#include "displays/WebAnsicht.h"
#include "localisation/Sprache.h"
#include "platform/FormatSettings.h"
#include "web/WebServer.h"

#include <QImage>
#include <QJsonArray>
#include <QPainter>
#include <gtest/gtest.h>

namespace {

// The settings section every key below is written to; LoadIniValues reads it with the prefixes
// "AbOben", "AbUnten" and "Dosis".
const QString kSec = QStringLiteral("Einstellung_1");

// The page's numbers come from the same computation the value areas paint with: what /api/now carries is
// what the panels show, in the same rounding and blank-out.
class WebAnsicht : public ::testing::Test
{
protected:
    // The settings must be written before the LoadIniValues calls, because the areas and dose
    // objects take their configuration only when loading. A failed server start aborts the test
    // here with the server's error text.
    void SetUp() override
    {
        displaytest::FillInfo(info);
        ini.WriteString(kSec, "AbObenWert", "Leq 60 Sekunden");
        ini.WriteString(kSec, "AbObenKanal", "Kanal 1");
        ini.WriteString(kSec, "AbUntenWert", "Lpeak");
        ini.WriteString(kSec, "AbUntenKanal", "Max (Kanal 1, Kanal 2)");
        // The lower area is inverted, which the parameterized test checks by its empty "ground"
        // colour.
        ini.WriteBool(kSec, "AbUntenInvers", true);
        // The 95 dB written here is what later comes back as the dose "level100" and as the limit
        // line's level.
        ini.WriteFloat(kSec, "Dosis1", 95);
        oben.LoadIniValues(ini, info, kSec, "AbOben");
        unten.LoadIniValues(ini, info, kSec, "AbUnten");
        doseData.LoadIniValues(ini, kSec, "Dosis");
        doseValues.LoadIniValues(ini, kSec, "Dosis");
        QString error;
        // Port 0 lets the system choose a free port; the tests always ask server.port() for it.
        ASSERT_TRUE(server.start(QStringLiteral("127.0.0.1"), 0, &error)) << error.toStdString();
    }

    // What the panel paints (Paint computes first), and what the page receives.
    QString painted(TAnzeigeBereichHelper& area)
    {
        // Draws into a throwaway image, not the fixture's panel; only the side effect of computing
        // the value text matters here.
        QImage img(400, 200, QImage::Format_ARGB32);
        QPainter p(&img);
        area.Paint(p, QRectF(img.rect()));
        return area.ValueText();
    }

    // Computes raw dose values from dos first and the dose panel's data from them second. Only
    // then does it fill and publish the snapshot, so the JSON reflects the files as they are at
    // call time. If the body does not parse, the returned object is empty and every later field
    // check fails.
    QJsonObject served()
    {
        web::WebNow v;
        v.stampMs = QDateTime::currentMSecsSinceEpoch();
        doseValues.Calc(dos);
        doseData.Calc(doseValues);
        FillWebValues(v, oben, unten, doseData, mom);
        server.publishNow(v);
        const webtest::HttpReply r = webtest::get(server.port(), "/api/now");
        EXPECT_EQ(r.status, 200);
        return QJsonDocument::fromJson(r.body).object();
    }

    // These files are declared before the areas and the dose helper, which are built from
    // references to them; members are constructed in declaration order.
    TStringIniFile mom, dos, info, ini;
    QImage panel{400, 200, QImage::Format_ARGB32};
    TAnzeigeBereichHelper oben{&panel, mom, dos};
    TAnzeigeBereichHelper unten{&panel, mom, dos};
    DoseValues doseValues;
    TDosisHelper doseData{nullptr, dmMessung, &mom, dos, info};
    web::WebServer server;
};

// One row of the parameterized test; name becomes the test's suffix through the naming lambda
// below.
struct Case
{
    const char* name;
    double leq60;              // channel 1
    double peak1, peak2;       // Lpeak of both channels (lower area: larger of both, inverted)
    const char* upperText;
    // The band name the JSON is expected to carry for the upper area ("green", "yellow" or "red").
    const char* upperBand;
    const char* lowerText;
    // Selects German regional format (decimal comma) for the case instead of English.
    bool german;
};

class WebAnsichtCases : public WebAnsicht, public ::testing::WithParamInterface<Case>
{
};

TEST_P(WebAnsichtCases, JsonCarriesTheAreasTextsColoursAndLegends)
{
    const Case& c = GetParam();
    // The format is restored when formats goes out of scope at the end of the test body.
    ScopedFormatSettings formats(c.german ? RegionalFormat::german() : RegionalFormat::english());
    // Section "Kanal 0" holds the values the areas configured as "Kanal 1" read.
    mom.WriteFloat("Kanal 0", "Leq60", c.leq60);
    mom.WriteFloat("Kanal 0", "Lpeak", c.peak1);
    mom.WriteFloat("Kanal 1", "Lpeak", c.peak2);
    // The block time of 25 comes back as "25,0%" or "25.0%" in the dose's blockTimeText.
    dos.WriteFloat("Allgemein", "Zeitdosis", 25);
    dos.WriteFloat("Kanal 0", "Dosis30Block99", 40);
    const QJsonObject o = served();
    const QJsonArray areas = o["areas"].toArray();
    ASSERT_EQ(areas.size(), 2);
    // Each area's text is compared both with what painting yields and with the literal, so a
    // mismatch shows whether the server and the panel differ or both drifted.
    EXPECT_EQ(areas[0]["text"].toString(), painted(oben));
    EXPECT_EQ(areas[0]["text"].toString(), QString::fromUtf8(c.upperText));
    EXPECT_EQ(areas[0]["band"].toString(), QString::fromUtf8(c.upperBand));
    // Colours are compared through web::colourText of the area's own brush and font colour, not as
    // fixed strings.
    EXPECT_EQ(areas[0]["ground"].toString(), web::colourText(oben.ColorBrush()));
    EXPECT_EQ(areas[0]["font"].toString(), web::colourText(oben.ColorFont()));
    EXPECT_EQ(areas[0]["legend"].toString(), oben.Legende());
    // Both language variants of the legend are carried regardless of the format in force.
    EXPECT_EQ(areas[0]["legendDe"].toString(), QStringLiteral("(A) Leq 60 Sekunden"));
    EXPECT_EQ(areas[0]["legendEn"].toString(), QStringLiteral("(A) Leq 60 sec"));
    EXPECT_EQ(areas[1]["text"].toString(), painted(unten));
    EXPECT_EQ(areas[1]["text"].toString(), QString::fromUtf8(c.lowerText));
    EXPECT_TRUE(areas[1]["ground"].toString().isEmpty()); // inverted: no ground
    EXPECT_EQ(areas[1]["legend"].toString(), unten.Legende());
    // Dose: 40 % of the 99 dB dose is about 100.5 % of a 95 dB limit, as the dose panel shows it.
    EXPECT_EQ(o["dose"]["text"].toString(), c.german ? QStringLiteral("100,5%") : QStringLiteral("100.5%"));
    EXPECT_EQ(o["dose"]["level100"].toString(), c.german ? QStringLiteral("95,0 dB") : QStringLiteral("95.0 dB"));
    EXPECT_EQ(o["dose"]["blockTimeText"].toString(), c.german ? QStringLiteral("25,0%") : QStringLiteral("25.0%"));
    EXPECT_EQ(o["dose"]["channel"].toString(), "A");
    // A tolerance is used because the value passes through JSON as a double.
    EXPECT_NEAR(o["dose"]["value"].toDouble(), doseData.GetDosisValue(0), 1e-4);
    // The minute chart's limit line: the setup's 100 % level of channel 1, as the graph draws it.
    EXPECT_DOUBLE_EQ(o["limit"]["level"].toDouble(), 95.0);
    EXPECT_EQ(o["limit"]["name"].toString(), "LAeq 30 min");
    EXPECT_EQ(o["limit"]["text"].toString(),
              c.german ? QStringLiteral("95,0 dB") : QStringLiteral("95.0 dB"));
}

// The expected texts put the blank-out between 59.94 ("-") and 60.04 ("60.0"). The lower area
// shows 85.5 whichever channel has it. 121.04 rounds to "121.0", and peaks of 0 on both channels
// give "-".
INSTANTIATE_TEST_SUITE_P(
    Cases, WebAnsichtCases,
    ::testing::Values(Case{"blank", 59.94, 80.0, 85.5, "-", "green", "85.5", false},
                      Case{"green", 60.04, 85.5, 80.0, "60.0", "green", "85.5", false},
                      Case{"yellow", 93.46, 120.0, 121.04, "93.5", "yellow", "121.0", false},
                      Case{"red", 99.0, 0, 0, "99.0", "red", "-", false},
                      Case{"german", 93.46, 85.5, 85.5, "93,5", "yellow", "85,5", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WebAnsicht, LimiterReductionOnlyWhenItExists)
{
    // Without a "Lim" key the limiter field is absent (null). Once it is set to 3, the text shows
    // the reduction as "-3.0" while the value stays positive 3.0.
    EXPECT_TRUE(served()["limiter"].isNull());
    mom.WriteFloat("Kanal 0", "Lim", 3);
    const QJsonObject o = served();
    EXPECT_EQ(o["limiter"]["text"].toString(), "-3.0");
    EXPECT_DOUBLE_EQ(o["limiter"]["value"].toDouble(), 3.0);
}

// The limits of the preset in force and the alarm travel with every push: each limit's headroom and time
// in both languages and its band, the alarm as its parts, whatever the program's language.
TEST_F(WebAnsicht, HeadroomAndAlarmTravelWithEveryPush)
{
    // Nothing in "MOM": no headroom, an alarm that was never raised.
    {
        // A fresh mom holds no limits or alarm, so the headroom is null and the alarm object has
        // raised false and an empty kind.
        const QJsonObject o = served();
        EXPECT_TRUE(o["headroom"].isNull());
        EXPECT_FALSE(o["alarm"]["raised"].toBool());
        EXPECT_EQ(o["alarm"]["kind"].toString(), "");
    }

    // German format holds for the rest of the test, so every number text below uses a decimal
    // comma.
    const ScopedFormatSettings formats{RegionalFormat::german()};
    // The helper's last argument comes back as the alarm's number (3) below.
    LimitStatus st = displaytest::quarterHourLimitsOnePassed(QStringLiteral("Eigene"), 3);
    st.presetName = QStringLiteral("Open air");
    st.writeLimitsTo(mom);
    st.writeAlarmTo(mom);
    // The same fields are expected under both program languages: the JSON carries both wordings
    // itself, and only the alarm's text follows the language.
    for (const QChar language : {QChar('D'), QChar('E')}) {
        SCOPED_TRACE(QString(language).toStdString());
        Sprache().SetSprache(language);
        const QJsonObject o = served();
        EXPECT_EQ(o["headroom"]["preset"].toString(), "Open air");
        const QJsonArray rows = o["headroom"]["rows"].toArray();
        ASSERT_EQ(rows.size(), 2);
        EXPECT_EQ(rows[0]["name"].toString(), "LAeq 15 min");
        EXPECT_EQ(rows[0]["limit"].toString(), "102,0 dB");
        EXPECT_EQ(rows[0]["kind"].toString(), "level");
        // The level travels in "MOM" with one decimal.
        EXPECT_NEAR(rows[0]["level"].toDouble(), 99.1, 1e-4);
        EXPECT_EQ(rows[0]["reserveDe"].toString(), "99,1");
        EXPECT_EQ(rows[0]["timeDe"].toString(), "erreicht in 12:30");
        EXPECT_EQ(rows[0]["timeEn"].toString(), "reached in 12:30");
        // 750 seconds are 12 × 60 + 30, the "12:30" in the time texts above.
        EXPECT_EQ(rows[0]["seconds"].toInt(), 750);
        EXPECT_EQ(rows[0]["band"].toString(), "yellow");
        EXPECT_EQ(rows[1]["kind"].toString(), "over");
        // A row whose limit is already passed carries no level, only the dash as its headroom
        // text.
        EXPECT_TRUE(rows[1]["level"].isNull());
        EXPECT_EQ(rows[1]["reserveDe"].toString(), QStringLiteral("—"));
        EXPECT_EQ(rows[1]["timeEn"].toString(), "passed");
        EXPECT_EQ(rows[1]["band"].toString(), "red");
        const QJsonObject alarm = o["alarm"].toObject();
        EXPECT_TRUE(alarm["raised"].toBool());
        EXPECT_TRUE(alarm["enabled"].toBool());
        EXPECT_EQ(alarm["number"].toInt(), 3);
        EXPECT_EQ(alarm["kind"].toString(), "passed");
        EXPECT_EQ(alarm["limit"].toString(), "LCeq 15 min");
        EXPECT_EQ(alarm["value"].toString(), "118,3");
        EXPECT_EQ(alarm["limitLevel"].toString(), "118,0");
        EXPECT_EQ(alarm["time"].toString(), "21:04:05");
        // The program's own wording, in its language, names the limit and its value.
        EXPECT_TRUE(alarm["text"].toString().contains("LCeq 15 min")) << alarm["text"].toString().toStdString();
        EXPECT_TRUE(alarm["text"].toString().contains("118,3")) << alarm["text"].toString().toStdString();
    }
    // The language is global state, so it is set back to German for the tests that follow.
    Sprache().SetSprache('D');
    // Acknowledged at the desk: the page's band goes.
    st.alarm.raised = false;
    st.writeAlarmTo(mom);
    // Clearing raised and writing the alarm again is enough for the next push to report it as not
    // raised.
    EXPECT_FALSE(served().value("alarm")["raised"].toBool());
}

// An area set to the headroom shows the limit that matters most, its word in both languages.
TEST_F(WebAnsicht, HeadroomAreaCarriesItsWordInBothLanguages)
{
    // The area is loaded again after its setting changes, since it reads its configuration only on
    // load.
    ini.WriteString(kSec, "AbObenWert", ReserveBereich::Name);
    oben.LoadIniValues(ini, info, kSec, "AbOben");
    LimitStatus st;
    LimitState s;
    // A 900-second limit is named "15 min" in the legends below.
    s.limit.seconds = 900;
    s.limit.level = 100.0f;
    // Free headroom with amount 0 gives the word "frei"/"free" and a green band.
    s.headroom = {Headroom::Kind::Free, 0};
    st.limits << s;
    st.writeLimitsTo(mom);
    // Index 0 is the upper area, the one switched to headroom above.
    const QJsonObject area = served().value("areas").toArray()[0].toObject();
    EXPECT_EQ(area["text"].toString(), "frei");
    EXPECT_EQ(area["textDe"].toString(), "frei");
    EXPECT_EQ(area["textEn"].toString(), "free");
    EXPECT_EQ(area["legendDe"].toString(), "Reserve bis Grenzwert LAeq 15 min");
    EXPECT_EQ(area["legendEn"].toString(), "Headroom to the limit LAeq 15 min");
    EXPECT_EQ(area["band"].toString(), "green");
}

} // namespace

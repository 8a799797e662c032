#include "DisplayTestSupport.h"
#include "web/WebTestSupport.h"

#include "core/DoseValues.h"
#include "core/StringIniFile.h"
#include "displays/AnzeigeBereichHelper.h"
#include "displays/DosisHelper.h"
#include "displays/WebAnsicht.h"
#include "platform/FormatSettings.h"
#include "web/WebServer.h"

#include <QImage>
#include <QJsonArray>
#include <QPainter>
#include <gtest/gtest.h>

namespace {

const QString kSec = QStringLiteral("Einstellung_1");

// The page's numbers come from the same computation the value areas paint with: what /api/now carries is
// what the panels show, in the same rounding and blank-out.
class WebAnsicht : public ::testing::Test
{
protected:
    void SetUp() override
    {
        displaytest::FillInfo(info);
        ini.WriteString(kSec, "AbObenWert", "Leq 60 Sekunden");
        ini.WriteString(kSec, "AbObenKanal", "Kanal 1");
        ini.WriteString(kSec, "AbUntenWert", "Lpeak");
        ini.WriteString(kSec, "AbUntenKanal", "Max (Kanal 1, Kanal 2)");
        ini.WriteBool(kSec, "AbUntenInvers", true);
        ini.WriteFloat(kSec, "Dosis1", 95);
        oben.LoadIniValues(ini, info, kSec, "AbOben");
        unten.LoadIniValues(ini, info, kSec, "AbUnten");
        doseData.LoadIniValues(ini, kSec, "Dosis");
        doseValues.LoadIniValues(ini, kSec, "Dosis");
        QString error;
        ASSERT_TRUE(server.start(QStringLiteral("127.0.0.1"), 0, &error)) << error.toStdString();
    }

    // What the panel paints (Paint computes first), and what the page receives.
    QString painted(TAnzeigeBereichHelper& area)
    {
        QImage img(400, 200, QImage::Format_ARGB32);
        QPainter p(&img);
        area.Paint(p, QRectF(img.rect()));
        return area.ValueText();
    }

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

    TStringIniFile mom, dos, info, ini;
    QImage panel{400, 200, QImage::Format_ARGB32};
    TAnzeigeBereichHelper oben{&panel, mom, dos};
    TAnzeigeBereichHelper unten{&panel, mom, dos};
    DoseValues doseValues;
    TDosisHelper doseData{nullptr, dmMessung, &mom, dos, info};
    web::WebServer server;
};

struct Case
{
    const char* name;
    double leq60;              // channel 1
    double peak1, peak2;       // Lpeak of both channels (lower area: larger of both, inverted)
    const char* upperText;
    const char* upperBand;
    const char* lowerText;
    bool german;
};

class WebAnsichtCases : public WebAnsicht, public ::testing::WithParamInterface<Case>
{
};

TEST_P(WebAnsichtCases, JsonCarriesTheAreasTextsColoursAndLegends)
{
    const Case& c = GetParam();
    ScopedFormatSettings formats(c.german ? RegionalFormat::german() : RegionalFormat::english());
    mom.WriteFloat("Kanal 0", "Leq60", c.leq60);
    mom.WriteFloat("Kanal 0", "Lpeak", c.peak1);
    mom.WriteFloat("Kanal 1", "Lpeak", c.peak2);
    dos.WriteFloat("Allgemein", "Zeitdosis", 25);
    dos.WriteFloat("Kanal 0", "Dosis30Block99", 40);
    const QJsonObject o = served();
    const QJsonArray areas = o["areas"].toArray();
    ASSERT_EQ(areas.size(), 2);
    EXPECT_EQ(areas[0]["text"].toString(), painted(oben));
    EXPECT_EQ(areas[0]["text"].toString(), QString::fromUtf8(c.upperText));
    EXPECT_EQ(areas[0]["band"].toString(), QString::fromUtf8(c.upperBand));
    EXPECT_EQ(areas[0]["ground"].toString(), web::colourText(oben.ColorBrush()));
    EXPECT_EQ(areas[0]["font"].toString(), web::colourText(oben.ColorFont()));
    EXPECT_EQ(areas[0]["legend"].toString(), oben.Legende());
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
    EXPECT_NEAR(o["dose"]["value"].toDouble(), doseData.GetDosisValue(0), 1e-4);
    // The minute chart's limit line: the setup's 100 % level of channel 1, as the graph draws it.
    EXPECT_DOUBLE_EQ(o["limit"]["level"].toDouble(), 95.0);
    EXPECT_EQ(o["limit"]["name"].toString(), "LAeq 30 min");
    EXPECT_EQ(o["limit"]["text"].toString(),
              c.german ? QStringLiteral("95,0 dB") : QStringLiteral("95.0 dB"));
}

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
    EXPECT_TRUE(served()["limiter"].isNull());
    mom.WriteFloat("Kanal 0", "Lim", 3);
    const QJsonObject o = served();
    EXPECT_EQ(o["limiter"]["text"].toString(), "-3.0");
    EXPECT_DOUBLE_EQ(o["limiter"]["value"].toDouble(), 3.0);
}

} // namespace

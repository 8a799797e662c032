// The dashboard in a real browser: headless Chromium opens the page of a server fed with known values
// (computed by the value areas and the dose panel, as in the program), and the test reads the shown
// numbers back from the page through the Chrome DevTools protocol. It also leaves screenshots in
// /tmp/shots (web-<language>-<width>-<theme>.png) for a person to look at. A missing browser fails.

#include "DisplayTestSupport.h"
#include "web/WebTestSupport.h"

#include "core/DoseValues.h"
#include "core/LimitStatus.h"
#include "core/MwTag.h"
#include "core/StringIniFile.h"
#include "displays/AnzeigeBereichHelper.h"
#include "displays/DosisHelper.h"
#include "displays/WebAnsicht.h"
#include "platform/FormatSettings.h"
#include "web/WebAccess.h"
#include "web/WebServer.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>
#include <cmath>

namespace {

// The settings section every fixture key is written to.
const QString kSec = QStringLiteral("Einstellung_1");

// One DevTools session on one page.
class DevTools
{
public:
    // Returns true once the socket is connected within 10 seconds; otherwise it records a test
    // failure with the socket's error and returns false.
    bool open(const QString& url)
    {
        m_socket.open(QUrl(url));
        // The handler is connected before any waiting. Socket messages are only delivered while
        // waitFor spins, so no reply arrives before it is in place.
        QObject::connect(&m_socket, &QWebSocket::textMessageReceived, [this](const QString& m) {
            const QJsonObject o = QJsonDocument::fromJson(m.toUtf8()).object();
            // Only replies carry an id; protocol events without one are dropped.
            if (o.contains(QStringLiteral("id")))
                m_replies.insert(o[QStringLiteral("id")].toInt(), o);
        });
        if (webtest::waitFor([this] { return m_socket.state() == QAbstractSocket::ConnectedState; }, 10000))
            return true;
        ADD_FAILURE() << "DevTools: " << url.toStdString() << ": " << m_socket.errorString().toStdString();
        return false;
    }
    // Ids start at 1 and grow per session, so each reply is matched to its own request. take()
    // removes the reply so the hash does not grow. On a timeout it returns an empty object, and so
    // the result is empty too.
    QJsonObject call(const QString& method, const QJsonObject& params = {}, int timeoutMs = 10000)
    {
        const int id = ++m_next;
        m_socket.sendTextMessage(QString::fromUtf8(
            QJsonDocument(QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("method"), method},
                                      {QStringLiteral("params"), params}})
                .toJson(QJsonDocument::Compact)));
        // The wait's outcome is not checked here; callers notice a timeout as an empty result.
        webtest::waitFor([&] { return m_replies.contains(id); }, timeoutMs);
        return m_replies.take(id).value(QStringLiteral("result")).toObject();
    }
    // The value of a JavaScript expression (JSON-able).
    QJsonValue eval(const QString& expression)
    {
        // returnByValue makes the reply carry the value itself under result.value; an expression
        // yielding undefined comes back as a null value.
        return call(QStringLiteral("Runtime.evaluate"),
                    {{QStringLiteral("expression"), expression}, {QStringLiteral("returnByValue"), true}})
            .value(QStringLiteral("result"))
            .toObject()
            .value(QStringLiteral("value"));
    }

private:
    // Connection to one page's DevTools endpoint.
    QWebSocket m_socket;
    // Replies waiting to be taken, keyed by request id.
    QHash<int, QJsonObject> m_replies;
    int m_next = 0;
};

// Uses the same area and dose setup as the JSON tests, but the lower area shows the LCeq minus
// LAeq difference. A browser then loads the page that the server, fed every 100 ms, delivers.
class WebBrowser : public ::testing::Test
{
protected:
    void SetUp() override
    {
        displaytest::FillInfo(info);
        ini.WriteString(kSec, "AbObenWert", "Leq 60 Sekunden");
        ini.WriteString(kSec, "AbObenKanal", "Kanal 1");
        // With 110.0 on the second channel and 96.46 on the first, the difference is 13.54, shown
        // as "13,5".
        ini.WriteString(kSec, "AbUntenWert", "LCeq - LAeq 60 Sekunden");
        ini.WriteString(kSec, "AbUntenKanal", "Kanal 1");
        ini.WriteFloat(kSec, "Dosis1", 95);
        oben.LoadIniValues(ini, info, kSec, "AbOben");
        unten.LoadIniValues(ini, info, kSec, "AbUnten");
        doseData.LoadIniValues(ini, kSec, "Dosis");
        doseValues.LoadIniValues(ini, kSec, "Dosis");
        mom.WriteFloat("Kanal 0", "Leq60", 96.46);
        mom.WriteFloat("Kanal 1", "Leq60", 110.0);
        // Limiter reduction of 1.5, shown on the page as "-1,5".
        mom.WriteFloat("Kanal 0", "Lim", 1.5);
        // Block time of 62 for the dose panel.
        dos.WriteFloat("Allgemein", "Zeitdosis", 62);
        dos.WriteFloat("Kanal 0", "Dosis30Block99", 40);
        QString error;
        ASSERT_TRUE(server.start(QStringLiteral("127.0.0.1"), 0, &error)) << error.toStdString();
        // The day's history is published once; the current values are published now and then
        // refreshed by the timer.
        server.publishDay(day());
        publish();
        // Fresh values all the time, as the engine cycle gives them.
        QObject::connect(&feed, &QTimer::timeout, [this] { publish(); });
        feed.start(100);
    }
    // Kills the browser if it is still running and waits up to 5 seconds for it to exit.
    void TearDown() override
    {
        if (browser.state() != QProcess::NotRunning) {
            browser.kill();
            browser.waitForFinished(5000);
        }
    }

    // Builds the evening of one day: minutes 360 to 719 with sine-shaped levels on both channels,
    // and half-hours 12 to 23. Those twelve half-hours are the 12 table rows the page test counts.
    static TMwTag day()
    {
        TMwTag d;
        d.SetTaggrenze(0.5);
        for (int m = 360; m < 720; ++m) { // 18:00 to 24:00
            TMwMinute mi{};
            mi.Zeit = 46000.0 + d.MinuteToTime(m);
            mi.SekundenGemessen = 60;
            // Levels are stored in hundredths of a dB: 88.00 dB becomes 8800. Channel 0 swings
            // between 80 and 96 dB and channel 1 between 95 and 107 dB.
            mi.Kanalwerte[0].Leq = uint16_t(std::lround((88.0 + 8.0 * std::sin(m / 25.0)) * 100));
            mi.Kanalwerte[1].Leq = uint16_t(std::lround((101.0 + 6.0 * std::sin(m / 31.0)) * 100));
            d.Minute(m) = mi;
        }
        for (int h = 12; h < 24; ++h) {
            TMwHalbeStunde& hs = d.HalbeStunde(h);
            // Half-hour h starts at minute h × 30, so h = 12 begins at minute 360, the first
            // minute filled above.
            hs.Zeit = 46000.0 + d.MinuteToTime(h * 30);
            hs.SekundenGemessen = 1800;
            // On the same hundredths scale, h = 12 gives 9240, that is 92.40 dB.
            hs.Leq30[0] = uint16_t(9000 + h * 20);
            hs.Leq30[1] = uint16_t(10300 + h * 10);
            hs.Lmax[0] = uint16_t(10200 + h * 10);
        }
        return d;
    }

    // Time, event and place are fixed so the page's texts can be compared literally; only stampMs
    // changes with each push.
    void publish()
    {
        web::WebNow v;
        v.stampMs = QDateTime::currentMSecsSinceEpoch();
        v.time = QStringLiteral("23:41:07");
        v.running = true;
        v.everStarted = true;
        v.event = QStringLiteral("Sommerfest am See");
        v.place = QStringLiteral("Festwiese Nord");
        // Raw dose values come first and the dose panel's data second, as in the program.
        doseValues.Calc(dos);
        doseData.Calc(doseValues);
        FillWebValues(v, oben, unten, doseData, mom);
        server.publishNow(v);
    }

    // Starts the browser with remote debugging and opens a DevTools session on its page.
    bool startBrowser(DevTools& tools)
    {
        // Searches the PATH for the executable.
        const QString exe = QStandardPaths::findExecutable(QStringLiteral("chromium"));
        if (exe.isEmpty()) {
            ADD_FAILURE() << "chromium is not installed (scripts/setup installs it)";
            return false;
        }
        browser.setProgram(exe);
        // Port 0 makes the browser choose a debugging port and announce its address on stderr,
        // which is parsed below. The temporary profile keeps each run's browser data apart.
        browser.setArguments({QStringLiteral("--headless=new"), QStringLiteral("--no-sandbox"),
                              QStringLiteral("--disable-gpu"), QStringLiteral("--no-first-run"),
                              QStringLiteral("--hide-scrollbars"), QStringLiteral("--remote-debugging-port=0"),
                              QStringLiteral("--remote-allow-origins=*"),
                              QStringLiteral("--user-data-dir=") + profile.path(), QStringLiteral("about:blank")});
        // Keeps stderr separate so the announcement can be read from it alone.
        browser.setProcessChannelMode(QProcess::SeparateChannels);
        browser.start();
        QString err;
        const QRegularExpression listening(QStringLiteral("DevTools listening on (ws://\\S+)"));
        QString browserUrl;
        // Polls stderr in 20 ms steps, collecting it in err, until the address appears or the
        // process has exited, for at most 30 seconds.
        webtest::waitFor(
            [&] {
                browser.waitForReadyRead(20);
                err += QString::fromUtf8(browser.readAllStandardError());
                const auto m = listening.match(err);
                if (m.hasMatch())
                    browserUrl = m.captured(1);
                return !browserUrl.isEmpty() || browser.state() == QProcess::NotRunning;
            },
            30000);
        if (browserUrl.isEmpty()) {
            ADD_FAILURE() << "chromium did not start: " << err.toStdString();
            return false;
        }
        // The page target of about:blank.
        const QUrl u(browserUrl);
        // The browser's HTTP endpoint on the same port lists its targets as JSON.
        const webtest::HttpReply list = webtest::get(quint16(u.port()), "/json/list", "Connection: close\r\n");
        // The first target of type "page" is used; the test stops there either way.
        for (const QJsonValue& t : QJsonDocument::fromJson(list.body).array())
            if (t[QStringLiteral("type")].toString() == QStringLiteral("page"))
            {
                // The browser names its own host from our Host header, which carries no port.
                QUrl page(t[QStringLiteral("webSocketDebuggerUrl")].toString());
                page.setPort(u.port());
                return tools.open(page.toString());
            }
        ADD_FAILURE() << "no page target: " << list.body.toStdString();
        return false;
    }

    // Loads the page with the given language, theme and viewport and waits for its first pushes.
    bool load(DevTools& tools, const QString& language, bool dark, int width, int height)
    {
        // The page counts its received pushes in body.dataset.updates. The expression guards
        // against a missing body or attribute while the page is still loading, giving 0.
        navigate(tools, language, dark, width, height);
        return webtest::waitFor(
            [&] { return tools.eval(QStringLiteral("Number(document.body && document.body.dataset.updates || 0)")).toInt() >= 3; },
            15000);
    }

    void navigate(DevTools& tools, const QString& language, bool dark, int width, int height)
    {
        // Viewports under 600 pixels wide are emulated as mobile: the 390-wide view is, the
        // 1280-wide one is not.
        tools.call(QStringLiteral("Emulation.setDeviceMetricsOverride"),
                   {{QStringLiteral("width"), width}, {QStringLiteral("height"), height},
                    {QStringLiteral("deviceScaleFactor"), 1}, {QStringLiteral("mobile"), width < 600}});
        // The theme is chosen through the emulated prefers-color-scheme media feature.
        tools.call(QStringLiteral("Emulation.setEmulatedMedia"),
                   {{QStringLiteral("features"),
                     QJsonArray{QJsonObject{{QStringLiteral("name"), QStringLiteral("prefers-color-scheme")},
                                            {QStringLiteral("value"), dark ? QStringLiteral("dark")
                                                                           : QStringLiteral("light")}}}}});
        // The accept-language setting decides the page's language, which the tests read back from
        // the document's lang attribute.
        tools.call(QStringLiteral("Emulation.setUserAgentOverride"),
                   {{QStringLiteral("userAgent"), QStringLiteral("Mozilla/5.0 (Linux; Android 14) Chrome/120 Mobile")},
                    {QStringLiteral("acceptLanguage"), language}});
        // Page events are enabled before navigating to the server's root page.
        tools.call(QStringLiteral("Page.enable"));
        tools.call(QStringLiteral("Page.navigate"),
                   {{QStringLiteral("url"), QStringLiteral("http://127.0.0.1:%1/").arg(server.port())}});
    }

    void screenshot(DevTools& tools, const QString& name)
    {
        const QJsonObject shot = tools.call(QStringLiteral("Page.captureScreenshot"),
                                            {{QStringLiteral("format"), QStringLiteral("png")},
                                             {QStringLiteral("captureBeyondViewport"), false}});
        // The image arrives base64-encoded; an empty result means the capture failed or its call
        // timed out.
        const QByteArray png = QByteArray::fromBase64(shot[QStringLiteral("data")].toString().toLatin1());
        ASSERT_FALSE(png.isEmpty()) << name.toStdString();
        // Creates the shots directory if it is not there yet.
        QDir().mkpath(QStringLiteral("/tmp/shots"));
        QFile f(QStringLiteral("/tmp/shots/%1.png").arg(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(png);
    }

    // The id is put into the quoted JavaScript unescaped; only plain element ids are passed.
    QString text(DevTools& tools, const char* id)
    {
        return tools.eval(QStringLiteral("document.getElementById('%1').textContent").arg(QLatin1String(id))).toString();
    }

    // German format is in force for the whole fixture. The numbers on the page come already
    // formatted from the program side, which is why "100,5%" is expected in the English page too.
    ScopedFormatSettings formats{RegionalFormat::german()};
    // Declared before the areas and the dose helper that hold references to them, since members
    // are constructed in declaration order.
    TStringIniFile mom, dos, info, ini;
    QImage panel{400, 200, QImage::Format_ARGB32};
    TAnzeigeBereichHelper oben{&panel, mom, dos};
    TAnzeigeBereichHelper unten{&panel, mom, dos};
    DoseValues doseValues;
    TDosisHelper doseData{nullptr, dmMessung, &mom, dos, info};
    web::WebServer server;
    // Publishes fresh values every 100 ms until it is stopped.
    QTimer feed;
    QTemporaryDir profile;
    QProcess browser;
};

// Loads the page eight times in one browser: two languages times two themes times two viewports.
// Each time it checks the page's texts against the areas' own formatting and leaves a screenshot.
TEST_F(WebBrowser, PageShowsTheAreasNumbersInBothLanguagesAndThemes)
{
    DevTools tools;
    ASSERT_TRUE(startBrowser(tools));
    // Computes the area values without painting, so their ValueText can be compared below.
    oben.computeValue();
    unten.computeValue();
    // 96.46 rounds to one decimal as "96,5".
    ASSERT_EQ(oben.ValueText(), QStringLiteral("96,5"));
    ASSERT_EQ(unten.ValueText(), QStringLiteral("13,5"));
    struct View { const char* name; int width; int height; };
    for (const QString& language : {QStringLiteral("de-DE"), QStringLiteral("en-US")})
        for (const bool dark : {false, true})
            for (const View& view : {View{"390", 390, 844}, View{"1280", 1280, 800}}) {
                const QString name = QStringLiteral("web-%1-%2-%3")
                                         .arg(language.left(2), QLatin1String(view.name),
                                              dark ? QStringLiteral("dark") : QStringLiteral("light"));
                SCOPED_TRACE(name.toStdString());
                ASSERT_TRUE(load(tools, language, dark, view.width, view.height));
                const bool de = language.startsWith(QLatin1String("de"));
                EXPECT_EQ(tools.eval(QStringLiteral("document.documentElement.lang")).toString(),
                          de ? QStringLiteral("de") : QStringLiteral("en"));
                // The numbers the areas show, as the areas format them.
                EXPECT_EQ(text(tools, "digits0"), oben.ValueText());
                EXPECT_EQ(text(tools, "digits1"), unten.ValueText());
                EXPECT_EQ(text(tools, "legend0"), de ? QStringLiteral("(A) Leq 60 Sekunden") : QStringLiteral("(A) Leq 60 sec"));
                EXPECT_EQ(text(tools, "doseText"), QStringLiteral("100,5%"));
                EXPECT_EQ(text(tools, "limiter"), QStringLiteral("-1,5"));
                EXPECT_EQ(text(tools, "event"), QStringLiteral("Sommerfest am See"));
                EXPECT_EQ(text(tools, "time"), QStringLiteral("23:41:07"));
                // One table row per half-hour of the published day.
                EXPECT_EQ(tools.eval(QStringLiteral("document.querySelectorAll('#halfHours tbody tr').length")).toInt(), 12);
                // Fresh pushes keep the page marked as not stale and the connection notice hidden.
                EXPECT_EQ(tools.eval(QStringLiteral("document.body.dataset.stale")).toString(), QStringLiteral("0"));
                EXPECT_TRUE(tools.eval(QStringLiteral("document.getElementById('conn').hidden")).toBool());
                // The yellow band of the upper area colours its ground (light) or its digits (dark).
                const QString ground = tools.eval(QStringLiteral("getComputedStyle(document.getElementById('area0')).backgroundColor")).toString();
                const QString digits = tools.eval(QStringLiteral("getComputedStyle(document.getElementById('digits0')).color")).toString();
                // In light theme the band colours the area's background; in dark theme it colours
                // the digits.
                EXPECT_EQ(dark ? digits : ground, QStringLiteral("rgb(255, 255, 0)"));
                // The minute chart draws the limit as a dashed red line.
                const int red = tools.eval(QStringLiteral(
                    "(() => { const c = document.getElementById('graph');"
                    " const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data; let n = 0;"
                    " for (let i = 0; i < d.length; i += 4) n += d[i] > 180 && d[i] - d[i + 1] > 80 && d[i] - d[i + 2] > 80;"
                    " return n; })()")).toInt();
                EXPECT_GT(red, 100);
                // Nothing wider than the viewport.
                EXPECT_LE(tools.eval(QStringLiteral("document.documentElement.scrollWidth")).toInt(), view.width);
                screenshot(tools, name);
            }
}

TEST_F(WebBrowser, LostConnectionIsShownAtOnceGreyedAndRetried)
{
    DevTools tools;
    ASSERT_TRUE(startBrowser(tools));
    ASSERT_TRUE(load(tools, QStringLiteral("en-US"), false, 390, 844));
    // The port is kept so the server can come back on the same address the page keeps trying.
    const quint16 port = server.port();
    server.stop();
    // The notice must appear within 3 seconds of the stop, and the stale mark within 4.
    EXPECT_TRUE(webtest::waitFor(
        [&] { return !tools.eval(QStringLiteral("document.getElementById('conn').hidden")).toBool(); }, 3000));
    EXPECT_TRUE(webtest::waitFor(
        [&] { return tools.eval(QStringLiteral("document.body.dataset.stale")).toString() == QStringLiteral("1"); }, 4000));
    EXPECT_TRUE(tools.eval(QStringLiteral("document.getElementById('area0').classList.contains('stale')")).toBool());
    screenshot(tools, QStringLiteral("web-en-390-lost"));
    // The page connects again by itself once the server is back.
    QString error;
    // Restarts the server on the same port; a failure aborts the test with the error text.
    ASSERT_TRUE(server.start(QStringLiteral("127.0.0.1"), port, &error)) << error.toStdString();
    EXPECT_TRUE(webtest::waitFor(
        [&] {
            return tools.eval(QStringLiteral("document.getElementById('conn').hidden")).toBool() &&
                   tools.eval(QStringLiteral("document.body.dataset.stale")).toString() == QStringLiteral("0");
        },
        10000));
    // Values that stop changing at the source (the program stalls) go grey too.
    feed.stop();
    EXPECT_TRUE(webtest::waitFor(
        [&] { return tools.eval(QStringLiteral("document.body.dataset.stale")).toString() == QStringLiteral("1"); }, 5000));
}

// A code with umlaut and euro sign, as the server window takes it, logs in from the browser's code form; a
// wrong one brings the form back with its message, and so does a failed connection, which the page then
// leaves by itself when the server is back.
TEST_F(WebBrowser, CodeWithUmlautAndEuroSignLogsInFromTheCodeForm)
{
    const QString code = QStringLiteral("Bühne-Nacht€7");
    // The server is given only the hash of the code.
    server.setAccessHash(web::hashAccessCode(code));
    DevTools tools;
    ASSERT_TRUE(startBrowser(tools));
    // navigate rather than load, because load waits for pushes, which do not come before logging
    // in.
    navigate(tools, QStringLiteral("en-US"), false, 390, 844);
    const auto formShown = [&] { return !tools.eval(QStringLiteral("document.getElementById('login').hidden")).toBool(); };
    const auto message = [&] {
        return tools.eval(QStringLiteral("document.getElementById('codeWrong').hidden ? '' : "
                                         "document.getElementById('codeWrong').textContent")).toString();
    };
    const auto submit = [&](const QString& typed) {
        // QJsonArray{typed} in compact form is ["…"]; cutting off the brackets leaves a quoted,
        // escaped JavaScript string literal even for the umlaut and euro sign. The trailing "; 1"
        // gives the evaluation a value.
        tools.eval(QStringLiteral("document.getElementById('code').value = %1; document.getElementById('codeButton').click(); 1")
                       .arg(QString::fromUtf8(QJsonDocument(QJsonArray{typed}).toJson(QJsonDocument::Compact)).mid(1).chopped(1)));
    };
    const auto updates = [&] {
        return tools.eval(QStringLiteral("Number(document.body.dataset.updates || 0)")).toInt();
    };
    ASSERT_TRUE(webtest::waitFor(formShown, 10000));
    // Right after the form appears it carries no message yet.
    EXPECT_EQ(message(), QString()); // asked, not yet wrong

    // A code check may take many seconds while the machine is busy, most under the sanitizers (the checks
    // give way to everything else): the waits are generous, a passing check returns at once.
    submit(QStringLiteral("Bühne-Nacht€8"));
    EXPECT_TRUE(webtest::waitFor([&] { return formShown() && message() == QStringLiteral("Wrong access code"); }, 90000))
        << message().toStdString();
    // A rejected code brings no values to the page.
    EXPECT_EQ(updates(), 0);

    submit(code);
    ASSERT_TRUE(webtest::waitFor([&] { return updates() >= 3; }, 90000)) << message().toStdString();
    EXPECT_FALSE(formShown());
    EXPECT_EQ(text(tools, "event"), QStringLiteral("Sommerfest am See"));
    screenshot(tools, QStringLiteral("web-en-390-code"));

    // The server goes away: the form comes back with the reason, the code in it; back by itself later.
    const quint16 port = server.port();
    server.stop();
    EXPECT_TRUE(webtest::waitFor(
        [&] { return formShown() && message().startsWith(QStringLiteral("No connection")); }, 10000))
        << message().toStdString();
    // The form comes back with the typed code still in its field.
    EXPECT_EQ(tools.eval(QStringLiteral("document.getElementById('code').value")).toString(), code);
    screenshot(tools, QStringLiteral("web-en-390-code-lost"));
    QString error;
    ASSERT_TRUE(server.start(QStringLiteral("127.0.0.1"), port, &error)) << error.toStdString();
    // Counted before the restart, so three new pushes prove the page logged in again by itself.
    const int before = updates();
    EXPECT_TRUE(webtest::waitFor([&] { return !formShown() && updates() >= before + 3; }, 15000));
}

// The headroom card and the alarm at phone size in both languages: one row per limit with its word or
// level, the time to it, and its band; the alarm as a band at the top and a red frame round the page that
// flashes; a tap on the band hides it on this device, a new alarm brings it back.
TEST_F(WebBrowser, PhoneShowsHeadroomAndTheAlarm)
{
    LimitStatus st = displaytest::quarterHourLimitsOnePassed(QStringLiteral("FR-2017-1244"), 1);
    st.writeLimitsTo(mom);
    st.writeAlarmTo(mom);

    DevTools tools;
    ASSERT_TRUE(startBrowser(tools));
    for (const QString& language : {QStringLiteral("de-DE"), QStringLiteral("en-US")})
        for (const bool dark : {false, true}) {
            const bool de = language.startsWith(QLatin1String("de"));
            const QString name = QStringLiteral("web-%1-390-alarm-%2").arg(language.left(2), dark ? QStringLiteral("dark") : QStringLiteral("light"));
            SCOPED_TRACE(name.toStdString());
            ASSERT_TRUE(load(tools, language, dark, 390, 844));
            // All iterations share one browser profile, so a dismissal stored by an earlier
            // iteration's tap is cleared first.
            tools.eval(QStringLiteral("localStorage.removeItem('pegrixAlarmHidden'); 1"));
            ASSERT_TRUE(webtest::waitFor([&] { return tools.eval(QStringLiteral("document.body.dataset.alarm")).toString() == QStringLiteral("1"); }, 5000));
            EXPECT_FALSE(tools.eval(QStringLiteral("document.getElementById('headroomBox').hidden")).toBool());
            // One row per limit from the helper: the 15-minute LAeq and LCeq limits.
            EXPECT_EQ(tools.eval(QStringLiteral("document.querySelectorAll('#headroomRows .hrRow').length")).toInt(), 2);
            const auto cell = [&](int row, const char* cls) {
                return tools.eval(QStringLiteral("document.querySelectorAll('#headroomRows .hrRow')[%1].querySelector('.%2').textContent")
                                      .arg(row).arg(QLatin1String(cls))).toString();
            };
            EXPECT_EQ(cell(0, "hrName"), QStringLiteral("LAeq 15 min"));
            EXPECT_EQ(cell(0, "hrReserve"), QStringLiteral("99,1"));
            EXPECT_EQ(cell(0, "hrTime"), de ? QStringLiteral("≤ 102,0 dB · erreicht in 12:30") : QStringLiteral("≤ 102,0 dB · reached in 12:30"));
            EXPECT_EQ(cell(1, "hrName"), QStringLiteral("LCeq 15 min"));
            EXPECT_EQ(cell(1, "hrReserve"), QStringLiteral("—"));
            EXPECT_EQ(cell(1, "hrTime"), de ? QStringLiteral("≤ 118,0 dB · überschritten") : QStringLiteral("≤ 118,0 dB · passed"));
            EXPECT_TRUE(tools.eval(QStringLiteral("document.querySelectorAll('#headroomRows .hrRow')[1].classList.contains('red')")).toBool());
            EXPECT_TRUE(text(tools, "headroomTitle").endsWith(QStringLiteral("France – décret 2017-1244"))) << text(tools, "headroomTitle").toStdString();
            const QString alarm = text(tools, "alarmText");
            EXPECT_EQ(alarm, de ? QStringLiteral("21:04:05  Grenzwert LCeq 15 min überschritten: 118,3 dB (Grenzwert 118,0 dB)")
                                : QStringLiteral("21:04:05  Limit LCeq 15 min passed: 118,3 dB (limit 118,0 dB)"));
            // The frame round the page is red and flashes between two reds.
            const QString frame = QStringLiteral("getComputedStyle(document.body, '::after').borderTopColor");
            QSet<QString> seen;
            // Samples the frame colour for up to 3 seconds until two different colours have been
            // seen; the checks below judge the result.
            webtest::waitFor([&] { seen.insert(tools.eval(frame).toString()); return seen.size() >= 2; }, 3000);
            EXPECT_TRUE(seen.contains(QStringLiteral("rgb(255, 0, 0)"))) << QStringList(seen.values()).join(' ').toStdString();
            EXPECT_GE(seen.size(), 2);
            EXPECT_LE(tools.eval(QStringLiteral("document.documentElement.scrollWidth")).toInt(), 390);
            screenshot(tools, name);
            // A tap hides it here; the same alarm pushed again stays hidden.
            tools.eval(QStringLiteral("document.getElementById('alarm').click(); 1"));
            EXPECT_EQ(tools.eval(QStringLiteral("document.body.dataset.alarm")).toString(), QStringLiteral("0"));
            const int before = tools.eval(QStringLiteral("Number(document.body.dataset.updates)")).toInt();
            // After three more pushes of the same alarm, it must still be hidden.
            ASSERT_TRUE(webtest::waitFor([&] { return tools.eval(QStringLiteral("Number(document.body.dataset.updates)")).toInt() >= before + 3; }, 5000));
            EXPECT_EQ(tools.eval(QStringLiteral("document.body.dataset.alarm")).toString(), QStringLiteral("0"));
            EXPECT_TRUE(tools.eval(QStringLiteral("document.getElementById('alarm').hidden")).toBool());
        }
    // A new alarm comes back.
    st.alarm.number = 2;
    st.alarm.time = QStringLiteral("21:30:00");
    st.writeAlarmTo(mom);
    EXPECT_TRUE(webtest::waitFor([&] { return tools.eval(QStringLiteral("document.body.dataset.alarm")).toString() == QStringLiteral("1"); }, 5000));
    EXPECT_TRUE(text(tools, "alarmText").startsWith(QStringLiteral("21:30:00")));
}

} // namespace

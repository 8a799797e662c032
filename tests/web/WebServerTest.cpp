#include "WebTestSupport.h"

#include "core/MwTag.h"
#include "files/Dateiverwaltung.h"
#include "platform/TextEncoding.h"
#include "web/WebAccess.h"
#include "web/WebServer.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTcpSocket>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

using namespace webtest;

namespace {

// Two areas with distinct text, legends, colours and band, plus dose fields as preformatted text.
// The JSON test compares these literals field by field, so a changed literal here must be changed
// there too.
web::WebNow knownValues()
{
    web::WebNow v;
    // A current stamp keeps the reported age within the 0 to 5000 ms the JSON test accepts.
    v.stampMs = QDateTime::currentMSecsSinceEpoch();
    v.time = QStringLiteral("21:15:03");
    v.running = true;
    v.everStarted = true;
    v.event = QStringLiteral("Sommerfest Süd");
    v.place = QStringLiteral("Festwiese");
    v.areasValid = true;
    v.areas[0] = {QStringLiteral("(A) Leq 60 Sekunden"), QStringLiteral("(A) Leq 60 Sekunden"),
                  QStringLiteral("(A) Leq 60 sec"), QStringLiteral("93.5"), 93.45f, QStringLiteral("#ffff00"),
                  QStringLiteral("#000000"), QStringLiteral("yellow"), QString(), QString()};
    v.areas[1] = {QStringLiteral("(C) LCpeak"), QStringLiteral("(C) LCpeak"), QStringLiteral("(C) LCpeak"),
                  QStringLiteral("-"), 55.0, QStringLiteral("#008000"), QStringLiteral("#000000"),
                  QStringLiteral("green"), QString(), QString()};
    v.doseValid = true;
    v.doseChannel = QStringLiteral("A");
    v.dose = 42.25;
    v.doseText = QStringLiteral("42.3%");
    v.dose100Text = QStringLiteral("99.0 dB");
    v.blockTime = 50;
    v.blockTimeText = QStringLiteral("50.0%");
    return v;
}

class WebServerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QString error;
        // A fatal failure in SetUp keeps the test body from running against a server that is not
        // listening.
        ASSERT_TRUE(server.start(QStringLiteral("127.0.0.1"), 0, &error)) << error.toStdString();
        port = server.port();
        ASSERT_NE(port, 0);
    }

    // The server still answers a plain page request after whatever the test did.
    void expectAlive()
    {
        const HttpReply r = get(port, "/");
        EXPECT_EQ(r.status, 200);
        // The canvas marks the bundled dashboard page, as opposed to an error page that also
        // answers 200.
        EXPECT_TRUE(r.body.contains("<canvas id=\"graph\""));
    }

    web::WebServer server;
    quint16 port = 0;
};

TEST_F(WebServerTest, BundledFilesAreServedWithTheirTypes)
{
    struct Case { QByteArray path; QByteArray type; QByteArray content; };
    for (const Case& c : {Case{"/", "text/html", "<!DOCTYPE html>"}, Case{"/index.html", "text/html", "app.js"},
                          Case{"/style.css", "text/css", "prefers-color-scheme: dark"},
                          Case{"/app.js", "text/javascript", "new WebSocket"}}) {
        const HttpReply r = get(port, c.path);
        EXPECT_EQ(r.status, 200) << c.path.constData();
        EXPECT_TRUE(r.head.contains("Content-Type: " + c.type)) << c.path.constData();
        EXPECT_TRUE(r.body.contains(c.content)) << c.path.constData();
        // The server closes after each answer; otherwise rawHttp would wait out its full 5 s.
        EXPECT_TRUE(r.closedByServer);
    }
    // HEAD must give the same status as GET but no body.
    const HttpReply head = rawHttp(port, "HEAD / HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_EQ(head.status, 200);
    EXPECT_TRUE(head.body.isEmpty());
}

TEST_F(WebServerTest, NowIsTheJsonOfThePublishedValues)
{
    server.publishNow(knownValues());
    const HttpReply r = get(port, "/api/now");
    ASSERT_EQ(r.status, 200);
    EXPECT_TRUE(r.head.contains("Content-Type: application/json"));
    const QJsonObject o = QJsonDocument::fromJson(r.body).object();
    EXPECT_EQ(o["type"].toString(), "now");
    EXPECT_EQ(o["time"].toString(), "21:15:03");
    EXPECT_TRUE(o["running"].toBool());
    EXPECT_EQ(o["event"].toString(), QStringLiteral("Sommerfest Süd"));
    EXPECT_EQ(o["place"].toString(), "Festwiese");
    EXPECT_GE(o["age"].toDouble(), 0);
    EXPECT_LT(o["age"].toDouble(), 5000);
    const QJsonArray areas = o["areas"].toArray();
    ASSERT_EQ(areas.size(), 2);
    EXPECT_EQ(areas[0]["text"].toString(), "93.5");
    EXPECT_EQ(areas[0]["legendEn"].toString(), "(A) Leq 60 sec");
    EXPECT_EQ(areas[0]["ground"].toString(), "#ffff00");
    EXPECT_EQ(areas[0]["band"].toString(), "yellow");
    EXPECT_EQ(areas[1]["text"].toString(), "-");
    EXPECT_EQ(o["dose"]["text"].toString(), "42.3%");
    EXPECT_EQ(o["dose"]["level100"].toString(), "99.0 dB");
    EXPECT_DOUBLE_EQ(o["dose"]["blockTime"].toDouble(), 50);
    // knownValues sets no limiter, so the field is present but null.
    EXPECT_TRUE(o["limiter"].isNull());
}

TEST_F(WebServerTest, DayCsvIsTheMinuteExport)
{
    TMwTag day;
    TMwMinute m{};
    m.Zeit = 46000.5;
    m.SekundenGemessen = 60;
    // Leq is stored in hundredths of a dB: 9345 becomes 93.45 in the export, and 10120 becomes
    // 101.2.
    m.Kanalwerte[0].Leq = 9345;
    m.Kanalwerte[1].Leq = 10120;
    day.Minute(720) = m;
    server.publishDay(day);
    const HttpReply r = get(port, "/api/day.csv");
    ASSERT_EQ(r.status, 200);
    EXPECT_TRUE(r.head.contains("Content-Type: text/csv"));
    // Byte for byte the minute export of the same day, passed through ToAnsi.
    EXPECT_EQ(r.body, ToAnsi(TDateiverwaltung::csvText(day)));
    // Either decimal separator is accepted, since the export's own formatting decides it.
    EXPECT_TRUE(r.body.contains("93.45") || r.body.contains("93,45"));
}

TEST_F(WebServerTest, ClosedMinuteReachesAConnectedSocket)
{
    server.publishNow(knownValues());
    SocketClient c;
    ASSERT_TRUE(c.open(port));
    // On connect: the day, then the values; then pushes follow.
    ASSERT_TRUE(waitFor([&] { return c.count("day") >= 1 && c.count("now") >= 3; }));
    EXPECT_EQ(c.messages.first()["type"].toString(), "day");
    EXPECT_EQ(c.last("now")["areas"].toArray()[0].toObject()["text"].toString(), "93.5");
    // Nothing has been published with publishDay yet, so the first day message carries no minutes.
    EXPECT_TRUE(c.last("day")["minutes"].toArray().isEmpty());

    TMwTag day;
    TMwMinute m{};
    m.Zeit = 46000.5;
    m.SekundenGemessen = 60;
    m.Kanalwerte[0].Leq = 9345;
    m.Kanalwerte[1].Leq = 10120;
    // The minute index is sent as the first element of its entry, so this one arrives as [17,
    // 93.45, 101.2].
    day.Minute(17) = m;
    server.publishDay(day);
    ASSERT_TRUE(waitFor([&] { return c.count("day") >= 2; }));
    const QJsonArray minutes = c.last("day")["minutes"].toArray();
    ASSERT_EQ(minutes.size(), 1);
    EXPECT_EQ(minutes[0].toArray()[0].toInt(), 17);
    EXPECT_DOUBLE_EQ(minutes[0].toArray()[1].toDouble(), 93.45);
    EXPECT_DOUBLE_EQ(minutes[0].toArray()[2].toDouble(), 101.2);
}

TEST_F(WebServerTest, PushesFiveTimesASecond)
{
    SocketClient c;
    ASSERT_TRUE(c.open(port));
    // Two pushes first, so the count starts after the burst sent on connect.
    ASSERT_TRUE(waitFor([&] { return c.count("now") >= 2; }));
    const int before = c.count("now");
    QElapsedTimer t;
    t.start();
    // The condition depends only on time; the loop is there to spin the event loop so pushes keep
    // arriving for about one second.
    waitFor([&] { return t.elapsed() >= 1000; }, 2000);
    const int pushes = c.count("now") - before;
    // Five pushes a second give 5 in one second; one either side is allowed for timer jitter.
    EXPECT_GE(pushes, 4);
    EXPECT_LE(pushes, 6);
}

TEST_F(WebServerTest, AccessCodeIsNeededForDataAndSockets)
{
    // The cases run in order against the same hash. The last one differs only in a lowercase n, so
    // one accepted request does not admit later ones and the comparison is case-sensitive.
    server.setAccessHash(web::hashAccessCode(QStringLiteral("Nacht 42"), 1000));
    server.publishNow(knownValues());
    struct Case { const char* name; QByteArray target; QByteArray headers; int status; };
    for (const Case& c : {Case{"none", "/api/now", {}, 401},
                          Case{"wrong", "/api/now", "Authorization: Bearer Nacht 41\r\n", 401},
                          Case{"wrong query", "/api/now?code=Nacht%2041", {}, 401},
                          Case{"csv none", "/api/day.csv", {}, 401},
                          Case{"socket none", "/ws", "Upgrade: websocket\r\nConnection: Upgrade\r\n", 401},
                          Case{"right", "/api/now", "Authorization: Bearer Nacht 42\r\n", 200},
                          Case{"right query", "/api/now?code=Nacht%2042", {}, 200},
                          Case{"right again", "/api/now", "Authorization: Bearer Nacht 42\r\n", 200},
                          Case{"wrong after right", "/api/now", "Authorization: Bearer nacht 42\r\n", 401},
                          Case{"page itself", "/", {}, 200}}) {
        const HttpReply r = get(port, c.target, c.headers);
        EXPECT_EQ(r.status, c.status) << c.name;
        // A refusal must carry WWW-Authenticate and none of the published event name or level.
        if (c.status == 401) {
            EXPECT_FALSE(r.body.contains("Sommerfest")) << c.name;
            EXPECT_FALSE(r.body.contains("93.5")) << c.name;
            EXPECT_TRUE(r.head.contains("WWW-Authenticate")) << c.name;
        }
    }
    SocketClient refused;
    // A WebSocket with a wrong code must fail to open and receive no message.
    EXPECT_FALSE(refused.open(port, QStringLiteral("?code=falsch")));
    EXPECT_TRUE(refused.messages.isEmpty());
    SocketClient admitted;
    ASSERT_TRUE(admitted.open(port, QStringLiteral("?code=Nacht%2042")));
    EXPECT_TRUE(waitFor([&] { return admitted.count("now") >= 1; }));
}

TEST_F(WebServerTest, TraversalAndUnknownPathsAreRefused)
{
    struct Case { QByteArray target; int status; };
    // Encoded or backslash dot segments, a double slash, a dot segment after a file, a NUL byte,
    // an absolute URL and an asterisk are malformed (400). Well-formed but unknown paths are 404.
    // No answer may contain a passwd line or the page itself.
    for (const Case& c : {Case{"/../../../../etc/passwd", 400}, Case{"/%2e%2e/%2e%2e/etc/passwd", 400},
                          Case{"/%2E%2E%2F%2E%2E%2Fetc%2Fpasswd", 400}, Case{"/..%5c..%5cwin.ini", 400},
                          Case{"/%5c..%5cetc", 400}, Case{"//etc/passwd", 400}, Case{"/style.css/../app.js", 400},
                          Case{"/index.html%00.css", 400}, Case{"/etc/passwd", 404}, Case{"/resources/web/", 404},
                          Case{"/api/", 404}, Case{"http://example.org/", 400}, Case{"*", 400}}) {
        const HttpReply r = get(port, c.target);
        EXPECT_EQ(r.status, c.status) << c.target.constData();
        EXPECT_FALSE(r.body.contains("root:")) << c.target.constData();
        EXPECT_FALSE(r.body.contains("<!DOCTYPE")) << c.target.constData();
    }
    expectAlive();
}

TEST_F(WebServerTest, OversizedRequestsAreRefusedAndTheServerLivesOn)
{
    const web::WebLimits limits = server.limits();
    // A request line over the bound, with and without its end in sight.
    EXPECT_EQ(get(port, "/" + QByteArray(limits.maxRequestLine + 100, 'a')).status, 414);
    EXPECT_EQ(rawHttp(port, "GET /" + QByteArray(100000, 'b')).status, 414);
    // Headers over the bound.
    QByteArray many;
    // 200 lines of about 76 bytes each, roughly 15 KB of headers.
    for (int i = 0; i < 200; ++i)
        many += "X-Filler-" + QByteArray::number(i) + ": " + QByteArray(60, 'c') + "\r\n";
    EXPECT_EQ(get(port, "/", many).status, 431);
    // A 10 MB body is refused on its head, before it is read.
    {
        QTcpSocket s;
        s.connectToHost(QHostAddress::LocalHost, port);
        ASSERT_TRUE(s.waitForConnected(5000));
        s.write("POST /api/now HTTP/1.1\r\nHost: x\r\nContent-Length: 10485760\r\n\r\n");
        // The status has to arrive while the body is still unsent, so the 413 is decided from the
        // head alone.
        ASSERT_TRUE(waitFor([&] { s.waitForReadyRead(20); return s.peek(64).contains("HTTP/1.1"); }));
        EXPECT_TRUE(s.readAll().startsWith("HTTP/1.1 413"));
        const QByteArray chunk(1 << 20, 'x');
        // Up to ten 1 MiB chunks (1 << 20 bytes), sent only while the socket is still connected;
        // the server must drop the connection within 5 s instead of reading them.
        for (int i = 0; i < 10 && s.state() == QAbstractSocket::ConnectedState; ++i) {
            s.write(chunk);
            s.waitForBytesWritten(200);
        }
        EXPECT_TRUE(waitFor([&] { s.waitForReadyRead(20); return s.state() != QAbstractSocket::ConnectedState; }, 5000));
    }
    // A chunked body is refused like an oversized one, an unknown method gets 405, and a request
    // line without method, target and version gets 400.
    EXPECT_EQ(rawHttp(port, "PUT / HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n").status, 413);
    EXPECT_EQ(rawHttp(port, "DELETE / HTTP/1.1\r\nHost: x\r\n\r\n").status, 405);
    EXPECT_EQ(rawHttp(port, "GARBAGE\r\n\r\n").status, 400);
    expectAlive();
}

TEST_F(WebServerTest, FrameOverTheBoundClosesThatSocketOnly)
{
    SocketClient big, other;
    ASSERT_TRUE(big.open(port));
    ASSERT_TRUE(other.open(port));
    // 1000 characters over maxFrame in a single text message.
    big.socket.sendTextMessage(QString(int(server.limits().maxFrame) + 1000, QLatin1Char('z')));
    ASSERT_TRUE(waitFor([&] { return big.closed; }));
    // The oversized client is closed with CloseCodeTooMuchData, while the other connection stays
    // open.
    EXPECT_EQ(big.closeCode, QWebSocketProtocol::CloseCodeTooMuchData);
    // A small message is read and ignored; the other client keeps receiving.
    other.socket.sendTextMessage(QStringLiteral("hallo"));
    const int before = other.count("now");
    EXPECT_TRUE(waitFor([&] { return other.count("now") >= before + 3; }));
    EXPECT_FALSE(other.closed);
    expectAlive();
}

TEST_F(WebServerTest, ClientBeyondTheBoundIsRefusedPolitely)
{
    web::WebLimits limits = server.limits();
    // The default bound is 100 clients; the loop below fills it exactly.
    ASSERT_EQ(limits.maxClients, 100);
    limits.maxPerAddress = 200; // all of them come from 127.0.0.1 here; the bound per address is tested apart
    server.setLimits(limits);
    std::vector<std::unique_ptr<SocketClient>> clients;
    for (int i = 0; i < 100; ++i) {
        clients.push_back(std::make_unique<SocketClient>());
        ASSERT_TRUE(clients.back()->open(port)) << i;
    }
    // The server counts the sockets itself, so the test waits until all 100 are registered before
    // probing.
    ASSERT_TRUE(waitFor([&] { return server.socketCount() == 100; }));
    QSignalSpy log(&server, &web::WebServer::Protokoll);
    const HttpReply r = get(port, "/");
    // With the bound reached, a plain page request also gets 503, with a Retry-After header.
    EXPECT_EQ(r.status, 503);
    EXPECT_TRUE(r.head.contains("Retry-After:"));
    EXPECT_TRUE(r.body.contains("Too many clients"));
    SocketClient extra;
    EXPECT_FALSE(extra.open(port));
    const auto refusalLogged = [&] {
        for (const auto& args : log)
            if (args.first().toString().contains(QStringLiteral("abgewiesen (100 Verbindungen)")))
                return true;
        return false;
    };
    // The refusal is logged with the count of open connections.
    EXPECT_TRUE(waitFor(refusalLogged, 3000));
    // The 100 still receive; one leaving makes room.
    const int before = clients.front()->count("now");
    EXPECT_TRUE(waitFor([&] { return clients.front()->count("now") > before; }));
    clients.back()->socket.close();
    // Closing one client brings the count back to 99, so a new client fits again.
    ASSERT_TRUE(waitFor([&] { return server.socketCount() == 99; }));
    expectAlive();
}

TEST_F(WebServerTest, ConnectsAndRefusalsAreLogged)
{
    // The spy is attached before the client connects, so the connect, the 400 for "/../x" and the
    // disconnect at the end of the block are all captured.
    QSignalSpy log(&server, &web::WebServer::Protokoll);
    {
        SocketClient c;
        ASSERT_TRUE(c.open(port));
        get(port, "/../x");
    }
    ASSERT_TRUE(waitFor([&] { return log.size() >= 3; }));
    QStringList lines;
    for (const auto& args : log)
        lines << args.first().toString();
    const QString all = lines.join('\n');
    EXPECT_TRUE(all.contains(QStringLiteral("127.0.0.1 verbunden"))) << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("abgewiesen: 400"))) << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("getrennt"))) << all.toStdString();
}

TEST_F(WebServerTest, StopClosesEverythingAndStartAgainWorks)
{
    SocketClient c;
    ASSERT_TRUE(c.open(port));
    server.stop();
    // A stopped server reports port 0, closes its open sockets and answers nothing on the old port
    // (status 0).
    EXPECT_EQ(server.port(), 0);
    EXPECT_TRUE(waitFor([&] { return c.closed; }));
    EXPECT_EQ(get(port, "/").status, 0);
    QString error;
    // The same object can listen again after stop, on a newly chosen port.
    ASSERT_TRUE(server.start(QStringLiteral("127.0.0.1"), 0, &error));
    port = server.port();
    expectAlive();
    // An unparsable address makes start fail and fills the error text.
    EXPECT_FALSE(server.start(QStringLiteral("no address"), 0, &error));
    EXPECT_FALSE(error.isEmpty());
}

} // namespace

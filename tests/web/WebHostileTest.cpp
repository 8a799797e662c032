// The dashboard against a hostile host on the venue network: floods reach the main thread as one batch of
// log lines a second, wrong codes make their address wait, one address cannot hold more than its share of
// connections, and code checks never slow the pushes to a logged-in page.

#include "WebHammer.h"
#include "WebTestSupport.h"

#include "web/WebAccess.h"
#include "web/WebServer.h"
#include "web/WebWorker.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>
#include <QTcpSocket>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

using namespace webtest;

namespace {

const QString kCode = QStringLiteral("Bühne-Nacht€7");

QByteArray bearer(const QString& code)
{
    return "Authorization: Bearer b64:" + code.toUtf8().toBase64() + "\r\n";
}

QHostAddress host(int last)
{
    return QHostAddress(QStringLiteral("127.0.0.%1").arg(last));
}

class WebHostileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QString error;
        ASSERT_TRUE(server.start(QStringLiteral("127.0.0.1"), 0, &error)) << error.toStdString();
        port = server.port();
        // Few rounds: the tests are about when checks run, not how long one takes.
        server.setAccessHash(web::hashAccessCode(kCode, 2000));
    }

    // Every log line with the time it reached this thread.
    struct LogRecorder
    {
        explicit LogRecorder(web::WebServer& s)
        {
            clock.start();
            QObject::connect(&s, &web::WebServer::Protokoll, &context, [this](const QString& line) {
                lines << line;
                at << clock.elapsed();
            });
        }
        int count(const QString& part) const
        {
            int n = 0;
            for (const QString& l : lines)
                n += l.contains(part);
            return n;
        }
        QObject context;
        QElapsedTimer clock;
        QStringList lines;
        QList<qint64> at;
    };

    web::WebServer server;
    quint16 port = 0;
};

TEST_F(WebHostileTest, TheCodeArrivesInEveryFormAsUtf8)
{
    const QByteArray utf8 = kCode.toUtf8();
    struct Case { const char* name; QByteArray target; QByteArray headers; int status; };
    for (const Case& c :
         {Case{"page: base64 of UTF-8", "/api/now", bearer(kCode), 200},
          Case{"base64url", "/api/now",
               "Authorization: Bearer b64:" + utf8.toBase64(QByteArray::Base64UrlEncoding) + "\r\n", 200},
          Case{"UTF-8 as it is (Prometheus, curl)", "/api/now", "Authorization: Bearer " + utf8 + "\r\n", 200},
          Case{"socket query, percent-encoded", "/api/now?code=" + utf8.toPercentEncoding(), {}, 200},
          Case{"one character off", "/api/now", bearer(QStringLiteral("Bühne-Nacht€8")), 401}}) {
        const HttpReply r = get(port, c.target, c.headers);
        EXPECT_EQ(r.status, c.status) << c.name;
    }
    // An older page sent "ü" as one Latin-1 byte; such a code still logs in.
    server.setAccessHash(web::hashAccessCode(QStringLiteral("Grüne Wiese 12"), 2000));
    EXPECT_EQ(get(port, "/api/now", "Authorization: Bearer " + QStringLiteral("Grüne Wiese 12").toLatin1() + "\r\n").status,
              200);
}

// Five wrong codes are answered; then the address waits (429 with the seconds left, no check made, a
// right code included), each wait twice the one before; it is logged once; other addresses go on.
TEST_F(WebHostileTest, WrongCodesMakeTheAddressWaitLongerAndLonger)
{
    web::WebLimits limits = server.limits();
    limits.backoffStartMs = 400;
    limits.backoffMaxMs = 800;
    server.setLimits(limits);
    LogRecorder log(server);
    const QByteArray wrong = bearer(QStringLiteral("falsch-falsch"));
    for (int i = 1; i <= 5; ++i)
        ASSERT_EQ(get(port, "/api/now", wrong).status, 401) << i;
    QElapsedTimer since;
    since.start();
    const HttpReply waiting = get(port, "/api/now", wrong);
    EXPECT_EQ(waiting.status, 429);
    EXPECT_EQ(headerValue(waiting, "Retry-After"), "1");
    EXPECT_EQ(get(port, "/api/now", bearer(kCode)).status, 429); // the right code waits too
    EXPECT_EQ(get(port, "/metrics", bearer(kCode)).status, 404);  // a path that needs no code is not held
    EXPECT_EQ(get(port, "/").status, 200);                        // nor the page
    // Another host is not held back.
    EXPECT_EQ(get(port, "/api/now", bearer(kCode), host(9)).status, 200);

    ASSERT_TRUE(waitFor([&] { return since.elapsed() >= 450; }, 2000));
    EXPECT_EQ(get(port, "/api/now", wrong).status, 401); // the sixth wrong code: now 800 ms
    since.restart();
    EXPECT_EQ(get(port, "/api/now", wrong).status, 429);
    ASSERT_TRUE(waitFor([&] { return since.elapsed() >= 500; }, 2000));
    EXPECT_EQ(get(port, "/api/now", bearer(kCode)).status, 429); // 400 ms would have been over by now
    ASSERT_TRUE(waitFor([&] { return since.elapsed() >= 850; }, 2000));
    EXPECT_EQ(get(port, "/api/now", bearer(kCode)).status, 200);
    // The right code cleared the address: five wrong ones are free again.
    for (int i = 1; i <= 5; ++i)
        EXPECT_EQ(get(port, "/api/now", wrong).status, 401) << i;

    ASSERT_TRUE(waitFor([&] { return log.count(QStringLiteral("falsche Zugangscodes")) >= 2; }, 3000));
    // Once when the first wait began, once more after the address was cleared and began again.
    EXPECT_EQ(log.count(QStringLiteral("Web: 127.0.0.1: 5 falsche Zugangscodes")), 2) << log.lines.join('\n').toStdString();
}

// Many addresses guessing at once: each one that begins to wait is reported, one by one up to five a second,
// the rest of that second as a count, and nothing twice.
TEST_F(WebHostileTest, EveryAddressThatBeginsToWaitIsReportedOnceOrCounted)
{
    LogRecorder log(server);
    WebHammer guessers({WebHammer::Mode::Request, port, 12, 12, 30,
                        "GET /api/now HTTP/1.1\r\nHost: x\r\n" + bearer(QStringLiteral("geraten-0000")).toStdString() +
                            "\r\n",
                        10});
    const QRegularExpression single(QStringLiteral("^Web: 127\\.0\\.0\\.(\\d+): 5 falsche Zugangscodes"));
    const QRegularExpression summed(QStringLiteral("^Web: (\\d+) weitere Adressen warten"));
    QSet<int> named;
    int counted = 0;
    int repeated = 0;
    const auto reported = [&] {
        named.clear();
        counted = 0;
        repeated = 0;
        for (const QString& line : log.lines) {
            if (const auto m = single.match(line); m.hasMatch()) {
                repeated += named.contains(m.captured(1).toInt());
                named.insert(m.captured(1).toInt());
            }
            if (const auto m = summed.match(line); m.hasMatch())
                counted += m.captured(1).toInt();
        }
        return int(named.size()) + counted;
    };
    // Until all twelve were reported (a busy machine takes longer), then a little more: nothing further.
    guessers.start(std::chrono::milliseconds(20000));
    waitFor([&] { return reported() >= 12; }, 20000);
    waitFor([] { return false; }, 1500);
    guessers.stop();
    std::string seen;
    for (const auto& [status, n] : guessers.answers())
        seen += std::to_string(status) + ": " + std::to_string(n) + "  ";
    EXPECT_EQ(reported(), 12) << seen << "\n" << log.lines.join('\n').toStdString();
    EXPECT_EQ(repeated, 0);
    EXPECT_GT(guessers.answered(429), 0) << seen;
    for (const int h : named) {
        EXPECT_GE(h, 30);
        EXPECT_LT(h, 42);
    }
}

// One address holds at most its bound of connections; more are closed at once; others are still served
// and a freed place is usable again.
TEST_F(WebHostileTest, OneAddressHoldsAtMostItsShareOfConnections)
{
    web::WebLimits limits = server.limits();
    ASSERT_EQ(limits.maxPerAddress, 16);
    limits.maxPerAddress = 3;
    server.setLimits(limits);
    LogRecorder log(server);
    std::vector<std::unique_ptr<QTcpSocket>> held;
    for (int i = 0; i < 3; ++i) {
        held.push_back(std::make_unique<QTcpSocket>());
        held.back()->bind(host(5));
        held.back()->connectToHost(QHostAddress::LocalHost, port);
        ASSERT_TRUE(held.back()->waitForConnected(5000));
    }
    ASSERT_TRUE(waitFor([&] { return server.connectionCount() == 3; }));
    const HttpReply over = get(port, "/", {}, host(5));
    EXPECT_EQ(over.status, 0);
    EXPECT_TRUE(over.closedByServer);
    EXPECT_EQ(get(port, "/", {}, host(6)).status, 200);
    EXPECT_EQ(get(port, "/").status, 200);
    held.back()->abort();
    ASSERT_TRUE(waitFor([&] { return server.connectionCount() == 2; }));
    EXPECT_EQ(get(port, "/", {}, host(5)).status, 200);
    EXPECT_TRUE(waitFor([&] { return log.count(QStringLiteral("127.0.0.5 abgewiesen (3 Verbindungen je Adresse)")) == 1; }, 3000))
        << log.lines.join('\n').toStdString();
}

// A flood of connections (refused beyond the bounds) reaches this thread as one batch of lines a second:
// at most five lines as they are, the rest summed up as counts.
TEST_F(WebHostileTest, AFloodReachesTheMainThreadOnceASecondAsCounts)
{
    web::WebLimits limits = server.limits();
    limits.maxClients = 20;
    limits.maxPerAddress = 4;
    server.setLimits(limits);
    LogRecorder log(server);
    WebHammer flood({WebHammer::Mode::Flood, port, 120, 10, 2, {}});
    flood.start(std::chrono::milliseconds(3500));
    waitFor([] { return false; }, 5000);
    flood.join();
    ASSERT_GT(flood.connectionsMade(), 200);
    ASSERT_FALSE(log.at.isEmpty());
    // Batches: lines that arrived together. They are a second apart and hold at most 5 + 2 lines.
    QList<qint64> batches;
    QList<int> sizes;
    for (const qint64 t : log.at) {
        if (batches.isEmpty() || t - batches.last() > 50) {
            batches << t;
            sizes << 0;
        }
        ++sizes.last();
    }
    for (int i = 1; i < batches.size(); ++i)
        EXPECT_GE(batches[i] - batches[i - 1], 900) << i;
    for (const int n : sizes)
        EXPECT_LE(n, web::WebWorker::MaxSingleLinesPerSecond + 2);
    EXPECT_LE(batches.size(), 7);
    // The refusals are counted, and what they sum to matches the refusals as they happened.
    const QRegularExpression summed(QStringLiteral("^Web: (\\d+) Verbindungen abgewiesen \\(zuletzt: .*abgewiesen"));
    long long counted = 0;
    for (const QString& line : log.lines)
        if (const auto m = summed.match(line); m.hasMatch())
            counted += m.captured(1).toLongLong();
    EXPECT_GT(counted, 50) << log.lines.join('\n').toStdString();
}

// 64 connections from 64 addresses guessing codes as fast as they can: a page that is logged in still gets
// its five updates a second, evenly, while the guesses are checked (and then held back) beside it.
TEST_F(WebHostileTest, SixtyFourGuessersLeaveALoggedInPageItsFiveUpdatesASecond)
{
    server.setAccessHash(web::hashAccessCode(kCode)); // the real cost of a check
    SocketClient page;
    ASSERT_TRUE(page.open(port, QStringLiteral("?code=") + QString::fromLatin1(kCode.toUtf8().toPercentEncoding())));
    ASSERT_TRUE(waitFor([&] { return page.count("now") >= 2; }));
    QList<qint64> arrivals;
    QElapsedTimer clock;
    clock.start();
    QObject::connect(&page.socket, &QWebSocket::textMessageReceived, &page.socket,
                     [&](const QString& m) {
                         if (m.contains(QLatin1String("\"type\":\"now\"")))
                             arrivals << clock.elapsed();
                     });
    WebHammer guessers({WebHammer::Mode::Request, port, 64, 64, 10,
                        "GET /api/now HTTP/1.1\r\nHost: x\r\n" + bearer(QStringLiteral("geraten-0000")).toStdString() +
                            "\r\n",
                        10});
    guessers.start(std::chrono::milliseconds(8000));
    waitFor([&] { return clock.elapsed() >= 8000; }, 9000);
    guessers.join();
    ASSERT_GE(arrivals.size(), 2);
    const double rate = (arrivals.size() - 1) * 1000.0 / double(arrivals.last() - arrivals.first());
    qint64 gap = 0;
    for (int i = 1; i < arrivals.size(); ++i)
        gap = std::max(gap, arrivals[i] - arrivals[i - 1]);
    const auto answers = guessers.answers();
    std::string seen;
    for (const auto& [status, n] : answers)
        seen += std::to_string(status) + ": " + std::to_string(n) + "  ";
    // A loaded test machine may drop an update or two of the forty; a page starved by the checks loses
    // far more, and the longest gap below catches a stall.
    EXPECT_GE(rate, 4.7) << seen;
    EXPECT_LE(gap, 500) << seen;
    EXPECT_FALSE(page.closed);
    // The guesses were real work: each 401 is a full check (about one a second on a two-core machine
    // loaded by others, where the checks give way; a dozen or more on a quiet one), and the many beyond
    // were held back (503 while the checks are busy, 429 for an address that waits).
    EXPECT_GE(guessers.answered(401), 3) << seen;
    EXPECT_GT(guessers.answered(429) + guessers.answered(503), 500) << seen;
}

// /metrics is off unless switched on; then it needs the code as a bearer token and gives the figures in
// the Prometheus text format.
TEST_F(WebHostileTest, MetricsAreOffByDefaultAndBehindTheCode)
{
    web::WebNow v;
    v.stampMs = QDateTime::currentMSecsSinceEpoch();
    v.event = QStringLiteral("Sommer \"fest\"");
    v.measuresValid = true;
    v.measures.leq[0][4] = 96.25;
    v.measures.leq[1][4] = 104.5;
    v.measures.leq[0][0] = std::numeric_limits<double>::quiet_NaN();
    v.measures.lcpeak = 128.75;
    v.measures.dose[0][0] = 42.5;
    v.measures.limiter = 3;
    v.measures.measuring = true;
    v.measures.minutesSaved = 17;
    v.measures.failedSaves = 1;
    v.measures.viewers = 2;
    server.publishNow(v);
    EXPECT_EQ(get(port, "/metrics", bearer(kCode)).status, 404);
    server.setMetricsEnabled(true);
    EXPECT_EQ(get(port, "/metrics").status, 401);
    EXPECT_EQ(get(port, "/metrics", "Authorization: Bearer falsch-falsch\r\n").status, 401);
    const HttpReply r = get(port, "/metrics", "Authorization: Bearer " + kCode.toUtf8() + "\r\n");
    ASSERT_EQ(r.status, 200);
    EXPECT_TRUE(headerValue(r, "Content-Type").startsWith("text/plain; version=0.0.4"));
    for (const QByteArray& line :
         {QByteArray("pegrix_leq_db{weighting=\"A\",window=\"60s\"} 96.25\n"),
          QByteArray("pegrix_leq_db{weighting=\"C\",window=\"60s\"} 104.5\n"),
          QByteArray("pegrix_leq_db{weighting=\"A\",window=\"1s\"} NaN\n"), QByteArray("pegrix_lcpeak_db 128.75\n"),
          QByteArray("pegrix_dose_percent{weighting=\"A\",block=\"30min\",reference=\"99dB\"} 42.5\n"),
          QByteArray("pegrix_limiter_reduction_db 3\n"), QByteArray("pegrix_measuring 1\n"),
          QByteArray("pegrix_input_lost 0\n"), QByteArray("pegrix_minutes_saved_total 17\n"),
          QByteArray("pegrix_saves_failed_total 1\n"), QByteArray("pegrix_viewers 2\n"),
          QByteArray("pegrix_info{event=\"Sommer \\\"fest\\\"\",place=\"\"} 1\n"),
          QByteArray("# TYPE pegrix_minutes_saved_total counter\n")})
        EXPECT_TRUE(r.body.contains(line)) << line.constData() << "\n" << r.body.constData();
    // Every sample line is "name{labels} value" with a number Prometheus reads.
    const QRegularExpression sample(QStringLiteral("^[a-z_]+(\\{[^}]*\\})? (-?[0-9.e+-]+|NaN|[+-]Inf)$"));
    for (const QByteArray& line : r.body.split('\n')) {
        if (!line.isEmpty() && !line.startsWith('#')) {
            EXPECT_TRUE(sample.match(QString::fromUtf8(line)).hasMatch()) << line.constData();
        }
    }
    // Without a code set, no token is needed (as for the other data paths).
    server.setAccessHash(QString());
    EXPECT_EQ(get(port, "/metrics").status, 200);
}

} // namespace

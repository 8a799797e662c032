// Several stages in one picture: a real Prometheus server (the Debian package, started here on loopback with
// a data folder of its own) scrapes the /metrics of two instances with the access code as its bearer
// token, and its query API gives back each stage's LAeq as the instance published it. A missing
// Prometheus fails (scripts/setup installs it).

#include "WebTestSupport.h"

#include "web/WebAccess.h"
#include "web/WebServer.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>
#include <array>
#include <memory>

using namespace webtest;

namespace {

// The access code both instances hash and Prometheus sends as its credential; it holds non-ASCII
// characters, and the config below is written with toUtf8 so Prometheus sends exactly these bytes.
const QString kCode = QStringLiteral("Bühne-Nacht€7");

// One stage's published figures, each later compared with what Prometheus's query API returns for
// that stage's label.
struct Stage
{
    const char* name;
    double laeq60;
    double lcpeak;
    double dose;
};

// Every Leq slot of every channel is filled with 60.0, and only channel 0, slot 4 gets the stage's
// value. A query for weighting A, window 60s can then only match that slot, so the test relies on
// it being published with those labels.
web::WebNow stageValues(const Stage& s)
{
    web::WebNow v;
    v.stampMs = QDateTime::currentMSecsSinceEpoch();
    v.running = true;
    v.measuresValid = true;
    for (auto& channel : v.measures.leq)
        channel.fill(60.0);
    v.measures.leq[0][4] = s.laeq60; // "60s"
    v.measures.lcpeak = s.lcpeak;
    // The slot the dose query below (weighting A, block 30min, reference 99dB) must give back.
    v.measures.dose[0][0] = s.dose;
    v.measures.measuring = true;
    return v;
}

// Listening on port 0 lets the OS choose a free loopback port. The probe closes on return so
// Prometheus can bind it, and the function returns 0 when listen fails, which the test asserts
// against.
quint16 freePort()
{
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

// The query API's answer as {stage: value}.
QHash<QString, double> queryByStage(quint16 port, const QString& query)
{
    // PromQL holds braces, quotes and commas, so the expression is percent-encoded into the query
    // string.
    const QByteArray target = "/api/v1/query?query=" + QUrl::toPercentEncoding(query);
    // rawHttp reads until the server closes or 5 s pass, so asking Prometheus to close keeps each
    // query short.
    const HttpReply r = get(port, target, "Connection: close\r\n");
    QHash<QString, double> out;
    // A refused connection or unparsable body gives an empty object and so an empty hash, not an
    // error; the polling below keeps trying on that.
    const QJsonObject o = QJsonDocument::fromJson(r.body).object();
    for (const QJsonValue& item : o.value(QStringLiteral("data")).toObject().value(QStringLiteral("result")).toArray()) {
        const QString stage = item[QStringLiteral("metric")][QStringLiteral("stage")].toString();
        // Each instant value arrives as [timestamp, "number as text"], so element 1 is converted
        // from a string.
        out.insert(stage, item[QStringLiteral("value")].toArray().at(1).toString().toDouble());
    }
    return out;
}

TEST(WebPrometheus, PrometheusScrapesTwoStagesAndGivesBackTheirLevels)
{
    const QString exe = QStandardPaths::findExecutable(QStringLiteral("prometheus"));
    ASSERT_FALSE(exe.isEmpty()) << "prometheus is not installed (scripts/setup installs it)";

    // Distinct values per figure make a swap between the two stages visible.
    const std::array<Stage, 2> stages{Stage{"Hauptbühne", 96.25, 128.5, 42.5}, Stage{"Zeltbühne", 91.75, 119.0, 17.25}};
    std::array<std::unique_ptr<web::WebServer>, 2> servers;
    QStringList targets;
    for (size_t i = 0; i < stages.size(); ++i) {
        servers[i] = std::make_unique<web::WebServer>();
        QString error;
        ASSERT_TRUE(servers[i]->start(QStringLiteral("127.0.0.1"), 0, &error)) << error.toStdString();
        // The server holds only the hash of kCode, while Prometheus sends the plain code as its
        // bearer token.
        servers[i]->setAccessHash(web::hashAccessCode(kCode));
        servers[i]->setMetricsEnabled(true);
        servers[i]->publishNow(stageValues(stages[i]));
        // One static_configs entry per server; the stage label is what queryByStage keys on. The
        // indentation has to sit under static_configs in the YAML below.
        targets << QStringLiteral("      - targets: [\"127.0.0.1:%1\"]\n        labels: {stage: \"%2\"}\n")
                       .arg(servers[i]->port())
                       .arg(QString::fromUtf8(stages[i].name));
    }

    // Declared before the process and its Stop guard, so the folder with config and data is
    // removed only after Prometheus has stopped.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The same text as the README's example, with the two ports of this test.
    QFile config(dir.filePath(QStringLiteral("prometheus.yml")));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    // A 1 s scrape interval and timeout keep the first scrapes well inside the 60 s wait below.
    config.write(QStringLiteral("global:\n"
                                "  scrape_interval: 1s\n"
                                "  scrape_timeout: 1s\n"
                                "scrape_configs:\n"
                                "  - job_name: pegrix\n"
                                "    authorization:\n"
                                "      credentials: \"%1\"\n"
                                "    static_configs:\n")
                     .arg(kCode)
                     .toUtf8() +
                 targets.join(QString()).toUtf8());
    // Closing flushes the file before Prometheus reads it.
    config.close();

    const quint16 promPort = freePort();
    ASSERT_NE(promPort, 0);
    QProcess prometheus;
    prometheus.setProgram(exe);
    // The data path inside the temporary folder keeps Prometheus away from any existing local
    // store.
    prometheus.setArguments({QStringLiteral("--config.file=") + config.fileName(),
                             QStringLiteral("--storage.tsdb.path=") + dir.filePath(QStringLiteral("data")),
                             QStringLiteral("--web.listen-address=127.0.0.1:%1").arg(promPort)});
    // Merged channels let the failure message show Prometheus's own log through readAll.
    prometheus.setProcessChannelMode(QProcess::MergedChannels);
    prometheus.start();
    ASSERT_TRUE(prometheus.waitForStarted(10000));
    // Runs on every exit, including early returns from failed ASSERTs: terminate, then kill if it
    // has not ended within 10 s.
    struct Stop
    {
        QProcess& p;
        ~Stop()
        {
            p.terminate();
            if (!p.waitForFinished(10000)) {
                p.kill();
                p.waitForFinished(5000);
            }
        }
    } stop{prometheus};

    // Both stages scraped: LAeq 60 s of each, as published.
    const QString laeq = QStringLiteral("pegrix_leq_db{job=\"pegrix\",weighting=\"A\",window=\"60s\"}");
    QHash<QString, double> levels;
    const bool both = waitFor(
        [&] {
            // A Prometheus that has exited ends the wait at once instead of after 60 s.
            if (prometheus.state() == QProcess::NotRunning)
                return true;
            levels = queryByStage(promPort, laeq);
            return levels.size() == 2;
        },
        60000);
    // The size is checked again because the wait also succeeds when Prometheus has exited; the
    // last 3000 characters of its output explain why.
    ASSERT_TRUE(both && levels.size() == 2) << "Prometheus said:\n" << prometheus.readAll().right(3000).toStdString();
    for (const Stage& s : stages) {
        // A stage missing from the answer yields -1, which no published value equals.
        EXPECT_DOUBLE_EQ(levels.value(QString::fromUtf8(s.name), -1), s.laeq60) << s.name;
        EXPECT_DOUBLE_EQ(queryByStage(promPort, QStringLiteral("pegrix_lcpeak_db")).value(QString::fromUtf8(s.name), -1),
                         s.lcpeak)
            << s.name;
        EXPECT_DOUBLE_EQ(queryByStage(promPort, QStringLiteral("pegrix_dose_percent{weighting=\"A\",block=\"30min\","
                                                               "reference=\"99dB\"}"))
                             .value(QString::fromUtf8(s.name), -1),
                         s.dose)
            << s.name;
    }
    // Every scrape went through with the code (none refused): Prometheus' own health of the targets.
    const QHash<QString, double> up = queryByStage(promPort, QStringLiteral("up{job=\"pegrix\"}"));
    EXPECT_EQ(up.value(QString::fromUtf8(stages[0].name)), 1.0);
    EXPECT_EQ(up.value(QString::fromUtf8(stages[1].name)), 1.0);
}

// The Grafana dashboard in resources/ repeats one row per stage and asks only for figures an instance
// publishes (a renamed metric would leave its panel empty without a word).
TEST(WebPrometheus, GrafanaDashboardHasARowPerStageAndOnlyPublishedMetrics)
{
    // Lexically: the test data folder itself need not exist.
    QFile f(QDir::cleanPath(QStringLiteral(PEGRIX_TEST_DATA "/../../../resources/grafana/pegrix-stages.json")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << f.fileName().toStdString();
    QJsonParseError error{};
    const QJsonObject dashboard = QJsonDocument::fromJson(f.readAll(), &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    const QJsonArray panels = dashboard.value(QStringLiteral("panels")).toArray();
    int rows = 0;
    // Exactly one panel of type row must exist, and it must repeat over the stage variable so
    // Grafana draws one row per stage.
    for (const QJsonValue& p : panels)
        if (p[QStringLiteral("type")].toString() == QStringLiteral("row")) {
            ++rows;
            EXPECT_EQ(p[QStringLiteral("repeat")].toString(), QStringLiteral("stage"));
        }
    EXPECT_EQ(rows, 1);

    web::WebNow all;
    all.measuresValid = true;
    all.measures.viewers = 0;
    // The text exposition of a valid snapshot; each published family appears there as a "# TYPE
    // name " line.
    const QByteArray published = web::metricsText(all, 0, 0);
    // Matches pegrix_ followed by lowercase letters and underscores, for example pegrix_leq_db.
    const QRegularExpression metric(QStringLiteral("pegrix_[a-z_]+"));
    int asked = 0;
    for (const QJsonValue& p : panels)
        for (const QJsonValue& t : p[QStringLiteral("targets")].toArray()) {
            const QString expr = t[QStringLiteral("expr")].toString();
            // A target without the stage filter would show every stage in each repeated row.
            EXPECT_TRUE(expr.contains(QStringLiteral("stage=\"$stage\""))) << expr.toStdString();
            for (auto it = metric.globalMatch(expr); it.hasNext();) {
                const QString name = it.next().captured();
                ++asked;
                // The trailing space keeps a name from passing as the prefix of a longer published
                // name.
                EXPECT_TRUE(published.contains("# TYPE " + name.toUtf8() + ' ')) << name.toStdString();
            }
        }
    // Without this bound, a dashboard whose panels ask for nothing would pass the checks above.
    EXPECT_GE(asked, 10);
}

} // namespace

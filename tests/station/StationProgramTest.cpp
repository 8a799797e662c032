// The station program as an operator runs it: no screen, no QtWidgets in its process, the value server,
// the web dashboard and the outputs up from the settings file, a viewer on loopback receiving the values
// and the day, and SIGTERM saving the minute in progress with exit status 0. Without a sound device the
// input reads as lost; minutes close all the same.

#include "core/MwTag.h"
#include "files/Dateiverwaltung.h"
#include "files/PlainMeasurementOwner.h"
#include "network/ViewerConnection.h"
#include "platform/Clock.h"
#include "platform/DateTime.h"
#include "platform/SettingsFile.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <csignal>
#include <memory>

namespace {

quint16 freePort()
{
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

// The mode whose day boundary lies farthest from now, so that no run crosses it (N 12:00, T 00:00).
QString modeFarFromTheDayBoundary(double& boundary)
{
    int h = 0, m = 0, s = 0, ms = 0;
    DecodeTime(Now(), h, m, s, ms);
    const bool midday = h >= 6 && h < 18;
    boundary = midday ? 0.0 : 0.5;
    return midday ? QStringLiteral("T") : QStringLiteral("N");
}

TEST(StationProgram, LinksNoWidgetsOrScreen)
{
    QProcess ldd;
    ldd.start(QStringLiteral("ldd"), {QStringLiteral(PEGRIX_STATION)});
    ASSERT_TRUE(ldd.waitForFinished(20000));
    const QString libs = QString::fromLocal8Bit(ldd.readAllStandardOutput());
    ASSERT_TRUE(libs.contains(QStringLiteral("libQt6Core"))) << libs.toStdString();
    EXPECT_FALSE(libs.contains(QStringLiteral("Qt6Widgets"))) << libs.toStdString();
}

TEST(StationProgram, ServesViewerAndDashboardAndSavesOnSigterm)
{
    QTemporaryDir docs, alsa;
    ASSERT_TRUE(docs.isValid() && alsa.isValid());
    // No sound device of the machine decides anything: ALSA knows only a device that cannot open.
    const QString conf = alsa.filePath("asound.conf");
    {
        QFile f(conf);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("pcm.pegrix_none {\n    type hw\n    card 99\n}\n");
    }
    const quint16 portMom = freePort(), portTag = freePort(), portWeb = freePort();
    ASSERT_TRUE(portMom && portTag && portWeb);
    ASSERT_TRUE(QDir(docs.path()).mkpath(QStringLiteral("Pegrix 2023")));
    {
        SettingsFile ini(docs.path() + "/Pegrix 2023/Pegrix 2023.ini");
        ini.WriteBool("Server", "Programmstart", true);
        ini.WriteString("Server", "Momentanwerte", QString::number(portMom));
        ini.WriteString("Server", "Tageswerte", QString::number(portTag));
        ini.WriteInteger("Web", "Aktiv", 1);
        ini.WriteInteger("Web", "Port", portWeb);
        ini.WriteString("Web", "Adresse", "127.0.0.1");
        QString error;
        ASSERT_TRUE(ini.UpdateFile(&error)) << error.toStdString();
    }
    double boundary = 0.5;
    const QString modus = modeFarFromTheDayBoundary(boundary);

    QProcess station;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    env.insert("PEGRIX_DOCUMENTS", docs.path());
    env.insert("PEGRIX_HID", "demo");
    env.insert("ALSA_CONFIG_PATH", conf);
    env.insert("JACK_DEFAULT_SERVER", "pegrix_nobody_runs_this");
    env.insert("JACK_NO_START_SERVER", "1");
    station.setProcessEnvironment(env);
    const QString messages = docs.filePath("stderr.txt");
    station.setStandardErrorFile(messages);
    station.setStandardOutputFile(QProcess::nullDevice());
    station.start(QStringLiteral(PEGRIX_STATION), {modus, QStringLiteral("--start")});
    ASSERT_TRUE(station.waitForStarted(10000)) << station.errorString().toStdString();
    auto said = [&] {
        QFile f(messages);
        return f.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(f.readAll()) : QString();
    };
    auto stopStation = qScopeGuard([&] {
        if (station.state() != QProcess::NotRunning) {
            station.kill();
            station.waitForFinished(5000);
        }
    });

    // A viewer on loopback: the documents arrive on the Mom channel, half-hours on request.
    TMwTag viewerDay;
    ViewerConnection viewer(viewerDay);
    QStringList kinds;
    QString mom;
    QObject::connect(&viewer, &ViewerConnection::momMessageReceived, [&](const QString& kind, const QString& text) {
        kinds << kind;
        if (kind == "MOM")
            mom = text;
    });
    int halfHours = 0;
    QObject::connect(&viewer, &ViewerConnection::halfHourReceived, [&](int) { ++halfHours; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return said().contains(", mode ") || station.state() != QProcess::Running; },
                                20000))
        << said().toStdString();
    viewer.connectToInstance(QStringLiteral("127.0.0.1"), portMom, portTag);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            viewer.ClientResyncTageswerte();
            return !mom.isEmpty() && kinds.contains("DOS") && halfHours > 0;
        },
        30000))
        << said().toStdString();
    EXPECT_TRUE(mom.contains("Messung=J")) << "started by --start";
    EXPECT_TRUE(mom.contains("Lim=")) << "the limiter's reduction goes out with the values";

    // The dashboard answers /api/now.
    QNetworkAccessManager net;
    std::unique_ptr<QNetworkReply> reply(
        net.get(QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/api/now").arg(portWeb)))));
    ASSERT_TRUE(QTest::qWaitFor([&] { return reply->isFinished(); }, 10000));
    ASSERT_EQ(reply->error(), QNetworkReply::NoError) << reply->errorString().toStdString();
    const QJsonObject now = QJsonDocument::fromJson(reply->readAll()).object();
    EXPECT_TRUE(now.value("running").toBool()) << QJsonDocument(now).toJson().toStdString();

    // The first minute close writes the day file; 20 s into the next minute SIGTERM ends the station.
    const QString measurements = docs.path() + "/Pegrix 2023/Messungen";
    auto dayFiles = [&] { return QDir(measurements).entryList({QStringLiteral("Pegrix 2023 *.pg9")}, QDir::Files); };
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dayFiles().isEmpty() || station.state() != QProcess::Running; }, 90000));
    ASSERT_FALSE(dayFiles().isEmpty()) << said().toStdString();
    // The same minute save writes a backup after the day file.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return !QDir(measurements).entryList({QStringLiteral("Backup_? %1.pg9").arg(modus)}, QDir::Files).isEmpty();
        },
        5000))
        << "a backup beside the day file";
    QTest::qWait(20000);
    const QDateTime signalSent = QDateTime::currentDateTimeUtc();
    ASSERT_EQ(::kill(pid_t(station.processId()), SIGTERM), 0);
    ASSERT_TRUE(station.waitForFinished(20000)) << said().toStdString();
    EXPECT_EQ(station.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(station.exitCode(), 0) << said().toStdString();
    EXPECT_TRUE(said().contains("day saved")) << said().toStdString();

    PlainMeasurementOwner day;
    day.modus = modus;
    day.boundary = boundary;
    day.baseFolder = measurements;
    day.valueSet.SetTaggrenze(boundary);
    TDateiverwaltung files(&day);
    const QString dataFile = files.GetDateiname();
    const OpenResult r = TDateiverwaltung::DateiOeffnen(dataFile, day);
    ASSERT_EQ(r.status, OpenResult::ReadOk) << r.errorMessage.toStdString();
    // Written at the end, not by the last minute close: the signal came 20 s into the minute.
    EXPECT_GE(QFileInfo(dataFile).lastModified().toMSecsSinceEpoch(), signalSent.toMSecsSinceEpoch() - 1000);
    EXPECT_TRUE(day.eventLogText().contains("Programmstart")) << day.eventLogText().toStdString();
    EXPECT_TRUE(day.eventLogText().contains("Start")) << day.eventLogText().toStdString();
    // The end on the signal leaves its line in the saved day.
    EXPECT_TRUE(day.eventLogText().trimmed().endsWith("Programmende")) << day.eventLogText().toStdString();
}

} // namespace

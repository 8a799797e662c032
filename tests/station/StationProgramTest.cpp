// The station program as an operator runs it: no screen, no QtWidgets in its process, the value server,
// the web dashboard and the outputs up from the settings file, a viewer on loopback receiving the values
// and the day, and SIGTERM saving the minute in progress with exit status 0. Without a sound device the
// input reads as lost; minutes close all the same.

#include "common/JackCapture.h"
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
#include <QRegularExpression>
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

using StationProgramCapture = JackCaptureFixture;

TEST_F(StationProgramCapture, MeasuresServesViewerAndDashboardAndSavesOnSigterm)
{
    // The station's default input is the fixture's ALSA device over JACK (its environment is inherited):
    // a sine at -20 dBFS, well clear of silence and of clipping.
    m_feeder.setAmplitude(0.1f);
    m_feeder.setSignal(Signal::ScaledSine);
    QTemporaryDir docs;
    ASSERT_TRUE(docs.isValid());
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
    // By now more than a minute at about 117 dB against the default reference of 99 dB: the limiter cycle
    // has computed a reduction, and the station sends it to the (in-memory) limiter and out with the values.
    {
        const QRegularExpressionMatch lim = QRegularExpression(QStringLiteral("\\bLim=([-0-9.,]+)")).match(mom);
        ASSERT_TRUE(lim.hasMatch()) << mom.toStdString();
        bool ok = false;
        const double reduction = lim.captured(1).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
        ASSERT_TRUE(ok) << mom.toStdString();
        EXPECT_GT(reduction, 0.0) << mom.toStdString();
    }
    const QDateTime signalSent = QDateTime::currentDateTimeUtc();
    const TDateTime minuteInProgress = Now();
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
    // The minute the signal cut short holds the seconds measured up to it (about 20; the first moments
    // of a loaded machine may be lost), each closed minute up to 60, all with a level from the sine.
    const TMwMinute cut = day.valueSet.GetMinute(minuteInProgress);
    EXPECT_GE(cut.SekundenGemessen, 10) << "the minute in progress is saved with its measured seconds";
    EXPECT_LE(cut.SekundenGemessen, 30);
    int measuredMinutes = 0;
    for (int m = 0; m < TMwTag::MinutesPerDay; ++m) {
        const TMwMinute minute = day.valueSet.GetMinute(m);
        if (minute.SekundenGemessen == 0)
            continue;
        ++measuredMinutes;
        EXPECT_LE(minute.SekundenGemessen, 60) << "minute " << m;
        for (const Kanalwert& k : minute.Kanalwerte) {
            // RMS of the sine: 23.01 dB below full scale (A-weighting adds a few tenths at 1102.5 Hz).
            EXPECT_NEAR(int(k.Leq), int(k.FullScaleK) - 2301, 100) << "minute " << m;
            EXPECT_GE(int(k.Lmax) + 10, int(k.Leq)) << "minute " << m;
        }
    }
    EXPECT_GE(measuredMinutes, 2) << "at least the first closed minute and the one cut short";
    EXPECT_TRUE(day.eventLogText().contains("Programmstart")) << day.eventLogText().toStdString();
    EXPECT_TRUE(day.eventLogText().contains("Start")) << day.eventLogText().toStdString();
    // The end on the signal leaves its line in the saved day.
    EXPECT_TRUE(day.eventLogText().trimmed().endsWith("Programmende")) << day.eventLogText().toStdString();
}

} // namespace

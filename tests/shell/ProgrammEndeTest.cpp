// The real program, ended by SIGTERM, SIGINT or SIGHUP, ends as closing its window does: the day file
// holds the minute in progress, the settings are written and the exit status is 0. One run per signal,
// all three at once, so the suite waits for one minute close instead of three.

#include "files/Dateiverwaltung.h"
#include "files/PlainMeasurementOwner.h"
#include "platform/Clock.h"
#include "platform/DateTime.h"
#include "platform/SettingsFile.h"

#include <QDeadlineTimer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <array>
#include <csignal>
#include <memory>

namespace {

struct ActiveRun
{
    int signal = 0;
    QTemporaryDir docs;
    QProcess childProcess;
    QString measurementSet() const { return docs.path() + "/Pegrix 2023/Messungen"; }
    QString report() const { return docs.path() + "/ausgabe.txt"; }
    QString ausgabe() const
    {
        QFile f(report());
        return f.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(f.readAll().right(4000)) : QString();
    }
};

// The mode whose day boundary lies farthest from now, so that no run crosses it (N 12:00, T 00:00).
QString modeFarFromTheDayBoundary(double& boundary)
{
    int h = 0, m = 0, s = 0, ms = 0;
    DecodeTime(Now(), h, m, s, ms);
    const bool midday = h >= 6 && h < 18;
    boundary = midday ? 0.0 : 0.5;
    return midday ? QStringLiteral("T") : QStringLiteral("N");
}

TEST(ProgrammEnde, SignalsSaveTheDayWithTheStartedMinuteAndTheSettings)
{
    QTemporaryDir alsa;
    ASSERT_TRUE(alsa.isValid());
    // No sound device of the machine decides anything: ALSA knows only a device that cannot open, JACK
    // has no server. The input then reads as lost and no second counts as measured; minutes still close
    // and the day file is still written (that the minute in progress keeps its seconds at the end is
    // checked in-process, where samples can be fed).
    const QString conf = alsa.filePath("asound.conf");
    {
        QFile f(conf);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("pcm.pegrix_none {\n    type hw\n    card 99\n}\n");
    }
    double boundary = 0.5;
    const QString modus = modeFarFromTheDayBoundary(boundary);

    std::array<std::unique_ptr<ActiveRun>, 3> runList;
    const int signale[3] = {SIGTERM, SIGINT, SIGHUP};
    for (int i = 0; i < 3; ++i) {
        auto& l = runList[i];
        l = std::make_unique<ActiveRun>();
        ASSERT_TRUE(l->docs.isValid());
        l->signal = signale[i];
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("PEGRIX_DOCUMENTS", l->docs.path());
        env.insert("ALSA_CONFIG_PATH", conf);
        env.insert("JACK_DEFAULT_SERVER", "pegrix_nobody_runs_this");
        env.insert("JACK_NO_START_SERVER", "1");
        l->childProcess.setProcessEnvironment(env);
        // Its output goes to a file: a full pipe nobody reads would stall the program.
        l->childProcess.setStandardOutputFile(l->report());
        l->childProcess.setProcessChannelMode(QProcess::MergedChannels);
        l->childProcess.start(QStringLiteral(PEGRIX_PROGRAM), {modus});
    }
    for (auto& l : runList)
        ASSERT_TRUE(l->childProcess.waitForStarted(10000)) << l->childProcess.errorString().toStdString();

    // The first minute close writes the day file (bounded: the next full minute plus start-up time).
    auto dayFiles = [](const ActiveRun& l) {
        return QDir(l.measurementSet()).entryList({QStringLiteral("Pegrix 2023 *.pg9")}, QDir::Files);
    };
    const QDeadlineTimer firstMinute(90000);
    for (auto& l : runList) {
        while (dayFiles(*l).isEmpty() && !firstMinute.hasExpired() &&
               l->childProcess.state() == QProcess::Running)
            QThread::msleep(100);
        ASSERT_FALSE(dayFiles(*l).isEmpty()) << "no minute saved\n" << l->ausgabe().toStdString();
    }

    // 20 seconds into the next minute; then every run gets its signal.
    QThread::sleep(20);
    // Compared with the file's modification time, which the system stamps: the system's clock.
    const QDateTime sentCount = QDateTime::currentDateTimeUtc();
    for (auto& l : runList)
        ASSERT_EQ(::kill(pid_t(l->childProcess.processId()), l->signal), 0);

    for (auto& l : runList) {
        SCOPED_TRACE(l->signal);
        ASSERT_TRUE(l->childProcess.waitForFinished(20000)) << l->ausgabe().toStdString();
        EXPECT_EQ(l->childProcess.exitStatus(), QProcess::NormalExit) << l->ausgabe().toStdString();
        EXPECT_EQ(l->childProcess.exitCode(), 0) << l->ausgabe().toStdString();

        // The day file, read by the program's own reader, holds the seconds of the minute in progress.
        PlainMeasurementOwner tag;
        tag.modus = modus;
        tag.boundary = boundary;
        tag.baseFolder = l->measurementSet();
        tag.valueSet.SetTaggrenze(boundary);
        TDateiverwaltung outputFiles(&tag);
        const QString dataFile = outputFiles.GetDateiname();
        ASSERT_TRUE(QFileInfo::exists(dataFile)) << dataFile.toStdString();
        const OpenResult r = TDateiverwaltung::DateiOeffnen(dataFile, tag);
        ASSERT_EQ(r.status, OpenResult::ReadOk) << r.errorMessage.toStdString();
        // Written at the end, not just by the last minute close: the signal came 20 s into the minute
        // and the program had ended long before the next minute close.
        const QDateTime bytesWritten = QFileInfo(dataFile).lastModified();
        EXPECT_GE(bytesWritten.toMSecsSinceEpoch(), sentCount.toMSecsSinceEpoch() - 1000)
            << bytesWritten.toString(Qt::ISODateWithMs).toStdString();

        // The settings were written at the end ("Width" of "Form" is written at destruction only).
        SettingsFile ini(l->docs.path() + "/Pegrix 2023/Pegrix 2023.ini");
        EXPECT_TRUE(ini.ValueExists("Form", "Width"));
    }
}

} // namespace

// The minute storage with its writer thread: a slow disk delays the files, never the tick; files arrive
// complete and in order; a failed commit is a failed save; the program end waits for the writer.

#include "files/FileWriter.h"
#include "FilesTestSupport.h"
#include "files/Dateiverwaltung.h"
#include "files/ValueStream.h"
#include "platform/Clock.h"
#include "platform/FormatSettings.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <thread>

using namespace filestest;

namespace {

TDateTime at(int y, int mo, int d, int h, int mi, int s, int ms = 0)
{
    return EncodeDateTime(y, mo, d, h, mi, s, ms);
}

// The event name stored in a measurement file's bytes (item 5).
QString eventNameIn(const QByteArray& bytes)
{
    PlainMeasurementOwner o;
    QByteArray copy = bytes;
    QBuffer buf(&copy);
    buf.open(QIODevice::ReadOnly);
    const OpenResult r = TDateiverwaltung::DateiOeffnen(buf, o);
    return r.status == OpenResult::ReadOk ? o.report[ProtocolField::Veranstaltung]
                                                 : QStringLiteral("<unreadable>");
}

// What the commit step saw, in the order it saw it (written on the writer thread).
struct CommitLog
{
    std::mutex mutex;
    QStringList entries; // "<file name without folder>: <event name in the bytes>"
    void add(const QString& name, const QByteArray& bytes)
    {
        std::lock_guard lock(mutex);
        entries << QFileInfo(name).fileName() + QStringLiteral(": ") + eventNameIn(bytes);
    }
    QStringList get()
    {
        std::lock_guard lock(mutex);
        return entries;
    }
};

class BackgroundWriter : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        baseFolder = dir.filePath(QStringLiteral("Messungen"));
        ASSERT_TRUE(QDir().mkpath(baseFolder));
        owner.baseFolder = baseFolder;
        owner.valueSet.SetTaggrenze(0.5);
        owner.report[ProtocolField::Datum] = QStringLiteral("03.05.2024");
        clock.set(at(2024, 5, 3, 20, 0, 0, 100));
    }
    QString pfad(const QString& name) const { return QDir(baseFolder).filePath(name); }
    std::unique_ptr<PlainMeasurementOwner> readBack(const QString& path)
    {
        auto o = std::make_unique<PlainMeasurementOwner>();
        const OpenResult r = TDateiverwaltung::DateiOeffnen(path, *o);
        EXPECT_EQ(r.status, OpenResult::ReadOk) << path.toStdString();
        return o;
    }

    ScopedFormatSettings fs{RegionalFormat::german()};
    QTemporaryDir dir;
    QString baseFolder;
    ManualClock clock;
    ScopedClock scoped{clock};
    PlainMeasurementOwner owner;
    TDateiverwaltung dv{&owner};
};

TEST_F(BackgroundWriter, SlowDiskNeitherDelaysTheTicksNorLosesOrReordersAMinute)
{
    CommitLog log;
    std::atomic<int> commits{0};
    // The first commit stalls for 3 s (a disk spinning up); the minutes handed over meanwhile queue up.
    dv.writeInBackground([&](const QString& name, const QByteArray& bytes) {
        if (commits++ == 0)
            std::this_thread::sleep_for(std::chrono::seconds(3));
        log.add(name, bytes);
        return FileWriter::commitFile(name, bytes);
    });

    // A 100 ms cycle as in the program; every 8th tick closes a minute (the clock jumps a minute).
    constexpr int Minuten = 4;
    QElapsedTimer wall;
    wall.start();
    qint64 letzterTick = 0, largestGap = 0, longestCall = 0;
    int tick = 0, minute = 0;
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setInterval(100);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        const qint64 t = wall.elapsed();
        if (tick > 0)
            largestGap = std::max(largestGap, t - letzterTick);
        letzterTick = t;
        if (++tick % 8 == 0 && minute < Minuten) {
            clock.advanceMs(60 * 1000);
            owner.report[ProtocolField::Veranstaltung] = QStringLiteral("Minute %1").arg(minute);
            owner.valueSet.SetMinute(clock.now() - 60.0 / 86400, minuteWith(clock.now() - 60.0 / 86400, minute));
            QElapsedTimer aufruf;
            aufruf.start();
            EXPECT_TRUE(dv.Minutenspeicherung(minute % 30).ok);
            longestCall = std::max(longestCall, aufruf.elapsed());
            ++minute;
        }
    });
    timer.start();
    // Ticks run until every minute was handed over and the 3 s stall is over.
    ASSERT_TRUE(QTest::qWaitFor([&] { return minute == Minuten && wall.elapsed() > 3500; }, 20000));
    timer.stop();

    // The stall never reached the cycle (it would show as a gap of 3 s).
    EXPECT_LT(longestCall, 500);
    EXPECT_LT(largestGap, 1000);

    // Every minute arrived, day file before backup, in the order handed over.
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.get().size() == 2 * Minuten; }, 10000));
    QStringList erwartet;
    for (int m = 0; m < Minuten; ++m) {
        erwartet << QStringLiteral("Pegrix 2023 N 2024_05_03.pg9: Minute %1").arg(m);
        erwartet << QStringLiteral("Backup_%1 N.pg9: Minute %2").arg(m % 2).arg(m);
    }
    EXPECT_EQ(log.get(), erwartet);
    const auto tag = readBack(pfad(QStringLiteral("Pegrix 2023 N 2024_05_03.pg9")));
    EXPECT_EQ(tag->report[ProtocolField::Veranstaltung], QStringLiteral("Minute 3"));
    EXPECT_EQ(tag->valueSet.toBytes(), owner.valueSet.toBytes());
    dv.backgroundWriter()->waitUntilIdle();
    EXPECT_TRUE(owner.statusReports.isEmpty());
}

TEST_F(BackgroundWriter, TheMinutesBytesAreTheTicksSnapshot)
{
    CommitLog log;
    std::mutex gate;
    gate.lock(); // the disk is stuck until released
    dv.writeInBackground([&](const QString& name, const QByteArray& bytes) {
        std::lock_guard warte(gate);
        log.add(name, bytes);
        return FileWriter::commitFile(name, bytes);
    });
    owner.report[ProtocolField::Veranstaltung] = QStringLiteral("beim Tick");
    ASSERT_TRUE(dv.Minutenspeicherung(0).ok);
    // Edited after the tick, while the files are still queued: not part of that minute's files.
    owner.report[ProtocolField::Veranstaltung] = QStringLiteral("danach");
    gate.unlock();
    dv.backgroundWriter()->waitUntilIdle();
    EXPECT_EQ(log.get(), (QStringList{QStringLiteral("Pegrix 2023 N 2024_05_03.pg9: beim Tick"),
                                      QStringLiteral("Backup_0 N.pg9: beim Tick")}));
}

TEST_F(BackgroundWriter, ProgramEndWaitsForTheWriterAndItsFileIsTheLastWord)
{
    CommitLog log;
    dv.writeInBackground([&](const QString& name, const QByteArray& bytes) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        log.add(name, bytes);
        return FileWriter::commitFile(name, bytes);
    });
    owner.report[ProtocolField::Veranstaltung] = QStringLiteral("Minute");
    ASSERT_TRUE(dv.Minutenspeicherung(0).ok);
    owner.report[ProtocolField::Veranstaltung] = QStringLiteral("Ende");
    clock.advanceMs(20 * 1000);
    ASSERT_TRUE(dv.SpeichernBeimProgrammBeenden().ok);
    // The queued minute was committed before the end's own save, which no late minute overwrote.
    EXPECT_EQ(log.get().size(), 2);
    EXPECT_EQ(readBack(pfad(QStringLiteral("Pegrix 2023 N 2024_05_03.pg9")))
                  ->report[ProtocolField::Veranstaltung],
              QStringLiteral("Ende"));
    EXPECT_EQ(readBack(pfad(QStringLiteral("Backup_0 N.pg9")))->report[ProtocolField::Veranstaltung],
              QStringLiteral("Minute"));
}

// QSaveFile writes to a temporary file and renames it over the target at commit(). The rename fails when
// a directory with contents has taken the target's name in between.
QString commitThatFails(const QString& name, const QByteArray& bytes)
{
    return FileWriter::commitFile(name, bytes, [name] { QDir().mkpath(name + QStringLiteral("/belegt")); });
}

TEST(FileWriterCommit, FailedCommitIsAFailedSave)
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("Tag.pg9"));
    const QString grund = commitThatFails(name, QByteArray(1000, 'x'));
    EXPECT_FALSE(grund.isEmpty());
    EXPECT_FALSE(QFileInfo(name).isFile());
    // No temporary file left behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{});
    // Without the fault the same step succeeds.
    EXPECT_TRUE(
        FileWriter::commitFile(dir.filePath(QStringLiteral("Gut.pg9")), QByteArray(1000, 'x')).isEmpty());
}

TEST_F(BackgroundWriter, FailedCommitReachesTheOwnerAsAFailedSaveAndTheNextMinuteRetries)
{
    std::atomic<bool> failCommits{true};
    dv.writeInBackground([&](const QString& name, const QByteArray& bytes) {
        if (failCommits && name.contains(QStringLiteral("Pegrix 2023")))
            return commitThatFails(name, bytes);
        return FileWriter::commitFile(name, bytes);
    });
    ASSERT_TRUE(dv.Minutenspeicherung(0).ok); // handed over; the outcome comes later
    ASSERT_TRUE(QTest::qWaitFor([&] { return !owner.statusReports.isEmpty(); }, 10000));
    ASSERT_EQ(owner.statusReports.size(), 1);
    EXPECT_FALSE(owner.statusReports[0].first);
    EXPECT_TRUE(owner.statusReports[0].second.contains(QStringLiteral("Pegrix 2023 N 2024_05_03.pg9")));

    // The folder the fault left in the way is cleared; the next minute saves again and says so.
    ASSERT_TRUE(QDir(pfad(QStringLiteral("Pegrix 2023 N 2024_05_03.pg9"))).removeRecursively());
    failCommits = false;
    clock.advanceMs(60 * 1000);
    ASSERT_TRUE(dv.Minutenspeicherung(1).ok);
    ASSERT_TRUE(QTest::qWaitFor([&] { return owner.statusReports.size() == 2; }, 10000));
    EXPECT_TRUE(owner.statusReports[1].first);
    EXPECT_TRUE(QFileInfo(pfad(QStringLiteral("Pegrix 2023 N 2024_05_03.pg9"))).isFile());
}

TEST_F(BackgroundWriter, FinishedDayWhoseSaveFailedIsHandedOverAgainUntilItIsWritten)
{
    const QString alt = pfad(QStringLiteral("Pegrix 2023 N 2024_05_02.pg9"));
    std::atomic<int> altVersuche{0};
    dv.writeInBackground([&](const QString& name, const QByteArray& bytes) {
        if (name == alt && altVersuche++ < 2)
            return QStringLiteral("disk full");
        return FileWriter::commitFile(name, bytes);
    });
    fillDay(owner.valueSet, at(2024, 5, 2, 12, 0, 0), 1440);
    const QByteArray oldDay = owner.valueSet.toBytes();
    clock.set(at(2024, 5, 3, 12, 0, 0, 100));
    ASSERT_TRUE(dv.Minutenspeicherung(29).ok);
    EXPECT_EQ(+owner.valueSet.HalbeStunde(47).Zeit, 0.0); // rolled over at once
    dv.backgroundWriter()->waitUntilIdle();
    EXPECT_FALSE(QFile::exists(alt));
    for (int m = 0; m < 2; ++m) {
        clock.advanceMs(60 * 1000);
        ASSERT_TRUE(dv.Minutenspeicherung(m).ok);
        dv.backgroundWriter()->waitUntilIdle();
    }
    EXPECT_EQ(altVersuche.load(), 3);
    ASSERT_TRUE(QFile::exists(alt));
    EXPECT_EQ(readBack(alt)->valueSet.toBytes(), oldDay);
    EXPECT_TRUE(owner.statusReports.last().first);
}

} // namespace

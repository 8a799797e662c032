// Day files and backups: names, the minute storage, the day change, the start-up search, failing saves,
// the save at program end and under a chosen name.

#include "FilesTestSupport.h"
#include "files/Dateiverwaltung.h"
#include "files/ValueStream.h"
#include "localisation/Sprache.h"
#include "platform/Clock.h"
#include "platform/FormatSettings.h"
#include "platform/Formatting.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>
#include <memory>
#include <sys/resource.h>

using namespace filestest;

namespace {

// Shorthand for EncodeDateTime, with milliseconds defaulting to 0.
TDateTime at(int y, int mo, int d, int h, int mi, int s, int ms = 0)
{
    return EncodeDateTime(y, mo, d, h, mi, s, ms);
}

// The start-up search decides by modification time, so tests set it directly. The file has to be
// opened before setFileTime can be used, and false means it could not be opened.
bool setModified(const QString& path, TDateTime t)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite))
        return false;
    return f.setFileTime(DateTimeToQDateTime(t), QFileDevice::FileModificationTime);
}

// Makes every file write beyond `bytes` fail (as on a full disk) for the lifetime of the guard.
class FileSizeLimit
{
public:
    // SIGXFSZ is ignored first: otherwise a write past the soft limit would end the test process
    // instead of failing with an error. Only the soft limit is lowered, and the saved limits are
    // kept for the destructor.
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_saved);
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit l = m_saved;
        l.rlim_cur = bytes;
        m_ok = setrlimit(RLIMIT_FSIZE, &l) == 0;
    }
    // Restoring both the limit and the old handler lets later tests write files of any size again.
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    // False when setrlimit refused the new limit; the tests assert on it so a failed guard cannot
    // pass as a failed save.
    bool ok() const { return m_ok; }

private:
    rlimit m_saved{};
    void (*m_oldHandler)(int) = nullptr;
    bool m_ok = false;
};

// Each test gets a fresh temporary "Messungen" folder, mode N, the boundary at noon and a clock
// standing at 03.05.2024 20:00:00.100.
class FileManagement : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        baseFolder = dir.filePath(QStringLiteral("Messungen"));
        ASSERT_TRUE(QDir().mkpath(baseFolder));
        owner.baseFolder = baseFolder;
        owner.modus = QStringLiteral("N");
        owner.boundary = 0.5;
        owner.valueSet.SetTaggrenze(0.5);
        owner.report[ProtocolField::Datum] = QStringLiteral("03.05.2024");
        // The 100 ms past the full minute match a minute close that runs just after the minute has
        // ended.
        clock.set(at(2024, 5, 3, 20, 0, 0, 100));
    }

    QString pfad(const QString& name) const { return QDir(baseFolder).filePath(name); }
    // Hidden files are listed too, so a leftover hidden temporary file would change the counts the
    // tests compare.
    QStringList outputFiles() const { return QDir(baseFolder).entryList(QDir::Files | QDir::Hidden, QDir::Name); }

    // Reads a file into a fresh owner.
    std::unique_ptr<PlainMeasurementOwner> readBack(const QString& path)
    {
        auto o = std::make_unique<PlainMeasurementOwner>();
        const OpenResult r = TDateiverwaltung::DateiOeffnen(path, *o);
        EXPECT_EQ(r.status, OpenResult::ReadOk)
            << path.toStdString() << ": " << r.errorMessage.toStdString();
        return o;
    }

    ScopedFormatSettings fs{RegionalFormat::german()};
    QTemporaryDir dir;
    QString baseFolder;
    // The order of these members is their construction order. The clock must exist before the
    // ScopedClock that installs it, and the owner before dv, which keeps a pointer to it.
    ManualClock clock;
    ScopedClock scoped{clock};
    PlainMeasurementOwner owner;
    TDateiverwaltung dv{&owner};
};

struct NameCase
{
    const char* name;
    const char* modus;
    double boundary;
    TDateTime now;
    const char* expected;
};

class DayFileName : public FileManagement, public ::testing::WithParamInterface<NameCase>
{
};

// The file is named after the date on which the current measuring day began. With the boundary at
// noon, 09:00 on 03.05 still belongs to the day of 02.05, and 12:00 exactly already starts the new
// day. With a quarter day (06:00), 05:59:59 on 1 March 2024 gives 29 February, because 2024 is a
// leap year.
TEST_P(DayFileName, IsNamedAfterTheDateTheMeasuringDayStarted)
{
    const NameCase& c = GetParam();
    owner.modus = QString::fromLatin1(c.modus);
    owner.boundary = c.boundary;
    clock.set(c.now);
    EXPECT_EQ(dv.GetDateiname(), pfad(QString::fromLatin1(c.expected)));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DayFileName,
    ::testing::Values(
        NameCase{"NoonAfternoon", "N", 0.5, at(2024, 5, 3, 14, 20, 0), "Pegrix 2023 N 2024_05_03.pg9"},
        NameCase{"NoonMorning", "N", 0.5, at(2024, 5, 3, 9, 0, 0), "Pegrix 2023 N 2024_05_02.pg9"},
        NameCase{"NoonExactly", "N", 0.5, at(2024, 5, 3, 12, 0, 0), "Pegrix 2023 N 2024_05_03.pg9"},
        NameCase{"MidnightNewYear", "T", 0.0, at(2025, 1, 1, 0, 0, 1), "Pegrix 2023 T 2025_01_01.pg9"},
        NameCase{"SixBefore", "M", 0.25, at(2024, 3, 1, 5, 59, 59), "Pegrix 2023 M 2024_02_29.pg9"},
        NameCase{"NineAfter", "V", 0.375, at(2024, 5, 3, 9, 0, 30), "Pegrix 2023 V 2024_05_03.pg9"}),
    [](const auto& info) { return std::string(info.param.name); });

// The backup name alternates with the minute index's parity: 0 and 28 give Backup_0, 1, 29 and 3
// give Backup_1. The mode letter ends the name.
TEST_F(FileManagement, BackupNamesAlternateWithTheMinute)
{
    EXPECT_EQ(dv.GetDateinameBackup(0), pfad(QStringLiteral("Backup_0 N.pg9")));
    EXPECT_EQ(dv.GetDateinameBackup(1), pfad(QStringLiteral("Backup_1 N.pg9")));
    EXPECT_EQ(dv.GetDateinameBackup(28), pfad(QStringLiteral("Backup_0 N.pg9")));
    EXPECT_EQ(dv.GetDateinameBackup(29), pfad(QStringLiteral("Backup_1 N.pg9")));
    owner.modus = QStringLiteral("V");
    EXPECT_EQ(dv.GetDateinameBackup(3), pfad(QStringLiteral("Backup_1 V.pg9")));
}

// Before the first save no day file is known. The first save writes the day file and Backup_0. The
// second, with index 1 and a changed record, writes Backup_1, so Backup_0 still holds the earlier
// state. Successful saves leave no status report here.
TEST_F(FileManagement, MinuteStorageWritesTheDayFileAndOneBackup)
{
    EXPECT_TRUE(dv.currentDayFile().isEmpty());
    fillDay(owner.valueSet, at(2024, 5, 3, 20, 0, 0), 1);
    ASSERT_TRUE(dv.Minutenspeicherung(0).ok);
    EXPECT_EQ(outputFiles(), (QStringList{QStringLiteral("Backup_0 N.pg9"),
                                      QStringLiteral("Pegrix 2023 N 2024_05_03.pg9")}));
    EXPECT_EQ(dv.currentDayFile(), pfad(QStringLiteral("Pegrix 2023 N 2024_05_03.pg9")));
    EXPECT_EQ(readBack(pfad(QStringLiteral("Pegrix 2023 N 2024_05_03.pg9")))->valueSet.toBytes(),
              owner.valueSet.toBytes());

    clock.set(at(2024, 5, 3, 20, 2, 0, 100));
    fillDay(owner.valueSet, at(2024, 5, 3, 20, 0, 0), 2);
    ASSERT_TRUE(dv.Minutenspeicherung(1).ok);
    EXPECT_EQ(outputFiles().size(), 3);
    // The two backups hold the last two minutes' states.
    EXPECT_EQ(readBack(pfad(QStringLiteral("Backup_1 N.pg9")))->valueSet.toBytes(), owner.valueSet.toBytes());
    EXPECT_NE(readBack(pfad(QStringLiteral("Backup_0 N.pg9")))->valueSet.toBytes(), owner.valueSet.toBytes());
    EXPECT_TRUE(owner.statusReports.isEmpty());
}

TEST_F(FileManagement, BackupsCanBeLeftOut)
{
    // With backups switched off, two minute saves leave only the day file.
    dv.setWriteBackups(false);
    ASSERT_TRUE(dv.Minutenspeicherung(0).ok);
    ASSERT_TRUE(dv.Minutenspeicherung(1).ok);
    EXPECT_EQ(outputFiles(), QStringList{QStringLiteral("Pegrix 2023 N 2024_05_03.pg9")});
}

TEST_F(FileManagement, MinuteStorageDoesNothingWithoutAWindow)
{
    // A store built without an owner reports success and writes nothing.
    TDateiverwaltung ohne;
    EXPECT_TRUE(ohne.Minutenspeicherung(0).ok);
    EXPECT_TRUE(outputFiles().isEmpty());
    EXPECT_TRUE(ohne.currentDayFile().isEmpty());
}

// The day change runs in two minute closes. At 11:59:00.100 the record's slot for 11:59 (half-hour
// 47, minute 29) is still empty in the file of 02.05. At 12:00:00.100 the old file is written once
// more with that minute, and the record rolls over. Then the new day's file and a backup are
// written.
TEST_F(FileManagement, DayChangeWritesTheOldDayOnceMoreThenTheNewDayAndABackup)
{
    // 11:59:00 closes minute 11:58 of the day that began 02.05. at noon.
    fillDay(owner.valueSet, at(2024, 5, 2, 12, 0, 0), 1439);
    clock.set(at(2024, 5, 3, 11, 59, 0, 100));
    ASSERT_TRUE(dv.Minutenspeicherung(28).ok);
    const QString alt = pfad(QStringLiteral("Pegrix 2023 N 2024_05_02.pg9"));
    const QString neu = pfad(QStringLiteral("Pegrix 2023 N 2024_05_03.pg9"));
    EXPECT_EQ(dv.currentDayFile(), alt);
    // The unary plus turns the uint8_t into an int so gtest prints a number, not a character.
    EXPECT_EQ(+readBack(alt)->valueSet.HalbeStunde(47).Minuten[29].SekundenGemessen, 0);

    // 12:00:00 closes the old day's last minute, 11:59.
    owner.valueSet.SetMinute(at(2024, 5, 3, 11, 59, 0, 100), minuteWith(at(2024, 5, 3, 11, 59, 0), 77));
    // A copy of the full old day, taken before the close that rolls the record over.
    const TMwTag oldDay = owner.valueSet;
    clock.set(at(2024, 5, 3, 12, 0, 0, 100));
    ASSERT_TRUE(dv.Minutenspeicherung(29).ok);

    EXPECT_EQ(dv.currentDayFile(), neu);
    EXPECT_EQ(outputFiles(), (QStringList{QStringLiteral("Backup_0 N.pg9"), QStringLiteral("Backup_1 N.pg9"),
                                      QStringLiteral("Pegrix 2023 N 2024_05_02.pg9"),
                                      QStringLiteral("Pegrix 2023 N 2024_05_03.pg9")}));
    // The old file got the complete old day including its last minute.
    const auto a = readBack(alt);
    EXPECT_EQ(a->valueSet.toBytes(), oldDay.toBytes());
    EXPECT_EQ(+a->valueSet.HalbeStunde(47).Minuten[29].Kanalwerte[0].Leq, +minuteWith(0, 77).Kanalwerte[0].Leq);
    // The record rolled over; the new file and the backup hold the new day.
    EXPECT_EQ(+owner.valueSet.HalbeStunde(-1).Minuten[29].Kanalwerte[0].Leq,
              +minuteWith(0, 77).Kanalwerte[0].Leq);
    // After the roll-over the old day's last half-hour lives on as half-hour -1, and half-hours 47
    // and 0 are empty again.
    EXPECT_EQ(+owner.valueSet.HalbeStunde(47).Zeit, 0.0);
    EXPECT_EQ(+owner.valueSet.HalbeStunde(0).Minuten[0].SekundenGemessen, 0);
    EXPECT_EQ(readBack(neu)->valueSet.toBytes(), owner.valueSet.toBytes());
    EXPECT_EQ(readBack(pfad(QStringLiteral("Backup_1 N.pg9")))->valueSet.toBytes(), owner.valueSet.toBytes());

    // The next minute changes nothing more about the old file.
    const QByteArray altBytes = readAll(alt);
    clock.set(at(2024, 5, 3, 12, 1, 0, 100));
    ASSERT_TRUE(dv.Minutenspeicherung(0).ok);
    // Once the day has changed, later minute closes no longer touch the old file.
    EXPECT_EQ(readAll(alt), altBytes);
    EXPECT_EQ(+owner.valueSet.HalbeStunde(-1).Minuten[29].Kanalwerte[0].Leq,
              +minuteWith(0, 77).Kanalwerte[0].Leq);
}

// --- start-up search ------------------------------------------------------------------------------------

// Writes a valid measurement file whose event name tells where it came from.
void createMeasurementFile(const QString& path, const QString& eventName, TDateTime modifiedAt)
{
    PlainMeasurementOwner o;
    o.report[ProtocolField::Datum] = QStringLiteral("03.05.2024");
    o.report[ProtocolField::Veranstaltung] = eventName;
    // An ASSERT inside a void helper only leaves the helper; the calling test goes on and reports
    // the failure.
    ASSERT_TRUE(TDateiverwaltung::DateiSpeichern(path, o).ok);
    ASSERT_TRUE(setModified(path, modifiedAt));
}

struct StartCase
{
    const char* name;
    TDateTime now;
    const char* dayFile;
    TDateTime modified;
    bool opened;
};

class StartupSearch : public FileManagement, public ::testing::WithParamInterface<StartCase>
{
};

TEST_P(StartupSearch, OpensTheDayFileOnlyWhenItWasWrittenInThisMeasuringDay)
{
    const StartCase& c = GetParam();
    clock.set(c.now);
    const QString path = pfad(QString::fromLatin1(c.dayFile));
    createMeasurementFile(path, QStringLiteral("vom Tag"), c.modified);
    ASSERT_EQ(dv.GetDateiname(), path);

    // On success the event log ends with the loaded file's bare name, not its path.
    EXPECT_EQ(dv.OeffneMessungOderBackup(), c.opened);
    EXPECT_EQ(owner.report[ProtocolField::Veranstaltung] == QStringLiteral("vom Tag"), c.opened);
    if (c.opened) {
        EXPECT_TRUE(
            owner.eventLog.endsWith(QStringLiteral("  Datei geladen: ") + QString::fromLatin1(c.dayFile)))
            << owner.eventLog.toStdString();
    } else {
        EXPECT_TRUE(owner.eventLog.isEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StartupSearch,
    ::testing::Values(StartCase{"NineInTheMorningYesterdayEvening", at(2024, 5, 3, 9, 0, 0),
                                "Pegrix 2023 N 2024_05_02.pg9", at(2024, 5, 2, 18, 0, 0), true},
                      StartCase{"NineInTheMorningYesterdayBeforeNoon", at(2024, 5, 3, 9, 0, 0),
                                "Pegrix 2023 N 2024_05_02.pg9", at(2024, 5, 2, 11, 59, 0), false},
                      StartCase{"TwentySecondsAfterTheBoundary", at(2024, 5, 3, 12, 5, 0),
                                "Pegrix 2023 N 2024_05_03.pg9", at(2024, 5, 3, 12, 0, 20), false},
                      StartCase{"FortySecondsAfterTheBoundary", at(2024, 5, 3, 12, 5, 0),
                                "Pegrix 2023 N 2024_05_03.pg9", at(2024, 5, 3, 12, 0, 40), true}),
    [](const auto& info) { return std::string(info.param.name); });

// Backup_0 is newer by modification time and is loaded. Exactly one load line shows that the older
// Backup_1 was not read afterwards.
TEST_F(FileManagement, StartupTriesTheNewerBackupFirst)
{
    clock.set(at(2024, 5, 3, 20, 0, 0));
    createMeasurementFile(pfad(QStringLiteral("Backup_0 N.pg9")), QStringLiteral("null"), at(2024, 5, 3, 19, 0, 0));
    createMeasurementFile(pfad(QStringLiteral("Backup_1 N.pg9")), QStringLiteral("eins"), at(2024, 5, 3, 18, 0, 0));
    ASSERT_TRUE(dv.OeffneMessungOderBackup());
    EXPECT_EQ(owner.report[ProtocolField::Veranstaltung], QStringLiteral("null"));
    EXPECT_TRUE(owner.eventLog.endsWith(QStringLiteral("Datei geladen: Backup_0 N.pg9")));
    EXPECT_EQ(owner.eventLog.count(QStringLiteral("Datei geladen")), 1);
}

// When both backups have the same modification time, Backup_1 wins.
TEST_F(FileManagement, StartupTakesBackup1WhenBothAreEquallyOld)
{
    clock.set(at(2024, 5, 3, 20, 0, 0));
    createMeasurementFile(pfad(QStringLiteral("Backup_0 N.pg9")), QStringLiteral("null"), at(2024, 5, 3, 19, 0, 0));
    createMeasurementFile(pfad(QStringLiteral("Backup_1 N.pg9")), QStringLiteral("eins"), at(2024, 5, 3, 19, 0, 0));
    ASSERT_TRUE(dv.OeffneMessungOderBackup());
    EXPECT_EQ(owner.report[ProtocolField::Veranstaltung], QStringLiteral("eins"));
}

// The day file is taken although Backup_1 is newer.
TEST_F(FileManagement, StartupPrefersTheDayFileOverNewerBackups)
{
    clock.set(at(2024, 5, 3, 20, 0, 0));
    createMeasurementFile(pfad(QStringLiteral("Pegrix 2023 N 2024_05_03.pg9")), QStringLiteral("tag"),
                at(2024, 5, 3, 13, 0, 0));
    createMeasurementFile(pfad(QStringLiteral("Backup_1 N.pg9")), QStringLiteral("eins"), at(2024, 5, 3, 19, 0, 0));
    ASSERT_TRUE(dv.OeffneMessungOderBackup());
    EXPECT_EQ(owner.report[ProtocolField::Veranstaltung], QStringLiteral("tag"));
}

// Backup_1 is newer but cut to 3000 bytes. Loading falls back to Backup_0, and the damaged file
// leaves no trace in the log.
TEST_F(FileManagement, StartupReadsTheOlderBackupOnTopOfADamagedNewerOne)
{
    clock.set(at(2024, 5, 3, 20, 0, 0));
    createMeasurementFile(pfad(QStringLiteral("Backup_0 N.pg9")), QStringLiteral("null"), at(2024, 5, 3, 18, 0, 0));
    // Backup_1 is newer but cut inside the raw block.
    const QString b1 = pfad(QStringLiteral("Backup_1 N.pg9"));
    createMeasurementFile(b1, QStringLiteral("eins"), at(2024, 5, 3, 19, 0, 0));
    ASSERT_TRUE(writeAll(b1, readAll(b1).left(3000)));
    // Writing the cut file set its modification time to the real current time, not the test clock,
    // so it is set back to 19:00.
    ASSERT_TRUE(setModified(b1, at(2024, 5, 3, 19, 0, 0)));
    ASSERT_TRUE(dv.OeffneMessungOderBackup());
    EXPECT_EQ(owner.report[ProtocolField::Veranstaltung], QStringLiteral("null"));
    EXPECT_TRUE(owner.eventLog.endsWith(QStringLiteral("Datei geladen: Backup_0 N.pg9")));
    EXPECT_FALSE(owner.eventLog.contains(QStringLiteral("Backup_1")));
}

// A newer backup whose header string is "Pegrix 2016" ends the search: true is returned, the older
// Backup_0 is not read, and the report stays empty.
TEST_F(FileManagement, StartupStopsAtABackupWithAForeignHeader)
{
    clock.set(at(2024, 5, 3, 20, 0, 0));
    createMeasurementFile(pfad(QStringLiteral("Backup_0 N.pg9")), QStringLiteral("null"), at(2024, 5, 3, 18, 0, 0));
    QByteArray fremd;
    valuestream::writeString(fremd, QStringLiteral("Pegrix 2016"));
    const QString b1 = pfad(QStringLiteral("Backup_1 N.pg9"));
    ASSERT_TRUE(writeAll(b1, fremd + QByteArray(100, 'x')));
    ASSERT_TRUE(setModified(b1, at(2024, 5, 3, 19, 0, 0)));
    EXPECT_TRUE(dv.OeffneMessungOderBackup());
    EXPECT_TRUE(owner.report[ProtocolField::Veranstaltung].isEmpty());
}

// Without files nothing is opened and nothing logged. A backup from 18:00 on 02.05 is skipped as
// well, because the current day began at 12:00 on 03.05.
TEST_F(FileManagement, StartupWithNoFileOpensNothingAndSaysNothing)
{
    EXPECT_FALSE(dv.OeffneMessungOderBackup());
    EXPECT_TRUE(owner.eventLog.isEmpty());
    // Files of another measuring day are skipped as well.
    createMeasurementFile(pfad(QStringLiteral("Backup_0 N.pg9")), QStringLiteral("alt"), at(2024, 5, 2, 18, 0, 0));
    EXPECT_FALSE(dv.OeffneMessungOderBackup());
    EXPECT_TRUE(owner.report[ProtocolField::Veranstaltung].isEmpty());
}

// --- failing saves --------------------------------------------------------------------------------------

TEST_F(FileManagement, FailingMinuteSaveKeepsTheGoodFileAndTheNextMinuteSucceeds)
{
    // The day file and Backup_1 are the two files the failing save with index 1 would overwrite.
    const QString tag = pfad(QStringLiteral("Pegrix 2023 N 2024_05_03.pg9"));
    const QString b1 = pfad(QStringLiteral("Backup_1 N.pg9"));
    fillDay(owner.valueSet, at(2024, 5, 3, 20, 0, 0), 1);
    ASSERT_TRUE(dv.Minutenspeicherung(0).ok);
    ASSERT_TRUE(dv.Minutenspeicherung(1).ok);
    const QByteArray gut = readAll(tag);
    const QByteArray gutB1 = readAll(b1);
    ASSERT_GT(gut.size(), TMwTag::RecordSize);

    fillDay(owner.valueSet, at(2024, 5, 3, 20, 0, 0), 2);
    {
        // The limit lies below the size of the file being written, so the write fails part way.
        // The comparisons below check that the earlier content of both files survives and no
        // further file remains.
        FileSizeLimit voll(4096); // a disk that takes 4 kB and no more
        ASSERT_TRUE(voll.ok());
        const SaveResult e = dv.Minutenspeicherung(1);
        EXPECT_FALSE(e.ok);
        EXPECT_TRUE(e.errorMessage.contains(tag));
    }
    EXPECT_EQ(readAll(tag), gut);
    EXPECT_EQ(readAll(b1), gutB1);
    EXPECT_EQ(outputFiles().size(), 3); // no temporary files left behind
    // A failed save adds one status report with false and the day file's name. The next successful
    // save adds one with true.
    ASSERT_EQ(owner.statusReports.size(), 1);
    EXPECT_FALSE(owner.statusReports[0].first);
    EXPECT_TRUE(owner.statusReports[0].second.contains(QStringLiteral("Pegrix 2023 N 2024_05_03.pg9")));

    clock.set(at(2024, 5, 3, 20, 3, 0, 100));
    ASSERT_TRUE(dv.Minutenspeicherung(2).ok);
    EXPECT_EQ(readBack(tag)->valueSet.toBytes(), owner.valueSet.toBytes());
    ASSERT_EQ(owner.statusReports.size(), 2);
    EXPECT_TRUE(owner.statusReports[1].first); // saving works again
}

// A failed save at the day change still rolls the record over, so the new day's minutes do not
// land in the old day. The old file still lacks 11:59, and the next minute close writes the
// finished old day again and creates the new day's file.
TEST_F(FileManagement, FailedSaveOfTheFinishedDayIsRepeatedAtTheNextMinute)
{
    fillDay(owner.valueSet, at(2024, 5, 2, 12, 0, 0), 1439);
    clock.set(at(2024, 5, 3, 11, 59, 0, 100));
    ASSERT_TRUE(dv.Minutenspeicherung(28).ok);
    owner.valueSet.SetMinute(at(2024, 5, 3, 11, 59, 0, 100), minuteWith(at(2024, 5, 3, 11, 59, 0), 77));
    const QByteArray oldDay = owner.valueSet.toBytes();

    clock.set(at(2024, 5, 3, 12, 0, 0, 100));
    {
        FileSizeLimit voll(4096);
        ASSERT_TRUE(voll.ok());
        EXPECT_FALSE(dv.Minutenspeicherung(29).ok);
    }
    // The record rolled over all the same: the new day's minutes must not land in the old day.
    EXPECT_EQ(+owner.valueSet.HalbeStunde(47).Zeit, 0.0);
    const QString alt = pfad(QStringLiteral("Pegrix 2023 N 2024_05_02.pg9"));
    EXPECT_EQ(+readBack(alt)->valueSet.HalbeStunde(47).Minuten[29].SekundenGemessen, 0);

    clock.set(at(2024, 5, 3, 12, 1, 0, 100));
    ASSERT_TRUE(dv.Minutenspeicherung(0).ok);
    EXPECT_EQ(readBack(alt)->valueSet.toBytes(), oldDay);
    EXPECT_TRUE(QFile::exists(pfad(QStringLiteral("Pegrix 2023 N 2024_05_03.pg9"))));
}

TEST_F(FileManagement, VanishedMeasurementFolderIsMadeAgain)
{
    ASSERT_TRUE(dv.Minutenspeicherung(0).ok);
    // The base folder vanishes between two minute saves and is created again by the second.
    ASSERT_TRUE(QDir(baseFolder).removeRecursively());
    ASSERT_TRUE(dv.Minutenspeicherung(1).ok);
    EXPECT_TRUE(QFile::exists(pfad(QStringLiteral("Backup_1 N.pg9"))));
}

TEST_F(FileManagement, FolderThatCannotBeMadeIsReportedEveryMinute)
{
    // A plain file named "blockiert" stands where a folder would be needed, so the measurement
    // folder under it cannot be made.
    const QString dataFile = dir.filePath(QStringLiteral("blockiert"));
    ASSERT_TRUE(writeAll(dataFile, "x"));
    owner.baseFolder = dataFile + QStringLiteral("/Messungen");
    EXPECT_FALSE(dv.Minutenspeicherung(0).ok);
    EXPECT_FALSE(dv.Minutenspeicherung(1).ok);
    // Unlike a successful save, each failing minute gets its own status report: two failures, two
    // reports.
    ASSERT_EQ(owner.statusReports.size(), 2);
    EXPECT_FALSE(owner.statusReports[1].first);
    EXPECT_FALSE(owner.statusReports[1].second.isEmpty());
}

TEST_F(FileManagement, DateFieldThatDoesNotReadIsStoredAsTheDaysOwnDateAndLoggedOncePerText)
{
    // Unreadable texts, the empty one included, are stored as the date the day file is named
    // after, 03.05.2024, in both the day file and the backup. One "kein Datum" line quotes the
    // text and the stored date, reaches the saved event log and adds no status report.
    for (const char* bad : {"Samstag 13.12.", "", "2024-05-03"}) {
        SCOPED_TRACE(bad);
        PlainMeasurementOwner o;
        o.baseFolder = baseFolder;
        o.valueSet.SetTaggrenze(0.5);
        o.report[ProtocolField::Datum] = QString::fromUtf8(bad);
        o.report[ProtocolField::Veranstaltung] = QStringLiteral("neu");
        TDateiverwaltung store(&o);
        ASSERT_TRUE(store.Minutenspeicherung(0).ok);
        ASSERT_TRUE(store.Minutenspeicherung(1).ok);
        const auto tag = readBack(pfad(QStringLiteral("Pegrix 2023 N 2024_05_03.pg9")));
        EXPECT_EQ(tag->report[ProtocolField::Datum],
                  QStringLiteral("03.05.2024")); // the day the file is named after
        EXPECT_EQ(tag->report[ProtocolField::Veranstaltung], QStringLiteral("neu"));
        EXPECT_EQ(readBack(pfad(QStringLiteral("Backup_1 N.pg9")))->report[ProtocolField::Datum],
                  QStringLiteral("03.05.2024"));
        // Said once in the event log (and so in the file), with the text and the date stored.
        EXPECT_EQ(o.eventLog.count(QStringLiteral("kein Datum")), 1) << o.eventLog.toStdString();
        EXPECT_TRUE(o.eventLog.contains(QStringLiteral("\"%1\"").arg(QString::fromUtf8(bad))));
        EXPECT_TRUE(o.eventLog.contains(QStringLiteral("03.05.2024")));
        EXPECT_TRUE(tag->eventLog.contains(QStringLiteral("kein Datum")));
        EXPECT_TRUE(o.statusReports.isEmpty());
    }
}

// A line is logged only when the date text differs from the previous one: "3.5." twice gives one
// line, "3.5.24x" a second, the readable "04.05.2024" is stored as typed with no line, and
// returning to "3.5." gives a third.
TEST_F(FileManagement, DateFieldIsLoggedAgainOnlyWhenItsTextChanges)
{
    owner.report[ProtocolField::Datum] = QStringLiteral("3.5.");
    ASSERT_TRUE(dv.Minutenspeicherung(0).ok);
    ASSERT_TRUE(dv.Minutenspeicherung(1).ok);
    owner.report[ProtocolField::Datum] = QStringLiteral("3.5.24x");
    ASSERT_TRUE(dv.Minutenspeicherung(2).ok);
    owner.report[ProtocolField::Datum] =
        QStringLiteral("04.05.2024"); // reads: stored as typed, nothing said
    ASSERT_TRUE(dv.Minutenspeicherung(3).ok);
    EXPECT_EQ(readBack(pfad(QStringLiteral("Pegrix 2023 N 2024_05_03.pg9")))->report[ProtocolField::Datum],
              QStringLiteral("04.05.2024"));
    owner.report[ProtocolField::Datum] = QStringLiteral("3.5.");
    ASSERT_TRUE(dv.Minutenspeicherung(4).ok);
    EXPECT_EQ(owner.eventLog.count(QStringLiteral("kein Datum")), 3) << owner.eventLog.toStdString();
}

TEST_F(FileManagement, DayChangeWithADateFieldThatDoesNotReadWritesBothDaysWithTheirOwnDates)
{
    owner.report[ProtocolField::Datum] = QStringLiteral("Samstag");
    fillDay(owner.valueSet, at(2024, 5, 2, 12, 0, 0), 1439);
    clock.set(at(2024, 5, 3, 11, 59, 0, 100));
    ASSERT_TRUE(dv.Minutenspeicherung(28).ok);
    owner.valueSet.SetMinute(at(2024, 5, 3, 11, 59, 0, 100), minuteWith(at(2024, 5, 3, 11, 59, 0), 77));
    const QByteArray oldDay = owner.valueSet.toBytes();
    clock.set(at(2024, 5, 3, 12, 0, 0, 100));
    ASSERT_TRUE(dv.Minutenspeicherung(29).ok);

    const auto alt = readBack(pfad(QStringLiteral("Pegrix 2023 N 2024_05_02.pg9")));
    EXPECT_EQ(alt->valueSet.toBytes(), oldDay); // every minute of the old day, its last one included
    EXPECT_EQ(alt->report[ProtocolField::Datum], QStringLiteral("02.05.2024"));
    const auto neu = readBack(pfad(QStringLiteral("Pegrix 2023 N 2024_05_03.pg9")));
    EXPECT_EQ(neu->report[ProtocolField::Datum], QStringLiteral("03.05.2024"));
    EXPECT_EQ(neu->valueSet.toBytes(), owner.valueSet.toBytes());
    // One line for one text, although it was stored under two dates.
    EXPECT_EQ(owner.eventLog.count(QStringLiteral("kein Datum")), 1);
}

// A start shortly before the boundary: the first minute close already belongs to the next measuring day.
TEST_F(FileManagement, FirstMinuteAfterAStartJustBeforeTheBoundaryRollsTheUnnamedDayOver)
{
    // Started 11:59:40; the first minute close at 12:00:00 stores minute 11:59 of the day that began 02.05.
    owner.valueSet.SetMinute(at(2024, 5, 3, 11, 59, 0, 100), minuteWith(at(2024, 5, 3, 11, 59, 0), 5));
    // The record holds nothing but minute 11:59, and no day file has been written since the start.
    const QByteArray oldDay = owner.valueSet.toBytes();
    clock.set(at(2024, 5, 3, 12, 0, 0, 100));
    ASSERT_TRUE(dv.currentDayFile().isEmpty());
    // Even with no earlier save, this close writes the old day's file before rolling over, and
    // dayFiles lists the old file before the new one.
    ASSERT_TRUE(dv.Minutenspeicherung(29).ok);

    const QString alt = pfad(QStringLiteral("Pegrix 2023 N 2024_05_02.pg9"));
    const QString neu = pfad(QStringLiteral("Pegrix 2023 N 2024_05_03.pg9"));
    EXPECT_EQ(readBack(alt)->valueSet.toBytes(), oldDay);
    EXPECT_EQ(dv.currentDayFile(), neu);
    EXPECT_EQ(dv.dayFiles(), (QStringList{alt, neu}));
    const auto n = readBack(neu);
    EXPECT_EQ(+n->valueSet.HalbeStunde(47).Minuten[29].SekundenGemessen, 0); // not the old day's minute
    EXPECT_EQ(+n->valueSet.HalbeStunde(-1).Minuten[29].Kanalwerte[0].Leq, +minuteWith(0, 5).Kanalwerte[0].Leq);

    // The next minute lands in the new day only.
    owner.valueSet.SetMinute(at(2024, 5, 3, 12, 0, 0, 100), minuteWith(at(2024, 5, 3, 12, 0, 0), 6));
    clock.set(at(2024, 5, 3, 12, 1, 0, 100));
    const QByteArray altBytes = readAll(alt);
    ASSERT_TRUE(dv.Minutenspeicherung(0).ok);
    EXPECT_EQ(readAll(alt), altBytes);
    // The 12:00 minute appears in half-hour 0 of the new file, and the old file stays byte for
    // byte the same.
    EXPECT_EQ(+readBack(neu)->valueSet.HalbeStunde(0).Minuten[0].SekundenGemessen, 60);
}

// --- program end and saving under a name ------------------------------------------------------------------

TEST_F(FileManagement, ProgramEndSavesTheDayFileOnlyWithAnEngine)
{
    // Without an engine the end-of-program save reports success and writes nothing. With one it
    // writes only the day file, no backup.
    owner.engine = false;
    EXPECT_TRUE(dv.SpeichernBeimProgrammBeenden().ok);
    EXPECT_TRUE(outputFiles().isEmpty());
    owner.engine = true;
    fillDay(owner.valueSet, at(2024, 5, 3, 20, 0, 0), 3);
    EXPECT_TRUE(dv.SpeichernBeimProgrammBeenden().ok);
    EXPECT_EQ(outputFiles(), QStringList{QStringLiteral("Pegrix 2023 N 2024_05_03.pg9")});
    EXPECT_EQ(readBack(pfad(outputFiles()[0]))->valueSet.toBytes(), owner.valueSet.toBytes());
}

TEST_F(FileManagement, ProgramEndJustAfterTheBoundaryKeepsTheOldDayInItsOwnFile)
{
    fillDay(owner.valueSet, at(2024, 5, 2, 12, 0, 0), 1439);
    clock.set(at(2024, 5, 3, 11, 59, 0, 100));
    ASSERT_TRUE(dv.Minutenspeicherung(28).ok);
    owner.valueSet.SetMinute(at(2024, 5, 3, 11, 59, 0, 100), minuteWith(at(2024, 5, 3, 11, 59, 0), 77));
    const QByteArray oldDay = owner.valueSet.toBytes();

    // The program ends 50 ms after the boundary, before the 12:00 minute close ran. The old day
    // still goes to its own file, and the new file starts with an empty half-hour 0, with 11:59
    // kept as half-hour -1.
    clock.set(at(2024, 5, 3, 12, 0, 0, 50)); // closed before the minute close ran
    ASSERT_TRUE(dv.SpeichernBeimProgrammBeenden().ok);
    EXPECT_EQ(readBack(pfad(QStringLiteral("Pegrix 2023 N 2024_05_02.pg9")))->valueSet.toBytes(), oldDay);
    const auto neu = readBack(pfad(QStringLiteral("Pegrix 2023 N 2024_05_03.pg9")));
    EXPECT_EQ(+neu->valueSet.HalbeStunde(0).Zeit, 0.0);
    EXPECT_EQ(+neu->valueSet.HalbeStunde(-1).Minuten[29].Kanalwerte[0].Leq,
              +minuteWith(0, 77).Kanalwerte[0].Leq);
}

TEST_F(FileManagement, SavingUnderAnExistingNameAsksAndNoLeavesTheFile)
{
    const QString ziel = dir.filePath(QStringLiteral("Fest.pg9"));
    ASSERT_TRUE(writeAll(ziel, "vorher"));
    // The answer "no" keeps the existing file unchanged but still counts as success. abgelehnt
    // tells the caller about the refusal, and the question names the absolute path with native
    // separators.
    owner.antwortJa = false;
    bool abgelehnt = false;
    EXPECT_TRUE(dv.DateiSpeichernUnter(ziel, &abgelehnt).ok);
    EXPECT_TRUE(abgelehnt);
    EXPECT_EQ(readAll(ziel), QByteArray("vorher"));
    ASSERT_EQ(owner.questionsAsked.size(), 1);
    EXPECT_EQ(owner.questionsAsked[0], QStringLiteral("Datei \"%1\" existiert bereits. Überschreiben?")
                                   .arg(QDir::toNativeSeparators(QFileInfo(ziel).absoluteFilePath())));

    // The answer "yes" overwrites the file with a measurement file that reads back.
    owner.antwortJa = true;
    EXPECT_TRUE(dv.DateiSpeichernUnter(ziel, &abgelehnt).ok);
    EXPECT_FALSE(abgelehnt);
    EXPECT_EQ(readBack(ziel)->report[ProtocolField::Datum], QStringLiteral("03.05.2024"));
}

TEST_F(FileManagement, SavingUnderANewNameAsksNothingAndDispatchesOnTheExtension)
{
    fillDay(owner.valueSet, at(2024, 5, 3, 20, 0, 0), 2);
    // A target that does not exist is written without a question. The upper-case ".CSV" gets the
    // CSV text as Latin-1 bytes, and any other extension, here ".dat", gets a measurement file.
    const QString csv = dir.filePath(QStringLiteral("Minuten.CSV"));
    EXPECT_TRUE(dv.DateiSpeichernUnter(csv).ok);
    EXPECT_TRUE(owner.questionsAsked.isEmpty());
    EXPECT_EQ(readAll(csv), TDateiverwaltung::csvText(owner.valueSet).toLatin1());
    const QString anders = dir.filePath(QStringLiteral("Tag.dat"));
    EXPECT_TRUE(dv.DateiSpeichernUnter(anders).ok);
    EXPECT_EQ(readBack(anders)->valueSet.toBytes(), owner.valueSet.toBytes());
}

} // namespace

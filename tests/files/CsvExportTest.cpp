// The CSV minute export: header, one line per filled minute of half-hours 0..47, flags, number format,
// code page and line ends.

#include "FilesTestSupport.h"
#include "files/Dateiverwaltung.h"
#include "platform/FormatSettings.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace filestest;

namespace {

// The header names twelve columns, time and seconds measured, then Leq, Lmax, Lpeak, calibration
// flag and clip flag for channel A and then for channel C, and ends in CR LF like every data line.
const QString HeaderRow =
    QStringLiteral("Zeit;gemessen;A Leq;A Lmax;A Lpeak;A kal;A clip;C Leq;C Lmax;C Lpeak;C kal;C clip\r\n");

// The levels are in hundredths of a dB: 9001 is exported as "90,01" and 11050 as "110,50". Channel
// C's levels are fixed, so only A's Leq and the four flags vary between cases. The fourth value,
// 14000, appears in no expected column.
TMwMinute minute(TDateTime timeValue, uint8_t sek, uint16_t leqA, uint8_t kalA, uint8_t clipA, uint8_t kalC,
                 uint8_t clipC)
{
    // Value-initialised, so every field not set below starts at zero.
    TMwMinute m{};
    m.Zeit = timeValue;
    m.SekundenGemessen = sek;
    m.Kanalwerte[0] = Kanalwert{leqA, 9001, 11050, 14000, 'A', kalA, clipA};
    m.Kanalwerte[1] = Kanalwert{8507, 9999, 12000, 14000, 'C', kalC, clipC};
    return m;
}

class CsvExport : public ::testing::Test
{
protected:
    // A boundary of half a day puts the day start at noon, so 12:00 is half-hour 0 and 11:45 is
    // half-hour 47.
    CsvExport() { valueSet.SetTaggrenze(0.5); }
    // German settings give the comma decimals and the "dd.MM.yyyy  hh:mm:ss" times of the expected
    // lines.
    ScopedFormatSettings fs{RegionalFormat::german()};
    TMwTag valueSet;
};

// Thirty full minutes stored in half-hour -1, the half-hour before the day, are not exported, so
// the text is the header alone.
TEST_F(CsvExport, MinutesOnlyBeforeTheDayGiveJustTheHeader)
{
    TMwHalbeStunde& vorher = valueSet.HalbeStunde(-1);
    for (int i = 0; i < 30; ++i)
        vorher.Minuten[i] = minute(EncodeDateTime(2024, 6, 1, 11, 30 + i, 0, 0), 60, 8000, 1, 0, 1, 0);
    vorher.Zeit = EncodeDateTime(2024, 6, 1, 11, 30, 0, 0);
    EXPECT_EQ(TDateiverwaltung::csvText(valueSet), HeaderRow);
}

struct LineCase
{
    const char* name;
    uint8_t sek;
    uint16_t leqA;
    uint8_t kalA, clipA, kalC, clipC;
    const char* expected;
};

class CsvLine : public CsvExport, public ::testing::WithParamInterface<LineCase>
{
};

TEST_P(CsvLine, MatchesColumnForColumn)
{
    const LineCase& c = GetParam();
    // The minute's time lies 100 ms after the full minute, and the exported time still reads
    // 20:15:00, so the milliseconds are not printed.
    const TDateTime t = EncodeDateTime(2024, 6, 1, 20, 15, 0, 100);
    valueSet.SetMinute(t, minute(t, c.sek, c.leqA, c.kalA, c.clipA, c.kalC, c.clipC));
    EXPECT_EQ(TDateiverwaltung::csvText(valueSet),
              HeaderRow + QString::fromUtf8(c.expected) + QStringLiteral("\r\n"));
}

// A flag of 1 prints "k" (calibrated) or "c" (clipped) and 0 leaves the field empty. A minute with
// 0 seconds measured still gets its line, and Leq 65535 gives 655,35, the raw word divided by 100
// with two decimals.
INSTANTIATE_TEST_SUITE_P(
    Cases, CsvLine,
    ::testing::Values(LineCase{"CalibratedNoClip", 60, 8712, 1, 0, 1, 0,
                               "01.06.2024  20:15:00;60;87,12;90,01;110,50;k;;85,07;99,99;120,00;k;"},
                      LineCase{"BothFlagsClear", 60, 8712, 0, 0, 0, 0,
                               "01.06.2024  20:15:00;60;87,12;90,01;110,50;;;85,07;99,99;120,00;;"},
                      LineCase{"ClipOnly", 37, 8712, 0, 1, 1, 1,
                               "01.06.2024  20:15:00;37;87,12;90,01;110,50;;c;85,07;99,99;120,00;k;c"},
                      LineCase{"ZeroSecondsStillExported", 0, 0, 0, 0, 0, 0,
                               "01.06.2024  20:15:00;0;0,00;90,01;110,50;;;85,07;99,99;120,00;;"},
                      LineCase{"TopOfTheWordRange", 60, 65535, 1, 0, 1, 0,
                               "01.06.2024  20:15:00;60;655,35;90,01;110,50;k;;85,07;99,99;120,00;k;"}),
    [](const auto& info) { return std::string(info.param.name); });

// The minutes go in out of order and are found through a time 0.1 s after their start. The output
// must still run 12:00, 12:01, 20:00 and then 11:45 of the next calendar day, because half-hour 47
// comes last.
TEST_F(CsvExport, LinesFollowHalfHourThenMinuteOrderAndSkipUnfilledMinutes)
{
    // Noon boundary: 11:45 is half-hour 47, 12:01 half-hour 0, 20:00 half-hour 16.
    for (TDateTime t : {EncodeDateTime(2024, 6, 2, 11, 45, 0, 0), EncodeDateTime(2024, 6, 1, 20, 0, 0, 0),
                        EncodeDateTime(2024, 6, 1, 12, 1, 0, 0), EncodeDateTime(2024, 6, 1, 12, 0, 0, 0)})
        valueSet.SetMinute(t + 0.1 / 86400, minute(t, 60, 8000, 1, 0, 1, 0));
    // Values without a time are not a minute of this day.
    TMwMinute minuteWithoutTime = minute(1.0, 60, 8000, 1, 0, 1, 0);
    // A minute whose own time is 1.0 sits in half-hour 3 but has no time belonging to this day, so
    // it must not become a line.
    valueSet.HalbeStunde(3).Minuten[4] = minuteWithoutTime;
    const QStringList lines = TDateiverwaltung::csvText(valueSet).split(QStringLiteral("\r\n"));
    // Splitting on CR LF leaves one empty part after the final line end, so four minutes plus the
    // header give six parts.
    ASSERT_EQ(lines.size(), 6); // header, four minutes, the empty rest after the last CR LF
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("01.06.2024  12:00:00;")));
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("01.06.2024  12:01:00;")));
    EXPECT_TRUE(lines[3].startsWith(QStringLiteral("01.06.2024  20:00:00;")));
    EXPECT_TRUE(lines[4].startsWith(QStringLiteral("02.06.2024  11:45:00;")));
    EXPECT_EQ(lines[5], QString());
}

// With English settings and '.' as time separator, only the decimal point and the time separator
// change. The date keeps its day.month.year form with two spaces before the time.
TEST_F(CsvExport, NumbersAndTimesFollowTheRegionalSettings)
{
    RegionalFormat s = RegionalFormat::english();
    s.TimeSeparator = '.';
    ScopedFormatSettings en(s);
    const TDateTime t = EncodeDateTime(2024, 6, 1, 20, 15, 0, 0);
    valueSet.SetMinute(t, minute(t, 60, 8712, 1, 0, 1, 0));
    EXPECT_EQ(TDateiverwaltung::csvText(valueSet),
              HeaderRow +
                  QStringLiteral("01.06.2024  20.15.00;60;87.12;90.01;110.50;k;;85.07;99.99;120.00;k;\r\n"));
}

// Each case of the extension (csv, Csv, CSV) must pick the CSV writer. The bytes start directly
// with "Zeit", so no byte order mark precedes them, and two CR LF against two LF means no bare LF
// was written.
TEST_F(CsvExport, FileIsWrittenInTheAnsiCodePageWithCrLfAndNoByteOrderMark)
{
    QTemporaryDir dir;
    PlainMeasurementOwner o;
    // A protocol date that cannot be read must not stop the CSV save.
    o.report[ProtocolField::Datum] =
        QStringLiteral("kein Datum"); // the CSV does not need the protocol's date
    const TDateTime t = EncodeDateTime(2024, 6, 1, 20, 15, 0, 0);
    o.valueSet.SetTaggrenze(0.5);
    o.valueSet.SetMinute(t, minute(t, 60, 8712, 1, 0, 1, 0));
    for (const char* name : {"a.csv", "b.Csv", "c.CSV"}) {
        const QString path = dir.filePath(QString::fromLatin1(name));
        ASSERT_TRUE(TDateiverwaltung::DateiSpeichern(path, o).ok) << name;
        const QByteArray bytes = readAll(path);
        EXPECT_TRUE(bytes.startsWith("Zeit;gemessen;A Leq")) << name;
        EXPECT_TRUE(bytes.endsWith(";k;\r\n"));
        EXPECT_EQ(bytes.count("\r\n"), 2);
        EXPECT_EQ(bytes.count('\n'), 2);
    }
}

} // namespace

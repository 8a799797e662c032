// The NTi XL2 log import: measuring day and boundary from the "# Time" block, the rows as minutes of that
// day, half-hours recomputed, print note and memos, and every way a log can be incomplete or damaged.

#include "FilesTestSupport.h"
#include "Xl2Fixture.h"
#include "files/Dateiverwaltung.h"
#include "localisation/Sprache.h"
#include "platform/FormatSettings.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace xl2test;

namespace {

// Minute-precision timestamp, with seconds and milliseconds zero.
TDateTime at(int y, int mo, int d, int h, int mi)
{
    return EncodeDateTime(y, mo, d, h, mi, 0, 0);
}

// Expected stored word for a level in dB: the level in hundredths handed to TMwTag::dbToWord, so
// 85.3 dB gives 8530 and 90.0 dB gives 9000, as the tests below expect.
uint16_t word(double db)
{
    return TMwTag::dbToWord(static_cast<long double>(db) * 100.0L);
}

// The record a test imports into, kept together with the import's result.
struct Imported
{
    PlainMeasurementOwner owner;
    TXl2Ergebnis result;
};

// Imports from bytes in memory; the same call with a file name reads from disk, as the last test
// does.
std::unique_ptr<Imported> importBytes(const QByteArray& bytes)
{
    auto i = std::make_unique<Imported>();
    i->result = TDateiverwaltung::Xl2LogImportieren(bytes, i->owner);
    return i;
}

// Encodes the fixture text as UTF-8 with a byte order mark before importing it.
std::unique_ptr<Imported> importLog(const LogLayout& layout)
{
    return importBytes(utf8WithBom(logText(layout)));
}

// The filled minutes of the record, in minute order.
QList<const TMwMinute*> filledMinutes(const TMwTag& w)
{
    // A minute counts as filled when SekundenGemessen is above zero; the pointers point into w and
    // hold only while w lives.
    QList<const TMwMinute*> out;
    for (int m = 0; m < TMwTag::MinutesPerDay; ++m)
        if (w.Minute(m).SekundenGemessen > 0)
            out << &w.Minute(m);
    return out;
}

// 1-based number of the first line of `text` that begins with `start`.
int lineNumberOf(const QString& text, const QString& start)
{
    // Splits on CR LF as the fixture writes it, so the count matches the line numbers the import
    // reports, counted from 1; -1 when no line starts so.
    const QStringList lines = text.split(QStringLiteral("\r\n"));
    for (int i = 0; i < lines.size(); ++i)
        if (lines[i].startsWith(start))
            return i + 1;
    return -1;
}

// Each test runs in German language and German regional settings; TearDown sets the language back
// so a test that switches to English, like the boundary-message test, does not leave it for the
// next.
class Xl2Import : public ::testing::Test
{
protected:
    void SetUp() override { Sprache().SetSprache('D'); }
    void TearDown() override { Sprache().SetSprache('D'); }
    ScopedFormatSettings fs{RegionalFormat::german()};
};

// --- the measuring day --------------------------------------------------------------------------------

struct DayCase
{
    const char* name;
    const char* start;
    const char* end;
    TDateTime firstRow;
    int rows;
    // Start of the measuring day as a fraction of a day: 0.5 = 12:00, 0.375 = 09:00 (9/24), 0.0 =
    // midnight.
    float boundary;
    const char* message; // expected messages, "" for none
    // Times of the first and last filled minute; minutes is how many are filled in all.
    TDateTime firstMinute, lastMinute;
    int minutes;
    // Lets test output show the case name instead of the struct's raw bytes.
    friend void PrintTo(const DayCase& c, std::ostream* os) { *os << c.name; }
};

// Each day case runs under English and under German regional settings; SetUp sets only the
// language, the format settings are chosen inside the test.
class Xl2Day : public ::testing::TestWithParam<std::tuple<DayCase, bool>>
{
protected:
    void SetUp() override { Sprache().SetSprache('D'); }
};

TEST_P(Xl2Day, RowsBecomeTheMinutesOfTheMeasuringDay)
{
    const auto& [c, english] = GetParam();
    // Dates and times of the log read alike under any regional settings.
    ScopedFormatSettings settings(english ? RegionalFormat::english() : RegionalFormat::german());
    LogLayout layout;
    layout.start = QString::fromLatin1(c.start);
    layout.end = QString::fromLatin1(c.end);
    layout.firstRow = c.firstRow;
    layout.rows = c.rows;
    const auto i = importLog(layout);

    EXPECT_TRUE(i->result.importiert);
    // An empty message field means no messages at all, not one empty message.
    const QStringList expected =
        *c.message ? QStringList{QString::fromUtf8(c.message)} : QStringList{};
    EXPECT_EQ(i->result.userMessages, expected);
    EXPECT_FLOAT_EQ(i->owner.valueSet.Taggrenze(), c.boundary);

    const QList<const TMwMinute*> filled = filledMinutes(i->owner.valueSet);
    ASSERT_EQ(filled.size(), c.minutes);
    EXPECT_EQ(FormatDateTime("dd.mm.yyyy hh:nn:ss", filled.first()->Zeit),
              FormatDateTime("dd.mm.yyyy hh:nn:ss", c.firstMinute));
    EXPECT_EQ(FormatDateTime("dd.mm.yyyy hh:nn:ss", filled.last()->Zeit),
              FormatDateTime("dd.mm.yyyy hh:nn:ss", c.lastMinute));
    for (const TMwMinute* m : filled) {
        // Each minute holds the row that closed it, none from outside the day.
        const TDateTime timeValue = m->Zeit;
        // One second of slack on either side absorbs the rounding of times held as day fractions.
        ASSERT_GE(timeValue, c.firstMinute - OneSecond);
        ASSERT_LE(timeValue, c.lastMinute + OneSecond);
        // A minute at time t holds the row stamped t + 1 minute, so its row number is (t + 1 min −
        // firstRow) × 1440; in EveningIntoTheNight the minute 18:59 gives (19:00 − 19:00) × 1440 =
        // 0, row 0. lround takes out the floating error.
        const int row = int(std::lround((timeValue + 60 * OneSecond - c.firstRow) * 1440.0));
        ASSERT_EQ(int(m->Kanalwerte[0].Leq), word(levelsOfRow(row).aeq))
            << FormatDateTime("dd.mm.yyyy hh:nn", m->Zeit).toStdString();
    }
}

// The counts follow from rows stamped Start through End, each filling the minute before its stamp,
// kept only where that minute lies inside the day from the boundary. EveningIntoTheNight: 421 rows
// 19:00 ... 02:00 fill 18:59 ... 01:59, all inside the day from noon. CrossesTheNextMidnight: the
// day runs 09:00 to 09:00, so minutes 09:29 ... 08:59 are 1410 + 1 = 1411 and the last 60 rows are
// dropped. StartsAtNoon: row 12:00 would fill 11:59, before the day, so 481 rows give 480.
INSTANTIATE_TEST_SUITE_P(
    Cases, Xl2Day,
    ::testing::Combine(
        ::testing::Values(
            // Started after noon, ended before the next noon: the day begins at noon.
            DayCase{"EveningIntoTheNight", "2024-05-03, 19:00:00", "2024-05-04, 02:00:00", at(2024, 5, 3, 19, 0),
                    421, 0.5f, "", at(2024, 5, 3, 18, 59), at(2024, 5, 4, 1, 59), 421},
            // Crosses the next midnight after a morning start: the day begins at the start's whole hour,
            // and what comes after its end is not stored, so 03.05 09:30 keeps its own values.
            DayCase{"CrossesTheNextMidnight", "2024-05-03, 09:30:00", "2024-05-04, 10:00:00",
                    at(2024, 5, 3, 9, 30), 1471, 0.375f,
                    "Es werden nur die Werte berücksichtigt bis 04.05.2024  09:00", at(2024, 5, 3, 9, 29),
                    at(2024, 5, 4, 8, 59), 1411},
            // Starting exactly on the boundary: the first row's minute lies before the day and is left out
            // instead of wrapping onto the day's last minute.
            DayCase{"StartsAtNineOClock", "2024-05-03, 09:00:00", "2024-05-04, 09:30:00", at(2024, 5, 3, 9, 0),
                    1471, 0.375f, "Es werden nur die Werte berücksichtigt bis 04.05.2024  09:00",
                    at(2024, 5, 3, 9, 0), at(2024, 5, 4, 8, 59), 1440},
            DayCase{"StartsAtNoon", "2024-05-03, 12:00:00", "2024-05-03, 20:00:00", at(2024, 5, 3, 12, 0), 481,
                    0.5f, "", at(2024, 5, 3, 12, 0), at(2024, 5, 3, 19, 59), 480},
            DayCase{"StartsAtMidnight", "2024-05-03, 00:00:00", "2024-05-03, 06:00:00", at(2024, 5, 3, 0, 0), 361,
                    0.0f, "", at(2024, 5, 3, 0, 0), at(2024, 5, 3, 5, 59), 360},
            // Rows before S and after E are not taken.
            DayCase{"RowsOutsideStartAndEnd", "2024-05-03, 19:10:00", "2024-05-03, 19:20:00",
                    at(2024, 5, 3, 19, 0), 40, 0.5f, "", at(2024, 5, 3, 19, 9), at(2024, 5, 3, 19, 19), 11}),
        ::testing::Bool()),
    [](const auto& info) {
        // Names each case by its day case plus _en or _de for the settings.
        return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) ? "_en" : "_de");
    });

TEST_F(Xl2Import, TheBoundaryMessageFollowsTheLanguage)
{
    Sprache().SetSprache('E');
    LogLayout layout;
    layout.start = "2024-05-03, 09:30:00";
    layout.end = "2024-05-04, 10:00:00";
    layout.firstRow = at(2024, 5, 3, 9, 30);
    layout.rows = 10;
    // The English text keeps the two spaces between date and time that the German one has.
    EXPECT_EQ(importLog(layout)->result.userMessages, QStringList{"Only values up to 04.05.2024  09:00"});
}

// --- the minutes and half-hours -------------------------------------------------------------------------

TEST_F(Xl2Import, EveryMinuteHoldsItsRowAsAOneChannelCalibratedMinute)
{
    const auto i = importLog(LogLayout{});
    const TMwTag& w = i->owner.valueSet;
    // The record gets HardwareTyp htEinkanal and JemalsGestartet 1, while the A and C values go
    // into Kanalwerte 0 and 1.
    EXPECT_EQ(int(w.Werte.HardwareTyp), int(htEinkanal));
    EXPECT_EQ(int(w.Werte.JemalsGestartet), 1);
    // Row 5 (19:05) closes the minute 19:04.
    const TMwMinute m = w.GetMinute(at(2024, 5, 3, 19, 4));
    const RowLevels l = levelsOfRow(5);
    EXPECT_EQ(FormatDateTime("dd.mm.yyyy hh:nn:ss.zzz", m.Zeit), "03.05.2024 19:04:00.000");
    EXPECT_EQ(int(m.SekundenGemessen), 60);
    // Per channel, A then C: Leq, Lmax and Lpeak of row 5, e.g. LAeq 60 + 5/100 = 60.05 dB for
    // channel 0.
    const double expected[2][3] = {{l.aeq, l.afmax, l.apk}, {l.ceq, l.cfmax, l.cpk}};
    for (int c = 0; c < 2; ++c) {
        const Kanalwert k = m.Kanalwerte[c];
        EXPECT_EQ(int(k.Leq), word(expected[c][0])) << c;
        EXPECT_EQ(int(k.Lmax), word(expected[c][1])) << c;
        EXPECT_EQ(int(k.Lpeak), word(expected[c][2])) << c;
        EXPECT_EQ(int(k.Filter), c == 0 ? 'A' : 'C');
        // Each channel of an imported minute has Kal 1, Clip 0 and FullScaleK 0.
        EXPECT_EQ(int(k.Kal), 1);
        EXPECT_EQ(int(k.Clip), 0);
        EXPECT_EQ(int(k.FullScaleK), 0);
    }
    // Importing leaves the index text of every half-hour as it was.
    for (int k = TMwTag::FirstIndex; k <= TMwTag::LastIndex; ++k)
        ASSERT_EQ(w.HalbeStunde(k).Index.toString(), QStringLiteral("\r\n#%1").arg(k));
    // The channels' names for the protocol and the panels.
    EXPECT_EQ(i->owner.docs.FIniInfo.ReadString("Kanal 0", "Filter", "?"), "A");
    EXPECT_EQ(i->owner.docs.FIniInfo.ReadString("Kanal 1", "Filter", "?"), "C");
}

TEST_F(Xl2Import, AHalfHourAtNinetyDecibelsGivesNinetyDecibels)
{
    LogLayout layout;
    // Every row at the same levels, so each average equals the level itself whatever the
    // weighting.
    layout.levels = [](int) { return RowLevels{90.0, 95.0, 110.0, 90.0, 96.0, 115.0}; };
    const auto i = importLog(layout);
    // 19:00 ... 19:29 is half-hour 14 of a day beginning at noon, filled by the rows 19:01 ... 19:30.
    const TMwHalbeStunde& hs = i->owner.valueSet.HalbeStunde(14);
    // 30 minutes × 60 seconds.
    EXPECT_EQ(int(hs.SekundenGemessen), 1800);
    for (int c = 0; c < 2; ++c) {
        EXPECT_EQ(int(hs.Leq[c]), 9000) << c;
        EXPECT_EQ(int(hs.Leq30[c]), 9000) << c;
    }
    // Maxima and peaks in hundredths: LAFmax 95 dB on channel 0, LCPKmax 115 dB on channel 1.
    EXPECT_EQ(int(hs.Lmax[0]), 9500);
    EXPECT_EQ(int(hs.Lpeak[1]), 11500);
    EXPECT_EQ(FormatDateTime("dd.mm.yyyy hh:nn", hs.Zeit), "03.05.2024 19:00");
}

// Decimal sign the log is written with, and whether German or English regional settings are in
// force while it is read.
struct LevelCase
{
    const char* name;
    char decimal;
    bool german;
    friend void PrintTo(const LevelCase& c, std::ostream* os) { *os << c.name; }
};

class Xl2Level : public ::testing::TestWithParam<LevelCase>
{
};

TEST_P(Xl2Level, PointOrCommaReadsUnderAnySettings)
{
    const LevelCase& c = GetParam();
    ScopedFormatSettings settings(c.german ? RegionalFormat::german() : RegionalFormat::english());
    LogLayout layout;
    layout.decimal = c.decimal;
    // 85.3 must become 8530 whether the log writes 85.3 or 85,3 and whatever the regional decimal
    // sign is.
    layout.levels = [](int) { return RowLevels{85.3, 90.1, 101.7, 88.8, 93.0, 120.4}; };
    const auto i = importLog(layout);
    ASSERT_TRUE(i->result.importiert);
    // Row 61 (20:01) fills the minute 20:00, which opens half-hour 16 of a day from noon: (20 −
    // 12) × 2 = 16.
    const TMwMinute m = i->owner.valueSet.GetMinute(at(2024, 5, 3, 20, 0));
    EXPECT_EQ(int(m.Kanalwerte[0].Leq), 8530);
    EXPECT_EQ(int(m.Kanalwerte[0].Lpeak), 10170);
    EXPECT_EQ(int(m.Kanalwerte[1].Lpeak), 12040);
    EXPECT_EQ(int(i->owner.valueSet.HalbeStunde(16).Leq[0]), 8530);
}

INSTANTIATE_TEST_SUITE_P(Cases, Xl2Level,
                         ::testing::Values(LevelCase{"PointGerman", '.', true}, LevelCase{"CommaGerman", ',', true},
                                           LevelCase{"PointEnglish", '.', false},
                                           LevelCase{"CommaEnglish", ',', false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Xl2Import, RowsWhoseLevelsDoNotReadAreSkippedAndReportedOnce)
{
    LogLayout layout;
    layout.rows = 20;
    // Rows 5 and 7 lose their LAeq, field 4 of the default header: one gets "-.-", the other
    // nothing.
    layout.rowText = [](int n, const QString& text) {
        if (n != 5 && n != 7)
            return text;
        QStringList f = text.split('\t');
        f[4] = n == 5 ? "-.-" : "";
        return f.join('\t');
    };
    const auto i = importLog(layout);
    // Both rows are skipped but the import goes on: one message counts them and names the first
    // one's line, 20 − 2 = 18 minutes are filled, the minute of row 5 (19:04) stays empty and the
    // next holds row 6.
    EXPECT_TRUE(i->result.importiert);
    const int line = lineNumberOf(logText(layout), "2024-05-03\t19:05:00");
    EXPECT_EQ(i->result.userMessages,
              QStringList{QStringLiteral("Übersprungene Zeilen mit unlesbaren Pegeln: 2 (erste: Zeile %1)")
                              .arg(line)});
    EXPECT_EQ(filledMinutes(i->owner.valueSet).size(), 18);
    EXPECT_EQ(int(i->owner.valueSet.GetMinute(at(2024, 5, 3, 19, 4)).SekundenGemessen), 0);
    EXPECT_EQ(int(i->owner.valueSet.GetMinute(at(2024, 5, 3, 19, 5)).SekundenGemessen), 60);
}

// --- incomplete and damaged logs -------------------------------------------------------------------------

TEST_F(Xl2Import, ARowCutShortEndsTheRowsWithItsLineAndKeepsThoseBefore)
{
    LogLayout layout;
    layout.rows = 30;
    layout.withStatisticsAfterRows = false;
    layout.finalLineBreak = false;
    // The meter stopped writing in the middle of the last row.
    layout.rowText = [](int n, const QString& text) { return n == 29 ? text.left(14) : text; };
    const QString text = logText(layout);
    const auto i = importBytes(utf8WithBom(text));
    EXPECT_TRUE(i->result.importiert);
    // With no final line break and no statistics block, the last line's number equals the count of
    // CR LF-separated lines.
    const int line = int(text.split("\r\n").size()); // the last line
    EXPECT_EQ(i->result.userMessages,
              QStringList{QStringLiteral("Zeile %1 ist unvollständig oder Datum bzw. Uhrzeit sind unlesbar; "
                                         "übernommen wurden die Zeilen davor")
                              .arg(line)});
    EXPECT_EQ(filledMinutes(i->owner.valueSet).size(), 29);
}

struct BadRowCase
{
    const char* name;
    const char* date;
    const char* time;
    friend void PrintTo(const BadRowCase& c, std::ostream* os) { *os << c.name; }
};

class Xl2BadRow : public Xl2Import, public ::testing::WithParamInterface<BadRowCase>
{
};

TEST_P(Xl2BadRow, EndsTheRowsWithItsLineNumber)
{
    const BadRowCase& c = GetParam();
    LogLayout layout;
    layout.rows = 40;
    // Row 10's date and time are replaced by the case's text.
    layout.rowText = [&c](int n, const QString& text) {
        if (n != 10)
            return text;
        QStringList f = text.split('\t');
        f[0] = QString::fromLatin1(c.date);
        f[1] = QString::fromLatin1(c.time);
        return f.join('\t');
    };
    const QString text = logText(layout);
    const auto i = importBytes(utf8WithBom(text));
    // An unreadable date or time ends the rows at its line: the ten rows before it are kept, the
    // 29 valid rows after it are not, and the single message begins with "Zeile" and that line's
    // number.
    EXPECT_TRUE(i->result.importiert);
    ASSERT_EQ(i->result.userMessages.size(), 1);
    // Finds the line by the replaced date, time and the TAB after them, which only row 10 has.
    EXPECT_TRUE(i->result.userMessages[0].startsWith(
        QStringLiteral("Zeile %1 ").arg(
            lineNumberOf(text, QString::fromLatin1(c.date) + "\t" + QString::fromLatin1(c.time) + "\t"))))
        << i->result.userMessages[0].toStdString();
    EXPECT_EQ(filledMinutes(i->owner.valueSet).size(), 10);
}

// Cases: month 13, letters in the year, hour 25, an empty time and a time without a colon.
INSTANTIATE_TEST_SUITE_P(Cases, Xl2BadRow,
                         ::testing::Values(BadRowCase{"MonthThirteen", "2024-13-03", "19:10:00"},
                                           BadRowCase{"LettersInTheDate", "20xx-05-03", "19:10:00"},
                                           BadRowCase{"HourTwentyFive", "2024-05-03", "25:10:00"},
                                           BadRowCase{"EmptyTime", "2024-05-03", ""},
                                           BadRowCase{"TimeWithoutColon", "2024-05-03", "1910"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Xl2Import, RowsToTheEndOfTheFileWithoutALineAfterThem)
{
    LogLayout layout;
    layout.rows = 30;
    layout.withStatisticsAfterRows = false;
    layout.finalLineBreak = false;
    // All rows up to the end of the file are taken without a message even with no line break after
    // the last: 30 rows from 19:00, the last (19:29) filling 19:28.
    const auto i = importLog(layout);
    EXPECT_TRUE(i->result.importiert);
    EXPECT_TRUE(i->result.userMessages.isEmpty());
    const QList<const TMwMinute*> filled = filledMinutes(i->owner.valueSet);
    ASSERT_EQ(filled.size(), 30);
    EXPECT_EQ(FormatDateTime("hh:nn", filled.last()->Zeit), "19:28");
}

TEST_F(Xl2Import, ALogOfRowsLessThanAMinuteApartIsRefusedAndStoresNothing)
{
    LogLayout layout;
    layout.intervalSeconds = 10;
    layout.rows = 60;
    const QString text = logText(layout);
    // Rows 10 seconds apart: row 1 at 19:00:10 fills the same minute as row 0, so the whole import
    // is refused, with no minute, print note or calibration memo stored.
    const auto i = importBytes(utf8WithBom(text));
    EXPECT_FALSE(i->result.importiert);
    // The second row (19:00:10) falls into the minute of the first.
    EXPECT_EQ(i->result.userMessages,
              QStringList{QStringLiteral("Die Zeilen liegen weniger als eine Minute auseinander (Zeile %1); es "
                                         "wurden keine Werte übernommen")
                              .arg(lineNumberOf(text, "2024-05-03\t19:00:10"))});
    EXPECT_TRUE(filledMinutes(i->owner.valueSet).isEmpty());
    EXPECT_TRUE(i->owner.printHinweis.isEmpty());
    EXPECT_TRUE(i->owner.calibrationMemo.isEmpty());
}

class Xl2MissingColumn : public Xl2Import, public ::testing::WithParamInterface<const char*>
{
};

TEST_P(Xl2MissingColumn, StoresNothingAndNamesTheColumn)
{
    // Each case removes one column the import needs from the header; Timer, LAF5.0% and Overload
    // are not among the cases.
    LogLayout layout;
    layout.columns.removeAll(QString::fromLatin1(GetParam()));
    const auto i = importLog(layout);
    EXPECT_FALSE(i->result.importiert);
    EXPECT_EQ(i->result.userMessages,
              QStringList{QStringLiteral("Im Abschnitt \"# Broadband LOG Results\" fehlen die Spalten: %1; es "
                                         "wurden keine Werte übernommen")
                              .arg(QString::fromLatin1(GetParam()))});
    EXPECT_TRUE(filledMinutes(i->owner.valueSet).isEmpty());
    EXPECT_TRUE(i->owner.printHinweis.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Cases, Xl2MissingColumn,
                         ::testing::Values("Date", "Time", "LAeq_dt+k1", "LAFmax_dt+k1", "LAPKmax_dt+k2",
                                           "LCeq_dt+k1", "LCFmax_dt+k1", "LCPKmax_dt+k2"),
                         [](const auto& info) {
                             // GoogleTest allows only letters, digits and underscores in test
                             // names, so "+" and "." become "_", e.g. LAeq_dt_k1.
                             std::string n = info.param;
                             for (char& ch : n)
                                 if (!std::isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return n;
                         });

TEST_F(Xl2Import, AResultsBlockWithoutHeaderNamesEveryColumn)
{
    const QString text = QStringLiteral("# Time\r\n\tStart:\t2024-05-03, 19:00:00\r\n\tEnd:\t2024-05-03, "
                                        "20:00:00\r\n# Broadband LOG Results");
    // The results title is the last line, with no header after it, so the message names all eight
    // needed columns in this order.
    const auto i = importBytes(text.toUtf8());
    EXPECT_FALSE(i->result.importiert);
    ASSERT_EQ(i->result.userMessages.size(), 1);
    EXPECT_TRUE(i->result.userMessages[0].contains("Date, Time, LAeq_dt+k1, LAFmax_dt+k1, LAPKmax_dt+k2, "
                                                "LCeq_dt+k1, LCFmax_dt+k1, LCPKmax_dt+k2"));
}

struct TimeBlockCase
{
    const char* name;
    // A text number for GetText, so the expected text follows the current language.
    int message;
    std::function<void(LogLayout&)> change;
    friend void PrintTo(const TimeBlockCase& c, std::ostream* os) { *os << c.name; }
};

class Xl2TimeBlock : public Xl2Import, public ::testing::WithParamInterface<TimeBlockCase>
{
};

TEST_P(Xl2TimeBlock, EndsTheImportWithItsMessage)
{
    const TimeBlockCase& c = GetParam();
    LogLayout layout;
    c.change(layout);
    const auto i = importLog(layout);
    EXPECT_FALSE(i->result.importiert);
    EXPECT_EQ(i->result.userMessages, QStringList{GetText(c.message)});
    EXPECT_TRUE(filledMinutes(i->owner.valueSet).isEmpty());
    EXPECT_TRUE(i->owner.printHinweis.isEmpty());
    // What was set before the message stays.
    EXPECT_EQ(int(i->owner.valueSet.Werte.HardwareTyp), int(htEinkanal));
}

// 1407 when the time block is missing, 1405 when the results block is, 1406 for a Start or End
// that does not read, lies before 2015 or does not come after the Start.
INSTANTIATE_TEST_SUITE_P(
    Cases, Xl2TimeBlock,
    ::testing::Values(
        TimeBlockCase{"NoTimeBlock", 1407, [](LogLayout& s) { s.withTimeBlock = false; }},
        TimeBlockCase{"StartNotADate", 1406, [](LogLayout& s) { s.start = "2024-05-xx, 19:00:00"; }},
        TimeBlockCase{"StartWithoutTime", 1406, [](LogLayout& s) { s.start = "2024-05-03"; }},
        TimeBlockCase{"StartWithoutYear", 1406, [](LogLayout& s) { s.start = "03.05., 19:00:00"; }},
        TimeBlockCase{"StartBefore2015", 1406,
                      [](LogLayout& s) {
                          s.start = "2014-12-31, 23:00:00";
                          s.end = "2015-01-01, 01:00:00";
                      }},
        TimeBlockCase{"EndEqualsStart", 1406, [](LogLayout& s) { s.end = s.start; }},
        TimeBlockCase{"EndBeforeStart", 1406, [](LogLayout& s) { s.end = "2024-05-03, 18:00:00"; }},
        TimeBlockCase{"NoResultsBlock", 1405, [](LogLayout& s) { s.withResultsBlock = false; }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Xl2Import, TheLineAfterTheTimeTitleMustBeTheStart)
{
    // The Start line must come right after "# Time": End first gives 1406, and so does a file that
    // ends after the Start line with no End.
    const QString text = QStringLiteral("# Time\r\n\tEnd:\t2024-05-03, 20:00:00\r\n\tStart:\t2024-05-03, "
                                        "19:00:00\r\n");
    EXPECT_EQ(importBytes(text.toUtf8())->result.userMessages, QStringList{GetText(1406)});
    EXPECT_EQ(importBytes(QByteArray("# Time\r\n\tStart:\t2024-05-03, 19:00:00"))->result.userMessages,
              QStringList{GetText(1406)});
}

// --- print note and memos --------------------------------------------------------------------------------

class Xl2Encoding : public Xl2Import, public ::testing::WithParamInterface<bool>
{
};

TEST_P(Xl2Encoding, PrintNoteAndTheDeviceAndSetupBlocksInTheMemos)
{
    // With either encoding "°" and "ü" arrive intact; each memo takes its block's lines without
    // the leading TAB, and the blank line closing the block becomes a last empty entry.
    const QString text = logText(LogLayout{});
    const auto i = importBytes(GetParam() ? utf8WithBom(text) : windows1252(text));
    ASSERT_TRUE(i->result.importiert);
    EXPECT_EQ(i->owner.printHinweis, "Die Werte wurden aus einer XL2-Log-Datei eingelesen");
    EXPECT_EQ(i->owner.calibrationMemo,
              (QStringList{"Device Info:\tXL2, SNo. A2A-99999-E0, FW4.71", "Mic Type:\tM2230, SNo. 9876",
                           "Mic Sensitivity:\t42.0 mV/Pa",
                           QStringLiteral("Kalibriert:\tam 02.05.2024, 21,5 \u00b0C, geprüft"), ""}));
    EXPECT_EQ(i->owner.korrekturMemo,
              (QStringList{QStringLiteral("Profile:\tFestplatz Süd"), "Log-Interval:\t00:01:00",
                           "Range:\t30 - 130 dB", QStringLiteral("K1:\t-1.2 dB, Korrektur über Kalibrator"), ""}));
    EXPECT_EQ(filledMinutes(i->owner.valueSet).size(), 421);
}

INSTANTIATE_TEST_SUITE_P(Cases, Xl2Encoding, ::testing::Values(true, false),
                         [](const auto& info) { return std::string(info.param ? "Utf8WithBom" : "Windows1252"); });

TEST_F(Xl2Import, ASectionAtTheEndOfTheFileKeepsItsLastLine)
{
    QString text = logText(LogLayout{});
    // Moves the setup block to the end of the file, with no line break after its last line.
    const int von = int(text.indexOf("# Measurement Setup"));
    const int bis = int(text.indexOf("# Time"));
    text.remove(von, bis - von);
    text += QStringLiteral("# Measurement Setup\r\n\tProfile:\tNacht\r\n\tRange:\t30 - 130 dB");
    const auto i = importBytes(utf8WithBom(text));
    ASSERT_TRUE(i->result.importiert);
    // Both lines are kept and no empty entry follows, as no blank line closes the block.
    EXPECT_EQ(i->owner.korrekturMemo, (QStringList{"Profile:\tNacht", "Range:\t30 - 130 dB"}));
}

TEST_F(Xl2Import, MissingSectionsAppendNothing)
{
    QString text = logText(LogLayout{});
    // Drops everything before "# Time", and the text goes in as UTF-8 without a byte order mark;
    // the import still succeeds.
    text.remove(0, text.indexOf("# Time"));
    const auto i = importBytes(text.toUtf8());
    ASSERT_TRUE(i->result.importiert);
    EXPECT_TRUE(i->owner.calibrationMemo.isEmpty());
    EXPECT_TRUE(i->owner.korrekturMemo.isEmpty());
}

TEST_F(Xl2Import, AFileThatDoesNotOpenSaysSo)
{
    PlainMeasurementOwner o;
    // The file-name overload: a path that does not open gives one message naming the path.
    const TXl2Ergebnis r = TDateiverwaltung::Xl2LogImportieren(QStringLiteral("/nonexistent/log.txt"), o);
    EXPECT_FALSE(r.importiert);
    ASSERT_EQ(r.userMessages.size(), 1);
    EXPECT_TRUE(r.userMessages[0].contains("/nonexistent/log.txt"));
}

} // namespace

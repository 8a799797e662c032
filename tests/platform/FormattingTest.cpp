/*
 * Checks number and date formatting and strict parsing against the english and german presets.
 * Each case table gives the expected text for both presets. FloatToStr writes general form with
 * fifteen significant digits, and FormatFloat follows a digit pattern with half-away-from-zero
 * rounding. Format is printf-like over a QVariantList, FormatDateTime expands date and time
 * pattern letters, and the Try* readers accept only whole, well-formed text. Calls without a
 * RegionalFormat argument use the current settings, which the tests set through
 * ScopedFormatSettings.
 */
#include "platform/Formatting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Infinity is written as INF and must read back as infinity.
const double kInf = std::numeric_limits<double>::infinity();

// One value with its expected text under each preset; only the decimal separator differs between
// the two.
struct FloatCase
{
    double value;
    const char* english;
    const char* german;
};

// A pattern and a value with the expected text under each preset.
struct PatternCase
{
    const char* pattern;
    double value;
    const char* english;
    const char* german;
};

} // namespace

TEST(FloatToStr, ShortestGeneralFormWithFifteenDigits)
{
    // double(93.4f) shows the float's own error within fifteen digits, and 0.1 + 0.2 drops its
    // error below them. Negative zero prints without a sign. Below 1e-4 and from 1e15 on, exponent
    // form with E and no plus sign or padding is used: 1E-5, 1E15, and 1234567890123456 rounded to
    // 1.23456789012346E15.
    const FloatCase cases[] = {
        {double(93.4f), "93.4000015258789", "93,4000015258789"},
        {0.0, "0", "0"},
        {-0.0, "0", "0"},
        {-30.0, "-30", "-30"},
        {0.5, "0.5", "0,5"},
        {-0.5, "-0.5", "-0,5"},
        {100.0, "100", "100"},
        {0.1 + 0.2, "0.3", "0,3"},
        {1.0 / 3.0, "0.333333333333333", "0,333333333333333"},
        {2.0 / 3.0, "0.666666666666667", "0,666666666666667"},
        {0.0001, "0.0001", "0,0001"},
        {0.00001, "1E-5", "1E-5"},
        {1.5e-7, "1.5E-7", "1,5E-7"},
        {123456789012345.0, "123456789012345", "123456789012345"},
        {1e15, "1E15", "1E15"},
        {1234567890123456.0, "1.23456789012346E15", "1,23456789012346E15"},
        {12345.678, "12345.678", "12345,678"},
        {kInf, "INF", "INF"},
        {-kInf, "-INF", "-INF"},
        {std::nan(""), "NAN", "NAN"},
    };
    for (const FloatCase& c : cases) {
        // Each case is run under both presets; the streamed text names the failing case.
        EXPECT_EQ(FloatToStr(c.value, RegionalFormat::english()), QString::fromLatin1(c.english)) << c.english;
        EXPECT_EQ(FloatToStr(c.value, RegionalFormat::german()), QString::fromLatin1(c.german)) << c.german;
    }
}

TEST(FloatToStr, UsesTheCurrentSettings)
{
    {
        ScopedFormatSettings german(RegionalFormat::german());
        // Without a settings argument the current settings apply, so the scoped german settings
        // give a comma.
        EXPECT_EQ(FloatToStr(-12.5), "-12,5");
    }
    ScopedFormatSettings english(RegionalFormat::english());
    EXPECT_EQ(FloatToStr(-12.5), "-12.5");
}

TEST(FloatToStr, ReadsBackToTheSameValueThroughTheStrictReader)
{
    for (const RegionalFormat& fs : {RegionalFormat::german(), RegionalFormat::english()}) {
        // Fifteen digits are more than the nine a float needs, so every float must come back
        // exactly. The strict reader must also accept the INF and NAN that FloatToStr writes.
        for (float f : {93.4f, -12.75f, 0.001f, 140.0f, 1e-7f, 3.3e9f}) {
            double back = 0;
            ASSERT_TRUE(TryStrToFloat(FloatToStr(double(f), fs), back, fs));
            EXPECT_EQ(float(back), f);
        }
        double back = 0;
        ASSERT_TRUE(TryStrToFloat(FloatToStr(-kInf, fs), back, fs));
        EXPECT_EQ(back, -kInf);
        ASSERT_TRUE(TryStrToFloat(FloatToStr(std::nan(""), fs), back, fs));
        EXPECT_TRUE(std::isnan(back));
    }
}

TEST(FormatFloat, PatternsRoundHalfAwayFromZero)
{
    // Half-way cases go away from zero: 2.5 gives 3 and −2.5 gives −3. A negative value that
    // rounds to zero prints without a sign. 1.005 must give 1.01 although its double lies just
    // below it, while double(93.45f) gives 93.4. Text after the digits, such as " dB" or "%", is
    // copied, and 99.95 carries into 100.0.
    const PatternCase cases[] = {
        {"0", 2.5, "3", "3"},
        {"0", -2.5, "-3", "-3"},
        {"0", 0.4, "0", "0"},
        {"0", -0.4, "0", "0"},
        {"0", 1234567.0, "1234567", "1234567"},
        {"0.0", 93.45, "93.5", "93,5"},
        {"0.0", 93.44, "93.4", "93,4"},
        {"0.0", double(93.45f), "93.4", "93,4"}, // the single lies below .45
        {"0.0", -2.25, "-2.3", "-2,3"},
        {"0.0", -0.04, "0.0", "0,0"},
        {"0.0", 9.96, "10.0", "10,0"},
        {"0.0", 0.0, "0.0", "0,0"},
        {"0.00", 0.125, "0.13", "0,13"},
        {"0.00", 1.005, "1.01", "1,01"},
        {"0.00", 7.0, "7.00", "7,00"},
        {"0.0 dB", double(93.4f), "93.4 dB", "93,4 dB"},
        {"0.0 dB", 105.0, "105.0 dB", "105,0 dB"},
        {"0.00 dB", 93.456, "93.46 dB", "93,46 dB"},
        {"0.00 dB", -3.0, "-3.00 dB", "-3,00 dB"},
        {"0.0 %", 99.95, "100.0 %", "100,0 %"},
        {"0.0 %", 12.34, "12.3 %", "12,3 %"},
        {"0.0%", 5.0, "5.0%", "5,0%"},
        {"0.0", kInf, "INF", "INF"},
        {"0.0 dB", -kInf, "-INF", "-INF"},
    };
    for (const PatternCase& c : cases) {
        EXPECT_EQ(FormatFloat(c.pattern, c.value, RegionalFormat::english()), QString::fromLatin1(c.english))
            << c.pattern << " " << c.value;
        EXPECT_EQ(FormatFloat(c.pattern, c.value, RegionalFormat::german()), QString::fromLatin1(c.german))
            << c.pattern << " " << c.value;
    }
    ScopedFormatSettings german(RegionalFormat::german());
    // 87.25 is exactly half-way at one decimal, so it goes up to 87.3.
    EXPECT_EQ(FormatFloat("0.0 dB", 87.25), "87,3 dB");
}

TEST(Format, ConversionsUseTheDecimalSeparator)
{
    // A format string, its arguments and the expected text under each preset.
    struct Case
    {
        const char* fmt;
        QVariantList args;
        const char* english;
        const char* german;
    };
    // %f with no precision gives two decimals (3.14159 becomes 3.14), and −0.005 rounds away from
    // zero to −0.01. %d and %s are not affected by the separator, %% gives one percent sign, and a
    // width pads with blanks on the left, or on the right after '-'.
    const Case cases[] = {
        {"%d", {42}, "42", "42"},
        {"%d", {-7}, "-7", "-7"},
        {"%s", {QStringLiteral("Kanal 0")}, "Kanal 0", "Kanal 0"},
        {"%f", {3.14159}, "3.14", "3,14"},
        {"%f", {-0.005}, "-0.01", "-0,01"},
        {"%f", {2.0}, "2.00", "2,00"},
        {"%.1f", {2.25}, "2.3", "2,3"},
        {"%.0f", {2.5}, "3", "3"},
        {"%.3f", {1.0 / 3.0}, "0.333", "0,333"},
        {"100%%", {}, "100%", "100%"},
        {"%s: %d min, %.1f dB", {QStringLiteral("Leq"), 30, 99.94}, "Leq: 30 min, 99.9 dB", "Leq: 30 min, 99,9 dB"},
        {"%5d|%-4d|", {42, 7}, "   42|7   |", "   42|7   |"},
        {"%d %%", {12}, "12 %", "12 %"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Format(c.fmt, c.args, RegionalFormat::english()), QString::fromLatin1(c.english)) << c.fmt;
        EXPECT_EQ(Format(c.fmt, c.args, RegionalFormat::german()), QString::fromLatin1(c.german)) << c.fmt;
    }
}

TEST(FormatDateTime, PatternsWithLiteralDotsAndTheTimeSeparator)
{
    const TDateTime t = EncodeDateTime(2026, 12, 13, 14, 5, 9, 7); // a Sunday
    struct Case
    {
        const char* pattern;
        const char* english;
        const char* german;
    };
    // Dots, underscores and blanks in a pattern are copied, and ':' is the time separator, which
    // is ':' in both presets. ddd is the short day name of the settings, nn the minute and zzz
    // three-digit milliseconds.
    const Case cases[] = {
        {"dd.mm.yyyy", "13.12.2026", "13.12.2026"},
        {"hh:mm:ss", "14:05:09", "14:05:09"},
        {"hh:mm", "14:05", "14:05"},
        {"dd.mm.yy  hh:mm", "13.12.26  14:05", "13.12.26  14:05"},
        {"dd.mm.yyyy  hh:mm:ss", "13.12.2026  14:05:09", "13.12.2026  14:05:09"},
        {"dd.mm.yyyy hh:mm", "13.12.2026 14:05", "13.12.2026 14:05"},
        {"yyyy_mm_dd", "2026_12_13", "2026_12_13"},
        {"ddd", "Sun", "So"},
        {"hh:nn:ss.zzz", "14:05:09.007", "14:05:09.007"},
        {"ddd dd.mm.", "Sun 13.12.", "So 13.12."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormatDateTime(c.pattern, t, RegionalFormat::english()), QString::fromLatin1(c.english)) << c.pattern;
        EXPECT_EQ(FormatDateTime(c.pattern, t, RegionalFormat::german()), QString::fromLatin1(c.german)) << c.pattern;
    }
}

TEST(FormatDateTime, MonthAndMinuteAreToldApartByTheHourBeforeThem)
{
    // Day 4, month 3, hour 4 and minute 5 differ, so each printed number shows which field the
    // letter took. Single letters print without a leading zero.
    const TDateTime t = EncodeDateTime(2026, 3, 4, 4, 5, 6, 0);
    const RegionalFormat fs = RegionalFormat::german();
    // m after d reads as the month, m after h as the minute.
    EXPECT_EQ(FormatDateTime("d.m.yy", t, fs), "4.3.26");
    EXPECT_EQ(FormatDateTime("h:m", t, fs), "4:5");
    EXPECT_EQ(FormatDateTime("hh:mm:ss mm", t, fs), "04:05:06 03"); // after the seconds it is the month again
    EXPECT_EQ(FormatDateTime("mm", t, fs), "03");
}

TEST(FormatDateTime, SeparatorsComeFromTheSettings)
{
    RegionalFormat fs = RegionalFormat::german();
    // With changed separators, ':' and '/' in a pattern follow the settings while '.' is copied as
    // written.
    fs.TimeSeparator = u'.';
    fs.DateSeparator = u'-';
    const TDateTime t = EncodeDateTime(2026, 12, 13, 14, 5, 9, 0);
    EXPECT_EQ(FormatDateTime("hh:mm", t, fs), "14.05");
    EXPECT_EQ(FormatDateTime("dd/mm/yyyy", t, fs), "13-12-2026");
    EXPECT_EQ(FormatDateTime("dd.mm.yyyy", t, fs), "13.12.2026"); // the dot stays a dot
    // ddddd expands to the short date format of the settings; the english one is dd/mm/yyyy.
    EXPECT_EQ(FormatDateTime("ddddd", t, RegionalFormat::english()), "13/12/2026");
    // Text in single quotes is copied without the quotes, and its letters and separators are not
    // expanded.
    EXPECT_EQ(FormatDateTime("'hh:mm' hh:mm", t, fs), "hh:mm 14.05");
}

TEST(TryStrToFloat, StrictReadingInBothSettings)
{
    struct Case
    {
        const char* text;
        bool englishOk;
        double englishValue;
        bool germanOk;
        double germanValue;
    };
    // Only the settings' decimal separator is taken, so "85.3" fails under german. Grouping
    // separators, trailing units, a doubled sign and inner blanks are rejected, while outer blanks
    // are dropped. An exponent beyond double range fails (1e400), an underflow reads as 0, and a
    // huge exponent fails even with a tiny mantissa.
    const Case cases[] = {
        {"85.3", true, 85.3, false, 0},
        {"85,3", false, 0, true, 85.3},
        {" 85 ", true, 85, true, 85},
        {"-12", true, -12, true, -12},
        {"+7", true, 7, true, 7},
        {"1.000,5", false, 0, false, 0},
        {"1,000.5", false, 0, false, 0},
        {"", false, 0, false, 0},
        {"   ", false, 0, false, 0},
        {"abc", false, 0, false, 0},
        {"85dB", false, 0, false, 0},
        {"1E-5", true, 1e-5, true, 1e-5},
        {"-1e3", true, -1000, true, -1000},
        {"1E", false, 0, false, 0},
        {"1e400", false, 0, false, 0},
        {"1e-400", true, 0, true, 0},
        {"-0,0000000001e99999999999", false, 0, false, 0},
        {"-INF", true, -kInf, true, -kInf},
        {"--1", false, 0, false, 0},
        {"1 2", false, 0, false, 0},
    };
    for (const Case& c : cases) {
        double v = 0;
        // The value is compared only when the read succeeds.
        EXPECT_EQ(TryStrToFloat(c.text, v, RegionalFormat::english()), c.englishOk) << c.text;
        if (c.englishOk) {
            EXPECT_DOUBLE_EQ(v, c.englishValue) << c.text;
        }
        v = 0;
        EXPECT_EQ(TryStrToFloat(c.text, v, RegionalFormat::german()), c.germanOk) << c.text;
        if (c.germanOk) {
            EXPECT_DOUBLE_EQ(v, c.germanValue) << c.text;
        }
    }
    ScopedFormatSettings german(RegionalFormat::german());
    // Under german settings "85.3" is not a number, so StrToFloatDef returns the default −1.
    EXPECT_EQ(StrToFloatDef("85.3", -1.0), -1.0);
    EXPECT_EQ(StrToFloatDef("85,5", -1.0), 85.5);
}

TEST(TryStrToInt, DecimalAndHexadecimal)
{
    struct Case
    {
        const char* text;
        bool ok;
        int value;
    };
    // Hex is written with 0x, 0X or $ and is read as 32 bits with its bit pattern kept, so
    // 0xFFFFFFFF gives −1 while 0x100000000 fails. Decimal keeps the signed range, with
    // −2147483648 as its lowest value.
    const Case cases[] = {
        {"42", true, 42},
        {" -17 ", true, -17},
        {"+5", true, 5},
        {"0x1F", true, 31},
        {"0X1f", true, 31},
        {"$FF", true, 255},
        {"0xFFFFFFFF", true, -1},
        {"0x100000000", false, 0},
        {"2147483647", true, 2147483647},
        {"2147483648", false, 0},
        {"-2147483648", true, -2147483647 - 1},
        {"-4278190081", false, 0},
        {"12a", false, 0},
        {"1.5", false, 0},
        {"", false, 0},
        {"0x", false, 0},
        {"-", false, 0},
        {"0xG1", false, 0},
    };
    for (const Case& c : cases) {
        // 12345 is only a filler; v is checked only on success.
        int v = 12345;
        EXPECT_EQ(TryStrToInt(c.text, v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
    EXPECT_EQ(StrToIntDef("x", 9), 9);
    qint64 big = 0;
    // The 64-bit reader accepts exactly the qint64 limits and fails one past the maximum.
    EXPECT_TRUE(TryStrToInt64("9223372036854775807", big));
    EXPECT_EQ(big, std::numeric_limits<qint64>::max());
    EXPECT_TRUE(TryStrToInt64("-9223372036854775808", big));
    EXPECT_EQ(big, std::numeric_limits<qint64>::min());
    EXPECT_FALSE(TryStrToInt64("9223372036854775808", big));
}

TEST(TryStrToTime, HoursMinutesAndSeconds)
{
    struct Case
    {
        const char* text;
        bool ok;
        int h, m, s;
    };
    // Hours and minutes are required and seconds optional, with one or two digits each.
    // Out-of-range fields, a fourth field, a trailing separator, a missing field or '.' in place
    // of ':' all fail.
    const Case cases[] = {
        {"14:05", true, 14, 5, 0},
        {"14:05:09", true, 14, 5, 9},
        {"7:5", true, 7, 5, 0},
        {" 23:59:59 ", true, 23, 59, 59},
        {"00:00", true, 0, 0, 0},
        {"24:00", false, 0, 0, 0},
        {"14:60", false, 0, 0, 0},
        {"14:05:60", false, 0, 0, 0},
        {"14", false, 0, 0, 0},
        {"14:05:09:00", false, 0, 0, 0},
        {"14.05", false, 0, 0, 0},
        {"ab:cd", false, 0, 0, 0},
        {"14:", false, 0, 0, 0},
        {"", false, 0, 0, 0},
    };
    for (const RegionalFormat& fs : {RegionalFormat::german(), RegionalFormat::english()}) {
        for (const Case& c : cases) {
            TDateTime t = -1;
            EXPECT_EQ(TryStrToTime(c.text, t, fs), c.ok) << c.text;
            if (c.ok) {
                EXPECT_EQ(t, EncodeTime(c.h, c.m, c.s, 0)) << c.text;
            }
        }
    }
    RegionalFormat dotted = RegionalFormat::german();
    // With '.' as the time separator the dotted form is accepted, so the separator comes from the
    // settings.
    dotted.TimeSeparator = u'.';
    TDateTime t = 0;
    EXPECT_TRUE(TryStrToTime("14.05", t, dotted));
    EXPECT_EQ(t, EncodeTime(14, 5, 0, 0));
}

TEST(TryStrToDate, ShortDateFormatOfTheSettings)
{
    const RegionalFormat de = RegionalFormat::german();
    const RegionalFormat en = RegionalFormat::english();
    TDateTime t = 0;
    // The german short date is day.month.year with one- or two-digit day and month, and a
    // two-digit year "26" gives 2026.
    EXPECT_TRUE(TryStrToDate("13.12.2026", t, de));
    EXPECT_EQ(t, EncodeDate(2026, 12, 13));
    EXPECT_TRUE(TryStrToDate("1.2.2026", t, de));
    EXPECT_EQ(t, EncodeDate(2026, 2, 1));
    EXPECT_TRUE(TryStrToDate("13.12.26", t, de));
    EXPECT_EQ(t, EncodeDate(2026, 12, 13));
    EXPECT_TRUE(TryStrToDate("13/12/2026", t, en));
    EXPECT_EQ(t, EncodeDate(2026, 12, 13));
    // The separator must be the one in the settings. A day that does not exist, too few or too
    // many fields, or a non-number field all fail.
    EXPECT_FALSE(TryStrToDate("13/12/2026", t, de));
    EXPECT_FALSE(TryStrToDate("13.12.2026", t, en));
    EXPECT_FALSE(TryStrToDate("31.02.2026", t, de));
    EXPECT_FALSE(TryStrToDate("13.12", t, de));
    EXPECT_FALSE(TryStrToDate("13.12.2026.1", t, de));
    EXPECT_FALSE(TryStrToDate("aa.12.2026", t, de));
    // Field order follows the format: month first in "mm/dd/yyyy".
    RegionalFormat us = en;
    us.ShortDateFormat = "mm/dd/yyyy";
    EXPECT_TRUE(TryStrToDate("12/13/2026", t, us));
    EXPECT_EQ(t, EncodeDate(2026, 12, 13));
    EXPECT_FALSE(TryStrToDate("13/12/2026", t, us));
}

TEST(TryStrToDateTime, DateBlanksTimeOrEitherAlone)
{
    const RegionalFormat de = RegionalFormat::german();
    TDateTime t = 0;
    // Date and time are split at one or two blanks, and either part may stand alone. A date alone
    // gives midnight, a time alone gives day 0.
    EXPECT_TRUE(TryStrToDateTime("13.12.2026 14:05:09", t, de));
    EXPECT_EQ(t, EncodeDateTime(2026, 12, 13, 14, 5, 9, 0));
    EXPECT_TRUE(TryStrToDateTime("13.12.2026  14:05", t, de));
    EXPECT_EQ(t, EncodeDateTime(2026, 12, 13, 14, 5, 0, 0));
    EXPECT_TRUE(TryStrToDateTime("13.12.2026", t, de));
    EXPECT_EQ(t, EncodeDate(2026, 12, 13));
    EXPECT_TRUE(TryStrToDateTime("14:05", t, de));
    EXPECT_EQ(t, EncodeTime(14, 5, 0, 0));
    EXPECT_FALSE(TryStrToDateTime("13.12.2026 25:00", t, de));
    EXPECT_FALSE(TryStrToDateTime("13/12/2026 14:05", t, de));
    EXPECT_TRUE(TryStrToDateTime("13/12/2026 14:05", t, RegionalFormat::english()));
    // What FormatDateTime writes, the reader takes back.
    const TDateTime written = EncodeDateTime(2031, 1, 2, 3, 4, 5, 0);
    // FormatDateTime output under the same settings must be read back to the same value.
    EXPECT_TRUE(TryStrToDateTime(FormatDateTime("ddddd hh:nn:ss", written, de), t, de));
    EXPECT_EQ(t, written);
}

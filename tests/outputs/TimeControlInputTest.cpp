// What is typed into a time-control entry: which texts can work in which field.

#include "outputs/TimeControlInput.h"

#include <gtest/gtest.h>

namespace {

// One row of the table: the field a text is typed into, the text itself, and whether
// timeControlInputError must accept it, which it shows by returning an empty string.
struct InputCase
{
    const char* name;
    TimeControlField field;
    const char* text;
    bool works;
};

class TimeControlInput : public ::testing::TestWithParam<InputCase>
{
};

TEST_P(TimeControlInput, FieldAcceptsOnlyWhatCanWork)
{
    const InputCase& f = GetParam();
    // German formats for the whole test, so a decimal comma reads ("P=12,5" passes) while a
    // decimal point does not ("V=3.5" fails).
    ScopedFormatSettings german(RegionalFormat::german());
    const QString error = timeControlInputError(f.field, QString::fromUtf8(f.text), FormatSettings());
    // On a mismatch the error text itself is printed, so the rule that fired can be seen.
    EXPECT_EQ(error.isEmpty(), f.works) << error.toStdString();
    if (!f.works) {
        // A rejection must quote what it rejects: the check takes the last space-separated word of
        // the trimmed text and looks for its first two characters, e.g. "Mo Xy" needs "Xy",
        // "24.12." needs "24" and "V=3 P=300" needs "P=".
        EXPECT_TRUE(error.contains(QString::fromUtf8(f.text).trimmed().split(' ').last().left(2)))
            << "the reason quotes the text: " << error.toStdString();
    }
}

// gtest builds each test name from the case's name field, which holds only letters, as such names
// must.
INSTANTIATE_TEST_SUITE_P(
    Cases, TimeControlInput,
    ::testing::Values(
        InputCase{"TimeEmpty", TimeControlField::UhrzeitStart, "", true},
        InputCase{"Time", TimeControlField::UhrzeitStart, "22:00", true},
        InputCase{"TimeWithDot", TimeControlField::UhrzeitStart, "22.00", false},
        InputCase{"TimeOutOfRange", TimeControlField::UhrzeitStart, "25:99", false},
        InputCase{"TimeWords", TimeControlField::UhrzeitStart, "abends", false},
        InputCase{"Dates", TimeControlField::Datum, "24.12.2026 31.12.2026", true},
        InputCase{"DatesWithCommas", TimeControlField::NichtDatum, "24.12.2026, 31.12.2026", true},
        InputCase{"NoSuchDate", TimeControlField::Datum, "31.02.2026", false},
        InputCase{"DateWithoutYear", TimeControlField::NichtDatum, "24.12.", false},
        InputCase{"Weekdays", TimeControlField::Wochentag, "Mo Di Mi Do Fr Sa So ", true},
        InputCase{"WeekdaysWithCommas", TimeControlField::NichtWochentag, "Sa,So", true},
        InputCase{"NoSuchWeekday", TimeControlField::Wochentag, "Mo Xy", false},
        InputCase{"Crossfade", TimeControlField::DauerSekunden, "600", true},
        InputCase{"CrossfadeWord", TimeControlField::DauerSekunden, "abc", false},
        InputCase{"CrossfadeNegative", TimeControlField::DauerSekunden, "-5", false},
        InputCase{"Command", TimeControlField::Kommando, "V=6 P=12,5 A=96 R=1,5", true},
        InputCase{"CommandLimits", TimeControlField::Kommando, "P=0 L1=100", true},
        InputCase{"PeakThresholdTooHigh", TimeControlField::Kommando, "V=3 P=300", false},
        InputCase{"ReferenceTooHigh", TimeControlField::Kommando, "A=140", false},
        InputCase{"NegativeLevel", TimeControlField::Kommando, "V=-120", false},
        InputCase{"UnreadableValue", TimeControlField::Kommando, "V=3.5", false},
        InputCase{"UnknownLetter", TimeControlField::Kommando, "X=3", false}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace

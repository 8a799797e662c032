/*
 * Tests the reference-level input helpers under a scoped English or German format. isCharAllowed
 * accepts digits, character 8 and the active locale's decimal separator, and nothing else shown.
 * Text formats a value with that separator, and readFrom parses the A and C texts into Pegel[0]
 * and Pegel[1], reporting Ok, errorField and Fehler.
 */
#include "outputs/Bezugspegel.h"
#include "platform/FormatSettings.h"

#include <gtest/gtest.h>

namespace {

TEST(Bezugspegel, KeyFilterTakesTheLocalesSeparator)
{
    {
        ScopedFormatSettings en(RegionalFormat::english());
        EXPECT_TRUE(bezugspegel::isCharAllowed(u'.'));
        EXPECT_FALSE(bezugspegel::isCharAllowed(u','));
    }
    {
        ScopedFormatSettings de(RegionalFormat::german());
        EXPECT_TRUE(bezugspegel::isCharAllowed(u','));
        EXPECT_FALSE(bezugspegel::isCharAllowed(u'.'));
    }
    for (char c = '0'; c <= '9'; ++c)
        EXPECT_TRUE(bezugspegel::isCharAllowed(QChar(c)));
    // Character 8 is backspace, which the key filter must let through.
    EXPECT_TRUE(bezugspegel::isCharAllowed(QChar(8)));
    for (QChar c : {u'a', u'-', u' ', u'e', u'+'})
        EXPECT_FALSE(bezugspegel::isCharAllowed(c)) << int(c.unicode());
}

TEST(Bezugspegel, BothTextsReadWithTheLocalesSeparator)
{
    ScopedFormatSettings de(RegionalFormat::german());
    EXPECT_EQ(bezugspegel::Text(96.5f), "96,5");
    const auto e = bezugspegel::readFrom("96,5", "101");
    ASSERT_TRUE(e.Ok);
    EXPECT_EQ(e.Pegel[0], 96.5f);
    EXPECT_EQ(e.Pegel[1], 101.0f);
}

// feld is the expected errorField: 0 for the A text, 1 for the C text.
struct BadCase
{
    const char* name;
    const char* a;
    const char* c;
    int feld;
};
class BezugspegelBad : public ::testing::TestWithParam<BadCase>
{
};
// A bad text is named in the message and nothing is taken, not even a good A.
TEST_P(BezugspegelBad, NamesTheFieldAndTakesNothing)
{
    ScopedFormatSettings en(RegionalFormat::english());
    const auto e = bezugspegel::readFrom(GetParam().a, GetParam().c);
    EXPECT_FALSE(e.Ok);
    EXPECT_EQ(e.errorField, GetParam().feld);
    // The message names the bad field as " A " or " C ", with blanks on both sides.
    EXPECT_TRUE(e.Fehler.contains(GetParam().feld == 0 ? " A " : " C ")) << e.Fehler.toStdString();
}
// Each case is named after its name field; "NAN" and "9.9.9" are rejected even under the English
// separator.
INSTANTIATE_TEST_SUITE_P(Bezugspegel, BezugspegelBad,
                         ::testing::Values(BadCase{"EmptyA", "", "99", 0}, BadCase{"EmptyC", "99", "", 1},
                                           BadCase{"GermanCommaInEnglish", "96,5", "99", 0},
                                           BadCase{"TwoSeparators", "99", "9.9.9", 1},
                                           BadCase{"NotANumber", "NAN", "99", 0}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace

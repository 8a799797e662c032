/*
 * Tests parseMarkupLine and stripMarkup, which turn bracket tags for weight, slant, size and
 * alignment into styled runs or into plain text. Each line is parsed against a MarkupState from
 * the line before. The result holds the runs, the line's own size and alignment, and Danach, the
 * state the next line starts from. Size and alignment reach later lines only through Danach, so
 * callers must chain it line by line and pass a fresh MarkupState at a new section.
 */
#include "printing/Markup.h"

#include <gtest/gtest.h>

namespace {

using L = MarkupRun;
constexpr auto A = Slant::Aufrecht;
constexpr auto K = Slant::Kursiv;
constexpr auto S = Slant::Oblique;

// One table row: a test name, the input line and the expected runs.
struct MarkupCase
{
    const char* name;
    const char* textRow;
    QList<MarkupRun> runList;
};

class MarkupLines : public ::testing::TestWithParam<MarkupCase>
{
};

TEST_P(MarkupLines, RunsCarryTheTagsStyleAndNoTagIsShown)
{
    const MarkupCase& f = GetParam();
    // MarkupState{} starts at size 10 and left alignment, as the rows here expect.
    const MarkupLine z = parseMarkupLine(QString::fromUtf8(f.textRow), MarkupState{});
    EXPECT_EQ(z.styledRuns, f.runList);
    // Runs are never empty, so tags side by side or at the line's end leave no zero-length run.
    for (const MarkupRun& l : z.styledRuns)
        EXPECT_FALSE(l.Text.isEmpty());
}

// Plain weight is 400 and [b] is 700, with named weights from 100 to 1000; tag names ignore case;
// unknown tags vanish. "[[" is a literal '['; a '[' without a closing ']' shows the rest of the
// line as text; [] resets weight and slant but keeps size.
INSTANTIATE_TEST_SUITE_P(
    Cases, MarkupLines,
    ::testing::Values(
        MarkupCase{
            "BoldAndItalic",
            "Pegel [b]laut[/b] und [i]leise",
            {L{"Pegel ", 400, A, 10}, L{"laut", 700, A, 10}, L{" und ", 400, A, 10}, L{"leise", 400, K, 10}}},
        MarkupCase{"CapitalTag", "[B]laut", {L{"laut", 700, A, 10}}},
        MarkupCase{"UnknownTagDisappears", "vor[x]nach", {L{"vor", 400, A, 10}, L{"nach", 400, A, 10}}},
        MarkupCase{"DoubledBracketIsLiteral", "a [[b] c", {L{"a [b] c", 400, A, 10}}},
        MarkupCase{"DoubledBracketBeforeTag", "[[[b]x", {L{"[", 400, A, 10}, L{"x", 700, A, 10}}},
        MarkupCase{"Black", "[b=black]schwer", {L{"schwer", 900, A, 10}}},
        MarkupCase{"WeightNames",
                   "[b=thin]1[b=extralight]2[b=light]3[b=medium]5[b=semibold]6[b=extrabold]8[b=extrablack]"
                   "X[b=normal]4[b=bold]7",
                   {L{"1", 100, A, 10}, L{"2", 200, A, 10}, L{"3", 300, A, 10}, L{"5", 500, A, 10},
                    L{"6", 600, A, 10}, L{"8", 800, A, 10}, L{"X", 1000, A, 10}, L{"4", 400, A, 10},
                    L{"7", 700, A, 10}}},
        MarkupCase{"Slants",
                   "[i=italic]k[i=oblique]s[i=upright]a[i]k[/i]a",
                   {L{"k", 400, K, 10}, L{"s", 400, S, 10}, L{"a", 400, A, 10}, L{"k", 400, K, 10},
                    L{"a", 400, A, 10}}},
        MarkupCase{"EmptyTagResetsWeightAndSlantNotSize",
                   "[b][i][s=14]x[]y",
                   {L{"x", 700, K, 14}, L{"y", 400, A, 14}}},
        MarkupCase{"LoneBracketShowsTheRest", "Pegel [b laut", {L{"Pegel [b laut", 400, A, 10}}},
        MarkupCase{"LoneBracketAfterTag", "[b]fett [i kursiv", {L{"fett [i kursiv", 700, A, 10}}},
        MarkupCase{"OnlyTags", "[b][i]", {}}, MarkupCase{"Empty", "", {}}),
    [](const auto& info) { return std::string(info.param.name); });

struct SizeCase
{
    const char* name;
    const char* tag;
    qreal sizeValue;
};

class MarkupSize : public ::testing::TestWithParam<SizeCase>
{
};

TEST_P(MarkupSize, SizeReadsOrFallsBackAndIsKeptWithinLimits)
{
    const SizeCase& f = GetParam();
    // The state starts at 12 here, so a 10 in the results comes from the fallback, not from the
    // carried state.
    const MarkupLine z = parseMarkupLine(QString::fromUtf8(f.tag) + "x", MarkupState{12, Qt::AlignLeft});
    ASSERT_EQ(z.styledRuns.size(), 1);
    EXPECT_EQ(z.styledRuns[0].fontSize, f.sizeValue);
    EXPECT_EQ(z.Danach.fontSize, f.sizeValue);
}

// Dot and comma both work as decimal separators. Non-numbers, an empty value and NaN give 10, and
// every value is clamped to 1..200, infinity included.
INSTANTIATE_TEST_SUITE_P(Cases, MarkupSize,
                         ::testing::Values(SizeCase{"Number", "[s=14]", 14},
                                           SizeCase{"Decimal", "[s=12.5]", 12.5},
                                           SizeCase{"DecimalComma", "[s=12,5]", 12.5},
                                           SizeCase{"NotANumberGives10", "[s=gross]", 10},
                                           SizeCase{"EmptyGives10", "[s=]", 10},
                                           SizeCase{"NanGives10", "[s=nan]", 10},
                                           SizeCase{"HugeIsKeptAt200", "[s=100000]", 200},
                                           SizeCase{"InfinityIsKeptAt200", "[s=inf]", 200},
                                           SizeCase{"ZeroIsKeptAt1", "[s=0]", 1},
                                           SizeCase{"NegativeIsKeptAt1", "[s=-5]", 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Markup, SizeCarriesToTheFollowingLinesOfTheSection)
{
    MarkupState z;
    const MarkupLine z1 = parseMarkupLine("klein [s=14]gross", z);
    ASSERT_EQ(z1.styledRuns.size(), 2);
    EXPECT_EQ(z1.styledRuns[0].fontSize, 10);
    EXPECT_EQ(z1.styledRuns[1].fontSize, 14);
    // Passing z1.Danach carries size 14 into this line's runs and its own height.
    const MarkupLine z2 = parseMarkupLine("weiter", z1.Danach);
    EXPECT_EQ(z2.styledRuns[0].fontSize, 14);
    EXPECT_EQ(z2.fontSize, 14);
    // a new section starts from the default again
    EXPECT_EQ(parseMarkupLine("neu", MarkupState{}).styledRuns[0].fontSize, 10);
    // an empty line keeps the carried size for its own height
    EXPECT_EQ(parseMarkupLine("", z1.Danach).fontSize, 14);
}

TEST(Markup, AlignmentAppliesToTheLinesThatFollow)
{
    // alone on a line: the following lines are centred, the tag line itself is empty
    const MarkupLine allein = parseMarkupLine("[a=c]", MarkupState{});
    // A line holding only the tag has no runs; the new alignment goes into Danach alone.
    EXPECT_TRUE(allein.styledRuns.isEmpty());
    EXPECT_EQ(allein.Danach.textAlignment, Qt::AlignHCenter);
    const MarkupLine upcoming = parseMarkupLine("mitte", allein.Danach);
    EXPECT_EQ(upcoming.textAlignment, Qt::AlignHCenter);
    EXPECT_EQ(upcoming.Danach.textAlignment, Qt::AlignHCenter);
    // after text on the same line: that line stays left
    const MarkupLine mitText = parseMarkupLine("links [a=c]", MarkupState{});
    // Text before the tag keeps the incoming alignment, and the tag takes effect from the next
    // line on.
    EXPECT_EQ(mitText.textAlignment, Qt::AlignLeft);
    EXPECT_EQ(mitText.text(), "links ");
    EXPECT_EQ(parseMarkupLine("x", mitText.Danach).textAlignment, Qt::AlignHCenter);
    // Letters r, j, l and c choose the alignment, in either case.
    for (const auto& [tag, a] : {std::pair{"[a=r]", Qt::AlignRight},
                                 {"[a=j]", Qt::AlignJustify},
                                 {"[a=l]", Qt::AlignLeft},
                                 {"[A=C]", Qt::AlignHCenter}})
        EXPECT_EQ(parseMarkupLine(tag, MarkupState{12, Qt::AlignRight}).Danach.textAlignment, Qt::Alignment(a))
            << tag;
    // An unknown letter keeps the incoming alignment.
    EXPECT_EQ(parseMarkupLine("[a=x]", MarkupState{12, Qt::AlignRight}).Danach.textAlignment, Qt::AlignRight);
}

TEST(Markup, TextJoinsTheRuns)
{
    EXPECT_EQ(parseMarkupLine("Pegel [b]laut[/b] und [i]leise", {}).text(), "Pegel laut und leise");
    // "[[" yields '[', and the rest "b]]" is plain text, so a lone ']' is kept.
    EXPECT_EQ(parseMarkupLine("[[b]] [b=black]x", {}).text(), "[b]] x");
}

TEST(Markup, StrippedTextIsWhatAFooterShows)
{
    // Tags are dropped and lines are joined with one space, while a '[' with no closing ']' shows
    // the rest unchanged.
    for (const auto& [roh, klar] : {std::pair{"[b]fett[/b] Fest", "fett Fest"},
                                    {"[s=14][a=c]Seebühne [i]Nord", "Seebühne Nord"},
                                    {"[[Probe] [x]Lauf", "[Probe] Lauf"},
                                    {"Zeile 1\r\n[b]Zeile 2", "Zeile 1 Zeile 2"},
                                    {"offen [b ohne Ende", "offen [b ohne Ende"},
                                    {"[b][/b]", ""},
                                    {"", ""}})
        EXPECT_EQ(stripMarkup(QString::fromUtf8(roh)), QString::fromUtf8(klar)) << roh;
}

} // namespace

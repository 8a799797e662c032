/*
 * Tests how the start parameters become a process setup. The table-driven cases feed argument
 * lists through parseStartParameters and check the resulting role, mode letter, day boundary and
 * file path. Further tests check which log files qualify by suffix, and that the argument lists
 * built for another instance read back the same way. The last test checks how answerCommandLine
 * answers help, version and unknown options in English or German, with the exit code it reports.
 */
#include "session/CommandLine.h"

#include <gtest/gtest.h>

namespace {
// One table row: the arguments and the expected role, mode letter, day boundary and path. The name
// becomes the gtest parameter name, which may hold only letters, digits and underscores, hence
// "n_klein".
struct Case
{
    const char* name;
    QStringList args;
    Role rolle;
    const char* modus;
    double taggrenze;
    const char* pfad;
};

class CommandLineTabelle : public ::testing::TestWithParam<Case>
{
};

TEST_P(CommandLineTabelle, ParametersChooseRoleModeAndDayBoundary)
{
    const Case& f = GetParam();
    const StartParameters p = parseStartParameters(f.args);
    EXPECT_EQ(p.processRole, f.rolle);
    EXPECT_EQ(p.ModusBuchstabe, QString::fromLatin1(f.modus));
    EXPECT_DOUBLE_EQ(p.Taggrenze, f.taggrenze);
    EXPECT_EQ(p.Pfad, QString::fromUtf8(f.pfad));
}

// No argument, an empty or blank one, and "N" all give mode N with boundary 0.5. Letters are read
// case-insensitively and only the first counts, so "Vormittag" acts as "V". Boundaries are day
// fractions: 0.25, 0.375 and 0.5 are 06:00, 09:00 and noon. "O" takes the next argument as the
// path, keeps its spaces and drops surrounding quotes. Unknown letters and digits give
// Role::Keine.
INSTANTIATE_TEST_SUITE_P(
    Tabelle, CommandLineTabelle,
    ::testing::Values(
        Case{"keiner", {}, Role::Messung, "N", 0.5, ""}, Case{"leer", {""}, Role::Messung, "N", 0.5, ""},
        Case{"blank", {" "}, Role::Messung, "N", 0.5, ""}, Case{"N", {"N"}, Role::Messung, "N", 0.5, ""},
        Case{"n_klein", {"n"}, Role::Messung, "N", 0.5, ""},
        Case{"M", {"M"}, Role::Messung, "M", 0.25, ""}, Case{"T", {"T"}, Role::Messung, "T", 0.0, ""},
        Case{"t_klein", {"t"}, Role::Messung, "T", 0.0, ""},
        Case{"V", {"V"}, Role::Messung, "V", 0.375, ""},
        Case{"Vollwort", {"Vormittag"}, Role::Messung, "V", 0.375, ""},
        Case{"F", {"F"}, Role::Viewer, "", 0.0, ""}, Case{"f_klein", {"f"}, Role::Viewer, "", 0.0, ""},
        Case{"O_mit_Pfad", {"O", "/tmp/a b.pg9"}, Role::Datei, "", 0.0, "/tmp/a b.pg9"},
        Case{"o_Anfuehrung", {"o", "\"/tmp/x.txt\""}, Role::Datei, "", 0.0, "/tmp/x.txt"},
        Case{"O_ohne_Pfad", {"O"}, Role::Datei, "", 0.0, ""},
        Case{"X_unbekannt", {"X"}, Role::Keine, "", 0.0, ""},
        Case{"Ziffer", {"1"}, Role::Keine, "", 0.0, ""}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// Only the exact lowercase ".txt" suffix counts; a name that merely ends in "txt" without the dot
// does not.
TEST(CommandLine, NurKleinesTxtIstXl2Log)
{
    EXPECT_TRUE(IstXl2Log("/a/log.txt"));
    EXPECT_FALSE(IstXl2Log("/a/log.TXT"));
    EXPECT_FALSE(IstXl2Log("/a/log.Txt"));
    EXPECT_FALSE(IstXl2Log("/a/tag.pg9"));
    EXPECT_FALSE(IstXl2Log("/a/txt"));
}

// The lists built for a new instance match the table's viewer and file cases, and the path stays
// one element even with spaces.
TEST(CommandLine, FurtherInstancesAndCaptions)
{
    EXPECT_EQ(viewerStartParameters(), QStringList{"F"});
    EXPECT_EQ(openFileStartParameters("/x/y z.pg9"), (QStringList{"O", "/x/y z.pg9"}));
    EXPECT_EQ(measuringCaption(), "Pegrix 2023   KX6   1.9");
    EXPECT_EQ(CaptionViewer(), "Pegrix 2023   Viewer");
    EXPECT_EQ(fileCaption("/d/a.pg9"), "Pegrix 2023   /d/a.pg9");
}
} // namespace

// Whether parsing stops on an unknown option depends on refuseUnknown. Help wins even after an
// unknown option. "--locale" swallows its next argument even when that starts with "-", and
// anything after "O" is a path. The last row shows toolkit options passing while refusal is off.
// The final argument picks the language of the texts.
TEST(CommandLine, HelpAndVersionAnswerAndUnknownOptionsAreNamed)
{
    struct Row
    {
        const char* name;
        QStringList args;
        bool refuseUnknown;
        bool exits;
        int code;
        const char* outStart;
        const char* errStart;
    };
    const Row rows[] = {
        {"no parameter runs", {}, true, false, 0, "", ""},
        {"mode letter runs", {"T"}, true, false, 0, "", ""},
        {"locale with value runs", {"--locale", "-x", "N"}, true, false, 0, "", ""},
        {"locale glued runs", {"--locale=de_DE", "F"}, true, false, 0, "", ""},
        {"path after O is no option", {"O", "-abend.pg9"}, true, false, 0, "", ""},
        {"help", {"--help"}, true, true, 0, "Usage: pegrix", ""},
        {"short help", {"N", "-h"}, false, true, 0, "Usage: pegrix", ""},
        {"help after an unknown option", {"--bogus", "-?"}, true, true, 0, "Usage: pegrix", ""},
        {"version", {"--version"}, false, true, 0, "Pegrix 2023 1.9\n", ""},
        {"unknown option", {"N", "--hepl"}, true, true, 2, "", "pegrix: unknown parameter \"--hepl\"\nUsage: pegrix"},
        {"toolkit options pass before the toolkit took them", {"-platform", "offscreen"}, false, false, 0, "", ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const CommandLineAnswer a = answerCommandLine(r.args, r.refuseUnknown, 'E');
        EXPECT_EQ(a.exits, r.exits);
        EXPECT_EQ(a.exitCode, r.code);
        // An empty expected prefix means the stream must stay empty, not merely start with
        // anything.
        if (*r.outStart) {
            EXPECT_TRUE(a.out.startsWith(QString::fromUtf8(r.outStart))) << a.out.toStdString();
        } else {
            EXPECT_TRUE(a.out.isEmpty()) << a.out.toStdString();
        }
        if (*r.errStart) {
            EXPECT_TRUE(a.err.startsWith(QString::fromUtf8(r.errStart))) << a.err.toStdString();
        } else {
            EXPECT_TRUE(a.err.isEmpty()) << a.err.toStdString();
        }
    }
    // With 'D' the same requests answer in German.
    EXPECT_TRUE(answerCommandLine({"--help"}, true, 'D').out.startsWith("Aufruf: pegrix"));
    EXPECT_TRUE(answerCommandLine({"-x"}, true, 'D').err.startsWith("pegrix: unbekannter Parameter \"-x\""));
}

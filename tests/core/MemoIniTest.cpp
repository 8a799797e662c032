// Multi-line text in a document section ("Count" + "Zeile_" keys).

#include "core/MemoIni.h"
#include "core/StringIniFile.h"

#include <gtest/gtest.h>

namespace {
TEST(MemoIni, MemoToIniWritesCountAndLines)
{
    TStringIniFile ini;
    // The empty line and the spaces around "c" are stored unchanged, one key per line numbered
    // from 1, and Count holds the line count as text.
    MemoToIni({"a", "", "  c  "}, ini, "Sek");
    EXPECT_EQ(ini.ReadString("Sek", "Count", ""), "3");
    EXPECT_EQ(ini.ReadString("Sek", "Zeile_1", "x"), "a");
    EXPECT_EQ(ini.ReadString("Sek", "Zeile_2", "x"), "");
    EXPECT_EQ(ini.ReadString("Sek", "Zeile_3", "x"), "  c  ");
    EXPECT_FALSE(ini.ValueExists("Sek", "Zeile_4"));
}

TEST(MemoIni, IniToMemoSkipsBlankLinesAndKeepsSpaces)
{
    TStringIniFile ini;
    MemoToIni({"eins", "   ", "", " zwei "}, ini, "S");
    QStringList lines{"alt"};
    // IniToMemo replaces whatever the list held. It drops lines that are empty or only spaces, and
    // keeps the spaces around real text.
    IniToMemo(lines, ini, "S");
    EXPECT_EQ(lines, (QStringList{"eins", " zwei "}));
}

TEST(MemoIni, CountAndZeilenzahlGiveTheLinesTwice)
{
    TStringIniFile ini;
    ini.SetAsString("[S]\r\nCount=2\r\nZeilenzahl=2\r\nZeile_1=a\r\nZeile_2=b\r\n");
    QStringList lines;
    IniToMemo(lines, ini, "S");
    EXPECT_EQ(lines, (QStringList{"a", "b", "a", "b"}));
}

TEST(MemoIni, MissingSectionsGiveNothing)
{
    TStringIniFile ini;
    QStringList lines{"x"};
    // The list is cleared even when the section does not exist.
    IniToMemo(lines, ini, "Fehlt");
    EXPECT_TRUE(lines.isEmpty());
}

// A damaged file or a hostile peer can claim any line count; only lines that exist are read, in
// number order, and the window does not stall on the count.
TEST(MemoIni, HugeLineCountReadsOnlyExistingLines)
{
    TStringIniFile ini;
    ini.SetAsString("[S]\r\nCount=2000000000\r\nZeile_7=sieben\r\nZeile_2=zwei\r\nzeile_03=x\r\n"
                    "Zeile_+4=x\r\nZEILE_5=fuenf\r\nZeile_2000000001=zu weit\r\n"
                    "[T]\r\nZeilenzahl=2147483647\r\nZeile_1=eins\r\n");
    QStringList lines;
    // Only Zeile_ keys with a plain decimal number inside the count are read, in number order, and
    // key case is ignored. So ZEILE_5 counts, while zeile_03, Zeile_+4 and Zeile_2000000001 do
    // not.
    IniToMemo(lines, ini, "S");
    EXPECT_EQ(lines, (QStringList{"zwei", "fuenf", "sieben"}));
    IniToMemo(lines, ini, "T");
    EXPECT_EQ(lines, (QStringList{"eins"}));
}

TEST(MemoIni, IniLinesKeepsBlankLinesAndBoundsTheCount)
{
    TStringIniFile ini;
    MemoToIni({"eins", "", "drei"}, ini, "S");
    // Unlike IniToMemo, iniLines keeps empty lines. It too reads only the keys that exist,
    // whatever Count claims.
    EXPECT_EQ(iniLines(ini, "S"), (QStringList{"eins", "", "drei"}));
    ini.SetAsString("[T]\r\nCount=2000000000\r\nZeile_2=zwei\r\n");
    EXPECT_EQ(iniLines(ini, "T"), QStringList{"zwei"});
    EXPECT_TRUE(iniLines(ini, "Fehlt").isEmpty());
}

} // namespace

/*
 * Tests for TStringIniFile, an INI document held in memory as ordered sections of key=value lines.
 * Text comes in through SetAsString or the file constructor and goes out through GetStrings,
 * GetAsString or UpdateFile to the name set by SetFileName2. The tests check that this round trip
 * keeps sections, keys and order, and writes CR LF lines with an empty line after each section.
 * Lookups ignore case until SetCaseSensitive(true), and typed reads fall back to the caller's
 * default when a value is missing or does not parse in the current number format. Files are read
 * by their byte order mark, or without one as UTF-8 when the bytes are valid UTF-8 and otherwise
 * as the ANSI code page, and are saved back in the same encoding.
 */
#include "core/StringIniFile.h"
#include "common/FileBytes.h"

#include "platform/Formatting.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace {

using testfiles::readAll;
using testfiles::writeAll;

} // namespace

// Each section is emitted as its bracketed header, its lines, then one empty line, so three writes
// into two sections give seven lines. GetAsString joins them with CR LF and ends with one too.
TEST(StringIniFile, TextFormHasHeaderLinesAndAnEmptyLinePerSection)
{
    TStringIniFile ini;
    ini.WriteString("Allgemein", "Messung", "J");
    ini.WriteString("Kanal 0", "LF", "90,5");
    ini.WriteString("Kanal 0", "LS", "88");
    QStringList lines;
    ini.GetStrings(lines);
    EXPECT_EQ(lines, (QStringList{"[Allgemein]", "Messung=J", "", "[Kanal 0]", "LF=90,5", "LS=88", ""}));
    EXPECT_EQ(ini.GetAsString(), "[Allgemein]\r\nMessung=J\r\n\r\n[Kanal 0]\r\nLF=90,5\r\nLS=88\r\n\r\n");
}

// SetAsString with empty text replaces what was there rather than merging, so the section written
// just before is gone.
TEST(StringIniFile, EmptyDocumentAndEmptyText)
{
    TStringIniFile ini;
    EXPECT_EQ(ini.GetAsString(), "");
    ini.WriteString("A", "x", "1");
    ini.SetAsString("");
    EXPECT_EQ(ini.GetSectionCount(), 0);
    EXPECT_EQ(ini.GetAsString(), "");
}

// Sections keep the order of their first write, not sorted order. A value may hold '=', ';' and
// brackets, since only the first '=' splits key from value. The empty value of LF must read back
// as empty, not as the default.
TEST(StringIniFile, TextRoundTripKeepsSectionsKeysValuesAndOrder)
{
    TStringIniFile a;
    a.WriteString("Kanal 1", "Lpeak", "130,2");
    a.WriteString("Allgemein", "Zeit", "13.12.2026 14:05:09");
    a.WriteString("Kanal 1", "LF", "");
    a.WriteString("AB_", "Text", "a=b=c; [nicht] ein Kopf");
    a.WriteString("Kanal 0", "Name", QStringLiteral("Bühne Süd €"));
    TStringIniFile b;
    b.SetAsString(a.GetAsString());
    EXPECT_EQ(b.GetAsString(), a.GetAsString());
    EXPECT_EQ(b.ReadString("AB_", "Text", "x"), "a=b=c; [nicht] ein Kopf");
    EXPECT_EQ(b.ReadString("Kanal 1", "LF", "x"), "");
    QStringList sections;
    b.ReadSections(sections);
    EXPECT_EQ(sections, (QStringList{"Kanal 1", "Allgemein", "AB_", "Kanal 0"}));
}

// Lines before the first header are dropped, and header names and both sides of '=' are trimmed.
// Lines starting with ';' and empty lines vanish. A lone CR also ends a line, so 'ohne Gleich '
// and 'LS=' become two lines. A line without '=' is kept as a bare line but is no key.
TEST(StringIniFile, ParsingTrimsSkipsCommentsAndDropsLinesBeforeTheFirstHeader)
{
    TStringIniFile ini;
    ini.SetAsString("Vorspann=1\nnoch was\r\n[ Kanal 0]\r\n  LF  =  90,5 \t\r\n; Kommentar\r\n\r\nohne Gleich \rLS=\n"
                    "[Allgemein]\nMessung=J\n");
    QStringList lines;
    ini.GetStrings(lines);
    EXPECT_EQ(lines, (QStringList{"[Kanal 0]", "LF=90,5", "ohne Gleich", "LS=", "", "[Allgemein]", "Messung=J", ""}));
    EXPECT_EQ(ini.ReadString("Kanal 0", "LF", ""), "90,5");
    EXPECT_EQ(ini.ReadString("Kanal 0", "LS", "default"), "");
    EXPECT_EQ(ini.ReadString("Kanal 0", "Vorspann", "weg"), "weg");
    EXPECT_EQ(ini.ReadString("Kanal 0", "ohne Gleich", "kein Schlüssel"), "kein Schlüssel");
}

// Headers match case-insensitively here, yet '[a]' stays a third section of its own. Lookups and
// WriteString stop at the first match 'A', and only after EraseSection removes that one does the
// later 'a' answer.
TEST(StringIniFile, RepeatedSectionIsKeptButReadsSeeTheFirst)
{
    TStringIniFile ini;
    ini.SetAsString("[A]\r\nx=1\r\n[B]\r\ny=2\r\n[a]\r\nx=3\r\nz=4\r\n");
    EXPECT_EQ(ini.GetSectionCount(), 3);
    EXPECT_EQ(ini.GetSections(2), "a");
    EXPECT_EQ(ini.ReadString("A", "x", ""), "1");
    EXPECT_EQ(ini.ReadString("A", "z", "none"), "none");
    EXPECT_EQ(ini.GetAsString(), "[A]\r\nx=1\r\n\r\n[B]\r\ny=2\r\n\r\n[a]\r\nx=3\r\nz=4\r\n\r\n");
    ini.WriteString("a", "x", "9"); // writes into the first
    EXPECT_EQ(ini.GetCompleteSection("A")->Lines(), QStringList{"x=9"});
    ini.EraseSection("A");
    EXPECT_EQ(ini.ReadString("A", "z", "none"), "4");
}

// Rewriting a key that matches case-insensitively replaces its whole line in place, taking the new
// spelling 'lf', so the order LF, LS, LI is kept. For an unknown section both readers clear the
// output list instead of leaving its old contents.
TEST(StringIniFile, WritingAnExistingKeyKeepsItsPlace)
{
    TStringIniFile ini;
    ini.WriteString("Kanal 0", "LF", "1");
    ini.WriteString("Kanal 0", "LS", "2");
    ini.WriteString("Kanal 0", "LI", "3");
    ini.WriteString("Kanal 0", "lf", "4");
    QStringList lines;
    ini.ReadSectionValues("Kanal 0", lines);
    EXPECT_EQ(lines, (QStringList{"lf=4", "LS=2", "LI=3"}));
    QStringList keys;
    ini.ReadSection("Kanal 0", keys);
    EXPECT_EQ(keys, (QStringList{"lf", "LS", "LI"}));
    ini.ReadSection("Nix", keys);
    EXPECT_TRUE(keys.isEmpty());
    ini.ReadSectionValues("Nix", lines);
    EXPECT_TRUE(lines.isEmpty());
}

// Only 'J' or 'j' count as true; any other present value, including '1', 'JA' and empty, reads as
// false. Only a missing key yields the default.
TEST(StringIniFile, ReadBoolJN)
{
    TStringIniFile ini;
    ini.SetAsString("[A]\nja=J\nklein=j\neins=1\nlang=JA\nnein=N\nleer=\n");
    EXPECT_FALSE(ini.ReadBoolJN("A", "fehlt", false));
    EXPECT_TRUE(ini.ReadBoolJN("A", "fehlt", true));
    EXPECT_TRUE(ini.ReadBoolJN("A", "ja", false));
    EXPECT_TRUE(ini.ReadBoolJN("A", "klein", false));
    EXPECT_FALSE(ini.ReadBoolJN("A", "eins", true));
    EXPECT_FALSE(ini.ReadBoolJN("A", "lang", true));
    EXPECT_FALSE(ini.ReadBoolJN("A", "nein", true));
    EXPECT_FALSE(ini.ReadBoolJN("A", "leer", true));
    ini.WriteBoolJN("A", "neu", true);
    ini.WriteBoolJN("A", "aus", false);
    EXPECT_EQ(ini.ReadString("A", "neu", ""), "J");
    EXPECT_EQ(ini.ReadString("A", "aus", ""), "N");
}

// ReadInteger accepts a 0x prefix (0x1f gives 31) but returns the default on trailing junk or
// empty text. ReadFloat and ReadDateTime parse with the german settings in scope, so '85.3' fails
// and '13.12.2026' reads day first.
TEST(StringIniFile, TypedReadsFallBackToTheDefault)
{
    ScopedFormatSettings german(RegionalFormat::german());
    TStringIniFile ini;
    ini.SetAsString("[A]\ni=42\nh=0x1f\nbad=4x\nleer=\nf=85,3\nfpunkt=85.3\nd=13.12.2026 14:05:09\nb=7\n");
    EXPECT_EQ(ini.ReadInteger("A", "i", 0), 42);
    EXPECT_EQ(ini.ReadInteger("A", "h", 0), 31);
    EXPECT_EQ(ini.ReadInteger("A", "bad", -1), -1);
    EXPECT_EQ(ini.ReadInteger("A", "leer", -1), -1);
    EXPECT_EQ(ini.ReadInteger("B", "i", -1), -1);
    EXPECT_DOUBLE_EQ(ini.ReadFloat("A", "f", 0), 85.3);
    EXPECT_EQ(ini.ReadFloat("A", "fpunkt", -1), -1); // the sender's separator is not ours
    EXPECT_EQ(ini.ReadFloat("A", "leer", -1), -1);
    EXPECT_EQ(ini.ReadDateTime("A", "d", 0), EncodeDateTime(2026, 12, 13, 14, 5, 9, 0));
    EXPECT_EQ(ini.ReadDateTime("A", "leer", 1.5), 1.5);
    EXPECT_TRUE(ini.ReadBool("A", "b", false));
}

// WriteFloat uses the separator of the settings in force. Float 93.4 widened to double is written
// as '93,4000015258789' and reads back to the same float, while -30.0 under english settings gives
// '-30'.
TEST(StringIniFile, FloatsAreWrittenInTheCurrentNumberFormat)
{
    TStringIniFile ini;
    {
        ScopedFormatSettings german(RegionalFormat::german());
        ini.WriteFloat("Kanal 0", "LF", double(93.4f));
        EXPECT_EQ(ini.ReadString("Kanal 0", "LF", ""), "93,4000015258789");
        EXPECT_EQ(float(ini.ReadFloat("Kanal 0", "LF", 0)), 93.4f);
    }
    ScopedFormatSettings english(RegionalFormat::english());
    ini.WriteFloat("Kanal 0", "LS", -30.0);
    EXPECT_EQ(ini.ReadString("Kanal 0", "LS", ""), "-30");
    EXPECT_EQ(ini.ReadFloat("Kanal 0", "LF", -1), -1); // written with a comma, read with a point
    ini.WriteInteger("Kanal 0", "N", -5);
    EXPECT_EQ(ini.ReadString("Kanal 0", "N", ""), "-5");
}

// Reads, deletes and erases on absent sections or keys change nothing and return defaults or null,
// and GetSections past the end gives empty text. Matching ignores case by default, so DeleteKey
// with 'X' removes 'x'.
TEST(StringIniFile, MissingSectionsAndKeysNeverFail)
{
    TStringIniFile ini;
    EXPECT_EQ(ini.ReadString("A", "x", "d"), "d");
    ini.DeleteKey("A", "x");
    ini.EraseSection("A");
    EXPECT_EQ(ini.GetCompleteSection("A"), nullptr);
    EXPECT_EQ(ini.GetSections(5), "");
    ini.WriteString("A", "x", "1");
    ini.DeleteKey("A", "y");
    ini.DeleteKey("A", "X");
    EXPECT_EQ(ini.ReadString("A", "x", "d"), "d");
    EXPECT_TRUE(ini.SectionExists("a"));
    EXPECT_FALSE(ini.SectionExists("b"));
}

// GetCompleteSection returns a pointer into the document, not a copy, so later writes to the
// section show through it; the section lookup itself ignores case.
TEST(StringIniFile, CompleteSectionIsTheLiveList)
{
    TStringIniFile ini;
    ini.WriteString("VU_", "a", "1");
    const HashedStringList* list = ini.GetCompleteSection("vu_");
    ASSERT_NE(list, nullptr);
    ini.WriteString("VU_", "b", "2");
    EXPECT_EQ(list->Count(), 2);
    EXPECT_EQ(list->Value(1), "2");
}

// The switch governs both section names and keys, and sections created while it is on take it
// over. Once it is off again, 'KANAL 0' first meets the original section 'Kanal 0' and its first
// matching key 'LF', giving '1'.
TEST(StringIniFile, CaseSensitiveSwitchesBothLevels)
{
    TStringIniFile ini;
    EXPECT_FALSE(ini.CaseSensitive());
    ini.WriteString("Kanal 0", "LF", "1");
    EXPECT_EQ(ini.ReadString("KANAL 0", "lf", ""), "1");
    ini.SetCaseSensitive(true);
    EXPECT_TRUE(ini.CaseSensitive());
    EXPECT_EQ(ini.ReadString("KANAL 0", "LF", "x"), "x");
    EXPECT_EQ(ini.ReadString("Kanal 0", "lf", "x"), "x");
    EXPECT_EQ(ini.ReadString("Kanal 0", "LF", "x"), "1");
    ini.WriteString("Kanal 0", "lf", "2"); // a different key now
    ini.WriteString("kanal 0", "LF", "3"); // and a different, new section
    EXPECT_EQ(ini.GetSectionCount(), 2);
    EXPECT_EQ(ini.GetCompleteSection("Kanal 0")->Count(), 2);
    EXPECT_EQ(ini.ReadString("kanal 0", "LF", ""), "3");
    EXPECT_EQ(ini.ReadString("kanal 0", "lf", "x"), "x"); // the new section inherited the switch
    ini.SetCaseSensitive(false);
    EXPECT_EQ(ini.ReadString("KANAL 0", "LF", ""), "1");
}

TEST(StringIniFile, ClearRemovesEverything)
{
    TStringIniFile ini;
    ini.WriteString("A", "x", "1");
    ini.WriteString("B", "x", "1");
    ini.Clear();
    EXPECT_EQ(ini.GetSectionCount(), 0);
    EXPECT_EQ(ini.ReadString("A", "x", "d"), "d");
}

// Each encoding is written with EncodeText and detected on load. The file saved through
// SetFileName2 and UpdateFile must equal, byte for byte, EncodeText of the changed text in that
// same encoding.
TEST(StringIniFile, LoadsByByteOrderMarkAndSavesInTheSameEncoding)
{
    QTemporaryDir dir;
    struct Case
    {
        TEncoding enc;
    };
    for (TEncoding enc : {TEncoding::Utf8Bom, TEncoding::Utf16LE, TEncoding::Utf16BE, TEncoding::Ansi}) {
        const QString path = dir.filePath(QStringLiteral("kal%1.kal").arg(int(enc)));
        const QString text = QStringLiteral("[Kalibrierung]\r\nOrt=Köln\r\nPegel=94\r\n\r\n");
        writeAll(path, EncodeText(text, enc));
        TStringIniFile ini(path);
        EXPECT_EQ(ini.FileName(), path);
        EXPECT_EQ(ini.Encoding(), enc);
        EXPECT_EQ(ini.ReadString("Kalibrierung", "Ort", ""), QStringLiteral("Köln"));
        ini.WriteString("Kalibrierung", "Pegel", "114");
        ini.SetFileName2(path);
        ASSERT_TRUE(ini.UpdateFile());
        EXPECT_EQ(readAll(path), EncodeText(QStringLiteral("[Kalibrierung]\r\nOrt=Köln\r\nPegel=114\r\n\r\n"), enc));
    }
}

// Without a byte order mark, bytes that form valid UTF-8 select Utf8, so C3 B6 decodes as one
// character.
TEST(StringIniFile, UnmarkedUtf8IsReadAsUtf8)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("x.kal");
    writeAll(path, "[A]\r\nName=J\xC3\xB6rg\r\n");
    TStringIniFile ini(path);
    EXPECT_EQ(ini.Encoding(), TEncoding::Utf8);
    EXPECT_EQ(ini.ReadString("A", "Name", ""), QStringLiteral("Jörg"));
}

// A document never loaded from a file has the ANSI encoding, and the test expects single
// Windows-1252 bytes: F6 for ö and 80 for the euro sign.
TEST(StringIniFile, NewDocumentSavesInTheAnsiCodePage)
{
    QTemporaryDir dir;
    TStringIniFile ini;
    ini.WriteString("A", "Name", QStringLiteral("Jörg €"));
    ini.SetFileName2(dir.filePath("neu.kal"));
    ASSERT_TRUE(ini.UpdateFile());
    EXPECT_EQ(readAll(dir.filePath("neu.kal")), QByteArray("[A]\r\nName=J\xF6rg \x80\r\n\r\n"));
}

// Characters outside the code page must survive saving and reloading; the test demands only the
// round trip, not which encoding the file ends up in.
TEST(StringIniFile, TextOutsideTheCodePageIsNotLostOnSave)
{
    QTemporaryDir dir;
    TStringIniFile ini;
    ini.WriteString("A", "Name", QStringLiteral("Łódź"));
    ini.SetFileName2(dir.filePath("neu.kal"));
    ASSERT_TRUE(ini.UpdateFile());
    TStringIniFile back(dir.filePath("neu.kal"));
    EXPECT_EQ(back.ReadString("A", "Name", ""), QStringLiteral("Łódź"));
}

// UpdateFile fails and fills the error text both when no target name is set and when the target's
// directory does not exist.
TEST(StringIniFile, UpdateFileFailsWithoutTargetOrWhenItCannotWrite)
{
    TStringIniFile ini;
    ini.WriteString("A", "x", "1");
    QString error;
    EXPECT_FALSE(ini.UpdateFile(&error));
    EXPECT_FALSE(error.isEmpty());
    QTemporaryDir dir;
    ini.SetFileName2(dir.filePath("fehlt/x.kal"));
    error.clear();
    EXPECT_FALSE(ini.UpdateFile(&error));
    EXPECT_FALSE(error.isEmpty());
}

// A file that does not exist gives an empty document with the ANSI encoding, as if no name had
// been given.
TEST(StringIniFile, MissingOrEmptyFileNameStartsEmpty)
{
    QTemporaryDir dir;
    TStringIniFile ini(dir.filePath("gibtsnicht.kal"));
    EXPECT_EQ(ini.GetSectionCount(), 0);
    EXPECT_EQ(ini.Encoding(), TEncoding::Ansi);
    TStringIniFile none;
    EXPECT_EQ(none.FileName(), "");
    EXPECT_EQ(none.FileName2(), "");
}

TEST(StringIniFile, ASavedFileReadsBackExactlyWhatWasWritten)
{
    // Windows-1252 files whose bytes, once the one byte that is not UTF-8 is gone, form valid UTF-8: saved
    // in the code page they would come back as UTF-8 and a value would change.
    struct Case
    {
        const char* name;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"bytes before the first header are dropped", QByteArray("\xAF\x0A\x5B\x5D\x0D\xF1\xA5\x9A\x96", 9)},
        {"the byte that kept it from UTF-8 was overwritten", "[A]\r\nOrt=K\xF6ln\r\nName=Caf\xC3\xA9 \xC3\xA4\r\n"},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath("x.kal");
        writeAll(path, c.bytes);
        // Both inputs must load as Ansi. The save must then choose an encoding that reloads to the
        // same text, and the final read shows that each UTF-8 byte pair stays two code page
        // characters.
        TStringIniFile ini(path);
        ASSERT_EQ(ini.Encoding(), TEncoding::Ansi);
        ini.WriteString("A", "Ort", QStringLiteral("Koeln"));
        const QString written = ini.GetAsString();
        ini.SetFileName2(path);
        ASSERT_TRUE(ini.UpdateFile());
        TStringIniFile back(path);
        EXPECT_EQ(back.GetAsString(), written);
    }
    TStringIniFile again(dir.filePath("x.kal"));
    EXPECT_EQ(again.ReadString("A", "Name", ""), QStringLiteral("CafÃ© Ã¤"));
}

// WriteString turns each line break in a value, whether CR LF, LF or a lone CR, into one space.
// The value therefore cannot start a header or key line, and reparsing still gives two sections
// with the flag 'N'.
TEST(StringIniFile, ALineBreakInAValueStartsNoKeyOrSection)
{
    const QString breaks[] = {QStringLiteral("\r\n"), QStringLiteral("\n"), QStringLiteral("\r")};
    for (const QString& br : breaks) {
        SCOPED_TRACE(br.size() == 2 ? "CR LF" : br == "\n" ? "LF" : "CR");
        TStringIniFile ini;
        ini.WriteString("Allgemein", "JemalsGestartet", "N");
        ini.WriteString("Protokoll", "Ort", "x" + br + "[Allgemein]" + br + "JemalsGestartet=J");
        EXPECT_EQ(ini.ReadString("Protokoll", "Ort", ""), "x [Allgemein] JemalsGestartet=J");
        TStringIniFile back;
        back.SetAsString(ini.GetAsString());
        EXPECT_EQ(back.GetAsString(), ini.GetAsString());
        EXPECT_EQ(back.GetSectionCount(), 2);
        EXPECT_EQ(back.ReadString("Allgemein", "JemalsGestartet", ""), "N");
        EXPECT_EQ(back.ReadString("Protokoll", "Ort", ""), "x [Allgemein] JemalsGestartet=J");
    }
}

// A bare line 'foo' and a key line 'foo=1' coexist. Reads, writes and deletes look only at key
// lines, so the bare line never matches and writing 'FOO' rewrites the key line with the new
// spelling.
TEST(StringIniFile, ABareLineHidesNoKeyOfTheSameText)
{
    TStringIniFile ini;
    ini.SetAsString("[A]\r\nfoo\r\nfoo=1\r\n");
    EXPECT_EQ(ini.ReadString("A", "foo", "d"), "1");
    EXPECT_TRUE(ini.ValueExists("A", "foo"));
    ini.WriteString("A", "FOO", "2"); // rewrites the key, not the bare line
    EXPECT_EQ(ini.GetCompleteSection("A")->Lines(), (QStringList{"foo", "FOO=2"}));
    ini.DeleteKey("A", "foo");
    EXPECT_EQ(ini.GetCompleteSection("A")->Lines(), QStringList{"foo"});
    EXPECT_EQ(ini.ReadString("A", "foo", "d"), "d");
    ini.DeleteKey("A", "foo"); // a bare line is no key: it stays
    EXPECT_EQ(ini.GetCompleteSection("A")->Lines(), QStringList{"foo"});
    // With the key line deleted, a write appends a new key line after the bare one instead of
    // turning the bare line into a key.
    ini.WriteString("A", "foo", "3"); // a new key line beside it
    EXPECT_EQ(ini.GetCompleteSection("A")->Lines(), (QStringList{"foo", "foo=3"}));
    EXPECT_EQ(ini.ReadString("A", "foo", "d"), "3");
}

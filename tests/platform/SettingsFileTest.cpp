/*
 * Tests SettingsFile, an INI-style store. It loads a file when it is constructed, keeps edits in
 * memory and writes them only when UpdateFile is called. The tests check defaults for absent files
 * and keys, and the CRLF, locale-formatted text written to disk. They also check how booleans are
 * parsed, that the encoding a file was read in is kept until a character forces UTF-8 with a mark,
 * that failed saves report an error and leave existing files whole, and the rules for matching
 * sections and keys. readAll and writeAll work on raw bytes, so each test sees exactly what is on
 * disk.
 */
#include "platform/SettingsFile.h"
#include "common/FileBytes.h"

#include "platform/Formatting.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

using testfiles::readAll;
using testfiles::writeAll;

} // namespace

TEST(SettingsFile, MissingFileGivesDefaults)
{
    // The path points into a fresh temporary directory and was never written, so every reader must
    // return the caller's default and Text() must be empty.
    QTemporaryDir dir;
    SettingsFile ini(dir.filePath("Pegrix 2023.ini"));
    EXPECT_EQ(ini.ReadString("Form", "Left", "x"), "x");
    EXPECT_EQ(ini.ReadInteger("Form", "Left", 17), 17);
    EXPECT_TRUE(ini.ReadBool("Server", "Aktiv", true));
    EXPECT_EQ(ini.ReadFloat("Kalibrierung", "Pegel", 94.0), 94.0);
    EXPECT_FALSE(ini.SectionExists("Form"));
    EXPECT_EQ(ini.Text(), "");
}

TEST(SettingsFile, SavedValuesLoadAgain)
{
    // German regional format for this scope: the float is written with a decimal comma and the
    // date-time in day.month.year order, as the byte checks below expect.
    ScopedFormatSettings german(RegionalFormat::german());
    QTemporaryDir dir;
    const QString path = dir.filePath("Pegrix 2023.ini");
    {
        // The writer lives only in this block and is destroyed before the file is reopened, so the
        // reload below can only see what UpdateFile put on disk.
        SettingsFile ini(path);
        ini.WriteInteger("Form", "Left", -12);
        ini.WriteBool("Form", "Maximiert", true);
        ini.WriteBool("Server", "Aktiv", false);
        ini.WriteFloat("Kalibrierung", "Pegel", 93.75);
        ini.WriteString("Einstellungen", "Techniker", QStringLiteral("Jörg Müller"));
        ini.WriteString("Einstellung_1", "Name", QStringLiteral("Bühne"));
        ini.WriteDateTime("Autostart", "Start", EncodeDateTime(2026, 12, 13, 20, 0, 0, 0));
        ASSERT_TRUE(ini.UpdateFile());
    }
    const QByteArray bytes = readAll(path);
    // Booleans are stored as 1 and 0, and every line ends in CRLF.
    EXPECT_TRUE(bytes.contains("Maximiert=1\r\n"));
    EXPECT_TRUE(bytes.contains("Aktiv=0\r\n"));
    EXPECT_TRUE(bytes.contains("Pegel=93,75\r\n"));
    EXPECT_TRUE(bytes.contains("Start=13.12.2026 20:00:00\r\n"));

    SettingsFile again(path);
    // Lower-case "form" and "left" still find the values, so section and key lookup ignores case.
    EXPECT_EQ(again.ReadInteger("form", "left", 0), -12);
    EXPECT_TRUE(again.ReadBool("Form", "Maximiert", false));
    EXPECT_FALSE(again.ReadBool("Server", "Aktiv", true));
    EXPECT_EQ(again.ReadFloat("Kalibrierung", "Pegel", 0), 93.75);
    EXPECT_EQ(again.ReadString("Einstellungen", "Techniker", ""), QStringLiteral("Jörg Müller"));
    EXPECT_EQ(again.ReadDateTime("Autostart", "Start", 0), EncodeDateTime(2026, 12, 13, 20, 0, 0, 0));
    QStringList sections;
    again.ReadSections(sections);
    // Sections come back in the order they were first written, not sorted.
    EXPECT_EQ(sections, (QStringList{"Form", "Server", "Kalibrierung", "Einstellungen", "Einstellung_1", "Autostart"}));
    // Text() is the decoded file, so a freshly loaded object must match the saved bytes.
    EXPECT_EQ(again.Text(), DecodeText(bytes));
}

TEST(SettingsFile, BooleansReadAnyNonZeroIntegerAsTrue)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("s.ini");
    // Values are 1, 0, a negative number, a letter, empty and a hex form: any integer other than
    // zero, "0x10" included, reads as true.
    writeAll(path, "[A]\r\nx=1\r\ny=0\r\nz=-3\r\nw=J\r\nv=\r\nh=0x10\r\n");
    SettingsFile ini(path);
    EXPECT_TRUE(ini.ReadBool("A", "x", false));
    EXPECT_FALSE(ini.ReadBool("A", "y", true));
    EXPECT_TRUE(ini.ReadBool("A", "z", false));
    EXPECT_TRUE(ini.ReadBool("A", "w", true)); // not an integer: default
    // Reading the non-integer with both defaults shows the default is passed through as given.
    EXPECT_FALSE(ini.ReadBool("A", "w", false));
    EXPECT_FALSE(ini.ReadBool("A", "v", false));
    EXPECT_TRUE(ini.ReadBool("A", "h", false));
}

TEST(SettingsFile, KeepsTheEncodingItWasReadIn)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("s.ini");
    // The lone 8-bit byte without a mark is not valid UTF-8, so the file is read in the 8-bit code
    // page.
    writeAll(path, "[Einstellungen]\r\nOrt=K\xF6ln\r\n"); // Windows-1252
    SettingsFile ini(path);
    EXPECT_EQ(ini.ReadString("Einstellungen", "Ort", ""), QStringLiteral("Köln"));
    ini.WriteString("Einstellungen", "Halle", QStringLiteral("Süd"));
    ASSERT_TRUE(ini.UpdateFile());
    // With only code-page characters the save stays in the code page; the new key goes at the end
    // of its section, and an empty line follows the section.
    EXPECT_EQ(readAll(path), QByteArray("[Einstellungen]\r\nOrt=K\xF6ln\r\nHalle=S\xFC" "d\r\n\r\n"));
    // A character the code page lacks must not turn into '?': the file moves to UTF-8 with a mark.
    ini.WriteString("Einstellungen", "Gast", QStringLiteral("Дмитрий"));
    ASSERT_TRUE(ini.UpdateFile());
    // Reopening below reads both the new value and the old one, so the whole file was rewritten in
    // UTF-8 and not just the new line.
    EXPECT_TRUE(readAll(path).startsWith("\xEF\xBB\xBF"));
    SettingsFile again(path);
    EXPECT_EQ(again.ReadString("Einstellungen", "Gast", ""), QStringLiteral("Дмитрий"));
    EXPECT_EQ(again.ReadString("Einstellungen", "Ort", ""), QStringLiteral("Köln"));
}

TEST(SettingsFile, FailedSaveReportsAndLeavesTheOldFileWhole)
{
    QTemporaryDir dir;
    // The settings live in a subfolder so that folder can be renamed away while the object still
    // holds the old path.
    const QString folder = dir.filePath("Pegrix 2023");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = folder + "/Pegrix 2023.ini";
    writeAll(path, "[Form]\r\nLeft=5\r\n\r\n");
    const QByteArray before = readAll(path);

    SettingsFile ini(path);
    ini.WriteInteger("Form", "Left", 99);
    // The folder goes away under the program (unplugged stick, removed share): nothing can be written.
    const QString moved = dir.filePath("moved");
    ASSERT_TRUE(QDir().rename(folder, moved));
    QString error;
    // When nothing can be written, UpdateFile returns false and fills the error text.
    EXPECT_FALSE(ini.UpdateFile(&error));
    EXPECT_FALSE(error.isEmpty());
    // The moved file still holds the original bytes, and nothing was created again at the old
    // path.
    EXPECT_EQ(readAll(moved + "/Pegrix 2023.ini"), before);
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(QDir(moved).entryList(QDir::Files | QDir::Hidden), QStringList{"Pegrix 2023.ini"}); // no temporary left
}

TEST(SettingsFile, TargetThatIsAFolderFailsWithoutTouchingIt)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Pegrix 2023.ini");
    // The target name is an existing directory with content; saving must fail with a message and
    // leave the directory tree in place.
    ASSERT_TRUE(QDir().mkpath(path + "/inner"));
    SettingsFile ini(path);
    ini.WriteInteger("Form", "Left", 1);
    QString error;
    EXPECT_FALSE(ini.UpdateFile(&error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(QDir(path + "/inner").exists());
}

TEST(SettingsFile, ReloadDropsUnsavedChanges)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("s.ini");
    writeAll(path, "[Form]\r\nLeft=5\r\n");
    SettingsFile ini(path);
    // The write and the EraseSection change only memory; Reload rereads the file and drops both,
    // so the on-disk value 5 comes back.
    ini.WriteInteger("Form", "Left", 7);
    ini.EraseSection("Form");
    EXPECT_FALSE(ini.SectionExists("Form"));
    ini.Reload();
    EXPECT_EQ(ini.ReadInteger("Form", "Left", 0), 5);
}

TEST(SettingsFile, SectionAndKeyRulesMatchTheDocuments)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("s.ini");
    // The file has a comment line, a key before any section, a bracketed name with inner spaces, a
    // key with blanks around name and value, a line without '=', and a second section whose name
    // differs only in case.
    writeAll(path, "; comment\r\nlost=1\r\n[ Form ]\r\n  Left = 5  \r\nbare\r\n[FORM]\r\nLeft=6\r\n");
    SettingsFile ini(path);
    EXPECT_EQ(ini.ReadInteger("form", "LEFT", 0), 5); // first section of the name wins
    QStringList keys;
    ini.ReadSection("Form", keys);
    // Names are trimmed, a line without '=' counts as a key, and neither the comment nor the key
    // before the first section is listed.
    EXPECT_EQ(keys, (QStringList{"Left", "bare"}));
    QStringList lines;
    ini.ReadSectionValues("Form", lines);
    // Lines come back trimmed as name=value, and the bare line unchanged.
    EXPECT_EQ(lines, (QStringList{"Left=5", "bare"}));
    ini.DeleteKey("Form", "left");
    EXPECT_EQ(ini.ReadInteger("Form", "Left", -1), -1);
    // Only the first section of the name is erased, so lookups now reach the duplicate.
    ini.EraseSection("Form");
    EXPECT_EQ(ini.ReadInteger("Form", "Left", -1), 6); // the second one is found now
    EXPECT_TRUE(ini.ValueExists("Form", "Left"));
    EXPECT_FALSE(ini.ValueExists("Form", "Right"));
}

TEST(SettingsFile, ASavedFileReadsBackTheSameValues)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("s.ini");
    // Windows-1252; once "Köln" is rewritten the rest is valid UTF-8.
    writeAll(path, "[Einstellungen]\r\nOrt=K\xF6ln\r\nName=Caf\xC3\xA9 \xC3\xA4\r\n");
    SettingsFile ini(path);
    // The whole file decodes as the code page, so the bytes that would be UTF-8 are read as
    // separate code-page characters.
    ASSERT_EQ(ini.ReadString("Einstellungen", "Name", ""), QStringLiteral("CafÃ© Ã¤"));
    ini.WriteString("Einstellungen", "Ort", QStringLiteral("Koeln"));
    // The value holds CR LF and bracket text that would make up a section and a key if written on
    // its own lines.
    ini.WriteString("Einstellungen", "Host", QStringLiteral("a\r\n[Form]\r\nSprache=EN"));
    ASSERT_TRUE(ini.UpdateFile());
    SettingsFile again(path);
    // Loading the saved file must give the same text, so the save has to choose an encoding in
    // which those code-page characters don't read back as UTF-8.
    EXPECT_EQ(again.Text(), ini.Text());
    EXPECT_EQ(again.ReadString("Einstellungen", "Name", ""), QStringLiteral("CafÃ© Ã¤"));
    // The line breaks inside the value were written as blanks, so the value stays on one line and
    // starts no section.
    EXPECT_EQ(again.ReadString("Einstellungen", "Host", ""), QStringLiteral("a [Form] Sprache=EN"));
    EXPECT_FALSE(again.SectionExists("Form"));
}

// Protocol templates: one text file per templated field, read with the byte-order-mark rule.

#include "shell/Templates.h"

#include "platform/TextEncoding.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
TEST(Vorlagen, MissingTemplateIsCreatedEmpty)
{
    QTemporaryDir dir;
    Templates v(dir.path());
    QStringList lines{"x"};
    // A template that does not exist returns false, clears the list it is handed (it held "x"),
    // and leaves an empty Ort.txt behind.
    EXPECT_FALSE(v.loadLines("Ort", lines));
    EXPECT_TRUE(lines.isEmpty());
    QFile f(dir.path() + "/Ort.txt");
    ASSERT_TRUE(f.exists());
    EXPECT_EQ(f.size(), 0);
}

TEST(Vorlagen, TwoLinesInTheOneLiner)
{
    QTemporaryDir dir;
    QFile f(dir.path() + "/Ort.txt");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("  Stadthalle\r\nSaal 2\r\n\r\n");
    f.close();
    QStringList lines;
    // The folder works with a trailing slash as well; the leading blanks and the trailing empty
    // line are dropped, and the two lines are joined with "\r\n".
    ASSERT_TRUE(Templates(dir.path() + "/").loadLines("Ort", lines));
    EXPECT_EQ(Templates::asOneLine(lines), "Stadthalle\r\nSaal 2");
}

TEST(Vorlagen, SaveInAnsiAndLoadByTheBomRule)
{
    QTemporaryDir dir;
    Templates v(dir.path());
    ASSERT_TRUE(v.Speichern("Messgeraete", {"Messgerät Klasse 1", "Kalibrator"}));
    QFile f(v.templateFilePath("Messgeraete"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Speichern writes the code page, one byte 0xE4 for "ä", with "\r\n" after every line.
    EXPECT_EQ(f.readAll(), QByteArray("Messger\xe4t Klasse 1\r\nKalibrator\r\n"));
    f.close();
    QStringList lines;
    ASSERT_TRUE(v.loadLines("Messgeraete", lines));
    EXPECT_EQ(lines, (QStringList{"Messgerät Klasse 1", "Kalibrator"}));

    // A template saved elsewhere as UTF-8 with its mark reads as UTF-8.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // With a UTF-8 byte-order mark, loadLines decodes the file as UTF-8.
    f.write(EncodeText("Ort: Zürich\r\n", TEncoding::Utf8Bom));
    f.close();
    ASSERT_TRUE(v.loadLines("Messgeraete", lines));
    EXPECT_EQ(lines, QStringList{"Ort: Zürich"});
}

TEST(Vorlagen, SavedLinesReadBackAsTheyWereEvenWhereTheCodePageCannotSayThem)
{
    QTemporaryDir dir;
    Templates v(dir.path());
    // "CafÃ©" in the code page is the UTF-8 of "Café"; "Łódź" has no place in it.
    for (const QStringList& lines : {QStringList{"CafÃ© Ã¤"}, QStringList{"Łódź", "Saal 2"}}) {
        ASSERT_TRUE(v.Speichern("Ort", lines));
        QStringList back;
        ASSERT_TRUE(v.loadLines("Ort", back));
        EXPECT_EQ(back, lines);
    }
}

TEST(Vorlagen, NineNamesInLoadingOrder)
{
    // The same nine names in the same loading order as TVorlagen::Namen.
    EXPECT_EQ(Templates::Namen(),
              (QStringList{"Veranstaltung", "Ort", "Veranstalter", "Immissionsort", "Messgeraete",
                           "Veranstaltungsablauf", "Bemerkungen", "Begruendung", "Bedienpersonal"}));
}
} // namespace

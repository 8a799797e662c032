/*
 * Tests the protocol record and its template files. GetProtokoll turns a TProtokoll into ini-style
 * text and ProtokollSetzen reads such text back into a TProtokoll, so the tests check a round trip
 * that keeps every field, the order of the sections, that blank list lines are dropped and that
 * missing keys give empty fields. MemoZeilen splits memo text into lines. TVorlagen loads, saves
 * and names one template file per field in the folder it is given.
 */
#include "shell/Protokoll.h"
#include "core/StringIniFile.h"
#include "platform/TextEncoding.h"
#include "shell/Vorlagen.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
// Every field is set and every list has at least one line, so the round trip below checks each of
// them; the lists with two lines also check that their order is kept.
TProtokoll beispiel()
{
    TProtokoll p;
    p.Veranstaltung = "Open Air";
    p.Datum = "13.12.2026";
    p.Ort = "Stadtpark";
    p.Messtechniker = "Erika Muster";
    p.Veranstalter = {"Kulturamt", "Bühne 2"};
    p.Immissionsort = {"IO 1: Wohnhaus"};
    p.Messgeraete = {"KX6", "Kalibrator"};
    p.Veranstaltungsablauf = {"20:00 Einlass", "21:00 Band"};
    p.Bemerkungen = {"keine"};
    p.Beschallungsanlage = {"Line-Array"};
    p.Bedienpersonal = {"FOH: Max"};
    return p;
}

TEST(Protokoll, GetProtokollUndProtokollSetzenSindVerlustfrei)
{
    const TProtokoll p = beispiel();
    const TProtokoll q = ProtokollSetzen(GetProtokoll(p));
    EXPECT_EQ(q.Veranstaltung, p.Veranstaltung);
    EXPECT_EQ(q.Datum, p.Datum);
    EXPECT_EQ(q.Ort, p.Ort);
    EXPECT_EQ(q.Messtechniker, p.Messtechniker);
    EXPECT_EQ(q.Veranstalter, p.Veranstalter);
    EXPECT_EQ(q.Immissionsort, p.Immissionsort);
    EXPECT_EQ(q.Messgeraete, p.Messgeraete);
    EXPECT_EQ(q.Veranstaltungsablauf, p.Veranstaltungsablauf);
    EXPECT_EQ(q.Bemerkungen, p.Bemerkungen);
    EXPECT_EQ(q.Beschallungsanlage, p.Beschallungsanlage);
    EXPECT_EQ(q.Bedienpersonal, p.Bedienpersonal);
}

// The text is read back as an ini file to see its sections in order: the single-value fields sit
// under Allgemein, and the list of Veranstaltungsablauf sits under Ablauf with keys counted from
// 1, so its second line is Zeile_2.
TEST(Protokoll, GetProtokollOrdnetDieAbschnitte)
{
    TStringIniFile ini;
    ini.SetAsString(GetProtokoll(beispiel()));
    QStringList sections;
    ini.ReadSections(sections);
    EXPECT_EQ(sections, (QStringList{"Allgemein", "Veranstalter", "Beschallungsanlage", "Bedienpersonal",
                                     "Immissionsort", "Messgeraete", "Ablauf", "Bemerkungen"}));
    EXPECT_EQ(ini.ReadString("Ablauf", "Zeile_2", ""), "21:00 Band");
}

TEST(Protokoll, LeereZeilenGehenBeimVersandVerloren)
{
    TProtokoll p;
    p.Bemerkungen = {"oben", "", "unten"};
    // The blank line in the middle does not survive: three lines go out and two come back.
    EXPECT_EQ(ProtokollSetzen(GetProtokoll(p)).Bemerkungen, (QStringList{"oben", "unten"}));
}

TEST(Protokoll, FehlendeSchluesselGebenLeereFelder)
{
    // Only Ort is given, under Allgemein; every other field comes back empty and nothing fails.
    const TProtokoll q = ProtokollSetzen("[Allgemein]\r\nOrt=Halle\r\n");
    EXPECT_EQ(q.Ort, "Halle");
    EXPECT_TRUE(q.Veranstaltung.isEmpty());
    EXPECT_TRUE(q.Messtechniker.isEmpty());
    EXPECT_TRUE(q.Bemerkungen.isEmpty());
}

TEST(Protokoll, MemoZeilenWieEineZeilenliste)
{
    // Empty text gives no lines, a trailing line break adds no empty last line, "\r\n" counts as
    // one break, and an empty line between two others is kept.
    EXPECT_TRUE(MemoZeilen("").isEmpty());
    EXPECT_EQ(MemoZeilen("a\nb\n"), (QStringList{"a", "b"}));
    EXPECT_EQ(MemoZeilen("a\r\n\r\nb"), (QStringList{"a", "", "b"}));
}

TEST(Vorlagen, FehlendeVorlageWirdLeerAngelegt)
{
    QTemporaryDir dir;
    TVorlagen v(dir.path());
    QStringList lines{"x"};
    // A template that does not exist returns false, clears the list it is handed (it held "x"),
    // and leaves an empty Ort.txt in the folder.
    EXPECT_FALSE(v.Laden("Ort", lines));
    EXPECT_TRUE(lines.isEmpty());
    QFile f(dir.path() + "/Ort.txt");
    ASSERT_TRUE(f.exists());
    EXPECT_EQ(f.size(), 0);
}

TEST(Vorlagen, ZweiZeilenImEinzeiler)
{
    QTemporaryDir dir;
    QFile f(dir.path() + "/Ort.txt");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Between them, Laden and AlsEinzeiler drop the leading blanks and the trailing empty line and
    // join what is left with "\r\n"; the folder works with or without a trailing slash.
    f.write("  Stadthalle\r\nSaal 2\r\n\r\n");
    f.close();
    QStringList lines;
    ASSERT_TRUE(TVorlagen(dir.path() + "/").Laden("Ort", lines));
    EXPECT_EQ(TVorlagen::AlsEinzeiler(lines), "Stadthalle\r\nSaal 2");
}

TEST(Vorlagen, SpeichernInAnsiUndLadenMitBomRegel)
{
    QTemporaryDir dir;
    TVorlagen v(dir.path());
    ASSERT_TRUE(v.Speichern("Messgeraete", {"Messgerät Klasse 1", "Kalibrator"}));
    QFile f(v.Dateiname("Messgeraete"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Saved in the single-byte code page with "\r\n" after every line, so "ä" is the one byte
    // 0xE4.
    EXPECT_EQ(f.readAll(), QByteArray("Messger\xe4t Klasse 1\r\nKalibrator\r\n"));
    f.close();
    QStringList lines;
    ASSERT_TRUE(v.Laden("Messgeraete", lines));
    EXPECT_EQ(lines, (QStringList{"Messgerät Klasse 1", "Kalibrator"}));

    // A template saved elsewhere as UTF-8 with its mark reads as UTF-8.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The same file rewritten with a UTF-8 byte-order mark: Laden then decodes it as UTF-8 rather
    // than in the code page.
    f.write(EncodeText("Ort: Zürich\r\n", TEncoding::Utf8Bom));
    f.close();
    ASSERT_TRUE(v.Laden("Messgeraete", lines));
    EXPECT_EQ(lines, QStringList{"Ort: Zürich"});
}

TEST(Vorlagen, NeunNamenInLadereihenfolge)
{
    // Namen gives the nine template names in the order they are loaded.
    EXPECT_EQ(TVorlagen::Namen(),
              (QStringList{"Veranstaltung", "Ort", "Veranstalter", "Immissionsort", "Messgeraete",
                           "Veranstaltungsablauf", "Bemerkungen", "Begruendung", "Bedienpersonal"}));
}
} // namespace

// The protocol data: the field table, the "PRO" document, the event line and the model the protocol tab
// and the event memo bind to.

#include "files/Protokoll.h"
#include "files/ProtocolModel.h"

#include "core/StringIniFile.h"
#include "platform/DateTime.h"

#include <QSet>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {
// Fills eleven fields with distinct values, the memos with LF line breaks.
TProtokoll beispiel()
{
    TProtokoll p;
    p[ProtocolField::Veranstaltung] = "Open Air";
    p[ProtocolField::Datum] = "13.12.2026";
    p[ProtocolField::Ort] = "Stadtpark";
    p[ProtocolField::Messtechniker] = "Erika Muster";
    p[ProtocolField::Veranstalter] = "Kulturamt\nBühne 2";
    p[ProtocolField::Immissionsort] = "IO 1: Wohnhaus";
    p[ProtocolField::Messgeraete] = "KX6\nKalibrator";
    p[ProtocolField::Veranstaltungsablauf] = "20:00 Einlass\n21:00 Band";
    p[ProtocolField::Bemerkungen] = "keine";
    p[ProtocolField::Beschallungsanlage] = "Line-Array";
    p[ProtocolField::Bedienpersonal] = "FOH: Max";
    return p;
}

TEST(Protokoll, GetProtokollAndProtokollSetzenAreLossless)
{
    const TProtokoll p = beispiel();
    // GetProtokoll builds the ini text and ProtokollSetzen parses it back; every table field must
    // survive.
    const TProtokoll q = ProtokollSetzen(GetProtokoll(p));
    for (const ProtocolFieldInfo& f : ProtocolFields)
        EXPECT_EQ(q[f.field], p[f.field]) << f.control;
}

TEST(Protokoll, GetProtokollOrdersTheSections)
{
    TStringIniFile ini;
    ini.SetAsString(GetProtokoll(beispiel()));
    QStringList sections;
    ini.ReadSections(sections);
    // The sections come in this fixed order.
    EXPECT_EQ(sections, (QStringList{"Allgemein", "Veranstalter", "Beschallungsanlage", "Bedienpersonal",
                                     "Immissionsort", "Messgeraete", "Ablauf", "Bemerkungen"}));
    QStringList keys;
    ini.ReadSection("Allgemein", keys);
    EXPECT_EQ(keys, (QStringList{"Veranstaltung", "Datum", "Ort", "Messtechniker"}));
    // Memo lines are stored as Zeile_n keys numbered from 1, so Zeile_2 holds the second line of
    // the programme.
    EXPECT_EQ(ini.ReadString("Ablauf", "Zeile_2", ""), "21:00 Band");
    // Count gives the number of lines; Veranstalter has two.
    EXPECT_EQ(ini.ReadString("Veranstalter", "Count", ""), "2");
}

TEST(Protokoll, EmptyLinesAreLostInTransfer)
{
    TProtokoll p;
    p[ProtocolField::Bemerkungen] = "oben\n\nunten";
    // The empty line between the two lines does not survive the round trip.
    EXPECT_EQ(ProtokollSetzen(GetProtokoll(p))[ProtocolField::Bemerkungen], "oben\nunten");
}

TEST(Protokoll, ALineBreakInAOneLineFieldBecomesABlankAndTakesNoOtherField)
{
    TProtokoll p = beispiel();
    // A two-line "Ort" template puts a line break into the one-line field.
    p[ProtocolField::Ort] = "Stadthalle\r\nSaal 2\r\n[Bemerkungen]\r\nCount=0";
    p[ProtocolField::Veranstaltung] = "Release-Party MOM_END Tour";
    const TProtokoll back = ProtokollSetzen(GetProtokoll(p));
    // Each line break in a one-line field becomes a single blank, so the embedded section header
    // stays inside Ort.
    EXPECT_EQ(back[ProtocolField::Ort], "Stadthalle Saal 2 [Bemerkungen] Count=0");
    EXPECT_EQ(back[ProtocolField::Veranstaltung], "Release-Party MOM_END Tour");
    // The fake [Bemerkungen] header in Ort did not replace the real Bemerkungen value.
    EXPECT_EQ(back[ProtocolField::Bemerkungen], "keine");
}

TEST(Protokoll, MissingKeysGiveEmptyFields)
{
    // Only Ort is present; every other field reads as empty.
    const TProtokoll q = ProtokollSetzen("[Allgemein]\r\nOrt=Halle\r\n");
    EXPECT_EQ(q[ProtocolField::Ort], "Halle");
    EXPECT_TRUE(q[ProtocolField::Veranstaltung].isEmpty());
    EXPECT_TRUE(q[ProtocolField::Messtechniker].isEmpty());
    EXPECT_TRUE(q[ProtocolField::Bemerkungen].isEmpty());
}

TEST(Protokoll, EventLogLineHasTwoSpaces)
{
    // Time as hh:mm:ss with the milliseconds dropped, then two spaces and the text.
    EXPECT_EQ(eventLogLine(EncodeDateTime(2026, 12, 13, 7, 5, 9, 999), "Start"), "07:05:09  Start");
}

// One row per field, each in its place: the enumeration indexes the table, controls and sections are
// distinct, one-line fields live in "Allgemein" and memos in sections of their own.
TEST(ProtocolFieldTable, OneRowPerFieldInEnumerationOrder)
{
    QSet<QString> controls, sections;
    for (std::size_t i = 0; i < ProtocolFields.size(); ++i) {
        const ProtocolFieldInfo& f = ProtocolFields[i];
        EXPECT_EQ(std::size_t(f.field), i);
        // FieldInfo returns the table row itself, not a copy.
        EXPECT_EQ(&FieldInfo(f.field), &f);
        controls.insert(QString::fromLatin1(f.control));
        const QString control = QString::fromLatin1(f.control);
        if (f.multiLine()) {
            EXPECT_TRUE(control.startsWith("memProt")) << f.control;
            sections.insert(QString::fromLatin1(f.section));
        } else {
            EXPECT_TRUE(control.startsWith("edtProt")) << f.control;
            EXPECT_STREQ(f.section, "Allgemein");
        }
    }
    // The control names are distinct, one per field.
    EXPECT_EQ(controls.size(), int(ProtocolFieldCount));
    // Seven memo sections, all different.
    EXPECT_EQ(sections.size(), 7);
}

TEST(ProtocolModel, SetTextSignalsOnlyChangesAndKeepsWhatWasTyped)
{
    ProtocolModel model;
    QSignalSpy changed(&model, &ProtocolModel::fieldChanged);
    // Setting the same text twice signals only once.
    model.setText(ProtocolField::Bemerkungen, "a\n");
    model.setText(ProtocolField::Bemerkungen, "a\n");
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(model.text(ProtocolField::Bemerkungen), "a\n");
    // From a file or a peer a memo reads as a memo shows it.
    model.setTextFrom(ProtocolField::Bemerkungen, "x\r\ny\r\n");
    EXPECT_EQ(model.text(ProtocolField::Bemerkungen), "x\ny");
    model.setTextFrom(ProtocolField::Ort, "Halle\r\n");
    EXPECT_EQ(model.text(ProtocolField::Ort), "Halle\r\n");
    // Both setTextFrom calls signalled a change.
    EXPECT_EQ(changed.count(), 3);
}

TEST(ProtocolModel, ProtokollSetzenFillsEveryFieldAndGetProtokollReadsThemBack)
{
    ProtocolModel model;
    model.ProtokollSetzen(GetProtokoll(beispiel()));
    // The model's values equal the protocol the text came from, and reading them back gives the
    // identical text.
    EXPECT_EQ(model.values(), beispiel());
    EXPECT_EQ(model.GetProtokoll(), GetProtokoll(beispiel()));
}

TEST(ProtocolModel, EventLogAppendsLinesAndNormalisesReplacedText)
{
    ProtocolModel model;
    QSignalSpy appended(&model, &ProtocolModel::eventAppended);
    QSignalSpy replaced(&model, &ProtocolModel::eventsReplaced);
    model.appendEvent("eins");
    model.appendEvent("zwei");
    // Events are joined with LF and have no trailing break.
    EXPECT_EQ(model.events(), "eins\nzwei");
    ASSERT_EQ(appended.count(), 2);
    // The signal carries the appended line.
    EXPECT_EQ(appended.at(1).at(0).toString(), "zwei");
    model.setEvents("a\r\nb\rc");
    // setEvents turns CR LF and lone CR into LF.
    EXPECT_EQ(model.events(), "a\nb\nc");
    EXPECT_EQ(replaced.count(), 1);
    model.setEvents(QString());
    model.appendEvent("neu");
    // After clearing, the first appended event has no leading break.
    EXPECT_EQ(model.events(), "neu");
}
} // namespace

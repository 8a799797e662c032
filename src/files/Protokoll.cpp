/*
 * Defines the protocol field table and converts field values to and from the "PRO" INI text.
 * One-line fields become keys of their section, and each memo fills a section of its own through
 * MemoToIni and IniToMemo. Both directions walk ProtocolFields in the same order. The file also
 * formats the lines of the event log.
 */
#include "files/Protokoll.h"

#include "core/StringIniFile.h"
#include "platform/Formatting.h"

// Each row must sit at the position of its enum value, because FieldInfo indexes this array by
// that value; Datum and Messtechniker have no template.
const std::array<ProtocolFieldInfo, ProtocolFieldCount> ProtocolFields = {{
    {ProtocolField::Veranstaltung, "edtProtVeranstaltung", "Allgemein", "Veranstaltung", "Veranstaltung"},
    {ProtocolField::Datum, "edtProtDatum", "Allgemein", "Datum", nullptr},
    {ProtocolField::Ort, "edtProtOrt", "Allgemein", "Ort", "Ort"},
    {ProtocolField::Messtechniker, "edtProtMesstechniker", "Allgemein", "Messtechniker", nullptr},
    {ProtocolField::Veranstalter, "memProtVeranstalter", "Veranstalter", nullptr, "Veranstalter"},
    {ProtocolField::Beschallungsanlage, "memProtBeschallungsanlage", "Beschallungsanlage", nullptr,
     "Begruendung"},
    {ProtocolField::Bedienpersonal, "memProtBedienpersonal", "Bedienpersonal", nullptr, "Bedienpersonal"},
    {ProtocolField::Immissionsort, "memProtImmissionsort", "Immissionsort", nullptr, "Immissionsort"},
    {ProtocolField::Messgeraete, "memProtMessgeraete", "Messgeraete", nullptr, "Messgeraete"},
    {ProtocolField::Veranstaltungsablauf, "memProtVeranstaltungsablauf", "Ablauf", nullptr,
     "Veranstaltungsablauf"},
    {ProtocolField::Bemerkungen, "memProtBemerkungen", "Bemerkungen", nullptr, "Bemerkungen"},
}};

QString GetProtokoll(const TProtokoll& p)
{
    TStringIniFile ini;
    for (const ProtocolFieldInfo& f : ProtocolFields) {
        const QString section = QString::fromLatin1(f.section);
        // A memo reaches MemoToIni as the line list from splitMemoText, the same split that
        // ProtocolModel::setTextFrom applies.
        if (f.multiLine())
            MemoToIni(splitMemoText(p[f.field]), ini, section);
        else
            ini.WriteString(section, QString::fromLatin1(f.key), p[f.field]);
    }
    return ini.GetAsString();
}

TProtokoll ProtokollSetzen(const QString& text)
{
    TStringIniFile ini;
    ini.SetAsString(text);
    TProtokoll p;
    for (const ProtocolFieldInfo& f : ProtocolFields) {
        const QString section = QString::fromLatin1(f.section);
        if (f.multiLine()) {
            QStringList lines;
            IniToMemo(lines, ini, section);
            p[f.field] = lines.join(QLatin1Char('\n'));
        } else {
            // An absent key reads as an empty string, so a document that lacks a field clears that
            // field when the model applies it.
            p[f.field] = ini.ReadString(section, QString::fromLatin1(f.key), QString());
        }
    }
    return p;
}

QString eventLogLine(TDateTime timeValue, const QString& text)
{
    // For example, a time value of 14:05:09 with the text "Start" gives "14:05:09  Start".
    return FormatDateTime(QStringLiteral("hh:mm:ss"), timeValue) + QStringLiteral("  ") + text;
}

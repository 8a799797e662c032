#pragma once
// The event protocol's data: the fields of the "Protokoll" tab in one table (control, "PRO" section and
// key, template), their values as plain texts and their "PRO" document form; memos use the multi-line
// text rule of core/MemoIni.h. Everything that lists the protocol fields - the protocol tab,
// GetProtokoll, ProtokollSetzen, the measurement file, the owner interface - goes through ProtocolFields.

#include "core/MemoIni.h"

#include "platform/DateTime.h"

#include <QString>
#include <QStringList>
#include <array>
#include <cstddef>

// One line of the event log: "hh:mm:ss" of `timeValue`, two blanks, the text.
QString eventLogLine(TDateTime timeValue, const QString& text);

// The protocol fields: the four one-line fields, then the memos in the order of the "PRO" document.
enum class ProtocolField {
    Veranstaltung,
    Datum,
    Ort,
    Messtechniker,
    Veranstalter,
    Beschallungsanlage,
    Bedienpersonal,
    Immissionsort,
    Messgeraete,
    Veranstaltungsablauf,
    Bemerkungen,
};
inline constexpr std::size_t ProtocolFieldCount = 11;

struct ProtocolFieldInfo
{
    ProtocolField field;
    const char* control; // objectName of its edit (edtProt…) or memo (memProt…) on the "Protokoll" tab
    const char* section; // its section in the "PRO" document
    const char* key;     // its key in section "Allgemein"; nullptr for a memo ("Count" and "Zeile_" keys)
    const char* templateName; // the name of its template; nullptr when it has none
    bool multiLine() const { return key == nullptr; }
};

// Every field, in the order of the enumeration and of the "PRO" document.
extern const std::array<ProtocolFieldInfo, ProtocolFieldCount> ProtocolFields;
inline const ProtocolFieldInfo& FieldInfo(ProtocolField field)
{
    return ProtocolFields[std::size_t(field)];
}

// The protocol fields' values. A memo's text has its lines separated by '\n'.
struct TProtokoll
{
    std::array<QString, ProtocolFieldCount> Texte;
    QString& operator[](ProtocolField field) { return Texte[std::size_t(field)]; }
    const QString& operator[](ProtocolField field) const { return Texte[std::size_t(field)]; }
    bool operator==(const TProtokoll&) const = default;
};

// The "PRO" document text: "Allgemein" with the four one-line fields, then one section per memo in the
// order "Veranstalter", "Beschallungsanlage", "Bedienpersonal", "Immissionsort", "Messgeraete",
// "Ablauf", "Bemerkungen".
QString GetProtokoll(const TProtokoll& p);
// Parses a "PRO" text; missing keys give empty fields, memos lose their blank lines (IniToMemo).
TProtokoll ProtokollSetzen(const QString& text);

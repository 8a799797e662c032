/*
 * Turns the protocol fields into the "PRO" text and back, both through an in-memory ini: one-line
 * fields go under "Allgemein", each memo into its own section via MemoToIni and IniToMemo.
 */
#include "shell/Protokoll.h"

#include "core/StringIniFile.h"

QString GetProtokoll(const TProtokoll& p)
{
    TStringIniFile ini;
    const QString allgemein = QStringLiteral("Allgemein");
    ini.WriteString(allgemein, QStringLiteral("Veranstaltung"), p.Veranstaltung);
    ini.WriteString(allgemein, QStringLiteral("Datum"), p.Datum);
    ini.WriteString(allgemein, QStringLiteral("Ort"), p.Ort);
    ini.WriteString(allgemein, QStringLiteral("Messtechniker"), p.Messtechniker);
    // Section names here and in ProtokollSetzen must match pairwise; the Veranstaltungsablauf memo
    // is stored under "Ablauf", not under its field name.
    MemoToIni(p.Veranstalter, ini, QStringLiteral("Veranstalter"));
    MemoToIni(p.Beschallungsanlage, ini, QStringLiteral("Beschallungsanlage"));
    MemoToIni(p.Bedienpersonal, ini, QStringLiteral("Bedienpersonal"));
    MemoToIni(p.Immissionsort, ini, QStringLiteral("Immissionsort"));
    MemoToIni(p.Messgeraete, ini, QStringLiteral("Messgeraete"));
    MemoToIni(p.Veranstaltungsablauf, ini, QStringLiteral("Ablauf"));
    MemoToIni(p.Bemerkungen, ini, QStringLiteral("Bemerkungen"));
    return ini.GetAsString();
}

TProtokoll ProtokollSetzen(const QString& text)
{
    // Loading the whole text first lets each field be read on its own; a missing one-line key
    // reads as an empty string, so a partial or empty text still gives a protocol.
    TStringIniFile ini;
    ini.SetAsString(text);
    TProtokoll p;
    const QString allgemein = QStringLiteral("Allgemein");
    p.Veranstaltung = ini.ReadString(allgemein, QStringLiteral("Veranstaltung"), QString());
    p.Datum = ini.ReadString(allgemein, QStringLiteral("Datum"), QString());
    p.Ort = ini.ReadString(allgemein, QStringLiteral("Ort"), QString());
    p.Messtechniker = ini.ReadString(allgemein, QStringLiteral("Messtechniker"), QString());
    IniToMemo(p.Veranstalter, ini, QStringLiteral("Veranstalter"));
    IniToMemo(p.Beschallungsanlage, ini, QStringLiteral("Beschallungsanlage"));
    IniToMemo(p.Bedienpersonal, ini, QStringLiteral("Bedienpersonal"));
    IniToMemo(p.Immissionsort, ini, QStringLiteral("Immissionsort"));
    IniToMemo(p.Messgeraete, ini, QStringLiteral("Messgeraete"));
    IniToMemo(p.Veranstaltungsablauf, ini, QStringLiteral("Ablauf"));
    IniToMemo(p.Bemerkungen, ini, QStringLiteral("Bemerkungen"));
    return p;
}

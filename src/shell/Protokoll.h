#pragma once
// The event protocol's data: the fields of the "Protokoll" tab as plain values, their "PRO" document
// form; its memos use the multi-line text rule of core/MemoIni.h.

#include <QString>
#include <QStringList>

#include "core/MemoIni.h"

struct TProtokoll
{
    QString Veranstaltung;            // edtProtVeranstaltung
    QString Datum;                    // edtProtDatum
    QString Ort;                      // edtProtOrt
    QString Messtechniker;            // edtProtMesstechniker
    QStringList Veranstalter;         // memProtVeranstalter
    QStringList Immissionsort;        // memProtImmissionsort
    QStringList Messgeraete;          // memProtMessgeraete
    QStringList Veranstaltungsablauf; // memProtVeranstaltungsablauf, section "Ablauf"
    QStringList Bemerkungen;          // memProtBemerkungen
    QStringList Beschallungsanlage;   // memProtBeschallungsanlage ("Begründung Wahl der Immissionsorte")
    QStringList Bedienpersonal;       // memProtBedienpersonal
};

// The "PRO" document text: "Allgemein" with the four one-line fields, then one section per memo in the
// order "Veranstalter", "Beschallungsanlage", "Bedienpersonal", "Immissionsort", "Messgeraete",
// "Ablauf", "Bemerkungen".
QString GetProtokoll(const TProtokoll& p);
// Parses a "PRO" text; missing keys give empty fields, memos lose their blank lines (IniToMemo).
TProtokoll ProtokollSetzen(const QString& text);

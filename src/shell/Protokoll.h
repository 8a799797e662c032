#pragma once
// The event protocol's data: the fields of the "Protokoll" tab as plain values, their "PRO" document
// form, and the multi-line text rule shared with the calibration histories ("Count" + "Zeile_" keys).

#include <QString>
#include <QStringList>

class TCustomIniFile;

// Writes "Count" = number of lines into section aKat, then line i (from 1) as "Zeile_" + i.
void MemoToIni(const QStringList& aLines, TCustomIniFile& aIni, const QString& aKat);
// Clears aLines; appends "Zeile_1".."Zeile_<Count>", then again "Zeile_1".."Zeile_<Zeilenzahl>"
// (older writers used "Zeilenzahl"); lines that are blank after trimming are skipped, the others are
// kept untrimmed.
void IniToMemo(QStringList& aLines, const TCustomIniFile& aIni, const QString& aKat);

// A memo's lines as Delphi-style line lists see them: an empty text has no lines, a final line break
// adds no empty line.
QStringList MemoZeilen(const QString& text);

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

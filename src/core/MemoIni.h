#pragma once
// Multi-line text in a document section: "Count" and one "Zeile_" + n key per line (n from 1). The
// protocol's memos, the calibration and correction histories and the main window's calibration memos
// all use this form.

#include <QString>
#include <QStringList>

class TCustomIniFile;

// Writes "Count" = number of lines into section aKat, then line i (from 1) as "Zeile_" + i.
void MemoToIni(const QStringList& aLines, TCustomIniFile& aIni, const QString& aKat);
// Clears aLines; appends "Zeile_1".."Zeile_<Count>", then again "Zeile_1".."Zeile_<Zeilenzahl>"
// (older writers used "Zeilenzahl"); lines that are blank after trimming are skipped, the others are
// kept untrimmed.
void IniToMemo(QStringList& aLines, const TCustomIniFile& aIni, const QString& aKat);

// Every line 1..Count as stored, blank ones included (lines of a count beyond the section's keys that
// are missing are left out, as in IniToMemo). For appending to a stored history without losing its form.
QStringList iniLines(const TCustomIniFile& aIni, const QString& aKat);

// A memo's text as a list of lines: an empty text has no lines, a final line break
// adds no empty line.
QStringList splitMemoText(const QString& text);

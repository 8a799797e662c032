#pragma once
// The installation's measurement technicians, offered in the technician box of the "Messung" tab.
// Kept in the settings file, section "Messtechniker": "Count" and "Name_1" ... "Name_<Count>".

#include <QStringList>

class TCustomIniFile;

class Technicians
{
public:
    static QStringList readFrom(const TCustomIniFile& ini);
    // Replaces the stored list (the caller writes the file).
    static void saveToIni(TCustomIniFile& ini, const QStringList& nameList);
    // Adds a name once (trimmed, case-insensitive duplicates ignored). False when nothing was added.
    static bool addEntry(QStringList& nameList, const QString& name);
};

#pragma once
// Where the program keeps its data: the user's documents folder + "Pegrix 2023", with the settings file,
// the calibration file and the folders "Messungen" and "Vorlagen". The documents folder can be replaced
// by the environment variable PEGRIX_DOCUMENTS (tests, screenshots, portable installations).

#include <QString>

struct DataFolders
{
    QString Daten;     // documents folder + "/Pegrix 2023"
    QString Messungen; // Daten + "/Messungen"
    QString Vorlagen;  // Daten + "/Vorlagen/" (with trailing separator)
    QString SettingsFile() const { return Daten + QStringLiteral("/Pegrix 2023.ini"); }

    // Computes the folders and creates the data folder, "Messungen" and "Vorlagen" when missing.
    // False when one could not be created (the program still runs; saving then fails visibly).
    static DataFolders createFolders(bool* ok = nullptr);
    static QString documentsFolder();
};

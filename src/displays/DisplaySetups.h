#pragma once
// The named display setups of the settings file: section "Einstellungen" key "Count", one section
// "Einstellung_" + n (n = 1 … Count) per setup. This is the data side of the setup lists; the windows
// own the combo boxes and call in here. Main thread only.

#include "displays/DisplayHelper.h"

#include <QChar>
#include <QString>
#include <QStringList>
#include <array>

class TCustomIniFile;
class TStringIniFile;
class TAnzeigeBereichHelper;

class DisplaySetups
{
public:
    static inline const QString SectionSettings = QStringLiteral("Einstellungen");
    static inline const QString KeyCount = QStringLiteral("Count");

    // "Einstellung_" + (index + 1) for the 0-based index of a list.
    static QString SectionName(int index);
    // The name of a setup that has none, in the given language ('D' or 'E').
    static QString UnnamedText(QChar language);

    // Writes the four default setups ("Standard", "Nacht", "FullScale", "Stylish") and "Count" = 4.
    // Does not save the file.
    static void WriteDefaultSetups(TCustomIniFile& ini);

    // The data side of ComboAufbauen: the setup names to list, in order. When "Count" is 0 or missing
    // the default setups are written first and the file is saved; a failed save leaves the setups in
    // memory, is reported through `error` and is tried again at the next save.
    // German lists "Name"; English lists "NameE", falling back to "Name".
    static QStringList ComboAufbauen(TCustomIniFile& ini, QChar language, QString* error = nullptr);
    // The index to select after a list was rebuilt: the previous one when there was one and it still
    // exists, else -1 (no selection).
    static int IndexAfterRebuild(int previousIndex, int count);
    // The setup to select at start-up for the index stored as "Setup" in "Form": the stored one while it
    // is in the list, else the first (setups removed meanwhile, e.g. by another instance); -1 for an
    // empty list.
    static int StartIndex(int storedIndex, int count);

    // What the main window must do after the display objects have loaded a setup.
    struct Applied
    {
        QString section;   // "Einstellung_" + n: the other display objects load from here
        QString styleName; // "Style" of the setup: a file name in the program folder, may be empty
    };
    // Loads setup `index` into the two value areas (either may be null) and tells what else to apply.
    static Applied ApplySetup(const TCustomIniFile& ini, int index, const TStringIniFile& info,
                              TAnzeigeBereichHelper* oben, TAnzeigeBereichHelper* unten);

    // Where style files are looked up, in order: the program folder, then the data folder of an
    // installation (<prefix>/share/pegrix beside the program's <prefix>/bin).
    static QStringList StyleFolders(const QString& programFolder);
    // Full path of the style file `styleName` in the first of the style folders that has it, or empty
    // when the name is empty or no such file exists.
    static QString StylePath(const QString& programFolder, const QString& styleName);
    // What to do with the application's style when a setup is applied.
    struct StyleChoice
    {
        enum Action
        {
            RestoreDefault, // no style named, or the named file does not exist
            Apply,          // `sheet` holds the file's style sheet
            KeepCurrent,    // the file exists but could not be read: leave the style as it is
        };
        Action action = RestoreDefault;
        QString sheet;
    };
    static StyleChoice LoadStyleSheet(const QString& programFolder, const QString& styleName);
    // --- what the setups dialog edits -------------------------------------------------------------------
    // "Name" of the value catalogue entries "AB_1" … of the info document, in order (German; the lists
    // show them translated). Entries without a section are left out; a huge "Anzahl" costs only the
    // sections that exist.
    static QStringList valueNames(const TStringIniFile& info);
    // "Name" of the VU bar categories "VU_1" … up to "Anzahl" of "VU_Allgemein", untranslated, read the same
    // bounded way.
    static QStringList vuModeNames(const TStringIniFile& info);
    // The channel texts a setup stores ("Kanal 1", "Kanal 2", "Max (Kanal 1, Kanal 2)") and the ones a
    // list shows in a language.
    static QStringList channelTexts();
    static QStringList channelDisplayTexts(QChar language);
    // Adds an empty setup named with the unnamed text of `language` (a stale section of that number is
    // cleared first), raises "Count" and returns the new setup's 0-based index. Does not save.
    static int addEntry(TCustomIniFile& ini, QChar language);
    // Renames the setup in `section`: writes "Name" and, when the setup has an English name, replaces
    // "NameE" too (it would otherwise keep showing the old name in English). Nothing is written when
    // `name` equals the stored name; returns whether it wrote.
    static bool renameSetup(TCustomIniFile& ini, const QString& section, const QString& name);
    // The name a list shows for the setup in `section` ("Name", or "NameE" defaulting to "Name").
    static QString setupDisplayName(const TCustomIniFile& ini, const QString& section, QChar language);
    // The remarks of a setup, line by line ("Bemerkung_Zeilenzahl", "Bemerkung_1" …).
    static QStringList Bemerkungen(const TCustomIniFile& ini, const QString& section);
    // Writes the remarks; keys of lines beyond the new count are removed. Returns whether anything changed.
    static bool writeSetupRemarks(TCustomIniFile& ini, const QString& section, const QStringList& lines);
    // The band colours ("Gruen", "Gelb", "Rot") of the colour schemes "Grün", "Grau" and "Blau".
    enum class Farbschema
    {
        Gruen,
        Grau,
        Blau,
    };
    static std::array<TAlphaColor, 3> schemeColors(Farbschema colourScheme);

    // File names of the style files (extension ".style", any case) in the style folders, each name once,
    // sorted.
    static QStringList StyleFiles(const QString& programFolder);
};

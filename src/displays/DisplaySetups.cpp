/*
 * Keeps the numbered display setups of the settings file, stored as sections Einstellung_1 onwards
 * with their count under SectionSettings/KeyCount. It seeds four defaults when no count is stored,
 * lists names per language, adds and renames setups and rewrites their remark lines. ApplySetup
 * passes a setup's section to the upper and lower value areas with their key prefixes and returns
 * the style name, which StylePath and LoadStyleSheet look up in the program folder and then in a
 * shared folder one level up. The value and VU-mode lists of the info document are read through
 * KatalogNummern. ComboAufbauen calls UpdateFile after seeding; the other writers leave saving to
 * the caller.
 */
#include "displays/DisplaySetups.h"

#include "core/StringIniFile.h"
#include "displays/AnzeigeBereichHelper.h"
#include "platform/CustomIniFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

namespace {

// One row of the seeded setups, with colours kept as the decimal text the file stores.
struct DefaultSetup
{
    const char* name;
    const char* nameE;  // nullptr: not written
    bool invers;        // "AbObenInvers"/"AbUntenInvers" and "LogoInvers" written as "1"
    const char* vuModus;
    const char* hintergrund;
    const char* lettering;
    const char* style;  // nullptr: not written
};

// Only these keys are written; every other key of a setup takes its default when read. The VU meter mode
// is a category the level engine publishes ("Slow/Fast", its default), so that a fresh installation shows
// moving bars; "FullScale" shows the same bars against full scale.
const DefaultSetup kDefaults[] = {
    {"Standard", nullptr, false, "Slow/Fast", "-394759", "-16777216", nullptr},
    {"Nacht", "Night", true, "Slow/Fast", "-14013910", "-657931", "Amakrits.Style"},
    {"FullScale", nullptr, false, "FullScale", "-394759", "-16777216", nullptr},
    {"Stylish", nullptr, true, "Slow/Fast", "-16777216", "-1118482", "Transparent.Style"},
};

} // namespace

QString DisplaySetups::SectionName(int index)
{
    // Sections are numbered from 1, so index 0 becomes "Einstellung_1".
    return QStringLiteral("Einstellung_%1").arg(index + 1);
}

QString DisplaySetups::UnnamedText(QChar language)
{
    // Only 'E' or 'e' selects English; any other language character gives the German text.
    return language.toUpper() == QLatin1Char('E') ? QStringLiteral("   ( Settings without name)   ")
                                                   : QStringLiteral("   ( Einstellung ohne Namen)   ");
}

void DisplaySetups::WriteDefaultSetups(TCustomIniFile& ini)
{
    // All four rows of kDefaults are written, which matches the count stored at the end.
    for (int i = 0; i < 4; ++i)
    {
        const DefaultSetup& d = kDefaults[i];
        const QString sec = SectionName(i);
        ini.WriteString(sec, QStringLiteral("Name"), QString::fromLatin1(d.name));
        if (d.nameE)
            ini.WriteString(sec, QStringLiteral("NameE"), QString::fromLatin1(d.nameE));
        // Every default setup shows the same channel and values; only the fields of its row
        // differ.
        ini.WriteString(sec, QStringLiteral("AbObenKanal"), QStringLiteral("Kanal 1"));
        ini.WriteString(sec, QStringLiteral("AbUntenKanal"), QStringLiteral("Kanal 1"));
        ini.WriteString(sec, QStringLiteral("AbObenWert"), QStringLiteral("Leq 30 Sekunden"));
        ini.WriteString(sec, QStringLiteral("AbUntenWert"), QStringLiteral("Leq 5 min"));
        if (d.invers)
        {
            ini.WriteString(sec, QStringLiteral("AbObenInvers"), QStringLiteral("1"));
            ini.WriteString(sec, QStringLiteral("AbUntenInvers"), QStringLiteral("1"));
        }
        ini.WriteString(sec, QStringLiteral("VuModus"), QString::fromLatin1(d.vuModus));
        ini.WriteString(sec, QStringLiteral("Hintergrund"), QString::fromLatin1(d.hintergrund));
        ini.WriteString(sec, QStringLiteral("Schrift"), QString::fromLatin1(d.lettering));
        ini.WriteString(sec, QStringLiteral("Stift"), QStringLiteral("-8355712"));
        if (d.invers)
            ini.WriteString(sec, QStringLiteral("LogoInvers"), QStringLiteral("1"));
        if (d.style)
            ini.WriteString(sec, QStringLiteral("Style"), QString::fromLatin1(d.style));
    }
    // The count is written last, after every section it counts.
    ini.WriteInteger(SectionSettings, KeyCount, 4);
}

QStringList DisplaySetups::ComboAufbauen(TCustomIniFile& ini, QChar language, QString* error)
{
    // A missing or non-positive count seeds the defaults.
    int count = ini.ReadInteger(SectionSettings, KeyCount, 0);
    if (count <= 0)
    {
        WriteDefaultSetups(ini);
        count = 4;
        QString saveError;
        // A failed save is reported through `error`, which may be null, with generic text when
        // none is given. The list is still built from the values just written.
        if (!ini.UpdateFile(&saveError) && error)
            *error = saveError.isEmpty() ? QStringLiteral("settings file not written") : saveError;
    }
    const bool english = language.toUpper() == QLatin1Char('E');
    QStringList names;
    names.reserve(count);
    for (int i = 0; i < count; ++i)
    {
        const QString sec = SectionName(i);
        // A missing Name shows the unnamed text, and English prefers NameE, falling back to Name.
        const QString name = ini.ReadString(sec, QStringLiteral("Name"), UnnamedText(language));
        names.append(english ? ini.ReadString(sec, QStringLiteral("NameE"), name) : name);
    }
    return names;
}

int DisplaySetups::IndexAfterRebuild(int previousIndex, int count)
{
    // A previous index outside the new list gives -1, meaning no selection.
    if (count <= 0 || previousIndex < 0 || previousIndex >= count)
        return -1;
    return previousIndex;
}

int DisplaySetups::StartIndex(int storedIndex, int count)
{
    if (count <= 0)
        return -1;
    // An invalid stored index falls back to the first setup: stored 5 with 3 setups gives 0, while
    // IndexAfterRebuild(5, 3) gives -1.
    return storedIndex >= 0 && storedIndex < count ? storedIndex : 0;
}

DisplaySetups::Applied DisplaySetups::ApplySetup(const TCustomIniFile& ini, int index, const TStringIniFile& info,
                                                 TAnzeigeBereichHelper* oben, TAnzeigeBereichHelper* unten)
{
    Applied result;
    result.section = SectionName(index);
    // A null area is skipped; "AbOben" and "AbUnten" pick which keys each area reads.
    if (oben)
        oben->LoadIniValues(ini, info, result.section, QStringLiteral("AbOben"));
    if (unten)
        unten->LoadIniValues(ini, info, result.section, QStringLiteral("AbUnten"));
    // A setup without a Style key gives an empty name, which StylePath rejects.
    result.styleName = ini.ReadString(result.section, QStringLiteral("Style"), QString());
    return result;
}

QStringList DisplaySetups::StyleFolders(const QString& programFolder)
{
    // cleanPath resolves the "..", so both entries are plain folder paths.
    return {programFolder, QDir::cleanPath(programFolder + QStringLiteral("/../share/pegrix"))};
}

QString DisplaySetups::StylePath(const QString& programFolder, const QString& styleName)
{
    // A setup names a file in a style folder, never a path elsewhere.
    if (styleName.isEmpty() || styleName.contains(QLatin1Char('/')) || styleName.contains(QLatin1Char('\\')))
        return {};
    // The first folder holding a regular file of that name wins, so the program folder comes
    // first.
    for (const QString& folder : StyleFolders(programFolder)) {
        const QFileInfo file(QDir(folder), styleName);
        if (file.isFile())
            return file.absoluteFilePath();
    }
    return {};
}

DisplaySetups::StyleChoice DisplaySetups::LoadStyleSheet(const QString& programFolder, const QString& styleName)
{
    StyleChoice choice;
    const QString path = StylePath(programFolder, styleName);
    if (path.isEmpty())
        return choice;
    // Style sheets are small; anything beyond a megabyte is not one of ours.
    constexpr qint64 kMaxStyleBytes = 1 << 20;
    QFile file(path);
    // A file that cannot be opened or is too large yields KeepCurrent. A name that matches no file
    // yields the default-constructed choice instead.
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxStyleBytes)
    {
        choice.action = StyleChoice::KeepCurrent;
        return choice;
    }
    choice.action = StyleChoice::Apply;
    // The sheet is decoded as UTF-8.
    choice.sheet = QString::fromUtf8(file.readAll());
    return choice;
}

QStringList DisplaySetups::StyleFiles(const QString& programFolder)
{
    QStringList files;
    // A name found in both folders is listed once; StylePath would load the program folder's copy.
    // The contains check is case-sensitive.
    for (const QString& folder : StyleFolders(programFolder))
        for (const QString& name :
             QDir(folder).entryList({QStringLiteral("*.style")}, QDir::Files, QDir::Name | QDir::IgnoreCase))
            if (!files.contains(name))
                files << name;
    // The merged list is sorted case-insensitively across both folders.
    std::sort(files.begin(), files.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    return files;
}

namespace {

QStringList catalogNames(const TStringIniFile& info, const QString& prefix)
{
    QStringList names;
    // The item count is read from the prefix's "Allgemein" section, key "Anzahl".
    const int itemCount = info.ReadInteger(prefix + QStringLiteral("Allgemein"), QStringLiteral("Anzahl"), 0);
    for (const int i : KatalogNummern(info, prefix, itemCount)) {
        const QString sec = prefix + QString::number(i);
        // Numbers without a section are skipped, so the list can be shorter than the count while
        // keeping numeric order. A section without Name contributes an empty string.
        if (info.SectionExists(sec))
            names << info.ReadString(sec, QStringLiteral("Name"), QString());
    }
    return names;
}

const QString kName = QStringLiteral("Name");
const QString kNameE = QStringLiteral("NameE");
const QString kZeilenzahl = QStringLiteral("Bemerkung_Zeilenzahl");

QString remarkKey(int i)
{
    return QStringLiteral("Bemerkung_%1").arg(i);
}

} // namespace

QStringList DisplaySetups::valueNames(const TStringIniFile& info)
{
    return catalogNames(info, QStringLiteral("AB_"));
}

QStringList DisplaySetups::vuModeNames(const TStringIniFile& info)
{
    return catalogNames(info, QStringLiteral("VU_"));
}

QStringList DisplaySetups::channelTexts()
{
    // These German texts are the values stored in the channel keys, "Kanal 1" by default.
    // channelDisplayTexts keeps the same order, so an index means the same channel in either list.
    return {QStringLiteral("Kanal 1"), QStringLiteral("Kanal 2"), QStringLiteral("Max (Kanal 1, Kanal 2)")};
}

QStringList DisplaySetups::channelDisplayTexts(QChar language)
{
    if (language.toUpper() == QLatin1Char('E'))
        return {QStringLiteral("Channel 1"), QStringLiteral("Channel 2"), QStringLiteral("Max (Channel 1, Channel 2)")};
    return channelTexts();
}

int DisplaySetups::addEntry(TCustomIniFile& ini, QChar language)
{
    // A negative stored count counts as 0. With 4 setups this erases and fills Einstellung_5,
    // stores 5 and returns index 4.
    const int count = std::max(0, ini.ReadInteger(SectionSettings, KeyCount, 0)) + 1;
    const QString sec = SectionName(count - 1);
    // A section left from a longer list must not lend its values to the new setup.
    ini.EraseSection(sec);
    ini.WriteInteger(SectionSettings, KeyCount, count);
    ini.WriteString(sec, kName, UnnamedText(language));
    return count - 1;
}

bool DisplaySetups::renameSetup(TCustomIniFile& ini, const QString& section, const QString& name)
{
    // Returns false when Name already holds this text, so nothing is written.
    if (ini.ValueExists(section, kName) && ini.ReadString(section, kName, QString()) == name)
        return false;
    ini.WriteString(section, kName, name);
    // NameE is overwritten only where it exists, so an English view shows the new name instead of
    // the old translation.
    if (ini.ValueExists(section, kNameE))
        ini.WriteString(section, kNameE, name);
    return true;
}

QString DisplaySetups::setupDisplayName(const TCustomIniFile& ini, const QString& section, QChar language)
{
    const QString name = ini.ReadString(section, kName, UnnamedText(language));
    return language.toUpper() == QLatin1Char('E') ? ini.ReadString(section, kNameE, name) : name;
}

QStringList DisplaySetups::Bemerkungen(const TCustomIniFile& ini, const QString& section)
{
    QStringList lines;
    const int n = ini.ReadInteger(section, kZeilenzahl, 0);
    // Lines are read as far as keys exist: a damaged count must not allocate millions of empty lines.
    for (int i = 1; i <= n && ini.ValueExists(section, remarkKey(i)); ++i)
        lines << ini.ReadString(section, remarkKey(i), QString());
    return lines;
}

bool DisplaySetups::writeSetupRemarks(TCustomIniFile& ini, const QString& section, const QStringList& lines)
{
    // Unchanged remarks return false without writing.
    if (ini.ReadInteger(section, kZeilenzahl, 0) == lines.size() && Bemerkungen(ini, section) == lines)
        return false;
    const int alt = ini.ReadInteger(section, kZeilenzahl, 0);
    ini.WriteInteger(section, kZeilenzahl, int(lines.size()));
    for (int i = 0; i < lines.size(); ++i)
        ini.WriteString(section, remarkKey(i + 1), lines.at(i));
    for (int i = int(lines.size()) + 1; i <= alt && ini.ValueExists(section, remarkKey(i)); ++i)
        ini.DeleteKey(section, remarkKey(i));
    return true;
}

std::array<TAlphaColor, 3> DisplaySetups::schemeColors(Farbschema colourScheme)
{
    switch (colourScheme) {
    case Farbschema::Grau:
        return {TAlphaColor(0xFF808080u), TAlphaColor(0xFFFFFF00u), TAlphaColor(0xFFFF0000u)};
    case Farbschema::Blau:
        return {TAlphaColor(0xFF000080u), TAlphaColor(0xFF0000FFu), TAlphaColor(0xFF00FFFFu)};
    case Farbschema::Gruen:
        break;
    }
    // Gruen, and any value the switch does not list, takes this last set.
    return {TAlphaColor(0xFF008000u), TAlphaColor(0xFFFFFF00u), TAlphaColor(0xFFFF0000u)};
}

/*
 * Builds the built-in regulation presets once and hands them out, turns limits into display names
 * and checks them, and reads and writes both the chosen preset key and the user's own preset in
 * the settings file. presetInForce joins these steps. It takes the user's preset, a built-in one
 * by key, or the default. For a preset marked levelsFromSetup, it then replaces the Leq and Peak
 * levels with values from the setup section. The built-in list is a const function-local static,
 * made on first use and never changed afterwards.
 */
#include "core/RegulationPreset.h"

#include "platform/CustomIniFile.h"

#include <cmath>

namespace {

// Whole minutes are shown as minutes and anything else as seconds: 900 gives "15 min", 1800 gives
// "30 min", 90 gives "90 s".
QString windowText(int seconds)
{
    if (seconds % 60 == 0)
        return QStringLiteral("%1 min").arg(seconds / 60);
    return QStringLiteral("%1 s").arg(seconds);
}

// Shorthand for an Leq limit. The arguments follow the aggregate's field order: measure, channel,
// window, seconds, level.
RegulationLimit leq(int channel, LimitWindow window, int seconds, float level)
{
    return RegulationLimit{LimitMeasure::Leq, channel, window, seconds, level};
}

// The DIN preset must stay first, because defaultPreset returns front(). It alone sets the
// trailing levelsFromSetup to true, so its 99 and 135 dB are only the levels that presetInForce
// replaces from the setup.
QList<RegulationPreset> makeBuiltIn()
{
    using W = LimitWindow;
    QList<RegulationPreset> p;
    p.append(RegulationPreset{
        QString::fromLatin1(RegulationPresets::DefaultKey), QStringLiteral("DIN 15905-5"),
        QStringLiteral("DIN 15905-5:2007-11: rating level LAeq over 30 min 99 dB(A), LCpeak 135 dB(C)"),
        {leq(0, W::ClockBlock, 1800, 99.0f),
         RegulationLimit{LimitMeasure::Peak, 1, W::ClockBlock, 1800, 135.0f}},
        true});
    const QString fr = QStringLiteral("Code de la santé publique R1336-1 (décret n° 2017-1244 du 7 août 2017)");
    p.append(RegulationPreset{QStringLiteral("FR-2017-1244"), QStringLiteral("France – décret 2017-1244"),
                              fr + QStringLiteral(": LAeq 15 min 102 dB(A), LCeq 15 min 118 dB(C)"),
                              {leq(0, W::Sliding, 900, 102.0f), leq(1, W::Sliding, 900, 118.0f)}});
    p.append(RegulationPreset{QStringLiteral("FR-2017-1244-enfants"),
                              QStringLiteral("France – décret 2017-1244, enfants jusqu'à 6 ans"),
                              fr + QStringLiteral(", events for children up to 6: LAeq 15 min 94 dB(A), "
                                                  "LCeq 15 min 104 dB(C)"),
                              {leq(0, W::Sliding, 900, 94.0f), leq(1, W::Sliding, 900, 104.0f)}});
    // Makes three Swiss presets whose key and name carry the level, e.g. "CH-V-NISSG-96". Each
    // pairs that Leq with a 125 dB(A) FastMax, both over a sliding 3600 s window.
    for (int level : {93, 96, 100}) {
        p.append(RegulationPreset{
            QStringLiteral("CH-V-NISSG-%1").arg(level), QStringLiteral("Schweiz – V-NISSG %1 dB(A)").arg(level),
            QStringLiteral("V-NISSG (SR 814.711), Art. 5-7: LAeq over every 60 min %1 dB(A), LAFmax 125 dB(A)")
                .arg(level),
            {leq(0, W::Sliding, 3600, float(level)),
             RegulationLimit{LimitMeasure::FastMax, 0, W::Sliding, 3600, 125.0f}}});
    }
    p.append(RegulationPreset{QStringLiteral("WHO-2022"), QStringLiteral("WHO – safe listening venues"),
                              QStringLiteral("WHO Global standard for safe listening venues and events (2022), "
                                             "feature 1: LAeq 15 min 100 dB"),
                              {leq(0, W::Sliding, 900, 100.0f)}});
    const QString vl = QStringLiteral("VLAREM II, afdeling 4.5 (amplified music, in force 2013)");
    p.append(RegulationPreset{QStringLiteral("BE-VL-1"), QStringLiteral("Vlaanderen – VLAREM categorie 1"),
                              vl + QStringLiteral(", category 1: LAeq 15 min 85 dB(A)"),
                              {leq(0, W::Sliding, 900, 85.0f)}});
    p.append(RegulationPreset{QStringLiteral("BE-VL-2"), QStringLiteral("Vlaanderen – VLAREM categorie 2"),
                              vl + QStringLiteral(", category 2: LAeq 15 min 95 dB(A)"),
                              {leq(0, W::Sliding, 900, 95.0f)}});
    p.append(RegulationPreset{QStringLiteral("BE-VL-3"), QStringLiteral("Vlaanderen – VLAREM categorie 3"),
                              vl + QStringLiteral(", category 3: LAeq 60 min 100 dB(A)"),
                              {leq(0, W::Sliding, 3600, 100.0f)}});
    return p;
}

// Keys inside UserSection. The per-limit keys below append the 1-based limit index to their prefix
// instead.
const QString Name = QStringLiteral("Name");
const QString Anzahl = QStringLiteral("Anzahl");

// Leq falls out of the switch to the final return, so every enumerator gets a text. These texts
// are both what writeUserPreset stores and what readMeasure matches.
QString measureText(LimitMeasure m)
{
    switch (m) {
    case LimitMeasure::Peak:
        return QStringLiteral("Peak");
    case LimitMeasure::FastMax:
        return QStringLiteral("FastMax");
    case LimitMeasure::Leq:
        break;
    }
    return QStringLiteral("Leq");
}

// Matches after trimming and without regard to case, so " peak " reads as Peak. On no match `m` is
// left as it was, and false makes the caller skip the whole limit.
bool readMeasure(const QString& text, LimitMeasure& m)
{
    const QString t = text.trimmed();
    for (LimitMeasure k : {LimitMeasure::Leq, LimitMeasure::Peak, LimitMeasure::FastMax})
        if (t.compare(measureText(k), Qt::CaseInsensitive) == 0) {
            m = k;
            return true;
        }
    return false;
}

} // namespace

// Any channel other than 1 shows as A. Peak returns early with neither window nor " Block": a Peak
// limit over a 1800 s clock block still reads "LCpeak", while Leq on channel 0 in a 1800 s clock
// block reads "LAeq 30 min Block".
QString RegulationLimit::name() const
{
    const QChar letter = channel == 1 ? QLatin1Char('C') : QLatin1Char('A');
    QString s;
    switch (measure) {
    case LimitMeasure::Leq:
        s = QStringLiteral("L") + letter + QStringLiteral("eq ") + windowText(seconds);
        break;
    case LimitMeasure::Peak:
        return QStringLiteral("L") + letter + QStringLiteral("peak");
    case LimitMeasure::FastMax:
        s = QStringLiteral("L") + letter + QStringLiteral("Fmax ") + windowText(seconds);
        break;
    }
    if (window == LimitWindow::ClockBlock)
        s += QStringLiteral(" Block");
    return s;
}

bool RegulationLimit::valid() const
{
    if (channel != 0 && channel != 1)
        return false;
    if (seconds < 10 || seconds > 3600)
        return false;
    // Blocks must tile the hour so each one starts on the hour or a multiple after it: 900 passes,
    // 700 fails since 3600 % 700 is 100.
    if (window == LimitWindow::ClockBlock && 3600 % seconds != 0)
        return false;
    // A NaN level fails isfinite. This is how readUserPreset's NaN default drops a limit whose
    // "Pegel_" key is missing.
    return std::isfinite(level) && level >= 30.0f && level <= 160.0f;
}

namespace RegulationPresets {

const QList<RegulationPreset>& builtIn()
{
    // Initialised once, on the first call; later calls return the same list.
    static const QList<RegulationPreset> presets = makeBuiltIn();
    return presets;
}

const RegulationPreset& defaultPreset()
{
    return builtIn().front();
}

std::optional<RegulationPreset> builtInByKey(const QString& key)
{
    for (const RegulationPreset& p : builtIn())
        if (p.key == key)
            return p;
    return std::nullopt;
}

QString chosenKey(const TCustomIniFile& ini, const QString& setupSection)
{
    // A value of only whitespace counts as absent and yields the default key.
    const QString k = ini.ReadString(setupSection, QString::fromLatin1(SetupKey), QString()).trimmed();
    return k.isEmpty() ? QString::fromLatin1(DefaultKey) : k;
}

void writeChosenKey(TCustomIniFile& ini, const QString& setupSection, const QString& key)
{
    // The key is not checked here; presetInForce later resolves an unknown key to the default.
    ini.WriteString(setupSection, QString::fromLatin1(SetupKey), key);
}

RegulationPreset readUserPreset(const TCustomIniFile& ini)
{
    const QString sec = QString::fromLatin1(UserSection);
    RegulationPreset p;
    p.key = QString::fromLatin1(UserKey);
    p.name = ini.ReadString(sec, Name, QString()).trimmed();
    if (p.name.isEmpty())
        p.name = QStringLiteral("Eigene Vorgabe");
    p.source = QStringLiteral("Eigene Vorgabe (Einstellungsdatei)");
    const int count = ini.ReadInteger(sec, Anzahl, 0);
    // At most 64 indices are scanned and at most MaxLimits limits kept. Skipped entries take no
    // slot, so Anzahl=10 with two bad entries can still give 8 limits. A count of 0 or below gives
    // none.
    for (int i = 1; i <= count && i <= 64 && p.limits.size() < RegulationPreset::MaxLimits; ++i) {
        const QString n = QString::number(i);
        RegulationLimit l;
        if (!readMeasure(ini.ReadString(sec, QStringLiteral("Groesse_") + n, QString()), l.measure))
            continue;
        // The defaults -1 and 0 both fail valid(), so a missing channel or window key drops the
        // limit.
        l.channel = ini.ReadInteger(sec, QStringLiteral("Kanal_") + n, -1);
        l.seconds = ini.ReadInteger(sec, QStringLiteral("Fenster_") + n, 0);
        // Only exactly 1 means a clock block; any other number is a sliding window.
        l.window = ini.ReadInteger(sec, QStringLiteral("Block_") + n, 0) == 1 ? LimitWindow::ClockBlock
                                                                                : LimitWindow::Sliding;
        l.level = float(ini.ReadFloat(sec, QStringLiteral("Pegel_") + n, std::nan("")));
        if (l.valid())
            p.limits.append(l);
    }
    return p;
}

void writeUserPreset(TCustomIniFile& ini, const RegulationPreset& preset)
{
    const QString sec = QString::fromLatin1(UserSection);
    // Erasing first keeps no numbered entries from an earlier, longer preset beyond the new count.
    ini.EraseSection(sec);
    ini.WriteString(sec, Name, preset.name);
    int i = 0;
    for (const RegulationLimit& l : preset.limits) {
        // `i` counts only limits written, so indices stay contiguous from 1 and Anzahl, written
        // last, matches them.
        if (!l.valid() || i >= RegulationPreset::MaxLimits)
            continue;
        const QString n = QString::number(++i);
        ini.WriteString(sec, QStringLiteral("Groesse_") + n, measureText(l.measure));
        ini.WriteInteger(sec, QStringLiteral("Kanal_") + n, l.channel);
        ini.WriteInteger(sec, QStringLiteral("Fenster_") + n, l.seconds);
        ini.WriteInteger(sec, QStringLiteral("Block_") + n, l.window == LimitWindow::ClockBlock ? 1 : 0);
        ini.WriteFloat(sec, QStringLiteral("Pegel_") + n, l.level);
    }
    ini.WriteInteger(sec, Anzahl, i);
}

RegulationPreset presetInForce(const TCustomIniFile* ini, const QString& setupSection)
{
    if (!ini)
        return defaultPreset();
    const QString key = chosenKey(*ini, setupSection);
    RegulationPreset p;
    if (key == QLatin1String(UserKey))
        p = readUserPreset(*ini);
    else if (std::optional<RegulationPreset> b = builtInByKey(key))
        p = *b;
    else
        p = defaultPreset();
    // Leq limits take "Dosis1" when it is finite and at least 60, otherwise 99: a value of 55
    // gives 99. The Peak limit takes "GrafikPeakRot" only when it is finite with magnitude below
    // 1000. Otherwise that limit is dropped, not kept at 135. FastMax limits pass unchanged.
    if (p.levelsFromSetup) {
        // As the dose reads "Dosis1" (DoseValues::LoadIniValues) and the graph "GrafikPeakRot".
        const double dose = ini->ReadFloat(setupSection, QStringLiteral("Dosis1"), 99.0);
        const double peak = ini->ReadFloat(setupSection, QStringLiteral("GrafikPeakRot"), 135.0);
        QList<RegulationLimit> kept;
        // `l` is a copy, so the shared built-in list is not altered.
        for (RegulationLimit l : p.limits) {
            if (l.measure == LimitMeasure::Leq)
                l.level = std::isfinite(dose) && dose >= 60.0 ? float(dose) : 99.0f;
            else if (l.measure == LimitMeasure::Peak) {
                if (!(std::isfinite(peak) && std::abs(peak) < 1000))
                    continue;
                l.level = float(peak);
            }
            kept.append(l);
        }
        p.limits = kept;
    }
    return p;
}

} // namespace RegulationPresets

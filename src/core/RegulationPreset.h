#pragma once
// Regulation presets: the limits a country's rules put on the level at an event, as a named set. Each
// limit names the quantity (Leq, peak, highest fast level), the channel (0 = A-weighted, 1 = C-weighted),
// the window it is taken over (a sliding window of N seconds, or a clock block of N seconds that starts on
// the hour or a whole multiple of N after it) and the level that must not be passed.
//
// The preset in force belongs to the display setup in force: key "Grenzwertvorgabe" of the setup's section
// ("Einstellung_" + n) names it. An absent key means DIN 15905-5, whose limits take their levels from the
// setup itself ("Dosis1" for the 30-minute rating level, "GrafikPeakRot" for the C peak), exactly as the
// graph and the protocol have always drawn them; nothing is written while the user chooses nothing, so an
// untouched settings file stays byte for byte what it was. The user's own preset lives in section
// "Grenzwertvorgabe_Eigene" (one for the whole settings file, up to MaxLimits limits):
//
//     [Grenzwertvorgabe_Eigene]
//     Name=Open air Musterstadt
//     Anzahl=2
//     Groesse_1=Leq        ; Leq, Peak or FastMax
//     Kanal_1=0            ; 0 = A, 1 = C
//     Fenster_1=900        ; window length in seconds (10 ... 3600)
//     Block_1=0            ; 1: clock block, 0: sliding window
//     Pegel_1=100          ; dB, in the settings' number format
//     ...
//
// A limit that does not read (unknown quantity, window outside 10 ... 3600 s, a clock block that does not
// divide the hour, a level that is not a finite number between 30 and 160 dB) is left out.
//
// Plain values, no state; any thread.

#include <QList>
#include <QString>

#include <optional>

class TCustomIniFile;

enum class LimitMeasure {
    Leq,     // equivalent continuous level over the window
    Peak,    // highest peak level in the window
    FastMax, // highest fast (125 ms) level in the window
};

enum class LimitWindow {
    Sliding,    // the last `seconds` seconds, ending now
    ClockBlock, // the clock block of `seconds` seconds containing now (starts at hh:00 + k * seconds)
};

struct RegulationLimit
{
    LimitMeasure measure = LimitMeasure::Leq;
    int channel = 0; // 0: A-weighted, 1: C-weighted
    LimitWindow window = LimitWindow::Sliding;
    int seconds = 900; // window or block length
    float level = 99.0f;

    // "LAeq 15 min", "LCeq 60 min", "LCpeak", "LAFmax 60 min"; a clock block adds " Block"
    // ("LAeq 30 min Block"). The letters follow the channel.
    QString name() const;
    // Window length in 100 ms slots.
    int windowSlots() const { return seconds * 10; }
    // The limit reads as one the engine can compute (see the header comment).
    bool valid() const;
    bool operator==(const RegulationLimit&) const = default;
};

struct RegulationPreset
{
    static constexpr int MaxLimits = 8;

    QString key;    // stored in the settings: "DIN15905-5", "FR-2017-1244", ..., "Eigene"
    QString name;   // shown: "DIN 15905-5", "Frankreich, Dekret 2017-1244", ...
    QString source; // where the values come from, as the README table gives it
    QList<RegulationLimit> limits;
    // DIN 15905-5 only: the Leq limit's level is the setup's "Dosis1", the peak limit's its "GrafikPeakRot".
    bool levelsFromSetup = false;

    bool operator==(const RegulationPreset&) const = default;
};

namespace RegulationPresets {

inline constexpr const char* DefaultKey = "DIN15905-5";
inline constexpr const char* UserKey = "Eigene";
// Key of the setup section naming the preset; the section of the user's own preset.
inline constexpr const char* SetupKey = "Grenzwertvorgabe";
inline constexpr const char* UserSection = "Grenzwertvorgabe_Eigene";

// The built-in presets, DIN 15905-5 first.
const QList<RegulationPreset>& builtIn();
// DIN 15905-5 with its default levels (99 dB(A), 135 dB(C)).
const RegulationPreset& defaultPreset();
// A built-in preset by key; nullopt for an unknown key and for UserKey.
std::optional<RegulationPreset> builtInByKey(const QString& key);

// The key setup section `setupSection` names; DefaultKey when absent or empty.
QString chosenKey(const TCustomIniFile& ini, const QString& setupSection);
// Writes the key into the setup section (the setups dialog, when the user chooses).
void writeChosenKey(TCustomIniFile& ini, const QString& setupSection, const QString& key);

// The user's own preset from section UserSection (key UserKey, name "Name" or "Eigene Vorgabe"; no
// limits when the section is absent).
RegulationPreset readUserPreset(const TCustomIniFile& ini);
// Replaces section UserSection with `preset` (name and its first MaxLimits valid limits).
void writeUserPreset(TCustomIniFile& ini, const RegulationPreset& preset);

// The preset in force for setup section `setupSection`: the chosen built-in one, or the user's own; an
// unknown key falls back to DIN 15905-5. DIN's levels are taken from the setup ("Dosis1" below 60 dB or
// unreadable counts as 99 dB, as the dose does; "GrafikPeakRot" default 135). Null settings: the default.
RegulationPreset presetInForce(const TCustomIniFile* ini, const QString& setupSection);

} // namespace RegulationPresets

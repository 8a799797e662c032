// The regulation presets: the built-in sets and their values, the preset a setup names (DIN 15905-5 when
// it names none, with the setup's own levels), and the user's preset in the settings file.

#include "core/RegulationPreset.h"

#include "core/StringIniFile.h"
#include "platform/FormatSettings.h"

#include <gtest/gtest.h>

namespace {

using M = LimitMeasure;
using W = LimitWindow;

// Each of the ten built-in presets lists its limits as measure, weighting index, window, window
// length in seconds and level.
TEST(RegulationPresets, BuiltInValues)
{
    struct Expected
    {
        const char* key;
        QList<RegulationLimit> limits;
    };
    const Expected table[] = {
        {"DIN15905-5", {{M::Leq, 0, W::ClockBlock, 1800, 99.0f}, {M::Peak, 1, W::ClockBlock, 1800, 135.0f}}},
        {"FR-2017-1244", {{M::Leq, 0, W::Sliding, 900, 102.0f}, {M::Leq, 1, W::Sliding, 900, 118.0f}}},
        {"FR-2017-1244-enfants", {{M::Leq, 0, W::Sliding, 900, 94.0f}, {M::Leq, 1, W::Sliding, 900, 104.0f}}},
        {"CH-V-NISSG-93", {{M::Leq, 0, W::Sliding, 3600, 93.0f}, {M::FastMax, 0, W::Sliding, 3600, 125.0f}}},
        {"CH-V-NISSG-96", {{M::Leq, 0, W::Sliding, 3600, 96.0f}, {M::FastMax, 0, W::Sliding, 3600, 125.0f}}},
        {"CH-V-NISSG-100", {{M::Leq, 0, W::Sliding, 3600, 100.0f}, {M::FastMax, 0, W::Sliding, 3600, 125.0f}}},
        {"WHO-2022", {{M::Leq, 0, W::Sliding, 900, 100.0f}}},
        {"BE-VL-1", {{M::Leq, 0, W::Sliding, 900, 85.0f}}},
        {"BE-VL-2", {{M::Leq, 0, W::Sliding, 900, 95.0f}}},
        {"BE-VL-3", {{M::Leq, 0, W::Sliding, 3600, 100.0f}}},
    };
    // The count check makes any added or removed built-in fail here.
    ASSERT_EQ(RegulationPresets::builtIn().size(), int(std::size(table)));
    for (const Expected& e : table) {
        SCOPED_TRACE(e.key);
        // Lookup is by key; an unknown key gives an empty optional.
        const std::optional<RegulationPreset> p = RegulationPresets::builtInByKey(QString::fromLatin1(e.key));
        ASSERT_TRUE(p.has_value());
        EXPECT_EQ(p->limits, e.limits);
        EXPECT_FALSE(p->name.isEmpty());
        EXPECT_FALSE(p->source.isEmpty());
        // Every built-in limit must pass its own validity check.
        for (const RegulationLimit& l : p->limits)
            EXPECT_TRUE(l.valid());
    }
    EXPECT_EQ(RegulationPresets::defaultPreset().key, QStringLiteral("DIN15905-5"));
    // Eigene is the user's preset, not a built-in.
    EXPECT_FALSE(RegulationPresets::builtInByKey(QStringLiteral("Eigene")).has_value());
    EXPECT_FALSE(RegulationPresets::builtInByKey(QStringLiteral("XX")).has_value());
}

TEST(RegulationPresets, LimitNames)
{
    struct Case
    {
        RegulationLimit limit;
        const char* name;
    };
    // In the names, index 0 reads as A and index 1 as C. Windows read in whole minutes or else in
    // seconds, ClockBlock adds Block, and a peak limit shows no window.
    const Case cases[] = {
        {{M::Leq, 0, W::Sliding, 900, 102.0f}, "LAeq 15 min"},
        {{M::Leq, 1, W::Sliding, 3600, 118.0f}, "LCeq 60 min"},
        {{M::Leq, 0, W::ClockBlock, 1800, 99.0f}, "LAeq 30 min Block"},
        {{M::Leq, 0, W::Sliding, 45, 99.0f}, "LAeq 45 s"},
        {{M::Peak, 1, W::ClockBlock, 1800, 135.0f}, "LCpeak"},
        {{M::FastMax, 0, W::Sliding, 3600, 125.0f}, "LAFmax 60 min"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.limit.name(), QString::fromLatin1(c.name));
}

TEST(RegulationPresets, WithoutAChoiceDinWithTheSetupsOwnLevelsAndNothingWritten)
{
    TStringIniFile ini;
    // The setup's section names no preset, so DIN15905-5 applies with this setup's own levels.
    const QString sec = QStringLiteral("Einstellung_2");
    // Dosis1 replaces DIN's Leq level of 99, and GrafikPeakRot replaces its peak level of 135.
    ini.WriteString(sec, QStringLiteral("Dosis1"), QStringLiteral("97"));
    ini.WriteString(sec, QStringLiteral("GrafikPeakRot"), QStringLiteral("130"));
    // A snapshot of the whole file shows that working out the preset writes nothing.
    const QString before = ini.GetAsString();
    const RegulationPreset p = RegulationPresets::presetInForce(&ini, sec);
    EXPECT_EQ(p.key, QStringLiteral("DIN15905-5"));
    ASSERT_EQ(p.limits.size(), 2);
    EXPECT_EQ(p.limits[0].level, 97.0f);
    EXPECT_EQ(p.limits[1].level, 130.0f);
    EXPECT_EQ(ini.GetAsString(), before);

    // As the dose reads it: below 60 dB or unreadable, 99 dB.
    ini.WriteString(sec, QStringLiteral("Dosis1"), QStringLiteral("40"));
    // A value of 40 is below 60 dB, so the Leq level falls back to 99.
    EXPECT_EQ(RegulationPresets::presetInForce(&ini, sec).limits[0].level, 99.0f);
    ini.WriteString(sec, QStringLiteral("Dosis1"), QStringLiteral("laut"));
    EXPECT_EQ(RegulationPresets::presetInForce(&ini, sec).limits[0].level, 99.0f);
    // No settings at all: the defaults.
    EXPECT_EQ(RegulationPresets::presetInForce(nullptr, sec), RegulationPresets::defaultPreset());
}

TEST(RegulationPresets, TheChosenPresetOfASetup)
{
    TStringIniFile ini;
    const QString sec = QStringLiteral("Einstellung_1");
    // The choice is stored in the setup's own section under Grenzwertvorgabe.
    RegulationPresets::writeChosenKey(ini, sec, QStringLiteral("WHO-2022"));
    EXPECT_EQ(ini.ReadString(sec, QStringLiteral("Grenzwertvorgabe"), QString()), QStringLiteral("WHO-2022"));
    // A chosen built-in comes back equal to the table's preset.
    EXPECT_EQ(RegulationPresets::presetInForce(&ini, sec), *RegulationPresets::builtInByKey("WHO-2022"));
    // Another setup keeps its own choice (none: DIN).
    EXPECT_EQ(RegulationPresets::presetInForce(&ini, QStringLiteral("Einstellung_2")).key,
              QStringLiteral("DIN15905-5"));
    // An unknown key falls back to DIN.
    RegulationPresets::writeChosenKey(ini, sec, QStringLiteral("Mars"));
    EXPECT_EQ(RegulationPresets::presetInForce(&ini, sec).key, QStringLiteral("DIN15905-5"));
}

TEST(RegulationPresets, UserPresetRoundTripsAndInvalidLimitsAreLeftOut)
{
    // The German format writes 97.5 as 97,5, which is checked below.
    ScopedFormatSettings format{RegionalFormat::german()};
    TStringIniFile ini;
    RegulationPreset own;
    own.key = QStringLiteral("Eigene");
    own.name = QStringLiteral("Open air Musterstadt");
    // The first three limits are valid and the fourth is refused.
    own.limits = {{M::Leq, 0, W::Sliding, 600, 97.5f},
                  {M::Leq, 1, W::ClockBlock, 900, 112.0f},
                  {M::Peak, 1, W::Sliding, 60, 133.0f},
                  {M::Leq, 0, W::ClockBlock, 700, 99.0f}}; // 700 s does not divide the hour: left out
    // The preset is written to the section Grenzwertvorgabe_Eigene, with its limits numbered from
    // 1 and counted in Anzahl.
    RegulationPresets::writeUserPreset(ini, own);
    EXPECT_EQ(ini.ReadString("Grenzwertvorgabe_Eigene", "Pegel_1", ""), QStringLiteral("97,5"));
    // Only the three valid limits are written and counted.
    EXPECT_EQ(ini.ReadInteger("Grenzwertvorgabe_Eigene", "Anzahl", 0), 3);
    const RegulationPreset back = RegulationPresets::readUserPreset(ini);
    EXPECT_EQ(back.name, own.name);
    EXPECT_EQ(back.limits, own.limits.mid(0, 3));

    const QString sec = QStringLiteral("Einstellung_1");
    RegulationPresets::writeChosenKey(ini, sec, QStringLiteral("Eigene"));
    // Choosing Eigene in a setup makes the user's preset the one in force.
    EXPECT_EQ(RegulationPresets::presetInForce(&ini, sec).limits, own.limits.mid(0, 3));

    struct Bad
    {
        const char* key;
        const char* value;
    };
    // Each entry spoils one field of the first limit: an unknown measure, channel 2, windows of 5
    // s and 7200 s, an unreadable level and a level of 20.
    const Bad bad[] = {{"Groesse_1", "Lautheit"}, {"Kanal_1", "2"},  {"Fenster_1", "5"},
                       {"Fenster_1", "7200"},     {"Pegel_1", "x"},  {"Pegel_1", "20"}};
    for (const Bad& b : bad) {
        SCOPED_TRACE(std::string(b.key) + "=" + b.value);
        TStringIniFile copy;
        // Each case starts from a fresh copy of the good file, so only one field is spoiled at a
        // time.
        copy.SetAsString(ini.GetAsString());
        copy.WriteString("Grenzwertvorgabe_Eigene", b.key, b.value);
        const RegulationPreset p = RegulationPresets::readUserPreset(copy);
        // The spoiled limit is dropped and the other two move up, so the first one read is the
        // second one written.
        ASSERT_EQ(p.limits.size(), 2);
        EXPECT_EQ(p.limits[0], own.limits[1]);
    }
    // No section: a preset without limits, still named.
    TStringIniFile empty;
    // Without a Grenzwertvorgabe_Eigene section, the preset has no limits but still has a name.
    EXPECT_TRUE(RegulationPresets::readUserPreset(empty).limits.isEmpty());
    EXPECT_FALSE(RegulationPresets::readUserPreset(empty).name.isEmpty());
}

} // namespace

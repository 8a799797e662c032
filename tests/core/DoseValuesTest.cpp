// The dose of both channels against the display setup's 100 % levels: what the engine rescales with and
// what relays, e-mail alarm and DMX read.

#include "core/DoseValues.h"
#include "core/StringIniFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>

namespace {

// Section of the settings document that holds both 100 % levels; every case writes them there and
// loads them back from it.
const QString kSec = QStringLiteral("Einstellung_1");

class Dose : public ::testing::Test
{
protected:
    // Stores both 100 % levels as floats and loads them under the prefix "Dosis", so "Dosis1" and
    // "Dosis2" are read; the default 99 leaves channel 1 at its engine dose.
    void setup(double dose1, double dose2 = 99)
    {
        ini.WriteFloat(kSec, "Dosis1", dose1);
        ini.WriteFloat(kSec, "Dosis2", dose2);
        valueSet.LoadIniValues(ini, kSec, "Dosis");
    }

    // The dose document that Calc reads: each channel's "Dosis30Block99" under "Kanal 0" or "Kanal
    // 1", and the block time under "Allgemein".
    TStringIniFile dos;
    TStringIniFile ini; // stands in for the settings file
    DoseValues valueSet;
};

TEST_F(Dose, ReferenceBelow99ScalesTheEngineDoseUp)
{
    setup(95);
    dos.WriteFloat("Kanal 0", "Dosis30Block99", 40);
    valueSet.Calc(dos);
    // A 100 % level of 95 dB scales by 10^(4/10) ≈ 2.512, so 40 % becomes about 100.5 %.
    EXPECT_NEAR(valueSet.GetDosisValue(0), 100.5, 0.05);
    EXPECT_FLOAT_EQ(valueSet.GetDosis100(0), 95.0f);
}

// Channel C (1) is computed like A (0), each from its own 100 % level: "Dosis1" for A, "Dosis2" for C.
struct ChannelCase
{
    const char* name;
    int channelIndex;
    double dose1, dose2; // setup, dB
    double engine;         // "Dosis30Block99" of the channel, %
    double expected;       // %
};
std::ostream& operator<<(std::ostream& os, const ChannelCase& c)
{
    return os << c.name;
}
class DoseChannel : public Dose, public ::testing::WithParamInterface<ChannelCase>
{
};
TEST_P(DoseChannel, EachChannelAgainstItsOwnHundredPercentLevel)
{
    const ChannelCase& c = GetParam();
    setup(c.dose1, c.dose2);
    // The other channel carries a different dose, so a mix-up of sections shows.
    dos.WriteFloat(c.channelIndex == 0 ? "Kanal 0" : "Kanal 1", "Dosis30Block99", c.engine);
    dos.WriteFloat(c.channelIndex == 0 ? "Kanal 1" : "Kanal 0", "Dosis30Block99", 7 * c.engine + 1);
    valueSet.Calc(dos);
    const IDoseValues& alsAusgang = valueSet;
    // Read through the IDoseValues interface, so the overriding implementation is what gets
    // checked; the tolerance is relative to the expected value.
    EXPECT_NEAR(alsAusgang.GetDosisValue(c.channelIndex), c.expected, 1e-4 * c.expected);
    EXPECT_FLOAT_EQ(valueSet.GetDosis100(c.channelIndex), float(c.channelIndex == 0 ? c.dose1 : c.dose2));
}
// 1.99526… is 10^0.3: a 100 % level 3 dB below 99 doubles the engine dose (96 gives ×2) and one 3
// dB above halves it (102 gives ÷2).
INSTANTIATE_TEST_SUITE_P(Dose, DoseChannel,
                         ::testing::Values(ChannelCase{"A_At99", 0, 99, 90, 50, 50},
                                           ChannelCase{"A_At96", 0, 96, 99, 10, 10 * 1.9952623149688795},
                                           ChannelCase{"C_At99", 1, 90, 99, 50, 50},
                                           ChannelCase{"C_At96", 1, 99, 96, 10, 10 * 1.9952623149688795},
                                           ChannelCase{"C_At102", 1, 99, 102, 80, 80 / 1.9952623149688795}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Dose, OnlyChannelsZeroAndOneHaveADose)
{
    setup(99);
    dos.WriteFloat("Kanal 0", "Dosis30Block99", 10);
    dos.WriteFloat("Kanal 1", "Dosis30Block99", 20);
    valueSet.Calc(dos);
    // Indices 2 and -1 yield 0 even though both channels hold a dose.
    EXPECT_EQ(valueSet.GetDosisValue(2), 0.0f);
    EXPECT_EQ(valueSet.GetDosisValue(-1), 0.0f);
}

TEST_F(Dose, BlockTimeFromTheDoseDocument)
{
    // The block time comes straight from "Allgemein"/"Zeitdosis", with no setup loaded first.
    dos.WriteFloat("Allgemein", "Zeitdosis", 41.5);
    valueSet.Calc(dos);
    EXPECT_FLOAT_EQ(valueSet.Zeitdosis(), 41.5f);
}

struct ReferenceCase
{
    const char* name;
    const char* stored;
    float used;
};
std::ostream& operator<<(std::ostream& os, const ReferenceCase& c)
{
    return os << c.name;
}
class DoseReference : public Dose, public ::testing::WithParamInterface<ReferenceCase>
{
};
TEST_P(DoseReference, BelowSixtyOrUnreadableCountsAs99)
{
    // Written as strings, so that unparseable text and an empty value reach LoadIniValues exactly
    // as stored.
    ini.WriteString(kSec, "Dosis1", GetParam().stored);
    ini.WriteString(kSec, "Dosis2", GetParam().stored);
    valueSet.LoadIniValues(ini, kSec, "Dosis");
    EXPECT_FLOAT_EQ(valueSet.GetDosis100(0), GetParam().used);
    EXPECT_FLOAT_EQ(valueSet.GetDosis100(1), GetParam().used);
}
// Levels below 60 dB, "NAN" and an empty value fall back to 99; 60 itself and 100 are kept, so no
// upper bound applies in these cases.
INSTANTIATE_TEST_SUITE_P(Dose, DoseReference,
                         ::testing::Values(ReferenceCase{"FiftyFive", "55", 99},
                                           ReferenceCase{"Sixty", "60", 60}, ReferenceCase{"NaN", "NAN", 99},
                                           ReferenceCase{"Missing", "", 99},
                                           ReferenceCase{"Hundred", "100", 100}),
                         [](const auto& info) { return std::string(info.param.name); });

// Before any setup the engine rescales against 99 dB, not 0 dB.
TEST_F(Dose, Reference99BeforeTheFirstSetup)
{
    EXPECT_FLOAT_EQ(valueSet.GetDosis100(0), 99.0f);
    EXPECT_FLOAT_EQ(valueSet.GetDosis100(1), 99.0f);
    // The same level read through IDosis100, the interface the engine is handed.
    const IDosis100& alsMotor = valueSet;
    EXPECT_FLOAT_EQ(alsMotor.GetDosis100(1), 99.0f);
}

} // namespace

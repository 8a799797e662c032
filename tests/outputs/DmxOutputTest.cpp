#include "NetTestSupport.h"

#include "core/StringIniFile.h"
#include "core/DoseValues.h"
#include "core/EngineInterfaces.h"
#include "outputs/DmxOutput.h"
#include "platform/FormatSettings.h"
#include "platform/Formatting.h"
#include "platform/SettingsFile.h"

#include <QElapsedTimer>
#include <QNetworkDatagram>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QUdpSocket>
#include <gtest/gtest.h>

using nettest::runLoop;
using nettest::warte;

namespace {

const QByteArray kArtNetHeader = QByteArray::fromHex("4172742D4E6574000050000E000100000200");

class FixedDose : public IDoseValues
{
public:
    float GetDosisValue(int aKanal) const override { return aKanal == 1 ? doseC : doseA; }
    float doseA = 0.0f;
    float doseC = 0.0f;
};

// An Art-Net node on 127.0.0.1 with a port of its own: the output's port is redirected to it.
class DmxOutputTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(nodeSocket.bind(QHostAddress::LocalHost, 0));
        dmx.setPort(nodeSocket.localPort());
        dmx.setDoseValues(&doseData);
        // Green 10+n, yellow 100+n, red 200+n on channel n.
        for (int columnIndex = 1; columnIndex <= 12; ++columnIndex) {
            dmx.setGridCell(columnIndex, 2, QString::number(10 + columnIndex));
            dmx.setGridCell(columnIndex, 3, QString::number(100 + columnIndex));
            dmx.setGridCell(columnIndex, 4, QString::number(200 + columnIndex));
        }
    }

    // Every datagram that arrived within `ms`, or until `n` are there.
    QList<QByteArray> incoming(int n = 1, int ms = 2000)
    {
        warte(
            [&] {
                while (nodeSocket.hasPendingDatagrams())
                    pakete << nodeSocket.receiveDatagram().data();
                return pakete.size() >= n;
            },
            ms);
        return pakete;
    }

    // The row (2 green, 3 yellow, 4 red) a packet carries, -1 for none.
    static int reihe(const QByteArray& p)
    {
        for (int r = 2; r <= 4; ++r) {
            bool alle = true;
            for (int k = 1; k <= 12; ++k)
                alle = alle && uint8_t(p[17 + k]) == (r == 2 ? 10 : r == 3 ? 100 : 200) + k;
            if (alle)
                return r;
        }
        return -1;
    }

    ScopedFormatSettings scoped{RegionalFormat::english()};
    TStringIniFile dos;
    FixedDose doseData;
    QUdpSocket nodeSocket;
    DmxOutput dmx{dos};
    QList<QByteArray> pakete;
};

TEST_F(DmxOutputTest, PacketIsArtDmxOf530BytesWithTwelveChannels)
{
    dmx.setIp(QStringLiteral("127.0.0.1"));
    dmx.setFarbe(DmxOutput::Gelb);
    dmx.SendeDmx();
    const auto got = incoming();
    ASSERT_EQ(got.size(), 1);
    const QByteArray& p = got[0];
    ASSERT_EQ(p.size(), 530);
    EXPECT_EQ(p.left(18).toHex(' '), kArtNetHeader.toHex(' '));
    for (int k = 1; k <= 12; ++k)
        EXPECT_EQ(uint8_t(p[17 + k]), 100 + k) << "channel " << k;
    EXPECT_EQ(p.mid(30), QByteArray(500, '\0'));
    EXPECT_EQ(dmx.rowZero(0), "gelb");
    EXPECT_EQ(dmx.rowZero(12), "112");
    EXPECT_EQ(dmx.sentCount(), 1u);
    // Sub-net and universe, each modulo 16.
    EXPECT_EQ(uint8_t(DmxOutput::BaueArtNetKopf(1, 2)[14]), 0x12);
    EXPECT_EQ(uint8_t(DmxOutput::BaueArtNetKopf(17, 31)[14]), 0x1F);
}

// Thresholds "gelb" 85, "rot" 95, the value from the chosen channel's "Leq 5min" of the dose document.
struct ColourCase
{
    const char* name;
    int gelb;
    int rot;
    double currentValue;
    int reihe;
    const char* currentState;
};

class DmxColours : public DmxOutputTest, public ::testing::WithParamInterface<ColourCase>
{
};

TEST_P(DmxColours, ValueChoosesTheRow)
{
    const ColourCase f = GetParam();
    dmx.setIp(QStringLiteral("127.0.0.1"));
    dmx.setQuelle(1);
    dmx.setKanal(1);
    dmx.setGelb(f.gelb);
    dmx.setRot(f.rot);
    dos.WriteFloat("Kanal 0", "Leq5Min", 50.0);
    dos.WriteFloat("Kanal 1", "Leq5Min", f.currentValue);
    dmx.SendeDmx();
    const auto got = incoming();
    ASSERT_EQ(got.size(), 1);
    EXPECT_EQ(reihe(got[0]), f.reihe);
    EXPECT_EQ(dmx.rowZero(0), QString::fromUtf8(f.currentState));
    EXPECT_EQ(dmx.levelText(), FormatFloat("0.0 dB", f.currentValue));
}

INSTANTIATE_TEST_SUITE_P(ThresholdCases, DmxColours,
                         ::testing::Values(ColourCase{"90", 85, 95, 90.0, 3, "gelb"},
                                           ColourCase{"96", 85, 95, 96.0, 4, "rot"},
                                           ColourCase{"85", 85, 95, 85.0, 2, "grün"},
                                           ColourCase{"swapped90", 95, 85, 90.0, 4, "rot"},
                                           ColourCase{"swapped96", 95, 85, 96.0, 4, "rot"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DmxOutputTest, DoseOfTheChosenChannelComesFromTheDoseDisplay)
{
    dmx.setIp(QStringLiteral("127.0.0.1"));
    dmx.setGelb(80);
    dmx.setRot(100);
    doseData.doseA = 20.0f;
    doseData.doseC = 120.5f;
    dmx.setKanal(1);
    dmx.SendeDmx();
    EXPECT_EQ(dmx.levelText(), "120.5 %");
    EXPECT_EQ(dmx.rowZero(0), "rot");
    dmx.setKanal(0);
    dmx.SendeDmx();
    EXPECT_EQ(dmx.levelText(), "20.0 %");
    EXPECT_EQ(dmx.rowZero(0), "grün");
    const auto got = incoming(2);
    ASSERT_EQ(got.size(), 2);
    EXPECT_EQ(reihe(got[0]), 4);
    EXPECT_EQ(reihe(got[1]), 2);
    // Without the main window's figures the dose is 0, never garbage.
    dmx.setDoseValues(nullptr);
    dmx.SendeDmx();
    EXPECT_EQ(dmx.levelText(), "0.0 %");
}

// The program's own dose figures: channel C is reckoned against its own 100 % level ("Dosis2"), so the
// lamps react to C's dose as they do to A's.
TEST_F(DmxOutputTest, DoseOfChannelCAgainstItsOwn100PercentLevel)
{
    QTemporaryDir dir;
    SettingsFile setup(dir.filePath("setup.ini"));
    setup.WriteInteger("Einstellung_1", "Dosis1", 99);
    setup.WriteInteger("Einstellung_1", "Dosis2", 96);
    DoseValues valueSet;
    valueSet.LoadIniValues(setup, "Einstellung_1", "Dosis");
    dos.WriteFloat("Kanal 0", "Dosis30Block99", 40.0);
    dos.WriteFloat("Kanal 1", "Dosis30Block99", 50.0);
    valueSet.Calc(dos);
    dmx.setDoseValues(&valueSet);
    dmx.setIp(QStringLiteral("127.0.0.1"));
    dmx.setGelb(60);
    dmx.setRot(90);
    dmx.setKanal(1);
    dmx.SendeDmx();
    // 50 % at 99 dB is 50 * 10^0.3 = 99.8 % at 96 dB.
    EXPECT_EQ(dmx.levelText(), "99.8 %");
    EXPECT_EQ(dmx.rowZero(0), "rot");
    dmx.setKanal(0);
    dmx.SendeDmx();
    EXPECT_EQ(dmx.levelText(), "40.0 %");
    EXPECT_EQ(dmx.rowZero(0), "grün");
    const auto got = incoming(2);
    ASSERT_EQ(got.size(), 2);
    EXPECT_EQ(reihe(got[0]), 4);
    EXPECT_EQ(reihe(got[1]), 2);
}

TEST_F(DmxOutputTest, CellsAreLimitedTo0To255AndUnreadableIs0)
{
    dmx.setIp(QStringLiteral("127.0.0.1"));
    dmx.setFarbe(DmxOutput::Rot);
    const QStringList texte{"300", "-5", "x",   "",    " 17 ",        "255",
                            "256", "0",  "1.5", "$10", "99999999999", "7"};
    const QList<int> erwartet{255, 0, 0, 0, 17, 255, 255, 0, 0, 16, 0, 7};
    for (int k = 1; k <= 12; ++k)
        dmx.setGridCell(k, 4, texte[k - 1]);
    dmx.SendeDmx();
    const auto got = incoming();
    ASSERT_EQ(got.size(), 1);
    for (int k = 1; k <= 12; ++k) {
        EXPECT_EQ(uint8_t(got[0][17 + k]), erwartet[k - 1]) << texte[k - 1].toStdString();
        EXPECT_EQ(dmx.rowZero(k), QString::number(erwartet[k - 1])) << texte[k - 1].toStdString();
    }
}

// No address: nothing is sent, row 0 and the value label stay as they were; a fixed colour leaves the
// label alone too.
TEST_F(DmxOutputTest, EmptyAddressSendsNothingAndFixedColourLeavesTheLabel)
{
    dmx.setQuelle(1);
    dos.WriteFloat("Kanal 0", "Leq5Min", 70.0);
    dmx.SendeDmx();
    EXPECT_TRUE(dmx.levelText().isEmpty());
    EXPECT_TRUE(dmx.rowZero(0).isEmpty());

    dmx.setIp(QStringLiteral("127.0.0.1"));
    dmx.SendeDmx();
    EXPECT_EQ(dmx.levelText(), "70.0 dB");
    dmx.setIp(QStringLiteral("  "));
    dos.WriteFloat("Kanal 0", "Leq5Min", 99.0);
    dmx.SendeDmx();
    EXPECT_EQ(dmx.levelText(), "70.0 dB");

    dmx.setIp(QStringLiteral("127.0.0.1"));
    dmx.setFarbe(DmxOutput::Gruen);
    dmx.SendeDmx();
    EXPECT_EQ(dmx.levelText(), "70.0 dB");
    EXPECT_EQ(dmx.rowZero(0), "grün");
    runLoop(100);
    const auto got = incoming(2);
    EXPECT_EQ(got.size(), 2);
    EXPECT_EQ(dmx.sentCount(), 2u);
}

// One packet per cycle, and the cycle runs every 100 ms: ten a second.
TEST_F(DmxOutputTest, TenPacketsASecond)
{
    dmx.setIp(QStringLiteral("127.0.0.1"));
    for (int i = 0; i < 7; ++i)
        dmx.SendeDmx();
    EXPECT_EQ(incoming(7).size(), 7);
    EXPECT_EQ(dmx.sentCount(), 7u);
    pakete.clear();

    QTimer takt;
    takt.setInterval(100);
    QElapsedTimer manualClock;
    QList<qint64> ankunft;
    QObject::connect(&takt, &QTimer::timeout, [&] { dmx.SendeDmx(); });
    QObject::connect(&nodeSocket, &QUdpSocket::readyRead, [&] {
        while (nodeSocket.hasPendingDatagrams()) {
            nodeSocket.receiveDatagram();
            ankunft << manualClock.elapsed();
        }
    });
    manualClock.start();
    takt.start();
    ASSERT_TRUE(warte([&] { return ankunft.size() >= 11; }, 10000));
    takt.stop();
    // Ten intervals after the first packet: about a second, never faster than the cycle.
    EXPECT_GE(ankunft[10] - ankunft[0], 900);
}

// A name that does not resolve: nothing can go, and the colour cell says so.
TEST_F(DmxOutputTest, UnresolvableNameShowsFehler)
{
    QSignalSpy spy(&dmx, &DmxOutput::addressResolved);
    dmx.setIp(QStringLiteral("kein-dmx-knoten.invalid"));
    dmx.setFarbe(DmxOutput::Gruen);
    dmx.SendeDmx(); // while the name is looked up
    EXPECT_EQ(dmx.rowZero(0), "Fehler");
    ASSERT_TRUE(warte([&] { return spy.count() == 1; }, 20000));
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < 10; ++i)
        dmx.SendeDmx();
    EXPECT_LT(t.elapsed(), 50); // the cycle never looks the name up itself
    EXPECT_EQ(dmx.rowZero(0), "Fehler");
    EXPECT_EQ(dmx.rowZero(1), "11"); // the values still show what would go
    EXPECT_TRUE(dmx.errorMessage());
    EXPECT_EQ(dmx.sentCount(), 0u);
    EXPECT_TRUE(incoming(1, 200).isEmpty());

    // A name that resolves: packets go from its answer on.
    dmx.setIp(QStringLiteral("localhost"));
    ASSERT_TRUE(warte([&] { return spy.count() == 2; }, 20000));
    dmx.SendeDmx();
    EXPECT_EQ(dmx.rowZero(0), "grün");
    EXPECT_EQ(incoming(1).size(), 1);
}

TEST_F(DmxOutputTest, ANameThatDoesNotResolveIsLookedUpAgainUntilTheTextChanges)
{
    QSignalSpy spy(&dmx, &DmxOutput::addressResolved);
    dmx.setLookupRetryMs(20);
    dmx.setIp(QStringLiteral("kein-dmx-knoten.invalid"));
    // Each answer without an address is followed by another lookup, with no window in between.
    ASSERT_TRUE(warte([&] { return spy.count() >= 3; }, 30000));
    EXPECT_GE(dmx.lookupCount(), 3);
    EXPECT_TRUE(dmx.hostAddress().isNull());

    // A literal address ends the retries: no lookup follows.
    dmx.setIp(QStringLiteral("127.0.0.1"));
    const int lookups = dmx.lookupCount();
    runLoop(200);
    EXPECT_EQ(dmx.lookupCount(), lookups);
    EXPECT_EQ(dmx.hostAddress(), QHostAddress(QHostAddress::LocalHost));

    // A name that resolves is looked up once.
    dmx.setIp(QStringLiteral("localhost"));
    ASSERT_TRUE(warte([&] { return !dmx.hostAddress().isNull(); }, 20000));
    const int afterResolve = dmx.lookupCount();
    runLoop(200);
    EXPECT_EQ(dmx.lookupCount(), afterResolve);
}

TEST(DmxSettingsTest, SectionRoundTripWithCellKeys)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString pfad = dir.filePath("Pegrix 2023.ini");
    {
        SettingsFile ini(pfad);
        DmxSettings s;
        s.IP = "10.0.0.7";
        s.Quelle = 3;
        s.Kanal = 1;
        s.Gelb = 85;
        s.Rot = 95;
        s.Zellen[3][11] = "255";
        s.Zellen[0][0] = "Rot";
        s.save(ini);
        ASSERT_TRUE(ini.UpdateFile());
    }
    SettingsFile ini(pfad);
    EXPECT_EQ(ini.ReadString("DMX", "Cell_12_4", ""), "255");
    EXPECT_EQ(ini.ReadString("DMX", "Cell_1_1", ""), "Rot");
    EXPECT_EQ(ini.ReadInteger("DMX", "gelb", 0), 85);
    const DmxSettings s = DmxSettings::load(ini);
    EXPECT_EQ(s.IP, "10.0.0.7");
    EXPECT_EQ(s.Quelle, 3);
    EXPECT_EQ(s.Kanal, 1);
    EXPECT_EQ(s.Rot, 95);
    EXPECT_EQ(s.Zellen[3][11], "255");
    EXPECT_TRUE(s.Zellen[2][5].isEmpty());
    // Defaults: no address, zeros, empty cells.
    QTemporaryDir leer;
    SettingsFile neu(leer.filePath("x.ini"));
    const DmxSettings d = DmxSettings::load(neu);
    EXPECT_TRUE(d.IP.isEmpty());
    EXPECT_EQ(d.Gelb, 0);
    EXPECT_TRUE(d.Zellen[0][0].isEmpty());
}

} // namespace

namespace {

struct AddressCase
{
    const char* name;
    const char* text;
    bool works;
};

class DmxAddressInput : public ::testing::TestWithParam<AddressCase>
{
};

// What can never reach a receiver is named where it is typed; names are left to the lookup.
TEST_P(DmxAddressInput, AddressesThatCannotWorkAreNamed)
{
    const AddressCase& f = GetParam();
    const QString error = DmxOutput::addressInputError(QString::fromLatin1(f.text));
    EXPECT_EQ(error.isEmpty(), f.works) << error.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, DmxAddressInput,
    ::testing::Values(AddressCase{"Empty", "", true}, AddressCase{"Loopback", "127.0.0.1", true},
                      AddressCase{"Broadcast", "2.255.255.255", true}, AddressCase{"HostName", "dmx-node", true},
                      AddressCase{"IPv6", "::1", true}, AddressCase{"OctetTooLarge", "999.1.1.1", false},
                      AddressCase{"ThreeOctets", "10.0.1", false}, AddressCase{"FiveOctets", "1.2.3.4.5", false},
                      AddressCase{"BadIPv6", "fe80:::1:", false}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace

/*
 * Tests the RDNet and DMX tabs of the interfaces window against an InterfacesCycle and
 * ValueDocuments owned by the fixture. Each test builds the window through create(), changes its
 * controls, and then checks three places: the controls, the cycle's state, and the settings file
 * written on close. Network tests talk to local peers: a TCP receiver standing in for the RDNet
 * gateway, and a UDP socket standing in for the DMX node. The tests wait for replies by running
 * the event loop.
 */
#include "NetTestSupport.h"

#include "core/StringIniFile.h"
#include "core/ValueDocuments.h"
#include "displays/DosisHelper.h"
#include "outputs/InterfacesCycle.h"
#include "interfaces/frmInterfaces.h"
#include "platform/FormatSettings.h"
#include "platform/SettingsFile.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkDatagram>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <gtest/gtest.h>

#include <memory>

using nettest::runLoop;
using nettest::TcpReceiver;
using nettest::warte;

namespace {

// Returns 130 for channel 1 and 10 for every other channel. With yellow at 85 and red at 120,
// channel 1 therefore reads red and channel 0 reads green.
class FixedDose : public IDoseValues
{
public:
    float GetDosisValue(int aKanal) const override { return aKanal == 1 ? 130.0f : 10.0f; }
};

class InterfacesRdnetDmx : public ::testing::Test
{
protected:
    // Writes filter names for channels 0 and 1 before any window exists, because the DMX channel
    // combo is filled from these keys.
    void SetUp() override
    {
        // The settings file lives in this directory, so the test stops here if it could not be
        // created.
        ASSERT_TRUE(dir.isValid());
        docs.FIniInfo.WriteString("Kanal 0", "Filter", "A");
        docs.FIniInfo.WriteString("Kanal 1", "Filter", "C");
    }

    // The window gets the cycle's limiter and both ini documents, is bound to the cycle, and is
    // then given the settings file and dose source. The tests read the cycle's state right after
    // this returns.
    std::unique_ptr<TfrmInterfaces> create()
    {
        auto w = std::make_unique<TfrmInterfaces>(cycle.limiter(), docs.FIniDosis, docs.FIniInfo);
        w->BindCycle(cycle);
        w->Init(*ini, &doseData);
        w->FormShow();
        return w;
    }

    // The log's lines, each of which must begin with the time.
    static QStringList logLines(const TfrmInterfaces& w)
    {
        // Skipping empty parts keeps a trailing newline from counting as a log entry. Each line
        // must be hh:mm:ss, two spaces, then text.
        QStringList textLines = w.memRdnetFehler->toPlainText().split('\n', Qt::SkipEmptyParts);
        for (const QString& z : textLines)
            EXPECT_TRUE(QRegularExpression("^\\d\\d:\\d\\d:\\d\\d  \\S").match(z).hasMatch())
                << z.toStdString();
        return textLines;
    }

    // Holds the English regional format for each test, which matches dot-decimal expectations such
    // as "-0.33 dB" and "130.0 %".
    ScopedFormatSettings scoped{RegionalFormat::english()};
    QTemporaryDir dir;
    // Declared after dir, so the directory exists when this path is built.
    std::unique_ptr<SettingsFile> ini = std::make_unique<SettingsFile>(dir.filePath("Pegrix 2023.ini"));
    ValueDocuments docs;
    // Declared after docs, which the cycle is built from.
    InterfacesCycle cycle{docs};
    FixedDose doseData;
};

TEST_F(InterfacesRdnetDmx, TabsCarryTheirControls)
{
    // Built without BindCycle or Init, so the checks see only what the constructor sets up.
    auto w = std::make_unique<TfrmInterfaces>(cycle.limiter(), docs.FIniDosis, docs.FIniInfo);
    // The grid as created, before any settings.
    ASSERT_EQ(w->sgDmx->rowCount(), 5);
    // One label column plus twelve channel columns headed A to L. Row 0 shows the current colour,
    // row 1 the channel numbers, and rows 2 to 4 the green, yellow and red values.
    ASSERT_EQ(w->sgDmx->columnCount(), 13);
    EXPECT_EQ(w->sgDmx->columnWidth(0), 80);
    EXPECT_EQ(w->sgDmx->horizontalHeaderItem(1)->text(), "A");
    EXPECT_EQ(w->sgDmx->horizontalHeaderItem(12)->text(), "L");
    const QStringList textLines{"", "Kanal", "grün", "gelb", "rot"};
    for (int r = 0; r < 5; ++r)
        EXPECT_EQ(w->sgDmx->item(r, 0)->text(), textLines[r]);
    for (int k = 1; k <= 12; ++k)
        EXPECT_EQ(w->sgDmx->item(1, k)->text(), QString::number(k));

    EXPECT_EQ(w->edtRdnetIp->text(), "127.0.0.1");
    EXPECT_EQ(w->edtRdnetPort->text(), "15000");
    EXPECT_EQ(w->cbRdnetConnected->text(), "Verbunden");
    EXPECT_EQ(w->cbRdnetTest->text(), "Test -0,33 dB");
    EXPECT_EQ(w->lblRdnetPegel->text(), "Pegel: 0 dB");
    EXPECT_EQ(w->grpRdnetFehler->title(), " Fehler-Log: ");
    EXPECT_EQ(w->cmbRdnetKanal->itemText(2), "Max (A, C)");
    EXPECT_EQ(w->cmbDmxFarbe->itemText(0), "nach Pegel");
    EXPECT_EQ(w->cmbDmxFarbe->itemText(3), "rot");
    EXPECT_EQ(w->cmbDmxQuelle->itemText(3), "Leq 30min");
    EXPECT_EQ(w->spinDmxRot->maximum(), 150);
    for (const char* name : {"edtRdnetIp", "edtRdnetPort", "edtRdnetInitialLevel", "cmbRdnetKanal",
                             "cbRdnetConnected", "cbRdnetTest", "lblRdnetPegel"})
        EXPECT_NE(w->tabRdnet->findChild<QWidget*>(name), nullptr) << name;
    for (const char* name : {"edtDmxIp", "cmbDmxFarbe", "cmbDmxQuelle", "cmbDmxKanal", "lblDmxPegel",
                             "spinDmxGelb", "spinDmxRot", "sgDmx"})
        EXPECT_NE(w->tabDmx->findChild<QWidget*>(name), nullptr) << name;
}

TEST_F(InterfacesRdnetDmx, ChannelNamesFromTheInfoDocument)
{
    // Channel 0 is renamed and channel 1's filter key is removed; the second entry still reads
    // "C".
    docs.FIniInfo.WriteString("Kanal 0", "Filter", "Z");
    docs.FIniInfo.DeleteKey("Kanal 1", "Filter");
    auto w = create();
    ASSERT_EQ(w->cmbDmxKanal->count(), 2);
    EXPECT_EQ(w->cmbDmxKanal->itemText(0), "Z");
    EXPECT_EQ(w->cmbDmxKanal->itemText(1), "C");
    w->cmbDmxKanal->setCurrentIndex(1);
    // A new selection reaches the cycle at once.
    EXPECT_EQ(cycle.dmx().kanalText(), "KANAL 1");
    // Again before each opening: back to the first entry.
    w->Init(*ini, &doseData);
    EXPECT_EQ(w->cmbDmxKanal->currentIndex(), 0);
    EXPECT_EQ(cycle.dmx().kanalText(), "KANAL 0");
}

// Both sections are in force without opening the window, and closing it writes them back.
TEST_F(InterfacesRdnetDmx, SectionsLoadedAtStartAndWrittenOnClose)
{
    ini->WriteString("RDNet", "IP", "10.1.2.3");
    ini->WriteString("RDNet", "Port", "16000");
    ini->WriteInteger("RDNet", "Kanal", 2);
    ini->WriteString("DMX", "IP", "127.0.0.1");
    ini->WriteInteger("DMX", "Quelle", 2);
    ini->WriteInteger("DMX", "Kanal", 1);
    ini->WriteInteger("DMX", "gelb", 85);
    ini->WriteInteger("DMX", "rot", 95);
    // Cell keys are Cell_<column>_<row>, so this fills grid item(4, 3).
    ini->WriteString("DMX", "Cell_3_4", "250");
    auto w = create();
    EXPECT_EQ(w->edtRdnetIp->text(), "10.1.2.3");
    EXPECT_EQ(w->edtRdnetPort->text(), "16000");
    EXPECT_EQ(w->cmbRdnetKanal->currentIndex(), 2);
    EXPECT_EQ(cycle.rdnet().channelIndex(), 2);
    EXPECT_EQ(w->edtDmxIp->text(), "127.0.0.1");
    EXPECT_EQ(cycle.dmx().ip(), "127.0.0.1");
    EXPECT_EQ(w->cmbDmxQuelle->currentIndex(), 2);
    EXPECT_EQ(cycle.dmx().kanalText(), "KANAL 1");
    EXPECT_EQ(w->spinDmxGelb->value(), 85);
    EXPECT_EQ(w->sgDmx->item(4, 3)->text(), "250");
    EXPECT_EQ(cycle.dmx().zelle(3, 4), "250");
    // Row 1 is only labelled when the settings hold no cell for it, which is not the case here.
    EXPECT_TRUE(w->sgDmx->item(1, 1)->text().isEmpty()); // the settings hold no label for it

    w->edtRdnetPort->setText("17000");
    w->cmbRdnetKanal->setCurrentIndex(1);
    w->spinDmxRot->setValue(99);
    w->sgDmx->item(2, 12)->setText("42");
    w->edtDmxIp->setText("127.0.0.2");
    // The file is read back through a fresh SettingsFile, so the checks see what reached the disk.
    ASSERT_TRUE(w->FormClose());
    SettingsFile neu(dir.filePath("Pegrix 2023.ini"));
    EXPECT_EQ(neu.ReadString("RDNet", "Port", ""), "17000");
    EXPECT_EQ(neu.ReadInteger("RDNet", "Kanal", -1), 1);
    EXPECT_EQ(neu.ReadString("DMX", "IP", ""), "127.0.0.2");
    EXPECT_EQ(neu.ReadInteger("DMX", "rot", 0), 99);
    // Grid item(2, 12) is stored as Cell_12_2.
    EXPECT_EQ(neu.ReadString("DMX", "Cell_12_2", ""), "42");
    // A cell loaded but not edited is written back unchanged.
    EXPECT_EQ(neu.ReadString("DMX", "Cell_3_4", ""), "250");
    // The initial level is never saved to the RDNet section.
    EXPECT_FALSE(neu.ValueExists("RDNet", "Anfangspegel"));
    EXPECT_EQ(cycle.dmx().zelle(12, 2), "42");
}

TEST_F(InterfacesRdnetDmx, DmxAddressThatCannotWorkIsMarkedWhereTyped)
{
    auto w = create();
    // An octet of 999 marks the field invalid and names the text in the tooltip. A valid address
    // clears both.
    w->edtDmxIp->setText("999.1.1.1");
    EXPECT_TRUE(w->edtDmxIp->property("invalid").toBool());
    EXPECT_TRUE(w->edtDmxIp->toolTip().contains("999.1.1.1"));
    w->edtDmxIp->setText("127.0.0.1");
    EXPECT_FALSE(w->edtDmxIp->property("invalid").toBool());
    EXPECT_TRUE(w->edtDmxIp->toolTip().isEmpty());
}

TEST_F(InterfacesRdnetDmx, UnreadablePortOrLevelIsLoggedAndNotConnected)
{
    auto w = create();
    w->edtRdnetPort->setText("abc");
    // With an unreadable port, ticking the box unticks it again and the link does not start.
    w->cbRdnetConnected->setChecked(true);
    EXPECT_FALSE(w->cbRdnetConnected->isChecked());
    EXPECT_FALSE(cycle.rdnet().aktiv());
    w->edtRdnetPort->setText("15000");
    // "-6;5" cannot be read as a level, so connecting fails again and a second log line is added
    // after the port one.
    w->edtRdnetInitialLevel->setText("-6;5");
    w->cbRdnetConnected->setChecked(true);
    EXPECT_FALSE(w->cbRdnetConnected->isChecked());
    const QStringList textLines = logLines(*w);
    ASSERT_EQ(textLines.size(), 2);
    EXPECT_TRUE(textLines[0].contains("Port"));
    EXPECT_TRUE(textLines[1].contains("Anfangspegel"));
}

// Through the window's own cycle: "Test -0,33 dB" lowers in two steps, the label shows the level; the
// gateway going away unticks "Verbunden" and logs why, and the cycle goes on.
TEST_F(InterfacesRdnetDmx, LinkRunsFromTheCycleAndItsEndIsShown)
{
    TcpReceiver gateway;
    auto w = create();
    w->edtRdnetPort->setText(gateway.portText());
    // The six Timer calls, 110 ms apart, let the test option lower the level in two steps. The
    // gateway's bytes are compared as hex.
    w->edtRdnetInitialLevel->setText("0,0");
    w->cbRdnetTest->setChecked(true);
    w->cbRdnetConnected->setChecked(true);
    ASSERT_TRUE(cycle.rdnet().aktiv());
    ASSERT_TRUE(warte([&] { return cycle.rdnet().link()->Verbunden(); }));
    for (int i = 0; i < 6; ++i) {
        w->Timer();
        runLoop(110);
    }
    ASSERT_TRUE(warte([&] { return gateway.dataRecord.size() >= 6; }));
    EXPECT_EQ(gateway.dataRecord.toHex(), "00c91400c90d");
    EXPECT_EQ(w->lblRdnetPegel->text(), "Pegel: -0.33 dB");

    // When the gateway drops the connection, the box unticks, the link stops and exactly one line
    // is logged.
    gateway.closeClients();
    ASSERT_TRUE(warte([&] { return !w->cbRdnetConnected->isChecked(); }));
    EXPECT_FALSE(cycle.rdnet().aktiv());
    const QStringList textLines = logLines(*w);
    ASSERT_EQ(textLines.size(), 1);
    // Timer keeps running with the link stopped.
    for (int i = 0; i < 3; ++i)
        w->Timer();

    // A refused connection ends the same way. The port is one held so that nothing can listen on it.
    nettest::RefusingPort refusing;
    // Port 0 would mean no port was held.
    ASSERT_NE(refusing.port(), 0);
    w->edtRdnetPort->setText(refusing.portText());
    w->cbRdnetConnected->setChecked(true);
    ASSERT_TRUE(warte([&] { return !w->cbRdnetConnected->isChecked(); }));
    // The newest log line gives the refusal as the reason.
    EXPECT_TRUE(logLines(*w).last().contains("refused", Qt::CaseInsensitive));
}

// The link belongs to the session's cycle: closing the window leaves it running; it ends with the cycle.
TEST_F(InterfacesRdnetDmx, DestroyingTheWindowLeavesTheLinkRunning)
{
    TcpReceiver gateway;
    {
        auto w = create();
        w->edtRdnetPort->setText(gateway.portText());
        w->cbRdnetConnected->setChecked(true);
        // Leaving the scope destroys the window while the link is up.
        ASSERT_TRUE(warte([&] { return gateway.connectionCount == 1; }));
    }
    EXPECT_TRUE(cycle.rdnet().aktiv());
    runLoop(50);
    // After the event loop runs, the count is still one, so the link was not re-opened.
    EXPECT_EQ(gateway.connectionCount, 1) << "no second connection: the link stayed up";
    cycle.rdnet().stop();
    EXPECT_FALSE(cycle.rdnet().aktiv());
}

// Red chosen on the tab: the red row goes out and row 0 shows it; by value the dose of channel C is
// the main window's.
TEST_F(InterfacesRdnetDmx, RedIsSentAndShown)
{
    QUdpSocket nodeSocket;
    // Port 0 lets the system choose a free port. The cycle is pointed at it before the window
    // exists.
    ASSERT_TRUE(nodeSocket.bind(QHostAddress::LocalHost, 0));
    cycle.dmx().setPort(nodeSocket.localPort());
    auto w = create();
    // The green row is zeroed, and the red row is 255 only in column 1, which shows up at byte 18
    // of the datagram.
    for (int k = 1; k <= 12; ++k) {
        w->sgDmx->item(2, k)->setText("0");
        w->sgDmx->item(4, k)->setText(k == 1 ? "255" : "0");
    }
    w->edtDmxIp->setText("127.0.0.1");
    // Index 3 is the fixed colour "rot".
    w->cmbDmxFarbe->setCurrentIndex(3);
    w->Timer();
    ASSERT_TRUE(warte([&] { return nodeSocket.hasPendingDatagrams(); }));
    const QByteArray p = nodeSocket.receiveDatagram().data();
    ASSERT_EQ(p.size(), 530);
    EXPECT_EQ(uint8_t(p[18]), 255);
    EXPECT_EQ(w->sgDmx->item(0, 0)->text(), "rot");
    EXPECT_EQ(w->sgDmx->item(0, 1)->text(), "255");
    EXPECT_EQ(w->sgDmx->item(0, 2)->text(), "0");
    // A fixed colour leaves the level label empty.
    EXPECT_TRUE(w->lblDmxPegel->text().isEmpty());

    // "nach Pegel" picks the colour from the chosen channel's dose against the thresholds. Channel
    // 1 gives 130, which reaches red at 120. Channel 0 gives 10, which is below yellow at 85, so
    // it shows green.
    w->cmbDmxFarbe->setCurrentIndex(0);
    w->cmbDmxKanal->setCurrentIndex(1);
    w->spinDmxGelb->setValue(85);
    w->spinDmxRot->setValue(120);
    w->Timer();
    EXPECT_EQ(w->lblDmxPegel->text(), "130.0 %");
    EXPECT_EQ(w->sgDmx->item(0, 0)->text(), "rot");
    w->cmbDmxKanal->setCurrentIndex(0);
    w->Timer();
    EXPECT_EQ(w->lblDmxPegel->text(), "10.0 %");
    EXPECT_EQ(w->sgDmx->item(0, 0)->text(), "grün");
}

} // namespace

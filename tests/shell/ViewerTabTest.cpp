/*
 * Tests the viewer tab and its ViewerConnection against servers on loopback. FakeServer stands in
 * for a measuring instance with two listeners: on the Mom channel the test writes the pushed
 * documents itself, and the Tag channel answers half-hour requests through antwort. The fixture
 * builds the settings file, the day value set, the connection and the tab in that order, since
 * each later object takes an earlier one. Tests point the tab at a server with ziel, tick
 * cbConnected and let the event loop run through warte. The last test puts the real server window
 * and a tab together.
 */
#include "shell/ViewerTab.h"
#include "core/MwTag.h"
#include "core/ValueDocuments.h"
#include "localisation/Sprache.h"
#include "network/Ports.h"
#include "network/ViewerClients.h"
#include "network/ViewerConnection.h"
#include "platform/Clock.h"
#include "platform/SettingsFile.h"
#include "session/MeasuringSession.h"
#include "shell/frmServer.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <random>

namespace {

// Runs the event loop until f holds or ms milliseconds pass, and returns whether f held;
// connecting and all socket traffic only move while the event loop runs.
bool warte(const std::function<bool()>& f, int ms = 5000)
{
    return QTest::qWaitFor(f, ms);
}

// The two listeners of a hand-driven server; the Tag side answers every request with what `antwort` gives.
struct FakeServer
{
    // Both listeners use port 0, so the system picks free ports, which the tests read back with
    // serverPort().
    QTcpServer mom;
    QTcpServer tag;
    QList<QTcpSocket*> momPeers;
    QTcpSocket* tagPeer = nullptr;
    // The half-hour index of each request in the order received, repeats included.
    QList<int> requestsMade;
    std::function<QByteArray(int)> antwort;
    // Bytes received on the Tag link that do not yet end in "\r\n".
    QByteArray puffer;

    void start()
    {
        mom.listen(QHostAddress::LocalHost, 0);
        tag.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&mom, &QTcpServer::newConnection,
                         [this]() { momPeers << mom.nextPendingConnection(); });
        QObject::connect(&tag, &QTcpServer::newConnection, [this]() {
            // Only the latest Tag connection is kept.
            tagPeer = tag.nextPendingConnection();
            QObject::connect(tagPeer, &QTcpSocket::readyRead, [this]() {
                puffer += tagPeer->readAll();
                qsizetype nl;
                // Each request is one line: its first byte is skipped and the rest up to "\r\n" is
                // read as the index, so a lead byte followed by "-3" gives -3. A partial line
                // stays in puffer until its end arrives.
                while ((nl = puffer.indexOf("\r\n")) >= 0) {
                    const int k = puffer.mid(1, nl - 1).toInt();
                    puffer.remove(0, nl + 2);
                    requestsMade << k;
                    // Without antwort the requests are recorded but never answered.
                    if (antwort)
                        tagPeer->write(antwort(k));
                }
            });
        });
    }
};

class ViewerTabTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        settings = std::make_unique<SettingsFile>(dir.filePath("Pegrix 2023.ini"));
        valueSet = std::make_unique<TMwTag>();
        viewerConnection = std::make_unique<ViewerConnection>(*valueSet);
        // The fake servers below push nothing on Mom: a silent link must not count as lost here.
        viewerConnection->setTimings(ViewerConnectTimeoutMs, 600000, ViewerConnection::ReconnectIntervalMs);
        // The tab keeps references to docs and viewerConnection; members are destroyed in reverse
        // order, so the tab goes before both.
        tab = std::make_unique<TViewerTab>(docs, *viewerConnection);
        tab->SetSettingsFile(settings.get());
    }

    // Sets the host and both ports in the edits, to be used by the next connect.
    void ziel(quint16 momPort, quint16 tagPort)
    {
        tab->edtViewerHost->setText(QStringLiteral("127.0.0.1"));
        tab->edtViewerPortMom->setText(QString::number(momPort));
        tab->edtViewerPortTag->setText(QString::number(tagPort));
    }

    // The tab's log, one entry per line, with empty lines dropped.
    QStringList log() const { return tab->memViewerLog->toPlainText().split('\n', Qt::SkipEmptyParts); }

    // Ticks "Connected" and waits until both channels are up (connecting never blocks).
    bool connectToServer()
    {
        tab->cbConnected->setChecked(true);
        // Verbunden is reached only with both channels up.
        return warte([&]() { return viewerConnection->Zustand() == ViewerConnection::State::Verbunden; });
    }

    QTemporaryDir dir;
    std::unique_ptr<SettingsFile> settings;
    ValueDocuments docs;
    std::unique_ptr<TMwTag> valueSet;
    std::unique_ptr<ViewerConnection> viewerConnection;
    std::unique_ptr<TViewerTab> tab;
};

QByteArray record(const TMwTag& valueSource, int k)
{
    // The bytes a server sends for half-hour k, as TMwTag produces them.
    return valueSource.halbeStundeVersandBytes(k);
}

} // namespace

TEST(ViewerTabPort, APortTextThatIsNoPortGivesTheDefault)
{
    struct Case
    {
        const char* text;
        quint16 expected;
    };
    // Anything that is not a whole number from 1 to 65535 gives the default: letters, empty text,
    // 70000, -5 and 0; 65535 is kept.
    const Case cases[] = {{"abc", 33655}, {"", 33655},  {"4711", 4711},  {"70000", 33655},
                          {"-5", 33655},  {"0", 33655}, {"65535", 65535}};
    for (const Case& c : cases)
        EXPECT_EQ(PortOrDefault(QString::fromLatin1(c.text), 33655), c.expected) << c.text;
}

TEST(ViewerTabProgress, CirclesSitInRowsOfSixHoursWithAGapAfterThree)
{
    struct Case
    {
        int k;
        double left;
        double top;
    };
    // Half-hours go 11 apart across rows of twelve, with 5 more from the seventh on: k=5 gives
    // 12+5·11=67, k=6 gives 12+6·11+5=83, and k=47 is row 3 (top 11+3·11=44) and column 11
    // (12+11·11+5=138). The half-hours before the day, -3 to -1, sit on a row at top 0 in the last
    // columns, so -1 lines up with column 11 at 138.
    const Case cases[] = {{-3, 116, 0}, {-1, 138, 0}, {0, 12, 11}, {5, 67, 11}, {6, 83, 11}, {47, 138, 44}};
    for (const Case& c : cases) {
        const QRectF r = DayFetchProgress::Kreis(c.k);
        EXPECT_DOUBLE_EQ(r.left(), c.left) << c.k;
        EXPECT_DOUBLE_EQ(r.top(), c.top) << c.k;
        EXPECT_DOUBLE_EQ(r.width(), 7.7);
        EXPECT_DOUBLE_EQ(r.height(), 7.7);
    }
}

TEST_F(ViewerTabTest, StartsWithTheDefaults)
{
    EXPECT_EQ(tab->edtViewerHost->text(), QStringLiteral("localhost"));
    EXPECT_EQ(tab->edtViewerPortMom->text(), QStringLiteral("33655"));
    EXPECT_EQ(tab->edtViewerPortTag->text(), QStringLiteral("33656"));
    EXPECT_EQ(tab->edtViewerName->text(), QStringLiteral("Viewer"));
    EXPECT_EQ(tab->cbConnected->text(), QStringLiteral("Connected"));
    EXPECT_FALSE(tab->IsConnected());
    EXPECT_TRUE(tab->canClose());
}

TEST_F(ViewerTabTest, AFailedConnectLogs1001And1002AndEndsUnchecked)
{
    // A port taken by a listener and freed again when it closes, so the connect is refused.
    quint16 frei = 0;
    {
        QTcpServer s;
        ASSERT_TRUE(s.listen(QHostAddress::LocalHost, 0));
        frei = s.serverPort();
    }
    ziel(frei, frei);
    tab->cbConnected->setChecked(true);
    // A failed connect unticks the box by itself.
    ASSERT_TRUE(warte([&]() { return !tab->cbConnected->isChecked(); }));
    const QStringList l = log();
    ASSERT_EQ(l.size(), 3);
    // Text 1001 comes with more text after it; 1002 and 1003 follow alone.
    EXPECT_TRUE(l[0].startsWith(GetText(1001)));
    EXPECT_GT(l[0].size(), GetText(1001).size());
    EXPECT_EQ(l[1], GetText(1002));
    EXPECT_EQ(l[2], GetText(1003));
    // Nothing is written to the settings after a failed connect: Host still reads as the fallback.
    EXPECT_EQ(settings->ReadString("Form", "Host", "-"), QStringLiteral("-"));
}

TEST_F(ViewerTabTest, ASuccessfulConnectLogsBothChannelsAndSavesTheSettings)
{
    FakeServer fake;
    fake.start();
    ziel(fake.mom.serverPort(), fake.tag.serverPort());
    tab->edtViewerName->setText(QStringLiteral("B\u00fchne links"));
    ASSERT_TRUE(connectToServer());
    ASSERT_TRUE(tab->cbConnected->isChecked());
    EXPECT_EQ(log(), QStringList({GetText(1101), GetText(1102)}));
    EXPECT_EQ(tab->window()->windowTitle(), QStringLiteral("B\u00fchne links"));
    // A separate SettingsFile reads the ini file, so the values must have been written to disk on
    // connect.
    SettingsFile readBack(dir.filePath("Pegrix 2023.ini"));
    EXPECT_EQ(readBack.ReadString("Form", "Host", ""), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(readBack.ReadString("Form", "PortMom", ""), QString::number(fake.mom.serverPort()));
    EXPECT_EQ(readBack.ReadString("Form", "PortTag", ""), QString::number(fake.tag.serverPort()));
    EXPECT_EQ(readBack.ReadString("Form", "Name", ""), QStringLiteral("B\u00fchne links"));

    // Unticking logs 1003 and ends both socket threads.
    tab->cbConnected->setChecked(false);
    EXPECT_EQ(log().last(), GetText(1003));
    EXPECT_EQ(viewerConnection->MomSocketThread(), nullptr);
    EXPECT_EQ(viewerConnection->TwSocketThread(), nullptr);
}

TEST_F(ViewerTabTest, ReceivedDocumentsGoToTheMainWindowAndTheTimeLabelFollowsDos)
{
    FakeServer fake;
    fake.start();
    ziel(fake.mom.serverPort(), fake.tag.serverPort());
    QStringList tags;
    bool firstInfo = false;
    // The tab emits momMessageReceived once per message, in order, with its tag and its ini text.
    QObject::connect(tab.get(), &TViewerTab::momMessageReceived, [&](const QString& tag, const QString& text) {
        tags << tag;
        ApplyViewerMessage(tag, text, docs, *valueSet, firstInfo);
    });
    tab->cbConnected->setChecked(true);
    ASSERT_TRUE(warte([&]() { return fake.momPeers.size() == 1; }));
    // Each message is a tag followed at once by ini text and ended by MOM_END, with blank lines
    // around; both come in one write, so the tab must split one read into two messages. The time
    // label takes Zeit from the DOS message.
    fake.momPeers[0]->write(
        "\r\n\n\nDOS[Allgemein]\r\nZeit=21:15:03\r\n\r\nMOM_END\r\n\n\nMOM[Allgemein]\r\nMessung=J\r\n\r\n"
        "MOM_END\r\n\n\n");
    ASSERT_TRUE(warte([&]() { return tags.size() == 2; }));
    EXPECT_EQ(tags, QStringList({"DOS", "MOM"}));
    EXPECT_EQ(tab->lblViewerLastMomInput->text(), QStringLiteral("21:15:03"));
    EXPECT_TRUE(docs.FIniMom.ReadBoolJN("Allgemein", "Messung", false));
}

TEST_F(ViewerTabTest, DamagedRecordsAreNotAppliedAndAreAskedForAgain)
{
    auto valueSource = std::make_unique<TMwTag>();
    std::mt19937 rng(3);
    // Half-hours -3 to 47, 51 in all, get bytes 8 to 969 from a seeded generator, so every record
    // is known and different. Each record is 970 bytes, followed by a 4-byte checksum that is the
    // sum of those bytes.
    for (int k = -3; k <= 47; ++k) {
        auto* b = reinterpret_cast<unsigned char*>(&valueSource->HalbeStunde(k));
        for (int i = 8; i < 970; ++i)
            b[i] = static_cast<unsigned char>(rng());
    }
    FakeServer fake;
    fake.start();
    int n = 0;
    // The first answer has one bit flipped, so its checksum fails; the second has a damaged index
    // with a checksum that matches, so the index must be checked on its own.
    fake.antwort = [&](int k) {
        QByteArray r = record(*valueSource, k);
        ++n;
        if (n == 1)
            r[500] = char(r[500] ^ 0x01); // checksum no longer matches
        else if (n == 2) {
            // Index damaged ("#x3") with a checksum recomputed to match.
            r[4] = 'x';
            qint32 sum = 0;
            for (int i = 0; i < 970; ++i)
                sum += static_cast<unsigned char>(r[i]);
            std::memcpy(r.data() + 970, &sum, 4);
        }
        return r;
    };
    ziel(fake.mom.serverPort(), fake.tag.serverPort());
    QList<int> angewendet;
    QObject::connect(tab.get(), &TViewerTab::halfHourReceived, [&](int k) { angewendet << k; });
    ASSERT_TRUE(connectToServer());
    ASSERT_TRUE(tab->IsConnected());

    // Half-hour -3 of the viewer before any answer, to show that neither damaged record was
    // written into it.
    const QByteArray vorher = QByteArray(reinterpret_cast<const char*>(&valueSet->HalbeStunde(-3)), 970);
    // Each call asks for the first half-hour not yet fetched, here -3; the wait lasts until the
    // answer is handled and nothing is pending.
    viewerConnection->ClientResyncTageswerte();
    ASSERT_TRUE(warte([&]() { return n == 1 && viewerConnection->TwSocketThread()->pendingRequests() == 0; }));
    viewerConnection->ClientResyncTageswerte();
    ASSERT_TRUE(warte([&]() { return n == 2 && viewerConnection->TwSocketThread()->pendingRequests() == 0; }));
    // Neither record was applied and -3 still counts as not fetched, so the next call asks for it
    // again.
    EXPECT_TRUE(angewendet.isEmpty());
    EXPECT_FALSE(viewerConnection->Resync().Geholt(-3));
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(&valueSet->HalbeStunde(-3)), 970), vorher);

    // The third request for the same half-hour gets a good record.
    viewerConnection->ClientResyncTageswerte();
    ASSERT_TRUE(warte([&]() { return angewendet.size() == 1; }));
    // All three requests were for the same half-hour.
    EXPECT_EQ(fake.requestsMade, QList<int>({-3, -3, -3}));
    EXPECT_EQ(angewendet[0], -3);
    EXPECT_TRUE(viewerConnection->Resync().Geholt(-3));
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(&valueSet->HalbeStunde(-3)), 970),
              QByteArray(reinterpret_cast<const char*>(&valueSource->HalbeStunde(-3)), 970));
}

TEST_F(ViewerTabTest, WithTheDayCompleteOnlyTheRunningHalfHourIsFetchedAgainAtSecondThree)
{
    auto valueSource = std::make_unique<TMwTag>();
    FakeServer fake;
    fake.start();
    fake.antwort = [&](int k) { return record(*valueSource, k); };
    ziel(fake.mom.serverPort(), fake.tag.serverPort());
    valueSet->SetTaggrenze(0.5);
    ASSERT_TRUE(connectToServer());
    // Each call fetches one half-hour, -3 to 47 in turn; a 52nd call with the day complete sends
    // no request.
    for (int i = 0; i < 51; ++i) {
        viewerConnection->ClientResyncTageswerte();
        ASSERT_TRUE(warte([&]() { return viewerConnection->Resync().fetchedCount() == i + 1; })) << i;
    }
    viewerConnection->ClientResyncTageswerte();
    QTest::qWait(30);
    EXPECT_EQ(fake.requestsMade.size(), 51);

    // 13:45:02 with the day starting at 12:00 is half-hour 3; nothing happens before second 3.
    ManualClock manualClock(EncodeDateTime(2026, 12, 13, 13, 45, 2, 0));
    ScopedClock aktiv(manualClock);
    // 13:45 is 105 minutes after 12:00, three full half-hours, so the running one is 3. At second
    // 2 nothing is marked; a second later half-hour 3 is marked as not fetched, and the next call
    // fetches only it.
    viewerConnection->resyncAtSecond3();
    viewerConnection->ClientResyncTageswerte();
    QTest::qWait(30);
    EXPECT_EQ(fake.requestsMade.size(), 51);
    manualClock.advanceMs(1000);
    viewerConnection->resyncAtSecond3();
    EXPECT_FALSE(viewerConnection->Resync().Geholt(3));
    viewerConnection->ClientResyncTageswerte();
    ASSERT_TRUE(warte([&]() { return fake.requestsMade.size() == 52 && viewerConnection->Resync().Geholt(3); }));
    EXPECT_EQ(fake.requestsMade.last(), 3);
}

TEST_F(ViewerTabTest, FailedRequestsAreCountedAndTheThirteenthDisconnects)
{
    FakeServer fake;
    fake.start();
    ziel(fake.mom.serverPort(), fake.tag.serverPort());
    ASSERT_TRUE(connectToServer());
    ASSERT_TRUE(warte([&]() { return fake.tagPeer != nullptr; }));
    // The server closes the Tag link, so every following request fails.
    fake.tagPeer->close();
    ASSERT_TRUE(warte([&]() { return !viewerConnection->TwSocketThread()->IsConnected(); }));
    // Failed requests 1 to 12 are counted and log 1003 with more text after it while the tab stays
    // connected; the 13th disconnects and logs 1003 alone.
    for (int i = 1; i <= 12; ++i) {
        viewerConnection->ClientResyncTageswerte();
        EXPECT_EQ(viewerConnection->ResyncTageswerteErrorCount(), i);
        EXPECT_TRUE(tab->IsConnected());
        EXPECT_TRUE(log().last().startsWith(GetText(1003)));
        EXPECT_GT(log().last().size(), GetText(1003).size());
    }
    viewerConnection->ClientResyncTageswerte();
    EXPECT_EQ(viewerConnection->ResyncTageswerteErrorCount(), 13);
    EXPECT_FALSE(tab->IsConnected());
    EXPECT_EQ(log().last(), GetText(1003));
}

TEST_F(ViewerTabTest, ClosingIsRefusedWhileConnectedUnlessTheUserDisconnects)
{
    FakeServer fake;
    fake.start();
    ziel(fake.mom.serverPort(), fake.tag.serverPort());
    ASSERT_TRUE(connectToServer());
    QStringList gefragt;
    bool antwort = false;
    // The question is replaced so that the test gives the answer; while connected, canClose asks
    // with text 1005.
    tab->SetFrage([&](const QString& text) {
        gefragt << text;
        return antwort;
    });
    // Answered No: closing is refused and the connection stays.
    EXPECT_FALSE(tab->canClose());
    EXPECT_TRUE(tab->IsConnected());
    ASSERT_EQ(gefragt.size(), 1);
    EXPECT_EQ(gefragt[0], GetText(1005));
    antwort = true;
    // Answered Yes: the tab disconnects, logs 1003 and may close.
    EXPECT_TRUE(tab->canClose());
    EXPECT_FALSE(tab->IsConnected());
    EXPECT_EQ(log().last(), GetText(1003));
}

TEST_F(ViewerTabTest, SettingsAreLoadedIntoTheEditsAndSavedBack)
{
    settings->WriteString("Form", "Host", "messpc");
    settings->WriteString("Form", "PortMom", "4000");
    // Only the keys present are taken; PortTag and Name are missing and keep their defaults.
    tab->LoadSettings(*settings);
    EXPECT_EQ(tab->edtViewerHost->text(), QStringLiteral("messpc"));
    EXPECT_EQ(tab->edtViewerPortMom->text(), QStringLiteral("4000"));
    EXPECT_EQ(tab->edtViewerPortTag->text(), QStringLiteral("33656"));
    EXPECT_EQ(tab->edtViewerName->text(), QStringLiteral("Viewer"));
    tab->edtViewerName->setText(QStringLiteral("Foyer"));
    tab->SaveSettings(*settings);
    EXPECT_EQ(settings->ReadString("Form", "Name", ""), QStringLiteral("Foyer"));
}

// The measuring instance's server window and a viewer tab on loopback.
TEST(ServerAndViewer, TheViewerShowsTheServersDocumentsAndDay)
{
    ValueDocuments server;
    // Each document of the server gets a value that is looked for on the viewer side.
    server.FIniMom.WriteString("Allgemein", "Messung", "J");
    server.FIniMom.WriteString("Kanal 0", "LS", "93,4");
    server.FIniDosis.WriteString("Allgemein", "Zeit", "21:15:03");
    server.FIniInfo.WriteString("Allgemein", "Hardware", "KX6");
    server.FIniKaliKori.WriteString("Kanal 0", "Kalibriert", "J");
    auto serverDay = std::make_unique<TMwTag>();
    std::mt19937 rng(11);
    // Same layout as above with another seed: 51 half-hours with known bytes.
    for (int k = -3; k <= 47; ++k) {
        auto* b = reinterpret_cast<unsigned char*>(&serverDay->HalbeStunde(k));
        for (int i = 8; i < 970; ++i)
            b[i] = static_cast<unsigned char>(rng());
    }
    ValueServer valueServer;
    // The protocol text is given by a function; its "ö" is checked on arrival below.
    valueServer.setSources(
        DocumentSources(server, []() { return QStringLiteral("[Allgemein]\r\nOrt=K\u00f6ln\r\n\r\n"); }));
    valueServer.SetTageswerte(serverDay.get());
    TfrmServer frm(valueServer, nullptr);
    // Port 0 lets the system choose; the ports in use are read from Port(ServerChannel) below.
    frm.edtPortMomentanwerte->setText("0");
    frm.edtPortTageswerte->setText("0");
    frm.cbAktiv->setChecked(true);
    ASSERT_TRUE(frm.Server().IsActive(ServerChannel::Tag));
    QTimer zyklus;
    // Every 100 ms the server pushes its documents on the Mom channel.
    QObject::connect(&zyklus, &QTimer::timeout, [&]() { frm.Server().SendValues(); });
    zyklus.start(100);

    ValueDocuments viewer;
    auto viewerDay = std::make_unique<TMwTag>();
    ViewerConnection viewerConnection(*viewerDay);
    TViewerTab tab(viewer, viewerConnection);
    bool firstInfo = false;
    QString pro;
    QObject::connect(&tab, &TViewerTab::momMessageReceived, [&](const QString& tag, const QString& text) {
        ApplyViewerMessage(tag, text, viewer, *viewerDay, firstInfo, nullptr,
                           [&](const QString& p) { pro = p; });
    });
    tab.edtViewerHost->setText("127.0.0.1");
    tab.edtViewerPortMom->setText(QString::number(frm.Server().Port(ServerChannel::Mom)));
    tab.edtViewerPortTag->setText(QString::number(frm.Server().Port(ServerChannel::Tag)));
    tab.cbConnected->setChecked(true);
    ASSERT_TRUE(QTest::qWaitFor([&]() { return viewerConnection.Zustand() == ViewerConnection::State::Verbunden; }));
    ASSERT_TRUE(tab.IsConnected());
    QTimer resync;
    // Every 20 ms the viewer asks for the next half-hour it is missing, until all 51 are fetched.
    QObject::connect(&resync, &QTimer::timeout, [&]() { viewerConnection.ClientResyncTageswerte(); });
    resync.start(20);

    // Waits up to 15 s for the whole day, the first info, the protocol and the calibration
    // document.
    ASSERT_TRUE(QTest::qWaitFor(
        [&]() {
            return viewerConnection.Resync().fetchedCount() == 51 && firstInfo && !pro.isEmpty() &&
                   viewer.FIniKaliKori.GetSectionCount() > 0;
        },
        15000));
    EXPECT_EQ(viewer.FIniMom.ReadString("Kanal 0", "LS", ""), QStringLiteral("93,4"));
    EXPECT_EQ(tab.lblViewerLastMomInput->text(), QStringLiteral("21:15:03"));
    EXPECT_EQ(viewer.FIniInfo.ReadString("Allgemein", "Hardware", ""), QStringLiteral("KX6"));
    EXPECT_EQ(viewer.FIniKaliKori.ReadString("Kanal 0", "Kalibriert", ""), QStringLiteral("J"));
    // The protocol arrives with "?" in place of "ö" and with MOM_END appended.
    EXPECT_EQ(pro, QStringLiteral("[Allgemein]\r\nOrt=K?ln\r\n\r\nMOM_END\r\n"));
    // Every half-hour of the viewer equals the server's byte for byte.
    for (int k = -3; k <= 47; ++k)
        EXPECT_EQ(0, std::memcmp(&viewerDay->HalbeStunde(k), &serverDay->HalbeStunde(k), 970)) << k;
    // Unticked before the objects are destroyed, which ends both channels.
    tab.cbConnected->setChecked(false);
}

// A measuring instance's server and a viewer on loopback: the viewer ends up with the same documents
// and, after fetching, the same half-hours byte for byte.

#include "NetworkTestSupport.h"

#include "core/ValueDocuments.h"
#include "network/ValueServer.h"
#include "network/ViewerClients.h"
#include "network/ViewerMessage.h"

#include <QRegularExpression>
#include <QTimer>
#include <gtest/gtest.h>

using namespace nettest;

namespace {

// Replaces each non-ASCII character with '?', which is how the viewer is expected to receive
// texts.
QString withQuestionMarks(const QString& s)
{
    QString out = s;
    for (QChar& c : out)
        if (c.unicode() >= 128)
            c = QLatin1Char('?');
    return out;
}

// Every section of `sent` arrives with the same lines; the receiver's last section also holds the
// "MOM_END" line, which no key matches.
void expectSameDocument(const TStringIniFile& sent, const TStringIniFile& got, const char* what)
{
    QStringList sections;
    sent.ReadSections(sections);
    QStringList gotSections;
    got.ReadSections(gotSections);
    // The expected section names are the sent ones with each non-ASCII character replaced by "?".
    EXPECT_EQ(gotSections, QStringList(sections).replaceInStrings(QRegularExpression("[^\\x00-\\x7f]"), "?"))
        << what;
    for (const QString& s : sections) {
        QStringList a = sectionValues(sent, s);
        for (QString& line : a)
            line = withQuestionMarks(line);
        // The receiver's section is looked up under its replaced name.
        QStringList b = sectionValues(got, withQuestionMarks(s));
        // The trailing MOM_END line is dropped before comparing.
        b.removeAll(QStringLiteral("MOM_END"));
        EXPECT_EQ(a, b) << what << " section " << s.toStdString();
    }
}

} // namespace

TEST(EndToEnd, AViewerReceivesTheDocumentsAndFetchesTheWholeDay)
{
    // --- measuring instance ---
    ValueDocuments server;
    server.FIniMom.WriteString("Allgemein", "Messung", "J");
    server.FIniMom.WriteString("Allgemein", "JemalsGestartet", "J");
    // Values are stored as text with a comma as the decimal separator.
    server.FIniMom.WriteString("Kanal 0", "LS", "93,4000015258789");
    server.FIniMom.WriteString("Kanal 1", "LS", "101,5");
    server.FIniDosis.WriteString("Allgemein", "Zeit", "21:15:03");
    server.FIniDosis.WriteString("Kanal 0", "Dosis30Block99", "12,5");
    server.FIniInfo.WriteString("Allgemein", "Hardware", "KX6");
    server.FIniInfo.WriteFloat("Allgemein", "Taggrenze", 0.375);
    server.FIniKaliKori.WriteString("Kalibrierungshistorie", "Zeile_1", "Kalibriert f\u00fcr Kanal 0");
    // This text contains umlauts, ß and the euro sign, so the '?' replacement is exercised.
    const QString pro =
        QStringLiteral("[Allgemein]\r\nVeranstaltung=Sommerfest\r\nOrt=K\u00f6ln\r\n\r\n"
                       "[Bemerkungen]\r\nCount=2\r\nZeile_1=Gr\u00fc\u00dfe\r\nZeile_2=\u20ac 5\r\n\r\n");
    // A fixed seed makes the day reproducible.
    auto serverDay = randomDay(42);

    ValueServer vs;
    // Each lambda returns the document's text at the moment it is called.
    vs.setSources(MomSources{[&]() { return server.FIniMom.GetAsString(); },
                              [&]() { return server.FIniDosis.GetAsString(); },
                              [&]() { return server.FIniInfo.GetAsString(); },
                              [&]() { return server.FIniKaliKori.GetAsString(); }, [&]() { return pro; }});
    vs.SetTageswerte(serverDay.get());
    QString err;
    // The actual port is read back later with Port().
    ASSERT_TRUE(vs.activateChannel(ServerChannel::Mom, 0, "0", &err)) << err.toStdString();
    ASSERT_TRUE(vs.activateChannel(ServerChannel::Tag, 0, "0", &err)) << err.toStdString();
    QTimer cycle;
    // Sends the values every 100 ms.
    QObject::connect(&cycle, &QTimer::timeout, [&]() { vs.SendValues(); });
    cycle.start(100);

    // --- viewer ---
    ValueDocuments viewer;
    auto viewerDay = std::make_unique<TMwTag>();
    bool firstInfo = false;
    QString viewerPro;
    ResyncStatus flags;
    std::unique_ptr<TMomSocketThread> mom(TMomSocketThread::Create(
        "127.0.0.1", vs.Port(ServerChannel::Mom),
        [&](const QString& message) {
            QString tag, text;
            splitViewerMessage(message, tag, text);
            // Fills the viewer's documents and day from each message, sets firstInfo, and hands
            // the Pro text to the lambda.
            ApplyViewerMessage(tag, text, viewer, *viewerDay, firstInfo, nullptr,
                               [&](const QString& p) { viewerPro = p; });
        }));
    std::unique_ptr<TTwSocketThread> tw(TTwSocketThread::Create(
        "127.0.0.1", vs.Port(ServerChannel::Tag),
        [&](const QByteArray& dataRecord) {
            int k = 0;
            // Applies a half-hour record; only on success is its index k marked as fetched.
            if (viewerDay->applyHalbeStundeVersandBytes(dataRecord, &k))
                flags.setFetched(k, true);
        },
        {}));
    // Both connections must be up before anything is requested.
    ASSERT_TRUE(waitUntil([&]() { return mom->IsConnected() && tw->IsConnected(); }));
    QTimer resync;
    // Every 20 ms, requests the first half-hour still missing, one at a time.
    QObject::connect(&resync, &QTimer::timeout, [&]() {
        int k = 0;
        if (flags.firstMissing(k))
            tw->Anfordern(k, nullptr);
    });
    resync.start(20); // faster than the main window's 300 ms, to keep the test short

    // Waits up to 15000 ms until all documents, the Pro text and every half-hour have arrived.
    ASSERT_TRUE(waitUntil(
        [&]() {
            return firstInfo && !viewerPro.isEmpty() && viewer.FIniKaliKori.GetSectionCount() > 0 &&
                   viewer.FIniDosis.GetSectionCount() > 0 && flags.fetchedCount() == 51;
        },
        15000));

    expectSameDocument(server.FIniMom, viewer.FIniMom, "MOM");
    expectSameDocument(server.FIniDosis, viewer.FIniDosis, "DOS");
    expectSameDocument(server.FIniInfo, viewer.FIniInfo, "INF");
    expectSameDocument(server.FIniKaliKori, viewer.FIniKaliKori, "KAL");
    // The Pro text arrives with '?' in place of non-ASCII characters and a trailing MOM_END line.
    EXPECT_EQ(viewerPro, withQuestionMarks(pro) + QStringLiteral("MOM_END\r\n"));
    EXPECT_TRUE(viewerPro.contains(QStringLiteral("Zeile_1=Gr??e")));
    EXPECT_EQ(viewerDay->Werte.JemalsGestartet, 1);
    EXPECT_FLOAT_EQ(viewerDay->Taggrenze(), 0.375f);
    // Compares every half-hour byte for byte with the server's day.
    for (int k = TMwTag::FirstIndex; k <= TMwTag::LastIndex; ++k)
        EXPECT_EQ(halfHourBytes(*viewerDay, k), halfHourBytes(*serverDay, k)) << "half-hour " << k;
}

/*
 * Tests how MomRotation chooses and frames the document for each send cycle. Each nextMessage call
 * first advances the counter and then uses the new value to pick a kind. It asks only the due
 * source for its text. Unchanged INF, KAL and PRO texts shrink to their three kind letters.
 * frameMessage then turns a message into the bytes that go on the wire, or into nothing when no
 * payload is left. The tests drive the rotation through Docs, whose sources count how often they
 * are asked.
 */
#include "network/MomRotation.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

// Fixed texts for the five documents, plus one call counter per source in the order MOM, DOS, INF,
// KAL, PRO, which matches the argument order of MomSources.
struct Docs
{
    QString mom = QStringLiteral("[Allgemein]\r\nMessung=J\r\n\r\n");
    QString dos = QStringLiteral("[Allgemein]\r\nZeit=12:00:00\r\n\r\n");
    QString inf = QStringLiteral("[Allgemein]\r\nHardware=KX6\r\n\r\n");
    QString kal = QStringLiteral("[Kanal 0]\r\nKalibriert=J\r\n\r\n");
    QString pro = QStringLiteral("[Allgemein]\r\nOrt=K\u00f6ln\r\n\r\n");
    int asked[5] = {0, 0, 0, 0, 0};

    // The lambdas capture this and read the fields each time they are called, so a text changed
    // after sources() is seen on the next turn. The Docs object must outlive the returned
    // MomSources.
    MomSources sources()
    {
        return MomSources{[this]() {
                               ++asked[0];
                               return mom;
                           },
                           [this]() {
                               ++asked[1];
                               return dos;
                           },
                           [this]() {
                               ++asked[2];
                               return inf;
                           },
                           [this]() {
                               ++asked[3];
                               return kal;
                           },
                           [this]() {
                               ++asked[4];
                               return pro;
                           }};
    }
};

// Reduces a message to its kind letters plus "+" when a payload follows, for example
// "MOM[Allgemein]..." gives "MOM+" while a bare "KAL" gives "KAL"; an empty message gives "-".
QString kind(const QString& message)
{
    return message.isEmpty() ? QStringLiteral("-") : message.left(3) + (message.size() > 3 ? "+" : "");
}

} // namespace

TEST(MomRotation, TheCounterChoosesTheDocumentOfEveryCycle)
{
    Docs d;
    MomRotation r;
    const MomSources q = d.sources();
    // cycle n: odd MOM; n mod 10: 0 INF, 2/6 DOS, 4 KAL, 8 PRO; unchanged INF/KAL/PRO give an empty payload
    // ("+" marks a payload); at 24 the remembered texts are forgotten.
    const char* expected[] = {
        "MOM+", "DOS+", "MOM+", "KAL+", "MOM+", "DOS+", "MOM+", "PRO+", "MOM+", "INF+", // 1..10
        "MOM+", "DOS+", "MOM+", "KAL",  "MOM+", "DOS+", "MOM+", "PRO",  "MOM+", "INF",  // 11..20
        "MOM+", "DOS+", "MOM+", "KAL+", "MOM+", "DOS+", "MOM+", "PRO+", "MOM+", "INF+", // 21..30 (24 clears)
    };
    for (int n = 1; n <= 30; ++n) {
        const QString m = r.nextMessage(q);
        EXPECT_EQ(kind(m), QString::fromLatin1(expected[n - 1])) << "cycle " << n;
        // A fresh rotation starts at 0 and is advanced before choosing, so after the n-th call the
        // counter reads n.
        EXPECT_EQ(r.Zaehler(), n);
    }
}

TEST(MomRotation, OneSecondCarriesFiveMomTwoDosAndAtMostOneOfEachOther)
{
    Docs d;
    MomRotation r;
    const MomSources q = d.sources();
    // Every start value in 0..59 covers each possible phase of the ten-cycle pattern several
    // times.
    for (int start = 0; start < 60; ++start) {
        MomRotation w;
        w.SetZaehler(start);
        int counts[5] = {0, 0, 0, 0, 0};
        const char* kinds[5] = {"MOM", "DOS", "INF", "KAL", "PRO"};
        for (int i = 0; i < 10; ++i) {
            // Counting framed bytes rather than messages leaves out unchanged documents, whose
            // frame is empty, hence the upper bounds for INF, KAL and PRO.
            const QByteArray frame = MomRotation::frameMessage(w.nextMessage(q));
            for (int k = 0; k < 5; ++k)
                counts[k] += frame.startsWith(kinds[k]) ? 1 : 0;
        }
        EXPECT_EQ(counts[0], 5) << "start " << start;
        EXPECT_EQ(counts[1], 2) << "start " << start;
        EXPECT_LE(counts[2], 1);
        EXPECT_LE(counts[3], 1);
        EXPECT_LE(counts[4], 1);
    }
}

TEST(MomRotation, AnUnchangedInfoIsSentAgainWithin34Cycles)
{
    Docs d;
    const MomSources q = d.sources();
    // Whatever cycle the rotation starts in, two sendings of an unchanged "INF" are never more than 34 apart.
    for (int start = 0; start < 120; ++start) {
        MomRotation r;
        r.SetZaehler(start);
        int last = -1;
        int maxGap = 0;
        // The index i is 1-based, so last stays -1 only if no INF was framed; the assertion after
        // the loop rules that out.
        for (int i = 1; i <= 200; ++i) {
            if (!MomRotation::frameMessage(r.nextMessage(q)).startsWith("INF"))
                continue;
            if (last >= 0)
                maxGap = std::max(maxGap, i - last);
            last = i;
        }
        EXPECT_GT(last, 0);
        EXPECT_LE(maxGap, 34) << "start " << start;
    }
}

TEST(MomRotation, AChangedDocumentIsSentAtItsNextTurn)
{
    Docs d;
    MomRotation r;
    const MomSources q = d.sources();
    for (int n = 1; n <= 10; ++n)
        r.nextMessage(q);
    // Cycle 10 has just sent the old INF, so the next INF turn is cycle 20, the last message of
    // the following loop.
    d.inf = QStringLiteral("[Allgemein]\r\nHardware=KX7\r\n\r\n");
    QString m;
    for (int n = 11; n <= 20; ++n)
        m = r.nextMessage(q);
    // The changed text goes out in full even though an unchanged one would have been suppressed at
    // cycle 20.
    EXPECT_EQ(m, QStringLiteral("INF") + d.inf);
}

TEST(MomRotation, OnlyTheDocumentThatIsDueIsAskedFor)
{
    Docs d;
    MomRotation r;
    const MomSources q = d.sources();
    for (int n = 1; n <= 10; ++n)
        r.nextMessage(q);
    // MOM is asked on cycles 1, 3, 5, 7 and 9, DOS on 2 and 6, KAL on 4, PRO on 8 and INF on 10.
    EXPECT_EQ(d.asked[0], 5); // MOM
    EXPECT_EQ(d.asked[1], 2); // DOS
    EXPECT_EQ(d.asked[2], 1); // INF
    EXPECT_EQ(d.asked[3], 1); // KAL
    EXPECT_EQ(d.asked[4], 1); // PRO
}

TEST(MomRotation, MessagesOfAtMostFiveCharactersAreNotFramed)
{
    EXPECT_TRUE(MomRotation::frameMessage(QStringLiteral("MOM")).isEmpty());
    // Five characters, kind plus two, still count as empty; six is the first length that is
    // framed.
    EXPECT_TRUE(MomRotation::frameMessage(QStringLiteral("MOMab")).isEmpty());
    // A body without its own final line break gets one, so the marker stands on a line of its own.
    EXPECT_EQ(MomRotation::frameMessage(QStringLiteral("MOMabc")), QByteArray("MOMabc\r\nMOM_END\r\n\n\n"));
    // Before the engine's first tick "MOM" is empty: nothing goes out.
    Docs d;
    d.mom.clear();
    MomRotation r;
    // Cycle 1 is MOM, and an empty document leaves only "MOM", which frames to nothing.
    EXPECT_TRUE(MomRotation::frameMessage(r.nextMessage(d.sources())).isEmpty());
}

TEST(MomRotation, TheFrameGluesTheKindToTheFirstHeaderAndReplacesUmlauts)
{
    Docs d;
    MomRotation r;
    r.SetZaehler(7); // next cycle is 8: "PRO"
    const QByteArray frame = MomRotation::frameMessage(r.nextMessage(d.sources()));
    // The document already ends in a line break, so no extra one is added before the marker.
    EXPECT_EQ(frame, QByteArray("PRO[Allgemein]\r\nOrt=K?ln\r\n\r\nMOM_END\r\n\n\n"));
}

TEST(MomRotation, TheCounterWrapsInsteadOfOverflowing)
{
    Docs d;
    MomRotation r;
    // Advancing from the largest qint32 must not be signed overflow; the next assertion expects
    // the smallest value instead.
    r.SetZaehler(std::numeric_limits<qint32>::max());
    const QString m = r.nextMessage(d.sources());
    EXPECT_EQ(r.Zaehler(), std::numeric_limits<qint32>::min());
    // -2147483648 is even and leaves -8 modulo 10: the protocol document's turn.
    EXPECT_EQ(m, QStringLiteral("PRO") + d.pro);
}

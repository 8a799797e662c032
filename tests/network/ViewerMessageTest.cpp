/*
 * Tests how viewer messages are applied. ApplyViewerMessage takes a tag and its text, replaces the
 * matching document in ValueDocuments, copies some values into the TMwTag and returns the kind it
 * recognised. splitViewerMessage cuts the tag from a received text, viewerTimeText reads the time
 * label from the dose document, and ResyncStatus tracks which half-hours have been fetched.
 */
#include "network/ViewerMessage.h"
#include "core/MwTag.h"
#include "core/ValueDocuments.h"

#include <gtest/gtest.h>

#include <memory>

TEST(ViewerMessage, EachKindReplacesItsDocument)
{
    ValueDocuments docs;
    auto valueSet = std::make_unique<TMwTag>();
    bool firstInfo = false;
    // FIniMom starts with an "Alt" section, so the MOM case can show that the old content is
    // dropped.
    docs.FIniMom.WriteString("Alt", "X", "1");

    // Each row pairs a tag with the kind ApplyViewerMessage must return and the document it must
    // fill.
    struct Case
    {
        const char* tag;
        ViewerMessageKind kind;
        TStringIniFile* doc;
    };
    const Case cases[] = {
        {"MOM", ViewerMessageKind::Mom, &docs.FIniMom},
        {"DOS", ViewerMessageKind::Dos, &docs.FIniDosis},
        {"KAL", ViewerMessageKind::Kal, &docs.FIniKaliKori},
        {"INF", ViewerMessageKind::Inf, &docs.FIniInfo},
    };
    for (const Case& c : cases) {
        const QString text = QStringLiteral("[Allgemein]\r\nQuelle=%1\r\n\r\nMOM_END\r\n").arg(c.tag);
        EXPECT_EQ(ApplyViewerMessage(c.tag, text, docs, *valueSet, firstInfo), c.kind) << c.tag;
        EXPECT_EQ(c.doc->ReadString("Allgemein", "Quelle", "-"), QString::fromLatin1(c.tag)) << c.tag;
        // The whole document is replaced, not merged; the "MOM_END" line matches no key.
        EXPECT_FALSE(c.doc->SectionExists("Alt")) << c.tag;
        EXPECT_EQ(c.doc->ReadString("Allgemein", "MOM_END", "-"), QStringLiteral("-"));
    }
}

// JemalsGestartet=J sets the day record's field to 1 and =N sets it back to 0.
TEST(ViewerMessage, MomCopiesJemalsGestartetIntoTheDayRecord)
{
    ValueDocuments docs;
    auto valueSet = std::make_unique<TMwTag>();
    bool firstInfo = false;
    ApplyViewerMessage("MOM", "[Allgemein]\r\nMessung=J\r\nJemalsGestartet=J\r\n", docs, *valueSet, firstInfo);
    EXPECT_EQ(valueSet->Werte.JemalsGestartet, 1);
    ApplyViewerMessage("MOM", "[Allgemein]\r\nJemalsGestartet=N\r\n", docs, *valueSet, firstInfo);
    EXPECT_EQ(valueSet->Werte.JemalsGestartet, 0);
}

// The optional erste pointer is true only for the first INF, because firstInfo stays set between
// calls; an INF without Taggrenze keeps 0.5, and Taggrenze=0 sets 0.
TEST(ViewerMessage, InfoSetsTheDayBoundaryAndReportsOnlyTheFirstInfo)
{
    ValueDocuments docs;
    auto valueSet = std::make_unique<TMwTag>();
    valueSet->SetTaggrenze(0.5);
    bool firstInfo = false;
    bool erste = false;
    // No boundary in the document: the viewer keeps its own.
    ApplyViewerMessage("INF", "[Allgemein]\r\nHardware=KX6\r\n", docs, *valueSet, firstInfo, &erste);
    EXPECT_TRUE(erste);
    EXPECT_TRUE(firstInfo);
    EXPECT_FLOAT_EQ(valueSet->Taggrenze(), 0.5f);

    ApplyViewerMessage("INF", "[Allgemein]\r\nTaggrenze=0\r\n", docs, *valueSet, firstInfo, &erste);
    EXPECT_FALSE(erste);
    EXPECT_FLOAT_EQ(valueSet->Taggrenze(), 0.0f);
}

// PRO text goes to the handler unchanged and returns Pro; an unknown tag returns Unbekannt and
// writes nothing into FIniMom.
TEST(ViewerMessage, ProtocolGoesToItsHandlerAndUnknownKindsAreIgnored)
{
    ValueDocuments docs;
    auto valueSet = std::make_unique<TMwTag>();
    bool firstInfo = false;
    QString report;
    EXPECT_EQ(ApplyViewerMessage("PRO", "[Allgemein]\r\nOrt=K?ln\r\n", docs, *valueSet, firstInfo, nullptr,
                                 [&](const QString& t) { report = t; }),
              ViewerMessageKind::Pro);
    EXPECT_EQ(report, QStringLiteral("[Allgemein]\r\nOrt=K?ln\r\n"));
    EXPECT_EQ(ApplyViewerMessage("XYZ", "[Allgemein]\r\nA=1\r\n", docs, *valueSet, firstInfo),
              ViewerMessageKind::Unbekannt);
    EXPECT_EQ(docs.FIniMom.GetSectionCount(), 0);

    QString tag, text;
    // The leading tag is split from the rest, e.g. "DOS[Allgemein]\r\n" gives "DOS" and
    // "[Allgemein]\r\n".
    splitViewerMessage(QStringLiteral("DOS[Allgemein]\r\n"), tag, text);
    EXPECT_EQ(tag, QStringLiteral("DOS"));
    EXPECT_EQ(text, QStringLiteral("[Allgemein]\r\n"));
}

TEST(ViewerMessage, TheTimeLabelShowsZeitOfTheDoseDocument)
{
    ValueDocuments docs;
    // With no Zeit key the label shows "-".
    EXPECT_EQ(viewerTimeText(docs), QStringLiteral("-"));
    docs.FIniDosis.WriteString("Allgemein", "Zeit", "21:15:03");
    EXPECT_EQ(viewerTimeText(docs), QStringLiteral("21:15:03"));
}

// Indices run from -3 to 47; firstMissing returns the lowest index not yet fetched, or false when
// every index is fetched.
TEST(ResyncStatus, TheFirstMissingHalfHourIsRequestedFirst)
{
    ResyncStatus s;
    int k = 99;
    ASSERT_TRUE(s.firstMissing(k));
    EXPECT_EQ(k, -3);
    for (int i = -3; i <= 10; ++i)
        s.setFetched(i, true);
    ASSERT_TRUE(s.firstMissing(k));
    EXPECT_EQ(k, 11);
    for (int i = 11; i <= 47; ++i)
        s.setFetched(i, true);
    EXPECT_FALSE(s.firstMissing(k));
    // -3 through 47 is 47 - (-3) + 1 = 51 slots.
    EXPECT_EQ(s.fetchedCount(), 51);
    s.setFetched(20, false);
    ASSERT_TRUE(s.firstMissing(k));
    EXPECT_EQ(k, 20);
    // Indices outside -3..47 change nothing.
    s.setFetched(48, false);
    s.setFetched(-4, false);
    // 51 minus index 20 gives 50; setting 48 and -4 had no effect.
    EXPECT_EQ(s.fetchedCount(), 50);
    EXPECT_FALSE(s.Geholt(48));
    s.clearAllFetched();
    EXPECT_EQ(s.fetchedCount(), 0);
}

/*
 * Tests the web dashboard's access-code helpers and wrong-code backoff on their own, with no
 * server running: hashing and matching codes, reading the code out of a bearer token, and counting
 * wrong codes per address. Every time given to WrongCodeBackoff is a millisecond value that the
 * test advances itself, so each wait is checked exactly without sleeping.
 */
#include "web/WebAccess.h"

#include <gtest/gtest.h>

using namespace web;

TEST(WebAccess, HashIsSaltedAndMatchesOnlyTheCode)
{
    // The second argument is the round count. It shows up as the second `$`-separated field of the
    // stored string.
    const QString a = hashAccessCode(QStringLiteral("Bühne 7"), 1000);
    const QString b = hashAccessCode(QStringLiteral("Bühne 7"), 1000);
    EXPECT_TRUE(a.startsWith(QStringLiteral("pbkdf2-sha256$1000$")));
    EXPECT_NE(a, b); // a new salt every time
    EXPECT_FALSE(a.contains(QStringLiteral("Bühne")));
    EXPECT_TRUE(accessCodeMatches(a, QStringLiteral("Bühne 7")));
    EXPECT_TRUE(accessCodeMatches(b, QStringLiteral("Bühne 7")));
    EXPECT_FALSE(accessCodeMatches(a, QStringLiteral("Bühne 8")));
    // Matching is case-sensitive: only the first letter differs here.
    EXPECT_FALSE(accessCodeMatches(a, QStringLiteral("bühne 7")));
    EXPECT_FALSE(accessCodeMatches(a, QString()));
}

TEST(WebAccess, EmptyCodeGivesNoHashAndMalformedHashesMatchNothing)
{
    EXPECT_TRUE(hashAccessCode(QString()).isEmpty());
    const QString good = hashAccessCode(QStringLiteral("x"), 1000);
    // None of these may match even the right code: an empty string, no separators, zero rounds, an
    // unknown scheme, a round count that is not a number, and a hash with its end cut off.
    for (const QString& bad : {QString(), QStringLiteral("x"), QStringLiteral("pbkdf2-sha256$0$AAAA$AAAA"),
                               QStringLiteral("md5$1000$AAAA$AAAA"), QString(good).replace(QStringLiteral("$1000$"), QStringLiteral("$abc$")),
                               good.left(good.size() - 8)})
        EXPECT_FALSE(accessCodeMatches(bad, QStringLiteral("x"))) << bad.toStdString();
}

TEST(WebAccess, ConstantTimeEquals)
{
    EXPECT_TRUE(constantTimeEquals("abc", "abc"));
    EXPECT_FALSE(constantTimeEquals("abc", "abd"));
    EXPECT_FALSE(constantTimeEquals("abc", "ab"));
    // Two empty arrays compare equal.
    EXPECT_TRUE(constantTimeEquals({}, {}));
}

TEST(WebAccess, BearerTokenFormsGiveTheCode)
{
    const QString code = QStringLiteral("Bühne-Nacht€7");
    const QByteArray utf8 = code.toUtf8();
    struct Case { const char* name; QByteArray token; QString expected; };
    // Blanks around the token are trimmed, and bytes that are not valid UTF-8 are read as Latin-1,
    // as the cases show.
    for (const Case& c : {Case{"base64 of UTF-8 (the page)", "b64:" + utf8.toBase64(), code},
                          Case{"base64url", "b64:" + utf8.toBase64(QByteArray::Base64UrlEncoding |
                                                                   QByteArray::OmitTrailingEquals), code},
                          Case{"UTF-8 as it is (scripts, Prometheus)", utf8, code},
                          Case{"blanks around", "  " + utf8 + " ", code},
                          Case{"Latin-1 byte of an older page", QByteArray("Gr\xfcne Wiese"), QStringLiteral("Grüne Wiese")},
                          Case{"plain ASCII", "Nacht 42", QStringLiteral("Nacht 42")},
                          Case{"prefix without base64 is the code itself", "b64:Nacht!", QStringLiteral("b64:Nacht!")},
                          Case{"empty", "", QString()}})
        EXPECT_EQ(codeFromBearer(c.token), c.expected) << c.name;
}

// Five wrong codes are free; then the waits double from the start value up to the most.
TEST(WebAccess, WrongCodesMakeTheAddressWaitTwiceAsLongEachTime)
{
    // The checks below read these options as free wrong codes (5), first wait (1000), longest wait
    // (60000), forget time (15 minutes) and most addresses kept (4096).
    WrongCodeBackoff b({5, 1000, 60000, 15 * 60 * 1000, 4096});
    const QString a = QStringLiteral("10.0.0.7");
    qint64 t = 0;
    for (int i = 1; i <= 4; ++i) {
        EXPECT_FALSE(b.wrong(a, t)) << i;
        EXPECT_EQ(b.waitMs(a, t), 0) << i;
    }
    EXPECT_TRUE(b.wrong(a, t)); // the fifth: waiting starts, said once
    // After the fifth wrong code the wait is 1000 ms. Each later wrong code doubles it: 1000,
    // 2000, … 32000, and then 64000 is capped at 60000. One millisecond before a wait ends, waitMs
    // returns 1.
    for (const qint64 expected : {1000, 2000, 4000, 8000, 16000, 32000, 60000, 60000}) {
        EXPECT_EQ(b.waitMs(a, t), expected);
        EXPECT_EQ(b.waitMs(a, t + expected - 1), 1);
        t += expected;
        EXPECT_EQ(b.waitMs(a, t), 0);
        EXPECT_FALSE(b.wrong(a, t)); // not said again
    }
    // Another address is not touched; a right code clears this one.
    EXPECT_EQ(b.waitMs(QStringLiteral("10.0.0.8"), t), 0);
    b.right(a);
    EXPECT_EQ(b.waitMs(a, t), 0);
    EXPECT_EQ(b.wrongCount(a), 0);
    // Quiet for longer than the forget time: a fresh start.
    for (int i = 0; i < 5; ++i)
        b.wrong(a, t);
    EXPECT_GT(b.waitMs(a, t), 0);
    // One millisecond past the forget time counts as quiet, so the next wrong code counts as the
    // first.
    t += 15 * 60 * 1000 + 1;
    EXPECT_FALSE(b.wrong(a, t));
    EXPECT_EQ(b.wrongCount(a), 1);
}

TEST(WebAccess, BackoffKeepsABoundedNumberOfAddresses)
{
    WrongCodeBackoff b({5, 1000, 60000, 15 * 60 * 1000, 100});
    for (int i = 0; i < 1000; ++i)
        b.wrong(QStringLiteral("10.1.%1.%2").arg(i / 250).arg(i % 250), i);
    EXPECT_LE(b.addressCount(), 100);
    // The newest are the ones kept.
    EXPECT_EQ(b.wrongCount(QStringLiteral("10.1.3.249")), 1);
    EXPECT_EQ(b.wrongCount(QStringLiteral("10.1.0.0")), 0);
}

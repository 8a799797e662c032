#include "web/WebAccess.h"

#include <gtest/gtest.h>

using namespace web;

TEST(WebAccess, HashIsSaltedAndMatchesOnlyTheCode)
{
    const QString a = hashAccessCode(QStringLiteral("Bühne 7"), 1000);
    const QString b = hashAccessCode(QStringLiteral("Bühne 7"), 1000);
    EXPECT_TRUE(a.startsWith(QStringLiteral("pbkdf2-sha256$1000$")));
    EXPECT_NE(a, b); // a new salt every time
    EXPECT_FALSE(a.contains(QStringLiteral("Bühne")));
    EXPECT_TRUE(accessCodeMatches(a, QStringLiteral("Bühne 7")));
    EXPECT_TRUE(accessCodeMatches(b, QStringLiteral("Bühne 7")));
    EXPECT_FALSE(accessCodeMatches(a, QStringLiteral("Bühne 8")));
    EXPECT_FALSE(accessCodeMatches(a, QStringLiteral("bühne 7")));
    EXPECT_FALSE(accessCodeMatches(a, QString()));
}

TEST(WebAccess, EmptyCodeGivesNoHashAndMalformedHashesMatchNothing)
{
    EXPECT_TRUE(hashAccessCode(QString()).isEmpty());
    const QString good = hashAccessCode(QStringLiteral("x"), 1000);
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
    EXPECT_TRUE(constantTimeEquals({}, {}));
}

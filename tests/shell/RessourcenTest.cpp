#include <QImage>
#include <gtest/gtest.h>

// Q_INIT_RESOURCE declares its function where it is used, so it stays outside any namespace.
static void registerLogos()
{
    Q_INIT_RESOURCE(logos);
}

namespace {
// The logo pictures of both languages, as the logo panel and the printed protocol look them up.
TEST(Resources, LogoImagesOfBothLanguages)
{
    registerLogos();
    for (const char* sprache : {"de", "en"})
        for (const char* theImage : {"imgHoch", "imgBreit", "imgHochDunkel", "imgBreitDunkel", "imgProt"}) {
            const QString pfad = QStringLiteral(":/logos/%1/%2.png").arg(sprache, theImage);
            const QImage img(pfad);
            ASSERT_FALSE(img.isNull()) << pfad.toStdString();
            const bool breit =
                QString::fromLatin1(theImage).startsWith("imgBreit") || QString::fromLatin1(theImage) == "imgProt";
            // Wide pictures are chosen for areas wider than 2.5 : 1; tall ones for the rest.
            if (breit)
                EXPECT_GE(img.width(), 3 * img.height()) << pfad.toStdString();
            else
                EXPECT_LT(img.width(), 2 * img.height()) << pfad.toStdString();
            EXPECT_TRUE(img.hasAlphaChannel()) << pfad.toStdString();
        }
}
} // namespace

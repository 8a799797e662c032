// End to end: a log written to disk, imported by its file name and exported as CSV minute values gives
// exactly the bytes of the golden file beside the tests (German settings: "," and "dd.mm.yyyy").

#include "FilesTestSupport.h"
#include "Xl2Fixture.h"
#include "files/Dateiverwaltung.h"
#include "localisation/Sprache.h"
#include "platform/FormatSettings.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace xl2test;

namespace {

TEST(Xl2Golden, AnImportedLogExportsAsTheGoldenCsv)
{
    ScopedFormatSettings fs(RegionalFormat::german());
    Sprache().SetSprache('D');
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    LogLayout layout;
    layout.start = "2024-05-03, 23:50:00";
    layout.end = "2024-05-04, 00:20:00";
    layout.firstRow = EncodeDateTime(2024, 5, 3, 23, 48, 0, 0);
    layout.rows = 35; // 23:48 ... 00:22, a few rows on both sides of S and E
    layout.decimal = ',';
    const QString log = dir.filePath("fixture.txt");
    ASSERT_TRUE(filestest::writeAll(log, windows1252(logText(layout))));

    PlainMeasurementOwner o;
    const TXl2Ergebnis r = TDateiverwaltung::Xl2LogImportieren(log, o);
    ASSERT_TRUE(r.importiert);
    EXPECT_TRUE(r.userMessages.isEmpty());
    const QString csv = dir.filePath("export.csv");
    ASSERT_TRUE(TDateiverwaltung::DateiSpeichern(csv, o).ok);

    const QByteArray golden = filestest::readAll(QStringLiteral(PEGRIX_TEST_DATA "/xl2_export.csv"));
    ASSERT_FALSE(golden.isEmpty());
    EXPECT_EQ(filestest::readAll(csv), golden);
}

} // namespace

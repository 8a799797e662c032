// The calibration file's numbers, whatever decimal format wrote them and whatever the system uses now;
// a number that does not read is named and never replaced by a default behind the operator's back.

#include "KaliKoriTestSupport.h"

#include "core/MemoIni.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeCalibrationFile(const QString& path, const QString& fs0, const QString& fs1, const QString& ka,
                          const QString& kc)
{
    TStringIniFile alt;
    alt.SetFileName2(path);
    alt.WriteString("Kanal 0", "FullScale", fs0);
    alt.WriteString("Kanal 1", "FullScale", fs1);
    alt.WriteString("Korrektur", "KA", ka);
    alt.WriteString("Korrektur", "KC", kc);
    ASSERT_TRUE(alt.UpdateFile());
}

struct FormatCase
{
    const char* name;
    bool germanSystem;
    const char* fs0;
    const char* fs1;
    const char* ka;
    const char* kc;
};

class CalibrationFileFormats : public ::testing::TestWithParam<FormatCase>
{
};

TEST_P(CalibrationFileFormats, NumbersReadWithEitherDecimalSeparator)
{
    const FormatCase& f = GetParam();
    CalibrationRig rig;
    ScopedFormatSettings format(f.germanSystem ? RegionalFormat::german() : RegionalFormat::english());
    writeCalibrationFile(rig.calibrationFilePath, f.fs0, f.fs1, f.ka, f.kc);
    TKaliKori& calibrationObject = rig.create();
    EXPECT_NEAR(calibrationObject.FullScale(0), 138.5f, 1e-4);
    EXPECT_NEAR(calibrationObject.FullScale(1), 139.0f, 1e-4);
    calibrationObject.KoriLoad();
    EXPECT_TRUE(rig.dialog.koriAbfrage);
    calibrationObject.KoriAnwenden();
    EXPECT_NEAR(calibrationObject.Korrektur(0), 4.5f, 1e-5);
    EXPECT_NEAR(calibrationObject.Korrektur(1), 8.0f, 1e-5);
    EXPECT_TRUE(calibrationObject.unreadKeyMessages().isEmpty());
    EXPECT_TRUE(rig.dialog.userMessages.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Formats, CalibrationFileFormats,
    ::testing::Values(FormatCase{"EnglishFileGermanSystem", true, "138.50", "139", "4.50", "8.00"},
                      FormatCase{"GermanFileEnglishSystem", false, "138,50", "139", "4,50", "8,00"},
                      FormatCase{"GermanFileGermanSystem", true, "138,50", "139,00", "4,5", "8"},
                      FormatCase{"EnglishFileEnglishSystem", false, " 138.5 ", "139.0", "4.5", "8.0"}),
    [](const auto& info) { return std::string(info.param.name); });

struct UnreadCase
{
    const char* name;
    const char* fullScale0; // channel A's stored full scale
    bool fullScaleReads;
};

class CalibrationFileUnreadFullScale : public ::testing::TestWithParam<UnreadCase>
{
};

// The channel runs on the default full scale, but says so: memo, event log, "Kalibriert" N even when
// the history would make it J, and the file keeps the text for someone to mend.
TEST_P(CalibrationFileUnreadFullScale, IsNamedAndTheChannelShowsUncalibrated)
{
    const UnreadCase& f = GetParam();
    CalibrationRig rig;
    rig.create();
    rig.runCalibration(113.2f, 113.2f); // a valid calibration today, stored
    rig.calibrationObject.reset();
    {
        TStringIniFile alt(rig.calibrationFilePath);
        alt.SetFileName2(rig.calibrationFilePath);
        alt.WriteString("Kanal 0", "FullScale", f.fullScale0);
        ASSERT_TRUE(alt.UpdateFile());
    }
    rig.docs.FIniKaliKori.SetAsString(QString());
    rig.dialog.calibrationMemo.clear();
    TKaliKori& calibrationObject = rig.create();
    QStringList events;
    for (const QString& t : calibrationObject.unreadKeyMessages())
        events << t;

    if (f.fullScaleReads) {
        EXPECT_TRUE(events.isEmpty());
    } else {
        ASSERT_EQ(events.size(), 1);
        EXPECT_TRUE(events[0].contains("\"FullScale\" in [Kanal 0]")) << events[0].toStdString();
        EXPECT_TRUE(events[0].contains(QString::fromLatin1(f.fullScale0))) << events[0].toStdString();
        EXPECT_TRUE(rig.dialog.calibrationMemo.contains(events[0]));
        EXPECT_FLOAT_EQ(calibrationObject.FullScale(0), 140.0f);
    }
    calibrationObject.KaliLoad();
    EXPECT_EQ(rig.docs.FIniKaliKori.ReadString("Kanal 0", "Kalibriert", ""), f.fullScaleReads ? "J" : "N");
    EXPECT_EQ(rig.docs.FIniKaliKori.ReadString("Kanal 1", "Kalibriert", ""), "J");
    EXPECT_EQ(rig.engine.Kalibriert(0), f.fullScaleReads);
    EXPECT_TRUE(rig.engine.Kalibriert(1));
    EXPECT_EQ(rig.dataFile().ReadString("Kanal 0", "FullScale", ""), QString::fromLatin1(f.fullScale0));
}

INSTANTIATE_TEST_SUITE_P(Values, CalibrationFileUnreadFullScale,
                         ::testing::Values(UnreadCase{"Reads", "139,25", true}, UnreadCase{"Letters", "1x0", false},
                                           UnreadCase{"NotFinite", "INF", false},
                                           UnreadCase{"NaN", "NAN", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// "Korrekturwerte laden" with an offset that does not read: named, apply refused, the stored offsets
// and the file stay as they are; a new correction measurement makes apply possible again.
TEST(CalibrationFileUnreadOffsets, ApplyNeverWritesWhatDidNotRead)
{
    CalibrationRig rig;
    writeCalibrationFile(rig.calibrationFilePath, "140", "140", "4.50", "acht");
    TKaliKori& calibrationObject = rig.create();
    QStringList events;
    calibrationObject.OnUnreadKey = [&](const QString& t) { events << t; };
    const QByteArray vorher = fileBytes(rig.calibrationFilePath);

    calibrationObject.KoriLoad();
    ASSERT_EQ(events.size(), 1);
    EXPECT_TRUE(events[0].contains("\"KC\" in [Korrektur]")) << events[0].toStdString();
    EXPECT_TRUE(rig.dialog.calibrationMemo.contains(events[0]));
    EXPECT_FALSE(rig.dialog.koriAbfrage);
    EXPECT_EQ(rig.docs.FIniKaliKori.ReadString("Kanal 1", "Kalibriert", ""), "N");
    EXPECT_TRUE(calibrationObject.storedValueUnread(1));

    calibrationObject.KoriAnwenden(); // the button is disabled; a stray call is refused as well
    EXPECT_FLOAT_EQ(calibrationObject.Korrektur(0), 0.0f);
    EXPECT_FLOAT_EQ(calibrationObject.Korrektur(1), 0.0f);
    EXPECT_FALSE(rig.engine.Korrigiert());
    EXPECT_EQ(fileBytes(rig.calibrationFilePath), vorher);
    ASSERT_FALSE(rig.dialog.userMessages.isEmpty());
    EXPECT_TRUE(rig.dialog.userMessages.last().contains("nicht lesbar"));

    // A new measurement at all three points: apply works again with the measured values.
    rig.korrektur(ksSerMIA, 95.0f, 60.0f);
    rig.korrektur(ksSerMIC, 60.0f, 100.0f);
    rig.korrektur(ksSerEI, 90.5f, 92.0f);
    EXPECT_TRUE(rig.dialog.koriAbfrage);
    calibrationObject.KoriAnwenden();
    EXPECT_NEAR(calibrationObject.Korrektur(0), 4.5f, 0.01);
    EXPECT_NEAR(calibrationObject.Korrektur(1), 8.0f, 0.01);
}

} // namespace

// Calibration runs against a calibrator: sampling, the checks and their questions, the history lines,
// the .kal file and the "KAL" document.

#include "KaliKoriTestSupport.h"

#include "platform/Formatting.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

QString stempel(TDateTime t)
{
    const RegionalFormat& fs = FormatSettings();
    return FormatDateTime(fs.ShortDateFormat + QStringLiteral(" hh:nn:ss"), t, fs);
}

const QString Dennoch = QStringLiteral("\r\n\r\nSoll die Kalibrierung dennoch angenommen werden?");

class Kalibrierung : public ::testing::Test
{
protected:
    KaliRig rig;
};

TEST_F(Kalibrierung, RunSamplesSixtyTicksAfterFiveAndCountsDownOnTheButton)
{
    TKaliKori& kali = rig.erzeugen();
    rig.pegel(113.2f, 113.2f);
    ASSERT_TRUE(kali.KaliStart());
    EXPECT_EQ(rig.engine.Status(), hsKalibrierung);
    EXPECT_EQ(kali.Start(), 60);
    EXPECT_EQ(kali.Zaehler(), 65);
    EXPECT_FALSE(rig.dialog.tabs);
    EXPECT_FALSE(rig.dialog.kaliKnoepfe);
    EXPECT_FALSE(kali.KaliStart()) << "a second start during the run";

    for (int i = 0; i < 5; ++i)
        rig.tick();
    EXPECT_EQ(kali.PegelListe().Count(), 0) << "the first five ticks add nothing";
    EXPECT_EQ(rig.dialog.kaliStart, "60");
    for (int i = 0; i < 59; ++i)
        rig.tick();
    EXPECT_EQ(kali.PegelListe().Count(), 59);
    EXPECT_EQ(rig.dialog.kaliStart, "1");
    rig.tick();
    EXPECT_EQ(kali.PegelListe().Count(), 60);
    EXPECT_EQ(kali.evaluationCount(), 0) << "the evaluation runs outside the engine's tick";
    EXPECT_TRUE(kali.runInProgress());
    QCoreApplication::processEvents();
    EXPECT_EQ(kali.evaluationCount(), 1);
    EXPECT_FALSE(kali.runInProgress());
    EXPECT_EQ(rig.engine.Status(), hsPause);
    EXPECT_TRUE(rig.dialog.tabs);
    EXPECT_TRUE(rig.dialog.kaliKnoepfe);
    EXPECT_EQ(rig.dialog.kaliStart, "Kalibrierung starten");
}

TEST_F(Kalibrierung, SmallCorrectionIsAcceptedWithoutQuestion)
{
    TKaliKori& kali = rig.erzeugen();
    const TDateTime ende = rig.uhr.now() + 65 * 100.0 / 86400000.0;
    rig.kalibrieren(113.2f, 113.2f);
    EXPECT_TRUE(rig.dialog.questionsAsked.isEmpty());
    EXPECT_TRUE(rig.dialog.userMessages.isEmpty()) << rig.dialog.userMessages.join("|").toStdString();
    EXPECT_NEAR(kali.FullScale(0), 140.80f, 0.005);
    EXPECT_NEAR(kali.FullScale(1), 140.80f, 0.005);

    const QString s = stempel(ende);
    const QString a = "A: " + s + "   M: 113,20  D: 0,00  K:  114,00  Ä: 0,80  FS: 140,80";
    const QString c = "C: " + s + "   M: 113,20  D: 0,00  K:  114,00  Ä: 0,80  FS: 140,80";
    EXPECT_EQ(rig.dialog.kalibrierMemo, (QStringList{a, c, ""}));

    const TStringIniFile datei = rig.datei();
    EXPECT_EQ(datei.ReadString("Kanal 0", "Zeile", ""), a);
    EXPECT_EQ(datei.ReadString("Kanal 1", "Datum", ""), s);
    EXPECT_NEAR(datei.ReadFloat("Kanal 0", "FullScale", 0), 140.8, 0.005);
    EXPECT_EQ(datei.ReadString("Kanal 0", "Kalibriert", ""), "N") << "the file keeps the loaded state";
    EXPECT_EQ(datei.ReadInteger("Kalibrierungshistorie", "Count", 0), 3);
    EXPECT_EQ(datei.ReadString("Kalibrierungshistorie", "Zeile_2", ""), c);

    EXPECT_EQ(rig.docs.FIniKaliKori.ReadString("Kanal 0", "Kalibriert", ""), "J");
    EXPECT_EQ(rig.docs.FIniKaliKori.ReadString("Kanal 1", "Kalibriert", ""), "J");
    EXPECT_EQ(rig.docs.FIniKaliKori.ReadString("Kanal 0", "Zeile", ""), a);
    EXPECT_TRUE(rig.engine.Kalibriert(0));
    EXPECT_TRUE(rig.engine.JemalsKalibriert());

    // The engine uses the new full scale from the next tick on.
    rig.tick();
    EXPECT_NEAR(rig.engine.Momentanwerte(0).FS, 140.80f, 0.005);
}

TEST_F(Kalibrierung, LargeCorrectionAsksAndNoKeepsEverything)
{
    TKaliKori& kali = rig.erzeugen();
    rig.dialog.antworten = {false, false};
    rig.kalibrieren(110.5f, 110.5f);
    ASSERT_EQ(rig.dialog.questionsAsked.size(), 2);
    EXPECT_EQ(rig.dialog.questionsAsked[0], "Kanal A: Die Kalibrierungskorrektur (3,50) liegt nicht im vorgesehenen "
                                    "Bereich (-3dB bis +3dB)." +
                                        Dennoch);
    EXPECT_TRUE(rig.dialog.questionsAsked[1].startsWith("Kanal C: Die Kalibrierungskorrektur (3,50)"));
    EXPECT_FLOAT_EQ(kali.FullScale(0), 140.0f);
    EXPECT_FLOAT_EQ(kali.FullScale(1), 140.0f);
    EXPECT_FALSE(kali.Kalidaten().ValueExists("Kanal 0", "FullScale"));
    EXPECT_FALSE(kali.Kalidaten().ValueExists("Kanal 0", "Zeile"));
    EXPECT_EQ(rig.dialog.kalibrierMemo, QStringList{""});
    EXPECT_FALSE(rig.engine.Kalibriert(0));
    // Nothing accepted: neither the file nor "KAL" changes.
    EXPECT_FALSE(QFile::exists(rig.calibrationFilePath));
    EXPECT_EQ(rig.docs.FIniKaliKori.GetAsString(), QString());
    EXPECT_EQ(rig.engine.Status(), hsPause);
}

TEST_F(Kalibrierung, LargeCorrectionAnsweredYesIsApplied)
{
    TKaliKori& kali = rig.erzeugen();
    rig.dialog.antworten = {true, true};
    rig.kalibrieren(110.5f, 110.5f);
    EXPECT_EQ(rig.dialog.questionsAsked.size(), 2);
    EXPECT_NEAR(kali.FullScale(0), 143.50f, 0.005);
    EXPECT_NEAR(kali.FullScale(1), 143.50f, 0.005);
}

TEST_F(Kalibrierung, SpreadAnsweredNoAsksNothingFurther)
{
    TKaliKori& kali = rig.erzeugen();
    rig.dialog.antworten = {false, false};
    rig.pegel(110.0f, 110.0f);
    kali.KaliStart();
    // Alternating 110.0 and 110.5: every window of 50 samples spreads 0.5 dB.
    rig.laufen([&](int i) { rig.pegel(i % 2 ? 110.5f : 110.0f, i % 2 ? 110.5f : 110.0f); });
    ASSERT_EQ(rig.dialog.questionsAsked.size(), 2);
    EXPECT_EQ(rig.dialog.questionsAsked[0],
              "Kanal A: Die Kalibrierungsdifferenz (0,50) liegt über 0,3 dB." + Dennoch);
    EXPECT_TRUE(rig.dialog.questionsAsked[1].startsWith("Kanal C: Die Kalibrierungsdifferenz (0,50)"));
    EXPECT_FLOAT_EQ(kali.FullScale(0), 140.0f);
}

struct BereichFall
{
    const char* name;
    const char* pegel;
    bool frage;
};

class KalibrierPegelBereich : public ::testing::TestWithParam<BereichFall>
{
};

TEST_P(KalibrierPegelBereich, OutsideNinetyTwoToOneHundredSixteenAsks)
{
    KaliRig rig;
    rig.calibrationSettings.WriteString("Kalibrierung", "Pegel", GetParam().pegel);
    TKaliKori& kali = rig.erzeugen();
    rig.dialog.antworten = {true, true};
    const float k = kali.Kaliwert();
    rig.kalibrieren(k - 0.5f, k - 0.5f);
    if (GetParam().frage) {
        ASSERT_EQ(rig.dialog.questionsAsked.size(), 2);
        EXPECT_EQ(rig.dialog.questionsAsked[0], "Kanal A: Der Kalibrierungspegel (" + QString(GetParam().pegel) +
                                            ") liegt nicht im vorgesehenen Bereich (92 dB - 116 dB)." +
                                            Dennoch);
    } else {
        EXPECT_TRUE(rig.dialog.questionsAsked.isEmpty());
    }
    EXPECT_NEAR(kali.FullScale(0), 140.5f, 0.005);
}

INSTANTIATE_TEST_SUITE_P(Faelle, KalibrierPegelBereich,
                         ::testing::Values(BereichFall{"Ninety_one", "91,00", true},
                                           BereichFall{"Ninety_two", "92,00", false},
                                           BereichFall{"One_hundred_sixteen", "116,00", false},
                                           BereichFall{"One_hundred_seventeen", "117,00", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Kalibrierung, EveryCheckFailingAsksSixQuestionsInOrder)
{
    rig.calibrationSettings.WriteString("Kalibrierung", "Pegel", "120");
    TKaliKori& kali = rig.erzeugen();
    rig.dialog.antworten = {true, true, true, true, true, true};
    rig.pegel(110.0f, 110.0f);
    kali.KaliStart();
    rig.laufen([&](int i) { rig.pegel(i % 2 ? 110.5f : 110.0f, i % 2 ? 110.5f : 110.0f); });
    ASSERT_EQ(rig.dialog.questionsAsked.size(), 6);
    const char* erwartet[6] = {
        "Kanal A: Die Kalibrierungsdifferenz",      "Kanal A: Der Kalibrierungspegel (120,00)",
        "Kanal A: Die Kalibrierungskorrektur",      "Kanal C: Die Kalibrierungsdifferenz",
        "Kanal C: Der Kalibrierungspegel (120,00)", "Kanal C: Die Kalibrierungskorrektur"};
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(rig.dialog.questionsAsked[i].startsWith(QString::fromUtf8(erwartet[i]))) << i;
    EXPECT_GT(kali.FullScale(0), 149.0f);
}

// A rejected channel is not shown as calibrated: "KAL" says "J" only for the accepted one.
TEST_F(Kalibrierung, RejectedChannelKeepsItsPreviousCalibratedState)
{
    TKaliKori& kali = rig.erzeugen();
    rig.dialog.antworten = {false};
    rig.kalibrieren(110.5f, 113.2f);
    EXPECT_EQ(rig.dialog.questionsAsked.size(), 1);
    EXPECT_FLOAT_EQ(kali.FullScale(0), 140.0f);
    EXPECT_NEAR(kali.FullScale(1), 140.8f, 0.005);
    EXPECT_EQ(rig.docs.FIniKaliKori.ReadString("Kanal 0", "Kalibriert", ""), "N");
    EXPECT_EQ(rig.docs.FIniKaliKori.ReadString("Kanal 1", "Kalibriert", ""), "J");
    EXPECT_FALSE(rig.engine.Kalibriert(0));
    EXPECT_TRUE(rig.engine.Kalibriert(1));

    // A later run that rejects channel C does not take its "J" away.
    rig.dialog.antworten = {false};
    rig.kalibrieren(114.0f, 110.0f);
    EXPECT_EQ(rig.docs.FIniKaliKori.ReadString("Kanal 0", "Kalibriert", ""), "J");
    EXPECT_EQ(rig.docs.FIniKaliKori.ReadString("Kanal 1", "Kalibriert", ""), "J");
}

// The engine keeps ticking while a question is open (a nested event loop): minutes are closed, the
// run is evaluated once and samples nothing more.
TEST_F(Kalibrierung, QuestionWhileTheEngineTicksEvaluatesOnceAndMinutesClose)
{
    rig.uhr.set(EncodeDateTime(2026, 12, 13, 10, 10, 50, 50));
    TKaliKori& kali = rig.erzeugen();
    rig.dialog.antworten = {true};
    int ticksImDialog = 0;
    rig.dialog.waehrendFrage = [&] {
        for (int i = 0; i < 50; ++i) {
            rig.tick();
            QCoreApplication::processEvents();
            ++ticksImDialog;
        }
    };
    const int minutenVorher = rig.minuteRows;
    rig.kalibrieren(110.5f, 113.2f);
    EXPECT_EQ(ticksImDialog, 50);
    EXPECT_EQ(kali.evaluationCount(), 1);
    EXPECT_EQ(rig.dialog.questionsAsked.size(), 1);
    EXPECT_EQ(kali.PegelListe().Count(), 60);
    EXPECT_EQ(rig.minuteRows, minutenVorher + 1) << "10:10 closed at 10:11:00 during the question";
    EXPECT_NEAR(kali.FullScale(0), 143.5f, 0.005);
    EXPECT_EQ(rig.dialog.kalibrierMemo.size(), 3);
    EXPECT_EQ(rig.engine.Status(), hsPause);
}

// Lines of earlier runs stay in the file, whatever the memo started with.
TEST_F(Kalibrierung, RunAppendsToTheStoredHistory)
{
    {
        TStringIniFile alt;
        alt.SetFileName2(rig.calibrationFilePath);
        QStringList zeilen;
        for (int i = 1; i <= 5; ++i) {
            alt.WriteString("Kalibrierungshistorie", "Zeile_" + QString::number(i), "K" + QString::number(i));
            alt.WriteString("Korrekturhistorie", "Zeile_" + QString::number(i), "R" + QString::number(i));
        }
        alt.WriteInteger("Kalibrierungshistorie", "Count", 5);
        alt.WriteInteger("Korrekturhistorie", "Count", 5);
        ASSERT_TRUE(alt.UpdateFile());
    }
    rig.erzeugen();
    EXPECT_TRUE(rig.dialog.kalibrierMemo.isEmpty());
    rig.kalibrieren(113.2f, 113.2f);
    const TStringIniFile datei = rig.datei();
    ASSERT_EQ(datei.ReadInteger("Kalibrierungshistorie", "Count", 0), 8);
    for (int i = 1; i <= 5; ++i)
        EXPECT_EQ(datei.ReadString("Kalibrierungshistorie", "Zeile_" + QString::number(i), ""),
                  "K" + QString::number(i));
    EXPECT_TRUE(datei.ReadString("Kalibrierungshistorie", "Zeile_6", "").startsWith("A: "));
    EXPECT_EQ(datei.ReadString("Korrekturhistorie", "Zeile_5", ""), "R5");
}

struct LadenFall
{
    const char* name;
    bool deutsch;
    int tage; // age of the stored calibration; -1: no "Datum"
    bool kalibriert;
};

class KaliLoadGueltigkeit : public ::testing::TestWithParam<LadenFall>
{
};

// "Datum" is written in the system's date-time text and read back in the same settings.
TEST_P(KaliLoadGueltigkeit, CalibratedWhileTheIntervalLasts)
{
    const LadenFall& f = GetParam();
    KaliRig rig;
    ScopedFormatSettings format(f.deutsch ? RegionalFormat::german() : RegionalFormat::english());
    rig.calibrationSettings.WriteString("Kalibrierung", "Intervall", "90");
    rig.erzeugen();
    if (f.tage >= 0) {
        rig.kalibrieren(113.2f, 113.2f);
        rig.uhr.set(rig.uhr.now() + f.tage);
    }
    TKaliKori& kali = rig.erzeugen(); // a new start: "Kalibriert" back to "N"
    EXPECT_EQ(kali.Kalidaten().ReadString("Kanal 0", "Kalibriert", ""), "N");
    kali.KaliLoad();
    const char* jn = f.kalibriert ? "J" : "N";
    EXPECT_EQ(rig.docs.FIniKaliKori.ReadString("Kanal 0", "Kalibriert", ""), jn);
    EXPECT_EQ(rig.docs.FIniKaliKori.ReadString("Kanal 1", "Kalibriert", ""), jn);
    EXPECT_EQ(kali.Kalidaten().ReadString("Kanal 1", "Kalibriert", ""), jn);
    if (f.tage >= 0) {
        ASSERT_EQ(rig.dialog.kalibrierMemo.size(), 2) << "the history's non-blank lines";
        EXPECT_TRUE(rig.dialog.kalibrierMemo[0].startsWith("A: "));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Faelle, KaliLoadGueltigkeit,
    ::testing::Values(LadenFall{"German89Days", true, 89, true}, LadenFall{"German90Days", true, 90, false},
                      LadenFall{"German91Days", true, 91, false}, LadenFall{"English89Days", false, 89, true},
                      LadenFall{"English91Days", false, 91, false}, LadenFall{"NoDate", true, -1, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(KalibrierungEinstellungen, NonFiniteKeysTakeTheirDefaults)
{
    KaliRig rig;
    rig.calibrationSettings.WriteString("Kalibrierung", "Pegel", "NAN");
    rig.calibrationSettings.WriteString("Kalibrierung", "Intervall", "INF");
    {
        TStringIniFile alt;
        alt.SetFileName2(rig.calibrationFilePath);
        alt.WriteString("Kanal 0", "FullScale", "INF");
        alt.WriteString("Kanal 1", "FullScale", "NAN");
        ASSERT_TRUE(alt.UpdateFile());
    }
    TKaliKori& kali = rig.erzeugen();
    EXPECT_FLOAT_EQ(kali.Kaliwert(), 114.0f);
    EXPECT_FLOAT_EQ(kali.KaliIntervall(), 90.0f);
    EXPECT_FLOAT_EQ(kali.FullScale(0), 140.0f);
    EXPECT_FLOAT_EQ(kali.FullScale(1), 140.0f);
    rig.kalibrieren(114.0f, 114.0f);
    EXPECT_TRUE(rig.dialog.questionsAsked.isEmpty());
    EXPECT_NEAR(kali.FullScale(0), 140.0f, 0.005);
}

TEST(KalibrierungEinstellungen, MissingFileAndSettingsGiveDefaults)
{
    KaliRig rig;
    TKaliKori& kali = rig.erzeugen();
    EXPECT_FLOAT_EQ(kali.Kaliwert(), 114.0f);
    EXPECT_FLOAT_EQ(kali.KaliIntervall(), 90.0f);
    EXPECT_FLOAT_EQ(kali.FullScale(0), 140.0f);
    EXPECT_FLOAT_EQ(kali.Korrektur(1), 0.0f);
    EXPECT_EQ(&rig.engine.Kalibrierung(), &kali);
    rig.kali.reset();
    EXPECT_FLOAT_EQ(rig.engine.Kalibrierung().FullScale(0), 140.0f) << "back to the engine's default";
}

// A source giving -inf: no mean, no question, a clear message; FS and the file stay.
TEST_F(Kalibrierung, NonFiniteLevelsRejectTheChannelWithAMessage)
{
    TKaliKori& kali = rig.erzeugen();
    rig.pegel(113.2f, 113.2f);
    rig.valueSource.Werte.MomF[0] = -std::numeric_limits<float>::infinity();
    kali.KaliStart();
    rig.laufen();
    EXPECT_TRUE(rig.dialog.questionsAsked.isEmpty());
    ASSERT_EQ(rig.dialog.userMessages.size(), 1);
    EXPECT_TRUE(rig.dialog.userMessages[0].startsWith("Kanal A: Es wurde kein gültiger Pegel gemessen"));
    EXPECT_FLOAT_EQ(kali.FullScale(0), 140.0f);
    EXPECT_NEAR(kali.FullScale(1), 140.8f, 0.005);
    EXPECT_EQ(rig.docs.FIniKaliKori.ReadString("Kanal 0", "Kalibriert", ""), "N");

    // Both channels without a level: nothing is written at all.
    KaliRig zweite;
    zweite.erzeugen();
    zweite.valueSource.Werte.MomF[0] = -std::numeric_limits<float>::infinity();
    zweite.valueSource.Werte.MomF[1] = std::numeric_limits<float>::quiet_NaN();
    zweite.kali->KaliStart();
    zweite.laufen();
    EXPECT_EQ(zweite.dialog.userMessages.size(), 2);
    EXPECT_FALSE(QFile::exists(zweite.calibrationFilePath));
    EXPECT_FLOAT_EQ(zweite.kali->FullScale(1), 140.0f);
}

// A data folder that cannot be written: the failure is shown with its reason, the results stay in
// memory and the next save writes them.
TEST_F(Kalibrierung, FailedSaveIsShownAndTriedAgain)
{
    QFile sperre(rig.dir.filePath("kein Ordner"));
    ASSERT_TRUE(sperre.open(QIODevice::WriteOnly));
    sperre.close();
    rig.calibrationFilePath = rig.dir.filePath("kein Ordner/Pegrix 2023.kal");
    TKaliKori& kali = rig.erzeugen();
    rig.kalibrieren(113.2f, 113.2f);
    ASSERT_EQ(rig.dialog.userMessages.size(), 1);
    EXPECT_TRUE(rig.dialog.userMessages[0].startsWith("Die Kalibrierungsdatei wurde nicht gespeichert: "));
    EXPECT_TRUE(rig.dialog.userMessages[0].contains("kein Ordner")) << rig.dialog.userMessages[0].toStdString();
    EXPECT_FALSE(kali.calibrationSaveError().isEmpty());
    EXPECT_NEAR(kali.FullScale(0), 140.8f, 0.005);

    ASSERT_TRUE(QFile::remove(rig.dir.filePath("kein Ordner")));
    ASSERT_TRUE(QDir(rig.dir.path()).mkdir("kein Ordner"));
    rig.kalibrieren(114.0f, 114.0f);
    EXPECT_EQ(rig.dialog.userMessages.size(), 1);
    EXPECT_TRUE(kali.calibrationSaveError().isEmpty());
    const TStringIniFile datei = rig.datei();
    EXPECT_EQ(datei.ReadInteger("Kalibrierungshistorie", "Count", 0), 6) << "both runs' lines";
    EXPECT_NEAR(datei.ReadFloat("Kanal 0", "FullScale", 0), 140.8, 0.01);
}

} // namespace

// The engine window's calibration tabs: buttons drive the calibration object, its results reach the
// memos, captions, grid and buttons; the dialog stays open during a run; and a WAV recording fed
// through the sound card's accumulator calibrates through the window's button.

#include "shell/frmKX6.h"

#include "calibration/KaliKori.h"
#include "common/SineWav.h"
#include "core/MwTag.h"
#include "core/RecordingSource.h"
#include "core/Soundkarte.h"
#include "core/StringIniFile.h"
#include "core/ValueDocuments.h"
#include "platform/Clock.h"
#include "platform/FormatSettings.h"
#include "session/MeasuringCycle.h"
#include "shell/Dienste.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

class FrageDienste : public TDienste
{
public:
    QStringList questionsAsked;
    QStringList userMessages;
    bool antwort = false;
    void Meldung(QWidget*, const QString& text) override { userMessages << text; }
    bool FrageJaNein(QWidget*, const QString& text) override
    {
        questionsAsked << text;
        return antwort;
    }
};

class FrmKX6Kalibrierung : public ::testing::Test
{
protected:
    ManualClock uhr{EncodeDateTime(2026, 12, 13, 10, 10, 0, 50)};
    ScopedClock aktiv{uhr};
    ScopedFormatSettings format{RegionalFormat::german()};
    QTemporaryDir dir;
    ValueDocuments docs;
    TMwTag tag;
    FixedSamples valueSource;
    TSoundkarte karte;
    SoundCardSource kartenQuelle{karte};
    TStringIniFile calibrationSettings;
    FrageDienste dienste;
    std::unique_ptr<MeasuringCycle> zyklus;
    std::unique_ptr<TKaliKori> kali;
    std::unique_ptr<TfrmKX6> fenster;
    std::function<void()> vorTick;

    void buildUi(ISampleSource& q)
    {
        MeasuringCycleOptions opt;
        opt.source = &q;
        opt.startTimer = false;
        zyklus = std::make_unique<MeasuringCycle>(docs, &tag, 0.5, opt);
        kali = std::make_unique<TKaliKori>(zyklus->engine(), docs.FIniKaliKori, calibrationFilePath(), &calibrationSettings);
        fenster = std::make_unique<TfrmKX6>(*zyklus);
        fenster->bindCalibration(kali.get(), &dienste);
    }
    ~FrmKX6Kalibrierung() override
    {
        fenster.reset();
        kali.reset();
    }

    QString calibrationFilePath() const { return dir.filePath("Pegrix 2023.kal"); }
    void pegel(float a, float c)
    {
        valueSource.Werte.MomF[0] = a - 140.0f;
        valueSource.Werte.MomF[1] = c - 140.0f;
        valueSource.Werte.Peak[0] = a + 3.0f - 140.0f;
        valueSource.Werte.Peak[1] = c + 3.0f - 140.0f;
    }
    void tick()
    {
        if (vorTick)
            vorTick();
        uhr.advanceMs(100);
        fenster->Timer1Timer();
        QApplication::processEvents();
    }
    void laufen()
    {
        for (int i = 0; i < 2000 && kali->runInProgress(); ++i)
            tick();
    }
};

TEST_F(FrmKX6Kalibrierung, StartButtonRunsTheCalibrationAndTheMemoShowsTheResult)
{
    buildUi(valueSource);
    pegel(113.2f, 113.2f);
    fenster->show();
    fenster->tcKX6->setCurrentIndex(1);
    QTest::mouseClick(fenster->btnKaliStart, Qt::LeftButton);
    EXPECT_EQ(fenster->Status(), hsKalibrierung);
    EXPECT_FALSE(fenster->tcKX6->isEnabled());
    EXPECT_FALSE(fenster->btnDialogSchliessen->isEnabled());
    for (int i = 0; i < 10; ++i)
        tick();
    EXPECT_EQ(fenster->btnKaliStart->text(), "55");

    // Closing does nothing during the run: button, Esc, close box.
    fenster->btnDialogSchliessen->click();
    QTest::keyClick(fenster.get(), Qt::Key_Escape);
    fenster->close();
    EXPECT_TRUE(fenster->isVisible());

    laufen();
    EXPECT_EQ(fenster->Status(), hsPause);
    EXPECT_TRUE(fenster->tcKX6->isEnabled());
    EXPECT_TRUE(fenster->btnKaliStart->isEnabled());
    EXPECT_TRUE(fenster->btnDialogSchliessen->isEnabled());
    EXPECT_EQ(fenster->btnKaliStart->text(), "Kalibrierung starten");
    const QStringList zeilen = fenster->memKalibrierungsergebnisse->toPlainText().split('\n');
    ASSERT_EQ(zeilen.size(), 3);
    EXPECT_TRUE(zeilen[0].startsWith("A: ")) << zeilen[0].toStdString();
    EXPECT_TRUE(zeilen[1].endsWith("M: 113,20  D: 0,00  K:  114,00  Ä: 0,80  FS: 140,80"));
    EXPECT_TRUE(dienste.questionsAsked.isEmpty());

    fenster->btnDialogSchliessen->click();
    EXPECT_FALSE(fenster->isVisible());
}

TEST_F(FrmKX6Kalibrierung, QuestionsGoThroughTheServices)
{
    buildUi(valueSource);
    pegel(110.5f, 113.2f);
    dienste.antwort = false;
    fenster->btnKaliStart->click();
    laufen();
    ASSERT_EQ(dienste.questionsAsked.size(), 1);
    EXPECT_TRUE(dienste.questionsAsked[0].startsWith("Kanal A: Die Kalibrierungskorrektur (3,50)"));
    EXPECT_FLOAT_EQ(kali->FullScale(0), 140.0f);
    EXPECT_EQ(docs.FIniKaliKori.ReadString("Kanal 0", "Kalibriert", ""), "N");
    EXPECT_EQ(docs.FIniKaliKori.ReadString("Kanal 1", "Kalibriert", ""), "J");
}

TEST_F(FrmKX6Kalibrierung, CorrectionButtonsFillTheGridAndApply)
{
    buildUi(valueSource);
    fenster->rb5s->setChecked(true);
    pegel(95.0f, 60.0f);
    fenster->btnKoriMIA->click();
    EXPECT_EQ(kali->Start(), 50);
    EXPECT_FALSE(fenster->tcKX6->isEnabled());
    tick();
    EXPECT_EQ(fenster->btnKoriMIA->text(), "54");
    laufen();
    EXPECT_EQ(fenster->btnKoriMIA->text(), QString::fromUtf8("Messung am maßgeblichen Immissionsort MIA"));
    pegel(60.0f, 100.0f);
    fenster->btnKoriMIC->click();
    laufen();
    pegel(90.5f, 92.0f);
    fenster->btnKoriEI->click();
    laufen();
    EXPECT_EQ(fenster->sgKorrektur->item(0, 1)->text(), "M: 95,00 D: 0,00");
    EXPECT_EQ(fenster->sgKorrektur->item(3, 2)->text(), "(M: 95,00 D: 0,00)");
    EXPECT_EQ(fenster->sgKorrektur->item(0, 3)->text(), "4,50");
    EXPECT_EQ(fenster->sgKorrektur->item(1, 3)->text(), "8,00");
    EXPECT_TRUE(fenster->btnKoriAbfrage->isEnabled());
    EXPECT_EQ(fenster->memKorrekturwerte->toPlainText().split('\n').size(), 3);

    fenster->btnKoriAbfrage->click();
    EXPECT_NEAR(fenster->Engine().Kalibrierung().Korrektur(0), 4.5f, 1e-4);
    EXPECT_TRUE(fenster->Korrigiert());
    EXPECT_FALSE(fenster->btnKoriMIA->isEnabled()) << "no measurement while corrected";
    EXPECT_TRUE(fenster->btnKoriClear->isEnabled());
    EXPECT_TRUE(fenster->lblKorrektur->text().endsWith("Korrekturwerte anwenden       KA: 4,50   KC: 8,00"));
    EXPECT_EQ(fenster->sgWerte->item(zK, 0)->text(), "4,50");

    fenster->btnKoriClear->click();
    EXPECT_FLOAT_EQ(fenster->Engine().Kalibrierung().Korrektur(0), 0.0f);
    EXPECT_TRUE(fenster->btnKoriMIA->isEnabled());
    EXPECT_TRUE(fenster->btnKoriLaden->isEnabled());

    fenster->btnKoriLaden->click();
    EXPECT_EQ(fenster->sgKorrektur->item(0, 3)->text(), "4,50");
    EXPECT_TRUE(fenster->memKorrekturwerte->toPlainText().endsWith("Korrekturwerte geladen"));
}

TEST_F(FrmKX6Kalibrierung, LoadingTheHistoryFillsTheMemo)
{
    {
        TStringIniFile alt;
        alt.SetFileName2(calibrationFilePath());
        alt.WriteString("Kalibrierungshistorie", "Count", "3");
        alt.WriteString("Kalibrierungshistorie", "Zeile_1", "A: alt");
        alt.WriteString("Kalibrierungshistorie", "Zeile_2", "");
        alt.WriteString("Kalibrierungshistorie", "Zeile_3", "C: alt");
        ASSERT_TRUE(alt.UpdateFile());
    }
    buildUi(valueSource);
    fenster->btnKaliAbfrage->click();
    EXPECT_EQ(fenster->memKalibrierungsergebnisse->toPlainText(), "A: alt\nC: alt");
}

// A measurement started from outside (the schedule) ends the run: no evaluation, the controls return.
TEST_F(FrmKX6Kalibrierung, RunLeftFromOutsideGivesTheControlsBack)
{
    buildUi(valueSource);
    pegel(113.2f, 113.2f);
    fenster->btnKaliStart->click();
    for (int i = 0; i < 10; ++i)
        tick();
    ASSERT_FALSE(fenster->tcKX6->isEnabled());
    fenster->SetStatus(hsMessung);
    EXPECT_TRUE(fenster->tcKX6->isEnabled());
    EXPECT_TRUE(fenster->btnDialogSchliessen->isEnabled());
    EXPECT_EQ(fenster->btnKaliStart->text(), "Kalibrierung starten");
    EXPECT_FALSE(kali->runInProgress());
    for (int i = 0; i < 70; ++i)
        tick();
    EXPECT_EQ(kali->evaluationCount(), 0);
    EXPECT_FLOAT_EQ(kali->FullScale(0), 140.0f);
    fenster->SetStatus(hsPause);
    EXPECT_TRUE(fenster->btnKaliStart->isEnabled());
}

struct WavFall
{
    double spitze;
    float fs;
};

class FrmKX6Wav : public FrmKX6Kalibrierung, public ::testing::WithParamInterface<WavFall>
{
};

// The real chain without a device: RecordingSource adds 4410 frames to the sound card's accumulator
// before every tick, the engine reads the card, the window's button starts the run.
TEST_P(FrmKX6Wav, RecordingCalibratesThroughTheButton)
{
    const QString wav = dir.filePath("kalibrator.wav");
    ASSERT_TRUE(testwav::WriteSine(wav, GetParam().spitze));
    RecordingSource aufnahme;
    QString fehler;
    ASSERT_TRUE(aufnahme.open(wav, &fehler)) << fehler.toStdString();
    buildUi(kartenQuelle);
    vorTick = [&] { aufnahme.feed(karte, 4410); };
    dienste.antwort = false;
    fenster->btnKaliStart->click();
    laufen();
    EXPECT_NEAR(kali->FullScale(0), GetParam().fs, 0.02);
    EXPECT_NEAR(kali->FullScale(1), GetParam().fs, 0.02);
    if (GetParam().fs > 140.5f) {
        EXPECT_TRUE(dienste.questionsAsked.isEmpty());
        EXPECT_NEAR(TStringIniFile(calibrationFilePath()).ReadFloat("Kanal 0", "FullScale", 0), GetParam().fs, 0.02);
        EXPECT_NEAR(docs.FIniKaliKori.ReadFloat("Kanal 1", "FullScale", 0), GetParam().fs, 0.02);
        EXPECT_EQ(docs.FIniKaliKori.ReadString("Kanal 0", "Kalibriert", ""), "J");
    } else {
        EXPECT_EQ(dienste.questionsAsked.size(), 2);
        EXPECT_FALSE(QFile::exists(calibrationFilePath()));
    }
}

INSTANTIATE_TEST_SUITE_P(Pegel, FrmKX6Wav,
                         ::testing::Values(WavFall{2118.0, 140.80f}, WavFall{1552.0, 140.00f}),
                         [](const auto& info) {
                             return info.param.spitze > 2000 ? "At113_2dB" : "At110_5dB";
                         });

} // namespace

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
#include "localisation/Sprache.h"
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

// Stands in for the services object. It records every message and question, and answers every
// yes/no question with antwort, so a test can choose to accept or reject.
class QuestionServices : public TDienste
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
    // Fixed start time, so the run lengths that follow are exact counts of 100 ms ticks. The
    // German format makes numbers read with a comma, as in "0,5 s von 6".
    ManualClock manualClock{EncodeDateTime(2026, 12, 13, 10, 10, 0, 50)};
    ScopedClock aktiv{manualClock};
    ScopedFormatSettings format{RegionalFormat::german()};
    QTemporaryDir dir;
    ValueDocuments docs;
    TMwTag tag;
    FixedSamples valueSource;
    TSoundkarte karte;
    SoundCardSource cardSource{karte};
    TStringIniFile calibrationSettings;
    QuestionServices serviceProvider;
    // Built in this order by buildUi: the cycle first, then the calibration object on the cycle's
    // engine, then the window bound to both.
    std::unique_ptr<MeasuringCycle> zyklus;
    std::unique_ptr<TKaliKori> calibrationObject;
    std::unique_ptr<TfrmKX6> win;
    // An optional hook run before each tick. The WAV test uses it to push recorded frames into the
    // sound card.
    std::function<void()> vorTick;

    // startTimer is off, so the cycle never runs by itself. Time moves only through tick(), which
    // calls the window's timer handler directly. The calibration file lives in the temporary
    // directory.
    void buildUi(ISampleSource& q)
    {
        MeasuringCycleOptions opt;
        opt.source = &q;
        opt.startTimer = false;
        zyklus = std::make_unique<MeasuringCycle>(docs, &tag, 0.5, opt);
        calibrationObject = std::make_unique<TKaliKori>(zyklus->engine(), docs.FIniKaliKori, calibrationFilePath(), &calibrationSettings);
        win = std::make_unique<TfrmKX6>(*zyklus);
        win->bindCalibration(calibrationObject.get(), &serviceProvider);
    }
    // The window is torn down first, because it is bound to the calibration object. The
    // calibration object goes before the cycle whose engine it holds.
    ~FrmKX6Kalibrierung() override
    {
        win.reset();
        calibrationObject.reset();
    }

    QString calibrationFilePath() const { return dir.filePath("Pegrix 2023.kal"); }
    // Levels are stored 140 below the value given, with peaks 3 above it. For example, 113.2
    // becomes MomF -26.8 and Peak -23.8. Index 0 is channel A and index 1 is channel C.
    void levelValue(float a, float c)
    {
        valueSource.Werte.MomF[0] = a - 140.0f;
        valueSource.Werte.MomF[1] = c - 140.0f;
        valueSource.Werte.Peak[0] = a + 3.0f - 140.0f;
        valueSource.Werte.Peak[1] = c + 3.0f - 140.0f;
    }
    // Advances the manual clock by 100 ms and then calls the timer handler. processEvents lets
    // queued widget updates land before the test reads them.
    void tick()
    {
        if (vorTick)
            vorTick();
        manualClock.advanceMs(100);
        win->Timer1Timer();
        QApplication::processEvents();
    }
    // Capped at 2000 ticks (200 s of clock time), so a run that never ends fails the checks
    // instead of hanging the test.
    void runLoop()
    {
        for (int i = 0; i < 2000 && calibrationObject->runInProgress(); ++i)
            tick();
    }
};

TEST_F(FrmKX6Kalibrierung, StartButtonRunsTheCalibrationAndTheMemoShowsTheResult)
{
    buildUi(valueSource);
    levelValue(113.2f, 113.2f);
    win->show();
    win->tcKX6->setCurrentIndex(1);
    QTest::mouseClick(win->btnKaliStart, Qt::LeftButton);
    // During the run the tabs are locked, but the close button stays usable because it cancels the
    // run.
    EXPECT_EQ(win->Status(), hsKalibrierung);
    EXPECT_FALSE(win->tcKX6->isEnabled());
    EXPECT_TRUE(win->btnDialogSchliessen->isEnabled()) << "it cancels the run";
    for (int i = 0; i < 10; ++i)
        tick();
    // Ten ticks at 100 ms: the first five only wait, and the other five have sampled, giving 0,5 s
    // of a 6 s run.
    EXPECT_EQ(win->btnKaliStart->text(), "0,5 s von 6") << "five ticks wait, five have sampled";

    runLoop();
    EXPECT_EQ(win->Status(), hsPause);
    EXPECT_TRUE(win->tcKX6->isEnabled());
    EXPECT_TRUE(win->btnKaliStart->isEnabled());
    EXPECT_TRUE(win->btnDialogSchliessen->isEnabled());
    EXPECT_EQ(win->btnKaliStart->text(), "Kalibrierung starten");
    const QStringList textLines = win->memKalibrierungsergebnisse->toPlainText().split('\n');
    ASSERT_EQ(textLines.size(), 3);
    EXPECT_TRUE(textLines[0].startsWith("A: ")) << textLines[0].toStdString();
    // Channel C at 113.2 with a calibrator value of 114.00 gives a difference of 0.80 and a full
    // scale of 140 + 0.80 = 140.80. That lies within range, so no question is asked.
    EXPECT_TRUE(textLines[1].endsWith("M: 113,20  D: 0,00  K:  114,00  Ä: 0,80  FS: 140,80"));
    EXPECT_TRUE(serviceProvider.questionsAsked.isEmpty());

    win->btnDialogSchliessen->click();
    EXPECT_FALSE(win->isVisible());
}

struct CancelCase
{
    const char* name;
    // Cancelling is checked for both kinds of run, with each way of closing given by way.
    bool correction; // a correction run at MIA instead of a calibration
    int way;         // 0 "Dialog schließen", 1 Esc, 2 the close box
};

class FrmKX6Abbruch : public FrmKX6Kalibrierung, public ::testing::WithParamInterface<CancelCase>
{
};

// Every run can be cancelled from the dialog: it closes, nothing is evaluated or written, the memo
// says so and the engine is back in hsPause.
TEST_P(FrmKX6Abbruch, ClosingCancelsTheRunAndWritesNothing)
{
    const CancelCase& f = GetParam();
    buildUi(valueSource);
    levelValue(113.2f, 113.2f);
    win->show();
    if (f.correction) {
        win->tcKX6->setCurrentIndex(2);
        win->btnKoriMIA->click();
        ASSERT_EQ(win->Status(), hsKorrektur);
    } else {
        win->btnKaliStart->click();
        ASSERT_EQ(win->Status(), hsKalibrierung);
    }
    // Two seconds into the run, well before it could finish, so any result would come from the
    // cancel path.
    for (int i = 0; i < 20; ++i)
        tick();
    switch (f.way) {
    case 0:
        win->btnDialogSchliessen->click();
        break;
    case 1:
        QTest::keyClick(win.get(), Qt::Key_Escape);
        break;
    default:
        win->close();
        break;
    }
    EXPECT_FALSE(win->isVisible());
    EXPECT_EQ(win->Status(), hsPause);
    EXPECT_FALSE(calibrationObject->runInProgress());
    // Ten more seconds of ticks, longer than the 6 s run. A cancelled run must not evaluate or
    // write late.
    for (int i = 0; i < 100; ++i)
        tick();
    EXPECT_EQ(calibrationObject->evaluationCount(), 0);
    EXPECT_FALSE(QFile::exists(calibrationFilePath()));
    EXPECT_FLOAT_EQ(calibrationObject->FullScale(0), 140.0f);
    EXPECT_TRUE(win->tcKX6->isEnabled());
    EXPECT_TRUE(win->btnKaliStart->isEnabled());
    EXPECT_EQ(win->btnKaliStart->text(), "Kalibrierung starten");
    const QString memo = f.correction ? win->memKorrekturwerte->toPlainText()
                                      : win->memKalibrierungsergebnisse->toPlainText();
    EXPECT_TRUE(memo.contains("abgebrochen")) << memo.toStdString();
    EXPECT_TRUE(serviceProvider.userMessages.isEmpty());
}

// The test names come from CancelCase::name.
INSTANTIATE_TEST_SUITE_P(Ways, FrmKX6Abbruch,
                         ::testing::Values(CancelCase{"CalibrationButton", false, 0},
                                           CancelCase{"CalibrationEscape", false, 1},
                                           CancelCase{"CalibrationCloseBox", false, 2},
                                           CancelCase{"CorrectionButton", true, 0},
                                           CancelCase{"CorrectionEscape", true, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// While the dialog is shown, a pause is the calibration's (the calibrator goes on and off in it).
TEST_F(FrmKX6Kalibrierung, ShownDialogMarksPausedTicksAsTheCalibrations)
{
    buildUi(valueSource);
    // Showing the dialog switches the engine's recorded status to hsKalibrierung even with no run
    // started. Closing it returns the status to hsPause.
    EXPECT_FALSE(zyklus->engine().calibrationDialogOpen());
    win->show();
    EXPECT_TRUE(zyklus->engine().calibrationDialogOpen());
    EXPECT_EQ(zyklus->engine().recordStatus(), hsKalibrierung);
    win->btnDialogSchliessen->click();
    EXPECT_FALSE(zyklus->engine().calibrationDialogOpen());
    EXPECT_EQ(zyklus->engine().recordStatus(), hsPause);
}

// The input lost in the middle of a run: the run ends with a message, nothing is written, and the
// dialog can be closed.
TEST_F(FrmKX6Kalibrierung, LostInputEndsTheRunWithAMessage)
{
    buildUi(valueSource);
    levelValue(113.2f, 113.2f);
    win->show();
    win->btnKaliStart->click();
    for (int i = 0; i < 20; ++i)
        tick();
    // The source stops delivering after 2 s. Within the next 15 ticks the run has ended with a
    // single "Eingang verloren" message and no evaluation.
    valueSource.Liefert = false;
    for (int i = 0; i < 15; ++i)
        tick();
    EXPECT_EQ(win->Status(), hsPause);
    EXPECT_FALSE(calibrationObject->runInProgress());
    ASSERT_EQ(serviceProvider.userMessages.size(), 1);
    EXPECT_TRUE(serviceProvider.userMessages[0].startsWith("Eingang verloren")) << serviceProvider.userMessages[0].toStdString();
    EXPECT_FALSE(QFile::exists(calibrationFilePath()));
    EXPECT_EQ(calibrationObject->evaluationCount(), 0);
    win->btnDialogSchliessen->click();
    EXPECT_FALSE(win->isVisible());
}

TEST_F(FrmKX6Kalibrierung, QuestionsGoThroughTheServices)
{
    buildUi(valueSource);
    // Channel A at 110.5 needs a correction of 114 - 110.5 = 3.50, outside the ±3 dB range, so one
    // question is asked. The answer no keeps A at full scale 140 and marks it N. Channel C at
    // 113.2 needs 0.80 and is accepted as J.
    levelValue(110.5f, 113.2f);
    serviceProvider.antwort = false;
    win->btnKaliStart->click();
    runLoop();
    ASSERT_EQ(serviceProvider.questionsAsked.size(), 1);
    EXPECT_TRUE(serviceProvider.questionsAsked[0].startsWith("Kanal A: Die Kalibrierungskorrektur (3,50)"));
    EXPECT_FLOAT_EQ(calibrationObject->FullScale(0), 140.0f);
    EXPECT_EQ(docs.FIniKaliKori.ReadString("Kanal 0", "Kalibriert", ""), "N");
    EXPECT_EQ(docs.FIniKaliKori.ReadString("Kanal 1", "Kalibriert", ""), "J");
}

TEST_F(FrmKX6Kalibrierung, CorrectionButtonsFillTheGridAndApply)
{
    buildUi(valueSource);
    // With 5 s chosen, Start() is 50, which is 5 s of 100 ms ticks. The button then counts up from
    // "0,0 s von 5".
    win->rb5s->setChecked(true);
    levelValue(95.0f, 60.0f);
    win->btnKoriMIA->click();
    EXPECT_EQ(calibrationObject->Start(), 50);
    EXPECT_FALSE(win->tcKX6->isEnabled());
    tick();
    EXPECT_EQ(win->btnKoriMIA->text(), "0,0 s von 5");
    runLoop();
    EXPECT_EQ(win->btnKoriMIA->text(), QString::fromUtf8("Messung am maßgeblichen Immissionsort MIA"));
    levelValue(60.0f, 100.0f);
    win->btnKoriMIC->click();
    runLoop();
    levelValue(90.5f, 92.0f);
    win->btnKoriEI->click();
    runLoop();
    // KA 4,50 is 95.00 measured at MIA minus 90.50 at EI. KC 8,00 is 100.00 at MIC minus 92.00 at
    // EI.
    EXPECT_EQ(win->sgKorrektur->item(0, 1)->text(), "M: 95,00 D: 0,00");
    EXPECT_EQ(win->sgKorrektur->item(3, 2)->text(), "(M: 95,00 D: 0,00)");
    EXPECT_EQ(win->sgKorrektur->item(0, 3)->text(), "4,50");
    EXPECT_EQ(win->sgKorrektur->item(1, 3)->text(), "8,00");
    EXPECT_TRUE(win->btnKoriAbfrage->isEnabled());
    EXPECT_EQ(win->memKorrekturwerte->toPlainText().split('\n').size(), 3);

    // Applying the values sets the engine's correction and locks the measuring buttons. Clearing
    // sets the correction back to 0 and unlocks them. Loading puts the stored values back into
    // column 3 of the grid.
    win->btnKoriAbfrage->click();
    EXPECT_NEAR(win->Engine().Kalibrierung().Korrektur(0), 4.5f, 1e-4);
    EXPECT_TRUE(win->Korrigiert());
    EXPECT_FALSE(win->btnKoriMIA->isEnabled()) << "no measurement while corrected";
    EXPECT_TRUE(win->btnKoriClear->isEnabled());
    EXPECT_TRUE(win->lblKorrektur->text().endsWith("Korrekturwerte anwenden       KA: 4,50   KC: 8,00"));
    EXPECT_EQ(win->sgWerte->item(zK, 0)->text(), "4,50");

    win->btnKoriClear->click();
    EXPECT_FLOAT_EQ(win->Engine().Kalibrierung().Korrektur(0), 0.0f);
    EXPECT_TRUE(win->btnKoriMIA->isEnabled());
    EXPECT_TRUE(win->btnKoriLaden->isEnabled());

    win->btnKoriLaden->click();
    EXPECT_EQ(win->sgKorrektur->item(0, 3)->text(), "4,50");
    EXPECT_TRUE(win->memKorrekturwerte->toPlainText().endsWith("Korrekturwerte geladen"));
}

// Under English the dialog asks and labels in English; after a switch its labels and tooltip follow,
// while the correction history keeps the words it is stored with.
TEST_F(FrmKX6Kalibrierung, QuestionsAndLabelsSpeakTheChosenLanguage)
{
    // Restores German even when an ASSERT ends the test early, because the language setting
    // outlives the test.
    struct German
    {
        ~German() { Sprache().SetSprache('D'); }
    } backToGerman;
    buildUi(valueSource);
    Sprache().SetSprache('E');
    EXPECT_EQ(win->lblErwarteteSoundkarte->text(),
              "Expected sound card: USB Audio Codec, 2 channels, 44100 Hz sample rate");

    levelValue(110.5f, 113.2f);
    win->btnKaliStart->click();
    runLoop();
    ASSERT_EQ(serviceProvider.questionsAsked.size(), 1);
    EXPECT_EQ(
        serviceProvider.questionsAsked[0],
        "Channel A: The calibration correction (3,50) is outside the intended range (-3 dB to +3 dB).\r\n\r\n"
        "Should the calibration be accepted anyway?");
    EXPECT_EQ(win->btnKaliStart->text(), "Start calibration");

    win->rb5s->setChecked(true);
    levelValue(95.0f, 60.0f);
    win->btnKoriMIA->click();
    runLoop();
    levelValue(60.0f, 100.0f);
    win->btnKoriMIC->click();
    runLoop();
    levelValue(90.5f, 92.0f);
    win->btnKoriEI->click();
    runLoop();
    win->btnKoriAbfrage->click();
    EXPECT_TRUE(win->lblKorrektur->text().endsWith("   Correction values applied       KA: 4,50   KC: 8,00"))
        << win->lblKorrektur->text().toStdString();
    const QString history = win->memKorrekturwerte->toPlainText();
    // The history line was recorded while the window's labels still matched German, so it keeps
    // those words even though the label now speaks English.
    EXPECT_TRUE(history.endsWith("   Korrekturwerte anwenden       KA: 4,50   KC: 8,00"))
        << history.toStdString();

    win->SetStatus(hsMessung);
    // The tooltip is only set while a measurement runs. Under hsPause it is empty, and under
    // hsMessung it follows the current language.
    EXPECT_EQ(win->btnKaliStart->toolTip(), Sprache().GetText(1503, 'E'));
    Sprache().SetSprache('D');
    EXPECT_EQ(win->btnKaliStart->toolTip(), Sprache().GetText(1503, 'D'));
    EXPECT_TRUE(win->lblKorrektur->text().endsWith("   Korrekturwerte anwenden       KA: 4,50   KC: 8,00"))
        << win->lblKorrektur->text().toStdString();
    EXPECT_EQ(win->lblErwarteteSoundkarte->text(),
              QString::fromUtf8("Erwartete Soundkarte: USB Audio Codec, 2 Kanäle, 44100 Hz Samplerate"));
    EXPECT_EQ(win->memKorrekturwerte->toPlainText(), history) << "memo lines keep their words";
    win->SetStatus(hsPause);
    EXPECT_TRUE(win->btnKaliStart->toolTip().isEmpty());
}

TEST_F(FrmKX6Kalibrierung, LoadingTheHistoryFillsTheMemo)
{
    {
        TStringIniFile alt;
        alt.SetFileName2(calibrationFilePath());
        // Three history entries with an empty middle one. The memo shows only the two non-empty
        // lines.
        alt.WriteString("Kalibrierungshistorie", "Count", "3");
        alt.WriteString("Kalibrierungshistorie", "Zeile_1", "A: alt");
        alt.WriteString("Kalibrierungshistorie", "Zeile_2", "");
        alt.WriteString("Kalibrierungshistorie", "Zeile_3", "C: alt");
        ASSERT_TRUE(alt.UpdateFile());
    }
    buildUi(valueSource);
    win->btnKaliAbfrage->click();
    EXPECT_EQ(win->memKalibrierungsergebnisse->toPlainText(), "A: alt\nC: alt");
}

// A measurement started from outside (the schedule) ends the run: no evaluation, the controls return.
TEST_F(FrmKX6Kalibrierung, RunLeftFromOutsideGivesTheControlsBack)
{
    buildUi(valueSource);
    levelValue(113.2f, 113.2f);
    win->btnKaliStart->click();
    for (int i = 0; i < 10; ++i)
        tick();
    ASSERT_FALSE(win->tcKX6->isEnabled());
    // A status change from outside ends the run and gives the controls back. The 70 ticks that
    // follow (7 s, longer than the run) prove that nothing is evaluated late.
    win->SetStatus(hsMessung);
    EXPECT_TRUE(win->tcKX6->isEnabled());
    EXPECT_TRUE(win->btnDialogSchliessen->isEnabled());
    EXPECT_EQ(win->btnKaliStart->text(), "Kalibrierung starten");
    EXPECT_FALSE(calibrationObject->runInProgress());
    for (int i = 0; i < 70; ++i)
        tick();
    EXPECT_EQ(calibrationObject->evaluationCount(), 0);
    EXPECT_FLOAT_EQ(calibrationObject->FullScale(0), 140.0f);
    win->SetStatus(hsPause);
    EXPECT_TRUE(win->btnKaliStart->isEnabled());
}

struct WavCase
{
    // spitze is passed to the sine writer, and fs is the full scale expected from the recording.
    double spitze;
    float fs;
};

class FrmKX6Wav : public FrmKX6Kalibrierung, public ::testing::WithParamInterface<WavCase>
{
};

// The real chain without a device: RecordingSource adds 4410 frames to the sound card's accumulator
// before every tick, the engine reads the card, the window's button starts the run.
TEST_P(FrmKX6Wav, RecordingCalibratesThroughTheButton)
{
    const QString wav = dir.filePath("kalibrator.wav");
    ASSERT_TRUE(testwav::WriteSine(wav, GetParam().spitze));
    RecordingSource aufnahme;
    QString errorMessage;
    ASSERT_TRUE(aufnahme.open(wav, &errorMessage)) << errorMessage.toStdString();
    buildUi(cardSource);
    // 4410 frames per 100 ms tick, matching the 44100 Hz sample rate the dialog expects.
    vorTick = [&] { aufnahme.feed(karte, 4410); };
    serviceProvider.antwort = false;
    win->btnKaliStart->click();
    runLoop();
    EXPECT_NEAR(calibrationObject->FullScale(0), GetParam().fs, 0.02);
    EXPECT_NEAR(calibrationObject->FullScale(1), GetParam().fs, 0.02);
    // Above 140.5 the correction is within range and is accepted without a question. Otherwise
    // both channels ask, the answer is no, and no full scale is stored.
    if (GetParam().fs > 140.5f) {
        EXPECT_TRUE(serviceProvider.questionsAsked.isEmpty());
        EXPECT_NEAR(TStringIniFile(calibrationFilePath()).ReadFloat("Kanal 0", "FullScale", 0), GetParam().fs, 0.02);
        EXPECT_NEAR(docs.FIniKaliKori.ReadFloat("Kanal 1", "FullScale", 0), GetParam().fs, 0.02);
        EXPECT_EQ(docs.FIniKaliKori.ReadString("Kanal 0", "Kalibriert", ""), "J");
    } else {
        EXPECT_EQ(serviceProvider.questionsAsked.size(), 2);
        // Both channels rejected: the memo and the file keep the marked lines, no full scale.
        EXPECT_EQ(win->memKalibrierungsergebnisse->toPlainText().count(QStringLiteral("   ABGELEHNT   M: ")), 2)
            << win->memKalibrierungsergebnisse->toPlainText().toStdString();
        const TStringIniFile kal(calibrationFilePath());
        EXPECT_FALSE(kal.ValueExists("Kanal 0", "FullScale"));
        EXPECT_FALSE(kal.ValueExists("Kanal 1", "FullScale"));
        EXPECT_EQ(docs.FIniKaliKori.ReadString("Kanal 0", "Kalibriert", ""), "N");
    }
}

INSTANTIATE_TEST_SUITE_P(Pegel, FrmKX6Wav,
                         ::testing::Values(WavCase{2118.0, 140.80f}, WavCase{1552.0, 140.00f}),
                         [](const auto& info) {
                             // The case names are taken from spitze: the louder recording is the
                             // 113.2 dB case, and the quieter one the 110.5 dB case.
                             return info.param.spitze > 2000 ? "At113_2dB" : "At110_5dB";
                         });

} // namespace

// The engine window: tabs and captions, button states by engine state, the value grid's formats, the
// start message of the sound card.

#include "shell/frmKX6.h"
#include "localisation/Sprache.h"

#include "common/ScopedEnv.h"
#include "core/MwTag.h"
#include "core/Soundkarte.h"
#include "core/ValueDocuments.h"
#include "platform/Clock.h"
#include "platform/FormatSettings.h"
#include "session/MeasuringCycle.h"

#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Each test gets its own window over a MeasuringCycle built without its timer, so a cycle runs
// only when tick() asks for one. The window is declared after the cycle, so it is destroyed first,
// while the cycle it was handed by reference still exists.
class FrmKX6Test : public ::testing::Test
{
protected:
    // Time moves only through advanceMs, so a test can repeat a tick and get the same result.
    ManualClock manualClock{EncodeDateTime(2026, 12, 12, 10, 10, 0, 50)};
    ScopedClock aktiv{manualClock};
    // English number format, with the decimal point that the expected grid strings use.
    // GridUsesTheRegionalDecimalSeparator switches to the German format inside its own scope.
    ScopedFormatSettings format{RegionalFormat::english()};
    ValueDocuments docs;
    TMwTag tag;
    // The tests write MomF and Peak here before a tick, and the cycle reads them as the measured
    // values of channel 0 (A) and channel 1 (C).
    FixedSamples valueSource;
    std::unique_ptr<MeasuringCycle> zyklus;
    std::unique_ptr<TfrmKX6> win;

    FrmKX6Test()
    {
        MeasuringCycleOptions opt;
        opt.source = &valueSource;
        // Keeps the cycle's own timer inactive, which TimerRunsTheCycleEvery100ms checks on this
        // cycle, so only tick() advances it.
        opt.startTimer = false;
        zyklus = std::make_unique<MeasuringCycle>(docs, &tag, 0.5, opt);
        win = std::make_unique<TfrmKX6>(*zyklus);
    }

    // Looks up by objectName and returns nullptr when no button has that name, which is why some
    // tests assert non-null before using it.
    QPushButton* pushButton(const char* name) const { return win->findChild<QPushButton*>(name); }
    // Column 0 is channel A and column 1 is channel C, the grid's two headers.
    QString zelle(int textRow, int channelIndex) const { return win->sgWerte->item(textRow, channelIndex)->text(); }
    // One cycle and the grid refresh the session's cycleFinished brings.
    void tick()
    {
        // Advances the clock by 100 ms, the same interval the cycle's real timer uses.
        manualClock.advanceMs(100);
        win->Timer1Timer();
        win->showEngineValues();
    }
};

TEST_F(FrmKX6Test, TabsControlsAndCaptions)
{
    // Expects the German captions, because every test that switches to English switches back to
    // 'D' before it ends.
    QTabWidget* tabs = win->findChild<QTabWidget*>("tcKX6");
    ASSERT_NE(tabs, nullptr);
    ASSERT_EQ(tabs->count(), 4);
    EXPECT_EQ(tabs->tabText(0), "KX5 / KX6");
    EXPECT_EQ(tabs->tabText(1), "Kalibrieren");
    EXPECT_EQ(tabs->tabText(2), "Korrekturwerte");
    EXPECT_EQ(tabs->tabText(3), "Korrekturwerte Historie");
    EXPECT_EQ(tabs->currentIndex(), 0);
    ASSERT_NE(pushButton("btnDialogSchliessen"), nullptr);
    EXPECT_EQ(pushButton("btnDialogSchliessen")->text(), QString::fromUtf8("Dialog schließen"));

    // Each pair is an objectName and its expected caption. fromUtf8 at the comparison keeps the
    // umlauts and ß intact.
    const std::pair<const char*, const char*> buttonRow[] = {
        {"btnKaliStart", "Kalibrierung starten"},
        {"btnKaliAbfrage", "Kalibrierungshistorie laden"},
        {"btnKoriMIA", "Messung am maßgeblichen Immissionsort MIA"},
        {"btnKoriMIC", "Messung am MIC"},
        {"btnKoriEI", "Messung am Mikrofonort EI"},
        {"btnKoriAbfrage", "Korrekturwerte anwenden"},
        {"btnKoriClear", "Korrekturwerte löschen"},
        {"btnKoriLaden", "Korrekturwerte laden"},
    };
    for (const auto& [name, text] : buttonRow) {
        QPushButton* b = pushButton(name);
        ASSERT_NE(b, nullptr) << name;
        EXPECT_EQ(b->text(), QString::fromUtf8(text)) << name;
    }
    // On a fresh window "apply" and "clear" start disabled while "load" is enabled.
    EXPECT_FALSE(pushButton("btnKoriAbfrage")->isEnabled());
    EXPECT_FALSE(pushButton("btnKoriClear")->isEnabled());
    EXPECT_TRUE(pushButton("btnKoriLaden")->isEnabled());

    for (const char* m : {"memInitialisierung", "memKalibrierungsergebnisse", "memKorrekturwerte"})
        EXPECT_NE(win->findChild<QPlainTextEdit*>(m), nullptr) << m;
    EXPECT_EQ(win->findChild<QLabel*>("lblErwarteteSoundkarte")->text(),
              QString::fromUtf8("Erwartete Soundkarte: USB Audio Codec, 2 Kanäle, 44100 Hz Samplerate"));

    // Column 0 holds the row names, as item(3, 0) shows, and columns 1 to 3 hold Ref, Mic and
    // their difference.
    QTableWidget* korrektur = win->findChild<QTableWidget*>("sgKorrektur");
    ASSERT_NE(korrektur, nullptr);
    EXPECT_EQ(korrektur->rowCount(), 4);
    EXPECT_EQ(korrektur->horizontalHeaderItem(1)->text(), "Ref");
    EXPECT_EQ(korrektur->horizontalHeaderItem(2)->text(), "Mic");
    EXPECT_EQ(korrektur->horizontalHeaderItem(3)->text(), "Diff");
    EXPECT_EQ(korrektur->item(3, 0)->text(), "Lpeak C");
}

TEST_F(FrmKX6Test, FixedCaptionsFollowTheLanguageSwitch)
{
    QTabWidget* tabs = win->findChild<QTabWidget*>("tcKX6");
    ASSERT_NE(tabs, nullptr);
    // Switching the language relabels the widgets of a window that already exists, with no
    // rebuild.
    Sprache().SetSprache('E');
    EXPECT_EQ(tabs->tabText(1), "Calibrate");
    EXPECT_EQ(pushButton("btnKaliStart")->text(), "Start calibration");
    EXPECT_EQ(pushButton("btnDialogSchliessen")->text(), "Close dialog");
    // A caption the run hands back in German comes in the chosen language.
    win->setCalibrationStartCaption("Kalibrierung starten");
    EXPECT_EQ(pushButton("btnKaliStart")->text(), "Start calibration");
    win->setCalibrationStartCaption("42"); // the countdown as it is
    EXPECT_EQ(pushButton("btnKaliStart")->text(), "42");
    // Restores German so the tests that follow see the captions they expect.
    Sprache().SetSprache('D');
    EXPECT_EQ(tabs->tabText(1), "Kalibrieren");
    EXPECT_EQ(pushButton("btnDialogSchliessen")->text(), QString::fromUtf8("Dialog schließen"));
}

// Opened after "Stop", the calibration tab asks for a check calibration, in the chosen language, until
// the dialog closes; opened otherwise it says nothing of it.
TEST_F(FrmKX6Test, CheckCalibrationRequestFollowsTheLanguageAndEndsWithTheDialog)
{
    QLabel* hinweis = win->findChild<QLabel*>("lblKontrollkalibrierung");
    ASSERT_NE(hinweis, nullptr);
    // The window is shown on the calibration tab, because isVisible stays false for any child of a
    // hidden window.
    win->tcKX6->setCurrentIndex(1);
    win->show();
    EXPECT_FALSE(hinweis->isVisible());
    // The label shows text 1506. Each later language switch must re-read that text while the
    // request is still open.
    win->askForCheckCalibration();
    EXPECT_TRUE(hinweis->isVisible());
    EXPECT_EQ(hinweis->text(), Sprache().GetText(1506, 'D'));
    EXPECT_TRUE(hinweis->text().contains("Kontrollkalibrierung"));
    Sprache().SetSprache('E');
    EXPECT_EQ(hinweis->text(), Sprache().GetText(1506, 'E'));
    EXPECT_TRUE(hinweis->text().contains("check calibration"));
    Sprache().SetSprache('D');
    EXPECT_EQ(hinweis->text(), Sprache().GetText(1506, 'D'));
    // accept closes the dialog and hides the label explicitly, so isHidden is true and not merely
    // a hidden parent. Reopening then does not bring the request back.
    win->accept();
    EXPECT_TRUE(hinweis->isHidden());
    win->show();
    EXPECT_FALSE(hinweis->isVisible()) << "the next opening is no check calibration";
}

TEST_F(FrmKX6Test, CorrectionDurationFromTheRadioGroup)
{
    // rb15s is the default. The values are in ticks of the 100 ms cycle, for example 15 s gives
    // 150 and 1 min gives 600.
    EXPECT_TRUE(win->rb15s->isChecked());
    EXPECT_EQ(win->correctionDuration(), 150);
    const std::pair<QRadioButton*, int> cases[] = {
        {win->rb5s, 50}, {win->rb1m, 600}, {win->rb2m, 1200}, {win->rb15s, 150}};
    for (const auto& [rb, ticks] : cases) {
        rb->setChecked(true);
        EXPECT_EQ(win->correctionDuration(), ticks) << rb->objectName().toStdString();
    }
}

// One row of the state table. name becomes the test's suffix, status and korrigiert are the
// inputs, and the two bools are the expected enabled states of the calibration buttons and of the
// three correction-measurement buttons.
struct Gating
{
    const char* name;
    THardwareStatus status;
    bool korrigiert;
    bool calibrationObject;
    bool kori;
};

class FrmKX6GatingTest : public FrmKX6Test, public ::testing::WithParamInterface<Gating>
{
};

TEST_P(FrmKX6GatingTest, ButtonsFollowTheEngineState)
{
    const Gating& g = GetParam();
    // The corrected flag is set before the status, so the state change sees it when it sets the
    // buttons.
    win->SetKorrigiert(g.korrigiert);
    // Entering another state first, so that the check sees the buttons change.
    win->SetStatus(g.status == hsPause ? hsMessung : hsPause);
    win->SetStatus(g.status);
    EXPECT_EQ(pushButton("btnKaliStart")->isEnabled(), g.calibrationObject);
    EXPECT_EQ(pushButton("btnKaliAbfrage")->isEnabled(), g.calibrationObject);
    for (const char* n : {"btnKoriMIA", "btnKoriMIC", "btnKoriEI"})
        EXPECT_EQ(pushButton(n)->isEnabled(), g.kori) << n;
}

// Both calibration buttons are enabled only in hsPause. The three correction-measurement buttons
// are enabled only in hsPause while no correction is applied.
INSTANTIATE_TEST_SUITE_P(States, FrmKX6GatingTest,
                         ::testing::Values(Gating{"Pause", hsPause, false, true, true},
                                           Gating{"PauseKorrigiert", hsPause, true, true, false},
                                           Gating{"Messung", hsMessung, false, false, false},
                                           Gating{"Kalibrierung", hsKalibrierung, false, false, false},
                                           Gating{"Korrektur", hsKorrektur, false, false, false},
                                           Gating{"MessungKorrigiert", hsMessung, true, false, false}),
                         [](const ::testing::TestParamInfo<Gating>& info) {
                             // The name becomes part of the test name, so each row needs a unique
                             // name made of letters and digits.
                             return std::string(info.param.name);
                         });

TEST_F(FrmKX6Test, StartOfAMeasurementFromOutsideGatesTheButtonsToo)
{
    // The main window's Start goes to the engine directly.
    win->Engine().SetStatus(hsMessung);
    EXPECT_FALSE(pushButton("btnKaliStart")->isEnabled());
    // A disabled start button carries text 1503 as its tooltip, and the tooltip is cleared again
    // once the button is re-enabled.
    EXPECT_EQ(pushButton("btnKaliStart")->toolTip(), GetText(1503)); // says why
    EXPECT_FALSE(pushButton("btnKoriEI")->isEnabled());
    win->Engine().SetStatus(hsPause);
    EXPECT_TRUE(pushButton("btnKaliStart")->isEnabled());
    EXPECT_TRUE(pushButton("btnKaliStart")->toolTip().isEmpty());
    EXPECT_TRUE(pushButton("btnKoriEI")->isEnabled());
    // Only the one switch to hsMessung happened, so the engine counts exactly one start.
    EXPECT_EQ(tag.Werte.JemalsGestartet, 1);
}

TEST_F(FrmKX6Test, ValueGridRowsAndFormats)
{
    QTableWidget* grid = win->sgWerte;
    // 21 rows of quantities by 2 columns of channels.
    ASSERT_EQ(grid->rowCount(), 21);
    ASSERT_EQ(grid->columnCount(), 2);
    EXPECT_EQ(grid->horizontalHeaderItem(0)->text(), "A");
    EXPECT_EQ(grid->horizontalHeaderItem(1)->text(), "C");
    // The empty titles at rows 2 and 4 are spacers, and their cells stay empty after a tick.
    const char* titel[21] = {"LF (rel. FS)",
                             "Lpeak (rel. FS)",
                             "",
                             "K",
                             "",
                             "FS",
                             "LF",
                             "LS",
                             "Lpeak",
                             "Lpeak 60s",
                             "Lpeak 30min",
                             "Leq 5",
                             "Leq 10",
                             "Leq 30",
                             "Leq 60",
                             "Leq 5 min",
                             "Leq 10 min",
                             "Leq 30 min",
                             "Leq 30 Block",
                             "Leq 30 Start",
                             "Leq 120 Block"};
    for (int r = 0; r < 21; ++r)
        EXPECT_EQ(grid->verticalHeaderItem(r)->text(), titel[r]) << r;

    // Worked example for channel 0 with correction 1.25: MomF -50.5 gives -49.25 relative to full
    // scale. Adding FS 140 gives LF 90.75, and Peak -45 gives Lpeak 140 - 43.75 = 96.25. Channel 1
    // has no correction, so -60 gives 80.00.
    win->Engine().Kalibrierung().SetKorrektur(0, 1.25f);
    valueSource.Werte.MomF[0] = -50.5f;
    valueSource.Werte.MomF[1] = -60.0f;
    valueSource.Werte.Peak[0] = -45.0f;
    valueSource.Werte.Peak[1] = -55.25f;
    tick();
    EXPECT_EQ(zelle(zLFrelFS, 0), "-49.25");
    EXPECT_EQ(zelle(zLpeakRelFS, 1), "-55.25");
    EXPECT_EQ(zelle(zFS, 0), "140.00");
    EXPECT_EQ(zelle(zLF, 0), "90.75");
    EXPECT_EQ(zelle(zLF, 1), "80.00");
    EXPECT_EQ(zelle(zLpeak, 0), "96.25");
    EXPECT_EQ(zelle(zLpeak60s, 0), "96.25");
    EXPECT_EQ(zelle(zLpeak30min, 0), "0.00"); // only while measuring
    // LS is shown with one decimal, while LF and Lpeak use two.
    EXPECT_EQ(zelle(zLS, 0), "90.8");
    EXPECT_EQ(zelle(zLS, 1), "80.0");
    // 80 dB energy-averaged over 11 of 50 slots, with the rest counting as silence, gives 80 +
    // 10·log10(11/50) ≈ 73.4, which matches this value.
    EXPECT_EQ(zelle(zLeq5, 1), "73.4"); // 11 of 50 slots filled after the first tick
    EXPECT_FALSE(zelle(zLeq30Min, 0).isEmpty());
    // The block values must carry exactly one decimal separator with one digit after it.
    EXPECT_EQ(zelle(zLeq30Block, 1).count('.'), 1);
    EXPECT_EQ(zelle(zLeq30Block, 1).section('.', 1).size(), 1);
    EXPECT_FALSE(zelle(zLeq30Start, 0).isEmpty());
    EXPECT_FALSE(zelle(zLeq120Block, 0).isEmpty());
    EXPECT_TRUE(zelle(2, 0).isEmpty());
    EXPECT_TRUE(zelle(4, 1).isEmpty());
    EXPECT_TRUE(zelle(zK, 0).isEmpty()); // written by SetKorrigiert only

    // Writing K shows each channel's correction with two decimals: 1.25 on A, and 0.00 on C, which
    // was never set.
    win->SetKorrigiert(true);
    EXPECT_EQ(zelle(zK, 0), "1.25");
    EXPECT_EQ(zelle(zK, 1), "0.00");
}

// Hidden, the grid takes every cycle's values without its view being told (there is nothing to draw);
// shown, the view is told of each cell that changes, and of none that keeps its text.
TEST_F(FrmKX6Test, HiddenGridTakesValuesWithoutTellingItsView)
{
    // Records every dataChanged notification the grid's model sends to its view.
    QSignalSpy told(win->sgWerte->model(), &QAbstractItemModel::dataChanged);
    valueSource.Werte.MomF[0] = -50.5f;
    tick();
    // No correction in this fixture: -50.5 + 140 = 89.50.
    EXPECT_EQ(zelle(zLF, 0), "89.50");
    EXPECT_EQ(told.count(), 0);

    win->show();
    // Waits until the window is really exposed, so the grid counts as visible when the next tick
    // comes.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(win.get()));
    valueSource.Werte.MomF[0] = -40.0f;
    tick();
    EXPECT_EQ(zelle(zLF, 0), "100.00");
    // Checks only the top-left index of each recorded signal against the cell.
    const auto toldOf = [&told](int textRow, int channelIndex) {
        for (const QList<QVariant>& signal : told)
            if (signal.at(0).toModelIndex().row() == textRow && signal.at(0).toModelIndex().column() == channelIndex)
                return true;
        return false;
    };
    EXPECT_TRUE(toldOf(zLF, 0));
    EXPECT_FALSE(toldOf(zFS, 0)); // 140.00 as before

    win->hide();
    // Clears the spy after hiding, so only what happens while hidden is counted.
    told.clear();
    valueSource.Werte.MomF[0] = -30.0f;
    tick();
    EXPECT_EQ(zelle(zLF, 0), "110.00");
    EXPECT_EQ(told.count(), 0);
}

TEST_F(FrmKX6Test, GridUsesTheRegionalDecimalSeparator)
{
    // Scoped to this test, so the fixture's English format comes back afterwards. Both the
    // two-decimal row and the one-decimal row must use the comma.
    ScopedFormatSettings germanText(RegionalFormat::german());
    valueSource.Werte.MomF[0] = -50.5f;
    tick();
    EXPECT_EQ(zelle(zLF, 0), "89,50");
    EXPECT_EQ(zelle(zLS, 0), "89,5");
}

TEST_F(FrmKX6Test, FailureInAHookStaysInTheTimerAndIsShownOnce)
{
    // The hook throws on every refresh. After two ticks the memo must hold the message exactly
    // once, not one copy per tick.
    win->Engine().OnRefreshDisplay = [] { throw std::runtime_error("Anzeige kaputt"); };
    tick();
    tick();
    EXPECT_EQ(win->memInitialisierung->toPlainText(), "Anzeige kaputt");
    // The documents of the tick were written before the hook failed ("Allgemein", both channels and the
    // limits of the preset in force).
    EXPECT_EQ(docs.FIniMom.GetSectionCount(), 4);
}

TEST_F(FrmKX6Test, TimerRunsTheCycleEvery100ms)
{
    // Without startTimer = false the cycle starts its own timer. This second cycle shares the
    // fixture's documents and tag.
    MeasuringCycleOptions opt;
    opt.source = &valueSource;
    MeasuringCycle mitTimer(docs, &tag, 0.5, opt);
    ASSERT_TRUE(mitTimer.timer().isActive());
    EXPECT_EQ(mitTimer.timer().interval(), 100);
    // The fixture's cycle, built with startTimer false, must not be running.
    EXPECT_FALSE(zyklus->timer().isActive());
}

// The start message's fixed pieces follow the language; the library's and the device's words stay.
TEST(FrmKX6SoundkarteTest, StartMessageInTheChosenLanguage)
{
    // In German the text comes back unchanged. In English only the fixed labels change:
    // "Soundkarte gestartet", "Kanalzahl:" and "Samplerate:". The device's own words, including
    // the bare "Kanalzahl" with no colon, and the number "44100,00" stay as they are.
    const QString message =
        QString::fromUtf8("Soundkarte gestartet: PortAudio V19.7.0-devel\r\n"
                          "USB Audio Codec: Kanalzahl    Kanalzahl: 2     Samplerate: 44100,00");
    EXPECT_EQ(TfrmKX6::soundCardTextShown(message), message);
    Sprache().SetSprache('E');
    const QString shown = TfrmKX6::soundCardTextShown(message);
    // German is restored before the checks, so later tests start in German whatever the outcome.
    Sprache().SetSprache('D');
    EXPECT_EQ(shown, "Sound card started: PortAudio V19.7.0-devel\r\n"
                     "USB Audio Codec: Kanalzahl    Channels: 2     Sample rate: 44100,00");
    // A text with none of the known pieces passes through unchanged.
    EXPECT_EQ(TfrmKX6::soundCardTextShown("Invalid device"), "Invalid device");
}

TEST(FrmKX6SoundkarteTest, StartMessageGoesToTheMemoAndTheCardIsStoppedOnClose)
{
    // No device the machine happens to have decides the outcome: a private ALSA configuration naming
    // only a device that cannot open, and a JACK server nobody runs.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString conf = dir.filePath("asound.conf");
    QFile f(conf);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("pcm.pegrix_none {\n    type hw\n    card 99\n}\n");
    f.close();
    // ALSA reads its configuration from the file just written. JACK_NO_START_SERVER keeps a JACK
    // client from launching a server of its own.
    ScopedEnv alsa("ALSA_CONFIG_PATH", QFile::encodeName(conf));
    ScopedEnv jack("JACK_DEFAULT_SERVER", QByteArray("pegrix_nobody_runs_this"));
    ScopedEnv keinStart("JACK_NO_START_SERVER", QByteArray("1"));

    ValueDocuments docs;
    TMwTag tag;
    TSoundkarte karte;
    MeasuringCycleOptions opt;
    // A real sound card is given instead of the fixed sample source.
    opt.soundCard = &karte;
    opt.startTimer = false;
    {
        MeasuringCycle zyklus(docs, &tag, 0.5, opt);
        TfrmKX6 win(zyklus);
        // The card's error text is what the memo shows.
        EXPECT_EQ(zyklus.soundCardText(), "Invalid device");
        EXPECT_EQ(win.memInitialisierung->toPlainText(), zyklus.soundCardText());
        // A tick without new frames runs on the previous values (and writes "MOM" with its four sections).
        win.Timer1Timer();
        EXPECT_EQ(docs.FIniMom.GetSectionCount(), 4);
    }
    // Destroying the cycle and its window must leave the card stopped.
    EXPECT_TRUE(karte.IsStopped());
}

} // namespace

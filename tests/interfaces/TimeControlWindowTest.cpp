/*
 * Tests the time-control panel of the interfaces window by driving its widgets under a German
 * number format, a manual clock and a settings file in a temporary folder. SetUp builds a fresh
 * window over the limiter cycle for each test, loads it from the settings file with Init and shows
 * it. It then swaps the panel's ShowMessage for a recorder that appends to `messages`, so message
 * texts are checked without a dialog. Tests edit entries through the list and editor fields and
 * read the results back from the scheduler, the list lines, the status labels and row 0 of the
 * limiter grid. Crossfades are stepped by advancing the manual clock and calling the timer slot
 * directly.
 */
#include "core/StringIniFile.h"
#include "interfaces/TimeControlPanel.h"
#include "interfaces/frmInterfaces.h"
#include "localisation/Sprache.h"
#include "platform/Clock.h"
#include "platform/FormatSettings.h"
#include "platform/SettingsFile.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Runs the event loop until `done` holds; false after the time-out.
bool waitUntil(const std::function<bool()>& done, int timeoutMs = 3000)
{
    QElapsedTimer t;
    t.start();
    // Polls in 10 ms steps with qWait so queued signals and timers keep running. The last done()
    // call decides the result, so a condition met right at the time-out still counts as met.
    while (!done() && t.elapsed() < timeoutMs)
        QTest::qWait(10);
    return done();
}

class TimeControlWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // An ASSERT in SetUp ends the test before any window is built when the temporary folder
        // could not be made.
        ASSERT_TRUE(dir.isValid());
        w = std::make_unique<TfrmInterfaces>(limiter, dos, info);
        w->Init(*ini);
        w->FormShow();
        // Installed after FormShow. From here on, every panel message goes into `messages` instead
        // of being shown, which the btnManGo checks rely on.
        tc().ShowMessage = [this](const QString& text) { messages.append(text); };
    }

    // Shorthand for the window's time-control panel. Every test reaches the panel's widgets and
    // its scheduler through it.
    TimeControlPanel& tc() { return w->Zeitsteuerung(); }
    // Texts of the list box lines in display order. Tests compare them with the names the
    // scheduler holds.
    QStringList listLines() const
    {
        QStringList out;
        for (int i = 0; i < w->Zeitsteuerung().lbTimeControl->count(); ++i)
            out.append(w->Zeitsteuerung().lbTimeControl->item(i)->text());
        return out;
    }
    // Three entries typed in the editor.
    void threeEntries()
    {
        // Each click adds an entry and selects it, so the typed name renames that new entry. The
        // list then reads Tag, Nacht, Ruhezeit Abend.
        for (const char* name : {"Tag", "Nacht", "Ruhezeit Abend"}) {
            tc().btnTcNeu->click();
            tc().edtTcName->setEditText(QString::fromUtf8(name));
        }
    }
    // Text of a cell in row 0 of the limiter grid. In these tests column 1 follows the A= level
    // and column 2 the C= level.
    QString row0(int col) const { return w->sgLimiter->item(0, col)->text(); }

    // Members are built in declaration order, so the format and clock scopes are active before the
    // window exists, and dir exists before ini takes its path. Destruction runs in reverse, so w
    // goes before the documents and the limiter it was built over.
    ScopedFormatSettings scoped{RegionalFormat::german()};
    ManualClock clock{EncodeDateTime(2024, 12, 20, 21, 0, 0, 0)};
    ScopedClock scopedClock{clock};
    QTemporaryDir dir;
    // Held by unique_ptr so FailedSaveIsShown can swap in a file whose folder does not exist.
    std::unique_ptr<SettingsFile> ini = std::make_unique<SettingsFile>(dir.filePath("Pegrix 2023.ini"));
    TStringIniFile mom, dos, info;
    LimiterCycle limiter{mom, dos};
    std::unique_ptr<TfrmInterfaces> w;
    QStringList messages;
};

TEST_F(TimeControlWindow, ControlsAndTexts)
{
    // The manual tab is shown first. Automatic mode stays off until the second tab is chosen, as
    // AutomaticModeRunsOnItsOwnWhileTheWindowIsClosed relies on.
    EXPECT_EQ(tc().tcSteuerung->currentIndex(), 0);
    EXPECT_EQ(tc().tcSteuerung->tabText(0), "Steuerung manuell");
    EXPECT_EQ(tc().tcSteuerung->tabText(1), "Steuerung automatisch");
    EXPECT_FALSE(tc().scheduler().automatisch());
    EXPECT_EQ(tc().lblTcLegende->text(), QString::fromUtf8("V - Verstärkung\r\nP - Peak-Limiter\r\nL - Limiter RMS\r\n"
                                                           "R - Ratio RMS-Limiter\r\nA - Bezugspegel [A]\r\n"
                                                           "C - Bezugspegel [C]"));
    EXPECT_EQ(tc().btnManGo->text(), QString::fromUtf8("Überblenden"));
    EXPECT_EQ(tc().lblManUeberblendzeit->text(), QString::fromUtf8("Überblendzeit [s]"));
    EXPECT_EQ(tc().lblManKommando->text(), "(Kommando)");
    EXPECT_EQ(tc().btnTcLoeschen->text(), QString::fromUtf8("Eintrag löschen"));
    // The name box offers 8 names, and its last is one that threeEntries also types.
    EXPECT_EQ(tc().edtTcName->count(), 8);
    EXPECT_EQ(tc().edtTcName->itemText(7), "Ruhezeit Abend");
    // Every named control is in the window, where tests and caption tables find it by its name.
    for (const char* name : {"tcSteuerung", "cmbManuell", "btnManGo", "edtManUeberblendzeit", "lblManKommando",
                             "lblAutDatum", "lblAutName", "lblAutKommando", "lblTcFortschritt"})
        EXPECT_TRUE(w->tabLimiter->findChild<QWidget*>(name)) << name;
    for (const char* name : {"lbTimeControl", "edtTcName", "edtTcDatum", "edtTcNichtDatum", "edtTcWochentag",
                             "edtTcNichtWochentag", "edtTcUhrzeitStart", "edtTcDauerSekunden", "edtTcKommando",
                             "lblTcLegende"})
        EXPECT_TRUE(w->tabZeitsteuerung->findChild<QWidget*>(name)) << name;
}

TEST_F(TimeControlWindow, EditsGoIntoTheSelectedEntryButFillsDoNot)
{
    threeEntries();
    EXPECT_EQ(listLines(), (QStringList{"Tag", "Nacht", "Ruhezeit Abend"}));
    tc().lbTimeControl->setCurrentRow(0);
    // The start time is typed with surrounding spaces and the duration as a word. The checks below
    // show the time stored trimmed as 08:00 and the duration left at 0.
    tc().edtTcUhrzeitStart->setText("  08:00 ");
    tc().edtTcDauerSekunden->setText("zehn");
    tc().edtTcKommando->setText("V=0");
    tc().edtTcWochentag->setText("Mo Di");
    tc().lbTimeControl->setCurrentRow(1);
    tc().edtTcUhrzeitStart->setText("22:00");
    tc().edtTcDauerSekunden->setText("600");
    tc().edtTcKommando->setText("V=6 A=96");

    // Selecting fills every edit; no fill is taken as an edit of the entry being shown.
    tc().lbTimeControl->setCurrentRow(0);
    const TimeControl& s = tc().scheduler();
    EXPECT_EQ(s.eintrag(0).UhrzeitStart(), "08:00");
    EXPECT_EQ(s.eintrag(0).DauerSekunden(), 0);
    EXPECT_EQ(s.eintrag(0).Wochentag(), "Mo Di");
    EXPECT_EQ(s.eintrag(1).Name(), "Nacht");
    EXPECT_EQ(s.eintrag(1).Wochentag(), "");
    EXPECT_EQ(s.eintrag(1).DauerSekunden(), 600);
    EXPECT_EQ(s.eintrag(1).Kommando(), "V=6 A=96");
    EXPECT_EQ(tc().edtTcName->currentText(), "Tag");
    EXPECT_EQ(tc().edtTcKommando->text(), "V=0");
    tc().lbTimeControl->setCurrentRow(1);
    // Moving back to row 1 must not copy the fields shown for row 0 into entry 1, nor lose entry
    // 0's command.
    EXPECT_EQ(s.eintrag(0).Kommando(), "V=0");
    EXPECT_EQ(tc().edtTcDauerSekunden->text(), "600");

    // The name renames the list line; choosing an offered name is an edit as well.
    tc().edtTcName->setCurrentIndex(3);
    EXPECT_EQ(s.eintrag(1).Name(), "Tag Sonn- und Feiertag");
    EXPECT_EQ(listLines().at(1), "Tag Sonn- und Feiertag");
}

// A field that cannot work is marked where it is typed, the entry keeps its earlier value (a "22.00"
// never becomes midnight), and saving names what was not taken.
TEST_F(TimeControlWindow, FieldsThatCannotWorkAreMarkedAndNotTaken)
{
    ScopedFormatSettings format(RegionalFormat::german());
    // Valid values go in first, so each rejected text below has an earlier value that must
    // survive.
    tc().btnTcNeu->click();
    tc().edtTcUhrzeitStart->setText("22:00");
    tc().edtTcDauerSekunden->setText("600");
    tc().edtTcWochentag->setText("Fr Sa");
    tc().edtTcDatum->setText("24.12.2026");
    tc().edtTcKommando->setText("P=12");
    const TimeControl& s = tc().scheduler();
    // Each pair is a field and a text it cannot use: a dot in place of the colon, letters as
    // seconds, an unknown day, a day past the end of February, and the command P=300.
    const std::pair<QLineEdit*, const char*> typed[] = {{tc().edtTcUhrzeitStart, "22.00"},
                                                        {tc().edtTcDauerSekunden, "abc"},
                                                        {tc().edtTcWochentag, "Xy"},
                                                        {tc().edtTcDatum, "31.02.2026"},
                                                        {tc().edtTcKommando, "P=300"}};
    for (const auto& [edit, text] : typed) {
        edit->setText(QString::fromUtf8(text));
        // A rejected text sets the edit's invalid property and a non-empty tooltip, and leaves the
        // entry unchanged.
        EXPECT_TRUE(edit->property("invalid").toBool()) << text;
        EXPECT_FALSE(edit->toolTip().isEmpty()) << text;
    }
    EXPECT_EQ(s.eintrag(0).UhrzeitStart(), "22:00");
    EXPECT_EQ(s.eintrag(0).DauerSekunden(), 600);
    EXPECT_EQ(s.eintrag(0).Wochentag(), "Fr Sa");
    EXPECT_EQ(s.eintrag(0).Datum(), "24.12.2026");
    EXPECT_EQ(s.eintrag(0).Kommando(), "P=12");

    // Saving with rejected fields lists each one by its caption in lblTcStatus.
    tc().btnTcSpeichern->click();
    const QString status = tc().lblTcStatus->text();
    for (const char* name : {"Uhrzeit Start", "Überblendzeit [s]", "Wochentag", "Datum", "Kommando"})
        EXPECT_TRUE(status.contains(QString::fromUtf8(name))) << status.toStdString();

    // Mended, the mark goes and the value is taken.
    tc().edtTcUhrzeitStart->setText("23:00");
    EXPECT_FALSE(tc().edtTcUhrzeitStart->property("invalid").toBool());
    EXPECT_TRUE(tc().edtTcUhrzeitStart->toolTip().isEmpty());
    EXPECT_EQ(s.eintrag(0).UhrzeitStart(), "23:00");
}

TEST_F(TimeControlWindow, UnusedCommandPiecesAreNamedBesideTheCommand)
{
    tc().btnTcNeu->click();
    // Under the German format, 3.5 is not read as a number, so V=3.5 is named as unused while L=12
    // is taken. The comma form 3,5 clears the label.
    tc().edtTcKommando->setText("V=3.5 L=12");
    EXPECT_EQ(tc().lblTcKommandoFehler->text(), "nicht verwendet: V=3.5");
    tc().edtTcKommando->setText("V=3,5 L=12");
    EXPECT_EQ(tc().lblTcKommandoFehler->text(), "");
}

TEST_F(TimeControlWindow, SelectionAfterDeleteAndMoves)
{
    threeEntries();
    tc().lbTimeControl->setCurrentRow(2);
    // Deleting the last of three rows selects the one before, and the editor shows its name.
    tc().btnTcLoeschen->click();
    EXPECT_EQ(listLines(), (QStringList{"Tag", "Nacht"}));
    EXPECT_EQ(tc().lbTimeControl->currentRow(), 1) << "the one before";
    EXPECT_EQ(tc().edtTcName->currentText(), "Nacht");
    tc().btnTcHoch->click();
    EXPECT_EQ(listLines(), (QStringList{"Nacht", "Tag"}));
    EXPECT_EQ(tc().lbTimeControl->currentRow(), 0);
    // Moving up is a no-op at the top.
    tc().btnTcHoch->click();
    EXPECT_EQ(tc().lbTimeControl->currentRow(), 0) << "nothing at the top";
    tc().btnTcRunter->click();
    // The second move down finds nothing below, so the order stays Tag, Nacht with row 1 selected.
    tc().btnTcRunter->click();
    EXPECT_EQ(listLines(), (QStringList{"Tag", "Nacht"}));
    EXPECT_EQ(tc().lbTimeControl->currentRow(), 1);
    tc().lbTimeControl->setCurrentRow(0);
    tc().btnTcLoeschen->click();
    EXPECT_EQ(listLines(), (QStringList{"Nacht"}));
    EXPECT_EQ(tc().lbTimeControl->currentRow(), 0) << "the first when the first was removed";
    // Deleting the only entry empties the list and clears the name box.
    tc().btnTcLoeschen->click();
    EXPECT_EQ(tc().lbTimeControl->count(), 0);
    EXPECT_EQ(tc().edtTcName->currentText(), "");
    tc().btnTcLoeschen->click(); // nothing selected: nothing happens
    EXPECT_EQ(tc().scheduler().count(), 0);
}

TEST_F(TimeControlWindow, AllDaysButtonsOnAnEmptyListCreateAnEntry)
{
    // With no entry, the all-days button first adds one named Neuer Eintrag. It then fills that
    // entry's weekday field with every day, trailing space included.
    tc().btnTcWochentagAlle->click();
    ASSERT_EQ(tc().scheduler().count(), 1);
    EXPECT_EQ(listLines(), QStringList{"Neuer Eintrag"});
    EXPECT_EQ(tc().edtTcWochentag->text(), "Mo Di Mi Do Fr Sa So ");
    EXPECT_EQ(tc().scheduler().eintrag(0).Wochentag(), "Mo Di Mi Do Fr Sa So ");
    tc().btnTcNichtWochentagAlle->click();
    EXPECT_EQ(tc().scheduler().count(), 1);
    EXPECT_EQ(tc().scheduler().eintrag(0).NichtWochentag(), "Mo Di Mi Do Fr Sa So ");
    // After the delete, the not-weekday button again creates an entry and fills only
    // NichtWochentag.
    tc().btnTcLoeschen->click();
    tc().btnTcNichtWochentagAlle->click();
    ASSERT_EQ(tc().scheduler().count(), 1);
    EXPECT_EQ(tc().scheduler().eintrag(0).NichtWochentag(), "Mo Di Mi Do Fr Sa So ");
    EXPECT_EQ(tc().scheduler().eintrag(0).Wochentag(), "");
}

TEST_F(TimeControlWindow, SaveWritesTheFileAndShowingDropsUnsavedEdits)
{
    threeEntries();
    tc().lbTimeControl->setCurrentRow(2);
    // Moving Ruhezeit Abend up gives the order Tag, Ruhezeit Abend, Nacht. Saving writes that
    // order as sections TC_1 to TC_3 with Count 3.
    tc().btnTcHoch->click();
    tc().edtTcKommando->setText("V=6");
    tc().btnTcSpeichern->click();
    {
        // A separate reader in its own scope reads the file on disk, not the window's settings
        // object.
        SettingsFile file(dir.filePath("Pegrix 2023.ini"));
        EXPECT_EQ(file.ReadInteger("TimeControl", "Count", 0), 3);
        EXPECT_EQ(file.ReadString("TC_1", "Name", ""), "Tag");
        EXPECT_EQ(file.ReadString("TC_2", "Name", ""), "Ruhezeit Abend");
        EXPECT_EQ(file.ReadString("TC_2", "Kommando", ""), "V=6");
        EXPECT_EQ(file.ReadString("TC_3", "Name", ""), "Nacht");
    }
    // An unsaved command edit and an entry added after saving are both dropped when FormShow
    // reloads the list, and the first row is then selected.
    tc().edtTcKommando->setText("V=9");
    tc().btnTcNeu->click();
    w->FormShow();
    EXPECT_EQ(listLines(), (QStringList{"Tag", "Ruhezeit Abend", "Nacht"}));
    EXPECT_EQ(tc().lbTimeControl->currentRow(), 0) << "the first is selected";
    EXPECT_EQ(tc().scheduler().eintrag(1).Kommando(), "V=6");
}

TEST_F(TimeControlWindow, FailedSaveIsShown)
{
    QString reported;
    w->OnError = [&](const QString& t) { reported = t; };
    tc().btnTcNeu->click();
    // A folder that does not exist: the file cannot be written.
    ini = std::make_unique<SettingsFile>(dir.filePath("fehlt/Pegrix 2023.ini"));
    w->Init(*ini);
    EXPECT_FALSE(tc().btnTcSpeichernClick());
    EXPECT_TRUE(tc().lblTcStatus->text().startsWith("Zeitsteuerung nicht gespeichert: "));
    EXPECT_EQ(reported, tc().lblTcStatus->text());
}

TEST_F(TimeControlWindow, ManualListRefilledWhenTheLimiterTabIsShown)
{
    threeEntries();
    // The manual combo stays empty until the limiter tab is shown. Showing it refills the combo
    // from the scheduler's entries with nothing chosen.
    EXPECT_EQ(tc().cmbManuell->count(), 0);
    w->TabControl1->setCurrentWidget(w->tabLimiter);
    ASSERT_EQ(tc().cmbManuell->count(), 3);
    EXPECT_EQ(tc().cmbManuell->itemText(2), "Ruhezeit Abend");
    EXPECT_EQ(tc().cmbManuell->currentIndex(), -1);
    // With no entry chosen, Go shows Kein Ziel gewählt through ShowMessage.
    tc().btnManGo->click();
    EXPECT_EQ(messages, QStringList{QString::fromUtf8("Kein Ziel gewählt")});
    tc().lbTimeControl->setCurrentRow(1);
    tc().edtTcKommando->setText("A=96");
    // Choosing entry 1 shows its command. Leaving and re-entering the limiter tab refills the
    // combo and drops the choice, so the placeholder returns.
    tc().cmbManuell->setCurrentIndex(1);
    EXPECT_EQ(tc().lblManKommando->text(), "A=96");
    w->TabControl1->setCurrentWidget(w->tabZeitsteuerung);
    w->TabControl1->setCurrentWidget(w->tabLimiter);
    EXPECT_EQ(tc().lblManKommando->text(), "(Kommando)");
}

TEST_F(TimeControlWindow, ManualCrossfadeOfTheReferenceLevelsShowsInRowZero)
{
    tc().btnTcNeu->click();
    tc().edtTcKommando->setText("A=96 C=100");
    w->TabControl1->setCurrentWidget(w->tabLimiter);
    tc().cmbManuell->setCurrentIndex(0);
    // This runs a 10 s fade toward A=96 C=100. One timer call after 5000 ms on the manual clock
    // shows the midpoints: 97,5 lies halfway between 99 and 96, and 99,5 halfway between 99 and
    // 100.
    tc().edtManUeberblendzeit->setText("10");
    tc().btnManGo->click();
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_TRUE(tc().scheduler().timUeberblendung().isActive());
    clock.advanceMs(5000);
    // The timer slot is called directly, so the progress depends only on the manual clock and not
    // on wall time.
    tc().scheduler().timUeberblendungTimer();
    EXPECT_EQ(row0(1), "97,5");
    EXPECT_EQ(row0(2), "99,5");
    EXPECT_EQ(tc().lblTcFortschritt->text(), "5,00 / 10,00");
    EXPECT_EQ(tc().lblTcLaeuft->text(), QString::fromUtf8("Überblendung läuft: Neuer Eintrag (A=96 C=100)  5,00 / 10,00 s"));

    // Deleting the running entry and showing the window again leave the crossfade to end at its target.
    w->TabControl1->setCurrentWidget(w->tabZeitsteuerung);
    // The running entry is deleted and the window shown again mid-fade. The tick at 10 s still
    // ends at the targets, writes 96 into the limiter, and clears both labels and the timer.
    tc().btnTcLoeschen->click();
    w->FormShow();
    clock.advanceMs(5000);
    tc().scheduler().timUeberblendungTimer();
    EXPECT_EQ(row0(1), "96,0");
    EXPECT_EQ(row0(2), "100,0");
    EXPECT_EQ(limiter.bezug(0), 96.0f);
    EXPECT_EQ(tc().lblTcFortschritt->text(), "");
    EXPECT_EQ(tc().lblTcLaeuft->text(), "");
    EXPECT_FALSE(tc().scheduler().timUeberblendung().isActive());

    // The manual choice pointed to the deleted entry: it is no choice now.
    tc().btnManGo->click();
    EXPECT_EQ(messages, QStringList{QString::fromUtf8("Kein Ziel gewählt")});
}

// Under English the time control's message, status lines, field reasons and legend are English; the
// legend goes back to German with the switch.
TEST_F(TimeControlWindow, MessagesAndStatusLinesSpeakTheChosenLanguage)
{
    // The guard's destructor sets German again even when an ASSERT ends the test early, so later
    // tests start in German.
    struct German
    {
        ~German() { Sprache().SetSprache('D'); }
    } backToGerman;
    const QString legendDe = tc().lblTcLegende->text();
    ASSERT_TRUE(legendDe.startsWith(QString::fromUtf8("V - Verstärkung")));
    Sprache().SetSprache('E');
    // The legend follows a language switch at once, without reshowing the window.
    EXPECT_TRUE(tc().lblTcLegende->text().startsWith("V - Gain\r\nP - Peak limiter"))
        << tc().lblTcLegende->text().toStdString();

    tc().btnTcNeu->click();
    tc().edtTcKommando->setText("V=3.5 L=12");
    EXPECT_EQ(tc().lblTcKommandoFehler->text(), "not used: V=3.5");
    tc().edtTcUhrzeitStart->setText("22.00");
    EXPECT_EQ(tc().edtTcUhrzeitStart->toolTip(), "not a time (hh:mm): \"22.00\"");
    tc().btnTcSpeichern->click();
    const QString status = tc().lblTcStatus->text();
    EXPECT_TRUE(status.startsWith("not taken over: ")) << status.toStdString();
    EXPECT_TRUE(status.contains("Start time: not a time (hh:mm): \"22.00\"")) << status.toStdString();
    EXPECT_TRUE(status.contains("Command: not usable: \"V=3.5\"")) << status.toStdString();

    tc().btnTcNeu->click();
    tc().edtTcKommando->setText("A=96 C=100");
    w->TabControl1->setCurrentWidget(w->tabLimiter);
    EXPECT_EQ(tc().lblManKommando->text(), "(command)") << "no entry chosen";
    tc().btnManGo->click();
    EXPECT_EQ(messages, QStringList{"No target chosen"});
    // Index 1 is the second entry, which is also named Neuer Eintrag and carries A=96 C=100.
    tc().cmbManuell->setCurrentIndex(1);
    tc().edtManUeberblendzeit->setText("10");
    tc().btnManGo->click();
    clock.advanceMs(5000);
    tc().scheduler().timUeberblendungTimer();
    // The text is English, but the numbers keep the German format, so language and number format
    // are set separately.
    EXPECT_EQ(tc().lblTcLaeuft->text(), "Crossfade running: Neuer Eintrag (A=96 C=100)  5,00 / 10,00 s");

    Sprache().SetSprache('D');
    EXPECT_EQ(tc().lblTcLegende->text(), legendDe);
}

TEST_F(TimeControlWindow, ShowingTheWindowAgainKeepsTheFadedReferenceLevels)
{
    tc().btnTcNeu->click();
    // The three 100 ms ticks below already bring reference level 0 to 96.
    tc().edtTcKommando->setText("A=96 C=97");
    w->TabControl1->setCurrentWidget(w->tabLimiter);
    tc().cmbManuell->setCurrentIndex(0);
    tc().btnManGo->click();
    for (int i = 0; i < 3; ++i) {
        clock.advanceMs(100);
        tc().scheduler().timUeberblendungTimer();
    }
    ASSERT_EQ(limiter.bezug(0), 96.0f);
    // The faded level lives only in the limiter. The file keeps its default 99 until FormClose
    // writes it.
    EXPECT_EQ(ini->ReadFloat("Allgemein", "Bezug 1", 99), 99) << "not saved yet";
    // FormShow must not reload the levels from the file over the faded ones.
    w->FormShow();
    EXPECT_EQ(limiter.bezug(0), 96.0f);
    EXPECT_EQ(limiter.bezug(1), 97.0f);
    EXPECT_EQ(row0(1), "96,0");
    w->FormClose();
    EXPECT_EQ(ini->ReadFloat("Allgemein", "Bezug 1", 99), 96);
}

TEST_F(TimeControlWindow, AutomaticModeRunsOnItsOwnWhileTheWindowIsClosed)
{
    tc().btnTcNeu->click();
    tc().edtTcName->setEditText("Nacht");
    tc().edtTcUhrzeitStart->setText("22:00");
    tc().edtTcKommando->setText("A=90");
    // The scheduler runs without a visible window.
    ASSERT_FALSE(w->isVisible());
    // The clock is set one second before the entry's 22:00 start.
    clock.set(EncodeDateTime(2024, 12, 20, 21, 59, 59, 0));
    // In manual mode no scan fills lblAutDatum within 600 ms, yet the scheduler still records the
    // clock's second.
    EXPECT_FALSE(waitUntil([&] { return !tc().lblAutDatum->text().isEmpty(); }, 600))
        << "manual mode: no scan";
    EXPECT_EQ(tc().scheduler().limiterTimeOld(), "21:59:59") << "the second is taken all the same";
    // Switching to automatic mode and advancing to 22:00 makes the entry run. Its date, name and
    // command then appear in the automatic labels.
    tc().tcSteuerung->setCurrentIndex(1);
    clock.advanceMs(1000);
    ASSERT_TRUE(waitUntil([&] { return !tc().lblAutDatum->text().isEmpty(); }));
    EXPECT_EQ(tc().lblAutDatum->text(), QString::fromUtf8("20.12.2024 22:00:00  Ausführung"));
    EXPECT_EQ(tc().lblAutName->text(), "Nacht");
    EXPECT_EQ(tc().lblAutKommando->text(), "A=90");
    for (int i = 0; i < 3; ++i) {
        clock.advanceMs(100);
        tc().scheduler().timUeberblendungTimer();
    }
    EXPECT_EQ(row0(1), "90,0");
    EXPECT_FALSE(tc().scheduler().crossfadeRunning());
}

} // namespace

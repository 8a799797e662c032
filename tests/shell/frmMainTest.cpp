/*
 * Drives the main window together with the measuring session it binds to, through Google Test and
 * Qt Test, and checks what a user or a connected instance would see. The fixture points the
 * program's documents folder at a temporary directory through an environment variable, fixes the
 * clock at 14:00:00 and replaces every dialog with scripted answers, so settings files, day files,
 * templates and event-log times are predictable. Each test builds windows either without an engine
 * (`neu`) or with an engine fed by fixed samples (`neuMitEngine`). Time moves only when a test
 * advances the manual clock and calls the engine's `Timer1Timer` by hand. Results are read back
 * from the settings file, widget state, the session's documents and the event log.
 */
#include "shell/frmMain.h"
#include "../files/Xl2Fixture.h"
#include "core/EngineInterfaces.h"
#include "core/LimitAlarm.h"
#include "core/LimitStatus.h"
#include "core/MwTag.h"
#include "core/StringIniFile.h"
#include "files/Dateiverwaltung.h"
#include "files/PlainMeasurementOwner.h"
#include "files/ProtocolModel.h"
#include "localisation/Sprache.h"
#include "interfaces/frmInterfaces.h"
#include "network/ValueServer.h"
#include "platform/Formatting.h"
#include "platform/Clock.h"
#include "platform/FormatSettings.h"
#include "platform/SettingsFile.h"
#include "session/MeasuringSession.h"
#include "shell/AlarmRahmen.h"
#include "shell/Captions.h"
#include "shell/Dienste.h"
#include "shell/PaintPanel.h"
#include "shell/ViewerTab.h"
#include "shell/frmAutostart.h"
#include "shell/frmKX6.h"
#include "shell/frmServer.h"
#include "shell/frmSettings.h"
#include "displays/LogoHelper.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {
// Answers every dialog from the script instead of a user.
class ScriptedServices : public TDienste
{
public:
    // Collects the text of each `Meldung` call in order, so a test can count the messages a start
    // produced and compare them one by one.
    QStringList userMessages;
    // Collects the text of each yes/no question, letting a test prove that a question was asked
    // exactly once, or not at all.
    QStringList questionsAsked;
    // Returned by every yes/no question; tests set it to false to walk the refusing path
    // (overwrite declined, close cancelled) and back to true for the accepting one.
    bool antwort = true;
    // Counts `showModal` calls. Nothing is really shown modally, so the click that opened the
    // window returns at once and the test goes on.
    int modal = 0;
    // Optional hook run inside `showModal` with the window that would have been shown; a test uses
    // it to operate a dialog as a user would, before the window's code continues after the call.
    std::function<void(QWidget*)> beimModal;
    // Each argument list the window asked to start another program instance with; nothing is
    // started.
    QList<QStringList> gestartet;
    // What the open-file dialog returns; an empty string stands for the user cancelling.
    QString openPath;
    // What the save-file dialog returns, read by the save-as tests.
    QString savePath;

    // Records the message instead of showing it, so the test is never blocked by a box.
    void Meldung(QWidget*, const QString& text) override { userMessages << text; }
    // Records the question before answering, so a test can check both that it was asked and which
    // answer the window acted on.
    bool FrageJaNein(QWidget*, const QString& text) override
    {
        questionsAsked << text;
        return antwort;
    }
    void showModal(QWidget* w) override
    {
        // Counted before the hook runs, so a hook that leaves early through a failed ASSERT still
        // leaves the count right.
        ++modal;
        if (beimModal)
            beimModal(w);
    }
    // Counts modeless shows separately from modal ones; the automatic-stop test expects its dialog
    // here and never in `modal`.
    int nichtModal = 0;
    void showModeless(QWidget* w) override
    {
        ++nichtModal;
        // Unlike `showModal`, the base implementation still runs, so the window really appears and
        // `isVisible()` can be checked afterwards.
        TDienste::showModeless(w);
    }
    // Ignores the dialog's title and filter and hands back the scripted path.
    QString openFileDialog(QWidget*, const QString&) override { return openPath; }
    QString saveFileDialog(QWidget*, const QString&, const QString&) override { return savePath; }
    // Only records the arguments and reports success; nothing is launched.
    bool startProgramInstance(const QStringList& args) override
    {
        gestartet << args;
        return true;
    }
    bool openDocument(const QString&) override { return true; }
};

// Fixture members are built in declaration order: the temporary folder first, then the clock, then
// the object built from the clock, then the services. The windows a test creates are locals of the
// test body, so they are destroyed before any of these.
class FrmMainTest : public ::testing::Test
{
protected:
    // The temporary folder is removed with the fixture, so each test starts with no settings,
    // templates or day files.
    QTemporaryDir docs;
    // The manual clock starts at 14:00:00 and moves only when a test moves it, which is why log
    // lines can be compared exactly: advancing 5 minutes and pressing Start gives "14:05:00
    // Start".
    ManualClock clock{EncodeDateTime(2026, 12, 13, 14, 0, 0, 0)};
    // Declared after `clock` because it is constructed from it; swapping the two would hand it an
    // unbuilt object.
    ScopedClock scopedClock{clock};
    // Handed to every window as `servicesOverride`, so all messages, questions, file dialogs and
    // program starts land in its lists.
    ScriptedServices serviceProvider;

    // The environment variable sends the program's documents into the temporary folder; German is
    // set so every expected text can be written in German unless a test switches.
    void SetUp() override
    {
        // A failed ASSERT in SetUp skips the test body, so no test runs against a real documents
        // folder.
        ASSERT_TRUE(docs.isValid());
        qputenv("PEGRIX_DOCUMENTS", docs.path().toUtf8());
        // Creates the program folder given as `rootFolder`; tests later place style files and
        // `debug.log` in it.
        QDir().mkpath(programFolderPath());
        Sprache().SetSprache('D');
    }
    // Language, style sheet and environment are process-wide state; resetting them here keeps one
    // test's English or style file from leaking into the next.
    void TearDown() override
    {
        Sprache().SetSprache('D');
        qApp->setStyleSheet(QString());
        qunsetenv("PEGRIX_DOCUMENTS");
    }

    QString programFolderPath() const { return docs.path() + "/prog"; }
    // The settings file tests read back after a window has been destroyed, since the window writes
    // its form section on the way out.
    QString iniPfad() const { return docs.path() + "/Pegrix 2023/Pegrix 2023.ini"; }

    // A main window with the session it binds to; the session outlives the window.
    struct Instanz
    {
        std::unique_ptr<MeasuringSession> session;
        std::unique_ptr<TfrmMain> win;
        // Lets a test write `w->Foo()` as if it held the window itself; `operator*` and `get()`
        // serve calls that need a reference or a raw pointer.
        TfrmMain* operator->() const { return win.get(); }
        TfrmMain& operator*() const { return *win; }
        TfrmMain* get() const { return win.get(); }
    };

    // Builds the session first and the window on top of it, bound by reference. The window is not
    // shown here, so tests that depend on show-time behaviour (loading setups, `Loaded()`) call
    // `show()` themselves.
    Instanz instanz(const QStringList& args, const SessionOptions& sessionOptions)
    {
        TfrmMainOptions o;
        // The first argument letter picks the process role ("N", "m", "V" measuring, "F" viewer,
        // "O" plus a path for viewing a file); an unknown letter gives no role.
        o.commandLineParameters = args;
        o.rootFolder = programFolderPath();
        o.servicesOverride = &serviceProvider;
        Instanz i;
        i.session = std::make_unique<MeasuringSession>(sessionOptions);
        i.win = std::make_unique<TfrmMain>(*i.session, o);
        return i;
    }

    // A window without an engine; enough for settings, protocol, viewer and file-view tests, which
    // never tick.
    Instanz neu(const QStringList& args = {"N"})
    {
        SessionOptions s;
        s.createEngine = false;
        return instanz(args, s);
    }

    // The folder is created first so the settings file can be written; `f` adds the test's keys
    // and `UpdateFile` writes them. An ASSERT here only leaves this helper, but still marks the
    // test as failed.
    void writeIni(const std::function<void(SettingsFile&)>& f)
    {
        QDir().mkpath(docs.path() + "/Pegrix 2023");
        SettingsFile ini(iniPfad());
        f(ini);
        ASSERT_TRUE(ini.UpdateFile());
    }

    // A measuring window whose engine reads fixed values instead of a sound card; the test ticks it.
    Instanz neuMitEngine(const QStringList& args = {"N"})
    {
        SessionOptions s;
        // The engine reads `fakeSamples` instead of a sound card; each `Timer1Timer` call takes
        // whatever levels the test last wrote into it.
        s.source = &fakeSamples;
        return instanz(args, s);
    }
    // A fixture member so the engine's pointer to it stays valid for the whole test; tests change
    // `MomF`, `Peak`, `Liefert` and `reasonText` between ticks.
    FixedSamples fakeSamples;

    // Finds a child by object name and records a non-fatal failure naming the control if none
    // matches, then returns the pointer as found.
    template <typename T> static T* kind(TfrmMain& w, const char* name)
    {
        T* c = w.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(c, nullptr) << name;
        return c;
    }
    // Splits the event log on newlines and takes the last entry, the newest line such as "14:05:00
    // Start".
    static QString lastLine(TfrmMain& w) { return w.Session().eventLogText().split('\n').last(); }
};

namespace {
// Every entry of a caption set must reach a control of the window it is applied to, in both languages: a
// control renamed or dropped leaves its caption unapplied, and this names it.
void ExpectEveryCaptionApplies(QWidget* window, TSprache::CaptionSet set)
{
    // Both languages are checked, since a control could carry a caption in one set and miss it in
    // the other.
    for (const QChar language : {QLatin1Char('D'), QLatin1Char('E')}) {
        const auto captions = Sprache().Captions(set, language);
        // An empty caption set would make the loop below pass without checking anything.
        ASSERT_FALSE(captions.isEmpty());
        QStringList unapplied;
        // Each entry is applied on its own; a result other than 1 means no control took it, and
        // its name is collected for the failure message.
        for (const auto& entry : captions)
            if (applyWidgetCaptions(window, {entry}) != 1)
                unapplied << entry.first;
        EXPECT_TRUE(unapplied.isEmpty()) << "language " << QString(language).toStdString() << ": "
                                         << unapplied.join(", ").toStdString();
        // Applied as a whole set, the count must equal the number of entries, so no entry reaches
        // a control twice or is lost in a batch.
        EXPECT_EQ(applyWidgetCaptions(window, captions), captions.size());
    }
}
} // namespace

// Three phases: the first window is destroyed at the end of its block and writes the form section,
// the settings file is then read directly, and a second window must restore size and language from
// it.
TEST_F(FrmMainTest, StartAndEndWriteAndReadForm)
{
    {
        auto w = neu();
        w->show();
        w->setGeometry(40, 50, 1100, 800);
        // Index 1 of the language box is English; choosing it switches the program-wide language
        // at once, as the next line checks.
        kind<QComboBox>(*w, "cmbSprache")->setCurrentIndex(1);
        ASSERT_TRUE(Sprache().IsEnglish());
    }
    {
        SettingsFile ini(iniPfad());
        EXPECT_EQ(ini.ReadInteger("Form", "Width", 0), 1100);
        EXPECT_EQ(ini.ReadInteger("Form", "Height", 0), 800);
        EXPECT_EQ(ini.ReadString("Form", "Sprache", ""), "E");
        // The viewer's host, ports and name are written with their defaults although this window
        // never touched them.
        EXPECT_EQ(ini.ReadString("Form", "Host", ""), "localhost");
        EXPECT_EQ(ini.ReadString("Form", "PortMom", ""), "33655");
        EXPECT_EQ(ini.ReadString("Form", "PortTag", ""), "33656");
        EXPECT_EQ(ini.ReadString("Form", "Name", ""), "Viewer");
        EXPECT_TRUE(ini.ValueExists("Form", "VuHeight"));
        EXPECT_TRUE(ini.ValueExists("Form", "Left"));
        EXPECT_TRUE(ini.ValueExists("Form", "Top"));
    }
    // Back to German before the second window, so English seen afterwards can only come from the
    // settings file.
    Sprache().SetSprache('D');
    auto w = neu();
    EXPECT_EQ(w->width(), 1100);
    EXPECT_EQ(w->height(), 800);
    w->show();
    EXPECT_TRUE(Sprache().IsEnglish());
    EXPECT_EQ(kind<QComboBox>(*w, "cmbSprache")->currentText(), "English");
    EXPECT_EQ(CaptionVon(w.get(), "tabMessung"), "Measurement");
}

// Host and the moment port come from the file; the day port is absent there and falls back to its
// default.
TEST_F(FrmMainTest, ViewerEditsFromFormAndBack)
{
    writeIni([](SettingsFile& ini) {
        ini.WriteString("Form", "Host", "messplatz");
        ini.WriteString("Form", "PortMom", "4100");
    });
    {
        auto w = neu({"F"});
        auto* host = kind<QLineEdit>(*w, "edtViewerHost");
        EXPECT_EQ(host->text(), "messplatz");
        EXPECT_EQ(kind<QLineEdit>(*w, "edtViewerPortMom")->text(), "4100");
        EXPECT_EQ(kind<QLineEdit>(*w, "edtViewerPortTag")->text(), "33656");
        // Edits are stored when the window is destroyed at the end of the block, not on each
        // keystroke; the file is read only after the block.
        host->setText("10.0.0.7");
        kind<QLineEdit>(*w, "edtViewerName")->setText("Bühne links");
    }
    SettingsFile ini(iniPfad());
    EXPECT_EQ(ini.ReadString("Form", "Host", ""), "10.0.0.7");
    EXPECT_EQ(ini.ReadString("Form", "PortMom", ""), "4100");
    EXPECT_EQ(ini.ReadString("Form", "Name", ""), "Bühne links");
}

// With no settings file at all the window uses its default size and the viewer host default.
TEST_F(FrmMainTest, MissingSettingsGiveDefaults)
{
    auto w = neu();
    EXPECT_EQ(w->width(), 1024);
    EXPECT_EQ(w->height(), 768);
    EXPECT_DOUBLE_EQ(w->VuHeight(), 128); // 169 limited to 768 div 6
    EXPECT_EQ(w->formSettings().Viewer.Host, "localhost");
}

// Both keys are written so the height limit, not the stored value, decides the result.
TEST_F(FrmMainTest, TwoThousandPixelsLimitVuTo333)
{
    writeIni([](SettingsFile& ini) {
        ini.WriteInteger("Form", "Height", 2000);
        ini.WriteFloat("Form", "VuHeight", 500);
    });
    auto w = neu();
    // Worked number: 500 exceeds 2000 div 6 = 333, so 333 wins, in the same way 169 is cut to 768
    // div 6 = 128 in the default case.
    EXPECT_DOUBLE_EQ(w->VuHeight(), 333);
}

// A setup applied before the window has been shown must not reach the settings file.
TEST_F(FrmMainTest, SettingBeforeFLoadedIsNotSaved)
{
    auto w = neu();
    EXPECT_FALSE(w->Loaded());
    w->EinstellungAnwenden(2);
    {
        SettingsFile ini(iniPfad());
        EXPECT_FALSE(ini.ValueExists("Form", "Setup"));
    }
    // Showing the window loads it; the setups box is then filled with the four default setups.
    w->show();
    EXPECT_TRUE(w->Loaded());
    auto* cmb = kind<QComboBox>(*w, "cmbMessungEinstellungen");
    ASSERT_EQ(cmb->count(), 4);
    EXPECT_EQ(cmb->currentIndex(), 0);
    {
        SettingsFile ini(iniPfad());
        EXPECT_FALSE(ini.ValueExists("Form", "Setup")); // the selection during FormShow is not stored
        // Loading wrote the setup list, but not the selection made during show.
        EXPECT_EQ(ini.ReadInteger("Einstellungen", "Count", 0), 4);
    }
    // Only a selection made by the user after loading is stored.
    cmb->setCurrentIndex(1);
    SettingsFile ini(iniPfad());
    EXPECT_EQ(ini.ReadInteger("Form", "Setup", -1), 1);
}

TEST_F(FrmMainTest, SavedSetupIsChosenWhenShown)
{
    // The stored index 3 is applied when the window is shown, selecting the fourth default setup
    // by name.
    writeIni([](SettingsFile& ini) { ini.WriteInteger("Form", "Setup", 3); });
    auto w = neu();
    w->show();
    auto* cmb = kind<QComboBox>(*w, "cmbMessungEinstellungen");
    EXPECT_EQ(cmb->currentIndex(), 3);
    EXPECT_EQ(cmb->currentText(), "Stylish");
}

TEST_F(FrmMainTest, MissingSetupFallsBackToTheFirstAndIsSaved)
{
    // Four setups, the stored index points past them (setups removed by another instance).
    writeIni([](SettingsFile& ini) { ini.WriteInteger("Form", "Setup", 6); });
    // Index 6 is past the four setups, so the first setup is chosen and index 0 written back,
    // replacing the stale value.
    auto w = neu();
    w->show();
    auto* cmb = kind<QComboBox>(*w, "cmbMessungEinstellungen");
    ASSERT_EQ(cmb->count(), 4);
    EXPECT_EQ(cmb->currentIndex(), 0);
    EXPECT_EQ(cmb->currentText(), "Standard");
    SettingsFile ini(iniPfad());
    EXPECT_EQ(ini.ReadInteger("Form", "Setup", -1), 0);
}

TEST_F(FrmMainTest, StartStopPauseButtonsAndEvents)
{
    // A single technician in the file is preselected, which is what lets Start be enabled right
    // away.
    writeIni([](SettingsFile& ini) {
        ini.WriteInteger("Messtechniker", "Count", 1);
        ini.WriteString("Messtechniker", "Name_1", "Erika Muster");
    });
    auto w = neu();
    w->show();
    auto* start = kind<QPushButton>(*w, "btnMessungStart");
    auto* stop = kind<QPushButton>(*w, "btnMessungStop");
    auto* pause = kind<QPushButton>(*w, "btnMessungPause");
    // The three buttons carry tags 1, 2 and 3 as a property.
    EXPECT_EQ(start->property("tag").toInt(), 1);
    EXPECT_EQ(stop->property("tag").toInt(), 2);
    EXPECT_EQ(pause->property("tag").toInt(), 3);
    EXPECT_EQ(kind<QComboBox>(*w, "cmbMesstechniker")->currentText(), "Erika Muster");
    EXPECT_TRUE(start->isEnabled());
    EXPECT_FALSE(stop->isEnabled());
    EXPECT_FALSE(pause->isEnabled());

    // Five minutes on the test clock, so the start line reads 14:05:00.
    clock.advanceMs(5 * 60 * 1000);
    QTest::mouseClick(start, Qt::LeftButton);
    EXPECT_TRUE(w->isMeasuring());
    EXPECT_FALSE(start->isEnabled());
    EXPECT_TRUE(stop->isEnabled());
    EXPECT_TRUE(pause->isEnabled());
    EXPECT_EQ(w->Session().protocolText(ProtocolField::Messtechniker), "Erika Muster");
    EXPECT_EQ(lastLine(*w), "14:05:00  Start");

    // 61 s more: the pause is logged at 14:06:01.
    clock.advanceMs(61 * 1000);
    QTest::mouseClick(pause, Qt::LeftButton);
    EXPECT_FALSE(w->isMeasuring());
    EXPECT_TRUE(start->isEnabled());
    EXPECT_FALSE(stop->isEnabled());
    EXPECT_FALSE(pause->isEnabled());
    EXPECT_EQ(lastLine(*w), "14:06:01  Pause");

    // Start again at 14:06:01, one second, then Stop at 14:06:02; Stop leaves only Start enabled,
    // like Pause.
    QTest::mouseClick(start, Qt::LeftButton);
    clock.advanceMs(1000);
    QTest::mouseClick(stop, Qt::LeftButton);
    EXPECT_FALSE(w->isMeasuring());
    EXPECT_TRUE(start->isEnabled());
    EXPECT_FALSE(stop->isEnabled());
    EXPECT_FALSE(pause->isEnabled());
    EXPECT_EQ(lastLine(*w), "14:06:02  Stop");
    const QStringList textLines = w->Session().eventLogText().split('\n');
    // Worked count: program start, Start, Pause, Start, Stop make the five lines.
    ASSERT_EQ(textLines.size(), 5);
    EXPECT_EQ(textLines[0], "14:00:00  Programmstart Pegrix 2023   KX6   1.9");
}

TEST_F(FrmMainTest, StartOnlyWithAChosenTechnician)
{
    // Two names in the list: neither is preselected, so Start stays disabled until one is chosen.
    writeIni([](SettingsFile& ini) {
        ini.WriteInteger("Messtechniker", "Count", 2);
        ini.WriteString("Messtechniker", "Name_1", "Erika");
        ini.WriteString("Messtechniker", "Name_2", "Max");
    });
    auto w = neu();
    w->show();
    auto* start = kind<QPushButton>(*w, "btnMessungStart");
    auto* cmb = kind<QComboBox>(*w, "cmbMesstechniker");
    EXPECT_EQ(cmb->count(), 2);
    EXPECT_EQ(cmb->currentIndex(), -1); // two names: none preselected
    EXPECT_FALSE(start->isEnabled());
    cmb->setCurrentIndex(1);
    EXPECT_TRUE(start->isEnabled());

    // A new name typed and confirmed joins the list and is kept for the next start.
    cmb->setFocus();
    // Setting the editor text alone neither adds a name nor enables Start.
    cmb->lineEdit()->setText("Jana");
    EXPECT_FALSE(start->isEnabled()); // typed but not yet confirmed
    // Return confirms the typed name: it becomes the third entry, the selection, and `Name_3` in
    // the settings file with the count raised to 3.
    QTest::keyClick(cmb->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(cmb->count(), 3);
    EXPECT_EQ(cmb->currentText(), "Jana");
    EXPECT_TRUE(start->isEnabled());
    SettingsFile ini(iniPfad());
    EXPECT_EQ(ini.ReadInteger("Messtechniker", "Count", 0), 3);
    EXPECT_EQ(ini.ReadString("Messtechniker", "Name_3", ""), "Jana");
}

TEST_F(FrmMainTest, EveryCaptionOfTheMainWindowSetReachesAControl)
{
    auto w = neu();
    // Fails with the names of any main-window captions that no longer reach a control.
    ExpectEveryCaptionApplies(w.get(), TSprache::CaptionSet::MainWindow);
}

TEST_F(FrmMainTest, ErsterStartSagtWasStartFehlt)
{
    // No technician yet: the box asks for one and the disabled "Start" says why, in either language.
    auto w = neu();
    w->show();
    auto* start = kind<QPushButton>(*w, "btnMessungStart");
    auto* cmb = kind<QComboBox>(*w, "cmbMesstechniker");
    ASSERT_EQ(cmb->count(), 0);
    EXPECT_FALSE(start->isEnabled());
    EXPECT_EQ(cmb->lineEdit()->placeholderText(), "Name wählen oder tippen + Enter");
    EXPECT_EQ(start->toolTip(), "„Start“ ist möglich, sobald unter „Messtechniker“ ein Name gewählt ist.");

    // Switching the language replaces the placeholder and the tooltip at once, without a new edit.
    kind<QComboBox>(*w, "cmbSprache")->setCurrentIndex(1);
    EXPECT_EQ(cmb->lineEdit()->placeholderText(), "Choose or type a name + Enter");
    EXPECT_EQ(start->toolTip(), "\"Start\" becomes available once a technician is chosen.");

    // A name typed and confirmed: "Start" is enabled and needs no explanation any more.
    cmb->lineEdit()->setText("Erika");
    QTest::keyClick(cmb->lineEdit(), Qt::Key_Return);
    EXPECT_TRUE(start->isEnabled());
    // Once Start is enabled its explanation is cleared, and switching back to German does not
    // bring it back.
    EXPECT_TRUE(start->toolTip().isEmpty());
    kind<QComboBox>(*w, "cmbSprache")->setCurrentIndex(0);
    EXPECT_TRUE(start->toolTip().isEmpty());
}

TEST_F(FrmMainTest, LanguageSwitchAndBack)
{
    auto w = neu();
    w->show();
    EXPECT_EQ(CaptionVon(w.get(), "tabMinutenwerte"), "Minutenwerte");
    // The caption the window starts with; after a round trip through English, the caption set
    // supplies it and it reads differently, as checked at the end of this test.
    EXPECT_EQ(CaptionVon(w.get(), "btnMessungEinstellungen"), "Einstellungen... (F4)");
    auto* sprache = kind<QComboBox>(*w, "cmbSprache");
    ASSERT_EQ(sprache->count(), 2);
    EXPECT_EQ(sprache->itemText(0), "Deutsch");
    EXPECT_EQ(sprache->itemText(1), "English");

    sprache->setCurrentIndex(1);
    EXPECT_EQ(CaptionVon(w.get(), "tabMinutenwerte"), "Minutes");
    EXPECT_EQ(CaptionVon(w.get(), "lblProtOrt"), "Location");
    EXPECT_EQ(CaptionVon(w.get(), "lblProtMesstechniker"), "Technician");
    EXPECT_EQ(CaptionVon(w.get(), "btnMessungEinstellungen"), "Settings (F4)");
    EXPECT_EQ(CaptionVon(w.get(), "lblProtImmissionsort"), "Point of immission and measurement");
    // Setup names are translated too, except the first, and the selection stays where it was.
    auto* setups = kind<QComboBox>(*w, "cmbMessungEinstellungen");
    EXPECT_EQ(setups->itemText(1), "Night");
    EXPECT_EQ(setups->itemText(0), "Standard");
    EXPECT_EQ(setups->currentIndex(), 0);

    sprache->setCurrentIndex(0);
    EXPECT_EQ(CaptionVon(w.get(), "tabMinutenwerte"), "Minutenwerte");
    EXPECT_EQ(CaptionVon(w.get(), "lblProtOrt"), "Ort");
    EXPECT_EQ(CaptionVon(w.get(), "btnMessungEinstellungen"), "Einstellungen (F4)");
    EXPECT_EQ(CaptionVon(w.get(), "lblProtImmissionsort"), "Immissionsort und Messpunkt");
    EXPECT_EQ(setups->itemText(1), "Nacht");
}

TEST_F(FrmMainTest, MeasuringRole)
{
    // The role letter is accepted in lower case; the session then reports the mode letter "M" and
    // this mode's day boundary.
    auto w = neu({"m"});
    EXPECT_EQ(w->processRole(), Role::Messung);
    EXPECT_EQ(w->Session().modusBuchstabe(), "M");
    EXPECT_DOUBLE_EQ(w->Session().taggrenze(), 0.25);
    EXPECT_FLOAT_EQ(w->Session().Tageswerte().Taggrenze(), 0.25f);
    EXPECT_EQ(w->windowTitle(), "Pegrix 2023   KX6   1.9");
    // The protocol date is filled from the clock at start, and the event log holds only the start
    // line.
    EXPECT_EQ(w->Session().protocolText(ProtocolField::Datum), "13.12.2026");
    EXPECT_EQ(w->Session().eventLogText(), "14:00:00  Programmstart Pegrix 2023   KX6   1.9");
    w->show();
    auto* tabs = kind<QTabWidget>(*w, "TabControl1");
    EXPECT_EQ(tabs->currentWidget()->objectName(), "tabMessung");
    // The measuring role opens on its measuring tab and hides the viewer tab.
    EXPECT_FALSE(tabs->isTabVisible(tabs->indexOf(w->findChild<QWidget*>("tabViewer"))));
}

// E-mail, keychain and interface messages belong to the station, not to the measurement whose log
// goes into the protocol: they show in the status line only.
TEST_F(FrmMainTest, InterfaceMessagesStayOutOfTheEventLog)
{
    auto w = neu({"m"});
    w->show();
    const QString vorher = w->Session().eventLogText();
    ASSERT_NE(w->Interfaces(), nullptr);
    // The error goes to the status line; the event log keeps exactly the text it had before.
    w->Interfaces()->OnError("E-Mail: Schlüsselbund nicht erreichbar");
    EXPECT_EQ(w->Session().eventLogText(), vorher);
    EXPECT_EQ(kind<QLabel>(*w, "lblStatus")->text(), "E-Mail: Schlüsselbund nicht erreichbar");
}

TEST_F(FrmMainTest, ViewerRolle)
{
    // A viewer writes no start line, shows only its viewer tab, and cannot calibrate, serve, edit
    // the protocol or start a measurement.
    auto w = neu({"F"});
    EXPECT_EQ(w->processRole(), Role::Viewer);
    EXPECT_EQ(w->windowTitle(), "Pegrix 2023   Viewer");
    EXPECT_TRUE(w->Session().eventLogText().isEmpty());
    w->show();
    auto* tabs = kind<QTabWidget>(*w, "TabControl1");
    EXPECT_EQ(tabs->currentWidget()->objectName(), "tabViewer");
    EXPECT_FALSE(kind<QPushButton>(*w, "btnKaliKori")->isEnabled());
    EXPECT_FALSE(kind<QPushButton>(*w, "btnServer")->isVisible());
    EXPECT_TRUE(kind<QLineEdit>(*w, "edtProtOrt")->isReadOnly());
    EXPECT_TRUE(kind<QPlainTextEdit>(*w, "memProtBemerkungen")->isReadOnly());
    EXPECT_FALSE(kind<QPushButton>(*w, "btnMessungStart")->isEnabled());
}

TEST_F(FrmMainTest, FileViewMissingFileReports1007)
{
    const QString pfad = docs.path() + "/gibt es nicht.pg9";
    // A missing file gives one message naming the path, no role and the bare title.
    auto w = neu({"O", pfad});
    ASSERT_EQ(serviceProvider.userMessages.size(), 1);
    EXPECT_EQ(serviceProvider.userMessages[0], "Datei \"" + pfad + "\" existiert nicht.");
    EXPECT_EQ(w->processRole(), Role::Keine);
    EXPECT_FALSE(w->IsOpenFile());
    EXPECT_EQ(w->windowTitle(), "Pegrix 2023");
}

TEST_F(FrmMainTest, UnbekannterBuchstabeGibtKeineRolle)
{
    // An unknown letter gives no role, no message and no start line.
    auto w = neu({"X"});
    EXPECT_EQ(w->processRole(), Role::Keine);
    EXPECT_EQ(w->windowTitle(), "Pegrix 2023");
    EXPECT_TRUE(w->Session().eventLogText().isEmpty());
    EXPECT_TRUE(serviceProvider.userMessages.isEmpty());
}

TEST_F(FrmMainTest, StartingFurtherInstances)
{
    auto w = neu();
    w->show();
    // The new-viewer button starts an instance with "F"; file open starts one with "O" and the
    // chosen path.
    QTest::mouseClick(kind<QPushButton>(*w, "btnViewerNeu"), Qt::LeftButton);
    serviceProvider.openPath = "/daten/Pegrix 2023 N 2026_12_12.pg9";
    QTest::mouseClick(kind<QPushButton>(*w, "btnFileOpen"), Qt::LeftButton);
    // An empty path stands for a cancelled dialog; the list below shows nothing was started for
    // it.
    serviceProvider.openPath.clear();
    QTest::mouseClick(kind<QPushButton>(*w, "btnFileOpen"), Qt::LeftButton); // cancelled: nothing started
    ASSERT_EQ(serviceProvider.gestartet.size(), 2);
    EXPECT_EQ(serviceProvider.gestartet[0], QStringList{"F"});
    EXPECT_EQ(serviceProvider.gestartet[1], (QStringList{"O", "/daten/Pegrix 2023 N 2026_12_12.pg9"}));
}

TEST_F(FrmMainTest, TemplatesAtStartAndProtocolThroughDocument)
{
    const QString templatesFolder = docs.path() + "/Pegrix 2023/Vorlagen/";
    QDir().mkpath(templatesFolder);
    QFile ort(templatesFolder + "Ort.txt");
    ASSERT_TRUE(ort.open(QIODevice::WriteOnly));
    // Templates are CRLF text with a trailing line break.
    ort.write("Stadthalle\r\nSaal 2\r\n");
    ort.close();
    QFile deviceList(templatesFolder + "Messgeraete.txt");
    ASSERT_TRUE(deviceList.open(QIODevice::WriteOnly));
    deviceList.write("KX6\r\nKalibrator\r\n");
    deviceList.close();

    auto w = neu();
    // Both fields lose the trailing break; "Ort" keeps the CRLF between its lines while
    // "Messgeraete" comes back with plain newlines.
    EXPECT_EQ(w->Session().protocolText(ProtocolField::Ort), "Stadthalle\r\nSaal 2");
    EXPECT_EQ(w->Session().protocolText(ProtocolField::Messgeraete), "KX6\nKalibrator");
    // Templates missing at start are created empty; date and technician get none.
    for (const char* name : {"Veranstaltung", "Veranstalter", "Immissionsort", "Veranstaltungsablauf",
                             "Bemerkungen", "Begruendung", "Bedienpersonal"})
        EXPECT_TRUE(QFile::exists(templatesFolder + name + ".txt")) << name;
    EXPECT_FALSE(QFile::exists(templatesFolder + "Datum.txt"));
    EXPECT_FALSE(QFile::exists(templatesFolder + "Messtechniker.txt"));

    w->Session().setProtocolText(ProtocolField::Veranstaltung, "Konzert");
    w->Session().setProtocolText(ProtocolField::Bemerkungen, "oben\n\nunten");
    w->Session().setProtocolText(ProtocolField::Messtechniker, "Erika");
    auto viewer = neu({"F"});
    // The protocol travels as the text `GetProtokoll` produces; the viewer takes the sender's date
    // and drops the blank line inside "Bemerkungen".
    viewer->ProtokollSetzen(w->GetProtokoll());
    EXPECT_EQ(viewer->Session().protocolText(ProtocolField::Veranstaltung), "Konzert");
    EXPECT_EQ(viewer->Session().protocolText(ProtocolField::Datum), "13.12.2026");
    EXPECT_EQ(viewer->Session().protocolText(ProtocolField::Messtechniker), "Erika");
    EXPECT_EQ(viewer->Session().protocolText(ProtocolField::Bemerkungen), "oben\nunten");
    EXPECT_EQ(viewer->Session().protocolText(ProtocolField::Messgeraete), "KX6\nKalibrator");
}

// Every row of the protocol table names a control of the protocol tab of the right kind: a renamed
// control would leave its field without an editor.
TEST_F(FrmMainTest, EveryProtocolFieldHasItsControl)
{
    auto w = neu();
    auto* tab = w->findChild<QWidget*>("tabProtokoll");
    ASSERT_NE(tab, nullptr);
    // Each protocol field names its control; a multi-line field needs a plain-text editor, the
    // others a line edit.
    for (const ProtocolFieldInfo& f : ProtocolFields) {
        QWidget* control = tab->findChild<QWidget*>(QString::fromLatin1(f.control));
        ASSERT_NE(control, nullptr) << f.control;
        if (f.multiLine())
            EXPECT_NE(qobject_cast<QPlainTextEdit*>(control), nullptr) << f.control;
        else
            EXPECT_NE(qobject_cast<QLineEdit*>(control), nullptr) << f.control;
    }
}

// The protocol tab and the event memo edit and show the session's model, both ways.
TEST_F(FrmMainTest, ProtocolTabAndEventMemoShowTheModel)
{
    auto w = neu();
    ProtocolModel& model = w->Session().protocol();
    // Typing into an editor changes the model at once, without leaving the field.
    QTest::keyClicks(kind<QLineEdit>(*w, "edtProtOrt"), "Halle");
    EXPECT_EQ(model.text(ProtocolField::Ort), "Halle");
    QTest::keyClicks(kind<QPlainTextEdit>(*w, "memProtBemerkungen"), "ruhig");
    EXPECT_EQ(model.text(ProtocolField::Bemerkungen), "ruhig");

    // The other way round: a model change reaches the editor.
    model.setText(ProtocolField::Veranstalter, "Kulturamt\nBühne 2");
    EXPECT_EQ(kind<QPlainTextEdit>(*w, "memProtVeranstalter")->toPlainText(), "Kulturamt\nBühne 2");
    // `ProtokollSetzen` replaces the whole protocol: fields absent from the text become empty, as
    // "Ort" does here.
    model.ProtokollSetzen("[Allgemein]\r\nVeranstaltung=Open Air\r\n");
    EXPECT_EQ(kind<QLineEdit>(*w, "edtProtVeranstaltung")->text(), "Open Air");
    EXPECT_TRUE(kind<QLineEdit>(*w, "edtProtOrt")->text().isEmpty());

    auto* eventLog = kind<QPlainTextEdit>(*w, "memMessungEreignisse");
    // The event memo shows the model's event text, with each line prefixed by the clock time.
    w->SchreibeEreignis("Start");
    EXPECT_TRUE(eventLog->toPlainText().endsWith("14:00:00  Start"));
    EXPECT_EQ(eventLog->toPlainText(), model.events());
    // CRLF from the model appears as a plain newline in the memo.
    w->Session().setEventLogText("a\r\nb");
    EXPECT_EQ(eventLog->toPlainText(), "a\nb");
}

// While "Datum" does not read as a date the field is marked and its tooltip says what the day file stores.
TEST_F(FrmMainTest, ProtocolDateWithoutADateIsMarkedUntilItReads)
{
    auto w = neu();
    auto* datum = kind<QLineEdit>(*w, "edtProtDatum");
    // The mark is the dynamic property `keinDatum` on the editor, readable by style sheets as well
    // as here.
    const auto markiert = [datum] { return datum->property("keinDatum").toBool(); };
    // The date the program puts in at start reads.
    EXPECT_FALSE(markiert()) << datum->text().toStdString();
    EXPECT_TRUE(datum->toolTip().isEmpty());

    datum->clear();
    // A day and month without a year do not count as a date.
    QTest::keyClicks(datum, "Samstag 13.12.");
    EXPECT_TRUE(markiert());
    EXPECT_EQ(datum->toolTip(),
              "\"Samstag 13.12.\" ist kein Datum: die Tagesdatei speichert stattdessen das Datum des Messtages.");
    // Changing the language rewrites the tooltip without a new edit.
    Sprache().SetSprache('E');
    EXPECT_TRUE(markiert());
    EXPECT_EQ(datum->toolTip(),
              "\"Samstag 13.12.\" is not a date: the day file stores the measuring day's own date instead.");

    datum->clear();
    QTest::keyClicks(datum, "13.12.2026");
    EXPECT_FALSE(markiert());
    EXPECT_TRUE(datum->toolTip().isEmpty());

    // A text from elsewhere (a file, a peer) is judged the same way; empty is no date either.
    w->Session().protocol().setText(ProtocolField::Datum, "");
    EXPECT_TRUE(markiert());
    EXPECT_EQ(datum->toolTip(), "\"\" is not a date: the day file stores the measuring day's own date instead.");
    Sprache().SetSprache('D');
    EXPECT_EQ(datum->toolTip(),
              "\"\" ist kein Datum: die Tagesdatei speichert stattdessen das Datum des Messtages.");
    w->Session().protocol().setText(ProtocolField::Datum, "12.12.2026");
    EXPECT_FALSE(markiert());
    EXPECT_TRUE(datum->toolTip().isEmpty());
}

TEST_F(FrmMainTest, SaveAsAndFileView)
{
    const QString pfad = docs.path() + "/Konzert.pg9";
    {
        // Written by a window without an engine; the file must appear and, being new, no overwrite
        // question is asked.
        auto w = neu();
        w->Session().setProtocolText(ProtocolField::Veranstaltung, "Konzert");
        w->Session().setProtocolText(ProtocolField::Veranstalter, "Kulturamt\nBühne 2");
        w->SchreibeEreignis("Start");
        serviceProvider.savePath = pfad;
        QTest::mouseClick(kind<QPushButton>(*w, "btnFileSaveAs"), Qt::LeftButton);
        ASSERT_TRUE(QFile::exists(pfad)) << serviceProvider.userMessages.join(" / ").toStdString();
        EXPECT_TRUE(serviceProvider.questionsAsked.isEmpty());
        // The size is kept to prove below that a declined overwrite leaves the file untouched.
        const qint64 sizeValue = QFileInfo(pfad).size();

        // An existing file is overwritten only after Yes to text 1402.
        serviceProvider.antwort = false;
        // A much longer name makes any overwrite change the file's size, so an unchanged size
        // shows nothing was written.
        w->Session().setProtocolText(ProtocolField::Veranstaltung,
                                     "Ganz anderer und viel längerer Name der Veranstaltung");
        QTest::mouseClick(kind<QPushButton>(*w, "btnFileSaveAs"), Qt::LeftButton);
        ASSERT_EQ(serviceProvider.questionsAsked.size(), 1);
        EXPECT_EQ(serviceProvider.questionsAsked[0], "Datei \"" + pfad + "\" existiert bereits. Überschreiben?");
        EXPECT_EQ(QFileInfo(pfad).size(), sizeValue);
        w->Session().setProtocolText(ProtocolField::Veranstaltung, "Konzert");
    }
    ASSERT_TRUE(serviceProvider.userMessages.isEmpty()) << serviceProvider.userMessages.join(" / ").toStdString();

    // Opened through the "O" argument, the file gives the file-view role and the path in the
    // title.
    auto ansicht = neu({"O", pfad});
    EXPECT_TRUE(serviceProvider.userMessages.isEmpty()) << serviceProvider.userMessages.join(" / ").toStdString();
    EXPECT_EQ(ansicht->processRole(), Role::Datei);
    EXPECT_TRUE(ansicht->IsOpenFile());
    EXPECT_FALSE(ansicht->IsXl2Import());
    EXPECT_EQ(ansicht->windowTitle(), "Pegrix 2023   " + pfad);
    EXPECT_EQ(ansicht->Session().protocolText(ProtocolField::Veranstaltung), "Konzert");
    // The date and the start line come from the file, not from the viewing window's own start.
    EXPECT_EQ(ansicht->Session().protocolText(ProtocolField::Datum), "13.12.2026");
    EXPECT_EQ(ansicht->Session().protocolText(ProtocolField::Veranstalter), "Kulturamt\nBühne 2");
    EXPECT_TRUE(
        ansicht->Session().eventLogText().contains("14:00:00  Programmstart Pegrix 2023   KX6   1.9"));
    EXPECT_TRUE(ansicht->Session().eventLogText().contains("14:00:00  Start"));
    ansicht->show();
    auto* tabs = kind<QTabWidget>(*ansicht, "TabControl1");
    // A file view hides the overview and viewer tabs, disables calibration and connecting, hides
    // the meter, and runs no engine.
    EXPECT_FALSE(tabs->isTabVisible(tabs->indexOf(ansicht->findChild<QWidget*>("tabUebersicht"))));
    EXPECT_FALSE(tabs->isTabVisible(tabs->indexOf(ansicht->findChild<QWidget*>("tabViewer"))));
    EXPECT_FALSE(kind<QPushButton>(*ansicht, "btnKaliKori")->isEnabled());
    EXPECT_FALSE(kind<QCheckBox>(*ansicht, "cbConnected")->isEnabled());
    EXPECT_FALSE(kind<QWidget>(*ansicht, "pnlVuMeter")->isVisible());
    EXPECT_FALSE(ansicht->Session().engineExists());
    // Looking at a stored day adds nothing to its event log: not a keychain or interface message, not
    // a line written by anyone.
    const QString gespeichert = ansicht->Session().eventLogText();
    ASSERT_NE(ansicht->Interfaces(), nullptr);
    // Both an interface message and a direct event are tried; neither may change the stored log.
    ansicht->Interfaces()->OnError("E-Mail: Schlüsselbund nicht erreichbar");
    ansicht->SchreibeEreignis("nachträglich");
    EXPECT_EQ(ansicht->Session().eventLogText(), gespeichert);
    // Templates do not overwrite what the file brought.
    EXPECT_EQ(ansicht->Session().protocolText(ProtocolField::Messgeraete), "");
}

TEST_F(FrmMainTest, Xl2LogAsFileView)
{
    // A log past its measuring day, with one row whose level does not read: both messages, in order.
    xl2test::LogLayout layout;
    // The log runs past its measuring day; `firstRow` is the time of the first data row.
    layout.start = "2024-05-03, 09:30:00";
    layout.end = "2024-05-04, 10:00:00";
    layout.firstRow = EncodeDateTime(2024, 5, 3, 9, 30, 0, 0);
    layout.rows = 1471;
    // Row 3's level is replaced by "OVL", which the import cannot read.
    layout.rowText = [](int n, const QString& text) {
        return n == 3 ? QString(text).replace("\t60.03\t", "\tOVL\t") : text;
    };
    const QString pfad = docs.path() + "/XL2 log.txt";
    {
        QFile f(pfad);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Written in Windows-1252, the encoding the import reads.
        f.write(xl2test::windows1252(xl2test::logText(layout)));
    }
    auto w = neu({"O", pfad});
    EXPECT_TRUE(w->IsXl2Import());
    EXPECT_TRUE(w->IsOpenFile());
    // Two messages in this order: the cut-off at the end of the measuring day, then the
    // skipped-row count with the first such row.
    ASSERT_EQ(serviceProvider.userMessages.size(), 2) << serviceProvider.userMessages.join(" / ").toStdString();
    EXPECT_EQ(serviceProvider.userMessages[0], "Es werden nur die Werte berücksichtigt bis 04.05.2024  09:00");
    EXPECT_TRUE(serviceProvider.userMessages[1].startsWith("Übersprungene Zeilen mit unlesbaren Pegeln: 1 (erste: Zeile ")) << serviceProvider.userMessages[1].toStdString();
    EXPECT_EQ(w->PrintHinweis(), "Die Werte wurden aus einer XL2-Log-Datei eingelesen");
    EXPECT_EQ(w->windowTitle(), "Pegrix 2023   " + pfad);
    // The device and setup blocks follow the memos' own lines.
    EXPECT_TRUE(kind<QPlainTextEdit>(*w, "memMessungKalibrierung")
                    ->toPlainText()
                    .startsWith(QStringLiteral("Device Info:\tXL2, SNo. A2A-99999-E0, FW4.71\nMic Type:")));
    EXPECT_TRUE(kind<QPlainTextEdit>(*w, "memMessungKorrektur")
                    ->toPlainText()
                    .contains(QStringLiteral("Profile:\tFestplatz Süd")));
    // The imported day record carries its own day boundary and per-minute seconds.
    const TMwTag& tag = w->Session().dayRecord();
    EXPECT_FLOAT_EQ(tag.Taggrenze(), 0.375f);
    EXPECT_EQ(int(tag.GetMinute(EncodeDateTime(2024, 5, 3, 9, 29, 0, 0)).SekundenGemessen), 60);
    EXPECT_EQ(int(tag.GetMinute(EncodeDateTime(2024, 5, 3, 9, 32, 0, 0)).SekundenGemessen), 0);
    // The second half-hour holds 29 full minutes, 60 s short of a complete half-hour.
    EXPECT_EQ(int(tag.HalbeStunde(1).SekundenGemessen), 29 * 60);
}

namespace {
// Lets the window's timers run until `condition` holds; false after `ms` without it.
bool warte(const std::function<bool()>& condition, int ms = 5000)
{
    // Polls every 20 ms with `qWait`, so timers and events run between checks; with the default
    // 5000 ms that is at most 250 rounds. The final condition is checked once more after the loop.
    for (int t = 0; t < ms && !condition(); t += 20)
        QTest::qWait(20);
    return condition();
}
} // namespace

TEST_F(FrmMainTest, AutostartButtonShowsTheSwitchAndOpensTheWindow)
{
    writeIni([](SettingsFile& ini) {
        // Autostart on, with one start time, and English in the form section so the window starts
        // in English.
        ini.WriteString("Autostart", "Autostart", "1");
        ini.WriteString("Autostart", "Start_0", "20:00");
        ini.WriteString("Form", "Sprache", "E");
    });
    auto w = neu();
    w->show();
    auto* pushButton = kind<QPushButton>(*w, "btnAutostart");
    ASSERT_TRUE(pushButton->isEnabled());
    // The button's look is chosen through the `styleLookup` property; the image is kept to show
    // the look really changes.
    EXPECT_EQ(pushButton->property("styleLookup").toString(), "actiontoolbutton");
    const QImage ein = pushButton->grab().toImage();
    // Started in English, the window shows the English weekdays.
    TfrmAutostart* a = w->Autostart();
    ASSERT_NE(a, nullptr);
    // The autostart window exists before anyone opens it and was filled in English.
    EXPECT_EQ(a->StringGrid1->item(1, 0)->text(), "Tu");
    EXPECT_EQ(a->StringGrid1->horizontalHeaderItem(0)->text(), "Day of week");
    EXPECT_EQ(a->StringGrid1->item(0, 1)->text(), "20:00");

    // Switched off in the window: the button looks different at once.
    serviceProvider.beimModal = [](QWidget* win) {
        auto* f = qobject_cast<TfrmAutostart*>(win);
        ASSERT_NE(f, nullptr);
        f->show();
        f->cbAutostart->setChecked(false);
        f->close();
    };
    QTest::mouseClick(pushButton, Qt::LeftButton);
    EXPECT_EQ(serviceProvider.modal, 1);
    EXPECT_EQ(pushButton->property("styleLookup").toString(), "playtoolbutton");
    EXPECT_NE(pushButton->grab().toImage(), ein);
    // The switch is stored as "0" in the settings file straight away.
    EXPECT_EQ(SettingsFile(iniPfad()).ReadString("Autostart", "Autostart", ""), "0");
    // Back to German: the window follows.
    Sprache().SetSprache('D');
    // The already built window follows a later language change.
    EXPECT_EQ(a->StringGrid1->item(1, 0)->text(), "Di");
}

TEST_F(FrmMainTest, AutostartOnlyInTheMeasuringInstance)
{
    // Autostart is on in the file, yet the viewer disables the button.
    writeIni([](SettingsFile& ini) { ini.WriteString("Autostart", "Autostart", "1"); });
    auto w = neu({"F"});
    w->show();
    EXPECT_FALSE(kind<QPushButton>(*w, "btnAutostart")->isEnabled());
}

TEST_F(FrmMainTest, AutomaticStopLogsAtTheMinuteAndDoesNotBlock)
{
    // 14.12.2026 is a Monday.
    writeIni([](SettingsFile& ini) {
        ini.WriteString("Autostart", "Autostart", "1");
        // Rows 0 and 1 carry the same times, so the start fires on consecutive days.
        for (int r : {0, 1}) {
            ini.WriteString("Autostart", QStringLiteral("Start_%1").arg(r), "20:00");
            ini.WriteString("Autostart", QStringLiteral("Stop_%1").arg(r), "20:05");
        }
    });
    // Ten seconds before the start time, so the window exists before 20:00 and the start is
    // triggered by its timer.
    clock.set(EncodeDateTime(2026, 12, 14, 19, 59, 50, 0));
    auto w = neuMitEngine();
    w->show();
    ASSERT_NE(w->Engine(), nullptr);
    // A jump to just after 20:00; the window notices on its own timer, which `warte` lets run.
    clock.set(EncodeDateTime(2026, 12, 14, 20, 0, 0, 200));
    ASSERT_TRUE(warte([&] { return w->isMeasuring(); }));
    EXPECT_EQ(lastLine(*w), "20:00:00  Start");

    // The stop is logged at its minute; the check-calibration dialog waits without blocking.
    clock.set(EncodeDateTime(2026, 12, 14, 20, 5, 0, 100));
    ASSERT_TRUE(warte([&] { return !w->isMeasuring(); }));
    EXPECT_EQ(lastLine(*w), "20:05:00  Stop");
    EXPECT_EQ(serviceProvider.modal, 0);
    // The calibration dialog after an automatic stop is shown modeless, so nothing waits for it.
    EXPECT_EQ(serviceProvider.nichtModal, 1);
    EXPECT_TRUE(w->Engine()->isVisible());

    // Nobody closed it; the next day's start still runs, and the next stop opens no second one.
    clock.set(EncodeDateTime(2026, 12, 15, 20, 0, 0, 100));
    ASSERT_TRUE(warte([&] { return w->isMeasuring(); }));
    EXPECT_EQ(lastLine(*w), "20:00:00  Start");
    clock.set(EncodeDateTime(2026, 12, 15, 20, 5, 0, 100));
    ASSERT_TRUE(warte([&] { return !w->isMeasuring(); }));
    EXPECT_EQ(lastLine(*w), "20:05:00  Stop");
    // Still one modeless show: the second stop reuses the open dialog.
    EXPECT_EQ(serviceProvider.nichtModal, 1);
    EXPECT_EQ(serviceProvider.modal, 0);
    const QStringList textLines = w->Session().eventLogText().split('\n');
    EXPECT_EQ(textLines.filter("Stop").size(), 2);
    EXPECT_EQ(textLines.filter("Start").size(), 2);
    // The engine dialog was opened modeless and is still shown; closing it leaves no window
    // behind.
    w->Engine()->close();
}

TEST_F(FrmMainTest, TheMinuteTableOpensAtTheCurrentMinute)
{
    auto w = neu(); // mode N: the day begins at 12:00, the clock says 14:00, minute 120 of the day
    w->resize(1000, 700);
    w->show();
    auto* tabs = kind<QTabWidget>(*w, "TabControl1");
    auto* sb = kind<QScrollBar>(*w, "sbMinutenwerte");
    ASSERT_EQ(sb->value(), 0);
    // Showing the minute tab the first time scrolls to the current minute, with that minute
    // somewhere in view.
    tabs->setCurrentWidget(w->findChild<QWidget*>("tabMinutenwerte"));
    EXPECT_GT(sb->value(), 60);   // not the day's first minute
    EXPECT_LE(sb->value(), 120);  // and the current one in view
    // Scrolled by the user, it stays there when the tab is shown again.
    sb->setValue(5);
    tabs->setCurrentIndex(0);
    tabs->setCurrentWidget(w->findChild<QWidget*>("tabMinutenwerte"));
    EXPECT_EQ(sb->value(), 5);
}

TEST_F(FrmMainTest, FailedSaveInEventLogAndStatus)
{
    auto w = neu();
    const int vorher = w->Session().eventLogText().split('\n').size();
    // Two identical failures a minute apart add one log line, timed at the first one.
    w->Session().reportSaveStatus(false, "Datentraeger voll");
    clock.advanceMs(60000);
    w->Session().reportSaveStatus(false, "Datentraeger voll");
    const QStringList textLines = w->Session().eventLogText().split('\n');
    EXPECT_EQ(textLines.size(), vorher + 1);
    EXPECT_EQ(textLines.last(), "14:00:00  Datentraeger voll");
    auto* status = kind<QLabel>(*w, "lblStatus");
    // The status line shows the failure text without a time.
    EXPECT_EQ(status->text(), "Datentraeger voll");
    clock.advanceMs(60000);
    // A working save clears the status line and, once, logs the recovery.
    w->Session().reportSaveStatus(true, {});
    EXPECT_TRUE(status->text().isEmpty());
    // The first save that works again is logged once; the saves after it are not.
    clock.advanceMs(60000);
    w->Session().reportSaveStatus(true, {});
    const QStringList after = w->Session().eventLogText().split('\n');
    // Worked count: one failure line plus one recovery line. The recovery logged at 14:02:00 stays
    // last, because the save at 14:03:00 adds nothing.
    EXPECT_EQ(after.size(), vorher + 2);
    EXPECT_EQ(after.last(), "14:02:00  Speichern gelingt wieder: die Messwerte sind gesichert");
}

TEST_F(FrmMainTest, ViewerMessagesFillDocumentsAndProtocol)
{
    auto w = neu({"F"});
    w->show();
    const float ownDayBoundary = w->Session().Tageswerte().Taggrenze();
    // The first three letters select the target: "MOM" goes into the moment document and sets the
    // day record's started flag from `JemalsGestartet`.
    w->viewerMessage("MOM[Allgemein]\r\nJemalsGestartet=J\r\n[Kanal 0]\r\nLF=85\r\nMOM_END\r\n");
    EXPECT_EQ(w->Session().valueDocuments().FIniMom.ReadString("Kanal 0", "LF", ""), "85");
    EXPECT_EQ(w->Session().Tageswerte().Werte.JemalsGestartet, 1);
    // A "DOS" document supplies the time the viewer shows.
    w->viewerMessage("DOS[Allgemein]\r\nZeit=14:03:07\r\nMOM_END\r\n");
    EXPECT_EQ(w->viewerTime(), "14:03:07");
    w->viewerMessage("INF[Allgemein]\r\nHardware=KX6\r\nMOM_END\r\n");
    EXPECT_EQ(w->Session().valueDocuments().FIniInfo.ReadString("Allgemein", "Hardware", ""), "KX6");
    EXPECT_FLOAT_EQ(w->Session().Tageswerte().Taggrenze(), ownDayBoundary); // no "Taggrenze": the own one stays
    // An explicit "Taggrenze" in "INF" is taken, even 0.
    w->viewerMessage("INF[Allgemein]\r\nTaggrenze=0\r\nMOM_END\r\n");
    EXPECT_FLOAT_EQ(w->Session().Tageswerte().Taggrenze(), 0.0f);
    // A "KAL" document fills the calibration memo from its history lines.
    w->viewerMessage("KAL[Kalibrierungshistorie]\r\nCount=1\r\nZeile_1=kalibriert\r\nMOM_END\r\n");
    EXPECT_EQ(kind<QPlainTextEdit>(*w, "memMessungKalibrierung")->toPlainText(), "kalibriert");
    // A "PRO" document fills the protocol, multi-line fields from their Count/Zeile sections.
    w->viewerMessage("PRO[Allgemein]\r\nVeranstaltung=Open Air\r\nMesstechniker=Erika\r\n"
                       "[Bemerkungen]\r\nCount=1\r\nZeile_1=ruhig\r\nMOM_END\r\n");
    EXPECT_EQ(w->Session().protocolText(ProtocolField::Veranstaltung), "Open Air");
    EXPECT_EQ(w->Session().protocolText(ProtocolField::Messtechniker), "Erika");
    EXPECT_EQ(w->Session().protocolText(ProtocolField::Bemerkungen), "ruhig");
    // An unknown prefix is ignored; the protocol keeps "Open Air".
    w->viewerMessage("XYZ[Allgemein]\r\nVeranstaltung=nein\r\n");
    EXPECT_EQ(w->Session().protocolText(ProtocolField::Veranstaltung), "Open Air");
}

TEST_F(FrmMainTest, EngineGetsTheDayAndFillsInf)
{
    auto w = neuMitEngine({"V"});
    ASSERT_NE(w->Engine(), nullptr);
    EXPECT_TRUE(w->Session().engineExists());
    // The engine writes into the session's own day record, not into a copy of it.
    EXPECT_EQ(w->Engine()->Engine().AlleWerte(), &w->Session().Tageswerte());
    EXPECT_FLOAT_EQ(w->Session().Tageswerte().Taggrenze(), 0.375f);
    // Creating the engine fills the info document, and the window has a server window; the engine
    // starts paused.
    EXPECT_GT(w->Session().valueDocuments().FIniInfo.ReadInteger("AB_Allgemein", "Anzahl", 0), 0);
    EXPECT_NE(w->Server(), nullptr);
    EXPECT_EQ(w->Engine()->Status(), hsPause);
}

// The measuring start-up without any window shown: the session activates the value server
// ("Programmstart") and the server window shows it; every cycle the session finishes refreshes the engine
// dialog's grid.
TEST_F(FrmMainTest, StartUpActivatesTheServerAndCyclesFillTheEngineGrid)
{
    writeIni([](SettingsFile& ini) {
        ini.WriteBool("Server", "Programmstart", true);
        // Port "0", as in the viewer tests below, where the actually used port is read back from
        // the server.
        ini.WriteString("Server", "Momentanwerte", "0");
        ini.WriteString("Server", "Tageswerte", "0");
    });
    auto w = neuMitEngine();
    ASSERT_NE(w->Server(), nullptr);
    EXPECT_TRUE(w->Server()->Server().IsActive(ServerChannel::Mom));
    EXPECT_TRUE(w->Server()->Server().IsActive(ServerChannel::Tag));
    EXPECT_TRUE(w->Server()->cbAktiv->isChecked());
    // While the server runs, its port cannot be edited.
    EXPECT_FALSE(w->Server()->edtPortMomentanwerte->isEnabled());

    ASSERT_NE(w->Engine(), nullptr);
    QTableWidget* grid = w->Engine()->sgWerte;
    // Before the first cycle the engine grid is empty.
    EXPECT_TRUE(grid->item(zLF, 0)->text().isEmpty());
    fakeSamples.Werte.MomF[0] = fakeSamples.Werte.MomF[1] = -60.0f;
    clock.advanceMs(100);
    w->Engine()->Timer1Timer();
    // Worked number: −60 dBFS on a full scale of 140 dB gives the 80.00 shown for LF; the FS row
    // shows 140.00.
    EXPECT_EQ(grid->item(zLF, 0)->text(), FormatFloat(QStringLiteral("0.00"), 80.0f));
    EXPECT_EQ(grid->item(zFS, 1)->text(), FormatFloat(QStringLiteral("0.00"), 140.0f));
}

TEST_F(FrmMainTest, StopOpensCalibrationDialogAndLogsAfterClosing)
{
    writeIni([](SettingsFile& ini) {
        ini.WriteInteger("Messtechniker", "Count", 1);
        ini.WriteString("Messtechniker", "Name_1", "Erika");
    });
    auto w = neuMitEngine();
    w->show();
    // With the single technician preselected, Start starts the engine measuring and marks the day
    // as started.
    QTest::mouseClick(kind<QPushButton>(*w, "btnMessungStart"), Qt::LeftButton);
    EXPECT_EQ(w->Engine()->Status(), hsMessung);
    EXPECT_EQ(w->Session().Tageswerte().Werte.JemalsGestartet, 1);

    QString tabImDialog;
    QString hinweisImDialog;
    bool hinweisSichtbar = false;
    THardwareStatus statusImDialog = hsMessung;
    serviceProvider.beimModal = [&](QWidget* win) {
        auto* kx6 = qobject_cast<TfrmKX6*>(win);
        ASSERT_NE(kx6, nullptr);
        tabImDialog = kx6->tcKX6->tabText(kx6->tcKX6->currentIndex());
        hinweisSichtbar = !kx6->lblKontrollkalibrierung->isHidden();
        hinweisImDialog = kx6->lblKontrollkalibrierung->text();
        statusImDialog = kx6->Status();
        // The dialog's status is read while the hook runs; advancing the clock inside the dialog
        // shows when the stop is logged.
        clock.advanceMs(3 * 60 * 1000 + 15 * 1000); // the check calibration takes a while
    };
    QTest::mouseClick(kind<QPushButton>(*w, "btnMessungStop"), Qt::LeftButton);
    EXPECT_EQ(serviceProvider.modal, 1);
    EXPECT_EQ(tabImDialog, "Kalibrieren");
    // The dialog says why it opened.
    EXPECT_TRUE(hinweisSichtbar);
    EXPECT_TRUE(hinweisImDialog.contains("Kontrollkalibrierung")) << hinweisImDialog.toStdString();
    EXPECT_EQ(statusImDialog, hsPause);
    // Worked time: 14:00:00 plus the 3 min 15 s spent in the dialog gives 14:03:15, so the line is
    // written after the dialog closes.
    EXPECT_EQ(lastLine(*w), "14:03:15  Stop");

    // Pause does not open the dialog.
    QTest::mouseClick(kind<QPushButton>(*w, "btnMessungStart"), Qt::LeftButton);
    // Pause stops the engine too, but the modal count stays at 1.
    QTest::mouseClick(kind<QPushButton>(*w, "btnMessungPause"), Qt::LeftButton);
    EXPECT_EQ(serviceProvider.modal, 1);
    EXPECT_EQ(w->Engine()->Status(), hsPause);
}

// A check calibration after Stop: the run inside the dialog installs "KAL" through SetKaliKori, which
// refills both memos although the Stop flow itself does not; closing the dialog is refused mid-run.
TEST_F(FrmMainTest, CalibrationAfterStopSetsKalAndMemos)
{
    // German number format, so the memo shows the full scale with a decimal comma.
    ScopedFormatSettings germanText(RegionalFormat::german());
    writeIni([](SettingsFile& ini) {
        ini.WriteInteger("Messtechniker", "Count", 1);
        ini.WriteString("Messtechniker", "Name_1", "Erika");
    });
    auto w = neuMitEngine();
    w->show();
    // The engine reads levels relative to full scale; 113.2 − 140 puts both channels at 113.2 dB
    // on the 140 dB scale.
    fakeSamples.Werte.MomF[0] = 113.2f - 140.0f;
    fakeSamples.Werte.MomF[1] = 113.2f - 140.0f;
    QTest::mouseClick(kind<QPushButton>(*w, "btnMessungStart"), Qt::LeftButton);
    serviceProvider.beimModal = [&](QWidget* win) {
        auto* kx6 = qobject_cast<TfrmKX6*>(win);
        ASSERT_NE(kx6, nullptr);
        kx6->show();
        // The calibration started inside the dialog is driven by hand: 80 ticks of 100 ms are 8 s
        // of test clock, with events processed each time.
        QTest::mouseClick(kx6->btnKaliStart, Qt::LeftButton);
        for (int i = 0; i < 80; ++i) {
            clock.advanceMs(100);
            kx6->Timer1Timer();
            QApplication::processEvents();
        }
        kx6->reject();
    };
    QTest::mouseClick(kind<QPushButton>(*w, "btnMessungStop"), Qt::LeftButton);
    // After the dialog returns it is hidden, the engine is paused, channel 0 is marked calibrated
    // and the calibration file exists.
    EXPECT_FALSE(w->Engine()->isVisible());
    EXPECT_EQ(w->Engine()->Status(), hsPause);
    EXPECT_EQ(w->Session().valueDocuments().FIniKaliKori.ReadString("Kanal 0", "Kalibriert", ""), "J");
    const QString memo = kind<QPlainTextEdit>(*w, "memMessungKalibrierung")->toPlainText();
    EXPECT_TRUE(memo.startsWith("A: ")) << memo.toStdString();
    EXPECT_TRUE(memo.contains("FS: 140,80")) << memo.toStdString();
    // Full scale is compared as a number; the memo compares its text.
    EXPECT_NEAR(w->Engine()->Engine().Kalibrierung().FullScale(1), 140.8f, 0.005);
    EXPECT_TRUE(QFile::exists(docs.path() + "/Pegrix 2023/Pegrix 2023.kal"));
}

TEST_F(FrmMainTest, FunctionKeysOnRelease)
{
    auto w = neuMitEngine();
    w->show();
    QList<QWidget*> shownWindows;
    serviceProvider.beimModal = [&](QWidget* win) { shownWindows << win; };
    auto* memo = kind<QPlainTextEdit>(*w, "memProtBemerkungen");
    // A press alone must not act; only the release opens the engine window, even with focus in a
    // memo.
    QTest::keyPress(memo, Qt::Key_F2);
    EXPECT_TRUE(shownWindows.isEmpty()); // pressing alone does nothing
    QTest::keyRelease(memo, Qt::Key_F2);
    ASSERT_EQ(shownWindows.size(), 1);
    EXPECT_EQ(shownWindows[0], w->Engine());
    // F8 released on the window opens the server window.
    QTest::keyRelease(w.get(), Qt::Key_F8);
    ASSERT_EQ(shownWindows.size(), 2);
    EXPECT_EQ(shownWindows[1], w->Server());
}

TEST_F(FrmMainTest, KaliKoriCopiesCalibrationIntoTheResultMemo)
{
    auto w = neuMitEngine();
    // The calibration history before the dialog opens; the dialog's memo shows it as it was at
    // that moment.
    w->SetKaliKori("[Kalibrierungshistorie]\r\nCount=1\r\nZeile_1=A 93,9 dB\r\n");
    QString imDialog;
    serviceProvider.beimModal = [&](QWidget* win) {
        imDialog = qobject_cast<TfrmKX6*>(win)->memKalibrierungsergebnisse->toPlainText();
        // the calibration writes a new history while the dialog is open
        w->Session().valueDocuments().FIniKaliKori.WriteString("Kalibrierungshistorie", "Count", "2");
        w->Session().valueDocuments().FIniKaliKori.WriteString("Kalibrierungshistorie", "Zeile_2", "C 94,0 dB");
    };
    QTest::mouseClick(kind<QPushButton>(*w, "btnKaliKori"), Qt::LeftButton);
    EXPECT_EQ(imDialog, "A 93,9 dB");
    // After the dialog returns, the main memo re-reads the history, now with the line written
    // meanwhile.
    EXPECT_EQ(kind<QPlainTextEdit>(*w, "memMessungKalibrierung")->toPlainText(), "A 93,9 dB\nC 94,0 dB");
}

TEST_F(FrmMainTest, ValueRangesAreColouredByTheThresholds)
{
    auto w = neuMitEngine();
    w->resize(1200, 900);
    w->show();
    auto* tabs = kind<QTabWidget>(*w, "TabControl1");
    tabs->setCurrentWidget(w->findChild<QWidget*>("tabUebersicht"));
    QTest::qWait(20);
    // Full scale 140 dB: -20 dBFS is 120 dB, above red (99) of the "Standard" setup.
    fakeSamples.Werte.MomF[0] = fakeSamples.Werte.MomF[1] = -20.0f;
    // Peak is set too, so every value the upper area could show is loud.
    fakeSamples.Werte.Peak[0] = fakeSamples.Werte.Peak[1] = -10.0f;
    // Twelve cycles, 1.2 s of test clock, before the panel is grabbed.
    for (int i = 0; i < 12; ++i) {
        clock.advanceMs(100);
        w->Engine()->Timer1Timer();
    }
    auto* oben = w->findChild<QWidget*>("pnlAnzeigeOben");
    ASSERT_NE(oben, nullptr);
    const QImage theImage = oben->grab().toImage();
    ASSERT_FALSE(theImage.isNull());
    // Every fourth pixel in both directions is sampled; more than a third of them must be strongly
    // red.
    int rot = 0;
    for (int y = 0; y < theImage.height(); y += 4)
        for (int x = 0; x < theImage.width(); x += 4) {
            const QColor c = theImage.pixelColor(x, y);
            if (c.red() > 200 && c.green() < 60 && c.blue() < 60)
                ++rot;
        }
    EXPECT_GT(rot, (theImage.width() / 4) * (theImage.height() / 4) / 3) << "value area not red";
}

// The overview repaints a value area only when it shows another text or colour: a level that moves
// within the shown tenth of a dB costs no paint, ten times a second.
TEST_F(FrmMainTest, ValueAreaRepaintsOnlyWhenItsTextChanges)
{
    auto w = neuMitEngine();
    w->resize(1200, 900);
    w->show();
    kind<QTabWidget>(*w, "TabControl1")->setCurrentWidget(w->findChild<QWidget*>("tabUebersicht"));
    // Shown and laid out, with every panel painted once.
    w->RefreshAnzeige();
    QTest::qWait(200);

    struct PaintCounter : QObject
    {
        int paints = 0;
        // Counts paint events and returns false, so the panel still paints normally.
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::Paint)
                ++paints;
            return false;
        }
    } oben, unten;
    kind<QWidget>(*w, "pnlAnzeigeOben")->installEventFilter(&oben);
    kind<QWidget>(*w, "pnlAnzeigeUnten")->installEventFilter(&unten);
    TStringIniFile& mom = w->Session().valueDocuments().FIniMom;

    // "Standard": the upper area shows "Leq 30 Sekunden" of channel 1.
    struct Step
    {
        double leq30;
        bool paint;
    };
    // Worked steps: 85.0 is a new text and paints; the same 85.0 does not; 85.04 and 84.96 both
    // show as 85.0 and do not; 85.3 and 91.0 change the text and paint.
    const Step steps[] = {{85.0, true}, {85.0, false}, {85.04, false}, {84.96, false}, {85.3, true}, {91.0, true}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.leq30);
        // The level is written straight into the moment document; `RefreshAnzeige` reads it from
        // there.
        mom.WriteFloat("Kanal 0", "Leq30", s.leq30);
        const int before = oben.paints;
        w->RefreshAnzeige();
        // Paint events are delivered asynchronously, so the test waits before counting.
        QTest::qWait(30);
        EXPECT_EQ(oben.paints > before, s.paint);
    }
    // The lower area ("Leq 5 min" of "DOS") saw no change at all.
    EXPECT_EQ(unten.paints, 0);
}

// The overview's panels draw the ground under them from a picture: in every default setup, with its style
// file, the window looks as when Qt paints the widgets under the panels.
TEST_F(FrmMainTest, OverviewLooksTheSameWithTheGroundCopied)
{
    // The style files lie beside the program file whose path the build passes in `PEGRIX_PROGRAM`;
    // they are copied into the program folder, where setups look for them.
    const QDir styles = QFileInfo(QStringLiteral(PEGRIX_PROGRAM)).dir();
    for (const char* style : {"Amakrits.Style", "Transparent.Style"})
        ASSERT_TRUE(QFile::copy(styles.filePath(style), QDir(programFolderPath()).filePath(style))) << style;
    auto w = neuMitEngine();
    w->resize(1024, 768);
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    kind<QTabWidget>(*w, "TabControl1")->setCurrentWidget(w->findChild<QWidget*>("tabUebersicht"));
    // Low levels, so the panels draw their ordinary values rather than alarm colours.
    fakeSamples.Werte.MomF[0] = fakeSamples.Werte.MomF[1] = -50.0f;
    fakeSamples.Werte.Peak[0] = fakeSamples.Werte.Peak[1] = -40.0f;
    for (int i = 0; i < 5; ++i) {
        clock.advanceMs(100);
        w->Engine()->Timer1Timer();
    }
    QList<PaintPanel*> panels;
    for (const char* name : {"pnlVuMeter", "pnlAnzeigeOben", "pnlAnzeigeUnten", "pnlLogo", "pnlDosis"})
        panels << kind<PaintPanel>(*w, name);
    auto* setups = kind<QComboBox>(*w, "cmbMessungEinstellungen");
    ASSERT_GE(setups->count(), 3);
    // For each setup, one grab with the ground copied, then one with copying off on every panel;
    // the two images must match, and copying is turned back on.
    for (int i = 0; i < setups->count(); ++i) {
        SCOPED_TRACE(setups->itemText(i).toStdString());
        setups->setCurrentIndex(i);
        QApplication::processEvents();
        const QImage copied = w->grab().toImage();
        for (PaintPanel* p : panels) {
            EXPECT_TRUE(p->groundCopied()) << p->objectName().toStdString();
            p->setGroundCopied(false);
        }
        const QImage painted = w->grab().toImage();
        for (PaintPanel* p : panels)
            p->setGroundCopied(true);
        EXPECT_TRUE(copied == painted);
    }
    EXPECT_FALSE(qApp->styleSheet().isEmpty()); // a setup with a style file was among them
    // TearDown also clears the style sheet; clearing here keeps the last setup's style out of the
    // rest of this test.
    qApp->setStyleSheet(QString());
}

// A measuring window serves a viewer window over loopback: the engine's send step reaches the server,
// the viewer's handler fills its documents and protocol, and its main timer fetches the half-hours.
TEST_F(FrmMainTest, ViewerShowsTheValuesOfTheMeasuringInstance)
{
    auto measuring = neuMitEngine();
    measuring->Session().setProtocolText(ProtocolField::Veranstaltung, "Open Air");
    QString error;
    ValueServer& server = measuring->Server()->Server();
    // Both channels on port "0"; the ports actually used are read back from the server for the
    // viewer's edits.
    ASSERT_TRUE(server.activateChannel(ServerChannel::Mom, 0, "0", &error)) << error.toStdString();
    ASSERT_TRUE(server.activateChannel(ServerChannel::Tag, 0, "0", &error)) << error.toStdString();

    auto viewer = neu({"F"});
    viewer->show();
    kind<QLineEdit>(*viewer, "edtViewerHost")->setText("127.0.0.1");
    kind<QLineEdit>(*viewer, "edtViewerPortMom")->setText(QString::number(server.Port(ServerChannel::Mom)));
    kind<QLineEdit>(*viewer, "edtViewerPortTag")->setText(QString::number(server.Port(ServerChannel::Tag)));
    auto* connected = kind<QCheckBox>(*viewer, "cbConnected");
    connected->setChecked(true);
    // If connecting fails, the viewer's log memo explains why in the failure message.
    ASSERT_TRUE(connected->isChecked())
        << kind<QPlainTextEdit>(*viewer, "memViewerLog")->toPlainText().toStdString();

    fakeSamples.Werte.MomF[0] = fakeSamples.Werte.MomF[1] = -60.0f; // 80 dB: green in "Standard"
    // Up to 200 engine cycles, 20 s of test clock, until moment values, protocol and info have all
    // reached the viewer; each `qWait` lets the sockets deliver.
    for (int i = 0; i < 200 && (!viewer->Session().valueDocuments().FIniMom.SectionExists("Kanal 0") ||
                                viewer->Session().protocolText(ProtocolField::Veranstaltung).isEmpty() ||
                                !viewer->Session().valueDocuments().FIniInfo.SectionExists("AB_Allgemein"));
         ++i) {
        clock.advanceMs(100);
        measuring->Engine()->Timer1Timer();
        QTest::qWait(10);
    }
    EXPECT_TRUE(viewer->Session().valueDocuments().FIniMom.SectionExists("Kanal 0"));
    EXPECT_TRUE(viewer->Session().valueDocuments().FIniInfo.SectionExists("AB_Allgemein"));
    EXPECT_EQ(viewer->Session().protocolText(ProtocolField::Veranstaltung), "Open Air");
    // The day boundary comes from the measuring instance's "INF", not from the viewer's own mode.
    EXPECT_FLOAT_EQ(viewer->Session().Tageswerte().Taggrenze(), 0.5f);

    // The main timer fetches the day's half-hours, one request every third tick.
    auto* tab = viewer->findChild<TViewerTab*>("tabViewer");
    ASSERT_NE(tab, nullptr);
    // Waits at most 100 × 50 ms of real time for three fetched half-hours.
    for (int i = 0; i < 100 && tab->Verbindung().Resync().fetchedCount() < 3; ++i)
        QTest::qWait(50);
    EXPECT_GE(tab->Verbindung().Resync().fetchedCount(), 3);

    // Closing while connected asks text 1005; No keeps the window, Yes disconnects and closes.
    serviceProvider.antwort = false;
    // Declining makes `close` return false; the window stays visible and connected.
    EXPECT_FALSE(viewer->close());
    ASSERT_EQ(serviceProvider.questionsAsked.size(), 1);
    EXPECT_EQ(serviceProvider.questionsAsked[0], GetText(1005));
    EXPECT_TRUE(viewer->isVisible());
    EXPECT_TRUE(connected->isChecked());
    serviceProvider.antwort = true;
    EXPECT_TRUE(viewer->close());
    EXPECT_FALSE(connected->isChecked());
}

TEST_F(FrmMainTest, ContextMenuOfTheTemplateFields)
{
    const QString templatesFolder = docs.path() + "/Pegrix 2023/Vorlagen/";
    auto w = neu();
    const auto findAction = [](QMenu& menu, const QString& text) {
        for (QAction* a : menu.actions())
            if (a->text() == text)
                return a;
        return static_cast<QAction*>(nullptr);
    };
    // Date and technician have no template menu; `templateMenu` returns null for them.
    EXPECT_EQ(w->templateMenu(kind<QLineEdit>(*w, "edtProtDatum")), nullptr);
    EXPECT_EQ(w->templateMenu(kind<QLineEdit>(*w, "edtProtMesstechniker")), nullptr);

    auto* courseEdit = kind<QPlainTextEdit>(*w, "memProtVeranstaltungsablauf");
    auto menu = w->templateMenu(courseEdit);
    ASSERT_NE(menu, nullptr);
    // The text is set after the menu was built; saving must take the text as it is when triggered.
    courseEdit->setPlainText("19:00 Einlass\n20:00 Beginn");
    ASSERT_NE(findAction(*menu, "Vorlage speichern"), nullptr);
    findAction(*menu, "Vorlage speichern")->trigger();
    QFile f(templatesFolder + "Veranstaltungsablauf.txt");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The template is written with CRLF line ends and a trailing one.
    EXPECT_EQ(f.readAll(), QByteArray("19:00 Einlass\r\n20:00 Beginn\r\n"));
    f.close();
    courseEdit->clear();
    // Opening the template fills the emptied editor with the saved lines again.
    findAction(*menu, "Vorlage öffnen")->trigger();
    EXPECT_EQ(courseEdit->toPlainText(), "19:00 Einlass\n20:00 Beginn");

    // All nine round-trip through their templates; date and technician are not templated.
    w->Session().setProtocolText(ProtocolField::Veranstaltung, "Konzert");
    w->Session().setProtocolText(ProtocolField::Ort, "Halle 3");
    w->Session().setProtocolText(ProtocolField::Datum, "01.02.2027");
    w->Session().setProtocolText(ProtocolField::Messtechniker, "Erika");
    w->Session().setProtocolText(ProtocolField::Veranstalter, "Stadt");
    w->Session().setProtocolText(ProtocolField::Immissionsort, "IO 1");
    w->Session().setProtocolText(ProtocolField::Messgeraete, "KX6");
    w->Session().setProtocolText(ProtocolField::Bemerkungen, "keine");
    w->Session().setProtocolText(ProtocolField::Beschallungsanlage, "nah");
    w->Session().setProtocolText(ProtocolField::Bedienpersonal, "FOH");
    // Saves every templated field; the fresh window below loads them at start, with the date taken
    // from the clock and no technician.
    findAction(*menu, "Alle Vorlagen speichern")->trigger();
    auto fresh = neu();
    EXPECT_EQ(fresh->Session().protocolText(ProtocolField::Veranstaltung), "Konzert");
    EXPECT_EQ(fresh->Session().protocolText(ProtocolField::Ort), "Halle 3");
    EXPECT_EQ(fresh->Session().protocolText(ProtocolField::Datum), "13.12.2026");
    EXPECT_EQ(fresh->Session().protocolText(ProtocolField::Messtechniker), "");
    EXPECT_EQ(fresh->Session().protocolText(ProtocolField::Veranstalter), "Stadt");
    EXPECT_EQ(fresh->Session().protocolText(ProtocolField::Immissionsort), "IO 1");
    EXPECT_EQ(fresh->Session().protocolText(ProtocolField::Messgeraete), "KX6");
    EXPECT_EQ(fresh->Session().protocolText(ProtocolField::Veranstaltungsablauf),
              "19:00 Einlass\n20:00 Beginn");
    EXPECT_EQ(fresh->Session().protocolText(ProtocolField::Bemerkungen), "keine");
    EXPECT_EQ(fresh->Session().protocolText(ProtocolField::Beschallungsanlage), "nah");
    EXPECT_EQ(fresh->Session().protocolText(ProtocolField::Bedienpersonal), "FOH");

    // "Alle Vorlagen öffnen" reloads every field from its template, replacing the changed "Ort".
    fresh->Session().setProtocolText(ProtocolField::Ort, "anders");
    auto menu2 = fresh->templateMenu(kind<QLineEdit>(*fresh, "edtProtOrt"));
    findAction(*menu2, "Alle Vorlagen öffnen")->trigger();
    EXPECT_EQ(fresh->Session().protocolText(ProtocolField::Ort), "Halle 3");
}

TEST_F(FrmMainTest, MinuteSavingAndResumingAfterRestart)
{
    const QString measurementSet = docs.path() + "/Pegrix 2023/Messungen/";
    const QString dayFile = measurementSet + "Pegrix 2023 N 2026_12_13.pg9";
    {
        auto w = neuMitEngine();
        w->Session().setProtocolText(ProtocolField::Veranstaltung, "Open Air");
        fakeSamples.Werte.MomF[0] = fakeSamples.Werte.MomF[1] = -50.0f;
        // 605 ticks are 60.5 s of test clock, so one minute close at 14:01:00.
        for (int i = 0; i < 605; ++i) {
            clock.advanceMs(100);
            w->Engine()->Timer1Timer();
        }
        // The writer thread commits the day file, then the backup.
        EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(measurementSet + "Backup_0 N.pg9"); }, 10000))
            << "minute 0 of the half-hour: even";
        EXPECT_TRUE(QFile::exists(dayFile));
        // Only one backup is written, for the single closed minute.
        EXPECT_FALSE(QFile::exists(measurementSet + "Backup_1 N.pg9"));
        w->SchreibeEreignis("nach der Minute");
        // Closing saves again, which is how the event written after the minute reaches the file.
        EXPECT_TRUE(w->close()); // saves the day file once more
    }
    // The start-up search compares the files' modification times with the clock; the test clock is not
    // the wall clock, so the files get the test clock's time.
    for (const QString& name : QDir(measurementSet).entryList(QDir::Files)) {
        QFile f(measurementSet + name);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(DateTimeToQDateTime(clock.now()), QFileDevice::FileModificationTime));
    }
    // One minute later a new measuring window finds the day file, logs its loading and takes over
    // its log and protocol.
    clock.advanceMs(60 * 1000);
    auto neu2 = neuMitEngine();
    EXPECT_TRUE(neu2->Session().eventLogText().contains("Datei geladen: Pegrix 2023 N 2026_12_13.pg9"))
        << neu2->Session().eventLogText().toStdString();
    EXPECT_TRUE(neu2->Session().eventLogText().contains("nach der Minute"));
    EXPECT_EQ(neu2->Session().protocolText(ProtocolField::Veranstaltung), "Open Air");
}

// A station keeps measuring: closing while measuring asks (text 1008), every end leaves "Programmende",
// and the next start on the same measuring day carries the measurement on with its technician.
TEST_F(FrmMainTest, ClosingWhileMeasuringAsksAndTheNextStartResumes)
{
    const QString measurementSet = docs.path() + "/Pegrix 2023/Messungen/";
    writeIni([](SettingsFile& ini) {
        ini.WriteInteger("Messtechniker", "Count", 1);
        ini.WriteString("Messtechniker", "Name_1", "Erika Muster");
    });
    {
        auto w = neuMitEngine();
        w->show();
        fakeSamples.Werte.MomF[0] = fakeSamples.Werte.MomF[1] = -50.0f;
        // Measuring is started by the button, with the single technician preselected.
        QTest::mouseClick(kind<QPushButton>(*w, "btnMessungStart"), Qt::LeftButton);
        ASSERT_TRUE(w->isMeasuring());
        // 650 ticks of 100 ms: 65 s of test clock.
        for (int i = 0; i < 650; ++i) { // 14:00:00 ... 14:01:05
            clock.advanceMs(100);
            w->Engine()->Timer1Timer();
        }
        serviceProvider.antwort = false;
        // With No the close is refused and no end line is written.
        EXPECT_FALSE(w->close());
        EXPECT_EQ(serviceProvider.questionsAsked, QStringList{GetText(1008)});
        EXPECT_TRUE(w->isVisible());
        EXPECT_FALSE(w->Session().eventLogText().contains("Programmende"));
        serviceProvider.antwort = true;
        EXPECT_TRUE(w->close());
        // Yes: the window closes and the end is logged at 14:01:05.
        EXPECT_EQ(lastLine(*w), "14:01:05  Programmende");
    }
    for (const QString& name : QDir(measurementSet).entryList(QDir::Files)) {
        QFile f(measurementSet + name);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(DateTimeToQDateTime(clock.now()), QFileDevice::FileModificationTime));
    }
    // Ten minutes later on the test clock, so the resume line below reads 14:11:05.
    clock.advanceMs(10 * 60 * 1000);
    {
        auto w = neuMitEngine();
        w->show();
        EXPECT_TRUE(w->isMeasuring());
        EXPECT_EQ(w->Session().protocolText(ProtocolField::Messtechniker), "Erika Muster");
        // The resume line names the end time of the previous run.
        EXPECT_EQ(lastLine(*w), "14:11:05  Messung fortgesetzt (Programmende 14:01:05)")
            << w->Session().eventLogText().toStdString();
        EXPECT_FALSE(kind<QPushButton>(*w, "btnMessungStart")->isEnabled());
        EXPECT_TRUE(kind<QPushButton>(*w, "btnMessungStop")->isEnabled());
        // The minutes while the program was not running hold no measured second.
        EXPECT_EQ(+w->Session().Tageswerte().GetMinute(EncodeDateTime(2026, 12, 13, 14, 5, 30, 0)).SekundenGemessen, 0);
        // Stop ends it: the next start does not resume.
        QTest::mouseClick(kind<QPushButton>(*w, "btnMessungStop"), Qt::LeftButton);
        serviceProvider.questionsAsked.clear();
        EXPECT_TRUE(w->close());
        EXPECT_TRUE(serviceProvider.questionsAsked.isEmpty()) << "not measuring: no question";
    }
    {
        auto w = neuMitEngine();
        EXPECT_FALSE(w->isMeasuring());
        // The third window neither measures nor logs a resume of the 14:11 end.
        EXPECT_FALSE(w->Session().eventLogText().contains("Messung fortgesetzt (Programmende 14:11"));
    }
}

// The setting turns resuming off; a termination signal ends without a question but with its line.
TEST_F(FrmMainTest, ResumeCanBeTurnedOffAndASignalEndDoesNotAsk)
{
    writeIni([](SettingsFile& ini) {
        ini.WriteInteger("Messtechniker", "Count", 1);
        ini.WriteString("Messtechniker", "Name_1", "Erika Muster");
        // A value of 0 turns resuming off.
        ini.WriteInteger("Messung", "FortsetzenNachNeustart", 0);
    });
    {
        auto w = neuMitEngine();
        w->show();
        QTest::mouseClick(kind<QPushButton>(*w, "btnMessungStart"), Qt::LeftButton);
        ASSERT_TRUE(w->isMeasuring());
        // The signal path ends without asking but still writes the end line.
        w->endOnSignal();
        EXPECT_TRUE(serviceProvider.questionsAsked.isEmpty());
        EXPECT_EQ(lastLine(*w), "14:00:00  Programmende");
    }
    auto w = neuMitEngine();
    // With resuming off, the next window does not measure although the last one ended while
    // measuring.
    EXPECT_FALSE(w->isMeasuring());
    EXPECT_FALSE(w->Session().eventLogText().contains("Messung fortgesetzt"));
}

// Started 20 s before the boundary of mode N: the first minute close (12:00:00) stores the old day's
// minute 11:59, which goes into the old day's file; the record then rolls over into the new day's.
TEST_F(FrmMainTest, StartShortlyBeforeTheDayBoundaryGivesTwoDayFiles)
{
    // Twenty seconds before the mode-N day boundary.
    clock.set(EncodeDateTime(2026, 12, 13, 11, 59, 40, 0));
    const QString measurementSet = docs.path() + "/Pegrix 2023/Messungen/";
    const QString alt = measurementSet + "Pegrix 2023 N 2026_12_12.pg9";
    const QString neu = measurementSet + "Pegrix 2023 N 2026_12_13.pg9";
    auto w = neuMitEngine();
    fakeSamples.Werte.MomF[0] = fakeSamples.Werte.MomF[1] = -50.0f;
    // Worked count: 805 ticks are 80.5 s from 11:59:40, ending at 12:01:00.5 with closes at
    // 12:00:00 and 12:01:00.
    for (int i = 0; i < 205 + 600; ++i) { // to 12:01:00.5: two minute closes
        clock.advanceMs(100);
        w->Engine()->Timer1Timer();
    }
    // The backup is the last file the writer thread commits, so waiting for it means both day
    // files are done.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(measurementSet + "Backup_0 N.pg9"); }, 10000));
    ASSERT_TRUE(QFile::exists(alt));
    ASSERT_TRUE(QFile::exists(neu));
    // Opens a day file into a plain owner and returns the time of minute `m` in half-hour `hs`; an
    // empty minute returns 0.
    const auto minuteTime = [](const QString& dataFile, int hs, int m) {
        PlainMeasurementOwner o;
        EXPECT_EQ(TDateiverwaltung::DateiOeffnen(dataFile, o).status, OpenResult::ReadOk);
        return double(o.valueSet.HalbeStunde(hs).Minuten[m].Zeit);
    };
    // 11:59 in the old day's last half-hour; in the new day only as the carried-over half-hour -1.
    EXPECT_NEAR(minuteTime(alt, 47, 29), EncodeDateTime(2026, 12, 13, 11, 59, 0, 0), 1.0 / 86400);
    // The old day's file holds only 11:59; its first minute is empty.
    EXPECT_EQ(minuteTime(alt, 0, 0), 0.0);
    EXPECT_EQ(minuteTime(neu, 47, 29), 0.0);
    // Half-hour −1 of the new day is the carried-over last half-hour of the old one.
    EXPECT_NEAR(minuteTime(neu, -1, 29), EncodeDateTime(2026, 12, 13, 11, 59, 0, 0), 1.0 / 86400);
    EXPECT_NEAR(minuteTime(neu, 0, 0), EncodeDateTime(2026, 12, 13, 12, 0, 0, 0), 1.0 / 86400);
}

TEST_F(FrmMainTest, CalibrationMemosFromKal)
{
    auto w = neu();
    // Two history lines, the second only a blank, and a correction section counted by "Zeilenzahl"
    // rather than "Count".
    w->SetKaliKori("[Kalibrierungshistorie]\r\nCount=2\r\nZeile_1=13.12.2026 kalibriert\r\nZeile_2= \r\n"
                   "[Korrekturhistorie]\r\nZeilenzahl=1\r\nZeile_1=MIA -3,2\r\n");
    // The blank line is dropped, leaving the memo with one line.
    EXPECT_EQ(kind<QPlainTextEdit>(*w, "memMessungKalibrierung")->toPlainText(), "13.12.2026 kalibriert");
    EXPECT_EQ(kind<QPlainTextEdit>(*w, "memMessungKorrektur")->toPlainText(), "MIA -3,2");
    EXPECT_EQ(w->Session().valueDocuments().FIniKaliKori.ReadString("Korrekturhistorie", "Zeile_1", ""),
              "MIA -3,2");
}

TEST_F(FrmMainTest, DebugLogOnlyWhenPresent)
{
    // An empty `debug.log` in the program folder switches the debug log on.
    QFile log(programFolderPath() + "/debug.log");
    ASSERT_TRUE(log.open(QIODevice::WriteOnly));
    log.close();
    {
        auto w = neu();
        w->show();
    }
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    // Lines are CRLF-separated; empty entries are dropped.
    const QStringList textLines = QString::fromLatin1(log.readAll()).split("\r\n", Qt::SkipEmptyParts);
    ASSERT_GE(textLines.size(), 6);
    // The first six lines trace the creation steps in this order; the last comes from show.
    EXPECT_EQ(textLines[0], "TfrmMain.FormCreate - vor lokCreate");
    EXPECT_EQ(textLines[1], "TfrmMain.FormCreate - vor LoadIni");
    EXPECT_EQ(textLines[2], "TfrmMain.FormCreate - vor LoadVorlagen");
    EXPECT_EQ(textLines[3], "TfrmMain.FormCreate - vor UebersichtGleichverteilen");
    EXPECT_EQ(textLines[4], "TfrmMain.FormCreate - vor lokParamsAuswerten");
    EXPECT_EQ(textLines[5], "TfrmMain.FormCreate - Ende");
    EXPECT_EQ(textLines.last(), "TfrmMain.FormShow - Ende");
}
} // namespace

namespace {
// Dark (text) pixels of an image inside a box.
int dunkel(const QImage& theImage, const QRectF& box)
{
    int n = 0;
    // The box is widened outward to whole pixels and clipped to the image.
    const QRect r = box.toAlignedRect().intersected(theImage.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QColor c = theImage.pixelColor(x, y);
            // A pixel counts as dark when all three channels are below 110.
            if (c.red() < 110 && c.green() < 110 && c.blue() < 110)
                ++n;
        }
    return n;
}
} // namespace

// A day file opened for viewing lists its minutes and half-hours; double click and drag scroll the tables.
TEST_F(FrmMainTest, ValueTablesShowTheOpenedDay)
{
    const QString pfad = docs.path() + "/Tag.pg9";
    {
        auto w = neu();
        TMwTag& tag = w->Session().Tageswerte();
        // Minute 3 gets a full minute of values for both channels; minutes 1 and 2 stay empty.
        TMwMinute& m = tag.Minute(3);
        m.Zeit = EncodeDate(2026, 12, 13) + tag.MinuteToTime(3);
        m.SekundenGemessen = 60;
        m.Kanalwerte[0] = Kanalwert{9550, 10000, 11000, 13000, 'A', 1, 0};
        m.Kanalwerte[1] = Kanalwert{9650, 10100, 11100, 13000, 'C', 1, 0};
        // Half-hour 0 gets Leq values for channel 0 only; half-hour 1 stays empty.
        TMwHalbeStunde& hs = tag.HalbeStunde(0);
        hs.Zeit = EncodeDate(2026, 12, 13) + tag.MinuteToTime(0);
        hs.SekundenGemessen = 60;
        hs.Leq[0] = hs.Leq30[0] = 9550;
        hs.Kanal[0] = 'A';
        hs.Kanal[1] = 'C';
        serviceProvider.savePath = pfad;
        // Saved through save-as, then opened again below as a file view.
        QTest::mouseClick(kind<QPushButton>(*w, "btnFileSaveAs"), Qt::LeftButton);
        ASSERT_TRUE(QFile::exists(pfad)) << serviceProvider.userMessages.join(" / ").toStdString();
    }
    auto w = neu({"O", pfad});
    w->resize(1200, 800);
    w->show();
    auto* tabs = kind<QTabWidget>(*w, "TabControl1");
    auto* sbMin = kind<QScrollBar>(*w, "sbMinutenwerte");
    auto* sbHs = kind<QScrollBar>(*w, "sbHalbstundenwerte");
    ASSERT_NE(sbMin, nullptr);
    ASSERT_NE(sbHs, nullptr);
    // The minute bar spans 0 to 1440, the half-hour bar 0 to 48.
    EXPECT_EQ(sbMin->minimum(), 0);
    EXPECT_EQ(sbMin->maximum(), 1440);
    EXPECT_EQ(sbHs->minimum(), 0);
    EXPECT_EQ(sbHs->maximum(), 48);

    tabs->setCurrentWidget(w->findChild<QWidget*>("tabMinutenwerte"));
    QTest::qWait(20);
    auto* pnl = kind<QWidget>(*w, "pnlMinutenwerte");
    ASSERT_GT(pnl->width(), 700);
    // Scale of the panel's layout units, for example a 900 px panel gives 900 / 892.5 ≈ 1.008;
    // every box below is multiplied by it.
    const double s = pnl->width() / (850 * 1.05);
    QImage theImage = pnl->grab().toImage();
    // Minute 3 sits on line 16 * (3 + 2) and shows its Leq in column 5 (275 … 325); minute 1 only its time.
    EXPECT_GT(dunkel(theImage, QRectF(275 * s, 82 * s, 50 * s, 14 * s)), 0);
    EXPECT_EQ(dunkel(theImage, QRectF(275 * s, 50 * s, 50 * s, 14 * s)), 0);
    EXPECT_GT(dunkel(theImage, QRectF(8 * s, 50 * s, 100 * s, 14 * s)), 0);

    // Double click: the current minute of the day, half a panel (at 14 pixels a row) above.
    const double anteil = w->Session().Tageswerte().msSinceDayStart(Now()) / 86400000.0;
    QTest::mouseDClick(pnl, Qt::LeftButton, {}, QPoint(100, 100));
    // Worked number with scale 1: 14:00 in mode N is 120 minutes into the day, a 560 px panel
    // holds 40 rows and half of them is 20, so the value is 120 − 20 = 100, clamped to the bar's
    // range.
    EXPECT_EQ(sbMin->value(),
              std::clamp(int(std::lround(anteil * 1440 - pnl->height() / 14.0 / 2 / s)), 0, 1440));

    // Dragging down by 10 rows' worth adds 10 to the scroll value.
    sbMin->setValue(100);
    const QPointF von(100, 50);
    // The drag distance the panel converts to exactly ten rows at this scale.
    const QPointF bis(100, 50 + 10 * 14 * s * 1.33);
    // The press and the move are sent directly, the move with the left button held in its button
    // state, so the panel handles it as a drag.
    QMouseEvent press(QEvent::MouseButtonPress, von, pnl->mapToGlobal(von), Qt::LeftButton, Qt::LeftButton,
                      {});
    QApplication::sendEvent(pnl, &press);
    QMouseEvent zug(QEvent::MouseMove, bis, pnl->mapToGlobal(bis), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(pnl, &zug);
    EXPECT_EQ(sbMin->value(), 110);

    tabs->setCurrentWidget(w->findChild<QWidget*>("tabHalbstundenwerte"));
    QTest::qWait(20);
    auto* pnlHs = kind<QWidget>(*w, "pnlHalbstundenwerte");
    ASSERT_GT(pnlHs->width(), 650);
    const double sh = pnlHs->width() / (750 * 1.05);
    theImage = pnlHs->grab().toImage();
    // Half hour 0 on line 16 * 5 shows Leq30 in column 6 (350 … 400); half hour 1 has none.
    EXPECT_GT(dunkel(theImage, QRectF(350 * sh, 82 * sh, 50 * sh, 14 * sh)), 0);
    EXPECT_EQ(dunkel(theImage, QRectF(350 * sh, 98 * sh, 50 * sh, 14 * sh)), 0);
}

// No samples for a second: the overview and the status line turn red (text 1701 with the card's
// reason), the event log has the time and "Eingang verloren"; samples again: it goes, "Eingang wieder da".
TEST_F(FrmMainTest, LostInputRedInOverviewInStatusAndInEventLog)
{
    auto measuring = neuMitEngine();
    measuring->show();
    auto* banner = kind<QLabel>(*measuring, "lblEingangVerloren");
    auto* status = kind<QLabel>(*measuring, "lblEingangStatus");
    auto tick = [&] {
        clock.advanceMs(100);
        measuring->Engine()->Timer1Timer();
    };
    // Five normal cycles: 0.5 s with input, nothing shown.
    for (int i = 0; i < 5; ++i)
        tick();
    EXPECT_TRUE(banner->isHidden());
    EXPECT_TRUE(status->isHidden());

    fakeSamples.Liefert = false;
    fakeSamples.reasonText = QStringLiteral("Invalid device");
    // Nine silent cycles are 0.9 s, not yet a second.
    for (int i = 0; i < 9; ++i)
        tick();
    EXPECT_TRUE(banner->isHidden()) << "lost before a second has passed";
    // The tenth silent cycle completes the second; at 1.5 s of test clock the log line carries
    // 14:00:01.
    tick();
    EXPECT_FALSE(banner->isHidden());
    EXPECT_FALSE(status->isHidden());
    const QString germanText = QStringLiteral("Kein Eingangssignal – Soundkarte prüfen (Invalid device)");
    EXPECT_EQ(banner->text(), germanText);
    EXPECT_EQ(status->text(), germanText);
    EXPECT_EQ(lastLine(*measuring), QStringLiteral("14:00:01  Eingang verloren"));

    // Switching the language while lost: the next refresh speaks English.
    Sprache().SetSprache('E');
    // One cycle after switching the language rewrites the banner in English; it adds no second
    // lost line.
    tick();
    EXPECT_EQ(banner->text(), QStringLiteral("No input signal – check the sound card (Invalid device)"));
    Sprache().SetSprache('D');

    fakeSamples.Liefert = true;
    // The first cycle with samples again hides both labels and logs the return, still within
    // 14:00:01.
    tick();
    EXPECT_TRUE(banner->isHidden());
    EXPECT_TRUE(status->isHidden());
    EXPECT_EQ(lastLine(*measuring), QStringLiteral("14:00:01  Eingang wieder da"));
    EXPECT_EQ(measuring->Session().eventLogText().count(QStringLiteral("Eingang verloren")), 1);
}

// A viewer shows the state its measuring instance sends in "MOM"; an older instance without the key is
// not lost.
TEST_F(FrmMainTest, ViewerShowsTheLostInputOfTheMeasuringInstance)
{
    auto viewer = neu({"F"});
    auto* banner = kind<QLabel>(*viewer, "lblEingangVerloren");
    // The viewer shows text 1701 without a reason in brackets; "N" and a missing key both hide it.
    viewer->viewerDocument("MOM", "[Allgemein]\r\nMessung=J\r\nEingangVerloren=J\r\n\r\n");
    EXPECT_FALSE(banner->isHidden());
    EXPECT_EQ(banner->text(), GetText(1701));
    viewer->viewerDocument("MOM", "[Allgemein]\r\nMessung=J\r\nEingangVerloren=N\r\n\r\n");
    EXPECT_TRUE(banner->isHidden());
    viewer->viewerDocument("MOM", "[Allgemein]\r\nMessung=J\r\n\r\n");
    EXPECT_TRUE(banner->isHidden());
}

// The setups dialog from its button and from F4; after it closes the main window loads the setup it shows
// again, although its index did not change.
TEST_F(FrmMainTest, SettingsDialogReloadsTheShownSetup)
{
    {
        // A style file in the program folder, so the dialog lists it under its file name.
        QFile style(programFolderPath() + "/Hell.style");
        ASSERT_TRUE(style.open(QIODevice::WriteOnly));
        style.write("QWidget { color: #123456; }");
    }
    auto w = neu();
    w->show();
    auto* cmb = kind<QComboBox>(*w, "cmbMessungEinstellungen");
    ASSERT_EQ(cmb->currentIndex(), 0);
    auto* btn = kind<QPushButton>(*w, "btnMessungEinstellungen");
    EXPECT_TRUE(btn->isEnabled());
    // The hook changes style, logo inversion and the setup's name while the dialog is modal.
    serviceProvider.beimModal = [&](QWidget* win) {
        auto* dlg = qobject_cast<TfrmSettings*>(win);
        ASSERT_NE(dlg, nullptr);
        EXPECT_EQ(dlg->cmbEinstellungen->currentIndex(), 0);
        dlg->cmbStyles->setCurrentIndex(dlg->cmbStyles->findText("Hell.style"));
        dlg->cbLogoInvers->setChecked(true);
        dlg->edtName->setText("Tag");
    };
    ASSERT_NE(w->LogoHelper(), nullptr);
    EXPECT_FALSE(w->LogoHelper()->LogoDunkel());
    QTest::mouseClick(btn, Qt::LeftButton);
    EXPECT_EQ(serviceProvider.modal, 1);
    // The index is unchanged, yet the new name, the style sheet and the dark logo show the setup
    // was loaded again.
    EXPECT_EQ(cmb->currentIndex(), 0);
    EXPECT_EQ(cmb->itemText(0), "Tag");
    EXPECT_EQ(qApp->styleSheet(), "QWidget { color: #123456; }");
    EXPECT_TRUE(w->LogoHelper()->LogoDunkel());

    // The second run comes from F4 released on the window; style index 0 leaves the style sheet
    // empty.
    serviceProvider.beimModal = [&](QWidget* win) {
        auto* dlg = qobject_cast<TfrmSettings*>(win);
        ASSERT_NE(dlg, nullptr);
        dlg->cmbStyles->setCurrentIndex(0);
    };
    QTest::keyRelease(w.get(), Qt::Key_F4);
    EXPECT_EQ(serviceProvider.modal, 2);
    EXPECT_TRUE(qApp->styleSheet().isEmpty());
}

// --- the alarm ----------------------------------------------------------------------------------------------

namespace {
// "MOM" with a raised alarm of limit 2 (LCeq 15 min passed), as a measuring instance writes it.
AlarmView raisedAlarm(int number, const QString& time)
{
    AlarmView a;
    a.enabled = true;
    a.raised = true;
    a.number = number;
    a.kind = AlarmView::Kind::LimitPassed;
    a.limitNumber = 2;
    a.limitName = QStringLiteral("LCeq 15 min");
    a.value = 118.3f;
    a.limit = 118.0f;
    a.time = time;
    return a;
}

QString momWith(const AlarmView& alarm)
{
    // Builds a moment document like a measuring instance writes it: the measuring flag plus the
    // alarm keys written by `LimitStatus`.
    TStringIniFile mom;
    mom.WriteBoolJN("Allgemein", "Messung", true);
    LimitStatus st;
    st.alarm = alarm;
    st.writeAlarmTo(mom);
    return mom.GetAsString();
}
} // namespace

// A raised alarm puts a flashing red frame round the whole window with a band that names it; a click on
// the band acknowledges it (the session's acknowledge) and the frame goes, for this alarm; the next alarm
// brings it back. Clicks elsewhere still reach the window's controls.
TEST_F(FrmMainTest, AlarmFrameAppearsOnARaisedAlarmAndGoesOnAcknowledge)
{
    auto w = neu();
    w->show();
    w->resize(1000, 700);
    AlarmRahmen* frame = w->alarmRahmen();
    ASSERT_NE(frame, nullptr);
    // In this test `neu` names the spy; the fixture's helper of the same name is hidden below.
    QSignalSpy neu(frame, &AlarmRahmen::neuerAlarm);
    QSignalSpy quittiert(&w->Session(), &MeasuringSession::alarmAcknowledged);
    w->RefreshAnzeige();
    EXPECT_FALSE(frame->angezeigt());

    // This local `docs` hides the fixture's temporary folder for the rest of the test.
    ValueDocuments& docs = w->Session().documents();
    // Replaces the moment document; `RefreshAnzeige` reads the alarm from there.
    docs.FIniMom.SetAsString(momWith(raisedAlarm(1, QStringLiteral("21:04:05"))));
    w->RefreshAnzeige();
    ASSERT_TRUE(frame->angezeigt());
    EXPECT_EQ(neu.count(), 1);
    // The frame covers the whole window's rectangle.
    EXPECT_EQ(frame->geometry(), w->rect());
    EXPECT_TRUE(frame->bandText().startsWith(QStringLiteral("21:04:05  ")));
    EXPECT_TRUE(frame->bandText().contains(QStringLiteral("LCeq 15 min"))) << frame->bandText().toStdString();
    EXPECT_EQ(frame->hinweisText(), QStringLiteral("Zum Quittieren hier klicken"));
    // Only the frame and the band take clicks: the middle of the window is not the frame's.
    EXPECT_FALSE(frame->mask().contains(w->rect().center()));
    EXPECT_TRUE(frame->mask().contains(QPoint(3, w->height() / 2)));
    EXPECT_TRUE(frame->mask().contains(QPoint(w->width() / 2, 10)));
    // It follows the window's size.
    w->resize(1100, 760);
    EXPECT_EQ(frame->geometry(), w->rect());
    // It flashes.
    const bool hellVorher = frame->hell();
    const QImage vorher = frame->grab().toImage();
    EXPECT_TRUE(QTest::qWaitFor([&] { return frame->hell() != hellVorher; }, 3000));
    EXPECT_NE(frame->grab().toImage().pixel(5, w->height() / 2), vorher.pixel(5, w->height() / 2));
    // A further refresh with the same alarm is no new alarm.
    w->RefreshAnzeige();
    EXPECT_EQ(neu.count(), 1);

    // A click on the band near the top edge acknowledges; the session's signal fires once.
    QTest::mouseClick(frame, Qt::LeftButton, {}, QPoint(w->width() / 2, 10));
    EXPECT_FALSE(frame->angezeigt());
    EXPECT_EQ(quittiert.count(), 1);
    // The same alarm, still in "MOM" until the next cycle, stays acknowledged.
    w->RefreshAnzeige();
    EXPECT_FALSE(frame->angezeigt());

    // Alarm number 2 is a new alarm: shown again and counted again.
    docs.FIniMom.SetAsString(momWith(raisedAlarm(2, QStringLiteral("21:20:00"))));
    w->RefreshAnzeige();
    EXPECT_TRUE(frame->angezeigt());
    EXPECT_EQ(neu.count(), 2);
    // Cleared at the source (acknowledged at the desk of the measuring instance): it goes.
    AlarmView aus = raisedAlarm(2, QStringLiteral("21:20:00"));
    aus.raised = false;
    docs.FIniMom.SetAsString(momWith(aus));
    w->RefreshAnzeige();
    EXPECT_FALSE(frame->angezeigt());
}

TEST_F(FrmMainTest, AlarmBandSpeaksEnglish)
{
    auto w = neu();
    w->show();
    Sprache().SetSprache('E');
    w->Session().documents().FIniMom.SetAsString(momWith(raisedAlarm(1, QStringLiteral("21:04:05"))));
    w->RefreshAnzeige();
    ASSERT_TRUE(w->alarmRahmen()->angezeigt());
    EXPECT_EQ(w->alarmRahmen()->hinweisText(), QStringLiteral("Click here to acknowledge"));
    EXPECT_TRUE(w->alarmRahmen()->bandText().contains(QStringLiteral("passed"))) << w->alarmRahmen()->bandText().toStdString();
    Sprache().SetSprache('D');
}

// A viewer shows its measuring instance's alarm from "MOM" and acknowledges it for itself.
TEST_F(FrmMainTest, ViewerShowsTheAlarmOfTheMeasuringInstance)
{
    auto viewer = neu({"F"});
    viewer->show();
    viewer->viewerDocument("MOM", momWith(raisedAlarm(4, QStringLiteral("22:00:00"))));
    ASSERT_TRUE(viewer->alarmRahmen()->angezeigt());
    // A click on the frame's left edge, which its mask includes, acknowledges too.
    QTest::mouseClick(viewer->alarmRahmen(), Qt::LeftButton, {}, QPoint(2, viewer->height() / 2));
    EXPECT_FALSE(viewer->alarmRahmen()->angezeigt());
    // The viewer's own session clears the alarm; the measuring instance is not told.
    EXPECT_FALSE(viewer->Session().limitStatus().alarm.raised);
    // The measuring instance keeps sending it raised (nobody acknowledged it there): it stays away here.
    viewer->viewerDocument("MOM", momWith(raisedAlarm(4, QStringLiteral("22:00:00"))));
    EXPECT_FALSE(viewer->alarmRahmen()->angezeigt());
    // A new number brings the frame back.
    viewer->viewerDocument("MOM", momWith(raisedAlarm(5, QStringLiteral("22:05:00"))));
    EXPECT_TRUE(viewer->alarmRahmen()->angezeigt());
}

// Measured: a quiet input while measuring raises "no signal" after the set time; the frame shows it, the
// click acknowledges it in the session, which logs it.
TEST_F(FrmMainTest, NoSignalWhileMeasuringRaisesTheFrameAndTheClickIsLogged)
{
    writeIni([](SettingsFile& ini) {
        // Alarms on, "no signal" after 1 s below 40 dB.
        AlarmSettings a;
        a.enabled = true;
        a.noSignalSeconds = 1;
        a.noSignalLevel = 40.0f;
        a.write(ini);
    });
    // 20 dB: a quiet input, no limit anywhere near.
    fakeSamples.Werte.MomF[0] = fakeSamples.Werte.MomF[1] = -120.0f;
    fakeSamples.Werte.Peak[0] = fakeSamples.Werte.Peak[1] = -120.0f;
    auto w = neuMitEngine();
    w->show();
    auto tick = [&] {
        clock.advanceMs(100);
        w->Engine()->Timer1Timer();
    };
    // Starts measuring through the session directly, without the Start button and its technician.
    ASSERT_TRUE(w->Session().switchMeasurement(1));
    // At most 30 cycles, 3 s of test clock, for the alarm to appear.
    for (int i = 0; i < 30 && !w->alarmRahmen()->angezeigt(); ++i)
        tick();
    ASSERT_TRUE(w->alarmRahmen()->angezeigt()) << w->Session().eventLogText().toStdString();
    EXPECT_TRUE(w->Session().eventLogText().contains(QStringLiteral("kein Signal")))
        << w->Session().eventLogText().toStdString();
    QTest::mouseClick(w->alarmRahmen(), Qt::LeftButton, {}, QPoint(w->width() / 2, 10));
    EXPECT_FALSE(w->alarmRahmen()->angezeigt());
    EXPECT_FALSE(w->Session().alarm().raised());
    // The acknowledgement is logged, ending with text 3204.
    EXPECT_TRUE(lastLine(*w).endsWith(GetText(3204))) << lastLine(*w).toStdString();
    // A further cycle does not raise the acknowledged alarm again.
    tick();
    EXPECT_FALSE(w->alarmRahmen()->angezeigt());
}

// Measured at full scale: the engine passes the preset's limits (DIN 15905-5: LCpeak 135 dB) at once; the
// frame names it, and the click acknowledges the session's alarm.
TEST_F(FrmMainTest, PassedLimitWhileMeasuringRaisesTheFrame)
{
    writeIni([](SettingsFile& ini) {
        AlarmSettings a;
        a.enabled = true;
        // Only `enabled` is set; every other alarm setting keeps its default.
        a.write(ini);
    });
    auto w = neuMitEngine();
    w->show();
    ASSERT_TRUE(w->Session().switchMeasurement(1));
    // At most five cycles, half a second of test clock.
    for (int i = 0; i < 5 && !w->alarmRahmen()->angezeigt(); ++i) {
        clock.advanceMs(100);
        w->Engine()->Timer1Timer();
    }
    ASSERT_TRUE(w->alarmRahmen()->angezeigt()) << w->Session().eventLogText().toStdString();
    EXPECT_TRUE(w->alarmRahmen()->bandText().contains(QStringLiteral("LCpeak"))) << w->alarmRahmen()->bandText().toStdString();
    EXPECT_TRUE(w->Session().alarm().raised());
    // Even the corner pixel belongs to the frame and acknowledges.
    QTest::mouseClick(w->alarmRahmen(), Qt::LeftButton, {}, QPoint(1, 1));
    EXPECT_FALSE(w->alarmRahmen()->angezeigt());
    EXPECT_FALSE(w->Session().alarm().raised());
    EXPECT_TRUE(lastLine(*w).endsWith(GetText(3204))) << lastLine(*w).toStdString();
}

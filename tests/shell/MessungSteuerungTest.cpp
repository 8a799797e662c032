/*
 * Tests the helpers that the window and the session share. Button tags become measuring steps and
 * button states, and the VU meter's height is limited. Window, viewer, setup and technician
 * settings are persisted through a SettingsFile. A debug log only writes when its file already
 * existed when the log was made. Most write-and-read tests go through a new SettingsFile on the
 * same path, so values must survive the file itself and not just one object's memory.
 */
#include "session/MessungSteuerung.h"
#include "platform/CustomIniFile.h"
#include "platform/DateTime.h"
#include "platform/SettingsFile.h"
#include "shell/DebugLog.h"
#include "shell/FormSettings.h"
#include "shell/Technicians.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
// Tag 1 is Start, 2 is Stop and 3 is Pause. Only Start takes over the technician, and only Stop
// opens the calibration dialog. Tags outside 1 to 3 return false.
TEST(MessungSteuerung, ThreeButtonsByTag)
{
    MeasuringStep s;
    ASSERT_TRUE(stepForButton(1, s));
    EXPECT_TRUE(s.isMeasuring);
    EXPECT_TRUE(s.takeOverTechnician);
    EXPECT_FALSE(s.openCalibrationDialog);
    EXPECT_EQ(s.logEvent, "Start");
    ASSERT_TRUE(stepForButton(2, s));
    EXPECT_FALSE(s.isMeasuring);
    EXPECT_FALSE(s.takeOverTechnician);
    EXPECT_TRUE(s.openCalibrationDialog);
    EXPECT_EQ(s.logEvent, "Stop");
    ASSERT_TRUE(stepForButton(3, s));
    EXPECT_FALSE(s.isMeasuring);
    EXPECT_FALSE(s.openCalibrationDialog);
    EXPECT_EQ(s.logEvent, "Pause");
    EXPECT_FALSE(stepForButton(0, s));
    EXPECT_FALSE(stepForButton(4, s));
}

TEST(MessungSteuerung, buttonStatesFor)
{
    // When the second argument is false, Start stays disabled even while not measuring.
    const ButtonStates whileMeasuring = buttonStatesFor(true, true);
    EXPECT_FALSE(whileMeasuring.Start);
    EXPECT_TRUE(whileMeasuring.Stop);
    EXPECT_TRUE(whileMeasuring.Pause);
    const ButtonStates pause = buttonStatesFor(false, true);
    EXPECT_TRUE(pause.Start);
    EXPECT_FALSE(pause.Stop);
    EXPECT_FALSE(pause.Pause);
    EXPECT_FALSE(buttonStatesFor(false, false).Start);
}

TEST(FormEinstellungen, VuHeightAtMostOneSixth)
{
    // The height is capped at a sixth of the second argument and comes out whole. For example,
    // 2000 / 6 is 333.33, and 333 is expected. 768 / 6 gives exactly 128, and 169 stays as it is
    // because it lies below 333.
    EXPECT_DOUBLE_EQ(limitVuHeight(500, 2000), 333);
    EXPECT_DOUBLE_EQ(limitVuHeight(169, 2000), 169);
    EXPECT_DOUBLE_EQ(limitVuHeight(169, 768), 128);
}

TEST(FormEinstellungen, MissingFileGivesTheDefaults)
{
    QTemporaryDir dir;
    SettingsFile ini(dir.path() + "/x.ini");
    // A missing file is not an error. Every field comes back with its default: the window at 0,0
    // with 1024×768, the viewer on localhost with ports 33655/33656, and language D.
    const FormSettings f = FormSettings::read(ini);
    EXPECT_EQ(f.Left, 0);
    EXPECT_EQ(f.Top, 0);
    EXPECT_EQ(f.Width, 1024);
    EXPECT_EQ(f.Height, 768);
    EXPECT_DOUBLE_EQ(f.VuHeight, 169.0);
    EXPECT_EQ(f.Viewer.Host, "localhost");
    EXPECT_EQ(f.Viewer.PortMom, "33655");
    EXPECT_EQ(f.Viewer.PortTag, "33656");
    EXPECT_EQ(f.Viewer.Name, "Viewer");
    EXPECT_EQ(f.Sprache, "D");
}

TEST(FormEinstellungen, WriteAndRead)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/x.ini";
    FormSettings f;
    f.Left = 10;
    f.Top = 20;
    f.Width = 1300;
    f.Height = 900;
    f.VuHeight = 120.5;
    f.Viewer.Host = "10.0.0.2";
    f.Viewer.PortMom = "4000";
    f.Viewer.PortTag = "4001";
    f.Viewer.Name = "FOH";
    f.Sprache = "E";
    {
        SettingsFile ini(path);
        f.write(ini);
        ASSERT_TRUE(ini.UpdateFile());
    }
    SettingsFile ini(path);
    const FormSettings g = FormSettings::read(ini);
    EXPECT_EQ(g.Left, 10);
    EXPECT_EQ(g.Top, 20);
    EXPECT_EQ(g.Width, 1300);
    EXPECT_EQ(g.Height, 900);
    EXPECT_DOUBLE_EQ(g.VuHeight, 120.5);
    EXPECT_EQ(g.Viewer.Host, "10.0.0.2");
    EXPECT_EQ(g.Viewer.PortMom, "4000");
    EXPECT_EQ(g.Viewer.PortTag, "4001");
    EXPECT_EQ(g.Viewer.Name, "FOH");
    EXPECT_EQ(g.Sprache, "E");
}

// "Setup" is written when a setup is chosen, never with the window's keys at closing.
TEST(FormEinstellungen, SetupIsWrittenOnlyOnItsOwn)
{
    QTemporaryDir dir;
    SettingsFile ini(dir.path() + "/x.ini");
    // readSetup gives 0 when no Setup key exists. write never creates the key and never removes
    // one that writeSetup stored.
    EXPECT_EQ(FormSettings::readSetup(ini), 0);
    FormSettings().write(ini);
    EXPECT_FALSE(ini.ValueExists("Form", "Setup"));
    FormSettings::writeSetup(ini, 2);
    EXPECT_EQ(ini.ReadInteger("Form", "Setup", -1), 2);
    FormSettings().write(ini);
    EXPECT_EQ(FormSettings::readSetup(ini), 2);
}

// The viewer's edits alone (after a connect) leave the window's keys as they are.
TEST(FormEinstellungen, ViewerKeysAlone)
{
    QTemporaryDir dir;
    SettingsFile ini(dir.path() + "/x.ini");
    FormSettings f;
    f.Width = 1300;
    f.write(ini);
    ViewerConnectionKeys v;
    v.Host = "10.0.0.9";
    v.Name = "Foyer";
    // writeViewer changes only the viewer keys, so the Width written before stays 1300 and PortMom
    // keeps its default.
    FormSettings::writeViewer(ini, v);
    const FormSettings g = FormSettings::read(ini);
    EXPECT_EQ(g.Width, 1300);
    EXPECT_EQ(g.Viewer.Host, "10.0.0.9");
    EXPECT_EQ(g.Viewer.Name, "Foyer");
    EXPECT_EQ(g.Viewer.PortMom, "33655");
    EXPECT_EQ(FormSettings::readViewer(ini).Host, "10.0.0.9");
}

TEST(Messtechniker, ListeImSettingsFile)
{
    QTemporaryDir dir;
    SettingsFile ini(dir.path() + "/x.ini");
    QStringList nameList;
    // addEntry trims the name and refuses blanks and duplicates that differ only in case. It
    // returns true only when it added an entry.
    EXPECT_TRUE(Technicians::addEntry(nameList, "  Erika "));
    EXPECT_FALSE(Technicians::addEntry(nameList, "erika"));
    EXPECT_FALSE(Technicians::addEntry(nameList, "   "));
    EXPECT_TRUE(Technicians::addEntry(nameList, "Max"));
    Technicians::saveToIni(ini, nameList);
    EXPECT_EQ(Technicians::readFrom(ini), (QStringList{"Erika", "Max"}));
    Technicians::saveToIni(ini, {"Nur"});
    EXPECT_EQ(Technicians::readFrom(ini), QStringList{"Nur"});
    // Saving a shorter list leaves no Name_2 key behind.
    EXPECT_FALSE(ini.ValueExists("Messtechniker", "Name_2"));
}

TEST(DebugLog, OnlyWhenTheFileExistsAtStart)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/debug.log";
    // Whether the log writes is decided when it is constructed. With no file then, Zeile writes
    // nothing and creates no file.
    DebugLog aus(path);
    aus.Zeile("eins");
    EXPECT_FALSE(QFile::exists(path));

    // Created while running: stays untouched until the next start.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("alt\r\n");
    f.close();
    // A file created after the log was constructed stays untouched.
    aus.Zeile("zwei");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("alt\r\n"));
    f.close();

    DebugLog an(path);
    an.Zeile("TfrmMain.FormCreate - vor lokCreate");
    an.Zeile("TfrmMain.FormCreate - vor LoadIni");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The new log starts the existing file afresh, so "alt" is gone. Each line ends in CRLF.
    EXPECT_EQ(f.readAll(),
              QByteArray("TfrmMain.FormCreate - vor lokCreate\r\nTfrmMain.FormCreate - vor LoadIni\r\n"));
}
} // namespace

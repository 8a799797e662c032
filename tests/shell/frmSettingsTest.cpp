/*
 * Opens the settings dialog TfrmSettings through a test TDienste whose showModal runs a test's
 * callback on the live dialog, then reads the settings file back from disk to see what the dialog
 * stored. The fixture fills an in-memory catalogue (info) with two channel filters and the
 * engine's display ranges and VU info, and points the dialog at a settings file and a program
 * folder inside a temporary folder. Setup i lives in the section DisplaySetups::SectionName(i),
 * and controls are reached by object name or through the dialog's public members. Tests cover
 * which keys each control writes, that merely showing writes nothing, colours, spin ranges, lists,
 * languages, names and remarks, failed saves, regulation presets and the alarm.
 */
#include "shell/frmSettings.h"

#include "core/KX6Engine.h"
#include "core/LimitAlarm.h"
#include "core/RegulationPreset.h"
#include "core/StringIniFile.h"
#include "displays/DisplaySetups.h"
#include "displays/ReserveBereich.h"
#include "localisation/Sprache.h"
#include "platform/FormatSettings.h"
#include "platform/SettingsFile.h"
#include "shell/Captions.h"
#include "shell/ColourBox.h"
#include "shell/Dienste.h"
#include "shell/GrenzwertSeite.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Replaces the dialog's services: messages are dropped, every yes/no question is answered no, and
// the colour picker answers from colourValue. showModal counts its calls and runs beimModal on the
// dialog instead of blocking.
class DialogServices : public TDienste
{
public:
    int modal = 0;
    std::function<void(TfrmSettings&)> beimModal;
    std::function<bool(QColor&)> colourValue;

    void Meldung(QWidget*, const QString&) override {}
    bool FrageJaNein(QWidget*, const QString&) override { return false; }
    void showModal(QWidget* w) override
    {
        ++modal;
        auto* dlg = qobject_cast<TfrmSettings*>(w);
        // ASSERT in a void function only leaves showModal, so the callback is skipped when the
        // shown widget is not a settings dialog.
        ASSERT_NE(dlg, nullptr);
        if (beimModal)
            beimModal(*dlg);
    }
    // Without colourValue the picker reports cancel.
    bool chooseColour(QWidget*, QColor& c) override { return colourValue && colourValue(c); }
};

// Gives hex literals the colour type, so they can be compared with the integers read from the
// file.
constexpr TAlphaColor argb(quint32 v)
{
    return TAlphaColor(v);
}

class FrmSettingsTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    DialogServices serviceProvider;
    TStringIniFile info;
    std::unique_ptr<SettingsFile> ini;

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        Sprache().SetSprache('D');
        // The program folder is where the dialog finds .style files; tests put empty ones there.
        QDir().mkpath(programFolderPath());
        // Filters for channels 0 and 1 in the catalogue the dialog reads.
        info.WriteString("Kanal 0", "Filter", "A");
        info.WriteString("Kanal 1", "Filter", "C");
        // The engine writes its display ranges and VU modes into the catalogue; the dialog's value
        // and VU mode lists are built from these.
        KX6Engine::AnzeigebereicheSchreiben(info);
        KX6Engine::VuInfoSchreiben(info);
        ini = std::make_unique<SettingsFile>(iniPfad());
    }
    // The language outlives each test, so German is set back.
    void TearDown() override { Sprache().SetSprache('D'); }

    QString programFolderPath() const { return dir.path() + "/prog"; }
    QString iniPfad() const { return dir.path() + "/Pegrix 2023.ini"; }

    // Execute returns after showModal has run, so tun acts on the live dialog. setup picks the
    // setup shown first, and the result carries the shown setup and any save error.
    TfrmSettings::Ergebnis openSettings(int setup, const std::function<void(TfrmSettings&)>& tun = {})
    {
        serviceProvider.beimModal = tun;
        return TfrmSettings::Execute({*ini, info, setup, programFolderPath(), serviceProvider, nullptr});
    }
    // The file as another instance would read it.
    SettingsFile aufDisk() const { return SettingsFile(iniPfad()); }

    // Section name of setup i, as the dialog stores it.
    static QString sec(int i) { return DisplaySetups::SectionName(i); }
};

// Finds a child by object name. A missing name is reported but null is still returned, so callers
// assert on the result themselves.
template <typename T> T* kind(QWidget& w, const QString& name)
{
    T* c = w.findChild<T*>(name);
    EXPECT_NE(c, nullptr) << name.toStdString();
    return c;
}

// --- write-back groups ------------------------------------------------------------------------------------

enum class Gruppe
{
    Ranges,
    Vu,
    Dosis,
    Style,
};

// Keys each group writes beyond what a default setup holds.
QStringList newKeys(Gruppe g)
{
    switch (g) {
    case Gruppe::Ranges:
        return {"AbObenMin",  "AbObenGelb",  "AbObenRot",  "AbObenInvers",
                "AbUntenMin", "AbUntenGelb", "AbUntenRot", "AbUntenInvers"};
    case Gruppe::Vu:
        return {"VuMin",     "VuGelb",    "VuRot",          "VuMax",         "GrafikMin",
                "GrafikGelb", "GrafikRot", "GrafikMax", "GrafikPeakGelb", "GrafikPeakRot"};
    case Gruppe::Dosis:
        return {"Dosis1", "Dosis2"};
    case Gruppe::Style:
        return {"Style", "Gruen", "Gelb", "Rot", "LogoInvers"};
    }
    // Not reached for the four values; it keeps a return on every path.
    return {};
}

struct ControlCase
{
    const char* control;
    Gruppe gruppe;
};

// Lets gtest print the control's name for a failing parameter.
std::ostream& operator<<(std::ostream& os, const ControlCase& c)
{
    return os << c.control;
}

// A user's change of any control: another item, one dB less, the other state.
void changeControl(QWidget* w)
{
    // Colour boxes wrap among the items before the custom colour entry, so the change never opens
    // the colour picker.
    if (auto* box = qobject_cast<ColourBox*>(w))
        box->setCurrentIndex((box->currentIndex() + 1) % box->customColourIndex());
    else if (auto* cmb = qobject_cast<QComboBox*>(w))
        cmb->setCurrentIndex((cmb->currentIndex() + 1) % cmb->count());
    else if (auto* spin = qobject_cast<QDoubleSpinBox*>(w))
        spin->setValue(spin->value() - 1);
    else if (auto* cb = qobject_cast<QCheckBox*>(w))
        cb->setChecked(!cb->isChecked());
    else
        ADD_FAILURE() << "no way to change " << w->objectName().toStdString();
}

class FrmSettingsGruppe : public FrmSettingsTest, public ::testing::WithParamInterface<ControlCase>
{
};

TEST_P(FrmSettingsGruppe, EachControlWritesItsWholeGroupAndNoOther)
{
    // An empty style file gives cmbStyles an item to change to.
    QFile style(programFolderPath() + "/Test.style");
    ASSERT_TRUE(style.open(QIODevice::WriteOnly));
    style.close();
    // Setup 0 starts without any group's new keys. After one control changes, a group's keys exist
    // exactly when it is that control's group.
    openSettings(0, [](TfrmSettings& dlg) {
        QWidget* w = dlg.findChild<QWidget*>(QString::fromLatin1(GetParam().control));
        ASSERT_NE(w, nullptr) << GetParam().control;
        changeControl(w);
    });
    const SettingsFile disk = aufDisk();
    for (const Gruppe g : {Gruppe::Ranges, Gruppe::Vu, Gruppe::Dosis, Gruppe::Style})
        for (const QString& key : newKeys(g))
            EXPECT_EQ(disk.ValueExists(sec(0), key), g == GetParam().gruppe) << key.toStdString();
    // A whole group holds the values shown, not only the one changed.
    if (GetParam().gruppe == Gruppe::Vu && QString(GetParam().control) != "cmbVuModus") {
        // "Slow/Fast" and 135 are what setup 0 shows when untouched; the changed control itself is
        // left out because its value moved.
        EXPECT_EQ(disk.ReadString(sec(0), "VuModus", ""), "Slow/Fast");
    }
    if (GetParam().gruppe == Gruppe::Vu && QString(GetParam().control) != "spinGrafikPeakRot") {
        EXPECT_DOUBLE_EQ(disk.ReadFloat(sec(0), "GrafikPeakRot", 0), 135);
    }
    if (GetParam().gruppe == Gruppe::Style && QString(GetParam().control) != "cmbStift") {
        EXPECT_EQ(disk.ReadInteger(sec(0), "Stift", 0), DisplayColors::Stift);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Controls, FrmSettingsGruppe,
    ::testing::Values(ControlCase{"cmbAbObenValue", Gruppe::Ranges}, ControlCase{"cmbAbUntenValue", Gruppe::Ranges},
                      ControlCase{"cmbAbObenKanal", Gruppe::Ranges}, ControlCase{"cmbAbUntenKanal", Gruppe::Ranges},
                      ControlCase{"spinAbObenMin", Gruppe::Ranges}, ControlCase{"spinAbObenGelb", Gruppe::Ranges},
                      ControlCase{"spinAbObenRot", Gruppe::Ranges}, ControlCase{"spinAbUntenMin", Gruppe::Ranges},
                      ControlCase{"spinAbUntenGelb", Gruppe::Ranges}, ControlCase{"spinAbUntenRot", Gruppe::Ranges},
                      ControlCase{"cbAbObenInvers", Gruppe::Ranges}, ControlCase{"cbAbUntenInvers", Gruppe::Ranges},
                      ControlCase{"spinVuMin", Gruppe::Vu}, ControlCase{"spinVuGelb", Gruppe::Vu},
                      ControlCase{"spinVuRot", Gruppe::Vu}, ControlCase{"spinVuMax", Gruppe::Vu},
                      ControlCase{"cmbVuModus", Gruppe::Vu}, ControlCase{"spinGrafikMin", Gruppe::Vu},
                      ControlCase{"spinGrafikGelb", Gruppe::Vu}, ControlCase{"spinGrafikRot", Gruppe::Vu},
                      ControlCase{"spinGrafikMax", Gruppe::Vu}, ControlCase{"spinGrafikPeakGelb", Gruppe::Vu},
                      ControlCase{"spinGrafikPeakRot", Gruppe::Vu}, ControlCase{"spinDosis1", Gruppe::Dosis},
                      ControlCase{"spinDosis2", Gruppe::Dosis}, ControlCase{"cmbStyles", Gruppe::Style},
                      ControlCase{"cmbHintergrund", Gruppe::Style}, ControlCase{"cmbSchrift", Gruppe::Style},
                      ControlCase{"cmbStift", Gruppe::Style}, ControlCase{"cmbGruen", Gruppe::Style},
                      ControlCase{"cmbGelb", Gruppe::Style}, ControlCase{"cmbRot", Gruppe::Style},
                      ControlCase{"cbLogoInvers", Gruppe::Style}));

TEST_F(FrmSettingsTest, ShowingSetupsWritesNothing)
{
    // Writes the default setups into the settings first, so the snapshot holds them.
    DisplaySetups::ComboAufbauen(*ini, 'D');
    ini->WriteFloat(sec(1), "VuGelb", 150); // beyond the spin box's range: shown as 140, kept as 150
    const QString vorher = ini->Text();
    bool lockedWhileShowing = false;
    const auto e = openSettings(0, [&](TfrmSettings& dlg) {
        // Sperren() is read while a setup switch fills the spin box; the last value captured must
        // be true, as the lock holds while values are being shown.
        QObject::connect(dlg.spinVuGelb, &QDoubleSpinBox::valueChanged, [&] { lockedWhileShowing = dlg.Sperren(); });
        // Setups 1, 2 and 3 are visited before returning to 0, so the result names setup 0.
        for (int i : {1, 2, 3, 0})
            dlg.cmbEinstellungen->setCurrentIndex(i);
        // The lock is released once showing ends.
        EXPECT_FALSE(dlg.Sperren());
    });
    EXPECT_TRUE(lockedWhileShowing);
    EXPECT_EQ(e.setupIndex, 0);
    EXPECT_TRUE(e.errorMessage.isEmpty());
    EXPECT_EQ(ini->Text().toStdString(), vorher.toStdString());
    // The file on disk matches the snapshot too, so whatever the dialog saved is the unchanged
    // text.
    EXPECT_EQ(aufDisk().Text().toStdString(), vorher.toStdString());
}

TEST_F(FrmSettingsTest, SchemeBlueStoresItsThreeColoursAtOnce)
{
    openSettings(0, [](TfrmSettings& dlg) {
        QAction* blau = dlg.findChild<QAction*>("miBlau");
        ASSERT_NE(blau, nullptr);
        // One menu action sets the three colour boxes together. Hintergrund is checked too, but it
        // is not among the Style group's new keys, so setup 0 already held it.
        blau->trigger();
    });
    const SettingsFile disk = aufDisk();
    EXPECT_EQ(disk.ReadInteger(sec(0), "Gruen", 0), argb(0xFF000080u));
    EXPECT_EQ(disk.ReadInteger(sec(0), "Gelb", 0), argb(0xFF0000FFu));
    EXPECT_EQ(disk.ReadInteger(sec(0), "Rot", 0), argb(0xFF00FFFFu));
    EXPECT_EQ(disk.ReadInteger(sec(0), "Hintergrund", 0), argb(0xFFF9F9F9u));
}

TEST_F(FrmSettingsTest, ColoursThatHaveNoNameSurviveAnEditOfTheirGroup)
{
    openSettings(0, [](TfrmSettings& dlg) {
        EXPECT_EQ(dlg.cmbHintergrund->argb(), argb(0xFFF9F9F9u));
        // A colour matching no named item is shown as #AARRGGBB text, alpha first.
        EXPECT_EQ(dlg.cmbHintergrund->currentText(), "#FFF9F9F9");
        dlg.cbLogoInvers->setChecked(true);
        // Leaving setup 0 with LogoInvers changed stores its Style group, unnamed background
        // included. Setup 1 then shows its own unnamed colour.
        dlg.cmbEinstellungen->setCurrentIndex(1);
        EXPECT_EQ(dlg.cmbHintergrund->currentText(), "#FF2A2A2A");
        dlg.cbLogoInvers->setChecked(false);
    });
    const SettingsFile disk = aufDisk();
    EXPECT_EQ(disk.ReadInteger(sec(0), "Hintergrund", 0), argb(0xFFF9F9F9u));
    EXPECT_TRUE(disk.ReadBool(sec(0), "LogoInvers", false));
    EXPECT_EQ(disk.ReadInteger(sec(1), "Hintergrund", 0), argb(0xFF2A2A2Au));
    EXPECT_EQ(disk.ReadInteger(sec(1), "Schrift", 0), argb(0xFFF5F5F5u));
    EXPECT_FALSE(disk.ReadBool(sec(1), "LogoInvers", true));
}

TEST_F(FrmSettingsTest, OwnColourIsStoredWithItsAlphaAndCancelKeepsTheBox)
{
    serviceProvider.colourValue = [](QColor& c) {
        // The picker returns red 0x12, green 0x34, blue 0x56 and alpha 0x78; the box shows it as
        // #78123456 and stores it as 0x78123456.
        c = QColor(0x12, 0x34, 0x56, 0x78);
        return true;
    };
    openSettings(0, [&](TfrmSettings& dlg) {
        dlg.cmbSchrift->setCurrentIndex(dlg.cmbSchrift->customColourIndex());
        EXPECT_EQ(dlg.cmbSchrift->currentText(), "#78123456");
        // From here on the picker cancels, so choosing the custom entry on cmbStift falls back to
        // the item it had.
        serviceProvider.colourValue = [](QColor&) { return false; };
        const int vorher = dlg.cmbStift->currentIndex();
        dlg.cmbStift->setCurrentIndex(dlg.cmbStift->customColourIndex());
        EXPECT_EQ(dlg.cmbStift->currentIndex(), vorher);
    });
    const SettingsFile disk = aufDisk();
    EXPECT_EQ(disk.ReadInteger(sec(0), "Schrift", 0), argb(0x78123456u));
    // Stift keeps its default, since the cancelled pick changed nothing.
    EXPECT_EQ(disk.ReadInteger(sec(0), "Stift", 0), DisplayColors::Stift);
}

TEST_F(FrmSettingsTest, SpinBoxesKeepStoredDecimalsOfValuesNotEdited)
{
    DisplaySetups::ComboAufbauen(*ini, 'D');
    // 99.5 and 87.125 have more decimals than two, and 150 lies above the 140 maximum. Every one
    // of them is kept exactly as stored because none of these controls was edited.
    ini->WriteFloat(sec(0), "VuGelb", 99.5);
    ini->WriteFloat(sec(0), "GrafikMin", 87.125);
    ini->WriteFloat(sec(0), "AbUntenRot", 150); // out of range, not edited
    openSettings(0, [](TfrmSettings& dlg) {
        // VuMax edits the Vu group and AbObenMin the Ranges group, so both groups are written, yet
        // their untouched members keep the stored values.
        dlg.spinVuMax->setValue(110);
        dlg.spinAbObenMin->setValue(55.5);
    });
    const SettingsFile disk = aufDisk();
    EXPECT_DOUBLE_EQ(disk.ReadFloat(sec(0), "VuGelb", 0), 99.5);
    EXPECT_DOUBLE_EQ(disk.ReadFloat(sec(0), "GrafikMin", 0), 87.125);
    EXPECT_DOUBLE_EQ(disk.ReadFloat(sec(0), "VuMax", 0), 110);
    EXPECT_DOUBLE_EQ(disk.ReadFloat(sec(0), "AbUntenRot", 0), 150);
    EXPECT_DOUBLE_EQ(disk.ReadFloat(sec(0), "AbObenMin", 0), 55.5);
}

TEST_F(FrmSettingsTest, SpinBoxesWriteNumbersWithTheRegionalDecimalSeparator)
{
    DisplaySetups::ComboAufbauen(*ini, 'D');
    ini->WriteFloat(sec(0), "VuMin", 60);
    for (const bool german : {true, false}) {
        // The regional format is swapped for one loop pass only.
        ScopedFormatSettings format(german ? RegionalFormat::german() : RegionalFormat::english());
        QString shown;
        openSettings(0, [&](TfrmSettings& dlg) { shown = dlg.spinVuMin->text(); });
        // Two decimals with the format's separator: 60 shows as 60,00 or 60.00.
        EXPECT_EQ(shown, german ? "60,00" : "60.00");
    }
}

struct RangeCase
{
    const char* spin;
    double min;
    double max;
};

std::ostream& operator<<(std::ostream& os, const RangeCase& c)
{
    return os << c.spin;
}

class FrmSettingsRange : public FrmSettingsTest, public ::testing::WithParamInterface<RangeCase>
{
};

TEST_P(FrmSettingsRange, SpinBoxAcceptsItsRange)
{
    openSettings(0, [](TfrmSettings& dlg) {
        auto* s = kind<QDoubleSpinBox>(dlg, QString::fromLatin1(GetParam().spin));
        ASSERT_NE(s, nullptr);
        // The ranges are compared exactly against the literals given in the cases.
        EXPECT_EQ(s->minimum(), GetParam().min);
        EXPECT_EQ(s->maximum(), GetParam().max);
        EXPECT_GE(s->decimals(), 2);
    });
}

// Every level box spans 40 to 140, except the two dose boxes, which start at 60.
INSTANTIATE_TEST_SUITE_P(
    Spins, FrmSettingsRange,
    ::testing::Values(RangeCase{"spinAbObenMin", 40, 140}, RangeCase{"spinAbObenGelb", 40, 140},
                      RangeCase{"spinAbObenRot", 40, 140}, RangeCase{"spinAbUntenMin", 40, 140},
                      RangeCase{"spinAbUntenGelb", 40, 140}, RangeCase{"spinAbUntenRot", 40, 140},
                      RangeCase{"spinVuMin", 40, 140}, RangeCase{"spinVuGelb", 40, 140}, RangeCase{"spinVuRot", 40, 140},
                      RangeCase{"spinVuMax", 40, 140}, RangeCase{"spinGrafikMin", 40, 140},
                      RangeCase{"spinGrafikGelb", 40, 140}, RangeCase{"spinGrafikRot", 40, 140},
                      RangeCase{"spinGrafikMax", 40, 140}, RangeCase{"spinGrafikPeakGelb", 40, 140},
                      RangeCase{"spinGrafikPeakRot", 40, 140}, RangeCase{"spinDosis1", 60, 140},
                      RangeCase{"spinDosis2", 60, 140}));

// --- choice lists -------------------------------------------------------------------------------------------

TEST_F(FrmSettingsTest, ListsAreFilledFromTheCataloguesAndStyleFiles)
{
    // An empty Nacht.style gives the style list an empty first item followed by this file.
    QFile style(programFolderPath() + "/Nacht.style");
    ASSERT_TRUE(style.open(QIODevice::WriteOnly));
    style.close();
    // Setup 1 is the default setup named "Nacht".
    openSettings(1, [](TfrmSettings& dlg) {
        ASSERT_GT(dlg.Values().size(), 3);
        EXPECT_EQ(dlg.cmbAbObenValue->count(), dlg.Values().size());
        EXPECT_EQ(dlg.cmbAbObenValue->currentText(), "Leq 30 Sekunden");
        EXPECT_EQ(dlg.cmbAbUntenValue->currentText(), "Leq 5 min");
        EXPECT_EQ(dlg.cmbVuModus->count(), 2);
        EXPECT_EQ(dlg.cmbVuModus->itemText(0), "Slow/Fast");
        EXPECT_EQ(dlg.cmbVuModus->itemText(1), "Leq (5)");
        EXPECT_EQ(dlg.cmbVuModus->currentText(), "Slow/Fast"); // the mode of "Nacht"
        EXPECT_EQ(dlg.cmbStyles->itemText(0), "");
        EXPECT_EQ(dlg.cmbStyles->itemText(1), "Nacht.style");
        EXPECT_EQ(dlg.cmbStyles->currentIndex(), -1); // "Amakrits.Style" is not in the program folder
        // Two channels and their maximum.
        EXPECT_EQ(dlg.Channels(), QStringList({"Kanal 1", "Kanal 2", "Max (Kanal 1, Kanal 2)"}));
        EXPECT_EQ(dlg.cmbAbObenKanal->currentText(), "Kanal 1");
        EXPECT_TRUE(dlg.cbAbObenInvers->isChecked());
        EXPECT_EQ(dlg.edtName->text(), "Nacht");
    });
}

TEST_F(FrmSettingsTest, ChoicesWithoutSelectionLeaveTheirKeysAsStored)
{
    openSettings(2, [](TfrmSettings& dlg) {
        dlg.spinVuMax->setValue(100);
        dlg.cmbGruen->setCurrentIndex(0);
        // Index -1 leaves the area value unselected, so the Ranges group written for AbObenGelb
        // keeps the stored AbObenWert.
        dlg.cmbAbObenValue->setCurrentIndex(-1);
        dlg.spinAbObenGelb->setValue(95);
    });
    openSettings(1, [](TfrmSettings& dlg) { dlg.cbLogoInvers->setChecked(false); });
    const SettingsFile disk = aufDisk();
    // Setup 2's VuModus is not among the listed modes, so its box has no selection, and the Vu
    // group written for VuMax keeps "FullScale".
    EXPECT_EQ(disk.ReadString(sec(2), "VuModus", ""), "FullScale");
    EXPECT_DOUBLE_EQ(disk.ReadFloat(sec(2), "VuMax", 0), 100);
    EXPECT_EQ(disk.ReadString(sec(2), "AbObenWert", ""), "Leq 30 Sekunden");
    // Setup 1's style file is not in the program folder, so writing the Style group for LogoInvers
    // keeps the stored name.
    EXPECT_EQ(disk.ReadString(sec(1), "Style", ""), "Amakrits.Style");
}

TEST_F(FrmSettingsTest, EnglishDialogShowsEnglishCaptionsAndItems)
{
    Sprache().SetSprache('E');
    openSettings(1, [](TfrmSettings& dlg) {
        EXPECT_EQ(dlg.windowTitle(), "Settings");
        EXPECT_EQ(dlg.btnAdd->text(), "Add");
        EXPECT_EQ(dlg.btnClose->text(), "Close");
        EXPECT_EQ(dlg.tcSettings->tabText(1), "Areas");
        // "&&" is how a literal ampersand is written in a Qt tab text.
        EXPECT_EQ(dlg.tcSettings->tabText(2), "VU meter, graphics && dose");
        EXPECT_EQ(CaptionVon(&dlg, "lblStyleGreen"), "Color \"green\"");
        EXPECT_EQ(CaptionVon(&dlg, "miGrau"), "Pattern \"gray\"");
        EXPECT_EQ(dlg.cmbEinstellungen->currentText(), "Night");
        EXPECT_EQ(dlg.cmbAbObenValue->currentText(), "Leq 30 sec");
        EXPECT_EQ(dlg.cmbAbObenKanal->currentText(), "Channel 1");
        // The third channel item is the maximum of both channels.
        dlg.cmbAbUntenKanal->setCurrentIndex(2);
    });
    // Stored in German whatever the language.
    EXPECT_EQ(aufDisk().ReadString(sec(1), "AbUntenKanal", ""), "Max (Kanal 1, Kanal 2)");
    EXPECT_EQ(aufDisk().ReadString(sec(1), "AbObenWert", ""), "Leq 30 Sekunden");
}

TEST_F(FrmSettingsTest, ColourNamesSpeakTheDialogsLanguage)
{
    for (const QChar language : {QChar('D'), QChar('E')}) {
        Sprache().SetSprache(language);
        QStringList shown;
        openSettings(1, [&](TfrmSettings& dlg) {
            // The same indices are read in both languages: only the names change with the
            // language, not the palette order.
            for (int i : {0, 7, 15})
                shown << dlg.cmbRot->itemText(i);
            shown << dlg.cmbRot->itemText(dlg.cmbRot->customColourIndex());
        });
        if (language == 'D')
            EXPECT_EQ(shown, (QStringList{"Schwarz", "Weiß", "Rot", "Eigene Farbe..."}));
        else
            EXPECT_EQ(shown, (QStringList{"Black", "White", "Red", "Custom color..."}));
    }
}

TEST_F(FrmSettingsTest, EveryCaptionOfTheSetReachesAControlInBothLanguages)
{
    openSettings(0, [](TfrmSettings& dlg) {
        for (const QChar language : {QLatin1Char('D'), QLatin1Char('E')}) {
            const auto captions = Sprache().Captions(TSprache::CaptionSet::SettingsDialog, language);
            QStringList unapplied;
            for (const auto& entry : captions)
                if (applyWidgetCaptions(&dlg, {entry}) != 1 || CaptionVon(&dlg, entry.first) != entry.second)
                    unapplied << entry.first;
            EXPECT_TRUE(unapplied.isEmpty()) << unapplied.join(", ").toStdString();
        }
    });
}

TEST_F(FrmSettingsTest, HugeCatalogueCountsDoNotStall)
{
    // Counts of two billion in the catalogue's general sections must not make the dialog loop that
    // far.
    info.WriteInteger("AB_Allgemein", "Anzahl", 2000000000);
    info.WriteInteger("VU_Allgemein", "Anzahl", 2000000000);
    info.WriteString("VU_9", "Name", "Weit");
    // The catalogue's names and the headroom.
    const int valueSet = DisplaySetups::valueNames(info).size() + 1;
    openSettings(0, [&](TfrmSettings& dlg) {
        EXPECT_EQ(dlg.cmbAbObenValue->count(), valueSet);
        // VU_9 is the only VU entry added, making three modes.
        EXPECT_EQ(dlg.cmbVuModus->count(), 3);
        EXPECT_EQ(dlg.cmbVuModus->itemText(2), "Weit");
    });
}

// --- name, remarks, adding -------------------------------------------------------------------------------

TEST_F(FrmSettingsTest, RemarksComeBackLineByLineAtTheNextOpening)
{
    openSettings(3, [](TfrmSettings& dlg) {
        // Three lines with an empty middle one are stored as a line count plus one key per line,
        // Bemerkung_1 to Bemerkung_3.
        dlg.memBemerkung->setPlainText("Bühne A\n\nnach 22 Uhr leiser");
        QTest::mouseClick(dlg.btnClose, Qt::LeftButton);
    });
    EXPECT_EQ(aufDisk().ReadInteger(sec(3), "Bemerkung_Zeilenzahl", 0), 3);
    EXPECT_EQ(aufDisk().ReadString(sec(3), "Bemerkung_3", ""), "nach 22 Uhr leiser");
    // A fresh SettingsFile reads what is on disk, so the second opening shows only what was saved.
    ini = std::make_unique<SettingsFile>(iniPfad());
    openSettings(3, [](TfrmSettings& dlg) {
        EXPECT_EQ(dlg.memBemerkung->toPlainText(), "Bühne A\n\nnach 22 Uhr leiser");
        dlg.memBemerkung->setPlainText("kurz");
    });
    // With one line left the count drops to 1, and the surplus Bemerkung_3 is removed.
    EXPECT_EQ(aufDisk().ReadInteger(sec(3), "Bemerkung_Zeilenzahl", 0), 1);
    EXPECT_FALSE(aufDisk().ValueExists(sec(3), "Bemerkung_3"));
}

TEST_F(FrmSettingsTest, RenameKeepsTheEditedSetupAndItsRemarks)
{
    Sprache().SetSprache('E');
    openSettings(0, [](TfrmSettings& dlg) {
        dlg.cmbEinstellungen->setCurrentIndex(1);
        dlg.edtName->setText("Spät");
        // editingFinished renames the setup; the combo keeps setup 1 selected with the new text,
        // and Sec() still names its section.
        emit dlg.edtName->editingFinished();
        EXPECT_EQ(dlg.cmbEinstellungen->currentIndex(), 1);
        EXPECT_EQ(dlg.cmbEinstellungen->itemText(1), "Spät");
        EXPECT_EQ(dlg.Sec(), "Einstellung_2");
        dlg.memBemerkung->setPlainText("ab 23 Uhr");
        dlg.cmbEinstellungen->setCurrentIndex(2); // the remarks go with the setup they were typed for
    });
    const SettingsFile disk = aufDisk();
    EXPECT_EQ(disk.ReadString(sec(1), "Name", ""), "Spät");
    // In English the name is stored under both Name and NameE; setup 0 was not renamed and gets no
    // NameE.
    EXPECT_EQ(disk.ReadString(sec(1), "NameE", ""), "Spät");
    EXPECT_EQ(disk.ReadString(sec(1), "Bemerkung_1", ""), "ab 23 Uhr");
    EXPECT_EQ(disk.ReadString(sec(0), "Name", ""), "Standard");
    EXPECT_FALSE(disk.ValueExists(sec(0), "NameE"));
    EXPECT_FALSE(disk.ValueExists(sec(0), "Bemerkung_Zeilenzahl"));
    EXPECT_FALSE(disk.ValueExists(sec(2), "Bemerkung_Zeilenzahl"));
}

TEST_F(FrmSettingsTest, TypedNameAndRemarksAreKeptWhenEscapeCloses)
{
    openSettings(2, [](TfrmSettings& dlg) {
        // The dialog has to be visible for the key press to reach it.
        dlg.show();
        dlg.edtName->setText("Soundcheck");
        dlg.memBemerkung->setPlainText("voll aufgedreht");
        // Escape closes the dialog, and the typed name and remarks are written even so.
        QTest::keyClick(&dlg, Qt::Key_Escape);
        EXPECT_FALSE(dlg.isVisible());
    });
    const SettingsFile disk = aufDisk();
    EXPECT_EQ(disk.ReadString(sec(2), "Name", ""), "Soundcheck");
    EXPECT_EQ(disk.ReadString(sec(2), "Bemerkung_1", ""), "voll aufgedreht");
}

TEST_F(FrmSettingsTest, AddStartsAnEmptySetupAndRaisesCount)
{
    DisplaySetups::ComboAufbauen(*ini, 'D');
    // Left from a longer list: must not lend its values to the new setup.
    ini->WriteFloat(sec(4), "VuMin", 70);
    ini->WriteString(sec(4), "Name", "Alt");
    openSettings(1, [](TfrmSettings& dlg) {
        dlg.edtName->setText("Nacht 2");
        // Adding stores the typed name for setup 1, then appends setup 4 (count 5) with default
        // values: VuMin shows 60, not the stale 70.
        QTest::mouseClick(dlg.btnAdd, Qt::LeftButton);
        EXPECT_EQ(dlg.cmbEinstellungen->count(), 5);
        EXPECT_EQ(dlg.cmbEinstellungen->currentIndex(), 4);
        EXPECT_EQ(dlg.Count(), 5);
        // The placeholder name carries three spaces on each side; the file check below trims them.
        EXPECT_EQ(dlg.edtName->text(), "   ( Einstellung ohne Namen)   ");
        EXPECT_EQ(dlg.spinVuMin->value(), 60);
        EXPECT_EQ(dlg.cmbEinstellungen->itemText(1), "Nacht 2");
    });
    const SettingsFile disk = aufDisk();
    EXPECT_EQ(disk.ReadInteger("Einstellungen", "Count", 0), 5);
    EXPECT_EQ(disk.ReadString(sec(1), "Name", ""), "Nacht 2");
    QStringList keys;
    disk.ReadSection(sec(4), keys);
    // Only Name is written for the new setup, and the stale VuMin is gone from its section.
    EXPECT_EQ(keys, QStringList({"Name"}));
    EXPECT_EQ(disk.ReadString(sec(4), "Name", "").trimmed(), "( Einstellung ohne Namen)");
}

// --- saving ----------------------------------------------------------------------------------------------

TEST_F(FrmSettingsTest, FailedSaveIsShownAndTriedAgain)
{
    // A folder where the file should be: no save can succeed until it is gone.
    ASSERT_TRUE(QDir().mkpath(iniPfad()));
    const auto e = openSettings(0, [&](TfrmSettings& dlg) {
        EXPECT_TRUE(dlg.lblFehler->isVisibleTo(&dlg));
        EXPECT_FALSE(dlg.lblFehler->text().isEmpty());
        EXPECT_FALSE(dlg.lastSaveError().isEmpty());
        dlg.spinDosis1->setValue(95);
        // With the folder gone, the save made by switching setups succeeds, hides the label and
        // clears the error.
        ASSERT_TRUE(QDir(iniPfad()).removeRecursively());
        dlg.cmbEinstellungen->setCurrentIndex(1);
        EXPECT_FALSE(dlg.lblFehler->isVisibleTo(&dlg));
        EXPECT_TRUE(dlg.lastSaveError().isEmpty());
    });
    // A save succeeded by the end, so no error is passed to the caller.
    EXPECT_TRUE(e.errorMessage.isEmpty());
    EXPECT_DOUBLE_EQ(aufDisk().ReadFloat(sec(0), "Dosis1", 0), 95);
    // Four is the number of setups when none was added.
    EXPECT_EQ(aufDisk().ReadInteger("Einstellungen", "Count", 0), 4);

    // The saved file is replaced by a folder again, so every save in the second opening fails.
    ASSERT_TRUE(QFile::remove(iniPfad()));
    ASSERT_TRUE(QDir().mkpath(iniPfad()));
    const auto e2 = openSettings(0, [](TfrmSettings& dlg) { dlg.spinDosis2->setValue(97); });
    EXPECT_FALSE(e2.errorMessage.isEmpty()); // reported to the caller, which shows it and tries again
}

} // namespace

// --- regulation preset, own limits and the alarm ----------------------------------------------------------

namespace {
// Position of a built-in preset by key, or -1 if there is none. Combo indices match positions in
// builtIn, and the combo's extra last item is the own preset.
int presetIndex(const QString& key)
{
    const QList<RegulationPreset>& all = RegulationPresets::builtIn();
    for (int i = 0; i < all.size(); ++i)
        if (all[i].key == key)
            return i;
    return -1;
}
} // namespace

// Choosing a preset stores its key in the shown setup only; the table shows its limits, not editable.
TEST_F(FrmSettingsTest, ChoosingAPresetStoresItsKeyInTheShownSetup)
{
    const int fr = presetIndex(QStringLiteral("FR-2017-1244"));
    ASSERT_GE(fr, 0);
    openSettings(1, [&](TfrmSettings& dlg) {
        GrenzwertSeite& seite = *dlg.grenzwertSeite;
        EXPECT_EQ(seite.cmbGrenzwertvorgabe->currentIndex(), 0); // nothing chosen: DIN 15905-5
        // One item more than the built-in presets: the last one is the own preset.
        EXPECT_EQ(seite.cmbGrenzwertvorgabe->count(), RegulationPresets::builtIn().size() + 1);
        seite.cmbGrenzwertvorgabe->setCurrentIndex(fr);
        const RegulationPreset& p = RegulationPresets::builtIn()[fr];
        ASSERT_EQ(seite.tblGrenzwerte->rowCount(), p.limits.size());
        for (int row = 0; row < p.limits.size(); ++row) {
            EXPECT_EQ(seite.tblGrenzwerte->item(row, GrenzwertSeite::ColName)->text(), p.limits[row].name());
            // No editor widget in the level column and an item that cannot be edited: a built-in
            // preset's limits are read-only.
            EXPECT_EQ(seite.tblGrenzwerte->cellWidget(row, GrenzwertSeite::ColLevel), nullptr);
            EXPECT_FALSE(seite.tblGrenzwerte->item(row, GrenzwertSeite::ColLevel)->flags() & Qt::ItemIsEditable);
        }
        EXPECT_FALSE(seite.btnGrenzwertHinzufuegen->isEnabled());
        EXPECT_FALSE(seite.edtEigeneVorgabe->isEnabled());
        EXPECT_EQ(seite.lblGrenzwertQuelle->text(), p.source);
    });
    const SettingsFile disk = aufDisk();
    EXPECT_EQ(RegulationPresets::chosenKey(disk, sec(1)), QStringLiteral("FR-2017-1244"));
    // Setup 0 was not shown, so it gets no preset key.
    EXPECT_FALSE(disk.ValueExists(sec(0), RegulationPresets::SetupKey));
    // Shown again: the choice is there.
    openSettings(1, [&](TfrmSettings& dlg) { EXPECT_EQ(dlg.grenzwertSeite->cmbGrenzwertvorgabe->currentIndex(), fr); });
}

// DIN 15905-5 takes its levels from the setup: the table shows the setup's "Dosis1" and "GrafikPeakRot",
// also after they were changed on another page of the dialog.
TEST_F(FrmSettingsTest, DinShowsTheLevelsOfTheSetup)
{
    // The German format gives the comma in "97,0".
    const ScopedFormatSettings formats{RegionalFormat::german()};
    DisplaySetups::ComboAufbauen(*ini, 'D');
    ini->WriteFloat(sec(0), "Dosis1", 97);
    openSettings(0, [&](TfrmSettings& dlg) {
        QTableWidget* t = dlg.grenzwertSeite->tblGrenzwerte;
        ASSERT_EQ(t->rowCount(), 2);
        EXPECT_EQ(t->item(0, GrenzwertSeite::ColLevel)->text(), QStringLiteral("97,0"));
        EXPECT_EQ(t->item(1, GrenzwertSeite::ColLevel)->text(), QStringLiteral("135,0"));
        dlg.spinGrafikPeakRot->setValue(130);
        // Switching to the page shows the changed peak level from the other page.
        dlg.tcSettings->setCurrentWidget(dlg.grenzwertSeite);
        EXPECT_EQ(t->item(1, GrenzwertSeite::ColLevel)->text(), QStringLiteral("130,0"));
    });
    // Showing DIN stores no preset key; no key means DIN, as the combo's index 0 above shows.
    EXPECT_FALSE(aufDisk().ValueExists(sec(0), RegulationPresets::SetupKey));
}

// The own preset: limits added, edited and removed in the table are stored at once with its name; a limit
// that would not be kept (a clock block that does not divide the hour) is marked and left out.
TEST_F(FrmSettingsTest, OwnPresetIsEditedInTheTableAndStoredAtOnce)
{
    const auto spinAt = [](QTableWidget* t, int row, int col) { return qobject_cast<QAbstractSpinBox*>(t->cellWidget(row, col)); };
    const auto comboAt = [](QTableWidget* t, int row, int col) { return qobject_cast<QComboBox*>(t->cellWidget(row, col)); };
    openSettings(0, [&](TfrmSettings& dlg) {
        GrenzwertSeite& seite = *dlg.grenzwertSeite;
        QTableWidget* t = seite.tblGrenzwerte;
        // The last item is the own preset; choosing it enables adding limits.
        seite.cmbGrenzwertvorgabe->setCurrentIndex(seite.cmbGrenzwertvorgabe->count() - 1);
        EXPECT_TRUE(seite.btnGrenzwertHinzufuegen->isEnabled());
        EXPECT_EQ(t->rowCount(), 0);
        // Two clicks add two rows, the first reading "LAeq 15 min" as added.
        seite.btnGrenzwertHinzufuegen->click();
        seite.btnGrenzwertHinzufuegen->click();
        ASSERT_EQ(t->rowCount(), 2);
        EXPECT_EQ(t->item(0, GrenzwertSeite::ColName)->text(), QStringLiteral("LAeq 15 min"));
        comboAt(t, 1, GrenzwertSeite::ColWeighting)->setCurrentIndex(1);
        // 3600 s gives 60 min in the row's name.
        qobject_cast<QSpinBox*>(spinAt(t, 1, GrenzwertSeite::ColSeconds))->setValue(3600);
        qobject_cast<QDoubleSpinBox*>(spinAt(t, 1, GrenzwertSeite::ColLevel))->setValue(118.5);
        EXPECT_EQ(t->item(1, GrenzwertSeite::ColName)->text(), QStringLiteral("LCeq 60 min"));
        seite.edtEigeneVorgabe->setText(QStringLiteral("Open air Musterstadt"));
        emit seite.edtEigeneVorgabe->editingFinished();
        EXPECT_EQ(seite.cmbGrenzwertvorgabe->currentText(), QStringLiteral("Open air Musterstadt"));
        // A clock block of 1000 s does not divide the hour.
        comboAt(t, 0, GrenzwertSeite::ColWindowKind)->setCurrentIndex(1);
        // 3600 divided by 1000 leaves 600 s, so row 0 reads "ungültig", the hint appears, and only
        // row 1 is stored.
        qobject_cast<QSpinBox*>(spinAt(t, 0, GrenzwertSeite::ColSeconds))->setValue(1000);
        EXPECT_EQ(t->item(0, GrenzwertSeite::ColName)->text(), QStringLiteral("ungültig"));
        EXPECT_FALSE(seite.lblGrenzwertHinweis->isHidden());
    });
    RegulationPreset own = RegulationPresets::readUserPreset(aufDisk());
    EXPECT_EQ(own.name, QStringLiteral("Open air Musterstadt"));
    ASSERT_EQ(own.limits.size(), 1);
    RegulationLimit expected;
    expected.measure = LimitMeasure::Leq;
    expected.channel = 1;
    expected.window = LimitWindow::Sliding;
    expected.seconds = 3600;
    expected.level = 118.5f;
    EXPECT_EQ(own.limits[0], expected);
    // Setup 0, the one shown, now points at the own preset by UserKey.
    EXPECT_EQ(RegulationPresets::chosenKey(aufDisk(), sec(0)), QString::fromLatin1(RegulationPresets::UserKey));

    // The next opening shows what is stored; removing the last limit stores none.
    openSettings(0, [&](TfrmSettings& dlg) {
        GrenzwertSeite& seite = *dlg.grenzwertSeite;
        ASSERT_EQ(seite.tblGrenzwerte->rowCount(), 1);
        EXPECT_EQ(seite.tblGrenzwerte->item(0, GrenzwertSeite::ColName)->text(), QStringLiteral("LCeq 60 min"));
        EXPECT_EQ(seite.edtEigeneVorgabe->text(), QStringLiteral("Open air Musterstadt"));
        seite.btnGrenzwertEntfernen->click();
        EXPECT_EQ(seite.tblGrenzwerte->rowCount(), 0);
    });
    EXPECT_TRUE(RegulationPresets::readUserPreset(aufDisk()).limits.isEmpty());
}

// The alarm's switches and times go into their section at once; untouched, nothing is written.
TEST_F(FrmSettingsTest, AlarmSettingsAreWrittenWhenChanged)
{
    openSettings(0, [](TfrmSettings& dlg) {
        GrenzwertSeite& seite = *dlg.grenzwertSeite;
        EXPECT_FALSE(seite.cbAlarmAktiv->isChecked());
        EXPECT_FALSE(seite.spinAlarmVorwarnung->isEnabled()); // nothing to set while alarms are off
    });
    // Only looking at the page writes no alarm section.
    EXPECT_FALSE(aufDisk().SectionExists(AlarmSettings::Section));
    openSettings(0, [](TfrmSettings& dlg) {
        GrenzwertSeite& seite = *dlg.grenzwertSeite;
        seite.cbAlarmAktiv->setChecked(true);
        EXPECT_TRUE(seite.spinAlarmVorwarnung->isEnabled());
        seite.spinAlarmVorwarnung->setValue(120);
        seite.spinKeinSignalPegel->setValue(35.5);
        seite.spinKeinSignalSekunden->setValue(90);
        seite.cbAlarmTon->setChecked(true);
    });
    // The alarm section is read back in full through AlarmSettings::read.
    const AlarmSettings a = AlarmSettings::read(aufDisk());
    EXPECT_TRUE(a.enabled);
    EXPECT_EQ(a.warningSeconds, 120);
    EXPECT_FLOAT_EQ(a.noSignalLevel, 35.5f);
    EXPECT_EQ(a.noSignalSeconds, 90);
    EXPECT_TRUE(a.sound);
}

// The headroom is offered as a value of both areas, in the dialog's language; the setup stores its German
// name.
TEST_F(FrmSettingsTest, HeadroomIsOfferedAsAValueInBothLanguages)
{
    for (const QChar language : {QChar('D'), QChar('E')}) {
        Sprache().SetSprache(language);
        openSettings(0, [&](TfrmSettings& dlg) {
            // The headroom is listed under its name in the dialog's language, while Values() at
            // the same index holds ReserveBereich::Name, the name that is stored.
            const int i = dlg.cmbAbUntenValue->findText(ReserveBereich::shownName(language == 'E'));
            ASSERT_GE(i, 0);
            EXPECT_EQ(dlg.Values().at(i), ReserveBereich::Name);
            dlg.cmbAbUntenValue->setCurrentIndex(i);
            if (language == 'E')
                EXPECT_EQ(dlg.tcSettings->tabText(dlg.tcSettings->indexOf(dlg.grenzwertSeite)), QStringLiteral("Limits"));
            else
                EXPECT_EQ(dlg.tcSettings->tabText(dlg.tcSettings->indexOf(dlg.grenzwertSeite)), QStringLiteral("Grenzwerte"));
        });
        EXPECT_EQ(aufDisk().ReadString(sec(0), "AbUntenWert", ""), ReserveBereich::Name);
    }
    // German is set back for the tests that follow.
    Sprache().SetSprache('D');
}

/*
 * A modal dialog for editing display setups, each kept in its own section of the settings file.
 * Execute builds the dialog, fills the setup list, shows the chosen setup, runs the dialog
 * modally, and on close commits pending text and saves. showSetup loads one section (FSec) into
 * the controls under a Sperre, so the change handlers that fire during loading write nothing back.
 * After that, each control's handler writes its own keys straight into FMyIni, while the name and
 * remarks are written when editing finishes, when the remarks field loses focus, when the
 * selection changes, or on commit. The file itself is written by speichern on each change of setup
 * and on close; spin box values go through a cache, so a stored value with more than two decimals
 * is written back exactly.
 */
#include "shell/frmSettings.h"

#include "core/StringIniFile.h"
#include "displays/DisplaySetups.h"
#include "displays/ReserveBereich.h"
#include "localisation/Sprache.h"
#include "platform/CustomIniFile.h"
#include "platform/FormatSettings.h"
#include "shell/Captions.h"
#include "shell/ColourBox.h"
#include "shell/Dienste.h"
#include "shell/GrenzwertSeite.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// Every label gets an object name, so it can be found by that name.
QLabel* label(const char* name, const QString& text)
{
    auto* l = new QLabel(text);
    l->setObjectName(QString::fromLatin1(name));
    return l;
}

// Selects the item whose text is `text` exactly; none when no item has it.
void selectText(QComboBox* box, const QString& text)
{
    // When nothing matches, the index stays -1 and the box shows no selection. The writers skip a
    // box with index below 0, so the stored key is kept.
    int found = -1;
    for (int i = 0; i < box->count(); ++i)
        if (box->itemText(i) == text) {
            found = i;
            break;
        }
    box->setCurrentIndex(found);
}

// While a setup is shown, control changes are not written back; cleared again however the showing ends.
class Sperre
{
public:
    // The destructor resets the flag to false, not to its earlier value, and it runs on every way
    // out of the scope, including the early return in showSetup.
    explicit Sperre(bool& flag) : m_flag(flag) { m_flag = true; }
    ~Sperre() { m_flag = false; }
    Sperre(const Sperre&) = delete;
    Sperre& operator=(const Sperre&) = delete;

private:
    bool& m_flag;
};

// An ini key together with the value used when the setup has no such key.
struct SpinKey
{
    const char* key;
    double def;
};

} // namespace

TfrmSettings::TfrmSettings(const Kontext& kontext)
    : QDialog(kontext.parent), FMyIni(kontext.ini), FMyInfo(kontext.info), m_services(kontext.serviceProvider),
      m_programFolder(kontext.programFolderPath)
{
    setObjectName(QStringLiteral("frmSettings"));
    setWindowTitle(QStringLiteral("Einstellungen"));
    buildUi();
    applyWidgetCaptions(this, Sprache().Captions(TSprache::CaptionSet::SettingsDialog, Sprache().FSprache()));
    fillLists();
}

TfrmSettings::~TfrmSettings()
{
    // The dialog hides as it goes, which takes the focus from the name field and finishes its editing: by then
    // this window is half gone and must not write the name.
    edtName->disconnect(this);
}

TfrmSettings::Ergebnis TfrmSettings::Execute(const Kontext& kontext)
{
    TfrmSettings dlg(kontext);
    // A list-building error is kept as the last save error, so Ergebnis reports it even if nothing
    // else fails.
    dlg.m_lastSaveError = ComboAufbauen(dlg.cmbEinstellungen, dlg.FMyIni);
    dlg.FCount = dlg.cmbEinstellungen->count();
    // StartIndex works out which setup to show from the requested index and the number of setups.
    const int index = DisplaySetups::StartIndex(kontext.setupIndex, dlg.FCount);
    {
        // The blocker stops a change signal here. The explicit call below then runs the change
        // handler exactly once, even when the index does not differ from the one set during the
        // rebuild, where no signal would fire.
        const QSignalBlocker block(dlg.cmbEinstellungen);
        dlg.cmbEinstellungen->setCurrentIndex(index);
    }
    dlg.cmbEinstellungenChange(index);
    kontext.serviceProvider.showModal(&dlg);
    // After the dialog closes, pending name and remarks edits are written and the file is saved.
    // The result carries the setup last selected and any save error.
    dlg.commitChanges();
    return {dlg.cmbEinstellungen->currentIndex(), dlg.m_lastSaveError};
}

QString TfrmSettings::ComboAufbauen(QComboBox* AComboBox, TCustomIniFile& ini)
{
    // The previous selection is passed to IndexAfterRebuild, so the list can stay near the same
    // setup after being refilled.
    const int vorher = AComboBox->currentIndex();
    QString error;
    const QStringList nameList = DisplaySetups::ComboAufbauen(ini, Sprache().FSprache(), &error);
    // While the list is cleared and refilled, no change signals reach the change handler.
    const QSignalBlocker block(AComboBox);
    AComboBox->clear();
    AComboBox->addItems(nameList);
    AComboBox->setCurrentIndex(DisplaySetups::IndexAfterRebuild(vorher, int(nameList.size())));
    return error;
}

// --- layout ----------------------------------------------------------------------------------------------

QDoubleSpinBox* TfrmSettings::spin(const char* name, double min, double max)
{
    auto* s = new QDoubleSpinBox;
    s->setObjectName(QString::fromLatin1(name));
    s->setRange(min, max);
    // Only two decimals are shown; m_spinBoxValues holds the unrounded value that gets written
    // back.
    s->setDecimals(2);
    s->setSingleStep(1.0);
    s->setLocale(NumberLocale()); // the decimal separator of every other number on screen
    s->setMinimumWidth(90);
    return s;
}

void TfrmSettings::buildUi()
{
    cmbEinstellungen = new QComboBox;
    cmbEinstellungen->setObjectName(QStringLiteral("cmbEinstellungen"));
    cmbEinstellungen->setMinimumWidth(260);
    btnAdd = new QPushButton(QStringLiteral("Hinzufügen"));
    btnAdd->setObjectName(QStringLiteral("btnAdd"));
    btnClose = new QPushButton(QStringLiteral("Schließen"));
    btnClose->setObjectName(QStringLiteral("btnClose"));
    // With autoDefault off, Enter in a field does not press Close or Add as the dialog's default
    // button.
    btnClose->setAutoDefault(false);
    btnAdd->setAutoDefault(false);

    auto* oben = new QHBoxLayout;
    oben->addWidget(cmbEinstellungen, 1);
    oben->addWidget(btnAdd);
    oben->addWidget(btnClose);

    tcSettings = new QTabWidget;
    tcSettings->setObjectName(QStringLiteral("tcSettings"));
    tcSettings->addTab(buildNamePage(), QStringLiteral("Name"));
    tcSettings->addTab(buildDisplayRangesPage(), QStringLiteral("Anzeigebereiche"));
    tcSettings->addTab(buildVuPage(), QStringLiteral("VU-Meter, Grafik && Dosis"));
    tcSettings->addTab(buildStylePage(), QStringLiteral("Style"));
    // The limits page edits the same settings object; it is handed the current section whenever
    // its tab is shown.
    grenzwertSeite = new GrenzwertSeite(FMyIni);
    tcSettings->addTab(grenzwertSeite, QStringLiteral("Grenzwerte"));
    // DIN 15905-5 takes its levels from the setup's dose and peak values, which the other pages edit.
    connect(tcSettings, &QTabWidget::currentChanged, this, [this] {
        if (tcSettings->currentWidget() == grenzwertSeite)
            grenzwertSeite->showSetup(FSec);
    });

    lblFehler = label("lblFehler", QString());
    lblFehler->setStyleSheet(QStringLiteral("QLabel { color: #d00000; font-weight: bold; }"));
    lblFehler->setWordWrap(true);
    // Stays hidden until speichern fails; a later successful save hides it again.
    lblFehler->setVisible(false);

    auto* l = new QVBoxLayout(this);
    l->addLayout(oben);
    l->addWidget(tcSettings, 1);
    l->addWidget(lblFehler);
    resize(720, 520);

    connect(cmbEinstellungen, &QComboBox::currentIndexChanged, this, &TfrmSettings::cmbEinstellungenChange);
    connect(btnAdd, &QPushButton::clicked, this, &TfrmSettings::btnAddClick);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::close);
}

QWidget* TfrmSettings::buildNamePage()
{
    auto* tab = new QWidget;
    tab->setObjectName(QStringLiteral("tabName"));
    edtName = new QLineEdit;
    edtName->setObjectName(QStringLiteral("edtName"));
    memBemerkung = new QPlainTextEdit;
    memBemerkung->setObjectName(QStringLiteral("memBemerkung"));
    // QPlainTextEdit has no editingFinished signal, so focus-out is caught in eventFilter to write
    // the remarks.
    memBemerkung->installEventFilter(this);
    auto* l = new QVBoxLayout(tab);
    l->addWidget(label("lblName", QStringLiteral("Name:")));
    l->addWidget(edtName);
    l->addWidget(label("lblRemarks", QStringLiteral("Bemerkungen")));
    l->addWidget(memBemerkung, 1);
    connect(edtName, &QLineEdit::editingFinished, this, &TfrmSettings::writeSetupName);
    return tab;
}

QWidget* TfrmSettings::buildDisplayRangesPage()
{
    auto* tab = new QWidget;
    tab->setObjectName(QStringLiteral("tabAnzeigebereiche"));
    auto* l = new QVBoxLayout(tab);
    // Holds pointers to the member fields, so one loop can create both range groups and assign
    // each widget to the right member.
    struct Bereich
    {
        const char* grp;
        const char* lbl; // "Ao" or "Au"
        const char* pre; // "AbOben" or "AbUnten"
        const char* caption;
        QComboBox** value;
        QComboBox** channelIndex;
        QDoubleSpinBox** min;
        QDoubleSpinBox** gelb;
        QDoubleSpinBox** rot;
        QCheckBox** invers;
    };
    const Bereich levelRanges[] = {
        {"grpAnzeigebereichOben", "Ao", "AbOben", " Anzeigebereich oben: ", &cmbAbObenValue, &cmbAbObenKanal,
         &spinAbObenMin, &spinAbObenGelb, &spinAbObenRot, &cbAbObenInvers},
        {"grpAnzeigebereichUnten", "Au", "AbUnten", " Anzeigebereich unten: ", &cmbAbUntenValue,
         &cmbAbUntenKanal, &spinAbUntenMin, &spinAbUntenGelb, &spinAbUntenRot, &cbAbUntenInvers},
    };
    for (const Bereich& b : levelRanges) {
        auto* grp = new QGroupBox(QString::fromLatin1(b.caption));
        grp->setObjectName(QString::fromLatin1(b.grp));
        const QString lbl = QString::fromLatin1(b.lbl);
        const QString pre = QString::fromLatin1(b.pre);
        *b.value = new QComboBox;
        (*b.value)->setObjectName(QStringLiteral("cmb%1Value").arg(pre));
        *b.channelIndex = new QComboBox;
        (*b.channelIndex)->setObjectName(QStringLiteral("cmb%1Kanal").arg(pre));
        *b.min = spin(qPrintable(QStringLiteral("spin%1Min").arg(pre)), 40, 140);
        *b.gelb = spin(qPrintable(QStringLiteral("spin%1Gelb").arg(pre)), 40, 140);
        *b.rot = spin(qPrintable(QStringLiteral("spin%1Rot").arg(pre)), 40, 140);
        *b.invers = new QCheckBox(QStringLiteral("invers"));
        (*b.invers)->setObjectName(QStringLiteral("cb%1Invers").arg(pre));
        auto* g = new QGridLayout(grp);
        g->addWidget(label(qPrintable(QStringLiteral("lbl%1Value").arg(lbl)), QStringLiteral("anzuzeigender Wert: ")), 0, 0);
        g->addWidget(*b.value, 0, 1, 1, 6);
        g->addWidget(label(qPrintable(QStringLiteral("lbl%1Channel").arg(lbl)), QStringLiteral("Kanal:")), 1, 0);
        g->addWidget(*b.channelIndex, 1, 1, 1, 6);
        g->addWidget(label(qPrintable(QStringLiteral("lbl%1Min").arg(lbl)), QStringLiteral("Min:")), 2, 0);
        g->addWidget(*b.min, 2, 1);
        g->addWidget(label(qPrintable(QStringLiteral("lbl%1Yellow").arg(lbl)), QStringLiteral("Gelb:")), 2, 2);
        g->addWidget(*b.gelb, 2, 3);
        g->addWidget(label(qPrintable(QStringLiteral("lbl%1Red").arg(lbl)), QStringLiteral("Rot:")), 2, 4);
        g->addWidget(*b.rot, 2, 5);
        g->addWidget(*b.invers, 3, 1, 1, 5);
        // The spin boxes keep their width; the room left goes to an empty last column.
        g->setColumnStretch(6, 1);
        l->addWidget(grp);

        connect(*b.value, &QComboBox::currentIndexChanged, this, &TfrmSettings::writeDisplayRanges);
        connect(*b.channelIndex, &QComboBox::currentIndexChanged, this, &TfrmSettings::writeDisplayRanges);
        // Each change first updates the value cache and then writes all keys of both ranges.
        for (QDoubleSpinBox* s : {*b.min, *b.gelb, *b.rot})
            connect(s, &QDoubleSpinBox::valueChanged, this, [this, s] {
                spinBoxChanged(s);
                writeDisplayRanges();
            });
        connect(*b.invers, &QCheckBox::toggled, this, &TfrmSettings::writeDisplayRanges);
    }
    l->addStretch(1);
    return tab;
}

QWidget* TfrmSettings::buildVuPage()
{
    auto* tab = new QWidget;
    tab->setObjectName(QStringLiteral("tabVU"));
    auto* l = new QVBoxLayout(tab);

    auto* vu = new QGroupBox(QStringLiteral(" VU-Meter: "));
    vu->setObjectName(QStringLiteral("gbVuMeter"));
    spinVuMin = spin("spinVuMin", 40, 140);
    spinVuGelb = spin("spinVuGelb", 40, 140);
    spinVuRot = spin("spinVuRot", 40, 140);
    spinVuMax = spin("spinVuMax", 40, 140);
    cmbVuModus = new QComboBox;
    cmbVuModus->setObjectName(QStringLiteral("cmbVuModus"));
    auto* gv = new QGridLayout(vu);
    gv->addWidget(label("lblVuMin", QStringLiteral("Min:")), 0, 0);
    gv->addWidget(spinVuMin, 0, 1);
    gv->addWidget(label("lblVuYellow", QStringLiteral("Gelb:")), 0, 2);
    gv->addWidget(spinVuGelb, 0, 3);
    gv->addWidget(label("lblVuRed", QStringLiteral("Rot:")), 0, 4);
    gv->addWidget(spinVuRot, 0, 5);
    gv->addWidget(label("lblVuMax", QStringLiteral("Max:")), 0, 6);
    gv->addWidget(spinVuMax, 0, 7);
    gv->addWidget(label("lblVuModus", QStringLiteral("Modus:")), 1, 0);
    gv->addWidget(cmbVuModus, 1, 1, 1, 3);
    gv->setColumnStretch(8, 1);
    l->addWidget(vu);

    auto* grafik = new QGroupBox(QStringLiteral(" Grafik: "));
    grafik->setObjectName(QStringLiteral("gbGrafik"));
    spinGrafikMin = spin("spinGrafikMin", 40, 140);
    spinGrafikGelb = spin("spinGrafikGelb", 40, 140);
    spinGrafikRot = spin("spinGrafikRot", 40, 140);
    spinGrafikMax = spin("spinGrafikMax", 40, 140);
    spinGrafikPeakGelb = spin("spinGrafikPeakGelb", 40, 140);
    spinGrafikPeakRot = spin("spinGrafikPeakRot", 40, 140);
    auto* gg = new QGridLayout(grafik);
    gg->addWidget(label("lblGrafikMin", QStringLiteral("Min:")), 0, 0);
    gg->addWidget(spinGrafikMin, 0, 1);
    gg->addWidget(label("lblGrafikYellow", QStringLiteral("Gelb:")), 0, 2);
    gg->addWidget(spinGrafikGelb, 0, 3);
    gg->addWidget(label("lblGrafikRed", QStringLiteral("Rot:")), 0, 4);
    gg->addWidget(spinGrafikRot, 0, 5);
    gg->addWidget(label("lblGrafikMax", QStringLiteral("Max:")), 0, 6);
    gg->addWidget(spinGrafikMax, 0, 7);
    gg->addWidget(label("lblGrafikPeakYellow", QStringLiteral("Peak Gelb:")), 1, 0);
    gg->addWidget(spinGrafikPeakGelb, 1, 1);
    gg->addWidget(label("lblGrafikPeakRed", QStringLiteral("Peak Rot:")), 1, 2);
    gg->addWidget(spinGrafikPeakRot, 1, 3);
    gg->setColumnStretch(8, 1);
    l->addWidget(grafik);

    auto* doseData = new QGroupBox(QStringLiteral(" Dosis: "));
    doseData->setObjectName(QStringLiteral("gbDosis"));
    spinDosis1 = spin("spinDosis1", 60, 140);
    spinDosis2 = spin("spinDosis2", 60, 140);
    auto* gd = new QGridLayout(doseData);
    gd->addWidget(label("lblDosis100", QStringLiteral("Pegel, der 100% entspricht")), 0, 0, 1, 4);
    gd->addWidget(label("lblDosisKanal1", QStringLiteral("Kanal 1 (A/L)")), 1, 0);
    gd->addWidget(spinDosis1, 1, 1);
    gd->addWidget(label("lblDosisKanal2", QStringLiteral("Kanal 2 (R)")), 1, 2);
    gd->addWidget(spinDosis2, 1, 3);
    gd->setColumnStretch(4, 1);
    l->addWidget(doseData);
    l->addStretch(1);

    for (QDoubleSpinBox* s : {spinVuMin, spinVuGelb, spinVuRot, spinVuMax, spinGrafikMin, spinGrafikGelb,
                              spinGrafikRot, spinGrafikMax, spinGrafikPeakGelb, spinGrafikPeakRot})
        connect(s, &QDoubleSpinBox::valueChanged, this, [this, s] {
            spinBoxChanged(s);
            writeVuSettings();
        });
    connect(cmbVuModus, &QComboBox::currentIndexChanged, this, &TfrmSettings::writeVuSettings);
    for (QDoubleSpinBox* s : {spinDosis1, spinDosis2})
        connect(s, &QDoubleSpinBox::valueChanged, this, [this, s] {
            spinBoxChanged(s);
            writeDoseSettings();
        });
    return tab;
}

QWidget* TfrmSettings::buildStylePage()
{
    auto* tab = new QWidget;
    tab->setObjectName(QStringLiteral("tabStyle"));
    cmbStyles = new QComboBox;
    cmbStyles->setObjectName(QStringLiteral("cmbStyles"));
    cmbHintergrund = new ColourBox(QStringLiteral("cmbHintergrund"));
    cmbSchrift = new ColourBox(QStringLiteral("cmbSchrift"));
    cmbStift = new ColourBox(QStringLiteral("cmbStift"));
    cmbGruen = new ColourBox(QStringLiteral("cmbGruen"));
    cmbGelb = new ColourBox(QStringLiteral("cmbGelb"));
    cmbRot = new ColourBox(QStringLiteral("cmbRot"));
    btnFarbschema = new QPushButton(QStringLiteral("v"));
    btnFarbschema->setObjectName(QStringLiteral("btnFarbschema"));
    btnFarbschema->setAutoDefault(false);
    btnFarbschema->setFixedWidth(36);
    mnuFarbschema = new QMenu(this);
    mnuFarbschema->setObjectName(QStringLiteral("mnuFarbschema"));
    const char* colourSchemes[][2] = {{"miGruen", "Farbschema \"Grün\""},
                                 {"miGrau", "Farbschema \"Grau\""},
                                 {"miBlau", "Farbschema \"Blau\""}};
    // i is the row in colourSchemes, and applyColourScheme casts it to DisplaySetups::Farbschema.
    for (int i = 0; i < 3; ++i) {
        QAction* a = mnuFarbschema->addAction(QString::fromUtf8(colourSchemes[i][1]));
        a->setObjectName(QString::fromLatin1(colourSchemes[i][0]));
        connect(a, &QAction::triggered, this, [this, i] { applyColourScheme(i); });
    }
    cbLogoInvers = new QCheckBox(QStringLiteral("Logo dunkel"));
    cbLogoInvers->setObjectName(QStringLiteral("cbLogoInvers"));

    auto* g = new QGridLayout(tab);
    int r = 0;
    g->addWidget(label("lblStyle", QStringLiteral("Style:")), r, 0);
    g->addWidget(cmbStyles, r, 1);
    g->addWidget(label("lblStyleBackground", QStringLiteral("Hintergrundfarbe:")), ++r, 0);
    g->addWidget(cmbHintergrund, r, 1);
    g->addWidget(label("lblStyleSchrift", QStringLiteral("Schriftfarbe:")), ++r, 0);
    g->addWidget(cmbSchrift, r, 1);
    g->addWidget(label("lblStylePen", QStringLiteral("Stiftfarbe:")), ++r, 0);
    g->addWidget(cmbStift, r, 1);
    g->addWidget(label("lblStyleGreen", QStringLiteral("Farbe \"grün\"")), ++r, 0);
    g->addWidget(cmbGruen, r, 1);
    g->addWidget(btnFarbschema, r, 2);
    g->addWidget(label("lblStyleYellow", QStringLiteral("Farbe \"gelb\"")), ++r, 0);
    g->addWidget(cmbGelb, r, 1);
    g->addWidget(label("lblStyleRed", QStringLiteral("Farbe \"rot\"")), ++r, 0);
    g->addWidget(cmbRot, r, 1);
    g->addWidget(cbLogoInvers, ++r, 1);
    g->setRowStretch(++r, 1);
    g->setColumnStretch(3, 1);

    connect(cmbStyles, &QComboBox::currentIndexChanged, this, &TfrmSettings::writeStyleSettings);
    const QString eigene = Sprache().IsEnglish() ? QStringLiteral("Custom color...") : QStringLiteral("Eigene Farbe...");
    for (ColourBox* box : {cmbHintergrund, cmbSchrift, cmbStift, cmbGruen, cmbGelb, cmbRot}) {
        box->setMinimumWidth(220);
        box->setCustomColourText(eigene);
        box->setLanguage(Sprache().FSprache());
        // The colour dialog is opened through the service provider, with this dialog as its
        // parent.
        box->colourChooser = [this](QColor& colourValue) { return m_services.chooseColour(this, colourValue); };
        connect(box, &ColourBox::argbChanged, this, &TfrmSettings::writeStyleSettings);
    }
    connect(cbLogoInvers, &QCheckBox::toggled, this, &TfrmSettings::writeStyleSettings);
    connect(btnFarbschema, &QPushButton::clicked, this,
            [this] { mnuFarbschema->popup(btnFarbschema->mapToGlobal(QPoint(0, btnFarbschema->height()))); });
    return tab;
}

void TfrmSettings::fillLists()
{
    // Clearing and refilling the lists changes their indices; the Sperre keeps those changes from
    // writing into a setup.
    const Sperre sperre(FSperren);
    const bool english = Sprache().IsEnglish();
    // FValues holds the names that are stored in the file, and sichtbar holds the texts that are
    // shown. Entry i of the box stands for FValues[i], so both lists must grow in the same order.
    FValues = DisplaySetups::valueNames(FMyInfo);
    QStringList sichtbar;
    for (const QString& v : FValues)
        sichtbar << (english ? Sprache().D2E(v) : v);
    // The headroom to the preset's limits: computed by the area itself, no entry of the engine's catalogue.
    FValues << ReserveBereich::Name;
    sichtbar << ReserveBereich::shownName(english);
    // As with the values, the stored channel keys (FChannels) and the shown texts are separate
    // lists, matched by position.
    FChannels = DisplaySetups::channelTexts();
    for (QComboBox* box : {cmbAbObenValue, cmbAbUntenValue}) {
        box->clear();
        box->addItems(sichtbar);
    }
    for (QComboBox* box : {cmbAbObenKanal, cmbAbUntenKanal}) {
        box->clear();
        box->addItems(DisplaySetups::channelDisplayTexts(Sprache().FSprache()));
    }
    cmbVuModus->clear();
    cmbVuModus->addItems(DisplaySetups::vuModeNames(FMyInfo));
    cmbStyles->clear();
    // The empty first entry stands for no style, and selecting it stores an empty Style key.
    cmbStyles->addItem(QString());
    cmbStyles->addItems(DisplaySetups::StyleFiles(m_programFolder));
}

// --- showing a setup -------------------------------------------------------------------------------------

namespace {
// For example, a setup without an "AbObenMin" key shows 60.
const SpinKey kRangeKeys[] = {{"Min", 60}, {"Gelb", 90}, {"Rot", 99}};
const SpinKey kVuKeys[] = {{"VuMin", 60}, {"VuGelb", 90}, {"VuRot", 99}, {"VuMax", 120}};
const SpinKey kGrafikKeys[] = {{"GrafikMin", 80},  {"GrafikGelb", 90},      {"GrafikRot", 99},
                               {"GrafikMax", 140}, {"GrafikPeakGelb", 125}, {"GrafikPeakRot", 135}};
const SpinKey kDoseKeys[] = {{"Dosis1", 99}, {"Dosis2", 99}};
} // namespace

void TfrmSettings::cmbEinstellungenChange(int index)
{
    // Typed text belongs to the setup it was typed for, whichever way the selection changes.
    writeSetupName();
    // Name and remarks go into the settings before the save, and the save comes before the next
    // setup replaces what is shown.
    writeRemarks();
    speichern();
    showSetup(index);
}

std::array<TfrmSettings::Bereich, 2> TfrmSettings::levelRanges() const
{
    // The prefixes are the first part of each key name, so "AbOben" + "Min" reads and writes the
    // key "AbObenMin".
    return {{
        {"AbOben", cmbAbObenValue, cmbAbObenKanal, {spinAbObenMin, spinAbObenGelb, spinAbObenRot}, cbAbObenInvers},
        {"AbUnten", cmbAbUntenValue, cmbAbUntenKanal, {spinAbUntenMin, spinAbUntenGelb, spinAbUntenRot},
         cbAbUntenInvers},
    }};
}

void TfrmSettings::setSpinBoxValue(QDoubleSpinBox* spin, double value)
{
    // The cache gets the stored value exactly, before the box rounds it to two decimals.
    m_spinBoxValues[spin] = value;
    spin->setValue(value);
}

void TfrmSettings::showSetup(int index)
{
    const Sperre sperre(FSperren);
    // An empty list gives -1. FSec is then cleared, so every writer returns until a setup is
    // shown.
    if (index < 0) {
        FSec.clear();
        grenzwertSeite->showSetup(FSec);
        return;
    }
    FSec = DisplaySetups::SectionName(index);
    grenzwertSeite->showSetup(FSec);
    const QChar sprache = Sprache().FSprache();
    // A setup without a name shows the unnamed text; writeSetupName compares against this same
    // text, so leaving it alone is not taken as a rename.
    edtName->setText(FMyIni.ReadString(FSec, QStringLiteral("Name"), DisplaySetups::UnnamedText(sprache)));
    memBemerkung->setPlainText(DisplaySetups::Bemerkungen(FMyIni, FSec).join(QLatin1Char('\n')));

    for (const Bereich& b : levelRanges()) {
        const QString pre = QString::fromLatin1(b.pre);
        // A stored value that is not in the list gives -1 from indexOf, so the box shows nothing
        // and writeDisplayRanges leaves the key alone.
        b.value->setCurrentIndex(FValues.indexOf(FMyIni.ReadString(FSec, pre + QStringLiteral("Wert"), QString())));
        b.channelIndex->setCurrentIndex(
            FChannels.indexOf(FMyIni.ReadString(FSec, pre + QStringLiteral("Kanal"), QString())));
        for (int i = 0; i < 3; ++i)
            setSpinBoxValue(b.spins[i],
                       FMyIni.ReadFloat(FSec, pre + QString::fromLatin1(kRangeKeys[i].key), kRangeKeys[i].def));
        b.invers->setChecked(FMyIni.ReadBool(FSec, pre + QStringLiteral("Invers"), false));
    }

    QDoubleSpinBox* vu[] = {spinVuMin, spinVuGelb, spinVuRot, spinVuMax};
    for (int i = 0; i < 4; ++i)
        setSpinBoxValue(vu[i], FMyIni.ReadFloat(FSec, QString::fromLatin1(kVuKeys[i].key), kVuKeys[i].def));
    selectText(cmbVuModus, FMyIni.ReadString(FSec, QStringLiteral("VuModus"), QString()));
    QDoubleSpinBox* grafik[] = {spinGrafikMin, spinGrafikGelb,     spinGrafikRot,
                                spinGrafikMax, spinGrafikPeakGelb, spinGrafikPeakRot};
    for (int i = 0; i < 6; ++i)
        setSpinBoxValue(grafik[i], FMyIni.ReadFloat(FSec, QString::fromLatin1(kGrafikKeys[i].key), kGrafikKeys[i].def));
    QDoubleSpinBox* doseData[] = {spinDosis1, spinDosis2};
    for (int i = 0; i < 2; ++i)
        setSpinBoxValue(doseData[i], FMyIni.ReadFloat(FSec, QString::fromLatin1(kDoseKeys[i].key), kDoseKeys[i].def));

    selectText(cmbStyles, FMyIni.ReadString(FSec, QStringLiteral("Style"), QString()));
    cmbHintergrund->setArgb(ReadColor(FMyIni, FSec, QStringLiteral("Hintergrund"), DisplayColors::Hintergrund));
    cmbSchrift->setArgb(ReadColor(FMyIni, FSec, QStringLiteral("Schrift"), DisplayColors::Schrift));
    cmbStift->setArgb(ReadColor(FMyIni, FSec, QStringLiteral("Stift"), DisplayColors::Stift));
    cmbGruen->setArgb(ReadColor(FMyIni, FSec, QStringLiteral("Gruen"), DisplayColors::Gruen));
    cmbGelb->setArgb(ReadColor(FMyIni, FSec, QStringLiteral("Gelb"), DisplayColors::Gelb));
    cmbRot->setArgb(ReadColor(FMyIni, FSec, QStringLiteral("Rot"), DisplayColors::Rot));
    cbLogoInvers->setChecked(FMyIni.ReadBool(FSec, QStringLiteral("LogoInvers"), false));
}

void TfrmSettings::btnAddClick()
{
    const int neu = DisplaySetups::addEntry(FMyIni, Sprache().FSprache());
    // neu is the index of the new setup, so the count is one more than that.
    FCount = neu + 1;
    {
        const QSignalBlocker block(cmbEinstellungen);
        // The item is added under a blocker so the selection does not move yet. The
        // setCurrentIndex call below then fires the change handler once.
        cmbEinstellungen->addItem(DisplaySetups::setupDisplayName(FMyIni, DisplaySetups::SectionName(neu), Sprache().FSprache()));
    }
    // Showing the new setup writes what was typed into the previous one and saves.
    cmbEinstellungen->setCurrentIndex(neu);
}

void TfrmSettings::writeSetupName()
{
    if (FSperren || FSec.isEmpty())
        return;
    // The name shown for a setup without one is no rename.
    const QString name = edtName->text();
    if (name == FMyIni.ReadString(FSec, QStringLiteral("Name"), DisplaySetups::UnnamedText(Sprache().FSprache())) ||
        !DisplaySetups::renameSetup(FMyIni, FSec, name))
        return;
    // The list shows the new name and stays on the setup being edited.
    const int index = FSec.mid(QStringLiteral("Einstellung_").size()).toInt() - 1;
    if (index >= 0 && index < cmbEinstellungen->count()) {
        const QSignalBlocker block(cmbEinstellungen);
        cmbEinstellungen->setItemText(index, DisplaySetups::setupDisplayName(FMyIni, FSec, Sprache().FSprache()));
    }
}

void TfrmSettings::writeRemarks()
{
    if (FSperren || FSec.isEmpty())
        return;
    const QString text = memBemerkung->toPlainText();
    // Empty text becomes an empty list rather than one blank line; "a\nb" becomes the two lines
    // "a" and "b".
    DisplaySetups::writeSetupRemarks(FMyIni, FSec, text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n')));
}

bool TfrmSettings::speichern()
{
    QString error;
    if (!FMyIni.UpdateFile(&error)) {
        // Everything stays in memory; the next save (another setup, closing, the main window) tries again.
        m_lastSaveError = error.isEmpty() ? QStringLiteral("settings file not written") : error;
        lblFehler->setText(m_lastSaveError);
        lblFehler->setVisible(true);
        return false;
    }
    m_lastSaveError.clear();
    lblFehler->clear();
    lblFehler->setVisible(false);
    return true;
}

bool TfrmSettings::commitChanges()
{
    writeSetupName();
    writeRemarks();
    return speichern();
}

bool TfrmSettings::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == memBemerkung && event->type() == QEvent::FocusOut)
        writeRemarks();
    // The focus-out event is still passed on, so the field's normal focus handling is unaffected.
    return QDialog::eventFilter(watched, event);
}

// --- writing back ----------------------------------------------------------------------------------------

void TfrmSettings::spinBoxChanged(QDoubleSpinBox* spin)
{
    if (FSperren)
        return;
    // Only changes the user makes are cached; values set while a setup is being shown are ignored
    // here.
    m_spinBoxValues[spin] = spin->value();
}

void TfrmSettings::writeSpinBoxValue(QDoubleSpinBox* spin, const QString& key)
{
    // The cached value wins over the box's value. A stored 87.125 is shown as 87.13 but written
    // back as 87.125 unless the user changed that box.
    FMyIni.WriteFloat(FSec, key, m_spinBoxValues.value(spin, spin->value()));
}

void TfrmSettings::writeDisplayRanges()
{
    if (FSperren || FSec.isEmpty())
        return;
    for (const Bereich& b : levelRanges()) {
        const QString pre = QString::fromLatin1(b.pre);
        // A list without a selection leaves its key as stored.
        const int v = b.value->currentIndex();
        // The index is checked against FValues, so an empty or out-of-range selection writes
        // nothing.
        if (v >= 0 && v < FValues.size())
            FMyIni.WriteString(FSec, pre + QStringLiteral("Wert"), FValues.at(v));
        const int k = b.channelIndex->currentIndex();
        if (k >= 0 && k < FChannels.size())
            FMyIni.WriteString(FSec, pre + QStringLiteral("Kanal"), FChannels.at(k));
        for (int i = 0; i < 3; ++i)
            writeSpinBoxValue(b.spins[i], pre + QString::fromLatin1(kRangeKeys[i].key));
        FMyIni.WriteBool(FSec, pre + QStringLiteral("Invers"), b.invers->isChecked());
    }
}

void TfrmSettings::writeVuSettings()
{
    if (FSperren || FSec.isEmpty())
        return;
    QDoubleSpinBox* vu[] = {spinVuMin, spinVuGelb, spinVuRot, spinVuMax};
    for (int i = 0; i < 4; ++i)
        writeSpinBoxValue(vu[i], QString::fromLatin1(kVuKeys[i].key));
    // "Impuls" and "FullScale" are no published category: a mode the list does not hold stays as stored.
    if (cmbVuModus->currentIndex() >= 0)
        FMyIni.WriteString(FSec, QStringLiteral("VuModus"), cmbVuModus->currentText());
    QDoubleSpinBox* grafik[] = {spinGrafikMin, spinGrafikGelb,     spinGrafikRot,
                                spinGrafikMax, spinGrafikPeakGelb, spinGrafikPeakRot};
    for (int i = 0; i < 6; ++i)
        writeSpinBoxValue(grafik[i], QString::fromLatin1(kGrafikKeys[i].key));
}

void TfrmSettings::writeDoseSettings()
{
    if (FSperren || FSec.isEmpty())
        return;
    writeSpinBoxValue(spinDosis1, QStringLiteral("Dosis1"));
    writeSpinBoxValue(spinDosis2, QStringLiteral("Dosis2"));
}

void TfrmSettings::writeStyleSettings()
{
    if (FSperren || FSec.isEmpty())
        return;
    // Index 0 is the empty entry and stores an empty style.
    if (cmbStyles->currentIndex() >= 0)
        FMyIni.WriteString(FSec, QStringLiteral("Style"), cmbStyles->currentText());
    WriteColor(FMyIni, FSec, QStringLiteral("Hintergrund"), cmbHintergrund->argb());
    WriteColor(FMyIni, FSec, QStringLiteral("Schrift"), cmbSchrift->argb());
    WriteColor(FMyIni, FSec, QStringLiteral("Stift"), cmbStift->argb());
    WriteColor(FMyIni, FSec, QStringLiteral("Gruen"), cmbGruen->argb());
    WriteColor(FMyIni, FSec, QStringLiteral("Gelb"), cmbGelb->argb());
    WriteColor(FMyIni, FSec, QStringLiteral("Rot"), cmbRot->argb());
    FMyIni.WriteBool(FSec, QStringLiteral("LogoInvers"), cbLogoInvers->isChecked());
}

void TfrmSettings::applyColourScheme(int colourScheme)
{
    // colors[0] to colors[2] go to the green, yellow and red boxes. The write that follows stores
    // the scheme whether or not setArgb emits argbChanged.
    const auto colors = DisplaySetups::schemeColors(static_cast<DisplaySetups::Farbschema>(colourScheme));
    cmbGruen->setArgb(colors[0]);
    cmbGelb->setArgb(colors[1]);
    cmbRot->setArgb(colors[2]);
    writeStyleSettings();
}

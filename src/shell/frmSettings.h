#pragma once
// The display setups dialog: creates, names and edits the setups of the settings file. Every edit goes
// into the settings at once, a group of keys at a time (the file is saved when another setup is shown and
// when the dialog closes), so there is no OK or Cancel, only "Schließen".
//
// Main thread only. The settings file and the info document belong to the caller.

#include "displays/DisplayHelper.h"

#include <QDialog>
#include <QHash>
#include <QStringList>
#include <array>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class ColourBox;
class GrenzwertSeite;
class TCustomIniFile;
class TDienste;
class TStringIniFile;

class TfrmSettings : public QDialog
{
    Q_OBJECT
public:
    struct Kontext
    {
        TCustomIniFile& ini;         // FMyIni: the main window's settings file
        const TStringIniFile& info;  // FMyInfo: catalogues "AB_" and "VU_"
        int setupIndex = 0;          // the setup the main window shows
        QString programFolderPath;      // where the style files are listed from
        TDienste& serviceProvider;           // modal showing and the colour dialog
        QWidget* parent = nullptr;
    };
    struct Ergebnis
    {
        int setupIndex = -1; // the setup shown when the dialog closed
        QString errorMessage;      // the last save failed with this text; empty when saved
    };

    // Creates the dialog in the current language, fills its lists, shows the main window's setup, shows it
    // modally through `serviceProvider` and frees it. Name and remarks typed last are written and the file saved
    // however the dialog was closed. The caller rebuilds its own setup list and loads its setup again.
    static Ergebnis Execute(const Kontext& kontext);

    TfrmSettings(const Kontext& kontext);
    ~TfrmSettings() override;

    // Rebuilds a setup list from the settings file (the data side is DisplaySetups::ComboAufbauen).
    // Returns the save error of freshly written default setups, empty otherwise.
    static QString ComboAufbauen(QComboBox* AComboBox, TCustomIniFile& ini);

    // Writes name and remarks of the shown setup when they differ from the stored ones, then saves.
    // Returns false when the save failed (the error is shown in the dialog and tried again next time).
    bool commitChanges();
    const QString& lastSaveError() const { return m_lastSaveError; }

    // --- state, for tests -----------------------------------------------------------------------------
    bool Sperren() const { return FSperren; }
    const QString& Sec() const { return FSec; }
    int Count() const { return FCount; }
    const QStringList& Values() const { return FValues; }
    const QStringList& Channels() const { return FChannels; }

    // The controls, named as their objectName.
    QComboBox* cmbEinstellungen = nullptr;
    QPushButton* btnAdd = nullptr;
    QPushButton* btnClose = nullptr;
    QTabWidget* tcSettings = nullptr;
    QLineEdit* edtName = nullptr;
    QPlainTextEdit* memBemerkung = nullptr;
    QComboBox* cmbAbObenValue = nullptr;
    QComboBox* cmbAbUntenValue = nullptr;
    QComboBox* cmbAbObenKanal = nullptr;
    QComboBox* cmbAbUntenKanal = nullptr;
    QDoubleSpinBox* spinAbObenMin = nullptr;
    QDoubleSpinBox* spinAbObenGelb = nullptr;
    QDoubleSpinBox* spinAbObenRot = nullptr;
    QDoubleSpinBox* spinAbUntenMin = nullptr;
    QDoubleSpinBox* spinAbUntenGelb = nullptr;
    QDoubleSpinBox* spinAbUntenRot = nullptr;
    QCheckBox* cbAbObenInvers = nullptr;
    QCheckBox* cbAbUntenInvers = nullptr;
    QDoubleSpinBox* spinVuMin = nullptr;
    QDoubleSpinBox* spinVuGelb = nullptr;
    QDoubleSpinBox* spinVuRot = nullptr;
    QDoubleSpinBox* spinVuMax = nullptr;
    QComboBox* cmbVuModus = nullptr;
    QDoubleSpinBox* spinGrafikMin = nullptr;
    QDoubleSpinBox* spinGrafikGelb = nullptr;
    QDoubleSpinBox* spinGrafikRot = nullptr;
    QDoubleSpinBox* spinGrafikMax = nullptr;
    QDoubleSpinBox* spinGrafikPeakGelb = nullptr;
    QDoubleSpinBox* spinGrafikPeakRot = nullptr;
    QDoubleSpinBox* spinDosis1 = nullptr;
    QDoubleSpinBox* spinDosis2 = nullptr;
    QComboBox* cmbStyles = nullptr;
    ColourBox* cmbHintergrund = nullptr;
    ColourBox* cmbSchrift = nullptr;
    ColourBox* cmbStift = nullptr;
    ColourBox* cmbGruen = nullptr;
    ColourBox* cmbGelb = nullptr;
    ColourBox* cmbRot = nullptr;
    QPushButton* btnFarbschema = nullptr;
    QMenu* mnuFarbschema = nullptr;
    QCheckBox* cbLogoInvers = nullptr;
    QLabel* lblFehler = nullptr; // a failed save, red
    // The "Grenzwerte" page: the regulation preset of the shown setup and the user's own preset.
    GrenzwertSeite* grenzwertSeite = nullptr;

    // Sets the three band colours of a scheme and stores the style group (the menu's items).
    void applyColourScheme(int colourScheme);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildUi();
    QWidget* buildNamePage();
    QWidget* buildDisplayRangesPage();
    QWidget* buildVuPage();
    QWidget* buildStylePage();
    QDoubleSpinBox* spin(const char* name, double min, double max);

    void fillLists();
    void cmbEinstellungenChange(int index);
    void showSetup(int index);
    void btnAddClick();
    // Name and remarks of the shown setup, when they differ from the stored ones.
    void writeSetupName();
    void writeRemarks();
    bool speichern();

    // The write-back groups; each writes its whole group (nothing while FSperren is set).
    void writeDisplayRanges();
    void writeVuSettings();
    void writeDoseSettings();
    void writeStyleSettings();
    // The controls of the two value areas, with their key prefix.
    struct Bereich
    {
        const char* pre;
        QComboBox* value;
        QComboBox* channelIndex;
        QDoubleSpinBox* spins[3]; // Min, Gelb, Rot
        QCheckBox* invers;
    };
    std::array<Bereich, 2> levelRanges() const;
    void spinBoxChanged(QDoubleSpinBox* spin);
    void setSpinBoxValue(QDoubleSpinBox* spin, double value);
    void writeSpinBoxValue(QDoubleSpinBox* spin, const QString& key);

    TCustomIniFile& FMyIni;
    const TStringIniFile& FMyInfo;
    TDienste& m_services;
    QString m_programFolder;
    bool FSperren = false;
    int FCount = 0;
    QString FSec;
    QStringList FValues;
    QStringList FChannels;
    QString m_lastSaveError;
    // The value each spin box stands for: what was read, until the user changes that box. A spin box
    // shows a rounded value; an unrelated edit must not round the stored one.
    QHash<QDoubleSpinBox*, double> m_spinBoxValues;
};

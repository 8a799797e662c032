#pragma once
// The "Grenzwerte" page of the display setups dialog: which regulation preset the shown setup follows,
// the limits of that preset (read-only for the built-in ones), the user's own preset with its limits
// (window, weighting, measure, level), and the alarm: on or off, the warning time, the "no signal" floor
// and time, and whether it also sounds.
//
// Like the rest of the dialog, every change goes into the settings at once: the chosen preset's key into
// the setup's section, the user's preset into its own section, the alarm into its section (for every
// setup alike). Nothing is
// written while a setup is only being shown, so a setup nobody touched keeps no preset key at all (and
// stays DIN 15905-5). Main thread only; the settings file belongs to the caller.

#include "core/LimitAlarm.h"
#include "core/RegulationPreset.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QDoubleSpinBox;
class QTableWidget;
class TCustomIniFile;

class GrenzwertSeite : public QWidget
{
    Q_OBJECT
public:
    explicit GrenzwertSeite(TCustomIniFile& ini, QWidget* parent = nullptr);

    // Shows the preset setup section `section` names ("Einstellung_" + n); empty: no setup.
    void showSetup(const QString& section);

    // The preset the shown setup is set to now (the user's own as stored).
    RegulationPreset shownPreset() const;

    QComboBox* cmbGrenzwertvorgabe = nullptr;
    QLabel* lblGrenzwertQuelle = nullptr; // where the values come from
    QTableWidget* tblGrenzwerte = nullptr;
    QLineEdit* edtEigeneVorgabe = nullptr;
    QPushButton* btnGrenzwertHinzufuegen = nullptr;
    QPushButton* btnGrenzwertEntfernen = nullptr;
    QLabel* lblGrenzwertHinweis = nullptr; // a limit of the own preset that does not read, red
    QCheckBox* cbAlarmAktiv = nullptr;
    QSpinBox* spinAlarmVorwarnung = nullptr;    // s
    QDoubleSpinBox* spinKeinSignalPegel = nullptr; // dB(A)
    QSpinBox* spinKeinSignalSekunden = nullptr; // s
    QCheckBox* cbAlarmTon = nullptr;

    // The table's columns.
    enum Column { ColMeasure, ColWeighting, ColWindowKind, ColSeconds, ColLevel, ColName, ColumnCount };

signals:
    // Something was written into the settings.
    void changed();

private:
    void presetChosen(int index);
    // Fills the table with `preset`'s limits; editable cells for the user's own preset.
    void fillTable(const RegulationPreset& preset, bool editable);
    void addEditableRow(int row, const RegulationLimit& limit);
    RegulationLimit limitOfRow(int row) const;
    // Writes the user's preset as the table and name field show it (valid limits only), and marks rows
    // whose limit would not be kept.
    void writeUserPreset();
    void updateRowNames();
    void addLimit();
    void removeLimit();
    bool userPresetShown() const;
    void showAlarmSettings();
    void writeAlarmSettings();

    TCustomIniFile& m_ini;
    QString m_section;
    bool m_sperren = false;
    QList<RegulationPreset> m_presets; // the built-in ones, then the user's own, as the list shows them
};

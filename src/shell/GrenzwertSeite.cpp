/*
 * Builds the limits tab: a combo of regulation presets chosen per display setup, a table of that
 * preset's limits, and a group of alarm settings shared by all setups. All of it is read from and
 * written back to the TCustomIniFile held by reference. The combo lists the built-in presets
 * followed by the user's own preset, which is the last entry in both the combo and m_presets.
 * showSetup selects a setup section and the combo entry stored for it; presetChosen stores the
 * choice and fills the table, read-only for built-in presets and with editor widgets for the
 * user's own, whose edits rewrite the user preset at once. The m_sperren flag, set through Sperre
 * while controls are filled from the file, keeps those fills from being written back; every write
 * emits changed.
 */
#include "shell/GrenzwertSeite.h"

#include "localisation/Sprache.h"
#include "platform/CustomIniFile.h"
#include "platform/FormatSettings.h"
#include "platform/Formatting.h"
#include "shell/Captions.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Sets an object name so the label can be found by name, for example with findChild.
QLabel* namedLabel(const char* name, const QString& text)
{
    auto* l = new QLabel(text);
    l->setObjectName(QString::fromLatin1(name));
    return l;
}

// While a setup is shown, control changes are not written back.
class Sperre
{
public:
    // Remembers the flag's earlier value and restores it, so a nested lock (presetChosen called
    // from showSetup) does not clear the outer one when it ends.
    explicit Sperre(bool& flag) : m_flag(flag), m_before(flag) { m_flag = true; }
    ~Sperre() { m_flag = m_before; }
    Sperre(const Sperre&) = delete;
    Sperre& operator=(const Sperre&) = delete;

private:
    bool& m_flag;
    bool m_before;
};

// Same order as the measure combo's items in addEditableRow; limitOfRow maps a combo index back
// through this array and clamps it to 0..2 for its three entries.
const LimitMeasure kMeasures[] = {LimitMeasure::Leq, LimitMeasure::Peak, LimitMeasure::FastMax};

QString measureText(LimitMeasure m)
{
    switch (m) {
    case LimitMeasure::Leq:
        return QStringLiteral("Leq");
    case LimitMeasure::Peak:
        return QStringLiteral("Peak");
    case LimitMeasure::FastMax:
        return QStringLiteral("LFmax");
    }
    return {};
}

QString windowKindText(LimitWindow w)
{
    // The language is read at call time, so texts already placed in the table stay in the language
    // they were filled in.
    const bool en = Sprache().IsEnglish();
    return w == LimitWindow::Sliding ? (en ? QStringLiteral("sliding") : QStringLiteral("gleitend"))
                                     : (en ? QStringLiteral("clock block") : QStringLiteral("Uhrzeit-Block"));
}

QString levelText(float level)
{
    return FormatFloat(QStringLiteral("0.0"), level);
}

} // namespace

// m_ini is kept as a reference, so the settings file object must outlive this page.
GrenzwertSeite::GrenzwertSeite(TCustomIniFile& ini, QWidget* parent) : QWidget(parent), m_ini(ini)
{
    setObjectName(QStringLiteral("tabGrenzwerte"));
    cmbGrenzwertvorgabe = new QComboBox;
    cmbGrenzwertvorgabe->setObjectName(QStringLiteral("cmbGrenzwertvorgabe"));
    lblGrenzwertQuelle = namedLabel("lblGrenzwertQuelle", QString());
    lblGrenzwertQuelle->setWordWrap(true);
    lblGrenzwertQuelle->setTextInteractionFlags(Qt::TextSelectableByMouse);

    tblGrenzwerte = new QTableWidget(0, ColumnCount);
    tblGrenzwerte->setObjectName(QStringLiteral("tblGrenzwerte"));
    tblGrenzwerte->setHorizontalHeaderLabels({QStringLiteral("Größe"), QStringLiteral("Bewertung"),
                                              QStringLiteral("Fenster"), QStringLiteral("Länge (s)"),
                                              QStringLiteral("Pegel (dB)"), QStringLiteral("Bezeichnung")});
    tblGrenzwerte->setProperty(ColumnNamesProperty,
                               QStringList{QStringLiteral("colGroesse"), QStringLiteral("colBewertung"),
                                           QStringLiteral("colFenster"), QStringLiteral("colLaenge"),
                                           QStringLiteral("colPegel"), QStringLiteral("colBezeichnung")});
    tblGrenzwerte->verticalHeader()->setVisible(false);
    tblGrenzwerte->horizontalHeader()->setStretchLastSection(true);
    tblGrenzwerte->setSelectionBehavior(QAbstractItemView::SelectRows);
    tblGrenzwerte->setSelectionMode(QAbstractItemView::SingleSelection);

    edtEigeneVorgabe = new QLineEdit;
    edtEigeneVorgabe->setObjectName(QStringLiteral("edtEigeneVorgabe"));
    btnGrenzwertHinzufuegen = new QPushButton(QStringLiteral("Grenzwert hinzufügen"));
    btnGrenzwertHinzufuegen->setObjectName(QStringLiteral("btnGrenzwertHinzufuegen"));
    btnGrenzwertEntfernen = new QPushButton(QStringLiteral("Grenzwert entfernen"));
    btnGrenzwertEntfernen->setObjectName(QStringLiteral("btnGrenzwertEntfernen"));
    // Not auto-default, so pressing Enter in an editor does not press these buttons when the page
    // sits in a dialog.
    for (QPushButton* b : {btnGrenzwertHinzufuegen, btnGrenzwertEntfernen})
        b->setAutoDefault(false);
    lblGrenzwertHinweis = namedLabel("lblGrenzwertHinweis", QString());
    lblGrenzwertHinweis->setStyleSheet(QStringLiteral("QLabel { color: #d00000; font-weight: bold; }"));
    lblGrenzwertHinweis->setWordWrap(true);
    lblGrenzwertHinweis->setVisible(false);

    auto* alarm = new QGroupBox(QStringLiteral(" Alarm (alle Einstellungen): "));
    alarm->setObjectName(QStringLiteral("gbAlarm"));
    cbAlarmAktiv = new QCheckBox(QStringLiteral("Alarm, wenn ein Grenzwert überschritten wird oder kein Signal anliegt"));
    cbAlarmAktiv->setObjectName(QStringLiteral("cbAlarmAktiv"));
    spinAlarmVorwarnung = new QSpinBox;
    spinAlarmVorwarnung->setObjectName(QStringLiteral("spinAlarmVorwarnung"));
    spinAlarmVorwarnung->setRange(0, 3600);
    spinAlarmVorwarnung->setSingleStep(30);
    spinKeinSignalPegel = new QDoubleSpinBox;
    spinKeinSignalPegel->setObjectName(QStringLiteral("spinKeinSignalPegel"));
    spinKeinSignalPegel->setRange(0, 140);
    spinKeinSignalPegel->setDecimals(1);
    // Uses NumberLocale for showing and parsing the decimal value, as the level editors in the
    // table do.
    spinKeinSignalPegel->setLocale(NumberLocale());
    spinKeinSignalSekunden = new QSpinBox;
    spinKeinSignalSekunden->setObjectName(QStringLiteral("spinKeinSignalSekunden"));
    spinKeinSignalSekunden->setRange(0, 86400);
    spinKeinSignalSekunden->setSingleStep(10);
    cbAlarmTon = new QCheckBox(QStringLiteral("Alarm auch als Ton"));
    cbAlarmTon->setObjectName(QStringLiteral("cbAlarmTon"));
    auto* al = new QGridLayout(alarm);
    al->addWidget(cbAlarmAktiv, 0, 0, 1, 4);
    al->addWidget(namedLabel("lblAlarmVorwarnung", QStringLiteral("Vorwarnung (s vor dem Grenzwert):")), 1, 0);
    al->addWidget(spinAlarmVorwarnung, 1, 1);
    al->addWidget(namedLabel("lblKeinSignalPegel", QStringLiteral("Kein Signal unter (dB):")), 2, 0);
    al->addWidget(spinKeinSignalPegel, 2, 1);
    al->addWidget(namedLabel("lblKeinSignalSekunden", QStringLiteral("für (s):")), 2, 2);
    al->addWidget(spinKeinSignalSekunden, 2, 3);
    al->addWidget(cbAlarmTon, 3, 0, 1, 4);
    al->setColumnStretch(4, 1);

    auto* g = new QGridLayout;
    g->addWidget(namedLabel("lblGrenzwertvorgabe", QStringLiteral("Grenzwertvorgabe:")), 0, 0);
    g->addWidget(cmbGrenzwertvorgabe, 0, 1);
    g->addWidget(lblGrenzwertQuelle, 1, 1);
    g->addWidget(namedLabel("lblEigeneVorgabe", QStringLiteral("Name der eigenen Vorgabe:")), 2, 0);
    g->addWidget(edtEigeneVorgabe, 2, 1);
    g->setColumnStretch(1, 1);
    auto* knoepfe = new QHBoxLayout;
    knoepfe->addWidget(btnGrenzwertHinzufuegen);
    knoepfe->addWidget(btnGrenzwertEntfernen);
    knoepfe->addStretch(1);

    auto* l = new QVBoxLayout(this);
    l->addLayout(g);
    l->addWidget(tblGrenzwerte, 1);
    l->addLayout(knoepfe);
    l->addWidget(lblGrenzwertHinweis);
    l->addWidget(alarm);

    // The list: the built-in presets, then the user's own under its name.
    m_presets = RegulationPresets::builtIn();
    for (const RegulationPreset& p : m_presets)
        cmbGrenzwertvorgabe->addItem(p.name);
    // The user's preset is appended after the built-ins, so the last index always means the user's
    // own; userPresetShown, presetChosen and writeUserPreset rely on this.
    m_presets << RegulationPresets::readUserPreset(m_ini);
    cmbGrenzwertvorgabe->addItem(m_presets.last().name);
    // The first addItem made index 0 current; -1 clears that, and because the signal is connected
    // only below, neither change reaches presetChosen.
    cmbGrenzwertvorgabe->setCurrentIndex(-1);
    showAlarmSettings();

    connect(cmbGrenzwertvorgabe, &QComboBox::currentIndexChanged, this, &GrenzwertSeite::presetChosen);
    connect(edtEigeneVorgabe, &QLineEdit::editingFinished, this, &GrenzwertSeite::writeUserPreset);
    connect(btnGrenzwertHinzufuegen, &QPushButton::clicked, this, &GrenzwertSeite::addLimit);
    connect(btnGrenzwertEntfernen, &QPushButton::clicked, this, &GrenzwertSeite::removeLimit);
    for (QCheckBox* box : {cbAlarmAktiv, cbAlarmTon})
        connect(box, &QCheckBox::toggled, this, &GrenzwertSeite::writeAlarmSettings);
    for (QSpinBox* spin : {spinAlarmVorwarnung, spinKeinSignalSekunden})
        connect(spin, &QSpinBox::valueChanged, this, &GrenzwertSeite::writeAlarmSettings);
    connect(spinKeinSignalPegel, &QDoubleSpinBox::valueChanged, this, &GrenzwertSeite::writeAlarmSettings);
    setEnabled(false);
}

void GrenzwertSeite::showAlarmSettings()
{
    // Locked because setChecked and setValue emit toggled and valueChanged, which would otherwise
    // call writeAlarmSettings with half-filled controls.
    const Sperre sperre(m_sperren);
    const AlarmSettings a = AlarmSettings::read(m_ini);
    cbAlarmAktiv->setChecked(a.enabled);
    spinAlarmVorwarnung->setValue(a.warningSeconds);
    spinKeinSignalPegel->setValue(a.noSignalLevel);
    spinKeinSignalSekunden->setValue(a.noSignalSeconds);
    cbAlarmTon->setChecked(a.sound);
    // The detail controls can only be edited while the alarm itself is on.
    for (QWidget* w : std::initializer_list<QWidget*>{spinAlarmVorwarnung, spinKeinSignalPegel,
                                                      spinKeinSignalSekunden, cbAlarmTon})
        w->setEnabled(a.enabled);
}

void GrenzwertSeite::writeAlarmSettings()
{
    if (m_sperren)
        return;
    // Starts from the stored settings rather than defaults and overwrites only the five values
    // this page shows.
    AlarmSettings a = AlarmSettings::read(m_ini);
    a.enabled = cbAlarmAktiv->isChecked();
    a.warningSeconds = spinAlarmVorwarnung->value();
    a.noSignalLevel = float(spinKeinSignalPegel->value());
    a.noSignalSeconds = spinKeinSignalSekunden->value();
    a.sound = cbAlarmTon->isChecked();
    a.write(m_ini);
    // Showing the stored values again also enables or disables the detail controls after
    // cbAlarmAktiv was toggled.
    showAlarmSettings();
    emit changed();
}

bool GrenzwertSeite::userPresetShown() const
{
    // True when the combo shows its last entry, the user's own preset; false for index -1 and for
    // built-ins.
    return cmbGrenzwertvorgabe->currentIndex() == cmbGrenzwertvorgabe->count() - 1;
}

void GrenzwertSeite::showSetup(const QString& section)
{
    const Sperre sperre(m_sperren);
    m_section = section;
    // An empty section disables the whole page and shows no preset and no rows.
    setEnabled(!section.isEmpty());
    if (section.isEmpty()) {
        cmbGrenzwertvorgabe->setCurrentIndex(-1);
        fillTable({}, false);
        return;
    }
    const QString key = RegulationPresets::chosenKey(m_ini, section);
    // The loop below skips the last entry, the user's own, which is found only by UserKey; if two
    // built-ins had the same key, the later one would win.
    int index = 0; // an unknown key is in force as DIN 15905-5
    if (key == QLatin1String(RegulationPresets::UserKey))
        index = int(m_presets.size()) - 1;
    else
        for (int i = 0; i + 1 < m_presets.size(); ++i)
            if (m_presets[i].key == key)
                index = i;
    // setCurrentIndex emits no signal when the index does not change, so presetChosen is called
    // directly; the lock held here keeps it from writing back the key just read.
    if (cmbGrenzwertvorgabe->currentIndex() == index)
        presetChosen(index); // the same entry, another setup: its limits may differ (DIN's levels)
    else
        cmbGrenzwertvorgabe->setCurrentIndex(index);
}

RegulationPreset GrenzwertSeite::shownPreset() const
{
    return RegulationPresets::presetInForce(&m_ini, m_section);
}

void GrenzwertSeite::presetChosen(int index)
{
    if (index < 0 || index >= m_presets.size())
        return;
    const bool user = index == m_presets.size() - 1;
    // Only a choice the user makes while a setup is shown is stored; during showSetup the lock is
    // set and nothing is written.
    if (!m_sperren && !m_section.isEmpty()) {
        RegulationPresets::writeChosenKey(m_ini, m_section,
                                          user ? QString::fromLatin1(RegulationPresets::UserKey) : m_presets[index].key);
        emit changed();
    }
    // Locked from here on so that filling the edit and the table cannot trigger writeUserPreset.
    // The user's preset is read again from the file, a built-in with levelsFromSetup comes from
    // presetInForce for this section, and any other built-in is shown as listed.
    const Sperre sperre(m_sperren);
    // What is in force for this setup: DIN's levels come from the setup itself.
    const RegulationPreset shown = user ? RegulationPresets::readUserPreset(m_ini)
                                        : m_presets[index].levelsFromSetup ? shownPreset() : m_presets[index];
    // Where a built-in preset's values come from; the user's own needs no such line.
    lblGrenzwertQuelle->setText(user ? QString() : shown.source);
    lblGrenzwertQuelle->setVisible(!user && !shown.source.isEmpty());
    // The name edit and the add and remove buttons can be used only for the user's own preset.
    edtEigeneVorgabe->setText(user ? shown.name : QString());
    edtEigeneVorgabe->setEnabled(user);
    btnGrenzwertHinzufuegen->setEnabled(user);
    btnGrenzwertEntfernen->setEnabled(user);
    fillTable(shown, user);
}

void GrenzwertSeite::fillTable(const RegulationPreset& preset, bool editable)
{
    tblGrenzwerte->clearContents();
    tblGrenzwerte->setRowCount(int(preset.limits.size()));
    for (int row = 0; row < preset.limits.size(); ++row) {
        const RegulationLimit& limit = preset.limits[row];
        if (editable) {
            addEditableRow(row, limit);
            continue;
        }
        // Read-only row: channel 0 is shown as A and any other channel as C.
        const QString texts[ColumnCount] = {measureText(limit.measure),
                                            limit.channel == 0 ? QStringLiteral("A") : QStringLiteral("C"),
                                            windowKindText(limit.window),
                                            QString::number(limit.seconds),
                                            levelText(limit.level),
                                            limit.name()};
        for (int c = 0; c < ColumnCount; ++c) {
            auto* item = new QTableWidgetItem(texts[c]);
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            tblGrenzwerte->setItem(row, c, item);
        }
    }
    // The hint only concerns editable rows; updateRowNames below shows it again when one of them
    // is not valid.
    lblGrenzwertHinweis->setVisible(false);
    if (editable)
        updateRowNames();
    tblGrenzwerte->resizeColumnsToContents();
}

void GrenzwertSeite::addEditableRow(int row, const RegulationLimit& limit)
{
    // Builds one row of editors for the user's preset. Values are set before the signals are
    // connected at the end, so filling a row writes nothing.
    const bool en = Sprache().IsEnglish();
    auto* measure = new QComboBox;
    for (const LimitMeasure m : kMeasures)
        measure->addItem(measureText(m));
    // The position of limit.measure in kMeasures, which is also the combo item index.
    measure->setCurrentIndex(int(std::find(std::begin(kMeasures), std::end(kMeasures), limit.measure) -
                                 std::begin(kMeasures)));
    auto* weighting = new QComboBox;
    weighting->addItems({QStringLiteral("A"), QStringLiteral("C")});
    weighting->setCurrentIndex(limit.channel == 1 ? 1 : 0);
    auto* kind = new QComboBox;
    kind->addItems({windowKindText(LimitWindow::Sliding), windowKindText(LimitWindow::ClockBlock)});
    kind->setCurrentIndex(limit.window == LimitWindow::ClockBlock ? 1 : 0);
    auto* seconds = new QSpinBox;
    // QSpinBox clamps setValue to this range, so a stored value outside 10..3600 shows as the
    // nearest bound.
    seconds->setRange(10, 3600);
    seconds->setSingleStep(60);
    seconds->setValue(limit.seconds);
    seconds->setToolTip(en ? QStringLiteral("10 … 3600 s; a clock block must divide the hour")
                           : QStringLiteral("10 … 3600 s; ein Uhrzeit-Block muss die Stunde teilen"));
    auto* level = new QDoubleSpinBox;
    level->setRange(30, 160);
    level->setDecimals(1);
    level->setSingleStep(0.5);
    level->setLocale(NumberLocale());
    level->setValue(limit.level);
    tblGrenzwerte->setCellWidget(row, ColMeasure, measure);
    tblGrenzwerte->setCellWidget(row, ColWeighting, weighting);
    tblGrenzwerte->setCellWidget(row, ColWindowKind, kind);
    tblGrenzwerte->setCellWidget(row, ColSeconds, seconds);
    tblGrenzwerte->setCellWidget(row, ColLevel, level);
    auto* name = new QTableWidgetItem;
    name->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    tblGrenzwerte->setItem(row, ColName, name);
    for (QComboBox* box : {measure, weighting, kind})
        connect(box, &QComboBox::currentIndexChanged, this, &GrenzwertSeite::writeUserPreset);
    connect(seconds, &QSpinBox::valueChanged, this, &GrenzwertSeite::writeUserPreset);
    connect(level, &QDoubleSpinBox::valueChanged, this, &GrenzwertSeite::writeUserPreset);
}

// Starts from RegulationLimit's defaults; a column without the expected widget, as in a read-only
// row, leaves that field at its default.
RegulationLimit GrenzwertSeite::limitOfRow(int row) const
{
    RegulationLimit limit;
    if (auto* m = qobject_cast<QComboBox*>(tblGrenzwerte->cellWidget(row, ColMeasure)))
        limit.measure = kMeasures[std::clamp(m->currentIndex(), 0, 2)];
    if (auto* w = qobject_cast<QComboBox*>(tblGrenzwerte->cellWidget(row, ColWeighting)))
        limit.channel = w->currentIndex() == 1 ? 1 : 0;
    if (auto* k = qobject_cast<QComboBox*>(tblGrenzwerte->cellWidget(row, ColWindowKind)))
        limit.window = k->currentIndex() == 1 ? LimitWindow::ClockBlock : LimitWindow::Sliding;
    if (auto* s = qobject_cast<QSpinBox*>(tblGrenzwerte->cellWidget(row, ColSeconds)))
        limit.seconds = s->value();
    if (auto* l = qobject_cast<QDoubleSpinBox*>(tblGrenzwerte->cellWidget(row, ColLevel)))
        limit.level = float(l->value());
    return limit;
}

void GrenzwertSeite::updateRowNames()
{
    // A limit the engine could not compute is named where it is typed, and not stored.
    const bool en = Sprache().IsEnglish();
    bool allValid = true;
    for (int row = 0; row < tblGrenzwerte->rowCount(); ++row) {
        const RegulationLimit limit = limitOfRow(row);
        QTableWidgetItem* item = tblGrenzwerte->item(row, ColName);
        // Rows without a name item are skipped and do not count against allValid.
        if (!item)
            continue;
        // Validity comes from limit.valid(); the hint explains it with the clock-block rule, e.g.
        // 900 s divides the hour but 1000 s does not.
        const bool ok = limit.valid();
        allValid = allValid && ok;
        item->setText(ok ? limit.name() : (en ? QStringLiteral("not valid") : QStringLiteral("ungültig")));
        item->setForeground(ok ? palette().text() : QBrush(QColor(0xd0, 0, 0)));
    }
    lblGrenzwertHinweis->setText(
        en ? QStringLiteral("A limit marked \"not valid\" is not kept: a clock block must divide the hour.")
           : QStringLiteral("Ein als \"ungültig\" markierter Grenzwert wird nicht gespeichert: ein Uhrzeit-Block "
                            "muss die Stunde teilen."));
    // The hint shows while at least one row is not valid.
    lblGrenzwertHinweis->setVisible(!allValid);
}

void GrenzwertSeite::writeUserPreset()
{
    // Only edits of the user's own preset are stored, and never while controls are being filled.
    if (m_sperren || !userPresetShown())
        return;
    updateRowNames();
    RegulationPreset user = RegulationPresets::readUserPreset(m_ini);
    const QString typed = edtEigeneVorgabe->text().trimmed();
    if (!typed.isEmpty())
        user.name = typed;
    // The limits are rebuilt from every table row in order, invalid rows included; what is kept is
    // left to RegulationPresets::writeUserPreset.
    user.limits.clear();
    for (int row = 0; row < tblGrenzwerte->rowCount(); ++row)
        user.limits << limitOfRow(row);
    RegulationPresets::writeUserPreset(m_ini, user);
    // Read back so that m_presets and the combo text show what the file actually holds; the table
    // is not refilled, so rows being typed stay in place.
    const RegulationPreset stored = RegulationPresets::readUserPreset(m_ini);
    m_presets.last() = stored;
    {
        // Blocks the combo's signals while its last item is renamed, so no slot connected to the
        // combo runs during the rename.
        const QSignalBlocker block(cmbGrenzwertvorgabe);
        cmbGrenzwertvorgabe->setItemText(cmbGrenzwertvorgabe->count() - 1, stored.name);
    }
    emit changed();
}

void GrenzwertSeite::addLimit()
{
    // At most RegulationPreset::MaxLimits rows, and only in the user's own preset.
    if (!userPresetShown() || tblGrenzwerte->rowCount() >= RegulationPreset::MaxLimits)
        return;
    const int row = tblGrenzwerte->rowCount();
    {
        // Locked while the row is added; writeUserPreset below then stores the new row once.
        const Sperre sperre(m_sperren);
        tblGrenzwerte->setRowCount(row + 1);
        RegulationLimit fresh; // LAeq 15 min, sliding
        fresh.level = 100.0f;
        addEditableRow(row, fresh);
    }
    writeUserPreset();
    btnGrenzwertHinzufuegen->setEnabled(tblGrenzwerte->rowCount() < RegulationPreset::MaxLimits);
}

void GrenzwertSeite::removeLimit()
{
    if (!userPresetShown() || tblGrenzwerte->rowCount() == 0)
        return;
    // Without a current row, the last row is removed.
    int row = tblGrenzwerte->currentRow();
    if (row < 0)
        row = tblGrenzwerte->rowCount() - 1;
    tblGrenzwerte->removeRow(row);
    writeUserPreset();
    // After a removal there is room for another row again, so Add is re-enabled.
    btnGrenzwertHinzufuegen->setEnabled(true);
}

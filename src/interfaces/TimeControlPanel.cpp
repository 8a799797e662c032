/*
 * Builds the two widget trees of the time-control panel and wires them to a TimeControl: at first
 * one the panel owns, after bindeScheduler the one passed in. The editor copies the selected entry
 * into its edits and writes each edit back into that entry as it is typed. A text that fails its
 * check is painted red and kept out of the entry, and saving writes the whole list into the
 * settings file and names what was left out. The execution side fills the manual combo with entry
 * ids, starts a crossfade by id and passes the tab choice on as automatic mode. Its labels are
 * repainted whenever the time control emits displayChanged, and a 250 ms timer drives the panel's
 * own time control until binding stops it.
 */
#include "interfaces/TimeControlPanel.h"

#include "localisation/Sprache.h"
#include "outputs/TimeControlInput.h"
#include "platform/CustomIniFile.h"
#include "platform/Formatting.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// The seven day tokens, each followed by a space, that the two "alle" buttons write into a weekday
// edit.
const QString kAllDays = QStringLiteral("Mo Di Mi Do Fr Sa So ");
// Placeholder for lblManKommando when no entry is chosen; it is set as is at construction and
// through inLanguage afterwards.
const QString kKommando = QStringLiteral("(Kommando)");

// A fixed text of the window's pairs in the language chosen now.
QString inLanguage(const QString& german)
{
    // German stays as it is unless English is chosen; then the pairs are searched in order and the
    // first pair whose German side matches wins.
    if (!Sprache().IsEnglish())
        return german;
    for (const auto& [de, en] : TSprache::InterfacesTexts())
        if (de == german)
            return en;
    // A text with no pair falls back to the German one, so a missing translation never shows an
    // empty label.
    return german;
}

// Returns the same pointer it was given, so creating, naming and assigning a widget fit in one
// expression.
template <typename T>
T* withName(T* w, const char* name)
{
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

} // namespace

// m_tc is initialised from m_own.get(); this relies on m_own being declared before m_tc in the
// class, because members are initialised in declaration order.
TimeControlPanel::TimeControlPanel(QObject* parent) : QObject(parent), m_own(std::make_unique<TimeControl>()), m_tc(m_own.get())
{
    // m_controlsWidget is read when a message is shown, not now, so the box is parented to the
    // widget built just below.
    ShowMessage = [this](const QString& text) {
        QMessageBox::information(m_controlsWidget, QStringLiteral("Pegrix 2023"), text);
    };
    // The widgets must exist before displayChanged is connected, because showLabels writes into
    // them.
    buildControlsWidget();
    buildEditor();
    connect(m_tc, &TimeControl::displayChanged, this, &TimeControlPanel::showLabels);
    m_takt.setObjectName(QStringLiteral("timZeitsteuerung"));
    m_takt.setInterval(250);
    // Only the panel's own time control is driven from here; bindeScheduler stops this timer.
    connect(&m_takt, &QTimer::timeout, m_tc, &TimeControl::PruefeZeitsteuerung);
    m_takt.start();
}

void TimeControlPanel::bindeScheduler(TimeControl& scheduler)
{
    // Binding the same scheduler twice does nothing, so the list and selection are not rebuilt
    // needlessly.
    if (m_tc == &scheduler)
        return;
    // The interfaces cycle's time control takes over: it runs its crossfades on the limiter's values
    // and its scheduler on the send timer's second, whether this panel exists or not.
    m_takt.stop();
    // Drops every connection from the old time control to this panel, so its displayChanged no
    // longer repaints the labels.
    disconnect(m_tc, nullptr, this, nullptr);
    m_tc = &scheduler;
    connect(m_tc, &TimeControl::displayChanged, this, &TimeControlPanel::showLabels);
    // The new time control takes the mode of the tab shown now: index 1 means automatic.
    m_tc->setAutomatisch(tcSteuerung->currentIndex() == 1);
    // With a settings file the entries are read anew into the new time control; otherwise the list
    // shows its entries, with the first selected, or none when it is empty.
    if (m_ini)
        laden(); // what the window loaded so far went to the panel's own
    else
        fillEntryList(m_tc->count() > 0 ? 0 : -1);
    showLabels();
    // The own time control is destroyed last, once m_tc points elsewhere and its signals are
    // disconnected. A later bind finds m_own empty, so the reset does nothing.
    m_own.reset();
}

// A widget placed in a layout has a parent and is deleted with it. The QPointer then reads null,
// so nothing is deleted twice.
TimeControlPanel::~TimeControlPanel()
{
    // Widgets nobody placed are ours.
    for (QWidget* w : {m_controlsWidget.data(), m_editor.data()})
        if (w && !w->parent())
            delete w;
}

void TimeControlPanel::buildControlsWidget()
{
    m_controlsWidget = withName(new QWidget, "pnlZeitsteuerung");
    tcSteuerung = withName(new QTabWidget(m_controlsWidget), "tcSteuerung");

    // Created without a parent; addTab below reparents it into tcSteuerung.
    auto* manuell = withName(new QWidget, "tabManuell");
    cmbManuell = withName(new QComboBox(manuell), "cmbManuell");
    cmbManuell->setMinimumWidth(220);
    btnManGo = withName(new QPushButton(QStringLiteral("Überblenden"), manuell), "btnManGo");
    lblManUeberblendzeit = withName(new QLabel(QStringLiteral("Überblendzeit [s]"), manuell), "lblManUeberblendzeit");
    edtManUeberblendzeit = withName(new QLineEdit(manuell), "edtManUeberblendzeit");
    edtManUeberblendzeit->setMaximumWidth(80);
    lblManKommando = withName(new QLabel(kKommando, manuell), "lblManKommando");
    auto* m = new QGridLayout(manuell);
    m->addWidget(cmbManuell, 0, 0, 1, 2);
    m->addWidget(btnManGo, 0, 2);
    m->addWidget(lblManUeberblendzeit, 1, 0);
    m->addWidget(edtManUeberblendzeit, 1, 1);
    m->addWidget(lblManKommando, 2, 0, 1, 3);
    // Extra width goes to the empty column 3, so the combo, button and edit keep their natural
    // widths.
    m->setColumnStretch(3, 1);

    auto* automatisch = withName(new QWidget, "tabAutomatisch");
    lblAutDatum = withName(new QLabel(automatisch), "lblAutDatum");
    lblAutName = withName(new QLabel(automatisch), "lblAutName");
    lblAutKommando = withName(new QLabel(automatisch), "lblAutKommando");
    auto* a = new QVBoxLayout(automatisch);
    a->addWidget(lblAutDatum);
    a->addWidget(lblAutName);
    a->addWidget(lblAutKommando);
    a->addStretch(1);

    // At every start "Steuerung manuell": automatic execution is chosen again each time.
    tcSteuerung->addTab(manuell, QStringLiteral("Steuerung manuell"));
    tcSteuerung->addTab(automatisch, QStringLiteral("Steuerung automatisch"));
    // Tab index 0 means manual and 1 automatic; tcSteuerungChange and bindeScheduler both test for
    // == 1.
    tcSteuerung->setCurrentIndex(0);

    lblTcFortschritt = withName(new QLabel(m_controlsWidget), "lblTcFortschritt");
    auto* l = new QVBoxLayout(m_controlsWidget);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(tcSteuerung);
    l->addWidget(lblTcFortschritt);

    // Connected after setCurrentIndex(0), so building the tabs never calls tcSteuerungChange and
    // the mode is left as the time control had it.
    connect(tcSteuerung, &QTabWidget::currentChanged, this, &TimeControlPanel::tcSteuerungChange);
    connect(cmbManuell, &QComboBox::currentIndexChanged, this, &TimeControlPanel::cmbManuellChange);
    connect(btnManGo, &QPushButton::clicked, this, &TimeControlPanel::btnManGoClick);
}

void TimeControlPanel::buildEditor()
{
    m_editor = withName(new QWidget, "pnlTimeControl");
    QWidget* e = m_editor;
    lbTimeControl = withName(new QListWidget(e), "lbTimeControl");
    btnTcNeu = withName(new QPushButton(QStringLiteral("Neuer Eintrag"), e), "btnTcNeu");
    btnTcLoeschen = withName(new QPushButton(QStringLiteral("Eintrag löschen"), e), "btnTcLoeschen");
    btnTcHoch = withName(new QPushButton(QStringLiteral("nach oben"), e), "btnTcHoch");
    btnTcRunter = withName(new QPushButton(QStringLiteral("nach unten"), e), "btnTcRunter");
    btnTcSpeichern = withName(new QPushButton(QStringLiteral("Speichern"), e), "btnTcSpeichern");

    edtTcName = withName(new QComboBox(e), "edtTcName");
    edtTcName->setEditable(true);
    // Typed names stay in the edit text only and never join the list of suggested names.
    edtTcName->setInsertPolicy(QComboBox::NoInsert);
    edtTcName->addItems({QStringLiteral("Nacht"), QStringLiteral("Tag"), QStringLiteral("Tag Wochentag"),
                         QStringLiteral("Tag Sonn- und Feiertag"), QStringLiteral("Ruhezeit Morgen Wochentag"),
                         QStringLiteral("Ruhezeit Morgen Sonn- und Feiertag"),
                         QStringLiteral("Ruhezeit Mittag Sonn- und Feiertag"), QStringLiteral("Ruhezeit Abend")});
    // Starts empty rather than showing the first suggestion.
    edtTcName->setCurrentIndex(-1);
    edtTcDatum = withName(new QLineEdit(e), "edtTcDatum");
    edtTcNichtDatum = withName(new QLineEdit(e), "edtTcNichtDatum");
    edtTcWochentag = withName(new QLineEdit(e), "edtTcWochentag");
    edtTcNichtWochentag = withName(new QLineEdit(e), "edtTcNichtWochentag");
    edtTcUhrzeitStart = withName(new QLineEdit(e), "edtTcUhrzeitStart");
    edtTcDauerSekunden = withName(new QLineEdit(e), "edtTcDauerSekunden");
    edtTcKommando = withName(new QLineEdit(e), "edtTcKommando");
    lblTcKommandoFehler = withName(new QLabel(e), "lblTcKommandoFehler");
    lblTcKommandoFehler->setStyleSheet(QStringLiteral("color: #c00000; font-weight: bold;"));
    lblTcKommandoFehler->setWordWrap(true); // a long reason wraps, the window keeps its width
    lblTcKommandoFehler->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    btnTcWochentagAlle = withName(new QPushButton(QStringLiteral("alle"), e), "btnTcWochentagAlle");
    btnTcNichtWochentagAlle = withName(new QPushButton(QStringLiteral("alle"), e), "btnTcNichtWochentagAlle");
    lblTcLegende = withName(new QLabel(e), "lblTcLegende");
    lblTcLegende->setText(QStringLiteral("V - Verstärkung\r\nP - Peak-Limiter\r\nL - Limiter RMS\r\n"
                                         "R - Ratio RMS-Limiter\r\nA - Bezugspegel [A]\r\nC - Bezugspegel [C]"));
    lblTcLaeuft = withName(new QLabel(e), "lblTcLaeuft");
    lblTcStatus = withName(new QLabel(e), "lblTcStatus");
    lblTcStatus->setStyleSheet(QStringLiteral("color: #c00000; font-weight: bold;"));
    lblTcStatus->setWordWrap(true);
    lblTcStatus->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

    auto* links = new QVBoxLayout;
    links->addWidget(lbTimeControl, 1);
    auto* buttonRow = new QGridLayout;
    buttonRow->addWidget(btnTcNeu, 0, 0);
    buttonRow->addWidget(btnTcLoeschen, 0, 1);
    buttonRow->addWidget(btnTcHoch, 1, 0);
    buttonRow->addWidget(btnTcRunter, 1, 1);
    buttonRow->addWidget(btnTcSpeichern, 2, 0, 1, 2);
    links->addLayout(buttonRow);

    auto* felder = new QGridLayout;
    int r = 0;
    // Each call puts a label in column 0, the field in column 1 and an optional widget in column
    // 2, then moves to the next row, so rows appear in call order.
    const auto textRow = [&](const QString& text, QWidget* feld, QWidget* besideWidget = nullptr) {
        felder->addWidget(new QLabel(text, e), r, 0);
        felder->addWidget(feld, r, 1);
        if (besideWidget)
            felder->addWidget(besideWidget, r, 2);
        ++r;
    };
    textRow(QStringLiteral("Name"), edtTcName);
    textRow(QStringLiteral("Datum"), edtTcDatum);
    textRow(QStringLiteral("nicht Datum"), edtTcNichtDatum);
    textRow(QStringLiteral("Wochentag"), edtTcWochentag, btnTcWochentagAlle);
    textRow(QStringLiteral("nicht Wochentag"), edtTcNichtWochentag, btnTcNichtWochentagAlle);
    textRow(QStringLiteral("Uhrzeit Start"), edtTcUhrzeitStart);
    textRow(QStringLiteral("Überblendzeit [s]"), edtTcDauerSekunden);
    textRow(QStringLiteral("Kommando"), edtTcKommando);
    // The error label and the legend sit under the fields in columns 1–2; the running and status
    // labels span all three columns.
    felder->addWidget(lblTcKommandoFehler, r++, 1, 1, 2);
    felder->addWidget(lblTcLegende, r++, 1, 1, 2);
    felder->addWidget(lblTcLaeuft, r++, 0, 1, 3);
    felder->addWidget(lblTcStatus, r++, 0, 1, 3);
    // The stretch on the row after the last pushes all rows to the top.
    felder->setRowStretch(r, 1);
    felder->setColumnStretch(1, 1);

    auto* layout = new QHBoxLayout(e);
    layout->addLayout(links, 1);
    layout->addLayout(felder, 2);

    // fillEntryList and selectEntry block this signal while they work and call the handler once
    // themselves.
    connect(lbTimeControl, &QListWidget::currentRowChanged, this, &TimeControlPanel::lbTimeControlChange);
    // These signals also fire when lbTimeControlChange sets the texts, which is why edtTcChange
    // checks FTcChange.
    connect(edtTcName, &QComboBox::editTextChanged, this, &TimeControlPanel::edtTcChange);
    for (QLineEdit* edt : {edtTcDatum, edtTcNichtDatum, edtTcWochentag, edtTcNichtWochentag, edtTcUhrzeitStart,
                           edtTcDauerSekunden, edtTcKommando})
        connect(edt, &QLineEdit::textChanged, this, &TimeControlPanel::edtTcChange);
    connect(btnTcNeu, &QPushButton::clicked, this, &TimeControlPanel::btnTcNeuClick);
    connect(btnTcLoeschen, &QPushButton::clicked, this, &TimeControlPanel::btnTcLoeschenClick);
    connect(btnTcHoch, &QPushButton::clicked, this, &TimeControlPanel::btnTcHochClick);
    connect(btnTcRunter, &QPushButton::clicked, this, &TimeControlPanel::btnTcRunterClick);
    connect(btnTcWochentagAlle, &QPushButton::clicked, this, &TimeControlPanel::btnTcWochentagAlleClick);
    connect(btnTcNichtWochentagAlle, &QPushButton::clicked, this, &TimeControlPanel::btnTcNichtWochentagAlleClick);
    connect(btnTcSpeichern, &QPushButton::clicked, this, &TimeControlPanel::btnTcSpeichernClick);
}

// --- editor ------------------------------------------------------------------------------------------------

TTimeControlItem* TimeControlPanel::selectedEntry()
{
    const int row = lbTimeControl->currentRow();
    // Null when nothing is selected (row -1) or when the row is past the last entry.
    return row >= 0 && row < m_tc->count() ? &m_tc->eintrag(row) : nullptr;
}

void TimeControlPanel::fillEntryList(int auswahl)
{
    {
        // The blocker keeps clear() and addItem() from firing lbTimeControlChange for intermediate
        // rows.
        const QSignalBlocker block(lbTimeControl);
        lbTimeControl->clear();
        for (int i = 0; i < m_tc->count(); ++i)
            lbTimeControl->addItem(m_tc->eintrag(i).Name());
    }
    // An auswahl of -1 or one out of range leaves no selection and clears the edits.
    selectEntry(auswahl);
}

void TimeControlPanel::selectEntry(int index)
{
    {
        const QSignalBlocker block(lbTimeControl);
        // For example, index 5 with three entries gives -1, no selection.
        lbTimeControl->setCurrentRow(index >= 0 && index < m_tc->count() ? index : -1);
    }
    // Called directly because the blocker suppressed the signal; the edits are reloaded even when
    // the row did not change.
    lbTimeControlChange();
}

void TimeControlPanel::lbTimeControlChange()
{
    const TTimeControlItem* e = selectedEntry();
    // Makes the textChanged calls below return early in edtTcChange, so loading does not write
    // back into the entry.
    FTcChange = true;
    edtTcName->setEditText(e ? e->Name() : QString());
    edtTcDatum->setText(e ? e->Datum() : QString());
    edtTcNichtDatum->setText(e ? e->NichtDatum() : QString());
    edtTcWochentag->setText(e ? e->Wochentag() : QString());
    edtTcNichtWochentag->setText(e ? e->NichtWochentag() : QString());
    edtTcUhrzeitStart->setText(e ? e->UhrzeitStart() : QString());
    edtTcDauerSekunden->setText(e ? QString::number(e->DauerSekunden()) : QString());
    edtTcKommando->setText(e ? e->Kommando() : QString());
    FTcChange = false;
    // Stored texts that cannot work (from older settings) are marked as well.
    for (const auto& [edit, field] : {std::pair{edtTcDatum, TimeControlField::Datum},
                                      std::pair{edtTcNichtDatum, TimeControlField::NichtDatum},
                                      std::pair{edtTcWochentag, TimeControlField::Wochentag},
                                      std::pair{edtTcNichtWochentag, TimeControlField::NichtWochentag},
                                      std::pair{edtTcUhrzeitStart, TimeControlField::UhrzeitStart},
                                      std::pair{edtTcDauerSekunden, TimeControlField::DauerSekunden},
                                      std::pair{edtTcKommando, TimeControlField::Kommando}})
        markField(edit, field);
    // The rejected-piece label is brought in line with the loaded command.
    checkCommand();
}

void TimeControlPanel::edtTcChange()
{
    // One handler serves all eight edits, so each change rechecks and writes back every field, not
    // only the one typed in.
    TTimeControlItem* e = selectedEntry();
    // With no entry selected, typed text stays in the edits and reaches no entry.
    if (FTcChange || !e)
        return;
    const QString name = edtTcName->currentText();
    if (name != e->Name()) {
        e->SetName(name);
        // currentItem() is not null here, because selectedEntry found a valid current row.
        lbTimeControl->currentItem()->setText(name);
    }
    // A field that cannot work is marked where it is typed and not taken into the entry, which keeps
    // what it had.
    if (markField(edtTcDatum, TimeControlField::Datum))
        e->SetDatum(edtTcDatum->text());
    if (markField(edtTcNichtDatum, TimeControlField::NichtDatum))
        e->SetNichtDatum(edtTcNichtDatum->text());
    if (markField(edtTcWochentag, TimeControlField::Wochentag))
        e->SetWochentag(edtTcWochentag->text());
    if (markField(edtTcNichtWochentag, TimeControlField::NichtWochentag))
        e->SetNichtWochentag(edtTcNichtWochentag->text());
    if (markField(edtTcUhrzeitStart, TimeControlField::UhrzeitStart))
        e->SetUhrzeitStart(edtTcUhrzeitStart->text().trimmed());
    if (markField(edtTcDauerSekunden, TimeControlField::DauerSekunden))
        e->SetDauerSekunden(StrToIntDef(edtTcDauerSekunden->text().trimmed(), 0));
    if (markField(edtTcKommando, TimeControlField::Kommando))
        e->SetKommando(edtTcKommando->text());
    checkCommand();
}

bool TimeControlPanel::markField(QLineEdit* edit, TimeControlField field)
{
    // The check uses the current format settings, so the same text can pass or fail depending on
    // the decimal separator.
    const QString error = timeControlInputError(field, edit->text(), FormatSettings());
    edit->setStyleSheet(error.isEmpty() ? QString() : QStringLiteral("QLineEdit { background-color: #ffb0b0; }"));
    edit->setToolTip(error);
    // A dynamic property, so stylesheets or tests can query the state without reading the tooltip.
    edit->setProperty("invalid", !error.isEmpty());
    // True exactly when the check returned no reason.
    return error.isEmpty();
}

// Runs the same checks as markField but leaves the edits untouched; the result lists one "name:
// reason" per failing field, in the order of the table below, and the name combo is not checked.
QStringList TimeControlPanel::fieldsNotTaken() const
{
    QStringList named;
    const std::pair<QLineEdit*, TimeControlField> fields[] = {
        {edtTcDatum, TimeControlField::Datum},
        {edtTcNichtDatum, TimeControlField::NichtDatum},
        {edtTcWochentag, TimeControlField::Wochentag},
        {edtTcNichtWochentag, TimeControlField::NichtWochentag},
        {edtTcUhrzeitStart, TimeControlField::UhrzeitStart},
        {edtTcDauerSekunden, TimeControlField::DauerSekunden},
        {edtTcKommando, TimeControlField::Kommando},
    };
    for (const auto& [edit, field] : fields) {
        const QString error = timeControlInputError(field, edit->text(), FormatSettings());
        if (!error.isEmpty())
            named << timeControlFieldName(field) + QStringLiteral(": ") + error;
    }
    return named;
}

void TimeControlPanel::checkCommand()
{
    // A piece that is left out is named where it is typed, so "V=3.5" on a comma system is seen at once.
    TimeControlValues probe;
    // Parses into a throwaway value set, so neither the entry nor the time control changes.
    const QStringList rejected = applyCommand(edtTcKommando->text(), probe);
    // An empty list clears the label; otherwise the prefix text is followed by the rejected
    // pieces, separated by spaces.
    lblTcKommandoFehler->setText(rejected.isEmpty() ? QString() : GetText(2804) + rejected.join(u' '));
}

void TimeControlPanel::btnTcNeuClick()
{
    // The value returned by addTimeControlEntry is used as the selection, so the new entry shows
    // in the edits at once.
    fillEntryList(m_tc->addTimeControlEntry(QStringLiteral("Neuer Eintrag")));
}

void TimeControlPanel::btnTcLoeschenClick()
{
    const int row = lbTimeControl->currentRow();
    // Does nothing without a valid selection; the value returned by removeEntry chooses the row
    // selected afterwards.
    if (row < 0 || row >= m_tc->count())
        return;
    fillEntryList(m_tc->removeEntry(row));
}

void TimeControlPanel::btnTcHochClick()
{
    const int row = lbTimeControl->currentRow();
    // Whatever index moveEntry returns is selected; an out-of-range value leaves no selection.
    if (row >= 0)
        fillEntryList(m_tc->moveEntry(row, -1));
}

void TimeControlPanel::btnTcRunterClick()
{
    const int row = lbTimeControl->currentRow();
    if (row >= 0)
        fillEntryList(m_tc->moveEntry(row, +1));
}

void TimeControlPanel::btnTcWochentagAlleClick()
{
    // With an empty list, an entry is created first, so that setText's textChanged reaches
    // edtTcChange with an entry selected. If entries exist but none is selected, the text stays in
    // the edit only.
    if (m_tc->count() == 0)
        btnTcNeuClick();
    edtTcWochentag->setText(kAllDays);
}

void TimeControlPanel::btnTcNichtWochentagAlleClick()
{
    if (m_tc->count() == 0)
        btnTcNeuClick();
    edtTcNichtWochentag->setText(kAllDays);
}

bool TimeControlPanel::btnTcSpeichernClick()
{
    // Without a settings file nothing is written and false is returned.
    if (!m_ini)
        return false;
    // The entries go into the ini object first; UpdateFile then writes it out and reports a
    // failure through `error`.
    m_tc->speichern(*m_ini);
    QString error;
    if (!m_ini->UpdateFile(&error)) {
        const QString text = GetText(2805) + error;
        lblTcStatus->setText(text);
        if (OnError)
            OnError(text);
        return false;
    }
    // What was typed but not taken is named: the entry keeps its earlier value for it.
    const QStringList notTaken = fieldsNotTaken();
    if (!notTaken.isEmpty()) {
        lblTcStatus->setText(GetText(2806) + notTaken.join(QStringLiteral("; ")));
        // Still a success: the file was written, holding each entry's earlier value for the named
        // fields.
        return true;
    }
    lblTcStatus->clear();
    return true;
}

void TimeControlPanel::laden()
{
    if (!m_ini)
        return;
    // Unsaved edits to the entries are replaced by what the file holds.
    m_tc->laden(*m_ini);
    fillEntryList(m_tc->count() > 0 ? 0 : -1);
}

// --- execution ---------------------------------------------------------------------------------------------

void TimeControlPanel::limiterShown()
{
    {
        // The blocker keeps clear() and addItem() from calling cmbManuellChange, so the
        // placeholder is set by hand below.
        const QSignalBlocker block(cmbManuell);
        cmbManuell->clear();
        for (int i = 0; i < m_tc->count(); ++i)
            cmbManuell->addItem(m_tc->eintrag(i).Name(), QVariant::fromValue(m_tc->eintrag(i).Id()));
        // No entry is preselected, so a crossfade needs an explicit choice.
        cmbManuell->setCurrentIndex(-1);
    }
    lblManKommando->setText(inLanguage(kKommando));
}

void TimeControlPanel::cmbManuellChange()
{
    // The list holds ids, never entries: one deleted meanwhile is simply no choice.
    const TTimeControlItem* e =
        cmbManuell->currentIndex() < 0 ? nullptr : m_tc->eintragMitId(cmbManuell->currentData().toULongLong());
    // With no choice, or with an id whose entry is gone, the placeholder shows instead of a
    // command.
    lblManKommando->setText(e ? e->Kommando() : inLanguage(kKommando));
}

void TimeControlPanel::btnManGoClick()
{
    const TTimeControlItem* e =
        cmbManuell->currentIndex() < 0 ? nullptr : m_tc->eintragMitId(cmbManuell->currentData().toULongLong());
    // The entry, which may be null, and the raw crossfade-time text go to startManually; when it
    // refuses, a message is shown if a handler is set.
    if (!m_tc->startManually(e, edtManUeberblendzeit->text()) && ShowMessage)
        ShowMessage(GetText(2803));
}

void TimeControlPanel::tcSteuerungChange()
{
    // Index 1 switches automatic execution on and index 0 switches it off.
    m_tc->setAutomatisch(tcSteuerung->currentIndex() == 1);
}

void TimeControlPanel::showLabels()
{
    // All texts come ready-made from the time control; this only copies them.
    lblTcFortschritt->setText(m_tc->lblTcFortschritt());
    lblAutDatum->setText(m_tc->lblAutDatum());
    lblAutName->setText(m_tc->lblAutName());
    lblAutKommando->setText(m_tc->lblAutKommando());
    const TTimeControlItem* crossfadeRunning = m_tc->ueberblendung();
    // The running line is shown only while a crossfade entry exists and progress text is present;
    // its name, command and progress fill the three placeholders.
    lblTcLaeuft->setText(crossfadeRunning && !m_tc->lblTcFortschritt().isEmpty()
                             ? Format(GetText(2807), {crossfadeRunning->Name(), crossfadeRunning->Kommando(),
                                                      m_tc->lblTcFortschritt()})
                             : QString());
}

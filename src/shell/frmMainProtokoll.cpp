// The "Protokoll" tab: bound to the session's protocol model, and the templates.

#include "shell/frmMain.h"

#include "files/Dateiverwaltung.h"
#include "files/ProtocolModel.h"
#include "localisation/Sprache.h"
#include "platform/Formatting.h"
#include "session/MeasuringSession.h"

#include "files/Protokoll.h"
#include "shell/Templates.h"

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QStyle>

// Together with setMemoLines, this converts between the memo text and a list of lines; writing
// joins the lines with '\n'.
QStringList TfrmMain::memoLines(const QPlainTextEdit* memo) const
{
    return splitMemoText(memo->toPlainText());
}

void TfrmMain::setMemoLines(QPlainTextEdit* memo, const QStringList& lines)
{
    memo->setPlainText(lines.join('\n'));
}

// The array is indexed by the enum's value, and bindProtocol fills it, so this only returns
// controls after binding.
QWidget* TfrmMain::protocolField(ProtocolField field) const
{
    return m_protocolFields[std::size_t(field)];
}

// Each entry in ProtocolFields is looked up by its object name under the Protokoll tab. Typing
// writes to the model at once. The model's fieldChanged comes back through showProtocolField,
// which leaves equal text alone, so each change makes only one round trip.
void TfrmMain::bindProtocol()
{
    ProtocolModel& model = m_session.protocol();
    for (const ProtocolFieldInfo& info : ProtocolFields) {
        QWidget* control = tabProtokoll->findChild<QWidget*>(QString::fromLatin1(info.control));
        Q_ASSERT(control);
        m_protocolFields[std::size_t(info.field)] = control;
        const ProtocolField field = info.field;
        if (auto* edit = qobject_cast<QLineEdit*>(control))
            connect(edit, &QLineEdit::textChanged, this,
                    [&model, field](const QString& text) { model.setText(field, text); });
        else if (auto* memo = qobject_cast<QPlainTextEdit*>(control))
            connect(memo, &QPlainTextEdit::textChanged, this,
                    [&model, field, memo] { model.setText(field, memo->toPlainText()); });
        // The control is filled from the model before fieldChanged is connected, so this first
        // fill needs no signal.
        showProtocolField(field);
    }
    // Only a frame: background and text colours stay those of the current style, light or dark.
    edtProtDatum->setStyleSheet(QStringLiteral("QLineEdit[keinDatum=\"true\"] { border: 2px solid #e0301e; }"));
    markProtocolDate();
    connect(&model, &ProtocolModel::fieldChanged, this, &TfrmMain::showProtocolField);

    // Events are loaded whole once. After that, each new event is appended, and a replaced list
    // reloads the full text.
    memMessungEreignisse->setPlainText(model.events());
    connect(&model, &ProtocolModel::eventAppended, memMessungEreignisse, &QPlainTextEdit::appendPlainText);
    connect(&model, &ProtocolModel::eventsReplaced, this,
            [this] { memMessungEreignisse->setPlainText(m_session.protocol().events()); });
}

void TfrmMain::showProtocolField(ProtocolField field)
{
    // Only a text that came from elsewhere is put in: the control being typed in keeps its cursor.
    const QString& text = m_session.protocol().text(field);
    QWidget* control = protocolField(field);
    if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        if (edit->text() != text)
            edit->setText(text);
    } else if (auto* memo = qobject_cast<QPlainTextEdit*>(control)) {
        if (memo->toPlainText() != text)
            memo->setPlainText(text);
    }
    if (field == ProtocolField::Datum)
        markProtocolDate();
}

// Without the early return, every keystroke would repolish the field. Qt applies a style-sheet
// selector on a dynamic property only after unpolish and polish.
void TfrmMain::markProtocolDate()
{
    // The same reading the file store uses: what it cannot read, it replaces by the measuring day's date.
    const QString& text = m_session.protocol().text(ProtocolField::Datum);
    TDateTime datum = 0;
    const bool keinDatum = !TDateiverwaltung::parseProtocolDate(text, datum);
    edtProtDatum->setToolTip(keinDatum ? Format(GetText(1909), {text}) : QString());
    if (edtProtDatum->property("keinDatum").toBool() == keinDatum)
        return;
    edtProtDatum->setProperty("keinDatum", keinDatum);
    edtProtDatum->style()->unpolish(edtProtDatum);
    edtProtDatum->style()->polish(edtProtDatum);
    edtProtDatum->update();
}

QString TfrmMain::GetProtokoll() const
{
    return m_session.protocol().GetProtokoll();
}

void TfrmMain::ProtokollSetzen(const QString& text)
{
    m_session.protocol().ProtokollSetzen(text);
}

// If the template fails to load, the control keeps its text. Setting the text fires textChanged,
// so the protocol model takes over the template as well.
void TfrmMain::LoadVorlage(QWidget* control, const QString& name)
{
    QStringList lines;
    if (!Templates(m_templateFolder).loadLines(name, lines))
        return;
    if (auto* edit = qobject_cast<QLineEdit*>(control))
        edit->setText(Templates::asOneLine(lines));
    else if (auto* memo = qobject_cast<QPlainTextEdit*>(control))
        setMemoLines(memo, lines);
}

// A line edit is split the same way as a memo. A control of any other kind saves an empty list. A
// failed save is written to the event log.
void TfrmMain::SaveVorlage(QWidget* control, const QString& name)
{
    QStringList lines;
    if (auto* edit = qobject_cast<QLineEdit*>(control))
        lines = splitMemoText(edit->text());
    else if (auto* memo = qobject_cast<QPlainTextEdit*>(control))
        lines = memoLines(memo);
    QString error;
    if (!Templates(m_templateFolder).Speichern(name, lines, &error))
        SchreibeEreignis(error);
}

void TfrmMain::LoadVorlagen()
{
    for (const auto& [control, name] : m_templateFields)
        LoadVorlage(control, name);
}

void TfrmMain::saveAllTemplates()
{
    for (const auto& [control, name] : m_templateFields)
        SaveVorlage(control, name);
}

// If several entries name the control, the last one wins. A control without a template gets no
// menu, so showTemplateMenu shows nothing. The unique_ptr owns the menu and deletes it once exec
// has returned.
std::unique_ptr<QMenu> TfrmMain::templateMenu(QWidget* control)
{
    QString name;
    for (const auto& [feld, templateName] : m_templateFields)
        if (feld == control)
            name = templateName;
    if (name.isEmpty())
        return nullptr;
    auto menu = std::make_unique<QMenu>(this);
    menu->setObjectName(QStringLiteral("pmVorlagen"));
    menu->addAction(QStringLiteral("Vorlage öffnen"), this, [=, this] { LoadVorlage(control, name); });
    menu->addAction(QStringLiteral("Vorlage speichern"), this, [=, this] { SaveVorlage(control, name); });
    menu->addSeparator();
    menu->addAction(QStringLiteral("Alle Vorlagen öffnen"), this, [this] { LoadVorlagen(); });
    menu->addAction(QStringLiteral("Alle Vorlagen speichern"), this, [this] { saveAllTemplates(); });
    return menu;
}

void TfrmMain::showTemplateMenu(QWidget* control, const QPoint& pos)
{
    // The position is in the control's coordinates; it is mapped to global coordinates, and exec
    // blocks until the menu closes.
    if (auto menu = templateMenu(control))
        menu->exec(control->mapToGlobal(pos));
}

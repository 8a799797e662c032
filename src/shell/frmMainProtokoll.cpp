// The "Protokoll" tab: its fields as the file store and the value server see them, and the templates.

#include "shell/frmMain.h"

#include "shell/Protokoll.h"
#include "shell/Vorlagen.h"

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>

QStringList TfrmMain::memoZeilen(const QPlainTextEdit* memo) const
{
    return MemoZeilen(memo->toPlainText());
}

void TfrmMain::setMemoZeilen(QPlainTextEdit* memo, const QStringList& lines)
{
    memo->setPlainText(lines.join('\n'));
}

QPlainTextEdit* TfrmMain::memoVon(ProtocolMemo memo) const
{
    switch (memo) {
    case ProtocolMemo::Veranstalter:
        return memProtVeranstalter;
    case ProtocolMemo::Veranstaltungsablauf:
        return memProtVeranstaltungsablauf;
    case ProtocolMemo::Beschallungsanlage:
        return memProtBeschallungsanlage;
    case ProtocolMemo::Bedienpersonal:
        return memProtBedienpersonal;
    case ProtocolMemo::Immissionsort:
        return memProtImmissionsort;
    case ProtocolMemo::Messgeraete:
        return memProtMessgeraete;
    case ProtocolMemo::Bemerkungen:
        return memProtBemerkungen;
    }
    return memProtBemerkungen;
}

QString TfrmMain::protVeranstaltung() const
{
    return edtProtVeranstaltung->text();
}
void TfrmMain::setProtVeranstaltung(const QString& text)
{
    edtProtVeranstaltung->setText(text);
}
QString TfrmMain::protDatum() const
{
    return edtProtDatum->text();
}
void TfrmMain::setProtDatum(const QString& text)
{
    edtProtDatum->setText(text);
}
QString TfrmMain::protOrt() const
{
    return edtProtOrt->text();
}
void TfrmMain::setProtOrt(const QString& text)
{
    edtProtOrt->setText(text);
}
QString TfrmMain::protMesstechniker() const
{
    return edtProtMesstechniker->text();
}
void TfrmMain::setProtMesstechniker(const QString& text)
{
    edtProtMesstechniker->setText(text);
}

QString TfrmMain::protMemo(ProtocolMemo memo) const
{
    return memoVon(memo)->toPlainText();
}

void TfrmMain::setProtMemo(ProtocolMemo memo, const QString& text)
{
    setMemoZeilen(memoVon(memo), MemoZeilen(text));
}

QString TfrmMain::GetProtokoll() const
{
    TProtokoll p;
    p.Veranstaltung = edtProtVeranstaltung->text();
    p.Datum = edtProtDatum->text();
    p.Ort = edtProtOrt->text();
    p.Messtechniker = edtProtMesstechniker->text();
    p.Veranstalter = memoZeilen(memProtVeranstalter);
    p.Immissionsort = memoZeilen(memProtImmissionsort);
    p.Messgeraete = memoZeilen(memProtMessgeraete);
    p.Veranstaltungsablauf = memoZeilen(memProtVeranstaltungsablauf);
    p.Bemerkungen = memoZeilen(memProtBemerkungen);
    p.Beschallungsanlage = memoZeilen(memProtBeschallungsanlage);
    p.Bedienpersonal = memoZeilen(memProtBedienpersonal);
    return ::GetProtokoll(p);
}

void TfrmMain::ProtokollSetzen(const QString& text)
{
    const TProtokoll p = ::ProtokollSetzen(text);
    edtProtVeranstaltung->setText(p.Veranstaltung);
    edtProtDatum->setText(p.Datum);
    edtProtOrt->setText(p.Ort);
    edtProtMesstechniker->setText(p.Messtechniker);
    setMemoZeilen(memProtVeranstalter, p.Veranstalter);
    setMemoZeilen(memProtImmissionsort, p.Immissionsort);
    setMemoZeilen(memProtMessgeraete, p.Messgeraete);
    setMemoZeilen(memProtVeranstaltungsablauf, p.Veranstaltungsablauf);
    setMemoZeilen(memProtBemerkungen, p.Bemerkungen);
    setMemoZeilen(memProtBeschallungsanlage, p.Beschallungsanlage);
    setMemoZeilen(memProtBedienpersonal, p.Bedienpersonal);
}

void TfrmMain::LoadVorlage(QWidget* control, const QString& name)
{
    QStringList lines;
    if (!TVorlagen(FVorlagenOrdner).Laden(name, lines))
        return;
    if (auto* edit = qobject_cast<QLineEdit*>(control))
        edit->setText(TVorlagen::AlsEinzeiler(lines));
    else if (auto* memo = qobject_cast<QPlainTextEdit*>(control))
        setMemoZeilen(memo, lines);
}

void TfrmMain::SaveVorlage(QWidget* control, const QString& name)
{
    QStringList lines;
    if (auto* edit = qobject_cast<QLineEdit*>(control))
        lines = MemoZeilen(edit->text());
    else if (auto* memo = qobject_cast<QPlainTextEdit*>(control))
        lines = memoZeilen(memo);
    QString error;
    if (!TVorlagen(FVorlagenOrdner).Speichern(name, lines, &error))
        SchreibeEreignis(error);
}

void TfrmMain::LoadVorlagen()
{
    for (const auto& [control, name] : FVorlagenFelder)
        LoadVorlage(control, name);
}

void TfrmMain::SaveVorlagen()
{
    for (const auto& [control, name] : FVorlagenFelder)
        SaveVorlage(control, name);
}

std::unique_ptr<QMenu> TfrmMain::VorlagenMenue(QWidget* control)
{
    QString name;
    for (const auto& [feld, vorlage] : FVorlagenFelder)
        if (feld == control)
            name = vorlage;
    if (name.isEmpty())
        return nullptr;
    auto menu = std::make_unique<QMenu>(this);
    menu->setObjectName(QStringLiteral("pmVorlagen"));
    menu->addAction(QStringLiteral("Vorlage öffnen"), this, [=, this] { LoadVorlage(control, name); });
    menu->addAction(QStringLiteral("Vorlage speichern"), this, [=, this] { SaveVorlage(control, name); });
    menu->addSeparator();
    menu->addAction(QStringLiteral("Alle Vorlagen öffnen"), this, [this] { LoadVorlagen(); });
    menu->addAction(QStringLiteral("Alle Vorlagen speichern"), this, [this] { SaveVorlagen(); });
    return menu;
}

void TfrmMain::vorlagenMenue(QWidget* control, const QPoint& pos)
{
    if (auto menu = VorlagenMenue(control))
        menu->exec(control->mapToGlobal(pos));
}

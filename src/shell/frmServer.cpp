#include "shell/frmServer.h"

#include "core/MwTag.h"
#include "core/ValueDocuments.h"
#include "localisation/Sprache.h"
#include "platform/Clock.h"
#include "platform/CustomIniFile.h"
#include "platform/Formatting.h"
#include "shell/Captions.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>

namespace {

const QString Abschnitt = QStringLiteral("Server");

// The port text as a number 0..65535, or the error text of a conversion that failed.
bool portAusText(const QString& text, quint16& port, QString& error)
{
    int value = 0;
    if (!TryStrToInt(text, value)) {
        error = QStringLiteral("'%1' is not a valid integer value").arg(text);
        return false;
    }
    if (value < 0 || value > 65535) {
        error = QStringLiteral("%1 is not a valid port (0..65535)").arg(value);
        return false;
    }
    port = quint16(value);
    return true;
}

} // namespace

TfrmServer::TfrmServer(TValueDocuments& docs, const TMwTag& werte, std::function<QString()> getProtokoll,
                       TCustomIniFile* settings, QWidget* parent)
    : QDialog(parent), FSettings(settings)
{
    setObjectName(QStringLiteral("frmServer"));
    setWindowTitle(QStringLiteral("Server (F8)"));

    auto benannt = [](auto* w, const char* name) {
        w->setObjectName(QLatin1String(name));
        return w;
    };
    edtPortMomentanwerte = benannt(new QLineEdit(QStringLiteral("33655")), "edtPortMomentanwerte");
    edtPortTageswerte = benannt(new QLineEdit(QStringLiteral("33656")), "edtPortTageswerte");
    cbAktiv = benannt(new QCheckBox(QStringLiteral("Aktiv")), "cbAktiv");
    cbProgrammstart = benannt(new QCheckBox(QStringLiteral("Aktiv nach")), "cbProgrammstart");
    lblProgrammstart = benannt(new QLabel(QStringLiteral("Programmstart")), "lblProgrammstart");
    cbProtokoll = benannt(new QCheckBox(QStringLiteral("Protokoll")), "cbProtokoll");
    btnClose = benannt(new QPushButton(QStringLiteral("Schlie\u00dfen")), "btnClose");
    Memo1 = benannt(new QPlainTextEdit, "Memo1");
    Memo1->setReadOnly(true);

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Mom")), 0, 0);
    grid->addWidget(edtPortMomentanwerte, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Tag")), 1, 0);
    grid->addWidget(edtPortTageswerte, 1, 1);
    auto* start = new QHBoxLayout;
    start->addWidget(cbProgrammstart);
    start->addWidget(lblProgrammstart);
    start->addStretch();
    grid->addWidget(cbAktiv, 0, 2);
    grid->addLayout(start, 1, 2);
    grid->addWidget(cbProtokoll, 2, 2);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(Memo1, 1);
    auto* unten = new QHBoxLayout;
    unten->addStretch();
    unten->addWidget(btnClose);
    layout->addLayout(unten);
    resize(520, 380);

    FServer.SetQuellen(TMomQuellen{
        [&docs]() { return docs.FIniMom.GetAsString(); }, [&docs]() { return docs.FIniDosis.GetAsString(); },
        [&docs]() { return docs.FIniInfo.GetAsString(); },
        [&docs]() { return docs.FIniKaliKori.GetAsString(); }, std::move(getProtokoll)});
    FServer.SetTageswerte(&werte);
    connect(&FServer, &TValueServer::Protokoll, this, &TfrmServer::DoProtokoll);

    connect(cbAktiv, &QCheckBox::toggled, this, &TfrmServer::cbAktivChange);
    connect(cbProgrammstart, &QCheckBox::toggled, this, &TfrmServer::SaveIni);
    connect(cbProtokoll, &QCheckBox::toggled, this, &TfrmServer::SaveIni);
    connect(edtPortMomentanwerte, &QLineEdit::editingFinished, this, &TfrmServer::SaveIni);
    connect(edtPortTageswerte, &QLineEdit::editingFinished, this, &TfrmServer::SaveIni);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);

    FSpracheListener = Sprache().AddListener([this](QChar sprache) { captionsAnwenden(sprache); });
    if (Sprache().IsEnglish())
        captionsAnwenden(QLatin1Char('E'));

    LoadIni();
}

TfrmServer::~TfrmServer()
{
    Sprache().RemoveListener(FSpracheListener);
}

void TfrmServer::captionsAnwenden(QChar sprache)
{
    CaptionsAnwenden(this, Sprache().Captions(TSprache::CaptionSet::ServerWindow, sprache));
}

void TfrmServer::LoadIni()
{
    if (FSettings) {
        cbProgrammstart->setChecked(FSettings->ReadBool(Abschnitt, QStringLiteral("Programmstart"), false));
        cbProtokoll->setChecked(FSettings->ReadBool(Abschnitt, QStringLiteral("Protokoll"), false));
        edtPortMomentanwerte->setText(
            FSettings->ReadString(Abschnitt, QStringLiteral("Momentanwerte"), QStringLiteral("33655")));
        edtPortTageswerte->setText(
            FSettings->ReadString(Abschnitt, QStringLiteral("Tageswerte"), QStringLiteral("33656")));
    }
    FIniLoaded = true;
    if (cbProgrammstart->isChecked())
        cbAktiv->setChecked(true);
}

void TfrmServer::SaveIni()
{
    if (!FIniLoaded || !FSettings)
        return;
    FSettings->WriteBool(Abschnitt, QStringLiteral("Programmstart"), cbProgrammstart->isChecked());
    FSettings->WriteBool(Abschnitt, QStringLiteral("Protokoll"), cbProtokoll->isChecked());
    FSettings->WriteString(Abschnitt, QStringLiteral("Momentanwerte"), edtPortMomentanwerte->text());
    FSettings->WriteString(Abschnitt, QStringLiteral("Tageswerte"), edtPortTageswerte->text());
    QString error;
    if (!FSettings->UpdateFile(&error))
        DoProtokoll(error);
}

bool TfrmServer::aktivieren(QString& error)
{
    const std::pair<TServerKanal, QLineEdit*> kanaele[] = {{TServerKanal::Mom, edtPortMomentanwerte},
                                                           {TServerKanal::Tag, edtPortTageswerte}};
    for (const auto& [kanal, edit] : kanaele) {
        quint16 port = 0;
        if (!portAusText(edit->text(), port, error))
            return false;
        if (!FServer.Aktivieren(kanal, port, edit->text(), &error))
            return false;
    }
    return true;
}

void TfrmServer::cbAktivChange(bool checked)
{
    edtPortMomentanwerte->setEnabled(!checked);
    edtPortTageswerte->setEnabled(!checked);
    if (!checked) {
        FServer.Deaktivieren();
        return;
    }
    QString error;
    if (!aktivieren(error)) {
        cbAktiv->setChecked(false); // deactivates both and logs 1202
        DoProtokoll(GetText(1201) + error);
    }
}

void TfrmServer::SendValues()
{
    FServer.SendValues();
}

void TfrmServer::DoProtokoll(const QString& aText)
{
    if (!cbProtokoll->isChecked())
        return;
    const QString line = FormatDateTime(QStringLiteral("hh:mm:ss"), Now()) + QStringLiteral("   ") + aText;
    QTextCursor cursor(Memo1->document());
    cursor.movePosition(QTextCursor::Start);
    cursor.insertText(Memo1->document()->isEmpty() ? line : line + QLatin1Char('\n'));
}

/*
 * A modal dialog that switches the value server's two listeners on and off, keeps their ports and
 * options in section "Server" of the settings file, and logs events in a read-only memo. LoadIni
 * fills the controls and the server limits, then showServerState mirrors the server's actual state
 * in cbAktiv. Ticking cbAktiv runs cbAktivChange, which calls aktivieren for the Mom channel and
 * then the Tag channel; unticking switches both off. Every change to a check box, and every
 * finished edit of a port field, runs SaveIni, which writes nothing until LoadIni has finished.
 * DoProtokoll takes lines from the server and from the dialog itself, newest first, capped at
 * MemoMaxLines.
 */
#include "shell/frmServer.h"

#include "localisation/Sprache.h"
#include "network/Ports.h"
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
#include <QSignalBlocker>
#include <QTextCursor>
#include <QTextBlock>
#include <QTextDocument>

namespace {

// The one section that LoadIni and SaveIni read and write every key in.
const QString Abschnitt = QStringLiteral("Server");

} // namespace

TfrmServer::TfrmServer(ValueServer& server, TCustomIniFile* settings, QWidget* parent)
    : QDialog(parent), FServer(server), FSettings(settings)
{
    setObjectName(QStringLiteral("frmServer"));
    setWindowTitle(QStringLiteral("Server (F8)"));

    // Returns the same pointer it was given, so a widget can be created and named in one
    // expression.
    auto withName = [](auto* w, const char* name) {
        w->setObjectName(QLatin1String(name));
        return w;
    };
    // The fields start with the default ports; LoadIni replaces them with the stored text when
    // settings exist.
    edtPortMomentanwerte = withName(new QLineEdit(DefaultPortText(DefaultPortMom)), "edtPortMomentanwerte");
    edtPortTageswerte = withName(new QLineEdit(DefaultPortText(DefaultPortTag)), "edtPortTageswerte");
    cbAktiv = withName(new QCheckBox(QStringLiteral("Aktiv")), "cbAktiv");
    cbProgrammstart = withName(new QCheckBox(QStringLiteral("Aktiv nach")), "cbProgrammstart");
    lblProgrammstart = withName(new QLabel(QStringLiteral("Programmstart")), "lblProgrammstart");
    cbProtokoll = withName(new QCheckBox(QStringLiteral("Protokoll")), "cbProtokoll");
    btnClose = withName(new QPushButton(QStringLiteral("Schlie\u00dfen")), "btnClose");
    Memo1 = withName(new QPlainTextEdit, "Memo1");
    Memo1->setReadOnly(true);
    Memo1->setUndoRedoEnabled(false); // an undo history would keep every line ever shown

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Mom")), 0, 0);
    grid->addWidget(edtPortMomentanwerte, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Tag")), 1, 0);
    grid->addWidget(edtPortTageswerte, 1, 1);
    auto* start = new QHBoxLayout;
    // "Aktiv nach" and "Programmstart" read as one phrase: a blank apart, not a layout gap.
    start->setSpacing(cbProgrammstart->fontMetrics().horizontalAdvance(QLatin1Char(' ')));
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

    // Server events pass through DoProtokoll, so they are shown only while cbProtokoll is ticked
    // and are otherwise dropped.
    connect(&FServer, &ValueServer::Protokoll, this, &TfrmServer::DoProtokoll);

    connect(cbAktiv, &QCheckBox::toggled, this, &TfrmServer::cbAktivChange);
    // These are connected before LoadIni runs, so the setChecked and setText calls in LoadIni also
    // reach SaveIni; FIniLoaded makes those early calls return without writing.
    connect(cbProgrammstart, &QCheckBox::toggled, this, &TfrmServer::SaveIni);
    connect(cbProtokoll, &QCheckBox::toggled, this, &TfrmServer::SaveIni);
    connect(edtPortMomentanwerte, &QLineEdit::editingFinished, this, &TfrmServer::SaveIni);
    connect(edtPortTageswerte, &QLineEdit::editingFinished, this, &TfrmServer::SaveIni);
    // A port that cannot work is marked where it is typed, whether or not "Protokoll" is ticked.
    for (QLineEdit* edit : {edtPortMomentanwerte, edtPortTageswerte})
        connect(edit, &QLineEdit::textChanged, this, [edit] {
            quint16 port = 0;
            QString error;
            // Port 0 counts as valid here. A valid text clears the stylesheet and tooltip again,
            // including a marking left by a failed aktivieren.
            const bool ok = ParsePort(edit->text(), port, &error, PortZero::AnyFree);
            edit->setStyleSheet(ok ? QString() : QStringLiteral("QLineEdit { background-color: #ffb0b0; }"));
            edit->setToolTip(ok ? QString() : error);
            edit->setProperty("invalid", !ok);
        });
    connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);

    // The id is kept so the destructor can unregister the lambda, which captures this. The
    // captions built above are German texts, so at start only English needs to be applied.
    FSpracheListener = Sprache().AddListener([this](QChar sprache) { applyServerCaptions(sprache); });
    if (Sprache().IsEnglish())
        applyServerCaptions(QLatin1Char('E'));

    // Loading comes last, after every widget and connection exists, so the loaded values reach
    // fully wired controls.
    LoadIni();
}

TfrmServer::~TfrmServer()
{
    // Unregistered first, so a language change can no longer call into a window that is being
    // destroyed.
    Sprache().RemoveListener(FSpracheListener);
    // The dialog hides as it goes, which takes the focus from a port field and finishes its editing: by then
    // this window is half gone and must not save.
    edtPortMomentanwerte->disconnect(this);
    edtPortTageswerte->disconnect(this);
}

void TfrmServer::applyServerCaptions(QChar sprache)
{
    applyWidgetCaptions(this, Sprache().Captions(TSprache::CaptionSet::ServerWindow, sprache));
    // The web status text depends on the language; showWebStatus returns at once when bindWeb was
    // never called.
    showWebStatus();
}

void TfrmServer::LoadIni()
{
    if (FSettings) {
        // Without settings nothing is read: the fields keep their default ports and the server
        // keeps its current limits.
        cbProgrammstart->setChecked(FSettings->ReadBool(Abschnitt, QStringLiteral("Programmstart"), false));
        cbProtokoll->setChecked(FSettings->ReadBool(Abschnitt, QStringLiteral("Protokoll"), false));
        edtPortMomentanwerte->setText(
            FSettings->ReadString(Abschnitt, QStringLiteral("Momentanwerte"), DefaultPortText(DefaultPortMom)));
        edtPortTageswerte->setText(
            FSettings->ReadString(Abschnitt, QStringLiteral("Tageswerte"), DefaultPortText(DefaultPortTag)));
        // A default-constructed ServerLimits supplies the fallback for each key that is missing
        // from the file.
        const ServerLimits d;
        ServerLimits l;
        l.verbindungenJeKanal =
            FSettings->ReadInteger(Abschnitt, QStringLiteral("VerbindungenJeKanal"), d.verbindungenJeKanal);
        l.verbindungenJeAdresse =
            FSettings->ReadInteger(Abschnitt, QStringLiteral("VerbindungenJeAdresse"), d.verbindungenJeAdresse);
        // The buffer is stored in MiB and held in bytes: a stored 64 becomes 64 << 20 = 67108864.
        // The default goes the other way with >> 20, which drops any part below one MiB.
        l.momUnsentTotal =
            qint64(FSettings->ReadInteger(Abschnitt, QStringLiteral("MomPufferMiB"), int(d.momUnsentTotal >> 20)))
            << 20;
        FServer.SetLimits(l);
    }
    // Set even when there are no settings; SaveIni still returns in that case because it also
    // checks FSettings.
    FIniLoaded = true;
    showServerState();
}

void TfrmServer::showServerState(const QString& startError)
{
    // Counted as active only when both channels listen. With just one listening, the box shows
    // unticked and the ports stay editable.
    const bool active = FServer.IsActive(ServerChannel::Mom) && FServer.IsActive(ServerChannel::Tag);
    {
        // Without the blocker, setChecked would run cbAktivChange and start or stop the listeners.
        const QSignalBlocker quiet(cbAktiv); // showing the state must not switch the listeners
        cbAktiv->setChecked(active);
    }
    edtPortMomentanwerte->setEnabled(!active);
    edtPortTageswerte->setEnabled(!active);
    // Logged only while cbProtokoll is ticked, like every line that goes through DoProtokoll.
    if (!startError.isEmpty())
        DoProtokoll(GetText(1201) + startError);
}

void TfrmServer::SaveIni()
{
    if (!FIniLoaded || !FSettings)
        return;
    FSettings->WriteBool(Abschnitt, QStringLiteral("Programmstart"), cbProgrammstart->isChecked());
    FSettings->WriteBool(Abschnitt, QStringLiteral("Protokoll"), cbProtokoll->isChecked());
    FSettings->WriteString(Abschnitt, QStringLiteral("Momentanwerte"), edtPortMomentanwerte->text());
    FSettings->WriteString(Abschnitt, QStringLiteral("Tageswerte"), edtPortTageswerte->text());
    // The limits come from the server, not from widgets, so the values LoadIni read are written
    // back unchanged.
    const ServerLimits l = FServer.Limits();
    FSettings->WriteInteger(Abschnitt, QStringLiteral("VerbindungenJeKanal"), l.verbindungenJeKanal);
    FSettings->WriteInteger(Abschnitt, QStringLiteral("VerbindungenJeAdresse"), l.verbindungenJeAdresse);
    FSettings->WriteInteger(Abschnitt, QStringLiteral("MomPufferMiB"), int(l.momUnsentTotal >> 20));
    QString error;
    // A failed file write is reported in the memo, if Protokoll is ticked; the values stay in the
    // settings object.
    if (!FSettings->UpdateFile(&error))
        DoProtokoll(error);
}

bool TfrmServer::aktivieren(QString& error)
{
    // The Mom channel is tried before Tag. If Tag fails, Mom may already be listening; the
    // caller's setChecked(false) is what switches it off again.
    const std::pair<ServerChannel, QLineEdit*> channelEdits[] = {{ServerChannel::Mom, edtPortMomentanwerte},
                                                           {ServerChannel::Tag, edtPortTageswerte}};
    for (const auto& [channelIndex, edit] : channelEdits) {
        quint16 port = 0;
        // 0 listens on any free port (tests and tools on loopback).
        // A port that does not work is named at its edit, not only in the log memo.
        if (!ParsePort(edit->text(), port, &error, PortZero::AnyFree) ||
            !FServer.activateChannel(channelIndex, port, edit->text(), &error)) {
            // The same marking as the textChanged handler; it goes away the next time the text
            // changes to a valid port.
            edit->setStyleSheet(QStringLiteral("QLineEdit { background-color: #ffb0b0; }"));
            edit->setToolTip(error);
            edit->setProperty("invalid", true);
            return false;
        }
    }
    return true;
}

void TfrmServer::cbAktivChange(bool checked)
{
    // The fields are locked before activation. On failure, setChecked(false) runs this slot again
    // with false, which unlocks them.
    edtPortMomentanwerte->setEnabled(!checked);
    edtPortTageswerte->setEnabled(!checked);
    if (!checked) {
        FServer.deactivateChannels();
        return;
    }
    QString error;
    if (!aktivieren(error)) {
        cbAktiv->setChecked(false); // deactivates both and logs 1202
        // The combined error is logged after the deactivation triggered by the line above, so it
        // appears above that line in the memo.
        DoProtokoll(GetText(1201) + error);
    }
}

void TfrmServer::DoProtokoll(const QString& aText)
{
    // Nothing is buffered while unticked; those events are lost.
    if (!cbProtokoll->isChecked())
        return;
    // For example "14:03:07   listening" — time, three blanks, then the text.
    const QString line = FormatDateTime(QStringLiteral("hh:mm:ss"), Now()) + QStringLiteral("   ") + aText;
    QTextDocument* doc = Memo1->document();
    QTextCursor cursor(doc);
    cursor.movePosition(QTextCursor::Start);
    // Into an empty document the line goes without a newline, so no empty trailing block is left.
    // After that, each new line plus '\n' pushes the earlier lines down.
    cursor.insertText(doc->isEmpty() ? line : line + QLatin1Char('\n'));
    // Newest first: the oldest lines fall off the end.
    if (doc->blockCount() > MemoMaxLines) {
        // This is the block at index MemoMaxLines - 1, the last one to keep. Selecting from its
        // end to the end of the document takes its newline and everything after it. For example,
        // with 1001 blocks, block 1000 and the newline before it are removed, leaving 1000.
        QTextCursor ende(doc->findBlockByNumber(MemoMaxLines - 1));
        ende.movePosition(QTextCursor::EndOfBlock);
        ende.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        ende.removeSelectedText();
    }
}

/*
 * Runs the reference level dialog: two edits for A and C, prefilled with the current levels and
 * placed at fixed positions. An event filter on both edits drops typed characters the parser does
 * not allow. Ok parses both texts together and either accepts or shows the error and focuses the
 * field at fault. Execute builds the dialog, runs it and copies the levels back only when it was
 * accepted.
 */
#include "interfaces/frmBezugspegel.h"

#include "interfaces/CaptionPairs.h"
#include "localisation/Sprache.h"
#include "outputs/Bezugspegel.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

// m_level starts as the given levels, so Pegel() returns them unchanged until Ok succeeds.
TfrmBezugspegel::TfrmBezugspegel(const std::array<float, 2>& APegel, QWidget* parent)
    : QDialog(parent), m_level(APegel)
{
    setObjectName(QStringLiteral("frmBezugspegel"));
    setWindowTitle(QStringLiteral("Bezugspegel"));
    setFixedSize(222, 135);

    auto* lblA = new QLabel(QStringLiteral("A"), this);
    lblA->setObjectName(QStringLiteral("lblA"));
    lblA->setGeometry(12, 12, 24, 24);
    edtA = new QLineEdit(bezugspegel::Text(APegel[0]), this);
    edtA->setObjectName(QStringLiteral("edtA"));
    edtA->setGeometry(40, 12, 170, 24);
    auto* lblC = new QLabel(QStringLiteral("C"), this);
    lblC->setObjectName(QStringLiteral("lblC"));
    lblC->setGeometry(12, 42, 24, 24);
    edtC = new QLineEdit(bezugspegel::Text(APegel[1]), this);
    edtC->setObjectName(QStringLiteral("edtC"));
    edtC->setGeometry(40, 42, 170, 24);
    lblFehler = new QLabel(this);
    lblFehler->setObjectName(QStringLiteral("lblFehler"));
    lblFehler->setGeometry(12, 68, 198, 30);
    lblFehler->setWordWrap(true);
    lblFehler->setStyleSheet(QStringLiteral("color: #c00000; font-weight: bold; font-size: 10px;"));
    btnOk = new QPushButton(QStringLiteral("Ok"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setGeometry(40, 100, 80, 26);
    // As the default button, Ok is clicked by Enter pressed in either edit.
    btnOk->setDefault(true);
    btnAbbrechen = new QPushButton(QStringLiteral("Abbrechen"), this);
    btnAbbrechen->setObjectName(QStringLiteral("btnAbbrechen"));
    btnAbbrechen->setGeometry(128, 100, 82, 26);

    edtA->installEventFilter(this);
    edtC->installEventFilter(this);
    connect(btnOk, &QPushButton::clicked, this, &TfrmBezugspegel::btnOkClick);
    connect(btnAbbrechen, &QPushButton::clicked, this, &QDialog::reject);

    // Made for one question at a time: the language chosen now holds while it is open.
    applyCaptionPairs(*this, TSprache::InterfacesTexts(), Sprache().FSprache());
    // The window title is looked up in the same German/English pairs and replaced at the first
    // match.
    if (Sprache().IsEnglish()) {
        for (const auto& [german, english] : TSprache::InterfacesTexts()) {
            if (german == windowTitle()) {
                setWindowTitle(english);
                break;
            }
        }
    }

    // Centred on the screen.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

bool TfrmBezugspegel::eventFilter(QObject* watched, QEvent* event)
{
    // Only key presses in the two edits are checked.
    if ((watched == edtA || watched == edtC) && event->type() == QEvent::KeyPress) {
        const QString text = static_cast<QKeyEvent*>(event)->text();
        // Typed characters only: navigation, Enter and Tab carry no printable text.
        if (!text.isEmpty() && text.at(0).isPrint() && !bezugspegel::isCharAllowed(text.at(0)))
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TfrmBezugspegel::btnOkClick()
{
    const bezugspegel::Ergebnis e = bezugspegel::readFrom(edtA->text(), edtC->text());
    if (!e.Ok) {
        lblFehler->setText(e.Fehler);
        // errorField 0 points at A; any other value points at C.
        QLineEdit* invalidField = e.errorField == 0 ? edtA : edtC;
        // The faulty text is focused and selected, so the next keystroke replaces it.
        invalidField->setFocus();
        invalidField->selectAll();
        return;
    }
    m_level = e.Pegel;
    accept();
}

bool TfrmBezugspegel::Execute(std::array<float, 2>& APegel, QWidget* parent,
                              const std::function<void(TfrmBezugspegel&)>& runDialog)
{
    TfrmBezugspegel dlg(APegel, parent);
    if (runDialog)
        runDialog(dlg);
    else
        dlg.exec();
    // Cancel or closing the window leaves APegel untouched and returns false.
    if (dlg.result() != QDialog::Accepted)
        return false;
    APegel = dlg.Pegel();
    return true;
}

// The "RCF RDNet" tab of the interfaces window: the amplifier link's address, initial level, channel,
// connect and test boxes, the commanded level and the error log. The link itself is the cycle's
// RdnetLink; this tab starts and stops it and shows what became of it.

#include "outputs/InterfacesCycle.h"
#include "interfaces/frmInterfaces.h"
#include "platform/Clock.h"
#include "platform/CustomIniFile.h"
#include "platform/Formatting.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace {

// Creates a line edit holding a starting text and gives it an object name. It is not placed in any
// layout here, because buildRdnetTab puts it into the grid itself.
QLineEdit* textRow(QWidget* tab, const QString& name, const QString& text)
{
    auto* e = new QLineEdit(text, tab);
    e->setObjectName(name);
    return e;
}

} // namespace

void TfrmInterfaces::buildRdnetTab()
{
    QWidget* tab = tabRdnet;
    // Address and port start with default texts that loadRdnetSettings overwrites; the initial
    // level starts empty and is neither loaded nor saved by the settings methods below.
    edtRdnetIp = textRow(tab, QStringLiteral("edtRdnetIp"), QStringLiteral("127.0.0.1"));
    edtRdnetPort = textRow(tab, QStringLiteral("edtRdnetPort"), QStringLiteral("15000"));
    edtRdnetInitialLevel = textRow(tab, QStringLiteral("edtRdnetInitialLevel"), QString());
    cmbRdnetKanal = new QComboBox(tab);
    cmbRdnetKanal->setObjectName(QStringLiteral("cmbRdnetKanal"));
    // The index order 0 = A, 1 = C, 2 = Max is what reaches the link through setKanal and what is
    // stored as Kanal, so the items must not be reordered.
    cmbRdnetKanal->addItems({QStringLiteral("A"), QStringLiteral("C"), QStringLiteral("Max (A, C)")});
    cbRdnetConnected = new QCheckBox(QStringLiteral("Verbunden"), tab);
    cbRdnetConnected->setObjectName(QStringLiteral("cbRdnetConnected"));
    cbRdnetTest = new QCheckBox(QStringLiteral("Test -0,33 dB"), tab);
    cbRdnetTest->setObjectName(QStringLiteral("cbRdnetTest"));
    lblRdnetPegel = new QLabel(QStringLiteral("Pegel: 0 dB"), tab);
    lblRdnetPegel->setObjectName(QStringLiteral("lblRdnetPegel"));
    grpRdnetFehler = new QGroupBox(QStringLiteral(" Fehler-Log: "), tab);
    grpRdnetFehler->setObjectName(QStringLiteral("grpRdnetFehler"));
    memRdnetFehler = new QPlainTextEdit(grpRdnetFehler);
    memRdnetFehler->setObjectName(QStringLiteral("memRdnetFehler"));
    memRdnetFehler->setReadOnly(true);
    // A link that keeps failing must not grow the log without end.
    memRdnetFehler->setMaximumBlockCount(1000);
    (new QVBoxLayout(grpRdnetFehler))->addWidget(memRdnetFehler);

    auto* felder = new QGridLayout;
    // r moves on after each field, so a label shares its row with its field; the two check boxes
    // and the level label take column 1 alone.
    int r = 0;
    felder->addWidget(new QLabel(QStringLiteral("IP-Adresse"), tab), r, 0);
    felder->addWidget(edtRdnetIp, r++, 1);
    felder->addWidget(new QLabel(QStringLiteral("Port"), tab), r, 0);
    felder->addWidget(edtRdnetPort, r++, 1);
    felder->addWidget(new QLabel(QStringLiteral("Anfangspegel"), tab), r, 0);
    felder->addWidget(edtRdnetInitialLevel, r++, 1);
    felder->addWidget(new QLabel(QStringLiteral("Kanal"), tab), r, 0);
    felder->addWidget(cmbRdnetKanal, r++, 1);
    felder->addWidget(cbRdnetConnected, r++, 1);
    felder->addWidget(cbRdnetTest, r++, 1);
    felder->addWidget(lblRdnetPegel, r++, 1);
    felder->setColumnMinimumWidth(1, 200);

    // The fields stay at the top-left because of the stretch under them, while the error log gets
    // stretch factor 1 and takes the remaining width.
    auto* layout = new QHBoxLayout(tab);
    auto* links = new QVBoxLayout;
    links->addLayout(felder);
    links->addStretch(1);
    layout->addLayout(links);
    layout->addWidget(grpRdnetFehler, 1);

    // Only the connect box is wired here; test and channel need the cycle's link and are wired in
    // bindRdnet.
    connect(cbRdnetConnected, &QCheckBox::toggled, this, &TfrmInterfaces::cbRdnetConnectedChange);
}

void TfrmInterfaces::bindRdnet()
{
    RdnetLink& link = FCycle->rdnet();
    // The lambdas hold a reference to the cycle's link, and this window is their context object,
    // so the connections end when the window is destroyed.
    connect(cbRdnetTest, &QCheckBox::toggled, this, [&link](bool on) { link.setTest(on); });
    connect(cmbRdnetKanal, &QComboBox::currentIndexChanged, this, [&link](int i) { link.setKanal(i); });
    // The link ended by itself: it is gone, so "Verbunden" no longer claims it.
    connect(&link, &RdnetLink::beendet, this, [this](const QString& text) {
        // The blocker keeps the uncheck from reaching cbRdnetConnectedChange, which would
        // otherwise call stop() on a link that has already ended.
        const QSignalBlocker block(cbRdnetConnected);
        cbRdnetConnected->setChecked(false);
        logRdnetError(text);
    });
    // The two signals fire only on later changes, so the link is given the boxes' current state
    // once here.
    link.setTest(cbRdnetTest->isChecked());
    link.setKanal(cmbRdnetKanal->currentIndex());
}

void TfrmInterfaces::cbRdnetConnectedChange(bool checked)
{
    // Without a bound cycle there is no link, and the box stays as the user set it.
    if (!FCycle)
        return;
    RdnetLink& link = FCycle->rdnet();
    if (!checked) {
        link.stop();
        return;
    }
    QString text;
    // The three texts go to the link unchecked; on failure start fills text with the reason, the
    // box is unticked without firing again, and the reason is logged.
    if (!link.start(edtRdnetIp->text(), edtRdnetPort->text(), edtRdnetInitialLevel->text(), &text)) {
        const QSignalBlocker block(cbRdnetConnected);
        cbRdnetConnected->setChecked(false);
        logRdnetError(text);
    }
}

void TfrmInterfaces::logRdnetError(const QString& text)
{
    // Each entry is the time, two blanks and the reason, for example "14:03:07  " followed by the
    // link's text.
    memRdnetFehler->appendPlainText(FormatDateTime(QStringLiteral("hh:mm:ss"), Now()) + QStringLiteral("  ") +
                                    text);
}

void TfrmInterfaces::loadRdnetSettings()
{
    const RdnetSettings s = RdnetSettings::load(*FIni);
    edtRdnetIp->setText(s.IP);
    edtRdnetPort->setText(s.Port);
    // A stored channel outside the box's items selects nothing (-1), for example 5 → -1. The link
    // then receives the stored value as read, not the box's index.
    cmbRdnetKanal->setCurrentIndex(s.Kanal >= 0 && s.Kanal < cmbRdnetKanal->count() ? s.Kanal : -1);
    if (FCycle)
        FCycle->rdnet().setKanal(s.Kanal);
}

void TfrmInterfaces::saveRdnetSettings()
{
    RdnetSettings s;
    s.IP = edtRdnetIp->text();
    s.Port = edtRdnetPort->text();
    // With nothing selected this stores -1, which the next load again treats as no selection.
    s.Kanal = cmbRdnetKanal->currentIndex();
    s.save(*FIni);
}

void TfrmInterfaces::showRdnetLevel()
{
    // While the link is inactive the label keeps its last text.
    if (!FCycle || !FCycle->rdnet().aktiv())
        return;
    const QString text = QStringLiteral("Pegel: ") +
                         FormatFloat(QStringLiteral("0.00"), FCycle->rdnet().levelValue()) + QStringLiteral(" dB");
    // Setting the label only when the text differs avoids a repaint on every refresh call when the
    // level has not changed.
    if (lblRdnetPegel->text() != text)
        lblRdnetPegel->setText(text);
}

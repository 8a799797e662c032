// The "DMX 512" tab of the interfaces window: address, colour choice, watched value and thresholds, and
// the grid of channel values per colour with the row being sent. The sending is the cycle's DmxOutput;
// this tab configures it and shows what it sent.

#include "outputs/InterfacesCycle.h"
#include "interfaces/frmInterfaces.h"
#include "platform/CustomIniFile.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Builds the "DMX 512" tab and couples it to the cycle's DmxOutput. buildDmxTab makes the
// controls, and bindDmx, which needs FCycle, passes each edit straight to the output.
// loadDmxSettings fills the controls from the settings file with their signals blocked, then hands
// the whole set to the output in one apply. saveDmxSettings writes what the controls hold, and
// showDmxState copies the output's row 0 and level text back into the grid and label. Grid row 0
// has no name; rows 1 to GridRows are named in order from this array.
const char* const kDmxRowNames[DmxSettings::GridRows + 1] = {"", "Kanal", "grün", "gelb", "rot"};

// Both thresholds accept 0 to 150. A stored value outside that is clamped by the spin box, and
// loadDmxSettings passes the clamped value on, so a stored 180 takes effect as 150.
QSpinBox* thresholdSpin(QWidget* parent, const QString& name)
{
    auto* s = new QSpinBox(parent);
    s->setObjectName(name);
    s->setRange(0, 150);
    return s;
}

QComboBox* auswahl(QWidget* parent, const QString& name, const QStringList& items)
{
    auto* c = new QComboBox(parent);
    c->setObjectName(name);
    c->addItems(items);
    return c;
}

} // namespace

// Fills tabDmx, which must already exist. The grid has one extra row and column: column 0 carries
// the row names under a blank heading, and columns 1 to Columns are headed 'A', 'B' and so on.
void TfrmInterfaces::buildDmxTab()
{
    QWidget* tab = tabDmx;
    auto* gruppe = new QGroupBox(QStringLiteral("Auslösewerte"), tab);
    edtDmxIp = new QLineEdit(gruppe);
    edtDmxIp->setObjectName(QStringLiteral("edtDmxIp"));
    cmbDmxFarbe = auswahl(gruppe, QStringLiteral("cmbDmxFarbe"),
                          {QStringLiteral("nach Pegel"), QStringLiteral("grün"), QStringLiteral("gelb"),
                           QStringLiteral("rot")});
    cmbDmxQuelle = auswahl(gruppe, QStringLiteral("cmbDmxQuelle"),
                           {QStringLiteral("Dosis"), QStringLiteral("Leq 5min"), QStringLiteral("Leq 10min"),
                            QStringLiteral("Leq 30min")});
    cmbDmxKanal = auswahl(gruppe, QStringLiteral("cmbDmxKanal"), {QStringLiteral("A"), QStringLiteral("C")});
    lblDmxPegel = new QLabel(gruppe);
    lblDmxPegel->setObjectName(QStringLiteral("lblDmxPegel"));
    spinDmxGelb = thresholdSpin(gruppe, QStringLiteral("spinDmxGelb"));
    spinDmxRot = thresholdSpin(gruppe, QStringLiteral("spinDmxRot"));

    auto* felder = new QGridLayout(gruppe);
    felder->addWidget(new QLabel(QStringLiteral("IP-Adresse"), gruppe), 0, 0);
    felder->addWidget(edtDmxIp, 0, 1);
    felder->addWidget(new QLabel(QStringLiteral("Farbe"), gruppe), 0, 2);
    felder->addWidget(cmbDmxFarbe, 0, 3);
    felder->addWidget(new QLabel(QStringLiteral("Messgröße"), gruppe), 1, 0);
    felder->addWidget(cmbDmxQuelle, 1, 1);
    felder->addWidget(new QLabel(QStringLiteral("Kanal"), gruppe), 1, 2);
    felder->addWidget(cmbDmxKanal, 1, 3);
    felder->addWidget(lblDmxPegel, 1, 4);
    felder->addWidget(new QLabel(QStringLiteral("gelb"), gruppe), 2, 0);
    felder->addWidget(spinDmxGelb, 2, 1);
    felder->addWidget(new QLabel(QStringLiteral("rot"), gruppe), 2, 2);
    felder->addWidget(spinDmxRot, 2, 3);
    felder->setColumnStretch(5, 1);

    sgDmx = new QTableWidget(DmxSettings::GridRows + 1, DmxSettings::Columns + 1, tab);
    sgDmx->setObjectName(QStringLiteral("sgDmx"));
    QStringList heading{QString()};
    for (int columnIndex = 1; columnIndex <= DmxSettings::Columns; ++columnIndex)
        heading << QString(QChar('A' + columnIndex - 1));
    sgDmx->setHorizontalHeaderLabels(heading);
    sgDmx->verticalHeader()->hide();
    sgDmx->setColumnWidth(0, 80);
    for (int columnIndex = 1; columnIndex <= DmxSettings::Columns; ++columnIndex)
        sgDmx->setColumnWidth(columnIndex, 56);
    for (int textRow = 0; textRow <= DmxSettings::GridRows; ++textRow) {
        auto* name = new QTableWidgetItem(QString::fromUtf8(kDmxRowNames[textRow]));
        name->setFlags(Qt::ItemIsEnabled);
        sgDmx->setItem(textRow, 0, name);
        for (int columnIndex = 1; columnIndex <= DmxSettings::Columns; ++columnIndex) {
            // Row 0 shows what is sent; rows 1..4 are typed in.
            auto* item = new QTableWidgetItem(textRow == 1 ? QString::number(columnIndex) : QString());
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            if (textRow == 0)
                item->setFlags(Qt::ItemIsEnabled);
            sgDmx->setItem(textRow, columnIndex, item);
        }
    }
    sgDmx->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    sgDmx->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    sgDmx->verticalHeader()->setDefaultSectionSize(24);
    // The fixed size matches the column widths and row height set here, so with both scroll bars
    // off every cell stays in view: 8 columns and a 1-pixel frame would give 80 + 8 × 56 + 2 = 530
    // pixels across.
    sgDmx->setFixedSize(80 + DmxSettings::Columns * 56 + 2 * sgDmx->frameWidth(),
                        sgDmx->horizontalHeader()->sizeHint().height() + (DmxSettings::GridRows + 1) * 24 +
                            2 * sgDmx->frameWidth());

    auto* layout = new QVBoxLayout(tab);
    layout->addWidget(gruppe);
    layout->addWidget(sgDmx);
    layout->addStretch(1);
}

// Dereferences FCycle at once, so a cycle must be bound. The lambdas keep a reference to its
// DmxOutput, which stays valid only while the cycle outlives the window.
void TfrmInterfaces::bindDmx()
{
    DmxOutput& dmx = FCycle->dmx();
    connect(edtDmxIp, &QLineEdit::textChanged, this, [this, &dmx](const QString& t) {
        // An address that cannot work is marked where it is typed, with the reason.
        const QString error = DmxOutput::addressInputError(t);
        edtDmxIp->setStyleSheet(error.isEmpty() ? QString() : QStringLiteral("QLineEdit { background-color: #ffb0b0; }"));
        edtDmxIp->setToolTip(error);
        edtDmxIp->setProperty("invalid", !error.isEmpty());
        dmx.setIp(t);
    });
    connect(cmbDmxFarbe, &QComboBox::currentIndexChanged, this, [&dmx](int i) { dmx.setFarbe(i); });
    connect(cmbDmxQuelle, &QComboBox::currentIndexChanged, this, [&dmx](int i) { dmx.setQuelle(i); });
    connect(cmbDmxKanal, &QComboBox::currentIndexChanged, this, &TfrmInterfaces::cmbDmxKanalChange);
    connect(spinDmxGelb, &QSpinBox::valueChanged, this, [&dmx](int v) { dmx.setGelb(v); });
    connect(spinDmxRot, &QSpinBox::valueChanged, this, [&dmx](int v) { dmx.setRot(v); });
    connect(sgDmx, &QTableWidget::itemChanged, this, [this, &dmx](QTableWidgetItem* item) {
        // Only typed cells go on: row 0 is written by showDmxState and column 0 holds names, so
        // their changes never reach the output. The output takes the column before the row.
        if (item->row() >= 1 && item->column() >= 1)
            dmx.setGridCell(item->column(), item->row(), item->text());
    });
    // The settings functions here neither set nor store the colour, so the output gets the combo's
    // current choice at binding, index 0 "nach Pegel" unless it was changed.
    dmx.setFarbe(cmbDmxFarbe->currentIndex());
}

void TfrmInterfaces::cmbDmxKanalChange(int index)
{
    // An index of -1, as after loading an out-of-range channel, is sent as channel 0; without a
    // bound cycle nothing is sent.
    if (FCycle)
        FCycle->dmx().setKanal(index < 0 ? 0 : index);
}

void TfrmInterfaces::loadDmxSettings()
{
    const DmxSettings s = DmxSettings::load(*FIni);
    {
        // Blocked so that filling the controls runs none of the bindDmx handlers value by value;
        // the output receives the set at once below. The address field's marking is therefore not
        // redone here.
        const QSignalBlocker b1(edtDmxIp), b2(cmbDmxQuelle), b3(cmbDmxKanal), b4(spinDmxGelb), b5(spinDmxRot),
            b6(sgDmx);
        edtDmxIp->setText(s.IP);
        cmbDmxQuelle->setCurrentIndex(s.Quelle >= 0 && s.Quelle < cmbDmxQuelle->count() ? s.Quelle : -1);
        cmbDmxKanal->setCurrentIndex(s.Kanal >= 0 && s.Kanal < cmbDmxKanal->count() ? s.Kanal : -1);
        spinDmxGelb->setValue(s.Gelb);
        spinDmxRot->setValue(s.Rot);
        for (int textRow = 1; textRow <= DmxSettings::GridRows; ++textRow)
            for (int columnIndex = 1; columnIndex <= DmxSettings::Columns; ++columnIndex)
                sgDmx->item(textRow, columnIndex)->setText(s.Zellen[textRow - 1][columnIndex - 1]);
    }
    if (!FCycle)
        return;
    // The controls hold what the cycle uses: thresholds as the spin boxes limit them.
    DmxSettings wirksam = s;
    // Only the thresholds are taken back from the controls; address, source, channel and cells go
    // to apply as read from the file.
    wirksam.Gelb = spinDmxGelb->value();
    wirksam.Rot = spinDmxRot->value();
    FCycle->dmx().apply(wirksam);
    FCycle->dmx().setFarbe(cmbDmxFarbe->currentIndex());
}

void TfrmInterfaces::saveDmxSettings()
{
    // Every field comes from the controls, so a combo with no selection is saved as -1, and grid
    // row r lands in Zellen[r - 1]. No cycle is needed.
    DmxSettings s;
    s.IP = edtDmxIp->text();
    s.Quelle = cmbDmxQuelle->currentIndex();
    s.Kanal = cmbDmxKanal->currentIndex();
    s.Gelb = spinDmxGelb->value();
    s.Rot = spinDmxRot->value();
    for (int textRow = 1; textRow <= DmxSettings::GridRows; ++textRow)
        for (int columnIndex = 1; columnIndex <= DmxSettings::Columns; ++columnIndex)
            s.Zellen[textRow - 1][columnIndex - 1] = sgDmx->item(textRow, columnIndex)->text();
    s.save(*FIni);
}

void TfrmInterfaces::showDmxState()
{
    if (!FCycle)
        return;
    const DmxOutput& dmx = FCycle->dmx();
    // Row 0 takes the output's rowZero text, name column included. Setting a text only when it
    // differs avoids needless itemChanged signals, which the bindDmx filter ignores for row 0
    // anyway.
    for (int columnIndex = 0; columnIndex <= DmxSettings::Columns; ++columnIndex) {
        QTableWidgetItem* item = sgDmx->item(0, columnIndex);
        const QString text = dmx.rowZero(columnIndex);
        if (item->text() != text)
            item->setText(text);
    }
    if (lblDmxPegel->text() != dmx.levelText())
        lblDmxPegel->setText(dmx.levelText());
}

/*
 * Builds the relay tab: two relay frames, a timer check box with its grid of RelaisOutputs::Rows
 * rows by six columns, and a read-only text box with the HID log. The check box and grid cells
 * write directly into the relay outputs. The relay outputs' `changed` signal triggers a full
 * refresh, and the limiter link's `changed` signal triggers only the log. As on the limiter tab,
 * `m_refreshingControls` stops mirrored values from being written back.
 */
#include "interfaces/RelayTab.h"

#include "outputs/HidOutputs.h"
#include "interfaces/frameRelais.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Maps grid columns to GridRow fields: von, bis, Wert 1, Zeit 1, Wert 2, Zeit 2. Any column other
// than 0 to 4 lands on zeit2, so callers keep the column within 0 to 5.
QString* zelle(RelaisOutputs::GridRow& row, int column)
{
    switch (column) {
    case 0:
        return &row.von;
    case 1:
        return &row.bis;
    case 2:
        return &row.wert1;
    case 3:
        return &row.zeit1;
    case 4:
        return &row.wert2;
    default:
        return &row.zeit2;
    }
}

} // namespace

RelayTab::RelayTab(HidOutputs& outputs, QWidget* parent) : QWidget(parent), FOutputs(outputs)
{
    setObjectName(QStringLiteral("RelayTab"));
    // Both frames edit the same relay outputs and differ only by index 0 or 1.
    frameRelais1 = new TframeRelais(outputs.relais(), 0, this);
    frameRelais2 = new TframeRelais(outputs.relais(), 1, this);

    auto* hid = new QGroupBox(QStringLiteral(" HID Devices: "), this);
    hid->setObjectName(QStringLiteral("grpQvxHid"));
    memQvxHid = new QPlainTextEdit(hid);
    memQvxHid->setObjectName(QStringLiteral("memQvxHid"));
    memQvxHid->setReadOnly(true);
    memQvxHid->setLineWrapMode(QPlainTextEdit::NoWrap);
    (new QVBoxLayout(hid))->addWidget(memQvxHid);

    auto* timer = new QGroupBox(QStringLiteral(" Timer-Steuerung: "), this);
    timer->setObjectName(QStringLiteral("grpQvxTimer"));
    cbQvxTimer = new QCheckBox(QStringLiteral("Timer-Steuerung aktiv"), timer);
    cbQvxTimer->setObjectName(QStringLiteral("cbQvxTimer"));
    sgQvxGrid = new QTableWidget(RelaisOutputs::Rows, 6, timer);
    sgQvxGrid->setObjectName(QStringLiteral("sgQvxGrid"));
    sgQvxGrid->setHorizontalHeaderLabels({QStringLiteral("von"), QStringLiteral("bis"),
                                          QStringLiteral("Wert 1"), QStringLiteral("Zeit 1"),
                                          QStringLiteral("Wert 2"), QStringLiteral("Zeit 2")});
    sgQvxGrid->verticalHeader()->hide();
    sgQvxGrid->verticalHeader()->setDefaultSectionSize(24);
    sgQvxGrid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    sgQvxGrid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    for (int c = 0; c < 6; ++c)
        sgQvxGrid->setColumnWidth(c, 62);
    // Every cell gets an item up front, so `item(row, c)` is never null when the grid is refreshed
    // or edited.
    for (int r = 0; r < RelaisOutputs::Rows; ++r)
        for (int c = 0; c < 6; ++c)
            sgQvxGrid->setItem(r, c, new QTableWidgetItem);
    // With scroll bars off, the fixed size shows every cell: six columns of 62 (372) wide, and the
    // header plus one 24-high row per grid row tall, each plus the frame on both sides.
    sgQvxGrid->setFixedSize(6 * 62 + 2 * sgQvxGrid->frameWidth(),
                            sgQvxGrid->horizontalHeader()->sizeHint().height() + RelaisOutputs::Rows * 24 +
                                2 * sgQvxGrid->frameWidth());
    auto* tv = new QVBoxLayout(timer);
    tv->addWidget(cbQvxTimer);
    tv->addWidget(sgQvxGrid);

    auto* links = new QVBoxLayout;
    auto* relais = new QHBoxLayout;
    relais->addWidget(frameRelais1);
    relais->addWidget(frameRelais2);
    relais->addStretch(1);
    links->addLayout(relais);
    links->addWidget(timer, 0, Qt::AlignLeft);
    links->addStretch(1);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addLayout(links);
    layout->addWidget(hid, 1);

    connect(cbQvxTimer, &QCheckBox::toggled, this, [this](bool an) {
        if (!m_refreshingControls)
            FOutputs.relais().timerAktiv = an;
    });
    // `cellChanged` also fires when refreshControls sets item texts; gridCellChanged returns early
    // while the flag is set.
    connect(sgQvxGrid, &QTableWidget::cellChanged, this, &RelayTab::gridCellChanged);
    connect(&outputs.relais(), &RelaisOutputs::changed, this, &RelayTab::refreshControls);
    // The log shows the limiter's lines too, so a limiter change rebuilds only the log and not the
    // relay controls.
    connect(&outputs.limiter(), &LimiterLink::changed, this, &RelayTab::showLog);
    refreshControls();
}

void RelayTab::SetzeKanalnamen(const QString& channel0, const QString& channel1)
{
    frameRelais1->SetChannelNames(channel0, channel1);
    frameRelais2->SetChannelNames(channel0, channel1);
}

void RelayTab::gridCellChanged(int row, int column)
{
    // Edits outside the grid's row and column range are ignored before `zelle` is used.
    if (m_refreshingControls || row < 0 || row >= RelaisOutputs::Rows || column < 0 || column >= 6)
        return;
    *zelle(FOutputs.relais().grid()[row], column) = sgQvxGrid->item(row, column)->text();
}

void RelayTab::refreshControls()
{
    m_refreshingControls = true;
    frameRelais1->refreshControls();
    frameRelais2->refreshControls();
    RelaisOutputs& r = FOutputs.relais();
    if (cbQvxTimer->isChecked() != r.timerAktiv)
        cbQvxTimer->setChecked(r.timerAktiv);
    for (int row = 0; row < RelaisOutputs::Rows; ++row)
        for (int c = 0; c < 6; ++c) {
            const QString& text = *zelle(r.grid()[row], c);
            QTableWidgetItem* item = sgQvxGrid->item(row, c);
            if (item->text() != text)
                item->setText(text);
        }
    // The flag is cleared before showLog, which touches only the log text box.
    m_refreshingControls = false;
    showLog();
}

void RelayTab::showLog()
{
    // Limiter lines come first, then the relay log, one entry per line. The text is replaced only
    // when it differs, so an unchanged log keeps its view.
    QStringList textLines = FOutputs.limiter().memQvxHid();
    textLines += FOutputs.relais().log();
    const QString text = textLines.join(QLatin1Char('\n'));
    if (memQvxHid->toPlainText() != text)
        memQvxHid->setPlainText(text);
}

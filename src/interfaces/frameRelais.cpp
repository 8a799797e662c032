/*
 * Shows and edits one relay (index 0 or 1) of a RelaisOutputs. A user change in a combo or spin
 * box is written straight into that relay's fields, and refreshControls copies the relay's state
 * back into the controls. The m_refreshingControls flag keeps those copies, and the refilling of
 * the channel combo, from being written back. The channel combo stays empty until SetChannelNames
 * fills it.
 */
#include "interfaces/frameRelais.h"

#include "outputs/Relais.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

namespace {

template <typename T> T* withName(T* w, const QString& name)
{
    w->setObjectName(name);
    return w;
}

} // namespace

TframeRelais::TframeRelais(RelaisOutputs& relais, int index, QWidget* parent)
    : QFrame(parent), FRelais(relais), FIndex(index & 1)
{
    setObjectName(QStringLiteral("frameRelais%1").arg(FIndex + 1));
    setFrameShape(QFrame::StyledPanel);
    setFixedSize(184, 228);

    lblRelais =
        withName(new QLabel(QStringLiteral("Relais %1").arg(FIndex + 1), this), QStringLiteral("lblRelais"));
    QFont fett = lblRelais->font();
    fett.setBold(true);
    lblRelais->setFont(fett);
    cmbQuelle = withName(new QComboBox(this), QStringLiteral("cmbQuelle"));
    // The item position is stored as valueSource as it is: 0 for the first item up to 3 for the
    // last.
    cmbQuelle->addItems({QStringLiteral("Dosis"), QStringLiteral("Leq 5min"), QStringLiteral("Leq 10min"),
                         QStringLiteral("Leq 30min")});
    cmbKanal = withName(new QComboBox(this), QStringLiteral("cmbKanal"));
    lblPegel = withName(new QLabel(this), QStringLiteral("lblPegel"));
    QFont largeFont = lblPegel->font();
    largeFont.setBold(true);
    largeFont.setPointSizeF(largeFont.pointSizeF() * 1.3);
    lblPegel->setFont(largeFont);
    cbStumm = withName(new QCheckBox(QStringLiteral("geschaltet"), this), QStringLiteral("cbStumm"));
    // The relay state: shown, never ticked by hand; a switched relay stands out although disabled.
    cbStumm->setEnabled(false);
    cbStumm->setStyleSheet(QStringLiteral("QCheckBox:checked { color: #c00000; font-weight: bold; }"));
    spinPegel = withName(new QSpinBox(this), QStringLiteral("spinPegel"));
    // QSpinBox clamps a relay value outside these ranges when refreshControls shows it.
    spinPegel->setRange(0, 150);
    spinHold = withName(new QSpinBox(this), QStringLiteral("spinHold"));
    spinHold->setRange(0, 300);
    btnTest = withName(new QPushButton(QStringLiteral("Test"), this), QStringLiteral("btnTest"));

    auto* g = new QGridLayout(this);
    g->setContentsMargins(6, 4, 6, 4);
    g->setVerticalSpacing(3);
    int r = 0;
    g->addWidget(lblRelais, r++, 0, 1, 2);
    g->addWidget(new QLabel(QStringLiteral("Messgröße"), this), r, 0);
    g->addWidget(cmbQuelle, r++, 1);
    g->addWidget(new QLabel(QStringLiteral("Kanal"), this), r, 0);
    g->addWidget(cmbKanal, r++, 1);
    g->addWidget(lblPegel, r++, 0, 1, 2, Qt::AlignCenter);
    g->addWidget(cbStumm, r++, 0, 1, 2);
    g->addWidget(new QLabel(QStringLiteral("Wert"), this), r, 0);
    g->addWidget(spinPegel, r++, 1);
    g->addWidget(new QLabel(QStringLiteral("Haltezeit [s]"), this), r, 0);
    g->addWidget(spinHold, r++, 1);
    g->addWidget(btnTest, r++, 0, 1, 2);

    connect(cmbQuelle, &QComboBox::currentIndexChanged, this, [this](int i) {
        // -1 is emitted when the combo has no current item and must not be stored as a source.
        if (!m_refreshingControls && i >= 0)
            FRelais.relais(FIndex).valueSource = i;
    });
    connect(cmbKanal, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_refreshingControls)
            cmbKanalChange();
    });
    connect(spinPegel, &QSpinBox::valueChanged, this, [this](int v) {
        if (!m_refreshingControls)
            FRelais.relais(FIndex).levelValue = v;
    });
    connect(spinHold, &QSpinBox::valueChanged, this, [this](int v) {
        if (!m_refreshingControls)
            FRelais.relais(FIndex).hold = v;
    });
    connect(btnTest, &QPushButton::clicked, this, &TframeRelais::btnTestClick);
    // The channel combo is still empty here, so the relay's channel shows only after
    // SetChannelNames.
    refreshControls();
}

void TframeRelais::SetChannelNames(const QString& channel0, const QString& channel1)
{
    // clear() and addItems() emit index changes; the flag keeps them from writing intermediate
    // indexes into the relay.
    m_refreshingControls = true;
    cmbKanal->clear();
    cmbKanal->addItems({channel0, channel1});
    cmbKanal->setCurrentIndex(0);
    m_refreshingControls = false;
    // Writes index 0 into the relay, so new names always reset the relay's channel to the first
    // one.
    cmbKanalChange();
}

void TframeRelais::cmbKanalChange()
{
    // Guards against -1 from an empty combo.
    if (cmbKanal->currentIndex() >= 0)
        FRelais.relais(FIndex).channelIndex = cmbKanal->currentIndex();
}

void TframeRelais::btnTestClick()
{
    FRelais.test(FIndex);
    // Refreshed at once, so the outcome of the test shows without waiting for the next refresh.
    refreshControls();
}

void TframeRelais::refreshControls()
{
    // Each control is changed only where it differs from the relay, so repeated refreshes leave
    // unchanged controls alone.
    m_refreshingControls = true;
    const RelaisLogic& r = FRelais.relais(FIndex);
    if (cmbQuelle->currentIndex() != r.valueSource)
        cmbQuelle->setCurrentIndex(r.valueSource);
    // Skipped while the combo has too few items; for example, before the names are set, count 0
    // keeps any channelIndex from applying.
    if (cmbKanal->count() > r.channelIndex && cmbKanal->currentIndex() != r.channelIndex)
        cmbKanal->setCurrentIndex(r.channelIndex);
    if (lblPegel->text() != r.lblPegel())
        lblPegel->setText(r.lblPegel());
    if (cbStumm->isChecked() != r.stumm())
        cbStumm->setChecked(r.stumm());
    if (spinPegel->value() != r.levelValue)
        spinPegel->setValue(r.levelValue);
    if (spinHold->value() != r.hold)
        spinHold->setValue(r.hold);
    if (btnTest->isEnabled() != r.testEnabled())
        btnTest->setEnabled(r.testEnabled());
    m_refreshingControls = false;
}

/*
 * Builds the limiter tab: a strip of shared controls (channel count, level and RMS modes with
 * common sliders, send state) above three two-channel frames. User changes go straight into the
 * LimiterLink through the handlers. The link's `changed` signal calls `refreshControls`, which
 * mirrors the link back into every control. While mirroring, `m_refreshingControls` is set so that
 * the signals raised by setValue and setChecked do not write back into the link. Controls are
 * built before any connection is made, and one refresh at the end of the constructor fills them
 * from the link.
 */
#include "interfaces/LimiterDeviceTab.h"

#include "outputs/HidOutputs.h"
#include "interfaces/PaintSurface.h"
#include "interfaces/frameZweiLimiter.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// Sets the object name and returns the same pointer, so a widget can be created, named and stored
// in one expression.
template <typename T> T* withName(T* w, const QString& name)
{
    w->setObjectName(name);
    return w;
}

// Calls setText only when the text differs, so refreshing with an unchanged state does no work on
// the label.
void setzeText(QLabel* l, const QString& text)
{
    if (l->text() != text)
        l->setText(text);
}

// `isHidden()` equal to `sichtbar` means the current state is the opposite of the wanted one. For
// example, a hidden widget that should be shown gives true == true, which leads to
// setVisible(true). `isHidden` reflects only the widget's own flag, not its parents'.
void setzeSichtbar(QWidget* w, bool sichtbar)
{
    if (w->isHidden() == sichtbar)
        w->setVisible(sichtbar);
}

} // namespace

// The link reference is taken once from `outputs` and must outlive this tab. The frames are added
// below the shared strip, and the trailing stretch keeps them at the top.
LimiterDeviceTab::LimiterDeviceTab(HidOutputs& outputs, QWidget* parent)
    : QWidget(parent), FLink(outputs.limiter())
{
    setObjectName(QStringLiteral("LimiterDeviceTab"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(4);
    layout->addWidget(buildSharedControls());
    ErzeugeLimiterFrames();
    for (TframeZweiLimiter* f : std::as_const(FLimiterFrameList))
        layout->addWidget(f);
    layout->addStretch(1);

    // Every handler is gated by the refresh flag, so only user edits reach the link.
    connect(spinLimiter, &QSpinBox::valueChanged, this, [this] {
        if (!m_refreshingControls)
            spinLimiterChange();
    });
    for (QRadioButton* rb : {rbPegelIndividuell, rbPegelGemeinsam, rbPegelAutomatisch})
        connect(rb, &QRadioButton::toggled, this, [this](bool an) {
            if (an && !m_refreshingControls)
                rbPegelIndividuellChange();
        });
    for (QRadioButton* rb : {rbRmsIndividuell, rbRmsGemeinsam, rbRmsAutomatisch})
        connect(rb, &QRadioButton::toggled, this, [this](bool an) {
            if (an && !m_refreshingControls)
                rbRmsIndividuellChange();
        });
    connect(tbPegelGesamt, &QSlider::valueChanged, this, [this] {
        if (!m_refreshingControls)
            tbPegelGesamtChange();
    });
    connect(tbRmsGesamt, &QSlider::valueChanged, this, [this] {
        if (!m_refreshingControls)
            tbRmsGesamtChange();
    });
    // Any change in the link, from this tab or elsewhere, is mirrored into all controls.
    connect(&FLink, &LimiterLink::changed, this, &LimiterDeviceTab::refreshControls);
    refreshControls();
}

QWidget* LimiterDeviceTab::buildSharedControls()
{
    auto* leiste = new QWidget(this);
    auto* h = new QHBoxLayout(leiste);
    h->setContentsMargins(0, 0, 0, 0);

    auto* links = new QVBoxLayout;
    links->addWidget(new QLabel(QStringLiteral("Anzahl der Limiter-Kanäle"), leiste));
    spinLimiter = withName(new QSpinBox(leiste), QStringLiteral("spinLimiter"));
    // With step 2 the arrows move through 2, 4 and 6, matching the three frames of two channels
    // each.
    spinLimiter->setRange(2, 6);
    spinLimiter->setSingleStep(2);
    spinLimiter->setFixedWidth(70);
    links->addWidget(spinLimiter);
    lblLimiterSent = withName(new QLabel(leiste), QStringLiteral("lblLimiterSent"));
    links->addSpacing(8);
    links->addWidget(lblLimiterSent);
    links->addStretch(1);
    h->addLayout(links);

    // Returns the titled group box together with its grid layout, which the caller fills by row
    // and column.
    const auto gruppe = [leiste](const QString& name, const QString& titel) {
        auto* g = withName(new QGroupBox(titel, leiste), name);
        auto* grid = new QGridLayout(g);
        grid->setContentsMargins(6, 2, 6, 2);
        grid->setVerticalSpacing(0);
        return std::make_pair(g, grid);
    };
    // The scale is fixed at 270 x 14. Column 1 of the level grid gets a minimum width of 270 so
    // that it fits.
    const auto skala = [](const QString& name, QWidget* parent) {
        auto* p = new PaintSurface(name, parent);
        p->setFixedSize(270, 14);
        return p;
    };
    const auto regler = [](const QString& name, int max, QWidget* parent) {
        auto* s = withName(new QSlider(Qt::Horizontal, parent), name);
        s->setRange(0, max);
        s->setFixedWidth(234);
        return s;
    };

    auto [levelGroup, levelValue] = gruppe(QStringLiteral("grpPegel"), QStringLiteral("Pegel"));
    rbPegelIndividuell = withName(new QRadioButton(QStringLiteral("individuell"), levelGroup),
                                 QStringLiteral("rbPegelIndividuell"));
    rbPegelGemeinsam =
        withName(new QRadioButton(QStringLiteral("gemeinsam"), levelGroup), QStringLiteral("rbPegelGemeinsam"));
    rbPegelAutomatisch = withName(new QRadioButton(QStringLiteral("automatisch"), levelGroup),
                                 QStringLiteral("rbPegelAutomatisch"));
    pbPegelGesamt = skala(QStringLiteral("pbPegelGesamt"), levelGroup);
    // The scale draws nothing of its own; it forwards to the shared scale drawing of the
    // two-channel frame, kind 1 for level.
    pbPegelGesamt->OnPaint = [this](QPainter& p, const QRectF&) { pbPegelGesamtPaint(p); };
    // The level slider runs from 0 to 1000, while the RMS slider below runs from 0 to 200. Both
    // values are passed to the link unchanged.
    tbPegelGesamt = regler(QStringLiteral("tbPegelGesamt"), 1000, levelGroup);
    lblPegelGesamt = withName(new QLabel(levelGroup), QStringLiteral("lblPegelGesamt"));
    levelValue->addWidget(rbPegelIndividuell, 0, 0);
    levelValue->addWidget(rbPegelGemeinsam, 1, 0);
    levelValue->addWidget(rbPegelAutomatisch, 2, 0);
    levelValue->addWidget(pbPegelGesamt, 0, 1);
    levelValue->addWidget(tbPegelGesamt, 1, 1);
    levelValue->addWidget(lblPegelGesamt, 2, 1);
    levelValue->setColumnMinimumWidth(1, 270);
    h->addWidget(levelGroup);

    auto [gRms, rms] = gruppe(QStringLiteral("grpRms"), QStringLiteral("RMS"));
    rbRmsIndividuell =
        withName(new QRadioButton(QStringLiteral("individuell"), gRms), QStringLiteral("rbRmsIndividuell"));
    rbRmsGemeinsam =
        withName(new QRadioButton(QStringLiteral("gemeinsam"), gRms), QStringLiteral("rbRmsGemeinsam"));
    rbRmsAutomatisch =
        withName(new QRadioButton(QStringLiteral("automatisch"), gRms), QStringLiteral("rbRmsAutomatisch"));
    lblRmsZus = withName(new QLabel(QStringLiteral("Zusätzlich zu den eingestellten Werten"), gRms),
                        QStringLiteral("lblRmsZus"));
    pbRmsGesamt = skala(QStringLiteral("pbRmsGesamt"), gRms);
    pbRmsGesamt->OnPaint = [this](QPainter& p, const QRectF&) { pbRmsGesamtPaint(p); };
    tbRmsGesamt = regler(QStringLiteral("tbRmsGesamt"), 200, gRms);
    lblRmsGesamt = withName(new QLabel(gRms), QStringLiteral("lblRmsGesamt"));
    lblRmsGR = withName(new QLabel(gRms), QStringLiteral("lblRmsGR"));
    rms->addWidget(rbRmsIndividuell, 0, 0);
    rms->addWidget(rbRmsGemeinsam, 1, 0);
    rms->addWidget(rbRmsAutomatisch, 2, 0);
    // The RMS caption, scale and slider span columns 1 and 2. Row 3 splits into the value label
    // and the GR label.
    rms->addWidget(lblRmsZus, 0, 1, 1, 2);
    rms->addWidget(pbRmsGesamt, 1, 1, 1, 2);
    rms->addWidget(tbRmsGesamt, 2, 1, 1, 2);
    rms->addWidget(lblRmsGesamt, 3, 1);
    rms->addWidget(lblRmsGR, 3, 2);
    rms->setColumnMinimumWidth(1, 60);
    rms->setColumnMinimumWidth(2, 210);
    h->addWidget(gRms);
    h->addStretch(1);
    // The mode hides the common controls; the strip keeps its size so the frames do not jump.
    for (QWidget* w : {static_cast<QWidget*>(pbPegelGesamt), static_cast<QWidget*>(tbPegelGesamt),
                       static_cast<QWidget*>(lblPegelGesamt), static_cast<QWidget*>(lblRmsZus),
                       static_cast<QWidget*>(pbRmsGesamt), static_cast<QWidget*>(tbRmsGesamt),
                       static_cast<QWidget*>(lblRmsGesamt), static_cast<QWidget*>(lblRmsGR)}) {
        // Hidden widgets keep their space in the layout, so hiding them by mode does not resize
        // the strip.
        QSizePolicy sp = w->sizePolicy();
        sp.setRetainSizeWhenHidden(true);
        w->setSizePolicy(sp);
    }
    return leiste;
}

void LimiterDeviceTab::ErzeugeLimiterFrames()
{
    // Frame i serves channels 2i+1 and 2i+2; they stand below each other, shown by the channel count.
    for (int i = 0; i < 3; ++i) {
        // Frame i is bound to the link's frame i; its visibility is later set from
        // `frameVisible(i)`.
        auto* f = new TframeZweiLimiter(FLink.frame(i), this);
        f->setObjectName(QStringLiteral("FrameZweiLimiter%1").arg(i + 1));
        f->OnChange = [] {};
        FLimiterFrameList.append(f);
    }
}

int LimiterDeviceTab::GetPegelModus() const
{
    // Automatic is tested first and individual is the fallback. With no button checked the result
    // is 0.
    return rbPegelAutomatisch->isChecked() ? 2 : rbPegelGemeinsam->isChecked() ? 1 : 0;
}

// Any value other than 1 or 2 selects "individuell". Because setChecked emits toggled, this runs
// the change handling and writes the mode into the link unless a refresh is in progress.
void LimiterDeviceTab::SetPegelModus(int modus)
{
    (modus == 2 ? rbPegelAutomatisch : modus == 1 ? rbPegelGemeinsam : rbPegelIndividuell)->setChecked(true);
}

int LimiterDeviceTab::GetRmsModus() const
{
    return rbRmsAutomatisch->isChecked() ? 2 : rbRmsGemeinsam->isChecked() ? 1 : 0;
}

void LimiterDeviceTab::SetRmsModus(int modus)
{
    (modus == 2 ? rbRmsAutomatisch : modus == 1 ? rbRmsGemeinsam : rbRmsIndividuell)->setChecked(true);
}

void LimiterDeviceTab::spinLimiterChange()
{
    // Refreshes right away after the change so that the frame visibility follows the new channel
    // count, without relying on the link's signal.
    FLink.setKanalzahl(spinLimiter->value());
    refreshControls();
}

void LimiterDeviceTab::rbPegelIndividuellChange()
{
    // Called only for the newly checked button; the mode is read back from the three buttons
    // rather than from the sender.
    FLink.setPegelModus(GetPegelModus());
}

void LimiterDeviceTab::rbRmsIndividuellChange()
{
    FLink.setRmsModus(GetRmsModus());
}

void LimiterDeviceTab::tbPegelGesamtChange()
{
    FLink.setPegelGesamt(tbPegelGesamt->value());
}

void LimiterDeviceTab::tbRmsGesamtChange()
{
    FLink.setRmsGesamt(tbRmsGesamt->value());
}

// Draws the level scale (kind 1); the RMS paint below uses kind 2.
void LimiterDeviceTab::pbPegelGesamtPaint(QPainter& canvas)
{
    TframeZweiLimiter::ZeichneSkala(1, canvas);
}

void LimiterDeviceTab::pbRmsGesamtPaint(QPainter& canvas)
{
    TframeZweiLimiter::ZeichneSkala(2, canvas);
}

void LimiterDeviceTab::refreshControls()
{
    // From here to the end, every setValue, setChecked and setText call that emits a signal is
    // ignored by the handlers.
    m_refreshingControls = true;
    if (spinLimiter->value() != FLink.kanalzahl())
        spinLimiter->setValue(FLink.kanalzahl());
    // Frames are shown or hidden by the link, not by the spin box value, and each frame refreshes
    // its own controls.
    for (int i = 0; i < FLimiterFrameList.size(); ++i) {
        setzeSichtbar(FLimiterFrameList[i], FLink.frameVisible(i));
        FLimiterFrameList[i]->refreshControls();
    }

    const int pm = FLink.levelMode();
    // The link's level mode maps 2 to automatic, 1 to common and anything else to individual, the
    // same mapping that GetPegelModus uses.
    QRadioButton* pr = pm == 2 ? rbPegelAutomatisch : pm == 1 ? rbPegelGemeinsam : rbPegelIndividuell;
    // Checking one button unchecks the others in the same group box because radio buttons with the
    // same parent are exclusive.
    if (!pr->isChecked())
        pr->setChecked(true);
    for (QWidget* w : {static_cast<QWidget*>(pbPegelGesamt), static_cast<QWidget*>(tbPegelGesamt),
                       static_cast<QWidget*>(lblPegelGesamt)})
        setzeSichtbar(w, FLink.pegelGesamtVisible());
    // Values are compared before setting, which keeps a refresh with an unchanged state from
    // emitting signals.
    if (tbPegelGesamt->value() != FLink.pegelGesamt())
        tbPegelGesamt->setValue(FLink.pegelGesamt());
    setzeText(lblPegelGesamt, FLink.lblPegelGesamt());

    const int rm = FLink.rmsModus();
    QRadioButton* rr = rm == 2 ? rbRmsAutomatisch : rm == 1 ? rbRmsGemeinsam : rbRmsIndividuell;
    if (!rr->isChecked())
        rr->setChecked(true);
    for (QWidget* w : {static_cast<QWidget*>(lblRmsZus), static_cast<QWidget*>(pbRmsGesamt),
                       static_cast<QWidget*>(tbRmsGesamt), static_cast<QWidget*>(lblRmsGesamt),
                       static_cast<QWidget*>(lblRmsGR)})
        setzeSichtbar(w, FLink.rmsGesamtVisible());
    // The RMS slider can be visible but disabled. Enabled state and visibility come from separate
    // link values.
    if (tbRmsGesamt->isEnabled() != FLink.rmsGesamtEnabled())
        tbRmsGesamt->setEnabled(FLink.rmsGesamtEnabled());
    if (tbRmsGesamt->value() != FLink.rmsGesamt())
        tbRmsGesamt->setValue(FLink.rmsGesamt());
    setzeText(lblRmsGesamt, FLink.lblRmsGesamt());
    setzeText(lblRmsGR, FLink.lblRmsGR());
    // The send state of the device comes from the link as ready-made text.
    setzeText(lblLimiterSent, FLink.lblLimiterSent());
    // The flag is cleared only after all controls have been set.
    m_refreshingControls = false;
}

/*
 * Builds and drives the two-channel limiter frame: a grid with one pair of columns per channel,
 * each holding a scale surface, four sliders and their value labels. A slider move goes into the
 * ZweiLimiter's slider setter, then sliderChanged mirrors the logic back and raises OnChange. The
 * indexed setters go through the logic too and end the same way through nachSetter.
 * refreshControls is the one path from logic to controls; it raises m_refreshingControls so the
 * slider handlers ignore the valueChanged signals it causes. Texts, tooltips and slider values are
 * written only when they differ.
 */
#include "interfaces/frameZweiLimiter.h"

#include "interfaces/PaintSurface.h"
#include "outputs/ZweiLimiter.h"

#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QSlider>

namespace {

constexpr int kSliderBreite = 234; // the scale's six labels sit at x = 40 i over this width
// Fixed width of every value label, so the columns keep their place while the texts change.
constexpr int kValueWidth = 125;

// All sliders share one width, so each slider lines up with the scale drawn above it.
QSlider* slider(const QString& name, int max, QWidget* parent)
{
    auto* s = new QSlider(Qt::Horizontal, parent);
    s->setObjectName(name);
    s->setRange(0, max);
    s->setFixedWidth(kSliderBreite);
    return s;
}

QLabel* label(const QString& name, const QString& text, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    return l;
}

// Writes the label only when its text differs, so a refresh on every tick leaves unchanged labels
// alone.
void setzeText(QLabel* l, const QString& text)
{
    if (l->text() != text)
        l->setText(text);
}

// Moves the slider only when its value differs; a call that does move it emits valueChanged.
void setSliderValue(QSlider* s, int v)
{
    if (s->value() != v)
        s->setValue(v);
}

} // namespace

TframeZweiLimiter::TframeZweiLimiter(ZweiLimiter& logik, QWidget* aOwner) : QFrame(aOwner), FLogik(logik)
{
    setFrameShape(QFrame::StyledPanel);
    auto* g = new QGridLayout(this);
    g->setContentsMargins(6, 2, 6, 2);
    g->setHorizontalSpacing(6);
    g->setVerticalSpacing(4);

    // The bold font is built once here and reused for both channel captions.
    lblKanal = label(QStringLiteral("lblKanal"), QString(), this);
    QFont fett = lblKanal->font();
    fett.setBold(true);
    lblKanal->setFont(fett);
    g->addWidget(lblKanal, 0, 0);

    // Captions of rows 2 to 4 in column 0; the ratio row's caption is a separate label because
    // eventFilter watches it for double clicks.
    const QStringList textLines{QStringLiteral("Pegel"), QStringLiteral("Peak-Limiter"),
                             QStringLiteral("RMS-Limiter")};
    for (int z = 0; z < 3; ++z)
        g->addWidget(new QLabel(textLines[z], this), 2 + z, 0);
    lblRMSLimiterRatio =
        label(QStringLiteral("lblRMSLimiterRatio"), QStringLiteral("RMS-Limiter Ratio"), this);
    lblRMSLimiterRatio->setToolTip(QStringLiteral("Doppelklick: beide Ratios auf 1.0"));
    lblRMSLimiterRatio->installEventFilter(this);
    g->addWidget(lblRMSLimiterRatio, 5, 0);

    // Channel i takes column 1 + 2i for its sliders and the next column for its values, e.g. i = 1
    // uses columns 3 and 4; its caption and scale span both.
    for (int i = 0; i < 2; ++i) {
        const QString n = QString::number(i + 1);
        const int col = 1 + 2 * i;
        lblKanalN[i] = label(QStringLiteral("lblKanal") + n, QString(), this);
        lblKanalN[i]->setFont(fett);
        g->addWidget(lblKanalN[i], 0, col, 1, 2);

        pbPegel[i] = new PaintSurface(QStringLiteral("pbPegel") + n, this);
        pbPegel[i]->setFixedSize(270, 14);
        // The lambda reads the mode from the logic at paint time: kind 0 for percent, 1 for dB.
        pbPegel[i]->OnPaint = [this](QPainter& p, const QRectF&) {
            ZeichneSkala(FLogik.levelInPercent() ? 0 : 1, p);
        };
        g->addWidget(pbPegel[i], 1, col, 1, 2, Qt::AlignLeft);

        tbPegel[i] = slider(QStringLiteral("tbPegel") + n, 1000, this);
        tbPeakLimiter[i] = slider(QStringLiteral("tbPeakLimiter") + n, 1000, this);
        tbRMSLimiter[i] = slider(QStringLiteral("tbRMSLimiter") + n, 1000, this);
        // The ratio slider runs 0..255, while the other three run 0..1000.
        tbRMSLimiterRatio[i] = slider(QStringLiteral("tbRMSLimiterRatio") + n, 255, this);
        lblPegelWert[i] = label(QStringLiteral("lblPegelWert") + n, QString(), this);
        lblPeakLimiterWert[i] = label(QStringLiteral("lblPeakLimiterWert") + n, QString(), this);
        lblRMSLimiterWert[i] = label(QStringLiteral("lblRMSLimiterWert") + n, QString(), this);
        lblRMSLimiterRatioN[i] = label(QStringLiteral("lblRMSLimiterRatio") + n, QString(), this);
        const std::array<QSlider*, 4> s{tbPegel[i], tbPeakLimiter[i], tbRMSLimiter[i], tbRMSLimiterRatio[i]};
        const std::array<QLabel*, 4> l{lblPegelWert[i], lblPeakLimiterWert[i], lblRMSLimiterWert[i],
                                       lblRMSLimiterRatioN[i]};
        for (int z = 0; z < 4; ++z) {
            l[z]->setFixedWidth(kValueWidth);
            g->addWidget(s[z], 2 + z, col);
            g->addWidget(l[z], 2 + z, col + 1);
        }
        // One handler per slider kind, shared by both channels (as a user's move).
        connect(tbPegel[i], &QSlider::valueChanged, this, [this, i](int v) {
            // refreshControls moving a slider would otherwise write the logic's own value back
            // into it and call refreshControls again from inside itself.
            if (m_refreshingControls)
                return;
            // `i` is captured by value, so each handler writes its own channel.
            FLogik.setPegelSlider(i, v);
            sliderChanged();
        });
        connect(tbPeakLimiter[i], &QSlider::valueChanged, this, [this, i](int v) {
            if (m_refreshingControls)
                return;
            FLogik.setPeakSlider(i, v);
            sliderChanged();
        });
        connect(tbRMSLimiter[i], &QSlider::valueChanged, this, [this, i](int v) {
            if (m_refreshingControls)
                return;
            FLogik.setRmsSlider(i, v);
            sliderChanged();
        });
        connect(tbRMSLimiterRatio[i], &QSlider::valueChanged, this, [this, i](int v) {
            if (m_refreshingControls)
                return;
            FLogik.setRatioSlider(i, v);
            sliderChanged();
        });
    }
    g->setColumnStretch(5, 1);
    refreshControls();
}

int TframeZweiLimiter::GetPegel(int Index) const
{
    return FLogik.levelValue(Index);
}
int TframeZweiLimiter::GetThreshPeak(int Index) const
{
    return FLogik.threshPeak(Index);
}
int TframeZweiLimiter::GetThreshRMS(int Index) const
{
    return FLogik.threshRms(Index);
}
int TframeZweiLimiter::GetRatioRMS(int Index) const
{
    return FLogik.ratioRms(Index);
}

// Each setter writes the logic first and then mirrors it through nachSetter, which also raises
// OnChange.
void TframeZweiLimiter::SetPegel(int Index, int value)
{
    FLogik.setPegel(Index, value);
    nachSetter();
}
void TframeZweiLimiter::SetThreshPeak(int Index, int value)
{
    FLogik.setThreshPeak(Index, value);
    nachSetter();
}
void TframeZweiLimiter::SetThreshRMS(int Index, int value)
{
    FLogik.setThreshRms(Index, value);
    nachSetter();
}
void TframeZweiLimiter::SetRatioRMS(int Index, int value)
{
    FLogik.setRatioRms(Index, value);
    nachSetter();
}

bool TframeZweiLimiter::PegelProzent() const
{
    return FLogik.levelInPercent();
}
// Mode, master level and number only refresh the controls; they raise no OnChange.
void TframeZweiLimiter::SetPegelProzent(bool value)
{
    FLogik.setPegelProzent(value);
    refreshControls();
}
int TframeZweiLimiter::MasterPegel() const
{
    return FLogik.masterPegel();
}
void TframeZweiLimiter::SetMasterPegel(int value)
{
    FLogik.setMasterPegel(value);
    refreshControls();
}
int TframeZweiLimiter::Nummer() const
{
    return FLogik.nummer();
}
void TframeZweiLimiter::SetNummer(int value)
{
    FLogik.setNummer(value);
    refreshControls();
}

// Loading refreshes the controls but raises no OnChange.
void TframeZweiLimiter::ReadFromIni(const TCustomIniFile& aIni)
{
    FLogik.readFromIni(aIni);
    refreshControls();
}

void TframeZweiLimiter::WriteToIni(TCustomIniFile& aIni) const
{
    FLogik.writeToIni(aIni);
}

void TframeZweiLimiter::nachSetter()
{
    refreshControls();
    if (OnChange)
        OnChange();
}

void TframeZweiLimiter::sliderChanged()
{
    refreshControls();
    if (OnChange)
        OnChange();
}

void TframeZweiLimiter::refreshControls()
{
    // Set for the whole pass, so every valueChanged emitted by setSliderValue below returns early
    // in its handler.
    m_refreshingControls = true;
    setzeText(lblKanal, FLogik.lblKanal());
    for (int i = 0; i < 2; ++i) {
        setzeText(lblKanalN[i], FLogik.lblKanalN(i));
        setSliderValue(tbPegel[i], FLogik.levelSlider(i));
        setSliderValue(tbPeakLimiter[i], FLogik.peakSlider(i));
        setSliderValue(tbRMSLimiter[i], FLogik.rmsSlider(i));
        setSliderValue(tbRMSLimiterRatio[i], FLogik.ratioSlider(i));
        setzeText(lblPegelWert[i], FLogik.lblPegelWert(i));
        setzeText(lblPeakLimiterWert[i], FLogik.lblPeakLimiterWert(i));
        setzeText(lblRMSLimiterWert[i], FLogik.lblRMSLimiterWert(i));
        setzeText(lblRMSLimiterRatioN[i], FLogik.lblRMSLimiterRatio(i));
        // The tooltip is replaced only when the logic's hint differs.
        if (lblRMSLimiterRatioN[i]->toolTip() != FLogik.ratioHint(i))
            lblRMSLimiterRatioN[i]->setToolTip(FLogik.ratioHint(i));
        // The scale reads the mode when painted; only a change of mode needs a repaint.
        const bool prozent = FLogik.levelInPercent();
        // The mode is cached as a dynamic property on the surface. It is unset at first, so toBool
        // gives false: in percent mode the first refresh repaints, while in dB mode nothing is
        // repainted because the first paint already reads dB.
        if (pbPegel[i]->property("prozent").toBool() != prozent) {
            pbPegel[i]->setProperty("prozent", prozent);
            pbPegel[i]->update();
        }
    }
    m_refreshingControls = false;
}

bool TframeZweiLimiter::eventFilter(QObject* watched, QEvent* event)
{
    // A double click on the ratio caption goes to the logic, then takes the slider path: the
    // controls refresh and OnChange is raised. Returning true consumes the event.
    if (watched == lblRMSLimiterRatio && event->type() == QEvent::MouseButtonDblClick) {
        FLogik.ratioDoubleClick();
        sliderChanged();
        return true;
    }
    return QFrame::eventFilter(watched, event);
}

// Always returns seven entries. Kind 0 gives 0, 20 … 100 and "%". Kind 1 gives -100, -80 … 0 and
// "dB". Any other kind gives 0, 4 … 20 and "dB".
QStringList TframeZweiLimiter::SkalaTexte(int kind)
{
    QStringList t;
    for (int i = 0; i < 6; ++i) {
        switch (kind) {
        case 0:
            t.append(QString::number(20 * i));
            break;
        case 1:
            t.append(QString::number(-100 + 20 * i));
            break;
        default:
            t.append(QString::number(4 * i));
            break;
        }
    }
    t.append(kind == 0 ? QStringLiteral("%") : QStringLiteral("dB"));
    return t;
}

// Each label is centred in a 34 px cell at x = 40 i, so the last one ends at 234, the slider
// width. The unit cell starts at 250 for "%" but at 240 for the wider "dB".
void TframeZweiLimiter::ZeichneSkala(int kind, QPainter& canvas)
{
    const QStringList t = SkalaTexte(kind);
    // save and restore hand the painter back with its own pen and font.
    canvas.save();
    canvas.setPen(QColor::fromRgba(0xFF808080));
    QFont f = canvas.font();
    f.setPixelSize(10);
    canvas.setFont(f);
    for (int i = 0; i < 6; ++i)
        canvas.drawText(QRectF(40 * i, 1, 34, 12), Qt::AlignCenter, t[i]);
    const QRectF unitRect = kind == 0 ? QRectF(250, 1, 20, 12) : QRectF(240, 1, 30, 12);
    canvas.drawText(unitRect, Qt::AlignCenter, t[6]);
    canvas.restore();
}

/*
 * Draws the dose panel: LoadIniValues takes the setup's colours and the info document's channel
 * names, Calc or CalcLimiter set dose, 100 % level and block time, Resize derives margins, bar and
 * scale from the clip rectangle, and Paint draws. The scale and channel label are drawn by
 * paintStatic through m_static, keyed by staticKey, so they are redrawn only when the generation,
 * the label's channel name or the formatted 100 % level changes. Indicator, block time and bar are
 * drawn on every paint. needsRepaint compares dynamicState with the state recorded at the last
 * paint, and LoadIniValues and Resize bump m_generation so that both keys change.
 */
#include "displays/DosisHelper.h"

#include "core/StringIniFile.h"
#include "platform/Formatting.h"

#include <QPaintDevice>
#include <QPainter>
#include <QPen>
#include <algorithm>
#include <cmath>

namespace {

const QString kAllgemein = QStringLiteral("Allgemein");
const QString kZeitdosis = QStringLiteral("Zeitdosis");

constexpr TAlphaColor kGrau = -8355712; // FF808080, scale and tick numbers
constexpr TAlphaColor kGruen = -16744448;
constexpr TAlphaColor kGelb = -256;
constexpr TAlphaColor kRot = -65536;
constexpr TAlphaColor kSchwarz = -16777216;

// Index 0 gives section "Kanal 0" and any other index gives "Kanal 1"; LoadIniValues reads each
// channel's "Filter" from these sections.
QString channelSection(int channelIndex)
{
    return channelIndex == 0 ? QStringLiteral("Kanal 0") : QStringLiteral("Kanal 1");
}

// The font is taken by value and the copy is returned; an invalid box (empty or negative size)
// keeps the starting size, so FitFontSize is never asked to fit into nothing.
QFont fitted(QFont font, const QString& text, const QRectF& box, const QPaintDevice* device)
{
    if (box.isValid())
        font.setPointSizeF(FitFontSize(text, font, box, device));
    return font;
}

// A fill between two x positions, whichever comes first; a NaN edge draws nothing.
void fillSpan(QPainter& canvas, qreal xa, qreal xb, qreal top, qreal bottom, TAlphaColor colour)
{
    if (!std::isfinite(xa) || !std::isfinite(xb))
        return;
    canvas.fillRect(QRectF(QPointF(std::min(xa, xb), top), QPointF(std::max(xa, xb), bottom)),
                    ToQColor(colour));
}

} // namespace

// The three documents are held by pointer and references, so they must outlive the helper.
TDosisHelper::TDosisHelper(QPaintDevice* APanel, TDosisMode AMode, const TStringIniFile* AIniMom,
                           const TStringIniFile& AIniDos, const TStringIniFile& AIniInfo)
    : DisplayHelper(APanel), FIniMom(AIniMom), FIniDos(AIniDos), FIniInfo(AIniInfo), FMode(AMode)
{
}

std::unique_ptr<TDosisHelper> TDosisHelper::Init(QPaintDevice* APanel, const TStringIniFile& AIniMom,
                                                 const TStringIniFile& AIniDos,
                                                 const TStringIniFile& AIniInfo)
{
    // Only measurement mode keeps the momentary document, and Indikator reads its "Messung" flag.
    return std::make_unique<TDosisHelper>(APanel, dmMessung, &AIniMom, AIniDos, AIniInfo);
}

std::unique_ptr<TDosisHelper> TDosisHelper::InitLimiter(QPaintDevice* APanel, const TStringIniFile& AIniDos,
                                                        const TStringIniFile& AIniInfo)
{
    return std::make_unique<TDosisHelper>(APanel, dmLimiter, nullptr, AIniDos, AIniInfo);
}

void TDosisHelper::LoadIniValues(const TCustomIniFile& AIni, const QString& ASec, const QString& APre)
{
    Q_UNUSED(APre); // the setup's 100 % levels ("Dosis1", "Dosis2") are read by DoseValues
    FColorBrush = ReadColor(AIni, ASec, QStringLiteral("Hintergrund"), DisplayColors::Hintergrund);
    FColorFont = ReadColor(AIni, ASec, QStringLiteral("Schrift"), DisplayColors::Schrift);
    // The channel names come from the info document, not from the setup, so every setup shows the
    // same names.
    for (int i = 0; i < 2; ++i)
        FKanalname[i] = FIniInfo.ReadString(channelSection(i), QStringLiteral("Filter"), QString());
    // A new generation changes staticKey, which redraws the cached scale and label, and changes
    // dynamicState, so needsRepaint is true even when the dose values are unchanged.
    ++m_generation;
    m_painted = false;
    Resize();
}

void TDosisHelper::Calc(const DoseValues& doseSource)
{
    FZeitdosis = doseSource.Zeitdosis();
    // Only channel 0 is shown, so the label is reset to channel 0.
    FDosis = doseSource.GetDosisValue(0);
    FDosis100 = doseSource.GetDosis100(0);
    m_labelChannel = 0;
}

void TDosisHelper::CalcLimiter(float ADosis, float ADosis100, int AKanal)
{
    // The block time is read from "Allgemein"/"Zeitdosis" of the dose document on each call, or 0
    // when it is missing; any AKanal other than 1 labels channel 0.
    FZeitdosis = static_cast<float>(FIniDos.ReadFloat(kAllgemein, kZeitdosis, 0));
    FDosis = ADosis;
    FDosis100 = ADosis100;
    FHasDosis1 = false;
    m_labelChannel = AKanal == 1 ? 1 : 0;
}

void TDosisHelper::Resize(const QRectF& clipRect, const QPaintDevice* device)
{
    const qreal W = clipRect.width();
    const qreal H = clipRect.height();
    const qreal cx = clipRect.center().x();
    const qreal cy = clipRect.center().y();
    // Worked case: a 600×200 clip gives h = min(120, 75) = 75 and m = min(576, 900) = 576. The
    // margins are then 48 on the left and 72 on the right, the bar runs from cy−56.25 to cy+18.75
    // and the scale from cy+22.5 to cy+52.5.
    const qreal h = std::min(W / 5, 0.375 * H);
    const qreal m = std::min(0.96 * W, 12 * h);
    const qreal x0 = cx - m / 2;
    const qreal x1 = cx + m / 2;
    FPosLeft = static_cast<float>(x0 + std::max<qreal>(m / 12, 40));
    FPosRight = static_cast<float>(x1 - std::max<qreal>(m / 8, 60));
    // For a 100 px wide clip, h = 20 and m = 96, and the minimum margins of 40 and 60 would leave
    // −4 px for the scale, so they are dropped.
    if (FPosRight - FPosLeft < 25) {
        // Narrow panel: no side margins.
        FPosLeft = static_cast<float>(x0);
        FPosRight = static_cast<float>(x1);
    }
    FRectDosis[0] = QRectF(QPointF(x0, cy - 0.75 * h), QPointF(x1, cy + 0.25 * h));
    // The panel has a single bar, so the second rectangle stays empty.
    FRectDosis[1] = QRectF();
    FRectSkala = QRectF(QPointF(x0, cy + 0.25 * h + h / 20), QPointF(x1, cy + 0.75 * h - h / 20));
    ++m_generation;
    m_painted = false;
    RememberLayout(clipRect, device);
}

qreal TDosisHelper::XVonProzent(qreal p) const
{
    // The mapping is linear and unclamped: 0 % lands at FPosLeft and 150 % at FPosRight, so 100 %
    // sits two thirds of the way across. Values above 150 % fall right of FPosRight, which is why
    // Paint clamps the dose bar to the bar's edge.
    return FPosLeft + (FPosRight - FPosLeft) * p / 150;
}

QList<int> TDosisHelper::Ticks(qreal skalaBreite)
{
    // Below 300 px the ticks are 0, 50, 100 and 150. Otherwise they are 0, 20 … 140, so 150 gets
    // no tick.
    const int oneStep = skalaBreite < 300 ? 50 : 20;
    QList<int> ticks;
    for (int p = 0; p <= 150; p += oneStep)
        ticks.append(p);
    return ticks;
}

QRectF TDosisHelper::LabelRect() const
{
    QRectF box = FRectDosis[0];
    // The label spans the bar's height and ends 4 px left of the scale's start.
    box.setRight(FPosLeft - 4);
    if (FMode == dmLimiter)
        box.setBottom(box.bottom() + 7);
    return box;
}

QRectF TDosisHelper::doseTextRect(float doseData) const
{
    const QRectF& r = FRectDosis[0];
    // The text uses the middle half of the bar's height. It normally starts 3 px right of
    // FPosRight; when it is red it starts an eighth of the bar's width left of FPosRight, giving
    // the longer text more room.
    QRectF box = r.adjusted(0, 0.25 * r.height(), 0, -0.25 * r.height());
    box.setLeft(doseTextRed(doseData) ? FPosRight - r.width() / 8 : FPosRight + 3);
    return box;
}

QRectF TDosisHelper::IndikatorRect() const
{
    // links is the part of the scale left of FPosLeft. Example: 48×30 px gives pageItem = 15, then
    // d = min(15, 12) = 12, and the dot sits 6 px in from the left edge.
    const QRectF links(QPointF(FRectSkala.left(), FRectSkala.top()), QPointF(FPosLeft, FRectSkala.bottom()));
    const qreal pageItem = std::min(links.width(), links.height()) / 2;
    if (links.width() < kRecMinWidth) // too narrow for a word: the dot alone, centred
        return QRectF(links.center().x() - pageItem / 2, links.center().y() - pageItem / 2, pageItem, pageItem);
    // The dot at the left, at most a quarter of the width, so that "REC" stands to its right.
    const qreal d = std::min(pageItem, links.width() / 4);
    return QRectF(links.left() + d / 2, links.center().y() - d / 2, d, d);
}

QRectF TDosisHelper::RecTextRect() const
{
    const QRectF ind = IndikatorRect();
    const qreal right = FPosLeft - 2;
    const qreal left = ind.right() + ind.width() / 3;
    // An empty rectangle tells Paint to skip the word, because Paint draws only when the rectangle
    // is valid.
    if (FPosLeft - FRectSkala.left() < kRecMinWidth || right - left < ind.width()) // no room: the dot alone
        return {};
    return QRectF(QPointF(left, ind.top()), QPointF(right, ind.bottom()));
}

TDosisHelper::Indicator TDosisHelper::Indikator() const
{
    if (FMode != dmMessung)
        return Indicator::Keiner;
    // Recording shows while the momentary document's "Messung" is set. After that the pause sign
    // shows once a measurement was ever started, and before the first start nothing shows.
    if (FIniMom && FIniMom->ReadBoolJN(kAllgemein, QStringLiteral("Messung"), false))
        return Indicator::Aufnahme;
    return FJemalsGestartet ? Indicator::Pause : Indicator::Keiner;
}

TAlphaColor TDosisHelper::scaleColour() const
{
    return IsDarkGround(FColorBrush) ? ContrastColors::GrauAufDunkel : kGrau;
}

TAlphaColor TDosisHelper::elapsedColour() const
{
    return IsDarkGround(FColorBrush) ? ContrastColors::GruenAufDunkel : kGruen;
}

QString TDosisHelper::staticKey() const
{
    // The key holds exactly what paintStatic draws besides the layout. A change in the 100 % level
    // that does not alter its one-decimal text does not redraw the layer.
    return QStringLiteral("%1|%2|%3").arg(m_generation).arg(FKanalname[m_labelChannel],
                                                              FormatFloat(QStringLiteral("0.0 dB"), FDosis100));
}

QString TDosisHelper::dynamicState() const
{
    // Positions are floored to whole pixels, and −1 stands for a non-finite value, so sub-pixel
    // movement of the bar or block-time edge causes no repaint.
    const auto px = [](qreal x) { return QString::number(std::isfinite(x) ? qint64(std::floor(x)) : -1); };
    const QRectF& r = FRectDosis[0];
    // This is clamped the same way as in Paint, and is −1 when no dose bar is drawn.
    const qreal xd = std::isfinite(FDosis) && FDosis > 0 ? std::min<qreal>(XVonProzent(FDosis), r.right()) : -1;
    return staticKey() + QLatin1Char('|') + FormatFloat(QStringLiteral("0.0%"), FZeitdosis) + QLatin1Char('|') +
           FormatFloat(QStringLiteral("0.0%"), FDosis) + QLatin1Char('|') + px(XVonProzent(FZeitdosis)) +
           QLatin1Char('|') + px(xd) + QLatin1Char('|') + QString::number(int(Indikator()));
}

bool TDosisHelper::needsRepaint() const
{
    return !m_painted || dynamicState() != m_paintedState;
}

const QFont& TDosisHelper::fittedCached(FittedFont& memo, const QFont& start, const QString& text,
                                        const QRectF& box, const QPaintDevice* device)
{
    // The key covers starting font, text, box geometry and vertical DPI (0 without a device); any
    // change refits the font, otherwise the stored font is reused.
    const QString key = QStringLiteral("%1|%2|%3,%4,%5,%6|%7")
                            .arg(start.key(), text)
                            .arg(box.left())
                            .arg(box.top())
                            .arg(box.width())
                            .arg(box.height())
                            .arg(device ? device->logicalDpiY() : 0);
    if (memo.key != key) {
        memo.key = key;
        memo.font = fitted(start, text, box, device);
    }
    return memo.font;
}

void TDosisHelper::paintStatic(QPainter& canvas)
{
    const QPaintDevice* device = canvas.device();
    // 1. Scale.
    const QRectF& sk = FRectSkala;
    const qreal hs = sk.height();
    const qreal ws = sk.width();
    // Example: a 30 px high, 576 px wide scale gives s = min(15, 23.04, 18) = 15 px for the tick
    // numbers.
    const qreal s = std::min({hs / 2, ws / 25, qreal(18)});
    const QList<int> ticks = Ticks(ws);
    const int oneStep = ticks.size() > 1 ? ticks[1] : 20;
    QPen pen(ToQColor(scaleColour()));
    // The pen width is s/8, kept between 1 and 2 px.
    pen.setWidthF(std::min(std::max(s / 8, qreal(1)), qreal(2)));
    canvas.setPen(pen);
    canvas.setFont(PixelFont(s, false, device));
    for (const int p : ticks) {
        const qreal x = XVonProzent(p);
        canvas.drawLine(QPointF(x, sk.top()), QPointF(x, sk.top() + hs / 4));
        canvas.drawLine(QPointF(x, sk.bottom() - hs / 4), QPointF(x, sk.bottom()));
        // Each number's box spans 0.8 of a step centred on its tick and is 1.2·s tall;
        // TextDontClip lets wider numbers run past it.
        const QRectF box(QPointF(XVonProzent(p - 0.4 * oneStep), sk.center().y() - 0.6 * s),
                         QPointF(XVonProzent(p + 0.4 * oneStep), sk.center().y() + 0.6 * s));
        canvas.drawText(box, Qt::AlignCenter | Qt::TextSingleLine | Qt::TextDontClip, QString::number(p));
    }

    // 4. Channel label: the channel's name above, its 100 % level below.
    const QRectF box = LabelRect();
    canvas.setPen(ToQColor(FColorFont));
    const QString name = FKanalname[m_labelChannel];
    // The name is fitted down from 50 px bold and the level from 25 px. Both share the box, with
    // the name at the top and the level at the bottom.
    canvas.setFont(fitted(PixelFont(50, true, device), name, box, device));
    canvas.drawText(box, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine | Qt::TextDontClip, name);
    const QString levelValue = FormatFloat(QStringLiteral("0.0 dB"), FDosis100);
    canvas.setFont(fitted(PixelFont(25, false, device), levelValue, box, device));
    canvas.drawText(box, Qt::AlignHCenter | Qt::AlignBottom | Qt::TextSingleLine | Qt::TextDontClip, levelValue);
}

void TDosisHelper::Paint(QPainter& ACanvas, const QRectF& ARect)
{
    EnsureLayout(ACanvas, ARect);
    // What is painted now is on screen only where this paint reaches.
    m_painted = !needsRepaint() || Covers(ACanvas, QRegion(WholeArea()));
    m_paintedState = dynamicState();
    const QPaintDevice* device = ACanvas.device();
    ACanvas.save();
    ACanvas.setOpacity(1.0);
    ACanvas.setRenderHint(QPainter::Antialiasing, false);

    // Scale and channel label change with setup, size and 100 % level only: drawn once, then copied.
    m_static.paint(ACanvas, LayoutRect(), staticKey(), [this](QPainter& p) { paintStatic(p); });
    const QRectF& sk = FRectSkala;
    // This is the same size rule as in paintStatic, so the block time (2·s) matches the tick
    // numbers.
    const qreal s = std::min({sk.height() / 2, sk.width() / 25, qreal(18)});

    // 2. Recording indicator.
    const QColor lettering = ToQColor(FColorFont);
    const QRectF ind = IndikatorRect();
    switch (Indikator()) {
    case Indicator::Aufnahme: {
        ACanvas.setPen(Qt::NoPen);
        ACanvas.setBrush(lettering);
        ACanvas.drawEllipse(ind);
        const QRectF rec = RecTextRect();
        if (rec.isValid()) {
            const QString word = QStringLiteral("REC");
            ACanvas.setFont(fitted(PixelFont(rec.height(), true, device), word, rec, device));
            ACanvas.setPen(lettering);
            ACanvas.drawText(rec, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, word);
        }
        break;
    }
    case Indicator::Pause: {
        // Each pause bar is two fifths of the dot's width, leaving a fifth between them.
        const qreal b = ind.width() / 2.5;
        ACanvas.fillRect(QRectF(ind.left(), ind.top(), b, ind.height()), lettering);
        ACanvas.fillRect(QRectF(ind.right() - b, ind.top(), b, ind.height()), lettering);
        break;
    }
    case Indicator::Keiner:
        break;
    }

    // 3. Block time, right of the scale.
    {
        const QRectF box(QPointF(FPosRight, sk.top()), QPointF(sk.right(), sk.bottom()));
        const QString text = FormatFloat(QStringLiteral("0.0%"), FZeitdosis);
        ACanvas.setFont(fittedCached(m_fitBlockTime, PixelFont(2 * s, false, device), text, box, device));
        // In limiter mode the block time is drawn in the scale colour rather than the setup's
        // lettering.
        ACanvas.setPen(FMode == dmMessung ? lettering : ToQColor(scaleColour()));
        ACanvas.drawText(box, Qt::AlignCenter | Qt::TextSingleLine | Qt::TextDontClip, text);
    }

    // 5. Bar: ground, dose, dose text. The ground colours are fixed, whatever the setup (the green of the
    // elapsed time lighter on a dark ground, where the dark green would melt into it).
    {
        const QRectF& r = FRectDosis[0];
        const float doseData = FDosis;
        // The ground shows the elapsed time from 0 % to the block time, yellow from there to 100 %
        // and red from 100 % to 150 %; fillSpan orders each pair of edges.
        fillSpan(ACanvas, XVonProzent(0), XVonProzent(FZeitdosis), r.top(), r.bottom(), elapsedColour());
        fillSpan(ACanvas, XVonProzent(FZeitdosis), XVonProzent(100), r.top(), r.bottom(), kGelb);
        fillSpan(ACanvas, XVonProzent(100), XVonProzent(150), r.top(), r.bottom(), kRot);
        // The dose bar is inset by a fifth of the bar's height at top and bottom, so the ground
        // stays visible above and below it.
        const qreal rand = 0.2 * r.height();
        if (std::isfinite(doseData) && doseData > 0) {
            // A dose far beyond the scale stops at the bar's edge.
            const qreal xd = std::min<qreal>(XVonProzent(doseData), r.right());
            fillSpan(ACanvas, XVonProzent(0), xd, r.top() + rand, r.bottom() - rand, kSchwarz);
        }
        const QRectF box = doseTextRect(doseData);
        const QString text = FormatFloat(QStringLiteral("0.0%"), doseData);
        ACanvas.setFont(fittedCached(m_fitDose, PixelFont(50, true, device), text, box, device));
        ACanvas.setPen(doseTextRed(doseData) ? ToQColor(kRot) : lettering);
        ACanvas.drawText(box, Qt::AlignCenter | Qt::TextSingleLine | Qt::TextDontClip, text);
    }
    ACanvas.restore();
}

/*
 * Drives one big value area of the overview. LoadIniValues reads thresholds, colours and the
 * chosen catalogue entry from a setup and then lays out; Resize cuts digit and legend boxes from
 * the panel rectangle and fits the fonts to them. On each paint, computeValue reads the value from
 * the momentary or dose document and derives its text and traffic-light colours. repaintRegion
 * compares these with what the last paint left on screen, so only changed digit cells, or the
 * whole panel, are redrawn. A setup naming the headroom hands computing and drawing to a
 * ReserveBereich instead.
 */
#include "displays/AnzeigeBereichHelper.h"

#include "core/StringIniFile.h"
#include "localisation/Sprache.h"
#include "platform/Formatting.h"

#include <QPaintDevice>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace {

// Sources with a fixed meaning: the limiter's reduction and the difference of the two channels'
// Leq60. Both get fixed thresholds in computeValue and no filter prefix in the legend.
const QString kLim = QStringLiteral("Lim");
const QString kCMinusA = QStringLiteral("C-A");
// Section names of both channels in the value and info documents; "Kanal 0" is the first channel
// (FKanal 0).
const QString kKanal0 = QStringLiteral("Kanal 0");
const QString kKanal1 = QStringLiteral("Kanal 1");

// The value areas never blank out these two: a reduction of 0 dB and a negative difference are real values.
constexpr float kNeverHide = -1000.0f;

// Prefix of the catalogue sections in the info document; each is followed by a number from
// KatalogNummern.
const QString kAbPrefix = QStringLiteral("AB_");

} // namespace

// Only the fonts are prepared here. Their starting sizes are what Resize fits from later.
TAnzeigeBereichHelper::TAnzeigeBereichHelper(QPaintDevice* APanel, const TStringIniFile& AIniMom,
                                             const TStringIniFile& AIniDos)
    : DisplayHelper(APanel), FIniMom(AIniMom), FIniDos(AIniDos)
{
    FFontZahl.setFamily(QStringLiteral("Arial"));
    FFontZahl.setPointSizeF(DigitsStartSize);
    FFontZahl.setBold(true);
    FFontLegende.setFamily(QStringLiteral("Arial"));
    FFontLegende.setPointSizeF(LegendStartSize);
}

std::unique_ptr<TAnzeigeBereichHelper> TAnzeigeBereichHelper::Init(QPaintDevice* APanel,
                                                                   const TStringIniFile& AIniMom,
                                                                   const TStringIniFile& AIniDos)
{
    return std::make_unique<TAnzeigeBereichHelper>(APanel, AIniMom, AIniDos);
}

// Exact German or English names are checked first. Any text containing "Max" means the larger of
// both channels. Anything else, including an empty text, gives -1, which makes computeValue show
// 0.
int TAnzeigeBereichHelper::channelFromText(const QString& text)
{
    if (text == QLatin1String("Kanal 1") || text == QLatin1String("Channel 1"))
        return 0;
    if (text == QLatin1String("Kanal 2") || text == QLatin1String("Channel 2"))
        return 1;
    if (text.contains(QLatin1String("Max")))
        return 2;
    return -1;
}

// Fractions of the panel: a 200×100 panel at the origin gives digits from (8,4) to (192,78),
// leaving the bottom part for the legend.
QRectF TAnzeigeBereichHelper::digitsRect(const QRectF& r)
{
    const qreal w = r.width();
    const qreal h = r.height();
    return QRectF(QPointF(r.left() + 0.04 * w, r.top() + 0.04 * h),
                  QPointF(r.left() + 0.96 * w, r.top() + 0.78 * h));
}

// For the same 200×100 panel the legend spans (4,82) to (196,98), 4 units below the digits.
QRectF TAnzeigeBereichHelper::LegendeRect(const QRectF& r)
{
    const qreal w = r.width();
    const qreal h = r.height();
    return QRectF(QPointF(r.left() + 0.02 * w, r.top() + 0.82 * h),
                  QPointF(r.left() + 0.98 * w, r.top() + 0.98 * h));
}

void TAnzeigeBereichHelper::LoadIniValues(const TCustomIniFile& AIni, const TStringIniFile& AIniInfo,
                                          const QString& ASec, const QString& APre)
{
    // Thresholds default to 60, 90 and 99 when the setup lacks them. For the limiter and C-A
    // sources, computeValue overwrites them on every paint.
    FInvers = AIni.ReadBool(ASec, APre + QStringLiteral("Invers"), false);
    FMin = static_cast<float>(AIni.ReadFloat(ASec, APre + QStringLiteral("Min"), 60));
    FGelb = static_cast<float>(AIni.ReadFloat(ASec, APre + QStringLiteral("Gelb"), 90));
    FRot = static_cast<float>(AIni.ReadFloat(ASec, APre + QStringLiteral("Rot"), 99));

    // Unprefixed "Gelb"/"Rot" are the band colours, the prefixed ones above the thresholds.
    const TAlphaColor greenColor = ReadColor(AIni, ASec, QStringLiteral("Gruen"), DisplayColors::Gruen);
    const TAlphaColor gelb = ReadColor(AIni, ASec, QStringLiteral("Gelb"), DisplayColors::Gelb);
    const TAlphaColor rot = ReadColor(AIni, ASec, QStringLiteral("Rot"), DisplayColors::Rot);
    // Normal mode: the band colours fill the ground, and one font colour serves all three bands.
    if (!FInvers) {
        FMinFarbe = greenColor;
        FGelbFarbe = gelb;
        FRotFarbe = rot;
        FMinSchrift = FGelbSchrift = FRotSchrift =
            ReadColor(AIni, ASec, QStringLiteral("Schrift"), DisplayColors::Schrift);
    } else {
        // Unlike the other displays, the value areas default to a black ground.
        FMinFarbe = FGelbFarbe = FRotFarbe = ReadColor(AIni, ASec, QStringLiteral("Hintergrund"), -16777216);
        // The usual dark green digits melt into a dark ground: there they take a lighter green.
        FMinSchrift = greenColor == DisplayColors::Gruen && IsDarkGround(FMinFarbe) ? ContrastColors::GruenAufDunkel
                                                                                   : greenColor;
        FGelbSchrift = gelb;
        FRotSchrift = rot;
    }

    // A name the catalogue does not know keeps the value shown so far.
    const QString currentValue = AIni.ReadString(ASec, APre + QStringLiteral("Wert"), QString());
    const int itemCount = AIniInfo.ReadInteger(QStringLiteral("AB_Allgemein"), QStringLiteral("Anzahl"), 0);
    // The headroom is no value of the engine's catalogue: the area computes it from "MOM" itself.
    const bool reserve = currentValue == ReserveBereich::Name;
    if (reserve) {
        FWert = currentValue;
        FSource = ReserveSource;
        FArt.clear();
        FIni = QStringLiteral("MOM");
    }
    // The headroom case iterates an empty list, so the catalogue cannot overwrite its source.
    // Otherwise the first catalogue entry whose Name equals the setup's value supplies source,
    // kind and document.
    for (const int i : reserve ? QList<int>() : KatalogNummern(AIniInfo, kAbPrefix, itemCount)) {
        const QString sec = kAbPrefix + QString::number(i);
        if (AIniInfo.ReadString(sec, QStringLiteral("Name"), QString()) != currentValue)
            continue;
        FWert = currentValue;
        FSource = AIniInfo.ReadString(sec, QStringLiteral("Source"), QString());
        FArt = AIniInfo.ReadString(sec, QStringLiteral("Art"), QString());
        FIni = AIniInfo.ReadString(sec, QStringLiteral("Ini"), QString());
        break;
    }

    // A channel text that matches nothing leaves FKanal at -1, so the legend gets no filter prefix
    // and the value reads 0.
    FKanal = channelFromText(AIni.ReadString(ASec, APre + QStringLiteral("Kanal"), QString()));

    // Filter letters default to A and C. A "Max" channel text then gives the prefix "Max(A, C) ".
    const QString filter0 = AIniInfo.ReadString(kKanal0, QStringLiteral("Filter"), QStringLiteral("A"));
    const QString filter1 = AIniInfo.ReadString(kKanal1, QStringLiteral("Filter"), QStringLiteral("C"));
    QString prefix;
    // Limiter, C-A and headroom are no single-channel readings, so their legend carries no filter
    // prefix.
    if (FSource != kLim && FSource != kCMinusA && FSource != ReserveSource) {
        switch (FKanal) {
        case 0:
            prefix = QStringLiteral("(%1) ").arg(filter0);
            break;
        case 1:
            prefix = QStringLiteral("(%1) ").arg(filter1);
            break;
        case 2:
            prefix = QStringLiteral("Max(%1, %2) ").arg(filter0, filter1);
            break;
        default:
            break;
        }
    }
    // The stored setup keeps the German catalogue name; only the legend is translated.
    if (FSource == ReserveSource)
        SetLegende(ReserveBereich::shownName(Sprache().IsEnglish()));
    else
        SetLegende(prefix + (Sprache().IsEnglish() ? Sprache().D2E(FWert) : FWert));
    // Clearing m_painted makes the next repaintRegion ask for the whole panel, because legend,
    // colours or source may have changed.
    m_painted = false;
    Resize();
}

void TAnzeigeBereichHelper::SetLegende(const QString& value)
{
    FLegende = value;
    if (!FLegende.isEmpty())
        fitLegende(FPanel);
}

void TAnzeigeBereichHelper::fitLegende(const QPaintDevice* device)
{
    // Each fit starts again from the starting size, so a shorter legend may grow back to it.
    FFontLegende.setPointSizeF(LegendStartSize);
    // The legend box is valid only after Resize; before that the font keeps the starting size.
    if (!FLegende.isEmpty() && FRectLegende.isValid())
        FFontLegende.setPointSizeF(FitFontSize(FLegende, FFontLegende, FRectLegende, device));
}

void TAnzeigeBereichHelper::Resize(const QRectF& clipRect, const QPaintDevice* device)
{
    // Must run before the first paint: the digit cells and fonts that Paint and repaintRegion use
    // come from here.
    FRectZahl = digitsRect(clipRect);
    FRectLegende = LegendeRect(clipRect);
    FFontZahl.setPointSizeF(DigitsStartSize);
    if (FRectZahl.isValid())
        FFontZahl.setPointSizeF(FitFontSize(DigitsSample, FFontZahl, FRectZahl, device));
    fitLegende(device);
    // Only the headroom area has rows to lay out.
    if (FSource == ReserveSource)
        m_reserve.layout(reserveRect(clipRect), device);
    m_painted = false;
    RememberLayout(clipRect, device);
}

QRectF TAnzeigeBereichHelper::reserveRect(const QRectF& r)
{
    const qreal w = r.width();
    const qreal h = r.height();
    // For a 200×100 panel the rows span (4,3) to (196,80), ending above the legend box at 82.
    return QRectF(QPointF(r.left() + 0.02 * w, r.top() + 0.03 * h), QPointF(r.left() + 0.98 * w, r.top() + 0.80 * h));
}

void TAnzeigeBereichHelper::computeReserve()
{
    m_reserve.compute(FIniMom);
    // A negative lead means no row qualifies: the text then shows "-" and the value 0.
    const int lead = m_reserve.leadingRow();
    // The text and value of the row that matters most (the dashboard shows them like any area's).
    FValueText = lead >= 0 ? m_reserve.Zeilen()[lead].reserveText : QStringLiteral("-");
    // Only a row whose headroom is a level yields a number; any other kind counts as 0.
    FValue = lead >= 0 && m_reserve.Zeilen()[lead].headroom.kind == Headroom::Kind::Level
                 ? m_reserve.Zeilen()[lead].headroom.level
                 : 0.0f;
    switch (m_reserve.band()) {
    case TrafficLight::Rot:
        FColorBrush = FRotFarbe;
        FColorFont = FRotSchrift;
        break;
    case TrafficLight::Gelb:
        FColorBrush = FGelbFarbe;
        FColorFont = FGelbSchrift;
        break;
    case TrafficLight::Gruen:
        FColorBrush = FMinFarbe;
        FColorFont = FMinSchrift;
        break;
    }
    // The legend names the preset the rows follow; refitted only when it changes.
    const QString legend = ReserveBereich::shownName(Sprache().IsEnglish()) +
                           (m_reserve.presetName().isEmpty() ? QString() : QStringLiteral(" · ") + m_reserve.presetName());
    if (legend != FLegende)
        SetLegende(legend);
}

void TAnzeigeBereichHelper::paintReserve(QPainter& Canvas, const QRectF& ARect)
{
    // When the row layout no longer fits, it is redone from the rectangle remembered at the last
    // layout.
    if (!m_reserve.layoutFits())
        m_reserve.layout(reserveRect(LayoutRect()), Canvas.device());
    // Stored so that repaintRegion can skip the next paint when the rows' summary is unchanged.
    m_paintedReserve = m_reserve.summary();
    Canvas.save();
    Canvas.setOpacity(1.0);
    if (!FInvers)
        Canvas.fillRect(ARect, ToQColor(FColorBrush));
    const TAlphaColor grounds[3] = {FMinFarbe, FGelbFarbe, FRotFarbe};
    const TAlphaColor fonts[3] = {FMinSchrift, FGelbSchrift, FRotSchrift};
    // The rows receive the ground and font colours of all three bands, in green, yellow, red
    // order.
    m_reserve.paint(Canvas, grounds, fonts, FInvers);
    Canvas.setPen(ToQColor(FColorFont));
    Canvas.setFont(FFontLegende);
    Canvas.drawText(FRectLegende, Qt::AlignRight | Qt::AlignBottom | Qt::TextSingleLine, FLegende);
    Canvas.restore();
}

void TAnzeigeBereichHelper::computeValue()
{
    if (FSource == ReserveSource) {
        computeReserve();
        return;
    }
    const TStringIniFile* doc = nullptr;
    // Any other Ini, including the empty one left by an unmatched catalogue name, leaves doc null
    // and both channels at 0.
    if (FIni == QLatin1String("MOM"))
        doc = &FIniMom;
    else if (FIni == QLatin1String("DOSIS"))
        doc = &FIniDos;
    // Each document holds the value under the source key in "Kanal 0" and "Kanal 1"; a missing key
    // reads as 0.
    float p = doc ? static_cast<float>(doc->ReadFloat(kKanal0, FSource, 0)) : 0.0f;
    float q = doc ? static_cast<float>(doc->ReadFloat(kKanal1, FSource, 0)) : 0.0f;

    float value = 0;
    switch (FKanal) {
    case 0:
        value = p;
        break;
    case 1:
        value = q;
        break;
    case 2:
        // The larger of both channels; on a tie both are the same number.
        value = q >= p ? q : p;
        break;
    default:
        value = 0;
        break;
    }

    if (FSource == kLim) {
        // The reduction belongs to the limiter, not to a channel: always the value of channel 1.
        value = p;
        // Shown as a negative gain; 0 - x keeps a zero reduction from showing as "-0.0".
        FValueText = FormatFloat(QStringLiteral("0.0"), 0.0 - double(value));
        // Fixed limits replace the setup's: a reduction of 2.5 shows "-2.5" and is judged against
        // 0.01 and 3.
        FRot = 3;
        FGelb = 0.01f;
        FMin = kNeverHide;
    } else if (FSource == kCMinusA) {
        // C-A ignores the catalogue's document and channel. It always takes Leq60 from the
        // momentary document, second channel minus first: 85.0 and 78.5 give 6.5.
        p = static_cast<float>(FIniMom.ReadFloat(kKanal0, QStringLiteral("Leq60"), 0));
        q = static_cast<float>(FIniMom.ReadFloat(kKanal1, QStringLiteral("Leq60"), 0));
        value = q - p;
        FValueText = FormatFloat(QStringLiteral("0.0"), value);
        // Fixed limits for the difference: 12 and 20.
        FRot = 20;
        FGelb = 12;
        FMin = kNeverHide;
    } else {
        FValueText = FormatFloat(QStringLiteral("0.0"), value);
    }
    FValue = value;

    switch (trafficLightOf(value, FGelb, FRot)) {
    case TrafficLight::Rot:
        FColorBrush = FRotFarbe;
        FColorFont = FRotSchrift;
        break;
    case TrafficLight::Gruen:
        FColorBrush = FMinFarbe;
        FColorFont = FMinSchrift;
        // Only in the green band is a value below FMin hidden as "-". For example, with FMin 60 a
        // reading of 45.3 shows "-" on a green ground.
        if (value < FMin)
            FValueText = QStringLiteral("-");
        break;
    case TrafficLight::Gelb:
        FColorBrush = FGelbFarbe;
        FColorFont = FGelbSchrift;
        break;
    }
}

QRegion TAnzeigeBereichHelper::repaintRegion()
{
    // Every call re-reads the documents, so needsRepaint and Paint each work from the current
    // value.
    computeValue();
    // A new setup or layout, or any colour change, repaints the whole panel.
    if (!m_painted || FColorBrush != m_paintedBrush || FColorFont != m_paintedFont)
        return QRegion(WholeArea());
    if (FSource == ReserveSource)
        return m_reserve.summary() == m_paintedReserve && m_reserve.layoutFits() ? QRegion() : QRegion(WholeArea());
    // Same text and same colours: nothing needs drawing.
    if (FValueText == m_paintedText)
        return QRegion();
    constexpr int flags = Qt::AlignCenter | Qt::TextSingleLine;
    // Only the digit cells that differ between the last painted layout and the new text's layout
    // are returned.
    return BigText::difference(m_paintedCells, m_digits.cells(FValueText, FFontZahl, FRectZahl, flags, FPanel));
}

void TAnzeigeBereichHelper::Paint(QPainter& Canvas, const QRectF& ARect)
{
    EnsureLayout(Canvas, ARect);
    // What is painted now is on screen only where this paint reaches.
    m_painted = Covers(Canvas, repaintRegion());
    // Recorded before drawing, so the next repaintRegion compares against what this paint shows.
    m_paintedText = FValueText;
    m_paintedBrush = FColorBrush;
    m_paintedFont = FColorFont;
    // A headroom area without rows falls through and draws its single text like any other value.
    if (FSource == ReserveSource && !m_reserve.Zeilen().isEmpty()) {
        paintReserve(Canvas, ARect);
        return;
    }

    Canvas.save();
    Canvas.setOpacity(1.0);
    // Inverted: the band colours colour the digits and the panel's own ground shows through.
    if (!FInvers)
        Canvas.fillRect(ARect, ToQColor(FColorBrush));
    // The digits are big: each glyph rendered once per size and colour, then copied.
    constexpr int flags = Qt::AlignCenter | Qt::TextSingleLine;
    m_digits.draw(Canvas, FRectZahl, flags, FValueText, FFontZahl, ToQColor(FColorFont));
    // Kept for the next repaintRegion, which diffs new cells against these.
    m_paintedCells = m_digits.cells(FValueText, FFontZahl, FRectZahl, flags, Canvas.device());
    // A repaint of some digits leaves the legend out (laying it out costs more than the digits).
    if (!Canvas.hasClipping() || Canvas.clipBoundingRect().intersects(FRectLegende)) {
        Canvas.setPen(ToQColor(FColorFont));
        Canvas.setFont(FFontLegende);
        Canvas.drawText(FRectLegende, Qt::AlignRight | Qt::AlignBottom | Qt::TextSingleLine, FLegende);
    }
    Canvas.restore();
}

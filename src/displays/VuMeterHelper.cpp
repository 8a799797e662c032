/*
 * Draws a two-channel level meter: optional octave spectra at the left, an info column with each
 * channel's filter name and calibration label, and two rows of level bars with a scale between
 * them. LoadIniValues picks the bar category from the info document, reads colours and the scale
 * range, and then re-lays out; Resize turns the panel rectangle into every rect, font and
 * pixel-per-unit factor the painters use. Levels are read from the momentary document on every
 * paint. Paint records a whole-pixel snapshot (PaintState) of what it drew. repaintRegion compares
 * a fresh snapshot with that record to return only the changed bars, texts, peaks and spectra, or
 * the whole area when staticKey changed or the last paint did not cover the changes.
 */
#include "displays/VuMeterHelper.h"

#include "core/StringIniFile.h"
#include "localisation/Sprache.h"
#include "platform/Formatting.h"

#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>
#include <QPen>
#include <algorithm>
#include <cmath>

namespace {

// Section names of channel 0 and 1 in the info, momentary and calibration documents; row i always
// reads kKanal[i].
const QString kKanal[2] = {QStringLiteral("Kanal 0"), QStringLiteral("Kanal 1")};

// The centre of the pixel column x falls in: a vertical line 1 or 3 pixels wide drawn there covers
// whole pixels (crisp, not smeared over two columns at half strength), and a peak moves on screen
// exactly when the column its repaint region is computed from changes.
qreal pixelColumnCentre(qreal x)
{
    // Example: x = 12.3 and x = 12.9 both give 12.5.
    return std::floor(x) + 0.5;
}

// Non-finite reads (NaN, infinity) become the default, so X(), SpecY() and the layout never see
// them; e.g. endlich(NaN, 60) gives 60.
float endlich(double v, float def)
{
    return std::isfinite(v) ? static_cast<float>(v) : def;
}

// A fill between two x positions over [top, bottom].
void spanX(QPainter& canvas, qreal xa, qreal xb, const QRectF& textRow, TAlphaColor colour)
{
    // The negated comparisons also reject NaN: a reversed, empty or NaN span draws nothing.
    if (!(xb > xa) || !(textRow.height() > 0))
        return;
    canvas.fillRect(QRectF(QPointF(xa, textRow.top()), QPointF(xb, textRow.bottom())), ToQColor(colour));
}

} // namespace

// Only binds the panel and the four documents; mode, colours and layout come from LoadIniValues.
TVuMeterHelper::TVuMeterHelper(QPaintDevice* APanel, const TStringIniFile& AIniMom, const TStringIniFile& AIniDos,
                               const TStringIniFile& AIniInfo, const TStringIniFile& AIniKaliKori)
    : DisplayHelper(APanel), FIniMom(AIniMom), FIniDos(AIniDos), FIniInfo(AIniInfo), FIniKaliKori(AIniKaliKori)
{
}

std::unique_ptr<TVuMeterHelper> TVuMeterHelper::Init(QPaintDevice* APanel, const TStringIniFile& AIniMom,
                                                     const TStringIniFile& AIniDos, const TStringIniFile& AIniInfo,
                                                     const TStringIniFile& AIniKaliKori)
{
    return std::make_unique<TVuMeterHelper>(APanel, AIniMom, AIniDos, AIniInfo, AIniKaliKori);
}

// Reads the meter mode from section ASec of the display setup, resolves it to a bar category of
// the info document, and sets colours, thresholds and the per-channel full-scale levels before
// laying out again.
void TVuMeterHelper::LoadIniValues(const TCustomIniFile& AIni, const QString& ASec, const QString& APre)
{
    const QString modus = AIni.ReadString(ASec, QStringLiteral("VuModus"), QString());
    // The first of four categories named like the mode; none named so leaves the fourth (usually absent).
    bool gefunden = false;
    // When no category matches, the loop ends with FKategoryIni set to "VU_4".
    for (int k = 1; k <= 4 && !gefunden; ++k) {
        FKategoryIni = QStringLiteral("VU_%1").arg(k);
        gefunden = FIniInfo.ReadString(FKategoryIni, QStringLiteral("Name"), QString()) == modus;
    }
    FIsFS = modus == QLatin1String("FullScale");
    const QString allgemein = QStringLiteral("VU_Allgemein");
    if (FIsFS && !gefunden) {
        // No category is named "FullScale": the engine's default category gives the bars, shown against
        // full scale, so that the meter moves.
        const int standard = FIniInfo.ReadInteger(allgemein, QStringLiteral("Default"), 0);
        const QString sec = QStringLiteral("VU_%1").arg(standard);
        // The default is taken only if it is 1 … 4 and its section has a non-empty Name; e.g.
        // Default=2 with a named VU_2 gives "VU_2", otherwise "VU_4" stays.
        if (standard >= 1 && standard <= 4 && !FIniInfo.ReadString(sec, QStringLiteral("Name"), QString()).isEmpty())
            FKategoryIni = sec;
    }
    // A mode no published category has would leave the rows empty, which reads as a dead meter: say so.
    const bool published = FIniInfo.ReadInteger(allgemein, QStringLiteral("Anzahl"), 0) > 0;
    // (An empty mode "matches" the first category without a section: no bars either.)
    const bool mitBalken = gefunden && !modus.isEmpty();
    // The hint is text 1502 filled with the mode, set only when no bars were found, the mode is
    // not "FullScale" and the info document publishes at least one category; it stays empty
    // otherwise, and paintStatic draws it only then.
    m_modeHint = !mitBalken && !FIsFS && published ? Format(GetText(1502), {modus}) : QString();
    // A missing Spektrum key defaults to "O", so a spectrum is shown unless the key holds another
    // value.
    FHasSpektrum0 = FIniInfo.ReadString(kKanal[0], QStringLiteral("Spektrum"), QStringLiteral("O")) == QLatin1String("O");
    FHasSpektrum1 = FIniInfo.ReadString(kKanal[1], QStringLiteral("Spektrum"), QStringLiteral("O")) == QLatin1String("O");

    // Bar count from the chosen category, default 1, clamped to 0 … 3; e.g. Anzahl=5 gives 3,
    // Anzahl=-1 gives 0.
    FBalkenCount = std::clamp(FIniInfo.ReadInteger(FKategoryIni, QStringLiteral("Anzahl"), 1), 0, 3);
    for (int j = 0; j < 3; ++j) {
        const QString n = QString::number(j + 1);
        const bool da = j < FBalkenCount;
        // Bars beyond the count get top and height 0, so Resize gives them zero-height rects.
        m_barTop[j] = da ? endlich(FIniInfo.ReadFloat(FKategoryIni, QStringLiteral("Top_") + n, 0), 0) : 0;
        m_barHeights[j] = da ? endlich(FIniInfo.ReadFloat(FKategoryIni, QStringLiteral("Height_") + n, 0), 0) : 0;
        const QString source = da ? FIniInfo.ReadString(FKategoryIni, QStringLiteral("Source_") + n, QString()) : QString();
        const QString kurz = da ? FIniInfo.ReadString(FKategoryIni, QStringLiteral("Kurz_") + n, QString()) : QString();
        // Both rows share source and letter; only the first character of Kurz is kept, and a
        // missing one becomes a space.
        for (auto& textRow : FBalkenPosition) {
            textRow[j].Source = source;
            textRow[j].Kurz = kurz.isEmpty() ? QLatin1Char(' ') : kurz.at(0);
        }
    }

    FColorFont = ReadColor(AIni, ASec, QStringLiteral("Schrift"), DisplayColors::Schrift);
    FColorStroke = ReadColor(AIni, ASec, QStringLiteral("Stift"), DisplayColors::Stift);
    FColorBrush = ReadColor(AIni, ASec, QStringLiteral("Hintergrund"), DisplayColors::Hintergrund);
    FColorGelb = ReadColor(AIni, ASec, QStringLiteral("Gelb"), DisplayColors::Gelb);
    FColorRot = ReadColor(AIni, ASec, QStringLiteral("Rot"), DisplayColors::Rot);
    // Full scale ignores the configured thresholds; in FIsFS mode displayLevel shifts levels into
    // this -90 … 0 range.
    if (FIsFS) {
        // Relative to full scale: fixed scale and thresholds, the lowest band always blue.
        FColorGruen = Blau;
        FVuMin = -90;
        FVuGelb = -15;
        FVuRot = -6;
        FVuMax = 0;
    } else {
        FColorGruen = ReadColor(AIni, ASec, QStringLiteral("Gruen"), DisplayColors::Gruen);
        // Threshold keys carry the prefix APre; defaults are 60, 90, 99 and 120.
        FVuMin = endlich(AIni.ReadFloat(ASec, APre + QStringLiteral("Min"), 60), 60);
        FVuGelb = endlich(AIni.ReadFloat(ASec, APre + QStringLiteral("Gelb"), 90), 90);
        FVuRot = endlich(AIni.ReadFloat(ASec, APre + QStringLiteral("Rot"), 99), 99);
        FVuMax = endlich(AIni.ReadFloat(ASec, APre + QStringLiteral("Max"), 120), 120);
    }
    // Per-channel full-scale level from the calibration document, 0 when absent or non-finite;
    // only displayLevel uses it.
    for (int i = 0; i < 2; ++i)
        FPegelFS[i] = endlich(FIniKaliKori.ReadFloat(kKanal[i], QStringLiteral("FullScale"), 0), 0);
    // New colours and mode: scale and labels are drawn afresh, also when the size stays.
    ++m_generation;
    m_painted = false;
    // Thresholds, bar count and spectrum flags read above all feed the layout, so it is computed
    // again.
    Resize();
}

// Example with W = 1000, H = 200, both spectra: e = min(200, 170) = 170, spectra at 0 … 170 and
// 170 … 340, info column 340 … 450 (min(50, 60) + 60 = 110 wide); fs = 11, row 0 spans y 2 …
// 91.75, row 1 108.25 … 198, scale band 93.4 … 106.6.
void TVuMeterHelper::Resize(const QRectF& clipRect, const QPaintDevice* device)
{
    FGesamtRect = clipRect;
    const qreal W = clipRect.width();
    const qreal H = clipRect.height();
    const qreal L = clipRect.left();
    const qreal T = clipRect.top();

    // Spectra at the left; a second one without a first starts at the left edge.
    const qreal e = std::max<qreal>(0, std::min(H, 0.17 * W));
    const QRectF r0(L, T, FHasSpektrum0 ? e : 0, H);
    const QRectF r1(r0.right(), T, FHasSpektrum1 ? e : 0, H);
    FOktavRect0 = FHasSpektrum0 ? r0 : QRectF();
    FOktavRect1 = FHasSpektrum1 ? r1 : QRectF();
    FRectInfo = QRectF(r1.right(), T, std::min<qreal>(H / 4, 60) + 60, H);

    const qreal fs = H / 40 + 6;
    FVuFontSize = float(fs);
    FVuRect0 = QRectF(QPointF(FRectInfo.right(), T + 2), QPointF(clipRect.right(), T + (H - 1.5 * fs) / 2));
    FVuRect1 = QRectF(QPointF(FRectInfo.right(), T + (H + 1.5 * fs) / 2), QPointF(clipRect.right(), T + H - 2));
    FRectSkala = QRectF(QPointF(FRectInfo.right(), T + (H - 1.2 * fs) / 2),
                        QPointF(clipRect.right(), T + (H + 1.2 * fs) / 2));

    // Full scale always spans 90 units; otherwise Max − Min, at least 1 so a reversed or equal
    // range cannot divide by zero.
    const qreal r = FIsFS ? 90.0 : std::max<qreal>(qreal(FVuMax) - FVuMin, 1);
    // 80 px of each row are reserved: X() starts 15 px in, so X(FVuMax) lies 65 px before the
    // right edge, room for the value text. Example: row 550 wide, range 60 → 470 / 60 ≈ 7.83 px
    // per unit.
    FVuTic = float((FVuRect0.width() - 80) / r);
    FSpecTic = float(H / r);

    const qreal h1 = FVuRect0.height();
    for (int i = 0; i < 2; ++i) {
        const QRectF& textRow = i == 0 ? FVuRect0 : FVuRect1;
        for (int j = 0; j < 3; ++j) {
            // Top_ and Height_ are in 56ths of the row height; e.g. h1 = 89.75, Top 10, Height 20
            // → offset 16.03, height 32.05.
            const qreal heightValue = j < FBalkenCount ? m_barHeights[j] * h1 / 56 : 0;
            const qreal oben = textRow.top() + (j < FBalkenCount ? m_barTop[j] * h1 / 56 : 0);
            FBalkenPosition[i][j].FRect = QRectF(textRow.left(), oben, textRow.width(), heightValue);
        }
    }

    FFontSkala = PixelFont(fs, false, device);
    // Scale numbers and "kalibriert" are read from the desk: at least 14 px where the rows have room for
    // it; the weighting letter gives way so that both fit the row.
    m_labelPx = std::max(fs, std::min<qreal>(14, h1 / 3));
    m_skalaFont = PixelFont(m_labelPx, false, device);
    // With fs = 11, h1 = 89.75, m_labelPx = 14: the filter font is min(33, 89.75 − 16.1) = 33 px,
    // never below 1.
    FFontFilter = PixelFont(std::max<qreal>(1, std::min(3 * fs, h1 - 1.15 * m_labelPx)), true, device);
    m_calibratedFont = PixelFont(m_labelPx, true, device);
    // A new generation changes staticKey, which forces a whole repaint and redraws the cached
    // static layer.
    ++m_generation;
    m_painted = false;
    RememberLayout(clipRect, device);
}

// Maps a level to x; e.g. left 450, 7.83 px per unit, Min 60: level 90 → 450 + 234.9 + 15 ≈ 699.9.
// Levels beyond the range are not clamped.
qreal TVuMeterHelper::X(qreal v) const
{
    return FVuRect0.left() + FVuTic * (v - FVuMin) + 15;
}

// FVuMin sits on the area's bottom edge, rising FSpecTic per unit; callers cap levels at 130
// before this.
qreal TVuMeterHelper::SpecY(const QRectF& area, qreal v) const
{
    return area.bottom() - FSpecTic * (v - FVuMin);
}

bool TVuMeterHelper::HatSkala() const
{
    // Below 80 px the reserved margins leave FVuTic zero or negative.
    return FVuRect0.width() >= 80;
}

// Tall panels (≥ 120) show a value beside every bar taller than the font; shorter panels show only
// bar 1's value, centred on the whole row by ValueTextRect.
bool TVuMeterHelper::hasValueText(int j) const
{
    if (j < 0 || j >= FBalkenCount)
        return false;
    if (FGesamtRect.height() >= 120)
        return FBalkenPosition[0][j].FRect.height() > FVuFontSize;
    return j == 1;
}

bool TVuMeterHelper::hasKurz(int j) const
{
    return j >= 0 && j < FBalkenCount && FGesamtRect.height() >= 120 &&
           FBalkenPosition[0][j].FRect.height() > FVuFontSize;
}

// A 46 px box ending 2 px before the row's right edge, inside the 65 px margin past X(FVuMax); row
// & 1 and the clamp keep the array indices in range.
QRectF TVuMeterHelper::ValueTextRect(int row, int j) const
{
    const QRectF& textRow = row == 0 ? FVuRect0 : FVuRect1;
    const QRectF& barRect = FBalkenPosition[row & 1][std::clamp(j, 0, 2)].FRect;
    const qreal oben = FGesamtRect.height() >= 120 ? barRect.top() : textRow.top();
    const qreal unten = FGesamtRect.height() >= 120 ? barRect.bottom() : textRow.bottom();
    // Both rows use the right edge of row 1.
    return QRectF(QPointF(FVuRect0.right() - 48, oben), QPointF(FVuRect0.right() - 2, unten));
}

// Nine bands in tenths of the width, starting at w/20, each 0.08 w wide; e.g. w = 170: band 0
// spans 8.5 … 22.1, band 8 spans 144.5 … 158.1.
QRectF TVuMeterHelper::BandRect(const QRectF& area, int b)
{
    const qreal w = area.width();
    return QRectF(area.left() + w / 20 + b * w / 10, area.top(), w / 12.5, area.height());
}

// Splits on ';' into at most nine values; missing, unparsable or non-finite entries stay 0 and
// extra entries are ignored, e.g. "50;x;70" gives 50, 0, 70, then zeros.
std::array<float, 9> TVuMeterHelper::octaveLevels(const QString& text)
{
    std::array<float, 9> levelValue{};
    const QStringList teile = text.split(QLatin1Char(';'));
    for (int b = 0; b < 9 && b < teile.size(); ++b) {
        double v = 0;
        if (TryStrToFloat(teile.at(b).trimmed(), v) && std::isfinite(v))
            levelValue[size_t(b)] = float(v);
    }
    return levelValue;
}

float TVuMeterHelper::displayLevel(int row, float level) const
{
    // In full-scale mode the level becomes relative to the channel's full scale: 94 with a full
    // scale of 100 gives -6, the red threshold.
    return FIsFS ? level - FPegelFS[row & 1] : level;
}

TAlphaColor TVuMeterHelper::calibratedColour() const
{
    // Picks a lighter green on dark backgrounds so the calibrated label stays readable.
    return IsDarkGround(FColorBrush) ? ContrastColors::GruenAufDunkel : SpectrumGreen;
}

QString TVuMeterHelper::staticKey() const
{
    // Everything the static layer depends on besides the layout (generation, label text, mode
    // hint, each channel's filter and calibration flag); any change invalidates the cached layer
    // and makes regionFor return the whole area.
    QString key = QString::number(m_generation) + QLatin1Char('|') + GetText(1501) + QLatin1Char('|') + m_modeHint;
    for (const QString& sec : kKanal) {
        key += QLatin1Char('|') + FIniInfo.ReadString(sec, QStringLiteral("Filter"), QStringLiteral("?"));
        key += FIniKaliKori.ReadBoolJN(sec, QStringLiteral("Kalibriert"), false) ? QLatin1Char('J') : QLatin1Char('N');
    }
    return key;
}

// Snapshot of the dynamic parts in the same terms the painters use: bands capped at 130, bar ends
// -1 at or below FVuMin (paintBars then draws nothing), peaks -1 below FVuMin, texts only where
// hasValueText holds. Without a scale, bars and peaks keep their defaults, matching Paint, which
// then skips them.
TVuMeterHelper::PaintState TVuMeterHelper::currentState() const
{
    // Whole pixels are what the eye sees: a level that moves less than that changes nothing.
    const auto px = [](qreal x) { return std::isfinite(x) ? qint64(std::floor(x)) : qint64(-1); };
    PaintState state;
    state.staticKey = staticKey();
    for (int row = 0; row < 2; ++row) {
        RowState& r = state.rows[row];
        const QString& sec = kKanal[row];
        if (HasSpektrum(row)) {
            const auto bands = octaveLevels(FIniMom.ReadString(sec, QStringLiteral("Oktav"), QString()));
            for (size_t b = 0; b < bands.size(); ++b)
                r.bands[0][b] = px(SpecY(OktavRect(row), displayLevel(row, std::min(bands[b], 130.0f))));
        }
        if (!HatSkala())
            continue;
        for (int j = 0; j < FBalkenCount; ++j) {
            const float v = displayLevel(row, endlich(FIniMom.ReadFloat(sec, FBalkenPosition[row][j].Source, 0), 0));
            r.barEnd[j] = v > FVuMin ? px(X(v)) : -1;
            if (hasValueText(j))
                r.text[j] = FormatFloat(QStringLiteral("0.00"), v);
        }
        // Same keys and order as the peak lines in paintBars.
        const char* keys[2] = {"Lpeak5", "Lpeak"};
        for (int k = 0; k < 2; ++k) {
            const float v = displayLevel(row, endlich(FIniMom.ReadFloat(sec, QString::fromLatin1(keys[k]), 0), 0));
            r.peak[k] = v >= FVuMin ? px(X(v)) : -1;
        }
    }
    return state;
}

QRegion TVuMeterHelper::repaintRegion() const
{
    return regionFor(currentState());
}

QRegion TVuMeterHelper::regionFor(const PaintState& now) const
{
    // Until a paint covered everything, or after the static key changed, nothing smaller is
    // trusted.
    if (!m_painted || now.staticKey != m_paintedState.staticKey)
        return QRegion(WholeArea());
    QRegion region;
    // Where a bar starts; an end of -1 (no bar) is widened to here.
    const qint64 start = qint64(std::floor(X(FVuMin)));
    for (int row = 0; row < 2; ++row) {
        const RowState& a = m_paintedState.rows[row];
        const RowState& b = now.rows[row];
        if (a == b)
            continue;
        const QRectF& textRow = row == 0 ? FVuRect0 : FVuRect1;
        // Peak strips span the whole row plus one pixel above and below.
        const int top = int(std::floor(textRow.top())) - 1;
        const int bottom = int(std::ceil(textRow.bottom())) + 1;
        for (int j = 0; j < FBalkenCount; ++j) {
            if (a.barEnd[j] != b.barEnd[j]) {
                const QRectF& bar = FBalkenPosition[row][j].FRect;
                // Covers old to new end, padded 2 px sideways and 1 px vertically; e.g. ends 300
                // and 320 give x 298 … 322.
                const qint64 x0 = std::min(a.barEnd[j] < 0 ? start : a.barEnd[j], b.barEnd[j] < 0 ? start : b.barEnd[j]);
                const qint64 x1 = std::max(a.barEnd[j] < 0 ? start : a.barEnd[j], b.barEnd[j] < 0 ? start : b.barEnd[j]);
                region += QRect(QPoint(int(x0) - 2, int(std::floor(bar.top())) - 1),
                                QPoint(int(x1) + 2, int(std::ceil(bar.bottom())) + 1));
            }
            if (a.text[j] != b.text[j])
                region += ValueTextRect(row, j).toAlignedRect().adjusted(-1, -1, 1, 1);
        }
        for (int k = 0; k < 2; ++k) {
            if (a.peak[k] == b.peak[k])
                continue;
            // A line 3 pixels wide, anti-aliased: 3 pixels either side.
            for (const qint64 x : {a.peak[k], b.peak[k]})
                if (x >= 0)
                    region += QRect(QPoint(int(x) - 3, top), QPoint(int(x) + 3, bottom));
        }
        // Any changed band repaints the whole spectrum area.
        if (a.bands[0] != b.bands[0])
            region += OktavRect(row).toAlignedRect();
    }
    return region;
}

void TVuMeterHelper::Paint(QPainter& Canvas, const QRectF& ARect)
{
    // Layout first, so the snapshot below uses the current rects.
    EnsureLayout(Canvas, ARect);
    // What is painted now is on screen only where this paint reaches.
    PaintState now = currentState();
    // If this paint misses part of what changed, m_painted becomes false and the next regionFor
    // asks for the whole area.
    m_painted = Covers(Canvas, regionFor(now));
    m_paintedState = std::move(now);
    Canvas.save();
    // Inside save/restore, so an opacity set by the caller neither fades the meter nor is lost.
    Canvas.setOpacity(1.0);
    for (int i = 0; i < 2; ++i)
        if (HasSpektrum(i))
            paintSpectrum(Canvas, i);
    // Labels and scale change with setup, size and calibration only: drawn once, then copied.
    m_static.paint(Canvas, FGesamtRect, staticKey(), [this](QPainter& p) { paintStatic(p); });
    // A row narrower than the scale's margins has no room for scale, bars or peaks. (Under a mode hint the
    // peak lines still move over it.)
    if (HatSkala()) {
        for (int i = 0; i < 2; ++i)
            paintBars(Canvas, i);
    }
    Canvas.restore();
}

// Labels are always drawn; scale and mode hint only when the rows are wide enough for a scale.
void TVuMeterHelper::paintStatic(QPainter& canvas)
{
    paintLabels(canvas);
    if (!HatSkala())
        return;
    paintSkala(canvas);
    if (m_modeHint.isEmpty())
        return;
    // Across both rows, where the bars would be.
    const QRectF box(QPointF(FVuRect0.left() + 15, FVuRect0.top()), QPointF(FVuRect1.right() - 15, FVuRect1.bottom()));
    QFont f = m_calibratedFont;
    canvas.setFont(f);
    const QFontMetricsF metrics(f, canvas.device());
    // The text bounds padded by the label size sideways and a third of it vertically, then cut to
    // the box, give a yellow plate with black text.
    const QRectF textBox = metrics.boundingRect(box, Qt::AlignCenter | Qt::TextSingleLine, m_modeHint)
                               .adjusted(-m_labelPx, -m_labelPx / 3, m_labelPx, m_labelPx / 3)
                               .intersected(box);
    canvas.fillRect(textBox, ToQColor(FColorGelb));
    canvas.setPen(QColor(Qt::black));
    canvas.drawText(textBox, Qt::AlignCenter | Qt::TextSingleLine, m_modeHint);
}

// Each band stacks one fill per threshold exceeded, from that threshold up to the level, later
// colours over earlier ones; e.g. level 95 with 60/90/99: green 60 … 95, then yellow 90 … 95 over
// it, no red. Band 4 uses its own low colour.
void TVuMeterHelper::paintSpectrum(QPainter& canvas, int row)
{
    const QRectF& area = OktavRect(row);
    if (!(area.width() > 0) || !(area.height() > 0))
        return;
    const auto levelValue = octaveLevels(FIniMom.ReadString(kKanal[row], QStringLiteral("Oktav"), QString()));
    // Fixed colours whatever the setup; full scale: blue from -90, yellow from -15, red from -6.
    const float levelThresholds[3] = {FIsFS ? -90.0f : FVuMin, FIsFS ? -15.0f : FVuGelb, FIsFS ? -6.0f : FVuRot};
    for (int b = 0; b < 9; ++b) {
        const float v = displayLevel(row, std::min(levelValue[size_t(b)], 130.0f));
        const QRectF band = BandRect(area, b);
        const TAlphaColor unten = b == 4 ? (FIsFS ? Aqua : Limette) : (FIsFS ? Blau : SpectrumGreen);
        const TAlphaColor colors[3] = {unten, SpectrumYellow, SpectrumRed};
        for (int s = 0; s < 3; ++s) {
            if (!(v > levelThresholds[s]))
                continue;
            const qreal y0 = SpecY(area, levelThresholds[s]);
            const qreal y1 = SpecY(area, v);
            canvas.fillRect(QRectF(QPointF(band.left(), y1), QPointF(band.right(), y0)), ToQColor(colors[s]));
        }
    }
}

void TVuMeterHelper::paintLabels(QPainter& canvas)
{
    // Per row: filter name at the top of the info column, the calibration text at its bottom,
    // struck out and red unless Kalibriert reads as true.
    const QString kalibriert = GetText(1501);
    for (int i = 0; i < 2; ++i) {
        const QRectF& textRow = i == 0 ? FVuRect0 : FVuRect1;
        const QRectF box(FRectInfo.left(), textRow.top(), FRectInfo.width(), textRow.height());
        canvas.setFont(FFontFilter);
        canvas.setPen(ToQColor(FColorFont));
        canvas.drawText(box, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine,
                        FIniInfo.ReadString(kKanal[i], QStringLiteral("Filter"), QStringLiteral("?")));
        const bool ok = FIniKaliKori.ReadBoolJN(kKanal[i], QStringLiteral("Kalibriert"), false);
        QFont f = m_calibratedFont;
        f.setStrikeOut(!ok);
        canvas.setFont(f);
        canvas.setPen(ToQColor(ok ? calibratedColour() : SpectrumRed));
        canvas.drawText(box, Qt::AlignHCenter | Qt::AlignBottom | Qt::TextSingleLine, kalibriert);
    }
}

void TVuMeterHelper::paintSkala(QPainter& canvas)
{
    // Ticks run from the rounded minimum to the rounded maximum; a reversed range draws no scale.
    const int start = int(std::lround(FVuMin));
    const int ende = int(std::lround(FVuMax));
    if (ende < start)
        return;
    // A scale wider than the row has pixels (a damaged setup) thins out its ticks instead of drawing
    // millions of them.
    int oneStep = 1;
    // The step grows tenfold until ticks are at least 1 px apart; e.g. 0.05 px per unit: 1 → 10 →
    // 100 (5 px).
    while (oneStep < 1000000 && FVuTic * oneStep < 1)
        oneStep *= 10;
    const QColor stift = ToQColor(FColorStroke);
    canvas.setFont(m_skalaFont);
    for (qint64 v = start - (start % oneStep); v <= ende; v += oneStep) {
        if (v < start)
            continue;
        const qreal x = pixelColumnCentre(X(qreal(v)));
        // Multiples of 10 get 3 px ticks and a number, multiples of 5 1.7 px, the rest 1 px.
        const qreal breite = v % 10 == 0 ? 3.0 : v % 5 == 0 ? 1.7 : 1.0;
        QPen pen(stift, breite);
        pen.setCapStyle(Qt::FlatCap);
        canvas.setPen(pen);
        canvas.drawLine(QPointF(x, FVuRect0.top()), QPointF(x, FVuRect0.bottom()));
        canvas.drawLine(QPointF(x, FVuRect1.top()), QPointF(x, FVuRect1.bottom()));
        if (v % 10 == 0) {
            canvas.setPen(ToQColor(FColorFont));
            canvas.drawText(QRectF(x - 50, FRectSkala.top(), 100, FRectSkala.height()),
                            Qt::AlignCenter | Qt::TextSingleLine | Qt::TextDontClip, QString::number(v));
        }
    }
}

// Bars are stacked fills per exceeded threshold like the spectrum; value texts go through the
// m_valueTexts helper and the letter sits in a 30 px box at the row's left edge.
void TVuMeterHelper::paintBars(QPainter& canvas, int row)
{
    const QRectF& textRow = row == 0 ? FVuRect0 : FVuRect1;
    const QString& sec = kKanal[row];
    const float levelThresholds[3] = {FVuMin, FVuGelb, FVuRot};
    const TAlphaColor colors[3] = {FColorGruen, FColorGelb, FColorRot};
    canvas.setFont(FFontSkala);
    const QRectF clip = canvas.hasClipping() ? canvas.clipBoundingRect() : QRectF();
    // Without a clip every text counts as visible.
    const auto visible = [&clip](const QRectF& r) { return clip.isNull() || clip.intersects(r); };
    for (int j = 0; j < FBalkenCount; ++j) {
        const TBalkenPosition& barRect = FBalkenPosition[row][j];
        const float v = displayLevel(row, endlich(FIniMom.ReadFloat(sec, barRect.Source, 0), 0));
        const qreal xv = X(v);
        // Not clipped at the scale end: a level above the maximum draws past it.
        for (int s = 0; s < 3; ++s)
            if (v > levelThresholds[s])
                spanX(canvas, X(levelThresholds[s]), xv, barRect.FRect, colors[s]);
        // Texts outside the part repainted are left out: laying a text out costs more than a bar.
        if (hasValueText(j) && visible(ValueTextRect(row, j)))
            m_valueTexts.draw(canvas, ValueTextRect(row, j), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                              FormatFloat(QStringLiteral("0.00"), v), FFontSkala, ToQColor(FColorFont));
        const QRectF kurzRect(textRow.left(), barRect.FRect.top(), 30, barRect.FRect.height());
        if (hasKurz(j) && visible(kurzRect)) {
            canvas.setPen(ToQColor(FColorFont));
            canvas.drawText(kurzRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, QString(barRect.Kurz));
        }
    }
    // Peaks: the 5-second peak first, the peak over it.
    const std::pair<const char*, TAlphaColor> peaks[2] = {{"Lpeak5", Himmelblau}, {"Lpeak", Blau}};
    // The later entry, Lpeak, is drawn last and so lies on top; a peak below FVuMin is not drawn.
    for (const auto& [key, colourValue] : peaks) {
        const float v = displayLevel(row, endlich(FIniMom.ReadFloat(sec, QString::fromLatin1(key), 0), 0));
        if (!(v >= FVuMin))
            continue;
        QPen pen(ToQColor(colourValue), 3.0);
        pen.setCapStyle(Qt::FlatCap);
        canvas.setPen(pen);
        const qreal x = pixelColumnCentre(X(v));
        canvas.drawLine(QPointF(x, textRow.top()), QPointF(x, textRow.bottom()));
    }
}

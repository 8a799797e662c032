/*
 * Shared drawing helpers for the display objects. They convert between the settings file's signed
 * ARGB integers and QColor, apply the ground-darkness and traffic-light rules, size fonts in
 * pixels and pick the catalogue numbers of the info document. DisplayHelper keeps the rectangle
 * and vertical dpi of the last layout, so EnsureLayout lays out again only when a paint targets
 * another size or resolution. On an unscaled raster canvas, CachedLayer and BigText render once
 * into transparent images from transparentPicture and copy them through PictureCopier; other
 * canvases get direct drawing. BigText holds at most 8 font metrics, 64 glyph images and 32
 * layouts, linked by the font id that metricsFor hands out.
 */
#include "displays/DisplayHelper.h"

#include "core/StringIniFile.h"
#include "platform/CustomIniFile.h"

#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <algorithm>
#include <cmath>

QColor ToQColor(TAlphaColor argb)
{
    // The signed value is reinterpreted bit for bit as an unsigned QRgb, so a negative integer
    // keeps its alpha in the top byte.
    return QColor::fromRgba(static_cast<QRgb>(static_cast<quint32>(argb)));
}

TAlphaColor FromQColor(const QColor& color)
{
    // The reverse reinterpretation: any colour with an alpha of 0x80 or more comes out as a
    // negative integer.
    return static_cast<TAlphaColor>(static_cast<quint32>(color.rgba()));
}

TAlphaColor ReadColor(const TCustomIniFile& ini, const QString& section, const QString& key, TAlphaColor def)
{
    return ini.ReadInteger(section, key, def);
}

void WriteColor(TCustomIniFile& ini, const QString& section, const QString& key, TAlphaColor value)
{
    ini.WriteInteger(section, key, value);
}

bool IsDarkGround(TAlphaColor ground)
{
    const QColor c = ToQColor(ground);
    // Turns each 0..1 sRGB channel into linear light; alpha plays no part in the result.
    const auto linear = [](qreal v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    // Rec. 709 weights: a grey of 0x80 on every channel gives about 0.22 and counts as light,
    // while black gives 0 and counts as dark.
    const qreal luminance =
        0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
    return luminance < 0.18;
}

TrafficLight trafficLightOf(double value, double gelb, double rot)
{
    // NaN is tested first because every comparison with NaN is false and would fall through to
    // Gruen. With gelb 85 and rot 100: 84.9 is Gruen, 90 is Gelb, 100 is Rot.
    if (std::isnan(value) || value >= rot)
        return TrafficLight::Rot;
    if (value >= gelb)
        return TrafficLight::Gelb;
    return TrafficLight::Gruen;
}

QFont PixelFont(qreal px, bool bold, const QPaintDevice* device)
{
    QFont font(QStringLiteral("Arial"));
    // A null device or a non-positive dpi falls back to 96. Points are px * 72 / dpi, so 24 px
    // gives 18 pt at 96 dpi and 12 pt at 144 dpi.
    const int dpi = device && device->logicalDpiY() > 0 ? device->logicalDpiY() : 96;
    font.setPointSizeF(std::max<qreal>(px, 0.5) * 72.0 / dpi);
    font.setBold(bold);
    return font;
}

qreal FitFontSize(const QString& text, const QFont& font, const QRectF& target, const QPaintDevice* device)
{
    // A font set in pixels reports a pointSizeF of -1, so its pixel size serves as the starting
    // size instead.
    const qreal current = font.pointSizeF() > 0 ? font.pointSizeF() : qreal(font.pixelSize());
    // QFontMetricsF takes a non-const device only for its resolution; it does not paint on it.
    const QFontMetricsF metrics = device ? QFontMetricsF(font, const_cast<QPaintDevice*>(device)) : QFontMetricsF(font);
    // The box is far larger than any panel, so the measured rectangle is the text's own extent at
    // the current size.
    const QRectF box = metrics.boundingRect(QRectF(0, 0, 10000, 10000), Qt::AlignLeft | Qt::AlignTop, text);
    // Size is scaled in proportion to extent: a 250-wide text at 40 into a 200-wide target gives
    // 200 * 0.92 * 40 / 250 = 29.44. The 0.001 keeps an empty text from dividing by zero; its huge
    // ratio then loses to `current`.
    const qreal byWidth = target.width() * 0.92 * current / (box.width() + 0.001);
    const qreal byHeight = target.height() * 0.92 * current / (box.height() + 0.001);
    // Taking the minimum with `current` is what keeps the font from ever growing.
    qreal size = std::min({byWidth, byHeight, current});
    // An empty or collapsed box must not give a font size Qt refuses (it ignores sizes <= 0).
    if (!(size > 0))
        size = std::min<qreal>(current, 0.5);
    return size;
}

QList<int> KatalogNummern(const TStringIniFile& info, const QString& prefix, int itemCount)
{
    QList<int> nummern;
    // A zero or negative count yields an empty list, so callers look at nothing.
    if (itemCount <= 0)
        return nummern;
    const int sectionCount = info.GetSectionCount();
    // The dense run is 1..min(itemCount, sections + 1). With 3 sections and itemCount 1000 it is
    // 1..4, and the loop below adds only numbers above 4. With itemCount 2 it is 1..2 and the
    // function returns at once.
    const int dicht = std::min(itemCount, sectionCount + 1);
    nummern.reserve(dicht);
    for (int i = 1; i <= dicht; ++i)
        nummern.append(i);
    if (itemCount == dicht)
        return nummern;
    // The prefix matches case-insensitively and names are trimmed. Text after the prefix that is
    // not a plain integer fails toInt and is skipped.
    for (int k = 0; k < sectionCount; ++k) {
        const QString name = info.GetSections(k).trimmed();
        if (!name.startsWith(prefix, Qt::CaseInsensitive))
            continue;
        const QString zahl = name.mid(prefix.size());
        bool ok = false;
        const int n = zahl.toInt(&ok);
        // Only the spelling a lookup of prefix + n finds ("AB_07" is another section).
        if (ok && n > dicht && n <= itemCount && QString::number(n) == zahl)
            nummern.append(n);
    }
    // Sorting restores numeric order. Deduplication covers sections that differ only in the
    // prefix's case, such as "ab_7" and "AB_7", which both add 7.
    std::sort(nummern.begin(), nummern.end());
    nummern.erase(std::unique(nummern.begin(), nummern.end()), nummern.end());
    return nummern;
}

void DisplayHelper::Resize()
{
    // Without a panel there is nothing to measure, so no layout happens.
    if (!FPanel)
        return;
    // The rectangle starts at the origin with the panel's size in its own units; the virtual
    // overload does the work.
    Resize(QRectF(0, 0, FPanel->width(), FPanel->height()), FPanel);
}

bool DisplayHelper::Covers(const QPainter& canvas, const QRegion& needed)
{
    // An unclipped painter reaches the whole device. Otherwise the clip is subtracted from
    // `needed`, and only an empty remainder counts as covered.
    return !canvas.hasClipping() || (needed - canvas.clipRegion()).isEmpty();
}

QRect DisplayHelper::WholeArea() const
{
    // toAlignedRect rounds outwards, so a fractional layout rectangle is never cut short. The 1x1
    // fallback keeps callers from repainting an empty rectangle.
    QRect r = FPanel ? QRect(0, 0, FPanel->width(), FPanel->height()) : m_layoutRect.toAlignedRect();
    return r.isEmpty() ? QRect(0, 0, 1, 1) : r;
}

void DisplayHelper::RememberLayout(const QRectF& rect, const QPaintDevice* device)
{
    m_layoutRect = rect;
    // A missing device is recorded as dpi 0, the same value EnsureLayout computes, so the two
    // compare equal.
    m_layoutDpi = device ? device->logicalDpiY() : 0;
}

void DisplayHelper::EnsureLayout(QPainter& canvas, const QRectF& rect)
{
    const QPaintDevice* device = canvas.device();
    const int dpi = device ? device->logicalDpiY() : 0;
    // Both values are compared exactly, so any change of rectangle or resolution calls the virtual
    // Resize with the painter's device.
    if (rect != m_layoutRect || dpi != m_layoutDpi)
        Resize(rect, device);
}

bool IsPixelCanvas(const QPainter& canvas)
{
    const QPaintEngine* engine = canvas.paintEngine();
    // Only the raster engine paints pixels; PDF, printer and other engines are excluded.
    if (!engine || engine->type() != QPaintEngine::Raster)
        return false;
    const QTransform& t = canvas.worldTransform();
    // TxNone and TxTranslate are the two lowest transform types, so any scale, rotation or shear
    // fails the test.
    return t.type() <= QTransform::TxTranslate;
}

namespace {

// A transparent picture for the area `rect` of `canvas`, at the canvas's resolution, and a painter on it
// set up like the canvas (hints, origin at the area's top left).
QImage transparentPicture(const QPainter& canvas, const QSizeF& size)
{
    const QPaintDevice* device = canvas.device();
    const qreal dpr = device ? device->devicePixelRatioF() : 1.0;
    // toSize rounds to the nearest pixel: 100.4 x 50 at dpr 2 gives 201 x 100. The image is never
    // smaller than 1 x 1.
    QImage image((size * dpr).toSize().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    if (device && device->logicalDpiX() > 0) {
        // Fonts set in points for the panel's resolution keep their pixel size in the picture.
        image.setDotsPerMeterX(qRound(device->logicalDpiX() / 0.0254));
        image.setDotsPerMeterY(qRound(device->logicalDpiY() / 0.0254));
    }
    // A new QImage holds uninitialised pixels, so the fill is needed for transparency.
    image.fill(Qt::transparent);
    return image;
}

} // namespace

PictureCopier::PictureCopier(QPainter& canvas) : m_canvas(canvas)
{
    // Without a clip, m_split stays false and draw() copies directly.
    if (!canvas.hasClipping())
        return;
    m_clip = canvas.clipRegion();
    // A single rectangle is drawn in one pass. Only a clip of several rectangles is split, and the
    // save lets the destructor put back the clip that draw() replaces.
    m_split = m_clip.rectCount() > 1;
    if (m_split)
        m_canvas.save();
}

PictureCopier::~PictureCopier()
{
    if (m_split)
        m_canvas.restore();
}

void PictureCopier::draw(const QPointF& pos, const QImage& image)
{
    if (!m_split) {
        m_canvas.drawImage(pos, image);
        return;
    }
    // The image's logical extent, rounded outwards, limits which clip rectangles get a pass.
    const QRect area = QRectF(pos, image.deviceIndependentSize()).toAlignedRect();
    for (const QRect& r : m_clip) {
        const QRect part = r & area;
        if (part.isEmpty())
            continue;
        // Inside the clip asked for: one of its own rectangles.
        m_canvas.setClipRect(part, Qt::ReplaceClip);
        // The whole image is drawn each pass; the single-rectangle clip keeps only its part.
        m_canvas.drawImage(pos, image);
    }
}

void CachedLayer::paint(QPainter& canvas, const QRectF& rect, const QString& key,
                        const std::function<void(QPainter&)>& draw)
{
    // Off a pixel canvas nothing is cached, and every call draws and counts.
    if (!IsPixelCanvas(canvas)) {
        ++m_drawCount;
        draw(canvas);
        return;
    }
    const qreal dpr = canvas.device() ? canvas.device()->devicePixelRatioF() : 1.0;
    // The picture is redrawn when it is missing or invalidated, or when the key, the rectangle or
    // the device pixel ratio changed.
    if (m_image.isNull() || key != m_key || rect != m_rect || m_image.devicePixelRatio() != dpr) {
        m_key = key;
        m_rect = rect;
        m_image = transparentPicture(canvas, rect.size());
        QPainter p(&m_image);
        p.setRenderHints(canvas.renderHints());
        // Translating by the rectangle's top left lets `draw` use the canvas's own coordinates.
        p.translate(-rect.topLeft());
        ++m_drawCount;
        draw(p);
    }
    // The temporary copier is destroyed at the end of this statement, which restores the canvas
    // clip.
    PictureCopier(canvas).draw(rect.topLeft(), m_image);
}

QList<BigText::Cell> BigText::layout(const QString& text, const QFont& font, const QRectF& box, int flags,
                                    const QPaintDevice* device)
{
    // A throwaway BigText supplies the caches for one call, and the cells are returned as a copy.
    BigText once;
    return once.cells(text, font, box, flags, device);
}

QRegion BigText::difference(const QList<Cell>& before, const QList<Cell>& after)
{
    QRegion region;
    const qsizetype n = std::max(before.size(), after.size());
    // Cells are paired by index, so a text that grows or shrinks adds the rects of the extra
    // cells. Both the old and the new rect of a changed cell are added: "12.3" to "12.4" gives two
    // rects. Empty rects, such as spaces, add nothing.
    for (qsizetype i = 0; i < n; ++i) {
        const Cell* a = i < before.size() ? &before[i] : nullptr;
        const Cell* b = i < after.size() ? &after[i] : nullptr;
        if (a && b && *a == *b)
            continue;
        if (a)
            region += a->rect;
        if (b)
            region += b->rect;
    }
    return region;
}

const QList<BigText::Cell>& BigText::cells(const QString& text, const QFont& font, const QRectF& box, int flags,
                                           const QPaintDevice* device)
{
    FontMetrics& m = metricsFor(font, device, device ? device->logicalDpiY() : 0);
    // The linear search covers at most 32 entries. A hit is rotated to the end, which keeps the
    // list in most-recently-used order.
    auto it = std::find_if(m_layouts.begin(), m_layouts.end(), [&](const Laid& l) {
        return l.fontId == m.id && l.flags == flags && l.box == box && l.text == text;
    });
    if (it != m_layouts.end()) {
        std::rotate(it, it + 1, m_layouts.end());
        // The reference points into m_layouts and stays valid only until a later call changes that
        // vector.
        return m_layouts.back().cells;
    }
    // The front entry is the least recently used one.
    if (m_layouts.size() >= 32)
        m_layouts.erase(m_layouts.begin());
    QList<Cell> laid;
    laid.reserve(text.size());
    qreal width = 0;
    for (const QChar ch : text) {
        auto c = m.chars.constFind(ch);
        // Each character's advance and ink rectangle is measured once per metrics entry and then
        // reused.
        if (c == m.chars.cend()) {
            const QFontMetricsF metrics =
                device ? QFontMetricsF(font, const_cast<QPaintDevice*>(device)) : QFontMetricsF(font);
            c = m.chars.insert(ch, {metrics.horizontalAdvance(ch), metrics.boundingRect(ch)});
        }
        width += c->first;
    }
    // Alignment follows drawText: right wins over horizontal centre, and bottom over vertical
    // centre. Centring a 60-wide text in a box from 0 to 100 starts it at 20.
    qreal x = box.left();
    if (flags & Qt::AlignRight)
        x = box.right() - width;
    else if (flags & Qt::AlignHCenter)
        x = box.left() + (box.width() - width) / 2;
    qreal top = box.top();
    if (flags & Qt::AlignBottom)
        top = box.bottom() - m.height;
    else if (flags & Qt::AlignVCenter)
        top = box.top() + (box.height() - m.height) / 2;
    // The baseline is rounded once. Pen x is rounded per character while the advance adds up
    // unrounded, so rounding errors do not accumulate along the text.
    const int baseline = qRound(top + m.ascent);
    qreal advance = 0;
    for (const QChar ch : text) {
        const auto& [chAdvance, ink] = m.chars.value(ch);
        const QPoint pen(qRound(x + advance), baseline);
        advance += chAdvance;
        // Ink is floored and ceiled, then widened by 2 px at the left and top and 1 px at the
        // right and bottom. Empty ink gives an empty rect, which draw() skips.
        const QRect rect =
            ink.isEmpty() ? QRect()
                          : QRect(QPoint(int(std::floor(ink.left())) - 2, int(std::floor(ink.top())) - 2),
                                  QPoint(int(std::ceil(ink.right())) + 1, int(std::ceil(ink.bottom())) + 1))
                                .translated(pen);
        laid.append(Cell{ch, pen, rect});
    }
    m_layouts.push_back(Laid{m.id, box, flags, text, laid});
    return m_layouts.back().cells;
}

BigText::FontMetrics& BigText::metricsFor(const QFont& font, const QPaintDevice* device, int dpi)
{
    // The last entry used is checked first; otherwise a linear search runs over at most 8 entries.
    if (m_lastMetrics < m_metrics.size() && m_metrics[m_lastMetrics].dpi == dpi &&
        m_metrics[m_lastMetrics].font == font)
        return m_metrics[m_lastMetrics];
    for (std::size_t i = 0; i < m_metrics.size(); ++i) {
        if (m_metrics[i].dpi == dpi && m_metrics[i].font == font) {
            m_lastMetrics = i;
            return m_metrics[i];
        }
    }
    // When the table is full, all entries are dropped. Layouts and glyphs of dropped fonts keep
    // their old ids, which no new entry reuses.
    if (m_metrics.size() >= 8)
        m_metrics.clear();
    const QFontMetricsF metrics = device ? QFontMetricsF(font, const_cast<QPaintDevice*>(device)) : QFontMetricsF(font);
    FontMetrics m;
    m.font = font;
    m.dpi = dpi;
    // The id comes from a counter that only grows, so it is never shared across clears.
    m.id = ++m_nextFontId;
    m.ascent = metrics.ascent();
    m.height = metrics.height();
    m_metrics.push_back(std::move(m));
    m_lastMetrics = m_metrics.size() - 1;
    return m_metrics.back();
}

const BigText::Glyph& BigText::glyph(QChar ch, const FontMetrics& font, const QColor& colour, const QPainter& canvas,
                                     qreal dpr)
{
    const QRgb rgba = colour.rgba();
    // A glyph is found by character, font id, exact RGBA and device pixel ratio.
    for (const Glyph& g : m_glyphs)
        if (g.ch == ch && g.fontId == font.id && g.colour == rgba && g.dpr == dpr)
            return g;
    const QPaintDevice* device = canvas.device();
    const QFontMetricsF metrics =
        device ? QFontMetricsF(font.font, const_cast<QPaintDevice*>(device)) : QFontMetricsF(font.font);
    const QRectF ink = metrics.boundingRect(ch);
    // This is the same cell arithmetic cells() uses, so the picture covers exactly the cell's
    // rect.
    const QRect cell(QPoint(int(std::floor(ink.left())) - 2, int(std::floor(ink.top())) - 2),
                     QPoint(int(std::ceil(ink.right())) + 1, int(std::ceil(ink.bottom())) + 1));
    Glyph g;
    g.fontId = font.id;
    g.colour = rgba;
    g.dpr = dpr;
    g.ch = ch;
    g.offset = cell.topLeft();
    g.image = transparentPicture(canvas, QSizeF(cell.size()));
    {
        QPainter p(&g.image);
        p.setRenderHints(canvas.renderHints());
        // Translating puts the pen at the origin, so the text's baseline sits at y 0.
        p.translate(-QPointF(cell.topLeft()));
        p.setFont(font.font);
        p.setPen(colour);
        p.drawText(QPointF(0, 0), QString(ch));
    }
    ++m_renderCount;
    // Digits, separators, a minus and a colon per font and colour; a new size or setup starts afresh.
    if (m_glyphs.size() >= 64)
        m_glyphs.clear();
    m_glyphs.push_back(std::move(g));
    // The reference stays valid only until the next glyph() call, and draw() uses it at once.
    return m_glyphs.back();
}

void BigText::draw(QPainter& canvas, const QRectF& box, int flags, const QString& text, const QFont& font,
                   const QColor& colour)
{
    if (!IsPixelCanvas(canvas)) {
        // save/restore keeps the caller's font and pen.
        canvas.save();
        canvas.setFont(font);
        canvas.setPen(colour);
        canvas.drawText(box, flags, text);
        canvas.restore();
        return;
    }
    const QPaintDevice* device = canvas.device();
    const qreal dpr = device ? device->devicePixelRatioF() : 1.0;
    const QList<Cell> laid = cells(text, font, box, flags, device);
    // cells() found or made the metrics entry just now: it is the one asked for last.
    const FontMetrics& m = m_metrics[m_lastMetrics];
    // One copier for the whole text saves and restores the clip only once.
    PictureCopier copier(canvas);
    for (const Cell& c : laid) {
        if (c.rect.isEmpty())
            continue;
        const Glyph& g = glyph(c.ch, m, colour, canvas, dpr);
        // The picture's top left is the pen plus the offset the glyph recorded.
        copier.draw(QPointF(c.pen + g.offset), g.image);
    }
}

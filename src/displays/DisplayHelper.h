#pragma once
// What every display object shares: the panel it is bound to, the colour representation of the
// settings file, the text-fitting rule and the traffic-light rule.
//
// A display object owns no widget. Its panel is any paint device (the widget of the main window, a
// QImage, a PDF page); Resize lays out against the panel's current size, Paint draws onto whatever
// painter and rectangle it is given. Main thread only; the documents are read, never written.

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>
#include <QtGlobal>

#include <QImage>
#include <QHash>
#include <QList>
#include <QRegion>
#include <functional>
#include <vector>

class QPaintDevice;
class QPainter;
class TCustomIniFile;
class TStringIniFile;

// Colours as stored in the settings file: 32-bit ARGB (alpha in the top byte) written as a signed
// decimal integer, e.g. FF008000 = -16744448.
using TAlphaColor = qint32;

namespace DisplayColors {
constexpr TAlphaColor Gruen = -16744448;      // FF008000
constexpr TAlphaColor Gelb = -256;            // FFFFFF00
constexpr TAlphaColor Rot = -65536;           // FFFF0000
constexpr TAlphaColor Schrift = -16777216;    // FF000000
constexpr TAlphaColor Hintergrund = -657931;  // FFF5F5F5
constexpr TAlphaColor Stift = -8355712;       // FF808080
} // namespace DisplayColors

QColor ToQColor(TAlphaColor argb);
TAlphaColor FromQColor(const QColor& color);
// Reads a colour key; a missing or unreadable key gives `def`.
TAlphaColor ReadColor(const TCustomIniFile& ini, const QString& section, const QString& key, TAlphaColor def);
void WriteColor(TCustomIniFile& ini, const QString& section, const QString& key, TAlphaColor value);

// Whether a ground of this colour is dark (relative luminance below 0.18): texts and marks drawn on it in
// the dark greens and greys of a light ground lose their contrast and take the lighter variants below.
bool IsDarkGround(TAlphaColor ground);
namespace ContrastColors {
constexpr TAlphaColor GruenAufDunkel = TAlphaColor(0xFF3CC43Cu); // green on a dark ground
constexpr TAlphaColor GrauAufDunkel = TAlphaColor(0xFFA8A8A8u);  // scale grey on a dark ground
} // namespace ContrastColors

// The traffic-light bands of a level.
enum class TrafficLight
{
    Gruen,
    Gelb,
    Rot,
};
// At or above `rot` red, at or above `gelb` yellow, else green. A value that is not a number is red:
// an undefined level is never shown as safe.
TrafficLight trafficLightOf(double value, double gelb, double rot);

// The largest font size not above the font's current size at which `text`, laid out on one line, fits
// into 92 % of `target` in both directions. The font is never enlarged: callers set a generous starting
// size first. `device` decides the resolution the text is measured at (nullptr: the screen's).
qreal FitFontSize(const QString& text, const QFont& font, const QRectF& target, const QPaintDevice* device = nullptr);

// An Arial of `px` pixels (at least half a pixel), set in points for the resolution of `device`
// (nullptr: 96 dpi), bold or not.
QFont PixelFont(qreal px, bool bold, const QPaintDevice* device);

// The numbers of a catalogue of the info document ("AB_", "VU_") worth looking at for entries 1..itemCount,
// in order. A publisher writes prefix + 1 … prefix + itemCount densely; a count far beyond the document's
// sections comes from a damaged file or a hostile peer. The first numbers up to one past the section
// count (among them the first entry without a section, whose keys read as their defaults) and the
// numbers of the sections with that prefix that exist give the same first match as walking every
// number, at the cost of the sections that are really there.
QList<int> KatalogNummern(const TStringIniFile& info, const QString& prefix, int itemCount);

// Whether `canvas` paints pixels at the panel's own scale (a widget, an image, a pixmap, moved at most):
// there a picture drawn earlier may stand in for drawing again. A PDF page, a printer or a scaled painter
// always draws afresh.
bool IsPixelCanvas(const QPainter& canvas);

// Copies pictures onto a canvas within its clip. Under a clip of several rectangles (the parts of a panel
// that changed) the raster engine blends a picture line by line and hands one taller than about a hundred
// lines to worker threads, waking them for a few pixels; clipped to one of those rectangles at a time it
// copies the picture directly. The canvas's clip is as before once the copier is gone.
class PictureCopier
{
public:
    explicit PictureCopier(QPainter& canvas);
    ~PictureCopier();
    PictureCopier(const PictureCopier&) = delete;
    PictureCopier& operator=(const PictureCopier&) = delete;
    // `image` with its top left at `pos` (logical coordinates of the canvas).
    void draw(const QPointF& pos, const QImage& image);

private:
    QPainter& m_canvas;
    QRegion m_clip;
    bool m_split = false;
};

// The parts of a panel that change only with its size, its setup, the language or a calibration (scales,
// labels, frames): drawn once into a transparent picture of the panel's size, then copied on every paint.
// `key` names everything the parts depend on besides the rectangle and the resolution; another key draws
// them again. On a canvas that is not a pixel canvas `draw` paints directly, so a PDF gets real lines and
// texts from the same code.
class CachedLayer
{
public:
    void paint(QPainter& canvas, const QRectF& rect, const QString& key,
               const std::function<void(QPainter&)>& draw);
    void invalidate() { m_image = QImage(); }
    // How often the parts were drawn, into the picture or directly.
    int drawCount() const { return m_drawCount; }

private:
    QImage m_image;
    QString m_key;
    QRectF m_rect;
    int m_drawCount = 0;
};

// Big texts (the digits of the value areas, the clock) drawn glyph by glyph from pictures rendered once
// per font, colour and character: Qt fills a glyph of more than 64 pixels as a path on every draw, a
// picture is copied. Glyphs sit on whole pixels. On a canvas that is not a pixel canvas (a PDF page) the
// text is drawn with drawText, so it stays text.
class BigText
{
public:
    // One character of a laid-out text: its pen position on the baseline and the pixels its glyph may
    // touch, both in the canvas's coordinates.
    struct Cell
    {
        QChar ch;
        QPoint pen;
        QRect rect;
        bool operator==(const Cell& o) const { return ch == o.ch && pen == o.pen && rect == o.rect; }
    };
    // `text` on one line in `box`, aligned by `flags` (horizontal and vertical alignment) as drawText
    // aligns it, with `font` measured on `device` (nullptr: the screen).
    static QList<Cell> layout(const QString& text, const QFont& font, const QRectF& box, int flags,
                              const QPaintDevice* device);
    // The pixels that differ between two layouts: the cells of each whose character or place changed.
    static QRegion difference(const QList<Cell>& before, const QList<Cell>& after);

    // layout(), kept per font, box, alignment, device resolution and text: a level wanders among a few
    // values, and laying a text out shapes it.
    const QList<Cell>& cells(const QString& text, const QFont& font, const QRectF& box, int flags,
                             const QPaintDevice* device);
    // Draws `text` as layout() places it (on a pixel canvas), or with drawText (elsewhere).
    void draw(QPainter& canvas, const QRectF& box, int flags, const QString& text, const QFont& font,
              const QColor& colour);
    // How often a glyph was rendered (not copied).
    int renderCount() const { return m_renderCount; }

private:
    // Fonts, glyphs and layouts are found by plain numbers and values: a key spelled out as text (the
    // font's description, the box's coordinates) costs more to build on every paint than the drawing.
    //
    // Ascent, line height and each character's advance and ink, per font and resolution: laying out a
    // new level is then arithmetic. `id` tells the entries apart across clears.
    struct FontMetrics
    {
        QFont font;
        int dpi = 0;
        int id = 0;
        qreal ascent = 0, height = 0;
        QHash<QChar, std::pair<qreal, QRectF>> chars;
    };
    FontMetrics& metricsFor(const QFont& font, const QPaintDevice* device, int dpi);
    struct Glyph
    {
        int fontId = 0;
        QRgb colour = 0;
        qreal dpr = 1;
        QChar ch;
        QPoint offset; // of the picture's top left from the pen
        QImage image;
    };
    const Glyph& glyph(QChar ch, const FontMetrics& font, const QColor& colour, const QPainter& canvas, qreal dpr);
    struct Laid
    {
        int fontId = 0;
        QRectF box;
        int flags = 0;
        QString text;
        QList<Cell> cells;
    };
    std::vector<FontMetrics> m_metrics;
    std::size_t m_lastMetrics = 0; // the entry asked for last: usually asked for again
    int m_nextFontId = 0;
    std::vector<Glyph> m_glyphs;
    std::vector<Laid> m_layouts; // most recently used last
    int m_renderCount = 0;
};

// Base of the display objects: the panel binding and the layout entry points.
class DisplayHelper
{
public:
    explicit DisplayHelper(QPaintDevice* panel = nullptr) : FPanel(panel) {}
    virtual ~DisplayHelper() = default;
    DisplayHelper(const DisplayHelper&) = delete;
    DisplayHelper& operator=(const DisplayHelper&) = delete;

    QPaintDevice* Panel() const { return FPanel; }
    void SetPanel(QPaintDevice* panel) { FPanel = panel; }

    // Lays out against the panel's current size; returns at once when there is no panel.
    void Resize();
    // Lays out against an explicit rectangle measured on `device` (e.g. a page or an image).
    virtual void Resize(const QRectF& clipRect, const QPaintDevice* device) = 0;
    // Draws the whole display into `rect`: the whole panel (or page area), not a partial update region.
    virtual void Paint(QPainter& canvas, const QRectF& rect) = 0;

    // The rectangle and device of the last layout.
    const QRectF& LayoutRect() const { return m_layoutRect; }
    // The whole panel in pixels (the last layout's rectangle without a panel; never empty), what a change
    // of setup, size or colours repaints.
    QRect WholeArea() const;

protected:
    // Whether a paint on `canvas` reaches all of `needed`: a paint clipped to another part of the panel
    // (a window closed over it) leaves the rest showing what it showed.
    static bool Covers(const QPainter& canvas, const QRegion& needed);
    // Lays out again when `rect` or the painter's resolution differ from the last layout, so that a
    // paint onto another target than the panel still fits its texts.
    void EnsureLayout(QPainter& canvas, const QRectF& rect);
    void RememberLayout(const QRectF& rect, const QPaintDevice* device);

    QPaintDevice* FPanel = nullptr;

private:
    QRectF m_layoutRect;
    int m_layoutDpi = 0;
};

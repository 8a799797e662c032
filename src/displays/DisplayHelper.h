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

#include <QList>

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

protected:
    // Lays out again when `rect` or the painter's resolution differ from the last layout, so that a
    // paint onto another target than the panel still fits its texts.
    void EnsureLayout(QPainter& canvas, const QRectF& rect);
    void RememberLayout(const QRectF& rect, const QPaintDevice* device);

    QPaintDevice* FPanel = nullptr;

private:
    QRectF m_layoutRect;
    int m_layoutDpi = 0;
};

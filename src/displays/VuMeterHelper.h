#pragma once
// The VU meter across the top of the overview: per channel a row of horizontal level bars on a dB scale
// (the bar category of the setup's "VuModus"), vertical peak lines, a label block with the weighting letter
// and the calibration state, and for inputs with octave bands a small spectrum at the left. In full-scale
// mode levels are shown relative to the channel's full-scale level on a -90 … 0 scale.
//
// Main thread only; the documents are read, never written.

#include "displays/DisplayHelper.h"

#include <QChar>
#include <QFont>
#include <QRectF>
#include <QString>
#include <array>
#include <memory>

class TStringIniFile;

// One bar of a channel row.
struct TBalkenPosition
{
    QRectF FRect;   // the bar's rectangle (left and right as the row)
    QString Source; // "MOM" key of the level shown
    QChar Kurz = QLatin1Char(' '); // caption letter
};

class TVuMeterHelper : public DisplayHelper
{
public:
    TVuMeterHelper(QPaintDevice* APanel, const TStringIniFile& AIniMom, const TStringIniFile& AIniDos,
                   const TStringIniFile& AIniInfo, const TStringIniFile& AIniKaliKori);
    static std::unique_ptr<TVuMeterHelper> Init(QPaintDevice* APanel, const TStringIniFile& AIniMom,
                                                const TStringIniFile& AIniDos, const TStringIniFile& AIniInfo,
                                                const TStringIniFile& AIniKaliKori);

    // Setup `ASec` of `AIni` with key prefix `APre` ("Vu"), the bar category from the info document; then
    // lays out.
    void LoadIniValues(const TCustomIniFile& AIni, const QString& ASec, const QString& APre);

    using DisplayHelper::Resize;
    void Resize(const QRectF& clipRect, const QPaintDevice* device) override;
    // Spectra, labels, scale, then bars with their value texts and the peak lines.
    void Paint(QPainter& Canvas, const QRectF& ARect) override;

    // Whether the rows show something else now than at the last paint: a bar's end or value text, a peak
    // line, a spectrum band (in whole pixels), or a new setup, size, calibration state or language.
    bool needsRepaint() const { return !repaintRegion().isEmpty(); }
    // What has to be repainted for that: the pixels between a bar's old and new end, the old and new place
    // of a peak line, a value text that changed, a spectrum band that moved; the whole panel after a new
    // setup, size, calibration state or language. Empty when the meter would draw the same pixels.
    QRegion repaintRegion() const;
    // The hint shown instead of bars when the setup's "VuModus" names no category the engine publishes
    // (empty when a category matched, in full-scale mode, and before any category is published).
    const QString& modeHint() const { return m_modeHint; }
    // Pixel size of the scale numbers and of "kalibriert": at least 14 px where the rows leave room.
    qreal labelPixelSize() const { return m_labelPx; }
    // The colour "kalibriert" is drawn in for a calibrated channel (lighter on a dark setup ground).
    TAlphaColor calibratedColour() const;
    // How often scale and labels were drawn (the rest of the time they are copied).
    int staticDrawCount() const { return m_static.drawCount(); }

    // --- geometry and state, for tests -----------------------------------------------------------------
    // x of a level (dB; in full-scale mode relative to full scale) on the bar rows.
    qreal X(qreal v) const;
    // y of a level in a spectrum area.
    qreal SpecY(const QRectF& area, qreal v) const;
    // The box a bar's value text is drawn in, and whether bar j of a row gets a text and a letter.
    QRectF ValueTextRect(int row, int j) const;
    bool hasValueText(int j) const;
    bool hasKurz(int j) const;
    // The column of spectrum band b (0 … 8) in `area`.
    static QRectF BandRect(const QRectF& area, int b);
    // The nine band levels of an "Oktav" text; missing or unparsable levels are 0.
    static std::array<float, 9> octaveLevels(const QString& text);
    // Whether the rows are wide enough for scale and bars (80 pixels).
    bool HatSkala() const;

    bool IsFS() const { return FIsFS; }
    const QString& KategoryIni() const { return FKategoryIni; }
    int BalkenCount() const { return FBalkenCount; }
    const TBalkenPosition& BalkenPosition(int row, int j) const { return FBalkenPosition[row & 1][j]; }
    const QRectF& GesamtRect() const { return FGesamtRect; }
    const QRectF& OktavRect(int row) const { return row == 0 ? FOktavRect0 : FOktavRect1; }
    const QRectF& VuRect(int row) const { return row == 0 ? FVuRect0 : FVuRect1; }
    const QRectF& RectInfo() const { return FRectInfo; }
    const QRectF& RectSkala() const { return FRectSkala; }
    bool HasSpektrum(int row) const { return row == 0 ? FHasSpektrum0 : FHasSpektrum1; }
    float VuMin() const { return FVuMin; }
    float VuGelb() const { return FVuGelb; }
    float VuRot() const { return FVuRot; }
    float VuMax() const { return FVuMax; }
    float VuTic() const { return FVuTic; }
    float SpecTic() const { return FSpecTic; }
    float VuFontSize() const { return FVuFontSize; }
    float PegelFS(int row) const { return FPegelFS[row & 1]; }
    TAlphaColor ColorBrush() const { return FColorBrush; }
    TAlphaColor ColorFont() const { return FColorFont; }
    TAlphaColor ColorStroke() const { return FColorStroke; }
    TAlphaColor ColorGruen() const { return FColorGruen; }
    TAlphaColor ColorGelb() const { return FColorGelb; }
    TAlphaColor ColorRot() const { return FColorRot; }

    // Fixed colours.
    static constexpr TAlphaColor Blau = TAlphaColor(0xFF0000FFu);
    static constexpr TAlphaColor Himmelblau = TAlphaColor(0xFF87CEEBu);
    static constexpr TAlphaColor Limette = TAlphaColor(0xFF00FF00u);
    static constexpr TAlphaColor Aqua = TAlphaColor(0xFF00FFFFu);
    static constexpr TAlphaColor SpectrumGreen = TAlphaColor(0xFF008000u);
    static constexpr TAlphaColor SpectrumYellow = TAlphaColor(0xFFFFFF00u);
    static constexpr TAlphaColor SpectrumRed = TAlphaColor(0xFFFF0000u);

private:
    void paintSpectrum(QPainter& canvas, int row);
    void paintStatic(QPainter& canvas);
    void paintLabels(QPainter& canvas);
    void paintSkala(QPainter& canvas);
    // What scale and labels depend on besides setup and size; and what the rows show now.
    QString staticKey() const;
    // What the rows show, in whole pixels and texts.
    struct RowState
    {
        qint64 barEnd[3] = {-1, -1, -1}; // x of a bar's end; -1: nothing drawn
        QString text[3];                 // value texts
        qint64 peak[2] = {-1, -1};       // x of "Lpeak5" and "Lpeak"; -1: not drawn
        std::array<qint64, 9> bands[1] = {}; // y of the spectrum bands' tops
        bool operator==(const RowState&) const = default;
    };
    struct PaintState
    {
        QString staticKey;
        RowState rows[2];
    };
    PaintState currentState() const;
    // What repaintRegion() gives for the rows showing `now`.
    QRegion regionFor(const PaintState& now) const;
    void paintBars(QPainter& canvas, int row);
    // The scale position of a level read for display (minus full scale in full-scale mode).
    float displayLevel(int row, float level) const;

    bool FIsFS = false;
    QRectF FGesamtRect;
    QRectF FOktavRect0, FOktavRect1;
    QRectF FVuRect0, FVuRect1;
    QRectF FRectSkala;
    QRectF FRectInfo;
    bool FHasSpektrum0 = false, FHasSpektrum1 = false;
    bool FHasVU1 = true;
    const TStringIniFile& FIniMom;
    const TStringIniFile& FIniDos;
    const TStringIniFile& FIniInfo;
    const TStringIniFile& FIniKaliKori;
    TAlphaColor FColorBrush = 0;
    TAlphaColor FColorFont = 0;
    TAlphaColor FColorStroke = 0;
    TAlphaColor FColorGruen = 0, FColorGelb = 0, FColorRot = 0;
    float FVuMin = 0, FVuGelb = 0, FVuRot = 0, FVuMax = 0;
    float FVuTic = 0;
    float FVuFontSize = 0;
    float FSpecTic = 0;
    int FBalkenCount = 0;
    QString FKategoryIni;
    // Top and height of each bar in 56ths of row 1, from the category.
    float m_barTop[3] = {0, 0, 0};
    float m_barHeights[3] = {0, 0, 0};
    TBalkenPosition FBalkenPosition[2][3];
    float FPegelFS[2] = {0, 0};
    QFont FFontSkala;
    QFont FFontFilter;
    QFont m_calibratedFont;
    QFont m_skalaFont;
    qreal m_labelPx = 0;
    QString m_modeHint;
    CachedLayer m_static;
    // The value texts, glyph by glyph: a new level each tick would otherwise be shaped anew each tick.
    BigText m_valueTexts;
    // Bumped by every setup and layout: part of the static layer's key.
    int m_generation = 0;
    bool m_painted = false;
    PaintState m_paintedState;
};

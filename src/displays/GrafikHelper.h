#pragma once
// The level graph of the day's minute values: channel 1 in an upper plot, channel 2 in a lower plot, a
// time band between them, a dB label column at the left and, while a range is selected, its statistics
// in a column left of that. Each minute is a traffic-light Leq bar and a short peak tick.
//
// The same object draws the graph tab and the graph of the printed protocol (InitProtokoll and
// ResizeProtokoll). What a paint draws is computed by computeDrawing(), so layout, marks, bars and texts can be
// checked without looking at pixels; Paint only hands that list to the painter. Needs QtGui only.
// Main thread only; the day store and the info document are read, never written.

#include "core/MwTag.h"
#include "displays/DisplayHelper.h"
#include "displays/Grenzwerte.h"

#include <QLineF>
#include <QList>
#include <QRectF>
#include <QString>
#include <array>

class TCustomIniFile;
class TStringIniFile;

class TGrafikHelper : public DisplayHelper
{
public:
    static constexpr int FirstMinute = 0;
    static constexpr int LastMinute = 1440; // the end of the day: a time mark only, no record
    // The range highlight: blue, but translucent so that bars and a blue band under it stay visible.
    static constexpr TAlphaColor ColorRange = 0x500000FF;
    static constexpr TAlphaColor Orange = -23296; // FFFFA500, drawn instead of a pure yellow peak tick
    static constexpr TAlphaColor Schwarz = DisplayColors::Schrift;

    // A filled rectangle (bars, range highlight).
    struct FillArea
    {
        QRectF Rect;
        TAlphaColor Farbe = 0;
        int Kanal = -1; // plot 0 or 1; -1 for none
        int Minute = -1;
    };
    // A stroked line (grid, time marks, peak ticks).
    struct PlotLine
    {
        QLineF segment;
        qreal pixelWidth = 1;
        TAlphaColor Farbe = 0;
        int Kanal = -1;  // plot of a grid line or peak tick; -1 for a time mark
        int Minute = -1; // minute of a time mark or tick; -1 for grid lines
    };
    // A text in a box.
    struct TextItem
    {
        QRectF Box;
        QString Text;
        Qt::Alignment textAlignment;
        TAlphaColor Farbe = 0;
        bool Fett = false;
        qreal fontSize = 13; // pixels of the canvas
    };
    // Everything one paint draws: statistics texts, range highlight, dB grid with its labels, then minute
    // by minute its time mark (and label), bars and ticks. Each list is in minute order.
    struct Drawing
    {
        QList<TextItem> Statistik;
        QList<FillArea> Bereich;
        QList<PlotLine> gridLines;
        QList<TextItem> Skala;
        QList<PlotLine> timeMarks;
        QList<TextItem> timeLabels;
        QList<int> timeLabelMinutes; // minute of each time label
        QList<FillArea> Balken;
        QList<PlotLine> Peaks;
        // Drawn last, over the bars: the setup's limits as dashed lines with their texts, and the names
        // of the plots and axes ("dB(A)", "dB(C)", the time axis).
        QList<PlotLine> Grenzlinien;
        QList<TextItem> Grenztexte;
        QList<TextItem> Titel;
    };

    // On-screen graph bound to a panel (may be null); whole day, no range.
    void Init(QPaintDevice* APanel, const TMwTag* ATageswerte, const TStringIniFile* AIniInfo);
    // Graph of the printed protocol: no panel, texts black whatever the setup's text colour, whole day.
    void InitProtokoll(const TMwTag* ATageswerte, const TStringIniFile* AIniInfo);
    // The setup keys of section `ASec`; the prefix is not used. No new layout.
    void LoadIniValues(const TCustomIniFile& AIni, const QString& ASec, const QString& APre);

    using DisplayHelper::Resize;
    // Screen layout: with the statistics column when wider than 200.
    void Resize(const QRectF& clipRect, const QPaintDevice* device) override;
    // Protocol layout of `ARect`: no statistics column, labels from its left edge.
    void ResizeProtokoll(const QRectF& ARect);
    // The printed graph page: `ARect` in points, texts `fontSize` high, a title row above each plot for
    // the axis title and the plot's name, a label column wide enough for them, and the time axis title.
    void ResizeSeite(const QRectF& ARect, qreal fontSize);

    // Draws with the current layout (no layout of its own: the print draws into a wider rectangle than
    // the one it laid out). Bars and ticks both on.
    void Paint(QPainter& ACanvas, const QRectF& ARect) override;
    void Paint(QPainter& ACanvas, const QRectF& ARect, bool ALeq, bool APeak);
    Drawing computeDrawing(bool ALeq, bool APeak) const;

    // Minute under x, to the nearest whole minute; the first minute shown when the plot has no width.
    int MouseToMin(double AX) const;
    // x of minute m, and y of a level v in plot i.
    double MinuteToX(double m) const;
    double levelToY(int i, double v) const;
    // Width of one minute's column (columns overlap by 5 % so that bars leave no gaps).
    double graphColumnWidth() const;

    void SetMinuteMinMax(int AMin, int AMax);
    // The measured span of the day (rounded to half-hours), or the whole day when nothing was measured;
    // every paint follows the span as it grows until a zoom, shift or the whole day is chosen.
    void showMeasuredSpan();
    bool followsMeasuredSpan() const { return m_followsSpan; }
    // Selects a range and computes its statistics once (first to last minute − 1).
    void SetRangeMinMax(int AMin, int AMax);
    void GrafikSchieben(double APos1, double APos2);

    // The gestures of the graph panel.
    enum class GraphThird {
        TopThird,  // zoom
        Mitte, // range
        BottomThird, // shift
    };
    static GraphThird thirdAt(double y, double heightValue);
    // Left button pressed at x1 and released at (x2, y) on a panel `heightValue` high.
    void handleMouseRelease(double x1, double x2, double y, double heightValue);
    // Double click or double tap: whole day, no range.
    void showWholeDay();
    // Long tap at x: the hour around the minute there.
    void longTap(double x);

    int MinuteVorne() const { return FMinuteVorne; }
    int MinuteHinten() const { return FMinuteHinten; }
    int RangeVorne() const { return FRangeVorne; }
    int RangeHinten() const { return FRangeHinten; }
    const TMWStatRecord& MWStatRecord() const { return FMWStatRecord; }
    const std::array<QRectF, 2>& Rects() const { return FRect; }
    const QRectF& RectStatistik() const { return FRectStatistik; }
    const QRectF& RectSkalaVorne() const { return FRectSkalaVorne; }
    const QRectF& RectSkalaMitte() const { return FRectSkalaMitte; }
    float FontHeightHalbe() const { return FFontHeightHalbe; }
    float VuMin() const { return FVuMin; }
    float VuGelb() const { return FVuGelb; }
    float VuRot() const { return FVuRot; }
    float VuMax() const { return FVuMax; }
    float PeakGelb() const { return FPeakGelb; }
    float PeakRot() const { return FPeakRot; }
    TAlphaColor ColorFont() const { return FColorFont; }
    TAlphaColor ColorStroke() const { return FColorStroke; }
    TAlphaColor ColorGruen() const { return FColorGruen; }
    TAlphaColor ColorGelb() const { return FColorGelb; }
    TAlphaColor ColorRot() const { return FColorRot; }
    // The colour texts are drawn in: the setup's, or black on the printed page.
    TAlphaColor textColor() const { return m_forProtocol ? Schwarz : FColorFont; }
    // Colour of a peak tick at p dB.
    TAlphaColor peakColor(double p) const;
    // The limits drawn as lines (from the setup by LoadIniValues; the print may set its own).
    const QList<TGrenzwert>& Grenzwerte() const { return FGrenzwerte; }
    void setGrenzwerte(const QList<TGrenzwert>& grenzwerte) { FGrenzwerte = grenzwerte; }
    // Weighting letter of channel i: "Filter" of the info document, else the day's minutes, else A / C.
    QChar channelLetter(int i) const;
    static constexpr TAlphaColor ColorGrenze = -3407872; // FFCC0000, dashed

private:
    void layout(const QRectF& ziel, bool mitStatistik);
    void titlesAndLimits(Drawing& z) const;
    QString timeOfDay(int minute) const;

    const TStringIniFile* FIniInfo = nullptr;
    TAlphaColor FColorBrush = DisplayColors::Hintergrund;
    TAlphaColor FColorFont = DisplayColors::Schrift;
    TAlphaColor FColorStroke = DisplayColors::Stift;
    TAlphaColor FColorGruen = DisplayColors::Gruen;
    TAlphaColor FColorGelb = DisplayColors::Gelb;
    TAlphaColor FColorRot = DisplayColors::Rot;
    float FVuMin = 80;
    float FVuGelb = 90;
    float FVuRot = 99;
    float FVuMax = 140;
    float FPeakGelb = 125;
    float FPeakRot = 135;
    float FFontHeightHalbe = 0;
    const TMwTag* FTageswerte = nullptr;
    std::array<QRectF, 2> FRect{};
    QRectF FRectStatistik;
    QRectF FRectSkalaVorne;
    QRectF FRectSkalaMitte;
    int FMinuteVorne = FirstMinute;
    int FMinuteHinten = LastMinute;
    int FRangeVorne = 0;
    int FRangeHinten = 0;
    TMWStatRecord FMWStatRecord{};
    bool m_forProtocol = false;
    bool m_page = false;   // laid out by ResizeSeite
    bool m_followsSpan = false; // the window is the measured span and follows it
    qreal m_fontSize = 13; // texts, canvas pixels (points on the page)
    QRectF m_titleRow[2];  // the page layout's title rows above the plots
    QList<TGrenzwert> FGrenzwerte;
};

#pragma once
// The dose panel: how much of the 30-minute block's permitted dose is used, as a bar on a 0..150 % scale
// whose ground shows how much of the block's time has passed. It paints what it is given and computes
// nothing: in measurement mode the session's dose values (DoseValues: the engine's dose rescaled to the
// setup's 100 % level, what relays, e-mail and DMX read), in limiter mode the strategy's dose and
// reference that the interfaces window's cycle hands to CalcLimiter.
//
// Main thread only; the documents are read, never written.

#include "core/DoseValues.h"
#include "core/EngineInterfaces.h"
#include "displays/DisplayHelper.h"

#include <QList>
#include <QRectF>
#include <QString>
#include <memory>

class TStringIniFile;

enum TDosisMode {
    dmMessung, // main window
    dmLimiter, // interfaces window
};

class TDosisHelper : public DisplayHelper
{
public:
    // `AIniMom` may be null (limiter mode has none).
    TDosisHelper(QPaintDevice* APanel, TDosisMode AMode, const TStringIniFile* AIniMom,
                 const TStringIniFile& AIniDos, const TStringIniFile& AIniInfo);
    static std::unique_ptr<TDosisHelper> Init(QPaintDevice* APanel, const TStringIniFile& AIniMom,
                                              const TStringIniFile& AIniDos, const TStringIniFile& AIniInfo);
    static std::unique_ptr<TDosisHelper> InitLimiter(QPaintDevice* APanel, const TStringIniFile& AIniDos,
                                                     const TStringIniFile& AIniInfo);

    // Colours of one setup, the channel names from the info document; then lays out. (The setup's 100 %
    // levels belong to the dose values, see DoseValues::LoadIniValues.)
    void LoadIniValues(const TCustomIniFile& AIni, const QString& ASec, const QString& APre);

    // Measurement mode: shows channel 0 (A) of the given dose values, with their block time.
    void Calc(const DoseValues& doseSource);
    // Limiter mode: the block time from the dose document, dose and 100 % level from the caller; `AKanal`
    // (0 or 1) names the channel the dose belongs to in the label.
    void CalcLimiter(float ADosis, float ADosis100, int AKanal = 0);

    // What bar 0, the panel's only bar, shows: the dose in percent of its 100 % level (0 for any other
    // bar). The channel it belongs to is labelChannel(). Not the dose outputs read: see IDoseValues.
    float GetDosisValue(int barIndex) const { return barIndex == 0 ? FDosis : 0.0f; }
    // The 100 % level in dB the label shows with bar 0 (99 before the first values and for any other bar).
    float GetDosis100(int barIndex) const { return barIndex == 0 ? FDosis100 : 99.0f; }

    bool JemalsGestartet() const { return FJemalsGestartet; }
    void SetJemalsGestartet(bool value) { FJemalsGestartet = value; }

    using DisplayHelper::Resize;
    void Resize(const QRectF& clipRect, const QPaintDevice* device) override;
    void Paint(QPainter& ACanvas, const QRectF& ARect) override;

    // Whether the panel shows something else now than at its last paint: the dose or block-time text, the
    // dose bar's or the block time's end (in whole pixels), the indicator, or a new setup or size.
    bool needsRepaint() const;
    // How often scale and channel label were drawn (the rest of the time they are copied).
    int staticDrawCount() const { return m_static.drawCount(); }
    // The colours of the scale and of the elapsed block time: lighter on a dark setup ground.
    TAlphaColor scaleColour() const;
    TAlphaColor elapsedColour() const;

    // --- state and layout, for the owners and the tests ------------------------------------------------
    TDosisMode Mode() const { return FMode; }
    float Zeitdosis() const { return FZeitdosis; }
    const QString& Kanalname(int channelIndex) const { return FKanalname[channelIndex & 1]; }
    // Index of the channel named in the label (limiter mode: the one given to CalcLimiter).
    int labelChannel() const { return m_labelChannel; }
    TAlphaColor ColorBrush() const { return FColorBrush; }
    TAlphaColor ColorFont() const { return FColorFont; }
    float PosLeft() const { return FPosLeft; }
    float PosRight() const { return FPosRight; }
    const QRectF& RectDosis(int channelIndex) const { return FRectDosis[channelIndex & 1]; }
    const QRectF& RectSkala() const { return FRectSkala; }
    // x of a percentage on the bar's scale.
    qreal XVonProzent(qreal p) const;
    // Percentages that get a tick on a scale `skalaBreite` wide: every 20 %, or every 50 % below 300 px.
    static QList<int> Ticks(qreal skalaBreite);
    // The box the channel name and 100 % level are drawn in (limiter mode: 7 px taller).
    QRectF LabelRect() const;
    // The box of the dose text and whether it is drawn red (beyond 160 %).
    QRectF doseTextRect(float doseData) const;
    static bool doseTextRed(float doseData) { return doseData > 160; }
    // The square of the recording indicator (left of FPosLeft in the scale): at the left edge when the
    // word "REC" fits to its right (RecTextRect), centred otherwise.
    QRectF IndikatorRect() const;
    // Where "REC" stands while recording; empty when there is no room for it.
    QRectF RecTextRect() const;
    static constexpr qreal kRecMinWidth = 24; // px left of the scale below which the dot stands alone
    enum class Indicator { Keiner, Aufnahme, Pause };
    // What the indicator shows now (always Keiner in limiter mode).
    Indicator Indikator() const;

private:
    const TStringIniFile* FIniMom;
    const TStringIniFile& FIniDos;
    const TStringIniFile& FIniInfo;

    bool FJemalsGestartet = false;
    TAlphaColor FColorBrush = 0;
    TAlphaColor FColorFont = 0;
    // The shown dose, percent of FDosis100, and its 100 % level in dB (the channel: m_labelChannel).
    float FDosis = 0.0f;
    float FDosis100 = 99.0f;
    QString FKanalname[2];
    QRectF FRectDosis[2];
    QRectF FRectSkala;
    float FZeitdosis = 0.0f;
    bool FHasDosis1 = false; // channel 2 has no bar of its own
    float FPosLeft = 0.0f;
    float FPosRight = 0.0f;
    TDosisMode FMode;
    int m_labelChannel = 0;

    void paintStatic(QPainter& canvas);
    QString staticKey() const;
    QString dynamicState() const;
    // The font fitted to a text in a box, kept for as long as text, box and device stay the same.
    struct FittedFont
    {
        QString key;
        QFont font;
    };
    const QFont& fittedCached(FittedFont& memo, const QFont& start, const QString& text, const QRectF& box,
                              const QPaintDevice* device);
    FittedFont m_fitBlockTime, m_fitDose;
    CachedLayer m_static;
    int m_generation = 0;
    bool m_painted = false;
    QString m_paintedState;
};

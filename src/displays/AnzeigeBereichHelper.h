#pragma once
// One of the two big value areas of the overview: a catalogued value of channel 1, channel 2 or the
// larger of both, as big digits on a traffic-light ground, with a legend naming value and weighting.
// The upper and lower area differ only in their key prefix ("AbOben", "AbUnten").

#include "displays/DisplayHelper.h"
#include "displays/ReserveBereich.h"

#include <QFont>
#include <QRectF>
#include <QString>
#include <memory>

class TStringIniFile;

class TAnzeigeBereichHelper : public DisplayHelper
{
public:
    // Init: binds panel and documents; no setup values yet (thresholds and colours are zero).
    TAnzeigeBereichHelper(QPaintDevice* APanel, const TStringIniFile& AIniMom, const TStringIniFile& AIniDos);
    static std::unique_ptr<TAnzeigeBereichHelper> Init(QPaintDevice* APanel, const TStringIniFile& AIniMom,
                                                       const TStringIniFile& AIniDos);

    // Loads one setup: `ASec` is "Einstellung_" + n of the settings file `AIni`, `APre` "AbOben" or
    // "AbUnten"; the catalogue and the channel filters come from the info document. Then lays out.
    void LoadIniValues(const TCustomIniFile& AIni, const TStringIniFile& AIniInfo, const QString& ASec,
                       const QString& APre);

    using DisplayHelper::Resize;
    void Resize(const QRectF& clipRect, const QPaintDevice* device) override;
    // Computes the value, then draws ground (normal mode only), digits and legend.
    void Paint(QPainter& Canvas, const QRectF& ARect) override;

    // Reads the chosen value from its document and sets value, text and colours (start of every Paint).
    void computeValue();
    // Computes the value and tells whether the panel shows something else now than at its last paint:
    // another text, ground or digit colour, or a new setup or size. A repaint that would draw the same
    // pixels is left out.
    bool needsRepaint() { return !repaintRegion().isEmpty(); }
    // What has to be repainted to show the value computed now: nothing when text and colours are those of
    // the last paint; the digits that differ when only the text changed; else the whole panel.
    QRegion repaintRegion();

    const QString& Legende() const { return FLegende; }
    // Stores the legend and, when it is not empty, fits the legend font to it again.
    void SetLegende(const QString& value);

    float Value() const { return FValue; }
    const QString& ValueText() const { return FValueText; }
    float Min() const { return FMin; }
    float Gelb() const { return FGelb; }
    float Rot() const { return FRot; }
    TAlphaColor ColorBrush() const { return FColorBrush; }
    TAlphaColor ColorFont() const { return FColorFont; }
    TAlphaColor MinFarbe() const { return FMinFarbe; }
    TAlphaColor GelbFarbe() const { return FGelbFarbe; }
    TAlphaColor RotFarbe() const { return FRotFarbe; }
    TAlphaColor MinSchrift() const { return FMinSchrift; }
    TAlphaColor GelbSchrift() const { return FGelbSchrift; }
    TAlphaColor RotSchrift() const { return FRotSchrift; }
    const QString& Wert() const { return FWert; }
    const QString& Source() const { return FSource; }
    const QString& Art() const { return FArt; }
    const QString& Ini() const { return FIni; }
    bool Invers() const { return FInvers; }
    // 0 = channel 1, 1 = channel 2, 2 = larger of both, -1 = none.
    int Kanal() const { return FKanal; }
    const QRectF& RectZahl() const { return FRectZahl; }
    const QRectF& RectLegende() const { return FRectLegende; }
    const QFont& FontZahl() const { return FFontZahl; }
    const QFont& FontLegende() const { return FFontLegende; }
    // The area shows the headroom to the limits of the preset in force (value ReserveBereich::Name)
    // instead of one value; its rows as computed last.
    bool IstReserve() const { return FSource == ReserveSource; }
    const ReserveBereich& Reserve() const { return m_reserve; }
    static inline const QString ReserveSource = QStringLiteral("Reserve");

    // Layout of a panel rectangle: digits and legend boxes.
    static QRectF digitsRect(const QRectF& r);
    static QRectF LegendeRect(const QRectF& r);
    // Channel text of a setup ("Kanal 1", "Channel 2", "Max (Kanal 1, Kanal 2)", …) to FKanal.
    static int channelFromText(const QString& text);

    // Starting sizes before fitting, and the sample the digit size is fitted to.
    static constexpr qreal DigitsStartSize = 240;
    static constexpr qreal LegendStartSize = 24;
    static inline const QString DigitsSample = QStringLiteral("199,9");

private:
    void fitLegende(const QPaintDevice* device);
    void computeReserve();
    void paintReserve(QPainter& Canvas, const QRectF& ARect);
    // The rows' box in a panel rectangle: the digits' and legend's place above the legend.
    static QRectF reserveRect(const QRectF& r);

    ReserveBereich m_reserve;
    QString m_paintedReserve; // the rows' summary of the last paint

    // What the last paint showed; m_painted is false until a paint after the last setup or layout.
    bool m_painted = false;
    QString m_paintedText;
    TAlphaColor m_paintedBrush = 0, m_paintedFont = 0;
    QList<BigText::Cell> m_paintedCells;
    BigText m_digits;

    QString FLegende;
    float FValue = 0;
    QString FValueText;
    float FMin = 0;
    float FGelb = 0;
    float FRot = 0;
    TAlphaColor FMinFarbe = 0, FGelbFarbe = 0, FRotFarbe = 0;
    TAlphaColor FMinSchrift = 0, FGelbSchrift = 0, FRotSchrift = 0;
    TAlphaColor FColorBrush = 0, FColorFont = 0;
    QString FWert;
    QString FSource;
    QString FArt;
    QString FIni;
    bool FInvers = false;
    QRectF FRectZahl;
    QRectF FRectLegende;
    QFont FFontZahl;
    QFont FFontLegende;
    const TStringIniFile& FIniMom;
    const TStringIniFile& FIniDos;
    int FKanal = -1;
};

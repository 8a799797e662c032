#pragma once
// The logo panel at the top right of the overview: the product logo in its upper three quarters and the
// clock the desk goes by below it. A connected viewer shows the time of the last values received instead
// of its own.
//
// The pictures come from the resources ":/logos/de/..." and ":/logos/en/...", chosen at each paint by the
// current language, the panel's shape and the setup's dark variant. Main thread only.

#include "displays/DisplayHelper.h"

#include <QFont>
#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <functional>
#include <memory>

class TLogoHelper : public DisplayHelper
{
public:
    // `AConnected` tells whether the viewer's "Connected" box is ticked, `AUhrzeitViewer` gives the text of
    // its last-received-time label (the window's controls; either may be empty: a measuring instance).
    TLogoHelper(QPaintDevice* APanel, std::function<bool()> AConnected, std::function<QString()> AUhrzeitViewer);
    static std::unique_ptr<TLogoHelper> Init(QPaintDevice* APanel, std::function<bool()> AConnected,
                                             std::function<QString()> AUhrzeitViewer);

    // "LogoInvers" of the setup: the dark variant; then lays out.
    void LoadIniValues(const TCustomIniFile& AIni, const QString& ASec, const QString& APre);

    using DisplayHelper::Resize;
    void Resize(const QRectF& clipRect, const QPaintDevice* device) override;
    // The clock, then the logo. No background: the panel's own shows through.
    void Paint(QPainter& Canvas, const QRectF& ARect) override;
    // Draws the clock.
    void UpdateUhrzeit(QPainter& Canvas);

    // Whether the clock shows another text now than at its last paint (once a second, or after a new
    // setup or size).
    bool clockNeedsRepaint() const { return !m_clockPainted || clockText() != m_paintedClock; }
    // What that takes: the digits that changed (usually the last one or two), the whole clock after a new
    // setup or size; empty while the text is the same.
    QRegion clockRegion();

    // --- for tests ---------------------------------------------------------------------------------------
    // The text the clock shows now.
    QString clockText() const;
    // The resource of the picture for the current language, the logo area and the variant.
    QString imagePath() const;
    static QString imagePath(bool english, const QRectF& logoArea, bool dunkel);
    // The rectangle a picture of `imageSize` is drawn into within `area`: fitted keeping its aspect ratio,
    // centred, then shrunk by 5 % of its size on each side.
    static QRectF fitImageRect(const QRectF& area, const QSizeF& imageSize);

    bool LogoDunkel() const { return FLogoDunkel; }
    TAlphaColor ColorBrush() const { return FColorBrush; }
    TAlphaColor ColorFont() const { return FColorFont; }
    const QRectF& RectLogo() const { return FRectLogo; }
    const QRectF& RectUhrzeit() const { return FRectUhrzeit; }
    const QFont& FontUhrzeit() const { return FFontUhrzeit; }

    static inline const QString ClockSampleText = QStringLiteral("23:59:59 ");

private:
    // The picture as stored, and scaled to `ziel`; each kept until another one is asked for, so a
    // repaint decodes and scales nothing.
    const QImage& original(const QString& pfad);
    const QImage& scaledImage(const QString& pfad, const QSize& ziel);

    std::function<bool()> FConnected;
    std::function<QString()> FUhrzeitViewer;
    TAlphaColor FColorBrush = 0;
    TAlphaColor FColorFont = 0;
    QFont FFontUhrzeit;
    QRectF FRectLogo;
    QRectF FRectUhrzeit;
    bool FLogoDunkel = false;

    bool m_clockPainted = false;
    QString m_paintedClock;
    QList<BigText::Cell> m_paintedClockCells;
    BigText m_clock;

    mutable qint64 m_clockSecond = 0;
    mutable QString m_clockSecondText;

    QString m_originalPfad;
    QImage m_original;
    QString m_imagePath;
    QSize m_imageSize;
    QImage m_image;
};

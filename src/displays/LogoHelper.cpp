/*
 * Paints the logo panel, with a resource picture in the upper three quarters and a large clock in
 * the bottom quarter, coloured by the setup's dark flag. Resize splits the rectangle and fits the
 * clock font. Paint lays out if needed, draws the clock through UpdateUhrzeit and then draws the
 * scaled picture. The clock text comes from the viewer callbacks while connected, otherwise from
 * the local time cached per second. clockRegion compares the current text with the glyph cells
 * kept from the last paint, and decoded and scaled pictures are cached by path and size.
 */
#include "displays/LogoHelper.h"

#include "localisation/Sprache.h"
#include "platform/Clock.h"
#include "platform/CustomIniFile.h"
#include "platform/Formatting.h"

#include <QPaintDevice>
#include <QPainter>
#include <algorithm>
#include <cmath>

TLogoHelper::TLogoHelper(QPaintDevice* APanel, std::function<bool()> AConnected,
                         std::function<QString()> AUhrzeitViewer)
    : DisplayHelper(APanel), FConnected(std::move(AConnected)), FUhrzeitViewer(std::move(AUhrzeitViewer))
{
    FFontUhrzeit.setFamily(QStringLiteral("Arial"));
    FFontUhrzeit.setBold(true);
    // This is only a starting size; Resize replaces it with the fitted one.
    FFontUhrzeit.setPointSizeF(120);
}

std::unique_ptr<TLogoHelper> TLogoHelper::Init(QPaintDevice* APanel, std::function<bool()> AConnected,
                                               std::function<QString()> AUhrzeitViewer)
{
    return std::make_unique<TLogoHelper>(APanel, std::move(AConnected), std::move(AUhrzeitViewer));
}

void TLogoHelper::LoadIniValues(const TCustomIniFile& AIni, const QString& ASec, const QString& APre)
{
    Q_UNUSED(APre);
    FLogoDunkel = AIni.ReadBool(ASec, QStringLiteral("LogoInvers"), false);
    FColorBrush = FLogoDunkel ? TAlphaColor(0xFF000000u) : TAlphaColor(0xFFFFFFFFu);
    FColorFont = FLogoDunkel ? TAlphaColor(0xFFFFFFFFu) : TAlphaColor(0xFF000000u);
    // Cleared because the colours may have changed, so the next clockRegion returns the whole
    // clock rectangle.
    m_clockPainted = false;
    Resize();
}

void TLogoHelper::Resize(const QRectF& clipRect, const QPaintDevice* device)
{
    // The divider sits at three quarters of the height: a 400-pixel-high rectangle at top 0 gives
    // a logo area from 0 to 300 and a clock area from 300 to 400.
    const qreal divider = clipRect.top() + 0.75 * clipRect.height();
    FRectUhrzeit = QRectF(QPointF(clipRect.left(), divider), clipRect.bottomRight());
    FRectLogo = QRectF(clipRect.topLeft(), QPointF(clipRect.right(), divider));
    // Fitted from 120 (in pixels of the device) to the widest time there is.
    const int dpi = device && device->logicalDpiY() > 0 ? device->logicalDpiY() : 96;
    // Converts 120 pixels to points, which is 90 pt at 96 dpi; a missing device or a dpi of 0
    // falls back to 96.
    FFontUhrzeit.setPointSizeF(120.0 * 72.0 / dpi);
    if (FRectUhrzeit.isValid())
        FFontUhrzeit.setPointSizeF(FitFontSize(ClockSampleText, FFontUhrzeit, FRectUhrzeit, device));
    m_clockPainted = false;
    RememberLayout(clipRect, device);
}

QRegion TLogoHelper::clockRegion()
{
    // Nothing is known yet of what is on screen, so the whole clock rectangle must be repainted.
    if (!m_clockPainted)
        return QRegion(FRectUhrzeit.toAlignedRect());
    const QString text = clockText();
    if (text == m_paintedClock)
        return QRegion();
    // The region is the difference between the cell lists of the painted text and the current one,
    // so unchanged digits are left alone.
    return BigText::difference(m_paintedClockCells,
                               m_clock.cells(text, FFontUhrzeit, FRectUhrzeit, Qt::AlignCenter | Qt::TextSingleLine, FPanel));
}

QString TLogoHelper::clockText() const
{
    // While connected, the viewer's label text is shown as it is, or nothing when there is no
    // viewer callback.
    if (FConnected && FConnected())
        return FUhrzeitViewer ? FUhrzeitViewer() : QString();
    // Asked every cycle, new once a second: the text is formatted when the second changes.
    const TDateTime now = Now();
    // Dividing the millisecond count by 1000 and taking the floor maps every instant of one second
    // to the same key, so formatting happens once per second.
    const qint64 second = qint64(std::floor(DateTimeToLinearMs(now) / 1000.0));
    // The empty check forces formatting on the first call, even when the current second equals the
    // initial key 0.
    if (second != m_clockSecond || m_clockSecondText.isEmpty()) {
        m_clockSecond = second;
        m_clockSecondText = FormatDateTime(QStringLiteral("hh:mm:ss"), now);
    }
    return m_clockSecondText;
}

QString TLogoHelper::imagePath(bool english, const QRectF& logoArea, bool dunkel)
{
    // The added 0.001 keeps a zero-height area from dividing by zero. A ratio above 2.5 picks the
    // wide picture: 300 by 100 gives about 3, and in English with the dark variant the path is
    // ":/logos/en/imgBreitDunkel.png".
    const qreal ratio = logoArea.width() / (logoArea.height() + 0.001);
    const QString form = ratio > 2.5 ? QStringLiteral("Breit") : QStringLiteral("Hoch");
    return QStringLiteral(":/logos/%1/img%2%3.png")
        .arg(english ? QStringLiteral("en") : QStringLiteral("de"), form,
             dunkel ? QStringLiteral("Dunkel") : QString());
}

QString TLogoHelper::imagePath() const
{
    return imagePath(Sprache().IsEnglish(), FRectLogo, FLogoDunkel);
}

QRectF TLogoHelper::fitImageRect(const QRectF& area, const QSizeF& imageSize)
{
    QRectF r;
    const qreal areaAspect = area.width() / (area.height() + 0.001);
    const qreal imageAspect = imageSize.width() / (imageSize.height() + 0.001);
    // Example: an area of 400 by 100 and a picture of 200 by 100 give aspects 4 and 2, so w = 200
    // and r = (100, 0, 200, 100); the 5 % inset then yields (110, 5, 180, 90).
    if (areaAspect > imageAspect) {
        // Relatively wider than the picture: full height, centred across.
        const qreal w = area.height() * imageSize.width() / std::max<qreal>(imageSize.height(), 1e-9);
        r = QRectF(area.left() + (area.width() - w) / 2, area.top(), w, area.height());
    } else {
        // The area is relatively narrower than the picture, so the picture takes the full width
        // and is centred vertically.
        const qreal h = area.width() * imageSize.height() / std::max<qreal>(imageSize.width(), 1e-9);
        r = QRectF(area.left(), area.top() + (area.height() - h) / 2, area.width(), h);
    }
    return r.adjusted(0.05 * r.width(), 0.05 * r.height(), -0.05 * r.width(), -0.05 * r.height());
}

const QImage& TLogoHelper::original(const QString& pfad)
{
    // The picture is decoded only when the path changes; a missing resource leaves a null image,
    // which Paint skips.
    if (pfad != m_originalPfad) {
        m_originalPfad = pfad;
        m_original = QImage(pfad);
    }
    return m_original;
}

const QImage& TLogoHelper::scaledImage(const QString& pfad, const QSize& ziel)
{
    if (pfad != m_imagePath || ziel != m_imageSize) {
        m_imagePath = pfad;
        m_imageSize = ziel;
        const QImage& o = original(pfad);
        // The aspect ratio can be ignored because fitImageRect already gave the target the
        // picture's proportions; premultiplied ARGB is the format QPainter draws fastest.
        m_image = o.isNull() || ziel.isEmpty()
                     ? QImage()
                     : o.scaled(ziel, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                           .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    return m_image;
}

void TLogoHelper::UpdateUhrzeit(QPainter& Canvas)
{
    // clockRegion must be asked before m_paintedClock is overwritten, because it compares against
    // the text of the previous paint.
    m_clockPainted = Covers(Canvas, clockRegion());
    m_paintedClock = clockText();
    // Big digits: each glyph rendered once per size and colour, then copied.
    constexpr int flags = Qt::AlignCenter | Qt::TextSingleLine;
    m_clock.draw(Canvas, FRectUhrzeit, flags, m_paintedClock, FFontUhrzeit, ToQColor(FColorFont));
    // The cells are kept for the difference taken by the next clockRegion.
    m_paintedClockCells = m_clock.cells(m_paintedClock, FFontUhrzeit, FRectUhrzeit, flags, Canvas.device());
}

void TLogoHelper::Paint(QPainter& Canvas, const QRectF& ARect)
{
    EnsureLayout(Canvas, ARect);
    // save and restore keep the opacity change from leaking into the caller's painter.
    Canvas.save();
    Canvas.setOpacity(1.0);
    UpdateUhrzeit(Canvas);
    // The picture of the language shown now: a switch takes effect at the next repaint.
    const QString pfad = imagePath();
    const QImage& o = original(pfad);
    // Nothing is drawn for a picture that failed to load or for an empty logo area, so the panel's
    // own background stays visible.
    if (!o.isNull() && FRectLogo.isValid()) {
        const QRectF ziel = fitImageRect(FRectLogo, o.size());
        const QImage& b = scaledImage(pfad, ziel.size().toSize());
        if (!b.isNull())
            Canvas.drawImage(ziel.topLeft(), b);
    }
    Canvas.restore();
}

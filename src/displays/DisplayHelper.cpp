#include "displays/DisplayHelper.h"

#include "core/StringIniFile.h"
#include "platform/CustomIniFile.h"

#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>
#include <algorithm>
#include <cmath>

QColor ToQColor(TAlphaColor argb)
{
    return QColor::fromRgba(static_cast<QRgb>(static_cast<quint32>(argb)));
}

TAlphaColor FromQColor(const QColor& color)
{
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

TrafficLight trafficLightOf(double value, double gelb, double rot)
{
    if (std::isnan(value) || value >= rot)
        return TrafficLight::Rot;
    if (value >= gelb)
        return TrafficLight::Gelb;
    return TrafficLight::Gruen;
}

QFont PixelFont(qreal px, bool bold, const QPaintDevice* device)
{
    QFont font(QStringLiteral("Arial"));
    const int dpi = device && device->logicalDpiY() > 0 ? device->logicalDpiY() : 96;
    font.setPointSizeF(std::max<qreal>(px, 0.5) * 72.0 / dpi);
    font.setBold(bold);
    return font;
}

qreal FitFontSize(const QString& text, const QFont& font, const QRectF& target, const QPaintDevice* device)
{
    const qreal current = font.pointSizeF() > 0 ? font.pointSizeF() : qreal(font.pixelSize());
    // QFontMetricsF takes a non-const device only for its resolution; it does not paint on it.
    const QFontMetricsF metrics = device ? QFontMetricsF(font, const_cast<QPaintDevice*>(device)) : QFontMetricsF(font);
    const QRectF box = metrics.boundingRect(QRectF(0, 0, 10000, 10000), Qt::AlignLeft | Qt::AlignTop, text);
    const qreal byWidth = target.width() * 0.92 * current / (box.width() + 0.001);
    const qreal byHeight = target.height() * 0.92 * current / (box.height() + 0.001);
    qreal size = std::min({byWidth, byHeight, current});
    // An empty or collapsed box must not give a font size Qt refuses (it ignores sizes <= 0).
    if (!(size > 0))
        size = std::min<qreal>(current, 0.5);
    return size;
}

QList<int> KatalogNummern(const TStringIniFile& info, const QString& prefix, int itemCount)
{
    QList<int> nummern;
    if (itemCount <= 0)
        return nummern;
    const int sectionCount = info.GetSectionCount();
    const int dicht = std::min(itemCount, sectionCount + 1);
    nummern.reserve(dicht);
    for (int i = 1; i <= dicht; ++i)
        nummern.append(i);
    if (itemCount == dicht)
        return nummern;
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
    std::sort(nummern.begin(), nummern.end());
    nummern.erase(std::unique(nummern.begin(), nummern.end()), nummern.end());
    return nummern;
}

void DisplayHelper::Resize()
{
    if (!FPanel)
        return;
    Resize(QRectF(0, 0, FPanel->width(), FPanel->height()), FPanel);
}

void DisplayHelper::RememberLayout(const QRectF& rect, const QPaintDevice* device)
{
    m_layoutRect = rect;
    m_layoutDpi = device ? device->logicalDpiY() : 0;
}

void DisplayHelper::EnsureLayout(QPainter& canvas, const QRectF& rect)
{
    const QPaintDevice* device = canvas.device();
    const int dpi = device ? device->logicalDpiY() : 0;
    if (rect != m_layoutRect || dpi != m_layoutDpi)
        Resize(rect, device);
}

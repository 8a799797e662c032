#pragma once
// Shared fixture pieces for the display tests: the info document as a measuring instance publishes it,
// and pixel helpers for images the displays paint on.

#include "core/KX6Engine.h"
#include "core/StringIniFile.h"
#include "displays/DisplayHelper.h"

#include <QImage>
#include <QRect>

namespace displaytest {

// The value catalogue and channel description of "INF", as a measuring instance's engine publishes them.
inline void FillInfo(TStringIniFile& info)
{
    info.WriteString("Kanal 0", "Filter", "A");
    info.WriteString("Kanal 1", "Filter", "C");
    KX6Engine::AnzeigebereicheSchreiben(info);
}

inline QRgb Pixel(const QImage& image, int x, int y)
{
    return image.pixel(x, y);
}

// Number of pixels inside `area` that have exactly colour `argb`.
inline int CountColour(const QImage& image, const QRect& area, TAlphaColor argb)
{
    const QRgb wanted = static_cast<QRgb>(static_cast<quint32>(argb));
    int n = 0;
    const QRect r = area.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (image.pixel(x, y) == wanted)
                ++n;
    return n;
}

} // namespace displaytest

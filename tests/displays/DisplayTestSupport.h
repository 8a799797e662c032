#pragma once
// Shared fixture pieces for the display tests: the info document as a measuring instance publishes it,
// and pixel helpers for images the displays paint on.

#include "core/StringIniFile.h"
#include "displays/DisplayHelper.h"

#include <QImage>
#include <QRect>

namespace displaytest {

struct CatalogueEntry
{
    const char* name;
    const char* source;
    const char* art;
    const char* ini;
};

// The value catalogue and channel description of "INF".
inline void FillInfo(TStringIniFile& info)
{
    static const CatalogueEntry entries[] = {
        {"Leq 5 min", "Leq5Min", "LEQ", "DOSIS"},
        {"Leq 10 min", "Leq10Min", "LEQ", "DOSIS"},
        {"Leq 30 min", "Leq30Min", "LEQ", "DOSIS"},
        {"Leq im 30-Minuten-Block", "Leq30Block", "LEQ", "DOSIS"},
        {"Leq im 120-Minuten-Block", "Leq120Block", "LEQ", "DOSIS"},
        {"Dosis im 30-Minuten-Block (99 dB)", "Dosis30Block99", "DOSIS", "DOSIS"},
        {"Dosis im 120-Minuten-Block (99 dB)", "Dosis120Block99", "DOSIS", "DOSIS"},
        {"Dosis im 30-Minuten-Block (95 dB)", "Dosis30Block95", "DOSIS", "DOSIS"},
        {"Dosis im 120-Minuten-Block (95 dB)", "Dosis120Block95", "DOSIS", "DOSIS"},
        {"Leq 10 Sekunden", "Leq10", "LEQ", "MOM"},
        {"Leq 30 Sekunden", "Leq30", "LEQ", "MOM"},
        {"Leq 60 Sekunden", "Leq60", "LEQ", "MOM"},
        {"Lpeak", "Lpeak", "PEAK", "MOM"},
        {"Lpeak 60 Sekunden", "Lpeak60", "PEAK", "MOM"},
        {"Lmax 5 Sekunden", "Lmax5", "PEAK", "MOM"},
        {"Lmax 60 Sekunden", "Lmax60", "PEAK", "MOM"},
        {"Limiter Pegelreduktion", "Lim", "LIM", "MOM"},
        {"LCeq - LAeq 60 Sekunden", "C-A", "C-A", "MOM"},
    };
    info.WriteString("Kanal 0", "Filter", "A");
    info.WriteString("Kanal 1", "Filter", "C");
    info.WriteInteger("AB_Allgemein", "Anzahl", 18);
    int i = 1;
    for (const CatalogueEntry& e : entries)
    {
        const QString sec = QStringLiteral("AB_%1").arg(i++);
        info.WriteString(sec, "Name", QString::fromUtf8(e.name));
        info.WriteString(sec, "Source", QString::fromUtf8(e.source));
        info.WriteString(sec, "Art", QString::fromUtf8(e.art));
        info.WriteString(sec, "Ini", QString::fromUtf8(e.ini));
    }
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

#pragma once
// Shared fixture pieces for the display tests: the info document as a measuring instance publishes it,
// and pixel helpers for images the displays paint on.

#include "core/KX6Engine.h"
#include "core/LimitStatus.h"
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

// A quarter-hour pair of limits as the dashboard gets them: LAeq 15 min 102 dB with 99.06 dB still to hold
// for 750 s, and LCeq 15 min 118 dB passed at 118.3 dB, which raised alarm `alarmNumber` at 21:04:05.
inline LimitStatus quarterHourLimitsOnePassed(const QString& presetKey, int alarmNumber)
{
    LimitStatus st;
    st.presetKey = presetKey;
    RegulationLimit a15;
    a15.seconds = 900;
    a15.level = 102.0f;
    RegulationLimit c15 = a15;
    c15.channel = 1;
    c15.level = 118.0f;
    LimitState s1;
    s1.limit = a15;
    s1.headroom = {Headroom::Kind::Level, 99.06f};
    s1.secondsToLimit = 750;
    LimitState s2;
    s2.limit = c15;
    s2.over = true;
    s2.value = 118.3f;
    s2.headroom = {Headroom::Kind::Over, 0};
    s2.secondsToLimit = 0;
    st.limits << s1 << s2;
    st.alarm.enabled = true;
    st.alarm.raised = true;
    st.alarm.number = alarmNumber;
    st.alarm.kind = AlarmView::Kind::LimitPassed;
    st.alarm.limitNumber = 2;
    st.alarm.limitName = QStringLiteral("LCeq 15 min");
    st.alarm.value = 118.3f;
    st.alarm.limit = 118.0f;
    st.alarm.time = QStringLiteral("21:04:05");
    return st;
}

} // namespace displaytest

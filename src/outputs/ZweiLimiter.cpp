/*
 * Keeps one two-channel limiter frame's slider positions and derives from each its stored value in
 * 0.01 dB and its label. Every slider setter clamps, stores and then runs the matching change
 * handler, so values and labels follow the slider. The value setters used by a crossfade go
 * through the slider too, which rounds values to its 0.1 dB steps. Index arguments are masked with
 * & 1, so only bit 0 picks the channel.
 */
#include "outputs/ZweiLimiter.h"

#include "localisation/Sprache.h"
#include "platform/CustomIniFile.h"
#include "platform/Formatting.h"

#include <algorithm>
#include <cmath>

namespace {
int sliderFrom(double v, int max)
{
    // A non-finite stored position gives the slider's end (1000 or 255), not 0.
    if (!std::isfinite(v))
        return max;
    return int(std::clamp(std::nearbyint(v), 0.0, double(max)));
}
} // namespace

ZweiLimiter::ZweiLimiter(int nummer)
{
    setNummer(nummer);
    // Running every handler once makes the values and labels match the initial positions: slider
    // 1000 gives value 0 and label 0.0 dB.
    for (int i = 0; i < 2; ++i) {
        levelChanged(i);
        peakChanged(i);
        rmsChanged(i);
        ratioChanged(i);
    }
}

void ZweiLimiter::setNummer(int nummer)
{
    m_nummer = nummer;
    // Frame 1 names its channels Kanal 3 and Kanal 4, and lblKanal gives 3+4.
    for (int i = 0; i < 2; ++i)
        m_name[i] = QStringLiteral("Kanal %1").arg(2 * nummer + 1 + i);
}

QString ZweiLimiter::lblKanal() const
{
    return QStringLiteral("%1+%2").arg(2 * m_nummer + 1).arg(2 * m_nummer + 2);
}

void ZweiLimiter::setPegelSlider(int index, int v)
{
    // Clamping first keeps the derived value within 0..10000.
    m_sPegel[index & 1] = std::clamp(v, 0, 1000);
    levelChanged(index & 1);
}
void ZweiLimiter::setPeakSlider(int index, int v)
{
    m_sPeak[index & 1] = std::clamp(v, 0, 1000);
    peakChanged(index & 1);
}
void ZweiLimiter::setRmsSlider(int index, int v)
{
    m_sRms[index & 1] = std::clamp(v, 0, 1000);
    rmsChanged(index & 1);
}
void ZweiLimiter::setRatioSlider(int index, int v)
{
    m_sRatio[index & 1] = std::clamp(v, 0, 255);
    ratioChanged(index & 1);
}

void ZweiLimiter::setPegel(int index, int value)
{
    // Equal values leave the slider alone; others pass through it with truncation: 300 gives
    // slider 970 and back 300, while 305 gives 969 and so 310.
    if (m_level[index & 1] != value)
        setPegelSlider(index, (10000 - value) / 10);
}
void ZweiLimiter::setThreshPeak(int index, int value)
{
    if (m_threshPeak[index & 1] != value)
        setPeakSlider(index, (10000 - value) / 10);
}
void ZweiLimiter::setThreshRms(int index, int value)
{
    if (m_threshRms[index & 1] != value)
        setRmsSlider(index, (10000 - value) / 10);
}
void ZweiLimiter::setRatioRms(int index, int value)
{
    // The ratio needs no conversion; the slider clamps it to 0..255.
    if (m_ratio[index & 1] != value)
        setRatioSlider(index, value);
}

void ZweiLimiter::setPegelProzent(bool value)
{
    // Both channels are recomputed, since the value formula and the label change with the mode.
    m_levelInPercent = value;
    levelChanged(0);
    levelChanged(1);
}

void ZweiLimiter::setMasterPegel(int value)
{
    m_masterPegel = value;
    levelChanged(0);
    levelChanged(1);
}

void ZweiLimiter::ratioDoubleClick()
{
    setRatioSlider(0, 127);
    setRatioSlider(1, 127);
}

void ZweiLimiter::levelChanged(int i)
{
    // In percent mode the slider is a share of the master in tenths of a percent: slider 500 and
    // master 6000 give 3000, shown as -30.0 dB. Otherwise slider 970 gives 300, shown as -3.0 dB.
    const int v = m_sPegel[i];
    if (m_levelInPercent) {
        // 64-bit product: the master comes from the strategies and is not bounded by a slider.
        const int a = int(qint64(v) * m_masterPegel / 1000);
        m_level[i] = a;
        m_lblPegel[i] = FormatFloat(QStringLiteral("0.0 dB"), -a / 100.0);
    } else {
        m_level[i] = 10000 - 10 * v;
        m_lblPegel[i] = FormatFloat(QStringLiteral("0.0 dB"), v / 10.0 - 100);
    }
}

void ZweiLimiter::peakChanged(int i)
{
    // Slider 1000 is 0 dB below full scale and slider 0 is 100 dB below.
    m_threshPeak[i] = 10000 - 10 * m_sPeak[i];
    m_lblPeak[i] = FormatFloat(QStringLiteral("0.0 dB"), m_sPeak[i] / 10.0 - 100);
}

void ZweiLimiter::rmsChanged(int i)
{
    m_threshRms[i] = 10000 - 10 * m_sRms[i];
    m_lblRms[i] = FormatFloat(QStringLiteral("0.0 dB"), m_sRms[i] / 10.0 - 100);
}

void ZweiLimiter::ratioChanged(int i)
{
    // Slider 127 gives 0.996, shown as 1.0.
    const QString r = FormatFloat(QStringLiteral("0.0"), 2.0 * m_sRatio[i] / 255);
    m_lblRatio[i] = r + QStringLiteral("dB GR / dB OT");
    m_hintRatio[i] = r; // the words follow in ratioHint, in the language chosen then
    m_ratio[i] = uint8_t(m_sRatio[i]);
}

QString ZweiLimiter::ratioHint(int index) const
{
    return m_hintRatio[index & 1] + GetText(2809);
}

void ZweiLimiter::readFromIni(const TCustomIniFile& ini)
{
    for (int i = 0; i < 2; ++i) {
        const int channelIndex = 2 * m_nummer + 1 + i;
        const QString section = QStringLiteral("Kanal_%1").arg(channelIndex);
        m_name[i] = ini.ReadString(section, QStringLiteral("Name"), QStringLiteral("Kanal %1").arg(channelIndex));
        // Every slider's handling runs, whatever its previous position.
        setPegelSlider(i, sliderFrom(ini.ReadFloat(section, QStringLiteral("tbPegel"), 1000), 1000));
        setPeakSlider(i, sliderFrom(ini.ReadFloat(section, QStringLiteral("tbPeak"), 1000), 1000));
        setRmsSlider(i, sliderFrom(ini.ReadFloat(section, QStringLiteral("tbRMS"), 1000), 1000));
        setRatioSlider(i, sliderFrom(ini.ReadFloat(section, QStringLiteral("tbRMSRatio"), 0), 255));
    }
}

void ZweiLimiter::writeToIni(TCustomIniFile& ini) const
{
    for (int i = 0; i < 2; ++i) {
        const QString section = QStringLiteral("Kanal_%1").arg(2 * m_nummer + 1 + i);
        ini.WriteString(section, QStringLiteral("Name"), m_name[i]);
        // Slider positions are written, not the derived values; readFromIni recomputes those
        // through the slider setters.
        ini.WriteFloat(section, QStringLiteral("tbPegel"), m_sPegel[i]);
        ini.WriteFloat(section, QStringLiteral("tbPeak"), m_sPeak[i]);
        ini.WriteFloat(section, QStringLiteral("tbRMS"), m_sRms[i]);
        ini.WriteFloat(section, QStringLiteral("tbRMSRatio"), m_sRatio[i]);
    }
}

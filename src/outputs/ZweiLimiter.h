#pragma once
// The logic of one two-channel limiter frame (TframeZweiLimiter): slider positions, the values they
// give in 0.01 dB of attenuation (0 = 0 dB, 10000 = -100 dB) and the label texts. The frame widget
// only mirrors this. Slider ranges: level, peak and RMS 0..1000, ratio 0..255.

#include <QString>

#include <array>
#include <cstdint>

class TCustomIniFile;

class ZweiLimiter
{
public:
    explicit ZweiLimiter(int nummer = 0);

    int nummer() const { return m_nummer; }
    void setNummer(int nummer);

    // Moving a slider (by the user or by a setter) runs its change handling.
    void setPegelSlider(int index, int v);
    void setPeakSlider(int index, int v);
    void setRmsSlider(int index, int v);
    void setRatioSlider(int index, int v);
    int levelSlider(int index) const { return m_sPegel[index & 1]; }
    int peakSlider(int index) const { return m_sPeak[index & 1]; }
    int rmsSlider(int index) const { return m_sRms[index & 1]; }
    int ratioSlider(int index) const { return m_sRatio[index & 1]; }

    // Setters move the slider to (10000 - value) div 10 (the ratio to the value) and recompute the
    // stored value from it.
    int levelValue(int index) const { return m_level[index & 1]; }
    void setPegel(int index, int value);
    int threshPeak(int index) const { return m_threshPeak[index & 1]; }
    void setThreshPeak(int index, int value);
    int threshRms(int index) const { return m_threshRms[index & 1]; }
    void setThreshRms(int index, int value);
    uint8_t ratioRms(int index) const { return m_ratio[index & 1]; }
    void setRatioRms(int index, int value);

    bool levelInPercent() const { return m_levelInPercent; }
    void setPegelProzent(bool value);
    int masterPegel() const { return m_masterPegel; }
    void setMasterPegel(int value);

    // Double click on the ratio caption: both ratios to 127 (about 1 dB per dB).
    void ratioDoubleClick();

    QString lblKanal() const;
    QString lblKanalN(int index) const { return m_name[index & 1]; } // "Kanal n" unless named otherwise
    QString lblPegelWert(int index) const { return m_lblPegel[index & 1]; }
    QString lblPeakLimiterWert(int index) const { return m_lblPeak[index & 1]; }
    QString lblRMSLimiterWert(int index) const { return m_lblRms[index & 1]; }
    QString lblRMSLimiterRatio(int index) const { return m_lblRatio[index & 1]; }
    // "r dB GainReduction pro dB über Threshold" in the language chosen now.
    QString ratioHint(int index) const;

    void readFromIni(const TCustomIniFile& ini);
    void writeToIni(TCustomIniFile& ini) const;

private:
    void levelChanged(int index);
    void peakChanged(int index);
    void rmsChanged(int index);
    void ratioChanged(int index);

    int m_nummer = 0;
    bool m_levelInPercent = false;
    int m_masterPegel = 0;
    std::array<int, 2> m_sPegel{1000, 1000}, m_sPeak{1000, 1000}, m_sRms{1000, 1000}, m_sRatio{0, 0};
    std::array<int, 2> m_level{0, 0}, m_threshPeak{0, 0}, m_threshRms{0, 0};
    std::array<uint8_t, 2> m_ratio{0, 0};
    std::array<QString, 2> m_name, m_lblPegel, m_lblPeak, m_lblRms, m_lblRatio, m_hintRatio;
};

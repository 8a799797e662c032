#pragma once
// One two-channel frame of the "LIM 1" tab: level, peak, RMS and ratio sliders of two limiter channels
// with their value labels and the level scale. The frame shows and edits a ZweiLimiter that the HID
// outputs own (the values the device gets); moving a slider runs that logic's change handling, and
// refreshControls mirrors the logic back into the controls (after a setter, a mode change or a load).
//
// User-interface thread only.

#include <QFrame>

#include <array>
#include <functional>

class PaintSurface;
class QLabel;
class QPainter;
class QSlider;
class TCustomIniFile;
class ZweiLimiter;

class TframeZweiLimiter : public QFrame
{
    Q_OBJECT
public:
    TframeZweiLimiter(ZweiLimiter& logik, QWidget* aOwner = nullptr);

    ZweiLimiter& Logik() { return FLogik; }

    // Indexed properties (Index 0 or 1), values in 0.01 dB of attenuation (the ratio 0..255). A setter
    // moves the channel's slider to (10000 - value) div 10 (the ratio to the value) and the stored value
    // is recomputed from the slider; an unchanged value does nothing.
    int GetPegel(int Index) const;
    void SetPegel(int Index, int value);
    int GetThreshPeak(int Index) const;
    void SetThreshPeak(int Index, int value);
    int GetThreshRMS(int Index) const;
    void SetThreshRMS(int Index, int value);
    int GetRatioRMS(int Index) const;
    void SetRatioRMS(int Index, int value);

    bool PegelProzent() const;
    void SetPegelProzent(bool value);
    int MasterPegel() const;
    void SetMasterPegel(int value);
    int Nummer() const;
    void SetNummer(int value);

    void ReadFromIni(const TCustomIniFile& aIni);
    void WriteToIni(TCustomIniFile& aIni) const;

    // Raised after every slider change.
    std::function<void()> OnChange;

    // The logic's state into the controls (slider positions, labels, hints, scales).
    void refreshControls();

    // Draws a scale above a slider: kind 0 percent (0..100 "%"), 1 level (-100..0 "dB"), 2 RMS offset
    // (0..20 "dB"), in grey.
    static void ZeichneSkala(int kind, QPainter& canvas);
    // The six texts and the unit of a scale kind.
    static QStringList SkalaTexte(int kind);

    // --- controls (index 0: channel 2 x Nummer + 1, index 1: the next) ---------------------------------
    QLabel* lblKanal = nullptr;
    QLabel* lblRMSLimiterRatio = nullptr; // the ratio row's caption; a double click puts both ratios to 127
    std::array<QLabel*, 2> lblKanalN{};
    std::array<QSlider*, 2> tbPegel{}, tbPeakLimiter{}, tbRMSLimiter{}, tbRMSLimiterRatio{};
    std::array<QLabel*, 2> lblPegelWert{}, lblPeakLimiterWert{}, lblRMSLimiterWert{}, lblRMSLimiterRatioN{};
    std::array<PaintSurface*, 2> pbPegel{};

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void sliderChanged();
    void nachSetter();

    ZweiLimiter& FLogik;
    bool m_refreshingControls = false; // mirroring the logic into the sliders: no change handling
};

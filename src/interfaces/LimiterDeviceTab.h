#pragma once
// The "LIM 1" tab of the interfaces window: the channel count, the level and RMS modes with their common
// sliders, the three two-channel frames and the send state of the limiter device. It shows and edits the
// LimiterLink of the HID outputs; the sending itself (`timLimiter`) runs there, with or without this tab.
//
// User-interface thread only.

#include <QWidget>

class HidOutputs;
class LimiterLink;
class PaintSurface;
class QLabel;
class QRadioButton;
class QSlider;
class QSpinBox;
class TframeZweiLimiter;

class LimiterDeviceTab : public QWidget
{
    Q_OBJECT
public:
    LimiterDeviceTab(HidOutputs& outputs, QWidget* parent = nullptr);

    // Mode 0 "individuell", 1 "gemeinsam", 2 "automatisch"; setting one checks its radio button, which
    // runs the change handling.
    int GetPegelModus() const;
    void SetPegelModus(int modus);
    int GetRmsModus() const;
    void SetRmsModus(int modus);

    // The link's state into every control of the tab (also the frames); cheap when nothing changed.
    void refreshControls();

    // --- handlers ----------------------------------------------------------------------------------------
    void spinLimiterChange();
    void rbPegelIndividuellChange();
    void rbRmsIndividuellChange();
    void tbPegelGesamtChange();
    void tbRmsGesamtChange();
    void pbPegelGesamtPaint(QPainter& canvas);
    void pbRmsGesamtPaint(QPainter& canvas);

    // --- controls ----------------------------------------------------------------------------------------
    QList<TframeZweiLimiter*> FLimiterFrameList; // the three frames, frame i for channels 2i+1 and 2i+2
    QSpinBox* spinLimiter = nullptr;
    QRadioButton* rbPegelIndividuell = nullptr;
    QRadioButton* rbPegelGemeinsam = nullptr;
    QRadioButton* rbPegelAutomatisch = nullptr;
    PaintSurface* pbPegelGesamt = nullptr;
    QSlider* tbPegelGesamt = nullptr;
    QLabel* lblPegelGesamt = nullptr;
    QRadioButton* rbRmsIndividuell = nullptr;
    QRadioButton* rbRmsGemeinsam = nullptr;
    QRadioButton* rbRmsAutomatisch = nullptr;
    QLabel* lblRmsZus = nullptr;
    PaintSurface* pbRmsGesamt = nullptr;
    QSlider* tbRmsGesamt = nullptr;
    QLabel* lblRmsGesamt = nullptr;
    QLabel* lblRmsGR = nullptr;
    QLabel* lblLimiterSent = nullptr;

private:
    void ErzeugeLimiterFrames();
    QWidget* buildSharedControls();

    LimiterLink& FLink;
    bool m_refreshingControls = false; // mirroring the link into the controls: no change handling
};

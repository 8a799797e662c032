#pragma once
// A window-free two-channel limiter frame as a crossfade sees it: the frame's own setters, which move its
// sliders and recompute the values from them.

#include "outputs/TimeControlItem.h"
#include "outputs/ZweiLimiter.h"

class ZweiLimiterValues : public LimiterFrameValues
{
public:
    explicit ZweiLimiterValues(ZweiLimiter& frame) : m_frame(frame) {}

    int GetPegel(int Index) const override { return m_frame.levelValue(Index); }
    void SetPegel(int Index, int Value) override { m_frame.setPegel(Index, Value); }
    int GetThreshPeak(int Index) const override { return m_frame.threshPeak(Index); }
    void SetThreshPeak(int Index, int Value) override { m_frame.setThreshPeak(Index, Value); }
    int GetThreshRMS(int Index) const override { return m_frame.threshRms(Index); }
    void SetThreshRMS(int Index, int Value) override { m_frame.setThreshRms(Index, Value); }
    int GetRatioRMS(int Index) const override { return m_frame.ratioRms(Index); }
    void SetRatioRMS(int Index, int Value) override { m_frame.setRatioRms(Index, Value); }

private:
    ZweiLimiter& m_frame;
};

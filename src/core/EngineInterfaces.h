#pragma once
// What the level engine is plugged into. Every interface has a default, so the engine runs without a
// sound card, a calibration object, a dose display or a window (tests, replays, the analysis tool).
// All of it is called on the engine's thread (the user-interface thread in the program).

#include "core/HardwareStatus.h"
#include "core/Soundkarte.h"

// The per-tick sample values: the engine calls DoTimer, then GetWerte, once per tick.
class ISampleSource
{
public:
    virtual ~ISampleSource() = default;
    // True when samples arrived for this tick. A tick without samples is no measurement: the engine
    // then does not read GetWerte and treats the tick like one its timer never ran.
    virtual bool DoTimer() = 0;
    virtual TScWerte GetWerte() const = 0;
    // Called by the engine every tick while the input is lost (no samples for a second or more). A
    // source that can reopen its device tries it from here; it must not block the tick.
    virtual void recoverInput() {}
    // Why the source delivers nothing, when it knows (the device's error text); empty otherwise.
    virtual QString Grund() const { return {}; }
    // Runs (hz > 0) or stops (0) the tone probe of a calibration run (TSoundkarte::setToneProbe); a
    // source without one leaves ToneShare at -1.
    virtual void setToneProbe(double /*hz*/) {}
};

// The sound card as a sample source (not owned); it neither starts nor reopens the card (the offline
// analysis feeds the card's accumulator itself).
class SoundCardSource : public ISampleSource
{
public:
    explicit SoundCardSource(TSoundkarte& karte) : m_karte(karte) {}
    bool DoTimer() override { return m_karte.DoTimer(); }
    TScWerte GetWerte() const override { return m_karte.GetWerte(); }
    void setToneProbe(double hz) override { m_karte.setToneProbe(hz); }

private:
    TSoundkarte& m_karte;
};

// Values handed in directly; the same values every tick until changed (tests and replays). While
// `Liefert` is false it behaves as a card that delivers no frames.
class FixedSamples : public ISampleSource
{
public:
    TScWerte Werte;
    bool Liefert = true;
    QString reasonText; // what Grund() reports
    int recoverInputCalls = 0; // calls of recoverInput
    bool DoTimer() override { return Liefert; }
    TScWerte GetWerte() const override { return Werte; }
    void recoverInput() override { ++recoverInputCalls; }
    QString Grund() const override { return reasonText; }
};

// The calibration and correction object. The engine reads the full-scale level and the correction
// offset of each channel at the start of every tick (and when SetKorrigiert shows them), and calls
// DoTimer after its own work in every tick spent in hsKalibrierung or hsKorrektur. Whoever calibrates
// writes through SetFullScale / SetKorrektur; the engine's TMomentanwerte::FS and k are their copies.
class IKalibrierung
{
public:
    virtual ~IKalibrierung() = default;
    virtual float FullScale(int channelIndex) const = 0; // dB SPL at digital full scale
    virtual float Korrektur(int channelIndex) const = 0; // k, dB
    virtual void SetFullScale(int channelIndex, float currentValue) = 0;
    virtual void SetKorrektur(int channelIndex, float currentValue) = 0;
    virtual void DoTimer() = 0;
};

// Without a calibration object: "FullScale" 140 dB, no correction, nothing to do per tick.
class DefaultCalibration : public IKalibrierung
{
public:
    float FullScale(int channelIndex) const override { return m_fs[channelIndex & 1]; }
    float Korrektur(int channelIndex) const override { return m_k[channelIndex & 1]; }
    void SetFullScale(int channelIndex, float currentValue) override { m_fs[channelIndex & 1] = currentValue; }
    void SetKorrektur(int channelIndex, float currentValue) override { m_k[channelIndex & 1] = currentValue; }
    void DoTimer() override {}

private:
    float m_fs[2] = {140.0f, 140.0f};
    float m_k[2] = {0.0f, 0.0f};
};

// The level the user set as 100 % dose for a channel (the display setup's "Dosis1"/"Dosis2").
class IDosis100
{
public:
    virtual ~IDosis100() = default;
    virtual float GetDosis100(int channelIndex) const = 0;
};

// The dose of a channel (0 = A, 1 = C) in percent of its 100 % level: what relays, e-mail alarm and DMX
// compare against their thresholds. The session provides it (DoseValues); main thread only.
class IDoseValues
{
public:
    virtual ~IDoseValues() = default;
    virtual float GetDosisValue(int aKanal) const = 0;
};

// Without a dose display: 99 dB for both channels.
class DefaultDose100 : public IDosis100
{
public:
    float GetDosis100(int) const override { return 99.0f; }
};

// The engine window's side: the engine reports every change of state or of the "corrected" flag. Its
// values the window reads from the engine after each cycle. Nothing in the engine waits for or depends
// on it.
class IKX6Display
{
public:
    virtual ~IKX6Display() = default;
    virtual void StatusGeaendert(THardwareStatus status) = 0;
    virtual void correctedChanged(bool korrigiert) = 0;
};

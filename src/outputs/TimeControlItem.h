#pragma once
// One time-control entry: on which days and at which time of day it applies, how long its crossfade
// takes, and a small command text ("V=3 A=96") naming the values it fades the limiter channels and the
// reference levels to. The entry also carries the state of its running crossfade; the scheduler runs a
// crossfade on a copy of the entry, so editing, deleting or reloading the list never touches it.
//
// "Now" comes only from platform/Clock. User-interface thread only.

#include "platform/DateTime.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>

class TCustomIniFile;

// Access to the window's reference levels of channel A and C (dB): with ASet false the handler returns the
// current levels in APegelA and APegelC, with ASet true it sets them.
using TBezugspegelEvent = std::function<void(bool ASet, float& APegelA, float& APegelC)>;

// What a crossfade reads and moves on one two-channel limiter frame (Index 0 or 1). Values in 0.01 dB of
// attenuation (0..10000), the ratio a byte. The setters behave as the frame's own: they move its slider.
class LimiterFrameValues
{
public:
    virtual ~LimiterFrameValues() = default;
    virtual int GetPegel(int Index) const = 0;
    virtual void SetPegel(int Index, int Value) = 0;
    virtual int GetThreshPeak(int Index) const = 0;
    virtual void SetThreshPeak(int Index, int Value) = 0;
    virtual int GetThreshRMS(int Index) const = 0;
    virtual void SetThreshRMS(int Index, int Value) = 0;
    virtual int GetRatioRMS(int Index) const = 0;
    virtual void SetRatioRMS(int Index, int Value) = 0;
};

// The window's frames in order (not owned): channel n (1..6) is frame (n - 1) div 2, index (n - 1) mod 2.
using TLimiterFrameList = QList<LimiterFrameValues*>;

// Start or target values of a crossfade.
struct TimeControlValues
{
    static constexpr int ChannelCount = 6;
    std::array<int, ChannelCount> Pegel{};        // level attenuation, 0.01 dB
    std::array<int, ChannelCount> ThreshPeak{};   // peak-limiter threshold, 0.01 dB below full scale
    std::array<int, ChannelCount> ThreshRMS{};    // RMS-limiter threshold, 0.01 dB below full scale
    std::array<uint8_t, ChannelCount> RatioRMS{}; // RMS-limiter ratio, 0..255
    int referenceLevelA = 0;                          // reference level A, 0.01 dB
    int referenceLevelC = 0;                          // reference level C, 0.01 dB

    bool operator==(const TimeControlValues&) const = default;
};

// Applies the command text to `ziel`, piece by piece in order (a later piece wins). Pieces are split at
// blanks: letter, optional channel 1..6 (missing or 0: all), "=", a decimal number in the current regional
// settings whose sign is dropped. V, P, L are limited to 0..100 dB, R to 0..2, A and C so that x 100 fits
// an integer. Returns the non-empty pieces it left out: no "=", no letter, an unknown letter, a channel
// that is no number or outside 0..6, a value that does not read as a finite number (an unreadable value
// must never count as 0, which would lift a limit).
QStringList applyCommand(const QString& kommando, TimeControlValues& ziel);

class TTimeControlItem
{
public:
    TTimeControlItem() = default;

    // --- properties (the setters only store) ------------------------------------------------------------
    QString Name() const { return FName; }
    void SetName(const QString& v) { FName = v; }
    QString Datum() const { return FDatum; }
    void SetDatum(const QString& v) { FDatum = v; }
    QString NichtDatum() const { return FNichtDatum; }
    void SetNichtDatum(const QString& v) { FNichtDatum = v; }
    QString Wochentag() const { return FWochentag; }
    void SetWochentag(const QString& v) { FWochentag = v; }
    QString NichtWochentag() const { return FNichtWochentag; }
    void SetNichtWochentag(const QString& v) { FNichtWochentag = v; }
    QString UhrzeitStart() const { return FUhrzeitStart; }
    void SetUhrzeitStart(const QString& v) { FUhrzeitStart = v; }
    int DauerSekunden() const { return FDauerSekunden; }
    void SetDauerSekunden(int v) { FDauerSekunden = v; }
    QString Kommando() const { return FKommando; }
    void SetKommando(const QString& v) { FKommando = v; }
    const TBezugspegelEvent& OnBezugspegel() const { return FOnBezugspegel; }
    void SetOnBezugspegel(TBezugspegelEvent v) { FOnBezugspegel = std::move(v); }

    // Identity within the editor's list (assigned by the list; kept by copies).
    quint64 Id() const { return m_id; }
    void SetId(quint64 id) { m_id = id; }

    // --- schedule -------------------------------------------------------------------------------------
    // Whether the entry applies on day `d`; then `AStart` is that day's start (date + UhrzeitStart, an empty
    // or unreadable time counting as 0:00). Dates are compared as "dd.mm.yyyy" with dots, weekdays by the
    // locale's short name or the German one ("Mo".."So"), each as a substring of its list.
    bool PasstTag(TDateTime d, TDateTime& AStart) const;
    // The next start (today, tomorrow or the day after; today only until one minute after its start) and
    // whether it is due now (start <= now < start + 1 minute). False: none in those three days.
    bool GetNext(TDateTime& ADatum, bool& AJetzt) const;

    // --- crossfade ------------------------------------------------------------------------------------
    // Reads the start values (reference levels through OnBezugspegel, channels 1..6 from the frames),
    // derives the targets by the command text; sends nothing yet. FDauer in seconds; at least 0.3 s.
    void StartUeberblendung(int FDauer, const TLimiterFrameList& ALimiterList);
    // One step: every channel value and both reference levels set to their place between start and
    // target for the time elapsed; returns the remaining time in tenths of a second (<= 0: done, every
    // value at its target).
    int BerechneUeberblendung();
    // "seconds left / total", e.g. "0,20 / 0,30".
    QString GetFortschritt() const;

    const TimeControlValues& Von() const { return FVon; }
    const TimeControlValues& Bis() const { return FBis; }
    int Dauer_ds() const { return FDauer_ds; }
    int Rest_ds() const { return FRest_ds; }

    // --- settings -------------------------------------------------------------------------------------
    // Section "TC_" + AIndex.
    void LoadFromIni(int AIndex, const TCustomIniFile& AIni);
    void SaveToIni(int AIndex, TCustomIniFile& AIni) const;

private:
    QString FName;
    QString FNichtDatum;
    QString FUhrzeitStart;
    QString FWochentag;
    QString FKommando;
    QString FNichtWochentag;
    QString FDatum;
    int FDauerSekunden = 0;
    TBezugspegelEvent FOnBezugspegel;
    TimeControlValues FVon;
    TimeControlValues FBis;
    int FDauer_ds = 0;
    int FRest_ds = 0;
    TDateTime FStartZeit = 0;
    TLimiterFrameList FLimiterList;

    int64_t m_lastStepTimeMs = 0; // time of the last step, to notice the clock stepping back
    quint64 m_id = 0;
};

#pragma once
// The level engine: every 100 ms it turns the sample values of one tick into every level the program
// shows, stores and acts on. It calibrates the values, keeps the momentary values, records each 100 ms
// block in a ring covering the current clock half-hour, derives the sliding Leq windows and the block
// and dose values from that ring, closes minutes and half-hours into the day record and rewrites the
// "MOM" and "DOS" documents.
//
// Construction (the engine window, the main window and the analysis tool):
//
//     ValueDocuments docs;          // owned by the main window, never copied
//     TMwTag tag;                    // the day record, owned by the main window
//     SoundCardSource valueSource(TSoundkarte::Instance());
//     KX6Engine engine(docs, valueSource);
//     engine.SetAlleWerte(&tag);     // nothing is stored and no window computed while unset
//     engine.SetTaggrenze(0.5);      // also sets the day record's boundary
//     engine.setCalibration(&kaliKori);   // optional: default "FullScale" 140 dB, k = 0
//     engine.SetDosis100(&dosisAnzeige);   // optional: default 99 dB
//     engine.setEngineDisplay(&win);         // optional: the engine window's grid and buttons
//     engine.OnMinutenspeicherung = [&](int aMinute) { ... };  // file store, once a minute
//     engine.OnRefreshDisplay = [&] { mainWindow.RefreshAnzeige(); };
//     engine.OnSendValues = [&] { server.Senden(); };
//     // then call engine.Timer1Timer() every 100 ms
//
// Time comes from Now() (platform/Clock.h); a replay installs a ManualClock and moves it before each
// Timer1Timer. Everything here runs on one thread (the user-interface thread in the program); the
// documents, the day record and all interfaces are used synchronously from Timer1Timer.
//
// End-of-cycle hooks, called in this order at the end of every Timer1Timer (either may be empty):
//   OnRefreshDisplay  the main window's RefreshAnzeige (displays, interfaces window)
//   OnSendValues     the value server's send step
// OnInputChanged(verloren) is called at the tick the input is found lost (no samples for
// InputLostAfterMs) and at the tick samples arrive again.
// OnMinutenspeicherung(aMinute) is called once a minute at second 0, right after the closed minute was
// stored in the day record, with the minute of the half-hour (0..29) of that minute; it may roll the
// day record over (TMwTag::NeuerTag).

#include "core/EngineInterfaces.h"
#include "core/HardwareStatus.h"
#include "core/LimitStatus.h"
#include "core/LimitWindows.h"
#include "core/Messwerte.h"
#include "core/RegulationPreset.h"
#include "core/RingSums.h"
#include "core/ValueDocuments.h"
#include "platform/DateTime.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

class TMwTag;
class TStringIniFile;

class KX6Engine
{
public:
    static constexpr int SlotsPerHalfHour = 18000; // 100 ms slots of one half-hour
    // Without samples for this long (ms) the input counts as lost.
    static constexpr int InputLostAfterMs = 1000;
    // What "MOM" carries for a momentary value that was not measured (LF, LS, Lpeak while no samples
    // arrive): 0 dB, which the value areas blank out as "-" (it lies below every area's "Min") and
    // which is also what a reader gets for a key that is not there.
    static constexpr float AbwesenderPegel = 0.0f;
    // A tick whose largest sample reached digital full scale marks its minute as clipped ("Clip").
    // Peak levels are relative to 32767: full scale reads 0 dB (-32768 reads +0.0003 dB), the step
    // below it -0.00027 dB.
    static constexpr float ClipPeakLevel = -0.0001f;

    // How the sliding windows are summed. Both give the same levels (within rounding of the last bits);
    // the full scan is the literal definition, the incremental form costs a fraction of it.
    enum class SummationMode {
        FullScan,
        Inkrementell,
    };

    KX6Engine(ValueDocuments& valueDocuments, ISampleSource& valueSource);
    ~KX6Engine();
    KX6Engine(const KX6Engine&) = delete;
    KX6Engine& operator=(const KX6Engine&) = delete;

    // --- wiring -----------------------------------------------------------------------------------------
    void SetAlleWerte(TMwTag* allValues) { FAlleWerte = allValues; }
    TMwTag* AlleWerte() const { return FAlleWerte; }
    // Day boundary as a fraction of a day (0.5 = 12:00); handed on to the day record.
    void SetTaggrenze(double taggrenze);
    double Taggrenze() const;
    void setSampleSource(ISampleSource& valueSource) { m_sampleSource = &valueSource; }
    // nullptr: back to the defaults.
    void setCalibration(IKalibrierung* activeCalibration);
    IKalibrierung& Kalibrierung() const { return *m_calibration; }
    void SetDosis100(IDosis100* dose100);
    void setEngineDisplay(IKX6Display* view) { m_display = view; }
    void setSummationMode(SummationMode art);
    SummationMode summationMode() const { return m_summationMode; }
    // Live outputs (on from the start; a measuring or viewing program never turns them off): every tick
    // rewrites "MOM" and "DOS" and computes the sliding windows and block values they show. Off (an
    // offline analysis, where nobody watches): the documents are left alone and the windows and block
    // values are computed only at the ticks whose results reach the day record, i.e. when a minute is
    // closed and in storeMinuteInProgress. The ring, the momentary values and everything stored are the
    // same either way, byte for byte: the window sums depend only on the ring at that tick.
    void setLiveOutputs(bool on) { m_liveOutputs = on; }
    bool liveOutputs() const { return m_liveOutputs; }

    std::function<void(int aMinute)> OnMinutenspeicherung;
    std::function<void(bool verloren)> OnInputChanged;
    std::function<void()> OnRefreshDisplay;
    std::function<void()> OnSendValues;

    // --- the cycle ---------------------------------------------------------------------------------------
    // One 100 ms tick: decode the clock, sound card tick, momentary values, ring and windows, second,
    // minute and half-hour bookkeeping, calibration tick, "MOM" and "DOS", the end-of-cycle hooks.
    void Timer1Timer();

    // Its steps, in the order Timer1Timer calls them.
    void MomentanwerteBerechnen();
    void BlockSpeichern();
    void MittelwerteBerechnen();
    void MinuteAbschliessen();
    // Stores the minute begun at the last tick, as far as it went, into the day record (with its
    // half-hour), so that a save at program end keeps those seconds: Leq over the elapsed slots, the
    // maxima so far and the seconds counted. Changes nothing else; the minute's own close later
    // overwrites it with the whole minute. Does nothing before the first tick or with no counted second.
    void storeMinuteInProgress();
    // Part of the ring scan: block values and dose of channel `channelIndex` from the energy E and count N of
    // the slots counted over the current half-hour.
    void BlockwerteBerechnen(int channelIndex, long double E, int N);
    void HalbstundeBeginnen();

    // --- state ---------------------------------------------------------------------------------------------
    // Entering hsMessung marks the day record as started ("JemalsGestartet").
    void SetStatus(THardwareStatus value);
    THardwareStatus Status() const { return FStatus; }
    // The calibration dialog is open. Paused meanwhile, the operator handles the calibrator (puts it on
    // before a run, takes it off after): those ticks belong to the calibration, not to the event, and stay
    // out of the record like the run's own (recordStatus).
    void setCalibrationDialogOpen(bool open) { m_calibrationDialogOpen = open; }
    bool calibrationDialogOpen() const { return m_calibrationDialogOpen; }
    // The state this tick is recorded under: the state, or hsKalibrierung for a pause while the
    // calibration dialog is open.
    THardwareStatus recordStatus() const;
    // Fetches both channels' correction offsets (Momentanwerte().k) and tells the display.
    void SetKorrigiert(bool value);
    bool Korrigiert() const { return FKorrigiert; }
    bool JemalsKalibriert() const { return FJemalsKalibriert; }
    void SetJemalsKalibriert(bool value) { FJemalsKalibriert = value; }
    // The channel's full scale comes from an accepted calibration (a live run, a calibration still
    // valid when its history was loaded, or the analysis' calibrator recording): minutes then carry
    // "Kal" = 1. False from the start.
    bool Kalibriert(int channelIndex) const { return FKalibriert[channelIndex & 1]; }
    void SetKalibriert(int channelIndex, bool value) { FKalibriert[channelIndex & 1] = value; }
    // A tick of the current minute reached full scale on the channel (counted ticks only).
    bool clippedThisMinute(int channelIndex) const { return m_clipMinute[channelIndex & 1]; }
    // A measurement has been started on the day record (false while none is set).
    bool JemalsGestartet() const;

    // --- input ---------------------------------------------------------------------------------------------
    // The last tick had samples. Without them the momentary values are absent: LF, LS and Lpeak read as
    // AbwesenderPegel, nothing enters the ring, the maxima, the measured seconds or the records.
    bool samplesPresent() const { return m_samplesPresent; }
    // No samples for InputLostAfterMs or more (counted from the first tick when none ever came).
    // Published as "EingangVerloren" in "MOM"; whatever acts on the levels (limiters) holds its last
    // action while it is set.
    bool EingangVerloren() const { return m_inputLost; }
    // The sample values of the last tick that had samples (levels re full scale, tone share).
    const TScWerte& lastSampleValues() const { return m_lastValues; }
    // The tone probe of the sample source (ISampleSource::setToneProbe), for a calibration run.
    void setToneProbe(double hz) { m_sampleSource->setToneProbe(hz); }
    // Why the source delivers nothing, when it knows (ISampleSource::Grund).
    QString inputFailureReason() const { return m_sampleSource->Grund(); }

    // --- regulation limits ---------------------------------------------------------------------------
    // The preset whose limits the engine evaluates every tick (DIN 15905-5 until set). Its levels as
    // given: DIN's come from the setup (RegulationPresets::presetInForce).
    void setRegulationPreset(const RegulationPreset& preset);
    const RegulationPreset& regulationPreset() const { return m_preset; }
    // Per limit of the preset: the window's value, the headroom and the time to the limit at the current
    // Leq 30 s, as of the last tick (the alarm part is the session's). Leq headroom of a sliding window
    // and every time to a limit are recomputed once a second; everything else every tick. Published in
    // "MOM" section "Grenzwerte" (LimitStatus.h). Without live outputs (an offline analysis) neither the
    // hour of slots nor the limits are kept up to date.
    const LimitStatus& limitStatus() const { return m_limitStatus; }
    // The last hour of slots behind the limits' windows and the sliding 15- and 60-minute values.
    const LimitWindows& limitWindows() const { return m_limitWindows; }
    // The level a headroom counts as "frei" above: the channel's full scale plus correction (the highest
    // level the input can measure).
    float headroomCeiling(int channelIndex) const;

    // --- documents -----------------------------------------------------------------------------------------
    // Every key of its table, in the table's order. Keys are replaced in place, never removed, so keys
    // written by others ("Lim") survive.
    void Pgx2009GetMomentanwerte(TStringIniFile& aIni) const; // nothing while no day record is set
    void Pgx2009GetDosiswerte(TStringIniFile& aIni) const;
    void Pgx2009GetInfo(TStringIniFile& aIni) const;
    static void VuInfoSchreiben(TStringIniFile& aIni);
    static void AnzeigebereicheSchreiben(TStringIniFile& aIni);

    // --- values --------------------------------------------------------------------------------------------
    const TMomentanwerte& Momentanwerte(int channelIndex) const { return FMomentanwerte[channelIndex & 1]; }
    const TMittelwerte& Mittelwerte(int channelIndex) const { return FMittelwerte[channelIndex & 1]; }
    const TDosiswerte& Dosiswerte(int channelIndex) const { return FDosiswerte[channelIndex & 1]; }
    const TBlockwert& Slot(int slot) const { return FSekundenArray[unsigned(slot) % SlotsPerHalfHour]; }
    int SekundenArrayZeiger() const { return FSekundenArrayZeiger; }
    int SekundenMessung() const { return FSekundenMessung; }
    int SekundenMessungHS() const { return FSekundenMessungHS; }
    int SekHs2() const { return FSekHs2; }
    // Time of the current tick.
    TDateTime Jetzt() const { return m_jetzt; }
    uint16_t Hour() const { return FHour; }
    uint16_t Min() const { return FMin; }
    uint16_t Sek() const { return FSek; }
    uint16_t Milli() const { return FMilli; }

private:
    void fetchCalibration();
    void storeWindowLevel(int channelIndex, int windowLength, long double total);
    void averagesFullScan(int z, int blockStelle);
    void updateAveragesIncrementally(int z, int blockStelle);
    void slotChanged(int slot);
    // Writes a minute beginning at `t` with the given Leq per channel and the current maxima and seconds
    // counted, and its half-hour's values, into the day record.
    void recordMinute(TDateTime t, const float leq[2]);
    void clearSkippedSlots(int z);
    void continueGap();
    void checkInput();
    void showInstantValuesAbsent();
    void updateLimitWindows();
    void evaluateLimits();

    ValueDocuments& m_valueDocs;
    ISampleSource* m_sampleSource;
    IKalibrierung* m_calibration;
    IDosis100* m_dose100;
    IKX6Display* m_display = nullptr;
    DefaultCalibration m_defaultCalibration;
    DefaultDose100 m_defaultDose100;
    SummationMode m_summationMode = SummationMode::Inkrementell;
    bool m_liveOutputs = true;
    bool m_windowsDue = true; // this tick's windows reach the day record (see setLiveOutputs)
    double m_dayBoundaryFraction = 0.5;

    bool FJemalsKalibriert = false;
    THardwareStatus FStatus = hsPause;
    std::unique_ptr<std::array<TBlockwert, SlotsPerHalfHour>> m_sekundenArray;
    TBlockwert* FSekundenArray; // m_sekundenArray's slots
    int FSekundenArrayZeiger = 0;
    uint16_t FHour = 0, FMin = 0, FSek = 0, FMilli = 0;
    uint16_t FSekundeAlt = 0;
    int FSekundenMessung = 0;
    int FSekundenMessungHS = 0;
    int FSekHs2 = 0;
    bool FKorrigiert = false;
    TMittelwerte FMittelwerte[2];
    TMomentanwerte FMomentanwerte[2];
    TDosiswerte FDosiswerte[2];
    TMwTag* FAlleWerte = nullptr;
    bool FKalibriert[2] = {false, false};

    TDateTime m_jetzt = 0.0;
    int64_t m_jetztMs = 0;          // m_jetzt in whole milliseconds since 1899-12-30
    bool m_hasLastBlock = false; // a block has been stored before
    int64_t m_letzterBlockMs = 0;   // time of that block's tick
    int m_lastBlockSlot = 0;        // and its slot
    RingSums m_ringSums;

    bool m_samplesPresent = false;           // this tick had samples
    bool m_inputLost = false;    // see EingangVerloren()
    bool m_hatTick = false;            // a tick has run
    int64_t m_ersterTickMs = 0;        // its time
    bool m_hadSamples = false;           // samples have arrived at some tick
    int64_t m_lastSamplesMs = 0;       // time of the last tick with samples
    bool m_gapOpen = false;       // ticks without samples since the last stored block
    int m_gapSlot = 0;            // slot up to which the ring was emptied for them
    int64_t m_gapMs = 0;            // and that tick's time
    bool m_ringGeleert = false;        // the whole ring was emptied during this gap
    long double m_sum60[2] = {0.0L, 0.0L}; // counted energy of the last 600 slots (Leq60's sum)
    int m_leer60[2] = {0, 0};                 // slots among them that hold no value (gaps)
    int m_fremd60[2] = {0, 0};                // and those holding a calibration or correction run's value
    bool m_clipMinute[2] = {false, false};    // see clippedThisMinute()
    TScWerte m_lastValues;                    // see lastSampleValues()
    bool m_calibrationDialogOpen = false;     // see setCalibrationDialogOpen()
    LimitWindows m_limitWindows;              // see limitWindows()
    RegulationPreset m_preset = RegulationPresets::defaultPreset();
    LimitStatus m_limitStatus;                // see limitStatus()
    int64_t m_limitsSecond = -1;              // second of the last full evaluation (sliding headroom, times)
};

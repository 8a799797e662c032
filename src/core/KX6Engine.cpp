#include "core/KX6Engine.h"

#include "core/MwTag.h"
#include "platform/Clock.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr int N = KX6Engine::SlotsPerHalfHour;
constexpr int64_t HalfHourMs = 30 * 60 * 1000;

// The window lengths in slots, shortest first.
constexpr int WindowLengths[] = {10, 50, 100, 300, 600, 3000, 6000, 18000};

// "Higher of the two" as the maxima are kept: a NaN level replaces the maximum, the next number
// replaces the NaN again, and nothing traps.
inline float larger(float bisher, float neu)
{
    return bisher > neu ? bisher : neu;
}

inline long double energie(float levelValue)
{
    return std::pow(10.0L, static_cast<long double>(levelValue) / 10.0L);
}

// Level of a window sum: 10 · lg(sum / length + 0.001); the 0.001 keeps an empty window at -30 dB.
inline float windowLevel(long double total, long double windowLength)
{
    return static_cast<float>(10.0L * std::log10(total / windowLength + 0.001L));
}

} // namespace

KX6Engine::KX6Engine(ValueDocuments& valueDocuments, ISampleSource& valueSource)
    : m_valueDocs(valueDocuments), m_sampleSource(&valueSource), m_calibration(&m_defaultCalibration),
      m_dose100(&m_defaultDose100),
      m_sekundenArray(std::make_unique<std::array<TBlockwert, SlotsPerHalfHour>>()),
      FSekundenArray(m_sekundenArray->data())
{
    m_ringSums.markAllChanged();
    fetchCalibration();
}

KX6Engine::~KX6Engine() = default;

void KX6Engine::SetTaggrenze(double taggrenze)
{
    if (!(taggrenze >= 0.0 && taggrenze <= 1.0))
        return;
    m_dayBoundaryFraction = taggrenze;
    if (FAlleWerte)
        FAlleWerte->SetTaggrenze(taggrenze);
}

double KX6Engine::Taggrenze() const
{
    return FAlleWerte ? double(FAlleWerte->Taggrenze()) : m_dayBoundaryFraction;
}

void KX6Engine::setCalibration(IKalibrierung* activeCalibration)
{
    m_calibration = activeCalibration ? activeCalibration : &m_defaultCalibration;
    fetchCalibration();
}

void KX6Engine::SetDosis100(IDosis100* dose100)
{
    m_dose100 = dose100 ? dose100 : &m_defaultDose100;
}

void KX6Engine::setSummationMode(SummationMode art)
{
    m_summationMode = art;
    m_ringSums.markAllChanged();
}

bool KX6Engine::JemalsGestartet() const
{
    return FAlleWerte && FAlleWerte->Werte.JemalsGestartet != 0;
}

void KX6Engine::fetchCalibration()
{
    for (int i = 0; i < 2; ++i) {
        FMomentanwerte[i].FS = m_calibration->FullScale(i);
        FMomentanwerte[i].k = m_calibration->Korrektur(i);
    }
}

// ------------------------------------------------------------------------------------------------------
// State

void KX6Engine::SetStatus(THardwareStatus value)
{
    FStatus = value;
    if (value == hsMessung && FAlleWerte)
        FAlleWerte->Werte.JemalsGestartet = 1;
    if (m_display)
        m_display->StatusGeaendert(value);
}

THardwareStatus KX6Engine::recordStatus() const
{
    return FStatus == hsPause && m_calibrationDialogOpen ? hsKalibrierung : FStatus;
}

void KX6Engine::SetKorrigiert(bool value)
{
    FKorrigiert = value;
    fetchCalibration();
    if (m_display)
        m_display->correctedChanged(value);
}

// ------------------------------------------------------------------------------------------------------
// The cycle

void KX6Engine::Timer1Timer()
{
    m_jetzt = Now();
    m_jetztMs = DateTimeToLinearMs(m_jetzt);
    int h = 0, m = 0, s = 0, ms = 0;
    DecodeTime(m_jetzt, h, m, s, ms); // rounds to whole milliseconds: hh:30:00.0 never reads as 29:59.999
    FHour = uint16_t(h);
    FMin = uint16_t(m);
    FSek = uint16_t(s);
    FMilli = uint16_t(ms);

    // Without live outputs only a minute's close needs this tick's windows.
    m_windowsDue = m_liveOutputs || (FAlleWerte && FSek != FSekundeAlt && FSek == 0);

    m_samplesPresent = m_sampleSource->DoTimer();
    checkInput();
    if (m_samplesPresent)
        MomentanwerteBerechnen();
    else
        showInstantValuesAbsent();

    if (FAlleWerte) {
        // A tick without samples stores nothing: its slots stay empty as if the timer had not run.
        if (m_samplesPresent)
            BlockSpeichern();
        else
            continueGap();
        // The regulation limits' windows are for those who watch: an offline analysis leaves them alone.
        if (m_liveOutputs)
            updateLimitWindows();
        if (FSek != FSekundeAlt) {
            FSekundeAlt = FSek;
            // A second counts as measured when its first tick brought samples.
            if (m_samplesPresent && isPauseOrMeasuring(recordStatus()))
                ++FSekundenMessung;
            if (m_samplesPresent && FStatus == hsMessung)
                ++FSekundenMessungHS;
            if (FSek == 0) {
                MinuteAbschliessen();
                if (FMin == 0 || FMin == 30)
                    HalbstundeBeginnen();
            }
        }
        if (m_liveOutputs)
            evaluateLimits();
    }

    if (FStatus == hsKalibrierung || FStatus == hsKorrektur)
        m_calibration->DoTimer();

    if (m_liveOutputs) {
        Pgx2009GetMomentanwerte(m_valueDocs.FIniMom);
        Pgx2009GetDosiswerte(m_valueDocs.FIniDosis);
    }

    if (OnRefreshDisplay)
        OnRefreshDisplay();
    if (OnSendValues)
        OnSendValues();
}

void KX6Engine::checkInput()
{
    if (!m_hatTick) {
        m_hatTick = true;
        m_ersterTickMs = m_jetztMs;
    }
    bool verloren = m_inputLost;
    if (m_samplesPresent) {
        m_hadSamples = true;
        m_lastSamplesMs = m_jetztMs;
        verloren = false;
    } else {
        const int64_t seit = m_jetztMs - (m_hadSamples ? m_lastSamplesMs : m_ersterTickMs);
        if (seit >= InputLostAfterMs)
            verloren = true;
    }
    if (verloren != m_inputLost) {
        m_inputLost = verloren;
        if (OnInputChanged)
            OnInputChanged(verloren);
    }
    if (m_inputLost)
        m_sampleSource->recoverInput();
}

void KX6Engine::showInstantValuesAbsent()
{
    fetchCalibration();
    for (int i = 0; i < 2; ++i) {
        TMomentanwerte& mw = FMomentanwerte[i];
        // No measurement: no level, and the maxima keep what was measured.
        mw.Fast = AbwesenderPegel;
        mw.Leq_dt = AbwesenderPegel;
        mw.Peak = AbwesenderPegel;
        mw.Slow = AbwesenderPegel;
    }
    FSekundenArrayZeiger = (600 * (FMin % 30) + 10 * FSek + FMilli / 100 + (N - 1)) % N;
}

void KX6Engine::MomentanwerteBerechnen()
{
    fetchCalibration();
    const TScWerte valueSet = m_sampleSource->GetWerte();
    m_lastValues = valueSet;
    for (int i = 0; i < 2; ++i) {
        TMomentanwerte& mw = FMomentanwerte[i];
        float momF = valueSet.MomF[i];
        float p = valueSet.Peak[i];
        // Calibration and correction measurements sample the uncorrected levels.
        if (isPauseOrMeasuring(FStatus)) {
            momF += mw.k;
            p += mw.k;
        }
        mw.FastRelFS = momF;
        mw.PeakRelFS = p;
        mw.Fast = momF + mw.FS;
        mw.Leq_dt = mw.Fast;
        mw.Peak = p + mw.FS;
        // The minute's record holds what was measured: a calibrator's 114 dB or a correction run at
        // another point is no level of the event, so those ticks leave the minute's maxima and its clip
        // mark alone (as they stay out of its Leq and its seconds).
        if (isPauseOrMeasuring(recordStatus())) {
            mw.FastMax = larger(mw.FastMax, mw.Fast);
            mw.PeakMax = larger(mw.PeakMax, mw.Peak);
            if (valueSet.Peak[i] >= ClipPeakLevel)
                m_clipMinute[i] = true;
        }
        if (FStatus == hsMessung) {
            mw.MaxHS = larger(mw.MaxHS, mw.Fast);
            mw.PeakHS = larger(mw.PeakHS, mw.Peak);
        }
    }
    // The slot of the tenth of a second that has just ended, counted from the start of the clock
    // half-hour: 17999 at hh:30:00.0, 0 at hh:30:00.1.
    FSekundenArrayZeiger = (600 * (FMin % 30) + 10 * FSek + FMilli / 100 + (N - 1)) % N;
}

void KX6Engine::slotChanged(int slot)
{
    m_ringSums.markSlotChanged(((slot % N) + N) % N);
}

// Slots the clock skipped since the previous block hold energy from a former half-hour: they are emptied
// so that they read as a gap (the back-fill below then refills the last second of them). After half an
// hour or more every slot is stale; so it is when the clock comes back to the previous block's slot
// after a tenth of a second or more (two ticks in one slot lie less than 100 ms apart), which a gap just
// under half an hour does.
namespace {
// A skipped slot holds no energy and no measured time: with the state of half an hour ago left in
// it, a gap during a measurement would count as measured seconds of silence and pull the block's
// Leq over the measured time down.
void clearSlot(TBlockwert& slot)
{
    slot.Energie[0] = slot.Energie[1] = 0.0L;
    slot.Status = hsPause;
}
} // namespace

void KX6Engine::clearSkippedSlots(int z)
{
    if (m_hasLastBlock) {
        const int64_t elapsedTime = m_jetztMs - m_letzterBlockMs;
        const bool ringUmrundet = z == m_lastBlockSlot && elapsedTime >= 100;
        if (elapsedTime >= HalfHourMs || ringUmrundet) {
            for (int s = 0; s < N; ++s)
                clearSlot(FSekundenArray[s]);
            m_ringSums.markAllChanged();
        } else if (elapsedTime > 0) {
            const int d = ((z - m_lastBlockSlot) % N + N) % N;
            for (int k = 1; k < d; ++k) {
                const int s = (m_lastBlockSlot + k) % N;
                clearSlot(FSekundenArray[s]);
                slotChanged(s);
            }
        }
        // Time standing still or running backwards: nothing was skipped.
    }
    m_hasLastBlock = true;
    m_letzterBlockMs = m_jetztMs;
    m_lastBlockSlot = z;
}

// A tick without samples: the slots since the last stored block are emptied up to this tick's slot,
// exactly what the next stored block's clearSkippedSlots would do after a timer that stood still, so the
// windows fall while nothing is measured and the ring never holds a value nobody measured. The last
// stored block itself stays (a stalled timer would keep it) until half an hour has passed.
void KX6Engine::continueGap()
{
    const int z = FSekundenArrayZeiger;
    if (m_hasLastBlock) {
        const int64_t seitBlock = m_jetztMs - m_letzterBlockMs;
        const bool ringUmrundet = z == m_lastBlockSlot && seitBlock >= 100;
        if (seitBlock >= HalfHourMs || ringUmrundet) {
            if (!m_ringGeleert) {
                for (int s = 0; s < N; ++s)
                    clearSlot(FSekundenArray[s]);
                m_ringSums.markAllChanged();
                m_ringGeleert = true;
            }
        } else if (seitBlock > 0) {
            const int von = m_gapOpen ? m_gapSlot : m_lastBlockSlot;
            const int64_t seitVon = m_jetztMs - (m_gapOpen ? m_gapMs : m_letzterBlockMs);
            if (seitVon > 0) {
                const int d = ((z - von) % N + N) % N;
                for (int k = 1; k <= d; ++k) {
                    const int s = (von + k) % N;
                    clearSlot(FSekundenArray[s]);
                    slotChanged(s);
                }
            }
        }
        m_gapOpen = true;
        m_gapSlot = z;
        m_gapMs = m_jetztMs;
    }
    if (m_windowsDue)
        MittelwerteBerechnen();
    for (int i = 0; i < 2; ++i)
        FMomentanwerte[i].Slow = AbwesenderPegel;
}

void KX6Engine::BlockSpeichern()
{
    const int z = FSekundenArrayZeiger;
    clearSkippedSlots(z);
    m_gapOpen = false;
    m_ringGeleert = false;

    TBlockwert& slot = FSekundenArray[z];
    const THardwareStatus status = recordStatus();
    slot.Status = status;
    for (int i = 0; i < 2; ++i) {
        const long double e = energie(FMomentanwerte[i].Leq_dt);
        slot.Energie[i] = e;
        // A late tick fills the slots it skipped, up to one second back.
        for (int c = 1; c <= 10; ++c) {
            TBlockwert& earlier = FSekundenArray[(z - c + N) % N];
            if (earlier.Energie[i] == 0.0L) {
                earlier.Energie[i] = e;
                earlier.Status = status;
            }
        }
        // The next slot is emptied so that the next tick can recognise a gap.
        FSekundenArray[(z + 1) % N].Energie[i] = 0.0L;
    }
    for (int c = -10; c <= 1; ++c)
        slotChanged(z + c);

    if (m_windowsDue)
        MittelwerteBerechnen();
}

void KX6Engine::storeWindowLevel(int channelIndex, int windowLength, long double total)
{
    const float levelValue = windowLevel(total, windowLength);
    TMittelwerte& mw = FMittelwerte[channelIndex];
    switch (windowLength) {
    case 10:
        FMomentanwerte[channelIndex].Slow = levelValue;
        break;
    case 50:
        mw.Leq5 = levelValue;
        break;
    case 100:
        mw.Leq10 = levelValue;
        break;
    case 300:
        mw.Leq30 = levelValue;
        break;
    case 600:
        mw.Leq60 = levelValue;
        break;
    case 3000:
        mw.Leq5Min = levelValue;
        break;
    case 6000:
        mw.Leq10Min = levelValue;
        break;
    case 18000:
        mw.Leq30Min = levelValue;
        break;
    default:
        break;
    }
}

void KX6Engine::MittelwerteBerechnen()
{
    const int z = FSekundenArrayZeiger;
    // The block values cover the current half-hour (slots z … 0); during the first second of a half-hour
    // the whole ring, i.e. the half-hour just ended.
    const bool firstSecond = (FMin == 0 || FMin == 30) && FSek == 0;
    const int blockStelle = firstSecond ? N : z + 1;
    if (m_summationMode == SummationMode::FullScan)
        averagesFullScan(z, blockStelle);
    else
        updateAveragesIncrementally(z, blockStelle);
}

void KX6Engine::averagesFullScan(int z, int blockStelle)
{
    const bool jemals = JemalsGestartet();
    for (int channelIndex = 0; channelIndex < 2; ++channelIndex) {
        long double sumA = 0.0L;
        long double sumB = 0.0L;
        int zahlB = 0;
        int leer = 0;  // slots without a value
        int fremd = 0; // slots with a value of a calibration or correction run
        int nextWindow = 0;
        int s = z; // slot (z - i + 1) mod 18000
        for (int i = 1; i <= N; ++i, s = s == 0 ? N - 1 : s - 1) {
            const TBlockwert& slot = FSekundenArray[s];
            const bool pauseOrMeasuring = isPauseOrMeasuring(slot.Status);
            if (pauseOrMeasuring)
                sumA += slot.Energie[channelIndex];
            if (jemals ? slot.Status == hsMessung : pauseOrMeasuring) {
                sumB += slot.Energie[channelIndex];
                ++zahlB;
            }
            if (slot.Energie[channelIndex] == 0.0L)
                ++leer;
            else if (!pauseOrMeasuring)
                ++fremd;
            if (i == 600) {
                m_sum60[channelIndex] = sumB;
                m_leer60[channelIndex] = leer;
                m_fremd60[channelIndex] = fremd;
            }
            if (i == WindowLengths[nextWindow]) {
                storeWindowLevel(channelIndex, i, i <= 50 ? sumA : sumB);
                ++nextWindow;
            }
            if (i == blockStelle)
                BlockwerteBerechnen(channelIndex, sumB, zahlB);
        }
    }
}

void KX6Engine::updateAveragesIncrementally(int z, int blockStelle)
{
    const bool jemals = JemalsGestartet();
    m_ringSums.refreshFrom(FSekundenArray);

    RingSums::PartialSum total;
    int bisher = 0;
    int win = 0;
    constexpr int windowCount = int(std::size(WindowLengths));
    while (win < windowCount || bisher < blockStelle) {
        // Next stop of the backward walk: a window length or the start of the half-hour.
        int stelle = win < windowCount ? WindowLengths[win] : N;
        if (bisher < blockStelle && blockStelle < stelle)
            stelle = blockStelle;
        m_ringSums.addBackRange(FSekundenArray, z, bisher, stelle, total);
        bisher = stelle;
        for (int channelIndex = 0; channelIndex < 2; ++channelIndex) {
            const long double a = total.M[channelIndex] + total.P[channelIndex];
            const long double b = jemals ? total.M[channelIndex] : a;
            if (win < windowCount && stelle == WindowLengths[win])
                storeWindowLevel(channelIndex, stelle, stelle <= 50 ? a : b);
            if (stelle == 600) {
                m_sum60[channelIndex] = b;
                m_leer60[channelIndex] = total.Leer[channelIndex];
                m_fremd60[channelIndex] = total.Fremd[channelIndex];
            }
            if (stelle == blockStelle)
                BlockwerteBerechnen(channelIndex, b, jemals ? total.countM : total.countM + total.countP);
        }
        if (win < windowCount && stelle == WindowLengths[win])
            ++win;
    }
}

// ------------------------------------------------------------------------------------------------------
// Minutes

void KX6Engine::MinuteAbschliessen()
{
    const TDateTime t = IncMilliSecond(m_jetzt, -60000);
    // The minute's Leq is the energy of its measured time over that time: slots without a value (the
    // input delivered nothing, the timer stood still) are neither measured time nor silence. With every
    // slot present this is Leq60.
    float leq[2];
    for (int i = 0; i < 2; ++i) {
        const int gemessen = 600 - m_leer60[i] - m_fremd60[i];
        leq[i] = gemessen > 0 ? windowLevel(m_sum60[i], gemessen) : windowLevel(0.0L, 600);
    }
    recordMinute(t, leq);
    FSekundenMessung = 0;
    for (TMomentanwerte& mw : FMomentanwerte) {
        mw.FastMax = 0.0f;
        mw.PeakMax = 0.0f;
    }
    m_clipMinute[0] = m_clipMinute[1] = false;

    int h = 0, m = 0, s = 0, ms = 0;
    DecodeTime(t, h, m, s, ms);
    if (OnMinutenspeicherung)
        OnMinutenspeicherung(m % 30);
}

void KX6Engine::storeMinuteInProgress()
{
    if (!FAlleWerte || !m_hasLastBlock || FSekundenMessung <= 0)
        return;
    // Slots of this minute so far: from the minute's first slot up to the one that has just ended.
    const int elapsed = 10 * FSek + FMilli / 100;
    if (elapsed <= 0)
        return;
    const int erster = 600 * (FMin % 30);
    const bool jemals = JemalsGestartet();
    // The half-hour's block values as the last tick left them (computed only now without live outputs;
    // the ring has not changed since). The momentary values stay as they are.
    if (!m_liveOutputs) {
        const float slow[2] = {FMomentanwerte[0].Slow, FMomentanwerte[1].Slow};
        MittelwerteBerechnen();
        FMomentanwerte[0].Slow = slow[0];
        FMomentanwerte[1].Slow = slow[1];
    }
    float leq[2];
    for (int channelIndex = 0; channelIndex < 2; ++channelIndex) {
        // The slots the minute's Leq sums (as the 60-second window does), over the time measured: as at
        // a minute close, slots without a value (before the start, a lost input) are not silence.
        long double total = 0.0L;
        int leer = 0;
        int fremd = 0; // calibration and correction slots: no time of the event
        for (int k = 0; k < elapsed; ++k) {
            const TBlockwert& slot = FSekundenArray[(erster + k) % N];
            if (slot.Energie[channelIndex] == 0.0L)
                ++leer;
            if (jemals ? slot.Status == hsMessung : isPauseOrMeasuring(slot.Status))
                total += slot.Energie[channelIndex];
            else if (!isPauseOrMeasuring(slot.Status) && slot.Energie[channelIndex] != 0.0L)
                ++fremd;
        }
        const int gemessen = elapsed - leer - fremd;
        leq[channelIndex] = gemessen > 0 ? windowLevel(total, gemessen) : windowLevel(0.0L, elapsed);
    }
    recordMinute(IncMilliSecond(m_jetzt, -(1000 * FSek + FMilli)), leq);
}

void KX6Engine::recordMinute(TDateTime t, const float leq[2])
{
    // Levels are stored as words of 0.01 dB, halves to even. A level below 0 dB gives 0.
    auto wort = [](float levelValue) { return TMwTag::dbToWord(100.0L * static_cast<long double>(levelValue)); };

    TMwMinute minute{};
    minute.Zeit = t;
    // A byte: more than 255 counted seconds (several minute closes missed) must not wrap to "no data".
    minute.SekundenGemessen =
        uint8_t(FSekundenMessung > 255 ? 255 : (FSekundenMessung < 0 ? 0 : FSekundenMessung));

    TMwHalbeStunde hs = FAlleWerte->GetHalbeStunde(t);
    for (int i = 0; i < 2; ++i) {
        const TMomentanwerte& mw = FMomentanwerte[i];
        Kanalwert& kw = minute.Kanalwerte[i];
        kw.Leq = wort(leq[i]);
        kw.Lmax = wort(mw.FastMax);
        kw.Lpeak = wort(mw.PeakMax);
        // A minute whose Leq lies above its own maxima holds no measured energy.
        if (kw.Leq > kw.Lmax || kw.Leq > kw.Lpeak)
            kw.Leq = 0;
        kw.FullScaleK = wort(mw.FS + mw.k);
        // "k" only on levels whose full scale an accepted calibration set.
        kw.Kal = FKalibriert[i] ? 1 : 0;
        kw.Clip = m_clipMinute[i] ? 1 : 0;
        kw.Filter = i == 0 ? 'A' : 'C';
    }
    for (int i = 0; i < 2; ++i) {
        const TMomentanwerte& mw = FMomentanwerte[i];
        const TDosiswerte& dw = FDosiswerte[i];
        hs.Lmax[i] = wort(mw.MaxHS);
        hs.Lpeak[i] = wort(mw.PeakHS);
        if (FSekundenMessungHS > 0) {
            hs.Leq[i] = wort(dw.Leq30BlockStart);
            hs.Leq30[i] = wort(dw.Leq30Block);
            hs.Leq120[i] = wort(dw.Leq120Block);
        }
    }
    hs.Kanal[0] = 'A';
    hs.Kanal[1] = 'C';
    hs.SekundenGemessen = uint16_t(FSekHs2 / 10);
    hs.Zeit = TMwTag::halfHourStart(t);

    FAlleWerte->SetHalbeStunde(t, hs);
    FAlleWerte->SetMinute(t, minute);
}

// ------------------------------------------------------------------------------------------------------
// Regulation limits

void KX6Engine::setRegulationPreset(const RegulationPreset& preset)
{
    m_preset = preset;
    m_limitsSecond = -1; // the next tick evaluates everything afresh
    if (FAlleWerte && m_limitWindows.newest() >= 0)
        evaluateLimits();
}

float KX6Engine::headroomCeiling(int channelIndex) const
{
    const TMomentanwerte& mw = FMomentanwerte[channelIndex & 1];
    return mw.FS + mw.k;
}

void KX6Engine::updateLimitWindows()
{
    // The absolute number of the slot that ended at this tick; its place in the half-hour ring is z.
    int64_t newest = m_jetztMs / 100 - 1;
    const int z = FSekundenArrayZeiger;
    int delta = int(((z - newest % N) % N + N) % N);
    if (delta >= N / 2)
        delta -= N;
    newest += delta;
    const float peak[2] = {FMomentanwerte[0].Peak, FMomentanwerte[1].Peak};
    m_limitWindows.sync(FSekundenArray, newest, peak, m_samplesPresent);

    // One walk back for both channels: the last quarter-hour, then on to the hour.
    static constexpr int lengths[2] = {9000, LimitWindows::Slots};
    LimitWindows::Range w[4];
    m_limitWindows.windowsBack(lengths, 2, JemalsGestartet(), w);
    for (int c = 0; c < 2; ++c) {
        TMittelwerte& mw = FMittelwerte[c];
        const LimitWindows::Range& quarter = w[2 * c];
        const LimitWindows::Range& hour = w[2 * c + 1];
        mw.Leq15Min = HeadroomMath::windowLevel(quarter.energy, lengths[0]);
        mw.Leq60Min = HeadroomMath::windowLevel(hour.energy, lengths[1]);
        mw.Lmax15Min = LimitWindows::levelOf(quarter.maxEnergy);
        mw.Lmax60Min = LimitWindows::levelOf(hour.maxEnergy);
    }
}

void KX6Engine::evaluateLimits()
{
    const bool jemals = JemalsGestartet();
    // Sliding Leq headroom and the times to the limits: once a second (each costs a walk over the window).
    const int64_t second = m_limitWindows.newest() / 10;
    const bool full = second != m_limitsSecond;
    m_limitsSecond = second;

    LimitStatus& st = m_limitStatus;
    st.presetKey = m_preset.key;
    st.presetName = m_preset.name;
    if (st.limits.size() != m_preset.limits.size())
        st.limits = QList<LimitState>(m_preset.limits.size());
    static thread_local std::vector<long double> energies; // reused: an hour of slots is 576 kB
    for (int i = 0; i < m_preset.limits.size(); ++i) {
        const RegulationLimit& l = m_preset.limits.at(i);
        LimitState& s = st.limits[i];
        const bool changedLimit = !(s.limit == l);
        s.limit = l;
        const int c = l.channel & 1;
        const int n = std::clamp(l.windowSlots(), 1, LimitWindows::Slots);
        const float ceiling = headroomCeiling(c);
        const long double perSlot = std::pow(10.0L, static_cast<long double>(FMittelwerte[c].Leq30) / 10.0L);
        if (l.measure == LimitMeasure::Leq) {
            if (l.window == LimitWindow::ClockBlock) {
                int elapsed = 0;
                const long double e = m_limitWindows.blockEnergy(c, n, jemals, elapsed);
                s.value = HeadroomMath::windowLevel(e, n);
                s.headroom = HeadroomMath::block(e, n, n - elapsed, l.level, ceiling);
                const int steps = HeadroomMath::blockSlotsToLimit(e, n, n - elapsed, l.level, perSlot);
                s.secondsToLimit = steps < 0 ? -1 : (steps + 9) / 10;
            } else {
                // The quarter-hour and the hour are this tick's "Leq15Min" and "Leq60Min" already.
                s.value = n == 9000 ? FMittelwerte[c].Leq15Min
                                    : n == LimitWindows::Slots ? FMittelwerte[c].Leq60Min
                                                               : m_limitWindows.leq(c, n, jemals);
                if (full || changedLimit) {
                    m_limitWindows.energiesOldestFirst(c, n, jemals, energies);
                    int steps = -1;
                    HeadroomMath::slidingBoth(energies.data(), n, l.level, ceiling, perSlot, s.headroom, steps);
                    s.secondsToLimit = steps < 0 ? -1 : (steps + 9) / 10;
                }
            }
            s.over = s.value > l.level;
            if (s.over) {
                s.headroom = Headroom{Headroom::Kind::Over, 0.0f};
                s.secondsToLimit = 0;
            }
        } else {
            const bool block = l.window == LimitWindow::ClockBlock;
            if (l.measure == LimitMeasure::Peak)
                s.value = block ? m_limitWindows.blockPeakMax(c, n, jemals) : m_limitWindows.peakMax(c, n, jemals);
            else if (!block && n == 9000)
                s.value = FMittelwerte[c].Lmax15Min;
            else if (!block && n == LimitWindows::Slots)
                s.value = FMittelwerte[c].Lmax60Min;
            else
                s.value = block ? m_limitWindows.blockFastMax(c, n, jemals) : m_limitWindows.fastMax(c, n, jemals);
            s.over = s.value > l.level;
            // A maximum has no energy to spend: up to the limit itself while it was not passed.
            s.headroom = s.over ? Headroom{Headroom::Kind::Over, 0.0f} : Headroom{Headroom::Kind::Level, l.level};
            s.secondsToLimit = s.over ? 0 : -1;
        }
    }
}

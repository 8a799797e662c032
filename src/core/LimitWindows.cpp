/*
 * Mirrors the engine's per-slot energies and statuses into its own ring of Slots slots, indexed by
 * absolute slot number modulo Slots, together with each slot's peak per channel. It answers level
 * queries over sliding windows ending at the newest slot and over clock-aligned blocks. sync
 * copies whatever the engine may have changed and marks the affected blocks. refreshBlocks then
 * re-sums only those blocks, and the minutes holding them, each split into measuring (M) and pause
 * (P) parts. Queries go through walkBack, which steps back from a slot and takes whole minutes or
 * blocks where they are aligned and fit, falling back to single slots. jemals chooses whether only
 * measuring slots count.
 */
#include "core/LimitWindows.h"

#include "core/Headroom.h"

#include <algorithm>
#include <cmath>

namespace {

inline bool counted(THardwareStatus status, bool jemals)
{
    // With jemals set, only hsMessung slots count; otherwise isPauseOrMeasuring decides.
    return jemals ? status == hsMessung : isPauseOrMeasuring(status);
}

} // namespace

// The slot and peak arrays live on the heap. clear() fills them with empty pause slots and builds
// every block and minute from them.
LimitWindows::LimitWindows()
    : m_slots(std::make_unique<std::array<TBlockwert, Slots>>()),
      m_peaks(std::make_unique<std::array<std::array<float, 2>, Slots>>())
{
    clear();
}

LimitWindows::~LimitWindows() = default;

float LimitWindows::levelOf(long double e)
{
    // Energy to dB: an energy of 1e10 gives 100 dB. Zero or negative energy gives 0 dB instead of
    // log10's -inf or NaN.
    return e > 0.0L ? static_cast<float>(10.0L * std::log10(e)) : 0.0f;
}

int LimitWindows::index(int64_t absolute)
{
    // In C++, % keeps the sign, so -1 % Slots is -1; adding Slots maps it to Slots - 1.
    const int64_t i = absolute % Slots;
    return int(i < 0 ? i + Slots : i);
}

void LimitWindows::markChanged(int i)
{
    const int b = i / BlockLength;
    // The flag keeps each block in m_changedList at most once, however many of its slots change.
    if (!m_changed[size_t(b)]) {
        m_changed[size_t(b)] = true;
        m_changedList.push_back(b);
    }
}

void LimitWindows::emptySlot(int i)
{
    TBlockwert& s = (*m_slots)[size_t(i)];
    s.Energie[0] = s.Energie[1] = 0.0L;
    s.Status = hsPause;
    (*m_peaks)[size_t(i)] = {0.0f, 0.0f};
    markChanged(i);
}

void LimitWindows::clear()
{
    for (int i = 0; i < Slots; ++i)
        emptySlot(i);
    refreshBlocks();
    // m_newest = -1 means nothing has been synced; the queries then return empty results.
    m_newest = -1;
}

void LimitWindows::sync(const TBlockwert* ring, int64_t newest, const float peak[2], bool hadSamples)
{
    if (newest < 0)
        return;
    // The engine's ring holds the slots newest - 17998 … newest + 1 (the one after the newest emptied).
    const int64_t ringOldest = newest - (EngineRingSlots - 2);
    int64_t from = ringOldest;
    // Going back by at most 10 slots is tolerated, because that stays within the 11 slots
    // re-copied below. A larger step back, or a jump of Slots or more, makes all held slots stale.
    if (m_newest < 0 || newest < m_newest - 10 || newest - m_newest >= Slots) {
        // First tick, the clock went back, or an hour or more passed: nothing here belongs to this hour.
        for (int i = 0; i < Slots; ++i)
            emptySlot(i);
    } else {
        // What the engine may have written since the last sync: its back-filled second before the last
        // newest slot onwards. Slots jumped over beyond the engine's ring are emptied.
        from = std::max(m_newest - 11, ringOldest);
        // This loop runs only when the jump left slots after m_newest + 1 that the engine's ring
        // no longer holds. Those slots keep data from Slots earlier, so they are emptied.
        for (int64_t a = m_newest + 2; a < from; ++a)
            emptySlot(index(a));
    }
    // The copy runs through newest + 1, so the engine's emptied next slot replaces what that slot
    // held one ring-turn ago.
    for (int64_t a = from; a <= newest + 1; ++a) {
        const int i = index(a);
        // Taking the modulo twice gives a non-negative index into the engine's ring even for
        // negative a.
        const TBlockwert& src = ring[size_t(((a % EngineRingSlots) + EngineRingSlots) % EngineRingSlots)];
        TBlockwert& dst = (*m_slots)[size_t(i)];
        std::array<float, 2>& p = (*m_peaks)[size_t(i)];
        const std::array<float, 2> oldPeak = p;
        // Compared before dst is overwritten, so that only slots that really changed mark their
        // block.
        const bool same = dst.Status == src.Status && dst.Energie[0] == src.Energie[0] &&
                          dst.Energie[1] == src.Energie[1];
        dst = src;
        // The slot last held a value from Slots earlier, so its old peak must not carry over.
        if (m_newest < 0 || a > m_newest)
            p = {0.0f, 0.0f}; // a slot reached for the first time this hour
        // Only the newest slot takes this tick's peak, and only on a tick with samples. Non-finite
        // peaks are ignored, and the peak never decreases within the slot.
        if (a == newest && hadSamples) {
            for (int c = 0; c < 2; ++c)
                if (std::isfinite(peak[c]))
                    p[size_t(c)] = std::max(p[size_t(c)], peak[c]);
        }
        for (int c = 0; c < 2; ++c)
            if (dst.Energie[c] == 0.0L)
                p[size_t(c)] = 0.0f; // no value in the slot, no peak either
        // A block is re-summed if either the energy and status or the peak changed.
        if (!same || p != oldPeak)
            markChanged(i);
    }
    m_newest = newest;
    refreshBlocks();
}

void LimitWindows::refreshBlocks()
{
    // The minutes whose blocks changed (a tick changes one or two blocks; a clear all of them).
    std::array<bool, MinuteCount> minuteChanged{};
    for (const int b : m_changedList) {
        // The flag is cleared here so the block can be marked again by a later sync.
        m_changed[size_t(b)] = false;
        Block blk;
        for (int i = b * BlockLength; i < (b + 1) * BlockLength; ++i) {
            const TBlockwert& s = (*m_slots)[size_t(i)];
            const std::array<float, 2>& p = (*m_peaks)[size_t(i)];
            for (int c = 0; c < 2; ++c) {
                // Slots whose status is neither measuring nor pause add to neither part.
                if (s.Status == hsMessung) {
                    blk.M[c] += s.Energie[c];
                    blk.maxM[c] = std::max(blk.maxM[c], s.Energie[c]);
                    blk.peakM[c] = std::max(blk.peakM[c], p[size_t(c)]);
                } else if (s.Status == hsPause) {
                    blk.P[c] += s.Energie[c];
                    blk.maxP[c] = std::max(blk.maxP[c], s.Energie[c]);
                    blk.peakP[c] = std::max(blk.peakP[c], p[size_t(c)]);
                }
            }
        }
        m_blocks[size_t(b)] = blk;
        // A minute is marked when any of its blocks was re-summed, so only those minutes are
        // rebuilt below.
        minuteChanged[size_t(b * BlockLength / MinuteLength)] = true;
    }
    m_changedList.clear();
    constexpr int perMinute = MinuteLength / BlockLength;
    for (int m = 0; m < MinuteCount; ++m) {
        if (!minuteChanged[size_t(m)])
            continue;
        Block sum;
        // A minute is the sum of its perMinute consecutive blocks. Sums are added, and maxima and
        // peaks take the larger value.
        for (int b = m * perMinute; b < (m + 1) * perMinute; ++b) {
            const Block& blk = m_blocks[size_t(b)];
            for (int c = 0; c < 2; ++c) {
                sum.M[c] += blk.M[c];
                sum.P[c] += blk.P[c];
                sum.maxM[c] = std::max(sum.maxM[c], blk.maxM[c]);
                sum.maxP[c] = std::max(sum.maxP[c], blk.maxP[c]);
                sum.peakM[c] = std::max(sum.peakM[c], blk.peakM[c]);
                sum.peakP[c] = std::max(sum.peakP[c], blk.peakP[c]);
            }
        }
        m_minutes[size_t(m)] = sum;
    }
}

void LimitWindows::addBlock(const Block& b, bool jemals, Range sums[2])
{
    for (int c = 0; c < 2; ++c) {
        Range& r = sums[c];
        r.energy += b.M[c];
        r.maxEnergy = std::max(r.maxEnergy, b.maxM[c]);
        r.peak = std::max(r.peak, b.peakM[c]);
        // The pause part is added only when jemals is false; the measuring part always counts.
        if (!jemals) {
            r.energy += b.P[c];
            r.maxEnergy = std::max(r.maxEnergy, b.maxP[c]);
            r.peak = std::max(r.peak, b.peakP[c]);
        }
    }
}

void LimitWindows::addSlot(int i, bool jemals, Range sums[2]) const
{
    const TBlockwert& s = (*m_slots)[size_t(i)];
    if (!counted(s.Status, jemals))
        return;
    for (int c = 0; c < 2; ++c) {
        Range& r = sums[c];
        r.energy += s.Energie[c];
        r.maxEnergy = std::max(r.maxEnergy, s.Energie[c]);
        r.peak = std::max(r.peak, (*m_peaks)[size_t(i)][size_t(c)]);
    }
}

void LimitWindows::walkBack(int64_t last, const int* lengths, int count, bool jemals, Range* out) const
{
    Range sums[2];
    int done = 0;
    int64_t p = last;
    for (int k = 0; k < count; ++k) {
        // Lengths are cumulative and should not decrease. Each window continues from where the
        // previous one stopped. Example: {30, 900} walks 30 slots, records out[0], then walks 870
        // more and records out[1]. Channel 1's results go to out[count + k].
        const int stop = std::clamp(lengths[k], 0, int(Slots));
        while (done < stop) {
            const int left = stop - done;
            const int i = index(p);
            // The largest whole unit ending at p that still fits: a minute, a block or a slot.
            if ((i + 1) % MinuteLength == 0 && left >= MinuteLength) {
                addBlock(m_minutes[size_t(i / MinuteLength)], jemals, sums);
                p -= MinuteLength;
                done += MinuteLength;
            } else if ((i + 1) % BlockLength == 0 && left >= BlockLength) {
                addBlock(m_blocks[size_t(i / BlockLength)], jemals, sums);
                p -= BlockLength;
                done += BlockLength;
            } else {
                addSlot(i, jemals, sums);
                --p;
                ++done;
            }
        }
        out[k] = sums[0];
        out[count + k] = sums[1];
    }
}

void LimitWindows::windowsBack(const int* lengths, int count, bool jemals, Range* out) const
{
    // Nothing has been synced yet: all 2 * count results are empty ranges.
    if (m_newest < 0) {
        for (int k = 0; k < 2 * count; ++k)
            out[k] = Range{};
        return;
    }
    walkBack(m_newest, lengths, count, jemals, out);
}

LimitWindows::Range LimitWindows::range(int channel, int64_t first, int64_t last, bool jemals) const
{
    if (m_newest < 0 || last < first)
        return Range{};
    // The span is capped at Slots slots, so the walk never wraps onto slots it has already
    // counted.
    first = std::max(first, last - (Slots - 1));
    const int length = int(last - first + 1);
    Range out[2];
    walkBack(last, &length, 1, jemals, out);
    // channel & 1 maps any channel to 0 or 1.
    return out[channel & 1];
}

long double LimitWindows::energy(int channel, int lengthSlots, bool jemals) const
{
    return range(channel, m_newest - lengthSlots + 1, m_newest, jemals).energy;
}

float LimitWindows::leq(int channel, int lengthSlots, bool jemals) const
{
    // The window's full length, not the number of counted slots, is passed to windowLevel.
    return HeadroomMath::windowLevel(energy(channel, lengthSlots, jemals), lengthSlots);
}

float LimitWindows::fastMax(int channel, int lengthSlots, bool jemals) const
{
    return levelOf(range(channel, m_newest - lengthSlots + 1, m_newest, jemals).maxEnergy);
}

float LimitWindows::peakMax(int channel, int lengthSlots, bool jemals) const
{
    return range(channel, m_newest - lengthSlots + 1, m_newest, jemals).peak;
}

long double LimitWindows::blockEnergy(int channel, int blockSlots, bool jemals, int& elapsedSlots) const
{
    elapsedSlots = 0;
    if (m_newest < 0 || blockSlots <= 0)
        return 0.0L;
    // Blocks are aligned to absolute slot numbers: with blockSlots 900 and m_newest 2000, the
    // block starts at 1800 and elapsedSlots is 201.
    const int64_t start = m_newest - m_newest % blockSlots;
    elapsedSlots = int(m_newest - start + 1);
    return range(channel, start, m_newest, jemals).energy;
}

float LimitWindows::blockFastMax(int channel, int blockSlots, bool jemals) const
{
    if (m_newest < 0 || blockSlots <= 0)
        return 0.0f;
    return levelOf(range(channel, m_newest - m_newest % blockSlots, m_newest, jemals).maxEnergy);
}

float LimitWindows::blockPeakMax(int channel, int blockSlots, bool jemals) const
{
    if (m_newest < 0 || blockSlots <= 0)
        return 0.0f;
    return range(channel, m_newest - m_newest % blockSlots, m_newest, jemals).peak;
}

void LimitWindows::energiesOldestFirst(int channel, int lengthSlots, bool jemals,
                                       std::vector<long double>& out) const
{
    lengthSlots = std::clamp(lengthSlots, 0, int(Slots));
    // out is always lengthSlots long. Slots not counted, or all slots before the first sync, stay
    // 0.
    out.assign(size_t(lengthSlots), 0.0L);
    if (m_newest < 0)
        return;
    channel &= 1;
    // The walk starts at the oldest slot of the window and wraps from Slots - 1 back to 0.
    int i = index(m_newest - lengthSlots + 1);
    for (int k = 0; k < lengthSlots; ++k) {
        const TBlockwert& s = (*m_slots)[size_t(i)];
        if (counted(s.Status, jemals))
            out[size_t(k)] = s.Energie[channel];
        if (++i == Slots)
            i = 0;
    }
}

const TBlockwert& LimitWindows::slot(int64_t absolute) const
{
    // Any absolute number maps into the ring. Numbers more than Slots behind m_newest return
    // whatever slot now holds their position.
    return (*m_slots)[size_t(index(absolute))];
}

float LimitWindows::slotPeak(int64_t absolute, int channel) const
{
    return (*m_peaks)[size_t(index(absolute))][size_t(channel & 1)];
}

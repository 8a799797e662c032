#include "core/LimitWindows.h"

#include "core/Headroom.h"

#include <algorithm>
#include <cmath>

namespace {

inline bool counted(THardwareStatus status, bool jemals)
{
    return jemals ? status == hsMessung : isPauseOrMeasuring(status);
}

} // namespace

LimitWindows::LimitWindows()
    : m_slots(std::make_unique<std::array<TBlockwert, Slots>>()),
      m_peaks(std::make_unique<std::array<std::array<float, 2>, Slots>>())
{
    clear();
}

LimitWindows::~LimitWindows() = default;

float LimitWindows::levelOf(long double e)
{
    return e > 0.0L ? static_cast<float>(10.0L * std::log10(e)) : 0.0f;
}

int LimitWindows::index(int64_t absolute)
{
    const int64_t i = absolute % Slots;
    return int(i < 0 ? i + Slots : i);
}

void LimitWindows::emptySlot(int i)
{
    TBlockwert& s = (*m_slots)[size_t(i)];
    s.Energie[0] = s.Energie[1] = 0.0L;
    s.Status = hsPause;
    (*m_peaks)[size_t(i)] = {0.0f, 0.0f};
    m_changed[size_t(i / BlockLength)] = true;
}

void LimitWindows::clear()
{
    for (int i = 0; i < Slots; ++i)
        emptySlot(i);
    m_newest = -1;
}

void LimitWindows::sync(const TBlockwert* ring, int64_t newest, const float peak[2], bool hadSamples)
{
    if (newest < 0)
        return;
    // The engine's ring holds the slots newest - 17998 … newest + 1 (the one after the newest emptied).
    const int64_t ringOldest = newest - (EngineRingSlots - 2);
    int64_t from = ringOldest;
    if (m_newest < 0 || newest < m_newest - 10 || newest - m_newest >= Slots) {
        // First tick, the clock went back, or an hour or more passed: nothing here belongs to this hour.
        for (int i = 0; i < Slots; ++i)
            emptySlot(i);
    } else {
        // What the engine may have written since the last sync: its back-filled second before the last
        // newest slot onwards. Slots jumped over beyond the engine's ring are emptied.
        from = std::max(m_newest - 11, ringOldest);
        for (int64_t a = m_newest + 2; a < from; ++a)
            emptySlot(index(a));
    }
    for (int64_t a = from; a <= newest + 1; ++a) {
        const int i = index(a);
        const TBlockwert& src = ring[size_t(((a % EngineRingSlots) + EngineRingSlots) % EngineRingSlots)];
        TBlockwert& dst = (*m_slots)[size_t(i)];
        dst = src;
        std::array<float, 2>& p = (*m_peaks)[size_t(i)];
        if (m_newest < 0 || a > m_newest)
            p = {0.0f, 0.0f}; // a slot reached for the first time this hour
        if (a == newest && hadSamples) {
            for (int c = 0; c < 2; ++c)
                if (std::isfinite(peak[c]))
                    p[size_t(c)] = std::max(p[size_t(c)], peak[c]);
        }
        for (int c = 0; c < 2; ++c)
            if (dst.Energie[c] == 0.0L)
                p[size_t(c)] = 0.0f; // no value in the slot, no peak either
        m_changed[size_t(i / BlockLength)] = true;
    }
    m_newest = newest;
}

void LimitWindows::refreshBlocks() const
{
    for (int b = 0; b < BlockCount; ++b) {
        if (!m_changed[size_t(b)])
            continue;
        m_changed[size_t(b)] = false;
        Block blk;
        for (int i = b * BlockLength; i < (b + 1) * BlockLength; ++i) {
            const TBlockwert& s = (*m_slots)[size_t(i)];
            const std::array<float, 2>& p = (*m_peaks)[size_t(i)];
            for (int c = 0; c < 2; ++c) {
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
    }
}

void LimitWindows::addSlots(int channel, int a, int b, bool jemals, Range& r) const
{
    for (int i = a; i <= b; ++i) {
        const TBlockwert& s = (*m_slots)[size_t(i)];
        if (!counted(s.Status, jemals))
            continue;
        r.energy += s.Energie[channel];
        r.maxEnergy = std::max(r.maxEnergy, s.Energie[channel]);
        r.peak = std::max(r.peak, (*m_peaks)[size_t(i)][size_t(channel)]);
    }
}

LimitWindows::Range LimitWindows::range(int channel, int64_t first, int64_t last, bool jemals) const
{
    Range r;
    if (m_newest < 0 || last < first)
        return r;
    first = std::max(first, last - (Slots - 1));
    channel &= 1;
    refreshBlocks();
    // Walk the indices forward, wrapping once at most.
    auto walk = [&](int a, int b) {
        while (a <= b) {
            if (a % BlockLength == 0 && a + BlockLength - 1 <= b) {
                const Block& blk = m_blocks[size_t(a / BlockLength)];
                r.energy += blk.M[channel];
                r.maxEnergy = std::max(r.maxEnergy, blk.maxM[channel]);
                r.peak = std::max(r.peak, blk.peakM[channel]);
                if (!jemals) {
                    r.energy += blk.P[channel];
                    r.maxEnergy = std::max(r.maxEnergy, blk.maxP[channel]);
                    r.peak = std::max(r.peak, blk.peakP[channel]);
                }
                a += BlockLength;
            } else {
                const int end = std::min(b, (a / BlockLength + 1) * BlockLength - 1);
                addSlots(channel, a, end, jemals, r);
                a = end + 1;
            }
        }
    };
    const int ia = index(first);
    const int ib = index(last);
    if (ia <= ib && last - first < Slots)
        walk(ia, ib);
    else {
        walk(ia, Slots - 1);
        walk(0, ib);
    }
    return r;
}

long double LimitWindows::energy(int channel, int lengthSlots, bool jemals) const
{
    return range(channel, m_newest - lengthSlots + 1, m_newest, jemals).energy;
}

float LimitWindows::leq(int channel, int lengthSlots, bool jemals) const
{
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
    out.assign(size_t(lengthSlots), 0.0L);
    if (m_newest < 0)
        return;
    channel &= 1;
    const int64_t first = m_newest - lengthSlots + 1;
    for (int k = 0; k < lengthSlots; ++k) {
        const TBlockwert& s = (*m_slots)[size_t(index(first + k))];
        if (counted(s.Status, jemals))
            out[size_t(k)] = s.Energie[channel];
    }
}

const TBlockwert& LimitWindows::slot(int64_t absolute) const
{
    return (*m_slots)[size_t(index(absolute))];
}

float LimitWindows::slotPeak(int64_t absolute, int channel) const
{
    return (*m_peaks)[size_t(index(absolute))][size_t(channel & 1)];
}

#pragma once
// The last hour of 100 ms slots, for the windows regulation limits need beyond the engine's half-hour
// ring: Leq over any sliding window up to 60 minutes, the highest fast and peak level in it, and clock
// blocks up to an hour.
//
// The slots are addressed by their absolute number (milliseconds since 1899-12-30 divided by 100; the
// engine's ring slot is that number mod 18000, since half-hours begin on whole slots). After every tick
// the engine hands over its ring with sync(): the slots the tick may have written (the newest one, the
// back-filled second before it, the emptied one after it, skipped and emptied gaps) are copied, so this
// ring holds exactly what the engine's ring held for each slot while it was there. Slots older than the
// engine's ring keep their last copy; slots the clock jumped over are emptied, so a slot never holds a
// value from an earlier hour. Peak levels are not in the engine's ring: sync() takes the tick's own peak
// for the newest slot (the sound card's peak covers every sample since the previous tick).
//
// Which slots count is the engine's rule for its long windows (SummeB): before a measurement was ever
// started on the day those written in hsPause or hsMessung, afterwards only those in hsMessung; the
// divisor of a Leq is always the window length, not the slots counted.
//
// Sums are kept per block of 60 slots and per minute of 10 blocks, each summed afresh from its slots (its
// blocks) whenever one of them changed (never by subtracting), so a window costs its whole minutes, the
// blocks and slots at its two ends, and an empty block sums to exactly 0. Main thread only (the engine's
// tick).

#include "core/Messwerte.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class LimitWindows
{
public:
    static constexpr int Slots = 36000; // one hour
    static constexpr int BlockLength = 60;
    static constexpr int BlockCount = Slots / BlockLength;
    static constexpr int MinuteLength = 600;
    static constexpr int MinuteCount = Slots / MinuteLength;
    static constexpr int EngineRingSlots = 18000;

    LimitWindows();
    ~LimitWindows();
    LimitWindows(const LimitWindows&) = delete;
    LimitWindows& operator=(const LimitWindows&) = delete;

    // Everything empty, no slot synced yet.
    void clear();
    // After the engine's tick: `ring` is its half-hour ring (EngineRingSlots entries), `newest` the
    // absolute number of the slot that ended at this tick, `peak` the tick's peak levels per channel
    // (ignored when `hadSamples` is false: a tick without samples stores no peak).
    void sync(const TBlockwert* ring, int64_t newest, const float peak[2], bool hadSamples);
    // Absolute number of the newest slot synced (-1 before the first sync).
    int64_t newest() const { return m_newest; }

    // Counted energy of the last `lengthSlots` slots (1 … Slots) of channel `channel`, ending with the
    // newest; `jemals`: a measurement was started on the day (see the header comment).
    long double energy(int channel, int lengthSlots, bool jemals) const;
    // 10 · lg(energy / length + 0.001), as every window of the engine.
    float leq(int channel, int lengthSlots, bool jemals) const;
    // Highest fast level (from the stored energies) and highest peak level among the counted slots of the
    // window; 0 when none counts.
    float fastMax(int channel, int lengthSlots, bool jemals) const;
    float peakMax(int channel, int lengthSlots, bool jemals) const;

    // The clock block of `blockSlots` slots (a divisor of 36000) containing the newest slot: its counted
    // energy so far and how many of its slots have passed (the newest included).
    long double blockEnergy(int channel, int blockSlots, bool jemals, int& elapsedSlots) const;
    float blockFastMax(int channel, int blockSlots, bool jemals) const;
    float blockPeakMax(int channel, int blockSlots, bool jemals) const;

    // The counted energies of the last `lengthSlots` slots, oldest first (0 for a slot that does not
    // count), into `out` (resized).
    void energiesOldestFirst(int channel, int lengthSlots, bool jemals, std::vector<long double>& out) const;

    // One slot by absolute number (for tests): its copy of the engine's slot and its peak levels.
    const TBlockwert& slot(int64_t absolute) const;
    float slotPeak(int64_t absolute, int channel) const;

    // Counted sums of the slots first … last (absolute numbers; at most the last Slots of them): energy,
    // highest slot energy, highest peak level.
    struct Range
    {
        long double energy = 0.0L;
        long double maxEnergy = 0.0L;
        float peak = 0.0f;
    };
    Range range(int channel, int64_t first, int64_t last, bool jemals) const;
    // Several windows ending with the newest slot in one walk, for both channels: `lengths` ascending (each
    // 1 … Slots); out[channel * count + k] receives the window of lengths[k].
    void windowsBack(const int* lengths, int count, bool jemals, Range* out) const;
    // 10 · lg(energy) of a slot energy, 0 for none.
    static float levelOf(long double slotEnergy);

private:
    struct Block
    {
        long double M[2] = {0.0L, 0.0L};    // energy of the slots written in hsMessung
        long double P[2] = {0.0L, 0.0L};    // and in hsPause
        long double maxM[2] = {0.0L, 0.0L}; // highest energy among them
        long double maxP[2] = {0.0L, 0.0L};
        float peakM[2] = {0.0f, 0.0f}; // highest peak level among them
        float peakP[2] = {0.0f, 0.0f};
    };

    static int index(int64_t absolute);
    void emptySlot(int i);
    void markChanged(int i);
    void refreshBlocks();
    // Walks back from absolute slot `last` over `total` slots for both channels, calling stop(k) after
    // lengths[k] slots; sums[c] hold the running sums.
    void walkBack(int64_t last, const int* lengths, int count, bool jemals, Range* out) const;
    static void addBlock(const Block& b, bool jemals, Range sums[2]);
    void addSlot(int i, bool jemals, Range sums[2]) const;

    std::unique_ptr<std::array<TBlockwert, Slots>> m_slots;
    std::unique_ptr<std::array<std::array<float, 2>, Slots>> m_peaks;
    std::array<Block, BlockCount> m_blocks{};
    std::array<Block, MinuteCount> m_minutes{};
    std::array<bool, BlockCount> m_changed{};
    std::vector<int> m_changedList; // blocks to sum afresh at the end of the next sync
    int64_t m_newest = -1;
};

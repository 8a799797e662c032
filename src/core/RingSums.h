#pragma once
// Window sums over the half-hour ring without scanning all 18000 slots every tick.
//
// The ring is cut into blocks of 60 slots. Each block keeps, per channel, the energy of its slots
// written in hsMessung and of those written in hsPause, and how many slots of each state it holds. A
// block is summed afresh from its slots whenever one of them changed (never by subtracting), so a block
// whose slots are all empty sums to exactly 0 and no rounding error builds up over a long run. A window
// is then its whole blocks plus the slots at its two ends. The results equal the full backward scan up
// to the order of the extended-precision additions.

#include "core/Messwerte.h"

#include <array>

class RingSums
{
public:
    static constexpr int Slots = 18000;
    static constexpr int BlockLength = 60;
    static constexpr int BlockCount = Slots / BlockLength;

    // Energy and slot count of the slots in hsMessung (M) and in hsPause (P); other states count nowhere.
    // Leer counts, per channel and whatever the state, the slots that hold no value (energy 0); Fremd
    // the slots holding a value of another state (a calibration or correction run).
    struct PartialSum
    {
        long double M[2] = {0.0L, 0.0L};
        long double P[2] = {0.0L, 0.0L};
        int countM = 0;
        int countP = 0;
        int Leer[2] = {0, 0};
        int Fremd[2] = {0, 0};
    };

    // Every block is summed again at the next refreshFrom.
    void markAllChanged();
    void markSlotChanged(int slot) { m_blockChanged[unsigned(slot) / BlockLength] = true; }
    // Sums the changed blocks of `ring` (Slots entries) afresh.
    void refreshFrom(const TBlockwert* ring);

    // Adds the slots that lie von+1 … bis slots back from the newest slot z (offset 1 is z itself,
    // offset i is slot (z − i + 1) mod Slots); 0 <= von <= bis <= Slots.
    void addBackRange(const TBlockwert* ring, int z, int von, int bis, PartialSum& total) const;

private:
    struct Block
    {
        long double M[2] = {0.0L, 0.0L};
        long double P[2] = {0.0L, 0.0L};
        int countM = 0;
        int countP = 0;
        int Leer[2] = {0, 0};
        int Fremd[2] = {0, 0};
    };

    // Slots a … b inclusive, a <= b, without wrapping.
    void addRange(const TBlockwert* ring, int a, int b, PartialSum& total) const;
    static void addSlots(const TBlockwert* ring, int a, int b, PartialSum& total);

    std::array<Block, BlockCount> m_blocks{};
    std::array<bool, BlockCount> m_blockChanged{};
};

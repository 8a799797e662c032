/*
 * Keeps per-block totals of a fixed ring of slots so that a window sum needs only whole blocks
 * plus a few loose end slots. markSlotChanged and markAllChanged flag blocks, and refreshFrom
 * re-sums the flagged ones from the ring. addBackRange splits a backward window into at most two
 * non-wrapping ranges for addRange, which adds cached block totals and scans partial blocks with
 * addSlots. Queries read only the cached blocks, so refreshFrom must run after the ring changes.
 */
#include "core/RingSums.h"

void RingSums::markAllChanged()
{
    m_blockChanged.fill(true);
}

void RingSums::refreshFrom(const TBlockwert* ring)
{
    for (int b = 0; b < BlockCount; ++b) {
        if (!m_blockChanged[b])
            continue;
        m_blockChanged[b] = false;
        PartialSum s;
        // Block b covers slots b·60 … b·60+59; for example, b = 2 covers slots 120 … 179.
        addSlots(ring, b * BlockLength, b * BlockLength + BlockLength - 1, s);
        Block& blk = m_blocks[b];
        for (int c = 0; c < 2; ++c) {
            blk.M[c] = s.M[c];
            blk.P[c] = s.P[c];
            blk.Leer[c] = s.Leer[c];
            blk.Fremd[c] = s.Fremd[c];
        }
        blk.countM = s.countM;
        blk.countP = s.countP;
    }
}

void RingSums::addSlots(const TBlockwert* ring, int a, int b, PartialSum& total)
{
    for (int s = a; s <= b; ++s) {
        const TBlockwert& w = ring[s];
        // A slot with zero energy counts as Leer in any state, so an hsMessung slot holding 0 also
        // raises countM.
        total.Leer[0] += w.Energie[0] == 0.0L;
        total.Leer[1] += w.Energie[1] == 0.0L;
        if (w.Status == hsMessung) {
            total.M[0] += w.Energie[0];
            total.M[1] += w.Energie[1];
            ++total.countM;
        } else if (w.Status == hsPause) {
            total.P[0] += w.Energie[0];
            total.P[1] += w.Energie[1];
            ++total.countP;
        } else {
            // Only slots of other states that hold a nonzero value count as Fremd.
            total.Fremd[0] += w.Energie[0] != 0.0L;
            total.Fremd[1] += w.Energie[1] != 0.0L;
        }
    }
}

void RingSums::addRange(const TBlockwert* ring, int a, int b, PartialSum& total) const
{
    int ba = a / BlockLength;
    int bb = b / BlockLength;
    if (ba == bb) {
        // A range that is exactly one block, for example 60 … 119, raises bb to 2, so the loop
        // takes block 1's cached sum.
        if (a % BlockLength == 0 && b % BlockLength == BlockLength - 1)
            ++bb; // the whole block: take its sum below
        else {
            addSlots(ring, a, b, total);
            return;
        }
    } else {
        // For a = 70 and b = 250, slots 70–119 and 240–250 are scanned, and blocks 2 and 3 (slots
        // 120–239) come from the cache.
        if (a % BlockLength != 0) {
            addSlots(ring, a, (ba + 1) * BlockLength - 1, total);
            ++ba;
        }
        if (b % BlockLength != BlockLength - 1)
            addSlots(ring, bb * BlockLength, b, total);
        else
            ++bb;
    }
    for (int k = ba; k < bb; ++k) {
        const Block& blk = m_blocks[k];
        total.M[0] += blk.M[0];
        total.M[1] += blk.M[1];
        total.P[0] += blk.P[0];
        total.P[1] += blk.P[1];
        total.countM += blk.countM;
        total.countP += blk.countP;
        total.Leer[0] += blk.Leer[0];
        total.Leer[1] += blk.Leer[1];
        total.Fremd[0] += blk.Fremd[0];
        total.Fremd[1] += blk.Fremd[1];
    }
}

void RingSums::addBackRange(const TBlockwert* ring, int z, int von, int bis, PartialSum& total) const
{
    const int itemCount = bis - von;
    if (itemCount <= 0)
        return;
    // Oldest and newest slot of the range, walking forward in the ring.
    const int lo = ((z - bis + 1) % Slots + Slots) % Slots;
    const int hi = ((z - von) % Slots + Slots) % Slots;
    // For z = 5, von = 0 and bis = 10, lo is 17996 and hi is 5, so the range wraps into slots
    // 17996–17999 and 0–5, which is ten slots.
    if (lo + itemCount - 1 < Slots)
        addRange(ring, lo, lo + itemCount - 1, total);
    else {
        addRange(ring, lo, Slots - 1, total);
        addRange(ring, 0, hi, total);
    }
}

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
        Teilsumme s;
        addSlots(ring, b * BlockLength, b * BlockLength + BlockLength - 1, s);
        Block& blk = m_blocks[b];
        for (int c = 0; c < 2; ++c) {
            blk.M[c] = s.M[c];
            blk.P[c] = s.P[c];
            blk.Leer[c] = s.Leer[c];
        }
        blk.countM = s.countM;
        blk.countP = s.countP;
    }
}

void RingSums::addSlots(const TBlockwert* ring, int a, int b, Teilsumme& summe)
{
    for (int s = a; s <= b; ++s) {
        const TBlockwert& w = ring[s];
        summe.Leer[0] += w.Energie[0] == 0.0L;
        summe.Leer[1] += w.Energie[1] == 0.0L;
        if (w.Status == hsMessung) {
            summe.M[0] += w.Energie[0];
            summe.M[1] += w.Energie[1];
            ++summe.countM;
        } else if (w.Status == hsPause) {
            summe.P[0] += w.Energie[0];
            summe.P[1] += w.Energie[1];
            ++summe.countP;
        }
    }
}

void RingSums::addRange(const TBlockwert* ring, int a, int b, Teilsumme& summe) const
{
    int ba = a / BlockLength;
    int bb = b / BlockLength;
    if (ba == bb) {
        if (a % BlockLength == 0 && b % BlockLength == BlockLength - 1)
            ++bb; // the whole block: take its sum below
        else {
            addSlots(ring, a, b, summe);
            return;
        }
    } else {
        if (a % BlockLength != 0) {
            addSlots(ring, a, (ba + 1) * BlockLength - 1, summe);
            ++ba;
        }
        if (b % BlockLength != BlockLength - 1)
            addSlots(ring, bb * BlockLength, b, summe);
        else
            ++bb;
    }
    for (int k = ba; k < bb; ++k) {
        const Block& blk = m_blocks[k];
        summe.M[0] += blk.M[0];
        summe.M[1] += blk.M[1];
        summe.P[0] += blk.P[0];
        summe.P[1] += blk.P[1];
        summe.countM += blk.countM;
        summe.countP += blk.countP;
        summe.Leer[0] += blk.Leer[0];
        summe.Leer[1] += blk.Leer[1];
    }
}

void RingSums::addBackRange(const TBlockwert* ring, int z, int von, int bis, Teilsumme& summe) const
{
    const int anzahl = bis - von;
    if (anzahl <= 0)
        return;
    // Oldest and newest slot of the range, walking forward in the ring.
    const int lo = ((z - bis + 1) % Slots + Slots) % Slots;
    const int hi = ((z - von) % Slots + Slots) % Slots;
    if (lo + anzahl - 1 < Slots)
        addRange(ring, lo, lo + anzahl - 1, summe);
    else {
        addRange(ring, lo, Slots - 1, summe);
        addRange(ring, 0, hi, summe);
    }
}

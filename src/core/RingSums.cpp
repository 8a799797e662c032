#include "core/RingSums.h"

void RingSums::AllesGeaendert()
{
    m_geaendert.fill(true);
}

void RingSums::Aktualisieren(const TBlockwert* ring)
{
    for (int b = 0; b < Bloecke; ++b) {
        if (!m_geaendert[b])
            continue;
        m_geaendert[b] = false;
        Teilsumme s;
        addSlots(ring, b * BlockLaenge, b * BlockLaenge + BlockLaenge - 1, s);
        Block& blk = m_bloecke[b];
        for (int c = 0; c < 2; ++c) {
            blk.M[c] = s.M[c];
            blk.P[c] = s.P[c];
            blk.Leer[c] = s.Leer[c];
        }
        blk.ZahlM = s.ZahlM;
        blk.ZahlP = s.ZahlP;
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
            ++summe.ZahlM;
        } else if (w.Status == hsPause) {
            summe.P[0] += w.Energie[0];
            summe.P[1] += w.Energie[1];
            ++summe.ZahlP;
        }
    }
}

void RingSums::addBereich(const TBlockwert* ring, int a, int b, Teilsumme& summe) const
{
    int ba = a / BlockLaenge;
    int bb = b / BlockLaenge;
    if (ba == bb) {
        if (a % BlockLaenge == 0 && b % BlockLaenge == BlockLaenge - 1)
            ++bb; // the whole block: take its sum below
        else {
            addSlots(ring, a, b, summe);
            return;
        }
    } else {
        if (a % BlockLaenge != 0) {
            addSlots(ring, a, (ba + 1) * BlockLaenge - 1, summe);
            ++ba;
        }
        if (b % BlockLaenge != BlockLaenge - 1)
            addSlots(ring, bb * BlockLaenge, b, summe);
        else
            ++bb;
    }
    for (int k = ba; k < bb; ++k) {
        const Block& blk = m_bloecke[k];
        summe.M[0] += blk.M[0];
        summe.M[1] += blk.M[1];
        summe.P[0] += blk.P[0];
        summe.P[1] += blk.P[1];
        summe.ZahlM += blk.ZahlM;
        summe.ZahlP += blk.ZahlP;
        summe.Leer[0] += blk.Leer[0];
        summe.Leer[1] += blk.Leer[1];
    }
}

void RingSums::Addieren(const TBlockwert* ring, int z, int von, int bis, Teilsumme& summe) const
{
    const int anzahl = bis - von;
    if (anzahl <= 0)
        return;
    // Oldest and newest slot of the range, walking forward in the ring.
    const int lo = ((z - bis + 1) % Slots + Slots) % Slots;
    const int hi = ((z - von) % Slots + Slots) % Slots;
    if (lo + anzahl - 1 < Slots)
        addBereich(ring, lo, lo + anzahl - 1, summe);
    else {
        addBereich(ring, lo, Slots - 1, summe);
        addBereich(ring, 0, hi, summe);
    }
}

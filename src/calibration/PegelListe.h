#pragma once
// The sample list of a calibration or correction measurement: one sample per 100 ms tick (levels and
// peaks of both channels and their differences), evaluated as the energetic mean of the tightest
// window of consecutive sorted values.

#include <cstddef>
#include <vector>

enum TPegelListePaarItem {
    piPegel,
    piPeak,
};

// One sample. Index 0: channel 0, 1: channel 1, 2: channel 1 minus channel 0 (dB).
struct TPegelListPaar
{
    float FPegel[3] = {0.0f, 0.0f, 0.0f};
    float FPeak[3] = {0.0f, 0.0f, 0.0f};

    float Wert(int aKanal, TPegelListePaarItem aItem) const
    {
        return aItem == piPeak ? FPeak[aKanal] : FPegel[aKanal];
    }
};

struct TPegelListErgebnis
{
    float Mittel = 0.0f; // energetic mean of the chosen window, dB
    float Diff = 200.0f; // spread of that window, dB
    // A window was chosen and its mean is a finite level. False when there are fewer samples than
    // AusschlussCount + 1 or no window has a finite spread (every sample -inf or NaN, for instance);
    // Mittel and Diff then mean nothing.
    bool resultValid = false;
};

class TPegelListe
{
public:
    void Clear() { FPaarList.clear(); }
    // Differences are computed here: channel 1 minus channel 0.
    void Add(float aPegel0, float aPegel1, float aPeak0, float aPeak1);
    int Count() const { return int(FPaarList.size()); }
    const TPegelListPaar& Paar(int i) const { return FPaarList[size_t(i)]; }

    // Sorts the samples ascending by the chosen value of channel aKanal (0, 1, or 2 for the difference),
    // then looks at every window of Count - AusschlussCount consecutive samples, starting at 0 …
    // AusschlussCount, and returns the energetic mean of the one with the smallest spread (the first of
    // equal spreads). NaN sorts after every number, so the order stays a strict weak ordering whatever a
    // source delivers.
    TPegelListErgebnis Auswerten(int aKanal, TPegelListePaarItem aItem);

    int AusschlussCount() const { return FAusschlussCount; }
    void SetAusschlussCount(int value) { FAusschlussCount = value < 0 ? 0 : value; }

private:
    std::vector<TPegelListPaar> FPaarList;
    int FAusschlussCount = 10;
};

#include "calibration/PegelListe.h"

#include <algorithm>
#include <cmath>

void TPegelListe::Add(float aPegel0, float aPegel1, float aPeak0, float aPeak1)
{
    TPegelListPaar p;
    p.FPegel[0] = aPegel0;
    p.FPegel[1] = aPegel1;
    p.FPegel[2] = aPegel1 - aPegel0;
    p.FPeak[0] = aPeak0;
    p.FPeak[1] = aPeak1;
    p.FPeak[2] = aPeak1 - aPeak0;
    FPaarList.push_back(p);
}

TPegelListErgebnis TPegelListe::Auswerten(int aKanal, TPegelListePaarItem aItem)
{
    TPegelListErgebnis r;
    if (aKanal < 0 || aKanal > 2)
        return r;
    // Exact comparison of the values: comparing rounded differences would call values 0.0005 apart
    // equal without that being transitive, and std::sort may then run off the ends of the list.
    std::sort(FPaarList.begin(), FPaarList.end(),
              [aKanal, aItem](const TPegelListPaar& a, const TPegelListPaar& b) {
                  const float x = a.Wert(aKanal, aItem);
                  const float y = b.Wert(aKanal, aItem);
                  return !std::isnan(x) && (std::isnan(y) || x < y);
              });

    const int n = Count() - FAusschlussCount;
    if (n < 1)
        return r;
    for (int i = 0; i <= FAusschlussCount; ++i) {
        const float erster = FPaarList[size_t(i)].Wert(aKanal, aItem);
        const float letzter = FPaarList[size_t(i + n - 1)].Wert(aKanal, aItem);
        const float spread = std::fabs(erster - letzter);
        // NaN and infinite spreads never win: a window reaching -inf or NaN has no mean.
        if (spread < r.Diff) {
            double total = 0.0;
            for (int j = i; j < i + n; ++j)
                total += std::pow(10.0, double(FPaarList[size_t(j)].Wert(aKanal, aItem)) / 10.0);
            r.Diff = spread;
            r.Mittel = float(10.0 * std::log10(total / n));
            r.resultValid = true;
        }
    }
    if (!std::isfinite(r.Mittel))
        r.resultValid = false;
    return r;
}

#pragma once
// The dose of the current 30-minute block for both channels, in percent of the level the display setup
// counts as 100 % ("Dosis1" for channel 0 = A, "Dosis2" for channel 1 = C). The engine's dose is reckoned
// against 99 dB; each dB the 100 % level lies below 99 multiplies it by 10^0.1.
//
// One instance per running program, owned by the session: the engine rescales "DosisLimiter" with its
// 100 % levels (IDosis100), relays, e-mail alarm and DMX read its doses (IDoseValues), the dose panel
// paints them. Main thread only.

#include "core/EngineInterfaces.h"

#include <QString>

class TCustomIniFile;
class TStringIniFile;

class DoseValues : public IDosis100, public IDoseValues
{
public:
    // The 100 % levels of both channels from a display setup: `APre` + "1" and `APre` + "2" of section
    // `ASec` (the main window passes "Dosis"). Below 60 dB or unreadable: 99 dB.
    void LoadIniValues(const TCustomIniFile& AIni, const QString& ASec, const QString& APre);
    // Block time and the doses of both channels from the dose document "DOS" (missing keys read as 0).
    void Calc(const TStringIniFile& AIniDos);

    // Dose of channel 0 or 1 in percent of its 100 % level (0 for any other channel).
    float GetDosisValue(int aKanal) const override;
    // 100 % level of channel `AKanal & 1` in dB (99 before the first setup).
    float GetDosis100(int AKanal) const override;
    // Elapsed share of the current 30-minute block, percent ("Zeitdosis" of "DOS").
    float Zeitdosis() const { return m_timeDose; }

private:
    float m_doses[2] = {0.0f, 0.0f};
    // 99 dB before the first setup: the engine must not rescale against 0 dB.
    float m_dose100[2] = {99.0f, 99.0f};
    float m_timeDose = 0.0f;
};

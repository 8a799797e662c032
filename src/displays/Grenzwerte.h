#pragma once
// The limits a display setup puts on the day. With the regulation preset DIN 15905-5 (the default, see
// core/RegulationPreset.h): the 30-minute level of channel 1 against the level the setup counts as 100 %
// dose ("Dosis1", the reference level of the dose), and the peak level of channel 2 against the graph's red
// peak threshold ("GrafikPeakRot"). With another preset: that preset's limits. The graph draws them as
// lines, the printed protocol sums up the day against them.

#include "core/RegulationPreset.h"

#include <QChar>
#include <QList>
#include <QString>

class TCustomIniFile;
class TMwTag;

struct TGrenzwert
{
    enum class Art {
        Leq30,   // the half-hour's energy spread over 30 minutes (half-hour record "Leq30")
        Peak,    // the peak level (minute record "Lpeak")
        Leq,     // the minutes' energy over `minuten` minutes: every run of that many consecutive minutes
                 // (`gleitend`) or the clock blocks of that length (minute records "Leq")
        FastMax, // the highest fast level (minute record "Lmax")
    };
    Art art = Art::Leq30;
    int Kanal = 0;    // 0 or 1
    float Pegel = 99; // dB
    QString name;     // "LAeq 30 min", "LCpeak": the quantity with the channel's weighting letter
    int minuten = 30;      // Art::Leq: window length in minutes
    bool gleitend = false; // Art::Leq: sliding window (true) or clock blocks

    bool operator==(const TGrenzwert&) const = default;
};

// The limits of setup section `ASec` (null settings: the defaults, 99 dB and 135 dB). `filter0` and
// `filter1` are the channels' weighting letters. A 100 % level below 60 dB or unreadable counts as
// 99 dB, as the dose does; a limit that is not a finite level is left out.
QList<TGrenzwert> GrenzwerteDerEinstellung(const TCustomIniFile* AIni, const QString& ASec,
                                           QChar filter0 = 'A', QChar filter1 = 'C');

// The limits of a regulation preset as the day record can check them: a Leq limit over whole minutes
// (windows shorter than a minute or not a whole number of minutes are rounded up to the next minute), a
// peak or fast maximum against the minute maxima. A 30-minute clock block of channel 0 gives Art::Leq30.
QList<TGrenzwert> GrenzwerteDerVorgabe(const RegulationPreset& preset, QChar filter0 = 'A', QChar filter1 = 'C');

// The measured span of a day: from the first measured minute (0 … 1439) rounded down to its half-hour
// to the minute after the last one rounded up to the next half-hour. False (and 0 … 1440) when no minute
// was measured.
bool measuredSpan(const TMwTag& tag, int& von, int& bis);

#pragma once
// Where the event stands against the preset in force: per limit the window's value, the headroom and the
// time to the limit (computed by the engine, KX6Engine::limitStatus), and the alarm (kept by the session,
// LimitAlarm). Both travel in section "Grenzwerte" of "MOM", so that windows, viewers and the web
// dashboard all read them the same way (readFrom), whether the values were measured here or received:
//
//     [Grenzwerte]
//     Vorgabe=FR-2017-1244          preset key
//     VorgabeName=Frankreich, ...   its shown name
//     Anzahl=2                      number of limits
//     Name_1=LAeq 15 min            per limit i = 1 … Anzahl:
//     Grenze_1=102                    the limit (dB)
//     Wert_1=98,4                     the window's value now (dB)
//     Ueber_1=N                       J: the value is above the limit
//     Reserve_1=99,1                  headroom: a level ("0.0"), "-" (over) or "frei"
//     ReserveArt_1=Pegel              "Pegel", "Ueber" or "frei"
//     Restzeit_1=-1                   seconds until the limit at the current Leq 30 s; -1: not reached
//     Alarm=N                       J: an alarm is raised and not yet acknowledged
//     AlarmNummer=0                 counts raised alarms since the start (a viewer sees a new one)
//     AlarmArt=                     the last raise: "Ueber" (limit passed), "Vorwarnung" (the limit is
//                                   near), "KeinSignal"; empty before the first
//     AlarmGrenzwert=1              its limit (1 … Anzahl), 0 for "KeinSignal"
//     AlarmName=LAeq 15 min         the limit's name
//     AlarmWert=102,3               the window's value when raised (dB; for "KeinSignal" the LS)
//     AlarmRestzeit=55              "Vorwarnung": seconds left to the limit then
//     AlarmGrenze=102               the limit (dB; for "KeinSignal" the floor)
//     AlarmZeit=21:04:05            its time, "hh:mm:ss"
//     KeinSignal=N                  J: the no-signal condition holds now
//     AlarmAktiv=N                  J: alarms are switched on in the settings
//
// The wire carries one byte per character, ASCII only: so every value here is ASCII, the headroom's "—"
// travels as "-" beside its kind, and the alarm travels as its parts; the receiver builds the text in its
// own language (AlarmView::text) and takes a built-in preset's name from its key.
//
// Floats are in the system's number format (TStringIniFile); the section is written in place every tick,
// keys are never removed (a preset with fewer limits leaves "Anzahl" smaller).

#include "core/Headroom.h"
#include "core/RegulationPreset.h"

#include <QList>
#include <QString>

class TStringIniFile;

struct LimitState
{
    RegulationLimit limit;
    float value = 0.0f;  // the window's level now (Leq, or the highest peak / fast level of the window)
    bool over = false;   // value > limit.level
    Headroom headroom;   // see Headroom.h; for Peak and FastMax: the limit itself unless passed ("—")
    int secondsToLimit = -1; // Leq limits: at the current Leq 30 s; 0 when over, -1 when not reached

    bool operator==(const LimitState&) const = default;
};

struct AlarmView
{
    enum class Kind {
        None,       // nothing raised yet
        LimitPassed, // "Ueber"
        LimitNear,   // "Vorwarnung"
        NoSignal,    // "KeinSignal"
    };
    bool enabled = false;  // "AlarmAktiv"
    bool raised = false;   // "Alarm": raised and not acknowledged
    int number = 0;        // "AlarmNummer"
    Kind kind = Kind::None; // "AlarmArt"
    int limitNumber = 0;   // "AlarmGrenzwert": 1-based, 0 for NoSignal
    QString limitName;     // "AlarmName"
    float value = 0.0f;    // "AlarmWert"
    int seconds = 0;       // "AlarmRestzeit" (LimitNear), the quiet's seconds (NoSignal)
    float limit = 0.0f;    // "AlarmGrenze"
    QString time;          // "AlarmZeit"
    bool noSignal = false; // "KeinSignal"

    // The alarm as the event log and the windows word it, in the current language ("Grenzwert LAeq
    // 15 min überschritten: 102,3 dB (Grenzwert 102,0 dB)"); empty for Kind::None.
    QString text() const;
    bool operator==(const AlarmView&) const = default;
};

struct LimitStatus
{
    QString presetKey;
    QString presetName;
    QList<LimitState> limits;
    AlarmView alarm;

    // Headroom as shown: FormatFloat("0.0") of the level, "—" (Over) or "frei" (Free).
    static QString headroomText(const Headroom& h);
    // The shown name of a preset key: a built-in preset's own name, otherwise `fallback`.
    static QString presetNameOf(const QString& key, const QString& fallback);

    // The limits' part (everything but the alarm keys) into section "Grenzwerte" of `mom`.
    void writeLimitsTo(TStringIniFile& mom) const;
    // The alarm keys into section "Grenzwerte" of `mom`.
    void writeAlarmTo(TStringIniFile& mom) const;
    // Both parts back from a document (missing keys: defaults; no section: no limits, no alarm).
    static LimitStatus readFrom(const TStringIniFile& mom);
};

inline constexpr const char* LimitStatusSection = "Grenzwerte";

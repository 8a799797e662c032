#pragma once
// The alarm the operator must not miss: raised when a limit of the preset in force is passed, when the
// time to a limit at the current Leq 30 s falls to the warning time (a minute by default) or less, and when
// the signal stays below a floor for a set time ("no signal": the input delivers samples, but quiet ones -
// a lost input is its own state and no such alarm). Each raise gives one event-log line with the time,
// the value and the limit; the window calls acknowledge() on a click, which clears the raised state.
//
// Re-raising: a condition raises once when it begins (the limit goes from within to over, the time to it
// from above the warning time to at most it, the quiet from shorter to the set time). While it holds it
// does not raise again, acknowledged or not; it raises again only after it has ended and begins anew. A
// limit that is passed while its warning was raised raises its own alarm (passing is worse than the
// warning). So an acknowledged alarm stays quiet while the level stays over, and the value areas keep
// showing "—" and red meanwhile.
//
// Settings, section "Grenzwertalarm" of the settings file (read by readSettings; nothing is written unless
// the user changes something, so an untouched file stays as it is):
//     Aktiv=0              1: alarms on. Off by default: the program then behaves exactly as before
//     Vorwarnung=60        seconds: warning when the limit is this close at the current Leq 30 s (0: none)
//     KeinSignalPegel=40   dB(A): "no signal" below this LS of channel 0 ...
//     KeinSignalSekunden=60   ... for this many seconds while measuring (0: no such alarm)
//     Ton=0                1: the window sounds on a raise (the window reads it; nothing here plays)
//
// Plain logic: fed once per engine tick by the session, which writes the event lines and publishes the
// state. Main thread only.

#include "core/LimitStatus.h"
#include "platform/DateTime.h"

#include <QList>
#include <QString>

#include <optional>

class TCustomIniFile;

struct AlarmSettings
{
    bool enabled = false;
    int warningSeconds = 60;
    float noSignalLevel = 40.0f;
    int noSignalSeconds = 60;
    bool sound = false;

    static constexpr const char* Section = "Grenzwertalarm";
    static AlarmSettings read(const TCustomIniFile& ini);
    void write(TCustomIniFile& ini) const;
    bool operator==(const AlarmSettings&) const = default;
};

// One raise or acknowledgement: what the event log gets (the session prefixes the time as every event
// line). `view` is the alarm as "MOM" carries it after this event; `text` its wording (AlarmView::text, or
// the acknowledgement's numbered text).
struct AlarmEvent
{
    bool acknowledgement = false;
    AlarmView view;
    QString text;

    bool operator==(const AlarmEvent&) const = default;
};

class LimitAlarm
{
public:
    void setSettings(const AlarmSettings& settings);
    const AlarmSettings& settings() const { return m_settings; }

    // One tick. `limits`: the engine's limit states (the preset in force); `measuring`: a measurement runs
    // (nothing is raised otherwise; conditions that held end); `inputLost`: the input is lost (no "no
    // signal" then); `ls0`: LS of channel 0 (dB); `now`: the tick's time. Returns the raises of this tick,
    // in limit order, "no signal" last.
    QList<AlarmEvent> evaluate(const QList<LimitState>& limits, bool measuring, bool inputLost, float ls0,
                               TDateTime now);
    // The operator's click: clears the raised state. Returns the event to log; nullopt when no alarm was
    // raised.
    std::optional<AlarmEvent> acknowledge(TDateTime now);
    // A different preset came into force: the conditions start afresh (nothing raised is cleared).
    void presetChanged();

    bool raised() const { return m_view.raised; }
    // What "MOM" carries (LimitStatus::writeAlarmTo).
    const AlarmView& view() const { return m_view; }

private:
    struct Condition
    {
        bool over = false; // the limit is passed
        bool near = false; // the warning holds
    };
    void raise(AlarmView::Kind kind, int limitNumber, const QString& name, float value, float limit,
               TDateTime now, QList<AlarmEvent>& out);

    AlarmSettings m_settings;
    QList<Condition> m_conditions;
    double m_quietSince = -1.0; // time the quiet began (TDateTime), -1 while not quiet
    bool m_noSignal = false;    // the no-signal condition holds (raised once)
    AlarmView m_view;
};

/*
 * Reads and writes the alarm settings, holding each value to a range, and runs the alarm's state
 * machine once per tick. evaluate keeps one Condition per limit, matched by position in the limits
 * list, plus the time the quiet began. It calls raise only when a condition begins to hold. raise
 * updates the shared view, counts the alarm and appends one event. setSettings (when switching
 * off) and presetChanged clear the conditions, so whatever holds on the next tick counts as
 * beginning. acknowledge only clears the raised flag and leaves the conditions alone, so a
 * condition that still holds stays quiet.
 */
#include "core/LimitAlarm.h"

#include "localisation/Sprache.h"
#include "platform/CustomIniFile.h"
#include "platform/Formatting.h"

#include <algorithm>
#include <cmath>

namespace {

const QString kSection = QString::fromLatin1(AlarmSettings::Section);

} // namespace

AlarmSettings AlarmSettings::read(const TCustomIniFile& ini)
{
    AlarmSettings s;
    // Only an exact 1 switches alarms on; 2 or any other value leaves them off.
    s.enabled = ini.ReadInteger(kSection, QStringLiteral("Aktiv"), 0) == 1;
    // Out-of-range values are clamped: 5000 becomes 3600 and -5 becomes 0. Zero switches the
    // warning off, because evaluate's near test needs warningSeconds > 0.
    s.warningSeconds = std::clamp(ini.ReadInteger(kSection, QStringLiteral("Vorwarnung"), 60), 0, 3600);
    const double floor = ini.ReadFloat(kSection, QStringLiteral("KeinSignalPegel"), 40.0);
    // An invalid floor is not clamped but replaced: NaN, -5 or 200 all give the 40 dB default.
    s.noSignalLevel = std::isfinite(floor) && floor >= 0.0 && floor <= 160.0 ? float(floor) : 40.0f;
    // Zero switches the no-signal alarm off (see evaluate).
    s.noSignalSeconds = std::clamp(ini.ReadInteger(kSection, QStringLiteral("KeinSignalSekunden"), 60), 0, 86400);
    s.sound = ini.ReadInteger(kSection, QStringLiteral("Ton"), 0) == 1;
    return s;
}

void AlarmSettings::write(TCustomIniFile& ini) const
{
    ini.WriteInteger(kSection, QStringLiteral("Aktiv"), enabled ? 1 : 0);
    ini.WriteInteger(kSection, QStringLiteral("Vorwarnung"), warningSeconds);
    ini.WriteFloat(kSection, QStringLiteral("KeinSignalPegel"), noSignalLevel);
    ini.WriteInteger(kSection, QStringLiteral("KeinSignalSekunden"), noSignalSeconds);
    ini.WriteInteger(kSection, QStringLiteral("Ton"), sound ? 1 : 0);
}

void LimitAlarm::setSettings(const AlarmSettings& settings)
{
    m_settings = settings;
    m_view.enabled = settings.enabled;
    if (!settings.enabled) {
        // Switched off: nothing stays raised, and switching on again starts the conditions afresh.
        m_view.raised = false;
        // The next evaluate appends fresh conditions with over and near false, so a limit that is
        // already over raises on its first tick after switching on.
        m_conditions.clear();
        m_quietSince = -1.0;
        m_noSignal = false;
        m_view.noSignal = false;
    }
}

void LimitAlarm::presetChanged()
{
    // m_view.raised is kept. Because the conditions are emptied, a limit of the new preset that is
    // already over raises on the next tick.
    m_conditions.clear();
}

void LimitAlarm::raise(AlarmView::Kind kind, int limitNumber, const QString& name, float value, float limit,
                       TDateTime now, QList<AlarmEvent>& out)
{
    m_view.raised = true;
    // Nothing in this class decrements or resets the number, so a viewer that sees it change knows
    // a new raise occurred.
    ++m_view.number;
    m_view.kind = kind;
    m_view.limitNumber = limitNumber;
    m_view.limitName = name;
    m_view.value = value;
    m_view.limit = limit;
    m_view.time = FormatDateTime(QStringLiteral("hh:nn:ss"), now);
    // The event holds its own AlarmView value. With several raises in one tick, each event keeps
    // the view as it stood after that raise.
    out.append(AlarmEvent{false, m_view, m_view.text()});
}

QList<AlarmEvent> LimitAlarm::evaluate(const QList<LimitState>& limits, bool measuring, bool inputLost, float ls0,
                                       TDateTime now)
{
    QList<AlarmEvent> out;
    if (!m_settings.enabled)
        return out;
    if (!measuring) {
        // Nothing is raised outside a measurement; what held has ended and raises anew once it holds
        // again during one.
        m_conditions.clear();
        m_quietSince = -1.0;
        m_noSignal = false;
        m_view.noSignal = false;
        return out;
    }
    // The conditions are resized to match the limits by index. Added limits start with fresh
    // conditions, and conditions for removed limits are dropped from the end.
    while (m_conditions.size() < limits.size())
        m_conditions.append(Condition{});
    while (m_conditions.size() > limits.size())
        m_conditions.removeLast();
    for (int i = 0; i < limits.size(); ++i) {
        const LimitState& s = limits.at(i);
        Condition& c = m_conditions[i];
        const bool over = s.over;
        // Example: with a warning of 60 and secondsToLimit 55, the limit is near. The value 0
        // (over) and -1 (not reached) are never near, and neither are Peak or FastMax limits.
        const bool near = !over && s.limit.measure == LimitMeasure::Leq && m_settings.warningSeconds > 0 &&
                          s.secondsToLimit > 0 && s.secondsToLimit <= m_settings.warningSeconds;
        // Passing raises even if the warning for that limit was already raised. A limit falling
        // back from over to near raises no warning, because of !c.over.
        if (over && !c.over) {
            // The seconds field is set before raise, so the view and event text carry 0 for a
            // limit passed.
            m_view.seconds = 0;
            raise(AlarmView::Kind::LimitPassed, i + 1, s.limit.name(), s.value, s.limit.level, now, out);
        } else if (near && !c.near && !c.over) {
            m_view.seconds = s.secondsToLimit;
            raise(AlarmView::Kind::LimitNear, i + 1, s.limit.name(), s.value, s.limit.level, now, out);
        }
        c.over = over;
        c.near = near;
    }
    // "No signal": samples arrive (a lost input is its own state) but LS stays below the floor. A tick
    // without samples publishes LS as 0 dB; it neither counts as quiet nor ends the quiet.
    if (m_settings.noSignalSeconds <= 0 || inputLost) {
        // With a lost input or the alarm switched off, the quiet is forgotten, and the next quiet
        // is timed from its own start.
        m_quietSince = -1.0;
        m_noSignal = false;
    } else if (std::isfinite(ls0) && ls0 != 0.0f) {
        if (ls0 < m_settings.noSignalLevel) {
            if (m_quietSince < 0.0)
                m_quietSince = now;
            // TDateTime counts days, so multiplying by 86400 gives seconds: 0.0007 days is 60.48
            // s.
            const double quietSeconds = (now - m_quietSince) * 86400.0;
            // The 1e-3 s tolerance lets a quiet whose computed length falls a hair short of the
            // set time, through floating-point rounding of the day fraction, still count.
            // m_noSignal keeps a held quiet from raising twice.
            if (!m_noSignal && quietSeconds + 1e-3 >= m_settings.noSignalSeconds) {
                m_noSignal = true;
                m_view.seconds = int(std::lround(quietSeconds));
                raise(AlarmView::Kind::NoSignal, 0, QString(), ls0, m_settings.noSignalLevel, now, out);
            }
        } else {
            // LS at or above the floor ends the quiet.
            m_quietSince = -1.0;
            m_noSignal = false;
        }
    }
    // This mirrors whether the condition holds now, independent of whether it raised on this tick.
    m_view.noSignal = m_noSignal;
    return out;
}

std::optional<AlarmEvent> LimitAlarm::acknowledge(TDateTime now)
{
    Q_UNUSED(now);
    if (!m_view.raised)
        return std::nullopt;
    m_view.raised = false;
    // The view is copied with raised already false, and number is unchanged, so a viewer sees the
    // acknowledgement but no new alarm.
    return AlarmEvent{true, m_view, GetText(3204)};
}

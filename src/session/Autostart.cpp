#include "session/Autostart.h"

#include "platform/CustomIniFile.h"
#include "platform/Formatting.h"

namespace {
QString minuteText(int minute)
{
    return QStringLiteral("%1:%2").arg(minute / 60, 2, 10, QLatin1Char('0')).arg(minute % 60, 2, 10, QLatin1Char('0'));
}
} // namespace

void AutostartPlan::SetEin(bool ein)
{
    m_ein = ein;
    if (!ein)
        m_lastMinute.clear();
}

int AutostartPlan::weekdayRow(TDateTime t)
{
    return (DayOfWeek(t) + 5) % 7;
}

int AutostartPlan::Minute(const QString& zelle, const RegionalFormat& fs)
{
    TDateTime t = 0;
    if (zelle.trimmed().isEmpty() || !TryStrToTime(zelle, t, fs))
        return -1;
    return TimeOfDayMs(t) / 60000;
}

bool AutostartPlan::isInvalidCell(const QString& zelle, const RegionalFormat& fs)
{
    return !zelle.trimmed().isEmpty() && Minute(zelle, fs) < 0;
}

QList<QPair<int, int>> AutostartPlan::invalidCells(const RegionalFormat& fs) const
{
    QList<QPair<int, int>> out;
    for (int r = 0; r < DaysPerWeek; ++r) {
        if (isInvalidCell(GridRows[size_t(r)].Start, fs))
            out.append({r, 1});
        if (isInvalidCell(GridRows[size_t(r)].Stop, fs))
            out.append({r, 2});
    }
    return out;
}

AutostartCheck AutostartPlan::CheckAutostart(TDateTime jetzt, bool isMeasuringInstance, bool measuringNow,
                                                const RegionalFormat& fs)
{
    AutostartCheck p;
    // Minute, weekday and clock label all come from this one reading, so a check at 23:59:59.9 on a
    // Sunday never takes Monday's row for Sunday's minute.
    const int t = TimeOfDayMs(jetzt) / 60000;
    p.ClockTime = FormatDateTime(QStringLiteral("hh:mm"), jetzt, fs);
    const bool programStart = m_programStartPending;
    m_programStartPending = false;
    if (!m_ein)
        return p; // nextSwitch empty: the label is cleared
    const QString minute = minuteText(t);
    if (minute == m_lastMinute)
        return p;
    m_lastMinute = minute;
    p.minuteEvaluated = true;

    const Zeile& z = GridRows[size_t(weekdayRow(jetzt))];
    const int s = Minute(z.Start, fs);
    const int e = Minute(z.Stop, fs);
    if (isMeasuringInstance) {
        // A stop and a start at the same minute: stop first, so the measurement runs afterwards.
        if (e == t && measuringNow) {
            p.Stop = true;
            measuringNow = false;
        }
        if (s == t && !measuringNow)
            p.Start = true;
        else if (programStart && !measuringNow && insideWindow(jetzt, fs))
            p.Start = true;
    }
    // The earlier of start and stop still ahead today.
    const bool stopVoraus = e >= 0 && e > t;
    const bool startVoraus = s >= 0 && s > t;
    if (stopVoraus && (!startVoraus || e <= s))
        p.nextSwitch = minuteText(e) + QStringLiteral(" - Stop");
    else if (startVoraus)
        p.nextSwitch = minuteText(s) + QStringLiteral(" - Start");
    return p;
}

bool AutostartPlan::insideWindow(TDateTime jetzt, const RegionalFormat& fs) const
{
    const int t = TimeOfDayMs(jetzt) / 60000;
    const int heute = weekdayRow(jetzt);
    // Walk back day by day from today over the past week; the first day with a switching time at or
    // before now (today: at or before the current minute) decides. Minutes later in the day are nearer
    // to now.
    for (int back = 0; back < DaysPerWeek; ++back) {
        const Zeile& z = GridRows[size_t((heute - back + DaysPerWeek) % DaysPerWeek)];
        const int limit = back == 0 ? t : 24 * 60 - 1;
        int s = Minute(z.Start, fs);
        int e = Minute(z.Stop, fs);
        if (s > limit)
            s = -1;
        if (e > limit)
            e = -1;
        if (s < 0 && e < 0)
            continue;
        return s >= e; // the later of the two; at the same minute the start follows the stop
    }
    return false;
}

void AutostartPlan::readFrom(const TCustomIniFile& ini)
{
    const QString sektion = QString::fromLatin1(Sektion);
    for (int r = 0; r < DaysPerWeek; ++r) {
        GridRows[size_t(r)].Start = ini.ReadString(sektion, QStringLiteral("Start_%1").arg(r), QString());
        GridRows[size_t(r)].Stop = ini.ReadString(sektion, QStringLiteral("Stop_%1").arg(r), QString());
    }
    SetEin(ini.ReadBool(sektion, QStringLiteral("Autostart"), false));
}

void AutostartPlan::saveToIni(TCustomIniFile& ini) const
{
    const QString sektion = QString::fromLatin1(Sektion);
    for (int r = 0; r < DaysPerWeek; ++r) {
        ini.WriteString(sektion, QStringLiteral("Start_%1").arg(r), GridRows[size_t(r)].Start);
        ini.WriteString(sektion, QStringLiteral("Stop_%1").arg(r), GridRows[size_t(r)].Stop);
    }
    ini.WriteBool(sektion, QStringLiteral("Autostart"), m_ein);
}

/*
 * Keeps a weekly start/stop schedule, one row per day with a start and a stop time cell, and
 * checks it against the clock. CheckAutostart remembers the last evaluated minute, so repeated
 * calls within one minute act only once, and it reports the next pending event of the day. Lesen
 * and Schreiben carry the rows and the on switch through an ini section.
 */
#include "shell/Autostart.h"

#include "platform/CustomIniFile.h"
#include "platform/Formatting.h"

namespace {
QString minuteText(int minute)
{
    // Example: 545 minutes gives 09:05.
    return QStringLiteral("%1:%2").arg(minute / 60, 2, 10, QLatin1Char('0')).arg(minute % 60, 2, 10, QLatin1Char('0'));
}
} // namespace

void AutostartPlan::SetEin(bool ein)
{
    m_ein = ein;
    // Clearing it means switching on again evaluates the current minute even if it was evaluated
    // before.
    if (!ein)
        m_letzteMinute.clear();
}

int AutostartPlan::ZeileVon(TDateTime t)
{
    // Shifts the weekday by 5 modulo 7, so a DayOfWeek of 2 gives row 0 and 1 gives row 6.
    return (DayOfWeek(t) + 5) % 7;
}

int AutostartPlan::Minute(const QString& zelle, const RegionalFormat& fs)
{
    TDateTime t = 0;
    if (zelle.trimmed().isEmpty() || !TryStrToTime(zelle, t, fs))
        return -1;
    // Whole minutes since midnight; seconds are dropped, so 07:30:45 gives 450.
    return TimeOfDayMs(t) / 60000;
}

bool AutostartPlan::Ungueltig(const QString& zelle, const RegionalFormat& fs)
{
    // Empty cells are allowed and mean no event; only non-empty text that does not parse is
    // invalid.
    return !zelle.trimmed().isEmpty() && Minute(zelle, fs) < 0;
}

QList<QPair<int, int>> AutostartPlan::UngueltigeZellen(const RegionalFormat& fs) const
{
    QList<QPair<int, int>> out;
    for (int r = 0; r < Tage; ++r) {
        if (Ungueltig(Zeilen[size_t(r)].Start, fs))
            out.append({r, 1});
        if (Ungueltig(Zeilen[size_t(r)].Stop, fs))
            out.append({r, 2});
    }
    return out;
}

AutostartPruefung AutostartPlan::CheckAutostart(TDateTime jetzt, bool messInstanz, bool messen,
                                                const RegionalFormat& fs)
{
    AutostartPruefung p;
    // Minute, weekday and clock label all come from this one reading, so a check at 23:59:59.9 on a
    // Sunday never takes Monday's row for Sunday's minute.
    const int t = TimeOfDayMs(jetzt) / 60000;
    p.Uhr = FormatDateTime(QStringLiteral("hh:mm"), jetzt, fs);
    if (!m_ein)
        return p; // Naechste empty: the label is cleared
    const QString minute = minuteText(t);
    if (minute == m_letzteMinute)
        return p;
    m_letzteMinute = minute;
    p.Ausgewertet = true;

    const Zeile& z = Zeilen[size_t(ZeileVon(jetzt))];
    const int s = Minute(z.Start, fs);
    const int e = Minute(z.Stop, fs);
    if (messInstanz) {
        // A stop and a start at the same minute: stop first, so the measurement runs afterwards.
        if (e == t && messen) {
            p.Stop = true;
            messen = false;
        }
        if (s == t && !messen)
            p.Start = true;
    }
    // The earlier of start and stop still ahead today.
    const bool stopVoraus = e >= 0 && e > t;
    const bool startVoraus = s >= 0 && s > t;
    // Example: at 10:00 with start 12:00 and stop 11:00 the label shows the stop; a tie also shows
    // the stop.
    if (stopVoraus && (!startVoraus || e <= s))
        p.Naechste = minuteText(e) + QStringLiteral(" - Stop");
    else if (startVoraus)
        p.Naechste = minuteText(s) + QStringLiteral(" - Start");
    return p;
}

void AutostartPlan::Lesen(const TCustomIniFile& ini)
{
    const QString sektion = QString::fromLatin1(Sektion);
    for (int r = 0; r < Tage; ++r) {
        Zeilen[size_t(r)].Start = ini.ReadString(sektion, QStringLiteral("Start_%1").arg(r), QString());
        Zeilen[size_t(r)].Stop = ini.ReadString(sektion, QStringLiteral("Stop_%1").arg(r), QString());
    }
    SetEin(ini.ReadBool(sektion, QStringLiteral("Autostart"), false));
}

void AutostartPlan::Schreiben(TCustomIniFile& ini) const
{
    const QString sektion = QString::fromLatin1(Sektion);
    for (int r = 0; r < Tage; ++r) {
        ini.WriteString(sektion, QStringLiteral("Start_%1").arg(r), Zeilen[size_t(r)].Start);
        ini.WriteString(sektion, QStringLiteral("Stop_%1").arg(r), Zeilen[size_t(r)].Stop);
    }
    ini.WriteBool(sektion, QStringLiteral("Autostart"), m_ein);
}

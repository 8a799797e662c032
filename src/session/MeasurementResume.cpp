/*
 * Writes and reads the state file that lets a measurement carry on after a restart.
 * measuringChanged stores the running flag, the technician and the measuring day number.
 * planAtStart resumes only when the flag is set and the stored day equals the day of now, computed
 * by the same measuringDayOf.
 */
#include "session/MeasurementResume.h"

#include "core/MwTag.h"
#include "core/StringIniFile.h"
#include "platform/CustomIniFile.h"
#include "platform/Formatting.h"

#include <cmath>

namespace {
const QString kSektion = QStringLiteral("Messung");
const QString kLaeuft = QStringLiteral("Laeuft");
const QString kTechniker = QStringLiteral("Messtechniker");
const QString kMesstag = QStringLiteral("Messtag"); // day number, an integer: no decimal format involved
} // namespace

QString MeasurementResume::stateFilePath(const QString& dataFolder, const QString& modeLetter)
{
    return dataFolder + QStringLiteral("/Pegrix 2023 ") + modeLetter + QStringLiteral(".lauf");
}

bool MeasurementResume::enabledIn(const TCustomIniFile& settings)
{
    return settings.ReadInteger(QString::fromLatin1(SettingsSection), QString::fromLatin1(SettingsKey), 1) != 0;
}

qint64 MeasurementResume::measuringDayOf(TDateTime t, double dayBoundary)
{
    // Whole seconds, so that a time exactly on the boundary belongs to the day it starts.
    const double s = std::round((t - dayBoundary) * 86400.0);
    return qint64(std::floor(s / 86400.0));
}

bool MeasurementResume::measuringChanged(bool measuring, const QString& technician, TDateTime now,
                                         double dayBoundary, QString* error) const
{
    TStringIniFile state;
    state.SetFileName2(m_path);
    state.WriteBoolJN(kSektion, kLaeuft, measuring);
    // A stop or pause stores an empty technician.
    state.WriteString(kSektion, kTechniker, measuring ? technician : QString());
    state.WriteString(kSektion, kMesstag, QString::number(measuringDayOf(now, dayBoundary)));
    // False with the reason in error when writing fails.
    return state.UpdateFile(error);
}

ResumePlan MeasurementResume::planAtStart(bool enabled, TDateTime now, double dayBoundary, const TMwTag& day) const
{
    ResumePlan plan;
    if (!enabled)
        return plan;
    const TStringIniFile state(m_path);
    if (!state.ReadBoolJN(kSektion, kLaeuft, false))
        return plan;
    bool ok = false;
    // A missing or non-numeric day fails toLongLong and prevents a resume.
    const qint64 tag = state.ReadString(kSektion, kMesstag, QString()).trimmed().toLongLong(&ok);
    if (!ok || tag != measuringDayOf(now, dayBoundary))
        return plan;
    plan.resume = true;
    plan.technician = state.ReadString(kSektion, kTechniker, QString());
    plan.endedAt = lastMeasuredMoment(day);
    return plan;
}

TDateTime MeasurementResume::lastMeasuredMoment(const TMwTag& day)
{
    TDateTime last = 0.0;
    // Minutes with 0 measured seconds (gaps) are skipped. A minute at 10:15 with 30 measured
    // seconds ends at 10:15:30, and the latest such end wins.
    for (int m = 0; m < TMwTag::MinutesPerDay; ++m) {
        const TMwMinute& minute = day.Minute(m);
        if (minute.SekundenGemessen == 0)
            continue;
        const TDateTime end = minute.Zeit + double(minute.SekundenGemessen) / 86400.0;
        if (end > last)
            last = end;
    }
    return last;
}

QString MeasurementResume::resumedEventText(TDateTime endedAt)
{
    // 0 means nothing was measured that day, so no end time is named.
    if (endedAt <= 0.0)
        return QStringLiteral("Messung fortgesetzt");
    return QStringLiteral("Messung fortgesetzt (Programmende %1)").arg(FormatDateTime(QStringLiteral("hh:nn:ss"), endedAt));
}

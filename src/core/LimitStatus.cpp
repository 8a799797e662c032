/*
 * Converts a LimitStatus to and from section "Grenzwerte" of an INI-style document, and produces
 * the shown texts for headroom and alarms. Both writers map enums to fixed ASCII words. readFrom
 * maps them back, using tolerant defaults for missing or unknown values. It rebuilds each limit's
 * definition from its name and level alone, and prefers a built-in preset's name to the received
 * one. writeLimitsTo and writeAlarmTo write disjoint keys of the same section, so each can be
 * called on its own; readFrom reads both parts.
 */
#include "core/LimitStatus.h"

#include "core/StringIniFile.h"
#include "localisation/Sprache.h"
#include "platform/Formatting.h"

#include <QUrl>

#include <algorithm>

namespace {

const QString Section = QString::fromLatin1(LimitStatusSection);

// These words must match readKind's. Level gives "Pegel".
QString kindText(Headroom::Kind k)
{
    switch (k) {
    case Headroom::Kind::Over:
        return QStringLiteral("Ueber");
    case Headroom::Kind::Free:
        return QStringLiteral("frei");
    case Headroom::Kind::Level:
        break;
    }
    return QStringLiteral("Pegel");
}

// Any unknown text, including empty from a missing key, reads as Level.
Headroom::Kind readKind(const QString& t)
{
    if (t == QLatin1String("Ueber"))
        return Headroom::Kind::Over;
    if (t == QLatin1String("frei"))
        return Headroom::Kind::Free;
    return Headroom::Kind::Level;
}

// None gives an empty string, which is what the wire carries before the first raise.
QString alarmKindText(AlarmView::Kind k)
{
    switch (k) {
    case AlarmView::Kind::LimitPassed:
        return QStringLiteral("Ueber");
    case AlarmView::Kind::LimitNear:
        return QStringLiteral("Vorwarnung");
    case AlarmView::Kind::NoSignal:
        return QStringLiteral("KeinSignal");
    case AlarmView::Kind::None:
        break;
    }
    return QString();
}

AlarmView::Kind readAlarmKind(const QString& t)
{
    // Comparing against alarmKindText keeps reader and writer on one set of words. Empty or
    // unknown text gives None.
    for (AlarmView::Kind k : {AlarmView::Kind::LimitPassed, AlarmView::Kind::LimitNear, AlarmView::Kind::NoSignal})
        if (t == alarmKindText(k))
            return k;
    return AlarmView::Kind::None;
}

// The limit's name travels; its definition (window, quantity) is read back from that name where the
// receiver needs it, so only what the name cannot carry is sent on its own.
RegulationLimit limitFromName(const QString& name, float level)
{
    // Fields not set below keep RegulationLimit's defaults. For example, measure changes only when
    // the name contains "peak" or "Fmax".
    RegulationLimit l;
    l.level = level;
    // A name whose second character is 'C' reads as channel 1; any other name reads as channel 0.
    l.channel = name.size() > 1 && name.at(1) == QLatin1Char('C') ? 1 : 0;
    if (name.contains(QLatin1String("peak")))
        l.measure = LimitMeasure::Peak;
    else if (name.contains(QLatin1String("Fmax")))
        l.measure = LimitMeasure::FastMax;
    l.window = name.endsWith(QLatin1String(" Block")) ? LimitWindow::ClockBlock : LimitWindow::Sliding;
    // "LAeq 15 min" splits into three parts, giving 60 * 15 = 900 seconds. "LAeq 30 s" gives 30.
    // If the second part is not a number, seconds keeps its default.
    const QStringList parts = name.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.size() >= 3) {
        bool ok = false;
        const int n = parts.at(1).toInt(&ok);
        if (ok)
            l.seconds = parts.at(2) == QLatin1String("min") ? 60 * n : n;
    }
    return l;
}

} // namespace

QString LimitStatus::headroomText(const Headroom& h)
{
    switch (h.kind) {
    case Headroom::Kind::Over:
        return QStringLiteral("—");
    case Headroom::Kind::Free:
        return QStringLiteral("frei");
    case Headroom::Kind::Level:
        break;
    }
    // Level headroom is shown with one decimal in the system's number format.
    return FormatFloat(QStringLiteral("0.0"), h.level);
}

QString LimitStatus::presetNameOf(const QString& key, const QString& fallback)
{
    // A built-in key wins, so the received name is used only for presets not built in.
    if (const std::optional<RegulationPreset> p = RegulationPresets::builtInByKey(key))
        return p->name;
    return fallback;
}

QString AlarmView::text() const
{
    const QString v = FormatFloat(QStringLiteral("0.0"), value);
    const QString l = FormatFloat(QStringLiteral("0.0"), limit);
    switch (kind) {
    case Kind::LimitPassed:
        // Each kind fills its numbered text's placeholders in its own order. For NoSignal, the
        // floor comes first, then the quiet's seconds, then the LS.
        return Format(GetText(3201), {limitName, v, l});
    case Kind::LimitNear:
        return Format(GetText(3202), {limitName, QString::number(seconds), v, l});
    case Kind::NoSignal:
        return Format(GetText(3203), {l, QString::number(seconds), v});
    case Kind::None:
        break;
    }
    return QString();
}

void LimitStatus::writeLimitsTo(TStringIniFile& mom) const
{
    mom.WriteString(Section, QStringLiteral("Vorgabe"), presetKey);
    // The wire carries ASCII only: a user's name with umlauts travels percent-encoded.
    mom.WriteString(Section, QStringLiteral("VorgabeName"), QString::fromLatin1(QUrl::toPercentEncoding(presetName, " ()-,.;:/")));
    // Keys of limits beyond Anzahl from an earlier, longer preset stay in the document; readers
    // must stop at Anzahl.
    mom.WriteInteger(Section, QStringLiteral("Anzahl"), int(limits.size()));
    for (int i = 0; i < limits.size(); ++i) {
        const LimitState& s = limits.at(i);
        const QString n = QString::number(i + 1);
        mom.WriteString(Section, QStringLiteral("Name_") + n, s.limit.name());
        mom.WriteFloat(Section, QStringLiteral("Grenze_") + n, s.limit.level);
        mom.WriteFloat(Section, QStringLiteral("Wert_") + n, s.value);
        mom.WriteBoolJN(Section, QStringLiteral("Ueber_") + n, s.over);
        // ASCII on the wire: "-" for the "—" of an exceeded limit.
        mom.WriteString(Section, QStringLiteral("Reserve_") + n,
                        s.headroom.kind == Headroom::Kind::Over ? QStringLiteral("-") : headroomText(s.headroom));
        mom.WriteString(Section, QStringLiteral("ReserveArt_") + n, kindText(s.headroom.kind));
        // The value is kept as is, so -1 (not reached) and 0 (over) travel unchanged.
        mom.WriteInteger(Section, QStringLiteral("Restzeit_") + n, s.secondsToLimit);
    }
}

void LimitStatus::writeAlarmTo(TStringIniFile& mom) const
{
    // These keys are separate from the limits, so the alarm can be written on a tick without
    // rewriting the limits, or the other way round.
    mom.WriteBoolJN(Section, QStringLiteral("Alarm"), alarm.raised);
    mom.WriteInteger(Section, QStringLiteral("AlarmNummer"), alarm.number);
    mom.WriteString(Section, QStringLiteral("AlarmArt"), alarmKindText(alarm.kind));
    mom.WriteInteger(Section, QStringLiteral("AlarmGrenzwert"), alarm.limitNumber);
    mom.WriteString(Section, QStringLiteral("AlarmName"), alarm.limitName);
    mom.WriteFloat(Section, QStringLiteral("AlarmWert"), alarm.value);
    mom.WriteInteger(Section, QStringLiteral("AlarmRestzeit"), alarm.seconds);
    mom.WriteFloat(Section, QStringLiteral("AlarmGrenze"), alarm.limit);
    mom.WriteString(Section, QStringLiteral("AlarmZeit"), alarm.time);
    mom.WriteBoolJN(Section, QStringLiteral("KeinSignal"), alarm.noSignal);
    mom.WriteBoolJN(Section, QStringLiteral("AlarmAktiv"), alarm.enabled);
}

LimitStatus LimitStatus::readFrom(const TStringIniFile& mom)
{
    LimitStatus st;
    st.presetKey = mom.ReadString(Section, QStringLiteral("Vorgabe"), QString());
    // A stored name is decoded from percent-encoding and used only when the key names no built-in
    // preset.
    st.presetName = presetNameOf(
        st.presetKey, QUrl::fromPercentEncoding(mom.ReadString(Section, QStringLiteral("VorgabeName"), QString()).toLatin1()));
    // Anzahl is clamped to 0..64, so a damaged value cannot drive a huge loop. A negative value
    // reads no limits.
    const int count = std::clamp(mom.ReadInteger(Section, QStringLiteral("Anzahl"), 0), 0, 64);
    for (int i = 1; i <= count; ++i) {
        const QString n = QString::number(i);
        LimitState s;
        const QString name = mom.ReadString(Section, QStringLiteral("Name_") + n, QString());
        // Only the name and level travel, so window, measure, channel and seconds are read back
        // from the name.
        s.limit = limitFromName(name, float(mom.ReadFloat(Section, QStringLiteral("Grenze_") + n, 0)));
        s.value = float(mom.ReadFloat(Section, QStringLiteral("Wert_") + n, 0));
        s.over = mom.ReadBoolJN(Section, QStringLiteral("Ueber_") + n, false);
        s.headroom.kind = readKind(mom.ReadString(Section, QStringLiteral("ReserveArt_") + n, QString()));
        // Only Level headroom carries a number; "-" and "frei" are not parsed as a float.
        if (s.headroom.kind == Headroom::Kind::Level)
            s.headroom.level = float(mom.ReadFloat(Section, QStringLiteral("Reserve_") + n, 0));
        // A missing value defaults to -1, read as "not reached".
        s.secondsToLimit = mom.ReadInteger(Section, QStringLiteral("Restzeit_") + n, -1);
        st.limits.append(s);
    }
    st.alarm.raised = mom.ReadBoolJN(Section, QStringLiteral("Alarm"), false);
    st.alarm.number = mom.ReadInteger(Section, QStringLiteral("AlarmNummer"), 0);
    // Unknown or empty text gives Kind::None, for which AlarmView::text is empty.
    st.alarm.kind = readAlarmKind(mom.ReadString(Section, QStringLiteral("AlarmArt"), QString()));
    st.alarm.limitNumber = mom.ReadInteger(Section, QStringLiteral("AlarmGrenzwert"), 0);
    st.alarm.limitName = mom.ReadString(Section, QStringLiteral("AlarmName"), QString());
    st.alarm.value = float(mom.ReadFloat(Section, QStringLiteral("AlarmWert"), 0));
    st.alarm.seconds = mom.ReadInteger(Section, QStringLiteral("AlarmRestzeit"), 0);
    st.alarm.limit = float(mom.ReadFloat(Section, QStringLiteral("AlarmGrenze"), 0));
    st.alarm.time = mom.ReadString(Section, QStringLiteral("AlarmZeit"), QString());
    st.alarm.noSignal = mom.ReadBoolJN(Section, QStringLiteral("KeinSignal"), false);
    st.alarm.enabled = mom.ReadBoolJN(Section, QStringLiteral("AlarmAktiv"), false);
    return st;
}

/*
 * Turns the dashboard's data into what goes over the wire: nowJson builds the live values object,
 * dayJson the day's half-hours and minutes, metricsText the Prometheus text and colourText a
 * colour string for the page. Each function depends only on its arguments. The current time is
 * passed in, so the age fields are worked out when the text is built. Non-finite values, levels
 * stored as 0 and sections flagged invalid all become JSON null, so the page can tell missing data
 * from a number. All JSON is compact, with no spaces or line breaks.
 */
#include "web/WebValues.h"

#include "core/MwTag.h"
#include "platform/DateTime.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <cmath>

namespace web {

namespace {

// Levels travel as dB with two decimals, as stored; no data as null.
QJsonValue level(uint16_t hundredths)
{
    // Zero hundredths marks "no data" and becomes null; any other value is divided by 100, so 6543
    // becomes 65.43 dB.
    if (hundredths == 0)
        return QJsonValue::Null;
    return std::round(hundredths) / 100.0;
}

QJsonValue finite(double v)
{
    // JSON has no NaN or infinity, so those values are sent as null.
    return std::isfinite(v) ? QJsonValue(v) : QJsonValue(QJsonValue::Null);
}

QString hhmm(TDateTime t)
{
    // Only the fraction of t is used, as part of a day: a fraction of 0.75 gives 1080 minutes and
    // "18:00". The % 1440 turns a fraction that rounds up to a whole day into "00:00".
    const double frac = t - std::floor(t);
    const int minutes = int(std::lround(frac * 1440.0)) % 1440;
    return QStringLiteral("%1:%2").arg(minutes / 60, 2, 10, QLatin1Char('0')).arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

QString colourText(qint32 argb)
{
    // The top byte (alpha) is dropped and the rest is written as six lowercase hex digits:
    // 0xFF336699 gives "#336699" and 0x0000FF00 gives "#00ff00".
    return QStringLiteral("#%1").arg(quint32(argb) & 0xFFFFFFu, 6, 16, QLatin1Char('0'));
}

QByteArray nowJson(const WebNow& v, qint64 nowMs)
{
    QJsonObject o;
    o[QStringLiteral("type")] = QStringLiteral("now");
    o[QStringLiteral("time")] = v.time;
    o[QStringLiteral("stamp")] = double(v.stampMs);
    // age is -1 when no stamp was ever set; otherwise it is never negative, even when nowMs lies
    // before the stamp.
    o[QStringLiteral("age")] = double(v.stampMs > 0 ? std::max<qint64>(0, nowMs - v.stampMs) : -1);
    o[QStringLiteral("running")] = v.running;
    o[QStringLiteral("everStarted")] = v.everStarted;
    o[QStringLiteral("event")] = v.event;
    o[QStringLiteral("place")] = v.place;
    QJsonArray areas;
    // An invalid area set still sends an empty array rather than null, so the page always finds
    // "areas". Missing German or English texts fall back to the plain text.
    if (v.areasValid)
        for (const WebArea& a : v.areas)
            areas.append(QJsonObject{{QStringLiteral("legend"), a.legend},
                                     {QStringLiteral("legendDe"), a.legendDe},
                                     {QStringLiteral("legendEn"), a.legendEn},
                                     {QStringLiteral("text"), a.text},
                                     {QStringLiteral("textDe"), a.textDe.isEmpty() ? a.text : a.textDe},
                                     {QStringLiteral("textEn"), a.textEn.isEmpty() ? a.text : a.textEn},
                                     {QStringLiteral("value"), finite(a.value)},
                                     {QStringLiteral("band"), a.band},
                                     {QStringLiteral("ground"), a.ground},
                                     {QStringLiteral("font"), a.font}});
    o[QStringLiteral("areas")] = areas;
    // Each optional section is either a complete object or null, never a partial one.
    if (v.doseValid)
        o[QStringLiteral("dose")] = QJsonObject{{QStringLiteral("channel"), v.doseChannel},
                                                {QStringLiteral("value"), finite(v.dose)},
                                                {QStringLiteral("text"), v.doseText},
                                                {QStringLiteral("level100"), v.dose100Text},
                                                {QStringLiteral("blockTime"), finite(v.blockTime)},
                                                {QStringLiteral("blockTimeText"), v.blockTimeText}};
    else
        o[QStringLiteral("dose")] = QJsonValue::Null;
    if (v.limiterValid)
        o[QStringLiteral("limiter")] =
            QJsonObject{{QStringLiteral("value"), finite(v.limiter)}, {QStringLiteral("text"), v.limiterText}};
    else
        o[QStringLiteral("limiter")] = QJsonValue::Null;
    // Drawn by the minute chart as the same dashed line the program's graph shows.
    if (v.limitValid && std::isfinite(v.limit))
        o[QStringLiteral("limit")] = QJsonObject{{QStringLiteral("level"), v.limit},
                                                 {QStringLiteral("name"), v.limitName},
                                                 {QStringLiteral("text"), v.limitText}};
    else
        o[QStringLiteral("limit")] = QJsonValue::Null;
    // Rows keep their order; "level" is filled only for rows of kind "level" and is null for every
    // other kind.
    if (v.headroomValid) {
        QJsonArray rows;
        for (const WebHeadroom& h : v.headroom)
            rows.append(QJsonObject{{QStringLiteral("name"), h.name},
                                    {QStringLiteral("limit"), h.limitText},
                                    {QStringLiteral("kind"), h.kind},
                                    {QStringLiteral("level"), h.kind == QLatin1String("level") ? finite(h.level)
                                                                                               : QJsonValue::Null},
                                    {QStringLiteral("reserveDe"), h.reserveDe},
                                    {QStringLiteral("reserveEn"), h.reserveEn},
                                    {QStringLiteral("seconds"), h.seconds},
                                    {QStringLiteral("timeDe"), h.timeDe},
                                    {QStringLiteral("timeEn"), h.timeEn},
                                    {QStringLiteral("band"), h.band}});
        o[QStringLiteral("headroom")] = QJsonObject{{QStringLiteral("preset"), v.presetName},
                                                    {QStringLiteral("rows"), rows}};
    } else
        o[QStringLiteral("headroom")] = QJsonValue::Null;
    // The alarm object carries both its display texts and its raw fields, so the page need not
    // format anything itself.
    if (v.alarmValid)
        o[QStringLiteral("alarm")] = QJsonObject{{QStringLiteral("enabled"), v.alarm.enabled},
                                                 {QStringLiteral("raised"), v.alarm.raised},
                                                 {QStringLiteral("number"), v.alarm.number},
                                                 {QStringLiteral("kind"), v.alarm.kind},
                                                 {QStringLiteral("limit"), v.alarm.limitName},
                                                 {QStringLiteral("value"), v.alarm.valueText},
                                                 {QStringLiteral("limitLevel"), v.alarm.limitText},
                                                 {QStringLiteral("seconds"), v.alarm.seconds},
                                                 {QStringLiteral("time"), v.alarm.time},
                                                 {QStringLiteral("text"), v.alarm.text},
                                                 {QStringLiteral("noSignal"), v.alarm.noSignal}};
    else
        o[QStringLiteral("alarm")] = QJsonValue::Null;
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

QByteArray dayJson(const TMwTag& day)
{
    QJsonArray halfHours;
    // LastIndex itself is included.
    for (int i = 0; i <= TMwTag::LastIndex; ++i) {
        const TMwHalbeStunde& h = day.HalbeStunde(i);
        // A slot is left out when its time is not above 1.0 (which also covers NaN) or when it
        // holds no measured second. The array therefore lists only measured half-hours, and each
        // one carries its own index.
        if (!(h.Zeit > 1.0) || h.SekundenGemessen == 0)
            continue;
        // Every level field is a pair in channel order 0 then 1, and each entry may be null on its
        // own.
        halfHours.append(QJsonObject{{QStringLiteral("index"), i},
                                     {QStringLiteral("start"), hhmm(h.Zeit)},
                                     {QStringLiteral("seconds"), int(h.SekundenGemessen)},
                                     {QStringLiteral("leq"), QJsonArray{level(h.Leq[0]), level(h.Leq[1])}},
                                     {QStringLiteral("leq30"), QJsonArray{level(h.Leq30[0]), level(h.Leq30[1])}},
                                     {QStringLiteral("lmax"), QJsonArray{level(h.Lmax[0]), level(h.Lmax[1])}},
                                     {QStringLiteral("leq120"),
                                      QJsonArray{level(h.Leq120[0]), level(h.Leq120[1])}}});
    }
    // Minutes as [minute of the day, LAeq, LCeq]; only measured ones.
    QJsonArray minutes;
    // The minute of the day (0 to MinutesPerDay-1) leads each triple, so skipped minutes leave no
    // gaps for the page to count.
    for (int m = 0; m < TMwTag::MinutesPerDay; ++m) {
        const TMwMinute& mi = day.Minute(m);
        if (!(mi.Zeit > 1.0) || mi.SekundenGemessen == 0)
            continue;
        minutes.append(QJsonArray{m, level(mi.Kanalwerte[0].Leq), level(mi.Kanalwerte[1].Leq)});
    }
    // The "type" field tells this object apart from the "now" object.
    QJsonObject o{{QStringLiteral("type"), QStringLiteral("day")},
                  {QStringLiteral("boundary"), double(day.Taggrenze())},
                  {QStringLiteral("halfHours"), halfHours},
                  {QStringLiteral("minutes"), minutes}};
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

} // namespace web

namespace web {

namespace {

// A sample value as Prometheus reads it: the shortest decimal that reads back exactly, or NaN / +Inf / -Inf.
QByteArray sampleValue(double v)
{
    // NaN and the infinities use the spellings the Prometheus text format accepts. Other values
    // are written as the shortest decimal that reads back to the same double, so 65.4 stays "65.4"
    // rather than a 17-digit form.
    if (std::isnan(v))
        return "NaN";
    if (std::isinf(v))
        return v > 0 ? "+Inf" : "-Inf";
    return QString::number(v, 'g', QLocale::FloatingPointShortest).toLatin1();
}

// A label value: backslash, double quote and line feed escaped, as the format asks.
QByteArray labelValue(const QString& text)
{
    QByteArray out;
    // Works byte by byte on the UTF-8. Bytes of multi-byte characters never equal the three
    // escaped characters, so they pass unchanged. A place named Hall "B" becomes Hall \"B\".
    for (const char c : text.toUtf8()) {
        if (c == '\\' || c == '"')
            out += '\\';
        // A line feed becomes the two characters backslash and n, with no raw line feed left in
        // the output.
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        out += c;
    }
    return out;
}

struct MetricsWriter
{
    QByteArray out;
    // HELP and TYPE must come before a family's samples; metricsText calls this once per family,
    // then writes all of that family's samples.
    void family(const char* name, const char* type, const char* help)
    {
        out += QByteArray("# HELP ") + name + ' ' + help + '\n';
        out += QByteArray("# TYPE ") + name + ' ' + type + '\n';
    }
    void sample(const char* name, const QByteArray& labels, double v)
    {
        out += name;
        // A sample without labels is written as just the name and the value.
        if (!labels.isEmpty())
            out += '{' + labels + '}';
        out += ' ' + sampleValue(v) + '\n';
    }
};

// Index k in the loops below: 0 is labelled A and 1 is labelled C, the first index of m.leq and
// m.dose.
const char* const Weightings[2] = {"A", "C"};

} // namespace

QByteArray metricsText(const WebNow& v, qint64 nowMs, int webClients)
{
    MetricsWriter w;
    w.family("pegrix_values_age_seconds", "gauge", "Age of the published values; over 2 s they are not current.");
    // Unlike the age in nowJson, this one is not clamped: a missing stamp gives NaN, and a stamp
    // ahead of nowMs gives a negative age.
    w.sample("pegrix_values_age_seconds", {}, v.stampMs > 0 ? (nowMs - v.stampMs) / 1000.0 : std::nan(""));
    w.family("pegrix_info", "gauge", "Protocol fields of the event (always 1).");
    // The value is always 1; the event and the place travel as label values.
    w.sample("pegrix_info",
             "event=\"" + labelValue(v.event) + "\",place=\"" + labelValue(v.place) + '"', 1);
    w.family("pegrix_web_clients", "gauge", "Browsers connected to the live dashboard.");
    w.sample("pegrix_web_clients", {}, webClients);
    // Without valid measures, only the age, info and client-count families are written.
    if (v.measuresValid) {
        const WebMeasures& m = v.measures;
        w.family("pegrix_leq_db", "gauge", "Equivalent continuous level of a window, dB.");
        // Writes 2 x WindowCount samples, one per weighting and window.
        for (int k = 0; k < 2; ++k)
            for (int i = 0; i < WebMeasures::WindowCount; ++i)
                w.sample("pegrix_leq_db",
                         QByteArray("weighting=\"") + Weightings[k] + "\",window=\"" + WebMeasures::WindowNames[i] +
                             '"',
                         m.leq[k][i]);
        w.family("pegrix_lcpeak_db", "gauge", "C-weighted peak level of the last 100 ms, dB.");
        w.sample("pegrix_lcpeak_db", {}, m.lcpeak);
        w.family("pegrix_lcpeak_minute_db", "gauge", "Highest C-weighted peak level of the current minute, dB.");
        w.sample("pegrix_lcpeak_minute_db", {}, m.lcpeakMinute);
        w.family("pegrix_dose_percent", "gauge", "Noise dose of a block in percent of a reference level's energy.");
        // One sample per weighting and dose block, each labelled with its block and its reference.
        for (int k = 0; k < 2; ++k)
            for (int i = 0; i < WebMeasures::DoseCount; ++i)
                w.sample("pegrix_dose_percent",
                         QByteArray("weighting=\"") + Weightings[k] + "\",block=\"" + WebMeasures::DoseBlocks[i] +
                             "\",reference=\"" + WebMeasures::DoseReferences[i] + '"',
                         m.dose[k][i]);
        w.family("pegrix_limiter_reduction_db", "gauge", "Level reduction of the limiter (\"Lim\"), dB.");
        w.sample("pegrix_limiter_reduction_db", {}, m.limiter);
        w.family("pegrix_input_lost", "gauge", "1 while the sound card delivers no samples.");
        w.sample("pegrix_input_lost", {}, m.inputLost ? 1 : 0);
        w.family("pegrix_measuring", "gauge", "1 while a measurement runs.");
        w.sample("pegrix_measuring", {}, m.measuring ? 1 : 0);
        // These two families are counters; every other family here is a gauge.
        w.family("pegrix_minutes_saved_total", "counter", "Minute saves of the day file that went through.");
        w.sample("pegrix_minutes_saved_total", {}, double(m.minutesSaved));
        w.family("pegrix_saves_failed_total", "counter", "Minute saves of the day file that failed.");
        w.sample("pegrix_saves_failed_total", {}, double(m.failedSaves));
        // A negative viewer count leaves this family out altogether.
        if (m.viewers >= 0) {
            w.family("pegrix_viewers", "gauge", "Viewer instances connected to the value server.");
            w.sample("pegrix_viewers", {}, m.viewers);
        }
    }
    return w.out;
}

} // namespace web

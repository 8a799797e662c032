/*
 * Checks the text typed into one time-control field and returns the localized error message, or an
 * empty string when the text is accepted. Dates and weekdays are split into pieces, and each piece
 * must pass on its own. Time and duration are checked as whole texts. A command is checked by
 * applying each space-separated piece to a throwaway value set and range-checking its level.
 */
#include "outputs/TimeControlInput.h"

#include "localisation/Sprache.h"
#include "outputs/TimeControlItem.h"
#include "platform/DateTime.h"
#include "platform/Formatting.h"

#include <QRegularExpression>

#include <cmath>

namespace {

QStringList pieces(const QString& text)
{
    static const QRegularExpression separators(QStringLiteral("[\\s,;/]+"));
    // "Mo, Fr/Sa" gives three pieces, and empty pieces are dropped.
    return text.split(separators, Qt::SkipEmptyParts);
}

bool isDate(const QString& piece)
{
    static const QRegularExpression form(QStringLiteral("^(\\d{2})\\.(\\d{2})\\.(\\d{4})$"));
    const QRegularExpressionMatch m = form.match(piece);
    TDateTime t = 0;
    // The pattern needs two-digit day and month and a four-digit year; TryEncodeDate then rejects
    // days a month lacks, such as day 31 in month 02.
    return m.hasMatch() && TryEncodeDate(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt(), t);
}

bool isWeekday(const QString& piece, const RegionalFormat& fs)
{
    static const QStringList german{QStringLiteral("So"), QStringLiteral("Mo"), QStringLiteral("Di"),
                                    QStringLiteral("Mi"), QStringLiteral("Do"), QStringLiteral("Fr"),
                                    QStringLiteral("Sa")};
    // The German two-letter names are accepted whatever the locale, in addition to the locale's
    // short names.
    return german.contains(piece) || fs.ShortDayNames.contains(piece);
}

} // namespace

QString timeControlFieldName(TimeControlField field)
{
    switch (field) {
    case TimeControlField::Datum:
        return GetText(2820);
    case TimeControlField::NichtDatum:
        return GetText(2821);
    case TimeControlField::Wochentag:
        return GetText(2822);
    case TimeControlField::NichtWochentag:
        return GetText(2823);
    case TimeControlField::UhrzeitStart:
        return GetText(2824);
    case TimeControlField::DauerSekunden:
        return GetText(2825);
    case TimeControlField::Kommando: break;
    }
    return GetText(2826);
}

QString timeControlInputError(TimeControlField field, const QString& text, const RegionalFormat& fs)
{
    const QString t = text.trimmed();
    // An empty field is accepted in every case.
    if (t.isEmpty())
        return {};
    switch (field) {
    case TimeControlField::Datum:
    case TimeControlField::NichtDatum:
        for (const QString& p : pieces(t))
            if (!isDate(p))
                return Format(GetText(2811), {p});
        return {};
    case TimeControlField::Wochentag:
    case TimeControlField::NichtWochentag:
        for (const QString& p : pieces(t))
            if (!isWeekday(p, fs))
                return Format(GetText(2812), {p});
        return {};
    case TimeControlField::UhrzeitStart: {
        TDateTime v = 0;
        if (!TryStrToTime(t, v, fs))
            return Format(GetText(2813), {QString(fs.TimeSeparator), t});
        return {};
    }
    case TimeControlField::DauerSekunden: {
        bool ok = false;
        const int s = t.toInt(&ok);
        if (!ok || s < 0)
            return Format(GetText(2814), {t});
        return {};
    }
    case TimeControlField::Kommando:
        break;
    }
    // The command: every piece must be used, and no level may lie outside 0..100 dB.
    for (const QString& p : t.split(u' ', Qt::SkipEmptyParts)) {
        TimeControlValues probe;
        // A non-empty result from applyCommand means the piece was not understood.
        if (!applyCommand(p, probe).isEmpty())
            return Format(GetText(2815), {p});
        const QChar letter = p.at(0).toUpper();
        if (letter == u'R')
            continue;
        double v = 0;
        // Without '=', indexOf gives -1, so the whole piece is parsed. A failed parse leaves v at
        // 0, which passes the check.
        TryStrToFloat(p.mid(p.indexOf(u'=') + 1), v, fs);
        if (std::fabs(v) > TimeControlMaxDb)
            return Format(GetText(2816), {p});
    }
    return {};
}

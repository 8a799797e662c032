#include "outputs/TimeControlInput.h"

#include "outputs/TimeControlItem.h"
#include "platform/DateTime.h"
#include "platform/Formatting.h"

#include <QRegularExpression>

#include <cmath>

namespace {

QStringList pieces(const QString& text)
{
    static const QRegularExpression separators(QStringLiteral("[\\s,;/]+"));
    return text.split(separators, Qt::SkipEmptyParts);
}

bool isDate(const QString& piece)
{
    static const QRegularExpression form(QStringLiteral("^(\\d{2})\\.(\\d{2})\\.(\\d{4})$"));
    const QRegularExpressionMatch m = form.match(piece);
    TDateTime t = 0;
    return m.hasMatch() && TryEncodeDate(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt(), t);
}

bool isWeekday(const QString& piece, const RegionalFormat& fs)
{
    static const QStringList german{QStringLiteral("So"), QStringLiteral("Mo"), QStringLiteral("Di"),
                                    QStringLiteral("Mi"), QStringLiteral("Do"), QStringLiteral("Fr"),
                                    QStringLiteral("Sa")};
    return german.contains(piece) || fs.ShortDayNames.contains(piece);
}

} // namespace

QString timeControlFieldName(TimeControlField field)
{
    switch (field) {
    case TimeControlField::Datum: return QStringLiteral("Datum");
    case TimeControlField::NichtDatum: return QStringLiteral("nicht Datum");
    case TimeControlField::Wochentag: return QStringLiteral("Wochentag");
    case TimeControlField::NichtWochentag: return QStringLiteral("nicht Wochentag");
    case TimeControlField::UhrzeitStart: return QStringLiteral("Uhrzeit Start");
    case TimeControlField::DauerSekunden: return QStringLiteral("Überblendzeit [s]");
    case TimeControlField::Kommando: break;
    }
    return QStringLiteral("Kommando");
}

QString timeControlInputError(TimeControlField field, const QString& text, const RegionalFormat& fs)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return {};
    switch (field) {
    case TimeControlField::Datum:
    case TimeControlField::NichtDatum:
        for (const QString& p : pieces(t))
            if (!isDate(p))
                return QStringLiteral("kein Datum (TT.MM.JJJJ): \"%1\"").arg(p);
        return {};
    case TimeControlField::Wochentag:
    case TimeControlField::NichtWochentag:
        for (const QString& p : pieces(t))
            if (!isWeekday(p, fs))
                return QStringLiteral("kein Wochentag (Mo Di Mi Do Fr Sa So): \"%1\"").arg(p);
        return {};
    case TimeControlField::UhrzeitStart: {
        TDateTime v = 0;
        if (!TryStrToTime(t, v, fs))
            return QStringLiteral("keine Uhrzeit (hh%1mm): \"%2\"").arg(fs.TimeSeparator).arg(t);
        return {};
    }
    case TimeControlField::DauerSekunden: {
        bool ok = false;
        const int s = t.toInt(&ok);
        if (!ok || s < 0)
            return QStringLiteral("keine Sekundenzahl: \"%1\"").arg(t);
        return {};
    }
    case TimeControlField::Kommando:
        break;
    }
    // The command: every piece must be used, and no level may lie outside 0..100 dB.
    for (const QString& p : t.split(u' ', Qt::SkipEmptyParts)) {
        TimeControlValues probe;
        if (!applyCommand(p, probe).isEmpty())
            return QStringLiteral("nicht verwendbar: \"%1\"").arg(p);
        const QChar letter = p.at(0).toUpper();
        if (letter == u'R')
            continue;
        double v = 0;
        TryStrToFloat(p.mid(p.indexOf(u'=') + 1), v, fs);
        if (std::fabs(v) > TimeControlMaxDb)
            return QStringLiteral("außerhalb 0 - 100 dB: \"%1\"").arg(p);
    }
    return {};
}

/*
 * Builds RegionalFormat values from a QLocale and holds the process-wide copy that FormatSettings
 * returns. fromLocale starts from english() and overrides a field only where the locale gives
 * something usable, so a locale whose date pattern cannot be converted keeps "dd/mm/yyyy". The
 * current copy is created from the system locale on first use and replaced as a whole by
 * SetFormatSettings, which ApplyLocaleOption and ScopedFormatSettings call.
 */
#include "platform/FormatSettings.h"

namespace {

// Converts a Qt short date pattern ("dd.MM.yy", "M/d/yy") into our pattern language with a four-digit
// year ("dd.mm.yyyy", "m/d/yyyy"). Returns false for patterns with month names or odd fields.
bool convertDatePattern(const QString& qt, QString& out, QChar& separator)
{
    QString result;
    QChar sep;
    int fields = 0;
    for (qsizetype i = 0; i < qt.size();) {
        const QChar c = qt[i];
        qsizetype n = 1;
        // Measures the run of identical characters, so "dd.MM.yy" is handled as "dd", ".", "MM",
        // ".", "yy".
        while (i + n < qt.size() && qt[i + n] == c)
            ++n;
        if (c == u'd') {
            if (n > 2)
                return false;
            result += QString(n, u'd');
            ++fields;
        } else if (c == u'M') {
            if (n > 2)
                return false;
            result += QString(n, u'm');
            ++fields;
        } else if (c == u'y') {
            // A year run of any length becomes four digits, so "yy" and "yyyy" both give "yyyy".
            result += QStringLiteral("yyyy");
            ++fields;
        } else if (c.isLetter() || c == u'\'') {
            // Any other letter, such as a weekday or era field, or a quote makes the whole pattern
            // unusable.
            return false;
        } else {
            // The first non-field character becomes DateSeparator. Later separators are copied
            // into the pattern but are not compared with it.
            if (sep.isNull())
                sep = c;
            result += QString(n, c);
        }
        i += n;
    }
    // Needs three fields and a visible separator, so a pattern split only by blanks is rejected.
    if (fields != 3 || sep.isNull() || sep.isSpace())
        return false;
    out = result;
    separator = sep;
    return true;
}

QChar timeSeparatorOf(const QString& qtTimeFormat)
{
    // Takes the first character that is not a letter, blank or quote, so "HH:mm" gives ':'. A
    // pattern without one falls back to ':'.
    for (const QChar c : qtTimeFormat)
        if (!c.isLetter() && !c.isSpace() && c != u'\'')
            return c;
    return u':';
}

RegionalFormat& current()
{
    // A function-local static is initialised on the first call. Every later call returns the same
    // object, which SetFormatSettings overwrites.
    static RegionalFormat settings = RegionalFormat::fromLocale(QLocale::system());
    return settings;
}

} // namespace

RegionalFormat RegionalFormat::fromLocale(const QLocale& locale)
{
    RegionalFormat fs = english();
    const QString dp = locale.decimalPoint();
    if (!dp.isEmpty())
        fs.DecimalSeparator = dp[0];
    QString pattern;
    QChar sep;
    if (convertDatePattern(locale.dateFormat(QLocale::ShortFormat), pattern, sep)) {
        fs.ShortDateFormat = pattern;
        fs.DateSeparator = sep;
    }
    fs.TimeSeparator = timeSeparatorOf(locale.timeFormat(QLocale::ShortFormat));
    // The C locale keeps the english day names.
    if (locale.language() != QLocale::C) {
        QStringList names;
        // Sunday goes first, to match ShortDayNames index 0 = Sunday.
        for (int qtDay : {7, 1, 2, 3, 4, 5, 6}) { // Qt counts Monday = 1 … Sunday = 7
            QString name = locale.dayName(qtDay, QLocale::ShortFormat);
            // CLDR writes "So." where the regional settings say "So".
            if (name.endsWith(u'.'))
                name.chop(1);
            names << name;
        }
        fs.ShortDayNames = names;
    }
    return fs;
}

RegionalFormat RegionalFormat::german()
{
    RegionalFormat fs;
    fs.DecimalSeparator = u',';
    fs.DateSeparator = u'.';
    fs.TimeSeparator = u':';
    fs.ShortDateFormat = QStringLiteral("dd.mm.yyyy");
    fs.ShortDayNames = QStringList{"So", "Mo", "Di", "Mi", "Do", "Fr", "Sa"};
    return fs;
}

RegionalFormat RegionalFormat::english()
{
    RegionalFormat fs;
    fs.DecimalSeparator = u'.';
    fs.DateSeparator = u'/';
    fs.TimeSeparator = u':';
    fs.ShortDateFormat = QStringLiteral("dd/mm/yyyy");
    fs.ShortDayNames = QStringList{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    return fs;
}

const RegionalFormat& FormatSettings() { return current(); }

QLocale NumberLocale()
{
    // Only a comma separator selects a comma locale. Any other separator gives the C locale and
    // therefore '.'.
    QLocale l = FormatSettings().DecimalSeparator == u',' ? QLocale(QLocale::German, QLocale::Germany) : QLocale::c();
    // Group separators are neither written nor read, so "1.000" does not parse as a thousand under
    // the comma locale.
    l.setNumberOptions(QLocale::OmitGroupSeparator | QLocale::RejectGroupSeparator);
    return l;
}

void SetFormatSettings(const RegionalFormat& fs) { current() = fs; }

bool ApplyLocaleOption(QStringList& args)
{
    for (qsizetype i = 0; i < args.size(); ++i) {
        QString name;
        if (args[i] == QLatin1String("--locale")) {
            if (i + 1 >= args.size()) {
                // A trailing bare "--locale" is dropped and reported as not found.
                args.removeAt(i);
                return false;
            }
            name = args[i + 1];
            // Both the option and its value leave args, so later argument parsing does not see
            // them.
            args.remove(i, 2);
        } else if (args[i].startsWith(QLatin1String("--locale="))) {
            // 9 is the length of "--locale=".
            name = args[i].mid(9);
            args.removeAt(i);
        } else {
            continue;
        }
        // An empty name, from "--locale=" or an empty following argument, is removed but not
        // applied.
        if (name.isEmpty())
            return false;
        // Only the first occurrence is handled; any later --locale options stay in args.
        SetFormatSettings(RegionalFormat::fromLocale(QLocale(name)));
        return true;
    }
    return false;
}

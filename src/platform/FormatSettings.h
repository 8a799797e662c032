#pragma once
// The regional settings every number and date text goes through (decimal and thousands separators, date
// and time patterns). They start from the system locale, can be replaced on the command line
// (--locale de_DE) and by tests (ScopedFormatSettings).

#include <QChar>
#include <QLocale>
#include <QString>
#include <QStringList>

struct RegionalFormat
{
    QChar DecimalSeparator = '.';
    QChar DateSeparator = '/';
    QChar TimeSeparator = ':';
    // Pattern in the FormatDateTime language, e.g. "dd/mm/yyyy" or "dd.mm.yyyy".
    QString ShortDateFormat = "dd/mm/yyyy";
    // Index 0 = Sunday … 6 = Saturday ("So", "Mo", … on a German system).
    QStringList ShortDayNames{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

    static RegionalFormat fromLocale(const QLocale& locale);
    static RegionalFormat german();  // ",", ".", ":", "dd.mm.yyyy", "So".."Sa"
    static RegionalFormat english(); // ".", "/", ":", "dd/mm/yyyy", "Sun".."Sat"
};

// The current settings (main thread; set before other threads start).
const RegionalFormat& FormatSettings();
void SetFormatSettings(const RegionalFormat& fs);

// A QLocale that writes and reads numbers with the current decimal separator and no group separator,
// for Qt's own number widgets (spin boxes), so that they show "60,00" where every other number shows a
// comma, whatever Qt's default locale is.
QLocale NumberLocale();

// Takes "--locale NAME" (or "--locale=NAME") out of `args` and applies the settings of QLocale(NAME).
// Returns true when an option was found with a name (a bare "--locale" at the end is removed and ignored).
bool ApplyLocaleOption(QStringList& args);

// Replaces the settings for a scope (tests).
class ScopedFormatSettings
{
public:
    explicit ScopedFormatSettings(const RegionalFormat& fs) : m_saved(FormatSettings()) { SetFormatSettings(fs); }
    ~ScopedFormatSettings() { SetFormatSettings(m_saved); }

private:
    RegionalFormat m_saved;
};

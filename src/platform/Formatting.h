#pragma once
// Number and date texts in the current regional settings (FormatSettings.h).

#include "platform/DateTime.h"
#include "platform/FormatSettings.h"

#include <QString>
#include <QVariant>
#include <QVariantList>

// Patterns: "0", "0.0", "0.00", with an optional literal suffix (" dB", " %", "%"). '.' in the pattern
// stands for the decimal separator. Rounds half away from zero, the
// same way in every display, log line and file.
QString FormatFloat(const QString& pattern, double value);
QString FormatFloat(const QString& pattern, double value, const RegionalFormat& fs);

// printf-like: "%d" (integer), "%s" (string), "%f" (two decimals), "%.nf" (n decimals), "%%".
// Fixed-point output uses the current decimal separator.
QString Format(const QString& fmt, const QVariantList& args);
QString Format(const QString& fmt, const QVariantList& args, const RegionalFormat& fs);

// Patterns: "dd", "d", "mm" (month, or minutes right after "hh"/"h"), "m", "yyyy", "yy", "hh", "h", "nn"
// (minutes), "ss", "zzz", "ddd" (short day name), ':' = time separator, '/' = date separator; every other
// character, the dot included, is literal. "dd.mm.yy  hh:mm" gives "13.12.26  14:05".
QString FormatDateTime(const QString& pattern, TDateTime t);
QString FormatDateTime(const QString& pattern, TDateTime t, const RegionalFormat& fs);

// Shortest general decimal form with up to 15 significant digits, the current decimal separator, no
// thousands separators, an exponent only where needed ("93.4000015258789", "0", "1E-5", "-30").
QString FloatToStr(double value);
QString FloatToStr(double value, const RegionalFormat& fs);

// Strict readers. Leading and trailing blanks are allowed; anything else that is not part of the
// number makes them fail. Decimal numbers use the current separator only ("85.3" fails where it is
// ","), no thousands separators, optional sign and exponent.
bool TryStrToFloat(const QString& s, double& out);
bool TryStrToFloat(const QString& s, double& out, const RegionalFormat& fs);
// Decimal, or hexadecimal with a "0x"/"0X" or "$" prefix; range of int.
bool TryStrToInt(const QString& s, int& out);
bool TryStrToInt64(const QString& s, qint64& out);
// "hh:mm" or "hh:mm:ss" (":" = time separator); gives the fraction of a day.
bool TryStrToTime(const QString& s, TDateTime& out);
bool TryStrToTime(const QString& s, TDateTime& out, const RegionalFormat& fs);
// A date in the short date format's field order with the date separator ("13.12.2026").
bool TryStrToDate(const QString& s, TDateTime& out);
bool TryStrToDate(const QString& s, TDateTime& out, const RegionalFormat& fs);
// A date, blanks, then a time; or a date alone; or a time alone.
bool TryStrToDateTime(const QString& s, TDateTime& out);
bool TryStrToDateTime(const QString& s, TDateTime& out, const RegionalFormat& fs);

// Convenience forms with a default.
double StrToFloatDef(const QString& s, double def);
int StrToIntDef(const QString& s, int def);

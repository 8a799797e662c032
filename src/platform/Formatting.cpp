/*
 * Turns numbers and TDateTime values into text and reads them back under a RegionalFormat, with
 * overloads that use the current settings. Floating-point output goes through a
 * 15-significant-digit decimal form. FloatToStr prints that form in plain or E notation, and
 * toFixed rounds it half away from zero for FormatFloat and Format's %f and %n. FormatDateTime
 * expands a letter pattern recursively, with quoted literals, regional separators and composite
 * tokens. The Try readers accept only whole texts: they trim surrounding blanks, reject trailing
 * characters and write their output only on success, so the Def helpers and typed ini reads can
 * fall back to a default.
 */
#include "platform/Formatting.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>

namespace {

// A finite double rounded to 15 significant digits: value = 0.d1d2…d15 × 10^exponent.
struct Decimal15
{
    bool negative = false;
    // Exactly 15 characters with no terminating null, so they are always copied with an explicit
    // length.
    char digits[15]; // ASCII digits, first one non-zero (all zeros for 0)
    int exponent = 0;
};

Decimal15 toDecimal15(double v)
{
    Decimal15 d;
    // Negative zero counts as not negative, so -0.0 never prints a sign.
    d.negative = std::signbit(v) && v != 0.0;
    if (v == 0.0) {
        std::fill(std::begin(d.digits), std::end(d.digits), '0');
        return d;
    }
    char buf[40];
    // Scientific with 14 digits behind the point: "d.dddddddddddddde±xx", independent of the C locale.
    const auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::scientific, 14);
    d.digits[0] = buf[0];
    // The 14 digits after the point sit at buf[2]..buf[15].
    std::copy(buf + 2, buf + 16, d.digits + 1);
    // buf[16] is 'e'
    int e = 0;
    // from_chars does not take a leading '+', so it is skipped; a '-' is parsed as part of the
    // number.
    std::from_chars(buf[17] == '+' ? buf + 18 : buf + 17, res.ptr, e);
    // Converts d.ddd×10^e into 0.dddd×10^(e+1), so 1234.5 gets exponent 4.
    d.exponent = e + 1;
    return d;
}

QString specialText(double v)
{
    if (std::isnan(v))
        return QStringLiteral("NAN");
    return v < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
}

// Fixed-point text with `decimals` places (or up to `decimals` when `trimZeros`), half away from zero on
// the 15-digit value, at least `minIntDigits` digits before the separator. No sign for a zero result.
QString toFixed(double v, int decimals, int minIntDigits, bool trimZeros, QChar sep)
{
    if (!std::isfinite(v))
        return specialText(v);
    Decimal15 d = toDecimal15(v);
    std::string digits(d.digits, 15);
    int exponent = d.exponent;
    // 1234.5 with no decimals has exponent 4, so keep is 4. The digit at index 4 is '5', which
    // rounds the value up to 1235.
    const int keep = exponent + decimals; // significant digits that stay
    // A negative keep means even the first digit lies below the last place shown, so the result is
    // zero. For example, 0.0004 with 2 decimals has exponent -3 and keep -1.
    if (keep < 0) {
        digits.clear();
    } else if (keep < int(digits.size())) {
        const bool up = digits[size_t(keep)] >= '5';
        digits.resize(size_t(keep));
        if (up) {
            int i = keep - 1;
            while (i >= 0 && digits[size_t(i)] == '9') {
                digits[size_t(i)] = '0';
                --i;
            }
            if (i >= 0) {
                ++digits[size_t(i)];
            } else {
                // A carry past the first digit adds a new leading '1'. 9.996 to two places becomes
                // "10.00". With keep 0, as for 0.006 to two places, the '1' ends up at exponent -1
                // and gives 0.01.
                digits.insert(digits.begin(), '1');
                ++exponent;
            }
        }
    }
    // Integer part: digits before position `exponent`; fraction: the next `decimals` digits.
    std::string intPart, fracPart;
    for (int i = 0; i < exponent; ++i)
        intPart += i < int(digits.size()) ? digits[size_t(i)] : '0';
    for (int i = 0; i < decimals; ++i) {
        const int pos = exponent + i;
        // Negative positions are the zeros between the separator and the first significant digit.
        fracPart += pos >= 0 && pos < int(digits.size()) ? digits[size_t(pos)] : '0';
    }
    // Drop leading zeros the rounding may have left, then pad to the minimum width.
    const auto nz = intPart.find_first_not_of('0');
    intPart = nz == std::string::npos ? std::string() : intPart.substr(nz);
    // With minIntDigits 0 a pure fraction prints as ".5"; Format passes 1 and gets "0.50".
    if (int(intPart.size()) < minIntDigits)
        intPart.insert(0, size_t(minIntDigits) - intPart.size(), '0');
    if (trimZeros) {
        while (!fracPart.empty() && fracPart.back() == '0')
            fracPart.pop_back();
    }
    // A value that rounds to zero loses its sign: -0.001 with 2 places gives "0.00".
    const bool isZero = intPart.find_first_not_of('0') == std::string::npos
                        && fracPart.find_first_not_of('0') == std::string::npos;
    QString out;
    if (d.negative && !isZero)
        out += u'-';
    out += QString::fromLatin1(intPart.data(), qsizetype(intPart.size()));
    if (!fracPart.empty()) {
        out += sep;
        out += QString::fromLatin1(fracPart.data(), qsizetype(fracPart.size()));
    }
    return out;
}

QString pad(int value, int width) { return QString::number(value).rightJustified(width, u'0'); }

bool allDigits(QStringView s)
{
    if (s.isEmpty())
        return false;
    for (const QChar c : s)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

// Reads a whole decimal field of 1..maxLen digits.
bool readField(QStringView s, int maxLen, int& out)
{
    // maxLen limits the number of digits, not the value; the ranges are checked by TryEncodeDate
    // and TryEncodeTime.
    if (!allDigits(s) || s.size() > maxLen)
        return false;
    out = s.toInt();
    return true;
}

void appendDateTime(QString& out, const QString& pattern, TDateTime t, const RegionalFormat& fs, QChar& lastToken, int depth);

void appendDateTime(QString& out, const QString& pattern, TDateTime t, const RegionalFormat& fs, QChar& lastToken, int depth)
{
    int y, mo, d, h, mi, s, ms;
    // Each nesting level decodes t again, so composite tokens print the same instant.
    DecodeDateTime(t, y, mo, d, h, mi, s, ms);
    const qsizetype n = pattern.size();
    for (qsizetype i = 0; i < n;) {
        const QChar c = pattern[i];
        // Quoted text is copied without its quotes, and an unclosed quote runs to the end of the
        // pattern.
        if (c == u'"' || c == u'\'') {
            const qsizetype end = pattern.indexOf(c, i + 1);
            const qsizetype stop = end < 0 ? n : end;
            out += QStringView(pattern).mid(i + 1, stop - i - 1);
            i = stop + 1;
            continue;
        }
        // ':' and '/' in a pattern stand for the regional separators, so "dd/mm/yyyy" prints with
        // '.' under german().
        if (c == u':') {
            out += fs.TimeSeparator;
            ++i;
            continue;
        }
        if (c == u'/') {
            out += fs.DateSeparator;
            ++i;
            continue;
        }
        QChar token = c.toUpper();
        // Any character outside these tokens is copied as it stands, such as '-' or 'x'.
        if (QStringLiteral("YMDHNSZCT").indexOf(token) < 0) {
            out += c;
            ++i;
            continue;
        }
        int count = 1;
        // Runs are matched regardless of case, so "Yy" counts as two.
        while (i + count < n && pattern[i + count].toUpper() == token)
            ++count;
        i += count;
        // "m" right after an hour field means minutes ("hh:mm"); separators in between do not matter.
        if (token == u'M' && lastToken == u'H')
            token = u'N';
        // lastToken is a reference, so it carries across literals and into and out of nested
        // calls. "hh" followed by quoted text and then "mm" still prints minutes, while "mm" right
        // after "dd" prints the month.
        lastToken = token;
        switch (token.unicode()) {
        case 'Y':
            // Year 1999 gives "99" for one or two y's and "1999" for three or more.
            out += count <= 2 ? pad(y % 100, 2) : pad(y, 4);
            break;
        case 'M':
            out += count == 1 ? QString::number(mo) : pad(mo, 2);
            break;
        case 'D':
            if (count == 1)
                out += QString::number(d);
            else if (count == 2)
                out += pad(d, 2);
            else if (count <= 4) {
                // DayOfWeek is 1 for Sunday, which lines up with ShortDayNames index 0. A list
                // that is too short prints nothing.
                const int idx = DayOfWeek(t) - 1;
                out += idx < fs.ShortDayNames.size() ? fs.ShortDayNames[idx] : QString();
            } else if (depth < 2) {
                // Five or more d's print the whole short date. Depth stops the recursion when
                // ShortDateFormat itself holds such a run.
                appendDateTime(out, fs.ShortDateFormat, t, fs, lastToken, depth + 1);
            }
            break;
        case 'H':
            out += count == 1 ? QString::number(h) : pad(h, 2);
            break;
        case 'N':
            out += count == 1 ? QString::number(mi) : pad(mi, 2);
            break;
        case 'S':
            out += count == 1 ? QString::number(s) : pad(s, 2);
            break;
        case 'Z':
            out += count == 1 ? QString::number(ms) : pad(ms, 3);
            break;
        case 'C':
            if (depth < 2) {
                // 'c' prints the short date, a blank, and then hh:nn:ss with the regional time
                // separator.
                appendDateTime(out, fs.ShortDateFormat, t, fs, lastToken, depth + 1);
                out += u' ';
                appendDateTime(out, QStringLiteral("hh:nn:ss"), t, fs, lastToken, depth + 1);
            }
            break;
        case 'T':
            // A single 't' prints hh:nn and a longer run prints hh:nn:ss. These nested patterns
            // hold no composite tokens, so no depth check is needed here.
            appendDateTime(out, count == 1 ? QStringLiteral("hh:nn") : QStringLiteral("hh:nn:ss"), t, fs, lastToken,
                           depth + 1);
            break;
        default:
            break;
        }
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------------------
// Numbers

QString FormatFloat(const QString& pattern, double value) { return FormatFloat(pattern, value, FormatSettings()); }

QString FormatFloat(const QString& pattern, double value, const RegionalFormat& fs)
{
    // prefix, number placeholders ("0", "#", ".", ","), suffix; quoted text is literal.
    QString prefix, suffix;
    int minInt = 0, decimals = 0, optionalDecimals = 0;
    bool inNumber = false, numberDone = false, afterPoint = false;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern[i];
        // Literal text before the first placeholder forms the prefix; everything after the number
        // has ended forms the suffix.
        QString& lit = inNumber || numberDone ? suffix : prefix;
        if (c == u'"' || c == u'\'') {
            const qsizetype end = pattern.indexOf(c, i + 1);
            const qsizetype stop = end < 0 ? pattern.size() : end;
            lit += QStringView(pattern).mid(i + 1, stop - i - 1);
            if (inNumber) {
                inNumber = false;
                numberDone = true;
            }
            i = stop;
            continue;
        }
        const bool placeholder = c == u'0' || c == u'#' || c == u'.' || c == u',';
        if (placeholder && !numberDone) {
            inNumber = true;
            // Only '0' and '#' after the point change the counts, so "0.0#" gives minInt 1,
            // decimals 1 and optional 1. ',' and a '#' before the point are accepted but add
            // nothing, so no grouping is printed.
            if (c == u'.')
                afterPoint = true;
            else if (c == u'0')
                afterPoint ? ++decimals : ++minInt;
            else if (c == u'#' && afterPoint)
                ++optionalDecimals;
            continue;
        }
        // The first non-placeholder ends the number, so placeholder characters after it are copied
        // into the suffix literally.
        if (inNumber) {
            inNumber = false;
            numberDone = true;
        }
        (numberDone ? suffix : prefix) += c;
    }
    // Non-finite values print as NAN, INF or -INF without prefix or suffix.
    if (!std::isfinite(value))
        return specialText(value);
    QString number;
    if (optionalDecimals > 0) {
        // "0.0#": the required places always, the optional ones only when not zero.
        number = toFixed(value, decimals + optionalDecimals, minInt, false, fs.DecimalSeparator);
        const qsizetype sepPos = number.indexOf(fs.DecimalSeparator);
        if (sepPos >= 0) {
            // Trailing zeros are dropped only beyond the required places, so under "0.0#" 1.5
            // gives "1.5" and 2 gives "2.0".
            qsizetype keepTo = sepPos + 1 + decimals;
            qsizetype end = number.size();
            while (end > keepTo && number[end - 1] == u'0')
                --end;
            number.truncate(end);
            // When no places are required the separator can end up last, as for 2 under "0.#"; it
            // is removed.
            if (number.endsWith(fs.DecimalSeparator))
                number.chop(1);
        }
    } else {
        number = toFixed(value, decimals, minInt, false, fs.DecimalSeparator);
    }
    return prefix + number + suffix;
}

QString FloatToStr(double value) { return FloatToStr(value, FormatSettings()); }

QString FloatToStr(double value, const RegionalFormat& fs)
{
    if (!std::isfinite(value))
        return specialText(value);
    // Both 0.0 and -0.0 print as "0".
    if (value == 0.0)
        return QStringLiteral("0");
    const Decimal15 d = toDecimal15(value);
    int nd = 15;
    // Trailing zeros among the 15 digits are dropped, so 0.1 gives the digit "1" and exponent 0.
    while (nd > 1 && d.digits[nd - 1] == '0')
        --nd;
    // Built in a fixed buffer: this runs for every value the engine writes, ten times a second.
    char16_t buf[48];
    int n = 0;
    const char16_t sep = fs.DecimalSeparator.unicode();
    if (d.negative)
        buf[n++] = u'-';
    const int e = d.exponent; // value = 0.digits × 10^e
    // E notation is used beyond 15 integer digits or below 0.0001: 1e16 has e = 17 and gives
    // "1E16", and 0.00001 has e = -4 and gives "1E-5".
    if (e > 15 || e < -3) {
        buf[n++] = char16_t(d.digits[0]);
        if (nd > 1) {
            buf[n++] = sep;
            for (int i = 1; i < nd; ++i)
                buf[n++] = char16_t(d.digits[i]);
        }
        buf[n++] = u'E';
        char exp[8];
        const auto r = std::to_chars(exp, exp + sizeof exp, e - 1);
        for (const char* p = exp; p != r.ptr; ++p)
            buf[n++] = char16_t(*p);
    } else if (e <= 0) {
        // With e <= 0 the value is below 1 and -e zeros follow the separator: 0.05 has e = -1 and
        // gives "0.05".
        buf[n++] = u'0';
        buf[n++] = sep;
        for (int i = 0; i < -e; ++i)
            buf[n++] = u'0';
        for (int i = 0; i < nd; ++i)
            buf[n++] = char16_t(d.digits[i]);
    } else {
        // Integer digits are padded with zeros up to e places, so 1200, stored as digits "12" with
        // e = 4, prints "1200".
        for (int i = 0; i < e; ++i)
            buf[n++] = char16_t(i < nd ? d.digits[i] : '0');
        if (nd > e) {
            buf[n++] = sep;
            for (int i = e; i < nd; ++i)
                buf[n++] = char16_t(d.digits[i]);
        }
    }
    // QChar holds one UTF-16 code unit, like char16_t, so the buffer is read as n QChars.
    return QString(reinterpret_cast<const QChar*>(buf), n);
}

QString Format(const QString& fmt, const QVariantList& args) { return Format(fmt, args, FormatSettings()); }

QString Format(const QString& fmt, const QVariantList& args, const RegionalFormat& fs)
{
    QString out;
    int argIndex = 0;
    const qsizetype n = fmt.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = fmt[i];
        if (c != u'%') {
            out += c;
            continue;
        }
        // "%%" prints a single percent sign and uses no argument.
        if (i + 1 < n && fmt[i + 1] == u'%') {
            out += u'%';
            ++i;
            continue;
        }
        // %[-][width][.precision]type
        qsizetype j = i + 1;
        bool left = false;
        if (j < n && fmt[j] == u'-') {
            left = true;
            ++j;
        }
        int width = 0;
        while (j < n && fmt[j].isDigit())
            width = width * 10 + fmt[j++].digitValue();
        int precision = -1;
        if (j < n && fmt[j] == u'.') {
            ++j;
            precision = 0;
            while (j < n && fmt[j].isDigit())
                precision = precision * 10 + fmt[j++].digitValue();
        }
        // A format that ends inside a specifier is copied as it stands from the '%'.
        if (j >= n) {
            out += QStringView(fmt).mid(i);
            break;
        }
        const QChar type = fmt[j].toLower();
        // Unknown conversions use no argument, so later ones still line up: "%q %d" prints "%q"
        // followed by the first argument.
        if (QStringLiteral("dusfxgne").indexOf(type) < 0) {
            // Not a conversion we know: keep the text as it stands.
            out += QStringView(fmt).mid(i, j - i + 1);
            i = j;
            continue;
        }
        i = j;
        // Missing arguments give an empty QVariant, which prints as 0 or as empty text.
        const QVariant arg = argIndex < args.size() ? args[argIndex] : QVariant();
        ++argIndex;
        QString text;
        switch (type.unicode()) {
        case 'd':
        case 'u': {
            // 'u' is handled exactly like 'd', so a negative argument still prints with a minus.
            const qlonglong v = arg.toLongLong();
            // The magnitude is padded before the sign is added, so "%.3d" of -5 gives "-005".
            text = QString::number(v < 0 ? -v : v);
            if (precision > 0)
                text = text.rightJustified(precision, u'0');
            if (v < 0)
                text.prepend(u'-');
            break;
        }
        case 'x':
            text = QString::number(arg.toULongLong(), 16).toUpper();
            if (precision > 0)
                text = text.rightJustified(precision, u'0');
            break;
        case 's':
            text = arg.toString();
            // Precision cuts strings: "%.3s" of "abcdef" gives "abc".
            if (precision >= 0)
                text.truncate(precision);
            break;
        case 'f':
        case 'n':
            // Two places by default and at least one integer digit. 'n' prints the same as 'f',
            // without group separators.
            text = toFixed(arg.toDouble(), precision < 0 ? 2 : precision, 1, false, fs.DecimalSeparator);
            break;
        case 'g':
            text = FloatToStr(arg.toDouble(), fs);
            break;
        case 'e': {
            const double v = arg.toDouble();
            if (!std::isfinite(v)) {
                text = specialText(v);
                break;
            }
            std::array<char, 64> buf{};
            // Precision counts significant digits, so one of them goes before the point: "%.3e" of
            // 1234.5 gives "1.23E+03". Without a precision the result has 15 significant digits.
            const int p = precision < 0 ? 14 : std::max(precision - 1, 0);
            const auto res = std::to_chars(buf.data(), buf.data() + buf.size(), v, std::chars_format::scientific, p);
            text = QString::fromLatin1(buf.data(), res.ptr - buf.data()).toUpper();
            // The point is replaced only after upper-casing, so a regional separator is not
            // changed by toUpper.
            text.replace(u'.', fs.DecimalSeparator);
            break;
        }
        default:
            break;
        }
        // Width pads with blanks, left-aligned after '-'; longer text is never cut.
        if (text.size() < width)
            text = left ? text.leftJustified(width) : text.rightJustified(width);
        out += text;
    }
    return out;
}

// ---------------------------------------------------------------------------------------------------------
// Dates and times

QString FormatDateTime(const QString& pattern, TDateTime t) { return FormatDateTime(pattern, t, FormatSettings()); }

QString FormatDateTime(const QString& pattern, TDateTime t, const RegionalFormat& fs)
{
    QString out;
    // There is no previous token at the start, so a leading "mm" prints the month.
    QChar lastToken;
    appendDateTime(out, pattern, t, fs, lastToken, 0);
    return out;
}

// ---------------------------------------------------------------------------------------------------------
// Strict readers

bool TryStrToFloat(const QString& s, double& out) { return TryStrToFloat(s, out, FormatSettings()); }

namespace {

QStringView trimmedView(QStringView s)
{
    return s.trimmed();
}

// The magnitude (decimal exponent of the leading digit) of an ASCII number "[-]ddd.ddde±x", to tell an
// overflow from an underflow when from_chars gives up.
long long decimalMagnitude(std::string_view ascii)
{
    if (!ascii.empty() && ascii[0] == '-')
        ascii.remove_prefix(1);
    const auto e = ascii.find('e');
    long long exp10 = 0;
    if (e != std::string_view::npos) {
        const char* p = ascii.data() + e + 1;
        if (*p == '+')
            ++p;
        // A huge exponent saturates; its sign is what matters.
        const bool neg = *p == '-';
        if (neg)
            ++p;
        for (; p < ascii.data() + ascii.size(); ++p)
            exp10 = std::min(exp10 * 10 + (*p - '0'), 1000000000LL);
        if (neg)
            exp10 = -exp10;
    }
    const std::string_view mant = ascii.substr(0, e);
    const auto point = mant.find('.');
    const std::string_view intDigits = mant.substr(0, point);
    const auto firstNz = intDigits.find_first_not_of('0');
    if (firstNz != std::string_view::npos)
        return (long long)(intDigits.size() - firstNz) - 1 + exp10;
    const std::string_view frac = point == std::string_view::npos ? std::string_view() : mant.substr(point + 1);
    const auto fnz = frac.find_first_not_of('0');
    // Otherwise the first non-zero fraction digit decides, so "0.004e-400" gives -3 - 400 = -403.
    // An all-zero mantissa counts as very negative.
    return (fnz == std::string_view::npos ? -1000000000LL : -(long long)fnz - 1) + exp10;
}

} // namespace

bool TryStrToFloat(const QString& s, double& out, const RegionalFormat& fs)
{
    // Surrounding blanks are ignored; inner blanks make the text fail at the final length check.
    const QStringView t = trimmedView(s);
    if (t.isEmpty())
        return false;
    qsizetype i = 0;
    const qsizetype n = t.size();
    bool negative = false;
    // One sign is accepted, before either the digits or INF/NAN.
    if (t[0] == u'+' || t[0] == u'-') {
        negative = t[0] == u'-';
        ++i;
    }
    // The texts FloatToStr gives for infinities and NaN read back as what they stand for.
    const QStringView rest = t.mid(i);
    if (rest.compare(u"INF", Qt::CaseInsensitive) == 0) {
        out = negative ? -HUGE_VAL : HUGE_VAL;
        return true;
    }
    if (rest.compare(u"NAN", Qt::CaseInsensitive) == 0) {
        // The sign of a NaN is not kept.
        out = std::nan("");
        return true;
    }
    // Short numbers (all the documents hold) go through a stack buffer.
    char small[128];
    std::string large;
    char* ascii = small;
    // Each copied character becomes one byte and '-' takes the place of its own sign, so n + 1
    // bytes are enough.
    if (n + 1 > qsizetype(sizeof small)) {
        large.resize(size_t(n) + 1);
        ascii = large.data();
    }
    qsizetype len = 0;
    if (negative)
        ascii[len++] = '-';
    auto isDigit = [&](qsizetype k) { return t[k] >= u'0' && t[k] <= u'9'; };
    int mantissaDigits = 0;
    while (i < n && isDigit(i)) {
        ascii[len++] = char(t[i++].unicode());
        ++mantissaDigits;
    }
    // Only the regional separator acts as the decimal point: under german() "1,5" reads 1.5, while
    // "1.5" fails at the '.'.
    if (i < n && t[i] == fs.DecimalSeparator) {
        ascii[len++] = '.';
        ++i;
        while (i < n && isDigit(i)) {
            ascii[len++] = char(t[i++].unicode());
            ++mantissaDigits;
        }
    }
    // ".5" has a digit and goes on, but "." or "-" alone fail here.
    if (mantissaDigits == 0)
        return false;
    if (i < n && (t[i] == u'e' || t[i] == u'E')) {
        ascii[len++] = 'e';
        ++i;
        if (i < n && (t[i] == u'+' || t[i] == u'-'))
            ascii[len++] = char(t[i++].unicode());
        int expDigits = 0;
        while (i < n && isDigit(i)) {
            ascii[len++] = char(t[i++].unicode());
            ++expDigits;
        }
        // An 'e' without digits fails, as in "1e" or "1e+".
        if (expDigits == 0)
            return false;
    }
    // Any trailing character, such as a letter or a second separator, makes the text fail.
    if (i != n)
        return false;
    double v = 0;
    const auto res = std::from_chars(ascii, ascii + len, v);
    // from_chars reports both overflow and underflow as out of range, and the magnitude tells them
    // apart: "1e-400" reads as 0, while "1e400" fails.
    if (res.ec == std::errc::result_out_of_range) {
        // Too small to hold reads as zero; too large does not read.
        if (decimalMagnitude(std::string_view(ascii, size_t(len))) < 0) {
            out = negative ? -0.0 : 0.0;
            return true;
        }
        return false;
    }
    if (res.ec != std::errc() || res.ptr != ascii + len)
        return false;
    out = v;
    return true;
}

bool TryStrToInt64(const QString& s, qint64& out)
{
    const QString t = s.trimmed();
    qsizetype i = 0;
    const qsizetype n = t.size();
    bool negative = false;
    if (i < n && (t[i] == u'+' || t[i] == u'-')) {
        negative = t[i] == u'-';
        ++i;
    }
    int base = 10;
    // '$' or "0x"/"0X" after the sign selects hexadecimal, so "-$1F" reads -31.
    if (i < n && t[i] == u'$') {
        base = 16;
        ++i;
    } else if (i + 1 < n && t[i] == u'0' && (t[i + 1] == u'x' || t[i + 1] == u'X')) {
        base = 16;
        i += 2;
    }
    // A bare sign or prefix with no digits fails.
    if (i >= n)
        return false;
    quint64 v = 0;
    for (; i < n; ++i) {
        int dv = -1;
        const char16_t ch = t[i].unicode();
        if (ch >= u'0' && ch <= u'9')
            dv = ch - u'0';
        else if (base == 16 && ch >= u'a' && ch <= u'f')
            dv = ch - u'a' + 10;
        else if (base == 16 && ch >= u'A' && ch <= u'F')
            dv = ch - u'A' + 10;
        if (dv < 0)
            return false;
        // Checked before multiplying so that v * base cannot wrap. The bound 2^63 still lets the
        // magnitude of the smallest qint64 through.
        if (v > (quint64(1) << 63) / quint64(base))
            return false;
        v = v * quint64(base) + quint64(dv);
        if (v > (quint64(1) << 63))
            return false;
    }
    // 2^63 is accepted only with a minus sign, where it gives the smallest qint64.
    if (!negative && v > quint64(std::numeric_limits<qint64>::max()))
        return false;
    // 0 - v is computed unsigned, so negating 2^63 gives the smallest qint64.
    out = negative ? qint64(0 - v) : qint64(v);
    return true;
}

bool TryStrToInt(const QString& s, int& out)
{
    qint64 v = 0;
    if (!TryStrToInt64(s, v))
        return false;
    const QString t = s.trimmed();
    // '$', 'x' and 'X' fail in decimal, so their presence means TryStrToInt64 read the text as
    // hexadecimal.
    const bool hex = t.contains(u'$') || t.contains(u'x') || t.contains(u'X');
    // "0x80000000" gives INT_MIN here. A negative hexadecimal text such as "-$1" skips this branch
    // and is range-checked like decimal.
    if (hex && v >= 0 && v <= 0xFFFFFFFFLL) {
        // Hexadecimal covers the full 32 bits ("0xFFFFFFFF" is -1), as colour values are written.
        out = int(quint32(v));
        return true;
    }
    // Decimal text outside int fails, so "4294967295" fails although "0xFFFFFFFF" reads -1.
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        return false;
    out = int(v);
    return true;
}

bool TryStrToTime(const QString& s, TDateTime& out) { return TryStrToTime(s, out, FormatSettings()); }

bool TryStrToTime(const QString& s, TDateTime& out, const RegionalFormat& fs)
{
    const QString t = s.trimmed();
    const QList<QStringView> parts = QStringView(t).split(fs.TimeSeparator);
    // Two or three fields are needed: "14:05" and "14:05:30" read, while "14" fails.
    if (parts.size() < 2 || parts.size() > 3)
        return false;
    int h = 0, m = 0, sec = 0, ms = 0;
    // Each field holds one or two digits; TryEncodeTime rejects values out of range, such as hour
    // 24.
    if (!readField(parts[0], 2, h) || !readField(parts[1], 2, m))
        return false;
    if (parts.size() == 3) {
        QStringView secPart = parts[2];
        const qsizetype dot = secPart.indexOf(fs.DecimalSeparator);
        if (dot >= 0) {
            // "hh:mm:ss.zzz" with the decimal separator
            const QStringView frac = secPart.mid(dot + 1);
            if (!allDigits(frac) || frac.size() > 3)
                return false;
            // Fraction digits scale to milliseconds: ".5" gives 500, ".05" gives 50 and ".005"
            // gives 5.
            ms = frac.toInt() * (frac.size() == 1 ? 100 : frac.size() == 2 ? 10 : 1);
            secPart = secPart.left(dot);
        }
        if (!readField(secPart, 2, sec))
            return false;
    }
    return TryEncodeTime(h, m, sec, ms, out);
}

bool TryStrToDate(const QString& s, TDateTime& out) { return TryStrToDate(s, out, FormatSettings()); }

bool TryStrToDate(const QString& s, TDateTime& out, const RegionalFormat& fs)
{
    // Field order from the short date format ("dd.mm.yyyy" → day, month, year).
    const QString f = fs.ShortDateFormat.toLower();
    // The first d, m and y in the pattern set the field order.
    const qsizetype pd = f.indexOf(u'd'), pm = f.indexOf(u'm'), py = f.indexOf(u'y');
    if (pd < 0 || pm < 0 || py < 0)
        return false;
    const QString t = s.trimmed();
    const QList<QStringView> parts = QStringView(t).split(fs.DateSeparator);
    if (parts.size() != 3)
        return false;
    // rank counts how many field positions come before p, which gives its part index. "m/d/yyyy"
    // gives month 0, day 1 and year 2.
    auto rank = [&](qsizetype p) { return int(p > pd) + int(p > pm) + int(p > py); };
    int d = 0, m = 0, y = 0;
    // Day and month take up to two digits and the year up to four; a three-digit year is used as
    // written.
    if (!readField(parts[rank(pd)], 2, d) || !readField(parts[rank(pm)], 2, m) || !readField(parts[rank(py)], 4, y))
        return false;
    if (parts[rank(py)].size() <= 2)
        y += y < 50 ? 2000 : 1900; // two-digit years: 00..49 → 20xx, 50..99 → 19xx
    return TryEncodeDate(y, m, d, out);
}

bool TryStrToDateTime(const QString& s, TDateTime& out) { return TryStrToDateTime(s, out, FormatSettings()); }

bool TryStrToDateTime(const QString& s, TDateTime& out, const RegionalFormat& fs)
{
    const QString t = s.trimmed();
    qsizetype blank = -1;
    for (qsizetype i = 0; i < t.size(); ++i)
        if (t[i].isSpace()) {
            blank = i;
            break;
        }
    // Without a blank the text is a date or, failing that, a time of day on its own, which falls
    // on day 0.
    if (blank < 0) {
        if (TryStrToDate(t, out, fs))
            return true;
        return TryStrToTime(t, out, fs);
    }
    TDateTime date = 0, time = 0;
    // The time part starts at the blank; TryStrToTime trims it.
    if (!TryStrToDate(t.left(blank), date, fs) || !TryStrToTime(t.mid(blank), time, fs))
        return false;
    // Added on the linear millisecond scale because of the negative-day convention. Day -1 plus
    // 06:00 gives -1.25, while the plain sum -0.75 would decode as 18:00 on day 0.
    out = LinearMsToDateTime(DateTimeToLinearMs(date) + DateTimeToLinearMs(time));
    return true;
}

double StrToFloatDef(const QString& s, double def)
{
    double v = 0;
    // Any text TryStrToFloat rejects, blank text included, gives def. "INF" and "NAN" read as the
    // values they name.
    return TryStrToFloat(s, v) ? v : def;
}

int StrToIntDef(const QString& s, int def)
{
    int v = 0;
    // "abc" and "3000000000" give def, while "0xFFFFFFFF" gives -1.
    return TryStrToInt(s, v) ? v : def;
}

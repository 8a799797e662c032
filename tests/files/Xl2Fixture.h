#pragma once
// Small NTi XL2 broadband logs written by the tests themselves, after the file layout the import reads:
// a hardware and a setup block (with "°" and "ü"), the "# Time" block, the results block with a header in
// another column order than usual plus columns the import does not use, a units line, one row per
// logging interval and a statistics block after the rows. CR LF line ends; UTF-8 with a byte order mark
// or Windows-1252.

#include "platform/DateTime.h"
#include "platform/Formatting.h"
#include "platform/TextEncoding.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cmath>
#include <cstdint>
#include <functional>

namespace xl2test {

// The six levels of a row in dB: LAeq, LAFmax, LAPKmax, LCeq, LCFmax, LCPKmax.
struct RowLevels
{
    double aeq, afmax, apk, ceq, cfmax, cpk;
};

// Levels that tell every row apart: row n has LAeq 60 + n/100 dB (two decimals, exact in a word).
inline RowLevels levelsOfRow(int n)
{
    const double base = 60.0 + (n % 3000) / 100.0;
    return {base, base + 5.0, base + 20.0, base + 8.0, base + 12.0, base + 30.0};
}

struct LogLayout
{
    QString start = QStringLiteral("2024-05-03, 19:00:00");
    QString end = QStringLiteral("2024-05-04, 02:00:00");
    TDateTime firstRow = EncodeDateTime(2024, 5, 3, 19, 0, 0, 0);
    int rows = 421;          // 19:00 ... 02:00
    int intervalSeconds = 60;
    // The header line as it stands; the default has extra columns and the used ones in another order.
    QStringList columns{"Date", "Time", "Timer", "LCPKmax_dt+k2", "LAeq_dt+k1", "LAF5.0%", "LAFmax_dt+k1",
                        "LCeq_dt+k1", "LAPKmax_dt+k2", "LCFmax_dt+k1", "Overload"};
    char decimal = '.';
    // Levels of row n (default levelsOfRow); a row's text can also be replaced as a whole.
    std::function<RowLevels(int)> levels = levelsOfRow;
    std::function<QString(int, const QString&)> rowText; // (n, default text) -> text
    bool withTimeBlock = true;
    bool withResultsBlock = true;
    bool withStatisticsAfterRows = true; // a blank line and a further block after the rows
    bool finalLineBreak = true;
};

inline QString number(double v, char decimal)
{
    const long hundredths = std::lround(v * 100.0);
    QString s = QString::number(v, 'f', hundredths % 10 == 0 ? 1 : 2);
    if (decimal == ',')
        s.replace(QLatin1Char('.'), QLatin1Char(','));
    return s;
}

inline QString rowLine(const LogLayout& layout, int n)
{
    const TDateTime t = layout.firstRow + double(n) * layout.intervalSeconds / 86400.0;
    const RowLevels l = layout.levels(n);
    QStringList fields;
    for (const QString& c : layout.columns) {
        if (c == "Date")
            fields << FormatDateTime(QStringLiteral("yyyy-mm-dd"), t).replace(QLatin1Char('/'), QLatin1Char('-'));
        else if (c == "Time")
            fields << FormatDateTime(QStringLiteral("hh:nn:ss"), t);
        else if (c == "Timer")
            fields << QStringLiteral("00:%1:00").arg(n % 60, 2, 10, QLatin1Char('0'));
        else if (c == "LAeq_dt+k1")
            fields << number(l.aeq, layout.decimal);
        else if (c == "LAFmax_dt+k1")
            fields << number(l.afmax, layout.decimal);
        else if (c == "LAPKmax_dt+k2")
            fields << number(l.apk, layout.decimal);
        else if (c == "LCeq_dt+k1")
            fields << number(l.ceq, layout.decimal);
        else if (c == "LCFmax_dt+k1")
            fields << number(l.cfmax, layout.decimal);
        else if (c == "LCPKmax_dt+k2")
            fields << number(l.cpk, layout.decimal);
        else
            fields << QStringLiteral("47.1");
    }
    const QString text = fields.join(QLatin1Char('\t'));
    return layout.rowText ? layout.rowText(n, text) : text;
}

// The log as text with CR LF line ends.
inline QString logText(const LogLayout& layout)
{
    QStringList l;
    l << "XL2 Sound Level Meter"
      << "Broadband Reporting"
      << "--------------------"
      << ""
      << "# Hardware Configuration"
      << "\tDevice Info:\tXL2, SNo. A2A-99999-E0, FW4.71"
      << "\tMic Type:\tM2230, SNo. 9876"
      << "\tMic Sensitivity:\t42.0 mV/Pa"
      << "\tKalibriert:\tam 02.05.2024, 21,5 \u00b0C, geprüft"
      << ""
      << "# Measurement Setup"
      << "\tProfile:\tFestplatz Süd"
      << "\tLog-Interval:\t00:01:00"
      << "\tRange:\t30 - 130 dB"
      << "\tK1:\t-1.2 dB, Korrektur über Kalibrator"
      << "";
    if (layout.withTimeBlock)
        l << "# Time"
          << "\tStart:\t" + layout.start
          << "\tEnd:\t" + layout.end
          << "\tLog-Interval:\t00:01:00"
          << "";
    if (layout.withResultsBlock) {
        l << "# Broadband LOG Results" << layout.columns.join(QLatin1Char('\t'));
        QStringList units;
        for (const QString& c : layout.columns)
            units << (c == "Date" ? "[YY-MM-DD]" : c == "Time" || c == "Timer" ? "[hh:mm:ss]" : "[dB]");
        l << units.join(QLatin1Char('\t'));
        for (int n = 0; n < layout.rows; ++n)
            l << rowLine(layout, n);
        if (layout.withStatisticsAfterRows)
            l << ""
              << "# Broadband Statistics"
              << "\tLAF5.0%:\t71.2";
    }
    QString text = l.join(QStringLiteral("\r\n"));
    if (layout.finalLineBreak)
        text += QStringLiteral("\r\n");
    return text;
}

inline QByteArray utf8WithBom(const QString& text)
{
    return EncodeText(text, TEncoding::Utf8Bom);
}

inline QByteArray windows1252(const QString& text)
{
    return ToAnsi(text);
}

} // namespace xl2test

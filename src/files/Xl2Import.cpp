// The NTi XL2 broadband log import of the file store (TDateiverwaltung::Xl2LogImportieren).
//
// The log is a text file: a "# Time" block with "Start:" and "End:", a "# Broadband LOG Results" block with
// a TAB-separated header line, a units line and one row per logging interval, and free-text blocks
// "# Hardware Configuration" and "# Measurement Setup". Dates and times are always written
// "yyyy-mm-dd, hh:mm:ss" whatever the regional settings of the computer that reads them; levels carry a
// point or a comma depending on the meter's settings.
//
// What goes into a legal record must be right or absent: a log that would put two rows into one minute is
// refused as a whole, a row that does not read ends the rows with a message naming its line, and rows that
// fall outside the measuring day are left out instead of wrapping onto its other end.

#include "files/Dateiverwaltung.h"

#include "core/MwTag.h"
#include "core/ValueDocuments.h"
#include "localisation/Sprache.h"
#include "platform/DateTime.h"
#include "platform/Formatting.h"
#include "platform/TextEncoding.h"

#include <QFile>
#include <algorithm>
#include <array>
#include <bitset>
#include <charconv>
#include <cmath>
#include <vector>

namespace {

constexpr int64_t MsPerDay = 86400000;
constexpr int64_t MsPerHour = 3600000;
constexpr int64_t MsPerMinute = 60000;

const QString TitelTime = QStringLiteral("# Time");
const QString TitleResults = QStringLiteral("# Broadband LOG Results");
const QString TitelHardware = QStringLiteral("# Hardware Configuration");
const QString TitelSetup = QStringLiteral("# Measurement Setup");

// The eight columns taken over, in the order of a minute's values.
enum ColumnIndex { Date, Time, LAeq, LAFmax, LAPKmax, LCeq, LCFmax, LCPKmax, ColumnCount };
constexpr std::array<const char*, ColumnCount> ColumnNames = {
    "Date", "Time", "LAeq_dt+k1", "LAFmax_dt+k1", "LAPKmax_dt+k2", "LCeq_dt+k1", "LCFmax_dt+k1", "LCPKmax_dt+k2",
};

// The lines of the text as views into it: CR LF, LF or CR end a line; a final line break adds no line.
std::vector<QStringView> splitLines(const QString& text)
{
    std::vector<QStringView> out;
    const QStringView t(text);
    qsizetype anfang = 0;
    for (qsizetype i = 0; i < t.size(); ++i) {
        const QChar c = t[i];
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n'))
            continue;
        out.push_back(t.mid(anfang, i - anfang));
        if (c == QLatin1Char('\r') && i + 1 < t.size() && t[i + 1] == QLatin1Char('\n'))
            ++i;
        anfang = i + 1;
    }
    if (anfang < t.size())
        out.push_back(t.mid(anfang));
    return out;
}

// `n` decimal digits at `pos`.
bool ziffern(QStringView s, qsizetype pos, int n, int& out)
{
    if (pos < 0 || pos + n > s.size())
        return false;
    out = 0;
    for (int i = 0; i < n; ++i) {
        const QChar c = s[pos + i];
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
        out = out * 10 + (c.unicode() - '0');
    }
    return true;
}

// A date in the log's fixed form: characters 1-4 year, 6-7 month, 9-10 day. Gives the day in ms.
bool readDate(QStringView s, int64_t& dayMs)
{
    int y = 0, m = 0, d = 0;
    TDateTime datum = 0;
    if (!ziffern(s, 0, 4, y) || !ziffern(s, 5, 2, m) || !ziffern(s, 8, 2, d) || !TryEncodeDate(y, m, d, datum))
        return false;
    dayMs = DateTimeToLinearMs(datum);
    return true;
}

// "hh:mm" (and with `withSeconds` ":ss") at `pos`; gives the time of day in ms.
bool readTimeOfDay(QStringView s, qsizetype pos, bool withSeconds, int64_t& timeMs)
{
    int h = 0, m = 0, sec = 0;
    if (!ziffern(s, pos, 2, h) || s.size() <= pos + 2 || s[pos + 2] != QLatin1Char(':') ||
        !ziffern(s, pos + 3, 2, m))
        return false;
    if (withSeconds &&
        (s.size() <= pos + 5 || s[pos + 5] != QLatin1Char(':') || !ziffern(s, pos + 6, 2, sec)))
        return false;
    if (h > 23 || m > 59 || sec > 59)
        return false;
    timeMs = h * MsPerHour + m * MsPerMinute + sec * 1000;
    return true;
}

// The date-time of a "Start:"/"End:" line, counted from the line's first "20": "yyyy-mm-dd, hh:mm:ss".
bool readTimestamp(QStringView textRow, int64_t& ms)
{
    const qsizetype p = textRow.indexOf(QLatin1String("20"));
    if (p < 0)
        return false;
    const QStringView s = textRow.mid(p);
    int64_t tag = 0, timeValue = 0;
    if (!readDate(s, tag) || !readTimeOfDay(s, 12, true, timeValue))
        return false;
    ms = tag + timeValue;
    return true;
}

// A level in dB with "." or "," as decimal separator, as a word of dB x 100; false when it does not read.
bool readLevel(QStringView feld, uint16_t& wort)
{
    const QStringView f = feld.trimmed();
    char buf[48];
    if (f.isEmpty() || f.size() >= qsizetype(sizeof(buf)))
        return false;
    for (qsizetype i = 0; i < f.size(); ++i) {
        const char16_t c = f[i].unicode();
        if (c > 0x7F)
            return false;
        buf[i] = c == u',' ? '.' : char(c);
    }
    double currentValue = 0;
    const char* ende = buf + f.size();
    const auto [p, ec] = std::from_chars(buf, ende, currentValue);
    if (ec != std::errc() || p != ende || !std::isfinite(currentValue))
        return false;
    wort = TMwTag::dbToWord(static_cast<long double>(currentValue) * 100.0L);
    return true;
}

bool gleich(QStringView textRow, const QString& titel)
{
    return textRow.trimmed() == titel;
}

// Index of the first line from `ab` on equal (trimmed) to `titel`; -1 when there is none.
qsizetype finde(const std::vector<QStringView>& textLines, qsizetype ab, const QString& titel)
{
    for (qsizetype i = std::max<qsizetype>(0, ab); i < qsizetype(textLines.size()); ++i)
        if (gleich(textLines[size_t(i)], titel))
            return i;
    return -1;
}

// The trimmed lines after a section title up to, not including, the next line containing "#" (or the end
// of the file, whose last line belongs to the section too). A missing section gives nothing.
QStringList sectionFor(const std::vector<QStringView>& textLines, const QString& titel)
{
    QStringList out;
    const qsizetype t = finde(textLines, 0, titel);
    if (t < 0)
        return out;
    for (size_t i = size_t(t) + 1; i < textLines.size(); ++i) {
        if (textLines[i].contains(QLatin1Char('#')))
            break;
        out << textLines[i].trimmed().toString();
    }
    return out;
}

QString lineNumberText(qsizetype index)
{
    return QString::number(index + 1);
}

} // namespace

TXl2Ergebnis TDateiverwaltung::Xl2LogImportieren(const QString& aFileName, MeasurementOwner& aOwner)
{
    QFile f(aFileName);
    if (!f.open(QIODevice::ReadOnly)) {
        TXl2Ergebnis e;
        e.userMessages << (Sprache().IsEnglish()
                            ? QStringLiteral("File \"%1\" could not be opened: %2").arg(aFileName, f.errorString())
                            : QStringLiteral("Datei \"%1\" konnte nicht geöffnet werden: %2")
                                  .arg(aFileName, f.errorString()));
        return e;
    }
    return Xl2LogImportieren(f.readAll(), aOwner);
}

TXl2Ergebnis TDateiverwaltung::Xl2LogImportieren(QByteArray aBytes, MeasurementOwner& aOwner)
{
    TXl2Ergebnis e;
    const auto reportText = [&e](int id, const QVariantList& args = {}) {
        e.userMessages << (args.isEmpty() ? GetText(id) : Format(GetText(id), args));
    };

    // 1. All lines; the bytes go as soon as the text stands (a long log is held once, not twice).
    const QString text = DecodeText(aBytes);
    aBytes = QByteArray();
    const std::vector<QStringView> textLines = splitLines(text);
    TMwTag& valueSet = aOwner.Tageswerte();
    valueSet.Werte.HardwareTyp = htEinkanal;
    valueSet.Werte.JemalsGestartet = 1;

    // 2, 3. Start S and end E.
    const qsizetype timeLineIndex = finde(textLines, 0, TitelTime);
    if (timeLineIndex < 0) {
        reportText(1407);
        return e;
    }
    const size_t iStart = size_t(timeLineIndex) + 1;
    const size_t iEnde = iStart + 1;
    int64_t sMs = 0, eMs = 0;
    const int64_t ms2015 = DateTimeToLinearMs(EncodeDate(2015, 1, 1));
    if (iEnde >= textLines.size() || !textLines[iStart].contains(QLatin1String("Start:")) ||
        !readTimestamp(textLines[iStart], sMs) || sMs <= ms2015 || !textLines[iEnde].contains(QLatin1String("End:")) ||
        !readTimestamp(textLines[iEnde], eMs) || eMs <= sMs) {
        reportText(1406);
        return e;
    }

    // 4. The measuring day: noon or midnight when the log fits into one such day, else the whole hour of
    // its start; what lies beyond the day's end is left out (1408).
    const int64_t tMs = sMs - sMs % MsPerDay; // S > 2015, so positive
    const int64_t hMs = sMs - tMs;
    int64_t boundaryMs = 0;
    if (hMs < MsPerDay / 2 && eMs < tMs + MsPerDay)
        boundaryMs = 0;
    else if (hMs >= MsPerDay / 2 && eMs < tMs + MsPerDay + MsPerDay / 2)
        boundaryMs = MsPerDay / 2;
    else {
        boundaryMs = hMs / MsPerHour * MsPerHour;
        if (eMs > tMs + MsPerDay + boundaryMs)
            e.userMessages << GetText(1408) + FormatDateTime(QStringLiteral("dd.mm.yyyy  hh:mm"),
                                                          LinearMsToDateTime(tMs + MsPerDay + boundaryMs));
    }
    valueSet.SetTaggrenze(double(boundaryMs) / double(MsPerDay));
    const int64_t dayStartMs = tMs + boundaryMs;

    // 5, 6. The results block and its columns.
    const qsizetype resultsLineIndex = finde(textLines, qsizetype(iEnde), TitleResults);
    if (resultsLineIndex < 0) {
        reportText(1405);
        return e;
    }
    std::array<qsizetype, ColumnCount> columnIndex;
    columnIndex.fill(-1);
    if (size_t(resultsLineIndex) + 1 < textLines.size()) {
        const QList<QStringView> nameList = textLines[size_t(resultsLineIndex) + 1].split(QLatin1Char('\t'));
        for (qsizetype i = 0; i < nameList.size(); ++i)
            for (int k = 0; k < ColumnCount; ++k)
                if (columnIndex[k] < 0 && nameList[i].trimmed() == QLatin1String(ColumnNames[k]))
                    columnIndex[k] = i;
    }
    QStringList fehlend;
    for (int k = 0; k < ColumnCount; ++k)
        if (columnIndex[k] < 0)
            fehlend << QString::fromLatin1(ColumnNames[k]);
    if (!fehlend.isEmpty()) {
        // Without a message this would leave an empty day that looks imported.
        reportText(1409, {fehlend.join(QStringLiteral(", "))});
        return e;
    }
    const qsizetype fieldsNeeded = *std::max_element(columnIndex.begin(), columnIndex.end()) + 1;

    // 7. The rows (after the units line), collected first: a log whose rows share a minute stores nothing.
    std::vector<TMwMinute> minuteRows;
    std::bitset<TMwTag::MinutesPerDay> belegt;
    int unreadableLevels = 0;
    qsizetype firstLevelLine = -1;
    QList<QStringView> felder;
    for (size_t i = size_t(resultsLineIndex) + 3; i < textLines.size(); ++i) {
        felder = textLines[i].split(QLatin1Char('\t'));
        const QStringView datumFeld =
            columnIndex[Date] < felder.size() ? felder[columnIndex[Date]].trimmed() : textLines[i].trimmed();
        // The first line that is no row ends the rows (an empty line, the next section).
        if (!datumFeld.startsWith(QLatin1String("20")))
            break;
        int64_t dayMs = 0, timeMs = 0;
        if (felder.size() < fieldsNeeded || !readDate(datumFeld, dayMs) ||
            !readTimeOfDay(felder[columnIndex[Time]].trimmed(), 0, false, timeMs)) {
            // A row cut short (a log whose last line was not finished) or one that does not read.
            reportText(1411, {lineNumberText(qsizetype(i))});
            break;
        }
        const int64_t lineMs = dayMs + timeMs;
        if (lineMs < sMs || lineMs > eMs)
            continue;
        // The row closes its minute; a minute that would lie outside the day is left out rather than
        // being wrapped onto the day's other end.
        const int64_t minuteMs = lineMs - MsPerMinute;
        if (minuteMs < dayStartMs || minuteMs >= dayStartMs + MsPerDay)
            continue;
        std::array<uint16_t, 6> levelValue{};
        bool lesbar = true;
        for (int k = 0; k < 6 && lesbar; ++k)
            lesbar = readLevel(felder[columnIndex[LAeq + k]], levelValue[size_t(k)]);
        if (!lesbar) {
            if (unreadableLevels++ == 0)
                firstLevelLine = qsizetype(i);
            continue;
        }
        const size_t index = size_t((minuteMs - dayStartMs) / MsPerMinute);
        if (belegt.test(index)) {
            reportText(1410, {lineNumberText(qsizetype(i))});
            return e;
        }
        belegt.set(index);
        TMwMinute m{};
        m.Zeit = LinearMsToDateTime(minuteMs);
        m.SekundenGemessen = 60;
        for (int c = 0; c < 2; ++c) {
            Kanalwert& k = m.Kanalwerte[c];
            k.Leq = levelValue[size_t(3 * c)];
            k.Lmax = levelValue[size_t(3 * c + 1)];
            k.Lpeak = levelValue[size_t(3 * c + 2)];
            k.FullScaleK = 0;
            k.Filter = c == 0 ? 'A' : 'C';
            k.Kal = 1;
            k.Clip = 0;
        }
        minuteRows.push_back(m);
    }
    if (unreadableLevels > 0)
        reportText(1412, {QString::number(unreadableLevels), lineNumberText(firstLevelLine)});
    for (const TMwMinute& m : minuteRows)
        valueSet.SetMinute(m.Zeit, m);

    // 8-10.
    for (int hs = 0; hs <= TMwTag::LastIndex; ++hs)
        valueSet.RecalcHS(hs);
    valueSet.IndizesGlattziehen();
    aOwner.SetPrintHinweis(GetText(1404));
    aOwner.appendToCalibrationMemo(sectionFor(textLines, TitelHardware));
    aOwner.appendToCorrectionMemo(sectionFor(textLines, TitelSetup));
    // The protocol's table and the panels name the channels from "INF"; the log's are A and C.
    TStringIniFile& info = aOwner.valueDocuments().FIniInfo;
    info.WriteString(QStringLiteral("Kanal 0"), QStringLiteral("Filter"), QStringLiteral("A"));
    info.WriteString(QStringLiteral("Kanal 1"), QStringLiteral("Filter"), QStringLiteral("C"));
    e.importiert = true;
    return e;
}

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

constexpr int64_t MsProTag = 86400000;
constexpr int64_t MsProStunde = 3600000;
constexpr int64_t MsProMinute = 60000;

const QString TitelTime = QStringLiteral("# Time");
const QString TitelErgebnisse = QStringLiteral("# Broadband LOG Results");
const QString TitelHardware = QStringLiteral("# Hardware Configuration");
const QString TitelSetup = QStringLiteral("# Measurement Setup");

// The eight columns taken over, in the order of a minute's values.
enum ColumnIndex { Date, Time, LAeq, LAFmax, LAPKmax, LCeq, LCFmax, LCPKmax, ColumnCount };
constexpr std::array<const char*, ColumnCount> SpaltenNamen = {
    "Date", "Time", "LAeq_dt+k1", "LAFmax_dt+k1", "LAPKmax_dt+k2", "LCeq_dt+k1", "LCFmax_dt+k1", "LCPKmax_dt+k2",
};

// The lines of the text as views into it: CR LF, LF or CR end a line; a final line break adds no line.
std::vector<QStringView> zeilenVon(const QString& text)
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
bool datumLesen(QStringView s, int64_t& tagMs)
{
    int y = 0, m = 0, d = 0;
    TDateTime datum = 0;
    if (!ziffern(s, 0, 4, y) || !ziffern(s, 5, 2, m) || !ziffern(s, 8, 2, d) || !TryEncodeDate(y, m, d, datum))
        return false;
    tagMs = DateTimeToLinearMs(datum);
    return true;
}

// "hh:mm" (and with `mitSekunden` ":ss") at `pos`; gives the time of day in ms.
bool uhrzeitLesen(QStringView s, qsizetype pos, bool mitSekunden, int64_t& zeitMs)
{
    int h = 0, m = 0, sec = 0;
    if (!ziffern(s, pos, 2, h) || s.size() <= pos + 2 || s[pos + 2] != QLatin1Char(':') ||
        !ziffern(s, pos + 3, 2, m))
        return false;
    if (mitSekunden &&
        (s.size() <= pos + 5 || s[pos + 5] != QLatin1Char(':') || !ziffern(s, pos + 6, 2, sec)))
        return false;
    if (h > 23 || m > 59 || sec > 59)
        return false;
    zeitMs = h * MsProStunde + m * MsProMinute + sec * 1000;
    return true;
}

// The date-time of a "Start:"/"End:" line, counted from the line's first "20": "yyyy-mm-dd, hh:mm:ss".
bool zeitpunktLesen(QStringView zeile, int64_t& ms)
{
    const qsizetype p = zeile.indexOf(QLatin1String("20"));
    if (p < 0)
        return false;
    const QStringView s = zeile.mid(p);
    int64_t tag = 0, zeit = 0;
    if (!datumLesen(s, tag) || !uhrzeitLesen(s, 12, true, zeit))
        return false;
    ms = tag + zeit;
    return true;
}

// A level in dB with "." or "," as decimal separator, as a word of dB x 100; false when it does not read.
bool pegelLesen(QStringView feld, uint16_t& wort)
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
    double wert = 0;
    const char* ende = buf + f.size();
    const auto [p, ec] = std::from_chars(buf, ende, wert);
    if (ec != std::errc() || p != ende || !std::isfinite(wert))
        return false;
    wort = TMwTag::dbToWord(static_cast<long double>(wert) * 100.0L);
    return true;
}

bool gleich(QStringView zeile, const QString& titel)
{
    return zeile.trimmed() == titel;
}

// Index of the first line from `ab` on equal (trimmed) to `titel`; -1 when there is none.
qsizetype finde(const std::vector<QStringView>& zeilen, qsizetype ab, const QString& titel)
{
    for (qsizetype i = std::max<qsizetype>(0, ab); i < qsizetype(zeilen.size()); ++i)
        if (gleich(zeilen[size_t(i)], titel))
            return i;
    return -1;
}

// The trimmed lines after a section title up to, not including, the next line containing "#" (or the end
// of the file, whose last line belongs to the section too). A missing section gives nothing.
QStringList abschnitt(const std::vector<QStringView>& zeilen, const QString& titel)
{
    QStringList out;
    const qsizetype t = finde(zeilen, 0, titel);
    if (t < 0)
        return out;
    for (size_t i = size_t(t) + 1; i < zeilen.size(); ++i) {
        if (zeilen[i].contains(QLatin1Char('#')))
            break;
        out << zeilen[i].trimmed().toString();
    }
    return out;
}

QString zeilenNummer(qsizetype index)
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
    const std::vector<QStringView> zeilen = zeilenVon(text);
    TMwTag& werte = aOwner.Tageswerte();
    werte.Werte.HardwareTyp = htEinkanal;
    werte.Werte.JemalsGestartet = 1;

    // 2, 3. Start S and end E.
    const qsizetype zeileTime = finde(zeilen, 0, TitelTime);
    if (zeileTime < 0) {
        reportText(1407);
        return e;
    }
    const size_t iStart = size_t(zeileTime) + 1;
    const size_t iEnde = iStart + 1;
    int64_t sMs = 0, eMs = 0;
    const int64_t ms2015 = DateTimeToLinearMs(EncodeDate(2015, 1, 1));
    if (iEnde >= zeilen.size() || !zeilen[iStart].contains(QLatin1String("Start:")) ||
        !zeitpunktLesen(zeilen[iStart], sMs) || sMs <= ms2015 || !zeilen[iEnde].contains(QLatin1String("End:")) ||
        !zeitpunktLesen(zeilen[iEnde], eMs) || eMs <= sMs) {
        reportText(1406);
        return e;
    }

    // 4. The measuring day: noon or midnight when the log fits into one such day, else the whole hour of
    // its start; what lies beyond the day's end is left out (1408).
    const int64_t tMs = sMs - sMs % MsProTag; // S > 2015, so positive
    const int64_t hMs = sMs - tMs;
    int64_t grenzeMs = 0;
    if (hMs < MsProTag / 2 && eMs < tMs + MsProTag)
        grenzeMs = 0;
    else if (hMs >= MsProTag / 2 && eMs < tMs + MsProTag + MsProTag / 2)
        grenzeMs = MsProTag / 2;
    else {
        grenzeMs = hMs / MsProStunde * MsProStunde;
        if (eMs > tMs + MsProTag + grenzeMs)
            e.userMessages << GetText(1408) + FormatDateTime(QStringLiteral("dd.mm.yyyy  hh:mm"),
                                                          LinearMsToDateTime(tMs + MsProTag + grenzeMs));
    }
    werte.SetTaggrenze(double(grenzeMs) / double(MsProTag));
    const int64_t tagAnfangMs = tMs + grenzeMs;

    // 5, 6. The results block and its columns.
    const qsizetype zeileErgebnisse = finde(zeilen, qsizetype(iEnde), TitelErgebnisse);
    if (zeileErgebnisse < 0) {
        reportText(1405);
        return e;
    }
    std::array<qsizetype, ColumnCount> spalte;
    spalte.fill(-1);
    if (size_t(zeileErgebnisse) + 1 < zeilen.size()) {
        const QList<QStringView> nameList = zeilen[size_t(zeileErgebnisse) + 1].split(QLatin1Char('\t'));
        for (qsizetype i = 0; i < nameList.size(); ++i)
            for (int k = 0; k < ColumnCount; ++k)
                if (spalte[k] < 0 && nameList[i].trimmed() == QLatin1String(SpaltenNamen[k]))
                    spalte[k] = i;
    }
    QStringList fehlend;
    for (int k = 0; k < ColumnCount; ++k)
        if (spalte[k] < 0)
            fehlend << QString::fromLatin1(SpaltenNamen[k]);
    if (!fehlend.isEmpty()) {
        // Without a message this would leave an empty day that looks imported.
        reportText(1409, {fehlend.join(QStringLiteral(", "))});
        return e;
    }
    const qsizetype felderNoetig = *std::max_element(spalte.begin(), spalte.end()) + 1;

    // 7. The rows (after the units line), collected first: a log whose rows share a minute stores nothing.
    std::vector<TMwMinute> minuteRows;
    std::bitset<TMwTag::MinutesPerDay> belegt;
    int unlesbarePegel = 0;
    qsizetype erstePegelZeile = -1;
    QList<QStringView> felder;
    for (size_t i = size_t(zeileErgebnisse) + 3; i < zeilen.size(); ++i) {
        felder = zeilen[i].split(QLatin1Char('\t'));
        const QStringView datumFeld =
            spalte[Date] < felder.size() ? felder[spalte[Date]].trimmed() : zeilen[i].trimmed();
        // The first line that is no row ends the rows (an empty line, the next section).
        if (!datumFeld.startsWith(QLatin1String("20")))
            break;
        int64_t tagMs = 0, zeitMs = 0;
        if (felder.size() < felderNoetig || !datumLesen(datumFeld, tagMs) ||
            !uhrzeitLesen(felder[spalte[Time]].trimmed(), 0, false, zeitMs)) {
            // A row cut short (a log whose last line was not finished) or one that does not read.
            reportText(1411, {zeilenNummer(qsizetype(i))});
            break;
        }
        const int64_t zeilenMs = tagMs + zeitMs;
        if (zeilenMs < sMs || zeilenMs > eMs)
            continue;
        // The row closes its minute; a minute that would lie outside the day is left out rather than
        // being wrapped onto the day's other end.
        const int64_t minuteMs = zeilenMs - MsProMinute;
        if (minuteMs < tagAnfangMs || minuteMs >= tagAnfangMs + MsProTag)
            continue;
        std::array<uint16_t, 6> pegel{};
        bool lesbar = true;
        for (int k = 0; k < 6 && lesbar; ++k)
            lesbar = pegelLesen(felder[spalte[LAeq + k]], pegel[size_t(k)]);
        if (!lesbar) {
            if (unlesbarePegel++ == 0)
                erstePegelZeile = qsizetype(i);
            continue;
        }
        const size_t index = size_t((minuteMs - tagAnfangMs) / MsProMinute);
        if (belegt.test(index)) {
            reportText(1410, {zeilenNummer(qsizetype(i))});
            return e;
        }
        belegt.set(index);
        TMwMinute m{};
        m.Zeit = LinearMsToDateTime(minuteMs);
        m.SekundenGemessen = 60;
        for (int c = 0; c < 2; ++c) {
            Kanalwert& k = m.Kanalwerte[c];
            k.Leq = pegel[size_t(3 * c)];
            k.Lmax = pegel[size_t(3 * c + 1)];
            k.Lpeak = pegel[size_t(3 * c + 2)];
            k.FullScaleK = 0;
            k.Filter = c == 0 ? 'A' : 'C';
            k.Kal = 1;
            k.Clip = 0;
        }
        minuteRows.push_back(m);
    }
    if (unlesbarePegel > 0)
        reportText(1412, {QString::number(unlesbarePegel), zeilenNummer(erstePegelZeile)});
    for (const TMwMinute& m : minuteRows)
        werte.SetMinute(m.Zeit, m);

    // 8-10.
    for (int hs = 0; hs <= TMwTag::LastIndex; ++hs)
        werte.RecalcHS(hs);
    werte.IndizesGlattziehen();
    aOwner.SetPrintHinweis(GetText(1404));
    aOwner.appendToCalibrationMemo(abschnitt(zeilen, TitelHardware));
    aOwner.appendToCorrectionMemo(abschnitt(zeilen, TitelSetup));
    // The protocol's table and the panels name the channels from "INF"; the log's are A and C.
    TStringIniFile& info = aOwner.dokumente().FIniInfo;
    info.WriteString(QStringLiteral("Kanal 0"), QStringLiteral("Filter"), QStringLiteral("A"));
    info.WriteString(QStringLiteral("Kanal 1"), QStringLiteral("Filter"), QStringLiteral("C"));
    e.importiert = true;
    return e;
}

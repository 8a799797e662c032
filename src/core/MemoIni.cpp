#include "core/MemoIni.h"

#include "platform/CustomIniFile.h"
#include "platform/TextEncoding.h"

#include <algorithm>

void MemoToIni(const QStringList& aLines, TCustomIniFile& aIni, const QString& aKat)
{
    aIni.WriteInteger(aKat, QStringLiteral("Count"), int(aLines.size()));
    for (int i = 0; i < aLines.size(); ++i)
        aIni.WriteString(aKat, QStringLiteral("Zeile_") + QString::number(i + 1), aLines.at(i));
}

namespace {
const QString kZeile = QStringLiteral("Zeile_");

// The line numbers 1..count worth reading. A section written by MemoToIni holds a key per line, so a
// count beyond the section's size comes from a damaged file or a hostile peer: then only the numbers
// of "Zeile_" keys that exist are read (a missing line reads empty and would be skipped anyway), and a
// count of two billion costs no more than the keys that are really there.
QList<int> lineNumbers(const TCustomIniFile& aIni, const QString& aKat, int count)
{
    QList<int> nummern;
    if (count <= 0)
        return nummern;
    QStringList keys;
    aIni.ReadSection(aKat, keys);
    if (count <= keys.size()) {
        nummern.reserve(count);
        for (int i = 1; i <= count; ++i)
            nummern.append(i);
        return nummern;
    }
    for (const QString& key : std::as_const(keys)) {
        const QString name = key.trimmed();
        if (!name.startsWith(kZeile, Qt::CaseInsensitive))
            continue;
        const QString zahl = name.mid(kZeile.size());
        bool ok = false;
        const int n = zahl.toInt(&ok);
        // Only the spelling ReadString would find for "Zeile_" + n ("Zeile_03" is another key).
        if (ok && n >= 1 && n <= count && QString::number(n) == zahl)
            nummern.append(n);
    }
    std::sort(nummern.begin(), nummern.end());
    nummern.erase(std::unique(nummern.begin(), nummern.end()), nummern.end());
    return nummern;
}

void appendLines(QStringList& aLines, const TCustomIniFile& aIni, const QString& aKat,
                     const QString& countKey)
{
    const int count = aIni.ReadInteger(aKat, countKey, 0);
    for (const int i : lineNumbers(aIni, aKat, count)) {
        const QString line = aIni.ReadString(aKat, kZeile + QString::number(i), QString());
        if (!line.trimmed().isEmpty())
            aLines.append(line);
    }
}
} // namespace

QStringList iniLines(const TCustomIniFile& aIni, const QString& aKat)
{
    QStringList lines;
    const int count = aIni.ReadInteger(aKat, QStringLiteral("Count"), 0);
    for (const int i : lineNumbers(aIni, aKat, count))
        lines.append(aIni.ReadString(aKat, kZeile + QString::number(i), QString()));
    return lines;
}

void IniToMemo(QStringList& aLines, const TCustomIniFile& aIni, const QString& aKat)
{
    aLines.clear();
    appendLines(aLines, aIni, aKat, QStringLiteral("Count"));
    appendLines(aLines, aIni, aKat, QStringLiteral("Zeilenzahl"));
}

QStringList splitMemoText(const QString& text)
{
    if (text.isEmpty())
        return {};
    return SplitLines(text);
}

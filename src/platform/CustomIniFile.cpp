/*
 * Builds the typed reads and writes on ReadString and WriteString, so a subclass only has to store
 * text. Each write turns its value into text: decimal, FloatToStr, "1"/"0", "J"/"N" or a regional
 * date-time. Each read parses the text back with the strict readers from Formatting and returns
 * the caller's default when the text is empty or does not parse. Whether a section or value exists
 * is answered through ReadSection and through a read with a marker default.
 */
#include "platform/CustomIniFile.h"

#include "platform/Formatting.h"

namespace {
// Marks a value that is certainly not stored, to tell "missing" from "stored empty".
const QString& missingMarker()
{
    // Built once and returned by reference, so every ValueExists call compares against the same
    // text.
    static const QString marker = QStringLiteral("\x01<missing>\x01");
    return marker;
}
} // namespace

bool TCustomIniFile::SectionExists(const QString& section) const
{
    QStringList keys;
    ReadSection(section, keys);
    // Only the key list is checked, so a section that exists but holds no keys reports false.
    return !keys.isEmpty();
}

bool TCustomIniFile::ValueExists(const QString& section, const QString& ident) const
{
    // With the marker as default, a value stored as empty text counts as present, because the read
    // returns "" rather than the marker.
    return ReadString(section, ident, missingMarker()) != missingMarker();
}

int TCustomIniFile::ReadInteger(const QString& section, const QString& ident, int def) const
{
    // A missing key reaches TryStrToInt as empty text, which TryStrToInt64 rejects, so def is
    // returned.
    const QString s = ReadString(section, ident, QString());
    int v = 0;
    return TryStrToInt(s, v) ? v : def;
}

void TCustomIniFile::WriteInteger(const QString& section, const QString& ident, int value)
{
    WriteString(section, ident, QString::number(value));
}

double TCustomIniFile::ReadFloat(const QString& section, const QString& ident, double def) const
{
    const QString s = ReadString(section, ident, QString());
    double v = 0;
    return TryStrToFloat(s, v) ? v : def;
}

void TCustomIniFile::WriteFloat(const QString& section, const QString& ident, double value)
{
    WriteString(section, ident, FloatToStr(value));
}

bool TCustomIniFile::ReadBool(const QString& section, const QString& ident, bool def) const
{
    const QString s = ReadString(section, ident, QString());
    int v = 0;
    // Any integer form TryStrToInt accepts counts, so "2" or "0x10" read as true, while "true" is
    // unparsable and gives def.
    return TryStrToInt(s, v) ? v != 0 : def;
}

void TCustomIniFile::WriteBool(const QString& section, const QString& ident, bool value)
{
    WriteString(section, ident, value ? QStringLiteral("1") : QStringLiteral("0"));
}

bool TCustomIniFile::ReadBoolJN(const QString& section, const QString& ident, bool def) const
{
    // The default is passed as its own letter, so a missing key gives def. A stored text that is
    // not exactly one "J" or "j" reads false, so "Ja" gives false.
    const QString s = ReadString(section, ident, def ? QStringLiteral("J") : QStringLiteral("N"));
    return s.size() == 1 && s[0].toUpper() == u'J';
}

void TCustomIniFile::WriteBoolJN(const QString& section, const QString& ident, bool value)
{
    WriteString(section, ident, value ? QStringLiteral("J") : QStringLiteral("N"));
}

TDateTime TCustomIniFile::ReadDateTime(const QString& section, const QString& ident, TDateTime def) const
{
    const QString s = ReadString(section, ident, QString());
    TDateTime v = 0;
    return TryStrToDateTime(s, v) ? v : def;
}

void TCustomIniFile::WriteDateTime(const QString& section, const QString& ident, TDateTime value)
{
    const RegionalFormat& fs = FormatSettings();
    // TryStrToDateTime splits this text at its first blank back into date and time. Milliseconds
    // are not written, so a read-back loses them.
    WriteString(section, ident, FormatDateTime(fs.ShortDateFormat + QStringLiteral(" hh:nn:ss"), value, fs));
}

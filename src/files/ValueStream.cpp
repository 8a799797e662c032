/*
 * Writes strings and dates in the typed value stream and reads them back through Reader, which
 * wraps a QIODevice and checks every count against remaining() before it reads or allocates. Each
 * Reader read signals a problem by returning false and setting error() to a message in English or
 * German, depending on the current language. The device position is left wherever the failed read
 * stopped.
 */
#include "files/ValueStream.h"

#include "localisation/Sprache.h"
#include "platform/TextEncoding.h"

#include <QtEndian>
#include <cmath>
#include <cstring>

namespace valuestream {

namespace {

void appendLE32(QByteArray& out, int32_t v)
{
    char b[4];
    qToLittleEndian<int32_t>(v, b);
    out.append(b, 4);
}

bool english()
{
    return Sprache().IsEnglish();
}

// Latest date the calendar code handles (31.12.9999) and the earliest (01.01.0001).
constexpr double MaxDate = 2958465.99999;
constexpr double MinDate = -693593.0;

} // namespace

// UTF-8 is used only when it takes fewer bytes than two per UTF-16 unit, and ASCII-only text then
// falls to the code-page types by byte count. For example, "Straße" is 7 bytes against 12, giving
// type 20, and "abc" gives type 6. Three hundred ASCII characters give type 12, and the empty
// string fails 0 < 0 and gives type 18.
TypeByte stringTypeFor(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    const qint64 units = text.size();
    if (utf8.size() < 2 * units) {
        for (char c : utf8)
            if (uint8_t(c) >= 0x80)
                return vaUTF8String;
        return utf8.size() <= 255 ? vaString : vaLString;
    }
    return vaWString;
}

void writeString(QByteArray& out, const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    switch (stringTypeFor(text)) {
    case vaUTF8String:
        out.append(char(vaUTF8String));
        appendLE32(out, int32_t(utf8.size()));
        out.append(utf8);
        return;
    case vaString:
        // Pure ASCII: the UTF-8 bytes are the code-page bytes.
        out.append(char(vaString));
        // The one-byte length cannot truncate, because stringTypeFor only picks vaString for 255
        // bytes or fewer.
        out.append(char(uint8_t(utf8.size())));
        out.append(utf8);
        return;
    case vaLString:
        out.append(char(vaLString));
        appendLE32(out, int32_t(utf8.size()));
        out.append(utf8);
        return;
    default: {
        out.append(char(vaWString));
        // The count is in UTF-16 code units, so a character outside the Basic Multilingual Plane
        // counts as 2 and is written as its surrogate pair.
        appendLE32(out, int32_t(text.size()));
        const qsizetype start = out.size();
        out.resize(start + 2 * text.size());
        char* p = out.data() + start;
        for (QChar c : text) {
            qToLittleEndian<uint16_t>(c.unicode(), p);
            p += 2;
        }
        return;
    }
    }
}

void writeDate(QByteArray& out, TDateTime value)
{
    out.append(char(vaDate));
    char b[8];
    qToLittleEndian<double>(value, b);
    out.append(b, 8);
}

qint64 Reader::remaining() const
{
    const qint64 left = m_device.size() - m_device.pos();
    return left > 0 ? left : 0;
}

bool Reader::fail(const QString& text)
{
    m_error = text;
    return false;
}

bool Reader::failEnd()
{
    return fail(english() ? QStringLiteral("Read error: unexpected end of file")
                          : QStringLiteral("Lesefehler: unerwartetes Dateiende"));
}

bool Reader::readBytes(char* dest, qint64 count)
{
    // A count larger than what is left fails before the device is touched, and a zero count
    // succeeds without a read.
    if (count < 0 || count > remaining())
        return failEnd();
    if (count == 0)
        return true;
    if (m_device.read(dest, count) != count)
        return failEnd();
    return true;
}

bool Reader::readExactly(QByteArray& out, qint64 count)
{
    // The length comes from the file: check it against what is there before allocating.
    if (count < 0 || count > remaining())
        return failEnd();
    out.resize(qsizetype(count));
    return readBytes(out.data(), count);
}

bool Reader::readRaw(char* dest, qint64 count, qint64* got)
{
    const qint64 avail = remaining();
    // Unlike readBytes, this copies whatever is there even when it is short. For example, asking
    // for 100 bytes with 40 left copies 40, sets *got to 40 and returns false.
    const qint64 take = count <= avail ? count : avail;
    qint64 n = take > 0 ? m_device.read(dest, take) : 0;
    if (n < 0)
        n = 0;
    if (got)
        *got = n;
    if (n != count)
        return failEnd();
    return true;
}

bool Reader::readString(QString& out)
{
    char type = 0;
    if (!readBytes(&type, 1))
        return false;
    switch (uint8_t(type)) {
    case vaString: {
        char len = 0;
        QByteArray bytes;
        if (!readBytes(&len, 1) || !readExactly(bytes, uint8_t(len)))
            return false;
        out = FromAnsi(bytes);
        return true;
    }
    case vaLString:
    case vaUTF8String:
    case vaWString: {
        char lenBytes[4];
        if (!readBytes(lenBytes, 4))
            return false;
        const qint64 n = qFromLittleEndian<int32_t>(lenBytes);
        // A negative length gets its own message rather than being reported as an early end of
        // file.
        if (n < 0)
            return fail(english() ? QStringLiteral("Read error: negative string length")
                                  : QStringLiteral("Lesefehler: negative Textlänge"));
        QByteArray bytes;
        // Type 18 counts UTF-16 units, so it needs twice as many bytes; because n came from 32
        // bits, 2 * n fits in the 64-bit count.
        if (!readExactly(bytes, uint8_t(type) == vaWString ? 2 * n : n))
            return false;
        if (uint8_t(type) == vaLString)
            out = FromAnsi(bytes);
        else if (uint8_t(type) == vaUTF8String)
            out = QString::fromUtf8(bytes);
        else {
            // Each unit is copied as it was read, so surrogate pairs, and any unpaired surrogates,
            // pass through unchanged.
            out.resize(qsizetype(n));
            for (qint64 i = 0; i < n; ++i)
                out[qsizetype(i)] = QChar(qFromLittleEndian<uint16_t>(bytes.constData() + 2 * i));
        }
        return true;
    }
    default:
        return fail(
            english() ? QStringLiteral("Read error: value type %1 where a string was expected")
                            .arg(int(uint8_t(type)))
                      : QStringLiteral("Lesefehler: Werttyp %1 statt eines Textes").arg(int(uint8_t(type))));
    }
}

bool Reader::readDate(TDateTime& out)
{
    char type = 0;
    if (!readBytes(&type, 1))
        return false;
    char b[8];
    double value = 0;
    // Besides type 17, integer types are taken as whole days; for example, type 2 with byte 0x05
    // gives 5.0.
    switch (uint8_t(type)) {
    case vaDate:
        if (!readBytes(b, 8))
            return false;
        value = qFromLittleEndian<double>(b);
        break;
    case vaInt8:
        if (!readBytes(b, 1))
            return false;
        value = double(int8_t(b[0]));
        break;
    case vaInt16:
        if (!readBytes(b, 2))
            return false;
        value = double(qFromLittleEndian<int16_t>(b));
        break;
    case vaInt32:
        if (!readBytes(b, 4))
            return false;
        value = double(qFromLittleEndian<int32_t>(b));
        break;
    case vaInt64:
        if (!readBytes(b, 8))
            return false;
        value = double(qFromLittleEndian<int64_t>(b));
        break;
    default:
        return fail(
            english() ? QStringLiteral("Read error: value type %1 where a date was expected")
                            .arg(int(uint8_t(type)))
                      : QStringLiteral("Lesefehler: Werttyp %1 statt eines Datums").arg(int(uint8_t(type))));
    }
    // A date the calendar cannot show is damage, not a date.
    if (!std::isfinite(value) || value < MinDate || value > MaxDate)
        return fail(english() ? QStringLiteral("Read error: invalid date value")
                              : QStringLiteral("Lesefehler: ungültiger Datumswert"));
    out = value;
    return true;
}

} // namespace valuestream

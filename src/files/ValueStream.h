#pragma once
// The typed value stream of measurement files: every value starts with a type byte, integers are
// little-endian, floating point IEEE 754. Strings go out by one rule (ASCII as 6 or 12, other text as
// UTF-8 (20) when that is shorter than UTF-16, else UTF-16 (18); the empty string is 18 with count 0),
// and all four string types are read back.
//
// The reader never trusts a length: every length is checked against the bytes the device still holds
// before anything is allocated.

#include "platform/DateTime.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <cstdint>

namespace valuestream {

enum TypeByte : uint8_t {
    vaInt8 = 2,
    vaInt16 = 3,
    vaInt32 = 4,
    vaString = 6,   // 1-byte length, 8-bit code page
    vaLString = 12, // 4-byte length, 8-bit code page
    vaDate = 17,    // 8-byte double
    vaWString = 18, // 4-byte count of UTF-16 code units, UTF-16LE
    vaInt64 = 19,
    vaUTF8String = 20, // 4-byte byte count, UTF-8
};

// Appends one string by the rule above.
void writeString(QByteArray& out, const QString& text);
// Appends a date (type 17).
void writeDate(QByteArray& out, TDateTime value);

// The type byte writeString chooses for `text` (for diagnostics and tests).
TypeByte stringTypeFor(const QString& text);

// Sequential reader over a device opened for reading. Each read returns false and sets error() on an
// unknown type byte, the end of the data inside an item, or a length that cannot be right.
class Reader
{
public:
    explicit Reader(QIODevice& device) : m_device(device) {}

    bool readString(QString& out);
    // Type 17, or a whole number of days as type 2, 3, 4 or 19. A date that is not finite or lies
    // outside the years 1..9999 is refused.
    bool readDate(TDateTime& out);
    // Exactly `count` raw bytes into `dest`. On a short read the bytes that were there are copied,
    // `*got` (if given) receives their number and false is returned.
    bool readRaw(char* dest, qint64 count, qint64* got = nullptr);

    // Bytes left in the device.
    qint64 remaining() const;
    const QString& error() const { return m_error; }

private:
    bool readBytes(char* dest, qint64 count);
    bool readExactly(QByteArray& out, qint64 count);
    bool fail(const QString& text);
    bool failEnd();

    QIODevice& m_device;
    QString m_error;
};

} // namespace valuestream

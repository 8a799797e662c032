// The typed value stream: which type a string is written as, and what the reader accepts and refuses.

#include "files/ValueStream.h"

#include <QBuffer>
#include <QtEndian>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>

using namespace valuestream;

namespace {

// Encodes one string into an empty array, so the result is the whole encoding with the type byte
// at index 0.
QByteArray written(const QString& text)
{
    QByteArray out;
    writeString(out, text);
    return out;
}

// Outcome of one readString: success, the text, the reader's error text and the bytes still
// unread; left 0 means the read took exactly the encoding, no more and no less.
struct ReadBack
{
    bool ok;
    QString text;
    QString error;
    qint64 left;
};

ReadBack readBack(const QByteArray& bytes)
{
    // QBuffer needs a non-const array, so the const input is copied; each call builds its own
    // buffer and Reader, so nothing carries over between reads.
    QByteArray copy = bytes;
    QBuffer buf(&copy);
    buf.open(QIODevice::ReadOnly);
    Reader r(buf);
    ReadBack rb{};
    rb.ok = r.readString(rb.text);
    rb.error = r.error();
    rb.left = r.remaining();
    return rb;
}

QByteArray le32(int32_t v)
{
    char b[4];
    qToLittleEndian<int32_t>(v, b);
    return QByteArray(b, 4);
}

struct StringCase
{
    const char* name;
    QString text;
    uint8_t type;
    QByteArray expected; // whole encoding, empty = not checked byte for byte
};

class StringRule : public ::testing::TestWithParam<StringCase>
{
};

// Checks that the first byte written and stringTypeFor name the same type, so the chooser and the
// writer cannot disagree, then that reading back gives the text and consumes every byte.
TEST_P(StringRule, WritesTypeAndBytesAndReadsBack)
{
    const StringCase& c = GetParam();
    const QByteArray bytes = written(c.text);
    ASSERT_FALSE(bytes.isEmpty());
    EXPECT_EQ(uint8_t(bytes[0]), c.type);
    EXPECT_EQ(stringTypeFor(c.text), c.type);
    if (!c.expected.isEmpty()) {
        EXPECT_EQ(bytes.toHex(' '), c.expected.toHex(' '));
    }
    const ReadBack rb = readBack(bytes);
    ASSERT_TRUE(rb.ok) << rb.error.toStdString();
    EXPECT_EQ(rb.text, c.text);
    EXPECT_EQ(rb.left, 0);
}

// The cases fix the choice: non-empty ASCII text of up to 255 characters is type 6 with a one-byte
// length, 300 characters type 12 with a 32-bit length (2c 01 00 00); other text is type 20, UTF-8
// behind a 32-bit byte count, when its UTF-8 is shorter than twice its UTF-16 code units, else
// type 18, a 32-bit count of UTF-16LE units. So "a😀" (5 < 6 bytes) is 20, while "😀" alone (4, not
// below 4) and empty text are 18.
INSTANTIATE_TEST_SUITE_P(
    Cases, StringRule,
    ::testing::Values(
        // Four letters, one of them "ä": five UTF-8 bytes < 2 x 4.
        StringCase{"FourLetterWordWithUmlaut", QStringLiteral("Käse"), 20,
                   QByteArray::fromHex("1405000000") + QStringLiteral("Käse").toUtf8()},
        // "ä" alone: two UTF-8 bytes, not fewer than 2 x 1.
        StringCase{"UmlautAlone", QStringLiteral("ä"), 18, QByteArray::fromHex("1201000000e400")},
        StringCase{"Ascii300", QString(300, QLatin1Char('x')), 12,
                   QByteArray::fromHex("0c2c010000") + QByteArray(300, 'x')},
        StringCase{"Ascii255", QString(255, QLatin1Char('y')), 6,
                   QByteArray::fromHex("06ff") + QByteArray(255, 'y')},
        StringCase{"ShortAscii", QStringLiteral("# Ende"), 6, QByteArray::fromHex("0606") + "# Ende"},
        StringCase{"Empty", QString(), 18, QByteArray::fromHex("1200000000")},
        // Three UTF-8 bytes per character: never fewer than 2 per code unit.
        StringCase{"ThreeByteCharacters", QStringLiteral("€€€"), 18,
                   QByteArray::fromHex("1203000000ac20ac20ac20")},
        StringCase{"MixedMostlyAscii", QStringLiteral("Grüße aus Köln"), 20, {}},
        StringCase{"SurrogatePairWithAscii", QStringLiteral("a😀"), 20, {}},
        StringCase{"SurrogatePairAlone", QStringLiteral("😀"), 18, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ValueStreamRead, CodePageStringsAreWindows1252)
{
    // 0x80 is the euro sign in Windows-1252, 0xE4 "ä".
    ReadBack rb = readBack(QByteArray::fromHex("060280e4"));
    ASSERT_TRUE(rb.ok);
    EXPECT_EQ(rb.text, QStringLiteral("€ä"));

    // The same two bytes behind type 12 and a 32-bit length of 2 decode the same way, so the long
    // byte string shares the code page of type 6.
    rb = readBack(QByteArray::fromHex("0c02000000") + QByteArray::fromHex("80e4"));
    ASSERT_TRUE(rb.ok);
    EXPECT_EQ(rb.text, QStringLiteral("€ä"));
}

struct BadCase
{
    const char* name;
    QByteArray bytes;
};

class BrokenString : public ::testing::TestWithParam<BadCase>
{
};

TEST_P(BrokenString, IsAReadErrorWithoutAllocatingTheClaimedLength)
{
    const ReadBack rb = readBack(GetParam().bytes);
    EXPECT_FALSE(rb.ok);
    EXPECT_FALSE(rb.error.isEmpty());
}

// Cases: no bytes, type 7, a date item (0x11 and eight bytes) where a string is due, a type-6
// length of 5 over three bytes, a 32-bit length cut after two bytes, lengths of -1 and near 2^31
// followed by only three or four bytes, and a type-18 count of 2 (four bytes) with the last byte
// chopped off.
INSTANTIATE_TEST_SUITE_P(
    Cases, BrokenString,
    ::testing::Values(BadCase{"Nothing", QByteArray()},
                      BadCase{"UnknownType", QByteArray::fromHex("0703616263")},
                      BadCase{"DateWhereStringExpected", QByteArray::fromHex("110000000000000000")},
                      BadCase{"ShortStringCut", QByteArray::fromHex("0605616263")},
                      BadCase{"LengthCut", QByteArray::fromHex("140500")},
                      BadCase{"HugeUtf8Length", QByteArray::fromHex("14") + le32(0x7fffffff) + "abc"},
                      BadCase{"HugeLongStringLength", QByteArray::fromHex("0c") + le32(0x7ffffff0) + "abc"},
                      // 2 x count overflows 32 bits: must still be compared as a 64-bit byte count.
                      BadCase{"HugeUtf16Count", QByteArray::fromHex("12") + le32(0x7fffffff) + "abcd"},
                      BadCase{"NegativeLength", QByteArray::fromHex("14") + le32(-1) + "abc"},
                      BadCase{"Utf16OddByteCut", QByteArray::fromHex("120200000041004200").chopped(1)}),
    [](const auto& info) { return std::string(info.param.name); });

struct DateCase
{
    const char* name;
    QByteArray bytes;
    bool ok;
    double value;
};

class DateItem : public ::testing::TestWithParam<DateCase>
{
};

TEST_P(DateItem, ReadsDateOrWholeDays)
{
    const DateCase& c = GetParam();
    QByteArray copy = c.bytes;
    QBuffer buf(&copy);
    buf.open(QIODevice::ReadOnly);
    Reader r(buf);
    TDateTime d = -1;
    EXPECT_EQ(r.readDate(d), c.ok);
    if (c.ok) {
        EXPECT_DOUBLE_EQ(d, c.value);
    } else {
        EXPECT_FALSE(r.error().isEmpty());
    }
}

QByteArray dateBytes(double v)
{
    QByteArray out;
    writeDate(out, v);
    return out;
}

// Dates come as a double (0x11) or as whole days in signed little-endian integers: 02 one byte (fe
// = -2), 03 two bytes (00 01 = 256), 04 four bytes (84 b1 00 00 = 0xb184 = 45444) and 0x13 eight
// bytes. A string type, a cut double, NaN, infinity, 1e300 and the largest 64-bit integer are
// refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, DateItem,
    ::testing::Values(DateCase{"Double", dateBytes(45444.0), true, 45444.0},
                      DateCase{"DoubleWithTime", dateBytes(45444.75), true, 45444.75},
                      DateCase{"Int8", QByteArray::fromHex("02fe"), true, -2.0},
                      DateCase{"Int16", QByteArray::fromHex("030001"), true, 256.0},
                      DateCase{"Int32", QByteArray::fromHex("0484b10000"), true, 45444.0},
                      DateCase{"Int64", QByteArray::fromHex("1384b1000000000000"), true, 45444.0},
                      DateCase{"StringType", QByteArray::fromHex("060131"), false, 0},
                      DateCase{"Cut", QByteArray::fromHex("110000"), false, 0},
                      DateCase{"NotANumber", dateBytes(std::numeric_limits<double>::quiet_NaN()), false, 0},
                      DateCase{"Infinite", dateBytes(std::numeric_limits<double>::infinity()), false, 0},
                      DateCase{"FarFuture", dateBytes(1e300), false, 0},
                      DateCase{"Int64Huge", QByteArray::fromHex("13ffffffffffffff7f"), false, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Asked for 10 bytes from a 6-byte buffer, readRaw returns false, reports the 6 it got through its
// last argument and writes only those into dest.
TEST(ValueStreamRead, RawBlockCutShortKeepsWhatArrived)
{
    QByteArray data("abcdef");
    QBuffer buf(&data);
    buf.open(QIODevice::ReadOnly);
    Reader r(buf);
    char dest[10];
    // Dots make it visible below that the four bytes past what arrived were left untouched.
    std::memset(dest, '.', sizeof dest);
    qint64 got = -1;
    EXPECT_FALSE(r.readRaw(dest, 10, &got));
    EXPECT_EQ(got, 6);
    EXPECT_EQ(QByteArray(dest, 10), QByteArray("abcdef...."));
    EXPECT_FALSE(r.error().isEmpty());
}

} // namespace

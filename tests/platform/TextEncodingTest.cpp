/*
 * Tests the text encoding helpers. DecodeText decides from a byte order mark, or else from whether
 * the bytes are valid UTF-8 (falling back to Windows-1252), and reports its choice. EncodeText
 * writes a given encoding. EncodeTextFaithfully chooses an encoding in which the text decodes back
 * identically. FromAnsi and ToAnsi convert the code page, and SplitLines cuts text at any line
 * break.
 */
#include "platform/TextEncoding.h"

#include <gtest/gtest.h>

TEST(TextEncoding, ByteOrderMarkDecides)
{
    const QString text = QStringLiteral("[Kanal 0]\r\nName=Müller €\r\n");
    for (TEncoding enc : {TEncoding::Utf8Bom, TEncoding::Utf16LE, TEncoding::Utf16BE}) {
        const QByteArray bytes = EncodeText(text, enc);
        TEncoding found = TEncoding::Ansi;
        // For each marked encoding the text must come back and the found encoding must equal the
        // one written, so the mark alone decides.
        EXPECT_EQ(DecodeText(bytes, &found), text);
        EXPECT_EQ(found, enc);
    }
    EXPECT_TRUE(EncodeText(text, TEncoding::Utf8Bom).startsWith("\xEF\xBB\xBF"));
    EXPECT_TRUE(EncodeText(text, TEncoding::Utf16LE).startsWith(QByteArray("\xFF\xFE[\0", 4)));
    // The zero byte comes after '[' in little-endian order and before it in big-endian.
    EXPECT_TRUE(EncodeText(text, TEncoding::Utf16BE).startsWith(QByteArray("\xFE\xFF\0[", 4)));
}

TEST(TextEncoding, WithoutMarkValidUtf8IsUtf8AndEverythingElseIsWindows1252)
{
    TEncoding found = TEncoding::Ansi;
    EXPECT_EQ(DecodeText("Gr\xC3\xBC\xC3\x9F" "e", &found), QStringLiteral("Grüße"));
    // Valid UTF-8 without a mark is reported as Utf8, not Utf8Bom, so a rewrite can keep the file
    // unmarked.
    EXPECT_EQ(found, TEncoding::Utf8);

    // The same word in the 8-bit code page is not valid UTF-8.
    EXPECT_EQ(DecodeText("Gr\xFC\xDF" "e", &found), QStringLiteral("Grüße"));
    EXPECT_EQ(found, TEncoding::Ansi);

    // Plain ASCII is read and written back as the 8-bit code page.
    EXPECT_EQ(DecodeText("Messung=J", &found), "Messung=J");
    // ASCII is also valid UTF-8, yet it is reported as Ansi.
    EXPECT_EQ(found, TEncoding::Ansi);

    // Broken UTF-8: overlong form, lone continuation byte, cut-off sequence, encoded surrogate.
    for (const char* bad : {"\xC0\xAF", "a\x80z", "ab\xE2\x82", "\xED\xA0\x80"}) {
        DecodeText(bad, &found);
        EXPECT_EQ(found, TEncoding::Ansi) << bad;
    }
    EXPECT_EQ(DecodeText("\x80 \x9F", &found), QStringLiteral("€ Ÿ"));
}

TEST(TextEncoding, Windows1252TableBothWays)
{
    struct Case
    {
        unsigned char byte;
        char16_t unicode;
    };
    // Each byte is paired with the code point FromAnsi must give, and ToAnsi must map that code
    // point back to the same single byte.
    const Case cases[] = {{0x80, 0x20AC}, {0x82, 0x201A}, {0x84, 0x201E}, {0x85, 0x2026}, {0x8A, 0x0160},
                          {0x8C, 0x0152}, {0x91, 0x2018}, {0x93, 0x201C}, {0x96, 0x2013}, {0x97, 0x2014},
                          {0x99, 0x2122}, {0x9F, 0x0178}, {0x81, 0x0081}, {0xA0, 0x00A0}, {0xB0, 0x00B0},
                          {0xE4, 0x00E4}, {0xFF, 0x00FF}, {0x41, 0x0041}};
    for (const Case& c : cases) {
        const QByteArray b(1, char(c.byte));
        const QString s = FromAnsi(b);
        ASSERT_EQ(s.size(), 1);
        EXPECT_EQ(s[0].unicode(), c.unicode) << int(c.byte);
        EXPECT_EQ(ToAnsi(s), b) << int(c.byte);
    }
    // Every byte survives a round trip.
    QByteArray all;
    for (int i = 0; i < 256; ++i)
        all += char(i);
    // All 256 byte values round-trip, including those whose code point equals the byte value.
    EXPECT_EQ(ToAnsi(FromAnsi(all)), all);
}

TEST(TextEncoding, CharactersOutsideTheCodePageBecomeQuestionMarks)
{
    EXPECT_EQ(ToAnsi(QStringLiteral("a\u0416b")), "a?b");
    // A character outside the BMP is two UTF-16 units in QString, yet it yields a single '?'.
    EXPECT_EQ(ToAnsi(QString::fromUtf8("x\xF0\x9F\x8E\xB5y")), "x?y"); // one character, one '?'
    EXPECT_FALSE(IsAnsiRepresentable(QStringLiteral("\u0416")));
    // A literal '?' is representable, so a '?' in the output doesn't always mean a lost character.
    EXPECT_TRUE(IsAnsiRepresentable(QStringLiteral("Grüße € ?")));
}

TEST(TextEncoding, SplitLinesAtEveryKindOfBreak)
{
    // CRLF is one break, while a lone LF and a lone CR are one each.
    EXPECT_EQ(SplitLines("a\r\nb\nc\rd"), (QStringList{"a", "b", "c", "d"}));
    EXPECT_EQ(SplitLines("a\r\n"), (QStringList{"a"}));
    // A final break adds no empty last line, but an empty line before it stays.
    EXPECT_EQ(SplitLines("a\r\n\r\n"), (QStringList{"a", ""}));
    EXPECT_EQ(SplitLines("\n\r"), (QStringList{"", ""}));
    // LF followed by CR is two breaks, not one.
    EXPECT_EQ(SplitLines("a\n\rb"), (QStringList{"a", "", "b"}));
    EXPECT_TRUE(SplitLines("").isEmpty());
}

TEST(TextEncoding, OddUtf16TailIsMarkedNotDropped)
{
    TEncoding found = TEncoding::Ansi;
    // Five bytes: the mark, one whole little-endian unit and one odd byte, which becomes U+FFFD.
    const QString s = DecodeText(QByteArray("\xFF\xFE" "A\0B", 5), &found);
    EXPECT_EQ(found, TEncoding::Utf16LE);
    EXPECT_EQ(s, QStringLiteral("A\uFFFD"));
}

TEST(TextEncoding, FaithfulEncodingKeepsTheCodePageWhereItReadsBackAndMovesToAMarkWhereNot)
{
    struct Case
    {
        const char* name;
        QString text;
        TEncoding preferred;
        TEncoding expected;
    };
    // The preferred encoding is kept when the text survives it. Ansi moves to Utf8Bom when a
    // character is missing from the code page, or when the code-page bytes would themselves be
    // valid UTF-8 and read back as UTF-8. A lone surrogate can't be written as UTF-8, so it falls
    // to Utf16LE.
    const Case cases[] = {
        {"plain ASCII stays in the code page", QStringLiteral("[A]\r\nx=1\r\n"), TEncoding::Ansi, TEncoding::Ansi},
        {"umlauts stay in the code page", QStringLiteral("Ort=Köln €"), TEncoding::Ansi, TEncoding::Ansi},
        {"code-page bytes that form UTF-8", QStringLiteral("CafÃ© Ã¤"), TEncoding::Ansi, TEncoding::Utf8Bom},
        {"four bytes that form one UTF-8 character", QStringLiteral("ñ¥š–"), TEncoding::Ansi, TEncoding::Utf8Bom},
        {"outside the code page", QStringLiteral("Łódź"), TEncoding::Ansi, TEncoding::Utf8Bom},
        {"unmarked UTF-8 stays", QStringLiteral("Jörg"), TEncoding::Utf8, TEncoding::Utf8},
        {"UTF-16 stays", QStringLiteral("Jörg"), TEncoding::Utf16BE, TEncoding::Utf16BE},
        {"a lone surrogate survives only in UTF-16", QString(QChar(0xD800)) + "x", TEncoding::Utf8Bom,
         TEncoding::Utf16LE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TEncoding used = TEncoding::Ansi;
        const QByteArray bytes = EncodeTextFaithfully(c.text, c.preferred, &used);
        EXPECT_EQ(used, c.expected);
        // The bytes must equal EncodeText in the expected encoding, and decoding them with no hint
        // must return the text.
        EXPECT_EQ(bytes, EncodeText(c.text, c.expected));
        EXPECT_EQ(DecodeText(bytes), c.text);
    }
}

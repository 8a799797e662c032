/*
 * Tests the byte-level text helpers. EncodeWireText turns each UTF-16 unit into one byte, with
 * units 128 and above becoming '?'. DecodeWireText reads each byte as one character, and
 * TrimBlanks strips blanks and control characters from both ends. LineSplitter collects chunks
 * into lines up to a byte limit.
 */
#include "network/WireText.h"

#include <gtest/gtest.h>

TEST(WireText, CharactersFrom128UpTravelAsQuestionMarks)
{
    struct Case
    {
        QString in;
        QByteArray out;
    };
    const Case cases[] = {
        {QStringLiteral("Leq=93,4"), "Leq=93,4"},
        {QStringLiteral("Messger\u00e4te"), "Messger?te"},
        {QStringLiteral("\u00c4\u00d6\u00dc\u00df"), "????"},
        {QStringLiteral("\u007f\u0080"), "\x7f?"},
        {QStringLiteral("\u20ac 5"), "? 5"},
        {QString::fromUtf8("\xF0\x9F\x8E\xB5"), "??"}, // one character outside the BMP is two UTF-16 units
        {QString(), QByteArray()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EncodeWireText(c.in), c.out) << c.in.toStdString();
}

TEST(WireText, ReceivedBytesAreReadOneBytePerCharacter)
{
    EXPECT_EQ(DecodeWireText(QByteArray("A\xe4Z", 3)), QString(QStringLiteral("A\u00e4Z")));
    EXPECT_EQ(DecodeWireText(QByteArray("\r\n#-3", 5)).size(), 5);
}

TEST(WireText, TrimBlanksRemovesBlanksAndControlCharacters)
{
    EXPECT_EQ(TrimBlanks(QStringLiteral(" \t\r[Kanal 0]\x01 ")), QStringLiteral("[Kanal 0]"));
    EXPECT_TRUE(TrimBlanks(QStringLiteral(" \r\n\t")).isEmpty());
    EXPECT_EQ(TrimBlanks(QStringLiteral("a b")), QStringLiteral("a b"));
}

// "\n\r\n" yields an empty line after "#-3"; the four bytes of "rest" stay pending until a line
// feed arrives.
TEST(LineSplitter, LinesEndAtLineFeedAndLoseTheCarriageReturnBeforeIt)
{
    LineSplitter s(100);
    const QList<QByteArray> lines = s.Append("#17\r\n#-3\n\r\nrest");
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], "#17");
    EXPECT_EQ(lines[1], "#-3");
    EXPECT_EQ(lines[2], "");
    EXPECT_EQ(s.Pending(), 4);
}

// A CR at the end of a chunk is held until the LF in the next chunk, so the line comes out once as
// "#47".
TEST(LineSplitter, ALineSplitAcrossChunksIsJoined)
{
    LineSplitter s(100);
    EXPECT_TRUE(s.Append("#4").isEmpty());
    EXPECT_TRUE(s.Append("7\r").isEmpty());
    const QList<QByteArray> lines = s.Append("\n");
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0], "#47");
}

// The limit is 8: an 8-byte line passes and a 9-byte line is dropped. 5000 bytes arriving one at a
// time are also dropped, and DiscardedLines counts one overlong line from each stream, 2 in all.
TEST(LineSplitter, AnOverlongLineIsDiscardedAndTheNextLineStillArrives)
{
    LineSplitter s(8);
    // 8 bytes fit, 9 do not, whether they arrive at once or a byte at a time.
    QList<QByteArray> lines = s.Append("12345678\r\n123456789\r\nok\r\n");
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], "12345678");
    EXPECT_EQ(lines[1], "ok");

    lines.clear();
    const QByteArray stream = QByteArray(5000, 'x') + "\n#5\r\n";
    for (char c : stream)
        lines += s.Append(QByteArray(1, c));
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0], "#5");
    EXPECT_EQ(s.DiscardedLines(), 2);
    // Pending stays within limit + 1, so an overlong line is never buffered whole.
    EXPECT_LE(s.Pending(), 9);
}

// "abc\r" is 4 bytes against a limit of 3, yet the line is kept: the CR before the LF does not
// count toward the limit.
TEST(LineSplitter, ACarriageReturnOnTheLimitStillEndsAFittingLine)
{
    LineSplitter s(3);
    EXPECT_TRUE(s.Append("abc\r").isEmpty());
    const QList<QByteArray> lines = s.Append("\n");
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0], "abc");
}

// The pieces of a mail: host and port, address lists, header words and the body's encoding.

#include "common/QuotedPrintable.h"
#include "platform/SmtpClient.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

// One row of the parser table: the input, whether parseSmtpHost accepts it, and the name and port
// expected only when it does.
struct HostCase
{
    const char* text;
    bool ok;
    const char* name;
    int port;
};

class SmtpHostTabelle : public ::testing::TestWithParam<HostCase>
{};

TEST_P(SmtpHostTabelle, Parses)
{
    const HostCase& f = GetParam();
    SmtpHost h;
    // The input is streamed into the failure message so a failing row can be found.
    EXPECT_EQ(parseSmtpHost(QString::fromUtf8(f.text), h), f.ok) << f.text;
    if (f.ok) {
        EXPECT_EQ(h.name, QString::fromLatin1(f.name));
        EXPECT_EQ(h.port, f.port);
    }
}

// Without a port, 25 is used; blanks around the text and a trailing CR LF are trimmed; IPv6 may be
// bracketed with or without a port, and bare "::1" is taken whole as a host. Rejected are: empty
// text, port 0 or above 65535, a sign or letters in the port, an inner blank, '@', '/' and a line
// break inside the name.
INSTANTIATE_TEST_SUITE_P(Host, SmtpHostTabelle,
                         ::testing::Values(HostCase{"mail.example.org", true, "mail.example.org", 25},
                                           HostCase{" mail.example.org:587 ", true, "mail.example.org", 587},
                                           HostCase{"127.0.0.1:2525", true, "127.0.0.1", 2525},
                                           HostCase{"[::1]:2525", true, "::1", 2525},
                                           HostCase{"[::1]", true, "::1", 25},
                                           HostCase{"::1", true, "::1", 25},
                                           HostCase{"", false, "", 0},
                                           HostCase{"mail:0", false, "", 0},
                                           HostCase{"mail:65536", false, "", 0},
                                           HostCase{"mail:+25", false, "", 0},
                                           HostCase{"mail:x", false, "", 0},
                                           HostCase{"ma il", false, "", 0},
                                           HostCase{"user@mail", false, "", 0},
                                           HostCase{"mail/evil", false, "", 0},
                                           HostCase{"mail\r\n", true, "mail", 25},
                                           HostCase{"ma\nil", false, "", 0}));

TEST(SmtpPieces, UrlHostBracketsIpv6)
{
    // An IPv6 literal gets brackets for use in a URL; an ordinary name comes back unchanged.
    EXPECT_EQ((SmtpHost{"::1", 25}.urlHost()), "[::1]");
    EXPECT_EQ((SmtpHost{"mail", 25}.urlHost()), "mail");
}

TEST(SmtpPieces, AddressListsSplitAtCommas)
{
    // Entries are trimmed and empty ones between consecutive commas are dropped; blanks alone give
    // an empty list.
    EXPECT_EQ(splitAddresses(" a@x.de, b@x.de ,,c@x.de "), QStringList({"a@x.de", "b@x.de", "c@x.de"}));
    EXPECT_TRUE(splitAddresses("  ").isEmpty());
}

TEST(SmtpPieces, ControlCharactersAreFound)
{
    EXPECT_FALSE(hasControlCharacters("Jürgen <j@x.de>"));
    // Besides CR, LF, tab and NUL, the cases show that DEL, the C1 code 0x85 and the Unicode line
    // separator U+2028 count; a non-ASCII name with angle brackets does not.
    for (const QString& s : {QString("a\rb"), QString("a\nb"), QString("a\tb"), QString("a") + QChar(0),
                             QString("a") + QChar(0x7f), QString("a") + QChar(0x85), QString("a") + QChar(0x2028)})
        EXPECT_TRUE(hasControlCharacters(s));
}

// Decodes "=?UTF-8?B?...?=" words separated by folding.
QString decodeWords(const QByteArray& header)
{
    QString out;
    static const QRegularExpression word(QStringLiteral("=\\?UTF-8\\?B\\?([^?]*)\\?="));
    QByteArray bytes;
    // The pattern captures only each word's base64 payload, so the folding between words is
    // skipped; the bytes of all words are joined before UTF-8 decoding.
    auto it = word.globalMatch(QString::fromLatin1(header));
    while (it.hasNext())
        bytes += QByteArray::fromBase64(it.next().captured(1).toLatin1());
    return QString::fromUtf8(bytes);
}

TEST(SmtpPieces, HeaderTextAsEncodedWords)
{
    // ASCII-only text is left as it is, while text with a non-ASCII character becomes one base64
    // word.
    EXPECT_EQ(encodeHeaderText("Alarm 2023"), "Alarm 2023");
    const QString betreff = QStringLiteral("Pegrix 2023 - Pegelüberschreitung");
    const QByteArray enc = encodeHeaderText(betreff);
    EXPECT_EQ(enc, "=?UTF-8?B?" + betreff.toUtf8().toBase64() + "?=");
    // Long text: several words, each within 75 characters, whole characters in each.
    const QString lang = QString(40, QChar(0x00fc)) + QStringLiteral("€𝄞") + QString(30, QChar('a'));
    const QByteArray l = encodeHeaderText(lang);
    for (const QByteArray& textRow : l.split('\n'))
        EXPECT_LE(textRow.trimmed().size(), 75);
    EXPECT_TRUE(l.contains("\r\n "));
    EXPECT_EQ(decodeWords(l), lang);
    for (const QByteArray& textRow : l.split('\n')) {
        // A trimmed row is "=?UTF-8?B?" (10 characters), the payload, then "?=" (2); each payload
        // decoded on its own must give no replacement character, so no character is split between
        // words.
        const QByteArray w = QByteArray::fromBase64(textRow.trimmed().mid(10).chopped(2));
        EXPECT_FALSE(QString::fromUtf8(w).contains(QChar::ReplacementCharacter));
    }
}

TEST(SmtpPieces, QuotedPrintableKeepsLinesShortAndDecodes)
{
    const QString text = QStringLiteral("Das Mess-System hat um 13.12.2026 02:00:00 eine Pegelüberschreitung "
                                        "festgestellt.\r\nMit freundlichen Grüßen \r\n=Ende");
    const QByteArray qp = quotedPrintable(text);
    // The text has a long first line, a blank before CRLF and an '=' at the start of a line.
    for (const QByteArray& textRow : qp.split('\n'))
        EXPECT_LE(textRow.size(), 77); // 76 and the CR
    EXPECT_TRUE(qp.contains("Gr=C3=BC=C3=9Fen=20\r\n")); // a blank at the end of a line is encoded
    // A literal '=' is escaped, so a decoder can't take it for the start of an escape.
    EXPECT_TRUE(qp.contains("=3DEnde"));
    const QByteArray out = decodeQuotedPrintable(qp);
    // Decoding the result as UTF-8 must give back the exact text, CRLF breaks included.
    EXPECT_EQ(QString::fromUtf8(out), text);
}

TEST(SmtpPieces, MessageLeavesOutAnEmptyCc)
{
    // The arguments are sender, To list, an empty Cc list, subject, body lines and the Date value.
    const QByteArray m = buildMailContent("a@x.de", {"b@x.de"}, {}, "Test", {"Zeile"}, "Sun, 13 Dec 2026 02:00:00 +0100");
    // Headers run Date, From, To, Subject; an empty line separates them from the body, and each
    // body line ends in CRLF.
    EXPECT_TRUE(m.startsWith("Date: Sun, 13 Dec 2026 02:00:00 +0100\r\nFrom: a@x.de\r\nTo: b@x.de\r\nSubject: Test\r\n"));
    EXPECT_FALSE(m.contains("Cc:"));
    EXPECT_TRUE(m.endsWith("\r\n\r\nZeile\r\n"));
}

} // namespace

TEST(SmtpFailure, LibcurlCodesFallIntoTheKindsAWindowCanName)
{
    // Both TLS handshake and certificate errors fall under Encryption, and a code without a kind
    // of its own falls under Other.
    EXPECT_EQ(smtpFailureOf(0), SmtpFailure::None);
    EXPECT_EQ(smtpFailureOf(6), SmtpFailure::HostNotFound);  // CURLE_COULDNT_RESOLVE_HOST
    EXPECT_EQ(smtpFailureOf(7), SmtpFailure::NoConnection);  // CURLE_COULDNT_CONNECT
    EXPECT_EQ(smtpFailureOf(28), SmtpFailure::TimedOut);     // CURLE_OPERATION_TIMEDOUT
    EXPECT_EQ(smtpFailureOf(67), SmtpFailure::LoginRefused); // CURLE_LOGIN_DENIED
    EXPECT_EQ(smtpFailureOf(35), SmtpFailure::Encryption);   // CURLE_SSL_CONNECT_ERROR
    EXPECT_EQ(smtpFailureOf(60), SmtpFailure::Encryption);   // CURLE_PEER_FAILED_VERIFICATION
    EXPECT_EQ(smtpFailureOf(56), SmtpFailure::ConnectionLost); // CURLE_RECV_ERROR
    EXPECT_EQ(smtpFailureOf(3), SmtpFailure::Other);         // CURLE_URL_MALFORMAT
}

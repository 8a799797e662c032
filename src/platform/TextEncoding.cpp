/*
 * Converts between bytes and text for files in the Windows code page, in UTF-8 with or without a
 * mark, and in UTF-16 of either byte order. DecodeText picks the encoding from a byte-order mark
 * or, when there is none, from whether the bytes are strict UTF-8 with at least one non-ASCII
 * byte. It reports the encoding so EncodeText can write the text back the same way. The ANSI
 * conversions use the 0x80..0x9F table and map every other value to the same number.
 * EncodeTextFaithfully falls back to UTF-8 or UTF-16 when a round trip through the preferred
 * encoding would change the text.
 */
#include "platform/TextEncoding.h"

#include <QHash>

namespace {

// Windows-1252 0x80..0x9F. The five positions the code page leaves undefined map to the C1 control of the
// same number, as the operating system's own conversion does, so that such bytes survive a round trip.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

char ansiOf(char16_t c)
{
    // ASCII and U+00A0..U+00FF map to the byte of the same number, so "é" (U+00E9) becomes 0xE9.
    // Any other character is looked up in the table, and one not found there becomes '?'.
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return char(c);
    for (int i = 0; i < 32; ++i)
        if (kCp1252High[i] == c)
            return char(0x80 + i);
    return '?';
}

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF, no truncated sequence.
bool isValidUtf8(const char* p, qsizetype n, bool& hasNonAscii)
{
    hasNonAscii = false;
    const auto* s = reinterpret_cast<const unsigned char*>(p);
    qsizetype i = 0;
    while (i < n) {
        const unsigned char c = s[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        hasNonAscii = true;
        int len = 0;
        uint32_t cp = 0;
        // 0x80..0xC1 and 0xF5..0xFF are refused as lead bytes, which excludes stray continuation
        // bytes and two-byte overlong forms at once.
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (i + len > n)
            return false;
        for (int k = 1; k < len; ++k) {
            const unsigned char cc = s[i + k];
            if ((cc & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Examples: E0 80 80 decodes to 0 and is refused as overlong, ED A0 80 gives U+D800 (a
        // surrogate), and F4 90 80 80 gives U+110000, beyond the range.
        if ((len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += len;
    }
    return true;
}

QString fromUtf16(const char* p, qsizetype n, bool bigEndian)
{
    // n / 2 units are filled; 5 bytes give two characters, and the leftover byte adds a
    // replacement character.
    QString out(n / 2, Qt::Uninitialized);
    const auto* s = reinterpret_cast<const unsigned char*>(p);
    for (qsizetype i = 0; i + 1 < n; i += 2) {
        const char16_t c = bigEndian ? char16_t((s[i] << 8) | s[i + 1]) : char16_t(s[i] | (s[i + 1] << 8));
        out[i / 2] = QChar(c);
    }
    if (n % 2)
        out += QChar(QChar::ReplacementCharacter); // a cut-off last byte
    return out;
}

QByteArray toUtf16(const QString& text, bool bigEndian)
{
    QByteArray out;
    // Bytes only, in the order asked for; EncodeText puts the mark in front.
    out.resize(text.size() * 2);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        out[2 * i] = char(bigEndian ? c >> 8 : c & 0xFF);
        out[2 * i + 1] = char(bigEndian ? c & 0xFF : c >> 8);
    }
    return out;
}

} // namespace

QString DecodeText(const QByteArray& bytes, TEncoding* detected)
{
    TEncoding enc = TEncoding::Ansi;
    QString text;
    const qsizetype n = bytes.size();
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.constData());
    // The marks are checked first and are not part of the returned text.
    if (n >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) {
        enc = TEncoding::Utf8Bom;
        text = QString::fromUtf8(bytes.constData() + 3, n - 3);
    } else if (n >= 2 && b[0] == 0xFF && b[1] == 0xFE) {
        enc = TEncoding::Utf16LE;
        text = fromUtf16(bytes.constData() + 2, n - 2, false);
    } else if (n >= 2 && b[0] == 0xFE && b[1] == 0xFF) {
        enc = TEncoding::Utf16BE;
        text = fromUtf16(bytes.constData() + 2, n - 2, true);
    } else {
        bool nonAscii = false;
        // Valid UTF-8 made only of ASCII goes to the ANSI branch, so "abc" is reported as Ansi, as
        // is an empty input.
        if (isValidUtf8(bytes.constData(), n, nonAscii) && nonAscii) {
            enc = TEncoding::Utf8;
            text = QString::fromUtf8(bytes);
        } else {
            // Plain ASCII counts as the ANSI code page: it is written back the way it came.
            enc = TEncoding::Ansi;
            text = FromAnsi(bytes);
        }
    }
    if (detected)
        *detected = enc;
    return text;
}

QByteArray EncodeText(const QString& text, TEncoding enc)
{
    switch (enc) {
    case TEncoding::Ansi:
        return ToAnsi(text);
    case TEncoding::Utf8:
        return text.toUtf8();
    case TEncoding::Utf8Bom:
        return QByteArray("\xEF\xBB\xBF", 3) + text.toUtf8();
    case TEncoding::Utf16LE:
        return QByteArray("\xFF\xFE", 2) + toUtf16(text, false);
    case TEncoding::Utf16BE:
        return QByteArray("\xFE\xFF", 2) + toUtf16(text, true);
    }
    return ToAnsi(text);
}

QByteArray EncodeTextFaithfully(const QString& text, TEncoding preferred, TEncoding* used)
{
    // Each candidate is kept only if decoding it gives the text back. "Ã©" in Ansi gives C3 A9,
    // which DecodeText reads as valid UTF-8 and turns into "é", so that text is written as UTF-8
    // with a mark instead.
    for (const TEncoding enc : {preferred, TEncoding::Utf8Bom, TEncoding::Utf16LE}) {
        QByteArray bytes = EncodeText(text, enc);
        if (DecodeText(bytes) == text) {
            if (used)
                *used = enc;
            return bytes;
        }
    }
    // Only a lone surrogate gets here; UTF-16 keeps even that unit as it is.
    if (used)
        *used = TEncoding::Utf16LE;
    return EncodeText(text, TEncoding::Utf16LE);
}

bool IsAnsiRepresentable(const QString& text)
{
    // A '?' in the text is itself representable; only a character that ansiOf turns into '?'
    // counts against the text.
    for (const QChar c : text)
        if (ansiOf(c.unicode()) == '?' && c != u'?')
            return false;
    return true;
}

QByteArray ToAnsi(const QString& text)
{
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // A surrogate pair is one character outside the code page: one '?'.
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        out += ansiOf(c.unicode());
    }
    return out;
}

QString FromAnsi(const QByteArray& bytes)
{
    // Sized exactly: resize() on an empty string reserves almost twice as much, which a long file feels.
    QString out(bytes.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        out[i] = QChar(b >= 0x80 && b <= 0x9F ? kCp1252High[b - 0x80] : char16_t(b));
    }
    return out;
}

QStringList SplitLines(const QString& text)
{
    QStringList lines;
    const qsizetype n = text.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        // CR, LF and CR LF each end a line, and a line end at the very end adds no empty line:
        // "a\r\n\r\nb\n" gives "a", "", "b", and an empty text gives no lines.
        if (c == u'\r' || c == u'\n') {
            lines.append(text.mid(start, i - start));
            if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n')
                ++i;
            start = i + 1;
        }
    }
    if (start < n)
        lines.append(text.mid(start));
    return lines;
}

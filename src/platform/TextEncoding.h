#pragma once
// Text files: a byte-order mark decides the encoding; without one, text that is valid UTF-8 is read as
// UTF-8 and anything else as Windows-1252, the system's 8-bit ("ANSI") code page.

#include <QByteArray>
#include <QString>
#include <QStringList>

enum class TEncoding
{
    Ansi,    // Windows-1252, no mark
    Utf8,    // UTF-8 without a mark (text found valid UTF-8)
    Utf8Bom, // UTF-8 with its mark
    Utf16LE, // with mark
    Utf16BE, // with mark
};

// Decodes file bytes by the rule above; `detected` receives the encoding found.
QString DecodeText(const QByteArray& bytes, TEncoding* detected = nullptr);
// Encodes text in `enc`, writing the byte-order mark for the encodings that have one.
QByteArray EncodeText(const QString& text, TEncoding enc);
// The bytes to write `text` to a file so that the next DecodeText gives exactly `text` back: in `preferred`
// where that holds (always so for ordinary text, so a file keeps its encoding), otherwise as UTF-8 with its
// mark, otherwise UTF-16 with its mark. Windows-1252 bytes that happen to form valid UTF-8 ("CafÃ©") would
// be read back as UTF-8, characters outside the code page would become '?', and a text without a mark is
// read by guessing. `used` receives the encoding written.
QByteArray EncodeTextFaithfully(const QString& text, TEncoding preferred, TEncoding* used = nullptr);

// Windows-1252 both ways. Characters the code page lacks become '?'.
QByteArray ToAnsi(const QString& text);
QString FromAnsi(const QByteArray& bytes);
// True when every character of `text` has a place in Windows-1252 (ToAnsi loses nothing).
bool IsAnsiRepresentable(const QString& text);

// Splits at CR LF, lone LF or lone CR. A trailing line break does not give an extra empty line.
QStringList SplitLines(const QString& text);

#pragma once
// Text on the two value channels travels one byte per character: a character below 128 as its code,
// every other character as '?'. Received bytes are read back one byte per character.
// Plain functions; any thread.

#include <QByteArray>
#include <QList>
#include <QString>

// "MOM_END" and the bytes CR LF LF LF end every message on the Mom channel, whatever its kind.
inline constexpr char MomTerminator[] = "MOM_END\r\n\n\n";
inline constexpr char MomEndMarker[] = "MOM_END";

QByteArray EncodeWireText(const QString& text);
QString DecodeWireText(const QByteArray& bytes);

// Blanks and control characters (everything up to the space) removed at both ends.
QString TrimBlanks(const QString& text);

// Splits a byte stream into lines: LF ends a line, a CR right before it is dropped. A line that grows
// past `maxLineBytes` without its LF is discarded up to and including that LF, so a peer that never sends
// a line break cannot make us buffer without bound; the lines after it are read normally.
class LineSplitter
{
public:
    explicit LineSplitter(int maxLineBytes) : m_max(maxLineBytes) {}
    // Appends received bytes and returns the complete lines they finish, in order.
    QList<QByteArray> Append(const QByteArray& bytes);
    // Bytes held for the unfinished line (never more than maxLineBytes).
    int Pending() const { return int(m_line.size()); }
    // Lines discarded for being too long so far.
    int DiscardedLines() const { return m_discarded; }
    void Reset();

private:
    int m_max;
    QByteArray m_line;
    bool m_skipping = false; // inside an over-long line: drop until its LF
    int m_discarded = 0;
};

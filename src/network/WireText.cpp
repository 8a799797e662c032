/*
 * Converts text to and from the one-byte-per-character wire form and trims blanks. LineSplitter
 * cuts a byte stream into bounded lines and keeps its unfinished line between Append calls.
 */
#include "network/WireText.h"

QByteArray EncodeWireText(const QString& text)
{
    QByteArray out;
    out.resize(text.size());
    char* p = out.data();
    for (const QChar c : text)
        *p++ = c.unicode() < 128 ? char(c.unicode()) : '?';
    return out;
}

QString DecodeWireText(const QByteArray& bytes)
{
    // Latin-1 maps each byte to one character, so bytes above 127 read back as those characters,
    // not as '?'.
    return QString::fromLatin1(bytes);
}

QString TrimBlanks(const QString& text)
{
    qsizetype b = 0;
    qsizetype e = text.size();
    while (b < e && text.at(b).unicode() <= 32)
        ++b;
    while (e > b && text.at(e - 1).unicode() <= 32)
        --e;
    return text.mid(b, e - b);
}

QList<QByteArray> LineSplitter::Append(const QByteArray& bytes)
{
    QList<QByteArray> lines;
    qsizetype pos = 0;
    while (pos < bytes.size()) {
        const qsizetype lf = bytes.indexOf('\n', pos);
        const qsizetype end = lf < 0 ? bytes.size() : lf;
        if (!m_skipping) {
            // One byte more than the limit is held back for a CR whose LF has not arrived yet.
            if (m_line.size() + (end - pos) > qsizetype(m_max) + 1) {
                m_line.clear();
                m_skipping = true;
                ++m_discarded;
            } else
                m_line.append(bytes.constData() + pos, end - pos);
        }
        if (lf < 0)
            break;
        if (!m_skipping) {
            if (m_line.endsWith('\r'))
                m_line.chop(1);
            // A line that used the extra byte for something other than CR is still over the limit
            // and is discarded here.
            if (m_line.size() > m_max)
                ++m_discarded;
            else
                lines.append(m_line);
        }
        m_line.clear();
        // Skipping ends at every LF, so the next line is read normally.
        m_skipping = false;
        pos = lf + 1;
    }
    return lines;
}

void LineSplitter::Reset()
{
    m_line.clear();
    m_skipping = false;
}

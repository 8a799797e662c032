/*
 * Keeps lines in order with a hash from each line's name (text before the first '=') to the line
 * that IndexOfName reports. indexLine applies the ranking rule for one line, and rebuildIndex
 * reapplies it to every line in order. Replace keeps the index when the name and the presence of
 * '=' are unchanged. Delete and SetCaseSensitive always rebuild the index.
 */
#include "platform/HashedStringList.h"

namespace {

// Simple case folding, with a quick path for ASCII: names are almost always plain ASCII keys.
inline char16_t fold(char16_t c) noexcept
{
    // Below 0x80 only A–Z change, so plain ASCII names skip the QChar folding call.
    if (c < 0x80)
        return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c;
    return QChar(c).toCaseFolded().unicode();
}

} // namespace

bool IniNamesEqual(QStringView a, QStringView b, bool caseSensitive) noexcept
{
    if (a.size() != b.size())
        return false;
    if (caseSensitive)
        return a == b;
    for (qsizetype i = 0; i < a.size(); ++i) {
        const char16_t x = a[i].unicode(), y = b[i].unicode();
        // Identical units are accepted without folding; only differing ones pay for it.
        if (x != y && fold(x) != fold(y))
            return false;
    }
    return true;
}

bool operator==(const IniNameKey& a, const IniNameKey& b) noexcept
{
    // Uses a's case rule; every key in one index carries the list's m_caseSensitive.
    return IniNamesEqual(a.name(), b.name(), a.caseSensitive);
}

size_t qHash(const IniNameKey& key, size_t seed) noexcept
{
    // FNV-1a over the (folded) UTF-16 units, mixed with the seed.
    uint64_t h = 1469598103934665603ULL ^ seed;
    const QStringView name = key.name();
    for (const QChar c : name) {
        // Must fold exactly as IniNamesEqual does, or names that compare equal would land in
        // different buckets.
        h ^= key.caseSensitive ? c.unicode() : fold(c.unicode());
        h *= 1099511628211ULL;
    }
    // Mixes the high half into the low bits so a 32-bit size_t still depends on all 64.
    return size_t(h ^ (h >> 32));
}

qsizetype HashedStringList::nameLength(const QString& line)
{
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    return eq < 0 ? line.size() : eq;
}

void HashedStringList::SetCaseSensitive(bool value)
{
    if (value == m_caseSensitive)
        return;
    m_caseSensitive = value;
    rebuildIndex();
}

QString HashedStringList::NameOf(const QString& line)
{
    return line.left(nameLength(line));
}

QString HashedStringList::Value(int i) const
{
    const QString& line = m_lines[i];
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    return eq < 0 ? QString() : line.mid(eq + 1);
}

int HashedStringList::IndexOfName(const QString& name) const
{
    const auto it = m_index.constFind(IniNameKey{name, name.size(), m_caseSensitive});
    return it == m_index.cend() ? -1 : it.value();
}

void HashedStringList::indexLine(int i)
{
    const QString& line = m_lines[i];
    const IniNameKey key{line, nameLength(line), m_caseSensitive};
    // A later line never displaces an earlier one, except a key line over a bare one: for "foo",
    // "foo=1", "foo=2" the index ends at 1.
    const auto it = m_index.find(key);
    if (it == m_index.end())
        m_index.insert(key, i);
    else if (!m_lines[it.value()].contains(QLatin1Char('=')) && line.contains(QLatin1Char('=')))
        it.value() = i; // a key line wins over an earlier bare line of the same text ("foo" before "foo=1")
}

void HashedStringList::Append(const QString& line)
{
    m_lines.append(line);
    indexLine(int(m_lines.size() - 1));
}

void HashedStringList::Replace(int i, const QString& line)
{
    Q_ASSERT(i >= 0 && i < Count());
    if (i < 0 || i >= Count())
        return;
    // The usual case (a key rewritten with a new value) keeps its name and needs no index work.
    const QString& old = m_lines[i];
    // The '=' comparison matters because "foo" and "foo=1" share a name but rank differently in
    // indexLine.
    const bool sameName = IniNamesEqual(QStringView(old).left(nameLength(old)), QStringView(line).left(nameLength(line)),
                                        m_caseSensitive)
        && old.contains(QLatin1Char('=')) == line.contains(QLatin1Char('='));
    m_lines[i] = line;
    if (!sameName)
        rebuildIndex();
}

void HashedStringList::Delete(int i)
{
    Q_ASSERT(i >= 0 && i < Count());
    if (i < 0 || i >= Count())
        return;
    m_lines.removeAt(i);
    // Every later line's position drops by one, so all stored indexes are rebuilt.
    rebuildIndex();
}

void HashedStringList::Clear()
{
    m_lines.clear();
    m_index.clear();
}

void HashedStringList::rebuildIndex()
{
    m_index.clear();
    m_index.reserve(m_lines.size());
    for (int i = 0; i < int(m_lines.size()); ++i)
        indexLine(i);
}

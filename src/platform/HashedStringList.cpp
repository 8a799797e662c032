#include "platform/HashedStringList.h"

void THashedStringList::SetCaseSensitive(bool value)
{
    if (value == m_caseSensitive)
        return;
    m_caseSensitive = value;
    rebuildIndex();
}

static QStringView nameView(const QString& line)
{
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    return eq < 0 ? QStringView(line) : QStringView(line).left(eq);
}

QString THashedStringList::NameOf(const QString& line)
{
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    return eq < 0 ? line : line.left(eq);
}

QString THashedStringList::Value(int i) const
{
    const QString& line = m_lines[i];
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    return eq < 0 ? QString() : line.mid(eq + 1);
}

int THashedStringList::IndexOfName(const QString& name) const
{
    const auto it = m_index.constFind(hashKey(name));
    return it == m_index.cend() ? -1 : it.value();
}

void THashedStringList::Append(const QString& line)
{
    m_lines.append(line);
    // Only the first line of a name is indexed; a later duplicate stays reachable by position.
    const QString key = hashKey(NameOf(line));
    if (!m_index.contains(key))
        m_index.insert(key, int(m_lines.size() - 1));
}

void THashedStringList::Replace(int i, const QString& line)
{
    Q_ASSERT(i >= 0 && i < Count());
    if (i < 0 || i >= Count())
        return;
    // The usual case (a key rewritten with a new value) keeps its name and needs no index work.
    const bool sameName = nameView(m_lines[i]).compare(nameView(line), m_caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive) == 0;
    m_lines[i] = line;
    if (!sameName)
        rebuildIndex();
}

void THashedStringList::Delete(int i)
{
    Q_ASSERT(i >= 0 && i < Count());
    if (i < 0 || i >= Count())
        return;
    m_lines.removeAt(i);
    rebuildIndex();
}

void THashedStringList::Clear()
{
    m_lines.clear();
    m_index.clear();
}

void THashedStringList::rebuildIndex()
{
    m_index.clear();
    m_index.reserve(m_lines.size());
    for (int i = 0; i < int(m_lines.size()); ++i) {
        const QString key = hashKey(NameOf(m_lines[i]));
        if (!m_index.contains(key))
            m_index.insert(key, i);
    }
}

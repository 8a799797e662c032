#pragma once
// A list of lines in insertion order with a hash index on the part before the first "=" (the whole
// line when it has none), so section and key lookups do not scan. Lookups find the first line of a
// name. Case-insensitive unless told otherwise.

#include <QHash>
#include <QString>
#include <QStringList>

class THashedStringList
{
public:
    explicit THashedStringList(bool caseSensitive = false) : m_caseSensitive(caseSensitive) {}

    bool CaseSensitive() const { return m_caseSensitive; }
    void SetCaseSensitive(bool value);

    int Count() const { return int(m_lines.size()); }
    const QString& operator[](int i) const { return m_lines[i]; }
    const QStringList& Lines() const { return m_lines; }

    // Name of a line: text before the first "=", or the whole line.
    static QString NameOf(const QString& line);
    QString Name(int i) const { return NameOf(m_lines[i]); }
    // Text after the first "=" (empty for a line without "=").
    QString Value(int i) const;

    // Index of the first line whose name equals `name`, or -1.
    int IndexOfName(const QString& name) const;
    void Append(const QString& line);
    void Replace(int i, const QString& line);
    void Delete(int i);
    void Clear();

private:
    QString hashKey(const QString& name) const { return m_caseSensitive ? name : name.toLower(); }
    void rebuildIndex();

    bool m_caseSensitive;
    QStringList m_lines;
    QHash<QString, int> m_index; // hash key of the name -> first line index
};

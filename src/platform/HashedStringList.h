#pragma once
// A list of lines in insertion order with a hash index on the part before the first "=" (the whole
// line when it has none), so section and key lookups do not scan. Lookups find the first line of a
// name. Case-insensitive unless told otherwise.

#include <QHash>
#include <QString>
#include <QStringList>
#include <QStringView>

// Hash key for names: a string and the length of the name at its start (a whole line "key=value"
// can serve as the key of "key" without a copy). Compared and hashed with or without case folding.
struct IniNameKey
{
    QString text;
    qsizetype length = 0;
    bool caseSensitive = false;

    QStringView name() const { return QStringView(text).left(length); }
};
bool operator==(const IniNameKey& a, const IniNameKey& b) noexcept;
size_t qHash(const IniNameKey& key, size_t seed = 0) noexcept;
// Equality of two names under the case rule; the same folding as the hash.
bool IniNamesEqual(QStringView a, QStringView b, bool caseSensitive) noexcept;

class HashedStringList
{
public:
    explicit HashedStringList(bool caseSensitive = false) : m_caseSensitive(caseSensitive) {}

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

    // Index of the first key line ("name=...") of that name; when there is none, of the first bare line
    // that is exactly `name`; -1 when neither exists.
    int IndexOfName(const QString& name) const;
    void Append(const QString& line);
    void Replace(int i, const QString& line);
    void Delete(int i);
    void Clear();

private:
    static qsizetype nameLength(const QString& line);
    void indexLine(int i);
    void rebuildIndex();

    bool m_caseSensitive;
    QStringList m_lines;
    QHash<IniNameKey, int> m_index; // name (sharing the line's text) -> the line IndexOfName answers
};

#pragma once
// Section storage shared by TStringIniFile and SettingsFile: sections in insertion order, each with
// its own hashed list of "key=value" lines, the parsing of INI text and the text written back.
//
// Section lookups go through a hash of the (case-folded) name; a repeated section name is kept as a
// second section, and lookups find the first. Keys live in HashedStringList. Not thread-safe: the
// owner decides who may touch it.

#include "platform/HashedStringList.h"
#include "platform/TextEncoding.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class IniSections
{
public:
    explicit IniSections(bool caseSensitive = false) : m_caseSensitive(caseSensitive) {}

    bool caseSensitive() const { return m_caseSensitive; }
    // Applies to the section index and to every section's key list; new sections inherit it.
    void setCaseSensitive(bool value);

    int count() const { return int(m_names.size()); }
    const QString& name(int i) const { return m_names[i]; }
    const HashedStringList& lines(int i) const { return *m_lists[size_t(i)]; }

    // Index of the first section of that name, or -1.
    int indexOf(const QString& section) const;
    const HashedStringList* find(const QString& section) const;
    HashedStringList* find(const QString& section);
    // The first section of that name, appended at the end when missing.
    HashedStringList& findOrAppend(const QString& section);
    // Always appends a new section, even when the name is already there.
    HashedStringList& append(const QString& section);
    // Removes the first section of that name; nothing when missing.
    void erase(const QString& section);
    void clear();

    // Whole stored text after the key's "="; `def` when the section or key is missing (a bare line
    // without "=" is not a key).
    QString readString(const QString& section, const QString& ident, const QString& def) const;
    // A value is one line of the text form: a line break in it (CR LF, CR or LF) is stored as one blank,
    // so that no value can start a key or a section of its own when the text is read again.
    void writeString(const QString& section, const QString& ident, const QString& value);
    void readSection(const QString& section, QStringList& keys) const;
    void readSectionValues(const QString& section, QStringList& lines) const;
    void deleteKey(const QString& section, const QString& ident);

    // "[name]", the section's lines, an empty line; for every section in order.
    void toLines(QStringList& out) const;
    // toLines with CR LF after every line.
    QString toText() const;
    // Replaces the content by parsing INI lines: trimmed, empty and ";" lines skipped, "[name]" opens a
    // section, "key = value" is stored as "key=value", other lines as they are; lines before the first
    // header are dropped.
    void parse(const QStringList& lines);

private:
    IniNameKey key(const QString& name) const { return IniNameKey{name, name.size(), m_caseSensitive}; }
    void rebuildIndex();

    bool m_caseSensitive;
    QStringList m_names;
    std::vector<std::unique_ptr<HashedStringList>> m_lists;
    QHash<IniNameKey, int> m_index; // section name -> first section of that name
};

// `value` with every line break (CR LF, lone CR, lone LF) replaced by one blank.
QString IniSingleLine(const QString& value);

// The trimming of INI text: blanks and every control character below the space, at both ends.
QString TrimIni(QStringView s);

// Reads a whole INI file: the byte-order-mark rule decides the encoding, which `encoding` receives.
// Returns false with an error text when the file cannot be read.
bool LoadIniText(const QString& path, IniSections& into, TEncoding& encoding, QString* error = nullptr);

// Writes `text` in `encoding` to a temporary file beside `path` and renames it over `path`, so the old
// file stays whole when anything fails. A text that would not read back the same in `encoding` (characters
// the 8-bit code page lacks, or 8-bit bytes that form valid UTF-8) is written as UTF-8 with its mark
// (EncodeTextFaithfully). Returns false with an error text on failure.
bool SaveIniText(const QString& path, const QString& text, TEncoding encoding, QString* error = nullptr);

/*
 * Keeps INI sections as a list of names, a parallel vector of owned HashedStringLists, and a hash
 * from each name key to the first index with that name. append adds to the hash only when the name
 * is new; erase and setCaseSensitive rebuild it, because indices shift or keys hash differently.
 * Key reads and writes go through each section's HashedStringList, parse builds the structure from
 * lines, and toLines or toText turn it back into text. LoadIniText and SaveIniText connect this to
 * files through the encoding helpers.
 */
#include "platform/IniSections.h"

#include <QFile>
#include <QSaveFile>

QString TrimIni(QStringView s)
{
    qsizetype b = 0, e = s.size();
    // Every code unit up to 0x20 counts as a blank, so tabs, CR and other control characters are
    // trimmed; characters above the space stay.
    while (b < e && s[b].unicode() <= 0x20)
        ++b;
    while (e > b && s[e - 1].unicode() <= 0x20)
        --e;
    return s.mid(b, e - b).toString();
}

void IniSections::setCaseSensitive(bool value)
{
    m_caseSensitive = value;
    for (auto& list : m_lists)
        list->SetCaseSensitive(value);
    // A change of case sensitivity changes how names hash and compare, so the index is rebuilt
    // from the names.
    rebuildIndex();
}

int IniSections::indexOf(const QString& section) const
{
    const auto it = m_index.constFind(key(section));
    return it == m_index.cend() ? -1 : it.value();
}

const HashedStringList* IniSections::find(const QString& section) const
{
    const int i = indexOf(section);
    // Each list is held by unique_ptr, so a pointer returned here stays valid across later
    // appends.
    return i < 0 ? nullptr : m_lists[size_t(i)].get();
}

HashedStringList* IniSections::find(const QString& section)
{
    const int i = indexOf(section);
    return i < 0 ? nullptr : m_lists[size_t(i)].get();
}

HashedStringList& IniSections::findOrAppend(const QString& section)
{
    if (HashedStringList* list = find(section))
        return *list;
    return append(section);
}

HashedStringList& IniSections::append(const QString& section)
{
    m_names.append(section);
    m_lists.push_back(std::make_unique<HashedStringList>(m_caseSensitive));
    const IniNameKey k = key(section);
    // A repeated name keeps its earlier index, so lookups still find the first section with that
    // name.
    if (!m_index.contains(k))
        m_index.insert(k, int(m_names.size() - 1));
    return *m_lists.back();
}

void IniSections::erase(const QString& section)
{
    const int i = indexOf(section);
    if (i < 0)
        return;
    m_names.removeAt(i);
    m_lists.erase(m_lists.begin() + i);
    // Indices after i drop by one, and a later duplicate may now be the first, so the whole index
    // is rebuilt.
    rebuildIndex();
}

void IniSections::clear()
{
    m_names.clear();
    m_lists.clear();
    m_index.clear();
}

QString IniSections::readString(const QString& section, const QString& ident, const QString& def) const
{
    const HashedStringList* list = find(section);
    if (!list)
        return def;
    const int i = list->IndexOfName(ident);
    if (i < 0)
        return def;
    const QString& line = (*list)[i];
    const qsizetype eq = line.indexOf(u'=');
    // Only the first "=" splits: the line "a=b=c" gives "b=c". A matched line without "=" gives
    // def.
    return eq < 0 ? def : line.mid(eq + 1);
}

QString IniSingleLine(const QString& value)
{
    qsizetype i = 0;
    while (i < value.size() && value[i] != u'\r' && value[i] != u'\n')
        ++i;
    if (i == value.size())
        return value; // the usual case: nothing to copy
    QString out = value.left(i);
    out.reserve(value.size());
    for (; i < value.size(); ++i) {
        const QChar c = value[i];
        if (c == u'\r' || c == u'\n') {
            // CR LF counts as one break, so "a\r\nb" becomes "a b", while "a\n\nb" becomes "a  b".
            if (c == u'\r' && i + 1 < value.size() && value[i + 1] == u'\n')
                ++i;
            out += u' ';
        } else {
            out += c;
        }
    }
    return out;
}

void IniSections::writeString(const QString& section, const QString& ident, const QString& value)
{
    HashedStringList& list = findOrAppend(section);
    const QString single = IniSingleLine(value);
    QString line;
    line.reserve(ident.size() + 1 + single.size());
    line += ident;
    line += u'=';
    line += single;
    const int i = list.IndexOfName(ident);
    // When the matched line has no "=", it is left as it is and the key is appended as a new line.
    if (i >= 0 && list[i].contains(u'='))
        list.Replace(i, line); // keeps the key's place among the section's lines
    else
        list.Append(line);
}

void IniSections::readSection(const QString& section, QStringList& keys) const
{
    keys.clear();
    if (const HashedStringList* list = find(section)) {
        keys.reserve(list->Count());
        for (int i = 0; i < list->Count(); ++i)
            keys.append(list->Name(i));
    }
}

void IniSections::readSectionValues(const QString& section, QStringList& lines) const
{
    lines.clear();
    if (const HashedStringList* list = find(section))
        lines = list->Lines();
}

void IniSections::deleteKey(const QString& section, const QString& ident)
{
    HashedStringList* list = find(section);
    if (!list)
        return;
    const int i = list->IndexOfName(ident);
    if (i >= 0 && (*list)[i].contains(u'='))
        list->Delete(i); // a bare line is not a key
}

void IniSections::toLines(QStringList& out) const
{
    out.clear();
    qsizetype total = 0;
    for (const auto& list : m_lists)
        total += list->Count() + 2;
    out.reserve(total);
    for (int s = 0; s < count(); ++s) {
        out.append(u'[' + m_names[s] + u']');
        out.append(m_lists[size_t(s)]->Lines());
        out.append(QString());
    }
}

QString IniSections::toText() const
{
    qsizetype size = 0;
    for (int s = 0; s < count(); ++s) {
        // The +6 covers the two brackets, the CR LF after the header and the CR LF of the closing
        // empty line.
        size += m_names[s].size() + 6;
        for (const QString& line : m_lists[size_t(s)]->Lines())
            size += line.size() + 2;
    }
    QString text;
    text.reserve(size);
    for (int s = 0; s < count(); ++s) {
        text += u'[';
        text += m_names[s];
        text += u"]\r\n";
        for (const QString& line : m_lists[size_t(s)]->Lines()) {
            text += line;
            text += u"\r\n";
        }
        text += u"\r\n";
    }
    return text;
}

void IniSections::parse(const QStringList& lines)
{
    clear();
    HashedStringList* current = nullptr;
    for (const QString& raw : lines) {
        const QString line = TrimIni(raw);
        if (line.isEmpty() || line.startsWith(u';'))
            continue;
        if (line.startsWith(u'[') && line.endsWith(u']') && line.size() >= 2) {
            // Example: "  [ Main ]  " is trimmed to "[ Main ]" and opens a section named "Main". A
            // repeated header appends a second section.
            current = &append(TrimIni(QStringView(line).mid(1, line.size() - 2)));
            continue;
        }
        if (!current)
            continue; // lines before the first header have no section
        const qsizetype eq = line.indexOf(u'=');
        if (eq >= 0)
            current->Append(TrimIni(QStringView(line).left(eq)) + u'=' + TrimIni(QStringView(line).mid(eq + 1)));
        else
            current->Append(line);
    }
}

void IniSections::rebuildIndex()
{
    m_index.clear();
    for (int i = 0; i < count(); ++i) {
        const IniNameKey k = key(m_names[i]);
        if (!m_index.contains(k))
            m_index.insert(k, i);
    }
}

bool LoadIniText(const QString& path, IniSections& into, TEncoding& encoding, QString* error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("Cannot read \"%1\": %2").arg(path, f.errorString());
        return false;
    }
    const QByteArray bytes = f.readAll();
    // DecodeText writes the detected encoding into `encoding`, so the caller can save the file
    // again in the same form.
    into.parse(SplitLines(DecodeText(bytes, &encoding)));
    return true;
}

bool SaveIniText(const QString& path, const QString& text, TEncoding encoding, QString* error)
{
    if (path.isEmpty()) {
        if (error)
            *error = QStringLiteral("No file name to save to.");
        return false;
    }
    const QByteArray bytes = EncodeTextFaithfully(text, encoding);
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) {
        if (error)
            *error = QStringLiteral("Cannot write \"%1\": %2").arg(path, f.errorString());
        return false;
    }
    // A short write or a failed commit counts as failure. Only commit replaces the target file.
    if (f.write(bytes) != bytes.size() || !f.commit()) {
        if (error)
            *error = QStringLiteral("Cannot write \"%1\": %2").arg(path, f.errorString());
        // Discards the temporary file, so the existing file at `path` is left as it was.
        f.cancelWriting();
        return false;
    }
    return true;
}

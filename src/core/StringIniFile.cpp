/*
 * Implements the INI document by handing every key, section and text operation to one IniSections
 * object that keeps sections and their lines in order. Loading and saving go through LoadIniText
 * and SaveIniText. The encoding found at load is kept in m_encoding and is used again when the
 * document is written back.
 */
#include "core/StringIniFile.h"

#include <QFileInfo>

TStringIniFile::TStringIniFile(const QString& fileName, bool /*escapeLineFeeds*/)
    : TCustomIniFile(fileName)
{
    // A missing or unnamed file leaves the document empty with the encoding at ANSI. The success
    // value of the load is not checked here.
    if (!fileName.isEmpty() && QFileInfo::exists(fileName))
        loadFromFile(fileName);
}

TStringIniFile::~TStringIniFile() = default;

bool TStringIniFile::loadFromFile(const QString& fileName)
{
    // LoadIniText fills the sections and stores the detected encoding, which UpdateFile reuses so
    // a saved file keeps the encoding it was read in.
    return LoadIniText(fileName, m_sections, m_encoding);
}

void TStringIniFile::GetStrings(QStringList& list) const { m_sections.toLines(list); }

void TStringIniFile::SetStrings(const QStringList& list) { m_sections.parse(list); }

QString TStringIniFile::GetAsString() const { return m_sections.toText(); }

void TStringIniFile::SetAsString(const QString& text) { m_sections.parse(SplitLines(text)); }

void TStringIniFile::Clear() { m_sections.clear(); }

QString TStringIniFile::ReadString(const QString& section, const QString& ident, const QString& def) const
{
    return m_sections.readString(section, ident, def);
}

void TStringIniFile::WriteString(const QString& section, const QString& ident, const QString& value)
{
    m_sections.writeString(section, ident, value);
}

void TStringIniFile::ReadSection(const QString& section, QStringList& strings) const
{
    m_sections.readSection(section, strings);
}

void TStringIniFile::ReadSections(QStringList& strings) const
{
    // The output list is emptied first, so it holds only the section names in document order:
    // sections A then B give exactly "A", "B".
    strings.clear();
    for (int i = 0; i < m_sections.count(); ++i)
        strings.append(m_sections.name(i));
}

void TStringIniFile::ReadSectionValues(const QString& section, QStringList& strings) const
{
    m_sections.readSectionValues(section, strings);
}

void TStringIniFile::EraseSection(const QString& section) { m_sections.erase(section); }

void TStringIniFile::DeleteKey(const QString& section, const QString& ident) { m_sections.deleteKey(section, ident); }

bool TStringIniFile::SectionExists(const QString& section) const { return m_sections.indexOf(section) >= 0; }

const HashedStringList* TStringIniFile::GetCompleteSection(const QString& section) const
{
    return m_sections.find(section);
}

int TStringIniFile::GetSectionCount() const { return m_sections.count(); }

QString TStringIniFile::GetSections(int index) const
{
    // An index outside 0 … count-1 yields an empty string instead of failing.
    if (index < 0 || index >= m_sections.count())
        return {};
    return m_sections.name(index);
}

bool TStringIniFile::CaseSensitive() const { return m_sections.caseSensitive(); }

void TStringIniFile::SetCaseSensitive(bool value) { m_sections.setCaseSensitive(value); }

bool TStringIniFile::UpdateFile(QString* error)
{
    // Saves to FileName2, which the constructor does not set; its file name is only read from.
    // SetFileName2 must therefore be called before any save.
    return SaveIniText(m_fileName2, GetAsString(), m_encoding, error);
}

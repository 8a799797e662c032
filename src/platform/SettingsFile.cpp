/*
 * Holds the whole settings document in memory as IniSections and makes every change there; nothing
 * reaches the disk until UpdateFile. UpdateFile hands the section text and the encoding found at
 * load time to SaveIniText. The constructor calls Reload, so a new object already reflects the
 * file. A later Reload throws away unsaved edits.
 */
#include "platform/SettingsFile.h"

#include "platform/IniSections.h"

#include <QFileInfo>

struct SettingsFile::Impl
{
    IniSections sections;
    // A new settings file is written as UTF-8 with its mark, so names with any characters survive.
    TEncoding encoding = TEncoding::Utf8Bom;
};

SettingsFile::SettingsFile(const QString& fileName)
    : TCustomIniFile(fileName), d(std::make_unique<Impl>())
{
    Reload();
}

SettingsFile::~SettingsFile() = default;

void SettingsFile::Reload()
{
    d->sections.clear();
    // Reset before loading, so an unnamed or missing file falls back to UTF-8 with its mark
    // instead of keeping the encoding of an earlier load.
    d->encoding = TEncoding::Utf8Bom;
    if (!FileName().isEmpty() && QFileInfo::exists(FileName()))
        LoadIniText(FileName(), d->sections, d->encoding);
}

QString SettingsFile::ReadString(const QString& section, const QString& ident, const QString& def) const
{
    return d->sections.readString(section, ident, def);
}

void SettingsFile::WriteString(const QString& section, const QString& ident, const QString& value)
{
    d->sections.writeString(section, ident, value);
}

void SettingsFile::ReadSection(const QString& section, QStringList& strings) const
{
    d->sections.readSection(section, strings);
}

void SettingsFile::ReadSections(QStringList& strings) const
{
    // Cleared first, so the list ends up holding only the section names, in the document's order,
    // and not whatever the caller passed in.
    strings.clear();
    for (int i = 0; i < d->sections.count(); ++i)
        strings.append(d->sections.name(i));
}

void SettingsFile::ReadSectionValues(const QString& section, QStringList& strings) const
{
    d->sections.readSectionValues(section, strings);
}

void SettingsFile::EraseSection(const QString& section) { d->sections.erase(section); }

void SettingsFile::DeleteKey(const QString& section, const QString& ident) { d->sections.deleteKey(section, ident); }

bool SettingsFile::SectionExists(const QString& section) const { return d->sections.indexOf(section) >= 0; }

bool SettingsFile::UpdateFile(QString* error)
{
    return SaveIniText(FileName(), d->sections.toText(), d->encoding, error);
}

QString SettingsFile::Text() const { return d->sections.toText(); }

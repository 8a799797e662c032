#pragma once
// The program's settings file ("Pegrix 2023.ini"): an INI file held in memory and written back as a
// whole. Same section and key rules as TStringIniFile (case-insensitive, insertion order), booleans
// "1"/"0", floats in the current number format. UpdateFile writes to a temporary file in the same folder
// and renames it over the old one, so a crash or a full disk never leaves a truncated settings file.

#include "platform/CustomIniFile.h"
#include "platform/HashedStringList.h"
#include "platform/TextEncoding.h"

#include <memory>
#include <vector>

class SettingsFile : public TCustomIniFile
{
public:
    // Reads `fileName` when it exists (byte-order-mark rule); a missing file gives an empty document.
    explicit SettingsFile(const QString& fileName);
    ~SettingsFile() override;

    QString ReadString(const QString& section, const QString& ident, const QString& def) const override;
    void WriteString(const QString& section, const QString& ident, const QString& value) override;
    void ReadSection(const QString& section, QStringList& strings) const override;
    void ReadSections(QStringList& strings) const override;
    void ReadSectionValues(const QString& section, QStringList& strings) const override;
    void EraseSection(const QString& section) override;
    void DeleteKey(const QString& section, const QString& ident) override;
    bool SectionExists(const QString& section) const override;
    [[nodiscard]] bool UpdateFile(QString* error = nullptr) override;

    // Whole content as INI text (for tests and diagnostics).
    QString Text() const;
    // Re-reads the file from disk, dropping unsaved changes.
    void Reload();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

#pragma once
// The abstract key-value interface shared by the in-memory documents (TStringIniFile) and the settings
// file (SettingsFile). Sections and keys are strings; typed reads fall back to their default when the
// key is missing or its text does not parse.

#include "platform/DateTime.h"

#include <QString>
#include <QStringList>

class TCustomIniFile
{
public:
    explicit TCustomIniFile(QString fileName = {}) : m_fileName(std::move(fileName)) {}
    virtual ~TCustomIniFile() = default;
    TCustomIniFile(const TCustomIniFile&) = delete;
    TCustomIniFile& operator=(const TCustomIniFile&) = delete;

    // The source file given at creation.
    const QString& FileName() const { return m_fileName; }

    virtual QString ReadString(const QString& section, const QString& ident, const QString& def) const = 0;
    virtual void WriteString(const QString& section, const QString& ident, const QString& value) = 0;
    // Clears `strings` and fills it with the key names of the section in stored order.
    virtual void ReadSection(const QString& section, QStringList& strings) const = 0;
    // Replaces `strings` by the section names in order.
    virtual void ReadSections(QStringList& strings) const = 0;
    // Clears `strings` and copies the section's stored lines ("key=value") into it.
    virtual void ReadSectionValues(const QString& section, QStringList& strings) const = 0;
    virtual void EraseSection(const QString& section) = 0;
    virtual void DeleteKey(const QString& section, const QString& ident) = 0;
    // Writes the document to its target file. Returns false and sets `error` when it cannot.
    [[nodiscard]] virtual bool UpdateFile(QString* error = nullptr) = 0;

    virtual bool SectionExists(const QString& section) const;
    virtual bool ValueExists(const QString& section, const QString& ident) const;

    // Decimal text; reading also accepts "0x" (any case) hexadecimal. Empty/unparsable: default.
    int ReadInteger(const QString& section, const QString& ident, int def) const;
    void WriteInteger(const QString& section, const QString& ident, int value);
    // Float text form of FloatToStr in the current regional settings.
    double ReadFloat(const QString& section, const QString& ident, double def) const;
    void WriteFloat(const QString& section, const QString& ident, double value);
    // "1"/"0"; any non-zero integer reads as true; unparsable: default.
    bool ReadBool(const QString& section, const QString& ident, bool def) const;
    void WriteBool(const QString& section, const QString& ident, bool value);
    // "J"/"N": true exactly when the upper-cased stored value is "J" (missing: default).
    bool ReadBoolJN(const QString& section, const QString& ident, bool def) const;
    void WriteBoolJN(const QString& section, const QString& ident, bool value);
    // Date-time text in the current regional format (FormatSettings); empty/unparsable: default.
    TDateTime ReadDateTime(const QString& section, const QString& ident, TDateTime def) const;
    // Short date format + " " + "hh:mm:ss" with the current separators.
    void WriteDateTime(const QString& section, const QString& ident, TDateTime value);

private:
    QString m_fileName;
};

#pragma once
// The in-memory INI document that carries every value exchange: the momentary-values, dose, info,
// calibration and protocol documents, the calibration file, and throw-away documents built to parse or
// produce INI text. Two faces: typed key access (TCustomIniFile) and a conversion between the whole
// document and one block of text (GetAsString / SetAsString).
//
// The text form gives back every section, key, value and their order, within what INI text can say:
// - a value is one line: WriteString stores a line break in it as one blank;
// - parsing trims blanks and control characters at both ends of section names, keys and values (so a
//   memo line keeps its words but not its indentation);
// - a key must not contain "=" (the line splits at the first one) nor begin with ";" (a comment) or "[";
//   the program's keys never do;
// - a line without "=" read from text is kept as it stands but is no key: it hides no key of its text.
//
// Used on the main thread only; no locks.

#include "platform/CustomIniFile.h"
#include "platform/HashedStringList.h"
#include "platform/IniSections.h"
#include "platform/TextEncoding.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class TStringIniFile : public TCustomIniFile
{
public:
    // Loads `fileName` if it is not empty and exists; otherwise starts empty. `escapeLineFeeds` has no effect.
    explicit TStringIniFile(const QString& fileName = {}, bool escapeLineFeeds = false);
    ~TStringIniFile() override;

    // "[name]", the section's lines, an empty line; for every section in order.
    void GetStrings(QStringList& list) const;
    // Replaces the whole content by parsing `list`.
    void SetStrings(const QStringList& list);
    // Every line of GetStrings followed by CR LF, the last included.
    QString GetAsString() const;
    // Splits at CR LF, lone LF or lone CR and calls SetStrings.
    void SetAsString(const QString& text);
    void Clear();

    QString ReadString(const QString& section, const QString& ident, const QString& def) const override;
    void WriteString(const QString& section, const QString& ident, const QString& value) override;
    void ReadSection(const QString& section, QStringList& strings) const override;
    void ReadSections(QStringList& strings) const override;
    void ReadSectionValues(const QString& section, QStringList& strings) const override;
    void EraseSection(const QString& section) override;
    void DeleteKey(const QString& section, const QString& ident) override;
    bool SectionExists(const QString& section) const override;

    // The section's own line list (not a copy), or nullptr when the section is missing.
    const HashedStringList* GetCompleteSection(const QString& section) const;
    int GetSectionCount() const;
    QString GetSections(int index) const;

    bool CaseSensitive() const;
    void SetCaseSensitive(bool value);

    void SetFileName2(const QString& fileName) { m_fileName2 = fileName; }
    const QString& FileName2() const { return m_fileName2; }
    TEncoding Encoding() const { return m_encoding; }
    // Writes the GetStrings text to FileName2 in the encoding found at load (ANSI otherwise), atomically.
    [[nodiscard]] bool UpdateFile(QString* error = nullptr) override;

private:
    bool loadFromFile(const QString& fileName);

    IniSections m_sections;                                   // FSections: sections in order, each with its key lines
    QString m_fileName2;                                      // FFileName2
    TEncoding m_encoding = TEncoding::Ansi;                   // FEncoding
};

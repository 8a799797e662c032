#pragma once
// Protocol templates: one text file per templated field in the "Vorlagen" folder, named after the field
// ("Ort.txt", "Messgeraete.txt", ...). Read by the byte-order-mark rule, written in the ANSI code page
// unless the text would not read back the same from it (then UTF-8 with its mark).

#include <QString>
#include <QStringList>

class Templates
{
public:
    // `baseFolder` is the template folder; a trailing separator is optional.
    explicit Templates(const QString& baseFolder);

    // The nine template names in loading order: "Veranstaltung", "Ort", "Veranstalter", "Immissionsort",
    // "Messgeraete", "Veranstaltungsablauf", "Bemerkungen", "Begruendung", "Bedienpersonal".
    static const QStringList& Namen();

    QString templateFilePath(const QString& name) const; // folder + name + ".txt"

    // True with the file's lines when the template exists. A missing template is created empty (so the
    // folder shows which files can be filled) and gives false. An unreadable file gives false and `error`.
    bool loadLines(const QString& name, QStringList& lines, QString* error = nullptr) const;
    // Writes the lines, each ended by CR LF, replacing the file atomically.
    bool Speichern(const QString& name, const QStringList& lines, QString* error = nullptr) const;

    // What a one-line field shows of a template: the lines joined by line breaks, trimmed.
    static QString asOneLine(const QStringList& lines);

private:
    QString m_folder; // with trailing separator
};

/*
 * Maps each template name to a text file in one folder and reads or writes its lines; a missing
 * template is created empty on its first load.
 */
#include "shell/Templates.h"

#include "platform/TextEncoding.h"

#include <QFile>
#include <QSaveFile>

Templates::Templates(const QString& baseFolder) : m_folder(baseFolder)
{
    // An empty folder gets no separator, so paths stay relative: "Ort" gives "Ort.txt".
    if (!m_folder.isEmpty() && !m_folder.endsWith('/'))
        m_folder += '/';
}

const QStringList& Templates::Namen()
{
    static const QStringList nameList{
        QStringLiteral("Veranstaltung"),  QStringLiteral("Ort"),
        QStringLiteral("Veranstalter"),   QStringLiteral("Immissionsort"),
        QStringLiteral("Messgeraete"),    QStringLiteral("Veranstaltungsablauf"),
        QStringLiteral("Bemerkungen"),    QStringLiteral("Begruendung"),
        QStringLiteral("Bedienpersonal"),
    };
    return nameList;
}

QString Templates::templateFilePath(const QString& name) const
{
    return m_folder + name + QStringLiteral(".txt");
}

bool Templates::loadLines(const QString& name, QStringList& lines, QString* error) const
{
    // Cleared first, so every false return hands back an empty list.
    lines.clear();
    const QString fileName = templateFilePath(name);
    QFile f(fileName);
    if (!f.exists()) {
        // An error while creating the file lands in error, but the result stays false either way.
        Speichern(name, {}, error);
        return false;
    }
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = f.errorString();
        return false;
    }
    lines = SplitLines(DecodeText(f.readAll()));
    return true;
}

bool Templates::Speichern(const QString& name, const QStringList& lines, QString* error) const
{
    QString text;
    for (const QString& line : lines)
        text += line + QStringLiteral("\r\n");
    QSaveFile f(templateFilePath(name));
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves the old template intact.
    if (!f.open(QIODevice::WriteOnly) || f.write(EncodeTextFaithfully(text, TEncoding::Ansi)) < 0 || !f.commit()) {
        if (error)
            *error = f.errorString();
        return false;
    }
    return true;
}

QString Templates::asOneLine(const QStringList& lines)
{
    return lines.join(QStringLiteral("\r\n")).trimmed();
}

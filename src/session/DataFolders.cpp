/*
 * Finds the documents folder (environment variable, then the platform's documents location, then
 * home) and derives and creates the data folders below it.
 */
#include "session/DataFolders.h"

#include <QDir>
#include <QStandardPaths>

QString DataFolders::documentsFolder()
{
    const QString env = qEnvironmentVariable("PEGRIX_DOCUMENTS");
    if (!env.isEmpty())
        return QDir::cleanPath(env);
    QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (docs.isEmpty())
        docs = QDir::homePath();
    return QDir::cleanPath(docs);
}

DataFolders DataFolders::createFolders(bool* ok)
{
    DataFolders o;
    o.Daten = documentsFolder() + QStringLiteral("/Pegrix 2023");
    o.Messungen = o.Daten + QStringLiteral("/Messungen");
    o.Vorlagen = o.Daten + QStringLiteral("/Vorlagen/");
    QDir dir;
    // mkpath also succeeds for existing folders; the chain stops at the first failure.
    const bool good = dir.mkpath(o.Daten) && dir.mkpath(o.Messungen) && dir.mkpath(o.Vorlagen);
    if (ok)
        *ok = good;
    return o;
}

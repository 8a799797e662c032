#include "session/DataFolders.h"

#include <QDir>
#include <QStandardPaths>

QString DataFolders::DokumentenOrdner()
{
    const QString env = qEnvironmentVariable("PEGRIX_DOCUMENTS");
    if (!env.isEmpty())
        return QDir::cleanPath(env);
    QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (docs.isEmpty())
        docs = QDir::homePath();
    return QDir::cleanPath(docs);
}

DataFolders DataFolders::Anlegen(bool* ok)
{
    DataFolders o;
    o.Daten = DokumentenOrdner() + QStringLiteral("/Pegrix 2023");
    o.Messungen = o.Daten + QStringLiteral("/Messungen");
    o.Vorlagen = o.Daten + QStringLiteral("/Vorlagen/");
    QDir dir;
    const bool good = dir.mkpath(o.Daten) && dir.mkpath(o.Messungen) && dir.mkpath(o.Vorlagen);
    if (ok)
        *ok = good;
    return o;
}

/*
 * Reads and writes the technician list in one settings section; addEntry is the one rule for a
 * valid, unique name.
 */
#include "shell/Technicians.h"

#include "platform/CustomIniFile.h"

namespace {
const QString kSection = QStringLiteral("Messtechniker");
}

QStringList Technicians::readFrom(const TCustomIniFile& ini)
{
    QStringList nameList;
    const int count = ini.ReadInteger(kSection, QStringLiteral("Count"), 0);
    for (int i = 1; i <= count; ++i)
        addEntry(nameList, ini.ReadString(kSection, QStringLiteral("Name_") + QString::number(i), QString()));
    return nameList;
}

void Technicians::saveToIni(TCustomIniFile& ini, const QStringList& nameList)
{
    // Erasing first removes stale names: saving two after three leaves no Name_3.
    ini.EraseSection(kSection);
    ini.WriteInteger(kSection, QStringLiteral("Count"), int(nameList.size()));
    for (int i = 0; i < nameList.size(); ++i)
        ini.WriteString(kSection, QStringLiteral("Name_") + QString::number(i + 1), nameList.at(i));
}

bool Technicians::addEntry(QStringList& nameList, const QString& name)
{
    const QString n = name.trimmed();
    if (n.isEmpty() || nameList.contains(n, Qt::CaseInsensitive))
        return false;
    nameList.append(n);
    return true;
}

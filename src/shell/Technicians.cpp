#include "shell/Technicians.h"

#include "platform/CustomIniFile.h"

namespace {
const QString kSection = QStringLiteral("Messtechniker");
}

QStringList Technicians::Lesen(const TCustomIniFile& ini)
{
    QStringList namen;
    const int count = ini.ReadInteger(kSection, QStringLiteral("Count"), 0);
    for (int i = 1; i <= count; ++i)
        Hinzufuegen(namen, ini.ReadString(kSection, QStringLiteral("Name_") + QString::number(i), QString()));
    return namen;
}

void Technicians::Schreiben(TCustomIniFile& ini, const QStringList& namen)
{
    ini.EraseSection(kSection);
    ini.WriteInteger(kSection, QStringLiteral("Count"), int(namen.size()));
    for (int i = 0; i < namen.size(); ++i)
        ini.WriteString(kSection, QStringLiteral("Name_") + QString::number(i + 1), namen.at(i));
}

bool Technicians::Hinzufuegen(QStringList& namen, const QString& name)
{
    const QString n = name.trimmed();
    if (n.isEmpty() || namen.contains(n, Qt::CaseInsensitive))
        return false;
    namen.append(n);
    return true;
}

/*
 * Maps TFormEinstellungen to and from the "Form" section of a TCustomIniFile, one key per field
 * under the field's own name. Reading starts from a default-constructed struct and passes each
 * field as the fallback, so any missing key keeps its default.
 */
#include "shell/FormEinstellungen.h"

#include "platform/CustomIniFile.h"

#include <algorithm>

namespace {
const QString kForm = QStringLiteral("Form");
}

TFormEinstellungen TFormEinstellungen::Lesen(const TCustomIniFile& ini)
{
    TFormEinstellungen f;
    f.Left = ini.ReadInteger(kForm, QStringLiteral("Left"), f.Left);
    f.Top = ini.ReadInteger(kForm, QStringLiteral("Top"), f.Top);
    f.Width = ini.ReadInteger(kForm, QStringLiteral("Width"), f.Width);
    f.Height = ini.ReadInteger(kForm, QStringLiteral("Height"), f.Height);
    f.VuHeight = ini.ReadFloat(kForm, QStringLiteral("VuHeight"), f.VuHeight);
    f.Host = ini.ReadString(kForm, QStringLiteral("Host"), f.Host);
    f.PortMom = ini.ReadString(kForm, QStringLiteral("PortMom"), f.PortMom);
    f.PortTag = ini.ReadString(kForm, QStringLiteral("PortTag"), f.PortTag);
    f.Name = ini.ReadString(kForm, QStringLiteral("Name"), f.Name);
    f.Sprache = ini.ReadString(kForm, QStringLiteral("Sprache"), f.Sprache);
    return f;
}

void TFormEinstellungen::Schreiben(TCustomIniFile& ini) const
{
    // Every field is written, including values still at their defaults.
    ini.WriteInteger(kForm, QStringLiteral("Left"), Left);
    ini.WriteInteger(kForm, QStringLiteral("Top"), Top);
    ini.WriteInteger(kForm, QStringLiteral("Width"), Width);
    ini.WriteInteger(kForm, QStringLiteral("Height"), Height);
    ini.WriteFloat(kForm, QStringLiteral("VuHeight"), VuHeight);
    ini.WriteString(kForm, QStringLiteral("Host"), Host);
    ini.WriteString(kForm, QStringLiteral("PortMom"), PortMom);
    ini.WriteString(kForm, QStringLiteral("PortTag"), PortTag);
    ini.WriteString(kForm, QStringLiteral("Name"), Name);
    ini.WriteString(kForm, QStringLiteral("Sprache"), Sprache);
}

double VuHoeheBegrenzen(double vuHeight, int windowHeight)
{
    // The integer division happens before the conversion. A 768-pixel window gives 768 / 6 = 128,
    // so the default 169 is limited to 128; a 1000-pixel window gives 166, not 166.67.
    return std::min(vuHeight, double(windowHeight / 6));
}

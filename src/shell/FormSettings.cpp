/*
 * Maps FormSettings to and from the "Form" section of a TCustomIniFile. The viewer's four
 * connection keys go through readViewer and writeViewer, which read and write use and which can
 * also be called alone. The setup index lives in the same section under the key "Setup" and has
 * its own pair of functions. Each read passes the struct's default as the fallback, so missing
 * keys keep the defaults.
 */
#include "shell/FormSettings.h"

#include "platform/CustomIniFile.h"

#include <algorithm>

namespace {
const QString kForm = QStringLiteral("Form");
const QString kSetup = QStringLiteral("Setup");
} // namespace

FormSettings FormSettings::read(const TCustomIniFile& ini)
{
    FormSettings f;
    f.Left = ini.ReadInteger(kForm, QStringLiteral("Left"), f.Left);
    f.Top = ini.ReadInteger(kForm, QStringLiteral("Top"), f.Top);
    f.Width = ini.ReadInteger(kForm, QStringLiteral("Width"), f.Width);
    f.Height = ini.ReadInteger(kForm, QStringLiteral("Height"), f.Height);
    f.VuHeight = ini.ReadFloat(kForm, QStringLiteral("VuHeight"), f.VuHeight);
    // Reads the same four keys that writeViewer writes, so the connection edits round-trip.
    f.Viewer = readViewer(ini);
    f.Sprache = ini.ReadString(kForm, QStringLiteral("Sprache"), f.Sprache);
    return f;
}

void FormSettings::write(TCustomIniFile& ini) const
{
    ini.WriteInteger(kForm, QStringLiteral("Left"), Left);
    ini.WriteInteger(kForm, QStringLiteral("Top"), Top);
    ini.WriteInteger(kForm, QStringLiteral("Width"), Width);
    ini.WriteInteger(kForm, QStringLiteral("Height"), Height);
    ini.WriteFloat(kForm, QStringLiteral("VuHeight"), VuHeight);
    writeViewer(ini, Viewer);
    ini.WriteString(kForm, QStringLiteral("Sprache"), Sprache);
}

ViewerConnectionKeys FormSettings::readViewer(const TCustomIniFile& ini)
{
    ViewerConnectionKeys v;
    v.Host = ini.ReadString(kForm, QStringLiteral("Host"), v.Host);
    v.PortMom = ini.ReadString(kForm, QStringLiteral("PortMom"), v.PortMom);
    v.PortTag = ini.ReadString(kForm, QStringLiteral("PortTag"), v.PortTag);
    v.Name = ini.ReadString(kForm, QStringLiteral("Name"), v.Name);
    return v;
}

void FormSettings::writeViewer(TCustomIniFile& ini, const ViewerConnectionKeys& viewer)
{
    ini.WriteString(kForm, QStringLiteral("Host"), viewer.Host);
    ini.WriteString(kForm, QStringLiteral("PortMom"), viewer.PortMom);
    ini.WriteString(kForm, QStringLiteral("PortTag"), viewer.PortTag);
    ini.WriteString(kForm, QStringLiteral("Name"), viewer.Name);
}

int FormSettings::readSetup(const TCustomIniFile& ini)
{
    // kSetup is a key inside "Form", not a section of its own; the result is 0 when the key is
    // missing.
    return ini.ReadInteger(kForm, kSetup, 0);
}

void FormSettings::writeSetup(TCustomIniFile& ini, int index)
{
    ini.WriteInteger(kForm, kSetup, index);
}

double limitVuHeight(double vuHeight, int windowHeight)
{
    // The integer division comes first: a height of 900 gives 150, so a stored 169 becomes 150.
    return std::min(vuHeight, double(windowHeight / 6));
}

#pragma once
// Section "Form" of the settings file, written by this class only: the main window's place and size, the
// VU meter height and the language (written when the window closes), the viewer tab's connection edits
// (also written alone after every successful connect) and the chosen display setup "Setup" (written when
// a setup is chosen). Missing keys read as the defaults below; the caller writes the file.

#include "network/Ports.h"

#include <QString>

class TCustomIniFile;

// The viewer tab's connection edits: "Host", "PortMom", "PortTag", "Name".
struct ViewerConnectionKeys
{
    QString Host = QStringLiteral("localhost");
    QString PortMom = DefaultPortText(DefaultPortMom);
    QString PortTag = DefaultPortText(DefaultPortTag);
    QString Name = QStringLiteral("Viewer");
};

struct FormSettings
{
    int Left = 0;
    int Top = 0;
    int Width = 1024;
    int Height = 768;
    double VuHeight = 169.0; // pixels
    ViewerConnectionKeys Viewer;
    QString Sprache = QStringLiteral("D"); // "D" or "E"

    static FormSettings read(const TCustomIniFile& ini);
    // Every key above ("Setup" is not among them).
    void write(TCustomIniFile& ini) const;

    static ViewerConnectionKeys readViewer(const TCustomIniFile& ini);
    static void writeViewer(TCustomIniFile& ini, const ViewerConnectionKeys& viewer);

    // Index of the chosen display setup (0 when missing).
    static int readSetup(const TCustomIniFile& ini);
    static void writeSetup(TCustomIniFile& ini, int index);
};

// The VU meter never takes more than a sixth of the window: min(vuHeight, windowHeight div 6).
double limitVuHeight(double vuHeight, int windowHeight);

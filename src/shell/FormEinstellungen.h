#pragma once
// The main window's own settings, section "Form" of the settings file: window place and size, VU meter
// height, the viewer's connection edits and the language. Setup index "Setup" is written separately,
// when a setup is chosen.

#include "network/Ports.h"

#include <QString>

class TCustomIniFile;

struct TFormEinstellungen
{
    int Left = 0;
    int Top = 0;
    int Width = 1024;
    int Height = 768;
    double VuHeight = 169.0; // pixels
    QString Host = QStringLiteral("localhost");
    QString PortMom = DefaultPortText(DefaultPortMom);
    QString PortTag = DefaultPortText(DefaultPortTag);
    QString Name = QStringLiteral("Viewer");
    QString Sprache = QStringLiteral("D"); // "D" or "E"

    // Missing keys keep the defaults above.
    static TFormEinstellungen Lesen(const TCustomIniFile& ini);
    // Writes every key into "Form" (the caller writes the file).
    void Schreiben(TCustomIniFile& ini) const;
};

// The VU meter never takes more than a sixth of the window: min(vuHeight, windowHeight div 6).
double VuHoeheBegrenzen(double vuHeight, int windowHeight);

#pragma once
// What the calibration object shows and asks in the measuring dialog (tabs "Kalibrieren",
// "Korrekturwerte", "Korrekturwerte Historie"). The engine window implements it on its controls and
// asks its questions through the desktop services; tests implement it with scripted answers. Called on
// the user-interface thread only.

#include "core/HardwareStatus.h"

#include <QString>
#include <QStringList>

class IKaliKoriDialog
{
public:
    virtual ~IKaliKoriDialog() = default;

    // memKalibrierungsergebnisse
    virtual void appendCalibrationLine(const QString& textRow) = 0;
    virtual void setCalibrationMemo(const QStringList& textLines) = 0;
    // memKorrekturwerte
    virtual void setCorrectionMemo(const QStringList& textLines) = 0;
    // lblKorrektur
    virtual void setCorrectionLabel(const QString& text) = 0;
    // A cell of sgKorrektur: columnIndex 1 "Ref", 2 "Mic", 3 "Diff"; textRow 0 "Leq A", 1 "Leq C", 2 "Lpeak A",
    // 3 "Lpeak C".
    virtual void setCorrectionCell(int columnIndex, int textRow, const QString& text) = 0;

    // The tab control as a whole (locked during a run).
    virtual void enableTabs(bool an) = 0;
    // btnKaliStart and btnKaliAbfrage.
    virtual void enableCalibrationButtons(bool an) = 0;
    virtual void enableCorrectionApply(bool an) = 0; // btnKoriAbfrage "Korrekturwerte anwenden"
    virtual void enableCorrectionClear(bool an) = 0;   // btnKoriClear "Korrekturwerte löschen"
    virtual void enableCorrectionLoad(bool an) = 0;   // btnKoriLaden "Korrekturwerte laden"

    // Caption of btnKaliStart (the count during a run, "Kalibrierung starten" after it).
    virtual void setCalibrationStartCaption(const QString& text) = 0;
    // Caption of the measuring button of a reference point; empty text: its own caption again.
    virtual void setCorrectionButtonCaption(TKorrekturStatus punkt, const QString& text) = 0;

    // A Yes/No question; true for Yes. May run a nested event loop in which the engine keeps ticking.
    virtual bool FrageJaNein(const QString& text) = 0;
    virtual void Meldung(const QString& text) = 0;
};

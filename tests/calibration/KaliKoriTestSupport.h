#pragma once
// A scripted measuring dialog and a small rig around the level engine for the calibration tests.

#include "calibration/KaliKori.h"
#include "calibration/KaliKoriDialog.h"
#include "core/EngineInterfaces.h"
#include "core/KX6Engine.h"
#include "core/MwTag.h"
#include "core/StringIniFile.h"
#include "core/ValueDocuments.h"
#include "platform/Clock.h"
#include "platform/FormatSettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <deque>
#include <functional>
#include <memory>

// Records everything the calibration object shows; answers questions from a queue (No when empty).
class ScriptedDialog : public IKaliKoriDialog
{
public:
    QStringList calibrationMemo;
    QStringList korrekturMemo;
    QString label;
    QString cellList[4][4];
    bool tabs = true;
    bool calibrationButtonsEnabled = true;
    bool koriAbfrage = false;
    bool koriClear = false;
    bool correctionLoadEnabled = true;
    QString calibrationStartCaption = QStringLiteral("Kalibrierung starten");
    QString correctionButton[3];
    QStringList questionsAsked;
    QStringList userMessages;
    std::deque<bool> queuedAnswers;
    // Runs while a question is open, before it is answered (a nested event loop in the program).
    std::function<void()> duringQuestion;

    void appendCalibrationLine(const QString& textRow) override { calibrationMemo.append(textRow); }
    void setCalibrationMemo(const QStringList& textLines) override { calibrationMemo = textLines; }
    void setCorrectionMemo(const QStringList& textLines) override { korrekturMemo = textLines; }
    void setCorrectionLabel(const QString& text) override { label = text; }
    void setCorrectionCell(int columnIndex, int textRow, const QString& text) override
    {
        cellList[columnIndex][textRow] = text;
    }
    void enableTabs(bool an) override { tabs = an; }
    void enableCalibrationButtons(bool an) override { calibrationButtonsEnabled = an; }
    void enableCorrectionApply(bool an) override { koriAbfrage = an; }
    void enableCorrectionClear(bool an) override { koriClear = an; }
    void enableCorrectionLoad(bool an) override { correctionLoadEnabled = an; }
    void setCalibrationStartCaption(const QString& text) override { calibrationStartCaption = text; }
    void setCorrectionButtonCaption(TKorrekturStatus punkt, const QString& text) override
    {
        correctionButton[punkt] = text;
    }
    bool FrageJaNein(const QString& text) override
    {
        questionsAsked.append(text);
        if (duringQuestion)
            duringQuestion();
        if (queuedAnswers.empty())
            return false;
        const bool a = queuedAnswers.front();
        queuedAnswers.pop_front();
        return a;
    }
    void Meldung(const QString& text) override { userMessages.append(text); }
};

// Engine with a fixed-value source, a day record, a manual clock and a temporary data folder.
class CalibrationRig
{
public:
    explicit CalibrationRig(TDateTime start = EncodeDateTime(2026, 12, 13, 10, 10, 0, 50)) : manualClock(start), aktiv(manualClock)
    {
        engine.SetAlleWerte(&tag);
        engine.SetTaggrenze(0.5);
        engine.OnMinutenspeicherung = [this](int) { ++minuteRows; };
        calibrationFilePath = dir.filePath(QString::fromLatin1(TKaliKori::CalibrationFileName));
    }

    // Creates the calibration object (again), reading the .kal file and the settings.
    TKaliKori& create()
    {
        calibrationObject.reset();
        calibrationObject = std::make_unique<TKaliKori>(engine, docs.FIniKaliKori, calibrationFilePath, &calibrationSettings);
        calibrationObject->SetDialog(&dialog);
        return *calibrationObject;
    }

    // Levels in dB SPL at the current full scale of each channel (Fast = MomF + FS).
    void levelValue(float a, float c)
    {
        valueSource.Werte.MomF[0] = a - calibrationObject->FullScale(0);
        valueSource.Werte.MomF[1] = c - calibrationObject->FullScale(1);
        valueSource.Werte.Peak[0] = a + 3.0f - calibrationObject->FullScale(0);
        valueSource.Werte.Peak[1] = c + 3.0f - calibrationObject->FullScale(1);
    }

    void tick()
    {
        manualClock.advanceMs(100);
        engine.Timer1Timer();
    }

    // Ticks until the run is over (its evaluation queued and run); `proTick` may change the levels.
    void runLoop(const std::function<void(int)>& proTick = {})
    {
        for (int i = 0; i < 20000 && calibrationObject->runInProgress(); ++i) {
            if (proTick)
                proTick(i);
            tick();
            QCoreApplication::processEvents();
        }
    }

    void runCalibration(float a, float c)
    {
        levelValue(a, c);
        calibrationObject->KaliStart();
        runLoop();
    }

    void korrektur(TKorrekturStatus punkt, float a, float c, int duration = 50)
    {
        levelValue(a, c);
        calibrationObject->KoriStart(punkt, duration);
        runLoop();
    }

    TStringIniFile dataFile() const { return TStringIniFile(calibrationFilePath); }

    ManualClock manualClock;
    ScopedClock aktiv;
    ScopedFormatSettings format{RegionalFormat::german()};
    QTemporaryDir dir;
    QString calibrationFilePath;
    TStringIniFile calibrationSettings;
    ValueDocuments docs;
    TMwTag tag;
    FixedSamples valueSource;
    KX6Engine engine{docs, valueSource};
    ScriptedDialog dialog;
    std::unique_ptr<TKaliKori> calibrationObject;
    int minuteRows = 0;
};

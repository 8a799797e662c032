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
    QStringList kalibrierMemo;
    QStringList korrekturMemo;
    QString label;
    QString zellen[4][4];
    bool tabs = true;
    bool kaliKnoepfe = true;
    bool koriAbfrage = false;
    bool koriClear = false;
    bool koriLaden = true;
    QString kaliStart = QStringLiteral("Kalibrierung starten");
    QString correctionButton[3];
    QStringList questionsAsked;
    QStringList userMessages;
    std::deque<bool> antworten;
    // Runs while a question is open, before it is answered (a nested event loop in the program).
    std::function<void()> waehrendFrage;

    void appendCalibrationLine(const QString& zeile) override { kalibrierMemo.append(zeile); }
    void setCalibrationMemo(const QStringList& zeilen) override { kalibrierMemo = zeilen; }
    void setCorrectionMemo(const QStringList& zeilen) override { korrekturMemo = zeilen; }
    void setCorrectionLabel(const QString& text) override { label = text; }
    void setCorrectionCell(int spalte, int zeile, const QString& text) override
    {
        zellen[spalte][zeile] = text;
    }
    void enableTabs(bool an) override { tabs = an; }
    void enableCalibrationButtons(bool an) override { kaliKnoepfe = an; }
    void enableCorrectionApply(bool an) override { koriAbfrage = an; }
    void enableCorrectionClear(bool an) override { koriClear = an; }
    void enableCorrectionLoad(bool an) override { koriLaden = an; }
    void setCalibrationStartCaption(const QString& text) override { kaliStart = text; }
    void setCorrectionButtonCaption(TKorrekturStatus punkt, const QString& text) override
    {
        correctionButton[punkt] = text;
    }
    bool FrageJaNein(const QString& text) override
    {
        questionsAsked.append(text);
        if (waehrendFrage)
            waehrendFrage();
        if (antworten.empty())
            return false;
        const bool a = antworten.front();
        antworten.pop_front();
        return a;
    }
    void Meldung(const QString& text) override { userMessages.append(text); }
};

// Engine with a fixed-value source, a day record, a manual clock and a temporary data folder.
class KaliRig
{
public:
    explicit KaliRig(TDateTime start = EncodeDateTime(2026, 12, 13, 10, 10, 0, 50)) : uhr(start), aktiv(uhr)
    {
        engine.SetAlleWerte(&tag);
        engine.SetTaggrenze(0.5);
        engine.OnMinutenspeicherung = [this](int) { ++minuteRows; };
        calibrationFilePath = dir.filePath(QString::fromLatin1(TKaliKori::CalibrationFileName));
    }

    // Creates the calibration object (again), reading the .kal file and the settings.
    TKaliKori& erzeugen()
    {
        kali.reset();
        kali = std::make_unique<TKaliKori>(engine, docs.FIniKaliKori, calibrationFilePath, &calibrationSettings);
        kali->SetDialog(&dialog);
        return *kali;
    }

    // Levels in dB SPL at the current full scale of each channel (Fast = MomF + FS).
    void pegel(float a, float c)
    {
        valueSource.Werte.MomF[0] = a - kali->FullScale(0);
        valueSource.Werte.MomF[1] = c - kali->FullScale(1);
        valueSource.Werte.Peak[0] = a + 3.0f - kali->FullScale(0);
        valueSource.Werte.Peak[1] = c + 3.0f - kali->FullScale(1);
    }

    void tick()
    {
        uhr.advanceMs(100);
        engine.Timer1Timer();
    }

    // Ticks until the run is over (its evaluation queued and run); `proTick` may change the levels.
    void laufen(const std::function<void(int)>& proTick = {})
    {
        for (int i = 0; i < 20000 && kali->runInProgress(); ++i) {
            if (proTick)
                proTick(i);
            tick();
            QCoreApplication::processEvents();
        }
    }

    void kalibrieren(float a, float c)
    {
        pegel(a, c);
        kali->KaliStart();
        laufen();
    }

    void korrektur(TKorrekturStatus punkt, float a, float c, int dauer = 50)
    {
        pegel(a, c);
        kali->KoriStart(punkt, dauer);
        laufen();
    }

    TStringIniFile datei() const { return TStringIniFile(calibrationFilePath); }

    ManualClock uhr;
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
    std::unique_ptr<TKaliKori> kali;
    int minuteRows = 0;
};

#pragma once
// A measuring day without a window: the protocol fields, event log, documents and day record held as
// plain values. The offline analysis tool writes its day files through it, tests drive the file store
// with it.

#include "core/MwTag.h"
#include "core/ValueDocuments.h"
#include "files/MeasurementOwner.h"

#include <QStringList>
#include <functional>

class PlainMeasurementOwner : public MeasurementOwner
{
public:
    PlainMeasurementOwner() = default;

    QString protocolText(ProtocolField field) const override { return report[field]; }
    void setProtocolText(ProtocolField field, const QString& text) override { report[field] = text; }
    QString operatorText() const override { return betreiber; }
    void setOperatorText(const QString& text) override { betreiber = text; }

    QString eventLogText() const override { return eventLog; }
    void setEventLogText(const QString& text) override { eventLog = text; }
    // "hh:mm:ss" of now, two blanks, the text; as a new line.
    void SchreibeEreignis(const QString& text) override;

    QString PrintHinweis() const override { return printHinweis; }
    void SetPrintHinweis(const QString& text) override { printHinweis = text; }
    void appendToCalibrationMemo(const QStringList& lines) override { calibrationMemo += lines; }
    void appendToCorrectionMemo(const QStringList& lines) override { korrekturMemo += lines; }

    ValueDocuments& valueDocuments() override { return docs; }
    void SetKaliKori(const QString& text) override { docs.FIniKaliKori.SetAsString(text); }
    TMwTag& Tageswerte() override { return valueSet; }

    QString modusBuchstabe() const override { return modus; }
    double taggrenze() const override { return boundary; }
    QString measurementsFolder() const override { return baseFolder; }
    bool engineExists() const override { return engine; }

    bool frageJaNein(const QString& question) override
    {
        questionsAsked << question;
        return antwortJa;
    }
    void reportSaveStatus(bool ok, const QString& text) override { statusReports << qMakePair(ok, text); }

    // The values, open to the caller.
    TProtokoll report;
    QString betreiber, eventLog;
    QString printHinweis;
    QStringList calibrationMemo, korrekturMemo;
    ValueDocuments docs;
    TMwTag valueSet;
    QString modus = QStringLiteral("N");
    double boundary = 0.5;
    QString baseFolder;
    bool engine = true;
    bool antwortJa = true;
    QStringList questionsAsked;
    QList<QPair<bool, QString>> statusReports;
};

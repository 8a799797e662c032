#pragma once
// What the file store needs of a measuring day: the protocol fields, the operator text, the event log, the
// value documents, the day record and the mode. The session implements it on its protocol model; tests and
// the offline analysis tool use plain implementations. The file store never sees a widget.
//
// Main thread only. Texts are handed over as plain QStrings; multi-line texts may use any line break
// (the file store writes CR LF between lines and hands CR LF texts back).

#include "files/Protokoll.h"

#include <QString>
#include <QStringList>

class TMwTag;
struct ValueDocuments;

class MeasurementOwner
{
public:
    virtual ~MeasurementOwner() = default;

    // --- protocol fields (ProtocolFields) --------------------------------------------------------------
    // A memo's whole text; the date as shown ("dd.mm.yyyy" or as typed).
    virtual QString protocolText(ProtocolField field) const = 0;
    virtual void setProtocolText(ProtocolField field, const QString& text) = 0;

    // The operator text: the multi-line text naming the organisation that operates the measuring system.
    // The window keeps what was last read from a file (empty otherwise) and hands it back unchanged.
    virtual QString operatorText() const = 0;
    virtual void setOperatorText(const QString& text) = 0;

    // --- event log (memMessungEreignisse) -----------------------------------------------------------------
    virtual QString eventLogText() const = 0;
    virtual void setEventLogText(const QString& text) = 0;
    // SchreibeEreignis: appends "hh:mm:ss" of now, two blanks and the text as a new line.
    virtual void SchreibeEreignis(const QString& text) = 0;

    // --- print note and memos of an imported log -------------------------------------------------------
    // The note printed as section "Information" of the protocol (empty: none).
    virtual QString PrintHinweis() const = 0;
    virtual void SetPrintHinweis(const QString& text) = 0;
    // Lines shown after the calibration ("Kalibrierung") and correction ("Korrekturwerte") memos' own
    // lines, which come from "KAL"; an imported log brings its device and setup description this way.
    virtual void appendToCalibrationMemo(const QStringList& lines) = 0;
    virtual void appendToCorrectionMemo(const QStringList& lines) = 0;

    // --- documents and day record -----------------------------------------------------------------------
    virtual ValueDocuments& valueDocuments() = 0; // FIniInfo, FIniKaliKori, ...
    // SetKaliKori: replaces "KAL" by the text and refills the calibration and correction memos from it.
    virtual void SetKaliKori(const QString& text) = 0;
    virtual TMwTag& Tageswerte() = 0; // FWerte

    // --- mode ----------------------------------------------------------------------------------------------
    virtual QString modusBuchstabe() const = 0;  // "N", "M", "T" or "V" in a measuring instance
    virtual double taggrenze() const = 0;        // fraction of a day where a measuring day begins
    virtual QString measurementsFolder() const = 0; // the "Messungen" folder (no trailing separator needed)
    virtual bool engineExists() const = 0;       // a level engine runs in this window

    // --- questions and messages ---------------------------------------------------------------------------
    // Yes/No question (e.g. text 1402 before overwriting a file); true means Yes.
    virtual bool frageJaNein(const QString& question) = 0;
    // A save of the running day failed (disk full, folder gone) or works again: shown in the event log and
    // the window's status. ok = false comes with the error text at every minute whose save failed; ok = true
    // (text empty) comes once, at the first minute that saves again after a failure.
    virtual void reportSaveStatus(bool ok, const QString& text) = 0;
};

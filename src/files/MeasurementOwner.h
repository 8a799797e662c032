#pragma once
// What the file store needs from the window that owns a measuring day: the protocol fields, the operator
// text, the event log, the value documents, the day record and the mode. TfrmMain implements it; tests and
// the offline analysis tool use plain implementations. The file store never sees a widget.
//
// Main thread only. Texts are handed over as plain QStrings; multi-line texts may use any line break
// (the file store writes CR LF between lines and hands CR LF texts back).

#include <QString>

class TMwTag;
struct TValueDocuments;

// The multi-line protocol fields, in the order they are stored in a measurement file.
enum class ProtocolMemo {
    Veranstalter,         // memProtVeranstalter
    Veranstaltungsablauf, // memProtVeranstaltungsablauf
    Beschallungsanlage,   // memProtBeschallungsanlage
    Bedienpersonal,       // memProtBedienpersonal
    Immissionsort,        // memProtImmissionsort
    Messgeraete,          // memProtMessgeraete
    Bemerkungen,          // memProtBemerkungen
};

class MeasurementOwner
{
public:
    virtual ~MeasurementOwner() = default;

    // --- protocol tab ------------------------------------------------------------------------------------
    virtual QString protVeranstaltung() const = 0; // edtProtVeranstaltung
    virtual void setProtVeranstaltung(const QString& text) = 0;
    virtual QString protDatum() const = 0; // edtProtDatum, the text as shown ("dd.mm.yyyy" or as typed)
    virtual void setProtDatum(const QString& text) = 0;
    virtual QString protOrt() const = 0; // edtProtOrt
    virtual void setProtOrt(const QString& text) = 0;
    virtual QString protMesstechniker() const = 0; // edtProtMesstechniker
    virtual void setProtMesstechniker(const QString& text) = 0;
    // The memo's whole text.
    virtual QString protMemo(ProtocolMemo memo) const = 0;
    virtual void setProtMemo(ProtocolMemo memo, const QString& text) = 0;

    // The operator text: the multi-line text naming the organisation that operates the measuring system.
    // The window keeps what was last read from a file (empty otherwise) and hands it back unchanged.
    virtual QString betreiberText() const = 0;
    virtual void setBetreiberText(const QString& text) = 0;

    // --- event log (memMessungEreignisse) -----------------------------------------------------------------
    virtual QString ereignisseText() const = 0;
    virtual void setEreignisseText(const QString& text) = 0;
    // SchreibeEreignis: appends "hh:mm:ss" of now, two blanks and the text as a new line.
    virtual void SchreibeEreignis(const QString& text) = 0;

    // --- documents and day record -----------------------------------------------------------------------
    virtual TValueDocuments& dokumente() = 0; // FIniInfo, FIniKaliKori, ...
    // SetKaliKori: replaces "KAL" by the text and refills the calibration and correction memos from it.
    virtual void SetKaliKori(const QString& text) = 0;
    virtual TMwTag& Tageswerte() = 0; // FWerte

    // --- mode ----------------------------------------------------------------------------------------------
    virtual QString modusBuchstabe() const = 0;  // "N", "M", "T" or "V" in a measuring instance
    virtual double taggrenze() const = 0;        // fraction of a day where a measuring day begins
    virtual QString messungenOrdner() const = 0; // the "Messungen" folder (no trailing separator needed)
    virtual bool engineExists() const = 0;       // a level engine runs in this window

    // --- questions and messages ---------------------------------------------------------------------------
    // Yes/No question (e.g. text 1402 before overwriting a file); true means Yes.
    virtual bool frageJaNein(const QString& question) = 0;
    // A save of the running day failed (disk full, folder gone) or works again: shown in the event log and
    // the window's status. ok = false comes with the error text at every minute whose save failed; ok = true
    // (text empty) comes once, at the first minute that saves again after a failure.
    virtual void speicherStatus(bool ok, const QString& text) = 0;
};

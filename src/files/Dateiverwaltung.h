#pragma once
// The file store of a measuring day: the measurement file (.pg9) and the CSV minute export, the day file
// and its two rolling backups written at every minute close, the day change, the search for the file to
// continue from at start-up, the save at program end and under a name the user chose.
//
// Main thread only (it runs inside the level engine's 100 ms tick and reads the owner's day record).
// Every file is written to a temporary file in the same folder and renamed over the old one, so a failed
// save never damages what is already on disk. With a background writer (writeInBackground) the tick
// only builds the files' bytes; one writer thread commits them in order and the outcome comes back to
// this thread through the event loop.

#include "files/FileWriter.h"
#include "files/MeasurementOwner.h"
#include "platform/DateTime.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QStringList>
#include <memory>

class TMwTag;

// Result of a save: ok, or the error text to show.
struct SaveResult
{
    bool ok = true;
    QString errorMessage;
    explicit operator bool() const { return ok; }
    static SaveResult Fehler(const QString& text) { return {false, text}; }
};

// Result of reading a measurement file.
struct OpenResult
{
    enum Status {
        ReadOk,    // items 1-25 read and applied
        WrongHeader, // first string is not the header: nothing read, nothing changed, nothing to show
        Fehler,     // read error or missing section; what was applied before stays applied
    };
    Status status = ReadOk;
    QString errorMessage; // with Fehler: the text to show (text 1401 with the marker, or a read error)
    bool ok() const { return status != Fehler; }
};

// Result of importing an NTi XL2 log (Xl2LogImportieren).
struct TXl2Ergebnis
{
    // True when the import ran to its end (minutes stored, half-hours recomputed, print note and memos
    // set); false when a message ended it.
    bool importiert = false;
    // The messages to show, in the order they arose; 1408 and the notes on skipped rows come with a
    // completed import, the others end it.
    QStringList userMessages;
};

class TDateiverwaltung
{
public:
    static constexpr const char* Header = "Pegrix 2009 Dateiversion 1.0";
    static constexpr const char* MarkerBackup = "# Backup Halbstundenwerte\r\n";
    static constexpr const char* MarkerProtokoll = "# Protokolldaten\r\n";
    static constexpr const char* MarkerInfo = "# Infodaten\r\n";
    static constexpr const char* MarkerKalibrierung = "# Kalibrierungsdaten\r\n";
    static constexpr const char* MarkerEreignisse = "# Ereignisse\r\n";
    static constexpr const char* MarkerMesswerte = "# Messwerte\r\n";
    static constexpr const char* MarkerEnde = "\r\n# Ende\r\n";

    // --- measurement file and CSV ---------------------------------------------------------------------
    // Writes the owner's day as a measurement file, or as the CSV minute export when the lower-cased
    // extension is ".csv". An existing file is replaced without asking. A date field that is not a date
    // (short date format, or "dd.mm.yyyy") is reported before anything is written.
    static SaveResult DateiSpeichern(const QString& aFileName, MeasurementOwner& aOwner);
    // Reads a measurement file into the owner, applying each item as it is read.
    static OpenResult DateiOeffnen(const QString& aFileName, MeasurementOwner& aOwner);
    static OpenResult DateiOeffnen(QIODevice& aDevice, MeasurementOwner& aOwner);

    // Imports an NTi XL2 broadband log into the owner's day record: its one-minute rows become minutes
    // of the measuring day, the half-hours are recomputed, the owner gets the print note and the log's
    // device and setup description in its calibration and correction memos. Dates and times are read in
    // the log's fixed form, levels with "." or "," (Xl2Import.cpp).
    static TXl2Ergebnis Xl2LogImportieren(const QString& aFileName, MeasurementOwner& aOwner);
    // The same from the file's bytes (the byte order mark decides the encoding).
    static TXl2Ergebnis Xl2LogImportieren(QByteArray aBytes, MeasurementOwner& aOwner);

    // The bytes DateiSpeichern writes. Returns false (and the error text) when the date field does not
    // read as a date in the short date format.
    static bool messdateiBytes(MeasurementOwner& aOwner, QByteArray& out, QString* errorMessage);
    // The same, for the day's own files: a date field that does not read is stored as `ersatzDatum`
    // (the date the day file is named after), so nothing typed can stop the day from being saved.
    // `ersetzt` (if given) tells whether that happened.
    static void messdateiBytes(MeasurementOwner& aOwner, QByteArray& out, TDateTime ersatzDatum,
                               bool* ersetzt);
    // The protocol date field as a date (short date format, or "dd.mm.yyyy"); false if it does not read.
    static bool parseProtocolDate(const QString& text, TDateTime& datum);
    // The measuring day (its start date, whole days) whose minutes the record holds: that of its latest
    // minute or half-hour time in 0..47; `leer` when it holds none.
    static TDateTime measuringDayOfRecord(const TMwTag& dayValues, double dayBoundaryFraction, TDateTime leer);
    // The half-hour backup text (item 3) and the CSV export, both as text.
    static QString halfHourBackupText(const TMwTag& dayValues);
    static QString csvText(const TMwTag& dayValues);

    // Writes `bytes` to `fileName` through a temporary file renamed over it.
    static SaveResult writeFileAtomically(const QString& fileName, const QByteArray& bytes);

    // --- day files and backups ------------------------------------------------------------------------
    explicit TDateiverwaltung(MeasurementOwner* aOwner = nullptr) : m_owner(aOwner) {}
    // The window that owns the day; nullptr while there is none (then the minute storage does nothing).
    void setOwner(MeasurementOwner* aOwner) { m_owner = aOwner; }
    MeasurementOwner* owner() const { return m_owner; }

    // Measurement folder + "Pegrix 2023 " + mode letter + " " + "yyyy_mm_dd" of (now - day boundary) +
    // ".pg9".
    QString GetDateiname() const;
    // The day file of the measuring day that began on date `measuringDay` (whole days).
    QString fileNameForMeasuringDay(TDateTime measuringDay) const;
    // "Backup_1 " (odd aMinute) or "Backup_0 " (even) + mode letter + ".pg9" in the measurement folder.
    QString GetDateinameBackup(int aMinute) const;
    // Whether the minute storage also writes the rolling backups (default yes; an offline analysis that
    // writes day files only turns them off).
    void setWriteBackups(bool value) { m_writeBackups = value; }
    // The day file the minute storage last saved to; empty after start-up.
    const QString& currentDayFile() const { return m_currentDayFile; }
    // Every day file the minute storage and the program end handed over, in order of their first save.
    const QStringList& dayFiles() const { return m_dayFiles; }

    // From now on the minute storage only builds the bytes and hands them to one writer thread (`commit`
    // replaces the file commit, for tests). Outcomes reach the owner's reportSaveStatus through this
    // thread's event loop. Without this call every save is written at once on the calling thread (the
    // offline analysis, tests).
    void writeInBackground(FileWriter::CommitStep commit = {});
    FileWriter* backgroundWriter() const { return m_writer.get(); }
    // Minute saves whose outcome came back since the start: written completely, or with a failure (main
    // thread; a save still in the writer's queue is in neither).
    qint64 savesDone() const { return m_savesDone; }
    qint64 savesFailed() const { return m_savesFailed; }

    // Called once a minute by the level engine right after the ended minute went into the day record;
    // aMinute = that minute mod 30. Rolls the day over when the record holds another measuring day than
    // the one now running (the old day goes to its own file first), then writes the day file and one
    // backup. A failure is reported to the owner (reportSaveStatus) and, when written at once, returned; the
    // next minute tries again, and a finished day whose save failed is tried again every minute.
    SaveResult Minutenspeicherung(int aMinute);
    // At start-up in a measuring mode: opens the running day's file or else the newer backup from this
    // measuring day. Returns true when a file was opened.
    bool OeffneMessungOderBackup();
    // When the main window closes: saves the running day if a level engine exists. Waits for the writer
    // thread first, then writes on the calling thread.
    SaveResult SpeichernBeimProgrammBeenden();
    // Saving under a name the user chose; an existing file is overwritten only after the owner answered
    // Yes to text 1402. `abgelehnt` (if given) tells whether the user said No.
    SaveResult DateiSpeichernUnter(const QString& aFileName, bool* abgelehnt = nullptr);

private:
    // One candidate of the start-up search: exists, belongs to this measuring day, reads.
    bool tryFile(const QString& fileName);
    QString measurementsPath(const QString& name) const;
    // The files of a save of the running day: finished days still to write, the old day at a day change
    // (then the record rolls over), the day file and (if wanted) the backup for aMinute (< 0: none).
    FileWriteBatch saveBatch(int aMinute);
    // The day's bytes; a date field that does not read is logged once per text and stored as `measuringDay`.
    QByteArray dayBytes(TDateTime measuringDay);
    // The outcome of a batch, on this thread: keeps failed finished days, tells the owner.
    void ergebnis(const FileWriteResult& r, bool notify);
    static QString errorText(const QString& fileName, const QString& grund);

    MeasurementOwner* m_owner = nullptr;
    QString m_currentDayFile;
    TDateTime m_currentMeasuringDay = -1; // the measuring day of m_currentDayFile; -1 before the first save
    QStringList m_dayFiles;
    bool m_lastSaveFailed = false;
    qint64 m_savesDone = 0;
    qint64 m_savesFailed = 0;
    bool m_writeBackups = true;
    // The date field's text last reported as not a date (empty: none reported since it last read).
    QString m_gemeldetesDatum;
    bool m_datumGemeldet = false;
    // Finished days whose final save failed at the day change: written again at every minute until it
    // succeeds, so the old day's last minutes are not lost.
    QList<FileWriteJob> m_pendingOldDays;
    std::unique_ptr<FileWriter> m_writer;
};

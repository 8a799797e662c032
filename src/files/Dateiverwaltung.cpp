#include "files/Dateiverwaltung.h"

#include "core/MwTag.h"
#include "core/ValueDocuments.h"
#include "files/ValueStream.h"
#include "localisation/Sprache.h"
#include "platform/Clock.h"
#include "platform/Formatting.h"
#include "platform/TextEncoding.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

namespace {

// Commits on the calling thread, the way the writer thread does.
FileWriter::CommitStep eigenerCommit()
{
    return [](const QString& name, const QByteArray& bytes) { return FileWriter::commitFile(name, bytes); };
}

bool english()
{
    return Sprache().IsEnglish();
}

const QString CrLf = QStringLiteral("\r\n");

// A memo's full text with CR LF between its lines (whatever breaks the window uses).
QString mitCrLf(const QString& text)
{
    QString t = text;
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    t.replace(QLatin1Char('\n'), CrLf);
    return t;
}

// Lines joined with CR LF, CR LF after the last one as well.
QString joinedLines(const QStringList& lines)
{
    QString out;
    for (const QString& l : lines) {
        out += l;
        out += CrLf;
    }
    return out;
}

// Items 5-16 of a measurement file: the protocol fields in the file's order; the empty entry is the
// operator text, which sits between the immission point and the technician.
constexpr std::optional<ProtocolField> ProtocolItems[] = {
    ProtocolField::Veranstaltung,
    ProtocolField::Datum,
    ProtocolField::Ort,
    ProtocolField::Veranstalter,
    ProtocolField::Veranstaltungsablauf,
    ProtocolField::Beschallungsanlage,
    ProtocolField::Bedienpersonal,
    ProtocolField::Immissionsort,
    std::nullopt,
    ProtocolField::Messtechniker,
    ProtocolField::Messgeraete,
    ProtocolField::Bemerkungen,
};

QString markerError(const char* marker)
{
    return Format(GetText(1401), {QString::fromLatin1(marker)});
}

// "dd.mm.yyyy  hh:mm:ss" of the record times (two blanks; ':' is the time separator).
QString timeText(TDateTime t)
{
    return FormatDateTime(QStringLiteral("dd.mm.yyyy  hh:mm:ss"), t);
}

// A record's filter letter, a byte in the 8-bit code page.
QString channelLetter(uint8_t b)
{
    return FromAnsi(QByteArray(1, char(b)));
}

// Days of a day-boundary-shifted time, as whole numbers (the measuring day a time belongs to).
double wholeDays(TDateTime t)
{
    return std::floor(t);
}

} // namespace

// ---------------------------------------------------------------------------------------------------------
// Measurement file

QString TDateiverwaltung::halfHourBackupText(const TMwTag& dayValues)
{
    QString out;
    for (int k = TMwTag::FirstIndex; k <= TMwTag::LastIndex; ++k) {
        const TMwHalbeStunde& hs = dayValues.HalbeStunde(k);
        if (!(hs.Zeit > 1.0))
            continue;
        out += timeText(hs.Zeit);
        out += QStringLiteral(";sek:") + QString::number(hs.SekundenGemessen);
        for (int c = 0; c < 2; ++c) {
            out += QLatin1Char(';') + channelLetter(hs.Kanal[c]);
            for (uint16_t v : {hs.Leq[c], hs.Lmax[c], hs.Lpeak[c], hs.Leq30[c], hs.Leq120[c]})
                out += QLatin1Char(';') + QString::number(v);
        }
        out += CrLf;
    }
    return out;
}

bool TDateiverwaltung::parseProtocolDate(const QString& text, TDateTime& datum)
{
    // The short date format first; then "dd.mm.yyyy", the form the program itself puts into the field
    // (at start and when it reads a file), so a file read on a system with another date format saves again.
    RegionalFormat punkte = FormatSettings();
    punkte.DateSeparator = QLatin1Char('.');
    punkte.ShortDateFormat = QStringLiteral("dd.mm.yyyy");
    if (!TryStrToDate(text, datum) && !TryStrToDate(text, datum, punkte))
        return false;
    datum = std::floor(datum);
    return true;
}

bool TDateiverwaltung::messdateiBytes(MeasurementOwner& aOwner, QByteArray& out, QString* errorMessage)
{
    // The date goes in as item 6; check it before a single byte is produced.
    const QString datumText = aOwner.protocolText(ProtocolField::Datum);
    TDateTime datum = 0;
    if (!parseProtocolDate(datumText, datum)) {
        out.clear();
        if (errorMessage)
            *errorMessage =
                english()
                    ? QStringLiteral("'%1' is not a valid date (protocol field \"Datum\")").arg(datumText)
                    : QStringLiteral("'%1' ist kein gültiges Datum (Protokollfeld \"Datum\")").arg(datumText);
        return false;
    }
    bool ersetzt = false;
    messdateiBytes(aOwner, out, datum, &ersetzt);
    return true;
}

void TDateiverwaltung::messdateiBytes(MeasurementOwner& aOwner, QByteArray& out, TDateTime ersatzDatum,
                                      bool* ersetzt)
{
    using namespace valuestream;
    TDateTime datum = 0;
    const bool readBack = parseProtocolDate(aOwner.protocolText(ProtocolField::Datum), datum);
    if (!readBack)
        datum = std::floor(ersatzDatum);
    if (ersetzt)
        *ersetzt = !readBack;

    TMwTag& valueSet = aOwner.Tageswerte();
    ValueDocuments& docs = aOwner.valueDocuments();

    out.clear();
    out.reserve(TMwTag::RecordSize + 16 * 1024);
    writeString(out, QString::fromLatin1(Header));
    writeString(out, QString::fromLatin1(MarkerBackup));
    writeString(out, halfHourBackupText(valueSet));
    writeString(out, QString::fromLatin1(MarkerProtokoll));
    for (const std::optional<ProtocolField>& item : ProtocolItems) {
        if (!item)
            writeString(out, aOwner.operatorText()); // kept as read, byte for byte
        else if (*item == ProtocolField::Datum)
            writeDate(out, datum);
        else if (FieldInfo(*item).multiLine())
            writeString(out, mitCrLf(aOwner.protocolText(*item)));
        else
            writeString(out, aOwner.protocolText(*item));
    }
    writeString(out, QString::fromLatin1(MarkerInfo));
    writeString(out, docs.FIniInfo.GetAsString());
    writeString(out, QString::fromLatin1(MarkerKalibrierung));
    writeString(out, docs.FIniKaliKori.GetAsString());
    writeString(out, QString::fromLatin1(MarkerEreignisse));
    writeString(out, joinedLines(SplitLines(aOwner.eventLogText())));
    writeString(out, QString::fromLatin1(MarkerMesswerte));
    out.append(reinterpret_cast<const char*>(&valueSet.Werte), TMwTag::RecordSize);
    writeString(out, QString::fromLatin1(MarkerEnde));
}

QString TDateiverwaltung::csvText(const TMwTag& dayValues)
{
    QString out =
        QStringLiteral("Zeit;gemessen;A Leq;A Lmax;A Lpeak;A kal;A clip;C Leq;C Lmax;C Lpeak;C kal;C clip") +
        CrLf;
    const QString fmt = QStringLiteral("0.00");
    for (int hs = 0; hs <= TMwTag::LastIndex; ++hs) {
        const TMwHalbeStunde& h = dayValues.HalbeStunde(hs);
        for (const TMwMinute& m : h.Minuten) {
            if (!(m.Zeit > 1.0))
                continue;
            out += timeText(m.Zeit);
            out += QLatin1Char(';') + QString::number(m.SekundenGemessen);
            for (const Kanalwert& k : m.Kanalwerte) {
                out += QLatin1Char(';') + FormatFloat(fmt, k.Leq / 100.0);
                out += QLatin1Char(';') + FormatFloat(fmt, k.Lmax / 100.0);
                out += QLatin1Char(';') + FormatFloat(fmt, k.Lpeak / 100.0);
                out += QLatin1Char(';') + (k.Kal ? QStringLiteral("k") : QString());
                out += QLatin1Char(';') + (k.Clip ? QStringLiteral("c") : QString());
            }
            out += CrLf;
        }
    }
    return out;
}

QString TDateiverwaltung::errorText(const QString& fileName, const QString& grund)
{
    return english()
               ? QStringLiteral("File \"%1\" could not be saved: %2").arg(fileName, grund)
               : QStringLiteral("Datei \"%1\" konnte nicht gespeichert werden: %2").arg(fileName, grund);
}

SaveResult TDateiverwaltung::writeFileAtomically(const QString& fileName, const QByteArray& bytes)
{
    const QString grund = FileWriter::commitFile(fileName, bytes);
    if (!grund.isEmpty())
        return SaveResult::Fehler(errorText(fileName, grund));
    return {};
}

SaveResult TDateiverwaltung::DateiSpeichern(const QString& aFileName, MeasurementOwner& aOwner)
{
    if (QFileInfo(aFileName).suffix().toLower() == QLatin1String("csv"))
        return writeFileAtomically(aFileName, ToAnsi(csvText(aOwner.Tageswerte())));
    QByteArray bytes;
    QString errorMessage;
    if (!messdateiBytes(aOwner, bytes, &errorMessage))
        return SaveResult::Fehler(errorMessage);
    return writeFileAtomically(aFileName, bytes);
}

OpenResult TDateiverwaltung::DateiOeffnen(const QString& aFileName, MeasurementOwner& aOwner)
{
    QFile f(aFileName);
    if (!f.open(QIODevice::ReadOnly))
        return {OpenResult::Fehler,
                english()
                    ? QStringLiteral("File \"%1\" could not be opened: %2").arg(aFileName, f.errorString())
                    : QStringLiteral("Datei \"%1\" konnte nicht geöffnet werden: %2")
                          .arg(aFileName, f.errorString())};
    return DateiOeffnen(f, aOwner);
}

OpenResult TDateiverwaltung::DateiOeffnen(QIODevice& aDevice, MeasurementOwner& aOwner)
{
    valuestream::Reader r(aDevice);
    const auto readError = [&r] { return OpenResult{OpenResult::Fehler, r.error()}; };
    QString s;

    // 1: a file of another kind or version reads nothing and says nothing. A file that does not even
    // hold a first string (empty, cut short) is a read error, so that the next candidate is tried.
    if (!r.readString(s))
        return readError();
    if (s != QLatin1String(Header))
        return {OpenResult::WrongHeader, {}};

    // 2, 3: marker and half-hour text exist for people reading a damaged file; skipped here.
    if (!r.readString(s) || !r.readString(s))
        return readError();

    const auto marker = [&](const char* expected) -> bool {
        QString m;
        if (!r.readString(m))
            return false;
        return m == QLatin1String(expected);
    };
    // A marker read fails with a read error when the string itself is broken, with 1401 when it differs.
    const auto markerErgebnis = [&](const char* expected) {
        if (!r.error().isEmpty())
            return readError();
        return OpenResult{OpenResult::Fehler, markerError(expected)};
    };

    if (!marker(MarkerProtokoll))
        return markerErgebnis(MarkerProtokoll);
    // 5-16: every field is applied as soon as it is read.
    for (const std::optional<ProtocolField>& item : ProtocolItems) {
        if (item == ProtocolField::Datum) {
            TDateTime datum = 0;
            if (!r.readDate(datum))
                return readError();
            aOwner.setProtocolText(*item, FormatDateTime(QStringLiteral("dd.mm.yyyy"), datum));
            continue;
        }
        if (!r.readString(s))
            return readError();
        if (item)
            aOwner.setProtocolText(*item, s);
        else
            aOwner.setOperatorText(s);
    }

    if (!marker(MarkerInfo))
        return markerErgebnis(MarkerInfo);
    if (!r.readString(s))
        return readError();
    aOwner.valueDocuments().FIniInfo.SetAsString(s);

    if (!marker(MarkerKalibrierung))
        return markerErgebnis(MarkerKalibrierung);
    if (!r.readString(s))
        return readError();
    aOwner.SetKaliKori(s);

    if (!marker(MarkerEreignisse))
        return markerErgebnis(MarkerEreignisse);
    if (!r.readString(s))
        return readError();
    {
        // Events logged since the program started stay, followed by the file's; no empty lines.
        QStringList lines = SplitLines(aOwner.eventLogText() + CrLf + s);
        for (int i = int(lines.size()) - 1; i >= 0; --i)
            if (lines[i].isEmpty())
                lines.removeAt(i);
        aOwner.setEventLogText(lines.join(CrLf));
    }

    if (!marker(MarkerMesswerte))
        return markerErgebnis(MarkerMesswerte);
    {
        TMwTag& valueSet = aOwner.Tageswerte();
        const bool ganz = r.readRaw(reinterpret_cast<char*>(&valueSet.Werte), TMwTag::RecordSize);
        // The index texts are ours, not the file's; a record cut short keeps what arrived but never
        // keeps foreign index texts, on which a viewer would place half-hours.
        valueSet.IndizesGlattziehen();
        if (!ganz)
            return readError();
    }

    if (!marker(MarkerEnde))
        return markerErgebnis(MarkerEnde);
    return {};
}

// ---------------------------------------------------------------------------------------------------------
// Day files and backups

QString TDateiverwaltung::measurementsPath(const QString& name) const
{
    const QString baseFolder = m_owner ? m_owner->measurementsFolder() : QString();
    if (baseFolder.isEmpty())
        return name;
    return QDir(baseFolder).filePath(name);
}

QString TDateiverwaltung::GetDateiname() const
{
    const double g = m_owner ? m_owner->taggrenze() : 0.0;
    return fileNameForMeasuringDay(wholeDays(Now() - g));
}

QString TDateiverwaltung::fileNameForMeasuringDay(TDateTime measuringDay) const
{
    const QString modus = m_owner ? m_owner->modusBuchstabe() : QString();
    int y = 0, m = 0, d = 0;
    DecodeDate(measuringDay, y, m, d);
    return measurementsPath(QStringLiteral("Pegrix 2023 %1 %2_%3_%4.pg9")
                             .arg(modus)
                             .arg(y, 4, 10, QLatin1Char('0'))
                             .arg(m, 2, 10, QLatin1Char('0'))
                             .arg(d, 2, 10, QLatin1Char('0')));
}

TDateTime TDateiverwaltung::measuringDayOfRecord(const TMwTag& dayValues, double dayBoundaryFraction, TDateTime leer)
{
    TDateTime latestDay = 0;
    for (int hs = 0; hs <= TMwTag::LastIndex; ++hs) {
        const TMwHalbeStunde& h = dayValues.HalbeStunde(hs);
        latestDay = std::max(latestDay, TDateTime(h.Zeit));
        for (const TMwMinute& m : h.Minuten)
            latestDay = std::max(latestDay, TDateTime(m.Zeit));
    }
    if (!(latestDay > 1.0))
        return leer;
    return wholeDays(latestDay - dayBoundaryFraction);
}

QString TDateiverwaltung::GetDateinameBackup(int aMinute) const
{
    const QString modus = m_owner ? m_owner->modusBuchstabe() : QString();
    const bool oddMinute = (aMinute % 2) != 0;
    return measurementsPath((oddMinute ? QStringLiteral("Backup_1 ") : QStringLiteral("Backup_0 ")) + modus +
                         QStringLiteral(".pg9"));
}

void TDateiverwaltung::writeInBackground(FileWriter::CommitStep commit)
{
    if (m_writer)
        m_writer->waitUntilIdle();
    m_writer = std::make_unique<FileWriter>(std::move(commit));
    m_writer->onResult = [this](const FileWriteResult& r) { ergebnis(r, true); };
}

QByteArray TDateiverwaltung::dayBytes(TDateTime measuringDay)
{
    const QString text = m_owner->protocolText(ProtocolField::Datum);
    TDateTime readBack = 0;
    if (parseProtocolDate(text, readBack)) {
        m_datumGemeldet = false;
    } else if (!m_datumGemeldet || text != m_gemeldetesDatum) {
        // Logged before the bytes are built, so the file itself says what happened to the field.
        m_datumGemeldet = true;
        m_gemeldetesDatum = text;
        const QString datum = FormatDateTime(QStringLiteral("dd.mm.yyyy"), measuringDay);
        m_owner->SchreibeEreignis(
            english()
                ? QStringLiteral("Protocol date \"%1\" is not a date; the file stores %2").arg(text, datum)
                : QStringLiteral("Protokolldatum \"%1\" ist kein Datum; gespeichert wird %2")
                      .arg(text, datum));
    }
    QByteArray bytes;
    messdateiBytes(*m_owner, bytes, measuringDay, nullptr);
    return bytes;
}

FileWriteBatch TDateiverwaltung::saveBatch(int aMinute)
{
    FileWriteBatch batch;
    batch.folder = m_owner->measurementsFolder();
    // Finished days whose save failed earlier come first.
    batch.jobs = m_pendingOldDays;
    m_pendingOldDays.clear();

    const double g = m_owner->taggrenze();
    const TDateTime jetzt = wholeDays(Now() - g);
    // The record belongs to the day of its latest minute; a record without any to the day last saved.
    const TDateTime bisher = m_currentMeasuringDay >= 0 ? m_currentMeasuringDay : jetzt;
    const TDateTime datensatz = measuringDayOfRecord(m_owner->Tageswerte(), g, bisher);
    if (datensatz != jetzt) {
        // The measuring day changed (or the record still holds one that started before): the old day
        // gets its own file with all its minutes, then the record rolls over.
        const QString alt = fileNameForMeasuringDay(datensatz);
        batch.jobs.append({alt, dayBytes(datensatz), true});
        if (!m_dayFiles.contains(alt))
            m_dayFiles << alt;
        m_owner->Tageswerte().NeuerTag();
    }
    m_currentMeasuringDay = jetzt;
    m_currentDayFile = fileNameForMeasuringDay(jetzt);
    if (!m_dayFiles.contains(m_currentDayFile))
        m_dayFiles << m_currentDayFile;
    // One snapshot for the day file and the backup.
    const QByteArray bytes = dayBytes(jetzt);
    batch.jobs.append({m_currentDayFile, bytes, false});
    if (aMinute >= 0 && m_writeBackups)
        batch.jobs.append({GetDateinameBackup(aMinute), bytes, false});
    return batch;
}

void TDateiverwaltung::ergebnis(const FileWriteResult& r, bool notify)
{
    for (const FileWriteJob& j : r.keptFailures) {
        // Only the latest state of a finished day matters.
        m_pendingOldDays.removeIf([&j](const FileWriteJob& o) { return o.fileName == j.fileName; });
        m_pendingOldDays.append(j);
    }
    if (!notify || !m_owner)
        return;
    ++(r.ok() ? m_savesDone : m_savesFailed);
    QStringList errorMessage;
    for (const FileWriteResult::Failure& f : r.failures)
        errorMessage << errorText(f.fileName, f.reason);
    errorMessage.removeDuplicates();
    if (!errorMessage.isEmpty()) {
        m_lastSaveFailed = true;
        m_owner->reportSaveStatus(false, errorMessage.join(QStringLiteral("; ")));
    } else if (m_lastSaveFailed) {
        m_lastSaveFailed = false;
        m_owner->reportSaveStatus(true, {});
    }
}

SaveResult TDateiverwaltung::Minutenspeicherung(int aMinute)
{
    if (!m_owner)
        return {};
    FileWriteBatch batch = saveBatch(aMinute);
    if (m_writer) {
        m_writer->submit(std::move(batch));
        return {};
    }
    const FileWriteResult r = FileWriter::commitBatch(batch, eigenerCommit());
    ergebnis(r, true);
    if (!r.ok()) {
        QStringList errorMessage;
        for (const FileWriteResult::Failure& f : r.failures)
            errorMessage << errorText(f.fileName, f.reason);
        errorMessage.removeDuplicates();
        return SaveResult::Fehler(errorMessage.join(QStringLiteral("; ")));
    }
    return {};
}

bool TDateiverwaltung::tryFile(const QString& fileName)
{
    const QFileInfo fi(fileName);
    if (!fi.exists())
        return false;
    const double g = m_owner->taggrenze();
    const TDateTime modifiedAt = QDateTimeToDateTime(fi.lastModified());
    // A file written up to 30 s after the boundary still belongs to the day before.
    if (wholeDays(modifiedAt - 30 * OneSecond - g) != wholeDays(Now() - g))
        return false;
    if (!DateiOeffnen(fileName, *m_owner).ok())
        return false;
    m_owner->SchreibeEreignis(GetText(1403) + fi.fileName());
    return true;
}

bool TDateiverwaltung::OeffneMessungOderBackup()
{
    if (!m_owner)
        return false;
    if (tryFile(GetDateiname()))
        return true;
    const QString b0 = GetDateinameBackup(0);
    const QString b1 = GetDateinameBackup(1);
    const auto timeValue = [](const QString& n) -> TDateTime {
        const QFileInfo fi(n);
        return fi.exists() ? QDateTimeToDateTime(fi.lastModified()) : 0.0;
    };
    const bool zeroFirst = timeValue(b0) > timeValue(b1);
    const QString& erste = zeroFirst ? b0 : b1;
    const QString& zweite = zeroFirst ? b1 : b0;
    return tryFile(erste) || tryFile(zweite);
}

SaveResult TDateiverwaltung::SpeichernBeimProgrammBeenden()
{
    if (!m_owner || !m_owner->engineExists())
        return {};
    // Whatever the writer still holds goes first, in order; its outcomes arrive here before we go on.
    if (m_writer)
        m_writer->waitUntilIdle();
    // Closed after the boundary but before the next minute close: the record still holds the old day,
    // which goes into the old day's file, not into the new one. No backup at the end.
    const FileWriteBatch batch = saveBatch(-1);
    const FileWriteResult r = FileWriter::commitBatch(batch, eigenerCommit());
    m_pendingOldDays.clear(); // nothing more will try them
    QStringList errorMessage;
    for (const FileWriteResult::Failure& f : r.failures)
        errorMessage << errorText(f.fileName, f.reason);
    errorMessage.removeDuplicates();
    if (!errorMessage.isEmpty())
        return SaveResult::Fehler(errorMessage.join(QStringLiteral("; ")));
    return {};
}

SaveResult TDateiverwaltung::DateiSpeichernUnter(const QString& aFileName, bool* abgelehnt)
{
    if (abgelehnt)
        *abgelehnt = false;
    if (!m_owner)
        return {};
    const QFileInfo fi(aFileName);
    if (fi.exists()) {
        const QString frage = Format(GetText(1402), {QDir::toNativeSeparators(fi.absoluteFilePath())});
        if (!m_owner->frageJaNein(frage)) {
            if (abgelehnt)
                *abgelehnt = true;
            return {};
        }
    }
    return DateiSpeichern(aFileName, *m_owner);
}

// The measurement file: what DateiSpeichern writes, item by item, and what DateiOeffnen applies, refuses
// and keeps on damaged files.

#include "FilesTestSupport.h"
#include "files/Dateiverwaltung.h"
#include "files/ValueStream.h"
#include "localisation/Sprache.h"
#include "platform/FormatSettings.h"
#include "platform/Formatting.h"

#include <QBuffer>
#include <QDir>
#include <QTemporaryDir>
#include <cstring>
#include <gtest/gtest.h>

using namespace filestest;

namespace {

// Encodes with the same writer the file code uses, so tests can search the file bytes for an
// item's exact encoding.
QByteArray enc(const QString& s)
{
    QByteArray out;
    valuestream::writeString(out, s);
    return out;
}
// The literal is read as UTF-8 before encoding.
QByteArray enc(const char* s)
{
    return enc(QString::fromUtf8(s));
}

// A failing messdateiBytes is recorded as a test failure carrying its error text, and whatever
// bytes it left are still returned.
QByteArray fileBytes(PlainMeasurementOwner& o)
{
    QByteArray bytes;
    QString err;
    EXPECT_TRUE(TDateiverwaltung::messdateiBytes(o, bytes, &err)) << err.toStdString();
    return bytes;
}

// QBuffer needs a non-const array, so it works on a copy and the caller's bytes stay unchanged; no
// file on disk is involved.
OpenResult openBytes(const QByteArray& bytes, PlainMeasurementOwner& o)
{
    QByteArray copy = bytes;
    QBuffer buf(&copy);
    buf.open(QIODevice::ReadOnly);
    return TDateiverwaltung::DateiOeffnen(buf, o);
}

// An owner as a freshly started measuring instance has it: one event, empty protocol, empty day.
void freshOwner(PlainMeasurementOwner& o)
{
    // This date differs from the one fillOwner uses, so a restored 01.06.2024 shows that the
    // file's value was applied.
    o.report[ProtocolField::Datum] = QStringLiteral("13.12.2026");
    // One event is already present, so tests can check that the file's events are appended after
    // it instead of replacing it.
    o.eventLog = QStringLiteral("09:00:00  Programmstart Pegrix 2023   KX6   1.9");
    // These placeholder texts and ini entries must be overwritten by a successful read and kept by
    // a failed one.
    o.report[ProtocolField::Veranstaltung] = QStringLiteral("alt");
    o.docs.FIniInfo.WriteString(QStringLiteral("Alt"), QStringLiteral("X"), QStringLiteral("1"));
    o.docs.FIniKaliKori.WriteString(QStringLiteral("Alt"), QStringLiteral("Y"), QStringLiteral("2"));
}

// Joins the protocol texts, the operator, the event log and both ini documents into one string, so
// a single comparison shows whether a failed open changed any of them; the value record is not
// part of it and is compared separately.
QString protocolSnapshot(const PlainMeasurementOwner& o)
{
    QStringList parts{o.report[ProtocolField::Veranstaltung],
                      o.report[ProtocolField::Datum],
                      o.report[ProtocolField::Ort],
                      o.report[ProtocolField::Messtechniker],
                      o.betreiber,
                      o.eventLog,
                      o.docs.FIniInfo.GetAsString(),
                      o.docs.FIniKaliKori.GetAsString()};
    // Memo fields are added under their section names; the one-line fields are listed explicitly
    // above.
    for (const ProtocolFieldInfo& f : ProtocolFields)
        if (f.multiLine())
            parts << QString::fromLatin1(f.section) + QLatin1Char('=') + o.report[f.field];
    return parts.join(QLatin1Char('|'));
}

class MeasurementFile : public ::testing::Test
{
protected:
    // Every test runs under the German regional format for the fixture's lifetime.
    ScopedFormatSettings fs{RegionalFormat::german()};
};

TEST_F(MeasurementFile, RoundTripOfAFilledDayRestoresEveryItem)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Tag.pg9"));
    PlainMeasurementOwner a;
    fillOwner(a);
    ASSERT_TRUE(TDateiverwaltung::DateiSpeichern(path, a).ok);

    PlainMeasurementOwner b;
    freshOwner(b);
    // Opening from a path; b's earlier protocol texts and ini entries must all be replaced.
    const OpenResult r = TDateiverwaltung::DateiOeffnen(path, b);
    ASSERT_EQ(r.status, OpenResult::ReadOk) << r.errorMessage.toStdString();

    EXPECT_EQ(b.report[ProtocolField::Veranstaltung], a.report[ProtocolField::Veranstaltung]);
    // Datum passes through a date item, so it is compared with the literal rather than with a's
    // string.
    EXPECT_EQ(b.report[ProtocolField::Datum], QStringLiteral("01.06.2024"));
    EXPECT_EQ(b.report[ProtocolField::Ort], a.report[ProtocolField::Ort]);
    EXPECT_EQ(b.report[ProtocolField::Messtechniker], a.report[ProtocolField::Messtechniker]);
    EXPECT_EQ(b.betreiber, a.betreiber);
    for (const ProtocolFieldInfo& f : ProtocolFields) {
        if (f.multiLine()) {
            EXPECT_EQ(b.report[f.field], a.report[f.field]) << f.control;
        }
    }
    EXPECT_EQ(b.docs.FIniInfo.GetAsString(), a.docs.FIniInfo.GetAsString());
    EXPECT_EQ(b.docs.FIniKaliKori.GetAsString(), a.docs.FIniKaliKori.GetAsString());
    // The events of this run stay, the file's follow.
    EXPECT_EQ(b.eventLog,
              QStringLiteral("09:00:00  Programmstart Pegrix 2023   KX6   1.9\r\n"
                             "20:00:01  Programmstart Pegrix 2023   KX6   1.9\r\n20:01:00  Start"));
    // The whole value record must come back byte for byte; the single half-hour value is compared
    // as int through unary plus so a failure prints readable numbers.
    EXPECT_EQ(b.valueSet.toBytes(), a.valueSet.toBytes());
    EXPECT_EQ(+b.valueSet.HalbeStunde(16).Leq[1], +a.valueSet.HalbeStunde(16).Leq[1]);
}

TEST_F(MeasurementFile, ItemsFollowInOrderWithTheRawRecordBeforeTheEndMarker)
{
    PlainMeasurementOwner o;
    fillOwner(o);
    const QByteArray bytes = fileBytes(o);

    QByteArray copy = bytes;
    QBuffer buf(&copy);
    buf.open(QIODevice::ReadOnly);
    valuestream::Reader r(buf);
    QString s;
    // Each call reads the next string item and reports the reader's error if that fails.
    const auto next = [&] {
        EXPECT_TRUE(r.readString(s)) << r.error().toStdString();
        return s;
    };
    // Header first, then each section marker with CR LF, each followed by its contents in the
    // order they are written.
    EXPECT_EQ(next(), QStringLiteral("Pegrix 2009 Dateiversion 1.0"));
    EXPECT_EQ(next(), QStringLiteral("# Backup Halbstundenwerte\r\n"));
    EXPECT_EQ(next(), TDateiverwaltung::halfHourBackupText(o.valueSet));
    EXPECT_EQ(next(), QStringLiteral("# Protokolldaten\r\n"));
    EXPECT_EQ(next(), o.report[ProtocolField::Veranstaltung]);
    TDateTime d = 0;
    // The date is a date item, not a string, and carries only the day.
    ASSERT_TRUE(r.readDate(d));
    EXPECT_EQ(d, EncodeDate(2024, 6, 1)); // time part 0
    EXPECT_EQ(next(), o.report[ProtocolField::Ort]);
    EXPECT_EQ(next(), o.report[ProtocolField::Veranstalter]);
    EXPECT_EQ(next(), o.report[ProtocolField::Veranstaltungsablauf]);
    EXPECT_EQ(next(), o.report[ProtocolField::Beschallungsanlage]);
    EXPECT_EQ(next(), o.report[ProtocolField::Bedienpersonal]);
    EXPECT_EQ(next(), o.report[ProtocolField::Immissionsort]);
    // The operator text sits between Immissionsort and Messtechniker.
    EXPECT_EQ(next(), o.betreiber);
    EXPECT_EQ(next(), o.report[ProtocolField::Messtechniker]);
    EXPECT_EQ(next(), o.report[ProtocolField::Messgeraete]);
    EXPECT_EQ(next(), o.report[ProtocolField::Bemerkungen]);
    EXPECT_EQ(next(), QStringLiteral("# Infodaten\r\n"));
    EXPECT_EQ(next(), o.docs.FIniInfo.GetAsString());
    EXPECT_EQ(next(), QStringLiteral("# Kalibrierungsdaten\r\n"));
    EXPECT_EQ(next(), o.docs.FIniKaliKori.GetAsString());
    EXPECT_EQ(next(), QStringLiteral("# Ereignisse\r\n"));
    // On writing, the event text gains a trailing CR LF that the owner's log does not have.
    EXPECT_EQ(next(),
              QStringLiteral("20:00:01  Programmstart Pegrix 2023   KX6   1.9\r\n20:01:00  Start\r\n"));
    EXPECT_EQ(next(), QStringLiteral("# Messwerte\r\n"));
    // The record is read as exactly TMwTag::RecordSize raw bytes, not as a string item.
    QByteArray raw(TMwTag::RecordSize, '\0');
    ASSERT_TRUE(r.readRaw(raw.data(), raw.size()));
    EXPECT_EQ(raw, o.valueSet.toBytes());
    // The end marker has a leading CR LF as well as a trailing one.
    EXPECT_EQ(next(), QStringLiteral("\r\n# Ende\r\n"));
    // Nothing may follow the end marker.
    EXPECT_EQ(r.remaining(), 0);
}

TEST_F(MeasurementFile, MemoLineBreaksAreStoredAsCrLf)
{
    PlainMeasurementOwner o;
    o.report[ProtocolField::Datum] = QStringLiteral("01.06.2024");
    // Bare LF, bare CR and CR LF all become CR LF in memos, the trailing break included.
    o.report[ProtocolField::Veranstalter] = QStringLiteral("a\nb\rc\r\nd\n");
    o.eventLog = QStringLiteral("x\ny");
    o.betreiber = QStringLiteral("Betreiber\nZeile 2"); // the operator text goes back as it was read
    const QByteArray bytes = fileBytes(o);
    EXPECT_TRUE(bytes.contains(enc("a\r\nb\r\nc\r\nd\r\n")));
    // The operator text keeps its bare LF.
    EXPECT_TRUE(bytes.contains(enc("Betreiber\nZeile 2")));
    // The event log is normalised the same way, gets a trailing CR LF, and follows its marker
    // directly.
    EXPECT_TRUE(bytes.contains(enc("# Ereignisse\r\n") + enc("x\r\ny\r\n")));
}

TEST_F(MeasurementFile, EmptyFieldsAndEmptyDayAreFiveByteStrings)
{
    PlainMeasurementOwner o;
    o.report[ProtocolField::Datum] = QStringLiteral("01.06.2024");
    const QByteArray bytes = fileBytes(o);
    // The encoding of an empty string, used below to count empty items.
    const QByteArray empty = QByteArray::fromHex("1200000000");
    // Items 1-3: header, marker, empty half-hour text.
    EXPECT_TRUE(bytes.startsWith(enc("Pegrix 2009 Dateiversion 1.0") + enc("# Backup Halbstundenwerte\r\n") +
                                 empty + enc("# Protokolldaten\r\n") + empty));
    // After the date: place, five memos, operator, technician, two memos: ten empty strings.
    QByteArray date;
    valuestream::writeDate(date, EncodeDate(2024, 6, 1));
    EXPECT_TRUE(bytes.contains(date + empty.repeated(10) + enc("# Infodaten\r\n")));
    // An empty event log still writes one empty item between its marker and the next.
    EXPECT_TRUE(bytes.contains(enc("# Ereignisse\r\n") + empty + enc("# Messwerte\r\n")));
}

TEST_F(MeasurementFile, HalfHourBackupTextHasOneLinePerFilledHalfHour)
{
    TMwTag w;
    w.SetTaggrenze(0.5);
    TMwHalbeStunde& h = w.HalbeStunde(16);
    h.Zeit = EncodeDateTime(2024, 6, 1, 20, 0, 0, 0);
    h.SekundenGemessen = 1800;
    h.Kanal[0] = 'A';
    h.Kanal[1] = 'C';
    // Values are set directly in the half-hour so the expected line can be written out by hand.
    const uint16_t a[5] = {8712, 9650, 11820, 8712, 8530};
    const uint16_t c[5] = {9410, 10110, 12433, 9410, 9288};
    h.Leq[0] = a[0], h.Lmax[0] = a[1], h.Lpeak[0] = a[2], h.Leq30[0] = a[3], h.Leq120[0] = a[4];
    h.Leq[1] = c[0], h.Lmax[1] = c[1], h.Lpeak[1] = c[2], h.Leq30[1] = c[3], h.Leq120[1] = c[4];
    // Previous day's half-hour at -2; and one whose time is not greater than 1.0 gives no line.
    TMwHalbeStunde& prev = w.HalbeStunde(-2);
    prev.Zeit = EncodeDateTime(2024, 6, 1, 11, 0, 0, 0);
    // Only Leq120 of channel 1 is set here; all its other levels stay 0 in the line.
    prev.SekundenGemessen = 60;
    prev.Kanal[0] = 'A';
    prev.Kanal[1] = 'C';
    prev.Leq120[1] = 7;
    // A time of exactly 1.0 produces no line even though seconds were measured.
    w.HalbeStunde(20).Zeit = 1.0;
    w.HalbeStunde(20).SekundenGemessen = 5;

    // Lines follow the index order, -2 before 16, each as date, two spaces, time, sek: and the
    // seconds, then per channel its letter and Leq, Lmax, Lpeak, Leq30, Leq120, ending in CR LF.
    EXPECT_EQ(
        TDateiverwaltung::halfHourBackupText(w),
        QStringLiteral(
            "01.06.2024  11:00:00;sek:60;A;0;0;0;0;0;C;0;0;0;0;7\r\n"
            "01.06.2024  20:00:00;sek:1800;A;8712;9650;11820;8712;8530;C;9410;10110;12433;9410;9288\r\n"));
    // A default record has no filled half-hour, so the text is empty.
    EXPECT_EQ(TDateiverwaltung::halfHourBackupText(TMwTag()), QString());
}

TEST_F(MeasurementFile, WrongHeaderChangesNothingAndReportsNothing)
{
    PlainMeasurementOwner a;
    fillOwner(a);
    QByteArray bytes = fileBytes(a);
    // Only the header item is replaced; the rest of the file stays intact.
    bytes.replace(0, enc("Pegrix 2009 Dateiversion 1.0").size(), enc("Pegrix 2016"));

    PlainMeasurementOwner b;
    freshOwner(b);
    // b gets a non-empty record so that an unwanted overwrite would be visible.
    fillDay(b.valueSet, EncodeDateTime(2026, 12, 13, 12, 0, 0, 0), 3);
    const QString before = protocolSnapshot(b);
    const QByteArray recordBefore = b.valueSet.toBytes();
    const OpenResult r = openBytes(bytes, b);
    EXPECT_EQ(r.status, OpenResult::WrongHeader);
    // WrongHeader counts as ok() and carries no message: the file is ignored and neither protocol
    // nor record change.
    EXPECT_TRUE(r.ok());
    EXPECT_TRUE(r.errorMessage.isEmpty());
    EXPECT_EQ(protocolSnapshot(b), before);
    EXPECT_EQ(b.valueSet.toBytes(), recordBefore);
}

TEST_F(MeasurementFile, EmptyFileIsAReadError)
{
    PlainMeasurementOwner b;
    freshOwner(b);
    const QString before = protocolSnapshot(b);
    // Zero bytes give Fehler, not WrongHeader.
    const OpenResult r = openBytes(QByteArray(), b);
    EXPECT_EQ(r.status, OpenResult::Fehler);
    EXPECT_EQ(protocolSnapshot(b), before);
}

// One section marker to damage, and which parts of the owner must already hold the file's values
// when reading stops there.
struct MarkerCase
{
    const char* name;
    const char* marker;
    bool protocolApplied, infoApplied, calibrationApplied, eventsApplied;
};

class WrongMarker : public MeasurementFile, public ::testing::WithParamInterface<MarkerCase>
{
};

TEST_P(WrongMarker, ReportsText1401WithTheMarkerAndKeepsWhatWasApplied)
{
    const MarkerCase& c = GetParam();
    PlainMeasurementOwner a;
    fillOwner(a);
    QByteArray bytes = fileBytes(a);
    const QByteArray good = enc(c.marker);
    // The same marker without its CR LF: a near miss that must not count.
    const QString bad = QString::fromLatin1(c.marker).trimmed();
    const qsizetype at = bytes.indexOf(good);
    ASSERT_GE(at, 0);
    // The damaged marker is encoded in place, so only that item differs from a good file.
    bytes.replace(at, good.size(), enc(bad));

    PlainMeasurementOwner b;
    freshOwner(b);
    const QString oldInfo = b.docs.FIniInfo.GetAsString();
    const QString oldKal = b.docs.FIniKaliKori.GetAsString();
    const QString oldEvents = b.eventLog;
    const QByteArray oldRecord = b.valueSet.toBytes();

    const OpenResult r = openBytes(bytes, b);
    ASSERT_EQ(r.status, OpenResult::Fehler);
    // Text 1401 is formatted with the expected marker, CR LF included.
    EXPECT_EQ(r.errorMessage, Format(GetText(1401), {QString::fromLatin1(c.marker)}));
    EXPECT_TRUE(r.errorMessage.contains(QString::fromLatin1(c.marker)));

    // A part read before the bad marker differs from freshOwner's value, and a part after it still
    // matches, so each flag is compared with the outcome of an equality test.
    EXPECT_EQ(b.report[ProtocolField::Veranstaltung] == a.report[ProtocolField::Veranstaltung],
              c.protocolApplied);
    EXPECT_EQ(b.report[ProtocolField::Bemerkungen] == a.report[ProtocolField::Bemerkungen],
              c.protocolApplied);
    EXPECT_EQ(b.docs.FIniInfo.GetAsString() != oldInfo, c.infoApplied);
    EXPECT_EQ(b.docs.FIniKaliKori.GetAsString() != oldKal, c.calibrationApplied);
    EXPECT_EQ(b.eventLog != oldEvents, c.eventsApplied);
    EXPECT_EQ(b.valueSet.toBytes(), oldRecord); // the raw record comes after every checked marker but the last
}

// Each case moves the failure one marker later and expects one more part applied, so each marker
// guards the part that follows it; a bad Infodaten marker leaves only the protocol applied.
INSTANTIATE_TEST_SUITE_P(
    Markers, WrongMarker,
    ::testing::Values(MarkerCase{"Protokolldaten", "# Protokolldaten\r\n", false, false, false, false},
                      MarkerCase{"Infodaten", "# Infodaten\r\n", true, false, false, false},
                      MarkerCase{"Kalibrierungsdaten", "# Kalibrierungsdaten\r\n", true, true, false, false},
                      MarkerCase{"Ereignisse", "# Ereignisse\r\n", true, true, true, false},
                      MarkerCase{"Messwerte", "# Messwerte\r\n", true, true, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MeasurementFile, WrongEndMarkerReports1401AfterTheRecordWasRead)
{
    PlainMeasurementOwner a;
    fillOwner(a);
    QByteArray bytes = fileBytes(a);
    // Removes the correct end marker and appends it without its CR LF pairs.
    bytes.chop(enc("\r\n# Ende\r\n").size());
    bytes += enc("# Ende");
    PlainMeasurementOwner b;
    freshOwner(b);
    const OpenResult r = openBytes(bytes, b);
    ASSERT_EQ(r.status, OpenResult::Fehler);
    // The message shows the expected marker text, line breaks included.
    EXPECT_EQ(r.errorMessage, QStringLiteral("Abschnitt \r\n# Ende\r\n nicht gefunden"));
    // The record before the end marker was already applied when the check failed.
    EXPECT_EQ(b.valueSet.toBytes(), a.valueSet.toBytes());
}

TEST_F(MeasurementFile, FileCutInsideTheRawBlockIsAReadErrorWithEarlierItemsApplied)
{
    PlainMeasurementOwner a;
    fillOwner(a);
    const QByteArray bytes = fileBytes(a);
    // Offset of the first raw byte, just after the Messwerte marker item.
    const qsizetype rawStart = bytes.indexOf(enc("# Messwerte\r\n")) + enc("# Messwerte\r\n").size();
    const int kept = 22 + 970 * 20 + 100; // into half-hour 17
    const QByteArray cut = bytes.left(rawStart + kept);

    PlainMeasurementOwner b;
    freshOwner(b);
    // b gets 48 * 30 minutes, so every half-hour holds old data that a partial read would leave
    // visible.
    fillDay(b.valueSet, EncodeDateTime(2026, 12, 13, 12, 0, 0, 0), 48 * 30);
    const QByteArray oldRecord = b.valueSet.toBytes();
    const OpenResult r = openBytes(cut, b);
    ASSERT_EQ(r.status, OpenResult::Fehler);
    EXPECT_FALSE(r.errorMessage.isEmpty());
    // A short read, not a marker mismatch, so the message is not the "nicht gefunden" text.
    EXPECT_FALSE(r.errorMessage.contains(QStringLiteral("nicht gefunden")));

    EXPECT_EQ(b.report[ProtocolField::Veranstaltung], a.report[ProtocolField::Veranstaltung]);
    EXPECT_EQ(b.docs.FIniInfo.GetAsString(), a.docs.FIniInfo.GetAsString());
    EXPECT_EQ(b.docs.FIniKaliKori.GetAsString(), a.docs.FIniKaliKori.GetAsString());
    EXPECT_TRUE(b.eventLog.endsWith(QStringLiteral("20:01:00  Start")));
    // Partly overwritten: the first bytes are the file's, the rest still the old record's.
    const QByteArray now = b.valueSet.toBytes();
    // These 960 bytes lie within the part the cut file still supplied, so they match a's record.
    EXPECT_EQ(now.mid(22 + 8, 960), a.valueSet.toBytes().mid(22 + 8, 960));
    // From kept + 8 on, b's record still holds its old bytes, which differ from a's.
    EXPECT_EQ(now.mid(kept + 8), oldRecord.mid(kept + 8));
    EXPECT_NE(now.mid(kept + 8), a.valueSet.toBytes().mid(kept + 8));
    // Even after the failed read, each half-hour from -3 to 47 has its index text rewritten as CR
    // LF, '#' and its own number.
    for (int k = -3; k <= 47; ++k)
        EXPECT_EQ(b.valueSet.HalbeStunde(k).Index.toString(), QStringLiteral("\r\n#%1").arg(k));
}

TEST_F(MeasurementFile, IndexTextsAreRewrittenAfterReading)
{
    PlainMeasurementOwner a;
    fillOwner(a);
    // Three damaged index texts: a wrong number, foreign text, and an oversized Length.
    a.valueSet.HalbeStunde(2).Index.assign("\r\n#40");
    a.valueSet.HalbeStunde(-3).Index.assign("xyz");
    a.valueSet.HalbeStunde(47).Index.Length = 200;
    PlainMeasurementOwner b;
    // b starts as a default owner, so only the file supplies its values.
    ASSERT_TRUE(openBytes(fileBytes(a), b).status == OpenResult::ReadOk);
    EXPECT_EQ(b.valueSet.HalbeStunde(2).Index.toString(), QStringLiteral("\r\n#2"));
    EXPECT_EQ(b.valueSet.HalbeStunde(-3).Index.toString(), QStringLiteral("\r\n#-3"));
    EXPECT_EQ(b.valueSet.HalbeStunde(47).Index.toString(), QStringLiteral("\r\n#47"));
    // Nothing else of the record is recomputed.
    EXPECT_EQ(b.valueSet.toBytes().mid(22 + 8, 962), a.valueSet.toBytes().mid(22 + 8, 962));
}

TEST_F(MeasurementFile, OpeningTheSameFileTwiceAppendsItsEventsTwiceWithoutEmptyLines)
{
    PlainMeasurementOwner a;
    fillOwner(a);
    // The log contains an empty line and ends with CR LF.
    a.eventLog = QStringLiteral("20:00:00  Start\r\n\r\n20:30:00  Pause\r\n");
    const QByteArray bytes = fileBytes(a);
    PlainMeasurementOwner b;
    // Starting from an empty log, the result shows exactly what the two reads append.
    b.eventLog = QString();
    ASSERT_TRUE(openBytes(bytes, b).ok());
    ASSERT_TRUE(openBytes(bytes, b).ok());
    // The empty line is dropped, the two copies are joined by CR LF, and no trailing break is
    // left.
    EXPECT_EQ(b.eventLog,
              QStringLiteral("20:00:00  Start\r\n20:30:00  Pause\r\n20:00:00  Start\r\n20:30:00  Pause"));
}

TEST_F(MeasurementFile, InvalidDateIsReportedBeforeAnythingIsWritten)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Tag.pg9"));
    PlainMeasurementOwner o;
    fillOwner(o);
    ASSERT_TRUE(TDateiverwaltung::DateiSpeichern(path, o).ok);
    const QByteArray good = readAll(path);

    // An impossible day, a word and an empty string are each refused as a date.
    for (const QString& bad : {QStringLiteral("31.02.2024"), QStringLiteral("morgen"), QString()}) {
        o.report[ProtocolField::Datum] = bad;
        o.report[ProtocolField::Veranstaltung] = QStringLiteral("geändert");
        const SaveResult e = TDateiverwaltung::DateiSpeichern(path, o);
        EXPECT_FALSE(e.ok) << bad.toStdString();
        // The message names the rejected text.
        EXPECT_TRUE(e.errorMessage.contains(bad));
        // The earlier file stays byte for byte the same, so the changed Veranstaltung is never
        // written.
        EXPECT_EQ(readAll(path), good);
    }
    // No temporary file left beside it.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("Tag.pg9")});
    // A new file is not even created.
    o.report[ProtocolField::Datum] = QStringLiteral("kein Datum");
    EXPECT_FALSE(TDateiverwaltung::DateiSpeichern(dir.filePath(QStringLiteral("Neu.pg9")), o).ok);
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("Neu.pg9"))));
}

TEST_F(MeasurementFile, DateIsConvertedWithTheShortDateFormatOrTheProgramsOwnForm)
{
    ScopedFormatSettings en(RegionalFormat::english()); // dd/mm/yyyy
    PlainMeasurementOwner o;
    o.report[ProtocolField::Datum] = QStringLiteral("24/12/2025");
    PlainMeasurementOwner b;
    // A date in the short date format of the current settings is accepted.
    ASSERT_TRUE(openBytes(fileBytes(o), b).ok());
    EXPECT_EQ(b.report[ProtocolField::Datum],
              QStringLiteral("24.12.2025")); // shown as dd.mm.yyyy whatever the settings
    // What the reader put into the field saves again on this system.
    PlainMeasurementOwner c;
    ASSERT_TRUE(openBytes(fileBytes(b), c).ok());
    EXPECT_EQ(c.report[ProtocolField::Datum], QStringLiteral("24.12.2025"));
    // Month first, dashes, a missing year and year first are all refused, the output stays empty,
    // and nullptr is allowed for the error text.
    for (const char* bad : {"12/24/2025", "24-12-2025", "24.12", "2025.12.24"}) {
        o.report[ProtocolField::Datum] = QString::fromLatin1(bad);
        QByteArray out;
        EXPECT_FALSE(TDateiverwaltung::messdateiBytes(o, out, nullptr)) << bad;
        EXPECT_TRUE(out.isEmpty());
    }
}

TEST_F(MeasurementFile, ExistingFileIsReplacedWithoutAsking)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("x.pg9"));
    // The old file is larger and has other content, so the save must replace it completely rather
    // than overwrite only its front.
    ASSERT_TRUE(writeAll(path, QByteArray(200000, 'z')));
    PlainMeasurementOwner o;
    fillOwner(o);
    o.antwortJa = false;
    ASSERT_TRUE(TDateiverwaltung::DateiSpeichern(path, o).ok);
    // No confirmation question is asked before replacing.
    EXPECT_TRUE(o.questionsAsked.isEmpty());
    // The file equals the in-memory bytes exactly, so no old bytes remain past the new end.
    EXPECT_EQ(readAll(path), fileBytes(o));
}

} // namespace

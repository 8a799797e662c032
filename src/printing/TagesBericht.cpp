/*
 * Builds a PDF protocol of a stored day from command-line arguments, with no window.
 * parseReportArguments fills a ReportOptions. runReport checks the output and settings files and
 * takes the language from the settings. It then has protocolFromDayFile read the day file into a
 * ProtocolData and hands that to TPrintHelper::ProtokollDrucken. The language must be set before
 * the day file is read, because the captions and the logo are chosen there. The SettingsFile stays
 * owned by runReport until printing ends, since ProtocolData only points at it.
 */
#include "printing/TagesBericht.h"

#include "core/MemoIni.h"
#include "core/ValueDocuments.h"
#include "files/Dateiverwaltung.h"
#include "files/PlainMeasurementOwner.h"
#include "localisation/Sprache.h"
#include "platform/SettingsFile.h"

#include <QFileInfo>
#include <QHash>

QString reportUsage()
{
    return QStringLiteral(
        "usage: pegrix --report OUT.pdf DAYFILE [--settings INI] [--setup N] [--whole-day] "
        "[--overwrite]\n"
        "  Prints the protocol of a stored day (*.pg9) as PDF, as \"Protokoll drucken\" does.\n"
        "  --settings INI  display setups (\"Pegrix 2023.ini\") whose limits apply\n"
        "  --setup N       the setup to use (1 = first; default: the one last chosen)\n"
        "  --whole-day     the graph shows the whole day instead of the measured span\n"
        "  --overwrite     replace an existing OUT.pdf\n");
}

// Options may come in any order. Every argument not starting with "--" is a free one, and exactly
// two are needed: the first is the PDF, the second the day file. For example "a.pdf --whole-day
// b.pg9" gives pdf a.pdf and dayFile b.pg9.
bool parseReportArguments(const QStringList& args, ReportOptions& o, QString& error)
{
    QStringList frei;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("--settings") || a == QLatin1String("--setup")) {
            if (i + 1 >= args.size()) {
                error = a + QStringLiteral(" needs a value");
                return false;
            }
            // The next argument is taken as the value whatever it looks like, so "--settings
            // --whole-day" names a settings file "--whole-day".
            const QString v = args[++i];
            if (a == QLatin1String("--settings")) {
                o.settingsFile = v;
            } else {
                bool ok = false;
                o.setup = v.toInt(&ok);
                // Values such as "x" or "0" are refused, so a setup that runReport sees is either
                // -1 (not given) or at least 1.
                if (!ok || o.setup < 1) {
                    error = QStringLiteral("--setup needs a number from 1");
                    return false;
                }
            }
        } else if (a == QLatin1String("--whole-day")) {
            o.wholeDay = true;
        } else if (a == QLatin1String("--overwrite")) {
            o.overwrite = true;
        } else if (a.startsWith(QLatin1String("--"))) {
            error = QStringLiteral("unknown option ") + a;
            return false;
        } else {
            frei.append(a);
        }
    }
    // "--overwrite a.pdf" fails here, since it has only one free argument.
    if (frei.size() != 2) {
        error = QStringLiteral("OUT.pdf and DAYFILE expected");
        return false;
    }
    o.pdf = frei[0];
    o.dayFile = frei[1];
    return true;
}

bool protocolFromDayFile(const QString& dayFile, ProtocolData& d, QString& error)
{
    PlainMeasurementOwner owner;
    const OpenResult r = TDateiverwaltung::DateiOeffnen(dayFile, owner);
    if (r.status != OpenResult::ReadOk) {
        // DateiOeffnen may fail without a reason, so a generic one naming the file is used.
        error = r.errorMessage.isEmpty() ? QStringLiteral("%1: not a measurement file").arg(dayFile)
                                         : r.errorMessage;
        return false;
    }
    // The captions the main window shows in the current language.
    QHash<QString, QString> caption;
    for (const auto& [name, text] :
         Sprache().Captions(TSprache::CaptionSet::MainWindow, Sprache().FSprache()))
        caption.insert(name, text);
    // The caption key is "lbl" plus the control name without its first three characters, so a
    // control "xyzOrt" looks up "lblOrt". A missing caption gives an empty title.
    auto feld = [&](ProtocolField field) {
        const QString control = QString::fromLatin1(FieldInfo(field).control);
        return ProtocolData::PrintSection{caption.value(QStringLiteral("lbl") + control.mid(3)),
                                          owner.report[field]};
    };
    d.eventTitle = feld(ProtocolField::Veranstaltung).Titel;
    d.Veranstaltung = owner.report[ProtocolField::Veranstaltung];
    d.Datum = owner.report[ProtocolField::Datum];
    d.Ort = owner.report[ProtocolField::Ort];
    d.Veranstalter = feld(ProtocolField::Veranstalter);
    d.Ablauf = feld(ProtocolField::Veranstaltungsablauf);
    d.Bedienpersonal = feld(ProtocolField::Bedienpersonal);
    d.Immissionsort = feld(ProtocolField::Immissionsort);
    d.Beschallungsanlage = feld(ProtocolField::Beschallungsanlage);
    d.Messtechniker = feld(ProtocolField::Messtechniker);
    d.Messgeraete = feld(ProtocolField::Messgeraete);
    // The calibration and correction memos as the main window fills them from "KAL".
    QStringList kal;
    IniToMemo(kal, owner.docs.FIniKaliKori, QStringLiteral("Kalibrierungshistorie"));
    QStringList kor;
    IniToMemo(kor, owner.docs.FIniKaliKori, QStringLiteral("Korrekturhistorie"));
    // The history lines from "KAL" come first, then the owner's own memo lines, joined by line
    // breaks.
    d.Kalibrierung = {caption.value(QStringLiteral("lblMessungKalibrierung")),
                      (kal + owner.calibrationMemo).join('\n')};
    d.Korrektur = {caption.value(QStringLiteral("lblMessungKorrektur")),
                   (kor + owner.korrekturMemo).join('\n')};
    d.Ereignisse = {caption.value(QStringLiteral("lblMessungEreignisse")), owner.eventLog};
    d.Bemerkungen = feld(ProtocolField::Bemerkungen);
    d.PrintHinweis = owner.printHinweis;
    d.Info = owner.docs.FIniInfo.GetAsString();
    d.Tageswerte = owner.valueSet;
    d.Logo = QImage(Sprache().IsEnglish() ? QStringLiteral(":/logos/en/imgProt.png")
                                          : QStringLiteral(":/logos/de/imgProt.png"));
    // The absolute path keeps the footer's file name and hash independent of the working
    // directory.
    d.Tagesdatei = QFileInfo(dayFile).absoluteFilePath();
    return true;
}

int runReport(const ReportOptions& o, QString& message)
{
    // An existing PDF stops the run with exit code 1 before the day file is read.
    if (QFileInfo::exists(o.pdf) && !o.overwrite) {
        message = QStringLiteral("%1 exists; --overwrite replaces it").arg(o.pdf);
        return 1;
    }
    std::unique_ptr<SettingsFile> ini;
    if (!o.settingsFile.isEmpty()) {
        if (!QFileInfo::exists(o.settingsFile)) {
            message = QStringLiteral("%1: no such settings file").arg(o.settingsFile);
            return 1;
        }
        ini = std::make_unique<SettingsFile>(o.settingsFile);
        // The language the main window was last left in, as it would print.
        if (ini->ReadString(QStringLiteral("Form"), QStringLiteral("Sprache"), QStringLiteral("D")) ==
            QLatin1String("E"))
            Sprache().SetSprache('E');
    }
    ProtocolData d;
    QString error;
    if (!protocolFromDayFile(o.dayFile, d, error)) {
        message = error;
        return 2;
    }
    if (ini) {
        d.Einstellungen = ini.get();
        // "--setup 3" gives index 2. Without it, the saved "Setup" index is used, with negative
        // values raised to 0. Without a settings file, Einstellungen stays null and --setup has no
        // effect.
        d.SetupIndex =
            o.setup > 0 ? o.setup - 1
                        : std::max(0, ini->ReadInteger(QStringLiteral("Form"), QStringLiteral("Setup"), 0));
    }
    d.graphWholeDay = o.wholeDay;
    const PrintResult r = TPrintHelper::ProtokollDrucken(o.pdf, d);
    if (!r.Ok) {
        message = QStringLiteral("%1 not written: %2").arg(o.pdf, r.Fehler);
        return 2;
    }
    // Only the day file's name is reported, together with the page count and the hash that went
    // into the footers.
    message = QStringLiteral("%1 written: %2 pages, day file %3 SHA-256 %4")
                  .arg(o.pdf)
                  .arg(r.pageCount)
                  .arg(QFileInfo(o.dayFile).fileName(), r.dayFileSha256);
    return 0;
}

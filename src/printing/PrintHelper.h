#pragma once
// The measurement protocol of an event as a PDF file: header with logo, the event, a summary of the day
// against the limits of the display setup in force, the protocol texts as sections (with the markup of
// Markup.h), the half-hour table (its headings repeated on every page it runs on to), the signature block,
// and the minute graph on a landscape page of its own. A footer on every page names the event, the
// printout and the day file with its SHA-256, so that a printed protocol can be checked against the file.
// All lengths are PDF points from the page's top-left corner (the writer runs at 72 dpi with no margins).
// Everything it prints comes in a plain struct, so it runs without a window.
// Main thread (or any one thread; it touches nothing shared).

#include "core/MwTag.h"
#include "platform/DateTime.h"

#include <QFont>
#include <QImage>
#include <QRectF>
#include <QString>

class QPaintDevice;
class TCustomIniFile;

// What a protocol prints. Captions are the labels' current texts, so the headings follow the language.
struct ProtocolData
{
    struct PrintSection
    {
        QString Titel;
        QString Text; // lines separated by line breaks
    };

    // Event name, date and place: the first section (under eventTitle) and every footer.
    QString eventTitle;
    QString Veranstaltung;
    QString Datum;
    QString Ort;
    // In print order.
    PrintSection Veranstalter;
    PrintSection Ablauf;
    PrintSection Bedienpersonal;
    PrintSection Immissionsort;
    PrintSection Beschallungsanlage;
    PrintSection Messtechniker;
    PrintSection Messgeraete;
    PrintSection Kalibrierung;
    PrintSection Korrektur;
    PrintSection Ereignisse;
    PrintSection Bemerkungen;
    QString PrintHinweis; // printed as "Information" when not empty
    QString Info;         // the "INF" document as text ("Filter" of "Kanal 0" / "Kanal 1")
    TMwTag Tageswerte;    // a copy of the day record
    const TCustomIniFile* Einstellungen = nullptr; // settings file for the graph's setup (may be null)
    int SetupIndex = 0; // chosen display setup: section "Einstellung_" + (index + 1)
    QImage Logo;        // the protocol logo of the current language
    // The day file the values come from, as saved (empty: none, e.g. a viewer or an imported log). Its
    // name and the SHA-256 of its bytes at the time of printing go into every footer.
    QString Tagesdatei;
    bool graphWholeDay = false; // the graph shows the whole day instead of the measured span
};

struct PrintResult
{
    bool Ok = false;
    QString Fehler; // why the file was not written
    int pageCount = 0;
    int graphPage = 0; // page (from 1) and place of the minute graph
    QRectF GrafikRect;
    int graphMinuteVorne = 0; // the minutes the graph shows
    int graphMinuteHinten = 0;
    QString dayFileSha256; // lower-case hex, empty without a readable day file
};

class TPrintHelper
{
public:
    static constexpr qreal PageWidth = 595;
    static constexpr qreal PageHeight = 842;
    static constexpr qreal TextBreakLimit = 780;   // break limit for section text and table rows
    static constexpr qreal TitleBreakLimit = 720;  // break limit before a section title
    static constexpr qreal GraphBreakLimit = 750; // break limit around table end and graph
    // The graph page: A4 landscape, the graph across its width.
    static constexpr qreal GraphPageWidth = 842;
    static constexpr qreal GraphPageHeight = 595;
    static constexpr qreal GraphFontSize = 9; // labels and titles of the printed graph
    static constexpr qreal FooterFontSize = 8;
    static constexpr qreal FooterWidth = 470; // the rule's length on a portrait page

    // Writes the whole protocol to `AFileName` (created or replaced). The file is written next to its
    // target and renamed over it only when complete, so a failure leaves an earlier file as it was.
    static PrintResult ProtokollDrucken(const QString& AFileName, const ProtocolData& dataRecord);

    // Pieces the tests check on their own.
    // The footer lines of page `pageItem`: event (markup stripped), printout, day file and hash.
    static QString footerTitleLine(const ProtocolData& dataRecord);
    static QString footerPrintLine(TDateTime printTime, int pageItem);
    static QString footerFileLine(const QString& dayFile, const QString& sha256);
    // A line no wider than `width` in `font`: the event name is shortened with "…" first (the text 1901
    // before it, date and place after it stay whole), then the line's end.
    // Measured on `device` (the PDF writer) when given.
    static QString fitFooterTitle(const ProtocolData& dataRecord, const QFont& font, qreal width,
                                  const QPaintDevice* device = nullptr);
    // The file line no wider than `width`: a long file name is shortened in its middle, the hash never.
    static QString fitFooterFileLine(const QString& dayFile, const QString& sha256, const QFont& font,
                                     qreal width, const QPaintDevice* device = nullptr);
    // SHA-256 of a file's bytes as lower-case hex; empty when it cannot be read.
    static QString fileSha256(const QString& path);
    // The minutes the printed graph shows: the measured span (whole day when asked or nothing measured).
    static void graphMinutes(const ProtocolData& dataRecord, int& von, int& bis);
    // Where the logo goes inside 430 … 530 × 20 … 90, keeping its aspect ratio.
    static QRectF LogoRect(const QSize& imageSize);
};

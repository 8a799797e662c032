#pragma once
// The measurement protocol of an event as a PDF file: header with logo, the protocol texts as sections
// (with the markup of Markup.h), the half-hour table, the minute graph and the signature block, a footer
// on every page. All lengths are PDF points from the page's top-left corner (the writer runs at 72 dpi
// with no margins). Everything it prints comes in a plain struct, so it runs without a window.
// Main thread (or any one thread; it touches nothing shared).

#include "core/MwTag.h"
#include "platform/DateTime.h"

#include <QImage>
#include <QRectF>
#include <QString>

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
};

struct PrintResult
{
    bool Ok = false;
    QString Fehler; // why the file was not written
    int pageCount = 0;
    int graphPage = 0; // page (from 1) and place of the minute graph
    QRectF GrafikRect;
};

class TPrintHelper
{
public:
    static constexpr qreal PageWidth = 595;
    static constexpr qreal PageHeight = 842;
    static constexpr qreal TextBreakLimit = 780;   // break limit for section text and table rows
    static constexpr qreal TitleBreakLimit = 720;  // break limit before a section title
    static constexpr qreal GraphBreakLimit = 750; // break limit around table end and graph
    static constexpr qreal GraphHeight = 800;  // height of the graph canvas

    // Writes the whole protocol to `AFileName` (created or replaced). The file is written next to its
    // target and renamed over it only when complete, so a failure leaves an earlier file as it was.
    static PrintResult ProtokollDrucken(const QString& AFileName, const ProtocolData& dataRecord);

    // Pieces the tests check on their own.
    // The two footer lines of page `pageItem`.
    static QString footerTitleLine(const ProtocolData& dataRecord);
    static QString footerPrintLine(TDateTime printTime, int pageItem);
    // Half-hours 0 … 47 with measured seconds: first and last (both -1 when none).
    static void measuredHalfHourRange(const TMwTag& tag, int& erste, int& letzte);
    // Width of the graph canvas and its minute window for a day.
    struct GraphWindow
    {
        int pixelWidth = 60;
        int MinuteVorne = 0;
        int MinuteHinten = 30;
    };
    static GraphWindow graphWindow(const TMwTag& tag);
    // Where the logo goes inside 430 … 530 × 20 … 90, keeping its aspect ratio.
    static QRectF LogoRect(const QSize& imageSize);
};

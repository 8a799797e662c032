/*
 * Renders the noise protocol as a PDF through QPdfWriter into a QSaveFile. PdfDocument keeps a
 * vertical cursor m_y, the page number and the orientation. It draws the heading, the sections
 * with their markup, the compliance summary, the half-hour table, a signature section and the
 * landscape graph page, in that order. startNewPage draws the footer of the page being left, and
 * writeOut draws the footer of the last page. ProtokollDrucken sets up the writer, runs
 * beginPainting and then writeOut, and commits the file only after the writer is finished. It
 * returns the page count, the graph page and its rectangle, the graph's minute range and the day
 * file's hash.
 */
#include "printing/PrintHelper.h"

#include "core/StringIniFile.h"
#include "displays/GrafikHelper.h"
#include "localisation/Sprache.h"
#include "platform/Clock.h"
#include "platform/CustomIniFile.h"
#include "platform/Formatting.h"
#include "printing/Einhaltung.h"
#include "printing/Markup.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#ifndef PEGRIX_VERSION
// Used when the build defines no version: the creator field and the XMP data then show "?".
#define PEGRIX_VERSION "?"
#endif

namespace {

// Embedded into the PDF; metric-compatible with the common office sans serif.
const QString kFontFamily = QStringLiteral("Liberation Sans");

// Clamps the weight to 1 … 1000 before casting it to QFont::Weight, so a run's weight always gives
// a valid font weight.
QFont lettering(qreal sizeValue, int gewicht = 400, Slant textSlant = Slant::Aufrecht)
{
    QFont f(kFontFamily);
    f.setStyleHint(QFont::SansSerif);
    f.setPointSizeF(sizeValue);
    f.setWeight(QFont::Weight(std::clamp(gewicht, 1, 1000)));
    f.setStyle(textSlant == Slant::Kursiv    ? QFont::StyleItalic
               : textSlant == Slant::Oblique ? QFont::StyleOblique
                                              : QFont::StyleNormal);
    return f;
}

// A paragraph laid out to a width, measured on the PDF writer.
class Absatz
{
public:
    // Lays out the text once at construction. Each line gets the full width and is placed under
    // the one before it, and the sum of the line heights gives the paragraph's height. The layout
    // is measured on the given paint device, so heights match what is drawn on the PDF.
    Absatz(const QString& text, const QFont& grund, const QList<QTextLayout::FormatRange>& formate,
           Qt::Alignment paragraphAlignment, qreal breite, QPaintDevice* paintDevice)
        : m_layout(text, grund, paintDevice)
    {
        QTextOption option(paragraphAlignment);
        // Words longer than the width are broken anywhere rather than running past the edge.
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        m_layout.setTextOption(option);
        m_layout.setFormats(formate);
        m_layout.beginLayout();
        qreal y = 0;
        for (;;) {
            QTextLine textRow = m_layout.createLine();
            if (!textRow.isValid())
                break;
            textRow.setLineWidth(breite);
            textRow.setPosition(QPointF(0, y));
            y += textRow.height();
        }
        m_layout.endLayout();
        m_height = y;
    }

    qreal heightValue() const { return m_height; }
    int textLines() const { return m_layout.lineCount(); }
    QTextLine textRow(int i) const { return m_layout.lineAt(i); }
    void drawAt(QPainter& p, const QPointF& oben) const { m_layout.draw(&p, oben); }
    void drawLineAt(QPainter& p, int i, const QPointF& oben) const
    {
        // A line draws relative to the layout's origin: move that origin so the line's top lands on `oben`.
        const QTextLine z = m_layout.lineAt(i);
        z.draw(&p, QPointF(oben.x(), oben.y() - z.y()));
    }

private:
    QTextLayout m_layout;
    qreal m_height = 0;
};

// The document's XMP metadata: title, the event and its place and date, the program and its version.
QByteArray xmpMetadata(const ProtocolData& d)
{
    // Escapes &, <, > and quotes, so an event name with such characters cannot break the XML.
    auto x = [](const QString& s) { return s.toHtmlEscaped(); };
    const QString titel = TPrintHelper::footerTitleLine(d);
    // The same string as the writer's creator, used for both the creator tool and the producer
    // fields.
    const QString programm = QStringLiteral("Pegrix 2023 " PEGRIX_VERSION);
    const QString beschreibung = stripMarkup(d.Veranstaltung) + QStringLiteral(", ") + stripMarkup(d.Datum) +
                                 QStringLiteral(", ") + stripMarkup(d.Ort);
    const QString xml =
        QStringLiteral(
            "<?xpacket begin=\"\xFEFF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
            "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
            "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
            "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\"\n"
            " xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\"\n"
            " xmlns:pegrix=\"urn:pegrix:protocol:1\">\n"
            "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">%1</rdf:li></rdf:Alt></dc:title>\n"
            "<dc:description><rdf:Alt><rdf:li xml:lang=\"x-default\">%2</rdf:li></rdf:Alt></dc:description>\n"
            "<pegrix:event>%3</pegrix:event>\n"
            "<pegrix:date>%4</pegrix:date>\n"
            "<pegrix:place>%5</pegrix:place>\n"
            "<xmp:CreatorTool>%6</xmp:CreatorTool>\n"
            "<pdf:Producer>%6</pdf:Producer>\n"
            "<pdf:Keywords>%2</pdf:Keywords>\n"
            "</rdf:Description>\n"
            "</rdf:RDF>\n"
            "</x:xmpmeta>\n"
            "<?xpacket end=\"w\"?>")
            .arg(x(titel), x(beschreibung), x(stripMarkup(d.Veranstaltung)), x(stripMarkup(d.Datum)),
                 x(stripMarkup(d.Ort)), x(programm));
    // The packet is UTF-8, so names keep characters such as umlauts.
    return xml.toUtf8();
}

class PdfDocument
{
public:
    PdfDocument(QPdfWriter& writer, const ProtocolData& dataRecord) : m_writer(writer), m_data(dataRecord)
    {
        // The print time is taken once, so every page's footer shows the same time.
        m_printTime = Now();
    }

    // Must succeed before writeOut. The day file's hash is computed once here, before any page is
    // drawn, because every footer shows it.
    bool beginPainting()
    {
        if (!m_painter.begin(&m_writer))
            return false;
        m_page = 1;
        // The top margin for continued pages; heading() sets its own positions on page 1.
        m_y = 15 * zoom();
        m_dayFileHash = TPrintHelper::fileSha256(m_data.Tagesdatei);
        return true;
    }

    const QString& dayFileHash() const { return m_dayFileHash; }
    int graphMinuteVorne() const { return m_graphVon; }
    int graphMinuteHinten() const { return m_graphBis; }

    void writeOut()
    {
        heading();
        body();
        drawFooter();
        // Ending the painter finishes the PDF stream; the writer is destroyed only after that, in
        // ProtokollDrucken.
        m_painter.end();
    }

    int pagesDrawn() const { return m_page; }
    int graphPageNumber() const { return m_graphPageNumber; }
    const QRectF& grafikRect() const { return m_grafikRect; }

private:
    // Scale factor: PageWidth divided by 210.
    static qreal zoom() { return TPrintHelper::PageWidth / 210; }

    // A new page, portrait unless asked otherwise; a table running on repeats its headings on it.
    void startNewPage(bool quer = false)
    {
        // The footer goes on the page being left, before the page changes.
        drawFooter();
        if (quer != m_quer) {
            // The layout changes before newPage, so the new page gets the requested orientation.
            m_writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4),
                                               quer ? QPageLayout::Landscape : QPageLayout::Portrait,
                                               QMarginsF(0, 0, 0, 0), QPageLayout::Point));
            m_quer = quer;
        }
        m_writer.newPage();
        ++m_page;
        m_y = 15 * zoom();
        // Runs after m_y is reset, so repeated headings start at the top margin.
        if (m_continuedHeadings)
            m_continuedHeadings();
    }

    qreal pageWidth() const { return m_quer ? TPrintHelper::GraphPageWidth : TPrintHelper::PageWidth; }
    qreal pageHeight() const { return m_quer ? TPrintHelper::GraphPageHeight : TPrintHelper::PageHeight; }

    // y := y + d; past the limit a new page begins. Reports whether it did.
    bool advance(qreal d, qreal boundary)
    {
        // Callers mostly ignore the result; the flag matters only to callers that need to know a
        // break happened.
        m_y += d;
        if (m_y > boundary) {
            startNewPage();
            return true;
        }
        return false;
    }

    void text(qreal x, const QString& s, const QFont& f)
    {
        m_painter.setFont(f);
        m_painter.setPen(Qt::black);
        m_painter.drawText(QPointF(x, m_y), s);
    }

    void linie(qreal x1, qreal x2, qreal y, qreal breite)
    {
        m_painter.setPen(QPen(Qt::black, breite));
        m_painter.drawLine(QPointF(x1, y), QPointF(x2, y));
    }

    Absatz einfach(const QString& s, const QFont& f, Qt::Alignment a, qreal breite)
    {
        return Absatz(s, f, {}, a, breite, &m_writer);
    }

    // Three lines below a rule 42 above the page's foot, each one line high whatever its text: the
    // title line is shortened to the width rather than wrapped onto the next.
    void drawFooter()
    {
        // Portrait: the rule from 90 to 560 and the lines centred over it (a full line centred in 505 from
        // 90 would touch the paper's edge); the graph page: 40 to 802.
        const qreal regel = pageHeight() - 42;
        // The footer's left edge and width depend on orientation, so the graph page's footer spans
        // that page's wider rule.
        const qreal links = m_quer ? 40 : 90;
        const qreal breite = m_quer ? pageWidth() - 80 : TPrintHelper::FooterWidth;
        linie(links, m_quer ? pageWidth() - 40 : 560, regel, 1);
        // Overwrites m_y; startNewPage or the end of painting follows, so the cursor is not used
        // again on this page.
        m_y = regel + 2;
        const QFont f = lettering(TPrintHelper::FooterFontSize);
        m_painter.setPen(Qt::black);
        const QFont klein = lettering(TPrintHelper::FooterFontSize - 1);
        const QList<QPair<QString, QFont>> zeilen = {
            {TPrintHelper::fitFooterTitle(m_data, f, breite, &m_writer), f},
            {TPrintHelper::footerPrintLine(m_printTime, m_page), f},
            {TPrintHelper::fitFooterFileLine(m_data.Tagesdatei, m_dayFileHash, klein, breite, &m_writer),
             klein},
        };
        for (const auto& [z, font] : zeilen) {
            const Absatz a = einfach(z, font, Qt::AlignHCenter, breite);
            // One line only: whatever does not fit was shortened before.
            if (a.textLines() > 0)
                a.drawLineAt(m_painter, 0, QPointF(links, m_y));
            // A fixed step of 10 per line, so the three lines keep their places whatever their
            // heights.
            m_y += 10;
        }
    }

    void heading()
    {
        // Page 1 uses fixed positions: title baseline at 90, a 3-point rule at 100, content from
        // 130.
        m_y = 90;
        text(90, GetText(1901), lettering(16, 700));
        if (!m_data.Logo.isNull())
            m_painter.drawImage(TPrintHelper::LogoRect(m_data.Logo.size()), m_data.Logo);
        m_y = 100;
        linie(90, 530, 100, 3);
        m_y = 130;
    }

    // A section: title, then every line of the text as a paragraph with the markup.
    void sectionFor(const QString& titel, const QString& inhalt, bool umbruchDanach = true)
    {
        // Advancing by 1 starts a new page when the cursor is already past the title limit, so a
        // title never sits alone at a page's foot.
        advance(1, TPrintHelper::TitleBreakLimit);
        text(90, titel, lettering(12, 700));
        m_y += 5;
        // The carried state is reset for each section, so one section's size or alignment never
        // spills into the next.
        MarkupState currentState;
        // An empty text gives no lines at all, not one empty paragraph.
        const QStringList textLines = inhalt.isEmpty() ? QStringList() : inhalt.split(QLatin1Char('\n'));
        for (QString z : textLines) {
            if (z.endsWith(QLatin1Char('\r')))
                z.chop(1);
            const MarkupLine m = parseMarkupLine(z, currentState);
            currentState = m.Danach;
            absatz(m);
        }
        if (umbruchDanach)
            advance(20, TPrintHelper::TitleBreakLimit);
        else
            m_y += 20; // the next page follows anyway: no empty page in between
    }

    void absatz(const MarkupLine& m)
    {
        QString s;
        QList<QTextLayout::FormatRange> formate;
        for (const MarkupRun& l : m.styledRuns) {
            QTextLayout::FormatRange r;
            r.start = int(s.size());
            r.length = int(l.Text.size());
            r.format.setFont(lettering(l.fontSize, l.Gewicht, l.fontSlant), QTextCharFormat::FontPropertiesAll);
            r.format.setForeground(Qt::black);
            formate.append(r);
            s += l.Text;
        }
        const Absatz a(s, lettering(m.fontSize), formate, m.textAlignment, 465, &m_writer);
        m_painter.setPen(Qt::black);
        // The room on a fresh page below the top margin.
        const qreal pageSpace = TPrintHelper::TextBreakLimit - 15 * zoom();
        // Draws the paragraph whole when it fits here, or when it would fit on an empty page; in
        // the second case it first starts that page. Only a paragraph taller than a whole page is
        // split.
        if (m_y + a.heightValue() <= TPrintHelper::TextBreakLimit || a.heightValue() <= pageSpace) {
            if (m_y + a.heightValue() > TPrintHelper::TextBreakLimit)
                startNewPage();
            a.drawAt(m_painter, QPointF(110, m_y));
            m_y += a.heightValue() + 5;
            return;
        }
        // Taller than a whole page: line by line, continuing on the next pages.
        for (int i = 0; i < a.textLines(); ++i) {
            const qreal h = a.textRow(i).height();
            // Breaks only when the cursor is below the top margin, so a single line that is too
            // tall is drawn anyway instead of producing empty pages.
            if (m_y + h > TPrintHelper::TextBreakLimit && m_y > 15 * zoom())
                startNewPage();
            a.drawLineAt(m_painter, i, QPointF(110, m_y));
            m_y += h;
        }
        m_y += 5;
    }

    void body()
    {
        const ProtocolData& d = m_data;
        // The first section's text is built from event, date and place, one per line, so each goes
        // through the markup.
        sectionFor(d.eventTitle,
                  d.Veranstaltung + QLatin1Char('\n') + d.Datum + QLatin1Char('\n') + d.Ort);
        summary();
        for (const ProtocolData::PrintSection* a :
             {&d.Veranstalter, &d.Ablauf, &d.Bedienpersonal, &d.Immissionsort, &d.Beschallungsanlage,
              &d.Messtechniker, &d.Messgeraete, &d.Kalibrierung, &d.Korrektur, &d.Ereignisse, &d.Bemerkungen})
            sectionFor(a->Titel, a->Text);
        if (!d.PrintHinweis.isEmpty())
            sectionFor(QStringLiteral("Information"), d.PrintHinweis);
        tabelle();
        sectionFor(GetText(1903),
                   GetText(1904) + QStringLiteral("\n\n\n\n") + QString(56, QLatin1Char('_')) +
                       QLatin1Char('\n') + GetText(1905),
                   false);
        grafik();
    }

    QList<TGrenzwert> limits() const
    {
        TStringIniFile info;
        info.SetAsString(m_data.Info);
        TGrafikHelper g;
        g.InitProtokoll(&m_data.Tageswerte, &info);
        // The setup section is numbered from 1, so SetupIndex 0 reads "Einstellung_1". The two
        // channel letters come from the graph helper set up with the same info.
        return GrenzwerteDerEinstellung(m_data.Einstellungen,
                                        QStringLiteral("Einstellung_%1").arg(m_data.SetupIndex + 1),
                                        g.channelLetter(0), g.channelLetter(1));
    }

    // The measured span with the date of its first measured minute: "13.12.2026 20:00 – 14.12.2026 00:00".
    QString spanText(const TEinhaltungsBericht& b) const
    {
        if (!b.gemessen)
            return GetText(1921);
        const TMwTag& tag = m_data.Tageswerte;
        TDateTime tagStart = 0;
        for (int m = 0; m < TMwTag::MinutesPerDay; ++m)
            if (tag.Minute(m).SekundenGemessen > 0) {
                // The floor of the first measured minute's time is its date at midnight (TDateTime
                // counts in days).
                tagStart = std::floor(tag.Minute(m).Zeit);
                break;
            }
        const TDateTime von = tagStart + tag.MinuteToTime(b.MinuteVon);
        // TDateTime counts in days, so the span's minutes are divided by 1440. Example: MinuteVon
        // 1200 and MinuteBis 1440 end the span 4 hours after its start.
        const TDateTime bis = von + (b.MinuteBis - b.MinuteVon) / 1440.0;
        // Minutes without their own time (never stamped) give the clock times only.
        const QString muster = tagStart >= 1 ? QStringLiteral("dd.mm.yyyy hh:mm") : QStringLiteral("hh:mm");
        return FormatDateTime(muster, von) + QStringLiteral(" – ") + FormatDateTime(muster, bis);
    }

    QString clock(const TMwTag& tag, int minute) const
    {
        return FormatDateTime(QStringLiteral("hh:mm"), tag.MinuteToTime(minute));
    }

    // The day against the setup's limits, right after the event: what an authority looks for first.
    void summary()
    {
        const TMwTag& tag = m_data.Tageswerte;
        const TEinhaltungsBericht b = einhaltungBerechnen(tag, limits());
        advance(1, TPrintHelper::TitleBreakLimit);
        text(90, GetText(1911), lettering(12, 700));
        m_y += 5;
        const QFont normal9 = lettering(9);
        const QFont fett8 = lettering(8, 700);
        auto zeile = [&](const QString& s, const QFont& f) {
            const Absatz a = einfach(s, f, Qt::AlignLeft, 465);
            if (m_y + a.heightValue() > TPrintHelper::TextBreakLimit)
                startNewPage();
            a.drawAt(m_painter, QPointF(110, m_y));
            m_y += a.heightValue() + 3;
        };
        if (!b.gemessen) {
            zeile(GetText(1912) + QStringLiteral(": ") + GetText(1921), normal9);
            advance(20, TPrintHelper::TitleBreakLimit);
            return;
        }
        // Rounds to the nearest minute: 5430 s gives 91 min, printed as "1 h 31 min".
        const long min = (b.SekundenGemessen + 30) / 60;
        zeile(GetText(1912) + QStringLiteral(": ") + spanText(b) + QStringLiteral(", ") +
                  QStringLiteral("%1 h %2 min ").arg(min / 60).arg(min % 60, 2, 10, QLatin1Char('0')) +
                  GetText(1923),
              normal9);
        m_y += 2;
        struct Spalte
        {
            qreal x, breite;
            Qt::Alignment a;
        };
        static const Spalte kSpalten[7] = {{110, 105, Qt::AlignLeft}, {215, 55, Qt::AlignRight},
                                           {275, 70, Qt::AlignLeft},  {345, 55, Qt::AlignRight},
                                           {400, 60, Qt::AlignRight}, {460, 55, Qt::AlignRight},
                                           {515, 60, Qt::AlignRight}};
        auto reihe = [&](const QStringList& texte, const QFont& f) {
            std::vector<std::unique_ptr<Absatz>> zellen;
            qreal h = 0;
            for (int i = 0; i < 7; ++i) {
                zellen.push_back(std::make_unique<Absatz>(texte.value(i), f,
                                                          QList<QTextLayout::FormatRange>(), kSpalten[i].a,
                                                          kSpalten[i].breite - 4, &m_writer));
                // A row is as tall as its tallest cell.
                h = std::max(h, zellen.back()->heightValue());
            }
            if (m_y + h > TPrintHelper::TextBreakLimit)
                startNewPage();
            for (int i = 0; i < 7; ++i)
                zellen[size_t(i)]->drawAt(m_painter,
                                          QPointF(kSpalten[i].x, m_y + h - zellen[size_t(i)]->heightValue()));
            m_y += h + 3;
        };
        // The little table stays on one page with its headings: two heading lines and a row per limit.
        if (m_y + 24 + 14 * b.zeilen.size() > TPrintHelper::TextBreakLimit)
            startNewPage();
        reihe({GetText(1913), GetText(1914), GetText(1924), GetText(1915), GetText(1916), GetText(1917),
               GetText(1918)},
              fett8);
        linie(110, 575, m_y - 1, 0.5);
        m_y += 1;
        const QString strich = QStringLiteral("–");
        bool fensterZeilen = false;
        for (const TEinhaltung& e : b.zeilen) {
            const bool leq = e.Grenzwert.art == TGrenzwert::Art::Leq30;
            const bool fenster = e.Grenzwert.art == TGrenzwert::Art::Leq;
            fensterZeilen = fensterZeilen || fenster;
            QStringList t{e.Grenzwert.name + QStringLiteral(" ") +
                          FormatFloat(QStringLiteral("0.0"), e.Grenzwert.Pegel) + QStringLiteral(" dB")};
            if (!e.hatWert) {
                // A limit with nothing measured on its channel gets a dash in all six value
                // columns.
                t << strich << strich << strich << strich << strich << strich;
            } else if (fenster) {
                // A preset's Leq window: where its highest window lay, clock blocks over (a sliding window
                // has none), the minutes the window was over, its energy against the limit.
                t << FormatFloat(QStringLiteral("0.0"), e.Hoechstwert) + QStringLiteral(" dB");
                t << clock(tag, e.hoechstMinute) + QStringLiteral("–") +
                         clock(tag, e.hoechstMinute + e.Grenzwert.minuten);
                t << (e.Grenzwert.gleitend ? strich : QString::number(e.halbstundenUeber));
                t << QStringLiteral("%1 min").arg(e.fensterUeber);
                t << strich;
                t << FormatFloat(QStringLiteral("0.0"), e.hoechsteDosis) + QStringLiteral(" %");
            } else {
                t << FormatFloat(QStringLiteral("0.0"), e.Hoechstwert) + QStringLiteral(" dB");
                // A Leq30 limit shows its half-hour span; a peak limit shows only the minute.
                t << (leq ? clock(tag, e.hoechstMinute) + QStringLiteral("–") +
                                clock(tag, e.hoechstMinute + 30)
                          : clock(tag, e.hoechstMinute));
                t << QString::number(e.halbstundenUeber);
                t << (leq ? QStringLiteral("%1 min").arg(e.minutenUeber) : strich);
                t << (leq ? strich : QString::number(e.spitzenUeber));
                t << (leq ? FormatFloat(QStringLiteral("0.0"), e.hoechsteDosis) + QStringLiteral(" %")
                          : strich);
            }
            reihe(t, normal9);
        }
        // The italic note is always printed; the note for window rows only when at least one limit
        // is a window.
        zeile(GetText(1922), lettering(8, 400, Slant::Kursiv));
        if (fensterZeilen)
            zeile(GetText(1925), lettering(8, 400, Slant::Kursiv));
        advance(20, TPrintHelper::TitleBreakLimit);
    }

    // A size-9 paragraph right-aligned so that it ends at x.
    void rechts(qreal x, const QString& s, bool fett)
    {
        m_painter.setPen(Qt::black);
        // Draws a 60-wide paragraph whose right edge is at x.
        einfach(s, lettering(9, fett ? 700 : 400), Qt::AlignRight, 60)
            .drawAt(m_painter, QPointF(x - 60, m_y));
    }

    void tabelle()
    {
        // If the cursor is already past the title limit, the table starts on a new page so its
        // headings have room.
        if (m_y > TPrintHelper::TitleBreakLimit)
            startNewPage();
        tableHeadings();
        // Rows that run on to another page find the same headings above them there.
        m_continuedHeadings = [this] { tableHeadings(); };
        tableRows();
        // Cleared again, so page breaks later in the document (the signature, the graph page) do
        // not repeat the table's headings.
        m_continuedHeadings = nullptr;
        advance(20, TPrintHelper::GraphBreakLimit);
    }

    // The right edges of the four value columns, one row for each channel.
    static constexpr qreal kColumns[2][4] = {{250, 290, 330, 370}, {430, 470, 510, 550}};

    void tableHeadings()
    {
        text(90, GetText(1906), lettering(12, 700));
        m_y += 10;
        TStringIniFile info;
        info.SetAsString(m_data.Info);
        const QFont fett9 = lettering(9, 700);
        for (int c = 0; c < 2; ++c) {
            // Each channel's frequency weighting is read from the day's info; "?" when it is
            // missing.
            const QString filter = info.ReadString(QStringLiteral("Kanal %1").arg(c),
                                                   QStringLiteral("Filter"), QStringLiteral("?"));
            text(c == 0 ? 270 : 450, GetText(1603) + QLatin1Char(' ') + filter + QStringLiteral(" [dB]"),
                 fett9);
        }
        m_y += 12;
        text(110, GetText(1601), fett9);
        text(190, GetText(1602), fett9);
        // drawText puts its baseline at m_y, while the right-aligned cells put their top at m_y.
        // Moving up by 9 puts both on the same row.
        m_y -= 9;
        static const char* kHeadings[4] = {"Leq", "Lmax", "Lpeak", "Leq30"};
        for (int c = 0; c < 2; ++c)
            for (int k = 0; k < 4; ++k)
                rechts(kColumns[c][k], QString::fromLatin1(kHeadings[k]), true);
        m_y += 25;
    }

    void tableRows()
    {
        const QFont normal9 = lettering(9);
        const TMwTag& tag = m_data.Tageswerte;
        bool previousHadData = false;
        // Only measured half-hours get a row.
        for (int k = TMwTag::FirstIndex; k <= TMwTag::LastIndex; ++k) {
            const TMwHalbeStunde& hs = tag.HalbeStunde(k);
            if (hs.SekundenGemessen == 0) {
                // A run of empty half-hours gives one gap, leading ones none.
                if (previousHadData)
                    advance(20, TPrintHelper::TextBreakLimit);
                previousHadData = false;
                continue;
            }
            text(110, FormatDateTime(QStringLiteral("dd.mm.yy hh:mm"), hs.Zeit), normal9);
            text(190, QString::number(hs.SekundenGemessen), normal9);
            m_y -= 9;
            for (int c = 0; c < 2; ++c) {
                const uint16_t valueSet[4] = {hs.Leq[c], hs.Lmax[c], hs.Lpeak[c], hs.Leq30[c]};
                for (int w = 0; w < 4; ++w)
                    rechts(kColumns[c][w], FormatFloat(QStringLiteral("0.0"), valueSet[w] / 100.0), false);
            }
            advance(20, TPrintHelper::TextBreakLimit);
            previousHadData = true;
        }
    }

    // The graph on a landscape page of its own, across its width, with the limits as lines.
    void grafik()
    {
        // Starts a landscape page, which also draws the footer of the last portrait page.
        startNewPage(true);
        text(40, QStringLiteral("Minutenverlauf"), lettering(12, 700));
        TStringIniFile info;
        info.SetAsString(m_data.Info);
        TGrafikHelper g;
        g.InitProtokoll(&m_data.Tageswerte, &info);
        // Loads the setup's display values only when settings exist.
        if (m_data.Einstellungen)
            g.LoadIniValues(*m_data.Einstellungen,
                            QStringLiteral("Einstellung_%1").arg(m_data.SetupIndex + 1),
                            QStringLiteral("Vu"));
        g.setGrenzwerte(limits());
        TPrintHelper::graphMinutes(m_data, m_graphVon, m_graphBis);
        g.SetMinuteMinMax(m_graphVon, m_graphBis);
        const TMwTag& tag = m_data.Tageswerte;
        // An empty limit list is enough here: only the span from the report is needed.
        QString unter = GetText(1912) + QStringLiteral(": ") + spanText(einhaltungBerechnen(tag, {}));
        for (const TGrenzwert& l : g.Grenzwerte())
            unter += QStringLiteral("     ") + GetText(1913) + QStringLiteral(" ") + l.name +
                     QStringLiteral(" ") + FormatFloat(QStringLiteral("0.0"), l.Pegel) +
                     QStringLiteral(" dB");
        text(40 + 120, unter, lettering(9));
        // The graph fills the width between margins of 40, from 14 below the title line down to 10
        // above the footer rule.
        const QRectF feld(40, m_y + 14, pageWidth() - 80, pageHeight() - 42 - 10 - (m_y + 14));
        g.ResizeSeite(feld, TPrintHelper::GraphFontSize);
        m_painter.save();
        // The clip is one point larger than the field, so lines on its border are still drawn.
        m_painter.setClipRect(feld.adjusted(-1, -1, 1, 1));
        g.Paint(m_painter, feld, true, true);
        m_painter.restore();
        // Page and field are kept for the result.
        m_graphPageNumber = m_page;
        m_grafikRect = feld;
        m_y = feld.bottom();
    }

    QPdfWriter& m_writer;
    const ProtocolData& m_data;
    QPainter m_painter;
    TDateTime m_printTime = 0;
    int m_page = 0;
    qreal m_y = 0;
    int m_graphPageNumber = 0;
    QRectF m_grafikRect;
    bool m_quer = false;
    QString m_dayFileHash;
    int m_graphVon = 0;
    int m_graphBis = 0;
    std::function<void()> m_continuedHeadings;
};

} // namespace

QString TPrintHelper::footerTitleLine(const ProtocolData& dataRecord)
{
    return GetText(1901) + QStringLiteral("     ") + stripMarkup(dataRecord.Veranstaltung) +
           QStringLiteral("   ") + stripMarkup(dataRecord.Datum) + QStringLiteral("   ") +
           stripMarkup(dataRecord.Ort);
}

QString TPrintHelper::fitFooterTitle(const ProtocolData& dataRecord, const QFont& font, qreal width,
                                     const QPaintDevice* device)
{
    // Measures on the PDF device when one is given, so the fitted width matches what is drawn.
    const QFontMetricsF fm = device ? QFontMetricsF(font, device) : QFontMetricsF(font);
    const QString line = footerTitleLine(dataRecord);
    if (fm.horizontalAdvance(line) <= width)
        return line;
    const QString vorne = GetText(1901) + QStringLiteral("     ");
    const QString hinten = QStringLiteral("   ") + stripMarkup(dataRecord.Datum) + QStringLiteral("   ") +
                           stripMarkup(dataRecord.Ort);
    const qreal frei = width - fm.horizontalAdvance(vorne) - fm.horizontalAdvance(hinten);
    // Only the event name is shortened, and only when more than "………" fits in the room left.
    // Otherwise the whole line is cut at its end.
    if (frei > fm.horizontalAdvance(QStringLiteral("………")))
        return vorne + fm.elidedText(stripMarkup(dataRecord.Veranstaltung), Qt::ElideRight, frei) + hinten;
    return fm.elidedText(line, Qt::ElideRight, width);
}

QString TPrintHelper::footerPrintLine(TDateTime printTime, int pageItem)
{
    return GetText(1902) + FormatDateTime(QStringLiteral("dd.mm.yyyy   hh:mm:ss"), printTime) +
           QStringLiteral("      Seite ") + QString::number(pageItem);
}

QString TPrintHelper::footerFileLine(const QString& dayFile, const QString& sha256)
{
    if (dayFile.isEmpty())
        return GetText(1919) + QStringLiteral(": ") + GetText(1920);
    return GetText(1919) + QStringLiteral(" \"") + QFileInfo(dayFile).fileName() +
           QStringLiteral("\"   SHA-256 ") + (sha256.isEmpty() ? QStringLiteral("?") : sha256);
}

QString TPrintHelper::fitFooterFileLine(const QString& dayFile, const QString& sha256, const QFont& font,
                                        qreal width, const QPaintDevice* device)
{
    const QFontMetricsF fm = device ? QFontMetricsF(font, device) : QFontMetricsF(font);
    const QString line = footerFileLine(dayFile, sha256);
    // The line is returned unchanged when it fits or when there is no day file.
    if (dayFile.isEmpty() || fm.horizontalAdvance(line) <= width)
        return line;
    // The hash stays whole: the file name gives way in its middle.
    const QString name = QFileInfo(dayFile).fileName();
    const qreal rest = fm.horizontalAdvance(line) - fm.horizontalAdvance(name);
    // The room for the name is the width minus everything else on the line, never below 0. The
    // hash is therefore never shortened, even if the line still overflows.
    const QString kurz = fm.elidedText(name, Qt::ElideMiddle, std::max<qreal>(0, width - rest));
    return GetText(1919) + QStringLiteral(" \"") + kurz + QStringLiteral("\"   SHA-256 ") +
           (sha256.isEmpty() ? QStringLiteral("?") : sha256);
}

// Returns an empty string when there is no path, the file cannot be opened or reading fails;
// otherwise the hash as lower-case hex.
QString TPrintHelper::fileSha256(const QString& path)
{
    if (path.isEmpty())
        return {};
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash h(QCryptographicHash::Sha256);
    if (!h.addData(&f))
        return {};
    return QString::fromLatin1(h.result().toHex());
}

void TPrintHelper::graphMinutes(const ProtocolData& dataRecord, int& von, int& bis)
{
    // The whole range is used when asked for, or when the day has no measured minute.
    if (dataRecord.graphWholeDay || !measuredSpan(dataRecord.Tageswerte, von, bis)) {
        von = TGrafikHelper::FirstMinute;
        bis = TGrafikHelper::LastMinute;
    }
}

QRectF TPrintHelper::LogoRect(const QSize& imageSize)
{
    const QRectF feld(430, 20, 100, 70);
    // An empty image gives a null rectangle and avoids a division by zero below.
    if (imageSize.isEmpty())
        return QRectF();
    // Scales to fit the 100 × 70 box at (430, 20), keeping the aspect ratio, and centres it.
    // Example: a 200 × 100 image gives s = 0.5, so 100 × 50 drawn from y = 30.
    const qreal s = std::min(feld.width() / imageSize.width(), feld.height() / imageSize.height());
    const QSizeF sizeValue(imageSize.width() * s, imageSize.height() * s);
    return QRectF(QPointF(feld.center().x() - sizeValue.width() / 2, feld.center().y() - sizeValue.height() / 2),
                  sizeValue);
}

PrintResult TPrintHelper::ProtokollDrucken(const QString& AFileName, const ProtocolData& dataRecord)
{
    PrintResult ergebnis;
    // QSaveFile writes to a temporary file; an existing protocol is replaced only by commit.
    QSaveFile dataFile(AFileName);
    if (!dataFile.open(QIODevice::WriteOnly)) {
        ergebnis.Fehler = dataFile.errorString();
        return ergebnis;
    }
    {
        QPdfWriter writer(&dataFile);
        // At 72 dpi one unit is one point, the unit of every coordinate in PdfDocument.
        writer.setResolution(72);
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                         QMarginsF(0, 0, 0, 0), QPageLayout::Point));
        writer.setCreator(QStringLiteral("Pegrix 2023 " PEGRIX_VERSION));
        writer.setTitle(footerTitleLine(dataRecord));
        writer.setDocumentXmpMetadata(xmpMetadata(dataRecord));
        PdfDocument pdfDocument(writer, dataRecord);
        if (!pdfDocument.beginPainting()) {
            // Cancelling leaves any existing file as it was; "PDF" stands in as the error text
            // when the file gives none.
            dataFile.cancelWriting();
            ergebnis.Fehler = dataFile.errorString().isEmpty() ? QStringLiteral("PDF") : dataFile.errorString();
            return ergebnis;
        }
        pdfDocument.writeOut();
        ergebnis.pageCount = pdfDocument.pagesDrawn();
        ergebnis.graphPage = pdfDocument.graphPageNumber();
        ergebnis.GrafikRect = pdfDocument.grafikRect();
        ergebnis.graphMinuteVorne = pdfDocument.graphMinuteVorne();
        ergebnis.graphMinuteHinten = pdfDocument.graphMinuteHinten();
        ergebnis.dayFileSha256 = pdfDocument.dayFileHash();
    }
    // If commit fails, the page figures are zeroed, so a caller cannot take the result as a
    // written document.
    if (!dataFile.commit()) {
        ergebnis.Fehler = dataFile.errorString();
        ergebnis.pageCount = 0;
        ergebnis.graphPage = 0;
        return ergebnis;
    }
    ergebnis.Ok = true;
    return ergebnis;
}

#include "printing/PrintHelper.h"

#include "core/StringIniFile.h"
#include "displays/GrafikHelper.h"
#include "localisation/Sprache.h"
#include "platform/Clock.h"
#include "platform/CustomIniFile.h"
#include "platform/Formatting.h"
#include "printing/Markup.h"

#include <QFont>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTextLayout>
#include <algorithm>
#include <memory>

namespace {

// Embedded into the PDF; metric-compatible with the common office sans serif.
const QString kFontFamily = QStringLiteral("Liberation Sans");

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
    Absatz(const QString& text, const QFont& grund, const QList<QTextLayout::FormatRange>& formate,
           Qt::Alignment paragraphAlignment, qreal breite, QPaintDevice* paintDevice)
        : m_layout(text, grund, paintDevice)
    {
        QTextOption option(paragraphAlignment);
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

class PdfDocument
{
public:
    PdfDocument(QPdfWriter& writer, const ProtocolData& dataRecord) : m_writer(writer), m_data(dataRecord)
    {
        m_printTime = Now();
    }

    bool beginPainting()
    {
        if (!m_painter.begin(&m_writer))
            return false;
        m_page = 1;
        m_y = 15 * zoom();
        return true;
    }

    void writeOut()
    {
        heading();
        body();
        drawFooter();
        m_painter.end();
    }

    int pagesDrawn() const { return m_page; }
    int graphPageNumber() const { return m_graphPageNumber; }
    const QRectF& grafikRect() const { return m_grafikRect; }

private:
    static qreal zoom() { return TPrintHelper::PageWidth / 210; }

    void startNewPage()
    {
        drawFooter();
        m_writer.newPage();
        ++m_page;
        m_y = 15 * zoom();
    }

    // y := y + d; past the limit a new page begins. Reports whether it did.
    bool advance(qreal d, qreal boundary)
    {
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

    void drawFooter()
    {
        m_y = 800;
        linie(90, 560, 800, 1);
        m_y = 806;
        const QFont f = lettering(8);
        m_painter.setPen(Qt::black);
        einfach(TPrintHelper::footerTitleLine(m_data), f, Qt::AlignHCenter, 505)
            .drawAt(m_painter, QPointF(90, m_y));
        m_y += 12;
        einfach(TPrintHelper::footerPrintLine(m_printTime, m_page), f, Qt::AlignHCenter, 505)
            .drawAt(m_painter, QPointF(90, m_y));
    }

    void heading()
    {
        m_y = 90;
        text(90, GetText(1901), lettering(16, 700));
        if (!m_data.Logo.isNull())
            m_painter.drawImage(TPrintHelper::LogoRect(m_data.Logo.size()), m_data.Logo);
        m_y = 100;
        linie(90, 530, 100, 3);
        m_y = 130;
    }

    // A section: title, then every line of the text as a paragraph with the markup.
    void sectionFor(const QString& titel, const QString& inhalt)
    {
        advance(1, TPrintHelper::TitleBreakLimit);
        text(90, titel, lettering(12, 700));
        m_y += 5;
        MarkupState currentState;
        const QStringList textLines = inhalt.isEmpty() ? QStringList() : inhalt.split(QLatin1Char('\n'));
        for (QString z : textLines) {
            if (z.endsWith(QLatin1Char('\r')))
                z.chop(1);
            const MarkupLine m = parseMarkupLine(z, currentState);
            currentState = m.Danach;
            absatz(m);
        }
        advance(20, TPrintHelper::TitleBreakLimit);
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
        const qreal pageSpace = TPrintHelper::TextBreakLimit - 15 * zoom();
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
        sectionFor(d.eventTitle,
                  d.Veranstaltung + QLatin1Char('\n') + d.Datum + QLatin1Char('\n') + d.Ort);
        for (const ProtocolData::PrintSection* a :
             {&d.Veranstalter, &d.Ablauf, &d.Bedienpersonal, &d.Immissionsort, &d.Beschallungsanlage,
              &d.Messtechniker, &d.Messgeraete, &d.Kalibrierung, &d.Korrektur, &d.Ereignisse, &d.Bemerkungen})
            sectionFor(a->Titel, a->Text);
        if (!d.PrintHinweis.isEmpty())
            sectionFor(QStringLiteral("Information"), d.PrintHinweis);
        tabelle();
        grafik();
        sectionFor(GetText(1903), GetText(1904) + QStringLiteral("\n\n\n\n") + QString(56, QLatin1Char('_')) +
                                     QLatin1Char('\n') + GetText(1905));
    }

    // A size-9 paragraph right-aligned so that it ends at x.
    void rechts(qreal x, const QString& s, bool fett)
    {
        m_painter.setPen(Qt::black);
        einfach(s, lettering(9, fett ? 700 : 400), Qt::AlignRight, 60)
            .drawAt(m_painter, QPointF(x - 60, m_y));
    }

    void tabelle()
    {
        static const qreal kColumns[2][4] = {{250, 290, 330, 370}, {430, 470, 510, 550}};
        if (m_y > TPrintHelper::TitleBreakLimit)
            startNewPage();
        text(90, GetText(1906), lettering(12, 700));
        m_y += 10;
        TStringIniFile info;
        info.SetAsString(m_data.Info);
        const QFont fett9 = lettering(9, 700);
        for (int c = 0; c < 2; ++c) {
            const QString filter = info.ReadString(QStringLiteral("Kanal %1").arg(c),
                                                   QStringLiteral("Filter"), QStringLiteral("?"));
            text(c == 0 ? 270 : 450, GetText(1603) + QLatin1Char(' ') + filter + QStringLiteral(" [dB]"),
                 fett9);
        }
        m_y += 12;
        text(110, GetText(1601), fett9);
        text(190, GetText(1602), fett9);
        m_y -= 9;
        static const char* kHeadings[4] = {"Leq", "Lmax", "Lpeak", "Leq30"};
        for (int c = 0; c < 2; ++c)
            for (int k = 0; k < 4; ++k)
                rechts(kColumns[c][k], QString::fromLatin1(kHeadings[k]), true);
        m_y += 25;
        const QFont normal9 = lettering(9);
        const TMwTag& tag = m_data.Tageswerte;
        bool previousHadData = false;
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
        advance(20, TPrintHelper::GraphBreakLimit);
    }

    void grafik()
    {
        const TPrintHelper::GraphWindow win = TPrintHelper::graphWindow(m_data.Tageswerte);
        const qreal bw = win.pixelWidth;
        const qreal bh = TPrintHelper::GraphHeight;
        qreal breite = 440;
        qreal heightValue = bh * 440 / bw;
        if (heightValue > 300) {
            heightValue = 300;
            breite = bw * 300 / bh;
        }
        if (m_y + heightValue + 20 > TPrintHelper::GraphBreakLimit)
            startNewPage();
        sectionFor(QStringLiteral("Minutenverlauf"), QString());

        TStringIniFile info;
        info.SetAsString(m_data.Info);
        TGrafikHelper g;
        g.InitProtokoll(&m_data.Tageswerte, &info);
        if (m_data.Einstellungen)
            g.LoadIniValues(*m_data.Einstellungen,
                            QStringLiteral("Einstellung_%1").arg(m_data.SetupIndex + 1),
                            QStringLiteral("Vu"));
        g.ResizeProtokoll(QRectF(0, 0, bw - 6, bh));
        g.SetMinuteMinMax(win.MinuteVorne, win.MinuteHinten);

        // The canvas of bw x 800 is drawn as vectors, scaled onto the page.
        m_painter.save();
        m_painter.translate(90, m_y);
        m_painter.scale(breite / bw, heightValue / bh);
        const QRectF leinwand(0, 0, bw, bh);
        m_painter.setClipRect(leinwand);
        m_painter.fillRect(leinwand, Qt::white);
        g.Paint(m_painter, leinwand, true, true);
        m_painter.restore();
        m_graphPageNumber = m_page;
        m_grafikRect = QRectF(90, m_y, breite, heightValue);
        advance(heightValue + 10, TPrintHelper::GraphBreakLimit);
    }

    QPdfWriter& m_writer;
    const ProtocolData& m_data;
    QPainter m_painter;
    TDateTime m_printTime = 0;
    int m_page = 0;
    qreal m_y = 0;
    int m_graphPageNumber = 0;
    QRectF m_grafikRect;
};

} // namespace

QString TPrintHelper::footerTitleLine(const ProtocolData& dataRecord)
{
    return GetText(1901) + QStringLiteral("     ") + dataRecord.Veranstaltung + QStringLiteral("   ") +
           dataRecord.Datum + QStringLiteral("   ") + dataRecord.Ort;
}

QString TPrintHelper::footerPrintLine(TDateTime printTime, int pageItem)
{
    return GetText(1902) + FormatDateTime(QStringLiteral("dd.mm.yyyy   hh:mm:ss"), printTime) +
           QStringLiteral("      Seite ") + QString::number(pageItem);
}

void TPrintHelper::measuredHalfHourRange(const TMwTag& tag, int& erste, int& letzte)
{
    erste = -1;
    letzte = -1;
    for (int k = 0; k <= TMwTag::LastIndex; ++k) {
        if (tag.HalbeStunde(k).SekundenGemessen == 0)
            continue;
        if (erste < 0)
            erste = k;
        letzte = k;
    }
}

TPrintHelper::GraphWindow TPrintHelper::graphWindow(const TMwTag& tag)
{
    int erste = -1;
    int letzte = -1;
    measuredHalfHourRange(tag, erste, letzte);
    GraphWindow f;
    if (erste < 0)
        return f; // nothing measured: the first half-hour on the narrowest canvas
    f.pixelWidth = std::max(60, 60 * (letzte - erste + 1));
    f.MinuteVorne = erste * 30;
    f.MinuteHinten = letzte * 30 + 30;
    return f;
}

QRectF TPrintHelper::LogoRect(const QSize& imageSize)
{
    const QRectF feld(430, 20, 100, 70);
    if (imageSize.isEmpty())
        return QRectF();
    const qreal s = std::min(feld.width() / imageSize.width(), feld.height() / imageSize.height());
    const QSizeF sizeValue(imageSize.width() * s, imageSize.height() * s);
    return QRectF(QPointF(feld.center().x() - sizeValue.width() / 2, feld.center().y() - sizeValue.height() / 2),
                  sizeValue);
}

PrintResult TPrintHelper::ProtokollDrucken(const QString& AFileName, const ProtocolData& dataRecord)
{
    PrintResult ergebnis;
    QSaveFile dataFile(AFileName);
    if (!dataFile.open(QIODevice::WriteOnly)) {
        ergebnis.Fehler = dataFile.errorString();
        return ergebnis;
    }
    {
        QPdfWriter writer(&dataFile);
        writer.setResolution(72);
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                         QMarginsF(0, 0, 0, 0), QPageLayout::Point));
        writer.setCreator(QStringLiteral("Pegrix 2023"));
        writer.setTitle(footerTitleLine(dataRecord));
        PdfDocument pdfDocument(writer, dataRecord);
        if (!pdfDocument.beginPainting()) {
            dataFile.cancelWriting();
            ergebnis.Fehler = dataFile.errorString().isEmpty() ? QStringLiteral("PDF") : dataFile.errorString();
            return ergebnis;
        }
        pdfDocument.writeOut();
        ergebnis.pageCount = pdfDocument.pagesDrawn();
        ergebnis.graphPage = pdfDocument.graphPageNumber();
        ergebnis.GrafikRect = pdfDocument.grafikRect();
    }
    if (!dataFile.commit()) {
        ergebnis.Fehler = dataFile.errorString();
        ergebnis.pageCount = 0;
        ergebnis.graphPage = 0;
        return ergebnis;
    }
    ergebnis.Ok = true;
    return ergebnis;
}

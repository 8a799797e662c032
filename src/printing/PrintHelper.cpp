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
const QString kSchriftfamilie = QStringLiteral("Liberation Sans");

QFont schrift(qreal groesse, int gewicht = 400, Slant neigung = Slant::Aufrecht)
{
    QFont f(kSchriftfamilie);
    f.setStyleHint(QFont::SansSerif);
    f.setPointSizeF(groesse);
    f.setWeight(QFont::Weight(std::clamp(gewicht, 1, 1000)));
    f.setStyle(neigung == Slant::Kursiv    ? QFont::StyleItalic
               : neigung == Slant::Oblique ? QFont::StyleOblique
                                              : QFont::StyleNormal);
    return f;
}

// A paragraph laid out to a width, measured on the PDF writer.
class Absatz
{
public:
    Absatz(const QString& text, const QFont& grund, const QList<QTextLayout::FormatRange>& formate,
           Qt::Alignment ausrichtung, qreal breite, QPaintDevice* geraet)
        : m_layout(text, grund, geraet)
    {
        QTextOption option(ausrichtung);
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        m_layout.setTextOption(option);
        m_layout.setFormats(formate);
        m_layout.beginLayout();
        qreal y = 0;
        for (;;) {
            QTextLine zeile = m_layout.createLine();
            if (!zeile.isValid())
                break;
            zeile.setLineWidth(breite);
            zeile.setPosition(QPointF(0, y));
            y += zeile.height();
        }
        m_layout.endLayout();
        m_hoehe = y;
    }

    qreal hoehe() const { return m_hoehe; }
    int zeilen() const { return m_layout.lineCount(); }
    QTextLine zeile(int i) const { return m_layout.lineAt(i); }
    void zeichnen(QPainter& p, const QPointF& oben) const { m_layout.draw(&p, oben); }
    void zeileZeichnen(QPainter& p, int i, const QPointF& oben) const
    {
        // A line draws relative to the layout's origin: move that origin so the line's top lands on `oben`.
        const QTextLine z = m_layout.lineAt(i);
        z.draw(&p, QPointF(oben.x(), oben.y() - z.y()));
    }

private:
    QTextLayout m_layout;
    qreal m_hoehe = 0;
};

class Dokument
{
public:
    Dokument(QPdfWriter& writer, const ProtocolData& dataRecord) : m_writer(writer), m_daten(dataRecord)
    {
        m_ausdruckZeit = Now();
    }

    bool beginnen()
    {
        if (!m_painter.begin(&m_writer))
            return false;
        m_seite = 1;
        m_y = 15 * zoom();
        return true;
    }

    void schreiben()
    {
        kopf();
        koerper();
        fusszeile();
        m_painter.end();
    }

    int seiten() const { return m_seite; }
    int grafikSeite() const { return m_grafikSeite; }
    const QRectF& grafikRect() const { return m_grafikRect; }

private:
    static qreal zoom() { return TPrintHelper::PageWidth / 210; }

    void neueSeite()
    {
        fusszeile();
        m_writer.newPage();
        ++m_seite;
        m_y = 15 * zoom();
    }

    // y := y + d; past the limit a new page begins. Reports whether it did.
    bool bewegen(qreal d, qreal grenze)
    {
        m_y += d;
        if (m_y > grenze) {
            neueSeite();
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

    void fusszeile()
    {
        m_y = 800;
        linie(90, 560, 800, 1);
        m_y = 806;
        const QFont f = schrift(8);
        m_painter.setPen(Qt::black);
        einfach(TPrintHelper::footerTitleLine(m_daten), f, Qt::AlignHCenter, 505)
            .zeichnen(m_painter, QPointF(90, m_y));
        m_y += 12;
        einfach(TPrintHelper::footerPrintLine(m_ausdruckZeit, m_seite), f, Qt::AlignHCenter, 505)
            .zeichnen(m_painter, QPointF(90, m_y));
    }

    void kopf()
    {
        m_y = 90;
        text(90, GetText(1901), schrift(16, 700));
        if (!m_daten.Logo.isNull())
            m_painter.drawImage(TPrintHelper::LogoRect(m_daten.Logo.size()), m_daten.Logo);
        m_y = 100;
        linie(90, 530, 100, 3);
        m_y = 130;
    }

    // A section: title, then every line of the text as a paragraph with the markup.
    void abschnitt(const QString& titel, const QString& inhalt)
    {
        bewegen(1, TPrintHelper::TitleBreakLimit);
        text(90, titel, schrift(12, 700));
        m_y += 5;
        MarkupState zustand;
        const QStringList zeilen = inhalt.isEmpty() ? QStringList() : inhalt.split(QLatin1Char('\n'));
        for (QString z : zeilen) {
            if (z.endsWith(QLatin1Char('\r')))
                z.chop(1);
            const MarkupLine m = parseMarkupLine(z, zustand);
            zustand = m.Danach;
            absatz(m);
        }
        bewegen(20, TPrintHelper::TitleBreakLimit);
    }

    void absatz(const MarkupLine& m)
    {
        QString s;
        QList<QTextLayout::FormatRange> formate;
        for (const MarkupRun& l : m.styledRuns) {
            QTextLayout::FormatRange r;
            r.start = int(s.size());
            r.length = int(l.Text.size());
            r.format.setFont(schrift(l.fontSize, l.Gewicht, l.fontSlant), QTextCharFormat::FontPropertiesAll);
            r.format.setForeground(Qt::black);
            formate.append(r);
            s += l.Text;
        }
        const Absatz a(s, schrift(m.fontSize), formate, m.textAlignment, 465, &m_writer);
        m_painter.setPen(Qt::black);
        const qreal raumSeite = TPrintHelper::TextBreakLimit - 15 * zoom();
        if (m_y + a.hoehe() <= TPrintHelper::TextBreakLimit || a.hoehe() <= raumSeite) {
            if (m_y + a.hoehe() > TPrintHelper::TextBreakLimit)
                neueSeite();
            a.zeichnen(m_painter, QPointF(110, m_y));
            m_y += a.hoehe() + 5;
            return;
        }
        // Taller than a whole page: line by line, continuing on the next pages.
        for (int i = 0; i < a.zeilen(); ++i) {
            const qreal h = a.zeile(i).height();
            if (m_y + h > TPrintHelper::TextBreakLimit && m_y > 15 * zoom())
                neueSeite();
            a.zeileZeichnen(m_painter, i, QPointF(110, m_y));
            m_y += h;
        }
        m_y += 5;
    }

    void koerper()
    {
        const ProtocolData& d = m_daten;
        abschnitt(d.eventTitle,
                  d.Veranstaltung + QLatin1Char('\n') + d.Datum + QLatin1Char('\n') + d.Ort);
        for (const ProtocolData::PrintSection* a :
             {&d.Veranstalter, &d.Ablauf, &d.Bedienpersonal, &d.Immissionsort, &d.Beschallungsanlage,
              &d.Messtechniker, &d.Messgeraete, &d.Kalibrierung, &d.Korrektur, &d.Ereignisse, &d.Bemerkungen})
            abschnitt(a->Titel, a->Text);
        if (!d.PrintHinweis.isEmpty())
            abschnitt(QStringLiteral("Information"), d.PrintHinweis);
        tabelle();
        grafik();
        abschnitt(GetText(1903), GetText(1904) + QStringLiteral("\n\n\n\n") + QString(56, QLatin1Char('_')) +
                                     QLatin1Char('\n') + GetText(1905));
    }

    // A size-9 paragraph right-aligned so that it ends at x.
    void rechts(qreal x, const QString& s, bool fett)
    {
        m_painter.setPen(Qt::black);
        einfach(s, schrift(9, fett ? 700 : 400), Qt::AlignRight, 60)
            .zeichnen(m_painter, QPointF(x - 60, m_y));
    }

    void tabelle()
    {
        static const qreal kSpalten[2][4] = {{250, 290, 330, 370}, {430, 470, 510, 550}};
        if (m_y > TPrintHelper::TitleBreakLimit)
            neueSeite();
        text(90, GetText(1906), schrift(12, 700));
        m_y += 10;
        TStringIniFile info;
        info.SetAsString(m_daten.Info);
        const QFont fett9 = schrift(9, 700);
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
        static const char* kKoepfe[4] = {"Leq", "Lmax", "Lpeak", "Leq30"};
        for (int c = 0; c < 2; ++c)
            for (int k = 0; k < 4; ++k)
                rechts(kSpalten[c][k], QString::fromLatin1(kKoepfe[k]), true);
        m_y += 25;
        const QFont normal9 = schrift(9);
        const TMwTag& tag = m_daten.Tageswerte;
        bool vorherDaten = false;
        for (int k = TMwTag::FirstIndex; k <= TMwTag::LastIndex; ++k) {
            const TMwHalbeStunde& hs = tag.HalbeStunde(k);
            if (hs.SekundenGemessen == 0) {
                // A run of empty half-hours gives one gap, leading ones none.
                if (vorherDaten)
                    bewegen(20, TPrintHelper::TextBreakLimit);
                vorherDaten = false;
                continue;
            }
            text(110, FormatDateTime(QStringLiteral("dd.mm.yy hh:mm"), hs.Zeit), normal9);
            text(190, QString::number(hs.SekundenGemessen), normal9);
            m_y -= 9;
            for (int c = 0; c < 2; ++c) {
                const uint16_t werte[4] = {hs.Leq[c], hs.Lmax[c], hs.Lpeak[c], hs.Leq30[c]};
                for (int w = 0; w < 4; ++w)
                    rechts(kSpalten[c][w], FormatFloat(QStringLiteral("0.0"), werte[w] / 100.0), false);
            }
            bewegen(20, TPrintHelper::TextBreakLimit);
            vorherDaten = true;
        }
        bewegen(20, TPrintHelper::GraphBreakLimit);
    }

    void grafik()
    {
        const TPrintHelper::GraphWindow fenster = TPrintHelper::graphWindow(m_daten.Tageswerte);
        const qreal bw = fenster.pixelWidth;
        const qreal bh = TPrintHelper::GraphHeight;
        qreal breite = 440;
        qreal hoehe = bh * 440 / bw;
        if (hoehe > 300) {
            hoehe = 300;
            breite = bw * 300 / bh;
        }
        if (m_y + hoehe + 20 > TPrintHelper::GraphBreakLimit)
            neueSeite();
        abschnitt(QStringLiteral("Minutenverlauf"), QString());

        TStringIniFile info;
        info.SetAsString(m_daten.Info);
        TGrafikHelper g;
        g.InitProtokoll(&m_daten.Tageswerte, &info);
        if (m_daten.Einstellungen)
            g.LoadIniValues(*m_daten.Einstellungen,
                            QStringLiteral("Einstellung_%1").arg(m_daten.SetupIndex + 1),
                            QStringLiteral("Vu"));
        g.ResizeProtokoll(QRectF(0, 0, bw - 6, bh));
        g.SetMinuteMinMax(fenster.MinuteVorne, fenster.MinuteHinten);

        // The canvas of bw x 800 is drawn as vectors, scaled onto the page.
        m_painter.save();
        m_painter.translate(90, m_y);
        m_painter.scale(breite / bw, hoehe / bh);
        const QRectF leinwand(0, 0, bw, bh);
        m_painter.setClipRect(leinwand);
        m_painter.fillRect(leinwand, Qt::white);
        g.Paint(m_painter, leinwand, true, true);
        m_painter.restore();
        m_grafikSeite = m_seite;
        m_grafikRect = QRectF(90, m_y, breite, hoehe);
        bewegen(hoehe + 10, TPrintHelper::GraphBreakLimit);
    }

    QPdfWriter& m_writer;
    const ProtocolData& m_daten;
    QPainter m_painter;
    TDateTime m_ausdruckZeit = 0;
    int m_seite = 0;
    qreal m_y = 0;
    int m_grafikSeite = 0;
    QRectF m_grafikRect;
};

} // namespace

QString TPrintHelper::footerTitleLine(const ProtocolData& dataRecord)
{
    return GetText(1901) + QStringLiteral("     ") + dataRecord.Veranstaltung + QStringLiteral("   ") +
           dataRecord.Datum + QStringLiteral("   ") + dataRecord.Ort;
}

QString TPrintHelper::footerPrintLine(TDateTime printTime, int seite)
{
    return GetText(1902) + FormatDateTime(QStringLiteral("dd.mm.yyyy   hh:mm:ss"), printTime) +
           QStringLiteral("      Seite ") + QString::number(seite);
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

QRectF TPrintHelper::LogoRect(const QSize& bild)
{
    const QRectF feld(430, 20, 100, 70);
    if (bild.isEmpty())
        return QRectF();
    const qreal s = std::min(feld.width() / bild.width(), feld.height() / bild.height());
    const QSizeF groesse(bild.width() * s, bild.height() * s);
    return QRectF(QPointF(feld.center().x() - groesse.width() / 2, feld.center().y() - groesse.height() / 2),
                  groesse);
}

PrintResult TPrintHelper::ProtokollDrucken(const QString& AFileName, const ProtocolData& dataRecord)
{
    PrintResult ergebnis;
    QSaveFile datei(AFileName);
    if (!datei.open(QIODevice::WriteOnly)) {
        ergebnis.Fehler = datei.errorString();
        return ergebnis;
    }
    {
        QPdfWriter writer(&datei);
        writer.setResolution(72);
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                         QMarginsF(0, 0, 0, 0), QPageLayout::Point));
        writer.setCreator(QStringLiteral("Pegrix 2023"));
        writer.setTitle(footerTitleLine(dataRecord));
        Dokument dokument(writer, dataRecord);
        if (!dokument.beginnen()) {
            datei.cancelWriting();
            ergebnis.Fehler = datei.errorString().isEmpty() ? QStringLiteral("PDF") : datei.errorString();
            return ergebnis;
        }
        dokument.schreiben();
        ergebnis.pageCount = dokument.seiten();
        ergebnis.graphPage = dokument.grafikSeite();
        ergebnis.GrafikRect = dokument.grafikRect();
    }
    if (!datei.commit()) {
        ergebnis.Fehler = datei.errorString();
        ergebnis.pageCount = 0;
        ergebnis.graphPage = 0;
        return ergebnis;
    }
    ergebnis.Ok = true;
    return ergebnis;
}

#pragma once
// Fixture pieces of the protocol tests: a filled protocol, and the PDF read back with poppler's tools
// (pdftotext, pdftoppm, pdffonts from poppler-utils). A missing tool fails the test that needs it.

#include "core/MwTag.h"
#include "localisation/Sprache.h"
#include "platform/DateTime.h"
#include "printing/PrintHelper.h"

#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

namespace printtest {

class ScopedLanguage
{
public:
    explicit ScopedLanguage(QChar language) : m_saved(Sprache().FSprache())
    {
        Sprache().SetSprache(language);
    }
    ~ScopedLanguage() { Sprache().SetSprache(m_saved); }

private:
    QChar m_saved;
};

// Runs a poppler tool and returns its standard output; a missing tool, a time-out or a failure is a
// test failure (and an empty result).
inline QByteArray poppler(const QString& tool, const QStringList& args)
{
    const QString pfad = QStandardPaths::findExecutable(tool);
    if (pfad.isEmpty()) {
        ADD_FAILURE() << tool.toStdString() << " is missing (poppler-utils, installed by scripts/setup)";
        return {};
    }
    QProcess p;
    p.start(pfad, args);
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished(5000);
        ADD_FAILURE() << tool.toStdString() << " timed out";
        return {};
    }
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        ADD_FAILURE() << tool.toStdString() << " failed: " << p.readAllStandardError().toStdString();
        return {};
    }
    return p.readAllStandardOutput();
}

// Text of one page (from 1), or of all pages (0).
inline QString pdfText(const QString& pdf, int pageItem = 0)
{
    QStringList args;
    if (pageItem > 0)
        args << "-f" << QString::number(pageItem) << "-l" << QString::number(pageItem);
    args << "-enc"
         << "UTF-8" << pdf << "-";
    return QString::fromUtf8(poppler("pdftotext", args));
}

// Blanks folded to one, as a reader sees the text.
inline QString gefaltet(const QString& s)
{
    return s.simplified();
}

// A word of the page with its box in points.
struct Wort
{
    QString text;
    double xMin, yMin, xMax, yMax;
};

inline QList<Wort> pdfWords(const QString& pdf, int pageItem)
{
    const QString html = QString::fromUtf8(poppler(
        "pdftotext", {"-bbox", "-f", QString::number(pageItem), "-l", QString::number(pageItem), pdf, "-"}));
    static const QRegularExpression re(
        R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re");
    QList<Wort> wordList;
    for (auto it = re.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        QString t = m.captured(5);
        t.replace("&amp;", "&").replace("&lt;", "<").replace("&gt;", ">").replace("&quot;", "\"");
        wordList.append(Wort{t, m.captured(1).toDouble(), m.captured(2).toDouble(), m.captured(3).toDouble(),
                            m.captured(4).toDouble()});
    }
    return wordList;
}

// Page `pageItem` rendered at `dpi` (72: one pixel per point).
inline QImage pdfPage(const QString& pdf, int pageItem, int dpi = 72)
{
    const QByteArray png =
        poppler("pdftoppm", {"-png", "-r", QString::number(dpi), "-f", QString::number(pageItem), "-l",
                             QString::number(pageItem), "-singlefile", pdf});
    return QImage::fromData(png, "PNG");
}

inline int pdfPageCount(const QString& pdf)
{
    const QString info = QString::fromUtf8(poppler("pdfinfo", {pdf}));
    static const QRegularExpression re(R"(Pages:\s+(\d+))");
    const auto m = re.match(info);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// Half-hour k measured on 13.12.2026 with the given Leq (dB) on channel 1, a minute pattern inside.
inline void measureHalfHour(TMwTag& tag, int k, double leq)
{
    TMwHalbeStunde& hs = tag.HalbeStunde(k);
    // The previous day's half-hours (k < 0) lie on the day before.
    hs.Zeit = k < 0 ? EncodeDate(2026, 12, 12) + tag.MinuteToTime(k * 30 + 1440)
                    : EncodeDate(2026, 12, 13) + tag.MinuteToTime(k * 30);
    hs.SekundenGemessen = 1800;
    for (int c = 0; c < 2; ++c) {
        hs.Leq[c] = TMwTag::dbToWord((leq - 3 * c) * 100);
        hs.Lmax[c] = TMwTag::dbToWord((leq + 8) * 100);
        hs.Lpeak[c] = TMwTag::dbToWord((leq + 25) * 100);
        hs.Leq30[c] = TMwTag::dbToWord((leq - 1) * 100);
        hs.Kanal[c] = c == 0 ? 'A' : 'C';
    }
    if (k < 0)
        return;
    for (int m = 0; m < 30; ++m) {
        TMwMinute& mi = hs.Minuten[m];
        mi.Zeit = hs.Zeit + m / 1440.0;
        mi.SekundenGemessen = 60;
        for (int c = 0; c < 2; ++c) {
            const double l = leq - 3 * c + ((m * 7) % 13) - 6;
            mi.Kanalwerte[c].Leq = TMwTag::dbToWord(l * 100);
            mi.Kanalwerte[c].Lmax = TMwTag::dbToWord((l + 6) * 100);
            mi.Kanalwerte[c].Lpeak = TMwTag::dbToWord((l + 28) * 100);
            mi.Kanalwerte[c].Filter = c == 0 ? 'A' : 'C';
        }
    }
}

inline ProtocolData::PrintSection sectionFor(const char* titel, const QString& text)
{
    return {QString::fromUtf8(titel), text};
}

// A protocol as the main window hands it over, with German or English captions.
inline ProtocolData report(bool inEnglish = false)
{
    ProtocolData d;
    d.eventTitle = inEnglish ? "Event" : "Veranstaltung";
    d.Veranstaltung = "Sommerfest am See";
    d.Datum = "13.12.2026";
    d.Ort = "Seebühne Nord";
    d.Veranstalter = sectionFor(inEnglish ? "Organiser" : "Veranstalter", "Kulturverein e. V.\nHauptstraße 1");
    d.Ablauf = sectionFor(inEnglish ? "Course of the event" : "Veranstaltungsablauf",
                         "Pegel [b]laut[/b] und [i]leise\n20:00 Einlass\n[s=14]Hauptakt[]\n23:30 Ende");
    d.Bedienpersonal = sectionFor(inEnglish ? "Operating staff" : "Bedienpersonal", "FOH: K. Muster");
    d.Immissionsort =
        sectionFor(inEnglish ? "Immission points and measuring point" : "Immissionsorte und Messpunkt",
                  "IO1 Wohnhaus Seestraße 4\nMesspunkt FOH");
    d.Beschallungsanlage =
        sectionFor(inEnglish ? "Reason for choice of immission points" : "Begründung Wahl der Immissionsorte",
                  "nächstgelegene Wohnbebauung");
    d.Messtechniker = sectionFor(inEnglish ? "Measurement technician" : "Messtechniker", "A. Technik");
    d.Messgeraete =
        sectionFor(inEnglish ? "Measuring devices" : "Messgeräte", "KX6 Messinterface\nMikrofon M1");
    d.Kalibrierung = sectionFor(inEnglish ? "Calibration" : "Kalibrierung", "13.12.2026 19:00 94,0 dB");
    d.Korrektur = sectionFor(inEnglish ? "Correction values" : "Korrekturwerte", "IO1: -3,5 dB");
    d.Ereignisse = sectionFor(inEnglish ? "Events" : "Ereignisse", "19:55:00 Start\n23:31:10 Stop");
    d.Bemerkungen = sectionFor(inEnglish ? "Remarks for the protocol" : "Bemerkungen fürs Protokoll",
                              "Keine [[besonderen] Vorkommnisse");
    d.Info = "[Kanal 0]\nFilter=A\n[Kanal 1]\nFilter=C\n";
    d.Tageswerte.SetTaggrenze(0.5);
    return d;
}

} // namespace printtest

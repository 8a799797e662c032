#include "printing/Markup.h"

#include <algorithm>
#include <cmath>

namespace {

struct Stil
{
    int gewicht = 400;
    Slant neigung = Slant::Aufrecht;
    qreal groesse = MarkupState::DefaultSize;
};

qreal groesseAus(const QString& zahl)
{
    bool ok = false;
    QString t = zahl.trimmed();
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    const double v = t.toDouble(&ok);
    if (!ok || std::isnan(v))
        return MarkupState::DefaultSize;
    return std::clamp<qreal>(v, MarkupState::MinSize, MarkupState::MaxSize);
}

// Applies one tag (already lower case, without brackets). Unknown tags change nothing.
void anwenden(const QString& tag, Stil& stil, MarkupState& danach)
{
    static const struct
    {
        const char* tag;
        int gewicht;
    } kGewichte[] = {
        {"b", 700},          {"b=bold", 700},       {"/b", 400},      {"b=normal", 400},
        {"b=thin", 100},     {"b=extralight", 200}, {"b=light", 300}, {"b=medium", 500},
        {"b=semibold", 600}, {"b=extrabold", 800},  {"b=black", 900}, {"b=extrablack", 1000},
    };
    for (const auto& g : kGewichte) {
        if (tag == QLatin1String(g.tag)) {
            stil.gewicht = g.gewicht;
            return;
        }
    }
    if (tag == QLatin1String("i") || tag == QLatin1String("i=italic"))
        stil.neigung = Slant::Kursiv;
    else if (tag == QLatin1String("/i") || tag == QLatin1String("i=upright"))
        stil.neigung = Slant::Aufrecht;
    else if (tag == QLatin1String("i=oblique"))
        stil.neigung = Slant::Oblique;
    else if (tag == QLatin1String("a=l"))
        danach.textAlignment = Qt::AlignLeft;
    else if (tag == QLatin1String("a=r"))
        danach.textAlignment = Qt::AlignRight;
    else if (tag == QLatin1String("a=c"))
        danach.textAlignment = Qt::AlignHCenter;
    else if (tag == QLatin1String("a=j"))
        danach.textAlignment = Qt::AlignJustify;
    else if (tag.startsWith(QLatin1String("s="))) {
        stil.groesse = groesseAus(tag.mid(2));
        danach.fontSize = stil.groesse;
    } else if (tag.isEmpty()) {
        stil.gewicht = 400;
        stil.neigung = Slant::Aufrecht;
    }
}

} // namespace

QString MarkupLine::text() const
{
    QString t;
    for (const MarkupRun& l : styledRuns)
        t += l.Text;
    return t;
}

MarkupLine parseMarkupLine(const QString& zeile, const MarkupState& vorher)
{
    MarkupLine ergebnis;
    ergebnis.textAlignment = vorher.textAlignment;
    ergebnis.fontSize = vorher.fontSize;
    ergebnis.Danach = vorher;
    Stil stil;
    stil.groesse = vorher.fontSize;

    QString puffer;
    auto abschliessen = [&] {
        if (puffer.isEmpty())
            return;
        ergebnis.styledRuns.append(MarkupRun{puffer, stil.gewicht, stil.neigung, stil.groesse});
        puffer.clear();
    };

    const qsizetype n = zeile.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = zeile[i];
        if (c != QLatin1Char('[')) {
            puffer += c;
            ++i;
            continue;
        }
        if (i + 1 < n && zeile[i + 1] == QLatin1Char('[')) {
            puffer += c;
            i += 2;
            continue;
        }
        const qsizetype ende = zeile.indexOf(QLatin1Char(']'), i + 1);
        if (ende < 0) {
            puffer += zeile.mid(i); // no tag: the rest is text
            break;
        }
        abschliessen();
        anwenden(zeile.mid(i + 1, ende - i - 1).toLower(), stil, ergebnis.Danach);
        i = ende + 1;
    }
    abschliessen();
    return ergebnis;
}

/*
 * Turns lines of protocol text with bracket tags into styled runs and plain text. parseMarkupLine
 * walks the line character by character and collects text in a buffer. At each tag it ends the
 * current run, and anwenden changes the running style or the state handed to the next line. Weight
 * and slant start fresh on every line; size and alignment carry over through MarkupState.
 * stripMarkup feeds the lines of one text through the parser in order, so the carried state
 * follows them, and keeps only the text.
 */
#include "printing/Markup.h"

#include <QStringList>
#include <algorithm>
#include <cmath>

namespace {

// The style the next run takes; a new Stil starts at weight 400 and upright for every line.
struct Stil
{
    int gewicht = 400;
    Slant textSlant = Slant::Aufrecht;
    qreal sizeValue = MarkupState::DefaultSize;
};

// Accepts a decimal comma, so "12,5" gives 12.5. Text that does not parse gives 10, and any other
// value is held within 1 … 200, so "500" gives 200.
qreal sizeFrom(const QString& zahl)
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
    // Only exact tags match, so "b=Bold" works only because the tag was lower-cased first, and
    // "b=950" matches no entry.
    for (const auto& g : kGewichte) {
        if (tag == QLatin1String(g.tag)) {
            stil.gewicht = g.gewicht;
            return;
        }
    }
    if (tag == QLatin1String("i") || tag == QLatin1String("i=italic"))
        stil.textSlant = Slant::Kursiv;
    else if (tag == QLatin1String("/i") || tag == QLatin1String("i=upright"))
        stil.textSlant = Slant::Aufrecht;
    else if (tag == QLatin1String("i=oblique"))
        stil.textSlant = Slant::Oblique;
    else if (tag == QLatin1String("a=l"))
        danach.textAlignment = Qt::AlignLeft;
    else if (tag == QLatin1String("a=r"))
        danach.textAlignment = Qt::AlignRight;
    else if (tag == QLatin1String("a=c"))
        danach.textAlignment = Qt::AlignHCenter;
    else if (tag == QLatin1String("a=j"))
        danach.textAlignment = Qt::AlignJustify;
    else if (tag.startsWith(QLatin1String("s="))) {
        stil.sizeValue = sizeFrom(tag.mid(2));
        // Size changes both the runs that follow on this line and the size the next line starts
        // with.
        danach.fontSize = stil.sizeValue;
    } else if (tag.isEmpty()) {
        // "[]" resets weight and slant but leaves size and alignment as they are.
        stil.gewicht = 400;
        stil.textSlant = Slant::Aufrecht;
    }
}

} // namespace

// Joins the runs' texts, so the tags never appear in the result.
QString MarkupLine::text() const
{
    QString t;
    for (const MarkupRun& l : styledRuns)
        t += l.Text;
    return t;
}

MarkupLine parseMarkupLine(const QString& textRow, const MarkupState& vorher)
{
    MarkupLine ergebnis;
    ergebnis.textAlignment = vorher.textAlignment;
    ergebnis.fontSize = vorher.fontSize;
    // Starts from the incoming state, so a line without tags passes size and alignment on
    // unchanged.
    ergebnis.Danach = vorher;
    Stil stil;
    // The size carries over from the line before; a "[s=…]" later in the line changes it from that
    // point.
    stil.sizeValue = vorher.fontSize;

    QString puffer;
    auto flushRun = [&] {
        if (puffer.isEmpty())
            return;
        // Each run takes the style in force when it is flushed. Example: "a[b]b" gives "a" at
        // weight 400 and then "b" at 700.
        ergebnis.styledRuns.append(MarkupRun{puffer, stil.gewicht, stil.textSlant, stil.sizeValue});
        puffer.clear();
    };

    const qsizetype n = textRow.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = textRow[i];
        if (c != QLatin1Char('[')) {
            puffer += c;
            ++i;
            continue;
        }
        // "[[" becomes a single "[" and both characters are skipped, so it can never open a tag.
        if (i + 1 < n && textRow[i + 1] == QLatin1Char('[')) {
            puffer += c;
            i += 2;
            continue;
        }
        const qsizetype ende = textRow.indexOf(QLatin1Char(']'), i + 1);
        if (ende < 0) {
            puffer += textRow.mid(i); // no tag: the rest is text
            break;
        }
        // The buffer is flushed before the tag takes effect, so text before the tag keeps the old
        // style.
        flushRun();
        // The tag is lower-cased here, so "[B]" and "[b]" act the same.
        anwenden(textRow.mid(i + 1, ende - i - 1).toLower(), stil, ergebnis.Danach);
        i = ende + 1;
    }
    flushRun();
    return ergebnis;
}

QString stripMarkup(const QString& text)
{
    QStringList teile;
    MarkupState state;
    // Drops a trailing CR, so text with CR LF line ends gives the same result as text with LF.
    for (QString z : text.split(QLatin1Char('\n'))) {
        if (z.endsWith(QLatin1Char('\r')))
            z.chop(1);
        const MarkupLine m = parseMarkupLine(z, state);
        state = m.Danach;
        teile.append(m.text());
    }
    // simplified() collapses runs of blanks and trims both ends, so empty lines leave no double
    // spaces.
    return teile.join(QLatin1Char(' ')).simplified();
}

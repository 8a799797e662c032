#pragma once
// The small markup of protocol texts: tags in square brackets switch weight, slant, size and alignment
// ("[b]", "[/b]", "[b=black]", "[i]", "[i=oblique]", "[s=14]", "[a=c]", "[]"); "[[" is a literal "[".
// A line is turned into styled runs by a pure function of the line and what the previous lines of the
// same section carried over (size and alignment). Tags never show; a "[" without "]" after it shows the
// rest of the line as plain text.

#include <QList>
#include <QString>
#include <Qt>

enum class Slant {
    Aufrecht,
    Kursiv,
    Oblique,
};

struct MarkupRun
{
    QString Text;
    int Gewicht = 400; // 100 … 1000
    Slant fontSlant = Slant::Aufrecht;
    qreal fontSize = 10; // points

    bool operator==(const MarkupRun&) const = default;
};

// What carries from line to line within one section; a section starts with the default.
struct MarkupState
{
    static constexpr qreal DefaultSize = 10;
    static constexpr qreal MinSize = 1;
    static constexpr qreal MaxSize = 200;

    qreal fontSize = DefaultSize;
    Qt::Alignment textAlignment = Qt::AlignLeft;

    bool operator==(const MarkupState&) const = default;
};

struct MarkupLine
{
    QList<MarkupRun> styledRuns; // non-empty runs in order
    Qt::Alignment textAlignment; // alignment of this line: the one carried in
    qreal fontSize = 10;        // size at the line's start (the size of an empty line)
    MarkupState Danach;     // what the next line of the section starts with

    QString text() const; // the runs' texts joined: what is printed
};

// One line of section text. "[s=" with a number that does not read gives 10; other sizes are kept within
// 1 … 200 pt, so that a damaged template or a received protocol cannot make a line too big to print.
MarkupLine parseMarkupLine(const QString& textRow, const MarkupState& vorher);

// What a one-line field shows once printed: the text of every line without its tags, lines joined by a
// blank (the footer, the PDF's title and metadata carry the event's name, date and place this way).
QString stripMarkup(const QString& text);

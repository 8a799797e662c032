#pragma once
// The headroom as a kind of value area: for each limit of the regulation preset in force, the level that
// may still be held to the end of its window or block ("—" when the limit is passed already, "frei" /
// "free" when any level fits) and, at the current Leq 30 s, the time until the limit is reached. A value
// area shows it when its setup names the value Name; it reads section "Grenzwerte" of "MOM", so a
// viewer shows what its measuring instance computed, exactly as the measuring instance does.
//
// One row per limit, the tightest first in importance only by colour: a row is red when its limit is
// passed, yellow when the current Leq 30 s would reach it, green otherwise. Rows keep the preset's order.
// Main thread only; the document is read, never written.

#include "core/LimitStatus.h"
#include "displays/DisplayHelper.h"

#include <QFont>
#include <QList>
#include <QRectF>
#include <QString>

class QPainter;
class TStringIniFile;

struct ReserveZeile
{
    QString name;        // "LAeq 15 min"
    QString grenzeText;  // "102,0 dB" in the program's number format
    QString reserveText; // "99,1", "—", "frei" / "free"
    QString zeitText;    // "erreicht in 12:30", "erreicht: nie", "überschritten" (English likewise)
    TrafficLight band = TrafficLight::Gruen;
    Headroom headroom;
    int secondsToLimit = -1;
};

class ReserveBereich
{
public:
    // The value name a setup stores for this kind ("AbObenWert"/"AbUntenWert"); the English name the
    // lists and legends show in English.
    static inline const QString Name = QStringLiteral("Reserve bis Grenzwert");
    static inline const QString NameEnglish = QStringLiteral("Headroom to the limit");
    static QString shownName(bool english) { return english ? NameEnglish : Name; }

    // Headroom as shown: the level with one decimal, "—" when over, "frei" ("free" in English).
    static QString reserveText(const Headroom& h, bool english);
    // The time to the limit: "überschritten" / "passed" (0 and over), "erreicht: nie" / "reached: never"
    // (-1), else "erreicht in m:ss" / "reached in m:ss" (h:mm:ss from an hour on).
    static QString zeitText(const LimitState& s, bool english);
    // One row per limit of `status`.
    static QList<ReserveZeile> zeilen(const LimitStatus& status, bool english);

    // Reads the status from "MOM" and builds the rows in the current language.
    void compute(const TStringIniFile& mom);
    const QList<ReserveZeile>& Zeilen() const { return m_zeilen; }
    const QString& presetName() const { return m_presetName; }
    // The row that matters most: a passed limit, else the smallest level that may still be held, else
    // the first row; -1 without rows.
    int leadingRow() const;
    // Everything the rows show, as one text: two computations that give the same text paint the same.
    QString summary() const;
    // The most urgent band of all rows (green without rows).
    TrafficLight band() const;

    // Lays the rows out in `r` for the number of rows computed last (fonts fitted to sample texts).
    void layout(const QRectF& r, const QPaintDevice* device);
    // Whether the last layout was made for the current number of rows.
    bool layoutFits() const { return m_layoutRows == int(m_zeilen.size()) && m_layoutRect.isValid(); }
    // Paints the rows into the rectangle of the last layout; `grounds` and `fonts` are the green, yellow
    // and red band colours of the area (ground not painted when `invers`).
    void paint(QPainter& canvas, const TAlphaColor grounds[3], const TAlphaColor fonts[3], bool invers);
    // A row's box in the last layout.
    QRectF rowRect(int row) const;

    static constexpr qreal StartSize = 200;

private:
    QList<ReserveZeile> m_zeilen;
    QString m_presetName;
    QRectF m_layoutRect;
    int m_layoutRows = -1;
    QFont m_fontReserve;
    QFont m_fontKlein;
    // The big headroom figures, glyph by glyph from pictures (as the value areas' digits).
    BigText m_big;
};

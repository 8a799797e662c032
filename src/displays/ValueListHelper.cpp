/*
 * Draws a scrollable table of one day's stored values, with one row per minute or half-hour slot
 * under a bold header row. ValueListHelper holds what both tables share: Resize picks the wide or
 * narrow column edges and derives a scale from the panel width, Zellen turns slots into positioned
 * text cells, and Paint draws them. The scroll helpers convert a double click or a drag into slot
 * positions. TMinutenWerteHelper and THalbstundenWerteHelper supply the edges, alignments,
 * headings and the texts of one record. Without a day store from Init, each row shows only its
 * clock time.
 */
#include "displays/ValueListHelper.h"

#include "platform/CustomIniFile.h"
#include "core/MwTag.h"
#include "localisation/Sprache.h"
#include "platform/Formatting.h"

#include <QFont>
#include <QPaintDevice>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace {

const QString kLevelFormat = QStringLiteral("0.0");

QString levelValue(uint16_t centiDb)
{
    // Levels are stored in hundredths of a dB, so 9512 becomes 95.12 before it is formatted with
    // one decimal.
    return FormatFloat(kLevelFormat, centiDb / 100.0);
}

// A filter byte as its letter; a cleared byte (0) shows nothing.
QString buchstabe(uint8_t b)
{
    return b == 0 ? QString() : QString(QChar::fromLatin1(char(b)));
}

constexpr Qt::Alignment kL = Qt::AlignLeft | Qt::AlignVCenter;
constexpr Qt::Alignment kC = Qt::AlignHCenter | Qt::AlignVCenter;
constexpr Qt::Alignment kR = Qt::AlignRight | Qt::AlignVCenter;

} // namespace

// --- shared -----------------------------------------------------------------------------------------------

void ValueListHelper::Init(QPaintDevice* APanel, const TMwTag* ATageswerte, const TStringIniFile* AIniInfo)
{
    SetPanel(APanel);
    FTageswerte = ATageswerte;
    FIniInfo = AIniInfo;
}

void ValueListHelper::LoadIniValues(const TCustomIniFile& AIni, const QString& ASec, const QString& APre)
{
    Q_UNUSED(APre);
    // Both colours are read with the DisplayColors values passed as defaults.
    FColorBrush = ReadColor(AIni, ASec, QStringLiteral("Hintergrund"), DisplayColors::Hintergrund);
    FColorFont = ReadColor(AIni, ASec, QStringLiteral("Schrift"), DisplayColors::Schrift);
}

void ValueListHelper::Resize(const QRectF& clipRect, const QPaintDevice* device)
{
    // The wide column edges are used once the panel is wider than BreitAb().
    FBreit = clipRect.width() > BreitAb();
    FPosArray = Layout(FBreit);
    const qreal kante = FPosArray[size_t(lastEdgeIndex())];
    // The scale makes the last edge plus 5 % fill the width: an edge at 850 and a width of 892.5
    // give 1.0. A zero width or zero edge keeps the previous scale.
    if (clipRect.width() > 0 && kante > 0)
        FScale = float(clipRect.width() / (kante * 1.05));
    RememberLayout(clipRect, device);
}

QRectF ValueListHelper::cellBox(int k, qreal y) const
{
    const qreal s = FScale;
    // Column k spans edges k and k + 1, so two equal neighbouring edges give a zero-width column,
    // which Zellen skips.
    return QRectF(QPointF(FPosArray[size_t(k)] * s, y * s), QPointF(FPosArray[size_t(k) + 1] * s, (y + CellHeight) * s));
}

QStringList ValueListHelper::headerTexts() const
{
    QStringList t = heading();
    // Padded to ColumnCount so that Zellen can index every column.
    while (t.size() < ColumnCount)
        t.append(QString());
    return t;
}

QStringList ValueListHelper::SlotTexte(int slot) const
{
    QStringList t;
    // A slot time of 1 or less counts as no record.
    if (FTageswerte && slotTime(slot) > 1) {
        t = dataRecord(slot);
    } else {
        // No data: the slot's clock time only, counted from the day boundary within one day.
        const TDateTime timeValue = FTageswerte ? FTageswerte->MinuteToTime(slotMinute(slot))
                                           : TDateTime(((slotMinute(slot) % 1440) + 1440) % 1440) / 1440.0;
        t.append(FormatDateTime(QStringLiteral("hh:mm"), timeValue));
    }
    while (t.size() < ColumnCount)
        t.append(QString());
    return t;
}

QList<ValueListHelper::Cell> ValueListHelper::Zellen(const QRectF& rect) const
{
    QList<Cell> cellList;
    const QPointF origin = rect.topLeft();
    // Adds one cell for each column that has both width and text, and the header row gets its own
    // alignment variant.
    auto textRow = [&](int slot, qreal y, const QStringList& texte, TAlphaColor colourValue, bool fett) {
        for (int k = 0; k < ColumnCount; ++k) {
            const QRectF box = cellBox(k, y);
            if (box.width() <= 0 || texte[k].isEmpty())
                continue;
            cellList.append(Cell{k, slot, box.translated(origin), texte[k], textAlignment(k, slot == HeaderRow),
                                 colourValue, fett});
        }
    };
    textRow(HeaderRow, HeaderY, headerTexts(), FColorFont, true);

    const qreal rowPixels = RowSpacing * FScale;
    // This is the number of rows that fit the panel height; a row pitch that is not positive gives
    // none.
    const int n = rowPixels > 0 ? int(std::floor(rect.height() / rowPixels)) : 0;
    const int v = m_firstVisibleRow;
    const int letzter = slotsPerDay() - 1;
    const int erster = firstDrawnRow() < 0 ? firstDrawnRow() : 0; // the oldest slot the store keeps
    // Starting at firstDrawnRow lets rows above the first visible slot be drawn, while slots
    // before erster or after the day's last slot are not.
    for (int r = firstDrawnRow(); r <= n; ++r) {
        const int slot = v + r;
        if (slot > letzter)
            break;
        if (slot < erster)
            continue;
        const qreal y = RowSpacing * (r + rowOffset());
        // A row that would reach past the panel's bottom is left out rather than cut.
        if ((y + CellHeight) * FScale > rect.height() + 1e-6)
            break;
        // Negative slots are drawn grey, and all others in the setup's font colour.
        textRow(slot, y, SlotTexte(slot), slot < 0 ? Grau : FColorFont, false);
    }
    return cellList;
}

void ValueListHelper::Paint(QPainter& ACanvas, const QRectF& ARect)
{
    EnsureLayout(ACanvas, ARect);
    ACanvas.save();
    QFont font(QStringLiteral("Arial"));
    // The font is 11 pixels at scale 1 and never smaller than 1 pixel.
    font.setPixelSize(std::max(1, int(std::lround(11 * FScale))));
    QFont fett = font;
    fett.setBold(true);
    for (const Cell& z : Zellen(ARect)) {
        ACanvas.setFont(z.Fett ? fett : font);
        ACanvas.setPen(ToQColor(z.Farbe));
        // Right-aligned text is pulled in by the scaled RightTextInset, and TextDontClip lets
        // longer text spill past its box.
        const QRectF box = z.textAlignment & Qt::AlignRight ? z.Box.adjusted(0, 0, -RightTextInset * FScale, 0) : z.Box;
        ACanvas.drawText(box, int(z.textAlignment) | Qt::TextDontClip, z.Text);
    }
    ACanvas.restore();
}

double ValueListHelper::doubleClickScrollValue(TDateTime jetzt, qreal panelHeight) const
{
    double anteil = 0;
    if (FTageswerte)
        anteil = FTageswerte->msSinceDayStart(jetzt) / 86400000.0;
    // Example: at noon with 1440 slots, a 280-pixel panel and scale 1, the result is 0.5 × 1440 −
    // 280 / 14 / 2 = 710.
    return anteil * slotsPerDay() - panelHeight / 14.0 / 2.0 / FScale;
}

double ValueListHelper::dragScrollDelta(qreal y1, qreal y2) const
{
    // Example: a 140-pixel drag at scale 1 gives 140 / 14 / 1.33, about 7.5.
    return (y2 - y1) / 14.0 / FScale / 1.33;
}

// --- minutes ------------------------------------------------------------------------------------------------

const TPosArray TMinutenWerteHelper::LayoutBreit = {8,   120, 154, 200, 225, 275, 325, 375, 425,
                                              475, 575, 600, 650, 700, 750, 800, 850};
// The narrow edges repeat so that only columns 0, 1, 2, 5, 9 and 14 keep a width: time, seconds,
// first filter letter, first Leq, second filter letter and second LPeak.
const TPosArray TMinutenWerteHelper::LayoutSchmal = {8,   120, 154, 200, 200, 200, 250, 250, 250,
                                               250, 300, 300, 300, 300, 300, 350, 350};

TMinutenWerteHelper::TMinutenWerteHelper()
{
    FPosArray = LayoutBreit;
}

Qt::Alignment TMinutenWerteHelper::textAlignment(int columnIndex, bool isHeader) const
{
    switch (columnIndex) {
    case 0:
        return kL;
    case 1:
    case 2:
    case 9:
        return kC;
    case 3:
    case 4:
    case 10:
    case 11:
        // In the flag columns the header text is left-aligned and the single-letter values are
        // centred.
        return isHeader ? kL : kC;
    default:
        return kR;
    }
}

QStringList TMinutenWerteHelper::heading() const
{
    const QString leq = QStringLiteral("Leq"), lmax = QStringLiteral("Lmax"), lpeak = QStringLiteral("LPeak"),
                  lfs = QStringLiteral("LFS"), clip = QStringLiteral("Clip");
    // There are sixteen headings: time and seconds, then seven per channel, matching dataRecord's
    // filter letter, "k" flag, "x" flag and four levels.
    return {GetText(1601), GetText(1602), GetText(1603), GetText(1604), clip, leq,  lmax,  lpeak,
            lfs,           GetText(1603), GetText(1604), clip,          leq,  lmax, lpeak, lfs};
}

TDateTime TMinutenWerteHelper::slotTime(int slot) const
{
    return FTageswerte->Minute(slot).Zeit;
}

QStringList TMinutenWerteHelper::dataRecord(int slot) const
{
    const TMwMinute& m = FTageswerte->Minute(slot);
    // The channel columns follow the heading's order: the filter letter, "k" when Kal is set, "x"
    // when Clip is set, then four levels in hundredths of a dB.
    QStringList t{FormatDateTime(QStringLiteral("dd.mm.yy  hh:mm"), m.Zeit), QString::number(m.SekundenGemessen)};
    for (const Kanalwert& k : m.Kanalwerte) {
        t << buchstabe(k.Filter) << (k.Kal != 0 ? QStringLiteral("k") : QString())
          << (k.Clip != 0 ? QStringLiteral("x") : QString()) << levelValue(k.Leq) << levelValue(k.Lmax) << levelValue(k.Lpeak)
          << levelValue(k.FullScaleK);
    }
    return t;
}

// --- half hours ---------------------------------------------------------------------------------------------

const TPosArray THalbstundenWerteHelper::LayoutBreit = {8,   120, 154, 200, 250, 300, 350, 400, 450,
                                                  500, 550, 600, 650, 700, 750, 750, 750};
// The narrow edges keep only columns 0, 1, 2, 6, 7, 8 and 11: time, seconds, first filter letter,
// first Leq30, the empty separator, second filter letter and second LPeak.
const TPosArray THalbstundenWerteHelper::LayoutSchmal = {8,   110, 140, 180, 180, 180, 180, 230, 280,
                                                   320, 320, 320, 370, 370, 370, 370, 370};

THalbstundenWerteHelper::THalbstundenWerteHelper()
{
    FPosArray = LayoutBreit;
}

Qt::Alignment THalbstundenWerteHelper::textAlignment(int columnIndex, bool isHeader) const
{
    Q_UNUSED(isHeader);
    switch (columnIndex) {
    case 0:
        return kL;
    case 1:
    case 2:
    case 8:
        return kC;
    default:
        return kR;
    }
}

QStringList THalbstundenWerteHelper::heading() const
{
    const QString leq = QStringLiteral("Leq"), lmax = QStringLiteral("Lmax"), lpeak = QStringLiteral("LPeak"),
                  leq30 = QStringLiteral("Leq30");
    // Index 7 is empty to match the blank column that dataRecord puts between the channels.
    return {GetText(1601), GetText(1602), GetText(1603), leq, lmax, lpeak, leq30, QString(), GetText(1603),
            leq,           lmax,          lpeak,         leq30};
}

TDateTime THalbstundenWerteHelper::slotTime(int slot) const
{
    return FTageswerte->HalbeStunde(slot).Zeit;
}

QStringList THalbstundenWerteHelper::dataRecord(int slot) const
{
    const TMwHalbeStunde& h = FTageswerte->HalbeStunde(slot);
    QStringList t{FormatDateTime(QStringLiteral("dd.mm.yy  hh:mm"), h.Zeit), QString::number(h.SekundenGemessen)};
    // Each channel gives six texts with the last one empty, so the second channel starts at column
    // 8; SlotTexte pads the 14 texts to ColumnCount.
    for (int i = 0; i < 2; ++i)
        t << buchstabe(h.Kanal[i]) << levelValue(h.Leq[i]) << levelValue(h.Lmax[i]) << levelValue(h.Lpeak[i]) << levelValue(h.Leq30[i])
          << QString();
    return t;
}

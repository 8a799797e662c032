/*
 * Turns the limit status stored in the measurement document into display rows and paints them.
 * compute reads a LimitStatus and builds one ReserveZeile per limit, with its texts and
 * traffic-light band, and keeps the preset name; leadingRow, summary and band are all derived from
 * these rows. layout must follow compute, since it records the row count and rectangle and fits
 * both fonts to fixed sample texts. paint draws only as many rows as the last layout planned, each
 * split into a big headroom figure on the left and three text lines on the right.
 */
#include "displays/ReserveBereich.h"

#include "core/StringIniFile.h"
#include "localisation/Sprache.h"
#include "platform/Formatting.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace {

constexpr int kBandIndex(TrafficLight t)
{
    // Green is 0, yellow 1 and red 2; band() compares by this order, and paint uses it to index
    // the colour arrays.
    return t == TrafficLight::Gruen ? 0 : t == TrafficLight::Gelb ? 1 : 2;
}

QString clockText(int seconds)
{
    // Example: 3725 s gives "1:02:05", while 125 s gives "2:05", with the minutes unpadded when
    // there are no hours.
    const int h = seconds / 3600;
    const int m = (seconds / 60) % 60;
    const int s = seconds % 60;
    if (h > 0)
        return QStringLiteral("%1:%2:%3").arg(h).arg(m, 2, 10, QLatin1Char('0')).arg(s, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2").arg(m).arg(s, 2, 10, QLatin1Char('0'));
}

} // namespace

QString ReserveBereich::reserveText(const Headroom& h, bool english)
{
    switch (h.kind) {
    case Headroom::Kind::Over:
        return QStringLiteral("—");
    case Headroom::Kind::Free:
        return english ? QStringLiteral("free") : QStringLiteral("frei");
    case Headroom::Kind::Level:
        break;
    }
    return FormatFloat(QStringLiteral("0.0"), h.level);
}

QString ReserveBereich::zeitText(const LimitState& s, bool english)
{
    // A passed limit takes precedence over any remaining time, and a negative time means the
    // current level never reaches the limit.
    if (s.over || s.headroom.kind == Headroom::Kind::Over)
        return english ? QStringLiteral("passed") : QStringLiteral("überschritten");
    if (s.secondsToLimit < 0)
        return english ? QStringLiteral("reached: never") : QStringLiteral("erreicht: nie");
    return (english ? QStringLiteral("reached in ") : QStringLiteral("erreicht in ")) + clockText(s.secondsToLimit);
}

QList<ReserveZeile> ReserveBereich::zeilen(const LimitStatus& status, bool english)
{
    QList<ReserveZeile> out;
    for (const LimitState& s : status.limits) {
        ReserveZeile z;
        z.name = s.limit.name();
        z.grenzeText = FormatFloat(QStringLiteral("0.0"), s.limit.level) + QStringLiteral(" dB");
        z.headroom = s.headroom;
        z.secondsToLimit = s.secondsToLimit;
        z.reserveText = reserveText(s.headroom, english);
        z.zeitText = zeitText(s, english);
        // Passed: red. Reached at the current level (while it lasts): yellow. Else green.
        if (s.over || s.headroom.kind == Headroom::Kind::Over)
            z.band = TrafficLight::Rot;
        else if (s.secondsToLimit >= 0)
            z.band = TrafficLight::Gelb;
        // A row that has neither passed its limit nor will reach it keeps the default green band.
        out << z;
    }
    return out;
}

void ReserveBereich::compute(const TStringIniFile& mom)
{
    const LimitStatus status = LimitStatus::readFrom(mom);
    m_zeilen = zeilen(status, Sprache().IsEnglish());
    m_presetName = status.presetName;
}

int ReserveBereich::leadingRow() const
{
    // A passed limit returns at once. Otherwise the Level row with the smallest headroom wins, so
    // levels of 99.1 and 97.0 pick the second row. Only rows that are all Free fall back to row 0.
    int best = -1;
    for (int i = 0; i < m_zeilen.size(); ++i) {
        const Headroom& h = m_zeilen[i].headroom;
        if (h.kind == Headroom::Kind::Over)
            return i;
        if (h.kind == Headroom::Kind::Level &&
            (best < 0 || m_zeilen[best].headroom.kind != Headroom::Kind::Level || h.level < m_zeilen[best].headroom.level))
            best = i;
    }
    return best >= 0 ? best : (m_zeilen.isEmpty() ? -1 : 0);
}

QString ReserveBereich::summary() const
{
    QString s = m_presetName;
    // Each row adds a line of name|limit|headroom|time|band index after the preset name.
    for (const ReserveZeile& z : m_zeilen)
        s += QLatin1Char('\n') + z.name + QLatin1Char('|') + z.grenzeText + QLatin1Char('|') + z.reserveText +
             QLatin1Char('|') + z.zeitText + QLatin1Char('|') + QString::number(kBandIndex(z.band));
    return s;
}

TrafficLight ReserveBereich::band() const
{
    // Starting from green means that no rows give green, and each higher band index replaces the
    // current one.
    TrafficLight worst = TrafficLight::Gruen;
    for (const ReserveZeile& z : m_zeilen)
        if (kBandIndex(z.band) > kBandIndex(worst))
            worst = z.band;
    return worst;
}

QRectF ReserveBereich::rowRect(int row) const
{
    const int n = std::max(1, m_layoutRows);
    // Example: a height of 300 with 3 rows gives a gap of 6 and rows of (300 − 12) / 3 = 96, with
    // the third row starting 204 below the top. With no laid-out rows, n is 1 and a single row
    // fills the rectangle.
    const qreal gap = n > 1 ? m_layoutRect.height() * 0.02 : 0;
    const qreal h = (m_layoutRect.height() - gap * (n - 1)) / n;
    return QRectF(m_layoutRect.left(), m_layoutRect.top() + row * (h + gap), m_layoutRect.width(), h);
}

namespace {
// The big headroom on the left, name, limit and time in three lines on the right.
QRectF reservePart(const QRectF& row)
{
    // The headroom takes the left 55 % of the row; the text lines start at 57 %, which leaves 2 %
    // between them.
    return QRectF(row.left(), row.top(), row.width() * 0.55, row.height());
}
QRectF linePart(const QRectF& row, int line)
{
    const qreal x = row.left() + row.width() * 0.57;
    const qreal h = row.height() / 3;
    return QRectF(x, row.top() + line * h, row.right() - x, h);
}
} // namespace

void ReserveBereich::layout(const QRectF& r, const QPaintDevice* device)
{
    m_layoutRect = r;
    // The count is recorded before the early return, so layoutFits compares against it even when
    // nothing was fitted.
    m_layoutRows = int(m_zeilen.size());
    // Both fonts restart at StartSize on each layout, so fitting always shrinks from the same
    // size.
    m_fontReserve = PixelFont(StartSize, true, device);
    m_fontKlein = PixelFont(StartSize, false, device);
    if (!r.isValid() || m_zeilen.isEmpty())
        return;
    const QRectF row = rowRect(0);
    // Fitted to the widest texts a row can show, so the sizes do not jump as the values change.
    m_fontReserve.setPointSizeF(FitFontSize(QStringLiteral("199,9"), m_fontReserve, reservePart(row), device));
    const bool en = Sprache().IsEnglish();
    qreal klein = m_fontKlein.pointSizeF();
    // The small font takes the smallest size that fits every sample into one line box, with each
    // fit starting from the current minimum, so all three lines share one size.
    for (const QString& sample : {QStringLiteral("LAFmax 60 min Block"), QStringLiteral("≤ 160,0 dB"),
                                  en ? QStringLiteral("reached in 0:00:00") : QStringLiteral("erreicht in 0:00:00"),
                                  en ? QStringLiteral("reached: never") : QStringLiteral("überschritten")}) {
        QFont f = m_fontKlein;
        f.setPointSizeF(klein);
        klein = std::min(klein, FitFontSize(sample, f, linePart(row, 0), device));
    }
    m_fontKlein.setPointSizeF(klein);
}

void ReserveBereich::paint(QPainter& canvas, const TAlphaColor grounds[3], const TAlphaColor fonts[3],
                           bool invers)
{
    // Rows beyond the count of the last layout are not painted until layout runs again.
    for (int i = 0; i < m_zeilen.size() && i < m_layoutRows; ++i) {
        const ReserveZeile& z = m_zeilen[i];
        const QRectF row = rowRect(i);
        const int b = kBandIndex(z.band);
        // In the inverse mode the ground stays unpainted and only the text takes the band colour.
        if (!invers)
            canvas.fillRect(row, ToQColor(grounds[b]));
        m_big.draw(canvas, reservePart(row), Qt::AlignCenter | Qt::TextSingleLine, z.reserveText, m_fontReserve,
                   ToQColor(fonts[b]));
        canvas.setPen(ToQColor(fonts[b]));
        canvas.setFont(m_fontKlein);
        // The middle line puts "≤ " in front of the limit.
        const QString lines[3] = {z.name, QStringLiteral("≤ ") + z.grenzeText, z.zeitText};
        for (int l = 0; l < 3; ++l)
            canvas.drawText(linePart(row, l), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, lines[l]);
    }
}

#include "displays/GrafikHelper.h"

#include "core/StringIniFile.h"
#include "localisation/Sprache.h"
#include "platform/CustomIniFile.h"
#include "platform/Formatting.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPaintEngine>
#include <QPainter>
#include <QPen>
#include <QTransform>
#include <algorithm>
#include <cmath>

namespace {

constexpr Qt::Alignment kLinks = Qt::AlignLeft | Qt::AlignVCenter;
constexpr Qt::Alignment kRechts = Qt::AlignRight | Qt::AlignVCenter;
constexpr Qt::Alignment kMitte = Qt::AlignHCenter | Qt::AlignVCenter;
constexpr qreal kFontSize = 13; // label and statistics text, canvas pixels
// A setup with an absurd scale must not stall a paint: more grid lines than this are not drawn.
constexpr int kMaxGridLines = 10000;

int clampMinute(int m)
{
    return std::clamp(m, TGrafikHelper::FirstMinute, TGrafikHelper::LastMinute);
}

// Time mark of minute m at column width w: line width and whether it is labelled; width 0 = no mark.
struct Marke
{
    qreal breite = 0;
    bool label = false;
};

Marke timeMark(int m, double w)
{
    if (w > 4) {
        if (m % 60 == 0)
            return {3, true};
        if (m % 15 == 0)
            return {1.5, true};
        if (m % 5 == 0)
            return {0.75, false};
    } else if (w > 1) {
        if (m % 180 == 0)
            return {3, true};
        if (m % 60 == 0)
            return {1.5, true};
        if (m % 15 == 0)
            return {0.75, false};
    } else {
        if (m % 180 == 0)
            return {3, true};
        if (m % 60 == 0)
            return {1, false};
    }
    return {};
}

// A horizontal or vertical line of a flat-capped pen covers exactly this rectangle; filling it is far
// cheaper for the rasteriser than stroking (a day has thousands of ticks).
QRectF lineArea(const QLineF& l, qreal breite)
{
    if (l.y1() == l.y2())
        return QRectF(QPointF(std::min(l.x1(), l.x2()), l.y1() - breite / 2),
                      QPointF(std::max(l.x1(), l.x2()), l.y1() + breite / 2));
    return QRectF(QPointF(l.x1() - breite / 2, std::min(l.y1(), l.y2())),
                  QPointF(l.x1() + breite / 2, std::max(l.y1(), l.y2())));
}

// On a raster target a thin mark on a fractional x costs the antialiasing rasteriser one span per row;
// snapped to whole device pixels (at least one wide) it is a plain fill. Vector targets (the PDF page)
// keep the exact geometry.
void fillOnPixelGrid(QPainter& p, const QRectF& r, const QColor& c)
{
    const QPaintEngine* engine = p.paintEngine();
    const QTransform t = p.deviceTransform();
    if (!engine || engine->type() != QPaintEngine::Raster || t.type() > QTransform::TxScale) {
        p.fillRect(r, c);
        return;
    }
    const QRectF d = t.mapRect(r);
    const QRectF s(std::round(d.left()), std::round(d.top()), std::max<qreal>(1, std::round(d.width())),
                   std::max<qreal>(1, std::round(d.height())));
    // Pixel-aligned: antialiasing would change nothing but the cost.
    const bool aa = p.testRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.fillRect(t.inverted().mapRect(s), c);
    p.setRenderHint(QPainter::Antialiasing, aa);
}

} // namespace

// --- binding and setup ----------------------------------------------------------------------------------

void TGrafikHelper::Init(QPaintDevice* APanel, const TMwTag* ATageswerte, const TStringIniFile* AIniInfo)
{
    SetPanel(APanel);
    FTageswerte = ATageswerte;
    FIniInfo = AIniInfo;
    m_forProtocol = false;
    SetMinuteMinMax(FirstMinute, LastMinute);
}

void TGrafikHelper::InitProtokoll(const TMwTag* ATageswerte, const TStringIniFile* AIniInfo)
{
    Init(nullptr, ATageswerte, AIniInfo);
    m_forProtocol = true;
}

void TGrafikHelper::LoadIniValues(const TCustomIniFile& AIni, const QString& ASec, const QString& APre)
{
    Q_UNUSED(APre);
    FColorBrush = ReadColor(AIni, ASec, QStringLiteral("Hintergrund"), DisplayColors::Hintergrund);
    FColorFont = ReadColor(AIni, ASec, QStringLiteral("Schrift"), DisplayColors::Schrift);
    FColorStroke = ReadColor(AIni, ASec, QStringLiteral("Stift"), DisplayColors::Stift);
    FColorGruen = ReadColor(AIni, ASec, QStringLiteral("Gruen"), DisplayColors::Gruen);
    FColorGelb = ReadColor(AIni, ASec, QStringLiteral("Gelb"), DisplayColors::Gelb);
    FColorRot = ReadColor(AIni, ASec, QStringLiteral("Rot"), DisplayColors::Rot);
    FVuMin = float(AIni.ReadFloat(ASec, QStringLiteral("GrafikMin"), 80));
    FVuGelb = float(AIni.ReadFloat(ASec, QStringLiteral("GrafikGelb"), 90));
    FVuRot = float(AIni.ReadFloat(ASec, QStringLiteral("GrafikRot"), 99));
    FVuMax = float(AIni.ReadFloat(ASec, QStringLiteral("GrafikMax"), 140));
    FPeakGelb = float(AIni.ReadFloat(ASec, QStringLiteral("GrafikPeakGelb"), 125));
    FPeakRot = float(AIni.ReadFloat(ASec, QStringLiteral("GrafikPeakRot"), 135));
    FGrenzwerte = GrenzwerteDerEinstellung(&AIni, ASec, channelLetter(0), channelLetter(1));
}

QChar TGrafikHelper::channelLetter(int i) const
{
    const int c = std::clamp(i, 0, 1);
    if (FIniInfo) {
        const QString f =
            FIniInfo->ReadString(QStringLiteral("Kanal %1").arg(c), QStringLiteral("Filter"), QString());
        if (f.size() == 1 && f[0].isLetter())
            return f[0];
    }
    if (FTageswerte)
        for (int m = 0; m < TMwTag::MinutesPerDay; ++m) {
            const TMwMinute& mi = FTageswerte->Minute(m);
            const uint8_t f = mi.Kanalwerte[c].Filter;
            if (mi.SekundenGemessen > 0 && ((f >= 'A' && f <= 'Z')))
                return QChar::fromLatin1(char(f));
        }
    return c == 0 ? QLatin1Char('A') : QLatin1Char('C');
}

// --- layout ---------------------------------------------------------------------------------------------

void TGrafikHelper::Resize(const QRectF& clipRect, const QPaintDevice* device)
{
    m_page = false;
    m_fontSize = kFontSize;
    layout(clipRect, true);
    RememberLayout(clipRect, device);
}

void TGrafikHelper::ResizeProtokoll(const QRectF& ARect)
{
    m_page = false;
    m_fontSize = kFontSize;
    layout(ARect, false);
    RememberLayout(ARect, nullptr);
}

void TGrafikHelper::ResizeSeite(const QRectF& ARect, qreal fontSize)
{
    m_page = true;
    m_fontSize = fontSize;
    FRectStatistik = QRectF();
    const qreal zeile = fontSize * 2.4;       // a title row, clear of the top dB label
    const qreal labelBreite = fontSize * 4.2; // "dB(A)", "140" and the time axis title
    const qreal band = fontSize * 2.6;        // time labels
    const qreal links = ARect.left() + labelBreite;
    const qreal rechts = ARect.right();
    const qreal fuss = fontSize * 0.75; // below the lower plot: the lower half of its lowest dB label
    const qreal plotHoehe = std::max<qreal>(0, (ARect.height() - 2 * zeile - band - fuss) / 2);
    FRectSkalaVorne = QRectF(ARect.left(), ARect.top(), labelBreite, ARect.height());
    m_titleRow[0] = QRectF(ARect.left(), ARect.top(), ARect.width(), zeile);
    FRect[0] = QRectF(links, ARect.top() + zeile, rechts - links, plotHoehe);
    FRectSkalaMitte = QRectF(links, FRect[0].bottom(), rechts - links, band);
    m_titleRow[1] = QRectF(ARect.left(), FRectSkalaMitte.bottom(), ARect.width(), zeile);
    FRect[1] = QRectF(links, m_titleRow[1].bottom(), rechts - links, plotHoehe);
    FFontHeightHalbe = float(fontSize * 0.75);
    RememberLayout(ARect, nullptr);
}

void TGrafikHelper::layout(const QRectF& ziel, bool mitStatistik)
{
    m_titleRow[0] = m_titleRow[1] = QRectF();
    const qreal l = ziel.left();
    const qreal t = ziel.top();
    const qreal w = ziel.width();
    const qreal h = ziel.height();

    qreal start = l;
    FRectStatistik = QRectF();
    if (mitStatistik && w > 200) {
        FRectStatistik = QRectF(l, t, 120, h);
        start = l + 120;
    }
    const qreal labelBreite = (ziel.right() - start) / 100 + 18;
    FRectSkalaVorne = QRectF(start, t, labelBreite, h);

    const qreal b = h / 50 + 25;
    const qreal links = start + labelBreite;
    const qreal rechts = ziel.right() - 5;
    const qreal c = (h - 30 - b) / 2;
    FRect[0] = QRectF(QPointF(links, t + 15), QPointF(rechts, t + c));
    FRectSkalaMitte = QRectF(QPointF(links, t + c), QPointF(rechts, t + c + b));
    FRect[1] = QRectF(QPointF(links, t + c + b), QPointF(rechts, t + c + b + (c - 15)));
    for (QRectF& r : FRect)
        r.adjust(5, 5, -5, -5);
    FFontHeightHalbe = float((h - b) * 20 / std::max(double(FVuMax) - double(FVuMin), 1.0));
}

// --- mappings -------------------------------------------------------------------------------------------

double TGrafikHelper::MinuteToX(double m) const
{
    return FRect[0].left() + FRect[0].width() * (m - FMinuteVorne) / double(FMinuteHinten - FMinuteVorne + 1);
}

int TGrafikHelper::MouseToMin(double AX) const
{
    const double breite = FRect[0].width();
    if (!(breite > 0) || !(FRect[0].height() > 0))
        return FMinuteVorne;
    const double m =
        (AX - FRect[0].left()) * double(FMinuteHinten - FMinuteVorne + 1) / breite + FMinuteVorne;
    if (!std::isfinite(m))
        return FMinuteVorne;
    // Far outside the plot still gives a minute the setters can clamp.
    return int(std::lround(std::clamp(m, -1e6, 1e6)));
}

double TGrafikHelper::levelToY(int i, double v) const
{
    const QRectF& r = FRect[size_t(std::clamp(i, 0, 1))];
    return r.bottom() - r.height() * (v - FVuMin) / std::max(double(FVuMax) - double(FVuMin), 1.0);
}

double TGrafikHelper::graphColumnWidth() const
{
    return FRect[0].width() * 1.05 / double(FMinuteHinten - FMinuteVorne + 1);
}

TAlphaColor TGrafikHelper::peakColor(double p) const
{
    if (p >= FPeakRot)
        return FColorRot;
    if (p < FPeakGelb)
        return FColorGruen;
    return FColorGelb == DisplayColors::Gelb ? Orange : FColorGelb;
}

// --- window and range -----------------------------------------------------------------------------------

void TGrafikHelper::SetMinuteMinMax(int AMin, int AMax)
{
    m_followsSpan = false;
    if (AMin == AMax) {
        FMinuteVorne = FirstMinute;
        FMinuteHinten = LastMinute;
        return;
    }
    FMinuteVorne = clampMinute(std::min(AMin, AMax));
    FMinuteHinten = clampMinute(std::max(AMin, AMax));
}

void TGrafikHelper::showMeasuredSpan()
{
    int von = FirstMinute;
    int bis = LastMinute;
    if (FTageswerte)
        measuredSpan(*FTageswerte, von, bis);
    SetMinuteMinMax(von, bis);
    m_followsSpan = true;
}

void TGrafikHelper::SetRangeMinMax(int AMin, int AMax)
{
    if (AMin == AMax) {
        FRangeVorne = 0;
        FRangeHinten = 0;
    } else {
        FRangeVorne = clampMinute(std::min(AMin, AMax));
        FRangeHinten = clampMinute(std::max(AMin, AMax));
    }
    // Once here, not per paint: a range over the whole day reads 1440 minutes.
    FMWStatRecord = TMWStatRecord{};
    if (FTageswerte && FRangeHinten != 0)
        FMWStatRecord = FTageswerte->GetWerteBereich(FRangeVorne, FRangeHinten - 1);
}

void TGrafikHelper::GrafikSchieben(double APos1, double APos2)
{
    const int d = MouseToMin(APos1) - MouseToMin(APos2);
    m_followsSpan = false;
    FMinuteVorne = clampMinute(FMinuteVorne + d);
    FMinuteHinten = clampMinute(FMinuteHinten + d);
}

TGrafikHelper::GraphThird TGrafikHelper::thirdAt(double y, double heightValue)
{
    if (y < heightValue / 3)
        return GraphThird::TopThird;
    if (y < heightValue * 2 / 3)
        return GraphThird::Mitte;
    return GraphThird::BottomThird;
}

void TGrafikHelper::handleMouseRelease(double x1, double x2, double y, double heightValue)
{
    const double p1 = std::round(x1);
    const double p2 = std::round(x2);
    switch (thirdAt(y, heightValue)) {
    case GraphThird::TopThird:
        SetMinuteMinMax(MouseToMin(p1), MouseToMin(p2));
        break;
    case GraphThird::Mitte:
        SetRangeMinMax(MouseToMin(p1), MouseToMin(p2));
        break;
    case GraphThird::BottomThird:
        GrafikSchieben(p1, p2);
        break;
    }
}

void TGrafikHelper::showWholeDay()
{
    SetMinuteMinMax(FirstMinute, LastMinute);
    SetRangeMinMax(0, 0);
}

void TGrafikHelper::longTap(double x)
{
    const int erste = std::clamp(MouseToMin(std::round(x)) - 30, 0, LastMinute - 60);
    SetMinuteMinMax(erste, erste + 60);
}

// --- drawing --------------------------------------------------------------------------------------------

QString TGrafikHelper::timeOfDay(int minute) const
{
    const TDateTime t =
        FTageswerte ? FTageswerte->MinuteToTime(minute) : ((minute % 1440) + 1440) % 1440 / 1440.0;
    return FormatDateTime(QStringLiteral("hh:mm"), t);
}

TGrafikHelper::Drawing TGrafikHelper::computeDrawing(bool ALeq, bool APeak) const
{
    Drawing z;
    if (!(FRect[0].width() > 0) || !(FRect[0].height() > 0))
        return z;
    const TAlphaColor text = textColor();
    const bool hasRange = FRangeHinten != 0;

    // 1. statistics of the selected range
    if (hasRange && FRectStatistik.width() > 20) {
        const qreal links = FRectStatistik.left() + 10;
        const qreal breite = FRectStatistik.width() - 20;
        auto textRow = [&](double k, const QString& s, Qt::Alignment a) {
            z.Statistik.append(TextItem{QRectF(links, FRectStatistik.top() + 60 + 15 * k, breite, 15), s, a,
                                        text, true, m_fontSize});
        };
        textRow(0.5, GetText(1301), kLinks);
        textRow(2, timeOfDay(FRangeVorne) + QStringLiteral(" - ") + timeOfDay(FRangeHinten - 1), kLinks);
        textRow(3, QString::number(FMWStatRecord.SekundenGemessen) + QStringLiteral(" s"), kLinks);
        for (int i = 0; i < 2; ++i) {
            const double c = 5 * i;
            const uint8_t channelIndex = FMWStatRecord.Kanal[i];
            textRow(c + 4.7, channelIndex ? QString(QChar::fromLatin1(char(channelIndex))) : QString(), kLinks);
            const float valueSet[3] = {FMWStatRecord.Leq[i], FMWStatRecord.Lmax[i], FMWStatRecord.Lpeak[i]};
            const char* nameList[3] = {"Leq:", "Lmax:", "Lpeak:"};
            for (int k = 0; k < 3; ++k) {
                textRow(c + 6 + k, QString::fromLatin1(nameList[k]), kLinks);
                textRow(c + 6 + k, FormatFloat(QStringLiteral("0.0 dB"), valueSet[k]), kRechts);
            }
        }
    }

    // 2. range highlight, only inside the window
    if (hasRange) {
        const int a = std::max(FRangeVorne, FMinuteVorne);
        const int e = std::min(FRangeHinten, FMinuteHinten);
        if (e > a) {
            for (int i = 0; i < 2; ++i) {
                const QRectF r =
                    QRectF(QPointF(MinuteToX(a), FRect[i].top()), QPointF(MinuteToX(e), FRect[i].bottom()))
                        .intersected(FRect[i]);
                if (!r.isEmpty())
                    z.Bereich.append(FillArea{r, ColorRange, i, -1});
            }
        }
    }

    // 3. dB grid and labels
    const long lo = std::lround(FVuMin);
    const long hi = std::lround(FVuMax);
    const long erste = long(std::ceil(double(lo) / 10.0)) * 10;
    if (hi >= erste && (hi - erste) / 10 < kMaxGridLines) {
        for (long v = erste; v <= hi; v += 10) {
            for (int i = 0; i < 2; ++i) {
                const double y = levelToY(i, double(v));
                z.gridLines.append(
                    PlotLine{QLineF(FRect[i].left(), y, FRect[i].right(), y), 1, FColorStroke, i, -1});
                z.Skala.append(TextItem{QRectF(FRectSkalaVorne.left(), y - FFontHeightHalbe,
                                               FRectSkalaVorne.width(), 2.0 * FFontHeightHalbe),
                                        QString::number(v), kRechts, text, false, m_fontSize});
            }
        }
    }

    // 4. per minute: time mark, bars and peak ticks, each clipped to its own plot
    const double w = graphColumnWidth();
    const double markeOben0 = FRect[0].top();
    const double markeUnten0 = levelToY(0, double(FVuMin) - 2);
    const double markeOben1 = levelToY(1, double(FVuMax) + 2);
    const double markeUnten1 = FRect[1].bottom();
    const qreal band = FRectSkalaMitte.height();
    const QRectF labelBand(0, FRectSkalaMitte.top() + 0.15 * band, 0, 0.7 * band);
    for (int m = FMinuteVorne; m <= FMinuteHinten; ++m) {
        const double x = MinuteToX(m);
        Marke marke = timeMark(m, w);
        if (m_page)
            marke.breite /= 2; // on paper the marks of the screen look heavy
        if (marke.breite > 0) {
            z.timeMarks.append(
                PlotLine{QLineF(x, markeOben0, x, markeUnten0), marke.breite, FColorStroke, -1, m});
            z.timeMarks.append(
                PlotLine{QLineF(x, markeOben1, x, markeUnten1), marke.breite, FColorStroke, -1, m});
            if (marke.label) {
                const qreal halb = m_page ? 3 * m_fontSize : 30;
                QRectF box(x - halb, labelBand.top(), 2 * halb, labelBand.height());
                // On the page a label at either end stays inside the plot's width, off the dB labels.
                if (m_page) {
                    if (box.left() < FRect[0].left())
                        box.moveLeft(FRect[0].left());
                    if (box.right() > FRect[0].right())
                        box.moveRight(FRect[0].right());
                }
                // On screen the plot ends 10 px before the panel's edge: a label there (the day's last,
                // "12:00") ends 2 px before the edge instead of losing its last digit, as close to its
                // mark as that allows.
                const qreal kante = FRectSkalaMitte.right() + 3;
                const bool amRand = !m_page && box.right() > kante;
                if (amRand)
                    box.moveRight(kante);
                z.timeLabels.append(TextItem{box, timeOfDay(m), amRand ? kRechts : kMitte, text, false, m_fontSize});
                z.timeLabelMinutes.append(m);
            }
        }
        if (m >= TMwTag::MinutesPerDay || !FTageswerte)
            continue; // the end of the day has no record
        const TMwMinute& minute = FTageswerte->Minute(m);
        for (int i = 0; i < 2; ++i) {
            const Kanalwert& kw = minute.Kanalwerte[i];
            if (ALeq) {
                const double v = kw.Leq / 100.0;
                auto spanne = [&](double von, double bis, TAlphaColor colourValue) {
                    if (!(bis > von))
                        return;
                    const QRectF r = QRectF(QPointF(x, levelToY(i, bis)), QPointF(x + w, levelToY(i, von)))
                                         .intersected(FRect[i]);
                    if (!r.isEmpty())
                        z.Balken.append(FillArea{r, colourValue, i, m});
                };
                if (v > FVuMin)
                    spanne(FVuMin, std::min(v, double(FVuGelb)), FColorGruen);
                if (v > FVuGelb)
                    spanne(FVuGelb, std::min(v, double(FVuRot)), FColorGelb);
                if (v > FVuRot)
                    spanne(FVuRot, v, FColorRot);
            }
            if (APeak) {
                const double p = kw.Lpeak / 100.0;
                if (p > FVuMin) {
                    const double y = levelToY(i, p);
                    const double rechts = std::min(x + w, FRect[i].right());
                    if (y >= FRect[i].top() && y <= FRect[i].bottom() && rechts > x)
                        z.Peaks.append(PlotLine{QLineF(x, y, rechts, y), 1, peakColor(p), i, m});
                }
            }
        }
    }
    titlesAndLimits(z);
    return z;
}

void TGrafikHelper::titlesAndLimits(Drawing& z) const
{
    const TAlphaColor text = textColor();
    for (int i = 0; i < 2; ++i) {
        const QString achse = QStringLiteral("dB(") + channelLetter(i) + QLatin1Char(')');
        const QString name = GetText(1603) + QLatin1Char(' ') + channelLetter(i);
        if (m_page) {
            // Page: "dB(A)" over the label column, the plot's name and what it shows beside it.
            const QRectF r = m_titleRow[i].adjusted(0, 0, 0, -0.9 * m_fontSize);
            z.Titel.append(TextItem{QRectF(r.left(), r.top(), FRectSkalaVorne.width() - 4, r.height()), achse,
                                    kRechts, text, true, m_fontSize});
            z.Titel.append(TextItem{QRectF(FRect[i].left(), r.top(), FRect[i].width(), r.height()),
                                    name + QStringLiteral(": ") + GetText(1910), kLinks, text, true,
                                    m_fontSize});
        } else {
            // Screen: the name and the unit inside the plot's top-left corner.
            z.Titel.append(
                TextItem{QRectF(FRect[i].left() + 4, FRect[i].top() + 2, 12 * m_fontSize, 1.3 * m_fontSize),
                         name + QStringLiteral("  ") + achse, kLinks, text, true, m_fontSize});
        }
    }
    // The time axis: its title beside the time labels, in the label column on the page; on the screen
    // the first label reaches into that column, so the title stands in the statistics column left of it.
    if (m_page)
        z.Titel.append(TextItem{QRectF(FRectSkalaVorne.left(), FRectSkalaMitte.top(),
                                       FRectSkalaVorne.width() - 4, FRectSkalaMitte.height()),
                                GetText(1601), kRechts, text, true, m_fontSize});
    else if (FRectStatistik.width() > 20)
        z.Titel.append(TextItem{QRectF(FRectStatistik.left(), FRectSkalaMitte.top(),
                                       FRectStatistik.width() - 4, FRectSkalaMitte.height()),
                                GetText(1601), kRechts, text, false, m_fontSize});

    const double span = std::max(double(FVuMax) - double(FVuMin), 1.0);
    for (const TGrenzwert& g : FGrenzwerte) {
        const int i = std::clamp(g.Kanal, 0, 1);
        if (!std::isfinite(g.Pegel) || g.Pegel < FVuMin || g.Pegel > FVuMin + span)
            continue; // outside the scale: no line, no text
        const double y = levelToY(i, g.Pegel);
        z.Grenzlinien.append(
            PlotLine{QLineF(FRect[i].left(), y, FRect[i].right(), y), m_page ? 1.2 : 2, ColorGrenze, i, -1});
        const QString s = g.name + QStringLiteral(" ") + FormatFloat(QStringLiteral("0.0 dB"), g.Pegel);
        const qreal h = 1.3 * m_fontSize;
        // Above the line at the right end, or below it when the plot's top is too close.
        const qreal top = y - h - 1 >= FRect[i].top() ? y - h - 1 : y + 1;
        z.Grenztexte.append(TextItem{QRectF(FRect[i].right() - 14 * m_fontSize - 4, top, 14 * m_fontSize, h),
                                     s, kRechts, ColorGrenze, true, m_fontSize});
    }
}

void TGrafikHelper::Paint(QPainter& ACanvas, const QRectF& ARect)
{
    Paint(ACanvas, ARect, true, true);
}

void TGrafikHelper::Paint(QPainter& ACanvas, const QRectF& ARect, bool ALeq, bool APeak)
{
    Q_UNUSED(ARect);
    // A running measurement widens its span: the window keeps up with it until the user chooses another.
    if (m_followsSpan)
        showMeasuredSpan();
    const Drawing z = computeDrawing(ALeq, APeak);
    ACanvas.save();
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(std::max(1, int(std::lround(m_fontSize))));
    QFont fett = font;
    fett.setBold(true);

    auto texte = [&](const QList<TextItem>& liste) {
        for (const TextItem& t : liste) {
            QFont f = t.Fett ? fett : font;
            f.setPixelSize(std::max(1, int(std::lround(t.fontSize))));
            ACanvas.setFont(f);
            ACanvas.setPen(ToQColor(t.Farbe));
            ACanvas.drawText(t.Box, int(t.textAlignment) | Qt::TextDontClip, t.Text);
        }
    };
    auto fillAreas = [&](const QList<FillArea>& liste) {
        for (const FillArea& f : liste)
            ACanvas.fillRect(f.Rect, ToQColor(f.Farbe));
    };
    auto linie = [&](const PlotLine& l) {
        ACanvas.setPen(QPen(ToQColor(l.Farbe), l.pixelWidth, Qt::SolidLine, Qt::FlatCap));
        ACanvas.drawLine(l.segment);
    };

    texte(z.Statistik);
    fillAreas(z.Bereich);
    for (const PlotLine& l : z.gridLines)
        fillOnPixelGrid(ACanvas, lineArea(l.segment, l.pixelWidth), ToQColor(l.Farbe));
    texte(z.Skala);
    // A minute's time mark lies over the earlier minutes' bars, which reach it from the left, and under
    // its own. Drawn as: whole marks, bars, the marks' left halves again, ticks. Bars of one colour never
    // overlap bars of another (each colour has its own dB band), so neighbouring equal spans are joined
    // into one rectangle: a day has thousands of them and the rasteriser pays per rectangle.
    auto gerade = [&](const PlotLine& l) {
        if (l.segment.x1() == l.segment.x2() || l.segment.y1() == l.segment.y2())
            ACanvas.fillRect(lineArea(l.segment, l.pixelWidth), ToQColor(l.Farbe));
        else
            linie(l);
    };
    auto marke = [&](const PlotLine& l) {
        fillOnPixelGrid(ACanvas, lineArea(l.segment, l.pixelWidth), ToQColor(l.Farbe));
    };
    for (const PlotLine& l : z.timeMarks)
        marke(l);
    texte(z.timeLabels);
    struct ActiveRun
    {
        QRectF rect;
        TAlphaColor colourValue = 0;
        bool stillOpen = false;
    };
    std::array<std::array<ActiveRun, 4>, 2> runList{}; // per plot, up to four colours pending
    auto fillIn = [&](const ActiveRun& l) { ACanvas.fillRect(l.rect, ToQColor(l.colourValue)); };
    for (const FillArea& b : z.Balken) {
        auto& plot = runList[size_t(std::clamp(b.Kanal, 0, 1))];
        ActiveRun* frei = nullptr;
        bool verbunden = false;
        for (ActiveRun& l : plot) {
            if (!l.stillOpen) {
                if (!frei)
                    frei = &l;
                continue;
            }
            if (l.colourValue != b.Farbe)
                continue;
            if (l.rect.top() == b.Rect.top() && l.rect.bottom() == b.Rect.bottom() &&
                b.Rect.left() <= l.rect.right()) {
                l.rect.setRight(std::max(l.rect.right(), b.Rect.right()));
                verbunden = true;
            } else {
                fillIn(l);
                l.stillOpen = false;
                if (!frei)
                    frei = &l;
            }
            break;
        }
        if (verbunden)
            continue;
        if (!frei) { // more colours than slots: draw the oldest pending span
            fillIn(plot[0]);
            frei = &plot[0];
        }
        *frei = ActiveRun{b.Rect, b.Farbe, true};
    }
    for (const auto& plot : runList)
        for (const ActiveRun& l : plot)
            if (l.stillOpen)
                fillIn(l);
    for (PlotLine l : z.timeMarks) {
        l.segment.translate(-l.pixelWidth / 4, 0);
        l.pixelWidth /= 2;
        marke(l);
    }
    for (const PlotLine& l : z.Peaks)
        gerade(l);
    for (const PlotLine& l : z.Grenzlinien) {
        QPen pen(ToQColor(l.Farbe), l.pixelWidth, Qt::CustomDashLine, Qt::FlatCap);
        pen.setDashPattern({6, 3});
        ACanvas.setPen(pen);
        ACanvas.drawLine(l.segment);
    }
    // Texts over lines and bars get a ground of their own so that they stay readable.
    auto mitGrund = [&](const QList<TextItem>& liste) {
        for (const TextItem& t : liste) {
            QFont f = t.Fett ? fett : font;
            f.setPixelSize(std::max(1, int(std::lround(t.fontSize))));
            const QRectF r = QFontMetricsF(f).boundingRect(t.Box, int(t.textAlignment), t.Text);
            ACanvas.fillRect(r.adjusted(-2, 0, 2, 0),
                             m_forProtocol ? QColor(Qt::white) : ToQColor(FColorBrush));
        }
        texte(liste);
    };
    mitGrund(z.Grenztexte);
    if (m_page)
        texte(z.Titel);
    else
        mitGrund(z.Titel);
    ACanvas.restore();
}

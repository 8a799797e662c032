#pragma once
// The text tables of the day's stored values: one row per minute (TMinutenWerteHelper) or per half hour
// (THalbstundenWerteHelper). Both read the day store directly and share everything but their columns,
// layouts and row range, which the base class asks for.
//
// The first row shown is a number the window sets from its scroll bar (setFirstVisibleRow); the tables
// know no widget. The cells a paint would draw are computed by Zellen(),
// so the texts and boxes can be checked without looking at pixels. Main thread only.

#include "displays/DisplayHelper.h"
#include "platform/DateTime.h"

#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <array>

class TCustomIniFile;
class TMwTag;
class TStringIniFile;

// Column edges in unscaled units: column k spans [k] … [k + 1].
using TPosArray = std::array<float, 17>;

class ValueListHelper : public DisplayHelper
{
public:
    static constexpr int ColumnCount = 16;
    static constexpr qreal CellHeight = 18; // height of a cell box, unscaled
    static constexpr qreal RowSpacing = 16; // distance of two rows, unscaled
    static constexpr qreal HeaderY = 8;           // line of the header, unscaled
    // Unscaled gap between a right-aligned text and its column's right edge: a number never runs into
    // the centred channel letter (or its header "Kanal") of the column after it.
    static constexpr qreal RightTextInset = 6;
    static constexpr TAlphaColor Grau = -8355712; // FF808080: the previous day's half hours

    // One text as a paint places it.
    struct Cell
    {
        int ColumnIndex = 0;
        int Slot = 0;       // minute or half-hour index; HeaderRow for the header
        QRectF Box;         // in the coordinates of the painted rectangle
        QString Text;
        Qt::Alignment textAlignment;
        TAlphaColor Farbe = 0;
        bool Fett = false;
    };
    static constexpr int HeaderRow = -1000;

    // Binds panel, day store and info document (none owned; any may be null).
    void Init(QPaintDevice* APanel, const TMwTag* ATageswerte, const TStringIniFile* AIniInfo);
    // The slot shown in the first row (the scroll value, 0 … slotsPerDay()).
    void setFirstVisibleRow(int slot) { m_firstVisibleRow = slot; }
    int firstVisibleRow() const { return m_firstVisibleRow; }
    // "Hintergrund" and "Schrift" of section `ASec`; the prefix is not used. No new layout.
    void LoadIniValues(const TCustomIniFile& AIni, const QString& ASec, const QString& APre);

    using DisplayHelper::Resize;
    void Resize(const QRectF& clipRect, const QPaintDevice* device) override;
    void Paint(QPainter& ACanvas, const QRectF& ARect) override;

    // The cells of a paint into `rect` at the current scroll value and layout: the header first, then
    // the rows top to bottom; hidden (zero-width) columns and empty texts are left out. Only rows whose
    // box lies wholly inside `rect` are listed: the bottom row is never cut.
    QList<Cell> Zellen(const QRectF& rect) const;
    // The 16 column texts of one slot ("" where nothing is shown), and of the header.
    QStringList SlotTexte(int slot) const;
    QStringList headerTexts() const;
    // Box of column k on the unscaled line y, relative to the painted rectangle's corner.
    QRectF cellBox(int k, qreal y) const;

    // Scroll value a double click asks for at time `jetzt` with a panel `panelHeight` high (not clamped).
    double doubleClickScrollValue(TDateTime jetzt, qreal panelHeight) const;
    // Change of the scroll value when the left button is dragged from y1 to y2.
    double dragScrollDelta(qreal y1, qreal y2) const;

    float Scale() const { return FScale; }
    const TPosArray& PosArray() const { return FPosArray; }
    bool Breit() const { return FBreit; }
    TAlphaColor ColorBrush() const { return FColorBrush; }
    TAlphaColor ColorFont() const { return FColorFont; }
    const TMwTag* Tageswerte() const { return FTageswerte; }
    // Slots per day: the scroll range is 0 … this.
    virtual int slotsPerDay() const = 0;

protected:
    // What a table decides for itself.
    virtual const TPosArray& Layout(bool breit) const = 0;
    virtual int BreitAb() const = 0;      // panel widths above this use the wide layout
    virtual int lastEdgeIndex() const = 0;  // index of the edge the scale is fitted to
    virtual int firstDrawnRow() const = 0;   // first row r drawn
    virtual int rowOffset() const = 0; // row r sits on line 16 (r + this)
    virtual Qt::Alignment textAlignment(int columnIndex, bool heading) const = 0;
    virtual QStringList heading() const = 0;
    virtual QStringList dataRecord(int slot) const = 0; // a slot holding measured data
    virtual TDateTime slotTime(int slot) const = 0; // its stored time stamp
    virtual int slotMinute(int slot) const = 0;     // minute of the day at which it starts

    TPosArray FPosArray{};
    float FScale = 1.0f;
    bool FBreit = false;
    const TStringIniFile* FIniInfo = nullptr;
    TAlphaColor FColorBrush = DisplayColors::Hintergrund;
    TAlphaColor FColorFont = DisplayColors::Schrift;
    int m_firstVisibleRow = 0;
    const TMwTag* FTageswerte = nullptr;
};

class TMinutenWerteHelper : public ValueListHelper
{
public:
    TMinutenWerteHelper();
    int slotsPerDay() const override { return 1440; }

    static const TPosArray LayoutBreit;
    static const TPosArray LayoutSchmal;

protected:
    const TPosArray& Layout(bool breit) const override { return breit ? LayoutBreit : LayoutSchmal; }
    int BreitAb() const override { return 700; }
    int lastEdgeIndex() const override { return 16; }
    int firstDrawnRow() const override { return 0; }
    int rowOffset() const override { return 2; }
    Qt::Alignment textAlignment(int columnIndex, bool heading) const override;
    QStringList heading() const override;
    QStringList dataRecord(int slot) const override;
    TDateTime slotTime(int slot) const override;
    int slotMinute(int slot) const override { return slot; }
};

class THalbstundenWerteHelper : public ValueListHelper
{
public:
    THalbstundenWerteHelper();
    int slotsPerDay() const override { return 48; }

    static const TPosArray LayoutBreit;
    static const TPosArray LayoutSchmal;

protected:
    const TPosArray& Layout(bool breit) const override { return breit ? LayoutBreit : LayoutSchmal; }
    int BreitAb() const override { return 650; }
    int lastEdgeIndex() const override { return 14; }
    int firstDrawnRow() const override { return -3; }
    int rowOffset() const override { return 5; }
    Qt::Alignment textAlignment(int columnIndex, bool heading) const override;
    QStringList heading() const override;
    QStringList dataRecord(int slot) const override;
    TDateTime slotTime(int slot) const override;
    int slotMinute(int slot) const override { return slot * 30; }
};

#pragma once
// A colour choice list that holds any 32-bit ARGB value, not only the named colours it offers: a stored
// colour the list does not name (the default setups' FFF9F9F9, FF2A2A2A) becomes an item of its own, so
// that writing the box back gives exactly the value read. The last item asks for a colour of the user's
// own (through `colourChooser`, a colour dialog in the program).

#include "displays/DisplayHelper.h"

#include <QComboBox>
#include <functional>

class ColourBox : public QComboBox
{
    Q_OBJECT
public:
    explicit ColourBox(const QString& objectName, QWidget* parent = nullptr);

    // Selects the item of `argb`, adding one for a colour the list does not hold yet. No signal.
    void setArgb(TAlphaColor argb);
    // The colour of the selected item (never the "own colour" item).
    TAlphaColor argb() const;

    // Asks for a colour, starting from the given one; false when cancelled.
    std::function<bool(QColor&)> colourChooser;
    // The caption of the last item ("Eigene Farbe...").
    void setCustomColourText(const QString& text);
    // The names of the offered colours in that language ('D' or 'E'; built in English).
    void setLanguage(QChar language);

    // The index of the item that asks for an own colour.
    int customColourIndex() const { return count() - 1; }

signals:
    // The user chose a colour (an item, or an own colour).
    void argbChanged(TAlphaColor argb);

private:
    void auswahl(int index);
    int itemFor(TAlphaColor argb) const;
    int addColour(TAlphaColor argb, const QString& name, int at);

    int m_letzte = -1; // the colour item selected before the "own colour" item
};

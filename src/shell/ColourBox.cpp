/*
 * A combo box of colour swatches whose item data is the ARGB value; named colours come first, any
 * added unnamed colour just before the last, custom-colour item. setArgb selects or inserts
 * without signalling, and m_letzte remembers the last real colour item, which argb reads and a
 * cancelled custom choice returns to.
 */
#include "shell/ColourBox.h"

#include <QPainter>
#include <QPixmap>
#include <QSignalBlocker>

namespace {

struct NamedColour
{
    quint32 argb;
    const char* name;          // English
    const char16_t* germanName;
};

// The colours offered by name; any other value is shown by its hexadecimal ARGB. Only the shown names
// change with the language: an item is found and stored by its value.
const NamedColour kColours[] = {
    {0xFF000000u, "Black", u"Schwarz"},
    {0xFF696969u, "Dimgray", u"Dunkles Grau"},
    {0xFF808080u, "Gray", u"Grau"},
    {0xFFA9A9A9u, "Darkgray", u"Mittelgrau"},
    {0xFFC0C0C0u, "Silver", u"Silber"},
    {0xFFD3D3D3u, "Lightgray", u"Hellgrau"},
    {0xFFF5F5F5u, "Whitesmoke", u"Rauchweiß"},
    {0xFFFFFFFFu, "White", u"Weiß"},
    {0xFF008000u, "Green", u"Grün"},
    {0xFF00FF00u, "Lime", u"Hellgrün"},
    {0xFF006400u, "Darkgreen", u"Dunkelgrün"},
    {0xFF808000u, "Olive", u"Oliv"},
    {0xFFFFFF00u, "Yellow", u"Gelb"},
    {0xFFFFD700u, "Gold", u"Gold"},
    {0xFFFFA500u, "Orange", u"Orange"},
    {0xFFFF0000u, "Red", u"Rot"},
    {0xFF800000u, "Maroon", u"Kastanienbraun"},
    {0xFFFF00FFu, "Fuchsia", u"Magenta"},
    {0xFF800080u, "Purple", u"Violett"},
    {0xFF000080u, "Navy", u"Marineblau"},
    {0xFF0000FFu, "Blue", u"Blau"},
    {0xFF87CEEBu, "Skyblue", u"Himmelblau"},
    {0xFF00FFFFu, "Aqua", u"Cyan"},
    {0xFF008080u, "Teal", u"Blaugrün"},
    {0x00000000u, "Transparent", u"Transparent"},
};

QIcon swatch(TAlphaColor argb)
{
    QPixmap pm(28, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    // A chequer under the colour shows its transparency.
    p.fillRect(QRect(0, 0, 14, 8), Qt::lightGray);
    p.fillRect(QRect(14, 8, 14, 8), Qt::lightGray);
    p.fillRect(QRect(14, 0, 14, 8), Qt::white);
    p.fillRect(QRect(0, 8, 14, 8), Qt::white);
    // The colour is painted over the chequer, so a transparent or half-transparent value lets the
    // pattern show through.
    p.fillRect(pm.rect(), ToQColor(argb));
    p.setPen(Qt::darkGray);
    p.drawRect(pm.rect().adjusted(0, 0, -1, -1));
    return QIcon(pm);
}

QString hexName(TAlphaColor argb)
{
    // Example: 0xFFF9F9F9 gives #FFF9F9F9; width 8 keeps leading zeros for a low alpha.
    return QStringLiteral("#%1").arg(quint32(argb), 8, 16, QLatin1Char('0')).toUpper();
}

} // namespace

ColourBox::ColourBox(const QString& objectName, QWidget* parent) : QComboBox(parent)
{
    setObjectName(objectName);
    setIconSize(QSize(28, 16));
    for (const NamedColour& c : kColours)
        addColour(TAlphaColor(c.argb), QString::fromLatin1(c.name), count());
    addItem(QStringLiteral("Eigene Farbe..."));
    // No item starts selected; m_letzte stays -1 and argb() returns 0 until a colour is set or
    // picked.
    setCurrentIndex(-1);
    // Connected only after the items exist, so filling the list triggers no auswahl.
    connect(this, &QComboBox::currentIndexChanged, this, &ColourBox::auswahl);
}

int ColourBox::addColour(TAlphaColor argb, const QString& name, int at)
{
    insertItem(at, swatch(argb), name, QVariant::fromValue<qint32>(argb));
    return at;
}

int ColourBox::itemFor(TAlphaColor argb) const
{
    // Stops before the custom item, whose data is not a colour.
    for (int i = 0; i < customColourIndex(); ++i)
        if (itemData(i).value<qint32>() == argb)
            return i;
    return -1;
}

void ColourBox::setArgb(TAlphaColor argb)
{
    const QSignalBlocker block(this);
    int i = itemFor(argb);
    if (i < 0)
        i = addColour(argb, hexName(argb), customColourIndex());
    setCurrentIndex(i);
    m_letzte = i;
}

TAlphaColor ColourBox::argb() const
{
    const int i = m_letzte;
    return i >= 0 && i < customColourIndex() ? itemData(i).value<qint32>() : 0;
}

void ColourBox::setLanguage(QChar language)
{
    const bool german = language.toUpper() == QLatin1Char('D');
    int i = 0;
    for (const NamedColour& c : kColours)
        setItemText(i++, german ? QString::fromUtf16(c.germanName) : QString::fromLatin1(c.name));
}

void ColourBox::setCustomColourText(const QString& text)
{
    setItemText(customColourIndex(), text);
}

void ColourBox::auswahl(int index)
{
    if (index < 0)
        return;
    if (index != customColourIndex()) {
        m_letzte = index;
        emit argbChanged(argb());
        return;
    }
    // The chooser starts from the current colour, or white when none was chosen.
    QColor colourValue = m_letzte >= 0 ? ToQColor(argb()) : QColor(Qt::white);
    if (colourChooser && colourChooser(colourValue)) {
        setArgb(FromQColor(colourValue));
        emit argbChanged(argb());
        return;
    }
    // Cancelled: the box shows its colour again.
    const QSignalBlocker block(this);
    // Blocked so returning to the previous item does not emit argbChanged.
    setCurrentIndex(m_letzte);
}

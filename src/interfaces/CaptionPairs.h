#pragma once
// The language switch of windows built with literal captions: every fixed text found in a list of
// (German, English) pairs is set to the pair's text in the chosen language. Texts set while running
// (status, levels, counts, names typed by the user) are in no pair and stay as they are.
//
//     applyCaptionPairs(*this, TSprache::InterfacesTexts(), Sprache().FSprache());
//
// User-interface thread only.

#include <QChar>
#include <QList>
#include <QPair>
#include <QString>

class QWidget;

// Walks the children of `window`: labels, buttons, group box titles, tab texts, the row labels in
// column 0 of table widgets and the choices of combo boxes that cannot be edited (choices are kept by
// their index, so a chosen item stays chosen). `language` 'E' (either case) gives English, anything
// else German.
void applyCaptionPairs(QWidget& window, const QList<QPair<QString, QString>>& pairs, QChar language);

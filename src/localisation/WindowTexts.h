#pragma once
// Fixed texts of windows that are built with literal captions, as (German, English) pairs: the window
// sets every caption it finds in a pair to the pair's text in the chosen language.

#include <QList>
#include <QPair>
#include <QString>

// The engine and calibration dialog (TfrmKX6).
const QList<QPair<QString, QString>>& EngineDialogTexts();

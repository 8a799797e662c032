#pragma once
// Applies a caption set ((objectName, caption) pairs) to the widgets below a root: tab pages get their
// tab text, buttons, check boxes, labels and menu actions their text, group boxes their title, grid
// columns their header ("StringColumn1": a column named in the grid's ColumnNamesProperty) and grid cells
// their text ("StringGrid1:0:6": grid, column, row). Names that are not found are skipped (a window may
// not have every control of a set yet).

#include <QList>
#include <QPair>
#include <QString>

class QWidget;

// Property of a QTableWidget: the names of its columns (QStringList), in column order.
inline constexpr const char* ColumnNamesProperty = "spaltenNamen";

// Returns how many captions were applied.
int applyWidgetCaptions(QWidget* root, const QList<QPair<QString, QString>>& captions);
// The caption a control shows now (tab text, button/label text, group title); empty when not found.
QString CaptionVon(QWidget* root, const QString& objectName);

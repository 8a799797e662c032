/*
 * Sets and reads captions of named controls below a root widget. Each name is looked up first as a
 * widget (the root itself included), then as a grid header or cell, then as a menu action. For a
 * found widget the tab holding it wins over its own type, so a tab page gets its tab text rather
 * than a title. applyWidgetCaptions and CaptionVon use the same lookup order.
 */
#include "shell/Captions.h"

#include <QAbstractButton>
#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QTabWidget>
#include <QTableWidget>
#include <QWidget>

namespace {
// A page's tab text lives in the QTabWidget that holds it; the page's parent is the widget stack.
QTabWidget* tabWidgetOf(QWidget* page, int& index)
{
    for (QWidget* p = page->parentWidget(); p; p = p->parentWidget())
        if (auto* tabs = qobject_cast<QTabWidget*>(p)) {
            index = tabs->indexOf(page);
            // A page not directly in the first tab widget found (index -1) ends the search rather
            // than trying outer tab widgets.
            return index >= 0 ? tabs : nullptr;
        }
    return nullptr;
}

QWidget* finde(QWidget* root, const QString& name)
{
    // findChild does not test the root itself, hence the separate check.
    if (root->objectName() == name)
        return root;
    return root->findChild<QWidget*>(name);
}

// The header item of a named grid column, or the item of "grid:column:row"; nullptr when there is none.
QTableWidgetItem* gridItem(QWidget* root, const QString& name)
{
    const QStringList teile = name.split(QLatin1Char(':'));
    // Three parts mean grid, column, row; both numbers must parse. Example: "StringGrid1:0:6"
    // gives item(6, 0) of StringGrid1.
    if (teile.size() == 3) {
        auto* grid = qobject_cast<QTableWidget*>(finde(root, teile[0]));
        bool okColumn = false, okRow = false;
        const int columnIndex = teile[1].toInt(&okColumn);
        const int textRow = teile[2].toInt(&okRow);
        if (!grid || !okColumn || !okRow)
            return nullptr;
        // Gives nullptr for a cell without an item or an index out of range.
        return grid->item(textRow, columnIndex);
    }
    QList<QTableWidget*> grids = root->findChildren<QTableWidget*>();
    if (auto* self = qobject_cast<QTableWidget*>(root))
        grids.prepend(self);
    for (QTableWidget* grid : grids) {
        // The first grid whose column-name list holds the name wins; the root grid is searched
        // first.
        const int columnIndex = int(grid->property(ColumnNamesProperty).toStringList().indexOf(name));
        if (columnIndex >= 0)
            return grid->horizontalHeaderItem(columnIndex);
    }
    return nullptr;
}
} // namespace

int applyWidgetCaptions(QWidget* root, const QList<QPair<QString, QString>>& captions)
{
    int count = 0;
    for (const auto& [name, caption] : captions) {
        QWidget* w = finde(root, name);
        if (!w) {
            if (QTableWidgetItem* item = gridItem(root, name)) {
                item->setText(caption);
                ++count;
            } else if (auto* a = root->findChild<QAction*>(name)) {
                // Menu items are actions, not widgets.
                a->setText(caption);
                ++count;
            }
            // A name found nowhere is skipped and not counted.
            continue;
        }
        int index = -1;
        if (QTabWidget* tabs = tabWidgetOf(w, index))
            tabs->setTabText(index, caption);
        else if (auto* b = qobject_cast<QAbstractButton*>(w))
            b->setText(caption);
        else if (auto* l = qobject_cast<QLabel*>(w))
            l->setText(caption);
        else if (auto* g = qobject_cast<QGroupBox*>(w))
            g->setTitle(caption);
        else if (w->isWindow())
            w->setWindowTitle(caption);
        else
            continue;
        ++count;
    }
    return count;
}

QString CaptionVon(QWidget* root, const QString& objectName)
{
    QWidget* w = finde(root, objectName);
    if (!w) {
        if (const QTableWidgetItem* item = gridItem(root, objectName))
            return item->text();
        if (auto* a = root->findChild<QAction*>(objectName))
            return a->text();
        return {};
    }
    int index = -1;
    if (QTabWidget* tabs = tabWidgetOf(w, index))
        return tabs->tabText(index);
    if (auto* b = qobject_cast<QAbstractButton*>(w))
        return b->text();
    if (auto* l = qobject_cast<QLabel*>(w))
        return l->text();
    if (auto* g = qobject_cast<QGroupBox*>(w))
        return g->title();
    if (w->isWindow())
        return w->windowTitle();
    return {};
}

/*
 * Switches the visible fixed texts of a window between German and English using a list of caption
 * pairs. A text can match either side of a pair, so the same call works in both directions and can
 * be repeated. A widget is only rewritten when its text actually changes.
 */
#include "interfaces/CaptionPairs.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QTabWidget>
#include <QTableWidget>
#include <QWidget>

void applyCaptionPairs(QWidget& window, const QList<QPair<QString, QString>>& pairs, QChar language)
{
    const bool english = language.toUpper() == QLatin1Char('E');
    // Returns true and fills `out` only when `text` equals one side of a pair and the chosen side
    // differs from it. The first matching pair wins, so a duplicate later in the list is never
    // used. A text that matches no pair leaves `out` untouched and returns false.
    const auto other = [&](const QString& text, QString& out) {
        for (const auto& [german, englishText] : pairs) {
            if (text == german || text == englishText) {
                out = english ? englishText : german;
                return out != text;
            }
        }
        return false;
    };
    QString t;
    // `findChildren` walks all descendants, not only direct children. The else-if chain handles
    // each widget under its first matching kind.
    for (QWidget* w : window.findChildren<QWidget*>()) {
        if (auto* l = qobject_cast<QLabel*>(w)) {
            if (other(l->text(), t))
                l->setText(t);
        } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
            if (other(b->text(), t))
                b->setText(t);
        } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
            if (other(g->title(), t))
                g->setTitle(t);
        } else if (auto* tabs = qobject_cast<QTabWidget*>(w)) {
            for (int i = 0; i < tabs->count(); ++i)
                if (other(tabs->tabText(i), t))
                    tabs->setTabText(i, t);
        } else if (auto* grid = qobject_cast<QTableWidget*>(w)) {
            // Only column 0 of each row is looked at. Empty cells have no item and are skipped.
            for (int r = 0; r < grid->rowCount(); ++r)
                if (QTableWidgetItem* item = grid->item(r, 0); item && other(item->text(), t))
                    item->setText(t);
        } else if (auto* combo = qobject_cast<QComboBox*>(w); combo && !combo->isEditable()) {
            for (int i = 0; i < combo->count(); ++i)
                if (other(combo->itemText(i), t))
                    combo->setItemText(i, t);
        }
    }
}

#include "shell/Captions.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QTabWidget>
#include <QWidget>

namespace {
// A page's tab text lives in the QTabWidget that holds it; the page's parent is the widget stack.
QTabWidget* tabWidgetOf(QWidget* page, int& index)
{
    for (QWidget* p = page->parentWidget(); p; p = p->parentWidget())
        if (auto* tabs = qobject_cast<QTabWidget*>(p)) {
            index = tabs->indexOf(page);
            return index >= 0 ? tabs : nullptr;
        }
    return nullptr;
}

QWidget* finde(QWidget* root, const QString& name)
{
    if (root->objectName() == name)
        return root;
    return root->findChild<QWidget*>(name);
}
} // namespace

int CaptionsAnwenden(QWidget* root, const QList<QPair<QString, QString>>& captions)
{
    int count = 0;
    for (const auto& [name, caption] : captions) {
        QWidget* w = finde(root, name);
        if (!w)
            continue;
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
    if (!w)
        return {};
    int index = -1;
    if (QTabWidget* tabs = tabWidgetOf(w, index))
        return tabs->tabText(index);
    if (auto* b = qobject_cast<QAbstractButton*>(w))
        return b->text();
    if (auto* l = qobject_cast<QLabel*>(w))
        return l->text();
    if (auto* g = qobject_cast<QGroupBox*>(w))
        return g->title();
    return {};
}

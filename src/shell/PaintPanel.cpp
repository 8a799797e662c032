#include "shell/PaintPanel.h"

#include <QMouseEvent>
#include <QPainter>

TPaintPanel::TPaintPanel(const QString& name, QWidget* parent) : QWidget(parent)
{
    setObjectName(name);
    setMinimumSize(20, 20);
}

void TPaintPanel::paintEvent(QPaintEvent*)
{
    if (!OnPaint)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    OnPaint(p, QRectF(rect()));
}

void TPaintPanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (OnResize)
        OnResize();
}

void TPaintPanel::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (OnDoubleClick && event->button() == Qt::LeftButton)
        OnDoubleClick();
    else
        QWidget::mouseDoubleClickEvent(event);
}

/*
 * A widget with no drawing of its own: paint and resize events are passed on to the handlers the
 * owner installs.
 */
#include "interfaces/PaintSurface.h"

#include <QPainter>

PaintSurface::PaintSurface(const QString& name, QWidget* parent) : QWidget(parent)
{
    setObjectName(name);
}

void PaintSurface::paintEvent(QPaintEvent*)
{
    // Without a paint handler the widget paints nothing.
    if (!OnPaint)
        return;
    QPainter p(this);
    OnPaint(p, QRectF(rect()));
}

void PaintSurface::resizeEvent(QResizeEvent* event)
{
    // The base handling runs first, so the handler already sees the new size.
    QWidget::resizeEvent(event);
    if (OnResize)
        OnResize();
}

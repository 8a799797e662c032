#include "shell/PaintPanel.h"

#include <QGestureEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QTapAndHoldGesture>
#include <QWheelEvent>

PaintPanel::PaintPanel(const QString& name, QWidget* parent) : QWidget(parent)
{
    setObjectName(name);
    setMinimumSize(20, 20);
    grabGesture(Qt::TapAndHoldGesture);
}

void PaintPanel::longTap(const QPointF& pos)
{
    if (OnLongTap)
        OnLongTap(pos);
}

bool PaintPanel::event(QEvent* event)
{
    if (event->type() == QEvent::Gesture) {
        auto* gestureEvent = static_cast<QGestureEvent*>(event);
        if (auto* tapAndHold = static_cast<QTapAndHoldGesture*>(gestureEvent->gesture(Qt::TapAndHoldGesture))) {
            if (tapAndHold->state() == Qt::GestureFinished)
                longTap(mapFromGlobal(tapAndHold->position()));
            gestureEvent->accept(tapAndHold);
            return true;
        }
    }
    return QWidget::event(event);
}

void PaintPanel::mousePressEvent(QMouseEvent* event)
{
    if (OnMousePress)
        OnMousePress(event);
    QWidget::mousePressEvent(event);
}

void PaintPanel::mouseReleaseEvent(QMouseEvent* event)
{
    if (OnMouseRelease)
        OnMouseRelease(event);
    QWidget::mouseReleaseEvent(event);
}

void PaintPanel::wheelEvent(QWheelEvent* event)
{
    if (!OnWheel) {
        QWidget::wheelEvent(event);
        return;
    }
    OnWheel(event->angleDelta().y());
    event->accept();
}

void PaintPanel::paintEvent(QPaintEvent* event)
{
    if (!OnPaint)
        return;
    QPainter p(this);
    // The part asked for, as the painter's own clip: a display object tells from it whether this paint
    // brings the whole panel up to date.
    p.setClipRegion(event->region());
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    OnPaint(p, QRectF(rect()));
}

void PaintPanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (OnResize)
        OnResize();
}

void PaintPanel::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (OnDoubleClick && event->button() == Qt::LeftButton)
        OnDoubleClick();
    else
        QWidget::mouseDoubleClickEvent(event);
}

#include "shell/PaintPanel.h"

#include "displays/DisplayHelper.h"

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

void PaintPanel::setGroundCopied(bool on)
{
    m_groundCopied = on;
    // The panel then paints every pixel of what it is asked to: nothing needs to be painted under it.
    setAttribute(Qt::WA_OpaquePaintEvent, on);
    m_ground = QImage();
    update();
}

void PaintPanel::changeEvent(QEvent* event)
{
    switch (event->type()) {
    case QEvent::StyleChange:   // a style sheet set on the application or a widget around the panel
    case QEvent::PaletteChange:
    case QEvent::EnabledChange:
    case QEvent::ParentChange:
        m_ground = QImage();
        break;
    default:
        break;
    }
    QWidget::changeEvent(event);
}

QList<QRect> PaintPanel::groundKey() const
{
    QList<QRect> key;
    key.append(QRect(mapTo(window(), QPoint(0, 0)), size()));
    for (const QWidget* w = parentWidget(); w; w = w->isWindow() ? nullptr : w->parentWidget())
        key.append(w->rect());
    return key;
}

const QImage& PaintPanel::ground()
{
    const qreal dpr = devicePixelRatioF();
    QList<QRect> key = groundKey();
    if (!m_ground.isNull() && key == m_groundKey && m_ground.devicePixelRatio() == dpr)
        return m_ground;
    m_groundKey = std::move(key);
    QImage picture((QSizeF(size()) * dpr).toSize().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    picture.setDevicePixelRatio(dpr);
    picture.fill(Qt::transparent);
    // Each widget around the panel from the window inwards, without its other children, as Qt paints
    // them under a panel that does not cover its ground: the window with its ground, the others with
    // their own ground where they have one (a style sheet's, a filled one) and whatever they paint.
    QList<QWidget*> around;
    for (QWidget* w = parentWidget(); w; w = w->isWindow() ? nullptr : w->parentWidget())
        around.prepend(w);
    for (QWidget* w : around) {
        const QRegion part(QRect(mapTo(w, QPoint(0, 0)), size()));
        w->render(&picture, QPoint(0, 0), part,
                  w->isWindow() ? QWidget::RenderFlags(QWidget::DrawWindowBackground) : QWidget::RenderFlags());
    }
    // The window's ground is opaque, and so is all above it as a rule: such a picture is copied as it is,
    // without weighing each pixel against what lies under it.
    bool opaque = true;
    for (int y = 0; y < picture.height() && opaque; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
        for (int x = 0; x < picture.width(); ++x)
            if (qAlpha(line[x]) != 255) {
                opaque = false;
                break;
            }
    }
    if (opaque)
        picture.reinterpretAsFormat(QImage::Format_RGB32);
    m_ground = std::move(picture);
    ++m_groundTaken;
    return m_ground;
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
    if (!OnPaint && !m_groundCopied)
        return;
    QPainter p(this);
    // The part asked for, as the painter's own clip: a display object tells from it whether this paint
    // brings the whole panel up to date.
    p.setClipRegion(event->region());
    if (m_groundCopied)
        PictureCopier(p).draw(QPointF(0, 0), ground());
    if (!OnPaint)
        return;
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

#pragma once
// A panel of the main window whose drawing belongs to a display object: the widget only forwards its
// paint and resize events (and mouse gestures) to whoever the window installs.

#include <QWidget>
#include <functional>

class QPainter;

class PaintPanel : public QWidget
{
    Q_OBJECT
public:
    explicit PaintPanel(const QString& name, QWidget* parent = nullptr);

    std::function<void(QPainter&, const QRectF&)> OnPaint;
    std::function<void()> OnResize;
    std::function<void()> OnDoubleClick;
    std::function<void(QMouseEvent*)> OnMousePress;
    std::function<void(QMouseEvent*)> OnMouseRelease;
    std::function<void(int)> OnWheel; // vertical wheel delta, 120 per notch
    std::function<void(const QPointF&)> OnLongTap;

    // The tap-and-hold gesture at `pos` (panel coordinates); public so that it can be driven without a
    // touch screen.
    void longTap(const QPointF& pos);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
};

#pragma once
// A panel of the main window whose drawing belongs to a display object: the widget only forwards its
// paint and resize events (and mouse gestures) to whoever the window installs.

#include <QWidget>
#include <functional>

class QPainter;

class TPaintPanel : public QWidget
{
    Q_OBJECT
public:
    explicit TPaintPanel(const QString& name, QWidget* parent = nullptr);

    std::function<void(QPainter&, const QRectF&)> OnPaint;
    std::function<void()> OnResize;
    std::function<void()> OnDoubleClick;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
};

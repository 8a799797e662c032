#pragma once
// A widget whose painting belongs to a display object: it forwards paint and resize to whoever the
// owning window installs, and draws nothing of its own.

#include <QWidget>
#include <functional>

class QPainter;

class PaintSurface : public QWidget
{
    Q_OBJECT
public:
    explicit PaintSurface(const QString& name, QWidget* parent = nullptr);

    std::function<void(QPainter&, const QRectF&)> OnPaint;
    std::function<void()> OnResize;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
};

#pragma once
// A panel of the main window whose drawing belongs to a display object: the widget only forwards its
// paint and resize events (and mouse gestures) to whoever the window installs.

#include <QImage>
#include <QList>
#include <QRect>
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

    // Whether the panel draws what lies under it (the window's ground, the frames and grounds of the
    // widgets around it) itself, from a picture of it taken once per place, size and style. Qt then
    // leaves those widgets alone when only the panel changed; a panel repainted ten times a second would
    // otherwise have them painted under it ten times a second. Off by default.
    void setGroundCopied(bool on);
    bool groundCopied() const { return m_groundCopied; }
    // How often the picture of the ground was taken (for tests).
    int groundTakenCount() const { return m_groundTaken; }

protected:
    bool event(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    // What the ground under the panel depends on besides style and palette: its place in the window and
    // the size of each widget around it.
    QList<QRect> groundKey() const;
    const QImage& ground();

    bool m_groundCopied = false;
    QImage m_ground;
    QList<QRect> m_groundKey;
    int m_groundTaken = 0;
};

// A panel that copies the ground under it: the same pixels as when Qt paints the widgets around it, and
// those widgets left alone when only the panel changes.

#include "shell/PaintPanel.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QSplitter>
#include <QTabWidget>
#include <QTest>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>

namespace {

class PaintCount : public QObject
{
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// A window with a tab widget, a page and a splitter around two panels that draw a mark each and leave
// the rest of their area to the ground.
struct PanelWindow
{
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    QTabWidget* tabs = nullptr;
    QSplitter* splitter = nullptr;
    PaintPanel* oben = nullptr;
    PaintPanel* unten = nullptr;

    explicit PanelWindow(const QString& styleSheet)
    {
        window->setStyleSheet(styleSheet);
        tabs = new QTabWidget;
        auto* page = new QWidget;
        page->setObjectName("page");
        splitter = new QSplitter(Qt::Vertical);
        oben = new PaintPanel("oben");
        unten = new PaintPanel("unten");
        for (PaintPanel* p : {oben, unten}) {
            p->OnPaint = [p](QPainter& painter, const QRectF&) {
                painter.fillRect(QRectF(5, 5, 30, 12), QColor(200, 30, 30));
                painter.setPen(QPen(QColor(10, 120, 10, 160), 3));
                painter.drawLine(QPointF(40, 2), QPointF(p->width() - 10, p->height() - 4));
            };
            splitter->addWidget(p);
        }
        auto* pageLayout = new QVBoxLayout(page);
        pageLayout->setContentsMargins(4, 4, 4, 4);
        pageLayout->addWidget(splitter);
        tabs->addTab(page, "Übersicht");
        tabs->addTab(new QWidget, "Messung");
        auto* l = new QVBoxLayout(window.get());
        l->addWidget(tabs);
        window->resize(320, 260);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    QImage picture() const { return window->grab().toImage(); }
};

int channelDistance(QRgb a, QRgb b)
{
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b)),
                     std::abs(qAlpha(a) - qAlpha(b))});
}

// The pixels in which two pictures differ by more than `tolerance` in a channel, and where the first of
// them is ("" when none does).
std::string difference(const QImage& a, const QImage& b, int tolerance = 0)
{
    if (a.size() != b.size())
        return "sizes differ";
    const QImage x = a.convertToFormat(QImage::Format_ARGB32);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32);
    int count = 0;
    QString first;
    for (int row = 0; row < x.height(); ++row)
        for (int col = 0; col < x.width(); ++col)
            if (channelDistance(x.pixel(col, row), y.pixel(col, row)) > tolerance && count++ == 0)
                first = QString("(%1,%2): %3 instead of %4")
                            .arg(col)
                            .arg(row)
                            .arg(x.pixel(col, row), 8, 16)
                            .arg(y.pixel(col, row), 8, 16);
    return count == 0 ? std::string() : QString("%1 pixels, first %2").arg(count).arg(first).toStdString();
}

struct Style
{
    const char* sheet;
    // A gradient is coloured span by span from where a span starts: drawn for the panel's part alone, a
    // colour may round to its neighbour.
    int tolerance;
};
const Style kStyles[] = {
    {"", 0},
    {"QTabWidget::pane { border: 1px solid #333333; background-color: #102040; }"
     "QSplitter { background-color: #405060; }",
     0},
    {"QWidget#page { background-color: qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 #304050, stop:1 #a0b0c0); }",
     1},
    {"QWidget { background-color: transparent; } QWidget#page { background-color: #000000; }", 0},
};

TEST(PaintPanel, CopiedGroundLooksAsThePaintedOneInEveryStyle)
{
    for (const Style& style : kStyles) {
        SCOPED_TRACE(style.sheet);
        PanelWindow w{QString::fromLatin1(style.sheet)};
        const QImage painted = w.picture();
        for (PaintPanel* p : {w.oben, w.unten})
            p->setGroundCopied(true);
        QApplication::processEvents();
        EXPECT_EQ(difference(w.picture(), painted, style.tolerance), "");
        EXPECT_GE(w.oben->groundTakenCount(), 1);
        // Another place and size: the ground is taken there anew.
        w.splitter->setSizes({60, 150});
        w.window->resize(360, 280);
        QApplication::processEvents();
        for (PaintPanel* p : {w.oben, w.unten})
            p->setGroundCopied(false);
        const QImage paintedThere = w.picture();
        for (PaintPanel* p : {w.oben, w.unten})
            p->setGroundCopied(true);
        EXPECT_EQ(difference(w.picture(), paintedThere, style.tolerance), "");
    }
}

TEST(PaintPanel, ANewStyleSheetIsCopiedAsWell)
{
    PanelWindow w{QString::fromLatin1(kStyles[1].sheet)};
    w.oben->setGroundCopied(true);
    w.picture();
    const int taken = w.oben->groundTakenCount();
    // Other colours only: nothing moves, the panel keeps its place and size.
    w.window->setStyleSheet(QStringLiteral("QTabWidget::pane { border: 1px solid #333333; background-color: #603020; }"
                                           "QSplitter { background-color: #207050; }"));
    QApplication::processEvents();
    const QImage copied = w.picture();
    EXPECT_GT(w.oben->groundTakenCount(), taken);
    w.oben->setGroundCopied(false);
    EXPECT_EQ(difference(copied, w.picture()), "");
}

TEST(PaintPanel, AnUpdateOfTheCopyingPanelPaintsNothingAroundIt)
{
    PanelWindow w{QString::fromLatin1(kStyles[1].sheet)};
    w.oben->setGroundCopied(true);
    QApplication::processEvents();
    PaintCount aroundIt, panel;
    w.tabs->installEventFilter(&aroundIt);
    w.splitter->installEventFilter(&aroundIt);
    w.oben->installEventFilter(&panel);
    w.oben->repaint(QRect(0, 0, 50, 20));
    w.oben->repaint(QRect(60, 0, 8, 120));
    EXPECT_EQ(panel.paints, 2);
    EXPECT_EQ(aroundIt.paints, 0);
    // Taken once for the place and size, not per paint.
    EXPECT_EQ(w.oben->groundTakenCount(), 1);
    // Without copying, Qt paints the widgets around the panel under it.
    w.oben->setGroundCopied(false);
    QApplication::processEvents();
    aroundIt.paints = 0;
    w.oben->repaint(QRect(0, 0, 50, 20));
    EXPECT_GT(aroundIt.paints, 0);
}

} // namespace

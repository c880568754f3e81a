/*
 * Splits its width between two panes, holding the right one's width when the splitter is resized.
 * The handle passes the left button's events on as beginDrag, dragTo and endDrag; during the drag
 * only a rubber band moves, and the panes are laid out anew at the release. rightPaneWidth_ holds
 * the wanted width, from which layoutPanes derives both sizes.
 */
#include "vcl/Splitter.h"

#include <QApplication>
#include <QChildEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QSplitterHandle>

#include <algorithm>

// The bar itself: paints in the splitter's colour and hands the mouse to the splitter, in the
// splitter's coordinates.
class TSplitterHandle : public QSplitterHandle {
public:
    explicit TSplitterHandle(TSplitter* splitter) : QSplitterHandle(Qt::Horizontal, splitter), splitter_(splitter) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), splitter_->color());
    }

    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton)
            splitter_->beginDrag(splitterX(event));
    }

    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (event->buttons() & Qt::LeftButton)
            splitter_->dragTo(splitterX(event));
    }

    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton)
            splitter_->endDrag(splitterX(event));
    }

private:
    int splitterX(const QMouseEvent* event) const { return mapToParent(event->position().toPoint()).x(); }

    TSplitter* splitter_;
};

TSplitter::TSplitter(QWidget* parent) : QSplitter(Qt::Horizontal, parent) {}

void TSplitter::setColor(const QColor& color)
{
    color_ = color;
    update();
}

void TSplitter::setRightPaneWidth(int width)
{
    rightPaneWidth_ = std::max(width, 0);
    layoutPanes();
}

QSplitterHandle* TSplitter::createHandle()
{
    return new TSplitterHandle(this);
}

void TSplitter::childEvent(QChildEvent* event)
{
    // The base class takes the child into its list first, which lets indexOf find it below.
    QSplitter::childEvent(event);
    // Panes only: a handle is a child too, but never one of the splitter's widgets.
    if (event->added() && event->child()->isWidgetType()) {
        auto* child = static_cast<QWidget*>(event->child());
        if (widget(indexOf(child)) == child)
            child->setMinimumWidth(minimumPaneWidth);
    }
}

void TSplitter::resizeEvent(QResizeEvent* event)
{
    QSplitter::resizeEvent(event);
    layoutPanes();
}

bool TSplitter::eventFilter(QObject* watched, QEvent* event)
{
    if (dragging_ && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        stopDrag();
        return true;
    }
    return QSplitter::eventFilter(watched, event);
}

void TSplitter::beginDrag(int x)
{
    if (count() < 2)
        return;
    dragging_ = true;
    // Where on the bar it was grabbed: a press at 503 on a bar at 500 gives 3, so a move to 453
    // puts the bar at 450.
    grabOffset_ = x - handle(1)->x();
    // Escape must end the drag wherever the keyboard focus is.
    qApp->installEventFilter(this);
}

void TSplitter::dragTo(int x)
{
    if (dragging_)
        setRubberBand(width() - handleWidth() - rightPaneWidthForBarAt(x - grabOffset_));
}

void TSplitter::endDrag(int x)
{
    // Escape ends the drag with the button still down; the release that follows must not move the
    // bar.
    if (!dragging_)
        return;
    const int width = rightPaneWidthForBarAt(x - grabOffset_);
    stopDrag();
    setRightPaneWidth(width);
}

void TSplitter::stopDrag()
{
    dragging_ = false;
    setRubberBand(-1);
    qApp->removeEventFilter(this);
}

int TSplitter::rightPaneWidthForBarAt(int barLeft) const
{
    // The left pane is left at least minimumPaneWidth, and a right pane no wider than that closes.
    // With a width of 800, a handle of 4 and a minimum of, say, 30, a bar at 500 gives 296, at 10
    // gives 766 and at 770 gives 0.
    const int widest = width() - handleWidth() - minimumPaneWidth;
    const int wanted = std::min(width() - handleWidth() - barLeft, widest);
    return wanted <= minimumPaneWidth ? 0 : wanted;
}

void TSplitter::layoutPanes()
{
    if (count() < 2)
        return;
    const int available = std::max(width() - handleWidth(), 0);
    // Narrowed for this layout only: the wanted width stays stored and returns when there is room
    // again.
    const int right = std::min(rightPaneWidth_, available);
    setSizes({available - right, right});
}

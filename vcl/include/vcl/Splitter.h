#pragma once
// TSplitter: a bar between a left pane and a right pane. The right pane keeps its width when the
// splitter is resized and the left pane takes the rest. Dragging the bar sets the right pane's
// width when the mouse button is released; Escape ends a drag without a change. Each pane keeps at
// least minimumPaneWidth pixels, and a drag that would leave the right pane that narrow or
// narrower collapses it to width 0, from where it can be dragged open again.
#include <QColor>
#include <QSplitter>

class TSplitter : public QSplitter {
    Q_OBJECT
    Q_PROPERTY(QColor color READ color WRITE setColor)
    Q_PROPERTY(int rightPaneWidth READ rightPaneWidth WRITE setRightPaneWidth)
public:
    static constexpr int minimumPaneWidth = 30;

    // Creates a horizontal splitter.
    explicit TSplitter(QWidget* parent = nullptr);

    // Returns the colour the bar is painted in.
    QColor color() const { return color_; }
    // Sets the colour the bar is painted in.
    void setColor(const QColor& color);
    // Returns the right pane's width (0 when collapsed).
    int rightPaneWidth() const { return rightPaneWidth_; }
    // Sets the right pane's width and lays the panes out.
    void setRightPaneWidth(int width);

protected:
    QSplitterHandle* createHandle() override;
    void childEvent(QChildEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class TSplitterHandle;

    void beginDrag(int x);
    void dragTo(int x);
    void endDrag(int x);
    void stopDrag();
    int rightPaneWidthForBarAt(int barLeft) const;
    void layoutPanes();

    QColor color_;
    int rightPaneWidth_ = 0;
    bool dragging_ = false;
    int grabOffset_ = 0;
};

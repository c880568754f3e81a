/*
 * Drags the bar between two memos with simulated mouse events and checks the pane widths that
 * result. The fixture fixes the splitter's total width, so a test names only the right pane's
 * width and panes() works out the left one. A drag is a press, moves and a release, in that order:
 * the widths change at the release, and Escape before it leaves them as they were.
 */
#include "vcl/Memo.h"
#include "vcl/Splitter.h"

#include <QHBoxLayout>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Leaves 686 - 5 - 247 = 434 pixels for the left pane at the start.
constexpr int splitterWidth = 686;
constexpr int handleWidth = 5;
constexpr int designedRight = 247;

// Two panes beside a 5-pixel bar, as the main window has them.
class Bar : public ::testing::Test {
protected:
    Bar()
    {
        auto* layout = new QHBoxLayout(&host);
        // Margins would inset the splitter and make it narrower than the host, and the expected
        // widths would no longer add up.
        layout->setContentsMargins(0, 0, 0, 0);
        splitter = new TSplitter(&host);
        left = new TMemo(splitter);
        right = new TMemo(splitter);
        splitter->setHandleWidth(handleWidth);
        splitter->setRightPaneWidth(designedRight);
        layout->addWidget(splitter);
        host.resize(splitterWidth, 300);
        host.show();
        left->setFocus();
    }

    // Qt keeps handle 0 hidden before the first pane; handle 1 is the bar between the two.
    QSplitterHandle* handle() const { return splitter->handle(1); }
    // x = 2 is the middle of the 5-pixel bar.
    void press() { QTest::mousePress(handle(), Qt::LeftButton, {}, QPoint(2, 50)); }
    // The point is relative to the bar, so dx is the distance from the press only because the bar
    // stays in place until the release.
    void moveBy(int dx) { QTest::mouseMove(handle(), QPoint(2 + dx, 50)); }
    void releaseAt(int dx) { QTest::mouseRelease(handle(), Qt::LeftButton, {}, QPoint(2 + dx, 50)); }
    void drag(int dx)
    {
        press();
        moveBy(dx / 2);
        moveBy(dx);
        releaseAt(dx);
    }
    // Sizes as the splitter lists them, left pane first: panes(247) is {434, 247}.
    QList<int> panes(int rightWidth) const { return {splitterWidth - handleWidth - rightWidth, rightWidth}; }

    QWidget host;
    TSplitter* splitter;
    TMemo* left;
    TMemo* right;
};

TEST_F(Bar, StartsWithTheDesignedRightPane)
{
    EXPECT_EQ(splitter->sizes(), panes(designedRight));
    EXPECT_EQ(right->width(), designedRight);
    EXPECT_EQ(handle()->width(), handleWidth);
    EXPECT_EQ(right->x(), splitterWidth - designedRight);
}

struct DragCase {
    const char* name;
    int dx;
    int rightWidth;
};

class BarDrag : public Bar, public ::testing::WithParamInterface<DragCase> {};

TEST_P(BarDrag, SetsTheRightPanesWidthOnRelease)
{
    drag(GetParam().dx);
    EXPECT_EQ(splitter->sizes(), panes(GetParam().rightWidth));
    EXPECT_EQ(splitter->rightPaneWidth(), GetParam().rightWidth);
}

// A positive dx narrows the right pane. A move of 216 leaves 247 - 216 = 31 pixels, which stay,
// while 217 leaves 30, which collapses to 0. A move of -600 would take more than the left pane's
// 434 pixels; it stops with 30 left there, giving the right pane 686 - 5 - 30 = 651.
INSTANTIATE_TEST_SUITE_P(
    Drags, BarDrag,
    ::testing::Values(DragCase{"LeftWidensTheRightPane", -100, designedRight + 100},
                      DragCase{"RightNarrowsIt", 100, designedRight - 100},
                      DragCase{"LeavingThirtyOnePixelsKeepsThem", designedRight - 31, 31},
                      DragCase{"LeavingThirtyPixelsCollapses", designedRight - 30, 0},
                      DragCase{"PastTheEdgeCollapses", 400, 0},
                      DragCase{"TheLeftPaneKeepsThirtyPixels", -600, splitterWidth - handleWidth - 30}),
    [](const ::testing::TestParamInfo<DragCase>& row) { return std::string(row.param.name); });

TEST_F(Bar, PanesChangeOnlyWhenTheButtonIsReleased)
{
    press();
    moveBy(-80);
    EXPECT_EQ(splitter->sizes(), panes(designedRight));
    releaseAt(-80);
    EXPECT_EQ(splitter->sizes(), panes(designedRight + 80));
}

TEST_F(Bar, EscapeEndsTheDragWithoutAChange)
{
    left->SetText("typed");
    press();
    moveBy(-120);
    // The key goes to the memo, not to the bar, so the text is checked below as well as the sizes.
    QTest::keyClick(left, Qt::Key_Escape);
    // The button is still down after Escape, so a move and a release still arrive and must change
    // nothing.
    moveBy(-150);
    releaseAt(-150);

    EXPECT_EQ(splitter->sizes(), panes(designedRight));
    EXPECT_EQ(left->Text(), "typed");

    drag(-50);
    EXPECT_EQ(splitter->sizes(), panes(designedRight + 50)) << "the next drag works as usual";
}

TEST_F(Bar, ACollapsedPaneCanBeDraggedOpenAgain)
{
    drag(300);
    ASSERT_EQ(splitter->sizes(), panes(0));
    // Measured from the collapsed width of 0, not from the 247 before it, so 100 pixels to the
    // left give 100.
    drag(-100);
    EXPECT_EQ(splitter->sizes(), panes(100));
}

TEST_F(Bar, ResizingChangesOnlyTheLeftPane)
{
    // The left pane takes the whole difference: 634 pixels at a width of 886, and 284 at 536.
    for (int width : {splitterWidth + 200, splitterWidth - 150}) {
        host.resize(width, 300);
        EXPECT_EQ(right->width(), designedRight) << width;
        EXPECT_EQ(left->width(), width - handleWidth - designedRight) << width;
    }
}

}

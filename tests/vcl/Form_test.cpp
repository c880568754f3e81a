/*
 * Shows real TForm windows and checks when OnShow is signalled and where the window lands.
 * Positions are compared by the frame against the screen's available area, after the window has
 * been exposed.
 */
#include "vcl/Form.h"

#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

TEST(Form, OnShowRunsWhenTheWindowPassesFromHiddenToShownOnly)
{
    TForm form;
    form.resize(200, 100);
    QSignalSpy onShow(&form, &TForm::OnShow);

    form.show();
    EXPECT_EQ(onShow.count(), 1);

    form.showMinimized();
    // Gives the window system's state changes time to arrive, so a stray OnShow would be counted.
    QTest::qWait(20);
    form.showNormal();
    QTest::qWait(20);
    EXPECT_EQ(onShow.count(), 1) << "minimising and restoring is no hiding";

    form.hide();
    form.show();
    EXPECT_EQ(onShow.count(), 2);
}

// The offscreen platform gives windows a frame of 2 pixels, so the frame's centre tells a window
// centred with its frame from one centred by its client size.
TEST(Form, FirstShowCentresTheFrameOnTheAvailableAreaAndLaterShowsKeepThePlace)
{
    TForm form;
    form.resize(201, 100);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    const QRect area = form.screen()->availableVirtualGeometry();
    const QRect frame = form.frameGeometry();
    ASSERT_GT(frame.height(), form.height()) << "the platform draws a frame";
    // Doubling avoids halves. With an area 800 wide and a frame of 205, a left offset of 297 gives
    // 594 + 205 - 800 = -1 and 298 gives 1; both are as central as whole pixels allow.
    EXPECT_LE(std::abs(2 * (frame.left() - area.left()) + frame.width() - area.width()), 1);
    EXPECT_LE(std::abs(2 * (frame.top() - area.top()) + frame.height() - area.height()), 1);

    form.move(area.topLeft() + QPoint(10, 20));
    form.hide();
    form.show();
    QTest::qWait(20);
    EXPECT_EQ(form.frameGeometry().topLeft(), area.topLeft() + QPoint(10, 20));
}

TEST(Form, WindowLargerThanTheAreaKeepsItsTopLeftCornerOnIt)
{
    TForm form;
    const QRect area = form.screen()->availableVirtualGeometry();
    // Centring alone would push the left edge about 150 pixels and the top about 100 outside the
    // area.
    form.resize(area.width() + 300, area.height() + 200);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    EXPECT_EQ(form.frameGeometry().topLeft(), area.topLeft());
}

}

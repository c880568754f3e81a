#include "vcl/Form.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

TEST(Form, OnShowRunsWhenTheWindowPassesFromHiddenToShownOnly)
{
    TForm form;
    form.resize(200, 100);
    QSignalSpy onShow(&form, &TForm::OnShow);

    form.show();
    EXPECT_EQ(onShow.count(), 1);

    form.showMinimized();
    QTest::qWait(20);
    form.showNormal();
    QTest::qWait(20);
    EXPECT_EQ(onShow.count(), 1) << "minimising and restoring is no hiding";

    form.hide();
    form.show();
    EXPECT_EQ(onShow.count(), 2);
}

}

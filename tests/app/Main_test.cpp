#include "Main.h"

#include <gtest/gtest.h>

namespace {

TEST(MainWindow, Builds)
{
    TForm_Main form;
    form.show();
    EXPECT_TRUE(form.isVisible());
}

}

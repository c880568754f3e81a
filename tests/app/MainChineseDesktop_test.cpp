// The main window in a Chinese desktop session (LANG=zh_CN.UTF-8): the program's own report and
// the system's error texts come in Chinese, with Qt's Chinese OK button.
#include "FileDialogUser.h"
#include "Main.h"
#include "ReportWatcher.h"
#include "UserInput.h"

#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Provokes two failures in the shown window, a pattern that runs out of time and a load of a file
// that is not there, and compares the report box with the Chinese wording. Nothing in these tests
// sets the locale, so the process must already run in a Chinese session.
class ChineseWindow : public ::testing::Test {
protected:
    ChineseWindow()
    {
        form.show();
        form.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&form));
    }
    TForm_Main form;
};

TEST_F(ChineseWindow, TheTooSlowReportIsChinese)
{
    form.Memo_Old->SetText(tooSlowTogetherText());
    typeInto(form.ComboBox_CZBDS, tooSlowTogetherPattern);
    const Report report = reportDuring([this] { QTest::mouseClick(form.SpeedButton_CZ, Qt::LeftButton); });
    ASSERT_TRUE(report.shown);
    EXPECT_EQ(report.text, QString::fromUtf8("正则表达式太慢：超出时间限制."));
    EXPECT_EQ(report.okText, QString::fromUtf8("确定"));
}

TEST_F(ChineseWindow, AFileErrorCarriesTheSystemsChineseText)
{
    QTemporaryDir folder;
    // The folder is new and empty, so opening this name fails with the system's error for a file
    // that does not exist.
    const QString missing = folder.filePath(QStringLiteral("missing.txt"));
    Report report;
    fileDialogDuring([&] { report = reportDuring([this] { QTest::mouseClick(form.SpeedButton_CZDR, Qt::LeftButton); }); },
                     missing);
    ASSERT_TRUE(report.shown);
    // The sentence around the file name stays English; the system's part alone is Chinese.
    EXPECT_EQ(report.text, QStringLiteral("Cannot open file \"%1\". ").arg(missing) + QString::fromUtf8("没有那个文件或目录."));
}

}

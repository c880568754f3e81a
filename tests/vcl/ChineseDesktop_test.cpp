// The window library in a Chinese desktop session (LANG=zh_CN.UTF-8): Qt's own texts and the
// system's error texts come in Chinese.
#include "ReportWatcher.h"
#include "UserInput.h"

#include "rtl/Exception.h"
#include "vcl/Application.h"
#include "vcl/Edit.h"
#include "vcl/FileDialog.h"
#include "vcl/Memo.h"

#include <QAbstractButton>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// The handler is run directly, with no window or button, because only the box's own button text
// matters here.
TEST(ChineseDesktop, ReportsOkButtonIsChinese)
{
    const Report report = reportDuring([] { vcl::runHandler([] { throw Exception("failed"); }); });
    ASSERT_TRUE(report.shown);
    EXPECT_EQ(report.okText, QString::fromUtf8("确定"));
}

// What the open dialog says, read off it as it opens, before it is cancelled.
struct DialogTexts {
    QString title, lookIn, fileName, fileType, accept, reject;
};

// Execute does not return while the dialog is open, so a timer started beforehand reads the texts
// from inside the dialog's event loop. Its Escape then cancels the dialog, which is why Execute
// must answer false.
TEST(ChineseDesktop, OpenDialogIsChinese)
{
    QWidget owner;
    TOpenDialog dialog(&owner);
    DialogTexts seen;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // Null until the dialog is up, or when another kind of widget is modal; the next tick then
        // tries again.
        auto* shown = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!shown)
            return;
        // These are the object names inside Qt's own dialog widget, so the lookup needs that
        // dialog and not a native one of the platform.
        const auto label = [shown](const char* name) { return shown->findChild<QLabel*>(name)->text(); };
        auto* buttons = shown->findChild<QDialogButtonBox*>("buttonBox");
        // Copied as strings before the Escape, so the checks below need no live dialog.
        seen = {shown->windowTitle(), label("lookInLabel"), label("fileNameLabel"), label("fileTypeLabel"),
                buttons->button(QDialogButtonBox::Open)->text(), buttons->button(QDialogButtonBox::Cancel)->text()};
        QTest::keyClick(shown, Qt::Key_Escape);
    });
    poll.start();
    EXPECT_FALSE(dialog.Execute());

    EXPECT_EQ(seen.title, QString::fromUtf8("打开"));
    EXPECT_EQ(seen.lookIn, QString::fromUtf8("查找范围："));
    EXPECT_EQ(seen.fileName, QString::fromUtf8("文件名称(&N)："));
    EXPECT_EQ(seen.fileType, QString::fromUtf8("文件类型："));
    EXPECT_EQ(seen.accept, QString::fromUtf8("打开(&O)"));
    EXPECT_EQ(seen.reject, QString::fromUtf8("取消"));
}

TEST(ChineseDesktop, EditsContextMenuIsChinese)
{
    TEdit edit;
    edit.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&edit));
    // The menu key, as a user opens the menu from the keyboard.
    QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, edit.rect().center(),
                              edit.mapToGlobal(edit.rect().center()));
    // sendEvent delivers at once, so the popup can be looked up on the next line.
    QApplication::sendEvent(&edit, &menuKey);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    QStringList entries;
    // Separators carry no text to compare. An entry's shortcut follows a tab, so section keeps
    // just the part before it: "Copy\tCtrl+C" would give "Copy".
    for (const QAction* action : menu->actions())
        if (!action->isSeparator())
            entries << action->text().section(QLatin1Char('\t'), 0, 0);
    menu->close();
    EXPECT_EQ(entries.join(QLatin1Char(' ')),
              QString::fromUtf8("撤消(&U) 重做(&R) 剪切(&T) 复制(&C) 粘贴(&P) 删除 全选"));
}

// glibc's Chinese text for ENOENT, in code page 936 as the message carries it.
TEST(ChineseDesktop, FileMessageCarriesTheSystemsChineseText)
{
    // The folder exists and the file does not, so opening it fails with ENOENT.
    QTemporaryDir folder;
    TMemo memo;
    const AnsiString missing = folder.filePath("missing.txt").toStdString();
    try {
        memo.LoadFromFile(missing);
        FAIL() << "a missing file loads";
    } catch (const Exception& error) {
        // The path stands in the message as it was passed in; only the system's text after it is
        // expected in Chinese.
        EXPECT_EQ(error.Message(), "Cannot open file \"" + missing + "\". " + bytes(u"没有那个文件或目录"));
    }
}

}

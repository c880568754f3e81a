/*
 * Loads and saves real files through TMemo and compares the bytes on both sides. Files are written
 * and read back with QFile, apart from the code under test. Loading turns line feeds into CR LF,
 * while saving writes the text as it stands.
 */
#include "rtl/Exception.h"
#include "vcl/Memo.h"

#include <QFile>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace std::string_literals;

class PaneFile : public ::testing::Test {
protected:
    PaneFile()
    {
        // Kept low so that the hundred lines of the scroll test do not fit and the pane can
        // scroll.
        memo.resize(300, 100);
        memo.show();
    }

    AnsiString path(const char* name) const { return folder.filePath(QString::fromUtf8(name)).toStdString(); }
    static void writeFile(const AnsiString& name, const AnsiString& bytes)
    {
        QFile file(QString::fromStdString(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes.data(), static_cast<qint64>(bytes.size()));
    }
    static AnsiString readFile(const AnsiString& name)
    {
        QFile file(QString::fromStdString(name));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll().toStdString();
    }

    QTemporaryDir folder;
    TMemo memo;
};

TEST_F(PaneFile, LoadShowsEveryByteWithCrLfLineBreaks)
{
    // The s suffix keeps the zero bytes; a plain literal would end at the first one.
    writeFile(path("in.txt"), "a\0b\nc\0"s);
    memo.LoadFromFile(path("in.txt"));

    EXPECT_EQ(memo.Text(), "a\0b\r\nc\0"s) << "zero bytes stay";
    EXPECT_EQ(memo.lineCount(), 2u);
}

TEST_F(PaneFile, LoadOfTheSameBytesLeavesCaretAndScrollPosition)
{
    AnsiString lines;
    for (int i = 0; i < 100; ++i)
        lines += "line " + std::to_string(i) + "\n";
    writeFile(path("in.txt"), lines);
    memo.LoadFromFile(path("in.txt"));
    // Equal ends select nothing and just place the caret.
    memo.select(30, 30);
    memo.verticalScrollBar()->setValue(400);
    const std::size_t top = memo.topPosition();
    // Makes sure the pane really scrolled; at position 0 a load that resets the view would go
    // unnoticed.
    ASSERT_GT(top, 0u);

    memo.LoadFromFile(path("in.txt"));

    EXPECT_EQ(memo.caretPosition(), 30u);
    EXPECT_EQ(memo.verticalScrollBar()->value(), 400);
    EXPECT_EQ(memo.topPosition(), top);
}

TEST_F(PaneFile, LoadOfAnEmptyFileEmptiesThePane)
{
    memo.SetText("earlier");
    writeFile(path("empty.txt"), "");
    memo.LoadFromFile(path("empty.txt"));
    EXPECT_EQ(memo.Text(), "");
    // An empty text still counts as one line.
    EXPECT_EQ(memo.lineCount(), 1u);
}

TEST_F(PaneFile, FailedLoadLeavesThePaneAsItWas)
{
    memo.SetText("earlier\r\ntext");
    EXPECT_THROW(memo.LoadFromFile(path("missing.txt")), Exception);
    EXPECT_EQ(memo.Text(), "earlier\r\ntext");
    EXPECT_EQ(memo.lineCount(), 2u);
}

TEST_F(PaneFile, SaveWritesTheBytesTheUserSees)
{
    // A lone line feed set by SetText must reach the file unchanged, unlike one that comes in
    // through LoadFromFile.
    memo.SetText("kept\nas set");
    memo.SaveToFile(path("set.txt"));
    EXPECT_EQ(readFile(path("set.txt")), "kept\nas set") << "line breaks as they are, none added";

    // Moves the caret to the end first, so Enter and the typed word follow the existing text.
    QTest::keyClick(&memo, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(&memo, Qt::Key_Return);
    QTest::keyClicks(&memo, "typed");
    memo.SaveToFile(path("edited.txt"));
    EXPECT_EQ(readFile(path("edited.txt")), "kept\nas set\r\ntyped") << "Enter gives CR LF, the rest stays";
}

}

/*
 * Puts text into a TMemo through SetText, SetLines or simulated input, then reads back its bytes,
 * line count, caret and selection. Each table row is one run of a parameterised test on a fixture
 * that supplies a shown memo. Texts are compared byte for byte, so a lone LF and a CR LF count as
 * different even where the pane looks the same. The focus test builds a window of its own, because
 * it needs a second widget to take the focus away.
 */
#include "UserInput.h"

#include "codepage/cp936.h"
#include "vcl/Memo.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace std::string_literals;

// Built anew for each test and each table row, so no text, caret or undo history passes from one
// to the next.
class Pane : public ::testing::Test {
protected:
    Pane()
    {
        memo.resize(300, 200);
        memo.show();
        memo.setFocus();
    }
    TMemo memo;
};

struct BytesCase {
    const char* name;
    AnsiString text;
    // Breaks plus one: "one\r\ntwo\r\n" has two breaks, so 3 lines, the last one empty.
    int shownLines;
};

class PaneBytes : public Pane, public ::testing::WithParamInterface<BytesCase> {};

TEST_P(PaneBytes, GivesBackExactlyTheBytesLastSet)
{
    memo.SetText(GetParam().text);

    EXPECT_EQ(memo.Text(), GetParam().text);
    EXPECT_EQ(memo.lineCount(), static_cast<std::size_t>(GetParam().shownLines));
}

// Only CR before LF pairs up, so "a\n\rb" has two breaks and an empty line between them. In
// BytesThatDoNotDecode, 0x80 and 0xFF are no lead bytes, the first 0x81 is followed by a space,
// which is no trail byte, and the last has nothing after it. The s suffix on the zero-byte text
// carries its length of 3, which a bare char pointer would lose.
INSTANTIATE_TEST_SUITE_P(
    Texts, PaneBytes,
    ::testing::Values(BytesCase{"CrLfLines", "one\r\ntwo\r\n", 3},
                      BytesCase{"LoneLf", "one\ntwo", 2},
                      BytesCase{"LoneCr", "one\rtwo", 2},
                      BytesCase{"LfCrIsTwoBreaks", "a\n\rb", 3},
                      BytesCase{"ChineseText", codepage::encode(u"中文，测试。\r\n"), 2},
                      BytesCase{"BytesThatDoNotDecode", "\x80\xff\x81 \x81", 1},
                      BytesCase{"ZeroByte", "a\0b"s, 1},
                      BytesCase{"Empty", "", 1}),
    [](const ::testing::TestParamInfo<BytesCase>& row) { return std::string(row.param.name); });

struct EditCase {
    const char* name;
    AnsiString before;
    // Starts with the caret at 0, where setting the text leaves it, so an edit elsewhere has to
    // move the caret first.
    std::function<void(TMemo&)> edit;
    AnsiString after;
};

class PaneEdit : public Pane, public ::testing::WithParamInterface<EditCase> {};

TEST_P(PaneEdit, EditChangesOnlyTheBytesItTouches)
{
    memo.SetText(GetParam().before);
    GetParam().edit(memo);
    EXPECT_EQ(memo.Text(), GetParam().after);
}

INSTANTIATE_TEST_SUITE_P(
    Edits, PaneEdit,
    ::testing::Values(
        EditCase{"TypingIntoLoneLfText", "a\nb", [](TMemo& m) { QTest::keyClicks(&m, "x"); }, "xa\nb"},
        EditCase{"EnterBreaksALine", "ab", [](TMemo& m) {
                     // Takes the caret from 0 to 1, so that the break falls between the two
                     // letters.
                     QTest::keyClick(&m, Qt::Key_Right);
                     QTest::keyClick(&m, Qt::Key_Return);
                 }, "a\r\nb"},
        EditCase{"ShiftEnterBreaksALineToo", "ab", [](TMemo& m) {
                     QTest::keyClick(&m, Qt::Key_Right);
                     QTest::keyClick(&m, Qt::Key_Return, Qt::ShiftModifier);
                 }, "a\r\nb"},
        EditCase{"TypedChineseIsCodePageBytes", "", [](TMemo& m) {
                     QInputMethodEvent typed;
                     typed.setCommitString(QString::fromUtf8("中文"));
                     // An input method hands over finished text in an event, not as key presses.
                     // sendEvent returns only after the event is handled, so it can live on the
                     // stack.
                     QApplication::sendEvent(&m, &typed);
                 },
                 codepage::encode(u"中文")},
        EditCase{"DeletingEverything", "ab\ncd", [](TMemo& m) {
                     m.selectAll();
                     QTest::keyClick(&m, Qt::Key_Delete);
                 }, ""}),
    [](const ::testing::TestParamInfo<EditCase>& row) { return std::string(row.param.name); });

TEST_F(Pane, SettingTheSameTextLeavesCaretAndPaneAlone)
{
    memo.SetText("first line\nsecond line");
    // Puts the caret at 5 with the anchor at 2, so that a reset to the start would show in both
    // checks below.
    memo.select(2, 5);

    memo.SetText("first line\nsecond line");
    EXPECT_EQ(memo.caretPosition(), 5u);
    EXPECT_EQ(memo.selection(), (textpane::ByteRange{2, 5}));

    // One byte longer than the text before, though it has the same two lines.
    memo.SetText(AnsiString("first line\r\nsecond line"));
    EXPECT_EQ(memo.caretPosition(), 0u) << "other bytes are a new text";
    EXPECT_EQ(memo.Text(), "first line\r\nsecond line");
}

TEST_F(Pane, SettingTheTextAnEditedPaneShowsLeavesItAlone)
{
    memo.SetText("ab");
    QTest::keyClick(&memo, Qt::Key_End);
    QTest::keyClick(&memo, Qt::Key_Return);
    QTest::keyClicks(&memo, "c");
    const std::size_t caret = memo.caretPosition();

    // The keys have built these same 5 bytes and left the caret at 5. Comparing with the text last
    // set, "ab", instead of the present one would take this for a new text and lose the caret.
    memo.SetText("ab\r\nc");
    EXPECT_EQ(memo.caretPosition(), caret);
}

TEST_F(Pane, ClearEmptiesThePane)
{
    memo.SetText("a\r\nb");
    memo.Clear();
    EXPECT_EQ(memo.Text(), "");
    EXPECT_EQ(memo.lineCount(), 1u);
}

struct LinesCase {
    const char* name;
    std::vector<AnsiString> lines;
    AnsiString text;
};

class PaneLines : public Pane, public ::testing::WithParamInterface<LinesCase> {};

TEST_P(PaneLines, EachStringBecomesALineEndingInCrLf)
{
    // Gives the empty list something to remove; on a fresh memo that row would pass even if
    // SetLines did nothing.
    memo.SetText("earlier text");
    TStringList list;
    for (const AnsiString& line : GetParam().lines)
        list.Add(line);

    memo.SetLines(list);

    EXPECT_EQ(memo.Text(), GetParam().text);
    // Updates left disabled would keep the memo from painting its new lines.
    EXPECT_TRUE(memo.updatesEnabled());
}

// The last string gets its CR LF too, so three strings make three breaks. Breaks inside a string
// go in as they are: "x\ny" keeps its lone LF and gains only the CR LF at the end.
INSTANTIATE_TEST_SUITE_P(
    Lists, PaneLines,
    ::testing::Values(LinesCase{"ThreePieces", {"a", "b", "c"}, "a\r\nb\r\nc\r\n"},
                      LinesCase{"EmptyPieceIsAnEmptyLine", {"a", "", "b"}, "a\r\n\r\nb\r\n"},
                      LinesCase{"PieceWithALineBreakSpansTwoLines", {"x\r\ny", "z"}, "x\r\ny\r\nz\r\n"},
                      LinesCase{"PieceWithALoneLfKeepsIt", {"x\ny"}, "x\ny\r\n"},
                      LinesCase{"EmptyListEmptiesThePane", {}, ""}),
    [](const ::testing::TestParamInfo<LinesCase>& row) { return std::string(row.param.name); });

}

namespace {

TEST(PaneSelection, ShowsOnlyWhileThePaneHasTheFocus)
{
    // Owns the layout and both child widgets, which are deleted with it at the end of the test.
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* memo = new TMemo(&window);
    auto* other = new QLineEdit(&window);
    layout->addWidget(memo);
    layout->addWidget(other);
    window.show();
    window.activateWindow();
    // A widget gets the keyboard focus only in an active window, and activation comes later from
    // the window system. Stopping here keeps a window that never became active from looking like a
    // selection error.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    memo->SetText("a selected line\r\nand another");
    memo->setFocus();
    memo->selectAll();

    EXPECT_GT(selectionPixels(*memo), 100);
    other->setFocus();
    EXPECT_EQ(selectionPixels(*memo), 0);
    EXPECT_TRUE(memo->hasSelection()) << "hidden, not dropped";
    memo->setFocus();
    EXPECT_GT(selectionPixels(*memo), 100);
}

}

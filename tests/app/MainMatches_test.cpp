// What a command shows of its matches beside its result: the marks in the input pane, the status
// line, F3 and Shift+F3, the result's caret showing its match, and a match's tooltip.
#include "CommandTabs.h"
#include "FileDialogUser.h"
#include "Main.h"
#include "ReportWatcher.h"
#include "UserInput.h"

#include "regex/Regex.h"

#include <QAccessible>
#include <QApplication>
#include <QFile>
#include <QHelpEvent>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using textpane::ByteRange;
using textpane::Mark;

// What the result pane showed for each command before it marked anything.
AnsiString resultWithoutMarks(Command command, const AnsiString& text, const AnsiString& pattern,
                              const AnsiString& replacement)
{
    // Built by calling the regex functions directly on the same input, so the tests compare the
    // pane with a result that never went through the window's own command code.
    AnsiString result;
    switch (command) {
    // Each match becomes one line ended by CR LF, so an empty match still gives an empty line. A
    // match that holds a line break spreads over several lines.
    case Command::Search: {
        const auto matches = RegexFindAll(text, pattern, 0);
        for (std::int32_t i = 0; i < matches->Count; ++i)
            result += AnsiString(matches->Matches[static_cast<std::size_t>(i)]) + "\r\n";
        break;
    }
    case Command::Replace:
        // When RegexReplace reports failure, the assignment puts the input text in place of
        // whatever result holds. That is also what the result pane is expected to show after a
        // Replace with a broken pattern.
        if (!RegexReplace(text, pattern, result, replacement, 0))
            result = text;
        break;
    // Every piece is followed by CR LF, the last one included, so "a,b" split at the comma gives
    // "a\r\nb\r\n".
    case Command::Split: {
        const auto pieces = RegexSplit(text, pattern, 0);
        for (int i = 0; i < pieces->Count(); ++i)
        {
            result += (*pieces)[i];
            result += "\r\n";
        }
        break;
    }
    }
    return result;
}

// Fixture that gives each test its own main window, already shown and active. Its helpers are
// public because the actions stored in test parameters are plain lambdas that call them from
// outside the class.
class MatchesWindow : public ::testing::Test {
public:
    MatchesWindow()
    {
        form.show();
        form.activateWindow();
        // Qt reports no focus widget for a window that is not active, so the focus checks and the
        // key tests depend on waiting here.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&form));
    }

    TComboBox* boxOf(Command command) const { return tabOf(form, command).box; }

    // Types the pattern into the command's box on its tab and clicks its button; returns the report
    // shown meanwhile, if any.
    Report run(Command command, const AnsiString& pattern, const AnsiString& replacement = "<$0>")
    {
        // Noted before the tab changes and text is typed, both of which can move the keyboard
        // focus. It is given back just before the click, so a test sees where the command itself
        // leaves the focus and not where the typing left it.
        QWidget* const focus = QApplication::focusWidget();
        // Search's button is the default; the Replace and Split branches below put their own in
        // its place. The replacement argument has no effect for the other two commands.
        QToolButton* button = form.SpeedButton_CZ;
        if (command == Command::Search)
            form.PageControl_CZCtrl->setCurrentWidget(form.TabSheet_Select);
        if (command == Command::Replace) {
            form.PageControl_CZCtrl->setCurrentWidget(form.TabSheet_Replace);
            typeInto(form.Edit_THMB, replacement);
            button = form.SpeedButton_TH;
        }
        if (command == Command::Split) {
            form.PageControl_CZCtrl->setCurrentWidget(form.TabSheet_FG);
            button = form.SpeedButton_FG;
        }
        // Typed after the command's tab has been made current, so the box is on the page in view
        // when it gets the text.
        typeInto(boxOf(command), pattern);
        if (focus)
            focus->setFocus();
        // The click runs inside reportDuring, so that a report coming up during the command is
        // caught and handed back. Callers check its shown member.
        return reportDuring([button] { QTest::mouseClick(button, Qt::LeftButton); });
    }

    QString status() const { return form.StatusBar_ZHuangTai->currentMessage(); }

    // Turns a begin and a length into a half-open range: begin 4 and length 2 give {4, 6}. The
    // begin is widened to std::size_t before the addition, so the sum is not limited to the mark's
    // own integer type.
    ByteRange rangeOf(const Mark& mark) const { return {mark.begin, std::size_t{mark.begin} + mark.length}; }

    TForm_Main form;
};

// Many lines, so that the input pane has somewhere to scroll to.
AnsiString longText()
{
    AnsiString text;
    for (int line = 0; line < 120; ++line)
        text += bytes(u"第") + std::to_string(line) + bytes(u"行：abc，") + std::to_string(line * 7) + " x\r\n";
    return text;
}

struct MarkCase {
    const char* name;
    Command command;
    std::u16string text; // empty: longText()
    std::u16string pattern;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the row's name in its
// messages; without it a struct like this one would be printed as raw bytes. The other PrintTo
// functions below serve the same end.
void PrintTo(const MarkCase& row, std::ostream* out) { *out << row.name; }

class MarksAfterACommand : public MatchesWindow, public ::testing::WithParamInterface<MarkCase> {};

// Runs one command over a text whose selection, caret and scroll position were noted beforehand.
// The marks must equal an independent find-all, whichever command ran, and everything noted must
// be unchanged.
TEST_P(MarksAfterACommand, AreTheFindAllsMatchesAndChangeNothingElse)
{
    const MarkCase& row = GetParam();
    const AnsiString text = row.text.empty() ? longText() : bytes(row.text);
    const AnsiString pattern = bytes(row.pattern);
    form.Memo_Old->SetText(text);
    // The larger offset comes first, so the selection runs backwards and the caret check covers
    // which end the caret is on. For the ten-byte text of the empty-match rows this is select(8,
    // 5), still inside the text.
    form.Memo_Old->select(text.size() / 2 + 3, text.size() / 2);
    // Read back from the pane instead of reusing the offsets passed in, so that the comparison is
    // between two states of the pane itself.
    const ByteRange selected = form.Memo_Old->selection();
    const std::size_t caret = form.Memo_Old->caretPosition();
    const std::size_t top = form.Memo_Old->topPosition();

    EXPECT_FALSE(run(row.command, pattern).shown);

    EXPECT_EQ(form.Memo_Old->marks(), findAllMarks(text, pattern));
    // "<$0>" is also the default replacement of run(), so both sides replace with the same text;
    // the two have to change together.
    EXPECT_EQ(form.Memo_New->Text(), resultWithoutMarks(row.command, text, pattern, "<$0>"));
    EXPECT_EQ(form.Memo_Old->Text(), text);
    EXPECT_EQ(form.Memo_Old->selection(), selected);
    EXPECT_EQ(form.Memo_Old->caretPosition(), caret);
    EXPECT_EQ(form.Memo_Old->topPosition(), top);
}

// Besides ordinary matches, the rows take in patterns that match nothing but empty stretches (x*
// in a text without x, and \b), a match over a line break, no match at all, and a pattern that
// does not compile for each command.
INSTANTIATE_TEST_SUITE_P(
    Commands, MarksAfterACommand,
    ::testing::Values(MarkCase{"SearchDigits", Command::Search, u"", u"\\d+"},
                      MarkCase{"SearchChinese", Command::Search, u"", u"[\\u4e00-\\u9fa5]+"},
                      MarkCase{"SearchEmptyMatches", Command::Search, u"中文\r\nab\r\n", u"x*"},
                      MarkCase{"SearchAcrossLines", Command::Search, u"", u"x\\r\\n第"},
                      MarkCase{"SearchNoMatch", Command::Search, u"", u"zzz"},
                      MarkCase{"SearchBrokenPattern", Command::Search, u"", u"(abc"},
                      MarkCase{"ReplaceDigits", Command::Replace, u"", u"\\d+"},
                      MarkCase{"ReplaceEmptyMatches", Command::Replace, u"中文\r\nab\r\n", u"\\b"},
                      MarkCase{"ReplaceBrokenPattern", Command::Replace, u"", u"[z-a]"},
                      MarkCase{"SplitSeparators", Command::Split, u"", u"[，\\s]+"},
                      MarkCase{"SplitNoMatch", Command::Split, u"", u"zzz"},
                      MarkCase{"SplitBrokenPattern", Command::Split, u"", u"a{2,1}"}),
    [](const auto& row) { return std::string(row.param.name); });

// One action after a successful search, with what it should do to the marks. The action gets the
// fixture for running another command and the form for reaching the panes.
struct AfterMarks {
    const char* name;
    std::function<void(MatchesWindow&, TForm_Main&)> act;
    bool marksStay;
    bool countGoes = false; // the status line's count goes with the marks, leaving it empty
};

void PrintTo(const AfterMarks& row, std::ostream* out) { *out << row.name; }

class MarksGo : public MatchesWindow, public ::testing::WithParamInterface<AfterMarks> {};

TEST_P(MarksGo, WithTheNextCommandOrAnEditOfTheInputPane)
{
    form.Memo_Old->SetText(longText());
    run(Command::Search, "\\d+");
    // Without marks to begin with, the rows that expect them gone would pass without testing
    // anything. The count is asserted for the same reason.
    ASSERT_FALSE(form.Memo_Old->marks().empty());
    const QString count = status();
    ASSERT_FALSE(count.isEmpty());
    GetParam().act(*this, form);
    EXPECT_EQ(form.Memo_Old->marks().empty(), !GetParam().marksStay);
    // The status line is left unchecked for rows where the marks go but countGoes is false: there
    // the next command has written a line of its own.
    if (GetParam().countGoes) {
        EXPECT_EQ(status(), QString());
    } else if (GetParam().marksStay) {
        EXPECT_EQ(status(), count);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Actions, MarksGo,
    ::testing::Values(
        AfterMarks{"TypingInTheInputPane",
                   [](MatchesWindow&, TForm_Main& form) {
                       form.Memo_Old->setFocus();
                       QTest::keyClick(form.Memo_Old, Qt::Key_Z);
                   },
                   false, true},
        AfterMarks{"BackspaceInTheInputPane",
                   [](MatchesWindow&, TForm_Main& form) {
                       form.Memo_Old->setFocus();
                       // Backspace at the start of the text would delete nothing and so would not
                       // be an edit; the caret is taken to the end first.
                       QTest::keyClick(form.Memo_Old, Qt::Key_End, Qt::ControlModifier);
                       QTest::keyClick(form.Memo_Old, Qt::Key_Backspace);
                   },
                   false, true},
        AfterMarks{"LoadingAFile",
                   [](MatchesWindow&, TForm_Main& form) {
                       QTemporaryDir folder;
                       const QString name = folder.filePath("loaded.txt");
                       QFile file(name);
                       // An ASSERT in this lambda returns from the lambda alone. The failure is
                       // recorded, but the test body still goes on to its own checks.
                       ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                       file.write("123 456\r\n");
                       // Closing writes out what QFile has buffered, so the program finds the
                       // whole content when it opens the file. The folder is deleted when this
                       // lambda ends, so the load has to be finished by then.
                       file.close();
                       const FileDialogVisit visit = fileDialogDuring(
                           [&] { QTest::mouseClick(form.SpeedButton_CZDR, Qt::LeftButton); }, name);
                       ASSERT_TRUE(visit.shown);
                       // The loaded text has digits that the earlier \d+ would match. Empty marks
                       // afterwards therefore show that the old marks were dropped and not worked
                       // out again for the new text.
                       ASSERT_EQ(form.Memo_Old->Text(), AnsiString("123 456\r\n"));
                   },
                   false, true},
        AfterMarks{"NextSearchWithoutMatch", [](MatchesWindow& window, TForm_Main&) { window.run(Command::Search, "zzz"); },
                   false},
        AfterMarks{"NextReplaceThatFails", [](MatchesWindow& window, TForm_Main&) { window.run(Command::Replace, "("); },
                   false},
        AfterMarks{"NextSplitWithoutMatch", [](MatchesWindow& window, TForm_Main&) { window.run(Command::Split, "zzz"); },
                   false},
        AfterMarks{"EditingTheResultPane",
                   [](MatchesWindow&, TForm_Main& form) {
                       form.Memo_New->setFocus();
                       QTest::keyClick(form.Memo_New, Qt::Key_Z);
                   },
                   true},
        AfterMarks{"MovingTheInputPanesCaret",
                   [](MatchesWindow&, TForm_Main& form) {
                       form.Memo_Old->setFocus();
                       QTest::keyClick(form.Memo_Old, Qt::Key_Down);
                   },
                   true}),
    [](const auto& row) { return std::string(row.param.name); });

struct Walk {
    const char* name;
    bool inResultPane;
    std::size_t caret; // where the input pane's caret stands first
    std::vector<bool> forward; // F3 (true) or Shift+F3 (false), in order
    // Index from 0 of the mark selected after the last key press; the status line shows it plus
    // one.
    std::size_t selected;
};

void PrintTo(const Walk& row, std::ostream* out) { *out << row.name; }

class F3Walks : public MatchesWindow, public ::testing::WithParamInterface<Walk> {};

// The four numbers of the text are the marks {1, 2}, {5, 7}, {9, 12} and {15, 16}, since 中 takes
// two bytes. With the caret at 7, F3 goes to the third and Shift+F3 to the second, which ends
// right at the caret. Five presses from 0 visit indexes 0, 1, 2, 3 and 0 again.
TEST_P(F3Walks, ForwardBackAndAroundFromEitherPane)
{
    const Walk& row = GetParam();
    const AnsiString text = bytes(u"a1 中22 c333\r\nd4");
    form.Memo_Old->SetText(text);
    run(Command::Search, "\\d+");
    const textpane::Marks marks = form.Memo_Old->marks();
    ASSERT_EQ(marks.size(), 4u);
    // Set in the input pane even for rows that press the keys in the result pane, because the walk
    // starts from the input pane's caret in both cases.
    form.Memo_Old->select(row.caret, row.caret);
    TMemo* pane = row.inResultPane ? form.Memo_New : form.Memo_Old;
    pane->setFocus();
    for (const bool forward : row.forward)
        QTest::keyClick(pane, Qt::Key_F3, forward ? Qt::NoModifier : Qt::ShiftModifier);

    EXPECT_EQ(form.Memo_Old->selection(), rangeOf(marks[row.selected]));
    EXPECT_EQ(status(), QString::fromUtf16(u"第 %1 / 4 处匹配").arg(row.selected + 1));
    EXPECT_EQ(QApplication::focusWidget(), pane) << "the keyboard stays where it was";
    EXPECT_EQ(form.Memo_Old->Text(), text);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, F3Walks,
    ::testing::Values(Walk{"FirstFromTheStart", false, 0, {true}, 0}, Walk{"SecondFromTheStart", false, 0, {true, true}, 1},
                      Walk{"BackFromTheStartGoesRound", false, 0, {false}, 3},
                      Walk{"ForwardPastTheLastGoesRound", false, 0, {true, true, true, true, true}, 0},
                      Walk{"ForwardThenBack", false, 0, {true, true, true, false}, 1},
                      Walk{"FromTheCaretOn", false, 7, {true}, 2}, Walk{"BackFromTheCaret", false, 7, {false}, 1},
                      Walk{"FromTheResultPane", true, 0, {true, true}, 1},
                      Walk{"BackFromTheResultPane", true, 0, {false, false}, 2}),
    [](const auto& row) { return std::string(row.param.name); });

// The second match is 22 at {4, 6}. In "a<1> b<22> c<333>" its replacement "<22>" stands at {6,
// 10}, so the selection has to cover the whole replacement, brackets included, and not just the
// digits.
TEST_F(MatchesWindow, F3AfterAReplaceSelectsTheReplacementInTheResultToo)
{
    form.Memo_Old->SetText("a1 b22 c333");
    run(Command::Replace, "\\d+", "<$0>");
    ASSERT_EQ(form.Memo_New->Text(), "a<1> b<22> c<333>");
    form.Memo_Old->setFocus();
    QTest::keyClick(form.Memo_Old, Qt::Key_F3);
    QTest::keyClick(form.Memo_Old, Qt::Key_F3);
    EXPECT_EQ(form.Memo_Old->selection(), (ByteRange{4, 6}));
    EXPECT_EQ(form.Memo_New->selection(), (ByteRange{6, 10}));
    EXPECT_GT(selectionPixels(*form.Memo_New), 0) << "shown while the keyboard is in the input pane";
}

// A search without a match leaves nothing to walk through, so the key must keep both the selection
// made by hand and the status line of that search.
TEST_F(MatchesWindow, F3WithoutMarksDoesNothing)
{
    form.Memo_Old->SetText("abc");
    run(Command::Search, "z");
    form.Memo_Old->select(1, 2);
    QTest::keyClick(form.Memo_Old, Qt::Key_F3);
    EXPECT_EQ(form.Memo_Old->selection(), (ByteRange{1, 2}));
    EXPECT_EQ(status(), QString::fromUtf16(u"没有匹配"));
}

// The rows of the result pane, from its first row, when it shows its text from the start.
QPoint rowPoint(TMemo& pane, int row)
{
    // Puts the pane's caret at the start to measure the first row, and leaves it there. A caller
    // that watches the other pane's selection should reset that selection afterwards.
    pane.select(0, 0);
    const QRect first = pane.caretRect();
    // A little to the right of the row's left edge and halfway down the row. Row 2 with a height
    // of 20 is 50 pixels below the first row's top, which holds as long as all rows are equally
    // high.
    return {first.x() + 4, first.y() + row * first.height() + first.height() / 2};
}

struct ResultLine {
    const char* name;
    Command command;
    std::u16string pattern;
    // Counted from 0 in lines, not matches, as a match with a line break takes more than one line.
    int line;               // clicked in the result pane
    ByteRange selected;     // then selected in the input pane
};

void PrintTo(const ResultLine& row, std::ostream* out) { *out << row.name; }

class ClickOnAResultLine : public MatchesWindow, public ::testing::WithParamInterface<ResultLine> {};

TEST_P(ClickOnAResultLine, SelectsItsMatchInTheInputPaneWhileTheKeyboardStays)
{
    const ResultLine& row = GetParam();
    // "中文 ab1" CR LF "cd22 ef" CR LF "333"
    form.Memo_Old->SetText(bytes(u"中文 ab1\r\ncd22 ef\r\n333"));
    run(row.command, bytes(row.pattern));
    form.Memo_New->setFocus();
    const QPoint point = rowPoint(*form.Memo_New, row.line);
    // Comes after rowPoint, which moves the result pane's caret. Starting from an empty selection,
    // what is checked below has to come from the click.
    form.Memo_Old->select(0, 0);
    QTest::mouseClick(form.Memo_New->viewport(), Qt::LeftButton, {}, point);

    EXPECT_EQ(form.Memo_Old->selection(), row.selected);
    EXPECT_EQ(QApplication::focusWidget(), form.Memo_New);
    EXPECT_GT(selectionPixels(*form.Memo_Old), 0) << "the selection shows in the input pane without the keyboard";

    // Moving the caret off and back with the keys does the same.
    QTest::keyClick(form.Memo_New, Qt::Key_Down);
    // Down leaves the line and Up returns to it. This works for the last line too, because the CR
    // LF after it leaves an empty line below.
    QTest::keyClick(form.Memo_New, Qt::Key_Up);
    EXPECT_EQ(form.Memo_Old->selection(), row.selected);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, ClickOnAResultLine,
    ::testing::Values(ResultLine{"SearchFirst", Command::Search, u"\\d+", 0, {7, 8}},
                      ResultLine{"SearchSecond", Command::Search, u"\\d+", 1, {12, 14}},
                      ResultLine{"SearchLast", Command::Search, u"\\d+", 2, {19, 22}},
                      ResultLine{"SearchChinese", Command::Search, u"[\\u4e00-\\u9fa5]+|[a-z]+", 0, {0, 4}},
                      ResultLine{"SearchMatchOverALineBreak", Command::Search, u"1\\r\\nc|f\\r\\n3", 2, {16, 20}},
                      ResultLine{"SplitFirstPiece", Command::Split, u"\\s+", 0, {0, 4}},
                      ResultLine{"SplitMiddlePiece", Command::Split, u"\\s+", 2, {10, 14}},
                      ResultLine{"SplitLastPiece", Command::Split, u"\\s+", 4, {19, 22}}),
    [](const auto& row) { return std::string(row.param.name); });

struct ReplacedCaret {
    const char* name;
    int rights;                      // Right presses from the result's start
    std::optional<ByteRange> selected; // in the input pane; none: as it was
};

void PrintTo(const ReplacedCaret& row, std::ostream* out) { *out << row.name; }

class CaretInTheReplaceResult : public MatchesWindow, public ::testing::WithParamInterface<ReplacedCaret> {};

// In "a<1> b<22> c<333>" the replacements take up {1, 4}, {6, 10} and {12, 17}. Both ends count as
// inside: after 4 presses the caret is at the first one's end and selects {1, 2}, while after 5 it
// is between two and selects nothing.
TEST_P(CaretInTheReplaceResult, OnAReplacedStretchSelectsItsMatch)
{
    form.Memo_Old->SetText("a1 b22 c333");
    run(Command::Replace, "\\d+", "<$0>");
    ASSERT_EQ(form.Memo_New->Text(), "a<1> b<22> c<333>");
    form.Memo_New->setFocus();
    QTest::keyClick(form.Memo_New, Qt::Key_Home, Qt::ControlModifier);
    // Makes one press fewer than the row asks for. The last one follows once the input pane's
    // selection has been cleared, so a selection left by an earlier step cannot pass for the
    // result of the final one.
    for (int i = 1; i < GetParam().rights; ++i)
        QTest::keyClick(form.Memo_New, Qt::Key_Right);
    // The last step onto the place, from an input pane without a selection.
    form.Memo_Old->select(0, 0);
    if (GetParam().rights > 0)
        QTest::keyClick(form.Memo_New, Qt::Key_Right);
    else
        QTest::keyClick(form.Memo_New, Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(form.Memo_Old->selection(), GetParam().selected.value_or(ByteRange{0, 0}));
    EXPECT_EQ(QApplication::focusWidget(), form.Memo_New);
}

INSTANTIATE_TEST_SUITE_P(
    Carets, CaretInTheReplaceResult,
    ::testing::Values(ReplacedCaret{"BeforeTheFirst", 0, std::nullopt}, ReplacedCaret{"AtTheFirstsStart", 1, ByteRange{1, 2}},
                      ReplacedCaret{"AtTheFirstsEnd", 4, ByteRange{1, 2}}, ReplacedCaret{"BetweenTwo", 5, std::nullopt},
                      ReplacedCaret{"InTheSecond", 8, ByteRange{4, 6}}, ReplacedCaret{"InTheLast", 15, ByteRange{8, 11}}),
    [](const auto& row) { return std::string(row.param.name); });

// After the typed z, the result's offsets no longer agree with those noted for the matches. Moving
// down to what was another match's line must therefore leave the input pane's selection alone.
TEST_F(MatchesWindow, EditingTheResultEndsItsLinkToTheMatches)
{
    form.Memo_Old->SetText("a1 b22 c333");
    run(Command::Search, "\\d+");
    form.Memo_Old->select(0, 0);
    form.Memo_New->setFocus();
    QTest::keyClick(form.Memo_New, Qt::Key_Z);
    QTest::keyClick(form.Memo_New, Qt::Key_Down);
    EXPECT_EQ(form.Memo_Old->selection(), (ByteRange{0, 0}));
}

struct Broken {
    const char* name;
    std::u16string pattern;
    std::u16string status;
    int caret; // in the pattern box, in characters
};

void PrintTo(const Broken& row, std::ostream* out) { *out << row.name; }

class BrokenPattern : public MatchesWindow, public ::testing::WithParamInterface<Broken> {};

// Runs the same broken pattern through all three commands in one window. Each must name the error
// in the status line without a report, move the keyboard to its own pattern box and put the caret
// at the error.
TEST_P(BrokenPattern, StatusSaysWhyAndWhereAndThePanesShowWhatTheyShowed)
{
    const Broken& row = GetParam();
    const AnsiString text = bytes(u"中文 abc\r\n");
    form.Memo_Old->SetText(text);
    const QString expected = QString::fromUtf16(row.status.data(), static_cast<qsizetype>(row.status.size()));
    for (const Command command : {Command::Search, Command::Replace, Command::Split}) {
        // Fresh content before each command, so that what the pane shows afterwards comes from
        // this command and not from the previous round of the loop.
        form.Memo_New->SetText("before");
        EXPECT_FALSE(run(command, bytes(row.pattern)).shown) << nameOf(command);
        EXPECT_EQ(status(), expected) << nameOf(command);
        // The bar's accessible name has to follow its message, so that a screen reader gives the
        // same text as the one on screen.
        QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(form.StatusBar_ZHuangTai);
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(bar->text(QAccessible::Name), expected) << nameOf(command);
        EXPECT_EQ(boxOf(command)->lineEdit()->cursorPosition(), row.caret) << nameOf(command);
        EXPECT_EQ(QApplication::focusWidget(), boxOf(command)) << nameOf(command);
        // Search and Split leave the result pane empty when the pattern fails; Replace fills it
        // with the unchanged input text.
        EXPECT_EQ(form.Memo_New->Text(), command == Command::Replace ? text : AnsiString()) << nameOf(command);
        EXPECT_TRUE(form.Memo_Old->marks().empty());
    }
}

// The position in the message counts from 1 and the caret from 0, so they differ by one in each
// row. Both count characters: in 中文[a the caret goes to 4, though the pattern is six bytes long.
// Two rows expect the reason itself in English inside the Chinese sentence.
INSTANTIATE_TEST_SUITE_P(
    Patterns, BrokenPattern,
    ::testing::Values(Broken{"MissingParenthesis", u"(abc", u"表达式错误（第 5 个字符）：缺少右括号", 4},
                      Broken{"RangeOutOfOrder", u"[z-a]", u"表达式错误（第 4 个字符）：字符范围的顺序颠倒", 3},
                      Broken{"QuantifierOutOfOrder", u"a{2,1}", u"表达式错误（第 6 个字符）：量词 {} 中的数字顺序颠倒", 5},
                      Broken{"BackslashAtTheEnd", u"\\", u"表达式错误（第 2 个字符）：\\ at end of pattern", 1},
                      Broken{"DuplicateName", u"(?<n>a)(?<n>b)", u"表达式错误（第 13 个字符）：分组名称重复", 12},
                      Broken{"LookbehindNotFixed", u"(?<=a+)b", u"表达式错误（第 1 个字符）：后行断言的长度不固定", 0},
                      Broken{"RepeatedQuantifier", u"x**", u"表达式错误（第 3 个字符）：量词前面没有可以重复的内容", 2},
                      Broken{"MissingBracketAfterChinese", u"中文[a", u"表达式错误（第 5 个字符）：缺少右方括号", 4},
                      Broken{"UnknownEscape", u"a\\q", u"表达式错误（第 3 个字符）：无法识别的转义字符", 2},
                      Broken{"UnknownGroup", u"(a)\\2", u"表达式错误（第 5 个字符）：反向引用的分组不存在", 4},
                      Broken{"UnmatchedParenthesis", u"a)", u"表达式错误（第 2 个字符）：unmatched closing parenthesis", 1}),
    [](const auto& row) { return std::string(row.param.name); });

struct Counted {
    const char* name;
    Command command;
    std::u16string pattern;
    std::u16string status; // a regular expression
};

void PrintTo(const Counted& row, std::ostream* out) { *out << row.name; }

class StatusLine : public MatchesWindow, public ::testing::WithParamInterface<Counted> {};

// The digits run from 0 to 9 over 1234 entries, which is 123 full rounds and then 0 to 3. So "号1 "
// occurs 124 times and 号[12] 248 times. Splitting at 号 gives 1,235 pieces, the first of them empty
// because the text begins with a separator.
TEST_P(StatusLine, CountsWhatTheCommandDidAndHowLongItTook)
{
    const Counted& row = GetParam();
    AnsiString text;
    for (int i = 0; i < 1234; ++i)
        text += bytes(u"号") + std::to_string(i % 10) + " ";
    form.Memo_Old->SetText(text);
    run(row.command, bytes(row.pattern));
    // Anchored at both ends, so nothing may stand before or after the expected sentence. The rows
    // write the time as \d+, as it differs from run to run.
    const QRegularExpression expected(
        QString::fromUtf16(row.status.data(), static_cast<qsizetype>(row.status.size())).prepend('^').append('$'));
    EXPECT_TRUE(expected.match(status()).hasMatch()) << status().toStdString();
    EXPECT_EQ(QAccessible::queryAccessibleInterface(form.StatusBar_ZHuangTai)->text(QAccessible::Name), status());
}

INSTANTIATE_TEST_SUITE_P(
    Commands, StatusLine,
    ::testing::Values(Counted{"SearchThousands", Command::Search, u"\\d", u"找到 1,234 处匹配，用时 \\d+ 毫秒"},
                      Counted{"SearchFew", Command::Search, u"号1 ", u"找到 124 处匹配，用时 \\d+ 毫秒"},
                      Counted{"SearchNone", Command::Search, u"z", u"没有匹配"},
                      Counted{"ReplaceCount", Command::Replace, u"号[12]", u"替换了 248 处匹配，用时 \\d+ 毫秒"},
                      Counted{"ReplaceNone", Command::Replace, u"z", u"没有匹配"},
                      Counted{"SplitPieces", Command::Split, u"号", u"分割成 1,235 段，用时 \\d+ 毫秒"},
                      Counted{"SplitNone", Command::Split, u"z", u"没有匹配"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(MatchesWindow, StatusBarIsEmptyAtStart)
{
    EXPECT_EQ(status(), "");
    EXPECT_EQ(QAccessible::queryAccessibleInterface(form.StatusBar_ZHuangTai)->text(QAccessible::Name), "");
}

// Shows the tooltip of the input pane at the first character of byte offset.
QString tooltipAt(TMemo& pane, std::size_t offset)
{
    // The caret is borrowed to find where the character is drawn and then put back. Just the caret
    // is restored, so a selection in the pane is lost.
    const std::size_t caret = pane.caretPosition();
    pane.select(offset, offset);
    // The caret stands at the character's left edge; three pixels to the right the point falls on
    // the character itself and not on the border with the one before it.
    const QPoint point = pane.caretRect().center() + QPoint(3, 0);
    pane.select(caret, caret);
    QHelpEvent help(QEvent::ToolTip, point, pane.viewport()->mapToGlobal(point));
    // Sent straight to the viewport, so the test needs neither a real mouse pointer nor the delay
    // before a tooltip appears.
    QApplication::sendEvent(pane.viewport(), &help);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
}

struct Hint {
    const char* name;
    std::u16string pattern;
    std::size_t offset;
    std::vector<std::u16string> lines; // of the tooltip, markup aside
};

void PrintTo(const Hint& row, std::ostream* out) { *out << row.name; }

class MatchTooltip : public MatchesWindow, public ::testing::WithParamInterface<Hint> {};

// Place and length are in bytes, the column in characters: "cd" starts at offset 9, so it is at
// byte 10 but in column 8, as 中文 takes four bytes and two columns. It is match 2 of 7, the others
// being ab, b, x, b, yy and the run of q.
TEST_P(MatchTooltip, GivesNumberPlaceLineColumnAndGroups)
{
    const Hint& row = GetParam();
    form.Memo_Old->SetText(bytes(u"中文 ab1 cd\r\n<b>x</b> yy ") + AnsiString(60, 'q'));
    run(Command::Search, bytes(row.pattern));
    QString shownTip = tooltipAt(*form.Memo_Old, row.offset);
    // Line breaks and the enclosing paragraph are taken off, but entities stay as they are. The
    // expected lines are HTML-escaped to match, so a "<b>" from the text passes only if the
    // tooltip escaped it.
    shownTip.replace(QStringLiteral("<br>"), QStringLiteral("\n"));
    shownTip.remove(QRegularExpression(QStringLiteral("^<p[^>]*>|</p>$")));
    QStringList expected;
    for (const std::u16string& line : row.lines)
        expected << QString::fromUtf16(line.data(), static_cast<qsizetype>(line.size())).toHtmlEscaped();
    EXPECT_EQ(shownTip, expected.join('\n'));
}

INSTANTIATE_TEST_SUITE_P(
    Matches, MatchTooltip,
    ::testing::Values(
        Hint{"NamedAndUnsetGroups", u"(?<word>[a-z]+)(\\d)?", 9,
             {u"第 2 / 7 处匹配", u"位置：第 10 字节，长度：2 字节", u"第 1 行，第 8 列", u"$1 ${word}：“cd”",
              u"$2：未参与匹配"}},
        Hint{"OnChinese", u"([\\u4e00-\\u9fa5])(\\S)", 0,
             {u"第 1 / 1 处匹配", u"位置：第 1 字节，长度：4 字节", u"第 1 行，第 1 列", u"$1：“中”", u"$2：“文”"}},
        Hint{"WithoutGroups", u"y+", 22, {u"第 1 / 1 处匹配", u"位置：第 23 字节，长度：2 字节", u"第 2 行，第 10 列"}},
        Hint{"MarkupInTheTextIsText", u"(<b>)x", 13,
             {u"第 1 / 1 处匹配", u"位置：第 14 字节，长度：4 字节", u"第 2 行，第 1 列", u"$1：“<b>”"}},
        Hint{"LongGroupShortened", u"(q+)", 26,
             {u"第 1 / 1 处匹配", u"位置：第 26 字节，长度：60 字节", u"第 2 行，第 13 列",
              u"$1：“qqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqq…”"}}),
    [](const auto& row) { return std::string(row.param.name); });

// The mark covers "cd" at {3, 5}, so pointing at offset 0 must bring up no tooltip, which
// tooltipAt returns as an empty string.
TEST_F(MatchesWindow, NoTooltipBesideTheMarks)
{
    form.Memo_Old->SetText("ab cd");
    run(Command::Search, "cd");
    EXPECT_EQ(tooltipAt(*form.Memo_Old, 0), "");
}

}

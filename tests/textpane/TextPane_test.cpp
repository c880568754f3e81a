// The pane driven as a user drives it: keys, an input method, the mouse, the clipboard and the
// context menu, on the offscreen platform.
#include "textpane/TextPane.h"

#include "UserInput.h"

#include "codepage/cp936.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QImage>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QStyleHints>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace std::string_literals;
using textpane::ByteRange;
using textpane::Mark;
using textpane::TextPane;

// A pane above a line edit in an active window, the pane with the keyboard.
class Pane : public ::testing::Test {
public:
    // Leaves the pane focused in an active window. The wait matters, as a focus request takes
    // effect only once the window is active.
    Pane()
    {
        auto* layout = new QVBoxLayout(&window);
        pane = new TextPane(&window);
        other = new QLineEdit(&window);
        layout->addWidget(pane);
        layout->addWidget(other);
        window.resize(320, 260);
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        pane->setFocus();
    }

    // Sends one input method event. With an empty text and a preedit it only shows a composition;
    // with a text it commits that text, and the empty default preedit ends the composition.
    void commit(const QString& text, const QString& preedit = QString())
    {
        QInputMethodEvent typed(preedit, {});
        typed.setCommitString(text);
        QApplication::sendEvent(pane, &typed);
    }
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) { QTest::keyClick(pane, key, modifiers); }
    // The point in the viewport where the caret would stand at offset.
    QPoint pointAt(std::size_t offset)
    {
        // Moves the caret and drops the selection, so a test that needs several points takes them
        // first and sets its own caret afterwards. The offset must be in view, since the caret has
        // an empty rectangle elsewhere.
        pane->select(offset, offset);
        return pane->caretRect().center();
    }
    // Taken from the caret, so the caret has to be in view when this is called.
    int rowHeight() const { return pane->caretRect().height(); }

    QWidget window;
    TextPane* pane = nullptr;
    QLineEdit* other = nullptr;
};

// One row of the key table: a text and a caret to start from, the keys to press, and the exact
// bytes and caret expected afterwards.
struct KeyCase {
    const char* name;
    std::string before;
    std::size_t caret;
    std::function<void(Pane&)> keys;
    std::string after;
    std::size_t caretAfter;
};

class PaneKeys : public Pane, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(PaneKeys, EditOnlyWhatTheyTouch)
{
    const KeyCase& row = GetParam();
    pane->setText(row.before);
    // Equal ends make a bare caret, so a row that needs a selection has to build it with its own
    // keys.
    pane->select(row.caret, row.caret);
    row.keys(*this);
    EXPECT_EQ(pane->text(), row.after);
    EXPECT_EQ(pane->caretPosition(), row.caretAfter);
}

// Four bytes, D6 D0 CE C4, so substr(2) in the rows below is 文 alone.
const std::string chinese = bytes(u"中文");

INSTANTIATE_TEST_SUITE_P(
    Keys, PaneKeys,
    ::testing::Values(
        KeyCase{"EnterInsertsCrLfBesideALoneCr", "a\rb", 1, [](Pane& p) { p.key(Qt::Key_Return); }, "a\r\n\rb", 3},
        KeyCase{"KeypadEnterToo", "ab", 2, [](Pane& p) { p.key(Qt::Key_Enter); }, "ab\r\n", 4},
        KeyCase{"BackspaceRemovesAWholePair", "x" + chinese + "y", 3, [](Pane& p) { p.key(Qt::Key_Backspace); },
                "x" + chinese.substr(2) + "y", 1},
        KeyCase{"BackspaceRemovesAWholeCrLf", "a\r\nb", 3, [](Pane& p) { p.key(Qt::Key_Backspace); }, "ab", 1},
        KeyCase{"BackspaceRemovesAnUndecodableByteAlone", "ab\x81", 3, [](Pane& p) { p.key(Qt::Key_Backspace); },
                "ab", 2},
        KeyCase{"BackspaceAtTheStartDoesNothing", "ab", 0, [](Pane& p) { p.key(Qt::Key_Backspace); }, "ab", 0},
        KeyCase{"DeleteRemovesAWholePair", chinese, 0, [](Pane& p) { p.key(Qt::Key_Delete); }, chinese.substr(2), 0},
        KeyCase{"DeleteRemovesAWholeCrLf", "a\r\nb", 1, [](Pane& p) { p.key(Qt::Key_Delete); }, "ab", 1},
        KeyCase{"DeleteJoiningCrAndLfLeavesTheCaretBeforeThem", "a\rX\nb", 2, [](Pane& p) {
                    // Removing X leaves CR and LF side by side with the caret between them, inside
                    // what is now one break. The caret moves back to 1, so the typed y lands
                    // before the pair and not within it.
                    p.key(Qt::Key_Delete);
                    QTest::keyClicks(p.pane, "y");
                }, "ay\r\nb", 2},
        KeyCase{"DeleteKeepsAZeroByteBeside", "a\0b"s, 0, [](Pane& p) { p.key(Qt::Key_Delete); }, "\0b"s, 0},
        KeyCase{"TypingGoesInAtTheCaret", "a\nb", 1, [](Pane& p) { QTest::keyClicks(p.pane, "xy"); }, "axy\nb", 3},
        KeyCase{"ShiftRightSelectsWholeCharacters", chinese + "ab", 0,
                [](Pane& p) {
                    // Two steps select four bytes, as a step takes a whole pair; the Delete then
                    // leaves "ab".
                    p.key(Qt::Key_Right, Qt::ShiftModifier);
                    p.key(Qt::Key_Right, Qt::ShiftModifier);
                    p.key(Qt::Key_Delete);
                },
                "ab", 0},
        KeyCase{"LeftEndsASelectionAtItsStart", "abcd", 1,
                [](Pane& p) {
                    // The two steps select "bc" with the caret at 3. Left then goes to the
                    // selection's start at 1, not one character back to 2, so X lands after the a.
                    p.key(Qt::Key_Right, Qt::ShiftModifier);
                    p.key(Qt::Key_Right, Qt::ShiftModifier);
                    p.key(Qt::Key_Left);
                    QTest::keyClicks(p.pane, "X");
                },
                "aXbcd", 2},
        KeyCase{"CtrlRightGoesByWords", "one two three", 0,
                [](Pane& p) {
                    // The word starts are 0, 4 and 8, so two steps reach 8 and the typed X leaves
                    // the caret at 9.
                    p.key(Qt::Key_Right, Qt::ControlModifier);
                    p.key(Qt::Key_Right, Qt::ControlModifier);
                    QTest::keyClicks(p.pane, "X");
                },
                "one two Xthree", 9},
        KeyCase{"CtrlLeftGoesByWords", "one two three", 13,
                [](Pane& p) {
                    p.key(Qt::Key_Left, Qt::ControlModifier);
                    QTest::keyClicks(p.pane, "X");
                },
                "one two Xthree", 9},
        KeyCase{"HomeAndEndGoToTheLinesEnds", "ab\r\ncd\r\nef", 5,
                [](Pane& p) {
                    // From 5, inside "cd", Home goes to 4. After X is typed End stops at 7, before
                    // the CR LF, so Y stays on the same line.
                    p.key(Qt::Key_Home);
                    QTest::keyClicks(p.pane, "X");
                    p.key(Qt::Key_End);
                    QTest::keyClicks(p.pane, "Y");
                },
                "ab\r\nXcdY\r\nef", 8},
        KeyCase{"CtrlHomeAndCtrlEndGoToTheTextsEnds", "ab\r\ncd", 4,
                [](Pane& p) {
                    p.key(Qt::Key_Home, Qt::ControlModifier);
                    QTest::keyClicks(p.pane, "X");
                    p.key(Qt::Key_End, Qt::ControlModifier);
                    QTest::keyClicks(p.pane, "Y");
                },
                "Xab\r\ncdY", 8},
        KeyCase{"UpAndDownKeepTheColumn", "abcdef\r\nxy\r\nabcdef", 5,
                [](Pane& p) {
                    // The first Down stops at the end of the short "xy", yet the second returns to
                    // column 5 of the last line, which starts at 12. So Z goes in at 17: the
                    // column wanted is remembered, not taken from where the caret stood.
                    p.key(Qt::Key_Down);
                    p.key(Qt::Key_Down);
                    QTest::keyClicks(p.pane, "Z");
                },
                "abcdef\r\nxy\r\nabcdeZf", 18},
        KeyCase{"ShiftDownSelectsToTheSameColumn", "ab\r\ncd", 1,
                [](Pane& p) {
                    // Extends from 1 to 5 over b, CR LF and c, so one Backspace joins the two
                    // lines into "ad".
                    p.key(Qt::Key_Down, Qt::ShiftModifier);
                    p.key(Qt::Key_Backspace);
                },
                "ad", 1},
        KeyCase{"SelectAllThenTypingReplacesEverything", "a\0b\r\nc"s, 2,
                [](Pane& p) {
                    p.key(Qt::Key_A, Qt::ControlModifier);
                    QTest::keyClicks(p.pane, "x");
                },
                "x", 1}),
    [](const ::testing::TestParamInfo<KeyCase>& row) { return std::string(row.param.name); });

TEST_F(Pane, UndoAndRedoGiveBackTheExactBytes)
{
    const std::string before = "a\rb\n\0\x81"s;
    // The text mixes a lone CR, a lone LF, a zero byte and a lone lead byte, which a round trip
    // through decoded text or a C string could alter or cut.
    pane->setText(before);
    pane->select(1, 1);
    QTest::keyClicks(pane, "typed");
    key(Qt::Key_Return);
    key(Qt::Key_End, Qt::ControlModifier);
    key(Qt::Key_Backspace);
    pane->select(0, 2);
    key(Qt::Key_Delete);
    const std::string edited = pane->text();
    // If the edits had cancelled out, both loops below would end at once and test nothing.
    ASSERT_NE(edited, before);

    while (pane->text() != before) {
        const std::string was = pane->text();
        key(Qt::Key_Z, Qt::ControlModifier);
        // Also what ends the loop: an undo that changes nothing fails here, where the loop would
        // otherwise run forever.
        ASSERT_NE(pane->text(), was) << "each undo undoes something";
    }
    // One undo beyond the first state must neither change the text nor spoil the steps the next
    // loop redoes.
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(pane->text(), before) << "nothing more to undo";
    while (pane->text() != edited) {
        const std::string was = pane->text();
        key(Qt::Key_Y, Qt::ControlModifier);
        ASSERT_NE(pane->text(), was) << "each redo redoes something";
    }
}

TEST_F(Pane, InputMethodCompositionGoesInAsCodePageBytes)
{
    pane->setText("ab");
    pane->select(1, 1);

    commit(QString(), QStringLiteral("zhong"));
    EXPECT_EQ(pane->text(), "ab") << "a composition is shown, not yet text";
    // While a composition is shown the caret still needs a place, as an input method sets its
    // window by it.
    EXPECT_FALSE(pane->caretRect().isEmpty());
    commit(QString::fromUtf8("中文"));

    EXPECT_EQ(pane->text(), "a" + chinese + "b");
    EXPECT_EQ(pane->caretPosition(), 5u);
    EXPECT_EQ(pane->inputMethodQuery(Qt::ImSurroundingText).toString(), QString::fromUtf8("a中文b"));
    // The caret is at byte 5 but after three characters, a, 中 and 文. Input methods count in the
    // string they are given, so a byte offset here would point past the text before the caret.
    EXPECT_EQ(pane->inputMethodQuery(Qt::ImCursorPosition).toInt(), 3) << "counted in characters";
    EXPECT_TRUE(pane->inputMethodQuery(Qt::ImEnabled).toBool());

    // Bytes 1 to 5 are the two characters committed above, so this also replaces four bytes by
    // two.
    pane->select(1, 5);
    commit(QString::fromUtf8("汉"));
    EXPECT_EQ(pane->text(), "a" + bytes(u"汉") + "b") << "a commit replaces the selection";
}

TEST_F(Pane, CopyAndPasteGoThroughTheClipboardAsUnicodeText)
{
    const std::string text = "x" + chinese + "\r\n\x81\x7F";
    pane->setText(text);
    // Takes 中文, the break and the lone 81, leaving out the x and the final 7F. The 81 has no
    // character of its own, so only a copy that keeps bytes can bring it back.
    pane->select(1, text.size() - 1);
    key(Qt::Key_C, Qt::ControlModifier);
    EXPECT_TRUE(QGuiApplication::clipboard()->text().startsWith(QString::fromUtf8("中文\r\n")));

    pane->select(text.size(), text.size());
    key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(pane->text(), text + text.substr(1, text.size() - 2)) << "a pane's own copy comes back byte for byte";

    pane->select(0, 1);
    key(Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(pane->text(), text.substr(1) + text.substr(1, text.size() - 2));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "x");

    // A lone CR tells the two ways of pasting apart: text from elsewhere has its breaks turned
    // into CR LF, while the pane's own copy must keep the byte.
    pane->setText("a\rb");
    key(Qt::Key_A, Qt::ControlModifier);
    key(Qt::Key_C, Qt::ControlModifier);
    key(Qt::Key_End);
    key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(pane->text(), "a\rba\rb") << "a lone CR copied in the pane stays one";

    pane->setText("");
    // Setting plain text replaces the pane's copy on the clipboard, so the next paste has only
    // Unicode text to go by and its LF becomes CR LF.
    QGuiApplication::clipboard()->setText(QString::fromUtf8("中文\n"));
    key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(pane->text(), chinese + "\r\n") << "another program's text comes as Unicode text";
}

TEST_F(Pane, PastedTextGetsCrLfAndAQuestionMarkForWhatTheCodePageLacks)
{
    pane->setText("[]");
    pane->select(1, 1);
    QGuiApplication::clipboard()->setText(QString::fromUtf8("a\nb\rc\r\nd ก€\xF0\x9F\x98\x80 ☃ 中"));
    key(Qt::Key_V, Qt::ControlModifier);
    // LF, CR and CR LF each become one CR LF. The Thai letter and the snowman have no code and
    // become question marks, the euro sign becomes the single byte 80, and the emoji gives one
    // question mark although it is two UTF-16 units.
    EXPECT_EQ(pane->text(), "[a\r\nb\r\nc\r\nd ?\x80? ? " + bytes(u"中") + "]");
}

// Returns the context menu the pane opens at point, and its actions by name.
QMenu* openContextMenu(TextPane* pane, QPoint point)
{
    // The event carries the same point twice, in the viewport's coordinates and on the screen,
    // since a menu is placed by the global one.
    QContextMenuEvent request(QContextMenuEvent::Mouse, point, pane->viewport()->mapToGlobal(point));
    QApplication::sendEvent(pane->viewport(), &request);
    // The menu is open but not waited for, so the event returns and the test can work it. The
    // result is null when no menu came up.
    return qobject_cast<QMenu*>(QApplication::activePopupWidget());
}

// Looks the action up by object name, so the tests do not depend on its label or place; null when
// the menu has no such action.
QAction* action(QMenu* menu, const char* name) { return menu->findChild<QAction*>(QLatin1String(name)); }

TEST_F(Pane, ContextMenuHasTheStandardActions)
{
    pane->setText("one two");
    QMenu* menu = openContextMenu(pane, QPoint(5, 5));
    ASSERT_NE(menu, nullptr);
    QStringList texts;
    std::vector<bool> enabled;
    for (QAction* entry : menu->actions()) {
        // Separators are left out of both lists, so enabled[i] belongs to texts[i] and the indexes
        // below follow the listed names.
        if (entry->isSeparator())
            continue;
        // Cuts the entry at the tab that divides a menu label from its shortcut.
        texts << entry->text().section(QLatin1Char('\t'), 0, 0);
        enabled.push_back(entry->isEnabled());
    }
    EXPECT_EQ(texts, (QStringList{"&Undo", "&Redo", "Cu&t", "&Copy", "&Paste", "Delete", "Select All"}));
    EXPECT_EQ(enabled[0], false) << "nothing to undo";
    EXPECT_EQ(enabled[2], false) << "nothing selected to cut";
    EXPECT_EQ(enabled[6], true);
    action(menu, "select-all")->trigger();
    menu->close();
    EXPECT_EQ(pane->selection(), (ByteRange{0, 7}));

    // The menu is opened anew for each action, as what is enabled depends on the selection and
    // history at that moment.
    menu = openContextMenu(pane, QPoint(5, 5));
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(action(menu, "edit-copy")->isEnabled());
    action(menu, "edit-copy")->trigger();
    menu->close();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "one two");

    pane->select(3, 7);
    menu = openContextMenu(pane, QPoint(5, 5));
    action(menu, "edit-delete")->trigger();
    menu->close();
    EXPECT_EQ(pane->text(), "one");

    menu = openContextMenu(pane, QPoint(5, 5));
    // The deletion left the caret at 3, the end of "one", so the copied "one two" is put in there.
    action(menu, "edit-paste")->trigger();
    menu->close();
    EXPECT_EQ(pane->text(), "oneone two");

    menu = openContextMenu(pane, QPoint(5, 5));
    ASSERT_TRUE(action(menu, "edit-undo")->isEnabled());
    action(menu, "edit-undo")->trigger();
    menu->close();
    EXPECT_EQ(pane->text(), "one");
    menu = openContextMenu(pane, QPoint(5, 5));
    action(menu, "edit-redo")->trigger();
    menu->close();
    EXPECT_EQ(pane->text(), "oneone two");

    pane->select(0, 3);
    menu = openContextMenu(pane, QPoint(5, 5));
    action(menu, "edit-cut")->trigger();
    menu->close();
    EXPECT_EQ(pane->text(), "one two");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "one");
}

TEST_F(Pane, ContextMenuKeepsTheSelectionShownAndFocusRulesHideIt)
{
    pane->setText("a selected line");
    pane->selectAll();
    // Also the baseline for the later checks: the highlight is known to be visible before the
    // focus starts to move.
    ASSERT_GT(selectionPixels(*pane), 50);

    QMenu* menu = openContextMenu(pane, QPoint(5, 5));
    ASSERT_NE(menu, nullptr);
    EXPECT_GT(selectionPixels(*pane), 50) << "the menu's focus is the pane's for a while";
    menu->close();

    QTest::keyClick(pane, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), other) << "Tab moves the focus on";
    EXPECT_EQ(selectionPixels(*pane), 0);
    // Shift+Tab reaches a widget as the key Backtab with Shift held, so the test sends it that
    // way.
    QTest::keyClick(other, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), pane) << "Shift+Tab moves it back";
    EXPECT_GT(selectionPixels(*pane), 50);
    EXPECT_EQ(pane->text(), "a selected line") << "Tab is no text";
}

TEST_F(Pane, MouseSetsTheCaretSelectsAndSelectsWords)
{
    const std::string text = "alpha beta " + chinese + " gamma";
    pane->setText(text);
    // All points are taken before the first click, because pointAt itself moves the caret. beta
    // begins at 6, 中文 covers 11 to 15.
    const QPoint atBeta = pointAt(6);
    const QPoint atChinese = pointAt(11);
    const QPoint afterChinese = pointAt(15);
    pane->select(0, 0);

    QTest::mouseClick(pane->viewport(), Qt::LeftButton, {}, atBeta);
    EXPECT_EQ(pane->caretPosition(), 6u);
    // Shift keeps the anchor the plain click set at 6 and moves only the caret, to 15.
    QTest::mouseClick(pane->viewport(), Qt::LeftButton, Qt::ShiftModifier, afterChinese);
    EXPECT_EQ(pane->selection(), (ByteRange{6, 15}));

    QTest::mousePress(pane->viewport(), Qt::LeftButton, {}, atChinese);
    // The drag runs backwards, from 11 to 6, and the selection is still reported with its smaller
    // offset first.
    QTest::mouseMove(pane->viewport(), atBeta);
    QTest::mouseRelease(pane->viewport(), Qt::LeftButton, {}, atBeta);
    EXPECT_EQ(pane->selection(), (ByteRange{6, 11})) << "a drag selects";

    // Three pixels to the right lands inside the b; on the word's edge the space before it would
    // be as near.
    QTest::mouseDClick(pane->viewport(), Qt::LeftButton, {}, atBeta + QPoint(3, 0));
    EXPECT_EQ(pane->selection(), (ByteRange{6, 10})) << "a double click selects the word";
}

TEST_F(Pane, LabelsShowZeroAndUndecodableBytes)
{
    // Gives the x of the text's end, so a byte drawn as a label shows as a wider line.
    const auto endX = [this](const std::string& text) {
        pane->setText(text);
        key(Qt::Key_End);
        return pane->caretRect().x();
    };
    const int plain = endX("ab");
    EXPECT_GT(endX("a\0b"s), plain + 8) << "a zero byte takes room";
    // Compared with "a b", as a space follows here. FE cannot pair with a space, so it stands
    // alone as undecodable.
    EXPECT_GT(endX("a\xFE" " b"), endX("a b") + 8) << "an undecodable byte takes room";
    // The literal is split because "\x01b" would be read as the one byte 1B.
    EXPECT_GT(endX("a\x01" "b"), plain + 8) << "a control character takes room";
    pane->setText("a\0b"s);
    key(Qt::Key_End);
    // Typing beside the label must leave the zero byte itself in the text; the label is only
    // drawn.
    QTest::keyClicks(pane, "c");
    EXPECT_EQ(pane->text(), "a\0bc"s);
}

TEST_F(Pane, LongLinesWrapAtThePanesWidth)
{
    std::string line;
    for (int word = 0; line.size() < 600; ++word)
        line += "word" + std::to_string(word) + " ";
    pane->setText(line);
    // Rows never get wider than the pane, so the horizontal bar is there but has no range.
    EXPECT_EQ(pane->horizontalScrollBar()->maximum(), 0) << "nothing to scroll sideways";
    EXPECT_TRUE(pane->horizontalScrollBar()->isVisible());
    EXPECT_TRUE(pane->verticalScrollBar()->isVisible());

    key(Qt::Key_End);
    // The line has no break, so a position short of its end can only be the end of a wrapped row.
    const std::size_t rowEnd = pane->caretPosition();
    EXPECT_GT(rowEnd, 10u);
    EXPECT_LT(rowEnd, line.size()) << "End goes to the row's end";
    EXPECT_EQ(pane->caretRect().y(), 0);
    key(Qt::Key_Right);
    EXPECT_EQ(pane->caretRect().y(), rowHeight()) << "the next row";
    EXPECT_LT(pane->caretRect().x(), 20);

    // Half the width forces new wrapping; Ctrl+Home and End then measure the first row again.
    pane->resize(pane->width() / 2, pane->height());
    key(Qt::Key_Home, Qt::ControlModifier);
    key(Qt::Key_End);
    EXPECT_LT(pane->caretPosition(), rowEnd) << "a narrower pane wraps sooner";
}

// A text of long lines, of many stretches each.
struct LongCase {
    const char* name;
    // A function and not a string, so the long text is made when its test runs and not when the
    // tests are registered.
    std::function<std::string()> make;
};

class PaneLongLines : public Pane, public ::testing::WithParamInterface<LongCase> {};

// Walks the text row by row with Down and back with Up: the rows met going down are those met going
// up, the last row ends the text, and the caret stays in view.
TEST_P(PaneLongLines, RowsAreTheSameWhicheverWayOneGoes)
{
    const std::string text = GetParam().make();
    pane->setText(text);

    std::vector<std::size_t> down{0};
    // The limit only guards against a caret that never settles; the loop normally leaves when Down
    // no longer finds a new row.
    for (int step = 0; step < 5000; ++step) {
        key(Qt::Key_Down);
        // Home turns the caret into the start of its row, so the list holds row starts whatever
        // column Down landed in.
        key(Qt::Key_Home);
        ASSERT_FALSE(pane->caretRect().isEmpty()) << "row " << step;
        // On the last row Down finds no further row, so Home comes back to the start already
        // noted.
        if (pane->caretPosition() == down.back())
            break;
        ASSERT_GT(pane->caretPosition(), down.back());
        down.push_back(pane->caretPosition());
    }
    EXPECT_GT(down.size(), 200u);
    key(Qt::Key_End);
    ASSERT_EQ(pane->caretPosition(), text.size()) << "Down reaches the last row";
    key(Qt::Key_Home);

    std::vector<std::size_t> up{down.back()};
    // The few extra turns let a walk up that meets too many rows show up in the comparison,
    // without letting it run on forever.
    while (up.size() < down.size() + 5) {
        key(Qt::Key_Up);
        key(Qt::Key_Home);
        ASSERT_FALSE(pane->caretRect().isEmpty());
        if (pane->caretPosition() == up.back())
            break;
        up.push_back(pane->caretPosition());
    }
    // Going up collects the rows from last to first, so the list is turned round before the two
    // are compared.
    std::reverse(up.begin(), up.end());
    EXPECT_EQ(up, down);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, PaneLongLines,
    ::testing::Values(LongCase{"WordsAndChinese",
                               [] {
                                   // Mixes places where a row may break: spaces, full-width
                                   // characters, and words with neither, as those with a number
                                   // divisible by 5 get no space.
                                   std::string line;
                                   for (int word = 0; line.size() < 40000; ++word)
                                       line += word % 7 == 3 ? chinese + bytes(u"，")
                                                             : "w" + std::to_string(word) + (word % 5 ? " " : "");
                                   // 3000 letters without a space force breaks inside a word. The
                                   // 81 shifts the pairing after it: 81 D6 and D0 CE become pairs,
                                   // and the last C4 stands alone before the CR.
                                   return line + std::string(3000, 'x') + "\x81" + chinese + "\r\nnext";
                               }},
                      LongCase{"EveryByteValue",
                               [] {
                                   std::string binary;
                                   for (int round = 0; round < 60; ++round)
                                       for (int byte = 0; byte < 256; ++byte)
                                           binary += static_cast<char>(byte == '\r' || byte == '\n' ? 'x' : byte);
                                   return binary;
                               }},
                      LongCase{"LabelsInLettersWithoutSpaces",
                               [] {
                                   std::string line;
                                   // A turn adds 52 bytes: 37 and 11 letters, three bytes shown as
                                   // labels and a zero byte. With no space in the line, rows have
                                   // to break among letters and labels.
                                   while (line.size() < 30000)
                                       line += std::string(37, 'm') + "\x01\xFE\x7F" + std::string(11, 'i') + '\0';
                                   return line;
                               }}),
    [](const ::testing::TestParamInfo<LongCase>& row) { return std::string(row.param.name); });

// Random edits in and around a long line: what the edited pane shows, from the rows it kept and
// moved, is what a pane given the same text anew shows at the same place.
TEST_F(Pane, AnEditedPaneShowsWhatAFreshOneShows)
{
    TextPane fresh(&window);
    // The same geometry gives the same wrapping width, without which neither rows nor pictures
    // could agree.
    fresh.setGeometry(pane->geometry());
    fresh.show();
    // With the focus elsewhere neither pane shows a blinking caret or a selection, which only the
    // edited pane has, so the pictures can be equal.
    other->setFocus();
    std::string line;
    for (int word = 0; line.size() < 30000; ++word)
        line += word % 9 == 4 ? chinese : "w" + std::to_string(word) + (word % 3 ? " " : "");
    pane->setText("first\r\n" + line + "\r\nlast");
    const std::vector<QString> inserts = {"x", " ", "\r\n", QString::fromUtf8("中"), QString(20, 'y'), ""};
    std::uint32_t seed = 12345;
    const auto random = [&seed](std::size_t below) {
        // The unsigned seed wraps at 32 bits by design, and the same start value repeats the same
        // edits. The shift drops the lowest bits, which repeat after few turns in a generator of
        // this kind.
        seed = seed * 1103515245 + 12345;
        return static_cast<std::size_t>(seed >> 8) % below;
    };
    for (int edit = 0; edit < 80; ++edit) {
        const std::size_t at = random(pane->text().size() + 1);
        // A zero from random(3) gives a bare caret, other values a selection of up to 2 * 39 = 78
        // bytes. It may reach past the text's end or begin inside a pair, which the pane has to
        // cope with.
        pane->select(at, at + random(3) * random(40));
        const QString& insert = inserts[random(inserts.size())];
        // The empty string stands for a deletion, since committing nothing would leave the
        // selected text in place.
        if (insert.isEmpty())
            pane->deleteSelection();
        else
            commit(insert);
        fresh.setText(pane->text());
        // The fresh pane begins at the top, so it is scrolled to the edited pane's value before
        // the two are compared.
        fresh.verticalScrollBar()->setValue(pane->verticalScrollBar()->value());
        // Checked before the pictures, so a different first row is reported as such and not as an
        // unexplained difference of pixels.
        ASSERT_EQ(fresh.topPosition(), pane->topPosition()) << "edit " << edit;
        ASSERT_EQ(fresh.viewport()->grab().toImage(), pane->viewport()->grab().toImage()) << "edit " << edit;
    }
}

TEST_F(Pane, CaretAtTheEndOfALineOfWholeStretchesIsShown)
{
    // Multiples of 8192 and one length just past the first of them, to put the caret exactly on
    // such an end and one byte after it.
    for (const std::size_t length : {8192u, 8193u, 16384u, 24576u}) {
        std::string line;
        while (line.size() < length)
            line += line.size() % 8 == 7 ? ' ' : 'x';
        pane->setText(line + "\r\nnext");
        pane->select(length, length);
        EXPECT_FALSE(pane->caretRect().isEmpty()) << length;
        // Up and Down leave the row and come back; End must then find the line's last offset again
        // and not stop at a row before it.
        key(Qt::Key_Up);
        key(Qt::Key_Down);
        key(Qt::Key_End);
        EXPECT_EQ(pane->caretPosition(), length) << length;
        EXPECT_FALSE(pane->caretRect().isEmpty()) << length;
    }
}

TEST_F(Pane, ScrollingAndEditingKeepTheCaretInView)
{
    std::string text;
    for (int line = 0; line < 500; ++line)
        text += "line " + std::to_string(line) + "\r\n";
    pane->setText(text);
    QScrollBar* bar = pane->verticalScrollBar();

    key(Qt::Key_End, Qt::ControlModifier);
    EXPECT_FALSE(pane->caretRect().isEmpty());
    // The bar must stand at its maximum when the last row is in view, or the end of the text could
    // not be reached by dragging.
    EXPECT_EQ(bar->value(), bar->maximum());
    const std::size_t lastTop = pane->topPosition();
    key(Qt::Key_PageUp);
    EXPECT_FALSE(pane->caretRect().isEmpty());
    EXPECT_LT(pane->topPosition(), lastTop);
    key(Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(pane->topPosition(), 0u);
    key(Qt::Key_PageDown);
    EXPECT_GT(pane->topPosition(), 0u);
    EXPECT_FALSE(pane->caretRect().isEmpty());
    key(Qt::Key_Home, Qt::ControlModifier);

    // The handle stands at the top, just below the arrow: dragged halfway down.
    const QPoint handle(bar->width() / 2, bar->width() + 4);
    // Pressed a little below the arrow button, taken to be as high as the bar is wide, so the
    // press takes hold of the handle and does not page.
    QTest::mousePress(bar, Qt::LeftButton, {}, handle);
    QTest::mouseMove(bar, QPoint(handle.x(), bar->height() / 2));
    QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(handle.x(), bar->height() / 2));
    // A quarter is a loose bound for a drag to the middle, as the exact offset depends on the
    // style's arrows and handle.
    EXPECT_GT(pane->topPosition(), text.size() / 4) << "dragging the handle scrolls";
    // The lines are short enough not to wrap, so a row can start only right after an LF.
    EXPECT_EQ(text[pane->topPosition() - 1], '\n') << "to the start of a row";
    bar->setValue(0);
    EXPECT_EQ(pane->topPosition(), 0u);

    bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(pane->topPosition(), text.find("line 1"));
    EXPECT_EQ(bar->value(), static_cast<int>(text.find("line 1")));
    bar->setValue(static_cast<int>(text.find("line 250")) + 3);
    EXPECT_EQ(pane->topPosition(), text.find("line 250")) << "a dragged handle shows the row at its byte";
    EXPECT_TRUE(pane->caretRect().isEmpty()) << "the caret stays where it was";

    // Scrolling left the caret at 0, so the x goes in there and the view has to jump back to the
    // top.
    QTest::keyClicks(pane, "x");
    EXPECT_FALSE(pane->caretRect().isEmpty()) << "typing brings the caret back into view";
    EXPECT_EQ(pane->text(), "x" + text);

    const std::size_t top = pane->topPosition();
    // An angle delta of -120 is one notch of an ordinary wheel, turned towards the user.
    QWheelEvent wheel(QPointF(20, 20), pane->viewport()->mapToGlobal(QPointF(20, 20)), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(pane->viewport(), &wheel);
    EXPECT_GT(pane->topPosition(), top) << "the wheel scrolls";

    // More line breaks than the small window has rows, so the view must follow the caret down.
    for (int line = 0; line < 30; ++line)
        key(Qt::Key_Return);
    EXPECT_FALSE(pane->caretRect().isEmpty()) << "Enter keeps the caret in view";
}

TEST_F(Pane, CaretBlinksWhileThePaneHasTheFocus)
{
    pane->setText("text");
    const auto caretShown = [this] {
        const QRect caret = pane->caretRect();
        const QImage image = pane->viewport()->grab().toImage();
        // The middle of the caret has the text colour only while the caret is drawn; in its off
        // phase the background shows there.
        return image.pixelColor(caret.center()) == pane->palette().color(QPalette::Text);
    };
    const int flash = QGuiApplication::styleHints()->cursorFlashTime();
    // A flash time of 0 means that the caret does not blink, and the loops below would have
    // nothing to wait for.
    ASSERT_GT(flash, 0);
    bool on = false;
    bool off = false;
    // Ten samples a cycle over two cycles catch both phases, wherever in its cycle the blinking
    // starts.
    for (int wait = 0; wait < 2 * flash; wait += flash / 10) {
        (caretShown() ? on : off) = true;
        QTest::qWait(flash / 10);
    }
    EXPECT_TRUE(on && off);

    // Without the focus the caret must stay hidden for a whole cycle; a single sample could fall
    // into an off phase by chance.
    other->setFocus();
    for (int wait = 0; wait < flash; wait += flash / 10) {
        EXPECT_FALSE(caretShown());
        QTest::qWait(flash / 10);
    }
}

// The marks: drawn where the marked bytes show and nowhere else, on a light or a dark palette, an
// empty one as a thin bar; changing nothing else, and going with the next edit.

// The marks' pane: a line of ASCII and Chinese and a second line, the keyboard elsewhere.
class MarkedPane : public Pane {
public:
    // The base constructor runs first and gives the pane the focus; this one takes it away again
    // so that paintings hold no caret. Marks are given in bytes: 中 is at 4, 文 at 6, 字 at 8 and
    // "second" at 16.
    MarkedPane()
    {
        pane->setText(bytes(u"abc 中文字 def\r\nsecond line\r\n"));
        other->setFocus();
    }

    QImage painted() { return pane->viewport()->grab().toImage(); }

    // The x where the caret would stand at offset, in the viewport.
    int xAt(std::size_t offset)
    {
        const ByteRange selected = pane->selection();
        const std::size_t caret = pane->caretPosition();
        pane->select(offset, offset);
        const int x = pane->caretRect().x();
        // Puts back the selection that measuring destroyed, anchor first and caret second, so a
        // backward selection stays backward.
        pane->select(selected.begin == caret ? selected.end : selected.begin, caret);
        return x;
    }

};

// The columns and colours of the pixels that differ between two paintings.
struct Difference {
    int left = INT_MAX;
    int right = -1;
    int pixels = 0;
    int light = 0; // of them, light ones
};

// Compares pixel by pixel and keeps the leftmost and rightmost changed column, which is enough to
// tell whether a mark spilled beyond its bytes.
Difference difference(const QImage& before, const QImage& after)
{
    Difference found;
    for (int y = 0; y < before.height(); ++y)
        for (int x = 0; x < before.width(); ++x)
            if (before.pixelColor(x, y) != after.pixelColor(x, y)) {
                found.left = std::min(found.left, x);
                found.right = std::max(found.right, x);
                ++found.pixels;
                found.light += after.pixelColor(x, y).lightness() >= 128;
            }
    return found;
}

// One row of the painting table: the kind of palette and the single mark to draw on it.
struct Look {
    const char* name;
    bool dark;
    Mark mark;
};

void PrintTo(const Look& row, std::ostream* out) { *out << row.name; }

class MarksPaint : public MarkedPane, public ::testing::WithParamInterface<Look> {};

TEST_P(MarksPaint, OnlyWhereTheMarkedBytesShowInColoursOfThePalette)
{
    const Look& row = GetParam();
    // Only the background and text colours are changed, so the mark's own colour has to be worked
    // out from these to stay readable.
    if (row.dark) {
        QPalette dark = pane->palette();
        dark.setColor(QPalette::Base, QColor(30, 30, 30));
        dark.setColor(QPalette::Text, QColor(230, 230, 230));
        pane->setPalette(dark);
    }
    const QImage before = painted();
    pane->setMarks({row.mark});
    const QImage after = painted();
    const Difference changed = difference(before, after);

    // Ends the test when nothing was drawn, because the column bounds below hold trivially for an
    // empty difference.
    ASSERT_GT(changed.pixels, 0);
    const int left = xAt(row.mark.begin);
    // Begin and length are added as std::size_t, the type xAt takes for an offset.
    const int right = xAt(std::size_t{row.mark.begin} + row.mark.length);
    EXPECT_GE(changed.left, left - 1);
    // A mark with bytes may not pass the x of its end; an empty one has equal ends, so it gets one
    // pixel beyond them for its bar.
    EXPECT_LE(changed.right, row.mark.length == 0 ? left + 1 : right);
    if (row.mark.length == 0) {
        EXPECT_LE(changed.right - changed.left, 2) << "a thin bar";
    } else {
        // A background of the palette's kind: light under dark text, dark under light text.
        EXPECT_EQ(changed.light * 2 > changed.pixels, !row.dark);
    }
    // An empty list must remove the drawing completely: the picture has to equal the one taken
    // before the first mark.
    pane->setMarks({});
    EXPECT_EQ(difference(before, painted()).pixels, 0) << "no mark, nothing drawn";
}

INSTANTIATE_TEST_SUITE_P(
    Marks, MarksPaint,
    ::testing::Values(Look{"AsciiOnLight", false, {0, 3}}, Look{"ChineseOnLight", false, {4, 6}},
                      Look{"AsciiOnDark", true, {11, 3}}, Look{"ChineseOnDark", true, {4, 4}},
                      Look{"EmptyOnLight", false, {4, 0}}, Look{"EmptyOnDark", true, {8, 0}}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(MarkedPane, MarkingChangesNeitherBytesCaretSelectionNorScrollPosition)
{
    std::string text;
    for (int line = 0; line < 300; ++line)
        text += "line " + std::to_string(line) + "\r\n";
    pane->setText(text);
    // A backward selection, so the caret at 1490 differs from the end at 1500 and a swap of the
    // two would be noticed.
    pane->select(1500, 1490);
    const std::size_t top = pane->topPosition();
    ASSERT_GT(top, 0u);
    // One mark far above the view, one inside the selection and an empty one below the caret; none
    // of them may move the view to itself.
    pane->setMarks({{0, 4}, {1492, 3}, {1600, 0}});
    EXPECT_EQ(pane->text(), text);
    EXPECT_EQ(pane->selection(), (ByteRange{1490, 1500}));
    EXPECT_EQ(pane->caretPosition(), 1490u);
    EXPECT_EQ(pane->topPosition(), top);
}

// One way to change the text. The function takes the fixture, so a row can use the focus, the keys
// or the pane's own methods.
struct Drop {
    const char* name;
    std::function<void(MarkedPane&)> edit;
};

void PrintTo(const Drop& row, std::ostream* out) { *out << row.name; }

class MarksGoWithAnEdit : public MarkedPane, public ::testing::WithParamInterface<Drop> {};

TEST_P(MarksGoWithAnEdit, AllOfThem)
{
    pane->setMarks({{0, 3}, {15, 6}});
    GetParam().edit(*this);
    // All marks go, not just those the edit touches, so no offset is left pointing into text that
    // has moved.
    EXPECT_TRUE(pane->marks().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Edits, MarksGoWithAnEdit,
    ::testing::Values(Drop{"Typing",
                           [](MarkedPane& fixture) {
                               fixture.pane->setFocus();
                               QTest::keyClick(fixture.pane, Qt::Key_X);
                           }},
                      Drop{"Enter",
                           [](MarkedPane& fixture) {
                               fixture.pane->setFocus();
                               QTest::keyClick(fixture.pane, Qt::Key_Return);
                           }},
                      Drop{"Pasting",
                           [](MarkedPane& fixture) {
                               QGuiApplication::clipboard()->setText(QStringLiteral("pasted"));
                               fixture.pane->paste();
                           }},
                      Drop{"Undoing",
                           [](MarkedPane& fixture) {
                               fixture.pane->setFocus();
                               QTest::keyClick(fixture.pane, Qt::Key_X);
                               // Typing has dropped the marks set by the test, so without this
                               // line the undo would find none and prove nothing.
                               fixture.pane->setMarks({{0, 3}});
                               fixture.pane->undo();
                           }},
                      Drop{"ANewText", [](MarkedPane& fixture) { fixture.pane->setText("new"); }}),
    [](const auto& row) { return std::string(row.param.name); });

struct Neighbour {
    const char* name;
    // Given to select as anchor and caret, so equal values mean a bare caret.
    ByteRange selected;
    bool forward;
    std::size_t expected;
};

void PrintTo(const Neighbour& row, std::ostream* out) { *out << row.name; }

class NeighbourMark : public MarkedPane, public ::testing::WithParamInterface<Neighbour> {};

TEST_P(NeighbourMark, IsTheNextOrPreviousGoingRound)
{
    // Marks on "abc", an empty one before "中", on "中文", on "second".
    pane->setMarks({{0, 3}, {4, 0}, {4, 4}, {16, 6}});
    pane->select(GetParam().selected.begin, GetParam().selected.end);
    // With a caret at 12 the neighbours are mark 3 at 16 and mark 2 at 4. Past the last mark
    // forward goes round to 0, and before the first one back goes round to 3.
    EXPECT_EQ(pane->neighbourMark(GetParam().forward), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Places, NeighbourMark,
    ::testing::Values(Neighbour{"FromTheStart", {0, 0}, true, 0}, Neighbour{"BackFromTheStart", {0, 0}, false, 3},
                      Neighbour{"AfterTheFirstSelected", {0, 3}, true, 1},
                      Neighbour{"AfterTheEmptyOneSelected", {4, 4}, true, 2},
                      Neighbour{"BeforeTheThirdSelected", {4, 8}, false, 1},
                      Neighbour{"AfterTheLastGoesRound", {16, 22}, true, 0},
                      Neighbour{"FromACaretBetween", {12, 12}, true, 3},
                      Neighbour{"BackFromACaretBetween", {12, 12}, false, 2},
                      Neighbour{"FromTheEnd", {25, 25}, true, 0}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(MarkedPane, AMarkShownFromElsewhereStaysSelectedWithoutTheFocusUntilTheCaretMoves)
{
    pane->setMarks({{0, 3}, {4, 4}});
    // Selects the bytes of mark 1, 4 to 8, without taking the keyboard, so the highlight shown
    // here is an exception to the rule that a selection hides without the focus.
    pane->selectMark(1);
    EXPECT_EQ(pane->selection(), (ByteRange{4, 8}));
    EXPECT_EQ(pane->selectedMark(), 1u);
    EXPECT_NE(QApplication::focusWidget(), pane);
    EXPECT_GT(selectionPixels(*pane), 0);
    pane->setFocus();
    // Moving the caret ends that exception, and the later loss of focus hides the selection as
    // usual.
    QTest::keyClick(pane, Qt::Key_Right);
    other->setFocus();
    EXPECT_EQ(selectionPixels(*pane), 0) << "an ordinary selection hides without the focus";
    EXPECT_EQ(pane->selectedMark(), 2u) << "none";
}

TEST_F(MarkedPane, MarkAtThePointerFindsTheMarkUnderIt)
{
    pane->setMarks({{0, 3}, {8, 0}, {16, 6}});
    pane->select(0, 0);
    // The caret's rectangle at offset 0 gives the first row's middle and height, from which the
    // second row's points are reckoned.
    const QRect start = pane->caretRect();
    const auto under = [&](std::size_t offset, int dx) {
        return pane->markAt(QPoint(xAt(offset) + dx, start.center().y() + (offset >= 16 ? start.height() : 0)));
    };
    EXPECT_EQ(under(1, 2), 0u);
    EXPECT_EQ(under(8, 0), 1u) << "an empty mark, at its bar";
    // 3 is the number of marks, one past the last index, and means that none was found.
    EXPECT_EQ(under(5, 2), 3u) << "no mark there";
    EXPECT_EQ(under(17, 2), 2u);
}


// Whoever reads the pane's bytes elsewhere is told before each change, while the bytes are still
// those of before, and the change comes after.
struct Change {
    // One row of the table: a change made through the fixture, and how often the pane must
    // announce it.
    const char* name;
    std::function<void(Pane&)> change;
    std::size_t told; // how many times aboutToChange comes
};

void PrintTo(const Change& row, std::ostream* out) { *out << row.name; }

class AboutToChange : public Pane, public ::testing::WithParamInterface<Change> {};

TEST_P(AboutToChange, ComesBeforeTheBytesChange)
{
    const std::string before = "ab\r\ncd";
    pane->setText(before);
    pane->select(3, 3);
    pane->buffer().text(); // the bytes as one string, as a reader elsewhere takes them
    // The texts as a listener finds them at the moment of each aboutToChange; order keeps how the
    // two signals follow one another.
    std::vector<std::string> seen;
    std::vector<std::string> order;
    // Connected after the text and the caret are set, so the set-up is not counted among the
    // signals.
    QObject::connect(pane, &TextPane::aboutToChange, pane, [&] {
        seen.push_back(pane->text());
        order.push_back("about to change");
    });
    QObject::connect(pane, &TextPane::textChanged, pane, [&] { order.push_back("changed"); });
    GetParam().change(*this);
    // Has to be fatal, since seen[0] and the ends of order are read next and need at least one
    // entry.
    ASSERT_EQ(seen.size(), GetParam().told);
    // A row that expects no signal ends here, having nothing further to compare.
    if (seen.empty())
        return;
    // Only the first announcement must see the original text; with several changes the later ones
    // see what the earlier ones made.
    EXPECT_EQ(seen[0], before);
    EXPECT_EQ(order.front(), "about to change");
    EXPECT_EQ(order.back(), "changed");
}

INSTANTIATE_TEST_SUITE_P(
    Changes, AboutToChange,
    ::testing::Values(Change{"Typing", [](Pane& fixture) { fixture.key(Qt::Key_X); }, 1},
                      Change{"Backspace", [](Pane& fixture) { fixture.key(Qt::Key_Backspace); }, 1},
                      Change{"Enter", [](Pane& fixture) { fixture.key(Qt::Key_Return); }, 1},
                      Change{"InputMethod", [](Pane& fixture) { fixture.commit(QStringLiteral("中")); }, 1},
                      Change{"Paste",
                             [](Pane& fixture) {
                                 QApplication::clipboard()->setText(QStringLiteral("pasted"));
                                 fixture.key(Qt::Key_V, Qt::ControlModifier);
                             },
                             1},
                      Change{"Cut",
                             [](Pane& fixture) {
                                 // Making the selection announces nothing, so the row counts just
                                 // the one signal for the cut.
                                 fixture.key(Qt::Key_Right, Qt::ShiftModifier);
                                 fixture.key(Qt::Key_X, Qt::ControlModifier);
                             },
                             1},
                      Change{"UndoAndRedo",
                             [](Pane& fixture) {
                                 // Three changes and three announcements: an undo and a redo
                                 // change the bytes as typing does.
                                 fixture.key(Qt::Key_X);
                                 fixture.key(Qt::Key_Z, Qt::ControlModifier);
                                 fixture.key(Qt::Key_Y, Qt::ControlModifier);
                             },
                             3},
                      Change{"Replace", [](Pane& fixture) { fixture.pane->replace({0, 2}, QStringLiteral("xy")); }, 1},
                      Change{"NewText", [](Pane& fixture) { fixture.pane->setText("new"); }, 1},
                      Change{"CaretMoves",
                             [](Pane& fixture) {
                                 // Moving and selecting leave the bytes alone, so a listener must
                                 // not be made to let go of them.
                                 fixture.key(Qt::Key_Right);
                                 fixture.key(Qt::Key_End, Qt::ControlModifier);
                                 fixture.key(Qt::Key_Left, Qt::ShiftModifier);
                             },
                             0}),
    [](const auto& row) { return std::string(row.param.name); });

}

// The pane's marks: drawn where the marked bytes show and nowhere else, on a light or a dark
// palette, an empty one as a thin bar; changing nothing else, and going with the next edit.
#include "textpane/TextPane.h"

#include "UserInput.h"

#include "codepage/cp936.h"

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

namespace {

using textpane::ByteRange;
using textpane::Mark;
using textpane::TextPane;

// A pane and a line edit in an active window, the keyboard in the line edit. In the pane's text
// abc is at 0, 中文字 at 4 with two bytes a character, def at 11, CR LF at 14 and "second line" at
// 16.
class MarkedPane : public ::testing::Test {
public:
    MarkedPane()
    {
        // The layout, the pane and the line edit are children of window and are deleted with it,
        // so the raw pointers need no cleanup.
        auto* layout = new QVBoxLayout(&window);
        pane = new TextPane(&window);
        other = new QLineEdit(&window);
        layout->addWidget(pane);
        layout->addWidget(other);
        window.resize(320, 260);
        window.show();
        window.activateWindow();
        // EXPECT and not ASSERT, because a fatal assertion returns from its function and cannot be
        // used in a constructor.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        pane->setText(bytes(u"abc 中文字 def\r\nsecond line\r\n"));
        // Without the focus the pane shows no blinking caret, so two paintings differ only by what
        // the test changed.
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
        // The second argument of select is where the caret goes, so the anchor is the end that is
        // not the caret. For selection {1490, 1500} with the caret at 1490 this calls select(1500,
        // 1490) and keeps the direction.
        pane->select(selected.begin == caret ? selected.end : selected.begin, caret);
        return x;
    }

    QWidget window;
    TextPane* pane = nullptr;
    QLineEdit* other = nullptr;
};

// The columns and colours of the pixels that differ between two paintings.
struct Difference {
    // The start values are beyond any column, so the first differing pixel replaces both; with no
    // difference left stays above right.
    int left = INT_MAX;
    int right = -1;
    int pixels = 0;
    int light = 0; // of them, light ones
};

Difference difference(const QImage& before, const QImage& after)
{
    Difference found;
    // The loops follow the size of before, so after must be at least as large.
    for (int y = 0; y < before.height(); ++y)
        for (int x = 0; x < before.width(); ++x)
            if (before.pixelColor(x, y) != after.pixelColor(x, y)) {
                found.left = std::min(found.left, x);
                found.right = std::max(found.right, x);
                ++found.pixels;
                // The comparison adds 1 for a pixel in the upper half of the 0 to 255 lightness
                // range, judged by its colour after the change.
                found.light += after.pixelColor(x, y).lightness() >= 128;
            }
    return found;
}

struct Look {
    const char* name;
    bool dark;
    Mark mark;
};

// GoogleTest finds this through the namespace of Look and prints the row's name in failures in
// place of its raw bytes.
void PrintTo(const Look& row, std::ostream* out) { *out << row.name; }

class MarksPaint : public MarkedPane, public ::testing::WithParamInterface<Look> {};

TEST_P(MarksPaint, OnlyWhereTheMarkedBytesShowInColoursOfThePalette)
{
    const Look& row = GetParam();
    // The palette is changed before the first painting, so the new colours do not count as a
    // difference.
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

    // Has to come first: with no changed pixel left is INT_MAX and right is -1, and both bounds
    // below would pass without proving a thing.
    ASSERT_GT(changed.pixels, 0);
    // Measured after the paintings, because xAt moves the caret on its way.
    const int left = xAt(row.mark.begin);
    const int right = xAt(std::size_t{row.mark.begin} + row.mark.length);
    EXPECT_GE(changed.left, left - 1);
    EXPECT_LE(changed.right, row.mark.length == 0 ? left + 1 : right);
    if (row.mark.length == 0) {
        EXPECT_LE(changed.right - changed.left, 2) << "a thin bar";
    } else {
        // A background of the palette's kind: light under dark text, dark under light text.
        EXPECT_EQ(changed.light * 2 > changed.pixels, !row.dark);
    }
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
    pane->select(1500, 1490);
    const std::size_t top = pane->topPosition();
    // Without a scrolled pane an unchanged top of 0 would say nothing.
    ASSERT_GT(top, 0u);
    pane->setMarks({{0, 4}, {1492, 3}, {1600, 0}});
    EXPECT_EQ(pane->text(), text);
    EXPECT_EQ(pane->selection(), (ByteRange{1490, 1500}));
    EXPECT_EQ(pane->caretPosition(), 1490u);
    EXPECT_EQ(pane->topPosition(), top);
}

struct Drop {
    const char* name;
    std::function<void(MarkedPane&)> edit;
};

void PrintTo(const Drop& row, std::ostream* out) { *out << row.name; }

class MarksGoWithAnEdit : public MarkedPane, public ::testing::WithParamInterface<Drop> {};

TEST_P(MarksGoWithAnEdit, AllOfThem)
{
    // Two marks well apart, so that a mark the edit does not touch is seen to go too.
    pane->setMarks({{0, 3}, {15, 6}});
    GetParam().edit(*this);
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
                               // The key above has already dropped the marks, so a new one is
                               // needed for the undo to drop.
                               fixture.pane->setMarks({{0, 3}});
                               fixture.pane->undo();
                           }},
                      Drop{"ANewText", [](MarkedPane& fixture) { fixture.pane->setText("new"); }}),
    [](const auto& row) { return std::string(row.param.name); });

struct Neighbour {
    const char* name;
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
    // The result is an index into the list given to setMarks. A mark that is exactly the selection
    // is passed over: with {4, 4} selected, forward leaves the empty mark 1 for mark 2, which
    // begins at the same byte.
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
    pane->selectMark(1);
    EXPECT_EQ(pane->selection(), (ByteRange{4, 8}));
    // Indexes run from 0, and the number of marks stands for none, which is why 2 is expected once
    // the caret has moved.
    EXPECT_EQ(pane->selectedMark(), 1u);
    EXPECT_NE(QApplication::focusWidget(), pane);
    EXPECT_GT(selectionPixels(*pane), 0);
    pane->setFocus();
    QTest::keyClick(pane, Qt::Key_Right);
    other->setFocus();
    EXPECT_EQ(selectionPixels(*pane), 0) << "an ordinary selection hides without the focus";
    EXPECT_EQ(pane->selectedMark(), 2u) << "none";
}

TEST_F(MarkedPane, MarkAtThePointerFindsTheMarkUnderIt)
{
    pane->setMarks({{0, 3}, {8, 0}, {16, 6}});
    pane->select(0, 0);
    const QRect start = pane->caretRect();
    const auto under = [&](std::size_t offset, int dx) {
        // The second line begins at 16, so offsets from there on are looked for one row lower. A
        // dx of 2 moves the point off the character's edge and into it.
        return pane->markAt(QPoint(xAt(offset) + dx, start.center().y() + (offset >= 16 ? start.height() : 0)));
    };
    EXPECT_EQ(under(1, 2), 0u);
    EXPECT_EQ(under(8, 0), 1u) << "an empty mark, at its bar";
    EXPECT_EQ(under(5, 2), 3u) << "no mark there";
    EXPECT_EQ(under(17, 2), 2u);
}

}

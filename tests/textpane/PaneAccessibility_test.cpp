// The pane as a screen reader meets it, through Qt's own accessibility interfaces on the offscreen
// platform: its text, caret and selections in characters, its edits, and the events it sends.
#include "textpane/TextPane.h"

#include "codepage/cp936.h"

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <QtGui/private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace std::string_literals;
using textpane::TextPane;

// One event as the accessibility received it.
struct Seen {
    QAccessible::Event type;
    int position = -1; // the change's position, or the caret's
    QString text;      // inserted (or, removed: as many spaces as characters went)
    QString removed;
    int selectionStart = -1;
    int selectionEnd = -1;
    // Compares every field, so an expected event must leave at their defaults the fields its kind
    // does not carry.
    bool operator==(const Seen&) const = default;
};

// Lets a failed comparison of event lists print readable events instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const Seen& seen)
{
    return out << "{event " << seen.type << " at " << seen.position << " \"" << seen.text.toStdString() << "\" removed \""
               << seen.removed.toStdString() << "\" selection " << seen.selectionStart << "-" << seen.selectionEnd << "}";
}

// Qt's update handler is a plain function with no context argument, so what it records and which
// object it listens for live outside the fixture.
std::vector<Seen> seen;
QObject* watched = nullptr;

// Copies what an event carries into a Seen, because the event itself need not outlive the call.
// Events of other objects, such as the line edit or the window, are dropped here, which lets the
// tests compare whole lists exactly.
void record(QAccessibleEvent* event)
{
    if (event->object() != watched)
        return;
    Seen entry{event->type(), -1, {}, {}};
    // The type decides which event class the cast may name, so a new kind of event needs its own
    // case with the matching class.
    switch (event->type()) {
    case QAccessible::TextInserted: {
        auto* inserted = static_cast<QAccessibleTextInsertEvent*>(event);
        entry.position = inserted->changePosition();
        entry.text = inserted->textInserted();
        break;
    }
    case QAccessible::TextRemoved: {
        auto* removed = static_cast<QAccessibleTextRemoveEvent*>(event);
        entry.position = removed->changePosition();
        entry.removed = removed->textRemoved();
        break;
    }
    case QAccessible::TextUpdated: {
        auto* updated = static_cast<QAccessibleTextUpdateEvent*>(event);
        entry.position = updated->changePosition();
        entry.text = updated->textInserted();
        entry.removed = updated->textRemoved();
        break;
    }
    case QAccessible::TextCaretMoved: entry.position = static_cast<QAccessibleTextCursorEvent*>(event)->cursorPosition(); break;
    case QAccessible::TextSelectionChanged: {
        auto* selection = static_cast<QAccessibleTextSelectionEvent*>(event);
        entry.selectionStart = selection->selectionStart();
        entry.selectionEnd = selection->selectionEnd();
        break;
    }
    // Focus carries nothing more than its type, but needs a case to be recorded: the default
    // leaves before the push_back.
    case QAccessible::Focus: break;
    default: return;
    }
    seen.push_back(entry);
}

Seen caret(int position) { return {QAccessible::TextCaretMoved, position, {}, {}}; }
Seen selection(int start, int end) { return {QAccessible::TextSelectionChanged, -1, {}, {}, start, end}; }
Seen inserted(int position, const QString& text) { return {QAccessible::TextInserted, position, text, {}}; }
// Expects spaces in place of the lost text: removed(2, 1) is one space at position 2, whatever the
// character was.
Seen removed(int position, int characters)
{
    return {QAccessible::TextRemoved, position, {}, QString(characters, QLatin1Char(' '))};
}

// A pane above a line edit in an active window, with the accessibility on as a screen reader turns
// it on (the platform's own switch, as Qt's tests turn it), and every event the pane sends recorded.
class Accessible : public ::testing::Test {
protected:
    // The order matters: the window must be active before the pane can truly hold the focus, and
    // watched is set after that, so that showing and focusing leave no events of the pane in the
    // list.
    Accessible()
    {
        QAccessible::installUpdateHandler(record);
        // Qt passes updates on to the handler only while accessibility is active.
        QGuiApplicationPrivate::platformIntegration()->accessibility()->setActive(true);
        auto* layout = new QVBoxLayout(&window);
        pane = new TextPane(&window);
        pane->setAccessibleName(QStringLiteral("输入"));
        other = new QLineEdit(&window);
        layout->addWidget(pane);
        layout->addWidget(other);
        window.resize(400, 300);
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        pane->setFocus();
        watched = pane;
        // Qt keeps and owns the interface it returns, so the fixture never deletes it. The text
        // and editable interfaces are views of the same object and come back null where
        // unsupported.
        interface = QAccessible::queryAccessibleInterface(pane);
        text = interface->textInterface();
        editable = interface->editableTextInterface();
        seen.clear();
    }
    // The window and its children are destroyed after this body has run, so recording ends first.
    // The switch and the handler belong to the whole process and would otherwise carry over into
    // the next test.
    ~Accessible() override
    {
        watched = nullptr;
        QGuiApplicationPrivate::platformIntegration()->accessibility()->setActive(false);
        QAccessible::installUpdateHandler(nullptr);
    }

    // Returns the events sent since the last call.
    static std::vector<Seen> events() { return std::exchange(seen, {}); }

    // Owns the layout, the pane and the line edit as their parent, which is why the pointers below
    // are plain ones.
    QWidget window;
    TextPane* pane = nullptr;
    QLineEdit* other = nullptr;
    QAccessibleInterface* interface = nullptr;
    QAccessibleTextInterface* text = nullptr;
    QAccessibleEditableTextInterface* editable = nullptr;
};

TEST_F(Accessible, IsAnEditableTextWithItsName)
{
    EXPECT_EQ(interface->role(), QAccessible::EditableText);
    EXPECT_EQ(interface->text(QAccessible::Name), QStringLiteral("输入"));
    ASSERT_NE(text, nullptr);
    ASSERT_NE(editable, nullptr);
    const QAccessible::State state = interface->state();
    EXPECT_TRUE(state.editable);
    EXPECT_TRUE(state.multiLine);
    EXPECT_TRUE(state.focusable);
    EXPECT_TRUE(state.focused);
}

TEST_F(Accessible, TellsItsTextInCharactersAsTheDecoderMakesThem)
{
    // Chinese pairs, CR LF (two characters), a byte that does not decode and a zero byte (each one
    // character, which the bus cannot carry: U+FFFD).
    const std::string bytes = "\xD6\xD0\xCE\xC4" "ab\r\nx\xFE y\x00z"s;
    // These 14 bytes make 12 characters: 中 and 文 take two bytes each, and every other byte is a
    // character of its own.
    pane->setText(bytes);
    EXPECT_EQ(text->characterCount(), static_cast<int>(codepage::decode(bytes).size()));
    EXPECT_EQ(text->text(0, text->characterCount()), QString::fromUtf8("中文ab\r\nx\uFFFD y\uFFFDz"));
    EXPECT_EQ(text->text(1, 4), QString::fromUtf8("文ab"));
    pane->select(2, 11); // bytes: from after 中 to before y
    int start = -1, end = -1;
    EXPECT_EQ(text->selectionCount(), 1);
    text->selection(0, &start, &end);
    // Byte 2 follows one pair, so it is character 1. Byte 11 follows two pairs and seven single
    // bytes, so it is character 9, where the caret stands too.
    EXPECT_EQ(std::make_pair(start, end), std::make_pair(1, 9));
    EXPECT_EQ(text->cursorPosition(), 9);
    // Character 2 lies after both pairs, at byte 4. Placing the caret also drops the selection.
    text->setCursorPosition(2);
    EXPECT_EQ(pane->caretPosition(), 4u);
    EXPECT_EQ(text->selectionCount(), 0);
    // The first argument is the number of the selection, not an offset; characters 0 to 2 cover
    // bytes 0 to 4.
    text->setSelection(0, 0, 2);
    EXPECT_EQ(pane->selection(), (textpane::ByteRange{0, 4}));
    text->removeSelection(0);
    EXPECT_FALSE(pane->hasSelection());
}

struct BoundaryCase {
    const char* name;
    QAccessible::TextBoundaryType boundary;
    int offset;
    // An empty string in these three means that no such stretch exists, as before the first word
    // or after the last line.
    const char* at;     // UTF-8
    const char* before;
    const char* after;
};

class Boundaries : public Accessible, public ::testing::WithParamInterface<BoundaryCase> {};

TEST_P(Boundaries, GiveTheStretchAtBeforeAndAfterAnOffset)
{
    // "one two", CR LF, "中文 three"
    pane->setText("one two\r\n\xD6\xD0\xCE\xC4 three");
    // In characters, "one two" is 0 to 6, the break 7 and 8, 中 and 文 9 and 10, the space 11 and
    // "three" 12 to 16. Offset 17 is therefore the end of the text, where even the stretch before
    // it is expected to be empty.
    const BoundaryCase& row = GetParam();
    int start = -1, end = -1;
    EXPECT_EQ(text->textAtOffset(row.offset, row.boundary, &start, &end), QString::fromUtf8(row.at));
    // Reading the reported range back proves that the offsets and the returned string agree, which
    // comparing the string alone would not.
    EXPECT_EQ(text->text(start, end), QString::fromUtf8(row.at));
    EXPECT_EQ(text->textBeforeOffset(row.offset, row.boundary, &start, &end), QString::fromUtf8(row.before));
    EXPECT_EQ(text->textAfterOffset(row.offset, row.boundary, &start, &end), QString::fromUtf8(row.after));
}

// A word takes its following space with it and a line its CR LF, so neighbouring stretches join
// without gaps: offset 1 gives "one ", and the word after it starts directly at "two".
INSTANTIATE_TEST_SUITE_P(
    Table, Boundaries,
    ::testing::Values(BoundaryCase{"CharacterInChinese", QAccessible::CharBoundary, 10, "文", "中", " "},
                      BoundaryCase{"CharacterFirst", QAccessible::CharBoundary, 0, "o", "", "n"},
                      BoundaryCase{"WordWithItsSpace", QAccessible::WordBoundary, 1, "one ", "", "two"},
                      BoundaryCase{"WordLast", QAccessible::WordBoundary, 13, "three", "中文 ", ""},
                      BoundaryCase{"LineWithItsBreak", QAccessible::LineBoundary, 2, "one two\r\n", "",
                                   "中文 three"},
                      BoundaryCase{"LineLast", QAccessible::LineBoundary, 12, "中文 three", "one two\r\n", ""},
                      BoundaryCase{"ParagraphIsTheLine", QAccessible::ParagraphBoundary, 12, "中文 three",
                                   "one two\r\n", ""},
                      BoundaryCase{"PastTheEnd", QAccessible::CharBoundary, 17, "", "", ""}),
    [](const ::testing::TestParamInfo<BoundaryCase>& row) { return std::string(row.param.name); });

TEST_F(Accessible, ALineIsReadByTheRowsThePaneWrapsItIn)
{
    // 300 words of five characters make 1500, far too wide for a window of 400 pixels, so the line
    // must wrap.
    std::string line;
    for (int i = 0; i < 300; ++i)
        line += "word ";
    pane->setText(line + "\r\nnext");
    int start = -1, end = -1;
    const QString first = text->textAtOffset(0, QAccessible::LineBoundary, &start, &end);
    EXPECT_EQ(start, 0);
    EXPECT_LT(end, 1500) << "the first row only";
    EXPECT_TRUE(first.endsWith(QLatin1Char(' '))) << "wrapped after a space";
    int nextStart = -1, nextEnd = -1;
    text->textAfterOffset(0, QAccessible::LineBoundary, &nextStart, &nextEnd);
    EXPECT_EQ(nextStart, end) << "the next row goes on where it ends";
    // The break is characters 1500 and 1501, so 1499 is the line's last space, and its row
    // includes the CR LF. "next" starts at 1502, which puts 1503 inside it.
    EXPECT_EQ(text->textAtOffset(1499, QAccessible::LineBoundary, &start, &end).right(2), QStringLiteral("\r\n"));
    EXPECT_EQ(text->textAtOffset(1503, QAccessible::LineBoundary, &start, &end), QStringLiteral("next"));
}

TEST_F(Accessible, TypingDeletingUndoAndANewTextSendTheirEvents)
{
    pane->setText("ab");
    // Discards what setText sent, so that the next list holds the key's events alone.
    events();
    QTest::keyClick(pane, Qt::Key_End);
    // Moving the caret reports the selection first and the caret second. With nothing selected the
    // selection is still sent, as an empty range at the caret.
    EXPECT_EQ(events(), (std::vector<Seen>{selection(2, 2), caret(2)}));

    QInputMethodEvent typed;
    typed.setCommitString(QString::fromUtf8("中"));
    QApplication::sendEvent(pane, &typed);
    // The text change comes before the selection and caret events, whose positions already count
    // the new character.
    EXPECT_EQ(events(), (std::vector<Seen>{inserted(2, QString::fromUtf8("中")), selection(3, 3), caret(3)}));

    // A caret key ends the typing's undo step, so that the deletion is a step of its own.
    QTest::keyClick(pane, Qt::Key_End);
    QTest::keyClick(pane, Qt::Key_Backspace);
    // The End key adds nothing to this list, because the caret was at the end already. Backspace
    // takes both bytes of 中 but reports one character removed.
    EXPECT_EQ(events(), (std::vector<Seen>{removed(2, 1), selection(2, 2), caret(2)}));

    QTest::keyClick(pane, Qt::Key_Z, Qt::ControlModifier);
    // Undo is heard as an ordinary insertion, with the same events as the typing had.
    EXPECT_EQ(events(), (std::vector<Seen>{inserted(2, QString::fromUtf8("中")), selection(3, 3), caret(3)}));
    EXPECT_EQ(text->text(0, text->characterCount()), QString::fromUtf8("ab中"));

    QTest::keyClick(pane, Qt::Key_Left, Qt::ShiftModifier);
    // The range is given in ascending order although it was extended leftwards; the caret's
    // position tells which end moves.
    EXPECT_EQ(events(), (std::vector<Seen>{selection(2, 3), caret(2)}));

    pane->setText("xyz\r\n");
    // Replacing the whole text is a single update, not a removal and an insertion. The three
    // spaces stand for the old "ab中", and the caret goes back to the start.
    EXPECT_EQ(events(), (std::vector<Seen>{{QAccessible::TextUpdated, 0, QStringLiteral("xyz\r\n"), QStringLiteral("   ")},
                                          selection(0, 0), caret(0)}));
    EXPECT_EQ(text->characterCount(), 5);
}

TEST_F(Accessible, FocusIsSentForThePaneAndShowsInItsState)
{
    other->setFocus();
    EXPECT_FALSE(interface->state().focused);
    // Clears whatever the pane sent on losing the focus; the line edit's own events are never
    // recorded.
    events();
    pane->setFocus();
    EXPECT_EQ(events(), (std::vector<Seen>{{QAccessible::Focus, -1, {}, {}}}));
    EXPECT_TRUE(interface->state().focused);
}

TEST_F(Accessible, EditsThroughTheInterfaceAreUndoableEdits)
{
    pane->setText("one two");
    editable->insertText(3, QString::fromUtf8("中文"));
    EXPECT_EQ(pane->text(), "one\xD6\xD0\xCE\xC4 two");
    // Offsets count in the text as the previous edit left it: 0 to 3 is still "one". The single
    // line feed becomes two characters, so 中文 then sits at 3 to 5, the range deleted next.
    editable->replaceText(0, 3, QStringLiteral("1\n"));
    EXPECT_EQ(pane->text(), "1\r\n\xD6\xD0\xCE\xC4 two") << "line breaks go in as CR LF";
    editable->deleteText(3, 5);
    EXPECT_EQ(pane->text(), "1\r\n two");
    EXPECT_EQ(text->characterCount(), 7);
    // Each edit must be an undo step of its own, so three undos pass through the earlier texts in
    // reverse order.
    for (const char* earlier : {"1\r\n\xD6\xD0\xCE\xC4 two", "one\xD6\xD0\xCE\xC4 two", "one two"}) {
        pane->undo();
        EXPECT_EQ(pane->text(), earlier);
    }
    EXPECT_EQ(text->characterCount(), 7);
}

TEST_F(Accessible, CharacterRectsAndPointsMeet)
{
    pane->setText("ab\xD6\xD0");
    // Character 2 is 中, after the single bytes a and b.
    const QRect box = text->characterRect(2);
    ASSERT_FALSE(box.isEmpty());
    EXPECT_GT(box.width(), 1);
    // The point lies just inside the left edge, halfway down, so it hits this character and not
    // its neighbour. The rectangle and the point must share one coordinate system for this to
    // hold.
    EXPECT_EQ(text->offsetAtPoint(box.topLeft() + QPoint(1, box.height() / 2)), 2);
    EXPECT_EQ(text->offsetAtPoint(QPoint(-1000, -1000)), -1);
}

TEST_F(Accessible, OffsetsHoldFarIntoALongText)
{
    std::string bytes;
    // Every fifth piece is three bytes and three characters, the others two bytes and one
    // character: 440000 bytes, but 280000 characters. A mix-up of the two counts would show
    // plainly at the end.
    for (int i = 0; i < 200000; ++i)
        bytes += i % 5 == 0 ? "a\r\n" : "\xD6\xD0";
    pane->setText(bytes);
    const int count = static_cast<int>(codepage::decode(bytes).size());
    EXPECT_EQ(text->characterCount(), count);
    pane->select(bytes.size(), bytes.size());
    EXPECT_EQ(text->cursorPosition(), count);
    // The last two pieces, numbers 199998 and 199999, are both pairs, since neither divides by 5.
    EXPECT_EQ(text->text(count - 2, count), QString::fromUtf8("中中"));
    // An insertion near the start shifts every later offset by one, so the same two characters
    // must now be found one further on.
    editable->insertText(1, QStringLiteral("x"));
    EXPECT_EQ(text->characterCount(), count + 1);
    EXPECT_EQ(text->text(count - 1, count + 1), QString::fromUtf8("中中"));
}

}

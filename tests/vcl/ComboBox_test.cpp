/*
 * Uses TComboBox as an editable field with a list of entries, setting text both by SetText and by
 * simulated keys. What is read back through Text and Item is compared as code page bytes. The
 * tests share one fixture whose box is shown, active and focused before they start, and each gets
 * a fresh box.
 */
#include "codepage/cp936.h"
#include "vcl/ComboBox.h"

#include <QAbstractItemView>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class PatternBox : public ::testing::Test {
protected:
    PatternBox()
    {
        box.resize(300, 24);
        box.show();
        box.activateWindow();
        box.setFocus();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&box));
    }
    TComboBox box;
};

TEST_F(PatternBox, EditTextIsCodePageBytesBothWays)
{
    const AnsiString pattern = codepage::encode(u"【中文】[\\u4e00-\\u9fa5]") + "\x80\xff";
    box.SetText(pattern);
    EXPECT_EQ(box.Text(), pattern);
    EXPECT_TRUE(box.currentText().startsWith(QString::fromUtf8("【中文】")));
}

TEST_F(PatternBox, SettingTheSameTextLeavesTheBoxAlone)
{
    box.SetText("a+b");
    // A caret in mid-text is the marker: replacing the text would move it, even with equal text.
    box.lineEdit()->setCursorPosition(1);
    // Created after the first SetText, so that change is not counted.
    QSignalSpy changes(&box, &QComboBox::editTextChanged);

    box.SetText("a+b");
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(box.lineEdit()->cursorPosition(), 1);

    box.SetText("c");
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(box.Text(), "c");
}

TEST_F(PatternBox, ClearEmptiesTextAndListAndSelectsNothing)
{
    box.AddItem("one");
    box.AddItem("two");
    box.setCurrentIndex(1);
    QTest::keyClicks(&box, "typed");

    box.Clear();

    EXPECT_EQ(box.Text(), "");
    EXPECT_EQ(box.ItemCount(), 0);
    EXPECT_EQ(box.currentIndex(), -1);
}

struct AddCase {
    const char* name;
    AnsiString editText;
};

// Qt's combo box by itself selects the first entry added to an empty list and puts it in the edit
// field; these cases rule that out for empty and for typed text.
class PatternBoxAdd : public PatternBox, public ::testing::WithParamInterface<AddCase> {};

TEST_P(PatternBoxAdd, AddingEntriesKeepsTheEditTextAndSelectsNothing)
{
    box.SetText(GetParam().editText);
    const std::vector<AnsiString> entries = {codepage::encode(u"【邮件地址】x"), "", "\x81\x40 \xa1\xbf"};
    for (const AnsiString& entry : entries)
        box.AddItem(entry);

    EXPECT_EQ(box.Text(), GetParam().editText);
    EXPECT_EQ(box.currentIndex(), -1);
    ASSERT_EQ(box.ItemCount(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(box.Item(i), entries[static_cast<std::size_t>(i)]) << i;
}

INSTANTIATE_TEST_SUITE_P(EditTexts, PatternBoxAdd,
                         ::testing::Values(AddCase{"EmptyBox", ""}, AddCase{"TypedText", "typed"}),
                         [](const ::testing::TestParamInfo<AddCase>& row) { return std::string(row.param.name); });

TEST_F(PatternBox, TypingCompletesInlineFromTheFirstEntryWithoutRegardToCase)
{
    for (const char* entry : {"Banana", "APPLE pie", "apple tart"})
        box.AddItem(entry);

    QTest::keyClicks(&box, "ap");

    // Compared in lower case, so the case of the two typed letters is left open. "apple tart"
    // matches as well, but stands later in the list.
    EXPECT_EQ(box.currentText().toLower(), "apple pie");
    EXPECT_EQ(box.lineEdit()->selectedText(), "PLE pie") << "typing on replaces the completed rest";
    EXPECT_FALSE(box.view()->isVisible()) << "the list does not drop down by itself";

    QTest::keyClicks(&box, "x");
    EXPECT_EQ(box.currentText(), "apx");
}

}

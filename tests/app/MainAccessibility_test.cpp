// The main window as a screen reader names it: the panes by their roles and names, the pattern
// boxes and the replacement box by their labels, every shown text as it was.
#include "Main.h"

#include "codepage/cp936.h"

#include <QAccessible>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

// Shows the real main window and asks Qt's accessibility layer what a screen reader would be told
// about its panes and boxes. Each test gets a fresh form from the fixture. The plain tests read
// roles, names and texts straight from the accessible interfaces. The parameterized one takes a
// field and its label from a table row and checks their tie from both ends: the label's buddy and
// the field's relations.
class Window : public ::testing::Test {
protected:
    Window()
    {
        form.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&form));
    }
    TForm_Main form;
};

TEST_F(Window, ThePanesAreEditableTextsNamedInputAndResult)
{
    for (const auto& [pane, name] : {std::pair{form.Memo_Old, "输入"}, std::pair{form.Memo_New, "结果"}}) {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(pane);
        EXPECT_EQ(accessible->role(), QAccessible::EditableText);
        EXPECT_EQ(accessible->text(QAccessible::Name), QString::fromUtf8(name));
        ASSERT_NE(accessible->textInterface(), nullptr);
        // Text() gives encoded bytes, in which a Chinese character takes two, so the count is
        // compared with the length after decoding.
        EXPECT_EQ(accessible->textInterface()->characterCount(), static_cast<int>(codepage::decode(pane->Text()).size()));
    }
}

struct Labelled {
    const char* name;
    // A function instead of a member pointer: a pointer to a TComboBox* member does not convert to
    // a pointer to a QWidget* member, so fields of different types could not share one column.
    QWidget* (*field)(TForm_Main&);
    QLabel* const TForm_Main::*label;
};

class Fields : public Window, public ::testing::WithParamInterface<Labelled> {};

TEST_P(Fields, AreLabelledByTheirLabelsWhoseTextStays)
{
    QWidget* field = GetParam().field(form);
    QLabel* label = form.*GetParam().label;
    EXPECT_EQ(label->buddy(), field);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(field);
    const auto relations = accessible->relations(QAccessible::Label);
    // Compares the label object itself, so another label with the same text would not pass.
    EXPECT_TRUE(std::any_of(relations.begin(), relations.end(), [label](const auto& relation) {
        return relation.first->object() == label;
    })) << "the label names the field";
    EXPECT_TRUE(label->text() == QString::fromUtf8("二、写入正则表达式：") || label->text() == QString::fromUtf8("三、替换目标："));
    // QLabel reads an ampersand as a shortcut mark once it has a buddy, so the tie must not have
    // brought one into the text.
    EXPECT_FALSE(label->text().contains(QLatin1Char('&')));
}

INSTANTIATE_TEST_SUITE_P(
    Table, Fields,
    ::testing::Values(
        Labelled{"SearchPattern", [](TForm_Main& form) -> QWidget* { return form.ComboBox_CZBDS; }, &TForm_Main::Label2},
        Labelled{"ReplacePattern", [](TForm_Main& form) -> QWidget* { return form.ComboBox_THBDS; }, &TForm_Main::Label4},
        Labelled{"Replacement", [](TForm_Main& form) -> QWidget* { return form.Edit_THMB; }, &TForm_Main::Label5},
        Labelled{"SplitPattern", [](TForm_Main& form) -> QWidget* { return form.ComboBox_FGBDS; }, &TForm_Main::Label7}),
    [](const ::testing::TestParamInfo<Labelled>& row) { return std::string(row.param.name); });

TEST_F(Window, TheReplacementBoxIsNamedByItsLabel)
{
    EXPECT_EQ(QAccessible::queryAccessibleInterface(form.Edit_THMB)->text(QAccessible::Name), QString::fromUtf8("三、替换目标："));
}

}

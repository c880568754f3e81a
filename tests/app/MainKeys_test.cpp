// The window's keys: each runs what its button's click runs, on every tab, wherever the keyboard is.
#include "FileDialogUser.h"
#include "Main.h"
#include "ReportWatcher.h"
#include "UserInput.h"

#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTabBar>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// What the window shows after a command: both panes, the three boxes with their lists' state.
struct Shown {
    AnsiString input, result, search, replace, split;
    int searchIndex, replaceIndex, splitIndex, searchCount, replaceCount, splitCount;
    // The defaulted comparison covers every field, so a field added here is compared without
    // further code, provided shown() fills it.
    bool operator==(const Shown&) const = default;
};

class Window : public ::testing::Test {
protected:
    Window()
    {
        form.show();
        form.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&form));
        // The spies are created in the order of buttons(), and clicked() relies on that when it
        // takes the name for spy i from buttons()[i].
        for (QToolButton* button : buttons())
            spies.push_back(std::make_unique<QSignalSpy>(button, &QToolButton::clicked));
    }

    std::vector<QToolButton*> buttons() const
    {
        return {form.SpeedButton_CZ,   form.SpeedButton_TH,   form.SpeedButton_FG,
                form.SpeedButton_CZDR, form.SpeedButton_THDR, form.SpeedButton_FGDR,
                form.SpeedButton_CZBC, form.SpeedButton_THBC, form.SpeedButton_FGBC};
    }

    // Returns the buttons that were clicked since the last call, by name.
    std::vector<std::string> clicked()
    {
        // A button clicked twice is listed twice, so a key that fired its command two times does
        // not pass for one that fired once.
        std::vector<std::string> names;
        for (std::size_t i = 0; i < spies.size(); ++i) {
            for (qsizetype n = 0; n < spies[i]->count(); ++n)
                names.push_back(buttons()[i]->objectName().toStdString());
            // Emptying the spy makes the next call count from here. Tests also call clicked() just
            // to discard what came before.
            spies[i]->clear();
        }
        return names;
    }

    void showTab(QWidget* tab)
    {
        // The page's index gives its tab's rectangle, and the click goes to the middle of it, as a
        // user would change tabs.
        QTabBar* tabs = form.PageControl_CZCtrl->tabBar();
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(form.PageControl_CZCtrl->indexOf(tab)).center());
    }

    Shown shown() const
    {
        // Filled by position, so the order must follow the fields of Shown. Two swapped values of
        // the same type would compile without a word.
        return {form.Memo_Old->Text(),           form.Memo_New->Text(),           form.ComboBox_CZBDS->Text(),
                form.ComboBox_THBDS->Text(),     form.ComboBox_FGBDS->Text(),     form.ComboBox_CZBDS->currentIndex(),
                form.ComboBox_THBDS->currentIndex(), form.ComboBox_FGBDS->currentIndex(), form.ComboBox_CZBDS->count(),
                form.ComboBox_THBDS->count(),    form.ComboBox_FGBDS->count()};
    }

    // Puts the same texts into the window before each run, the boxes' with labels to strip.
    void prepare()
    {
        // A text on which each command has something to do: \d+ matches 1, 22 and 333, and the
        // comma splits it into a1b22 and c333.
        form.Memo_Old->SetText("a1b22,c333");
        form.Memo_New->SetText("old result");
        form.ComboBox_CZBDS->SetText(bytes(u"【数字】\\d+"));
        form.ComboBox_THBDS->SetText(bytes(u"【数字】\\d+"));
        form.ComboBox_FGBDS->SetText(bytes(u"【逗号】,"));
        form.Edit_THMB->setText(QStringLiteral("#"));
    }

    // Declared before the spies and so destroyed after them: the buttons outlive the spies that
    // listen to them.
    TForm_Main form;
    std::vector<std::unique_ptr<QSignalSpy>> spies;
};

struct Key {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    // Also the index into Tab::buttons, so the two must keep the same order.
    int button; // 0 run, 1 load, 2 save
};

// Qt gives the keypad's Enter its own key code and modifier, so it needs a row beside the main
// Return.
const Key keys[] = {
    {"F5", Qt::Key_F5, Qt::NoModifier, 0},
    {"CtrlReturn", Qt::Key_Return, Qt::ControlModifier, 0},
    {"CtrlKeypadEnter", Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier, 0},
    {"CtrlO", Qt::Key_O, Qt::ControlModifier, 1},
    {"CtrlS", Qt::Key_S, Qt::ControlModifier, 2},
};

struct Tab {
    const char* name;
    // Pointers to members let this table stand ready before any form exists; each test applies
    // them to the form of its own fixture.
    QWidget* const TForm_Main::*tab;
    QToolButton* const TForm_Main::*buttons[3]; // run, load, save
};

const Tab tabs[] = {
    {"Search", &TForm_Main::TabSheet_Select,
     {&TForm_Main::SpeedButton_CZ, &TForm_Main::SpeedButton_CZDR, &TForm_Main::SpeedButton_CZBC}},
    {"Replace", &TForm_Main::TabSheet_Replace,
     {&TForm_Main::SpeedButton_TH, &TForm_Main::SpeedButton_THDR, &TForm_Main::SpeedButton_THBC}},
    {"Split", &TForm_Main::TabSheet_FG,
     {&TForm_Main::SpeedButton_FG, &TForm_Main::SpeedButton_FGDR, &TForm_Main::SpeedButton_FGBC}},
};

// Where the keyboard is when the key is pressed; the tab's own pattern box stands for every box.
enum class Place { inputPane, resultPane, patternBox, replacementBox, tabStrip };
struct Focus {
    const char* name;
    Place place;
};
const Focus places[] = {{"InputPane", Place::inputPane},
                        {"ResultPane", Place::resultPane},
                        {"PatternBox", Place::patternBox},
                        {"ReplacementBox", Place::replacementBox},
                        {"TabStrip", Place::tabStrip}};

using KeyRow = std::tuple<Key, Tab, Focus>;

// Every key on every tab from every place, the replacement box on its own tab only.
std::vector<KeyRow> keyRows()
{
    // The replacement box can take the keyboard on the Replace tab alone. That makes 5 places
    // there and 4 on each of the other two tabs, 13 in all, and with 5 keys 65 rows.
    std::vector<KeyRow> rows;
    for (const Key& key : keys)
        for (const Tab& tab : tabs)
            for (const Focus& focus : places)
                if (focus.place != Place::replacementBox || tab.tab == &TForm_Main::TabSheet_Replace)
                    rows.emplace_back(key, tab, focus);
    return rows;
}

class Keys : public Window, public ::testing::WithParamInterface<KeyRow> {
protected:
    QWidget* focusTarget(const Tab& tab, Place place)
    {
        switch (place) {
        case Place::inputPane: return form.Memo_Old;
        case Place::resultPane: return form.Memo_New;
        case Place::replacementBox: return form.Edit_THMB;
        case Place::tabStrip: return form.PageControl_CZCtrl->tabBar();
        // Leaves the switch because this place alone depends on the tab; the lines below pick the
        // box.
        case Place::patternBox: break;
        }
        if (form.*tab.tab == form.TabSheet_Select)
            return form.ComboBox_CZBDS;
        return form.*tab.tab == form.TabSheet_Replace ? form.ComboBox_THBDS : form.ComboBox_FGBDS;
    }
};

TEST_P(Keys, RunWhatTheVisibleTabsButtonRuns)
{
    const auto& [key, tab, focus] = GetParam();
    QToolButton* const button = form.*tab.buttons[key.button];
    // The tab comes first: a widget on a hidden page cannot hold the keyboard, and the check for
    // focus below would fail.
    showTab(form.*tab.tab);
    QWidget* const target = focusTarget(tab, focus.place);
    target->setFocus();
    ASSERT_TRUE(target->hasFocus());
    // Discards any clicks counted so far, so the lists read below hold this test's own.
    clicked();

    if (key.button == 0) {
        // The state a click leaves, then the same start and the key.
        prepare();
        // The mouse click serves as the model: what it leaves in the window is what the key must
        // leave too.
        const Report byClick = reportDuring([button] { QTest::mouseClick(button, Qt::LeftButton); });
        const Shown afterClick = shown();
        ASSERT_EQ(clicked(), std::vector<std::string>{button->objectName().toStdString()});
        // The click has changed the result and may have changed the boxes, so the key gets the
        // same start again.
        prepare();
        // Sent to the widget that has the keyboard now instead of to target, as a real key press
        // would be.
        const Report byKey = reportDuring([&] { QTest::keyClick(QApplication::focusWidget(), key.key, key.modifiers); });
        EXPECT_EQ(clicked(), std::vector<std::string>{button->objectName().toStdString()});
        EXPECT_EQ(shown(), afterClick);
        // If neither the click nor the key did anything, both states would be equal; this rules
        // that out.
        EXPECT_NE(afterClick.result, "old result");
        EXPECT_EQ(byKey.shown, byClick.shown);
    } else {
        // Load and save are judged by the dialog they open, since its mode tells the two apart:
        // opening for a load, saving for a save.
        const FileDialogVisit visit =
            fileDialogDuring([&] { QTest::keyClick(QApplication::focusWidget(), key.key, key.modifiers); }, QString());
        EXPECT_EQ(clicked(), std::vector<std::string>{button->objectName().toStdString()});
        EXPECT_TRUE(visit.shown);
        EXPECT_EQ(visit.mode, key.button == 1 ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    }
    EXPECT_EQ(form.focusWidget(), target) << "the keyboard stays where it was";
    // With this policy a click on a button cannot take the keyboard away from the pane or box the
    // user is in.
    for (QToolButton* each : buttons())
        EXPECT_EQ(each->focusPolicy(), Qt::NoFocus) << each->objectName().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Table, Keys, ::testing::ValuesIn(keyRows()),
                         [](const ::testing::TestParamInfo<KeyRow>& row) {
                             // Gives names such as F5_OnSearch_FromInputPane, so a failure shows
                             // its key, tab and place at once.
                             return std::string(std::get<0>(row.param).name) + "_On" + std::get<1>(row.param).name +
                                    "_From" + std::get<2>(row.param).name;
                         });

// Enter in a pattern box runs its tab's command and does nothing else: the box's list, its chosen
// entry and its text end as a click leaves them.
class EnterInPatternBox : public Window, public ::testing::WithParamInterface<Tab> {};

TEST_P(EnterInPatternBox, RunsItsTabsCommandAsAClickDoes)
{
    const Tab& tab = GetParam();
    QToolButton* const button = form.*tab.buttons[0];
    showTab(form.*tab.tab);
    // Neither Search nor Replace leaves Split, the last of the three tabs in the table.
    TComboBox* box = form.*tab.tab == form.TabSheet_Select    ? form.ComboBox_CZBDS
                     : form.*tab.tab == form.TabSheet_Replace ? form.ComboBox_THBDS
                                                              : form.ComboBox_FGBDS;
    box->setFocus();
    // A whole preset typed in, as its list entry spells it: a box that inserted on Enter, or chose
    // the entry it matches, would differ from the click.
    const AnsiString preset = box->Item(5);
    // Runs the whole comparison once for the main Return and once for the keypad's Enter.
    for (const bool keypad : {false, true}) {
        prepare();
        // Has to follow prepare(), which would otherwise overwrite the preset with its own
        // pattern.
        box->SetText(preset);
        QTest::mouseClick(button, Qt::LeftButton);
        const Shown afterClick = shown();
        // Drops the mouse click from the count, so that the list read after the key holds the
        // key's clicks alone.
        clicked();
        prepare();
        box->SetText(preset);
        QTest::keyClick(box, keypad ? Qt::Key_Enter : Qt::Key_Return, keypad ? Qt::KeypadModifier : Qt::NoModifier);
        EXPECT_EQ(clicked(), std::vector<std::string>{button->objectName().toStdString()}) << keypad;
        EXPECT_EQ(shown(), afterClick) << keypad;
        // An editable Qt combo box may add the typed text to its list on Enter; an unchanged 40
        // shows that this one did not.
        EXPECT_EQ(box->count(), 40);
        EXPECT_EQ(QApplication::focusWidget(), box);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, EnterInPatternBox, ::testing::ValuesIn(tabs),
                         [](const ::testing::TestParamInfo<Tab>& row) { return std::string(row.param.name); });

TEST_F(Window, EnterInAPaneOrTheReplacementBoxRunsNothing)
{
    // The replacement box is on this tab and must be visible to take the keyboard.
    showTab(form.TabSheet_Replace);
    for (QWidget* target : std::vector<QWidget*>{form.Memo_Old, form.Memo_New, form.Edit_THMB}) {
        target->setFocus();
        QTest::keyClick(target, Qt::Key_Return);
        // clicked() covers all nine buttons, so a load or save started by Enter would fail here
        // just as a run would.
        EXPECT_TRUE(clicked().empty()) << target->objectName().toStdString();
    }
    // The pane was empty in the new form, so the one Enter it got is its whole text, given back as
    // a two-byte line end.
    EXPECT_EQ(form.Memo_New->Text(), "\r\n") << "Enter in a pane is a line break";
}

// No tab is chosen, so F5 runs the command of the tab the window opens with, whose pattern box is
// filled here.
TEST_F(Window, AKeysCommandThatFailsGoesToTheStandardReport)
{
    form.Memo_Old->SetText(tooSlowTogetherText());
    typeInto(form.ComboBox_CZBDS, tooSlowTogetherPattern);
    form.Memo_Old->setFocus();
    const Report report = reportDuring([this] { QTest::keyClick(form.Memo_Old, Qt::Key_F5); });
    ASSERT_TRUE(report.shown);
    EXPECT_EQ(report.title, "Sifmark");
    EXPECT_EQ(report.text, "Regular expression too slow: time limit exceeded.");
    // The error ends in the report and goes no further; the window is still there after the box is
    // closed.
    EXPECT_TRUE(form.isVisible());
}

TEST_F(Window, EachButtonsTooltipNamesItsKeys)
{
    // The run buttons differ in caption, so the expected tooltip is built from each one's own text
    // with the keys added. The load and save buttons share one fixed wording per kind.
    for (QToolButton* run : {form.SpeedButton_CZ, form.SpeedButton_TH, form.SpeedButton_FG})
        EXPECT_EQ(run->toolTip(), run->text() + QString::fromUtf8("（F5、Ctrl+Return）"));
    for (QToolButton* load : {form.SpeedButton_CZDR, form.SpeedButton_THDR, form.SpeedButton_FGDR})
        EXPECT_EQ(load->toolTip(), QString::fromUtf8("读入（Ctrl+O）"));
    for (QToolButton* save : {form.SpeedButton_CZBC, form.SpeedButton_THBC, form.SpeedButton_FGBC})
        EXPECT_EQ(save->toolTip(), QString::fromUtf8("保存结果（Ctrl+S）"));
}

}

/*
 * Drives the replace, split, load and save commands with mouse clicks and typed text, then
 * compares the panes, the files on disk and the report shown. The Window fixture owns the form and
 * a temporary folder. Its click helper runs a command under a report watcher; clickAndAnswer wraps
 * that in a file dialog watcher and keeps what the dialog showed in visit. Fixtures derived from
 * it run one test body over a table of cases, while the single tests cover what spans several
 * commands or ends in an error.
 */
#include "FileDialogUser.h"
#include "Main.h"
#include "ReportWatcher.h"
#include "UserInput.h"

#include "codepage/cp936.h"
#include "rtl/TextFile.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QInputMethodEvent>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

// The main window, active, with a temporary folder for the files a test loads and saves.
class Window : public ::testing::Test {
protected:
    Window()
    {
        form.show();
        form.activateWindow();
        // An EXPECT, because the fatal ASSERT macros return from the function and so cannot be
        // used in a constructor.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&form));
    }

    // Brings tab to the front with a click on its tab, then clicks button on it; returns the
    // report shown meanwhile, if any.
    Report click(QWidget* tab, QToolButton* button)
    {
        // The tab is clicked outside the watcher, so the returned report belongs to the button,
        // which stays hidden until its page is in front.
        QTabBar* tabs = form.PageControl_CZCtrl->tabBar();
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(form.PageControl_CZCtrl->indexOf(tab)).center());
        return reportDuring([button] { QTest::mouseClick(button, Qt::LeftButton); });
    }

    // Clicks a load or save button and, in the dialog that opens, types name (null: cancels).
    Report clickAndAnswer(QWidget* tab, QToolButton* button, const QString& name)
    {
        Report report;
        // The dialog watcher encloses the report watcher, so one click can be answered in the file
        // dialog and still hand back the message that follows. The next call overwrites visit, so
        // a test must inspect it before that.
        visit = fileDialogDuring([&] { report = click(tab, button); }, name);
        EXPECT_TRUE(visit.shown);
        return report;
    }

    QString path(const char* name) const { return folder.filePath(QString::fromUtf8(name)); }
    void writeFile(const char* name, const AnsiString& content) const
    {
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The size is passed because the content may hold zero bytes, at which the overload taking
        // a bare char pointer would stop.
        file.write(content.data(), static_cast<qint64>(content.size()));
    }
    AnsiString readFile(const char* name) const
    {
        QFile file(path(name));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll().toStdString();
    }

    // Members are destroyed in reverse order, so the window is gone before the folder its dialogs
    // used is removed.
    QTemporaryDir folder;
    TForm_Main form;
    FileDialogVisit visit;
};

struct ReplaceCase {
    const char* name;
    AnsiString input;
    AnsiString pattern;
    AnsiString replacement;
    AnsiString result;
};

class Replace : public Window, public ::testing::WithParamInterface<ReplaceCase> {};

TEST_P(Replace, ShowsTheReplacedTextInTheResultPane)
{
    const ReplaceCase& row = GetParam();
    form.Memo_Old->SetText(row.input);
    // The leftover text makes a command that does nothing fail, even in the row whose expected
    // result is empty.
    form.Memo_New->SetText("earlier result");
    typeInto(form.ComboBox_THBDS, row.pattern);
    typeInto(form.Edit_THMB, row.replacement);

    EXPECT_FALSE(click(form.TabSheet_Replace, form.SpeedButton_TH).shown);

    EXPECT_EQ(form.Memo_New->Text(), row.result);
    EXPECT_EQ(form.Memo_Old->Text(), row.input);
}

// Success turns 1, 22 and 333 into one # each, because \d+ takes a whole run of digits. In the
// replacement, $0 stands for the match. A pattern that does not compile, here a lone parenthesis,
// raises no report and yields the input unchanged, including the zero byte that the s suffix keeps
// in the literal. A label is cut from the pattern but not from the replacement.
INSTANTIATE_TEST_SUITE_P(
    Runs, Replace,
    ::testing::Values(
        ReplaceCase{"Success", "a1b22\r\nc333", "\\d+", "#", "a#b#\r\nc#"},
        ReplaceCase{"WholeMatchInTheReplacement", bytes(u"价格 12 元"), "\\d+", "<$0>", bytes(u"价格 <12> 元")},
        ReplaceCase{"PatternThatDoesNotCompileShowsTheInput", bytes(u"中文\r\nline\0two"s), "(", "x",
                    bytes(u"中文\r\nline\0two"s)},
        ReplaceCase{"EmptyOutput", "aaa", "a", "", ""},
        ReplaceCase{"EmptyReplacement", "a-b-c", "-", "", "abc"},
        ReplaceCase{"LabelledPresetUsesItsBarePattern", "x1y", bytes(u"【数字】\\d"), "#", "x#y"},
        ReplaceCase{"MarkerInTheReplacementStays", "x1y", "\\d", bytes(u"【】"), bytes(u"x【】y")}),
    [](const ::testing::TestParamInfo<ReplaceCase>& row) { return std::string(row.param.name); });

struct SplitCase {
    const char* name;
    AnsiString input;
    AnsiString pattern;
    AnsiString result;
};

class Split : public Window, public ::testing::WithParamInterface<SplitCase> {};

TEST_P(Split, ShowsOnePiecePerLine)
{
    const SplitCase& row = GetParam();
    form.Memo_Old->SetText(row.input);
    form.Memo_New->SetText("earlier result");
    typeInto(form.ComboBox_FGBDS, row.pattern);

    EXPECT_FALSE(click(form.TabSheet_FG, form.SpeedButton_FG).shown);

    EXPECT_EQ(form.Memo_New->Text(), row.result);
}

// Each piece is followed by CR LF, the last one too, so a,,b gives an empty line between a and b.
// A pattern that does not compile yields no piece and empties the pane, where replace shows the
// input instead.
INSTANTIATE_TEST_SUITE_P(
    Runs, Split,
    ::testing::Values(SplitCase{"ThreePieces", "a,b,c", ",", "a\r\nb\r\nc\r\n"},
                      SplitCase{"EmptyPiece", "a,,b", ",", "a\r\n\r\nb\r\n"},
                      SplitCase{"PieceHoldingALineBreak", "a\r\nb;c", ";", "a\r\nb\r\nc\r\n"},
                      SplitCase{"ChinesePieces", bytes(u"甲，乙"), bytes(u"，"), bytes(u"甲\r\n乙\r\n")},
                      SplitCase{"NoPieceLeavesThePaneEmpty", "abc", "(", ""}),
    [](const ::testing::TestParamInfo<SplitCase>& row) { return std::string(row.param.name); });

TEST_F(Window, EachCommandNormalisesItsOwnBoxOnly)
{
    const AnsiString labelled = bytes(u"【名】x");
    form.Memo_Old->SetText("axb");
    typeInto(form.ComboBox_CZBDS, labelled);
    typeInto(form.ComboBox_THBDS, labelled);
    typeInto(form.ComboBox_FGBDS, labelled);

    click(form.TabSheet_Replace, form.SpeedButton_TH);
    EXPECT_EQ(form.ComboBox_THBDS->Text(), "x");
    EXPECT_EQ(form.ComboBox_CZBDS->Text(), labelled);
    EXPECT_EQ(form.ComboBox_FGBDS->Text(), labelled);

    click(form.TabSheet_FG, form.SpeedButton_FG);
    EXPECT_EQ(form.ComboBox_FGBDS->Text(), "x");
    EXPECT_EQ(form.ComboBox_CZBDS->Text(), labelled);
    EXPECT_EQ(form.Memo_New->Text(), "a\r\nb\r\n");
}

// Names a tab and its button by pointers to members, since the parameter table exists apart from
// any window; each test applies them to its own form. The call and the dot bind tighter than .*,
// so form.*GetParam().tab needs no parentheses.
struct ButtonCase {
    const char* name;
    QWidget* const TForm_Main::*tab;
    QToolButton* const TForm_Main::*button;
};

class Load : public Window, public ::testing::WithParamInterface<ButtonCase> {};

TEST_P(Load, FillsTheInputPaneFromTheFileTypedInTheDialog)
{
    writeFile("in.txt", "one\ntwo\r\nthree\r");
    form.Memo_New->SetText("result");
    std::vector<bool> busy;
    // Samples the cursor at the moment the pane changes; the expected one-element list also proves
    // that the text changes exactly once.
    QObject::connect(form.Memo_Old, &TMemo::textChanged, [&busy] { busy.push_back(busyCursorShown()); });

    const Report report = clickAndAnswer(form.*GetParam().tab, form.*GetParam().button, path("in.txt"));

    EXPECT_FALSE(report.shown);
    EXPECT_EQ(busy, std::vector<bool>{true}) << "the busy cursor shows while the pane fills";
    EXPECT_FALSE(busyCursorShown()) << "and goes when the load ends";
    EXPECT_EQ(visit.mode, QFileDialog::AcceptOpen);
    // The LF, the CR LF and the lone CR in the file each become one CR LF on loading.
    EXPECT_EQ(form.Memo_Old->Text(), "one\r\ntwo\r\nthree\r\n");
    EXPECT_EQ(form.Memo_New->Text(), "result") << "the result pane is not the load's";
}

INSTANTIATE_TEST_SUITE_P(
    Buttons, Load,
    ::testing::Values(ButtonCase{"Search", &TForm_Main::TabSheet_Select, &TForm_Main::SpeedButton_CZDR},
                      ButtonCase{"Replace", &TForm_Main::TabSheet_Replace, &TForm_Main::SpeedButton_THDR},
                      ButtonCase{"Split", &TForm_Main::TabSheet_FG, &TForm_Main::SpeedButton_FGDR}),
    [](const ::testing::TestParamInfo<ButtonCase>& row) { return std::string(row.param.name); });

class Save : public Window, public ::testing::WithParamInterface<ButtonCase> {};

TEST_P(Save, WritesTheResultPaneToTheFileTypedInTheDialog)
{
    // The old content has 36 bytes and the new one 12, so a save that did not truncate the file
    // would leave a visible tail. Reading the result back as out also shows that no extension was
    // added.
    writeFile("out", "a longer earlier content of the file");
    form.Memo_Old->SetText("input");
    form.Memo_New->SetText("lf\ncrlf\r\nend");

    const Report report = clickAndAnswer(form.*GetParam().tab, form.*GetParam().button, path("out"));

    EXPECT_FALSE(report.shown);
    EXPECT_EQ(visit.mode, QFileDialog::AcceptSave);
    EXPECT_FALSE(visit.questionAsked);
    EXPECT_EQ(readFile("out"), "lf\ncrlf\r\nend");
    EXPECT_EQ(form.Memo_New->Text(), "lf\ncrlf\r\nend");
    EXPECT_FALSE(busyCursorShown());
    EXPECT_EQ(form.Memo_Old->Text(), "input");
}

INSTANTIATE_TEST_SUITE_P(
    Buttons, Save,
    ::testing::Values(ButtonCase{"Search", &TForm_Main::TabSheet_Select, &TForm_Main::SpeedButton_CZBC},
                      ButtonCase{"Replace", &TForm_Main::TabSheet_Replace, &TForm_Main::SpeedButton_THBC},
                      ButtonCase{"Split", &TForm_Main::TabSheet_FG, &TForm_Main::SpeedButton_FGBC}),
    [](const ::testing::TestParamInfo<ButtonCase>& row) { return std::string(row.param.name); });

TEST_F(Window, CancelledDialogsChangeNothingAndEachRemembersItsOwnName)
{
    writeFile("in.txt", "file text");
    form.Memo_Old->SetText("input");
    form.Memo_New->SetText("result");

    clickAndAnswer(form.TabSheet_Select, form.SpeedButton_CZDR, QString());
    clickAndAnswer(form.TabSheet_Select, form.SpeedButton_CZBC, QString());
    EXPECT_EQ(form.Memo_Old->Text(), "input");
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList{QStringLiteral("in.txt")});

    // This confirmed load gives the load dialog a name to remember, and the next one, opened from
    // another tab, has to start with it. The save dialog's memory is separate, so its field is
    // still empty.
    clickAndAnswer(form.TabSheet_Replace, form.SpeedButton_THDR, path("in.txt"));
    clickAndAnswer(form.TabSheet_FG, form.SpeedButton_FGDR, QString());
    EXPECT_EQ(visit.folder, folder.path()) << "another tab's load button, the same dialog";
    EXPECT_EQ(visit.field, QStringLiteral("in.txt"));
    clickAndAnswer(form.TabSheet_FG, form.SpeedButton_FGBC, QString());
    EXPECT_EQ(visit.field, QString()) << "the save dialog has confirmed nothing yet";
}

TEST_F(Window, FailedLoadIsReportedWithTheFullPathAndLeavesThePane)
{
    form.Memo_Old->SetText("input");

    const Report report = clickAndAnswer(form.TabSheet_Select, form.SpeedButton_CZDR, path("missing.txt"));

    EXPECT_TRUE(report.shown);
    EXPECT_EQ(report.title, QStringLiteral("Sifmark"));
    EXPECT_EQ(report.text, "Cannot open file \"" + path("missing.txt") + "\". No such file or directory.");
    EXPECT_EQ(form.Memo_Old->Text(), "input");
    EXPECT_FALSE(report.busyCursor) << "the failed load ended before its report";
}

TEST_F(Window, ANameOutsideTheCodePageIsLoadedAndSavedAsItselfNotAsItsNeighbour)
{
    // 한 is no character of code page 936; passed through it, the name would become x?y.txt.
    const char* const name = "x한y.txt";
    // This is the file a converted name would hit: the load would then show its text, and the save
    // would overwrite it.
    writeFile("x?y.txt", "neighbour");
    writeFile(name, "mine\n");

    EXPECT_FALSE(clickAndAnswer(form.TabSheet_Select, form.SpeedButton_CZDR, path(name)).shown);
    EXPECT_EQ(form.Memo_Old->Text(), "mine\r\n");

    form.Memo_New->SetText("result");
    EXPECT_FALSE(clickAndAnswer(form.TabSheet_FG, form.SpeedButton_FGBC, path(name)).shown);
    EXPECT_EQ(readFile(name), "result");
    EXPECT_EQ(readFile("x?y.txt"), "neighbour");

    // The message shows the code page's "?" for the character; the load still looked for the name.
    ASSERT_TRUE(QFile::remove(path(name)));
    // The neighbour still exists, so a load that looked for x?y.txt would succeed and show no
    // report.
    const Report report = clickAndAnswer(form.TabSheet_Replace, form.SpeedButton_THDR, path(name));
    EXPECT_EQ(report.text, "Cannot open file \"" + path("x?y.txt") + "\". No such file or directory.");
    EXPECT_EQ(form.Memo_Old->Text(), "mine\r\n");
}

TEST_F(Window, SaveOntoAReadOnlyFileIsReportedAndLeavesTheFile)
{
    writeFile("kept.txt", "old");
    // Without write permission the save must be refused. The refusal rests on these bits, so the
    // test needs an account they apply to.
    QFile::setPermissions(path("kept.txt"), QFile::ReadOwner | QFile::ReadGroup);
    form.Memo_New->SetText("new");

    const Report report = clickAndAnswer(form.TabSheet_Replace, form.SpeedButton_THBC, path("kept.txt"));

    EXPECT_EQ(report.text, "Cannot create file \"" + path("kept.txt") + "\". Permission denied.");
    EXPECT_EQ(readFile("kept.txt"), "old");
    EXPECT_FALSE(report.busyCursor);
}

TEST_F(Window, ReplaceAndSplitStoppedByTheEngineKeepThePreviousResult)
{
    // A nested repetition that backtracks without end on a run of x's, and one that takes long
    // between forty X's, each match quick enough on its own: the engine gives up on both.
    AnsiString segments;
    // Each of the 40 segments is eight runs of 21 a's and then an X, 178 bytes in all. No b
    // follows a run, so (a+)+ tries its many ways of dividing the run before giving up; then the X
    // matches and the next match starts behind it.
    for (int i = 0; i < 40; ++i) {
        for (int j = 0; j < 8; ++j)
            segments += AnsiString(21, 'a') + " ";
        segments += "X ";
    }
    const struct {
        AnsiString pattern;
        AnsiString text;
    } runaways[] = {{"(x+x+)+\\d", AnsiString(40, 'x') + "!"}, {"(a+)+b|X", segments}};
    struct Command {
        const char* name;
        QWidget* tab;
        TComboBox* box;
        QToolButton* button;
    };
    const Command commands[] = {
        {"replace", form.TabSheet_Replace, form.ComboBox_THBDS, form.SpeedButton_TH},
        {"split", form.TabSheet_FG, form.ComboBox_FGBDS, form.SpeedButton_FG},
    };
    for (const auto& runaway : runaways) {
        form.Memo_Old->SetText(runaway.text);
        for (const Command& command : commands) {
            click(command.tab, command.button); // brings the tab to the front, so its box can be typed in
            typeInto(command.box, runaway.pattern);
            // Set after the first click, because that click already runs the command and may
            // change the pane.
            form.Memo_New->SetText("previous result");

            const Report report = click(command.tab, command.button);

            EXPECT_TRUE(report.shown) << command.name << " " << runaway.pattern;
            EXPECT_EQ(report.title, QStringLiteral("Sifmark")) << command.name;
            EXPECT_EQ(form.Memo_New->Text(), "previous result") << command.name << " " << runaway.pattern;
        }
    }
}

TEST_F(Window, EveryByteSurvivesLoadReplaceAndSave)
{
    AnsiString all;
    for (int value = 0; value < 256; ++value)
        all += static_cast<char>(value);
    all += "\x81\x7F\xFE\x80\xFF\x81 \x81"; // sequences the code page cannot decode
    writeFile("all.bin", all);

    clickAndAnswer(form.TabSheet_Replace, form.SpeedButton_THDR, path("all.bin"));
    typeInto(form.ComboBox_THBDS, "no such text");
    click(form.TabSheet_Replace, form.SpeedButton_TH);
    clickAndAnswer(form.TabSheet_Replace, form.SpeedButton_THBC, path("saved.bin"));

    // Loading turns the lone LF (byte 10) and the lone CR (byte 13) into CR LF, so the expected
    // file is two bytes longer than the 264 written. The replace finds nothing and passes the text
    // on unchanged.
    EXPECT_EQ(readFile("saved.bin"), NormaliseLineBreaks(all));
}

}

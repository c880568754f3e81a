// The live preview while a pattern is typed: the input pane's marks and the status line follow the
// pattern after a pause, a result overtaken by typing never shows, the result pane and the box stay
// as they are, a slow preview stops, and a command or an edit during a preview each come out right.
#include "CommandTabs.h"
#include "LivePreview.h"
#include "Main.h"
#include "ReportWatcher.h"
#include "UserInput.h"

#include "regex/Regex.h"

#include <QApplication>
#include <QClipboard>
#include <QLocale>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTabBar>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace {

QString fromUtf16(std::u16string_view text)
{
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

// Lines of 30 letters and spaces, every tenth ending in a digit: (?:[a-z]| )*\d tries every start
// of a line to its end, so that it takes a while on a few megabytes, and matches the tenth lines.
// Short lines keep it scanning several megabytes a second, far from the engine's time bound.
AnsiString slowText(std::size_t size)
{
    const AnsiString letters = AnsiString("abcd efgh ").append(20, 'x');
    AnsiString text;
    text.reserve(size + 34);
    for (std::size_t line = 0; text.size() < size; ++line)
        text += letters + (line % 10 == 9 ? "7\r\n" : "\r\n");
    return text;
}
// A count as the status line writes it: 1,234.
QString counted(std::size_t count) { return QLocale(QLocale::English).toString(static_cast<qulonglong>(count)); }

constexpr const char* slowPattern = "(?:[a-z]| )*\\d";

// What the status line said each time it changed, and the input pane's marks then.
struct Seen {
    QString line;
    textpane::Marks marks;
};

class PreviewWindow : public ::testing::Test {
public:
    PreviewWindow()
    {
        form.show();
        form.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&form));
        QObject::connect(form.StatusBar_ZHuangTai, &QStatusBar::messageChanged, &form,
                         [this](const QString& line) { seen.push_back({line, form.Memo_Old->marks()}); });
    }

    TComboBox* boxOf(Command command) const { return tabOf(form, command).box; }

    // Clicks the command's tab, as a user comes to its box.
    void showTab(Command command)
    {
        QTabBar* tabs = form.PageControl_CZCtrl->tabBar();
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(form.PageControl_CZCtrl->indexOf(tabOf(form, command).tab)).center());
    }

    // Types text key by key in place of what the box holds.
    void typeKeys(QWidget* box, const char* text)
    {
        box->setFocus();
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(box, Qt::Key_Delete);
        QTest::keyClicks(box, QString::fromLatin1(text));
    }
    // Waits until the status line has changed count times since the window was made.
    bool waitForLines(std::size_t count)
    {
        return QTest::qWaitFor([&] { return seen.size() >= count; }, 10000);
    }

    // Waits long enough for a preview to start after the last keystroke.
    static void waitForThePause() { QTest::qWait(static_cast<int>(LivePreview::pause.count()) + 100); }

    // Returns true when the status line stays as it is for longer than a preview's pause.
    bool staysQuiet()
    {
        const std::size_t before = seen.size();
        QTest::qWait(static_cast<int>(LivePreview::pause.count()) * 3);
        return seen.size() == before;
    }

    QString status() const { return form.StatusBar_ZHuangTai->currentMessage(); }

    TForm_Main form;
    std::vector<Seen> seen;
};

const AnsiString earlierResult = "the result of an earlier command\r\n";

struct Typed {
    const char* name;
    Command command;
    std::u16string_view pattern;  // as typed, label included
    std::u16string_view marked;   // the pattern whose matches are marked
    std::u16string_view status;   // the status line, a regular expression
};

class PreviewFollowsTyping : public PreviewWindow, public ::testing::WithParamInterface<Typed> {};

TEST_P(PreviewFollowsTyping, MarksAndCountOfThePatternAsItStands)
{
    const Typed& row = GetParam();
    const AnsiString text = bytes(u"ab12 cd345 ef6\r\n中文7 号码【数字】8");
    form.Memo_Old->SetText(text);
    form.Memo_New->SetText(earlierResult);
    showTab(row.command);
    TComboBox* box = boxOf(row.command);
    typeInto(box, fromUtf16(row.pattern));

    ASSERT_TRUE(waitForLines(1));
    EXPECT_TRUE(QRegularExpression(fromUtf16(row.status).prepend('^').append('$')).match(status()).hasMatch())
        << status().toStdString();
    EXPECT_EQ(form.Memo_Old->marks(), findAllMarks(text, bytes(row.marked)));
    // Only a click changes the result and the box: the label stays, the caret stays where typing left it.
    EXPECT_EQ(form.Memo_New->Text(), earlierResult);
    EXPECT_EQ(box->Text(), bytes(row.pattern));
    EXPECT_EQ(box->lineEdit()->cursorPosition(), static_cast<int>(row.pattern.size()));
    EXPECT_TRUE(box->hasFocus());
    EXPECT_EQ(form.Memo_Old->Text(), text);
    EXPECT_EQ(seen.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Typing, PreviewFollowsTyping,
    ::testing::Values(Typed{"Search", Command::Search, u"\\d+", u"\\d+", u"找到 5 处匹配，用时 \\d+ 毫秒"},
                      Typed{"Replace", Command::Replace, u"\\d+", u"\\d+", u"替换了 5 处匹配，用时 \\d+ 毫秒"},
                      Typed{"Split", Command::Split, u"\\d+", u"\\d+", u"分割成 6 段，用时 \\d+ 毫秒"},
                      Typed{"ChineseText", Command::Search, u"[\\u4e00-\\u9fa5]+", u"[\\u4e00-\\u9fa5]+",
                            u"找到 3 处匹配，用时 \\d+ 毫秒"},
                      Typed{"LabelLeftOut", Command::Search, u"【数字】\\d", u"\\d", u"找到 8 处匹配，用时 \\d+ 毫秒"},
                      Typed{"LabelLeftOutOfSplit", Command::Split, u"【空白】\\s+", u"\\s+", u"分割成 5 段，用时 \\d+ 毫秒"},
                      Typed{"NoMatch", Command::Search, u"xyz", u"xyz", u"没有匹配"},
                      Typed{"Broken", Command::Search, u"(ab", u"(ab", u"表达式错误（第 4 个字符）：缺少右括号"},
                      Typed{"BrokenAfterLabel", Command::Replace, u"【数字】[9-0]", u"[9-0]",
                            u"表达式错误（第 4 个字符）：字符范围的顺序颠倒"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(PreviewWindow, TheReplacementTypedPreviewsTheReplaceBoxsPattern)
{
    const AnsiString text = "a1 b22 c333";
    form.Memo_Old->SetText(text);
    showTab(Command::Replace);
    form.ComboBox_THBDS->SetText("\\d+");
    typeKeys(form.Edit_THMB, "<$0>");
    ASSERT_TRUE(waitForLines(1));
    EXPECT_TRUE(status().startsWith(QStringLiteral("替换了 3 处匹配，用时 "))) << status().toStdString();
    EXPECT_EQ(form.Memo_Old->marks(), findAllMarks(text, "\\d+"));
    EXPECT_EQ(form.Memo_New->Text(), "");
    EXPECT_EQ(form.Edit_THMB->Text(), "<$0>");
}

TEST_F(PreviewWindow, APresetChosenWithTheArrowKeyIsPreviewedWithoutItsLabel)
{
    const AnsiString text = bytes(u"联系 sifmark@example.net，电话 010-12345678，网址 http://example.net/a");
    form.Memo_Old->SetText(text);
    TComboBox* box = form.ComboBox_CZBDS;
    box->setFocus();
    const int next = box->currentIndex() + 1;
    QTest::keyClick(box, Qt::Key_Down);
    ASSERT_EQ(box->currentIndex(), next);
    ASSERT_TRUE(waitForLines(1));
    const AnsiString preset = box->Item(next);
    EXPECT_EQ(box->Text(), preset);
    const AnsiString bare = preset.substr(preset.find("\xA1\xBF") + 2);
    EXPECT_EQ(form.Memo_Old->marks(), findAllMarks(text, bare));
    const textpane::Marks found = findAllMarks(text, bare);
    EXPECT_TRUE(status().startsWith(found.empty() ? QStringLiteral("没有匹配")
                                                  : QStringLiteral("找到 %1 处匹配").arg(counted(found.size()))))
        << status().toStdString();
}

TEST_F(PreviewWindow, KeysTypedWithoutAPauseShowOnlyTheLastPattern)
{
    const AnsiString text = "a1 b22 c333 (4)";
    form.Memo_Old->SetText(text);
    // Each key but the last leaves a pattern that does not compile.
    typeKeys(form.ComboBox_CZBDS, "(\\d)+");
    ASSERT_TRUE(waitForLines(1));
    EXPECT_TRUE(staysQuiet());
    EXPECT_EQ(form.ComboBox_CZBDS->Text(), "(\\d)+");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_TRUE(seen[0].line.startsWith(QStringLiteral("找到 4 处匹配"))) << seen[0].line.toStdString();
    EXPECT_EQ(seen[0].marks, findAllMarks(text, "(\\d)+"));
}

TEST_F(PreviewWindow, APreviewOvertakenByTypingNeverShows)
{
    const AnsiString text = slowText(10'000'000);
    form.Memo_Old->SetText(text);
    typeKeys(form.ComboBox_CZBDS, slowPattern);
    waitForThePause();
    // The first preview is running: another pattern typed, and only its marks show.
    typeKeys(form.ComboBox_CZBDS, "efgh");
    ASSERT_TRUE(waitForLines(1));
    EXPECT_TRUE(staysQuiet());
    ASSERT_EQ(seen.size(), 1u);
    const textpane::Marks expected = findAllMarks(text, "efgh");
    EXPECT_EQ(seen[0].marks, expected);
    EXPECT_TRUE(seen[0].line.startsWith(QStringLiteral("找到 %1 处匹配").arg(counted(expected.size()))))
        << seen[0].line.toStdString();
}

TEST_F(PreviewWindow, APreviewPastTheLimitStopsAndSaysSo)
{
    // Long enough that the slow pattern needs several times the limit in any build.
    AnsiString text = slowText(120'000'000);
    // One match for the earlier pattern, so that its own preview stays far below the limit.
    text.replace(0, 4, "zzzz");
    form.Memo_Old->SetText(text);
    form.Memo_New->SetText(earlierResult);
    // Marks of an earlier pattern, which the stopped preview does not leave standing.
    typeKeys(form.ComboBox_CZBDS, "zzzz");
    ASSERT_TRUE(waitForLines(1));
    ASSERT_FALSE(form.Memo_Old->marks().empty());
    typeInto(form.ComboBox_CZBDS, slowPattern);
    const auto typed = std::chrono::steady_clock::now();
    ASSERT_TRUE(waitForLines(2));
    EXPECT_GE(std::chrono::steady_clock::now() - typed, LivePreview::limit);
    EXPECT_EQ(status(), QStringLiteral("预览超过 2 秒，已停止；点击按钮可完整运行"));
    EXPECT_TRUE(form.Memo_Old->marks().empty());
    EXPECT_EQ(form.Memo_New->Text(), earlierResult);
    EXPECT_EQ(form.ComboBox_CZBDS->Text(), slowPattern);
}

class PreviewAndCommand : public PreviewWindow, public ::testing::WithParamInterface<Command> {};

// A run button clicked while a preview runs: the command's result, marks and status line, and
// nothing of the preview after them.
TEST_P(PreviewAndCommand, EachGivesItsOwnAnswer)
{
    const Command command = GetParam();
    const AnsiString text = slowText(3'000'000);
    form.Memo_Old->SetText(text);
    showTab(command);
    if (command == Command::Replace)
        typeInto(form.Edit_THMB, "<$0>");
    typeInto(boxOf(command), slowPattern);
    waitForThePause();
    const Report report = reportDuring([&] { QTest::mouseClick(tabOf(form, command).run, Qt::LeftButton); });
    EXPECT_FALSE(report.shown) << report.text.toStdString();

    const textpane::Marks expected = findAllMarks(text, slowPattern);
    const QString count = counted(expected.size());
    EXPECT_EQ(form.Memo_Old->marks(), expected);
    switch (command) {
    case Command::Search:
        EXPECT_TRUE(status().startsWith(QStringLiteral("找到 %1 处匹配").arg(count))) << status().toStdString();
        EXPECT_EQ(form.Memo_New->lineCount(), expected.size() + 1);
        break;
    case Command::Replace:
        EXPECT_TRUE(status().startsWith(QStringLiteral("替换了 %1 处匹配").arg(count))) << status().toStdString();
        EXPECT_EQ(form.Memo_New->Text().size(), text.size() + 2 * expected.size());
        break;
    case Command::Split:
        EXPECT_TRUE(status().startsWith(QStringLiteral("分割成 %1 段").arg(counted(expected.size() + 1)))) << status().toStdString();
        std::size_t cut = 0;
        for (const textpane::Mark& mark : expected)
            cut += mark.length;
        // Each piece followed by CR LF.
        EXPECT_EQ(form.Memo_New->Text().size(), text.size() - cut + 2 * (expected.size() + 1));
        break;
    }
    const QString commandLine = status();
    EXPECT_TRUE(staysQuiet());
    EXPECT_EQ(status(), commandLine);
    EXPECT_EQ(form.Memo_Old->marks(), expected);
}

INSTANTIATE_TEST_SUITE_P(Commands, PreviewAndCommand, ::testing::Values(Command::Search, Command::Replace, Command::Split),
                         [](const auto& row) { return std::string(nameOf(row.param)); });

struct Interruption {
    const char* name;
    std::function<void(PreviewWindow&)> act;
    AnsiString (*textAfter)(const AnsiString& before);
};

class PreviewInterrupted : public PreviewWindow, public ::testing::WithParamInterface<Interruption> {};

// What changes the input pane or leaves the tab while a preview reads the text drops the preview
// first: the pane changes as it would without one, and the preview's result never shows.
TEST_P(PreviewInterrupted, ThePreviewIsDroppedFirst)
{
    const Interruption& row = GetParam();
    const AnsiString text = slowText(10'000'000);
    form.Memo_Old->SetText(text);
    typeInto(form.ComboBox_CZBDS, slowPattern);
    waitForThePause();
    row.act(*this);
    EXPECT_EQ(form.Memo_Old->Text(), row.textAfter(text));
    EXPECT_TRUE(staysQuiet());
    EXPECT_TRUE(seen.empty());
    EXPECT_TRUE(form.Memo_Old->marks().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Interruptions, PreviewInterrupted,
    ::testing::Values(
        Interruption{"KeyInTheInputPane",
                     [](PreviewWindow& window) {
                         window.form.Memo_Old->setFocus();
                         QTest::keyClick(window.form.Memo_Old, Qt::Key_Q);
                     },
                     [](const AnsiString& before) { return "q" + before; }},
        Interruption{"PasteIntoTheInputPane",
                     [](PreviewWindow& window) {
                         QApplication::clipboard()->setText(QStringLiteral("粘贴"));
                         window.form.Memo_Old->setFocus();
                         QTest::keyClick(window.form.Memo_Old, Qt::Key_V, Qt::ControlModifier);
                     },
                     [](const AnsiString& before) { return bytes(u"粘贴") + before; }},
        Interruption{"AnotherTab", [](PreviewWindow& window) { window.showTab(Command::Split); },
                     [](const AnsiString& before) { return before; }},
        Interruption{"ANewText", [](PreviewWindow& window) { window.form.Memo_Old->SetText("a new text"); },
                     [](const AnsiString&) { return AnsiString("a new text"); }}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(PreviewWindow, ClosingTheWindowDuringAPreview)
{
    form.Memo_Old->SetText(slowText(10'000'000));
    typeInto(form.ComboBox_CZBDS, slowPattern);
    waitForThePause();
    form.close();
    EXPECT_TRUE(staysQuiet());
    EXPECT_TRUE(seen.empty());
}

}

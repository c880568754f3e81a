/*
 * Checks the main window as a user meets it: starting state and geometry, the preset patterns, the
 * search command and its reports, and focus, resizing and splitter behaviour. Every test gets a
 * fresh, active form from the MainWindow fixture, whose helpers pick a list entry or click Search
 * with the mouse. A search cuts the box's text up to its first closing marker, runs the rest on
 * the input pane and lists one match per line in the result pane, so tests compare both the box
 * and the pane afterwards.
 */
#include "Main.h"
#include "ReportWatcher.h"
#include "UserInput.h"

#include "codepage/cp936.h"
#include "regex/Regex.h"
#include "rtl/Exception.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QImage>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSplitterHandle>
#include <QTabBar>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Splits a pane's text at its CR LF pairs; the text must end with one.
std::vector<AnsiString> linesOf(const AnsiString& text)
{
    std::vector<AnsiString> lines;
    std::size_t start = 0;
    // For "a\r\nb\r\n" the breaks are found at 1 and 4, which gives a and b and leaves start at 6,
    // the text's size. Text behind the last break would leave start short of the size and fail the
    // check below. An empty text gives no lines and passes.
    for (std::size_t end; (end = text.find("\r\n", start)) != AnsiString::npos; start = end + 2)
        lines.push_back(text.substr(start, end - start));
    EXPECT_EQ(start, text.size()) << "the text ends with CR LF";
    return lines;
}

const std::u16string preset1 = u"【邮件地址】[_a-zA-Z\\d\\-\\.]+@[_a-zA-Z\\d\\-]+(\\.[_a-zA-Z\\d\\-]+)+";
// The same pattern without its label, which is what the box must hold after a search.
const std::u16string bare1 = u"[_a-zA-Z\\d\\-\\.]+@[_a-zA-Z\\d\\-]+(\\.[_a-zA-Z\\d\\-]+)+";

// The main window as the program shows it, active, with the keyboard on it.
class MainWindow : public ::testing::Test {
protected:
    MainWindow()
    {
        form.show();
        form.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&form));
    }

    // Picks entry index of a box's drop-down list with the mouse.
    static void chooseFromList(TComboBox* box, int index)
    {
        // The popup has to be open before its view can be clicked. It shows at most 24 of the 40
        // entries, so the entry is scrolled into view first, and its rectangle is asked for only
        // after that, in the viewport's coordinates.
        box->showPopup();
        QAbstractItemView* list = box->view();
        const QModelIndex entry = list->model()->index(index, 0);
        list->scrollTo(entry);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(entry).center());
    }

    // Clicks Search; returns the report shown meanwhile, if any.
    Report clickSearch() { return reportDuring([this] { QTest::mouseClick(form.SpeedButton_CZ, Qt::LeftButton); }); }

    std::vector<AnsiString> listOf(const TComboBox* box) const
    {
        std::vector<AnsiString> entries;
        for (int i = 0; i < box->ItemCount(); ++i)
            entries.push_back(box->Item(i));
        return entries;
    }

    TForm_Main form;
};

TEST_F(MainWindow, StartsAsDesigned)
{
    EXPECT_EQ(form.windowTitle(), "Sifmark  Ver: 1.0.1.0621");
    EXPECT_EQ(form.PageControl_CZCtrl->currentWidget(), form.TabSheet_Select);
    EXPECT_EQ(form.ComboBox_CZBDS->Text(), bytes(preset1));
    EXPECT_EQ(form.ComboBox_THBDS->Text(), "");
    EXPECT_EQ(form.ComboBox_FGBDS->Text(), "");
    // An index of -1 means that no preset is selected, so the empty text is not an entry of the
    // list.
    EXPECT_EQ(form.ComboBox_THBDS->currentIndex(), -1);
    EXPECT_EQ(form.ComboBox_FGBDS->currentIndex(), -1);
    EXPECT_EQ(form.Edit_THMB->Text(), bytes(u"替换目标"));
    EXPECT_EQ(form.Memo_New->Text(), "");
    EXPECT_EQ(form.StatusBar_ZHuangTai->currentMessage(), "");
    EXPECT_EQ(QApplication::focusWidget(), form.Memo_New);

    // The widths below add up: 434 for the input pane, 5 for the bar and 247 for the result pane
    // make 686, two less than the window's 688.
    EXPECT_EQ(form.size(), QSize(688, 453));
    EXPECT_EQ(form.PageControl_CZCtrl->height(), 116);
    EXPECT_EQ(form.StatusBar_ZHuangTai->height(), 19);
    EXPECT_EQ(form.Memo_New->width(), 247);
    EXPECT_EQ(form.Memo_Old->width(), 434);
    EXPECT_EQ(form.Splitter_ON->handle(1)->width(), 5);
    for (const TMemo* pane : {form.Memo_Old, form.Memo_New}) {
        EXPECT_TRUE(pane->verticalScrollBar()->isVisible());
        EXPECT_TRUE(pane->horizontalScrollBar()->isVisible());
        EXPECT_EQ(pane->horizontalScrollBar()->maximum(), 0) << "long lines wrap";
    }
    for (const TComboBox* box : {form.ComboBox_CZBDS, form.ComboBox_THBDS, form.ComboBox_FGBDS}) {
        EXPECT_EQ(box->maxVisibleItems(), 24);
        EXPECT_EQ(box->insertPolicy(), QComboBox::NoInsert);
    }
}

TEST_F(MainWindow, AllThreeListsHoldTheFortyPresetsWithTheirLengthsInCodePage936)
{
    // Lengths count bytes, and a Chinese character or bracket takes two. The first preset has a
    // label of six characters, 12 bytes, and a pattern of 50 ASCII characters, which makes 62.
    const std::vector<std::size_t> lengths = {62, 52, 103, 152, 75, 23, 26, 17, 41, 25, 56, 29, 44, 39,
                                              26, 28, 23, 28, 20, 21, 20, 38, 39, 42, 45, 53, 69, 74,
                                              41, 44, 44, 50, 51, 28, 70, 68, 72, 30, 51, 27};
    const std::vector<AnsiString> presets = listOf(form.ComboBox_CZBDS);
    ASSERT_EQ(presets.size(), lengths.size());
    for (std::size_t i = 0; i < presets.size(); ++i) {
        const AnsiString& preset = presets[i];
        EXPECT_EQ(preset.size(), lengths[i]) << "preset " << i + 1;
        // The bytes A1 BE are the opening bracket 【 and A1 BF the closing one 】, the marker a
        // search cuts at. The checks below ask for exactly one marker, so a single click leaves
        // the bare pattern.
        EXPECT_EQ(preset.rfind("\xA1\xBE", 0), 0u) << "preset " << i + 1 << " begins with its label";
        const std::size_t close = preset.find("\xA1\xBF");
        ASSERT_NE(close, AnsiString::npos) << "preset " << i + 1;
        EXPECT_EQ(preset.find("\xA1\xBF", close + 2), AnsiString::npos) << "preset " << i + 1;
        for (std::size_t b = close + 2; b < preset.size(); ++b)
            EXPECT_LT(static_cast<unsigned char>(preset[b]), 0x80) << "preset " << i + 1 << " has an ASCII pattern";
    }
    // The three spaces belong to the pattern, so trimming the preset would change what it matches.
    EXPECT_EQ(presets[35].substr(presets[35].size() - 4), "?   ") << "preset 36 ends in three spaces";
    EXPECT_EQ(listOf(form.ComboBox_THBDS), presets);
    EXPECT_EQ(listOf(form.ComboBox_FGBDS), presets);
}

TEST_F(MainWindow, UsageNoteHasItsTwentyFiveLines)
{
    const std::vector<AnsiString> lines = linesOf(form.Memo_Old->Text());
    ASSERT_EQ(lines.size(), 25u);
    EXPECT_EQ(lines[0], AnsiString(14, ' ') + bytes(u"使用说明"));
    EXPECT_EQ(lines[1], AnsiString(11, ' '));
    EXPECT_EQ(lines[16], "");
    EXPECT_EQ(lines[24], "    ");
    for (int line = 3; line <= 24; ++line) {
        if (line == 17)
            continue;
        const AnsiString& text = lines[static_cast<std::size_t>(line - 1)];
        EXPECT_LE(text.size(), 46u) << "line " << line;
        const bool opensParagraph = line == 3 || line == 7 || line == 11 || line == 14 || line == 18 || line == 22;
        EXPECT_EQ(text.rfind("    ", 0) == 0, opensParagraph) << "line " << line;
        if (opensParagraph) {
            // With the check above, this fixes the indent of a paragraph's first line at exactly
            // four spaces.
            EXPECT_NE(text[4], ' ') << "line " << line;
        }
    }
}

struct SearchCase {
    const char* name;
    std::u16string box;
    std::u16string input;
    // Number of clicks on Search before the comparison; more than one shows that each click cuts
    // one further marker.
    int clicks;
    std::u16string boxAfter;
    std::u16string result;
};

class MainWindowSearch : public MainWindow, public ::testing::WithParamInterface<SearchCase> {};

TEST_P(MainWindowSearch, NormalisesTheBoxAndListsEveryMatch)
{
    const SearchCase& row = GetParam();
    typeInto(form.ComboBox_CZBDS, QString::fromStdU16String(row.box));
    typeInto(form.Memo_Old, QString::fromStdU16String(row.input));
    for (int click = 0; click < row.clicks; ++click)
        EXPECT_FALSE(clickSearch().shown);

    EXPECT_EQ(form.ComboBox_CZBDS->Text(), bytes(row.boxAfter));
    EXPECT_EQ(form.Memo_New->Text(), bytes(row.result));
}

// An empty pattern on ab matches before a, before b and at the end, hence three empty lines. In
// the rows with two markers, the first click leaves 【b】c, which occurs once in the input, and the
// second leaves c, which occurs twice. The pattern x】+ is cut to a lone +, which does not compile:
// the search then lists nothing and shows no report. The last row shows that ^ and $ work at each
// line.
INSTANTIATE_TEST_SUITE_P(
    Searches, MainWindowSearch,
    ::testing::Values(
        SearchCase{"LabelledPresetRunsAsItsBarePattern", preset1, u"写信给a.b@c.cn或x@y.com", 1, bare1,
                   u"a.b@c.cn\r\nx@y.com\r\n"},
        SearchCase{"TextWithoutMarkerIsUsedUnchanged", u"b+", u"abbcb", 1, u"b+", u"bb\r\nb\r\n"},
        SearchCase{"MarkerAsLastCharacterLeavesTheEmptyPattern", u"【x】", u"ab", 1, u"", u"\r\n\r\n\r\n"},
        SearchCase{"FirstOfTwoMarkersGoesOnTheFirstClick", u"【a】【b】c", u"【b】c, c", 1, u"【b】c", u"【b】c\r\n"},
        SearchCase{"SecondMarkerGoesOnTheNextClick", u"【a】【b】c", u"【b】c, c", 2, u"c", u"c\r\nc\r\n"},
        SearchCase{"MarkerAtTheStartGoesAlone", u"】an", u"banana", 1, u"an", u"an\r\nan\r\n"},
        SearchCase{"OpeningBracketAloneIsNoLabel", u"【a", u"【a【b", 1, u"【a", u"【a\r\n"},
        SearchCase{"PatternForTheMarkerItselfLosesItsHead", u"x】+", u"x】】", 1, u"+", u""},
        SearchCase{"DuplicatesAreListedEachTime", u"ab", u"ab ab,ab", 1, u"ab", u"ab\r\nab\r\nab\r\n"},
        SearchCase{"EmptyMatchesGiveEmptyLines", u"x*", u"ab", 1, u"x*", u"\r\n\r\n\r\n"},
        SearchCase{"EmptyInputPaneIsSearchedToo", u"a*", u"", 1, u"a*", u"\r\n"},
        SearchCase{"ChineseMatchesComeBackAsTheyStand", u"[\\u4e00-\\u9fa5]+", u"中文abc，汉字", 1,
                   u"[\\u4e00-\\u9fa5]+", u"中文\r\n汉字\r\n"},
        SearchCase{"EveryLineOfAnEditedPaneEndsInCrLf", u"^\\w+$", u"one\ntwo\nthree", 1, u"^\\w+$",
                   u"one\r\ntwo\r\nthree\r\n"}),
    [](const ::testing::TestParamInfo<SearchCase>& row) { return std::string(row.param.name); });

TEST_F(MainWindow, SearchWithoutMatchEmptiesTheResultPane)
{
    typeInto(form.ComboBox_CZBDS, "o");
    typeInto(form.Memo_Old, "foo");
    clickSearch();
    // The first search must leave something in the pane, or the second one would have nothing to
    // clear.
    ASSERT_EQ(form.Memo_New->Text(), "o\r\no\r\n");

    typeInto(form.ComboBox_CZBDS, "z");
    EXPECT_FALSE(clickSearch().shown);
    EXPECT_EQ(form.Memo_New->Text(), "");
}

TEST_F(MainWindow, RunCommandsShowTheBusyCursorWhileTheyRun)
{
    std::vector<bool> busy;
    QObject::connect(form.Memo_New, &TMemo::textChanged, [&busy] { busy.push_back(busyCursorShown()); });
    typeInto(form.Memo_Old, "foo");
    typeInto(form.ComboBox_CZBDS, "o");
    clickSearch();
    form.PageControl_CZCtrl->setCurrentWidget(form.TabSheet_Replace);
    typeInto(form.ComboBox_THBDS, "o");
    QTest::mouseClick(form.SpeedButton_TH, Qt::LeftButton);
    form.PageControl_CZCtrl->setCurrentWidget(form.TabSheet_FG);
    typeInto(form.ComboBox_FGBDS, "o");
    QTest::mouseClick(form.SpeedButton_FG, Qt::LeftButton);

    EXPECT_EQ(form.Memo_New->Text(), "f\r\n\r\n\r\n");
    EXPECT_EQ(busy, std::vector<bool>(busy.size(), true)) << "each result comes under the busy cursor";
    // The comparison above accepts any number of changes, even none, because it takes its length
    // from busy itself. Three commands ran and each must change the pane at least once, so fewer
    // than three entries means that one left it alone.
    EXPECT_GE(busy.size(), 3u);
    EXPECT_FALSE(busyCursorShown()) << "and it goes when the command ends";
}

TEST_F(MainWindow, SearchLeavesABoxWithoutMarkerAndEveryListAlone)
{
    const std::vector<AnsiString> presets = listOf(form.ComboBox_CZBDS);
    typeInto(form.ComboBox_CZBDS, "a+");
    // Created after the typing, so it counts only edits made by the search; a box without a marker
    // must not even be rewritten with the same text.
    QSignalSpy edits(form.ComboBox_CZBDS, &QComboBox::editTextChanged);

    clickSearch();

    EXPECT_EQ(edits.count(), 0);
    for (const TComboBox* box : {form.ComboBox_CZBDS, form.ComboBox_THBDS, form.ComboBox_FGBDS})
        EXPECT_EQ(listOf(box), presets);
}

TEST_F(MainWindow, SearchGivesTheEngineTheInputPanesExactBytes)
{
    // A lone LF, a lone CR and bytes the code page cannot decode, all of which a conversion would
    // alter. The pattern [\s\S]+ also crosses line breaks, so the whole text comes back as one
    // match with CR LF behind it.
    const AnsiString text = "a\nb\rc\x81\x0D\x80";
    form.Memo_Old->SetText(text);
    typeInto(form.ComboBox_CZBDS, "[\\s\\S]+");
    clickSearch();
    EXPECT_EQ(form.Memo_New->Text(), text + "\r\n");
}

TEST_F(MainWindow, ChosenPresetsRunAsTheirBarePatterns)
{
    struct Choice {
        int preset;
        std::u16string pattern;
    };
    for (const Choice& choice : {Choice{36, u"(h|H)(r|R)(e|E)(f|F)*=*('|\")?(\\w|\\\\|\\/|\\.)+('|\"|*|>)?   "},
                                 Choice{22, u"^[1-9]\\d*|0$"}}) {
        chooseFromList(form.ComboBox_CZBDS, choice.preset - 1);
        // Choosing an entry puts it into the box with its label; the label goes only when the
        // search runs.
        EXPECT_EQ(form.ComboBox_CZBDS->Text(), form.ComboBox_CZBDS->Item(choice.preset - 1));
        clickSearch();
        EXPECT_EQ(form.ComboBox_CZBDS->Text(), bytes(choice.pattern)) << "preset " << choice.preset;
    }
}

// Every preset run on the usage note; where the note makes the result plain, the matches.
TEST_F(MainWindow, EveryPresetRunsOnTheUsageNote)
{
    const std::u16string url = u"http://www.sifmark.net/bbs/index.html";
    const std::u16string email = u"sifmark@example.net";
    const std::u16string mobile = u"13912345678";
    const std::vector<std::u16string> addresses = {u"114.114.114.114", u"114.114.115.115", u"223.5.5.5",
                                                   u"223.6.6.6",       u"220.181.38.148",  u"202.108.33.60"};
    std::vector<std::u16string> chinese;
    std::vector<std::u16string> doubleByte;
    // The note is decoded to UTF-16 so that each character is one unit and becomes one expected
    // match. A Chinese character lands in both lists, as its code is also above 0xFF.
    for (char16_t unit : codepage::decode(form.Memo_Old->Text())) {
        if (unit >= 0x4E00 && unit <= 0x9FA5)
            chinese.push_back(std::u16string(1, unit));
        if (unit > 0xFF)
            doubleByte.push_back(std::u16string(1, unit));
    }
    std::vector<std::u16string> urlAndAddresses = {url};
    urlAndAddresses.insert(urlAndAddresses.end(), addresses.begin(), addresses.end());
    const std::vector<std::u16string> none;
    // Keys are preset numbers counted from 1. A preset without an entry, such as 5 or 8, is still
    // run and checked for its box text and for the absence of a report, but its matches are not
    // compared. An entry holding none demands an empty result, and preset 16 finds the last six
    // digits of the mobile number.
    const std::map<int, std::vector<std::u16string>> expected = {
        {1, {email}},  {2, {url}},      {3, addresses}, {4, urlAndAddresses}, {6, chinese}, {7, doubleByte},
        {9, none},     {11, {email}},   {12, {url}},    {13, none},           {14, none},   {15, {mobile}},
        {16, {u"345678"}}, {17, none},  {18, addresses}, {19, none},          {20, none},   {21, none},
        {22, {u"114", u"223", u"0"}},  {23, {u"0"}},    {29, none},     {30, none},           {31, none},   {32, none},
        {33, none},    {35, none},      {36, none},     {37, none},           {38, {mobile}}, {39, {mobile}},
        {40, none}};

    const AnsiString note = form.Memo_Old->Text();
    for (int preset = 1; preset <= 40; ++preset) {
        // The expected text comes from the list, because the search cuts the label from the box.
        // The marker is two bytes long, hence the + 2 further down.
        const AnsiString labelled = form.ComboBox_CZBDS->Item(preset - 1);
        chooseFromList(form.ComboBox_CZBDS, preset - 1);
        const Report report = clickSearch();

        EXPECT_FALSE(report.shown) << "preset " << preset << ": " << report.text.toStdString();
        EXPECT_EQ(form.ComboBox_CZBDS->Text(), labelled.substr(labelled.find("\xA1\xBF") + 2)) << "preset " << preset;
        const AnsiString result = form.Memo_New->Text();
        const std::vector<AnsiString> matches = linesOf(result);
        if (const auto plain = expected.find(preset); plain != expected.end()) {
            std::vector<AnsiString> wanted;
            for (const std::u16string& match : plain->second)
                wanted.push_back(bytes(match));
            EXPECT_EQ(matches, wanted) << "preset " << preset;
        }
    }
    EXPECT_EQ(form.Memo_Old->Text(), note);
}

TEST_F(MainWindow, EngineGivingUpReachesTheReportAndTheWindowStaysUsable)
{
    const AnsiString runaway = "(x+x+)+\\d";
    const AnsiString text = AnsiString(40, 'x') + "!";
    AnsiString reason;
    try {
        // Called directly, with its result dropped, to learn the engine's own message; the
        // window's report is then compared with that text and not with a fixed wording.
        RegexFindAll(text, runaway, 0);
    } catch (const Exception& error) {
        reason = error.Message();
    }
    ASSERT_FALSE(reason.empty()) << "the engine stops a runaway pattern";

    form.Memo_Old->SetText(text);
    // The label makes it visible that the box is normalised before the engine runs, as the cut has
    // to survive the failure.
    typeInto(form.ComboBox_CZBDS, shown(bytes(u"【回溯】") + runaway));
    const Report report = clickSearch();

    ASSERT_TRUE(report.shown);
    EXPECT_EQ(report.title, "Sifmark");
    // The report closes the engine's message with a full stop.
    EXPECT_EQ(report.text, shown(reason + "."));
    EXPECT_FALSE(report.busyCursor) << "the busy cursor goes before the report comes";
    EXPECT_EQ(report.icon, QMessageBox::Critical);
    EXPECT_EQ(form.ComboBox_CZBDS->Text(), runaway) << "the box keeps its normalised text";
    EXPECT_EQ(form.Memo_New->Text(), "") << "the result pane stays cleared";

    // The input still ends in its one exclamation mark, so this search has exactly one match.
    typeInto(form.ComboBox_CZBDS, "!");
    EXPECT_FALSE(clickSearch().shown);
    EXPECT_EQ(form.Memo_New->Text(), "!\r\n");
}

TEST_F(MainWindow, ASearchThatRunsOutOfTimeIsReportedAndClearsTheResultAndTheMarks)
{
    form.Memo_Old->SetText(tooSlowTogetherText());
    typeInto(form.ComboBox_CZBDS, tooSlowTogetherPattern);
    const Report report = clickSearch();

    ASSERT_TRUE(report.shown);
    EXPECT_EQ(report.text, "Regular expression too slow: time limit exceeded.");
    EXPECT_EQ(form.Memo_New->Text(), "");
    // The status line shows the message without the full stop that the report adds.
    EXPECT_EQ(form.StatusBar_ZHuangTai->currentMessage(), "Regular expression too slow: time limit exceeded")
        << "the status line says it too, as the report's message";
    EXPECT_TRUE(form.Memo_Old->marks().empty());
}

TEST_F(MainWindow, ResizingChangesOnlyTheInputPanesWidthAndThePanelsHeight)
{
    struct Size {
        int width;
        int height;
    };
    for (const Size size : {Size{900, 600}, Size{600, 400}}) {
        form.resize(size.width, size.height);
        QApplication::processEvents();
        EXPECT_EQ(form.PageControl_CZCtrl->height(), 116);
        EXPECT_EQ(form.PageControl_CZCtrl->width(), size.width);
        EXPECT_EQ(form.StatusBar_ZHuangTai->height(), 19);
        EXPECT_EQ(form.Memo_New->width(), 247);
        // At a width of 900 the input pane gets 646, and at 600 it gets 346; the result pane keeps
        // its 247 both times.
        EXPECT_EQ(form.Memo_Old->width(), size.width - 2 - 5 - 247);
        EXPECT_EQ(form.Memo_Old->height(), size.height - 116 - 19 - 2);
        EXPECT_EQ(form.Memo_New->height(), form.Memo_Old->height());
    }
}

TEST_F(MainWindow, DraggingTheSplitterSetsTheResultPaneOrCollapsesIt)
{
    // Qt keeps the handle at index 0 hidden, so the bar between the two panes is handle 1.
    QSplitterHandle* bar = form.Splitter_ON->handle(1);
    const auto drag = [bar](int dx) {
        // Coordinates are relative to the bar. It is 5 wide, so x = 2 is its middle, and releasing
        // at 2 + dx moves it by dx.
        QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(2, 100));
        QTest::mouseMove(bar, QPoint(2 + dx, 100));
        QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(2 + dx, 100));
    };
    drag(-53);
    EXPECT_EQ(form.Memo_New->width(), 300);
    EXPECT_EQ(form.Memo_Old->width(), 686 - 5 - 300);

    // The pane is 300 wide, so moving the bar right by 270 would leave it 30. It collapses to 0
    // instead, and the input pane takes all 681.
    drag(300 - 30);
    EXPECT_EQ(form.Splitter_ON->sizes(), (QList<int>{686 - 5, 0}));

    QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(2, 100));
    QTest::mouseMove(bar, QPoint(-200, 100));
    // The key arrives while the button is still down, so the drag is abandoned and the release
    // after it moves nothing.
    QTest::keyClick(form.Memo_Old, Qt::Key_Escape);
    QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(-200, 100));
    EXPECT_EQ(form.Splitter_ON->sizes(), (QList<int>{686 - 5, 0})) << "Escape leaves both panes as they were";
}

TEST_F(MainWindow, TabVisitsPanesTabsAndTheVisibleTabsBoxesInOrder)
{
    struct Tour {
        QWidget* page;
        std::vector<QWidget*> stops;
    };
    for (const Tour& tour :
         {Tour{form.TabSheet_Select, {form.Memo_Old, form.PageControl_CZCtrl->tabBar(), form.ComboBox_CZBDS, form.Memo_New}},
          Tour{form.TabSheet_Replace,
               {form.Memo_Old, form.PageControl_CZCtrl->tabBar(), form.ComboBox_THBDS, form.Edit_THMB, form.Memo_New}},
          Tour{form.TabSheet_FG, {form.Memo_Old, form.PageControl_CZCtrl->tabBar(), form.ComboBox_FGBDS, form.Memo_New}}}) {
        form.PageControl_CZCtrl->setCurrentWidget(tour.page);
        // Each tour starts in the result pane and ends there, so the stops form a full circle.
        // Setting the focus again gives every page the same start, whatever the page change did to
        // it.
        form.Memo_New->setFocus();
        for (QWidget* stop : tour.stops) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget* focus = QApplication::focusWidget();
            // An editable combo box and its line edit share the focus through a focus proxy, so
            // either of the two counts as having reached the stop.
            EXPECT_TRUE(focus == stop || focus->focusProxy() == stop || stop->focusProxy() == focus)
                << tour.page->objectName().toStdString() << ": " << focus->metaObject()->className();
        }
    }
}

TEST_F(MainWindow, ButtonsTakeNoFocus)
{
    form.Memo_Old->setFocus();
    for (QToolButton* button : form.findChildren<QToolButton*>()) {
        // Buttons on the pages behind count as invisible and are passed over, as are those the tab
        // control owns itself.
        if (button->parent() == form.PageControl_CZCtrl || !button->isVisible())
            continue;
        EXPECT_EQ(button->focusPolicy(), Qt::NoFocus) << button->objectName().toStdString();
    }
    clickSearch();
    EXPECT_EQ(QApplication::focusWidget(), form.Memo_Old);
}

// A speed button, its caption and its picture.
struct SpeedButtonRow {
    QToolButton* const TForm_Main::*button;
    std::u16string caption;
    const char* picture;
};

TEST_F(MainWindow, SpeedButtonsShowTheirRaisedFramePictureAndCaption)
{
    const std::vector<SpeedButtonRow> rows = {
        {&TForm_Main::SpeedButton_CZDR, u"读入", ":/images/load.xpm"},
        {&TForm_Main::SpeedButton_CZ, u"查找", ":/images/run.xpm"},
        {&TForm_Main::SpeedButton_CZBC, u"保存结果", ":/images/save.xpm"},
        {&TForm_Main::SpeedButton_THDR, u"读入", ":/images/load.xpm"},
        {&TForm_Main::SpeedButton_TH, u"替换", ":/images/run.xpm"},
        {&TForm_Main::SpeedButton_THBC, u"保存结果", ":/images/save.xpm"},
        {&TForm_Main::SpeedButton_FGDR, u"读入", ":/images/load.xpm"},
        {&TForm_Main::SpeedButton_FG, u"分割", ":/images/run.xpm"},
        {&TForm_Main::SpeedButton_FGBC, u"保存结果", ":/images/save.xpm"},
    };
    for (const SpeedButtonRow& row : rows) {
        QToolButton* button = form.*row.button;
        const std::string name = button->objectName().toStdString();
        // The button's parent is its tab page, which must be in front for the button to be drawn
        // and grabbed.
        form.PageControl_CZCtrl->setCurrentWidget(button->parentWidget());
        EXPECT_EQ(button->text(), QString::fromStdU16String(row.caption)) << name;
        EXPECT_EQ(button->toolButtonStyle(), Qt::ToolButtonTextBesideIcon) << name;
        // Both images are brought to one pixel format, so that only their content is compared.
        EXPECT_EQ(button->icon().pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32),
                  QImage(row.picture).convertToFormat(QImage::Format_ARGB32))
            << name;

        // Without the mouse over it the button still draws its frame: its edges differ from the
        // tab page just outside them.
        ASSERT_FALSE(button->underMouse()) << name;
        // The grab is one pixel larger than the button on each side. Row 0 and column 0 are
        // therefore the page and row 1 and column 1 the button's edge; at the bottom the edge is
        // row height - 2.
        const QImage around =
            button->parentWidget()->grab(button->geometry().adjusted(-1, -1, 1, 1)).toImage();
        const int middleX = around.width() / 2;
        const int middleY = around.height() / 2;
        EXPECT_NE(around.pixel(middleX, 1), around.pixel(middleX, 0)) << name << ": top edge";
        EXPECT_NE(around.pixel(1, middleY), around.pixel(0, middleY)) << name << ": left edge";
        EXPECT_NE(around.pixel(middleX, around.height() - 2), around.pixel(middleX, around.height() - 1))
            << name << ": bottom edge";
    }
}

TEST_F(MainWindow, PatternBoxCompletesFromTheFirstPresetWithoutRegardToCase)
{
    form.PageControl_CZCtrl->setCurrentWidget(form.TabSheet_Replace);
    form.ComboBox_THBDS->setFocus();
    QInputMethodEvent typed;
    // The bracket is committed as input method text, since keyClicks stands for plain key presses;
    // the two ASCII letters after it can be sent as keys.
    typed.setCommitString(QString::fromUtf8("【"));
    QApplication::sendEvent(form.ComboBox_THBDS->lineEdit(), &typed);
    QTest::keyClicks(form.ComboBox_THBDS->lineEdit(), "ip");

    const AnsiString ipPreset = form.ComboBox_THBDS->Item(2);
    EXPECT_EQ(form.ComboBox_THBDS->currentText().toLower(), shown(ipPreset).toLower());
    // Three characters were typed, so the completion leaves the rest, from position 3 on, selected
    // for further typing to replace.
    EXPECT_EQ(form.ComboBox_THBDS->lineEdit()->selectedText(), shown(ipPreset).mid(3));
}

TEST_F(MainWindow, MinimisingAndRestoringKeepsWhatWasTyped)
{
    form.PageControl_CZCtrl->setCurrentWidget(form.TabSheet_Replace);
    typeInto(form.ComboBox_THBDS, "typed");
    form.showMinimized();
    // Gives the event loop time to carry out the change of window state.
    QTest::qWait(20);
    form.showNormal();
    QTest::qWait(20);
    EXPECT_EQ(form.ComboBox_THBDS->Text(), "typed");
    EXPECT_EQ(form.ComboBox_THBDS->ItemCount(), 40);
}

TEST_F(MainWindow, F1DoesNothing)
{
    const AnsiString note = form.Memo_Old->Text();
    // A help window or message would appear as a further top-level widget, so the list must be the
    // same after the keys.
    const QWidgetList before = QApplication::topLevelWidgets();
    for (QWidget* target : std::vector<QWidget*>{form.Memo_Old, form.ComboBox_CZBDS}) {
        target->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1);
    }
    EXPECT_EQ(QApplication::topLevelWidgets(), before);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(form.Memo_Old->Text(), note);
}

TEST_F(MainWindow, ClosingAsksNothing)
{
    // The box is edited and a result is in the pane, so there would be something to ask about.
    typeInto(form.ComboBox_CZBDS, "o");
    clickSearch();
    EXPECT_TRUE(form.close());
    EXPECT_FALSE(form.isVisible());
}

}

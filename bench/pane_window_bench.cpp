// pane_window_bench: the text panes in the real window (offscreen platform), each step beside its
// floor measured in the same run. Times are processor milliseconds, the median of N runs.
//
//     pane_window_bench [--runs N] FILE     FILE: a large file of short lines (make_corpus)
//     pane_window_bench --memory FILE       peak memory of loading FILE into a pane and painting it
//
// The first form runs the second in a process of its own, so that its peak is the load's alone.
#include "Main.h"
#include "PaneBenchSupport.h"
#include "SampleText.h"

#include "codepage/cp936.h"
#include "regex/Regex.h"
#include "vcl/Application.h"

#include <QApplication>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using namespace panebench;

// A pane the size of the window's input pane, shown.
void showPane(TMemo& pane)
{
    // One fixed size for each pane keeps the painted area equal from run to run, so paint times
    // can be compared.
    pane.resize(434, 316);
    pane.show();
    // Waiting here keeps the first exposure out of the timed steps that follow. A pane that never
    // appears is only reported, and the run goes on.
    if (!QTest::qWaitForWindowExposed(&pane))
        std::fprintf(stderr, "the pane was not shown\n");
}

// repaint() paints before it returns, whereas update() would only queue the work for the event
// loop and the timed step would end too early.
void paint(TMemo& pane) { pane.viewport()->repaint(); }

void measureLoad(const char* path, Table& table)
{
    std::string bytes;
    table.add("floor: read the file", millisecondsOf([&] { bytes = readFile(path); }));
    // The source is the string filled by the row above, so this row contains no file reading.
    table.add("floor: copy it once into fresh memory", millisecondsOf([&] {
                  const std::string copy(bytes);
                  keep(copy.size());
              }));
    TMemo pane;
    showPane(pane);
    table.add("load the file into a pane and paint it", millisecondsOf([&] {
                  pane.LoadFromFile(path);
                  paint(pane);
              }));
}

// The Search and Split buttons on the sample text, from the click to the painted result, beside
// the operation alone; then copying the result to the clipboard beside decoding it.
void measureCommands(TForm_Main& form, const AnsiString& text, Table& table)
{
    form.Memo_Old->SetText(text);
    // Patterns are encoded to the same code page as the text, because the engine compares bytes:
    // the full-width comma becomes the two bytes A3 AC.
    const AnsiString searched = codepage::encode(u"[^，\\s]+");
    const AnsiString separators = codepage::encode(u"[，\\s]+");
    std::size_t matches = 0;
    table.add("Search [^，\\s]+ on 10 MB: the find-all alone", millisecondsOf([&] { matches = RegexFindAll(text, searched, 0)->Count; }));
    // The page and the pattern are set outside the timed step, which then holds only the click and
    // the painting.
    form.PageControl_CZCtrl->setCurrentWidget(form.TabSheet_Select);
    form.ComboBox_CZBDS->SetText(searched);
    table.add("Search [^，\\s]+ on 10 MB: click to painted result", millisecondsOf([&] {
                  QTest::mouseClick(form.SpeedButton_CZ, Qt::LeftButton);
                  paint(*form.Memo_New);
              }));
    // Each match ends with a line break, and the empty rest after the last break counts as a line
    // too: 3 matches give 4 lines.
    if (form.Memo_New->lineCount() != matches + 1)
        std::fprintf(stderr, "the result pane holds %zu lines for %zu matches\n", form.Memo_New->lineCount(), matches);

    form.Memo_New->selectAll();
    // Both copy rows need the Search result still in Memo_New, so they must come before the Split
    // click, which replaces it.
    table.add("copy the Search result: decoding it alone", millisecondsOf([&] { keep(codepage::decode(form.Memo_New->Text()).size()); }));
    table.add("copy the Search result: select all + copy to the clipboard", millisecondsOf([&] {
                  form.Memo_New->selectAll();
                  form.Memo_New->copy();
              }));

    table.add("Split [，\\s]+ on 10 MB: the split alone", millisecondsOf([&] { keep(RegexSplit(text, separators, 0)->Count()); }));
    form.PageControl_CZCtrl->setCurrentWidget(form.TabSheet_FG);
    form.ComboBox_FGBDS->SetText(separators);
    table.add("Split [，\\s]+ on 10 MB: click to painted result", millisecondsOf([&] {
                  QTest::mouseClick(form.SpeedButton_FG, Qt::LeftButton);
                  paint(*form.Memo_New);
              }));
    // The match count is still the Search's, while the lines are those of the Split result now in
    // the pane.
    std::printf("(%zu matches, result %zu lines)\n", matches, form.Memo_New->lineCount());
}

// Keys as a user presses them in the pane, each step until the pane has painted.
void measureEditing(const std::string& name, TMemo& pane, std::string text, Table& table)
{
    // The text is moved into the pane, so no copy is timed; a second call of this step would find
    // the string moved from.
    table.add(name + ": set the text and paint", millisecondsOf([&] {
                  pane.setText(std::move(text));
                  paint(pane);
              }));
    pane.setFocus();
    const auto press = [&](Qt::Key key, Qt::KeyboardModifiers modifiers) {
        QTest::keyClick(&pane, key, modifiers);
        paint(pane);
    };
    // Nothing has changed since the last paint, so this row is the floor for the key rows below.
    table.add(name + ": repaint", millisecondsOf([&] { paint(pane); }));
    // The rows depend on their order: the caret jump is timed by itself, the keystroke then
    // happens at the end, and Backspace removes the letter it added.
    table.add(name + ": Ctrl+End and paint", millisecondsOf([&] { press(Qt::Key_End, Qt::ControlModifier); }));
    table.add(name + ": keystroke at the end and paint", millisecondsOf([&] { press(Qt::Key_A, Qt::NoModifier); }));
    table.add(name + ": Backspace at the end and paint", millisecondsOf([&] { press(Qt::Key_Backspace, Qt::NoModifier); }));
    table.add(name + ": Ctrl+Home and paint", millisecondsOf([&] { press(Qt::Key_Home, Qt::ControlModifier); }));
    table.add(name + ": keystroke at the start and paint", millisecondsOf([&] { press(Qt::Key_A, Qt::NoModifier); }));
    // The size is taken after the letter typed at the start, which is still in the text. The empty
    // selection only places the caret, and the untimed paint keeps the scrolling there out of the
    // next row.
    const std::size_t middle = pane.text().size() / 2;
    pane.select(middle, middle);
    paint(pane);
    table.add(name + ": keystroke in the middle and paint", millisecondsOf([&] { press(Qt::Key_A, Qt::NoModifier); }));
    table.add(name + ": Enter in the middle and paint", millisecondsOf([&] { press(Qt::Key_Return, Qt::NoModifier); }));
    table.add(name + ": PgDn and paint", millisecondsOf([&] { press(Qt::Key_PageDown, Qt::NoModifier); }));
}

// The peak is a high-water mark that never falls, so it is read once the empty pane is shown and
// again after the load; the difference leaves out what start-up needed.
int measureMemory(const char* path)
{
    TMemo pane;
    showPane(pane);
    const long before = maxResidentKilobytes();
    pane.LoadFromFile(path);
    paint(pane);
    const double size = static_cast<double>(pane.Text().size());
    // For a text of 1,024,000 bytes and a peak 1,500 KB higher, this gives (1,536,000 - 1,024,000)
    // / 1,024,000 = 0.50.
    std::printf("%-62s %10.2f x the file\n", "peak memory beyond the file: load into a pane and paint",
                (static_cast<double>(maxResidentKilobytes() - before) * 1024 - size) / size);
    return 0;
}

}

int main(int argc, char* argv[])
{
    // Qt chooses its platform while the application object is constructed, so this must come
    // first. A value already in the environment wins.
    if (!std::getenv("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication application(argc, argv);
    try {
        if (argc == 3 && std::strcmp(argv[1], "--memory") == 0)
            return measureMemory(argv[2]);
        int runs = 3;
        int argument = 1;
        if (argc == 4 && std::strcmp(argv[1], "--runs") == 0) {
            // atoi gives 0 for a word that is no number, and the lower bound turns that into one
            // run.
            runs = std::max(1, std::atoi(argv[2]));
            argument = 3;
        }
        // FILE must be the last argument: "--runs 5 FILE" has argc 4 and argument 3, a lone FILE
        // has argc 2 and argument 1.
        if (argc != argument + 1) {
            std::fprintf(stderr, "usage: pane_window_bench [--runs N] FILE | --memory FILE\n");
            return 2;
        }
        const char* path = argv[argument];
        const std::string memory = std::string("'") + argv[0] + "' --memory '" + path + "'";
        // system() returns only when the child has ended, so the two processes never compete
        // during the timings. The child inherits the platform setting; its failure does not stop
        // the timings.
        if (std::system(memory.c_str()) != 0)
            std::fprintf(stderr, "the memory run failed\n");

        const AnsiString sample = makeSampleText(10 * 1000 * 1000);
        Table table;
        for (int run = 0; run < runs; ++run) {
            measureLoad(path, table);
            {
                // The inner scope destroys the window and the texts it holds before the editing
                // rows start.
                TForm_Main form;
                form.show();
                if (!QTest::qWaitForWindowExposed(&form))
                    std::fprintf(stderr, "the window was not shown\n");
                measureCommands(form, sample, table);
            }
            TMemo pane;
            showPane(pane);
            // The file is read while the arguments are evaluated, outside the timed steps. The
            // next call reuses the pane, so its first row also includes replacing this text.
            measureEditing("the file", pane, readFile(path), table);
            measureEditing("20 MB line", pane, longChineseLine(20 * 1000 * 1000), table);
        }
        table.print();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}

// marks_bench: what the marks of a command cost in the real window (offscreen platform), each beside
// its peer measured in the same run: a click on Search, Replace and Split from the click to both
// panes painted, beside the same command run as it ran before it marked anything; the peak memory
// of each, in processes of their own; a repaint of a screenful of marks beside one without; F3.
// Times are processor milliseconds, the median of N runs.
//
//     marks_bench [--runs N]
//     marks_bench --memory search|replace|split marked|unmarked     (the peak of one command)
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

const AnsiString searched = codepage::encode(u"[^，\\s]+");
const AnsiString separators = codepage::encode(u"[，\\s]+");
const AnsiString replacement = "<$0>";

void paint(TForm_Main& form)
{
    form.Memo_Old->viewport()->repaint();
    form.Memo_New->viewport()->repaint();
}

// The window with the sample text, each box holding its command's pattern.
void prepare(TForm_Main& form, AnsiString text)
{
    form.show();
    if (!QTest::qWaitForWindowExposed(&form))
        std::fprintf(stderr, "the window was not shown\n");
    form.Memo_Old->SetText(std::move(text));
    form.ComboBox_CZBDS->SetText(searched);
    form.ComboBox_THBDS->SetText(searched);
    form.Edit_THMB->setText(QString::fromLatin1(replacement.c_str()));
    form.ComboBox_FGBDS->SetText(separators);
    paint(form);
}

// A click on the command's button, as the window runs it now: marks and status line included.
void clickMarked(TForm_Main& form, const std::string& command)
{
    QToolButton* button = command == "search" ? form.SpeedButton_CZ : command == "replace" ? form.SpeedButton_TH : form.SpeedButton_FG;
    QTest::mouseClick(button, Qt::LeftButton);
    paint(form);
}

// The same command as the handler ran it before it marked anything: the operation, the result
// into the result pane, both panes painted.
void runUnmarked(TForm_Main& form, const std::string& command)
{
    const AnsiString& text = form.Memo_Old->Text();
    if (command == "search") {
        form.Memo_New->Clear();
        const auto matches = RegexFindAll(text, searched, 0);
        AnsiString result;
        form.MatchesToText(*matches, result);
        form.Memo_New->SetText(std::move(result));
    } else if (command == "replace") {
        AnsiString output;
        if (!RegexReplace(text, searched, output, replacement, 0))
            output = text;
        form.Memo_New->SetText(std::move(output));
    } else {
        form.Memo_New->SetLines(*RegexSplit(text, separators, 0));
    }
    paint(form);
}

int measureMemory(const std::string& command, const std::string& way)
{
    TForm_Main form;
    prepare(form, makeSampleText(10 * 1000 * 1000));
    const long before = maxResidentKilobytes();
    if (way == "marked")
        clickMarked(form, command);
    else
        runUnmarked(form, command);
    std::printf("%ld %zu\n", maxResidentKilobytes() - before, form.Memo_Old->marks().size());
    return 0;
}

// Runs this program for one command's peak memory; returns the kilobytes beyond its start, and the
// marks it made.
std::pair<long, std::size_t> peakOf(const char* self, const std::string& command, const std::string& way)
{
    const std::string line = std::string("'") + self + "' --memory " + command + " " + way;
    FILE* child = popen(line.c_str(), "r");
    long kilobytes = -1;
    std::size_t marks = 0;
    if (!child || std::fscanf(child, "%ld %zu", &kilobytes, &marks) != 2)
        std::fprintf(stderr, "the memory run failed: %s\n", line.c_str());
    if (child)
        pclose(child);
    return {kilobytes, marks};
}

}

int main(int argc, char* argv[])
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication application(argc, argv);
    try {
        if (argc == 4 && std::strcmp(argv[1], "--memory") == 0)
            return measureMemory(argv[2], argv[3]);
        int runs = 5;
        if (argc == 3 && std::strcmp(argv[1], "--runs") == 0)
            runs = std::max(1, std::atoi(argv[2]));
        else if (argc != 1) {
            std::fprintf(stderr, "usage: marks_bench [--runs N] | --memory search|replace|split marked|unmarked\n");
            return 2;
        }

        const AnsiString sample = makeSampleText(10 * 1000 * 1000);
        Table table;
        std::size_t matches = 0;
        for (int run = 0; run < runs; ++run) {
            TForm_Main form;
            prepare(form, sample);
            for (const std::string command : {"search", "replace", "split"}) {
                // In turn, so that a slow spell of the machine falls on both alike, and each first
                // in every other run, so that neither always finds the other's result to replace.
                const auto unmarked = [&] {
                    table.add(command + ": as before, without marks, to both panes painted",
                              millisecondsOf([&] { runUnmarked(form, command); }));
                };
                const auto marked = [&] {
                    table.add(command + ": click with marks and status line, to both panes painted",
                              millisecondsOf([&] { clickMarked(form, command); }));
                };
                if (run % 2 == 0) {
                    unmarked();
                    marked();
                } else {
                    marked();
                    unmarked();
                }
            }

            // The operations alone, with their matches told and kept, and without.
            table.add("split alone", millisecondsOf([&] { keep(RegexSplit(sample, separators, 0)->Count()); }));
            table.add("split alone, each match kept as a mark", millisecondsOf([&] {
                          textpane::Marks kept;
                          keep(RegexSplit(sample, separators, 0, [&kept](std::int32_t offset, std::int32_t length, std::int64_t) {
                                   kept.push_back({static_cast<std::uint32_t>(offset), static_cast<std::uint32_t>(length)});
                               })->Count());
                      }));

            // A screenful of marks: every word of the sample's rows is one.
            clickMarked(form, "search");
            matches = form.Memo_Old->marks().size();
            form.Memo_Old->select(sample.size() / 2, sample.size() / 2);
            table.add("repaint of the input pane, a screenful of marks", millisecondsOf([&] { form.Memo_Old->viewport()->repaint(); }));
            const textpane::Marks marks = form.Memo_Old->marks();
            form.Memo_Old->setMarks({});
            table.add("repaint of the input pane, no marks", millisecondsOf([&] { form.Memo_Old->viewport()->repaint(); }));
            form.Memo_Old->setMarks(marks);

            // F3 and Shift+F3 from the middle of a million matches, each step with its paint; the
            // first Shift+F3 from the start goes round to the last match.
            form.Memo_Old->setFocus();
            const int steps = 200;
            table.add("F3, one step, painted", millisecondsOf([&] {
                          for (int step = 0; step < steps; ++step) {
                              QTest::keyClick(form.Memo_Old, Qt::Key_F3);
                              form.Memo_Old->viewport()->repaint();
                          }
                      }) / steps);
            form.Memo_Old->select(0, 0);
            table.add("Shift+F3 from the start round to the last match, painted", millisecondsOf([&] {
                          QTest::keyClick(form.Memo_Old, Qt::Key_F3, Qt::ShiftModifier);
                          form.Memo_Old->viewport()->repaint();
                      }));
        }
        std::printf("%zu matches of [^，\\s]+ in the 10 MB sample\n", matches);
        table.print();

        for (const std::string command : {"search", "replace", "split"}) {
            const auto [unmarked, none] = peakOf(argv[0], command, "unmarked");
            const auto [marked, count] = peakOf(argv[0], command, "marked");
            std::printf("%-8s peak beyond the start: as before %ld KiB, with marks %ld KiB: %.2f bytes a match more (%zu marks)\n",
                        command.c_str(), unmarked, marked,
                        count ? static_cast<double>(marked - unmarked) * 1024 / static_cast<double>(count) : 0.0, count);
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}

// Times the run commands' work through the window's background path (a worker thread, its engine
// calls watched by a control, the window's thread waiting in its event loop) beside the same work
// called directly on the window's thread, and the time from Escape to a usable window during a long
// Search on a large text. Work times are processor time of the process (every thread), the median
// of 21 runs taken in turn (on a shared machine the median of eleven still swung by a third);
// Escape is wall time, what the user waits.
//
//     background_bench [FILE | megabytes]   (FILE: a corpus of make_corpus, loaded as the window
//                                            loads it; else the sample text, 100 MB by default;
//                                            runs on the offscreen platform)
#include "Main.h"
#include "SampleText.h"

#include "regex/Regex.h"
#include "regex/RegexControl.h"
#include "rtl/TextFile.h"
#include "vcl/Application.h"
#include "vcl/BackgroundWork.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

namespace {

double processorSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

template <typename Step>
double secondsOf(Step step)
{
    const double start = processorSeconds();
    step();
    return processorSeconds() - start;
}

// The window's background path, as its run commands take it.
void inBackground(TStatusBar& bar, const AnsiString& text, const std::function<void()>& work)
{
    TRegexControl control;
    const double size = static_cast<double>(std::max<std::size_t>(text.size(), 1));
    vcl::runInBackground(
        bar,
        [&] {
            const TRegexControl::Watching watching(control);
            work();
        },
        {[&] { return static_cast<double>(control.Progress()) / size; }, [&] { control.Cancel(); },
         [] { return true; }});
}

struct Row {
    const char* name;
    std::function<std::size_t(const AnsiString&)> work; // returns a count, so that nothing is left out
};

// Runs of each work, the median taken.
constexpr int runs = 21;

void compareWork(const AnsiString& text)
{
    const AnsiString email = "[_a-zA-Z\\d\\-\\.]+@[_a-zA-Z\\d\\-]+(\\.[_a-zA-Z\\d\\-]+)+";
    const AnsiString octet = "((25[0-5])|(2[0-4]\\d)|(1\\d\\d)|([1-9]\\d)|\\d)";
    const AnsiString ipv4 = octet + "(\\." + octet + "){3}";
    const auto findAll = [](AnsiString pattern) {
        return [pattern](const AnsiString& input) {
            return static_cast<std::size_t>(RegexFindAll(input, pattern, 0)->Count);
        };
    };
    const std::vector<Row> rows = {
        {"find-all e-mail", findAll(email)},
        {"find-all IPv4", findAll(ipv4)},
        {"find-all [\\u4e00-\\u9fa5]", findAll("[\\u4e00-\\u9fa5]")},
        {"find-all \\d+", findAll("\\d+")},
        {"replace \\d+ by <$0>",
         [](const AnsiString& input) {
             AnsiString output;
             RegexReplace(input, "\\d+", output, "<$0>", 0);
             return output.size();
         }},
        {"split [\\u4e00-\\u9fa5]+",
         [](const AnsiString& input) { return static_cast<std::size_t>(RegexSplit(input, "[\\u4e00-\\u9fa5]+", 0)->Count()); }},
    };
    TStatusBar bar;
    std::printf("%-28s %10s %12s %7s %s\n", "work", "direct-s", "background-s", "ratio", "(limit 1.05)");
    for (const Row& row : rows) {
        std::vector<double> direct, background;
        std::size_t directCount = 0, backgroundCount = 0;
        // In turn, each first in every other run, so that a slow spell of the machine or memory
        // freed by the run before falls on both alike.
        for (int run = 0; run < runs; ++run) {
            const auto directRun = [&] { direct.push_back(secondsOf([&] { directCount = row.work(text); })); };
            const auto backgroundRun = [&] {
                background.push_back(secondsOf([&] { inBackground(bar, text, [&] { backgroundCount = row.work(text); }); }));
            };
            if (run % 2 == 0) {
                directRun();
                backgroundRun();
            } else {
                backgroundRun();
                directRun();
            }
        }
        const double ratio = median(background) / median(direct);
        std::printf("%-28s %10.3f %12.3f %7.3f %s%s\n", row.name, median(direct), median(background), ratio,
                    ratio <= 1.05 ? "within" : "OVER", directCount == backgroundCount ? "" : " (counts differ)");
        std::fflush(stdout);
    }
}

// From Escape, pressed while a slow Search runs, to the window taking input again: the click that
// started the Search has returned and the pane takes a key.
void escapeToUsable(const AnsiString& text)
{
    TForm_Main form;
    form.show();
    if (!QTest::qWaitForWindowExposed(&form))
        std::fprintf(stderr, "the window was not shown\n");
    form.Memo_Old->SetText(text);
    // Tries every start of every line and finds nothing; the look-ahead keeps it on PCRE2, which the
    // byte automaton would otherwise run at a byte a step.
    const AnsiString slow = "(.*?,){11}(?=P)";

    std::vector<double> toUsable, idle;
    for (int run = 0; run < 5; ++run) {
        form.ComboBox_CZBDS->SetText(slow);
        QElapsedTimer sinceEscape;
        QTimer::singleShot(600, &form, [&] {
            sinceEscape.start();
            QTest::keyClick(form.Memo_Old, Qt::Key_Escape);
        });
        QTest::mouseClick(form.SpeedButton_CZ, Qt::LeftButton);
        QApplication::processEvents();
        toUsable.push_back(static_cast<double>(sinceEscape.nsecsElapsed()) / 1e6);
        if (form.StatusBar_ZHuangTai->currentMessage() != QStringLiteral(u"已取消"))
            std::fprintf(stderr, "run %d was not cancelled: %s\n", run,
                         form.StatusBar_ZHuangTai->currentMessage().toLocal8Bit().constData());
        // The floor: the same window, idle, taking a key and going back to its loop.
        QElapsedTimer key;
        key.start();
        QTest::keyClick(form.Memo_Old, Qt::Key_Escape);
        QApplication::processEvents();
        idle.push_back(static_cast<double>(key.nsecsElapsed()) / 1e6);
    }
    std::printf("Escape to a usable window during Search %s on %.0f MB: median %.1f ms (worst %.1f) | idle window's "
                "key %.2f ms | limit 100 ms: %s\n",
                slow.c_str(), static_cast<double>(text.size()) / 1e6, median(toUsable),
                *std::max_element(toUsable.begin(), toUsable.end()), median(idle),
                *std::max_element(toUsable.begin(), toUsable.end()) < 100 ? "within" : "OVER");
}

}

int main(int argc, char* argv[])
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    TApplication application(argc, argv);
    Application->SetTitle("Sifmark");
    const std::string source = argc > 1 ? argv[1] : "100";
    const bool sample = source.find_first_not_of("0123456789") == std::string::npos;
    const AnsiString text = sample ? makeSampleText(std::stoul(source) * 1000 * 1000) : LoadTextFile(source);
    std::printf("%s: %.0f MB, processor seconds, median of %d taken in turn\n",
                sample ? "sample text" : source.c_str(), static_cast<double>(text.size()) / 1e6, runs);
    compareWork(text);
    escapeToUsable(text);
    return 0;
}

// Times the Search button on large inputs beside what it is made of: the engine's find-all and the
// result pane showing the result. Also gives the input pane's cost of showing the text. Times are
// processor time of the process, which a shared machine disturbs less than the wall clock.
//
//     window_bench [megabytes ...]        (default: 10 100; runs on the offscreen platform)
#include "Main.h"
#include "SampleText.h"

#include "codepage/cp936.h"
#include "regex/Regex.h"
#include "vcl/Application.h"

#include <QApplication>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

namespace {

double processorSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

template <typename Step>
double secondsOf(Step step)
{
    const double start = processorSeconds();
    step();
    QApplication::processEvents(); // the pane lays out and paints what it was given
    return processorSeconds() - start;
}

void measure(std::size_t megabytes)
{
    const AnsiString text = makeSampleText(megabytes * 1000 * 1000);
    TForm_Main form;
    form.show();
    if (!QTest::qWaitForWindowExposed(&form))
        std::fprintf(stderr, "the window was not shown\n");

    const double inputPane = secondsOf([&] { form.Memo_Old->SetText(text); });
    const AnsiString labelled = form.ComboBox_CZBDS->Item(0);
    const AnsiString pattern = labelled.substr(labelled.find("\xA1\xBF") + 2);

    // Best of three: each click replaces the result the previous one left, as a user's second
    // click does, so the result pane's cost is emptying it and showing the new result.
    double click = 1e9, engine = 1e9, resultPane = 1e9;
    std::int32_t matches = 0;
    AnsiString result;
    for (int run = 0; run < 3; ++run) {
        form.ComboBox_CZBDS->SetText(labelled);
        click = std::min(click, secondsOf([&] { QTest::mouseClick(form.SpeedButton_CZ, Qt::LeftButton); }));
        result = form.Memo_New->Text();
        engine = std::min(engine, secondsOf([&] { matches = RegexFindAll(text, pattern, 0)->Count; }));
        resultPane = std::min(resultPane, secondsOf([&] {
            form.Memo_New->Clear();
            form.Memo_New->SetText(result);
        }));
    }

    const double parts = engine + resultPane;
    std::printf("%4zu MB, %d matches, result %.1f MB: input pane %.3f s | best Search click %.3f s = engine %.3f s + "
                "result pane %.3f s + window %.3f s (%+.1f%%)\n",
                megabytes, matches, static_cast<double>(result.size()) / 1e6, inputPane, click, engine, resultPane,
                click - parts, 100.0 * (click - parts) / parts);
    std::fflush(stdout);
}

}

int main(int argc, char* argv[])
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication application(argc, argv);
    if (argc < 2) {
        measure(10);
        measure(100);
    }
    for (int i = 1; i < argc; ++i)
        measure(static_cast<std::size_t>(std::atoi(argv[i])));
    return 0;
}

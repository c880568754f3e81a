// preview_bench: a keystroke while the live preview works on a large text, in the real window
// (offscreen platform), beside the same keystroke with no preview running, measured in the same
// run. Each step is timed from the key to its box or pane painted, in wall-clock milliseconds (what
// the user waits for) and in the window thread's processor milliseconds; the median of N runs.
//
//     preview_bench [--runs N] [--megabytes M]      M: the sample text's size, 100 unless told
#include "LivePreview.h"
#include "Main.h"
#include "PaneBenchSupport.h"
#include "SampleText.h"

#include "vcl/Application.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <string>

namespace {

using namespace panebench;

// The Search preset's pattern of the marks benchmark: about a million matches on 10 MB.
constexpr const char* previewedPattern = "[^\xA3\xAC\\s]+";

double threadMilliseconds()
{
    timespec time{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
    return static_cast<double>(time.tv_sec) * 1e3 + static_cast<double>(time.tv_nsec) * 1e-6;
}

// Runs step and adds its wall-clock and window-thread times to the table under name.
void measure(Table& table, const std::string& name, const std::function<void()>& step)
{
    const double thread = threadMilliseconds();
    const auto started = std::chrono::steady_clock::now();
    step();
    const std::chrono::duration<double, std::milli> wall = std::chrono::steady_clock::now() - started;
    table.add(name + " (wall)", wall.count());
    table.add(name + " (window thread)", threadMilliseconds() - thread);
}

// Waits long enough for a preview to start after the last keystroke.
void waitForThePause() { QTest::qWait(static_cast<int>(LivePreview::pause.count()) + 150); }

// Waits until the preview shows its result or says it stopped, so that none runs any more.
void waitForThePreview(TForm_Main& form)
{
    form.StatusBar_ZHuangTai->SetText(AnsiString());
    if (!QTest::qWaitFor([&] { return !form.StatusBar_ZHuangTai->currentMessage().isEmpty(); },
                         static_cast<int>(LivePreview::limit.count()) * 3))
        std::fprintf(stderr, "the preview showed nothing\n");
}

// Types key into the focused box (with its text: a printable one) and paints the box.
void press(QLineEdit* box, Qt::Key key)
{
    QTest::keyClick(box, key);
    box->repaint();
}

// Each run starts with the pattern and one letter more in the box, no preview running.
void run(TForm_Main& form, Table& table)
{
    QLineEdit* box = form.ComboBox_CZBDS->lineEdit();
    form.ComboBox_CZBDS->setFocus();

    measure(table, "key in the pattern box, no preview running", [&] { press(box, Qt::Key_A); });
    QTest::keyClick(box, Qt::Key_Backspace);
    QTest::keyClick(box, Qt::Key_Backspace);
    // The preview of the pattern itself now starts, and runs past the next key.
    waitForThePause();
    measure(table, "key in the pattern box while a preview runs", [&] { press(box, Qt::Key_A); });
    waitForThePreview(form);

    // A keystroke in the input pane drops the preview and waits for its thread.
    const auto keyInPane = [&] {
        QTest::keyClick(form.Memo_Old, Qt::Key_A);
        form.Memo_Old->viewport()->repaint();
    };
    form.Memo_Old->setFocus();
    measure(table, "key in the input pane, no preview running", keyInPane);
    form.ComboBox_CZBDS->setFocus();
    QTest::keyClick(box, Qt::Key_Backspace);
    waitForThePause();
    form.Memo_Old->setFocus();
    measure(table, "key in the input pane while a preview runs", keyInPane);
    // The text and the box as at the start.
    form.Memo_Old->undo();
    form.ComboBox_CZBDS->setFocus();
    QTest::keyClick(box, Qt::Key_A);
    waitForThePreview(form);

    // What a preview working on a copy of its own would pay at each start instead.
    measure(table, "copy of the input pane's text", [&] {
        const AnsiString copy(form.Memo_Old->Text());
        keep(copy.size());
    });
}

}

int main(int argc, char** argv)
{
    int runs = 7;
    std::size_t megabytes = 100;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--runs") == 0)
            runs = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--megabytes") == 0)
            megabytes = static_cast<std::size_t>(std::atol(argv[i + 1]));
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication application(argc, argv);
    TForm_Main form;
    form.show();
    if (!QTest::qWaitForWindowExposed(&form))
        std::fprintf(stderr, "the window was not shown\n");
    form.Memo_Old->SetText(makeSampleText(megabytes * 1000 * 1000));

    // How long the preview of the pattern itself runs, and what it says.
    form.ComboBox_CZBDS->SetText(AnsiString(previewedPattern) + "a");
    form.ComboBox_CZBDS->setFocus();
    QTest::keyClick(form.ComboBox_CZBDS->lineEdit(), Qt::Key_End);
    QTest::keyClick(form.ComboBox_CZBDS->lineEdit(), Qt::Key_Backspace);
    const auto typed = std::chrono::steady_clock::now();
    waitForThePreview(form);
    const std::chrono::duration<double, std::milli> previewed = std::chrono::steady_clock::now() - typed;
    std::printf("preview of the pattern alone: %.0f ms after the key: %s\n", previewed.count(),
                form.StatusBar_ZHuangTai->currentMessage().toStdString().c_str());
    QTest::keyClick(form.ComboBox_CZBDS->lineEdit(), Qt::Key_A);
    waitForThePreview(form);

    Table table;
    for (int i = 0; i < runs; ++i)
        run(form, table);
    std::printf("%zu MB sample text, Search preview of %s, median of %d runs\n", megabytes, "[^，\\s]+", runs);
    table.print();
    return 0;
}

// Loads and saves a large text file the way the panes do, for bench/file_bench.sh to time beside cp.
//
//     file_bench load FILE        LoadTextFile: one read, line breaks made CR LF
//     file_bench save FILE OUT    loads FILE, then SaveTextFile writes the text to OUT
//     file_bench pane FILE        TMemo::LoadFromFile into a shown pane (offscreen platform)
//
// Prints the wall seconds of the step itself; the script measures the whole process.
#include "rtl/Exception.h"
#include "rtl/TextFile.h"
#include "vcl/Memo.h"

#include <QApplication>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>

namespace {

double secondsOf(const std::function<void()>& step)
{
    const auto start = std::chrono::steady_clock::now();
    step();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

int usage()
{
    std::fprintf(stderr, "usage: file_bench load FILE | save FILE OUT | pane FILE\n");
    return 2;
}

}

int main(int argc, char** argv)
{
    if (argc < 3)
        return usage();
    const std::string mode = argv[1];
    try {
        if (mode == "load" && argc == 3) {
            AnsiString text;
            const double seconds = secondsOf([&] { text = LoadTextFile(argv[2]); });
            std::printf("load %.3f s, %zu bytes\n", seconds, text.size());
        } else if (mode == "save" && argc == 4) {
            const AnsiString text = LoadTextFile(argv[2]);
            const double seconds = secondsOf([&] { SaveTextFile(argv[3], text); });
            std::printf("save %.3f s, %zu bytes\n", seconds, text.size());
        } else if (mode == "pane" && argc == 3) {
            QApplication application(argc, argv);
            TMemo pane;
            pane.resize(800, 600);
            pane.show();
            const double seconds = secondsOf([&] {
                pane.LoadFromFile(argv[2]);
                QApplication::processEvents(); // the pane lays out and paints what it was given
            });
            std::printf("pane %.3f s, %zu bytes\n", seconds, pane.Text().size());
        } else {
            return usage();
        }
    } catch (const Exception& error) {
        std::fprintf(stderr, "%s\n", error.Message().c_str());
        return 1;
    }
    return 0;
}

// pane_accessibility_bench: a pane's accessible text calls, as a screen reader makes them, on a
// large file of short lines and on a 20 MB line of Chinese without a break, beside a repaint of
// the same pane measured in the same run. Times are processor milliseconds, the median of N runs.
//
//     pane_accessibility_bench [--runs N] FILE     FILE: a large file of short lines (make_corpus)
//
// The platform's accessibility is switched on as a screen reader switches it on, so that the pane
// follows its text in characters and sends its events, as on the desktop's accessibility bus.
#include "PaneBenchSupport.h"

#include "textpane/TextPane.h"

#include <QAccessible>
#include <QApplication>
#include <QTest>
#include <QtGui/private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using namespace panebench;
using textpane::TextPane;

// Events go nowhere: the bus's own cost is the bus's, not the pane's.
void dropEvent(QAccessibleEvent*) {}

void setAccessibilityActive(bool active)
{
    QGuiApplicationPrivate::platformIntegration()->accessibility()->setActive(active);
}

void measure(const std::string& name, std::string text, Table& table)
{
    {
        // The peer: the same text into a pane while no screen reader listens.
        setAccessibilityActive(false);
        TextPane quiet;
        quiet.resize(434, 316);
        quiet.show();
        if (!QTest::qWaitForWindowExposed(&quiet))
            std::fprintf(stderr, "the pane was not shown\n");
        std::string copy = text;
        table.add(name + ": peer: set the text and paint, the accessibility off", millisecondsOf([&] {
                      quiet.setText(std::move(copy));
                      quiet.viewport()->repaint();
                  }));
        setAccessibilityActive(true);
    }
    TextPane pane;
    pane.resize(434, 316);
    pane.show();
    if (!QTest::qWaitForWindowExposed(&pane))
        std::fprintf(stderr, "the pane was not shown\n");
    pane.setFocus();
    const auto paint = [&] { pane.viewport()->repaint(); };
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&pane);
    QAccessibleTextInterface* characters = accessible->textInterface();

    table.add(name + ": set the text and paint, the accessibility on", millisecondsOf([&] {
                  pane.setText(std::move(text));
                  paint();
              }));
    table.add(name + ": peer: repaint", millisecondsOf(paint));
    const auto calls = [&](const std::string& where) {
        table.add(name + ", " + where + ": character count", millisecondsOf([&] { keep(characters->characterCount()); }));
        table.add(name + ", " + where + ": caret offset", millisecondsOf([&] { keep(characters->cursorPosition()); }));
        table.add(name + ", " + where + ": text at the caret, by line", millisecondsOf([&] {
                      int start = 0, end = 0;
                      const int caret = characters->cursorPosition();
                      keep(characters->textAtOffset(caret, QAccessible::LineBoundary, &start, &end).size());
                  }));
        table.add(name + ", " + where + ": text at the caret, by word", millisecondsOf([&] {
                      int start = 0, end = 0;
                      const int caret = characters->cursorPosition();
                      keep(characters->textAtOffset(caret, QAccessible::WordBoundary, &start, &end).size());
                  }));
    };
    calls("caret at the start");
    const std::size_t middle = pane.text().size() / 2;
    pane.select(middle, middle);
    calls("caret in the middle");
    table.add(name + ": keystroke in the middle with its events, and paint", millisecondsOf([&] {
                  QTest::keyClick(&pane, Qt::Key_A);
                  paint();
              }));
    table.add(name + ": Ctrl+End with its events, and paint", millisecondsOf([&] {
                  QTest::keyClick(&pane, Qt::Key_End, Qt::ControlModifier);
                  paint();
              }));
    calls("caret at the end");
    table.add(name + ": keystroke at the end with its events, and paint", millisecondsOf([&] {
                  QTest::keyClick(&pane, Qt::Key_A);
                  paint();
              }));
}

}

int main(int argc, char* argv[])
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QAccessible::installUpdateHandler(dropEvent);
    int runs = 5;
    int argument = 1;
    if (argc == 4 && std::strcmp(argv[1], "--runs") == 0) {
        runs = std::max(1, std::atoi(argv[2]));
        argument = 3;
    }
    if (argc != argument + 1) {
        std::fprintf(stderr, "usage: pane_accessibility_bench [--runs N] FILE\n");
        return 2;
    }
    try {
        Table table;
        for (int run = 0; run < runs; ++run) {
            measure("the file", readFile(argv[argument]), table);
            measure("20 MB line", longChineseLine(20 * 1000 * 1000), table);
        }
        table.print();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}

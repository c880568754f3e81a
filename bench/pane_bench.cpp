// pane_bench: the text pane's model on a large file of short lines and on a 20 MB line without a
// break, beside the floors measured in the same run: reading the file and copying it once.
//
//     pane_bench [--runs N] FILE
//
// Prints processor milliseconds, the median of N runs (5 unless given), and the peak memory beyond
// the text's bytes, measured in a child process of its own.
#include "PaneBenchSupport.h"

#include "textpane/TextBuffer.h"

#include <sys/wait.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>

using textpane::TextBuffer;

namespace {

using namespace panebench;

// The steps share one buffer and run in order: each offset counts the bytes that earlier steps
// inserted or removed, so moving a step changes what the later ones measure.
void keystrokesInLargeText(const char* path, Table& table)
{
    // This read is not timed. It usually leaves the file in the system's cache, so the timed read
    // below mostly costs the copying.
    std::string bytes = readFile(path);
    table.add("floor: read the file", millisecondsOf([&] { bytes = readFile(path); }));
    table.add("floor: copy it once into fresh memory", millisecondsOf([&] {
                  const std::string copy(bytes);
                  keep(copy.size());
              }));
    TextBuffer buffer;
    // The bytes are moved into the buffer, so from here on sizes come from the buffer, not from
    // the string.
    table.add("setText (take over + line index)", millisecondsOf([&] { buffer.setText(std::move(bytes)); }));
    const std::size_t size = buffer.size();
    table.add("caret to the end (lineOf, lineStart, previousCharacter)", millisecondsOf([&] {
                  const std::size_t line = buffer.lineOf(size);
                  keep(buffer.lineStart(line) + buffer.lineEnd(line) + buffer.previousCharacter(size));
              }));
    table.add("keystroke at the end", millisecondsOf([&] { buffer.replace({size, size}, "a"); }));
    // size is still the length before typing: with 100 bytes, "a" went in at 100 and "b" goes in
    // right behind it at 101.
    table.add("keystroke at the end, typing on", millisecondsOf([&] { buffer.replace({size + 1, size + 1}, "b"); }));
    table.add("keystroke at the start after typing at the end",
              millisecondsOf([&] { buffer.replace({0, 0}, "a"); }));
    table.add("keystroke at the start, typing on", millisecondsOf([&] { buffer.replace({1, 1}, "b"); }));
    // Three bytes into the middle line may fall inside a double-byte character, so the offset is
    // moved back to a boundary. It is taken after the two insertions at the start and so already
    // counts them.
    const std::size_t middle = buffer.boundaryAtOrBefore(buffer.lineStart(buffer.lineCount() / 2) + 3);
    buffer.closeUndoStep();
    table.add("keystroke in the middle after one at the start", millisecondsOf([&] { buffer.replace({middle, middle}, "\r\n"); }));
    table.add("Backspace in the middle", millisecondsOf([&] {
                  // The CR LF just inserted takes two bytes, so this is the position right after
                  // it.
                  const std::size_t at = middle + 2;
                  buffer.replace({buffer.previousCharacter(at), at}, "");
              }));
    table.add("caret to the end after the edits", millisecondsOf([&] {
                  const std::size_t line = buffer.lineOf(buffer.size());
                  keep(buffer.lineStart(line) + buffer.lineEnd(line) + buffer.previousCharacter(buffer.size()));
              }));
    table.add("text() after the edits (string regrown: they added bytes)", millisecondsOf([&] {
                  keep(buffer.text().size());
              }));
    // middle still holds, because the edits since it was computed changed nothing before it.
    table.add("keystroke in the middle after text()", millisecondsOf([&] { buffer.replace({middle, middle}, "x"); }));
    table.add("undo of all edits", millisecondsOf([&] {
                  while (buffer.canUndo())
                      buffer.undo();
              }));
}

void keystrokesInLongLine(Table& table)
{
    std::string chinese = longChineseLine(20 * 1000 * 1000);
    TextBuffer buffer;
    table.add("20 MB line: setText", millisecondsOf([&] { buffer.setText(std::move(chinese)); }));
    const std::size_t size = buffer.size();
    // With 20,000,000 bytes this is 10,000,001, an odd offset, which in a line purely of two-byte
    // characters lies inside one.
    const std::size_t middle = size / 2 + 1;
    std::size_t at = 0;
    table.add("20 MB line: boundary in the middle, first question", millisecondsOf([&] { at = buffer.boundaryAtOrBefore(middle); }));
    table.add("20 MB line: caret to the end", millisecondsOf([&] {
                  const std::size_t line = buffer.lineOf(size);
                  keep(buffer.lineStart(line) + buffer.lineEnd(line) + buffer.previousCharacter(size));
              }));
    // The answer replaces the earlier one in at, and the edits below use it, so that they don't
    // split a character.
    table.add("20 MB line: boundary 5000 bytes on", millisecondsOf([&] { at = buffer.boundaryAtOrBefore(middle + 5000); }));
    table.add("20 MB line: keystroke in the middle", millisecondsOf([&] { buffer.replace({at, at}, "a"); }));
    table.add("20 MB line: Backspace twice in the middle", millisecondsOf([&] {
                  // The first deletion takes back the "a" just typed, the second the character
                  // before it.
                  buffer.replace({buffer.previousCharacter(at + 1), at + 1}, "");
                  buffer.replace({buffer.previousCharacter(at), at}, "");
              }));
    table.add("20 MB line: keystroke at the end", millisecondsOf([&] { buffer.replace({buffer.size(), buffer.size()}, "a"); }));
    // Each step starts where the last one ended. The time is for all 1000 together, not for one.
    table.add("20 MB line: 1000 steps back from the end", millisecondsOf([&] {
                  std::size_t position = buffer.size();
                  for (int step = 0; step < 1000; ++step)
                      position = buffer.previousCharacter(position);
                  keep(position);
              }));
    table.add("20 MB line: word at the middle (selects the whole run)", millisecondsOf([&] {
                  keep(buffer.wordAt(size / 2).end);
              }));
}

// Reports, from a child process of its own, the peak memory beyond the text's bytes after loading
// the file and after editing it.
void peakMemory(const char* path)
{
    // Output still buffered at the fork would be copied into the child and printed twice.
    std::fflush(stdout);
    const pid_t child = fork();
    if (child != 0) {
        int status = 0;
        // Waiting keeps the child's lines ahead of the table and its work out of the timings.
        waitpid(child, &status, 0);
        return;
    }
    const long before = maxResidentKilobytes();
    std::string bytes = readFile(path);
    const double size = static_cast<double>(bytes.size());
    TextBuffer buffer;
    buffer.setText(std::move(bytes));
    // The peak is in KiB and the size in bytes. For a text of 100 MiB and a rise of 250 MiB this
    // gives 1.50. A peak never falls, so each printed line includes the ones before it.
    const auto beyond = [&] { return (static_cast<double>(maxResidentKilobytes() - before) * 1024 - size) / size; };
    std::printf("%-58s %10.2f x the text\n", "peak memory beyond the text: read + setText", beyond());
    buffer.replace({buffer.size(), buffer.size()}, "a");
    buffer.replace({0, 0}, "a");
    buffer.replace({buffer.size() / 2, buffer.size() / 2}, "a");
    std::printf("%-58s %10.2f x the text\n", "peak memory beyond the text: after edits", beyond());
    keep(buffer.text().size());
    std::printf("%-58s %10.2f x the text\n", "peak memory beyond the text: after text() (regrew)", beyond());
    std::fflush(stdout);
    // Leaves without returning to main, where the child would run the timings too. _exit does not
    // flush stdio, hence the fflush before it.
    _exit(0);
}

}

int main(int argc, char** argv)
{
    int runs = 5;
    int argument = 1;
    if (argc == 4 && std::strcmp(argv[1], "--runs") == 0) {
        // Text that is no number leaves runs at 5, while 0 is stored and then refused by the check
        // below.
        std::from_chars(argv[2], argv[2] + std::strlen(argv[2]), runs);
        argument = 3;
    }
    if (argc != argument + 1 || runs < 1) {
        std::fprintf(stderr, "usage: pane_bench [--runs N] FILE\n");
        return 2;
    }
    const char* path = argv[argument];
    try {
        // Runs before the timings, so that the child does not start with their memory.
        peakMemory(path);
        // One table takes the times of all runs, under the same names in each.
        Table table;
        for (int run = 0; run < runs; ++run) {
            keystrokesInLargeText(path, table);
            keystrokesInLongLine(table);
        }
        table.print();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}

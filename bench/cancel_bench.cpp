// cancel_bench: how soon a command that another thread cancels gives up, and how long the
// progress it shows stands still, on a large file: for each pattern (fast and slow ones, each kind
// of engine call) it runs the command on a worker thread watched by a control, cancels it from
// this thread after each of a few delays, and prints the wall time from rgx_cancel to the
// command's return (the longest gap between two polls of the control, plus the thread's wake-up)
// and the longest stretch in which the progress did not move, beside the same for a command that
// polls at every search (the floor: what a cancel costs where nothing delays it) and the 100 ms
// that a cancel may take.
#include "rgx.h"
#include "rgx_find_all.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

enum class Operation { search, findAll, replace, split };

struct Row {
    const char* name;
    Operation operation;
    const char* pattern;
};

// Output that is only counted.
rgx_bool countBytes(void* context, const char*, std::int32_t size)
{
    *static_cast<std::int64_t*>(context) += size;
    return 1;
}

// Runs the row's command over text; true when it completed.
bool run(const Row& row, const std::string& text)
{
    const auto size = static_cast<std::int32_t>(text.size());
    std::int64_t bytes = 0;
    rgx_sink sink{&bytes, &countBytes, nullptr};
    switch (row.operation) {
    case Operation::search: {
        std::int32_t position = 0, length = 0;
        rgx_search(text.data(), size, 0, &position, &length, row.pattern, 0, RGX_DIALECT);
        return rgx_last_error() == nullptr;
    }
    case Operation::findAll:
        rgx::forEachMatch(
            text,
            [&](std::int32_t start, std::int32_t& position, std::int32_t& length) {
                return rgx_search(text.data(), size, start, &position, &length, row.pattern, 0, RGX_DIALECT) != 0;
            },
            [](std::int32_t, std::int32_t) {});
        return rgx_last_error() == nullptr;
    case Operation::replace:
        return rgx_replace(text.data(), size, &sink, row.pattern, "<$0>", 0, RGX_DIALECT) != 0;
    case Operation::split:
        return rgx_split(text.data(), size, &sink, row.pattern, 0, RGX_DIALECT) != 0;
    }
    return false;
}

struct Cancelled {
    bool completed = false;   // the command ended before the cancel
    double latencyMs = 0;     // rgx_cancel to the command's return
    double stillMs = 0;       // the longest time the progress did not move before the cancel
};

// Runs the row's command on a worker thread and cancels it after delay.
Cancelled cancelAfter(const Row& row, const std::string& text, std::chrono::milliseconds delay)
{
    rgx_control* control = rgx_control_new();
    std::atomic<bool> done{false};
    Clock::time_point returned;
    std::thread worker([&] {
        rgx_watch(control);
        run(row, text);
        returned = Clock::now();
        rgx_watch(nullptr);
        done.store(true);
    });
    Cancelled result;
    // Sample the progress until the cancel: the longest stretch without a change.
    const Clock::time_point started = Clock::now();
    Clock::time_point moved = started;
    std::int64_t last = rgx_progress(control);
    while (Clock::now() - started < delay && !done.load()) {
        const std::int64_t now = rgx_progress(control);
        const Clock::time_point at = Clock::now();
        if (now != last) {
            result.stillMs = std::max(result.stillMs, std::chrono::duration<double, std::milli>(at - moved).count());
            moved = at;
            last = now;
        }
    }
    if (!done.load())
        result.stillMs =
            std::max(result.stillMs, std::chrono::duration<double, std::milli>(Clock::now() - moved).count());
    const Clock::time_point cancelledAt = Clock::now();
    result.completed = done.load();
    rgx_cancel(control);
    worker.join();
    result.latencyMs = result.completed ? 0 : std::chrono::duration<double, std::milli>(returned - cancelledAt).count();
    rgx_control_free(control);
    return result;
}

}

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: cancel_bench FILE   (a large text, such as bench/corpus-100mb.txt)\n");
        return 2;
    }
    std::ifstream file(argv[1], std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (!file.eof() && !file) {
        std::fprintf(stderr, "cancel_bench: cannot read %s\n", argv[1]);
        return 1;
    }
    const Row rows[] = {
        {"floor: find-all of one character", Operation::findAll, "[\\u4e00-\\u9fa5]"},
        {"find-all e-mail (JIT windows)", Operation::findAll, "[_a-zA-Z\\d\\-\\.]+@[_a-zA-Z\\d\\-]+(\\.[_a-zA-Z\\d\\-]+)+"},
        {"find-all \\d+", Operation::findAll, "\\d+"},
        {"replace \\d+ by <$0>", Operation::replace, "\\d+"},
        {"split [\\u4e00-\\u9fa5]+", Operation::split, "[\\u4e00-\\u9fa5]+"},
        {"search with no start (raw bytes)", Operation::search, "[\\x01\\x02]\\d"},
        {"search, table, no member", Operation::search, "\\x01"},
        {"automaton, no bound, no match", Operation::search, "\\d+\\.\\d+\\.\\d+\\.\\d+\\x01"},
        // No character that every match holds, which the raw bytes would be searched for first.
        {"slow: every start reads the rest", Operation::search, "\\S[^\\x00]*+[\\x01\\x02]"},
        {"slow: look-ahead to the end", Operation::findAll, "\\d+(?=[\\s\\S]*+END)"},
        // Each character that \S*? takes, the class's run is read to the end again.
        {"slow: a run read again at each start", Operation::search, "(\\S*?)[^\\x00]*+[\\x01\\x02]"},
        {"slow: back-reference callouts", Operation::search, "(\\S+)[^\\x00]*\\1\\x01"},
        {"slow: \\G, whole text", Operation::search, "\\S[^\\x00]*+\\x01|\\Gz"},
        {"slow: verb, whole text", Operation::search, "\\S[^\\x00]*+\\x01(*COMMIT)"},
    };
    const std::chrono::milliseconds delays[] = {std::chrono::milliseconds(30), std::chrono::milliseconds(150),
                                                std::chrono::milliseconds(400), std::chrono::milliseconds(900)};
    std::printf("text: %s, %zu bytes; each row cancelled after 30, 150, 400 and 900 ms (wall time)\n", argv[1],
                text.size());
    std::printf("%-36s %14s %14s %10s %s\n", "command", "cancel-max-ms", "cancel-med-ms", "still-ms", "ended before");
    for (const Row& row : rows) {
        std::vector<double> latencies;
        double still = 0;
        int completed = 0;
        for (const auto delay : delays) {
            const Cancelled result = cancelAfter(row, text, delay);
            still = std::max(still, result.stillMs);
            if (result.completed)
                ++completed;
            else
                latencies.push_back(result.latencyMs);
        }
        std::sort(latencies.begin(), latencies.end());
        const double most = latencies.empty() ? 0 : latencies.back();
        const double median = latencies.empty() ? 0 : latencies[latencies.size() / 2];
        std::printf("%-36s %14.1f %14.1f %10.1f %d of %zu\n", row.name, most, median, still, completed,
                    std::size(delays));
    }
    std::printf("cancel: from rgx_cancel to the command's return; still: the longest time rgx_progress did not\n"
                "change while the command ran; a cancel may take 100 ms at most\n");
    return 0;
}

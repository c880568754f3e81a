// The unit over the real engine on a thread that a control watches: a cancelled command raises
// the engine's reason, "Cancelled", also from inside one long command on a worker thread, and
// commands on two threads at once each give what they give alone.
#include "regex/Regex.h"
#include "rgx.h"
#include "rtl/Exception.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

// The message the command raised, or "" when it raised none.
std::string raised(const std::function<void()>& command)
{
    // Only Exception is turned into a message. Anything else passes through, and on a worker
    // thread that would end the whole process.
    try {
        command();
    } catch (const Exception& error) {
        return error.Message();
    }
    return "";
}

struct CommandCase {
    const char* name;
    std::function<void(const AnsiString&)> command;
};

// GoogleTest finds this by argument lookup and prints the row's name in its reports instead of the
// raw bytes of the struct.
void PrintTo(const CommandCase& row, std::ostream* out) { *out << row.name; }

// The results are dropped, since only the raised message matters here. Each pattern matches in
// every "ab", so a command has work to do along the whole text.
const CommandCase commands[] = {
    {"FindAll", [](const AnsiString& text) { RegexFindAll(text, "a", 0); }},
    {"Replace",
     [](const AnsiString& text) {
         AnsiString output;
         RegexReplace(text, "a|b", output, "<$0>", 0);
     }},
    {"Split", [](const AnsiString& text) { RegexSplit(text, "b", 0); }},
};

class Watched : public testing::TestWithParam<CommandCase> {};

TEST_P(Watched, CancelledBeforeRaisesCancelled)
{
    rgx_control* control = rgx_control_new();
    // Cancelled before the thread watches it, so the command starts with the cancellation already
    // in place.
    rgx_cancel(control);
    rgx_watch(control);
    const std::string message = raised([] { GetParam().command("ab ab ab"); });
    // The thread stops watching before the control is freed, or it would be left with a dangling
    // control.
    rgx_watch(nullptr);
    rgx_control_free(control);
    EXPECT_EQ(message, "Cancelled");
}

TEST_P(Watched, CancelledFromTheWindowsThreadInsideOneCommandRaisesCancelled)
{
    AnsiString text;
    // 16 << 20 rounds of two bytes make 32 MiB, enough work for the cancel to arrive while the
    // command still runs.
    for (int i = 0; i < (16 << 20); ++i)
        text += "ab";
    rgx_control* control = rgx_control_new();
    // Differs from both "" and "Cancelled", so a worker that stored nothing would show.
    std::string message = "not run";
    std::thread worker([&] {
        rgx_watch(control);
        message = raised([&] { GetParam().command(text); });
        rgx_watch(nullptr);
    });
    // Waits for the first progress, so that the cancel lands inside the running command and not
    // before it.
    while (rgx_progress(control) == 0)
        std::this_thread::yield();
    rgx_cancel(control);
    // The worker writes the message, so it may be read only after the join.
    worker.join();
    EXPECT_EQ(message, "Cancelled");
    // Progress short of the text's size shows that the command stopped before the end.
    EXPECT_LT(rgx_progress(control), static_cast<std::int64_t>(text.size()));
    rgx_control_free(control);
}

INSTANTIATE_TEST_SUITE_P(Commands, Watched, testing::ValuesIn(commands),
                         [](const auto& row) { return std::string(row.param.name); });

// What the three commands give, held as values so that the defaulted comparison goes by content.
struct Results {
    std::vector<std::string> matches;
    AnsiString replaced;
    std::vector<std::string> pieces;
    bool operator==(const Results&) const = default;
};

Results everyCommand(const AnsiString& text, const AnsiString& pattern)
{
    Results results;
    const auto found = RegexFindAll(text, pattern, 0);
    for (std::int32_t i = 0; i < found->Count; ++i)
        results.matches.emplace_back(found->Matches[static_cast<std::size_t>(i)]);
    RegexReplace(text, pattern, results.replaced, "[$0]", 0);
    const auto pieces = RegexSplit(text, pattern, 0);
    for (int i = 0; i < pieces->Count(); ++i)
        results.pieces.emplace_back((*pieces)[i]);
    return results;
}

TEST(WatchedThreads, TwoThreadsAtOnceEachGetWhatTheyGetAlone)
{
    AnsiString first;
    AnsiString second;
    for (int i = 0; i < 2000; ++i) {
        first += "id " + std::to_string(i) + " mail" + std::to_string(i % 5) + "@host.cn\r\n";
        second += "\xd6\xd0\xce\xc4 line " + std::to_string(i * 7) + "\n";
    }
    // Both reference results are taken before the second thread exists.
    const Results firstAlone = everyCommand(first, "\\w+@\\w+\\.cn");
    const Results secondAlone = everyCommand(second, "(?<=\\d)\\d|^[^\\x00-\\xff]+");
    std::vector<Results> secondAtOnce;
    rgx_control* control = rgx_control_new();
    std::thread other([&] {
        rgx_watch(control);
        for (int round = 0; round < 3; ++round)
            secondAtOnce.push_back(everyCommand(second, "(?<=\\d)\\d|^[^\\x00-\\xff]+"));
        rgx_watch(nullptr);
    });
    for (int round = 0; round < 3; ++round)
        EXPECT_TRUE(everyCommand(first, "\\w+@\\w+\\.cn") == firstAlone);
    // The other thread fills secondAtOnce, so its results are compared only after the join.
    other.join();
    for (const Results& results : secondAtOnce)
        EXPECT_TRUE(results == secondAlone);
    rgx_control_free(control);
}

}

// Calls watched by a control from another thread, through the C interface: cancelled inside every
// kind of long call, progress that never goes back, and threads that search at once, each getting
// the answer it gets alone.
#include "Commands.h"
#include "FindAll.h"
#include "codepage/cp936.h"
#include "rgx.h"
#include "rgx_find_all.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

const char* const cancelled = "Cancelled";

std::string gbk(std::u16string_view text) { return codepage::encode(text); }

// Doubles rather than appends piece by piece: the texts here run to tens of MiB.
std::string repeated(const std::string& piece, std::size_t count)
{
    const std::size_t total = piece.size() * count;
    std::string text;
    text.reserve(total);
    text = piece;
    while (2 * text.size() <= total)
        text.append(text.data(), text.size());
    text.append(text.data(), total - text.size());
    return text;
}

std::int32_t sizeOf(const std::string& text) { return static_cast<std::int32_t>(text.size()); }

// A find-all through rgx_search, as the unit makes it; true when it completed.
bool findAllCompletes(const std::string& text, const char* pattern)
{
    rgx::forEachMatch(
        text,
        [&](std::int32_t start, std::int32_t& position, std::int32_t& length) {
            return rgx_search(text.data(), sizeOf(text), start, &position, &length, pattern, 0, RGX_DIALECT) != 0;
        },
        [](std::int32_t, std::int32_t) {});
    return rgx_last_error() == nullptr;
}

bool searchCompletes(const std::string& text, const char* pattern)
{
    std::int32_t position = 0;
    std::int32_t length = 0;
    rgx_search(text.data(), sizeOf(text), 0, &position, &length, pattern, 0, RGX_DIALECT);
    return rgx_last_error() == nullptr;
}

// A sink that takes everything and keeps only how much.
struct Counter {
    std::int64_t bytes = 0;
    rgx_sink sink{this, &Counter::append, nullptr};
    static rgx_bool append(void* context, const char*, std::int32_t size)
    {
        static_cast<Counter*>(context)->bytes += size;
        return 1;
    }
};

// What a call watched by a control ended with.
struct Outcome {
    bool completed = false;
    std::string error;       // rgx_last_error() after it, empty for none
    std::int64_t progress = 0;
};

// Runs call on this thread watched by a new control, which another thread cancels as soon as the
// call shows any progress.
Outcome cancelledOnceUnderWay(const std::function<bool()>& call)
{
    rgx_control* control = rgx_control_new();
    std::atomic<bool> done{false};
    std::thread canceller([control, &done] {
        while (rgx_progress(control) == 0 && !done.load())
            std::this_thread::yield();
        rgx_cancel(control);
    });
    rgx_watch(control);
    Outcome outcome;
    outcome.completed = call();
    if (const char* error = rgx_last_error())
        outcome.error = error;
    rgx_watch(nullptr);
    done.store(true);
    canceller.join();
    outcome.progress = rgx_progress(control);
    rgx_control_free(control);
    return outcome;
}

// Texts made once, when a row first needs them.
const std::string& manyA()
{
    static const std::string text(64 << 20, 'a');
    return text;
}

const std::string& runThenY()
{
    static const std::string text = std::string(200'000, 'a') + "y";
    return text;
}

const std::string& mebibyteLine()
{
    static const std::string text(1 << 20, 'a');
    return text;
}

// Full-width commas: double-byte characters that no Chinese-character class takes.
const std::string& manyCommas()
{
    static const std::string text = repeated(gbk(u"，"), 32 << 20);
    return text;
}

const std::string& wordsAndSpaces()
{
    static const std::string text = repeated("ab ", 8 << 20);
    return text;
}

struct CancelCase {
    const char* name;
    std::function<bool()> call;  // true when the call completed
    std::function<const std::string&()> text;
};

void PrintTo(const CancelCase& row, std::ostream* out) { *out << row.name; }

class CancelInsideOneCall : public testing::TestWithParam<CancelCase> {};

// Each call would complete, or run to its time bound, long after the cancel: it must give up with
// the cancel's own reason instead, having shown how far it got.
TEST_P(CancelInsideOneCall, GivesUpAsCancelled)
{
    const CancelCase& row = GetParam();
    const std::string& text = row.text();
    const Outcome outcome = cancelledOnceUnderWay(row.call);
    EXPECT_FALSE(outcome.completed);
    EXPECT_EQ(outcome.error, cancelled);
    EXPECT_GT(outcome.progress, 0);
    EXPECT_LE(outcome.progress, static_cast<std::int64_t>(text.size()));
}

INSTANTIATE_TEST_SUITE_P(
    EveryKindOfCall, CancelInsideOneCall,
    testing::Values(
        // One search a match, most of them reading no clock.
        CancelCase{"DenseFindAllByTheTable", [] { return findAllCompletes(manyA(), "a"); }, manyA},
        CancelCase{"DenseFindAllInWindows", [] { return findAllCompletes(wordsAndSpaces(), "a|b"); }, wordsAndSpaces},
        // One search that steps over a long stretch without a start, on the raw bytes.
        CancelCase{"TableOverALongStretch", [] { return searchCompletes(manyCommas(), "[\\u4e00-\\u9fa5]"); },
                   manyCommas},
        CancelCase{"SkipOverALongStretch", [] { return searchCompletes(manyA(), "[xy]\\d"); }, manyA},
        // One search whose every start reads the rest of the window.
        CancelCase{"LongWindowInStretches", [] { return searchCompletes(runThenY(), "a[^x]*+y"); }, runThenY},
        CancelCase{"BackReferenceCallouts", [] { return searchCompletes(mebibyteLine(), "^(.*)\\1x"); },
                   mebibyteLine},
        CancelCase{"StartAnchorOverTheWholeText", [] { return searchCompletes(runThenY(), "a[^x]*+y|\\Gz"); },
                   runThenY},
        CancelCase{"VerbOverTheWholeText", [] { return searchCompletes(runThenY(), "a[^x]*+y(*PRUNE)"); }, runThenY},
        CancelCase{"Replace",
                   [] {
                       Counter output;
                       return rgx_replace(manyA().data(), sizeOf(manyA()), &output.sink, "a", "bc", 0, RGX_DIALECT) != 0;
                   },
                   manyA},
        CancelCase{"Split",
                   [] {
                       Counter pieces;
                       return rgx_split(wordsAndSpaces().data(), sizeOf(wordsAndSpaces()), &pieces.sink, " ", 0,
                                        RGX_DIALECT) != 0;
                   },
                   wordsAndSpaces}),
    [](const auto& row) { return std::string(row.param.name); });

// The progress a control shows at each point where the caller gets control back during a command:
// after each search of a find-all, at each stretch of output of a replace or split.
struct ProgressSamples {
    const rgx_control* control;
    std::vector<std::int64_t> seen;
    rgx_sink sink{this, &ProgressSamples::append, nullptr};

    void sample() { seen.push_back(rgx_progress(control)); }

    static rgx_bool append(void* context, const char*, std::int32_t)
    {
        static_cast<ProgressSamples*>(context)->sample();
        return 1;
    }
};

struct ProgressCase {
    const char* name;
    std::function<bool(const std::string&, ProgressSamples&)> call;  // true when the call completed
};

void PrintTo(const ProgressCase& row, std::ostream* out) { *out << row.name; }

class Progress : public testing::TestWithParam<ProgressCase> {};

// A find-all through rgx_search that samples the progress after each search.
bool sampledFindAll(const std::string& text, const char* pattern, ProgressSamples& samples)
{
    rgx::forEachMatch(
        text,
        [&](std::int32_t start, std::int32_t& position, std::int32_t& length) {
            const bool found =
                rgx_search(text.data(), sizeOf(text), start, &position, &length, pattern, 0, RGX_DIALECT) != 0;
            samples.sample();
            return found;
        },
        [](std::int32_t, std::int32_t) {});
    return rgx_last_error() == nullptr;
}

// The progress rises across the many calls of a find-all and within replace and split, never goes
// back, and ends at the text's end when the command completed.
TEST_P(Progress, RisesToTheEndAndNeverGoesBack)
{
    const std::string text = repeated("ab  " + gbk(u"中文") + "\r\n", 1 << 16);
    rgx_control* control = rgx_control_new();
    ProgressSamples samples{control, {}};
    rgx_watch(control);
    const bool completed = GetParam().call(text, samples);
    rgx_watch(nullptr);
    ASSERT_TRUE(completed) << rgx_last_error();
    for (std::size_t i = 1; i < samples.seen.size(); ++i)
        ASSERT_LE(samples.seen[i - 1], samples.seen[i]) << "sample " << i;
    EXPECT_EQ(rgx_progress(control), static_cast<std::int64_t>(text.size()));
    std::size_t between = 0;
    for (const std::int64_t sample : samples.seen)
        between += sample > 0 && sample < static_cast<std::int64_t>(text.size());
    EXPECT_GT(between, samples.seen.size() / 2) << "the progress moved only at the end";
    rgx_control_free(control);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, Progress,
    testing::Values(ProgressCase{"FindAll",
                                 [](const std::string& text, ProgressSamples& samples) {
                                     return sampledFindAll(text, "\\w+|\\u4e2d", samples);
                                 }},
                    ProgressCase{"FindAllByTheTable",
                                 [](const std::string& text, ProgressSamples& samples) {
                                     return sampledFindAll(text, "b", samples);
                                 }},
                    ProgressCase{"Replace",
                                 [](const std::string& text, ProgressSamples& samples) {
                                     return rgx_replace(text.data(), sizeOf(text), &samples.sink, "\\w+", "<$0>", 0,
                                                        RGX_DIALECT) != 0;
                                 }},
                    ProgressCase{"Split",
                                 [](const std::string& text, ProgressSamples& samples) {
                                     return rgx_split(text.data(), sizeOf(text), &samples.sink, "\\s+", 0,
                                                      RGX_DIALECT) != 0;
                                 }}),
    [](const auto& row) { return std::string(row.param.name); });

// What one thread's commands give: every find-all, replace and split of its patterns on its text.
struct Answers {
    std::vector<std::vector<Match>> found;
    std::vector<std::optional<std::string>> replaced;
    std::vector<std::optional<std::vector<std::string>>> pieces;
    bool operator==(const Answers&) const = default;
};

struct Work {
    std::string text;
    std::vector<std::string> patterns;

    Answers run() const
    {
        Answers answers;
        for (const std::string& pattern : patterns) {
            answers.found.push_back(findAll(text, pattern));
            answers.replaced.push_back(replace(text, pattern, "<$0>"));
            answers.pieces.push_back(split(text, pattern));
        }
        return answers;
    }
};

// Two texts and two sets of patterns with nothing in common: the JIT, the interpreter (look-behind,
// back-references), the table of one character, the raw-byte skips, \G and a verb.
Work latinWork()
{
    std::string text;
    for (int i = 0; i < 3000; ++i)
        text += "line " + std::to_string(i) + " joe" + std::to_string(i % 7) + "@home.org aa bb\r\n";
    return {text, {"\\d+", "[a-z]+@[a-z]+(\\.[a-z]+)+", "(\\w)\\1", "\\Gl|e\\b", "\\w+(*COMMIT)@\\w+", "^l.*$"}};
}

Work chineseWork()
{
    const std::string text = repeated(gbk(u"中文，测试文本·abc 中\n文字\r\n"), 4000);
    return {text, {"[\\u4e00-\\u9fa5]+", "(?<=" + gbk(u"中") + ")" + gbk(u"文"), "[^\\x00-\\xff]", "\\s$", "."}};
}

TEST(Threads, TwoThreadsAtOnceEachGetWhatTheyGetAlone)
{
    const Work latin = latinWork();
    const Work chinese = chineseWork();
    const Answers latinAlone = latin.run();
    const Answers chineseAlone = chinese.run();

    std::vector<Answers> latinAtOnce;
    std::vector<Answers> chineseAtOnce;
    std::thread other([&] {
        for (int round = 0; round < 3; ++round)
            chineseAtOnce.push_back(chinese.run());
    });
    for (int round = 0; round < 3; ++round)
        latinAtOnce.push_back(latin.run());
    other.join();
    for (const Answers& answers : latinAtOnce)
        EXPECT_TRUE(answers == latinAlone);
    for (const Answers& answers : chineseAtOnce)
        EXPECT_TRUE(answers == chineseAlone);
}

TEST(Threads, OneCancelledWhileTheOtherGoesOn)
{
    const Work latin = latinWork();
    const Answers latinAlone = latin.run();

    rgx_control* runaway = rgx_control_new();
    rgx_control* steady = rgx_control_new();
    std::atomic<bool> runawayDone{false};
    std::string runawayError;
    std::thread slow([&] {
        rgx_watch(runaway);
        searchCompletes(runThenY(), "a[^x]*+y");
        runawayError = rgx_last_error() ? rgx_last_error() : "";
        rgx_watch(nullptr);
        runawayDone.store(true);
    });
    std::vector<Answers> steadyAnswers;
    std::thread going([&] {
        rgx_watch(steady);
        do
            steadyAnswers.push_back(latin.run());
        while (!runawayDone.load());
        rgx_watch(nullptr);
    });
    while (rgx_progress(runaway) == 0)
        std::this_thread::yield();
    rgx_cancel(runaway);
    slow.join();
    going.join();

    EXPECT_EQ(runawayError, cancelled);
    ASSERT_FALSE(steadyAnswers.empty());
    for (const Answers& answers : steadyAnswers)
        EXPECT_TRUE(answers == latinAlone);
    EXPECT_EQ(rgx_progress(steady), static_cast<std::int64_t>(latin.text.size()));
    rgx_control_free(runaway);
    rgx_control_free(steady);
}

TEST(Control, WatchesOnlyTheCallsMadeWhileAttached)
{
    const std::string text = "ab ab ab";
    rgx_control* control = rgx_control_new();
    rgx_cancel(control);
    rgx_watch(control);
    EXPECT_EQ(findAll(text, "b"), std::vector<Match>{});
    ASSERT_NE(rgx_last_error(), nullptr);
    EXPECT_STREQ(rgx_last_error(), cancelled);
    EXPECT_EQ(replace(text, "b", "c"), std::nullopt);
    EXPECT_EQ(split(text, "b"), std::nullopt);
    rgx_watch(nullptr);
    EXPECT_EQ(findAll(text, "b"), (std::vector<Match>{{1, 1}, {4, 1}, {7, 1}}));
    EXPECT_EQ(rgx_last_error(), nullptr);

    // A new control for the next command: the thread's calls are its own again.
    rgx_control* next = rgx_control_new();
    rgx_watch(next);
    EXPECT_EQ(replace(text, "b", "c"), "ac ac ac");
    rgx_watch(nullptr);
    EXPECT_EQ(rgx_progress(next), static_cast<std::int64_t>(text.size()));
    rgx_control_free(next);
    rgx_control_free(control);
}

}

// Inputs the fuzzers (fuzz/) found wrong, each with its right answer: every window size, and the
// plain search over the whole text, must list the same matches, and replace must agree with them.
#include "FindAll.h"
#include "codepage/cp936.h"
#include "rgx.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

// A byte string from a literal, zero bytes included.
template <std::size_t N>
std::string bytes(const char (&literal)[N])
{
    return std::string(literal, N - 1);
}

rgx_bool appendTo(void* context, const char* data, std::int32_t size)
{
    static_cast<std::string*>(context)->append(data, static_cast<std::size_t>(size));
    return 1;
}

struct FoundCase {
    const char* name;
    std::string pattern;
    std::int32_t flags;
    std::string text;
    std::vector<Match> expected;
};

void PrintTo(const FoundCase& row, std::ostream* out) { *out << row.name; }

class FuzzFinding : public testing::TestWithParam<FoundCase> {};

TEST_P(FuzzFinding, EveryWindowSizeListsTheRightMatches)
{
    const FoundCase& row = GetParam();
    std::string bracketed;
    std::size_t end = 0;
    for (const Match& match : row.expected) {
        const auto offset = static_cast<std::size_t>(match.offset);
        bracketed += row.text.substr(end, offset - end) + "[" + row.text.substr(offset, static_cast<std::size_t>(match.length)) + "]";
        end = offset + static_cast<std::size_t>(match.length);
    }
    bracketed += row.text.substr(end);

    const engine::SearchMode modes[] = {engine::SearchMode{}, windows(0, 0), windows(1, 4), windows(3, 12)};
    for (const engine::SearchMode& mode : modes) {
        SCOPED_TRACE("first window " + std::to_string(mode.firstWindow) + " bytes");
        EXPECT_EQ(findAll(row.text, row.pattern, row.flags, mode), row.expected);
        std::string output;
        rgx_sink sink{&output, &appendTo, nullptr};
        ASSERT_TRUE(engine::replace(row.text.c_str(), static_cast<std::int32_t>(row.text.size()), &sink,
                                    row.pattern.c_str(), "[$0]", row.flags, RGX_DIALECT, mode));
        EXPECT_EQ(output, bracketed);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Found, FuzzFinding,
    testing::Values(
        // (*COMMIT) fails at the first word that no "@" follows, which ends the whole search; a
        // window that slid on found "joe@home" behind it.
        FoundCase{"CommitEndsTheSearch", R"(\w+(*COMMIT)@\w+)", 0, "a, ...... joe@home", {}},
        FoundCase{"CommitAfterAMatch", R"(\w+(*COMMIT)@\w+)", 0, "joe@home, ann, bo@work", {{0, 8}}},
        // As the replace fuzzer found it: search listed "oe@home", replace replaced nothing.
        FoundCase{"CommitAsFound", R"((\w+(*COMMIT))@(?<host>\w+))", 0,
                  bytes("\x81\n\\  \\n\\t\\\\ \x81[ \x81\\q| \x81>\0joe@home, e, aann@aann@w/rk"), {}}),
    [](const auto& row) { return std::string(row.param.name); });

}

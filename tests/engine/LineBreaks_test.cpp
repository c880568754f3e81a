// How ^, $, \Z, . and the look-arounds treat CR, LF and CR LF (the README's rules), and the pattern
// syntax around which the engine rewrites anchors for PCRE2: each row with its answer worked out
// by hand, since PCRE2 itself sees a line start and end between the CR and the LF of CR LF.
#include "FindAll.h"
#include "rgx.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct LineBreakCase {
    const char* name;
    std::string pattern;
    std::string text;
    std::vector<Match> matches;
    std::int32_t flags = 0;
};

void PrintTo(const LineBreakCase& row, std::ostream* out) { *out << row.name; }

class LineBreaks : public testing::TestWithParam<LineBreakCase> {};

TEST_P(LineBreaks, FindExactlyTheseMatches)
{
    const LineBreakCase& row = GetParam();
    EXPECT_EQ(findAll(row.text, row.pattern, row.flags), row.matches);
    // Windows of one byte on: every edge falls next to a line break somewhere.
    EXPECT_EQ(findAll(row.text, row.pattern, row.flags, windows(1, 2)), row.matches);
}

// a CR b LF c CR LF d: line starts at 0, 2, 4 and 7, line ends at 1, 3, 5 and 8; 6 is neither.
const std::string mixed = "a\rb\nc\r\nd";

INSTANTIATE_TEST_SUITE_P(
    Rules, LineBreaks,
    testing::Values(
        LineBreakCase{"CaretAfterEachBreakNotInsideCrLf", "^", mixed, {{0, 0}, {2, 0}, {4, 0}, {7, 0}}},
        LineBreakCase{"DollarBeforeEachBreakNotInsideCrLf", "$", mixed, {{1, 0}, {3, 0}, {5, 0}, {8, 0}}},
        LineBreakCase{"CaretInLookAround", "(?=^)\\n|(?<=^)\\n", "a\r\nb\n\nc", {{5, 1}}},
        LineBreakCase{"DollarInLookAround", "(?=$)\\s", "a\r\nb\nc\r", {{1, 1}, {4, 1}, {6, 1}}},
        LineBreakCase{"CaretBeforeLineFeed", "^\\n", "a\r\nb\n\nc", {{5, 1}}},
        LineBreakCase{"CaretBeforeLineFeedInAlternation", "^\\n|(?!)", "a\r\nb", {}},
        LineBreakCase{"CaretBetweenCrAndLf", "\\r^\\n", "a\r\nb", {}},
        LineBreakCase{"DollarAfterCr", "\\r$", "a\r\nb\r\rc\r", {{4, 1}, {7, 1}}},
        LineBreakCase{"SpaceBeforeDollar", "\\s$", "a\r\nb \r\n", {{4, 1}}},
        // Spaces inside a line begin no match: the character after each rules it out.
        LineBreakCase{"SpacesAtLineStartsAndEnds", "^\\s*|\\s*$", "a b  c \r\n  d", {{0, 0}, {6, 1}, {7, 0}, {9, 2}, {12, 0}}},
        LineBreakCase{"EndBeforeFinalCrLf", "\\Z", "a\r\n", {{1, 0}, {3, 0}}},
        LineBreakCase{"EndBeforeFinalLf", "\\Z", "a\n", {{1, 0}, {2, 0}}},
        LineBreakCase{"EndBeforeFinalCr", "\\Z", "a\r", {{1, 0}, {2, 0}}},
        LineBreakCase{"EmptyLines", "^$", "\r\n\r\n\n\r", {{0, 0}, {2, 0}, {4, 0}, {5, 0}, {6, 0}}},
        LineBreakCase{"DotMatchesNoBreak", ".", mixed, {{0, 1}, {2, 1}, {4, 1}, {7, 1}}},
        LineBreakCase{"DotAllMatchesEachHalf", ".", "\r\n", {{0, 1}, {1, 1}}, RGX_DOTALL},
        // The rewrite leaves classes, quotes and comments as they are.
        LineBreakCase{"AnchorsInAClass", "[$^]", "a$^", {{1, 1}, {2, 1}}},
        LineBreakCase{"AnchorsQuoted", "\\Q^$\\E", "x^$", {{1, 2}}},
        LineBreakCase{"AnchorInAComment", "(?#^)a", "ba", {{1, 1}}},
        LineBreakCase{"BracketInAnExtendedComment", "a # [ ^\nb", "ab", {{0, 2}}, RGX_EXTENDED},
        LineBreakCase{"ClassWithBracketFirst", "[]^]x", "]x^x", {{0, 2}, {2, 2}}},
        LineBreakCase{"EscapedAnchors", "\\^\\$", "^$", {{0, 2}}}),
    [](const auto& row) { return std::string(row.param.name); });

// The repeats that the engine rewrites for PCRE2's interpreter keep their meaning, under the
// options as they are set and unset in the pattern.
INSTANTIATE_TEST_SUITE_P(
    CountedAnyCharacter, LineBreaks,
    testing::Values(LineBreakCase{"DotAllGroup", "(?s:a.{2})", "a\r\nb", {{0, 3}}},
                    LineBreakCase{"DotAllUnsetInGroup", "(?s)(?-s:.{2})", "\r\nab", {{2, 2}}},
                    LineBreakCase{"DotAllToTheGroupEnd", "(x(?s).{2})|.{2}", "x\r\n\r\nab", {{0, 3}, {5, 2}}},
                    LineBreakCase{"AnyUnit", "\\C{2}", "\r\nab", {{0, 2}, {2, 2}}},
                    LineBreakCase{"DotAllFlag", ".{2,}", "\r\na", {{0, 3}}, RGX_DOTALL}),
    [](const auto& row) { return std::string(row.param.name); });

// Patterns that may begin at a CR or LF: a search that steps over what cannot begin a match
// tries no start at the LF of a CR LF whose CR began none, as PCRE2 does, unless the pattern
// names a CR or LF.
INSTANTIATE_TEST_SUITE_P(
    StartsAtLineBreaks, LineBreaks,
    testing::Values(LineBreakCase{"LineFeedAfterCrBeginsNone", "[^\\x00-\\x09\\x0b-\\uffff]y", "a\r\ny\ny", {{4, 2}}},
                    LineBreakCase{"OneCharacterClass", "[^\\x00-\\x09\\x0b-\\uffff]", "a\r\nb\nc", {{4, 1}}},
                    LineBreakCase{"NamedLineFeed", "\\ny", "a\r\ny", {{2, 2}}},
                    LineBreakCase{"NamedInARange", "[\\x00-\\x0a]y", "a\r\ny\ny", {{2, 2}, {4, 2}}},
                    LineBreakCase{"SpaceThenDigits", "\\s?\\d{2}", "\r\n12 x\r\n34", {{2, 2}, {8, 2}}}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(LineBreaks, ReplacingEmptyLinesKeepsCrLfWhole)
{
    const std::string text = "a\r\n\r\nb\r\n";
    rgx_bool (*append)(void*, const char*, std::int32_t) = [](void* context, const char* data, std::int32_t size) {
        static_cast<std::string*>(context)->append(data, static_cast<std::size_t>(size));
        return rgx_bool{1};
    };
    std::string output;
    rgx_sink sink{&output, append, nullptr};
    ASSERT_TRUE(rgx_replace(text.c_str(), static_cast<std::int32_t>(text.size()), &sink, "^\\s*$", "", 0, RGX_DIALECT));
    EXPECT_EQ(output, text);
}

}

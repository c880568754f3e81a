// What the engine tells beside its results: why a pattern does not compile, each match of a
// find-all, a replace or a split as it goes, and the groups of a match.
#include "FindAll.h"
#include "codepage/cp936.h"
#include "rgx.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Turns the literal into code page 936 bytes, the form in which the calls under test take text and
// patterns. A Chinese character takes two bytes there, so offsets into a text count bytes: in "号
// 12" the digit 1 is at 3, not 2.
std::string gbk(std::u16string_view text) { return codepage::encode(text); }

struct Fault {
    // Becomes the suffix of the generated test's name, so it must be unique within the table and
    // made of letters, digits and underscores.
    const char* name;
    std::u16string pattern;
    std::int32_t reason;
    std::int32_t offset; // characters of the pattern before the fault
    const char* message;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the row's name with a
// failing parameter instead of a dump of the struct's bytes.
void PrintTo(const Fault& fault, std::ostream* out) { *out << fault.name; }

class PatternError : public ::testing::TestWithParam<Fault> {};

TEST_P(PatternError, NamesTheReasonAndWhereInCharacters)
{
    const Fault& fault = GetParam();
    const std::string pattern = gbk(fault.pattern);
    rgx_error error{};
    ASSERT_TRUE(rgx_pattern_error(pattern.c_str(), 0, RGX_DIALECT, &error));
    EXPECT_EQ(error.reason, fault.reason);
    // The fault's offset counts characters although the pattern is passed as bytes: the row "中文("
    // has its fault after 3 characters, which are 5 bytes.
    EXPECT_EQ(error.offset, fault.offset);
    EXPECT_STREQ(error.message, fault.message);
    std::int32_t position = 0, length = 0;
    // The same pattern must also fail in a search. A false result alone could mean no match, a
    // give-up or a bad pattern, and the null last error that follows rules out the give-up.
    EXPECT_FALSE(rgx_search("abc", 3, 0, &position, &length, pattern.c_str(), 0, RGX_DIALECT));
    EXPECT_EQ(rgx_last_error(), nullptr) << "a pattern that does not compile is no give-up";
}

INSTANTIATE_TEST_SUITE_P(
    Patterns, PatternError,
    ::testing::Values(
        Fault{"MissingParenthesis", u"(abc", RGX_REASON_MISSING_PARENTHESIS, 4, "missing closing parenthesis"},
        Fault{"MissingParenthesisAfterChinese", u"中文(", RGX_REASON_MISSING_PARENTHESIS, 3,
              "missing closing parenthesis"},
        Fault{"MissingBracket", u"[abc", RGX_REASON_MISSING_BRACKET, 4, "missing terminating ] for character class"},
        Fault{"RangeOutOfOrder", u"[z-a]", RGX_REASON_RANGE_OUT_OF_ORDER, 3, "range out of order in character class"},
        Fault{"QuantifierOutOfOrder", u"a{2,1}", RGX_REASON_QUANTIFIER_OUT_OF_ORDER, 5,
              "numbers out of order in {} quantifier"},
        Fault{"BackslashAtTheEnd", u"\\", RGX_REASON_OTHER, 1, "\\ at end of pattern"},
        Fault{"DuplicateName", u"(?<n>a)(?<n>b)", RGX_REASON_DUPLICATE_NAME, 12,
              "two named subpatterns have the same name (PCRE2_DUPNAMES not set)"},
        Fault{"LookbehindNotFixed", u"(?<=a+)b", RGX_REASON_LOOKBEHIND_NOT_FIXED, 0,
              "lookbehind assertion is not fixed length"},
        Fault{"RepeatedQuantifier", u"x**", RGX_REASON_NOTHING_TO_REPEAT, 2,
              "quantifier does not follow a repeatable item"},
        Fault{"UnknownEscape", u"\\q", RGX_REASON_UNKNOWN_ESCAPE, 1, "unrecognized character follows \\"},
        Fault{"UnknownGroupByNumber", u"\\2(a)", RGX_REASON_UNKNOWN_GROUP, 1, "reference to non-existent subpattern"},
        // The engine compiles a back-reference with a callout before it; the offset is still the
        // user's pattern's.
        Fault{"UnmatchedParenthesisAfterReference", u"(a)\\1)", RGX_REASON_OTHER, 5, "unmatched closing parenthesis"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(PatternError, NoneForAPatternThatCompilesOrForFlagsNotTheEngines)
{
    rgx_error error{};
    EXPECT_FALSE(rgx_pattern_error("(a)b", 0, RGX_DIALECT, &error));
    // The pattern is faulty here, yet the call returns false: an unknown flag bit or a dialect of
    // 0 is turned down before the pattern's fault is reported. The last call passes a known flag
    // with the same pattern and does get the fault.
    EXPECT_FALSE(rgx_pattern_error("(abc", 0x100, RGX_DIALECT, &error));
    EXPECT_FALSE(rgx_pattern_error("(abc", 0, 0, &error));
    EXPECT_TRUE(rgx_pattern_error("(abc", RGX_EXTENDED, RGX_DIALECT, &error));
}

// A sink that keeps the output and what it was told of each match.
struct Told {
    std::int32_t offset;
    std::int32_t length;
    // Bytes of output that stand before this match's replacement or, in a split, before the piece
    // that follows it. A find-all writes no output and leaves it 0.
    std::int64_t output;
};

// The sink's context is the address of this very object, so a Recorder has to stay where it was
// made: a copy's sink would still record into the original.
struct Recorder {
    std::vector<std::string> appended;
    std::vector<Told> told;
    rgx_sink sink{this, &Recorder::append, &Recorder::matched};

    static rgx_bool append(void* context, const char* data, std::int32_t size)
    {
        // Copies the bytes by their count, so the record neither depends on a terminating zero nor
        // on how long the caller keeps its buffer.
        static_cast<Recorder*>(context)->appended.emplace_back(data, static_cast<std::size_t>(size));
        return 1;
    }
    static rgx_bool matched(void* context, std::int32_t offset, std::int32_t length, std::int64_t output)
    {
        static_cast<Recorder*>(context)->told.push_back({offset, length, output});
        return 1;
    }
};

struct ToldCase {
    const char* name;
    std::u16string text;
    std::u16string pattern;
};

void PrintTo(const ToldCase& row, std::ostream* out) { *out << row.name; }

class SinkIsTold : public ::testing::TestWithParam<ToldCase> {};

// The matches that a find-all command tells, and those a replace and a split act on, are those of
// the searches from each match's end on (one whole character on after an empty match), and each
// one's place in the output is where its replacement, or the piece after it, stands.
TEST_P(SinkIsTold, EveryMatchOfTheFindAllAndItsPlaceInTheOutput)
{
    const std::string text = gbk(GetParam().text);
    const std::string pattern = gbk(GetParam().pattern);
    // The expected matches come from separate searches, which makes them a reference that does not
    // rest on the three calls compared below.
    const std::vector<Match> expected = findAll(text, pattern);
    const auto size = static_cast<std::int32_t>(text.size());

    Recorder replaced;
    // The brackets make even an empty match leave a visible "<>" in the output, so its place can
    // be checked as well.
    ASSERT_TRUE(rgx_replace(text.c_str(), size, &replaced.sink, pattern.c_str(), "<$0>", 0, RGX_DIALECT));
    std::string output;
    for (const std::string& stretch : replaced.appended)
        output += stretch;
    // Both lists are indexed together below, so a difference in count has to end the test here.
    ASSERT_EQ(replaced.told.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const Told& told = replaced.told[i];
        EXPECT_EQ((Match{told.offset, told.length}), expected[i]) << "match " << i;
        const std::string matched = text.substr(static_cast<std::size_t>(told.offset), static_cast<std::size_t>(told.length));
        // The 2 is for the brackets. With "a1b22c333" and \d+ the output is "a<1>b<22>c<333>", so
        // the matches at 1, 3 and 6 are told with output places 1, 5 and 10.
        EXPECT_EQ(output.substr(static_cast<std::size_t>(told.output), matched.size() + 2), "<" + matched + ">")
            << "match " << i;
    }

    Recorder found;
    ASSERT_TRUE(rgx_find_all(text.c_str(), size, &found.sink, pattern.c_str(), 0, RGX_DIALECT));
    EXPECT_TRUE(found.appended.empty());
    ASSERT_EQ(found.told.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ((Match{found.told[i].offset, found.told[i].length}), expected[i]) << "match " << i;
        EXPECT_EQ(found.told[i].output, 0) << "match " << i;
    }

    Recorder pieces;
    ASSERT_TRUE(rgx_split(text.c_str(), size, &pieces.sink, pattern.c_str(), 0, RGX_DIALECT));
    ASSERT_EQ(pieces.told.size(), expected.size());
    std::int64_t before = 0;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        // Relies on each piece arriving in one append, so that piece i is the text before match i.
        // For "a1b22c333" the pieces before the matches are a, b and c, which gives the places 1,
        // 2 and 3; the separators themselves add nothing.
        before += static_cast<std::int64_t>(pieces.appended[i].size());
        EXPECT_EQ((Match{pieces.told[i].offset, pieces.told[i].length}), expected[i]) << "match " << i;
        EXPECT_EQ(pieces.told[i].output, before) << "match " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, SinkIsTold,
    ::testing::Values(ToldCase{"Digits", u"a1b22c333", u"\\d+"},
                      ToldCase{"EmptyMatchesBetweenChinese", u"中文\r\nab", u"x*"},
                      ToldCase{"ChineseRuns", u"使用说明：中文，ASCII 和数字 42。", u"[\\u4e00-\\u9fa5]+"},
                      ToldCase{"NoMatch", u"abc", u"z"},
                      ToldCase{"WholeText", u"abc", u"(?s).*"},
                      ToldCase{"EmptyMatchAtTheEnd", u"ab", u"$"},
                      ToldCase{"MatchAtTheStartAndRightAfterIt", u"aab", u"a"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(SinkIsTold, RefusingAMatchStopsTheCallWithAReason)
{
    // The lambdas capture nothing and so convert to plain function pointers; neither uses the null
    // context. Output is accepted and only the match report is refused, which ties the failure to
    // the second callback.
    rgx_sink sink{nullptr, [](void*, const char*, std::int32_t) -> rgx_bool { return 1; },
                  [](void*, std::int32_t, std::int32_t, std::int64_t) -> rgx_bool { return 0; }};
    EXPECT_FALSE(rgx_split("a,b", 3, &sink, ",", 0, RGX_DIALECT));
    EXPECT_STREQ(rgx_last_error(), "Output refused by the receiver");
    EXPECT_FALSE(rgx_find_all("a,b", 3, &sink, ",", 0, RGX_DIALECT));
    EXPECT_STREQ(rgx_last_error(), "Output refused by the receiver");
    EXPECT_FALSE(rgx_replace("a,b", 3, &sink, ",", "", 0, RGX_DIALECT));
}

TEST(Groups, OfTheMatchAtOrAfterStartWithNamesAndUnsetGroups)
{
    const std::string text = gbk(u"号 12-ab 34-");
    const std::string pattern = "(\\d+)-(?<word>[a-z]+)?";
    const auto size = static_cast<std::int32_t>(text.size());
    // Three pairs of offset and length: the whole match and two groups. The filler 99 is no
    // expected value, so a slot left unwritten shows up in the comparison.
    std::vector<std::int32_t> groups(6, 99);
    ASSERT_EQ(rgx_search_groups(text.c_str(), size, 0, groups.data(), 3, pattern.c_str(), 0, RGX_DIALECT), 3);
    EXPECT_EQ(groups, (std::vector<std::int32_t>{3, 5, 3, 2, 6, 2}));
    // Starts at byte 8, the space after "12-ab", and finds "34-" at 9. The optional named group
    // takes no part in this match and is given as offset -1 with length 0.
    ASSERT_EQ(rgx_search_groups(text.c_str(), size, 8, groups.data(), 3, pattern.c_str(), 0, RGX_DIALECT), 3);
    EXPECT_EQ(groups, (std::vector<std::int32_t>{9, 3, 9, 2, -1, 0}));
    // Byte 12 is the end of the text: a start there is allowed and simply finds nothing, which is
    // told as 0.
    EXPECT_EQ(rgx_search_groups(text.c_str(), size, 12, groups.data(), 3, pattern.c_str(), 0, RGX_DIALECT), 0);
    std::vector<std::int32_t> whole(2);
    EXPECT_EQ(rgx_search_groups(text.c_str(), size, 0, whole.data(), 1, pattern.c_str(), 0, RGX_DIALECT), 3)
        << "fewer slots than groups: the first ones are filled";
    EXPECT_EQ(whole, (std::vector<std::int32_t>{3, 5}));

    // Null stands for several cases: group 1 exists but has no name, group 3 does not exist, and
    // the last pattern does not compile.
    EXPECT_EQ(rgx_group_name(pattern.c_str(), 0, RGX_DIALECT, 1), nullptr);
    EXPECT_STREQ(rgx_group_name(pattern.c_str(), 0, RGX_DIALECT, 2), "word");
    EXPECT_EQ(rgx_group_name(pattern.c_str(), 0, RGX_DIALECT, 3), nullptr);
    EXPECT_EQ(rgx_group_name("(?<n>a", 0, RGX_DIALECT, 1), nullptr);
}

}

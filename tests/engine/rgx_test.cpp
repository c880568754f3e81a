#include "Commands.h"
#include "FindAll.h"
#include "InterpreterFindAll.h"
#include "Matcher.h"
#include "Pattern.h"
#include "codepage/cp936.h"
#include "rgx.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

// Code page 936 bytes of a text written in UTF-16.
std::string gbk(std::u16string_view text) { return codepage::encode(text); }

std::vector<std::string> matchedTexts(const std::string& text, const std::string& pattern, std::int32_t flags = 0)
{
    std::vector<std::string> texts;
    for (const Match& match : findAll(text, pattern, flags))
        texts.push_back(text.substr(static_cast<std::size_t>(match.offset), static_cast<std::size_t>(match.length)));
    return texts;
}

// The byte offsets at which characters of text begin, and its end.
std::vector<std::int32_t> boundaries(const std::string& text)
{
    std::vector<std::int32_t> offsets;
    const auto* data = reinterpret_cast<const unsigned char*>(text.data());
    for (std::size_t offset = 0; offset < text.size();) {
        offsets.push_back(static_cast<std::int32_t>(offset));
        char16_t unit;
        offset += codepage::decodeCharacter(data + offset, text.size() - offset, unit);
    }
    offsets.push_back(static_cast<std::int32_t>(text.size()));
    return offsets;
}

struct PatternCase {
    const char* name;
    std::string pattern;
    std::string text;
    std::vector<std::string> matches;
    std::int32_t flags = 0;
};

void PrintTo(const PatternCase& row, std::ostream* out) { *out << row.name; }

class Dialect : public testing::TestWithParam<PatternCase> {};

TEST_P(Dialect, FindsExactlyTheseMatches)
{
    const PatternCase& row = GetParam();
    EXPECT_EQ(matchedTexts(row.text, row.pattern, row.flags), row.matches);
}

INSTANTIATE_TEST_SUITE_P(
    Features, Dialect,
    testing::Values(
        PatternCase{"CaseSensitive", "a", "aAa", {"a", "a"}},
        PatternCase{"CaretAtEveryLineStart", "^\\w", "ab\ncd\r\nef\rgh", {"a", "c", "e", "g"}},
        PatternCase{"DollarAtEveryLineEnd", "\\w$", "ab\ncd\r\nef\rgh", {"b", "d", "f", "h"}},
        PatternCase{"CrLfIsOneLineBreak", "^$", "a\r\n\r\nb", {""}},
        PatternCase{"NoAttemptBetweenCrAndLf", "\\sX", "a\r\nX \nX", {"\nX"}},
        PatternCase{"DotMatchesNoLineBreak", "a.b", "a\nb a\rb axb", {"axb"}},
        PatternCase{"UEscapeNamesCodePoint", "\\u4e2d", gbk(u"文中"), {gbk(u"中")}},
        PatternCase{"XEscapeNamesCodePoint", "\\x41", "aAb", {"A"}},
        PatternCase{"XBraceIsLiteral", "\\x{4e2d}", gbk(u"x{4e2d}中"), {"x{4e2d}"}},
        PatternCase{"ChineseLiteralInPattern", gbk(u"中文"), gbk(u"中中文文"), {gbk(u"中文")}},
        PatternCase{"ChineseRange", "[\\u4e00-\\u9fa5]+", gbk(u"ab中文c，字"), {gbk(u"中文"), gbk(u"字")}},
        PatternCase{"AboveLatinOne", "[^\\x00-\\xff]", gbk(u"a中·"), {gbk(u"中")}},
        PatternCase{"LatinOneFromDoubleByte", "\\xb7", gbk(u"a中·"), {gbk(u"·")}},
        PatternCase{"Alternation", "ab|cd", "abcdac", {"ab", "cd"}},
        PatternCase{"CountedRepetition", "\\d{2,3}", "1 12 1234", {"12", "123"}},
        PatternCase{"LazyRepetition", "<.+?>", "<a><b>", {"<a>", "<b>"}},
        PatternCase{"PossessiveRepetition", "a++a", "aaa", {}},
        PatternCase{"LookAhead", "\\w(?=!)", "a! b c!", {"a", "c"}},
        PatternCase{"NegativeLookAhead", "\\b(?!un)\\w+", "undo redo", {"redo"}},
        PatternCase{"LookBehind", "(?<=" + gbk(u"中") + ")\\w", gbk(u"中a文b"), {"a"}},
        PatternCase{"NegativeLookBehind", "(?<!x)y", "xy ay", {"y"}},
        PatternCase{"BackReference", "(\\w)\\1", "abbcdd", {"bb", "dd"}},
        PatternCase{"NamedGroupReference", "(?<c>\\w)\\k<c>", "xyyz", {"yy"}},
        PatternCase{"PythonStyleReference", "(?P<c>\\w)(?P=c)", "xyyz", {"yy"}},
        PatternCase{"ReferenceInLookBehind", "(a)(?<=\\1)", "aa", {"a", "a"}},
        PatternCase{"EscapeInClassBesideReference", "(a)[\\1x]\\1", "axa aCa a\x01" "a", {"axa", "a\x01" "a"}},
        PatternCase{"QuotedTextBesideReference", "(a)\\Q\\1\\E\\1", "a\\1a aa", {"a\\1a"}},
        PatternCase{"ClassWithBracketBesideReference", "(a)[]\\1]\\1", "a]a aCa a\x01" "a", {"a]a", "a\x01" "a"}},
        PatternCase{"DigitIsAscii", "\\d+", gbk(u"12３4"), {"12", "4"}},
        PatternCase{"WordIsAscii", "\\w+", gbk(u"ab中cd"), {"ab", "cd"}},
        PatternCase{"SpaceIsAscii", "\\s", gbk(u"a\u3000b c"), {" "}},
        PatternCase{"WordBoundaryIsAscii", "\\b\\w", gbk(u"中a b"), {"a", "b"}},
        PatternCase{"UndecodableByteMatchesItself", "\x81", "a\x81\n\x81", {"\x81", "\x81"}},
        PatternCase{"UndecodableByteInNoClass", "[\\w\\u4e00-\\u9fa5]", "\x81 a\x81", {"a"}},
        PatternCase{"PairDecodingBelow256Starts", "[a\\u00b7]", gbk(u"x\u00b7a"), {gbk(u"\u00b7"), "a"}},
        PatternCase{"IgnoreCaseFlag", "a", "aA", {"a", "A"}, RGX_IGNORECASE},
        PatternCase{"DotAllFlag", "a.b", "a\nb", {"a\nb"}, RGX_DOTALL},
        PatternCase{"ExtendedFlag", "a b # comment", "ab", {"ab"}, RGX_EXTENDED},
        PatternCase{"EmptyMatchesStepWholeCharacters", "x*", gbk(u"中\r\n"), {"", "", ""}}),
    [](const auto& row) { return std::string(row.param.name); });

class Pcre2Traps : public testing::TestWithParam<PatternCase> {};

// Known faults of PCRE2 10.42's JIT and of the interpreter's start-of-match optimisations.
TEST_P(Pcre2Traps, GivesTheCorrectAnswer)
{
    const PatternCase& row = GetParam();
    EXPECT_EQ(matchedTexts(row.text, row.pattern), row.matches);
}

INSTANTIATE_TEST_SUITE_P(
    Regressions, Pcre2Traps,
    testing::Values(PatternCase{"NegatedLatinOneThenAlternative", "[^\\x00-\\xff]|x", gbk(u"ab中x"), {gbk(u"中"), "x"}},
                    PatternCase{"OptionalBeforeNegatedLatinOne", "a?[^\\x00-\\xff]", gbk(u"a中b文"), {gbk(u"a中"), gbk(u"文")}},
                    PatternCase{"LookAheadBeforeOptional", "(?=a)b?a", "xa", {"a"}},
                    PatternCase{"EmptyBackReferenceInGroup", "b(\\r|\\1?)c", "abc", {"bc"}},
                    PatternCase{"PossessiveGroupWithBackReference", "(.?\\1?.{2,}\\W){2,}+", "ab-cd-.", {"ab-cd-."}}),
    [](const auto& row) { return std::string(row.param.name); });

struct MissedMatchCase {
    const char* name;
    std::string pattern;
    std::string text;
    std::vector<std::string> matches;
    std::string bracketed;            // replaced with "[$0]"
    std::vector<std::string> pieces;  // split
};

void PrintTo(const MissedMatchCase& row, std::ostream* out) { *out << row.name; }

class JitMissedMatches : public testing::TestWithParam<MissedMatchCase> {};

// PCRE2 10.42's JIT, with its start-of-match optimisations, finds nothing in these; search, replace
// and split must all see the match.
TEST_P(JitMissedMatches, SearchReplaceAndSplitSeeTheMatch)
{
    const MissedMatchCase& row = GetParam();
    EXPECT_EQ(matchedTexts(row.text, row.pattern), row.matches);
    EXPECT_EQ(replace(row.text, row.pattern, "[$0]"), row.bracketed);
    EXPECT_EQ(split(row.text, row.pattern), row.pieces);
}

INSTANTIATE_TEST_SUITE_P(
    AlternativesBeforeARepeat, JitMissedMatches,
    testing::Values(
        MissedMatchCase{"DigitAlternatives", "(?:\\d\\d|\\d) *\\d", "12", {"12"}, "[12]", {"", ""}},
        MissedMatchCase{"RepeatedSpace", "(?:ab|a) *b", "ab", {"ab"}, "[ab]", {"", ""}},
        MissedMatchCase{"RepeatedLetter", "(?:ab|a)x*b", "ab ab", {"ab", "ab"}, "[ab] [ab]", {"", " ", ""}},
        MissedMatchCase{"RepeatedClass", "(?:ab|a)\\s*b", "xab\r\na b", {"ab", "a b"}, "x[ab]\r\n[a b]", {"x", "\r\n", ""}},
        MissedMatchCase{"ChineseAlternatives", "(?:" + gbk(u"中文") + "|" + gbk(u"中") + ") *" + gbk(u"文"), gbk(u"中文"),
                        {gbk(u"中文")}, "[" + gbk(u"中文") + "]", {"", ""}}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(ByteOffsets, CountBytesOfDoubleByteCharacters)
{
    const std::string text = gbk(u"中文a字");
    EXPECT_EQ(findAll(text, "[\\u4e00-\\u9fa5]"), (std::vector<Match>{{0, 2}, {2, 2}, {5, 2}}));
    EXPECT_EQ(findAll(text, "a"), (std::vector<Match>{{4, 1}}));
}

TEST(ByteOffsets, PositionIsCountedFromStart)
{
    const std::string text = gbk(u"a中b中");
    std::int32_t position = -1;
    std::int32_t length = -1;
    ASSERT_TRUE(rgx_search(text.c_str(), static_cast<std::int32_t>(text.size()), 3, &position, &length,
                           gbk(u"中").c_str(), 0, RGX_DIALECT));
    EXPECT_EQ(position, 1);
    EXPECT_EQ(length, 2);
}

struct RewriteCase {
    const char* name;
    std::string before;
    std::string after;  // as many bytes, written over before in the same buffer
    std::string pattern;
};

void PrintTo(const RewriteCase& row, std::ostream* out) { *out << row.name; }

class RewrittenText : public testing::TestWithParam<RewriteCase> {};

// A caller may search a buffer, change its bytes and search it again at the same address and
// length, from further on as a find-all does: the second search must see the new bytes only.
TEST_P(RewrittenText, SearchSeesTheNewBytes)
{
    const RewriteCase& row = GetParam();
    ASSERT_EQ(row.before.size(), row.after.size());
    const auto size = static_cast<std::int32_t>(row.after.size());
    const std::string pattern = row.pattern;
    const auto search = [&](const char* text, std::int32_t start) {
        std::int32_t position = -1;
        std::int32_t length = -1;
        const bool found = rgx_search(text, size, start, &position, &length, pattern.c_str(), 0, RGX_DIALECT) != 0;
        return found ? std::optional<Match>(Match{start + position, length}) : std::nullopt;
    };
    const std::string fresh = row.after;
    std::string buffer = row.before;
    for (const std::int32_t first : boundaries(row.before)) {
        for (const std::int32_t second : boundaries(row.after)) {
            if (second < first)
                continue;
            const std::optional<Match> expected = search(fresh.data(), second);
            buffer.replace(0, buffer.size(), row.before);
            search(buffer.data(), first);
            buffer.replace(0, buffer.size(), row.after);
            EXPECT_EQ(search(buffer.data(), second), expected)
                << "first search from " << first << ", second from " << second;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rewrites, RewrittenText,
    testing::Values(RewriteCase{"ByteBecomesATrail", "ab\x81!" + gbk(u"中"), "ab\x81\x40" + gbk(u"中"), "!|@"},
                    RewriteCase{"CharacterBecomesAscii", gbk(u"中文字"), gbk(u"中ab文"), "[\\u4e00-\\u9fa5]|a"},
                    RewriteCase{"ContextBeforeTheStart", gbk(u"中文中文"), gbk(u"字文字文"),
                                "(?<=" + gbk(u"中") + ")" + gbk(u"文")},
                    RewriteCase{"LeadRunParity", "\x81\x81\x81" "a-a", "a\x81\x81" "a-a", "a"},
                    RewriteCase{"LineEndAtTheWindowEnd", "x\r" "a\ny", "x\r\nay", "^a|^y|y$"},
                    // Only the first byte changes, and with it the pairing of the run after it.
                    RewriteCase{"LeadRunBeforeTheContext", "x" + std::string(20, '\x81') + "@!!",
                                std::string(21, '\x81') + "@!!", "(?<=@)!|(?<=@!)!"}),
    [](const auto& row) { return std::string(row.param.name); });

// A search that goes on after another pattern's search in the same text sees as much of the text
// before its start as its own pattern looks at.
TEST(SearchAfterSearch, AnotherPatternSeesItsWholeContext)
{
    const std::string text = "abcabc";
    const auto size = static_cast<std::int32_t>(text.size());
    std::int32_t position = -1;
    std::int32_t length = -1;
    ASSERT_TRUE(rgx_search(text.data(), size, 3, &position, &length, "b|zz", 0, RGX_DIALECT));
    ASSERT_EQ(position, 1);
    ASSERT_TRUE(rgx_search(text.data(), size, 5, &position, &length, "(?<=ab)c", 0, RGX_DIALECT));
    EXPECT_EQ(position, 0);
    EXPECT_EQ(length, 1);
}

struct TrailCase {
    const char* name;
    std::string pattern;
    std::string character;  // a double-byte character whose trail byte looks like ASCII
};

class TrailBytes : public testing::TestWithParam<TrailCase> {};

TEST_P(TrailBytes, NeverMatchAsAscii)
{
    const TrailCase& row = GetParam();
    const std::string text = "-" + row.character + row.character + "=";
    EXPECT_EQ(findAll(text, row.pattern), std::vector<Match>{});
    // The character itself is found whole.
    EXPECT_EQ(findAll(text, row.character), (std::vector<Match>{{1, 2}, {3, 2}}));
}

INSTANTIATE_TEST_SUITE_P(LookAlikes, TrailBytes,
                         testing::Values(TrailCase{"Backslash", "\\\\", "\x81\x5c"},
                                         TrailCase{"Bracket", "\\[", "\x95\x5b"},
                                         TrailCase{"Bar", "\\|", "\xb0\x7c"},
                                         TrailCase{"Letter", "[a-z]", "\x81\x61"},
                                         TrailCase{"WordCharacter", "\\w", "\x81\x61"},
                                         TrailCase{"At", "@", "\x81\x40"}),
                         [](const auto& row) { return std::string(row.param.name); });

// Patterns of one character's item, alone or repeated with +, which the engine matches by a table
// of the units they take, against PCRE2's interpreter on a text of every ASCII byte, Chinese and
// other double-byte characters (those below U+0100 among them), pairs whose second byte looks like
// ASCII, and bytes that do not decode; Replace sees the same matches.
struct OneCharacterCase {
    const char* name;
    std::string pattern;
    std::int32_t flags = 0;
};

void PrintTo(const OneCharacterCase& row, std::ostream* out) { *out << row.name; }

class OneCharacter : public testing::TestWithParam<OneCharacterCase> {};

TEST_P(OneCharacter, FindsWhatPcre2sInterpreterFinds)
{
    const OneCharacterCase& row = GetParam();
    std::string text;
    for (int byte = 0; byte < 0x80; ++byte)
        text += static_cast<char>(byte);
    text += gbk(u"中文字 ·×÷°±§àé，。") + "\x81\x40\x81\x61\x95\x5c" "9\x80\xff\x81 \xfe" "AbZ09_" + gbk(u"中中") + "\x81";
    const auto expected = reference::interpreterFindAll<Match>(text, row.pattern, row.flags);
    ASSERT_TRUE(expected);
    EXPECT_FALSE(expected->empty());
    EXPECT_EQ(findAll(text, row.pattern, row.flags), *expected);
    std::string bracketed;
    std::size_t end = 0;
    for (const Match& match : *expected) {
        const auto offset = static_cast<std::size_t>(match.offset);
        bracketed += text.substr(end, offset - end) + "<" + text.substr(offset, static_cast<std::size_t>(match.length)) + ">";
        end = offset + static_cast<std::size_t>(match.length);
    }
    EXPECT_EQ(replace(text, row.pattern, "<$0>", row.flags), bracketed + text.substr(end));
}

INSTANTIATE_TEST_SUITE_P(
    Items, OneCharacter,
    testing::Values(OneCharacterCase{"ChineseRange", "[\\u4e00-\\u9fa5]"},
                    OneCharacterCase{"ChineseRangeRepeated", "[\\u4e00-\\u9fa5]+"},
                    OneCharacterCase{"Digits", "\\d+"},
                    OneCharacterCase{"WordCharacter", "\\w"},
                    OneCharacterCase{"SpacesRepeated", "\\s+"},
                    OneCharacterCase{"Letter", "a"},
                    OneCharacterCase{"LetterRepeatedIgnoringCase", "[a-z]+", RGX_IGNORECASE},
                    OneCharacterCase{"LetterIgnoringCase", "b", RGX_IGNORECASE},
                    OneCharacterCase{"LatinOneRange", "[\\x80-\\xff]+"},
                    OneCharacterCase{"UndecodableBytes", "[\\udc00-\\udcff]"},
                    OneCharacterCase{"MiddleDot", "\\xb7"},
                    OneCharacterCase{"ChineseLiteralRepeated", gbk(u"中") + "+"},
                    OneCharacterCase{"EscapedPlus", "\\+"},
                    OneCharacterCase{"ClassOfDoubleByteCharacters", "[" + gbk(u"·×，") + "]"},
                    OneCharacterCase{"EverythingAboveLatinOne", "[\\u0100-\\uffff]+"},
                    OneCharacterCase{"OpeningThatIsNoPosixClass", "[[:a]"},
                    OneCharacterCase{"ClassWithAnEmptyQuote", "[a\\Q\\E-c]+"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(ByteOffsets, EmptyMatchNeverLandsInsideACharacter)
{
    const std::string text = gbk(u"中a文\r\nb");
    EXPECT_EQ(findAll(text, ""), (std::vector<Match>{{0, 0}, {2, 0}, {3, 0}, {5, 0}, {7, 0}, {8, 0}}));
}

struct RejectCase {
    const char* name;
    const char* text;
    std::int32_t size;
    std::int32_t start;
    const char* pattern;
    std::int32_t flags;
    std::int32_t options;
};

class Rejected : public testing::TestWithParam<RejectCase> {};

TEST_P(Rejected, SearchReplaceAndSplitFailSilently)
{
    const RejectCase& row = GetParam();
    std::int32_t position = 0;
    std::int32_t length = 0;
    EXPECT_FALSE(rgx_search(row.text, row.size, row.start, &position, &length, row.pattern, row.flags, row.options));
    EXPECT_EQ(rgx_last_error(), nullptr);
    Collector output;
    EXPECT_FALSE(rgx_replace(row.text, row.size, &output.sink, row.pattern, "x", row.flags, row.options));
    EXPECT_EQ(rgx_last_error(), nullptr);
    EXPECT_FALSE(rgx_split(row.text, row.size, &output.sink, row.pattern, row.flags, row.options));
    EXPECT_EQ(rgx_last_error(), nullptr);
    EXPECT_TRUE(output.appended.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, Rejected,
    testing::Values(RejectCase{"UnknownFlag", "abc", 3, 0, "a", 0x8, RGX_DIALECT},
                    RejectCase{"HighFlag", "abc", 3, 0, "a", static_cast<std::int32_t>(0x80000000u), RGX_DIALECT},
                    RejectCase{"OtherOptions", "abc", 3, 0, "a", 0, RGX_DIALECT & ~RGX_OPT_CP936},
                    RejectCase{"NoOptions", "abc", 3, 0, "a", 0, 0},
                    RejectCase{"NegativeSize", "abc", -1, 0, "a", 0, RGX_DIALECT},
                    RejectCase{"NullText", nullptr, 0, 0, "a", 0, RGX_DIALECT},
                    RejectCase{"NullPattern", "abc", 3, 0, nullptr, 0, RGX_DIALECT},
                    RejectCase{"PatternDoesNotCompile", "a(b", 3, 0, "a(", 0, RGX_DIALECT},
                    RejectCase{"LookBehindOfNoFixedLength", "ab", 2, 0, "(?<=a+)b", 0, RGX_DIALECT}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(Rejected, StartOutsideTheText)
{
    std::int32_t position = 0;
    std::int32_t length = 0;
    EXPECT_FALSE(rgx_search("abc", 3, -1, &position, &length, "", 0, RGX_DIALECT));
    EXPECT_FALSE(rgx_search("abc", 3, 4, &position, &length, "", 0, RGX_DIALECT));
    EXPECT_TRUE(rgx_search("abc", 3, 3, &position, &length, "", 0, RGX_DIALECT));
    EXPECT_FALSE(rgx_search("abc", 3, 0, nullptr, &length, "a", 0, RGX_DIALECT));
    EXPECT_FALSE(rgx_search("abc", 3, 0, &position, nullptr, "a", 0, RGX_DIALECT));
}

struct ReplaceCase {
    const char* name;
    std::string pattern;
    std::string replacement;
    std::string text;
    std::string output;
};

class ReplacementSyntax : public testing::TestWithParam<ReplaceCase> {};

TEST_P(ReplacementSyntax, ProducesThisText)
{
    const ReplaceCase& row = GetParam();
    EXPECT_EQ(replace(row.text, row.pattern, row.replacement), row.output);
}

INSTANTIATE_TEST_SUITE_P(
    Templates, ReplacementSyntax,
    testing::Values(
        ReplaceCase{"WholeMatch", "\\d+", "<$0>", "a1b22", "a<1>b<22>"},
        ReplaceCase{"Ampersand", "\\d+", "[$&]", "a1", "a[1]"},
        ReplaceCase{"Group", "(\\w)(\\d)", "$2$1", "a1 b2", "1a 2b"},
        ReplaceCase{"TwoDigitGroupWhenItExists", "(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)(k)", "$11", "abcdefghijk", "k"},
        ReplaceCase{"OneDigitThenDigitOtherwise", "(a)", "$10", "a", "a0"},
        ReplaceCase{"MissingGroupIsLiteral", "a", "$1", "a", "$1"},
        ReplaceCase{"BracedNumber", "(a)", "${1}0", "a", "a0"},
        ReplaceCase{"BracedName", "(?<x>a)", "<${x}>", "a", "<a>"},
        ReplaceCase{"UnknownNameIsLiteral", "(?<x>a)", "${y}", "a", "${y}"},
        ReplaceCase{"UnclosedBraceIsLiteral", "(a)", "${1", "a", "${1"},
        ReplaceCase{"DoubleDollar", "a", "$$1", "a", "$1"},
        ReplaceCase{"DollarBeforeNothing", "5", "US$ 5", "5", "US$ 5"},
        ReplaceCase{"TrailingDollar", "a", "x$", "a", "x$"},
        ReplaceCase{"UnsetGroupInsertsNothing", "(x)?a", "[$1]", "a", "[]"},
        ReplaceCase{"Escapes", "a", "\\n\\r\\t\\\\", "a", "\n\r\t\\"},
        ReplaceCase{"OtherBackslashIsItself", "a", "\\d\\$0", "a", "\\d\\a"},
        ReplaceCase{"TrailingBackslash", "a", "x\\", "a", "x\\"},
        ReplaceCase{"TrailByteBackslashIsNoEscape", "a", "\x81\x5cn", "a", "\x81\x5cn"},
        ReplaceCase{"ReplacementBytesCopiedExactly", "a", "\x81\xff\x80" + gbk(u"中"), "a", "\x81\xff\x80" + gbk(u"中")},
        ReplaceCase{"GroupBytesCopiedFromText", "(.)", "$1$1", "\x81,", "\x81\x81,,"},
        ReplaceCase{"GroupInLookBehind", "(?<=(" + gbk(u"中") + "))a", "$1", gbk(u"中a"), gbk(u"中中")},
        ReplaceCase{"EmptyMatchesEveryCharacter", "", "-", gbk(u"中\r\na"), "-" + gbk(u"中") + "-\r\n-a-"},
        ReplaceCase{"NoMatchKeepsText", "z", "y", "abc", "abc"},
        ReplaceCase{"EmptyText", "a*", "x", "", "x"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(Replace, PatternThatDoesNotCompileFails)
{
    EXPECT_EQ(replace("abc", "(", "x"), std::nullopt);
    EXPECT_EQ(rgx_last_error(), nullptr);
}

TEST(Split, PiecesBetweenMatchesEmptyOnesKeptGroupsLeftOut)
{
    EXPECT_EQ(split("a,b,,c,", "(,)"), (std::vector<std::string>{"a", "b", "", "c", ""}));
    EXPECT_EQ(split("", ","), (std::vector<std::string>{""}));
    EXPECT_EQ(split("abc", "x"), (std::vector<std::string>{"abc"}));
    EXPECT_EQ(split("abc", "("), std::nullopt);
}

TEST(Sink, RefusalStopsTheCallWithAReason)
{
    Collector pieces;
    pieces.refuseAfter = 1;
    EXPECT_FALSE(rgx_split("a,b,c", 5, &pieces.sink, ",", 0, RGX_DIALECT));
    EXPECT_NE(rgx_last_error(), nullptr);
    EXPECT_EQ(pieces.appended, (std::vector<std::string>{"a"}));

    Collector output;
    output.refuseAfter = 0;
    EXPECT_FALSE(rgx_replace("abc", 3, &output.sink, "b", "x", 0, RGX_DIALECT));
    EXPECT_NE(rgx_last_error(), nullptr);
}

// Pieces of texts and patterns that the randomized tests combine: ASCII, Chinese, every kind of
// line break, double-byte characters whose trail byte looks like ASCII, bytes that do not decode.
const std::vector<std::string>& textPieces()
{
    static const std::vector<std::string> pieces = {
        "a", "b", "x", "1", "23", " ", "\r", "\n", "\r\n", "-", "\\", gbk(u"中"), gbk(u"文"), gbk(u"·"),
        "\x81\x40", "\x81\x61", "\x95\x5c", "\x81", "\xfe", "\x80", "\xff", "\x81\x81", std::string(1, '\0')};
    return pieces;
}

const std::vector<std::string>& patternPieces()
{
    static const std::vector<std::string> pieces = {
        "a", "b+", "x*", ".", "\\w", "\\d+", "\\s", "[^\\x00-\\xff]", "[\\u4e00-\\u9fa5]", "^", "$", "\\b",
        "(?<=a)", "(?<!" + gbk(u"中") + ")", "(?=b)", "(?!\\r)", "\\r", "\\n", "\\r\\n", "\\R", "a|b", "(a)\\1",
        "\\G", "(?<=\\r)", ".?", "\x81", gbk(u"中"), "\\\\", "(?<=" + gbk(u"中") + "..)", "\\x81", "[ab]{2}",
        "(?:a|\\r)+?", "\\z", "\\Z", "\\A", "(?<=^)", "\\H"};
    return pieces;
}

std::string randomText(std::mt19937& random, std::size_t pieces, const std::vector<std::string>& choices = textPieces())
{
    std::uniform_int_distribution<std::size_t> pick(0, choices.size() - 1);
    std::string text;
    for (std::size_t i = 0; i < pieces; ++i)
        text += choices[pick(random)];
    return text;
}

std::string randomPattern(std::mt19937& random)
{
    const auto& choices = patternPieces();
    std::uniform_int_distribution<std::size_t> pick(0, choices.size() - 1);
    std::uniform_int_distribution<int> count(1, 3);
    std::string pattern;
    for (int i = count(random); i > 0; --i)
        pattern += choices[pick(random)];
    if (random() % 4 == 0)
        pattern = "(?:" + pattern + ")|" + choices[pick(random)];
    return pattern;
}

TEST(Randomized, SearchReplaceAndSplitSeeTheSameMatches)
{
    std::mt19937 random(20240601);
    for (int round = 0; round < 3000; ++round) {
        const std::string text = randomText(random, random() % 24);
        const std::string pattern = randomPattern(random);
        SCOPED_TRACE(testing::Message() << "pattern " << testing::PrintToString(pattern) << " text "
                                        << testing::PrintToString(text));
        const std::vector<Match> matches = findAll(text, pattern);
        const auto pieces = split(text, pattern);
        if (!pieces) {
            EXPECT_TRUE(matches.empty());
            continue;
        }
        ASSERT_EQ(pieces->size(), matches.size() + 1);
        const std::vector<std::int32_t> starts = boundaries(text);
        std::string interleaved = (*pieces)[0];
        for (std::size_t i = 0; i < matches.size(); ++i) {
            EXPECT_TRUE(std::binary_search(starts.begin(), starts.end(), matches[i].offset));
            interleaved += text.substr(static_cast<std::size_t>(matches[i].offset), static_cast<std::size_t>(matches[i].length));
            interleaved += (*pieces)[i + 1];
        }
        EXPECT_EQ(interleaved, text);
        EXPECT_EQ(replace(text, pattern, "$0"), text);
        std::string marked;
        std::int32_t copied = 0;
        for (const Match& match : matches) {
            marked += text.substr(static_cast<std::size_t>(copied), static_cast<std::size_t>(match.offset - copied)) + "<>";
            copied = match.offset + match.length;
        }
        marked += text.substr(static_cast<std::size_t>(copied));
        EXPECT_EQ(replace(text, pattern, "<>"), marked);
    }
}

// Every search from every character boundary, and the find-all, in the given mode.
std::vector<std::vector<Match>> searchesFromEveryBoundary(const std::string& text, const std::string& pattern,
                                                          const engine::SearchMode& mode)
{
    std::vector<std::vector<Match>> results;
    for (std::int32_t start : boundaries(text)) {
        std::int32_t position = 0;
        std::int32_t length = 0;
        std::vector<Match> found;
        if (engine::search(text.c_str(), static_cast<std::int32_t>(text.size()), start, &position, &length,
                           pattern.c_str(), 0, RGX_DIALECT, mode))
            found.push_back({start + position, length});
        results.push_back(found);
    }
    results.push_back(findAll(text, pattern, 0, mode));
    return results;
}

// Patterns that have a character every match holds, on texts where finding it in the raw bytes
// before decoding could go wrong: that byte as the second of a pair, a letter before it that is one,
// matches that begin far before it or take Chinese characters, letters under ignore-case, and
// look-behind and line anchors, which must keep the search from starting late.
struct RequiredCase {
    const char* name;
    std::string pattern;
    std::string text;
    std::int32_t flags = 0;
};

void PrintTo(const RequiredCase& row, std::ostream* out) { *out << row.name; }

class RequiredCharacter : public testing::TestWithParam<RequiredCase> {};

// Expects the engine's find-all, in its own windows and in tiny ones, to be the interpreter's.
void expectFindsWhatPcre2sInterpreterFinds(const RequiredCase& row)
{
    const auto expected = reference::interpreterFindAll<Match>(row.text, row.pattern, row.flags);
    ASSERT_TRUE(expected);
    EXPECT_EQ(findAll(row.text, row.pattern, row.flags), *expected);
    for (const engine::SearchMode& mode : {windows(1, 1), windows(2, 8)}) {
        SCOPED_TRACE(testing::Message() << "window " << mode.firstWindow << ".." << mode.mostWindow);
        EXPECT_EQ(findAll(row.text, row.pattern, row.flags, mode), *expected);
    }
    if (row.flags == 0) {
        EXPECT_EQ(searchesFromEveryBoundary(row.text, row.pattern, {}),
                  searchesFromEveryBoundary(row.text, row.pattern, windows(0, 0)));
    }
}

TEST_P(RequiredCharacter, FindsWhatPcre2sInterpreterFinds) { expectFindsWhatPcre2sInterpreterFinds(GetParam()); }

const std::string emailPattern = "[_a-zA-Z\\d\\-\\.]+@[_a-zA-Z\\d\\-]+(\\.[_a-zA-Z\\d\\-]+)+";

INSTANTIATE_TEST_SUITE_P(
    Skips, RequiredCharacter,
    testing::Values(
        RequiredCase{"AtAsSecondByteOfAPair", emailPattern, "ab\xd6@cd.e f@g.h"},
        RequiredCase{"AtAfterAnOddLeadRun", emailPattern, "\xd6\xd0\xd6@cd.e \xd6\xd0\xd6\xd0x@y.z"},
        RequiredCase{"NoSecondByteBelow0x40", "-[a-z]+", "\xd6\xd0\xd6-ab"},
        RequiredCase{"AtAfterAnEvenLeadRunAtTheStart", "@[a-z]+", "\xd6\xd0@ab \xd6@cd"},
        RequiredCase{"LetterBeforeTheAtIsASecondByte", "[a-z]+@[a-z]+", "\x81" "a@b \x81\x81" "a@b \xfe" "z@y"},
        RequiredCase{"LetterAfterALoneLeadByte", "[a-z]+@[a-z]+", "\x81 a@b\x81" "a@b"},
        RequiredCase{"MatchBeginsFarBefore", "[a-z0-9.]+@x", std::string(300, 'a') + "." + std::string(40, '1') + "@x"},
        RequiredCase{"ChineseInTheMatch", "[\\u4e00-\\u9fa5a]+@x", gbk(u"·中文a中@x 文@y·@x中\r\n@x")},
        RequiredCase{"SecondBytesThatLookLikeMembers", "[\\u4e00-\\u9fa5a-z]+@", "\x81" "a\x81" "b@ \xd6\xd0" "ab@"},
        RequiredCase{"DotFromPcre2", "\\d+(\\.\\d+)+", "1.2 3 4.5.6 \xff.7 8.\x80.9 " + gbk(u"中") + "10.11"},
        RequiredCase{"RequiredAtTheStart", "@[a-z]+", "x@ab@cd @ @e"},
        RequiredCase{"OptionalLiteralIsNotRequired", "ab?c", "ac abc abbc"},
        RequiredCase{"QuantifierDigitsAreNoLiterals", "a{2}b", "aab ab aaab 2b"},
        RequiredCase{"AlternativesOutsideGroups", "a@|b", "b a@ @"},
        RequiredCase{"AtUnderIgnoreCase", "x@y", "X@Y x@y X@y", RGX_IGNORECASE},
        RequiredCase{"LetterUnderIgnoreCase", "a+B", "aAb AB ab", RGX_IGNORECASE},
        RequiredCase{"LookBehind", "(?<=a)@[a-z]+", "a@b c@d " + gbk(u"中") + "@e a@f"},
        RequiredCase{"LookBehindAtAChineseCharacter", "(?<=" + gbk(u"中") + ")@", gbk(u"文@中@") + "\x81@"},
        RequiredCase{"LineAnchors", "^[a-z]+@[a-z]+$", "a@b\r\nx a@b\r\nc@d\nd@e f"},
        RequiredCase{"NegatedClassAfterIt", "[a-zA-z]+://[^\\s]*",
                     "see http://x.y/" + gbk(u"中") + " ftp:/no a:// " + gbk(u"中") + "b://c\r\n\xd6://d"},
        RequiredCase{"NegatedClassBeforeIt", "[^\\s]+@[a-z]+", gbk(u"中文") + "a@b x@@y \x81@c\r\n@d"},
        RequiredCase{"NegatedEscapes", "\\S+:\\D\\W?", "a:1 " + gbk(u"中") + ":b :c- \xd6:d\r\n:\x81"},
        RequiredCase{"ABackslashDIsNoLiteralD", "\\D@", "1@ a@ D@ @"},
        RequiredCase{"FirstOneFoundIsNotTheLiterals", "[^x]+:y", "a:b:y x:y ::y"},
        RequiredCase{"BracesThatQuantifyNothing", "[a-z]+{,2}", "ab{,2} x{,2}{,2} {,2}y{,2}"},
        RequiredCase{"BracesOfThreeNumbers", "\\d{1,2,3}", "5{1,2,3} 55{1,2,3} {1,2,3}"},
        RequiredCase{"DotsTakeNoLineBreakBeforeIt", ".+@x", "a\nb@x c\r\n@x \r@x" + gbk(u"中") + "@x"},
        // Of two such characters the search looks for the one fewer in the text: here the later.
        RequiredCase{"TheLaterOneIsFewer", "[a-z]+:[0-9]+/[a-z]", "a:1 b:2 c:3 d:4 e:5 f:33/x g:4/ y:5/z h:6 i:7"},
        RequiredCase{"TheLaterOneIsFewerAfterANegatedClass", "[a-z]+:[^\\s]*/x",
                     "a:1 b:2 c:3 d:4 a:" + gbk(u"中") + "b/x \xd6:/x \x81:\x81/x :/x"},
        RequiredCase{"TheLaterOneIsASecondByte", "[a-z]+#[a-z]+@[a-z]",
                     "a#b c#d e#f g#h a#b\xd6@c a#b@c x#\xd6\xd0y@z #a@b"}),
    [](const auto& row) { return std::string(row.param.name); });

// Patterns whose text holds what looks like a reference, a look-around, a verb or \G inside a
// quote, a class or a comment, or octal escapes that look like references: the engine reads them
// as the dialect does, and its answers stay the interpreter's.
class SyntaxReading : public testing::TestWithParam<RequiredCase> {};

TEST_P(SyntaxReading, FindsWhatPcre2sInterpreterFinds) { expectFindsWhatPcre2sInterpreterFinds(GetParam()); }

INSTANTIATE_TEST_SUITE_P(
    Readings, SyntaxReading,
    testing::Values(
        RequiredCase{"OctalThatLooksLikeAReference", "\\101+b\\12", "AAb\n xAb\nAAAb\n Ab"},
        RequiredCase{"BackslashDigitsInAClass", "[\\1\\2a]+", "a\x01\x02" "b \x02"},
        RequiredCase{"LookAheadInAQuote", "\\Q(?=x)\\E[a-z]+", "(?=x)ab (?=x) (?=y)c"},
        RequiredCase{"VerbInAClass", "[(*COMMIT)]+x", "(C)x MMx *x y"},
        RequiredCase{"SearchStartInAQuote", "a\\Q\\G\\E+", "a\\G a\\GGG \\G"},
        RequiredCase{"ReferenceInAComment", "a(?#\\1)b", "ab a\x01" "b"},
        RequiredCase{"LookAheadInAnExtendedComment", "a b # (?=c) \\1", "ab a b abc", RGX_EXTENDED},
        RequiredCase{"EmptyQuoteInAClass", "[a\\Q\\E-c]+", "abcd-"},
        RequiredCase{"OpeningThatIsNoPosixClass", "[[:a]+", "a[:b::a"},
        RequiredCase{"NamedGroupBeforeALookBehind", "(?<n>a)(?<=a)b", "ab aab " + gbk(u"中") + "ab"}),
    [](const auto& row) { return std::string(row.param.name); });

// Alternatives led by ^ or ended by $, whose starts the search reads from the pattern's tree:
// characters that begin a match only at a line start, on texts where a line start is easy to get
// wrong (CR LF is one break, a lone CR or LF ends a line, a lone lead byte or a pair before the
// character, the text's first byte) and where an empty path leads to ^ or past it.
class LineStartAlternatives : public testing::TestWithParam<RequiredCase> {};

TEST_P(LineStartAlternatives, FindsWhatPcre2sInterpreterFinds) { expectFindsWhatPcre2sInterpreterFinds(GetParam()); }

const std::string lineStartTexts = "-1 0\r\n-2 x-3\r-4\n-5 0\n\r-6 \xd6-7 " + gbk(u"中") + "-8\r\n0\r\n-9 00 \x81-1 -";

INSTANTIATE_TEST_SUITE_P(
    Starts, LineStartAlternatives,
    testing::Values(
        RequiredCase{"DashAtLineStartOrZeroAtLineEnd", "^-[1-9]\\d*|0$", lineStartTexts},
        RequiredCase{"DigitAtLineStartOrZero", "^[1-9]\\d*|0$", "1 0\r\n23\r4\n\n5 0\r\n\xd6" "6 " + gbk(u"中") + "7\r0"},
        RequiredCase{"DecimalsOfEveryKind", "^[1-9]\\d*\\.\\d*|0\\.\\d*[1-9]\\d*|0?\\.0+|0$",
                     "1.5 0.05\r\n.00 2.\r0\n3.1\r\n" + gbk(u"中") + "4.0 \x81" "5.0 0"},
        RequiredCase{"GroupAfterTheAnchor", "^(-([1-9]\\d*\\.\\d*|0\\.\\d*[1-9]\\d*))|0?\\.0+|0$", lineStartTexts + "\r\n-1.5 -0.2\n-0.0"},
        RequiredCase{"LineFeedOnlyAfterABreak", "^\\n|x", "\r\n\n\r\n\r\r\nx\n"},
        RequiredCase{"CarriageReturnOnlyAfterABreak", "^\\r|x", "\r\r\n\n\r\r\nx\r"},
        RequiredCase{"SpaceAtLineStartOrZeroAtLineEnd", "^\\s|0$", " 0\r\n\r\n \r\t0\n0"},
        RequiredCase{"ChineseAtLineStart", "^[\\u4e00-\\u9fa5]+|x", gbk(u"中文x\r\n文 x中\n·中\r中") + "\xd6\r\n\x81"},
        RequiredCase{"LoneBytesAtLineStart", "^\\x81|^[\\udc80-\\udcff]|y", "\x81y\n\x81\r\n\x81\x40\r\xfe\n\xd6"},
        RequiredCase{"OptionalItemBeforeTheAnchor", "a?^b|c", "ab\nb ab\r\nb c\rb"},
        RequiredCase{"EmptyBranchBeforeTheAnchor", "(?:|x)^y|z", "y xy\ny\r\nxy z\rzy"},
        RequiredCase{"AnchorInsideAnOptionalGroup", "(?:^-)?\\d|=", "-1 2\r\n-3=\r-\n4"},
        RequiredCase{"AnchorUnderIgnoreCase", "^a|z", "A\r\nz aZ\na\rA", RGX_IGNORECASE},
        RequiredCase{"AnchorAfterAWordBoundary", "\\b^x|\\By", "x\nyy\r\nx y"},
        RequiredCase{"DollarBeforeALineBreak", "$\\r\\n|^a", "a\r\nb\r\na\n\r\n"},
        RequiredCase{"LineStartAfterTheBreakWhereTheScanGoesOn", "^[^a]\\d|-", "0\rx1 0\nx2\r\n0\r\n\xd6\xd0" "3" + std::string(20, ' ') + "0\ry4"},
        RequiredCase{"BackReferenceAfterTheStart", "^(a)\\1|(b)\\2$", "aa\nbb\r\naab bb\rbb"}),
    [](const auto& row) { return std::string(row.param.name); });

// Wide windows, in which the starts are looked for several units at a time: a start at a line
// start right after the line break where the search goes on after a failed start, with the
// break the first unit looked at.
TEST(LineStartAlternatives, WideWindowsFindTheStartAfterEachBreak)
{
    const std::string text = "-\rx1 -\nx2 -\r\nx3 " + std::string(30, 'a') + "-\r" + gbk(u"中") + "4aaaaaaaaaa\r-\n-x5";
    const std::string pattern = "^[^a]\\d|-=";
    const auto expected = reference::interpreterFindAll<Match>(text, pattern, 0);
    ASSERT_TRUE(expected);
    EXPECT_EQ(expected->size(), 4u);
    for (const engine::SearchMode& mode : {windows(16, 64), windows(64, 1 << 14)}) {
        SCOPED_TRACE(testing::Message() << "window " << mode.firstWindow << ".." << mode.mostWindow);
        EXPECT_EQ(findAll(text, pattern, 0, mode), *expected);
    }
}

// What a find-all held to PCRE2's interpreter came to.
enum class Held { same, differs, unanswered };

// Holds the find-all of pattern in text in each of the modes to PCRE2's interpreter on the whole
// text (start optimisations off): unanswered where the interpreter gives up.
template <std::size_t N>
Held heldToTheInterpreter(const std::string& text, const std::string& pattern, std::int32_t flags,
                          const engine::SearchMode (&modes)[N])
{
    const auto expected = reference::interpreterFindAll<Match>(text, pattern, flags);
    if (!expected)
        return Held::unanswered;
    SCOPED_TRACE(testing::Message() << "pattern " << testing::PrintToString(pattern) << " flags " << flags
                                    << " text " << testing::PrintToString(text));
    for (const engine::SearchMode& mode : modes) {
        SCOPED_TRACE(testing::Message() << "window " << mode.firstWindow << ".." << mode.mostWindow);
        const std::vector<Match> found = findAll(text, pattern, flags, mode);
        EXPECT_EQ(found, *expected);
        if (found != *expected)
            return Held::differs;
    }
    return Held::same;
}

// Alternations of random branches, some led by ^ (perhaps after items that may match nothing),
// some ended by $, held to PCRE2's interpreter over the whole decoded text, in the engine's own
// windows and in tiny ones, and every search from every boundary to the plain search. Branches
// that may match nothing at a line start or end only (^\s*|\s*$) are searched at the starts the
// tree allows and at the text's end.
TEST(Randomized, LineStartAlternativesFindWhatTheInterpreterFinds)
{
    std::mt19937 random(2718);
    static const std::vector<std::string> atoms = {
        "a", "-", "0", "\\d", "[1-9]\\d*", "\\s", "\\r", "\\n", "\\.", ".", gbk(u"中"), "[\\u4e00-\\u9fa5]",
        "\\x81", "[^a]", "\\w+", "x?", "(?:a|-)", "\\b", "\\s*", "[^a\\r]*"};
    static const std::vector<std::string> leads = {"", "", "^", "^", "^", "a?^", "(?:^|-)", "(?:^-)?", "\\b^"};
    static const std::vector<std::string> pieces = {"a", "-", "0", "12", " ", "\r", "\n", "\r\n", "\r\n", "\n\r",
                                                    ".", gbk(u"中"), gbk(u"·"), "\x81", "\xd6", "\x81\x40", "x"};
    const std::int32_t flagChoices[] = {0, 0, RGX_IGNORECASE, RGX_DOTALL};
    const engine::SearchMode modes[] = {{}, windows(1, 1), windows(1, 4), windows(3, 12)};
    int fromTree = 0;
    int emptyFromTree = 0;
    const int rounds = 3000;
    for (int round = 0; round < rounds; ++round) {
        std::string pattern;
        for (int branch = 1 + static_cast<int>(random() % 3); branch > 0; --branch) {
            pattern += leads[random() % leads.size()];
            for (int item = 1 + static_cast<int>(random() % 3); item > 0; --item)
                pattern += atoms[random() % atoms.size()];
            if (random() % 3 == 0)
                pattern += "$";
            if (branch > 1)
                pattern += "|";
        }
        const std::int32_t flags = flagChoices[random() % std::size(flagChoices)];
        const engine::CompiledPattern& compiled = engine::compiledPattern(pattern.c_str(), flags);
        const auto& lineStartOnly = compiled.asciiStartsAtLineStartOnly;
        fromTree += compiled.startsKnown && (compiled.nonAsciiStartsAtLineStartOnly ||
                                             std::find(lineStartOnly.begin(), lineStartOnly.end(), true) != lineStartOnly.end());
        emptyFromTree += compiled.matchesEmpty;
        const std::string text = randomText(random, random() % 30, pieces);
        const Held held = heldToTheInterpreter(text, pattern, flags, modes);
        if (held == Held::differs)
            return;
        if (held == Held::same && flags == 0) {
            ASSERT_EQ(searchesFromEveryBoundary(text, pattern, {}), searchesFromEveryBoundary(text, pattern, windows(0, 0)));
        }
    }
    // Most patterns have a character that begins a match only at a line start; some match empty.
    EXPECT_GT(fromTree, rounds / 3);
    EXPECT_GT(emptyFromTree, rounds / 20);
}

// The engine reads a pattern's repeated groups for the scans a start may make again; nested two
// hundred deep, each level once read twice would be 2^200 readings.
TEST(NestedRepeats, TwoHundredLevelsCompileAndMatchAsTheInterpreterDoes)
{
    std::string pattern;
    for (int level = 0; level < 200; ++level)
        pattern += "(?:a*";
    pattern += "b";
    for (int level = 0; level < 200; ++level)
        pattern += ")*";
    const engine::SearchMode modes[] = {{}, windows(1, 4)};
    EXPECT_EQ(heldToTheInterpreter("aab xb\r\nab", pattern, 0, modes), Held::same);
}

// Items the parser does not read (conditions, branch resets, recursion, a callout of the user's
// own) leave the pattern with a callout before every item: the same matches as PCRE2's.
TEST(UnreadItems, FindWhatTheInterpreterFinds)
{
    const char* const patterns[] = {"(\\S*?)(?(1)[^>]*|x)>", "(?|(a)|(b))\\1", "(a|b)(?1)", "a(?R)?b",
                                    "(?(?=a)a\\w|b)", "\\w(?C1)\\s*$", "\\X\\d"};
    const std::string text = "<ab> x>\r\naab abba aabb\r\n" + gbk(u"中") + "1 bb a" + "\x81" + "2\r\n";
    const engine::SearchMode modes[] = {{}, windows(1, 4), windows(3, 12)};
    for (const char* pattern : patterns)
        EXPECT_EQ(heldToTheInterpreter(text, pattern, 0, modes), Held::same) << pattern;
}

TEST(Randomized, TinyWindowsFindWhatThePlainSearchFinds)
{
    std::mt19937 random(7);
    const engine::SearchMode tiny[] = {windows(1, 1), windows(1, 4), windows(2, 3), windows(5, 16)};
    for (int round = 0; round < 1500; ++round) {
        const std::string text = randomText(random, random() % 40);
        const std::string pattern = randomPattern(random);
        SCOPED_TRACE(testing::Message() << "pattern " << testing::PrintToString(pattern) << " text "
                                        << testing::PrintToString(text));
        const auto plain = searchesFromEveryBoundary(text, pattern, windows(0, 0));
        for (const engine::SearchMode& mode : tiny) {
            SCOPED_TRACE(testing::Message() << "window " << mode.firstWindow << ".." << mode.mostWindow);
            ASSERT_EQ(searchesFromEveryBoundary(text, pattern, mode), plain);
        }
    }
}

TEST(Randomized, LongLeadByteRunsKeepTheirPairing)
{
    // Look-behinds after long runs of 0x81-0xFE bytes, where the context has to find where the
    // characters begin without decoding from the text's start.
    std::mt19937 random(11);
    const std::string runPieces[] = {gbk(u"中"), "\x81", "\xfe\xfe", "\x81\x40", "a", "\n"};
    for (int round = 0; round < 300; ++round) {
        std::string text;
        for (int i = 0; i < 60; ++i)
            text += runPieces[random() % (random() % 3 == 0 ? 6 : 3)];
        for (const std::string& pattern : {"(?<=" + gbk(u"中") + ").", std::string("(?<=\x81)."), std::string("(?<=\xfe).."),
                                          std::string("(?<!\\x81)[^\\x00-\\xff]"), "(?<=" + gbk(u"中") + "a)"}) {
            SCOPED_TRACE(testing::Message() << "pattern " << testing::PrintToString(pattern) << " text "
                                            << testing::PrintToString(text));
            ASSERT_EQ(searchesFromEveryBoundary(text, pattern, windows(1, 2)),
                      searchesFromEveryBoundary(text, pattern, windows(0, 0)));
        }
    }
}

struct RunawayCase {
    const char* name;
    std::string pattern;
    std::string text;
};

class Runaway : public testing::TestWithParam<RunawayCase> {};

// Each must come back, with the right answer or with a reason for giving up.
TEST_P(Runaway, ReturnsOrGivesUpWithAReason)
{
    const RunawayCase& row = GetParam();
    std::int32_t position = 0;
    std::int32_t length = 0;
    const bool found = rgx_search(row.text.c_str(), static_cast<std::int32_t>(row.text.size()), 0, &position, &length,
                                  row.pattern.c_str(), 0, RGX_DIALECT);
    EXPECT_FALSE(found);

    Collector output;
    if (rgx_replace(row.text.c_str(), static_cast<std::int32_t>(row.text.size()), &output.sink, row.pattern.c_str(),
                    "x", 0, RGX_DIALECT))
        EXPECT_EQ(output.joined(), row.text);
    else
        EXPECT_NE(rgx_last_error(), nullptr);

    // Giving up leaves nothing behind that changes the next search (an interpreter pattern whose
    // match does not begin at the start).
    EXPECT_EQ(findAll("aaab", "(?=b)b"), (std::vector<Match>{{3, 1}}));
}

std::string lines(const std::string& line, int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += line;
    return text;
}

INSTANTIATE_TEST_SUITE_P(Patterns, Runaway,
                         testing::Values(RunawayCase{"NestedRepetition", "(a+)+$", lines("aaaaaaaaaaaaaaaaaab\r\n", 1000)},
                                         RunawayCase{"GroupRepetitionOverLongRun", "(?:(a)|b)*c",
                                                     std::string(2'000'000, 'a')},
                                         // Each step compares up to half a MiB: PCRE2 counts it as one.
                                         RunawayCase{"BackReferenceOverLongLine", "^(.*)\\1x",
                                                     std::string(1 << 20, 'a')}),
                         [](const auto& row) { return std::string(row.param.name); });

// Every search of this find-all stays well within its own bound before it finds the next X; the
// forty of them together do not.
TEST(WholeCommand, ManySlowSearchesGiveUpTogether)
{
    const std::string text = lines(lines(std::string(21, 'a') + " ", 8) + "X ", 40);
    const std::string pattern = "(a+)+b|X";
    const char* const tooSlow = "Regular expression too slow: time limit exceeded";

    EXPECT_LT(findAll(text, pattern).size(), 40u);
    ASSERT_NE(rgx_last_error(), nullptr);
    EXPECT_STREQ(rgx_last_error(), tooSlow);
    EXPECT_EQ(replace(text, pattern, "y"), std::nullopt);
    ASSERT_NE(rgx_last_error(), nullptr);
    EXPECT_STREQ(rgx_last_error(), tooSlow);
    EXPECT_EQ(split(text, pattern), std::nullopt);
    ASSERT_NE(rgx_last_error(), nullptr);
    EXPECT_STREQ(rgx_last_error(), tooSlow);
}

// A control cancelled from another thread stops the call it watches within that call, which would
// otherwise run to its time bound, and shows how far the call got.
TEST(Control, CancelFromAnotherThreadStopsTheCall)
{
    const std::string text(4 << 20, 'a');
    rgx_control* control = rgx_control_new();
    ASSERT_NE(control, nullptr);
    std::thread canceller([control] {
        while (rgx_progress(control) == 0)
            std::this_thread::yield();
        rgx_cancel(control);
    });
    rgx_watch(control);
    std::int32_t position = 0, length = 0;
    EXPECT_FALSE(rgx_search(text.data(), static_cast<std::int32_t>(text.size()), 0, &position, &length, "(?=a*+b)a", 0,
                            RGX_DIALECT));
    rgx_watch(nullptr);
    canceller.join();
    ASSERT_NE(rgx_last_error(), nullptr);
    EXPECT_STREQ(rgx_last_error(), "Cancelled");
    EXPECT_GT(rgx_progress(control), 0);
    EXPECT_LE(rgx_progress(control), static_cast<std::int64_t>(text.size()));
    rgx_control_free(control);
}

struct JitChoiceCase {
    const char* name;
    std::string pattern;
    bool jit;
    std::int32_t flags = 0;
};

void PrintTo(const JitChoiceCase& row, std::ostream* out) { *out << row.name; }

class JitChoice : public testing::TestWithParam<JitChoiceCase> {};

TEST_P(JitChoice, JitForEveryShapeButBackReferences)
{
    const JitChoiceCase& row = GetParam();
    EXPECT_EQ(engine::compiledPattern(row.pattern.c_str(), row.flags).jit, row.jit);
}

INSTANTIATE_TEST_SUITE_P(
    Patterns, JitChoice,
    testing::Values(
        JitChoiceCase{"EmailPreset", "[_a-zA-Z\\d\\-\\.]+@[_a-zA-Z\\d\\-]+(\\.[_a-zA-Z\\d\\-]+)+", true},
        JitChoiceCase{"Ipv4Preset", "((25[0-5])|(2[0-4]\\d)|(1\\d\\d)|([1-9]\\d)|\\d)(\\.((25[0-5])|(2[0-4]\\d)|(1\\d\\d)|([1-9]\\d)|\\d)){3}", true},
        JitChoiceCase{"ChineseRange", "[\\u4e00-\\u9fa5]", true},
        JitChoiceCase{"Digits", "\\d+", true},
        JitChoiceCase{"ChineseLiteral", gbk(u"中文") + "+?", true},
        JitChoiceCase{"LazyAndPossessive", "a+?b*+(?:c|d){2,3}", true},
        JitChoiceCase{"IgnoreCase", "ab[cd]", true, RGX_IGNORECASE},
        JitChoiceCase{"RepeatAfterAlternatives", "(?:ab|a) *b", true},
        JitChoiceCase{"NegatedLatinOneThenAlternative", "[^\\x00-\\xff]|x", true},
        JitChoiceCase{"OptionalBeforeNegatedLatinOne", "a?[^\\x00-\\xff]", true},
        JitChoiceCase{"NegatedClass", "a[^b]", true},
        JitChoiceCase{"NegatedEscapes", "a\\D|a\\S|a\\W", true},
        JitChoiceCase{"NonWordBeforeChinese", "\\W" + gbk(u"中"), true},
        JitChoiceCase{"LookAheadBeforeOptional", "(?=a)b?a", true},
        JitChoiceCase{"EmptyBackReferenceInGroup", "b(\\r|\\1?)c", false},
        JitChoiceCase{"PossessiveGroupWithBackReference", "(.?\\1?.{2,}\\W){2,}+", false},
        JitChoiceCase{"Caret", "^\\w", true},
        JitChoiceCase{"Dollar", "\\w$", true},
        JitChoiceCase{"WordBoundary", "\\bx", true},
        JitChoiceCase{"StartAnchor", "\\Gx", true},
        JitChoiceCase{"LookBehind", "(?<=a)b", true},
        JitChoiceCase{"NamedGroup", "(?<n>a)", true},
        JitChoiceCase{"InlineOption", "(?i)a", true},
        JitChoiceCase{"Verb", "(*UTF)a", true},
        JitChoiceCase{"PosixClass", "[[:alpha:]]", true},
        JitChoiceCase{"LeadingBracketInClass", "[]a]", true},
        JitChoiceCase{"Quoting", "\\Qa\\E", true},
        JitChoiceCase{"LineBreakEscape", "a\\R", true},
        JitChoiceCase{"ExtendedFlag", "a b", true, RGX_EXTENDED},
        JitChoiceCase{"MayStartAtLineFeed", "\\s\\d", true},
        JitChoiceCase{"StartsWithLineBreak", "\\r\\n", true},
        JitChoiceCase{"DotMayStartAtLineFeedWithDotAll", ".a", true, RGX_DOTALL},
        JitChoiceCase{"MatchesEmpty", "\\d*", true},
        JitChoiceCase{"NamedBackReference", "(?<n>a)\\k<n>", false},
        JitChoiceCase{"PythonStyleBackReference", "(?P<n>a)(?P=n)", false}),
    [](const auto& row) { return std::string(row.param.name); });

// Patterns from the JIT's subset: literals (Chinese, lone bytes, look-alike trail bytes), escapes,
// positive classes up to \uffff, groups, alternation and every kind of quantifier.
std::string randomSubsetPattern(std::mt19937& random, int depth = 0)
{
    static const std::vector<std::string> atoms = {
        "a", "b", "x", "1", "-", "\\.", "\\-", "\\\\", gbk(u"中"), gbk(u"文"), gbk(u"·"), "\x81", "\x81\x61",
        "\\d", "\\w", "\\s", "\\r", "\\n", "\\t", ".", "\\x41", "\\xb7", "\\xff", "\\u4e2d", "\\udc81",
        "[ab]", "[a-z]", "[\\d\\-]", "[\\u4e00-\\u9fa5]", "[_a-zA-Z\\d\\-\\.]", "[\\u0391-\\uFFE5A-Za-z0-9_]",
        "[\\s,]", "[" + gbk(u"中文") + "a]", "[\\x80-\\xff]", "[\\udc00-\\udcff]", "[\\r\\n]", "[\\x00-\\x7f]",
        "[\\u00b7\\u4e2d]", "[\\u0100-\\uffff]"};
    static const std::vector<std::string> quantifiers = {"", "", "", "*", "+", "?", "{2}", "{1,3}", "{2,}", "{0,2}"};
    static const std::vector<std::string> modes = {"", "", "?", "+"};
    std::string pattern;
    for (int item = static_cast<int>(random() % 3); item >= 0; --item) {
        std::string atom;
        if (depth < 2 && random() % 5 == 0) {
            atom = (random() % 2 ? "(" : "(?:") + randomSubsetPattern(random, depth + 1);
            if (random() % 2)
                atom += "|" + randomSubsetPattern(random, depth + 1);
            atom += ")";
        } else {
            atom = atoms[random() % atoms.size()];
        }
        const std::string& quantifier = quantifiers[random() % quantifiers.size()];
        pattern += atom + quantifier + (quantifier.empty() ? "" : modes[random() % modes.size()]);
    }
    if (depth == 0 && random() % 4 == 0)
        pattern += "|" + randomSubsetPattern(random, depth + 1);
    // A start that can take either half of CR LF: where the two engines part ways unless the
    // matcher searches again after a JIT start at the LF of a CR LF.
    static const std::vector<std::string> lineBreakStarts = {"\\s", "[\\s,]", ".", "[\\x00-\\x7f]"};
    if (depth == 0 && random() % 4 == 0)
        pattern = lineBreakStarts[random() % lineBreakStarts.size()] + pattern;
    return pattern;
}

TEST(Randomized, JitFindsWhatTheInterpreterFinds)
{
    std::mt19937 random(4242);
    const engine::SearchMode modes[] = {windows(0, 0), windows(1, 4), windows(8, 1 << 20)};
    const std::int32_t flagChoices[] = {0, 0, RGX_IGNORECASE, RGX_DOTALL};
    // More CR LF than elsewhere: the JIT and the interpreter part ways at the LF of CR LF.
    std::vector<std::string> pieces = textPieces();
    pieces.insert(pieces.end(), 4, "\r\n");
    int jitPatterns = 0;
    const int rounds = 5000;
    for (int round = 0; round < rounds; ++round) {
        const std::string text = randomText(random, random() % 40, pieces);
        const std::string pattern = randomSubsetPattern(random);
        const std::int32_t flags = flagChoices[random() % std::size(flagChoices)];
        if (!engine::compiledPattern(pattern.c_str(), flags).jit)
            continue;
        ++jitPatterns;
        SCOPED_TRACE(testing::Message() << "pattern " << testing::PrintToString(pattern) << " flags " << flags
                                        << " text " << testing::PrintToString(text));
        engine::SearchMode interpreter = windows(0, 0);
        interpreter.jit = false;
        const std::vector<Match> plain = findAll(text, pattern, flags, interpreter);
        for (engine::SearchMode mode : modes) {
            SCOPED_TRACE(testing::Message() << "window " << mode.firstWindow << ".." << mode.mostWindow);
            ASSERT_EQ(findAll(text, pattern, flags, mode), plain);
            mode.jit = false;
            ASSERT_EQ(findAll(text, pattern, flags, mode), plain);
        }
    }
    // Most generated patterns qualify; the rest may start at a line break or match empty.
    EXPECT_GT(jitPatterns, rounds / 3);
}

// Subset patterns after ^, perhaps ended by $, run on the JIT with its start-of-match optimisations:
// they must find what PCRE2's interpreter finds over the whole text without them, with CR LF one
// line break, whatever the windows.
TEST(Randomized, LineAnchoredJitFindsWhatTheInterpreterFinds)
{
    std::mt19937 random(5150);
    const engine::SearchMode modes[] = {{}, windows(1, 4), windows(8, 1 << 20)};
    const std::int32_t flagChoices[] = {0, 0, RGX_IGNORECASE, RGX_DOTALL};
    std::vector<std::string> pieces = textPieces();
    pieces.insert(pieces.end(), {"\r\n", "\r\n", "\n\r", "\r\r\n"});
    int jitPatterns = 0;
    const int rounds = 4000;
    for (int round = 0; round < rounds; ++round) {
        const std::string text = randomText(random, random() % 40, pieces);
        std::string body = randomSubsetPattern(random);
        if (body.find('|') != std::string::npos)
            body = "(?:" + body + ")";
        const std::string pattern = "^" + body + (random() % 2 ? "$" : "");
        const std::int32_t flags = flagChoices[random() % std::size(flagChoices)];
        if (!engine::compiledPattern(pattern.c_str(), flags).jit)
            continue;
        const auto expected = reference::interpreterFindAll<Match>(text, pattern, flags);
        if (!expected)
            continue;
        ++jitPatterns;
        SCOPED_TRACE(testing::Message() << "pattern " << testing::PrintToString(pattern) << " flags " << flags
                                        << " text " << testing::PrintToString(text));
        for (engine::SearchMode mode : modes) {
            SCOPED_TRACE(testing::Message() << "window " << mode.firstWindow << ".." << mode.mostWindow);
            ASSERT_EQ(findAll(text, pattern, flags, mode), *expected);
            mode.jit = false;
            ASSERT_EQ(findAll(text, pattern, flags, mode), *expected);
        }
    }
    EXPECT_GT(jitPatterns, rounds / 2);
}

// Groups whose alternatives take the same number of characters, as in (s|S)(r|R)(c|C) *=, with
// repeats of characters after them: such patterns keep the JIT's start-of-match optimisations. One
// group in four has an alternative a character longer, the shape (?:ab|a) *b that the JIT gets
// wrong with them, so that a rule that took every group as even would fail here.
std::string evenAlternativesPattern(std::mt19937& random)
{
    static const std::vector<std::string> characters = {
        "a", "b", "s", "S", " ", "=", "'", "\\\\", "\\.", gbk(u"中"), gbk(u"文"), "\\d", "\\w", "\\s", ".", "[ab]",
        "[\\u4e00-\\u9fa5]", "[a" + gbk(u"中") + "]"};
    static const std::vector<std::string> repeats = {"*", "*", "+", "*?", "+?", "*+", "?", "{2,}", "", ""};
    const auto character = [&] { return characters[random() % characters.size()]; };
    const auto group = [&] {
        const std::size_t width = 1 + random() % 2;
        std::vector<std::string> branches(2 + random() % 2);
        for (std::string& branch : branches)
            for (std::size_t i = 0; i < width; ++i)
                branch += character();
        // The longer one goes on from another, so that both may match at one start.
        if (random() % 4 == 0) {
            const std::size_t longer = random() % branches.size();
            branches[longer] = branches[(longer + 1) % branches.size()] + character();
        }
        std::string text = random() % 2 ? "(?:" : "(";
        for (std::size_t branch = 0; branch < branches.size(); ++branch)
            text += (branch ? "|" : "") + branches[branch];
        return text + ")";
    };
    std::string pattern = random() % 3 == 0 ? character() : "";
    for (std::size_t i = 1 + random() % 3; i > 0; --i)
        pattern += random() % 3 ? group() : character();
    for (std::size_t i = 1 + random() % 3; i > 0; --i)
        pattern += (random() % 4 == 0 ? group() : character()) + repeats[random() % repeats.size()];
    return pattern;
}

TEST(Randomized, EvenAlternativesBeforeARepeatFindWhatTheInterpreterFinds)
{
    std::mt19937 random(3737);
    const engine::SearchMode modes[] = {{}, windows(1, 4), windows(8, 1 << 20)};
    const std::vector<std::string> pieces = {"a", "b", "ab", "s", "S", "sS", "  ", " ", "=", "'", "\\", ".",
                                             gbk(u"中"), gbk(u"文"), "\r\n", "\n", "\x81", "1"};
    const std::int32_t flagChoices[] = {0, 0, RGX_IGNORECASE, RGX_DOTALL};
    int startOptimised = 0;
    const int rounds = 6000;
    for (int round = 0; round < rounds; ++round) {
        const std::string text = randomText(random, random() % 30, pieces);
        const std::string pattern = evenAlternativesPattern(random);
        const std::int32_t flags = flagChoices[random() % std::size(flagChoices)];
        const engine::CompiledPattern& compiled = engine::compiledPattern(pattern.c_str(), flags);
        std::uint32_t options = 0;
        pcre2_pattern_info(compiled.code, PCRE2_INFO_ALLOPTIONS, &options);
        if (compiled.jit && (options & PCRE2_NO_START_OPTIMIZE) == 0)
            ++startOptimised;
        if (heldToTheInterpreter(text, pattern, flags, modes) == Held::differs)
            return;
    }
    EXPECT_GT(startOptimised, rounds / 2);
}

// Patterns of the kind PCRE2 10.42's JIT gets wrong, and more: a group whose alternatives share a
// prefix, followed by repeats of single characters, escapes and classes, among anchors and word
// boundaries.
std::string sharedPrefixPattern(std::mt19937& random)
{
    static const std::vector<std::string> atoms = {
        "a", "b", "x", "1", " ", gbk(u"中"), gbk(u"文"), "\\d", "\\w", "\\s", ".", "[ab]", "[\\u4e00-\\u9fa5]",
        "[a" + gbk(u"中") + "]", "[\\d ]"};
    static const std::vector<std::string> repeats = {"*", "*", "+", "+", "*?", "+?", "*+", "++", "?", "{0,2}", "{1,}", "{2,}", "", ""};
    static const std::vector<std::string> anchors = {"^", "$", "\\b", "\\B"};
    const auto atom = [&] { return atoms[random() % atoms.size()]; };
    const auto some = [&](std::size_t most) {
        std::string items;
        for (std::size_t i = 1 + random() % most; i > 0; --i)
            items += atom();
        return items;
    };
    const std::string prefix = some(2);
    std::vector<std::string> branches = {prefix + some(2), prefix};
    if (random() % 3 == 0)
        branches.push_back(random() % 2 ? prefix + some(1) : some(2));
    if (random() % 2)
        std::swap(branches[0], branches[1]);
    std::string pattern = random() % 4 == 0 ? anchors[random() % anchors.size()] : "";
    pattern += random() % 2 ? "(?:" : "(";
    for (std::size_t i = 0; i < branches.size(); ++i)
        pattern += (i ? "|" : "") + branches[i];
    pattern += ")";
    for (std::size_t i = 1 + random() % 3; i > 0; --i) {
        if (random() % 6 == 0)
            pattern += anchors[random() % anchors.size()];
        pattern += atom() + repeats[random() % repeats.size()];
    }
    return pattern;
}

TEST(Randomized, FindAllReplaceAndSplitAgreeWithPcre2sInterpreter)
{
    std::mt19937 random(1042);
    const std::vector<std::string> pieces = {"a", "b", "ab", "x", "1", "12", " ", "  ", gbk(u"中"), gbk(u"文"),
                                             gbk(u"中文"), "\r\n", "\n", "\x81", gbk(u"·")};
    const std::int32_t flagChoices[] = {0, 0, 0, RGX_IGNORECASE};
    int compared = 0;
    for (int round = 0; round < 10000; ++round) {
        const std::string text = randomText(random, random() % 16, pieces);
        const std::string pattern = sharedPrefixPattern(random);
        const std::int32_t flags = flagChoices[random() % std::size(flagChoices)];
        const auto expected = reference::interpreterFindAll<Match>(text, pattern, flags);
        if (!expected)
            continue;
        ++compared;
        SCOPED_TRACE(testing::Message() << "pattern " << testing::PrintToString(pattern) << " flags " << flags
                                        << " text " << testing::PrintToString(text));
        ASSERT_EQ(findAll(text, pattern, flags), *expected);
        ToldMatches told;
        for (const Match& match : *expected)
            told.emplace_back(match.offset, match.length);
        ASSERT_EQ(findAllCommand(text, pattern, flags), told);
        std::string bracketed;
        std::vector<std::string> between;
        std::size_t end = 0;
        for (const Match& match : *expected) {
            const auto offset = static_cast<std::size_t>(match.offset);
            between.push_back(text.substr(end, offset - end));
            bracketed += between.back() + "[" + text.substr(offset, static_cast<std::size_t>(match.length)) + "]";
            end = offset + static_cast<std::size_t>(match.length);
        }
        between.push_back(text.substr(end));
        bracketed += between.back();
        ASSERT_EQ(replace(text, pattern, "[$0]", flags), bracketed);
        if (flags == 0) {
            ASSERT_EQ(split(text, pattern), between);
        }
    }
    EXPECT_GT(compared, 8000);
}

TEST(Randomized, PositionByPositionFindsWhatThePlainSearchFinds)
{
    // What a window that ran out of match steps does: every start position on its own, which must
    // step over the LF of CR LF, look behind and stop at partial matches exactly as PCRE2's own
    // iteration over the window does. Patterns from both generators, so the JIT takes part too.
    std::mt19937 random(97);
    std::vector<std::string> pieces = textPieces();
    pieces.insert(pieces.end(), 4, "\r\n");
    const engine::SearchMode modes[] = {windows(1, 4), windows(3, 12), windows(8, 1 << 20)};
    for (int round = 0; round < 2000; ++round) {
        const std::string text = randomText(random, random() % 30, pieces);
        const std::string pattern = round % 2 ? randomPattern(random) : randomSubsetPattern(random);
        SCOPED_TRACE(testing::Message() << "pattern " << testing::PrintToString(pattern) << " text "
                                        << testing::PrintToString(text));
        const auto plain = searchesFromEveryBoundary(text, pattern, windows(0, 0));
        for (engine::SearchMode mode : modes) {
            SCOPED_TRACE(testing::Message() << "window " << mode.firstWindow << ".." << mode.mostWindow);
            mode.positionByPosition = true;
            ASSERT_EQ(searchesFromEveryBoundary(text, pattern, mode), plain);
        }
    }
}

}

// The byte automaton's searches give PCRE2's interpreter's answers on the decoded text: a table of
// texts where the bytes before a match decide whether it begins at a character, and randomly made
// patterns (classes over Chinese and ASCII ranges, alternations with shared prefixes, counted, lazy
// and greedy repeats) over texts of pairs, lone lead bytes, trail bytes in the ASCII range and CR LF.
#include "ByteAutomaton.h"
#include "FindAll.h"
#include "InterpreterFindAll.h"
#include "Pattern.h"
#include "codepage/cp936.h"
#include "rgx.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

bool takenByAutomaton(const std::string& pattern, std::int32_t flags)
{
    return engine::compiledPattern(pattern.c_str(), flags).automaton != nullptr;
}

std::string shown(const std::string& bytes)
{
    std::string text;
    for (unsigned char byte : bytes) {
        char hex[8];
        if (byte >= 0x20 && byte < 0x7F && byte != '\\')
            text += static_cast<char>(byte);
        else {
            std::snprintf(hex, sizeof hex, "\\x%02X", byte);
            text += hex;
        }
    }
    return text;
}

// The automaton's find-all, on every search it takes (the engine's own rule leaves some to PCRE2),
// beside the interpreter's; returns an empty string when they agree.
std::string difference(const std::string& text, const std::string& pattern, std::int32_t flags)
{
    const std::optional<std::vector<Match>> expected = reference::interpreterFindAll<Match>(text, pattern, flags);
    if (!expected)
        return {};
    engine::SearchMode mode;
    mode.automaton = engine::SearchMode::Automaton::always;
    const std::vector<Match> found = findAll(text, pattern, flags, mode);
    if (found == *expected)
        return {};
    std::string report = "pattern \"" + shown(pattern) + "\" flags " + std::to_string(flags) + " on \"" +
                         shown(text) + "\": automaton";
    for (const Match& match : found)
        report += " " + std::to_string(match.offset) + "+" + std::to_string(match.length);
    report += ", interpreter";
    for (const Match& match : *expected)
        report += " " + std::to_string(match.offset) + "+" + std::to_string(match.length);
    return report;
}

struct BoundaryCase {
    const char* name;
    std::string pattern;
    std::string text;
};

TEST(ByteAutomaton, MatchesBeginAtCharactersOnly)
{
    // \x81\x61 is one character whose second byte is "a"; \xB0\xA1 is 啊, whose bytes are both
    // lead bytes; \xD6\xD0 is 中.
    const BoundaryCase cases[] = {
        {"a letter that ends a pair", "a+b", "\x81" "ab\x81" "aab"},
        {"after a run of lead-range bytes of odd length", "ab", "\xB0\xA1\xB0" "ab"},
        {"after a run of even length", "ab", "\xB0\xA1\xB0\xA1" "ab"},
        {"a Chinese character across two others", "\\u554a{1,2}", "\xD6\xB0\xA1\xD0\xB0\xA1"},
        {"after a lone lead byte", "[a0-9]+x", "\xB0" "0x\xB0" "ax"},
        {"a lone lead byte at the text's end", "a{1,2}", "a\xB0"},
        {"a pair whose second byte is 0x80", "\\u20ac{1,3}", "\x81\x80\x80"},
        {"the euro sign and byte 0xFF", "[\\u20ac\\uf8f5]{2,}", "\x80\xFF\x81\xFF"},
        {"characters below U+0100 that are pairs", "[\\xb7\\xd7]x", "\xA1\xA4x\xB7x\xA1\xC1x\xD7x"},
        {"alternatives that begin with the same byte above 0x7F", "\\u20aca|\\u20acb|\\uf8f5", "\x80" "b\xFF"},
        {"a mixed first class after pairs", "[_a-z0-9]+@", "\x81" "a@\xB0\xA1" "b@\xB0" "1@"},
        {"a lazy repeat", "a[a-z\\u4e00-\\u9fa5]*?b|a", "a\x81" "bab\x81" "b"},
        {"CR LF named by the pattern", "\\r\\n[a-z]", "x\r\ny\n\r\nz"},
        {"no match at the LF of a CR LF", "\\sX|\\s\\d{1,3}", "a\r\nX \nX\r\n1\r\r\n22\r\n"},
        {"shared prefixes", "ab|abc|a", "abcab\x81" "ab"},
        {"counted repeats", "\\d{3}-\\d{8}|\\d{4}-\\d{7}", "010-12345678 0755-1234567 12-1 0123-12345678"},
        {"ignore-case", "(?i)[a-c]x", "AX\x81" "Bx\x81" "bX"},
    };
    for (const BoundaryCase& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_TRUE(takenByAutomaton(row.pattern, 0)) << row.pattern;
        EXPECT_EQ(difference(row.text, row.pattern, 0), "");
    }
}

TEST(ByteAutomaton, TakesNoPatternItWouldGetWrong)
{
    // Lone lead bytes are characters to ".", negated classes and \D; a match that may be empty, an
    // anchor, a look-around, a back-reference or a possessive repeat is PCRE2's; so is \s+ at the
    // start, which may begin at the LF of a CR LF, where PCRE2 begins no match after one failed at
    // the CR: the search would look again after each LF, and a match of no bounded length makes
    // that quadratic.
    // A repeat of a repeat whose turns may meet, as in (a+)+b, stays PCRE2's, which gives up on it.
    for (const char* pattern : {"a.b", "[^a]b", "\\Db", "a*", "^a", "a$", "a(?=b)", "(a)\\1", "a++b", "(?>ab)", "\\bab",
                                "\\s+X", "a\\Gb", "a(*COMMIT)b", "(a+)+b|X", "(a+b?)+c"})
        EXPECT_FALSE(takenByAutomaton(pattern, 0)) << pattern;
    // ^ and $ are taken only where no way to them and no way on from them reads a character, and
    // where the CRs they may take are no part of a match.
    for (const char* pattern : {"1^2", "1$2", "(^1)+", "(1$)*2", "^\\s1", "1\\r?$", "\\d$|\\r"})
        EXPECT_FALSE(takenByAutomaton(pattern, 0)) << pattern;
    for (const char* pattern : {"ab", "[\\u4e00-\\u9fa5]{2,}", "\\d+\\.\\d+", "(ab|cd)+?x", "\\r?\\nX", "(\\.[a-z]+)+", "\\sX",
                                "^[1-9]\\d*|0$", "^-?(1|0?\\.0+)$", "\\A1|2\\z"})
        EXPECT_TRUE(takenByAutomaton(pattern, 0)) << pattern;
}

// Random patterns of what the automaton takes, and texts of the characters they name and of the
// bytes that make pairs, lone lead bytes and line breaks.
class Generator {
public:
    explicit Generator(unsigned seed) : random_(seed) {}

    std::string pattern() { return alternation(2, true); }

    std::string text()
    {
        static const std::vector<std::string> pieces = {
            "a", "b", "x", "@", "_", "0", "1", "9", "-", ".", " ", "\r\n", "\r", "\n", "A", "B",
            "\x81" "a", "\x81" "@", "\xD6\xD0", "\xCE\xC4", "\xB0\xA1", "\xA1\xA4", "\xA1\xC1", "\x80", "\xFF",
            "\xB0", "\x81", "\xFE",  // lead bytes that pair with what follows or stand alone
        };
        std::string text;
        for (unsigned i = 0, count = between(0, 40); i < count; ++i)
            text += pieces[between(0, static_cast<unsigned>(pieces.size()) - 1)];
        return text;
    }

private:
    unsigned between(unsigned low, unsigned high) { return std::uniform_int_distribution<unsigned>(low, high)(random_); }

    std::string character()
    {
        static const std::vector<std::string> characters = {
            "a", "b", "x", "@", "_", "0", "1", "-", "\\.", " ", "A",
            "\\u4e02",  // \x81\x61, a pair whose second byte is "a"
            "\\u4e02", "\\u4e2d", "\\u6587", "\\u554a", "\\xb7", "\\xd7", "\\u20ac", "\\uf8f5", "\\r", "\\n",
        };
        return characters[between(0, static_cast<unsigned>(characters.size()) - 1)];
    }

    std::string characterClass()
    {
        static const std::vector<std::string> members = {
            "a-z", "0-9", "A-Z", "_", "@", "\\-", ".", "\\u4e00-\\u9fa5", "\\u4e00-\\u4fff", "\\u554a",
            "\\x80-\\xff", "\\xb7", "\\u20ac", "\\d", "\\w", "\\r", "\\n",
        };
        std::string text = "[";
        for (unsigned i = 0, count = between(1, 3); i < count; ++i)
            text += members[between(0, static_cast<unsigned>(members.size()) - 1)];
        return text + "]";
    }

    std::string atom(unsigned depth)
    {
        switch (between(0, depth ? 9 : 7)) {
        case 0:
        case 1:
        case 2: return character();
        case 3:
        case 4: return characterClass();
        case 5: return between(0, 1) ? "\\d" : "\\w";
        case 6: return character() + character();
        case 7: return between(0, 9) ? character() : "\\s";
        default: return (between(0, 1) ? "(" : "(?:") + alternation(depth - 1) + ")";
        }
    }

    std::string repeated(unsigned depth)
    {
        std::string text = atom(depth);
        switch (between(0, 9)) {
        case 0: text += "+"; break;
        case 1: text += "*"; break;
        case 2: text += "?"; break;
        case 3: text += "{" + std::to_string(between(1, 3)) + "}"; break;
        case 4: text += "{" + std::to_string(between(0, 2)) + "," + std::to_string(between(2, 4)) + "}"; break;
        case 5: text += "{" + std::to_string(between(1, 2)) + ",}"; break;
        default: return text;
        }
        if (between(0, 2) == 0)
            text += "?";
        return text;
    }

    std::string sequence(unsigned depth)
    {
        std::string text;
        for (unsigned i = 0, count = between(1, 3); i < count; ++i)
            text += repeated(depth);
        return text;
    }

    // Branches that often share a prefix, as "ab|abc|a"; those of the whole pattern may begin
    // with ^ or \A and end with $ or \z.
    std::string alternation(unsigned depth, bool whole = false)
    {
        const std::string prefix = between(0, 1) ? sequence(0) : "";
        std::string text = anchored(prefix + sequence(depth), whole);
        for (unsigned i = 0, count = between(0, 2); i < count; ++i)
            text += "|" + anchored(prefix + (between(0, 3) ? sequence(depth) : ""), whole);
        return text;
    }

    std::string anchored(const std::string& branch, bool whole)
    {
        static const char* const starts[] = {"", "", "", "", "", "", "^", "\\A"};
        static const char* const ends[] = {"", "", "", "", "", "", "$", "\\z"};
        return whole ? starts[between(0, 7)] + branch + ends[between(0, 7)] : branch;
    }

    std::mt19937 random_;
};

TEST(ByteAutomaton, RandomPatternsGiveTheInterpretersMatches)
{
    Generator generator(20261217);
    unsigned taken = 0;
    unsigned anchored = 0;
    unsigned compared = 0;
    unsigned failures = 0;
    for (unsigned round = 0; round < 8000 && failures < 5; ++round) {
        const std::string pattern = generator.pattern();
        const std::int32_t flags = round % 7 == 0 ? RGX_IGNORECASE : 0;
        if (!takenByAutomaton(pattern, flags))
            continue;
        ++taken;
        anchored += pattern.find_first_of("^$") != std::string::npos;
        for (int i = 0; i < 4; ++i) {
            const std::string text = generator.text();
            const std::string report = difference(text, pattern, flags);
            ++compared;
            if (!report.empty()) {
                ADD_FAILURE() << report;
                ++failures;
            }
        }
    }
    // Most patterns made are the automaton's: the comparisons test it, not PCRE2 against itself.
    EXPECT_GT(taken, 1500u);
    EXPECT_GT(anchored, 200u);
    std::printf("patterns taken by the automaton: %u, with ^ or $: %u, texts compared: %u\n", taken, anchored, compared);
}

// Where a match's length is bounded, a search reads the text in stretches of 256 KiB from its
// start with a poll between them: a match that begins a few bytes before a stretch's end, or at it,
// or after it, behind a run of Chinese characters, of lead-range bytes of either parity or of
// digits, is found as on the whole text.
TEST(ByteAutomaton, MatchesAcrossStretchesOfTheText)
{
    const std::size_t stretch = 256 << 10;
    for (const std::string& run : {std::string("\xB0\xA1"), std::string("\xB0"), std::string("7")}) {
        std::string text;
        for (const int before : {7, 3, 1, 0, -3}) {
            text += "x 12-3456 ";
            // The search after the match just written begins where it ends, before the space.
            const std::size_t target = text.size() - 1 + stretch - static_cast<std::size_t>(before);
            while (text.size() + run.size() <= target)
                text += run;
            text.append(target - text.size(), 'y');
            text += "12-34567ab\xD6\xD0" "12\xB0\xA1\xB0\xA1" "3";
        }
        for (const char* pattern : {"\\d{2}-\\d{4,8}", "[a\\d]{2}[\\u4e00-\\u9fa5]{1,3}\\d?", "\\d[\\u554a]{1,2}\\d"}) {
            ASSERT_TRUE(takenByAutomaton(pattern, 0)) << pattern;
            const std::string report = difference(text, pattern, 0);
            EXPECT_TRUE(report.empty()) << pattern << " after runs of " << shown(run) << ": " << report.substr(0, 400);
        }
    }
}

// Where a match's length has no bound, a search reads windows of about 256 KiB that end at a byte
// no match holds (here a letter, or the Chinese character's pair), so that one call reads no more;
// where no such byte comes within two stretches it reads to the text's end. Matches that begin
// just before a window's end, at it and after it, runs longer than two stretches, and a text changed
// in place between searches are found as the interpreter finds them on the whole text.
TEST(ByteAutomaton, UnboundedMatchesAcrossWindowsEndingAtBarriers)
{
    const std::size_t stretch = 256 << 10;
    const std::string pattern = "1[\\d ]*;";
    const engine::CompiledPattern& compiled = engine::compiledPattern(pattern.c_str(), 0);
    ASSERT_TRUE(compiled.automaton);
    ASSERT_EQ(compiled.automaton->start(), engine::ByteAutomaton::Start::anywhere);
    const std::string chinese = "\xB0\xA1";
    std::string text;
    for (const std::string& barrier : {std::string("x"), chinese}) {
        for (const int before : {5, 1, 0, -1, -4}) {
            text += "12 3; ";
            // Digits without a barrier up to a stretch past this search's start, give or take.
            const std::size_t target = text.size() + stretch - static_cast<std::size_t>(before);
            text.append(target - text.size(), '7');
            text += barrier + "12;" + barrier + " 1 2 ;" + barrier;
        }
    }
    // A run longer than two stretches: no barrier within reach, the window is the rest of the text.
    text += "1" + std::string(3 * stretch, '2') + ";" + chinese + "1;";
    const std::string report = difference(text, pattern, 0);
    EXPECT_TRUE(report.empty()) << report.substr(0, 400);

    // The same bytes searched again after a change in place: what the last search learnt of its
    // text does not hold for the new one.
    std::string changing = "1" + std::string(3 * stretch, '2') + ";";
    EXPECT_TRUE(difference(changing, pattern, 0).empty());
    for (std::size_t at = stretch / 2; at < changing.size() - 2; at += stretch / 3) {
        changing[at] = 'x';
        changing[at + 1] = '1';
    }
    const std::string changed = difference(changing, pattern, 0);
    EXPECT_TRUE(changed.empty()) << changed.substr(0, 400);
}

// The automaton builds its states as the text reaches them, up to a bound. [01]*0[01]{13} needs
// one for each way the last fourteen bits may stand: past the bound, the search goes on with RE2,
// from the middle of a find-all, and finds what the interpreter finds; so too where a match may
// begin with a letter, which may end a pair.
TEST(ByteAutomaton, PatternsWithTooManyStatesFindTheInterpretersMatches)
{
    std::mt19937 random(17);
    std::string text;
    while (text.size() < (200 << 10)) {
        const std::size_t run = 15 + random() % 40;
        for (std::size_t bit = 0; bit < run; ++bit)
            text += static_cast<char>('0' + random() % 2);
        text += random() % 8 == 0 ? "\x81" "a" : " ";
    }
    using Start = engine::ByteAutomaton::Start;
    for (const auto& [pattern, start] :
         {std::pair{"[01]*0[01]{13}", Start::anywhere}, std::pair{"[a01]+0[01]{13}", Start::afterPairs}}) {
        const engine::CompiledPattern& compiled = engine::compiledPattern(pattern, 0);
        ASSERT_TRUE(compiled.automaton) << pattern;
        EXPECT_EQ(compiled.automaton->start(), start) << pattern;
        const std::string report = difference(text, pattern, 0);
        EXPECT_TRUE(report.empty()) << report.substr(0, 400);
    }
}

TEST(ByteAutomaton, GroupsComeFromTheMatchItFound)
{
    const std::string text = "\x81" "ab 10.0.0.1 7x ab12.";
    const std::string pattern = "(\\d+)(\\.)(\\d+)?|(\\d)x";
    ASSERT_TRUE(takenByAutomaton(pattern, 0));
    std::vector<std::vector<Match>> expectedGroups;
    const auto expected = reference::interpreterFindAll<Match>(text, pattern, 0, &expectedGroups);
    ASSERT_TRUE(expected);
    std::int32_t start = 0;
    for (std::size_t m = 0; m < expected->size(); ++m) {
        std::int32_t groups[10];
        ASSERT_EQ(rgx_search_groups(text.c_str(), static_cast<std::int32_t>(text.size()), start, groups, 10,
                                    pattern.c_str(), 0, RGX_DIALECT),
                  5);
        EXPECT_EQ((Match{groups[0], groups[1]}), (*expected)[m]);
        for (std::size_t g = 0; g < 4; ++g)
            EXPECT_EQ((Match{groups[2 * g + 2], groups[2 * g + 3]}), expectedGroups[m][g]) << "match " << m << " group " << g + 1;
        start = groups[0] + groups[1];
    }
}

}

// Find-all, replace and split on long texts give PCRE2's answer on the whole decoded text: texts of
// thousands of characters with runs of one character longer than the engine's windows (8 bytes at
// first, 16 KiB at most), and patterns whose matches, repeats and look-behinds are as long.
#include "Commands.h"
#include "FindAll.h"
#include "InterpreterFindAll.h"
#include "codepage/cp936.h"
#include "rgx.h"
#include "rgx_find_all.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define LONG_TEXTS_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LONG_TEXTS_SANITIZED 1
#endif
#endif

namespace {

std::string gbk(std::u16string_view text) { return codepage::encode(text); }

std::string repeated(const std::string& piece, std::size_t count)
{
    std::string text;
    text.reserve(piece.size() * count);
    for (std::size_t i = 0; i < count; ++i)
        text += piece;
    return text;
}

// What a command of the engine answered: its matches, pieces or output, or why it gave up.
struct FoundMatches {
    std::vector<Match> matches;
    std::string gaveUp; // empty when the find-all completed
};

FoundMatches engineFindAll(const std::string& text, const std::string& pattern, std::int32_t flags)
{
    FoundMatches found;
    const auto size = static_cast<std::int32_t>(text.size());
    rgx::forEachMatch(
        text,
        [&](std::int32_t start, std::int32_t& position, std::int32_t& length) {
            if (rgx_search(text.c_str(), size, start, &position, &length, pattern.c_str(), flags, RGX_DIALECT))
                return true;
            if (const char* reason = rgx_last_error())
                found.gaveUp = reason;
            return false;
        },
        [&](std::int32_t offset, std::int32_t length) { found.matches.push_back({offset, length}); });
    return found;
}

std::string lastError()
{
    const char* reason = rgx_last_error();
    return reason ? reason : "failed without a reason";
}

// The pieces between the matches.
std::vector<std::string> piecesBetween(const std::string& text, const std::vector<Match>& matches)
{
    std::vector<std::string> pieces;
    std::size_t end = 0;
    for (const Match& match : matches) {
        pieces.push_back(text.substr(end, static_cast<std::size_t>(match.offset) - end));
        end = static_cast<std::size_t>(match.offset + match.length);
    }
    pieces.push_back(text.substr(end));
    return pieces;
}

std::string bytesOf(const std::string& text, const Match& match)
{
    return match.offset < 0 ? std::string()
                            : text.substr(static_cast<std::size_t>(match.offset), static_cast<std::size_t>(match.length));
}

// The replacement templates compared: the whole match, and group 1 beside it.
constexpr const char* wholeMatchTemplate = "<$0>";
constexpr const char* groupTemplate = "[${1}|$&]";

// The text replace writes with template, built from the matches and their groups.
std::string replacedText(const std::string& text, const std::vector<Match>& matches,
                         const std::vector<std::vector<Match>>& groups, const std::string& replacement)
{
    const std::vector<std::string> pieces = piecesBetween(text, matches);
    std::string output = pieces[0];
    for (std::size_t i = 0; i < matches.size(); ++i) {
        if (replacement == wholeMatchTemplate)
            output += "<" + bytesOf(text, matches[i]) + ">";
        else
            output += "[" + (groups[i].empty() ? std::string() : bytesOf(text, groups[i][0])) + "|" +
                      bytesOf(text, matches[i]) + "]";
        output += pieces[i + 1];
    }
    return output;
}

// A short printable form of bytes: escapes, and long runs of one character shown with their count.
std::string shown(const std::string& bytes, std::size_t most = 200)
{
    std::ostringstream out;
    std::size_t written = 0;
    for (std::size_t i = 0; i < bytes.size() && written < most;) {
        std::size_t run = 1;
        while (i + run < bytes.size() && bytes[i + run] == bytes[i])
            ++run;
        const auto byte = static_cast<unsigned char>(bytes[i]);
        std::string one;
        if (byte == '\r')
            one = "\\r";
        else if (byte == '\n')
            one = "\\n";
        else if (byte == '\\')
            one = "\\\\";
        else if (byte < 0x20 || byte >= 0x7f) {
            static const char digits[] = "0123456789abcdef";
            one = std::string("\\x") + digits[byte >> 4] + digits[byte & 15];
        } else
            one = std::string(1, static_cast<char>(byte));
        if (run >= 8) {
            out << one << "{x" << run << "}";
            i += run;
        } else {
            out << one;
            ++i;
        }
        written += one.size();
    }
    if (written >= most)
        out << "...";
    return out.str();
}

// Describes where two sequences first part, as "3 matches expected, 2 found; the first 0 agree; ...",
// or returns empty when they agree; shownAt(sequence, i) shows the sequence from its element i on.
template <typename Sequence, typename ShownAt>
std::string firstDifference(const Sequence& expected, const Sequence& found, const char* items, const char* given,
                            ShownAt shownAt)
{
    if (expected == found)
        return {};
    std::size_t i = 0;
    while (i < expected.size() && i < found.size() && expected[i] == found[i])
        ++i;
    std::ostringstream out;
    out << expected.size() << " " << items << " expected, " << found.size() << " " << given << "; the first " << i
        << " agree; expected " << (i < expected.size() ? shownAt(expected, i) : "nothing more") << ", " << given
        << " " << (i < found.size() ? shownAt(found, i) : "nothing more");
    return out.str();
}

std::string firstDifference(const std::string& text, const std::vector<Match>& expected, const std::vector<Match>& found)
{
    return firstDifference(expected, found, "matches", "found", [&](const std::vector<Match>& matches, std::size_t i) {
        return std::to_string(matches[i].offset) + "+" + std::to_string(matches[i].length) + " \"" +
               shown(bytesOf(text, matches[i]), 60) + "\"";
    });
}

std::string firstDifference(const std::string& expected, const std::string& found)
{
    return firstDifference(expected, found, "bytes", "written", [](const std::string& bytes, std::size_t i) {
        return "\"" + shown(bytes.substr(i, 40), 60) + "\"";
    });
}

std::string firstDifference(const std::vector<std::string>& expected, const std::vector<std::string>& found)
{
    return firstDifference(expected, found, "pieces", "appended",
                           [](const std::vector<std::string>& pieces, std::size_t i) {
                               return "\"" + shown(pieces[i], 60) + "\"";
                           });
}

// What the engine's commands did beside the expected matches.
struct Comparison {
    std::string differences; // one line for each command whose answer differs, empty when none does
    std::string gaveUp;      // the reason of the first command that gave up, when one did
};

// Runs find-all, replace (by each template) and split of the engine and compares each with the
// expected matches. A command may give up with a reason, having found (find-all) only the first of
// the matches; failing without one is a difference.
Comparison compareCommands(const std::string& text, const std::string& pattern, std::int32_t flags,
                           const std::vector<Match>& expected, const std::vector<std::vector<Match>>& groups)
{
    Comparison comparison;
    const auto gaveUp = [&](const std::string& command) {
        const char* reason = rgx_last_error();
        if (!reason)
            comparison.differences += command + " failed without a reason\n";
        else if (comparison.gaveUp.empty())
            comparison.gaveUp = command + ": " + reason;
    };

    const FoundMatches found = engineFindAll(text, pattern, flags);
    if (!found.gaveUp.empty()) {
        if (comparison.gaveUp.empty())
            comparison.gaveUp = "find-all: " + found.gaveUp;
        const std::vector<Match> before(expected.begin(),
                                        expected.begin() + std::min(expected.size(), found.matches.size()));
        if (const std::string difference = firstDifference(text, before, found.matches); !difference.empty())
            comparison.differences += "find-all, before it gave up: " + difference + "\n";
    } else if (const std::string difference = firstDifference(text, expected, found.matches); !difference.empty())
        comparison.differences += "find-all: " + difference + "\n";

    if (const auto told = findAllCommand(text, pattern, flags); !told) {
        gaveUp("find-all command");
    } else {
        std::vector<Match> matches;
        for (const auto& [offset, length] : *told)
            matches.push_back({offset, length});
        if (const std::string difference = firstDifference(text, expected, matches); !difference.empty())
            comparison.differences += "find-all command: " + difference + "\n";
    }

    std::vector<std::string> templates = {wholeMatchTemplate};
    if (!groups.empty() && !groups[0].empty())
        templates.push_back(groupTemplate);
    for (const std::string& replacement : templates) {
        const auto output = replace(text, pattern, replacement, flags);
        if (!output)
            gaveUp("replace by " + replacement);
        else if (const std::string difference = firstDifference(replacedText(text, expected, groups, replacement), *output);
                 !difference.empty())
            comparison.differences += "replace by " + replacement + ": " + difference + "\n";
    }

    const auto pieces = split(text, pattern, flags);
    if (!pieces)
        gaveUp("split");
    else if (const std::string difference = firstDifference(piecesBetween(text, expected), *pieces); !difference.empty())
        comparison.differences += "split: " + difference + "\n";
    return comparison;
}

// ---- The randomized comparison ----

struct LongCase {
    std::string text;
    std::string pattern;
    std::int32_t flags = 0;
    std::string textShape; // the text's stretches, for the failure report
};

// Lengths near the engine's window sizes, as characters and as bytes of double-byte characters.
std::size_t nearWindow(std::mt19937& random, std::size_t least, std::size_t most)
{
    static const std::size_t edges[] = {1,    2,    7,    8,    9,    10,    15,    16,    17,    100,
                                        4095, 4096, 4097, 8191, 8192, 8193,  16383, 16384, 16385, 20000};
    std::vector<std::size_t> fitting;
    for (std::size_t edge : edges)
        if (edge >= least && edge <= most)
            fitting.push_back(edge);
    if (!fitting.empty() && random() % 3 != 0)
        return fitting[random() % fitting.size()];
    return least + random() % (most - least + 1);
}

// Single characters of the texts: ASCII, every kind of line break, double-byte characters (one with
// a trail byte that looks like ASCII, one below U+0100), bytes that do not decode.
const std::vector<std::string>& characters()
{
    static const std::vector<std::string> pieces = {
        "a", "a", "b", "x", "A", "1", "7", " ", " ", "\r\n", "\r\n", "\r", "\n", "-", gbk(u"中"), gbk(u"中"),
        gbk(u"文"), gbk(u"·"), "\x81\x61", "\x81", "\x80", "\xff"};
    return pieces;
}

// The characters long runs are made of (CR LF counts as the two characters it is).
const std::vector<std::string>& runCharacters()
{
    static const std::vector<std::string> pieces = {"a", "a", "x", " ", "7", gbk(u"中"), gbk(u"中"), "\x81\x61", "\xff", "\r\n"};
    return pieces;
}

void makeText(std::mt19937& random, LongCase& longCase)
{
    const std::size_t target = 2000 + random() % 68001;
    std::size_t characterCount = 0;
    std::ostringstream shape;
    const auto& pieces = characters();
    while (characterCount < target) {
        const std::size_t left = target - characterCount;
        const unsigned kind = random() % 4;
        const std::string& runPiece = runCharacters()[random() % runCharacters().size()];
        const std::size_t units = codepage::decode(runPiece).size();
        const std::size_t room = left / units;
        shape << "@" << longCase.text.size() << " ";
        if (kind <= 1 && room >= (kind == 0 ? 8191 : 1)) {
            const std::size_t count =
                kind == 0 ? nearWindow(random, 8191, std::min<std::size_t>(20000, room))
                          : nearWindow(random, 1, std::min<std::size_t>(300, room));
            longCase.text += repeated(runPiece, count);
            characterCount += count * units;
            shape << shown(runPiece) << "{x" << count << "} ";
        } else {
            const std::size_t count = 1 + random() % std::min<std::size_t>(400, left);
            for (std::size_t i = 0; i < count; ++i) {
                const std::string& piece = pieces[random() % pieces.size()];
                longCase.text += piece;
                characterCount += codepage::decode(piece).size();
            }
            shape << "mixed(" << count << ") ";
        }
    }
    longCase.textShape = shape.str();
}

// What a counted repeat repeats.
const std::vector<std::string>& repeatedAtoms()
{
    static const std::vector<std::string> atoms = {
        ".", ".", "(?s).", "(?s).", "\\C", "\\C", "[ab]", "[^b]", "[^x]", "\\w", "\\s", "\\S", "a", "x", " ",
        gbk(u"中"), "[\\u4e00-\\u9fa5]", "[^\\x00-\\xff]", "\\d", "[a" + gbk(u"中") + "]", "\\x81", "\\xff"};
    return atoms;
}

std::string countedRepeat(std::mt19937& random, std::size_t most)
{
    const std::string& atom = repeatedAtoms()[random() % repeatedAtoms().size()];
    const std::size_t count = nearWindow(random, 1, most);
    switch (random() % 6) {
    case 0:
        return atom + "{" + std::to_string(count / 2) + "," + std::to_string(count) + "}";
    case 1:
        return atom + "{" + std::to_string(count / 2) + "," + std::to_string(count) + "}?";
    case 2:
        return atom + "{" + std::to_string(count) + ",}";
    case 3:
        return atom + "{" + std::to_string(count) + ",}+";
    default:
        return atom + "{" + std::to_string(count) + "}";
    }
}

void addItem(std::mt19937& random, std::string& pattern, bool& hasGroup)
{
    switch (random() % 10) {
    case 0:
    case 1:
    case 2:
        pattern += countedRepeat(random, 20000);
        break;
    case 3:
        pattern += random() % 2 ? "^" : "$";
        break;
    case 4:
        pattern += random() % 3 ? "\\b" : "\\B";
        break;
    case 5: {
        // A look-behind of fixed length, up to 1,000 characters.
        static const std::vector<std::string> atoms = {".", "(?s).", "\\C", "a", "[^b]", "\\S", gbk(u"中"), "\\w"};
        const std::string& atom = atoms[random() % atoms.size()];
        const std::string count = std::to_string(nearWindow(random, 1, 1000));
        pattern += std::string(random() % 3 ? "(?<=" : "(?<!") + atom + "{" + count + "})";
        break;
    }
    case 6:
        // A group that a back-reference repeats.
        if (!hasGroup) {
            hasGroup = true;
            pattern += "(" + countedRepeat(random, random() % 2 ? 20 : 10000) + ")";
            pattern += random() % 2 ? "\\1" : "\\1{" + std::to_string(1 + random() % 3) + "}";
        } else
            pattern += "\\1";
        break;
    case 7: {
        static const std::vector<std::string> literals = {"a", "b", "ab", "x", "\\r\\n", "\\n", "\\r", gbk(u"中文"),
                                                          gbk(u"中"), "7", " ", "\\x81", "\\R"};
        pattern += literals[random() % literals.size()];
        break;
    }
    case 8: {
        std::string group;
        addItem(random, group, hasGroup);
        const char* quantifier[] = {"", "?", "*", "+", "{2}"};
        pattern += "(?:" + group + ")" + quantifier[random() % std::size(quantifier)];
        break;
    }
    default:
        pattern += countedRepeat(random, 20);
        break;
    }
}

LongCase makeCase(std::uint32_t seed, std::uint32_t index)
{
    std::seed_seq seeds{seed, index};
    std::mt19937 random(seeds);
    LongCase longCase;
    makeText(random, longCase);
    bool hasGroup = false;
    for (std::size_t items = 1 + random() % 3; items > 0; --items)
        addItem(random, longCase.pattern, hasGroup);
    if (random() % 5 == 0) {
        longCase.pattern += "|";
        addItem(random, longCase.pattern, hasGroup);
    }
    const std::int32_t flagChoices[] = {0, 0, 0, 0, RGX_DOTALL, RGX_IGNORECASE};
    longCase.flags = flagChoices[random() % std::size(flagChoices)];
    return longCase;
}

std::uint32_t fromEnvironment(const char* name, std::uint32_t otherwise)
{
    const char* value = std::getenv(name);
    return value && *value ? static_cast<std::uint32_t>(std::strtoul(value, nullptr, 10)) : otherwise;
}

// SIFMARK_LONG_TEXTS_SEED, _FIRST and _CASES choose the cases: a failure names its seed and case,
// and SIFMARK_LONG_TEXTS_FIRST=case SIFMARK_LONG_TEXTS_CASES=1 runs that case alone. Under the
// sanitizers the engine runs several times slower, so fewer cases run there.
TEST(Randomized, FindAllReplaceAndSplitOnLongTextsGivePcre2sWholeTextAnswer)
{
#ifdef LONG_TEXTS_SANITIZED
    constexpr std::uint32_t defaultCases = 24;
#else
    constexpr std::uint32_t defaultCases = 100;
#endif
    const std::uint32_t seed = fromEnvironment("SIFMARK_LONG_TEXTS_SEED", 17);
    const std::uint32_t first = fromEnvironment("SIFMARK_LONG_TEXTS_FIRST", 0);
    const std::uint32_t cases = fromEnvironment("SIFMARK_LONG_TEXTS_CASES", defaultCases);
    std::uint32_t compared = 0;
    std::vector<std::uint32_t> failed;
    std::vector<std::uint32_t> gaveUp;
    for (std::uint32_t index = first; index < first + cases; ++index) {
        const LongCase longCase = makeCase(seed, index);
        std::vector<std::vector<Match>> groups;
        const auto expected =
            reference::interpreterFindAll<Match>(longCase.text, longCase.pattern, longCase.flags, &groups);
        if (!expected)
            continue; // beyond the interpreter's own limits: no answer to compare with
        ++compared;
        const Comparison comparison =
            compareCommands(longCase.text, longCase.pattern, longCase.flags, *expected, groups);
        if (!comparison.gaveUp.empty())
            gaveUp.push_back(index);
        if (comparison.differences.empty())
            continue;
        failed.push_back(index);
        ADD_FAILURE() << "seed " << seed << " case " << index << ": pattern \"" << shown(longCase.pattern, 400)
                      << "\" flags " << longCase.flags << ", text of " << longCase.text.size() << " bytes: "
                      << longCase.textShape << "\n"
                      << comparison.differences;
    }
    const auto listed = [](const std::vector<std::uint32_t>& indexes) {
        std::ostringstream list;
        for (std::uint32_t index : indexes)
            list << " " << index;
        return list.str();
    };
    EXPECT_TRUE(failed.empty()) << failed.size() << " of " << compared << " cases compared failed:" << listed(failed);
    // Most cases stay within the interpreter's limits and the engine's; if they did not, the test
    // would prove little.
    EXPECT_GE(compared - gaveUp.size(), cases * 2 / 3) << "the engine gave up on cases" << listed(gaveUp);
    if (!gaveUp.empty())
        std::cout << "The engine gave up, with a reason, on cases" << listed(gaveUp) << "\n";
}

// ---- The cases found by hand ----

const std::string& alphabet()
{
    static const std::string text = "abcdefghijklmnopqrstuvwxyz0123456789";
    return text;
}

// 100,000 characters of ASCII lines ending in CR LF.
const std::string& hundredKilobytes()
{
    static const std::string text = [] {
        std::string lines;
        std::mt19937 random(100);
        while (lines.size() < 100'000) {
            const std::size_t length = 1 + random() % 120;
            for (std::size_t i = 0; i < length; ++i)
                lines += static_cast<char>("abcdefghij 0123456789"[random() % 21]);
            lines += "\r\n";
        }
        lines.resize(100'000);
        return lines;
    }();
    return text;
}

struct HandCase {
    const char* name;
    std::string pattern;
    std::string text;
    std::optional<std::vector<Match>> matches; // none: PCRE2's interpreter on the whole text decides
    bool interpreterWrong = false;             // a fault of PCRE2's that the engine must keep out
    std::int32_t flags = 0;
};

void PrintTo(const HandCase& row, std::ostream* out) { *out << row.name; }

// The row's matches; those written out agree with PCRE2's interpreter unless it is wrong there.
std::vector<Match> expectedMatches(const HandCase& row)
{
    const auto matches = reference::interpreterFindAll<Match>(row.text, row.pattern, row.flags);
    if (!matches)
        ADD_FAILURE() << "PCRE2's interpreter gives no answer";
    if (!row.matches)
        return matches.value_or(std::vector<Match>{});
    if (!row.interpreterWrong && matches) {
        EXPECT_EQ(firstDifference(row.text, *row.matches, *matches), "") << "PCRE2's interpreter differs";
    }
    return *row.matches;
}

class HandMade : public testing::TestWithParam<HandCase> {};

TEST_P(HandMade, FindAllListsTheWholeTextsMatches)
{
    const HandCase& row = GetParam();
    const FoundMatches found = engineFindAll(row.text, row.pattern, row.flags);
    EXPECT_EQ(found.gaveUp, "");
    EXPECT_EQ(firstDifference(row.text, expectedMatches(row), found.matches), "");
}

TEST_P(HandMade, ReplaceReplacesTheWholeTextsMatches)
{
    const HandCase& row = GetParam();
    const auto output = replace(row.text, row.pattern, wholeMatchTemplate, row.flags);
    ASSERT_TRUE(output) << lastError();
    EXPECT_EQ(firstDifference(replacedText(row.text, expectedMatches(row), {}, wholeMatchTemplate), *output), "");
}

TEST_P(HandMade, SplitCutsAtTheWholeTextsMatches)
{
    const HandCase& row = GetParam();
    const auto pieces = split(row.text, row.pattern, row.flags);
    ASSERT_TRUE(pieces) << lastError();
    EXPECT_EQ(firstDifference(piecesBetween(row.text, expectedMatches(row)), *pieces), "");
}

const std::string crLf = "a\r\nb";

INSTANTIATE_TEST_SUITE_P(
    Examples, HandMade,
    testing::Values(
        // A match longer than the first window.
        HandCase{"DotAllTenOnAlphabet", "(?s).{10}", alphabet(), std::vector<Match>{{0, 10}, {10, 10}, {20, 10}}},
        HandCase{"AnyUnitTenOnAlphabet", "\\C{10}", alphabet(), std::vector<Match>{{0, 10}, {10, 10}, {20, 10}}},
        HandCase{"LineStartThenTwenty", "(?s)^.{20}", alphabet(), std::vector<Match>{{0, 20}}},
        HandCase{"DotAll20000On100KB", "(?s).{20000}", hundredKilobytes(),
                 std::vector<Match>{{0, 20000}, {20000, 20000}, {40000, 20000}, {60000, 20000}, {80000, 20000}}},
        HandCase{"DotAll100On100KB", "(?s).{100}", hundredKilobytes(), std::nullopt},
        HandCase{"Dot100On100KB", ".{100}", hundredKilobytes(), std::nullopt},
        HandCase{"Digits20On100KB", "\\d{20}", hundredKilobytes(), std::nullopt},
        // No line start or end between the CR and the LF of a CR LF, however the pattern reaches it.
        HandCase{"LineStartThenLf", "^\\n", crLf, std::vector<Match>{}},
        HandCase{"LineStartThenLfOrNothing", "^\\n|(?!)", crLf, std::vector<Match>{}},
        HandCase{"LookAheadLineStartThenLf", "(?=^)\\n", crLf, std::vector<Match>{}},
        HandCase{"CrLineStartLf", "\\r^\\n", crLf, std::vector<Match>{}},
        HandCase{"SpaceAtLineEnd", "\\s$", crLf, std::vector<Match>{}},
        HandCase{"EveryLineStart", "^", crLf, std::vector<Match>{{0, 0}, {3, 0}}},
        HandCase{"EveryLineEnd", "$", crLf, std::vector<Match>{{1, 0}, {4, 0}}},
        HandCase{"LineEndBeforeCrLf", "$\\r\\n", crLf, std::vector<Match>{{1, 2}}},
        HandCase{"CrThenLineEndInsideCrLf", "\\r$", "a\rb\r\n", std::vector<Match>{}},
        HandCase{"BlankLines", "^\\s*$", "a\r\n\r\nb\r\n", std::vector<Match>{{3, 0}, {8, 0}}},
        // PCRE2 10.42 finds nothing here; the atomic group it stands for finds the a.
        HandCase{"PossessiveOptionalGroup", "a*(?:b)?+a", "a", std::vector<Match>{{0, 1}}, true},
        HandCase{"PossessiveOptionalCapture", "a*(b)?+a", "a", std::vector<Match>{{0, 1}}, true},
        HandCase{"AtomicOptionalGroup", "a*(?>b?)a", "a", std::vector<Match>{{0, 1}}},
        // \G and the backtracking verbs keep the window whole, with a callout before every item.
        HandCase{"StartAnchorOrPossessiveRun", "a[^x]*+y|\\Gz", "zzaay zaxy\r\nzz", std::nullopt},
        HandCase{"StartAnchorChain", "\\G\\w", "abc def", std::nullopt},
        HandCase{"StartAnchorHundredOn100KB", "(?s)\\G.{100}", hundredKilobytes(), std::nullopt},
        HandCase{"CommitEndsTheSearch", "\\w+(*COMMIT)@\\w+", "joe@home, ann@work", std::nullopt},
        HandCase{"PruneBetweenRuns", "a+(*PRUNE)b|a", "aaab aac", std::nullopt},
        HandCase{"SkipPastFailedRuns", "a+(*SKIP)(*FAIL)|b", "aabab\r\nb", std::nullopt},
        HandCase{"ThenToTheNextAlternative", "a(*THEN)x|ab", "abax ab", std::nullopt}),
    [](const auto& row) { return std::string(row.param.name); });

// A command's answer is the same whatever the engine did before: here the pattern is new to the
// engine's cache at the first split, and known from a find-all at the second.
TEST(EarlierCalls, LeaveTheNextAnswerAsItWas)
{
    const std::string pattern = "(?s).{10}(?#new to the cache)";
    const auto first = split(alphabet(), pattern);
    const auto firstReplaced = replace(alphabet(), "(?s).{10}(?#also new)", wholeMatchTemplate);
    engineFindAll(alphabet(), pattern, 0);
    engineFindAll(alphabet(), "(?s).{10}(?#also new)", 0);
    EXPECT_EQ(split(alphabet(), pattern), first);
    EXPECT_EQ(replace(alphabet(), "(?s).{10}(?#also new)", wholeMatchTemplate), firstReplaced);
}

TEST(HandMadeReplace, BlankLinesRemovedKeepEveryCrLfWhole)
{
    const std::string text = "a\r\n\r\nb\r\n";
    EXPECT_EQ(replace(text, "^\\s*$", ""), text);
}

// Each of these is one search that tries every start of a long text at some cost each: it must
// come back with the right answer (no match for any of them) or give up with a reason. How long it
// takes is measured in bench/ (regex_bench --bounds).
struct BoundCase {
    const char* name;
    std::string pattern;
    std::string text;
};

void PrintTo(const BoundCase& row, std::ostream* out) { *out << row.name; }

// About 256 KiB of log lines and Chinese prose, digits on every line, without the word END.
std::string digitRichText()
{
    std::string text;
    std::mt19937 random(256);
    const std::string prose = gbk(u"今天的数据已经更新，共计");
    while (text.size() < 256 * 1024) {
        text += "2024-05-" + std::to_string(10 + random() % 20) + " 10:" + std::to_string(10 + random() % 50) +
                " host 192.168." + std::to_string(random() % 256) + "." + std::to_string(random() % 256) + " id " +
                std::to_string(random()) + "\r\n" + prose + std::to_string(random() % 100000) + gbk(u"条。") + "\r\n";
    }
    return text;
}

class SingleCallBound : public testing::TestWithParam<BoundCase> {};

TEST_P(SingleCallBound, FindAllFindsNothingOrGivesUp)
{
    const BoundCase& row = GetParam();
    const FoundMatches found = engineFindAll(row.text, row.pattern, 0);
    EXPECT_EQ(found.matches.size(), 0u);
}

TEST_P(SingleCallBound, ReplaceKeepsTheTextOrGivesUp)
{
    const BoundCase& row = GetParam();
    const auto output = replace(row.text, row.pattern, "<$0>");
    if (output)
        EXPECT_TRUE(*output == row.text);
    else
        EXPECT_NE(rgx_last_error(), nullptr);
}

TEST_P(SingleCallBound, SplitKeepsTheTextWholeOrGivesUp)
{
    const BoundCase& row = GetParam();
    const auto pieces = split(row.text, row.pattern);
    if (pieces)
        EXPECT_TRUE(*pieces == std::vector<std::string>{row.text});
    else
        EXPECT_NE(rgx_last_error(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Examples, SingleCallBound,
    testing::Values(BoundCase{"PossessiveClassToTheEnd", "a[^x]*+y", std::string(200'000, 'a') + "y"},
                    BoundCase{"DigitsBeforeAnEndNeverFound", "\\d+(?=[\\s\\S]*+END)", digitRichText()},
                    BoundCase{"LookAheadOverAMebibyteLine", "(?=a*+b)a", std::string(1 << 20, 'a')},
                    // A start scans the run to its end again after each character that the lazy
                    // repeat before takes: PCRE2 counts none of those scans as a step.
                    BoundCase{"ClassRunAfterLazyRun", "(\\S*?)[^>]*>.*?nt\n", std::string(20'000, '\x7f') + "ab a b"},
                    BoundCase{"PossessiveRunAfterLazyRun", "(\\S*?)[^>]*+>", std::string(20'000, '\x7f') + "ab a b"},
                    BoundCase{"DigitsAfterDigitsGivenBack", "^[1-9]\\d*\\.\\d*|0\\.\\d*[1-9]\\d*$",
                              "0." + std::string(100'000, '1') + "x"},
                    // A condition the tree does not read: every item has a callout.
                    BoundCase{"ConditionAfterLazyRun", "(\\S*?)(?(1)[^>]*|x)>", std::string(20'000, '\x7f') + "ab a b"}),
    [](const auto& row) { return std::string(row.param.name); });

// \G and the backtracking verbs tie PCRE2's search to its start, so that such a pattern's window
// grows to the rest of the text: one call that tries every start there, at some cost each. Each
// must give up on the engine's time bound, for Search, Replace and Split alike.
class WholeTextCall : public testing::TestWithParam<BoundCase> {};

TEST_P(WholeTextCall, GivesUpOnTheTimeBound)
{
    const BoundCase& row = GetParam();
    const char* const tooSlow = "Regular expression too slow: time limit exceeded";
    const FoundMatches found = engineFindAll(row.text, row.pattern, 0);
    EXPECT_EQ(found.gaveUp, tooSlow);
    EXPECT_EQ(replace(row.text, row.pattern, "<$0>"), std::nullopt);
    EXPECT_EQ(lastError(), tooSlow);
    EXPECT_EQ(split(row.text, row.pattern), std::nullopt);
    EXPECT_EQ(lastError(), tooSlow);
}

INSTANTIATE_TEST_SUITE_P(
    Examples, WholeTextCall,
    testing::Values(BoundCase{"StartAnchorOrPossessiveRun", "a[^x]*+y|\\Gz", std::string(200'000, 'a') + "y"},
                    BoundCase{"CommitAfterPossessiveRun", "a[^x]*+y(*COMMIT)", std::string(200'000, 'a') + "y"},
                    BoundCase{"PruneInLookAheadOverAMebibyteLine", "(?=a*+b(*PRUNE))a", std::string(1 << 20, 'a')},
                    BoundCase{"SkipBeforeDigitsWithoutEnd", "(*SKIP)\\d+(?=[\\s\\S]*+END)", digitRichText()}),
    [](const auto& row) { return std::string(row.param.name); });

}

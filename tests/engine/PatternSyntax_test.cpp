// The parser's tree of tricky patterns, and its sets of units held to what PCRE2 itself matches.
#include "InterpreterFindAll.h"
#include "PatternSyntax.h"
#include "rgx.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <random>
#include <string>

namespace {

using engine::AssertionKind;
using engine::GroupKind;
using engine::NodeKind;
using engine::SyntaxNode;
using engine::UnitSet;

std::u16string units(std::string_view ascii)
{
    return std::u16string(ascii.begin(), ascii.end());
}

std::string hex(char32_t unit)
{
    // Seven hex digits and the terminating zero fit, more than the four digits a 16-bit unit
    // needs.
    char text[8];
    std::snprintf(text, sizeof text, "%x", static_cast<unsigned>(unit));
    return text;
}

// A range of one unit is written as a single number and an empty set as "[]". Sets are compared by
// this text, so equal sets must yield the same ranges however they were filled, in one go or unit
// by unit.
std::string written(const UnitSet& set)
{
    std::string text = "[";
    for (const auto& [first, last] : set.ranges()) {
        // The text holds more than its opening bracket once a range is written, so the comma goes
        // only between ranges.
        if (text.size() > 1)
            text += ',';
        text += hex(first);
        if (last != first)
            text += '-' + hex(last);
    }
    return text + ']';
}

// Declared ahead because children() and this function call each other to walk the tree.
std::string written(const SyntaxNode& node);

std::string children(const SyntaxNode& node)
{
    // Each child brings its own leading space, so a node without children closes directly, as in
    // "(seq)".
    std::string text;
    for (const SyntaxNode& child : node.children)
        text += ' ' + written(child);
    return text;
}

std::string groupName(GroupKind kind)
{
    // There is no default label, so a compiler that warns about unhandled enumerators points here
    // when a kind is added. The same holds for the switch over assertions.
    switch (kind) {
    case GroupKind::capturing: return "cap";
    case GroupKind::nonCapturing: return "group";
    case GroupKind::options: return "options";
    case GroupKind::atomic: return "atomic";
    case GroupKind::lookahead: return "ahead";
    case GroupKind::negativeLookahead: return "!ahead";
    case GroupKind::lookbehind: return "behind";
    case GroupKind::negativeLookbehind: return "!behind";
    }
    return "?";
}

std::string assertionName(AssertionKind kind)
{
    switch (kind) {
    // The first two are the multi-line readings. Under (?-m) the parser turns ^ and $ into the
    // kinds written \A and \Z, as the row for anchors without multi-line shows.
    case AssertionKind::lineStart: return "^";
    case AssertionKind::lineEnd: return "$";
    case AssertionKind::subjectStart: return "\\A";
    case AssertionKind::subjectEnd: return "\\z";
    case AssertionKind::subjectEndOrBreak: return "\\Z";
    case AssertionKind::wordBoundary: return "\\b";
    case AssertionKind::notWordBoundary: return "\\B";
    case AssertionKind::searchStart: return "\\G";
    }
    return "?";
}

// The tree in a short written form: literals by their character or code point, sets by their
// ranges of units in hex, the rest as (kind children...).
std::string written(const SyntaxNode& node)
{
    const std::string narrowName(node.name.begin(), node.name.end());
    switch (node.kind) {
    case NodeKind::literal: {
        // A space falls outside the printable test and becomes U+20, which keeps it apart from the
        // spaces that separate nodes.
        std::string text = node.character > u' ' && node.character < 0x7F
                               ? std::string(1, static_cast<char>(node.character))
                               : "U+" + hex(node.character);
        // A letter under ignore-case has its other case as a second range, so a becomes a/i with
        // the units 41 and 61. The digit 1 has no other case, keeps one range and gets no mark.
        return node.units.ranges().size() > 1 ? text + "/i" : text;
    }
    case NodeKind::characterSet:
        return written(node.units);
    case NodeKind::range:
        return "(range" + children(node) + ')';
    case NodeKind::sequence:
        return "(seq" + children(node) + ')';
    case NodeKind::alternation:
        return "(alt" + children(node) + ')';
    case NodeKind::group:
        // A number of 0 means that the group does not capture, and is left out: "(group (seq a))"
        // beside "(cap1<x> (seq b))".
        return '(' + groupName(node.group) + (node.number ? std::to_string(node.number) : "") +
               (narrowName.empty() ? "" : '<' + narrowName + '>') + children(node) + ')';
    case NodeKind::repeat: {
        const std::string most = node.max == SyntaxNode::unbounded ? "inf" : std::to_string(node.max);
        // Greedy is the plain case and gets no word. The greed written is the one in force, so
        // under (?U) a plain a+ comes out as lazy and b+? without a word.
        const char* greed = node.greed == engine::Greed::lazy ? " lazy" : node.greed == engine::Greed::possessive ? " possessive" : "";
        return "(repeat " + std::to_string(node.min) + ' ' + most + greed + children(node) + ')';
    }
    case NodeKind::assertion:
        return assertionName(node.assertion);
    case NodeKind::backReference:
        return "(ref " + std::to_string(node.number) + ')';
    case NodeKind::verb: {
        const std::string argument(node.argument.begin(), node.argument.end());
        return "(*" + narrowName + (argument.empty() ? "" : ':' + argument) + ')';
    }
    case NodeKind::optionSetting:
        return "(options)";
    // Text that matches nothing and takes no part, such as a comment, free spacing or the edge of
    // a quote, still has a node and shows as a dash.
    case NodeKind::ignored:
        return "-";
    case NodeKind::unknown:
        // An item the parser does not understand may still hold parsed children, as the
        // conditional group does; they are kept because captures inside it count towards later
        // group numbers.
        return node.children.empty() ? "?" : "(?" + children(node) + ')';
    }
    return "!";
}

struct TreeCase {
    // Only printed on a failure, so it may be free text with spaces, unlike the names of generated
    // tests.
    const char* name;
    const char* pattern;
    std::int32_t flags;
    const char* tree;
};

// Some rows depend on context that is easy to miss. With one group, \12 is no reference but octal
// for U+a, and \0123 is octal 012 followed by a literal 3. A bare (?i) lasts to the end of its
// enclosing group and crosses the bar: in "c(?i)d|e" both d and e ignore case.
const TreeCase treeCases[] = {
    {"empty pattern", "", 0, "(seq)"},
    {"literals and a dot", "a.b", 0, "(seq a [0-9,b-c,e-ffff] b)"},
    {"dot under dot-all", "(?s).", 0, "(seq (options) [0-ffff])"},
    {"ignore-case letters only", "a1", RGX_IGNORECASE, "(seq a/i 1)"},
    {"escapes of characters", "\\t\\x41\\u4e2d\\x4\\u41\\e\\cz\\o{101}", 0,
     "(seq U+9 A U+4e2d x 4 u 4 1 U+1b U+1a A)"},
    {"octal and references", "(a)\\1\\12\\0123", 0, "(seq (cap1 (seq a)) (ref 1) U+a U+a 3)"},
    {"a two-digit reference needs its groups", "(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)\\10", 0,
     "(seq (cap1 (seq a)) (cap2 (seq b)) (cap3 (seq c)) (cap4 (seq d)) (cap5 (seq e)) (cap6 (seq f)) "
     "(cap7 (seq g)) (cap8 (seq h)) (cap9 (seq i)) (cap10 (seq j)) (ref 10))"},
    {"relative and named references", "(?<n>a)(b)\\g{-1}\\k<n>(?P=n)\\g1", 0,
     "(seq (cap1<n> (seq a)) (cap2 (seq b)) (ref 2) (ref 1) (ref 1) (ref 1))"},
    {"reference to a missing group", "(a)\\2", 0, "(seq (cap1 (seq a)) ?)"},
    {"class escapes", "\\d\\W\\h", 0,
     "(seq [30-39] [0-2f,3a-40,5b-5e,60,7b-ffff] [9,20,a0,1680,180e,2000-200a,202f,205f,3000])"},
    {"class with ranges and a leading ]", "[]a-c\\d-]", 0, "(seq [2d,30-39,5d,61-63])"},
    {"negated class under ignore-case", "[^a-c]", RGX_IGNORECASE, "(seq [0-40,44-60,64-ffff])"},
    {"POSIX classes", "[[:digit:][:^alpha:]x]", 0, "(seq [0-40,5b-60,78,7b-ffff])"},
    {"POSIX upper under ignore-case", "(?i)[[:upper:]]", 0, "(seq (options) [41-5a,61-7a])"},
    {"not a POSIX class", "[[:a]", 0, "(seq [3a,5b,61])"},
    {"quotes in a class make a range", "[a\\Q\\E-c\\Qx]\\E]", 0, "(seq [5d,61-63,78])"},
    {"a backspace in a class", "[\\b\\1\\9]", 0, "(seq [1,8,39])"},
    {"range to a class escape", "[a-\\d]", 0, "(seq ?)"},
    {"range out of order", "[z-a]", 0, "(seq ?)"},
    {"quantifiers", "a*b+?c?+d{2}e{2,}f{2,3}", 0,
     "(seq (repeat 0 inf a) (repeat 1 inf lazy b) (repeat 0 1 possessive c) (repeat 2 2 d) (repeat 2 inf e) "
     "(repeat 2 3 f))"},
    {"braces that are no quantifier", "a{,3}b{1, 3}x{", 0, "(seq a { , 3 } b { 1 , U+20 3 } x {)"},
    {"ungreedy mode swaps greed", "(?U)a+b+?", 0, "(seq (options) (repeat 1 inf lazy a) (repeat 1 inf b))"},
    {"quote and a quantifier", "\\Qa.b\\E+", 0, "(seq a . (repeat 1 inf b))"},
    {"comment before a quantifier", "a(?#x)+\\Q\\E", 0, "(seq - (repeat 1 inf a) -)"},
    {"quote edges before a quantifier's greed", "a+\\E?b*\\Q\\E+\\Q", 0,
     "(seq (repeat 1 inf lazy a) - (repeat 0 inf possessive b) - -)"},
    {"extended mode", "a +# note\n b", RGX_EXTENDED, "(seq - (repeat 1 inf a) - - b)"},
    {"extended mode keeps class spaces", "(?x)[ a]", 0, "(seq (options) [20,61])"},
    {"extended-more skips them", "(?xx)[ a]", 0, "(seq (options) [61])"},
    {"option scopes", "a(?i:b)c(?i)d|e", 0, "(alt (seq a (options (seq b/i)) c (options) d/i) (seq e/i))"},
    {"options end with their group", "(a(?i)b|c)d", 0, "(seq (cap1 (alt (seq a (options) b/i) (seq c/i))) d)"},
    {"no auto capture", "(?n)(a)(?<x>b)", 0, "(seq (options) (group (seq a)) (cap1<x> (seq b)))"},
    {"anchors", "^\\A\\b\\B\\G\\Z\\z$", 0, "(seq ^ \\A \\b \\B \\G \\Z \\z $)"},
    {"anchors without multi-line", "(?-m)^$", 0, "(seq (options) \\A \\Z)"},
    {"look-arounds and atomic groups", "(?=a)(?!b)(?<=c)(?<!d)(?>e)(*pla:f)", 0,
     "(seq (ahead (seq a)) (!ahead (seq b)) (behind (seq c)) (!behind (seq d)) (atomic (seq e)) (ahead (seq f)))"},
    {"repeated look-ahead", "(?=a)*", 0, "(seq (repeat 0 inf (ahead (seq a))))"},
    {"a line break", "\\R", 0, "(seq (atomic (alt (seq U+d U+a) (seq [a-d,85,2028-2029]))))"},
    {"verbs", "(*COMMIT)(*MARK:x)(*:y)a(*F)", 0, "(seq (*COMMIT) (*MARK:x) (*MARK:y) a (*F))"},
    {"not understood", "\\p{L}\\X\\K(?R)(?1)(?C1)(?(1)a|b)(*UTF)", 0, "(seq ? ? ? ? ? ? (? (alt (seq a) (seq b))) ?)"},
    {"groups inside a skipped item still count", "(?|(a)|(b))(c)\\3", 0, "(seq (? (alt (seq (cap1 (seq a))) (seq (cap2 (seq b))))) (cap3 (seq c)) (ref 3))"},
    {"quantifier after nothing", "*a|+", 0, "(alt (seq ? a) (seq ?))"},
    {"quantifier after an anchor", "^*", 0, "(seq ^ ?)"},
    {"repeat of a repeat", "a{2}{3}", 0, "(seq (repeat 2 2 a) ?)"},
    {"unclosed group and class", "(a[b", 0, "(seq ?)"},
    {"a stray )", "a)b", 0, "(seq a ? (seq b))"},
    {"\\N repeated", "\\N{2}", 0, "(seq (repeat 2 2 [0-9,b-c,e-ffff]))"},
    {"one code unit", "\\C", 0, "(seq [0-ffff])"},
    {"POSIX class outside a class", "[:alpha:]", 0, "(seq ?)"},
    {"unknown escape", "\\i", 0, "(seq ?)"},
};

TEST(PatternSyntax, ReadsTrickyPatterns)
{
    for (const TreeCase& row : treeCases) {
        const engine::ParsedPattern parsed = engine::parsePattern(units(row.pattern), row.flags);
        EXPECT_EQ(written(parsed.root), row.tree) << row.name << ": " << row.pattern;
        // A question mark in the expected tree stands for an item not understood, so it also tells
        // the expected flag. For that reason no row may hold a literal question mark, which would
        // be written the same way.
        EXPECT_EQ(parsed.understood, std::string_view(row.tree).find('?') == std::string_view::npos) << row.name;
    }
}

TEST(PatternSyntax, NodesCoverTheirText)
{
    const std::u16string pattern = units("(?i)ab[c-e]+(?:f|\\d{2})\\Qgh\\E");
    const engine::ParsedPattern parsed = engine::parsePattern(pattern, 0);
    ASSERT_EQ(parsed.root.kind, NodeKind::sequence);
    const std::vector<SyntaxNode>& items = parsed.root.children;
    // The seven are the option setting, a, b, the repeated class, the group, g and h. The quote's
    // \Q and \E get no nodes of their own here.
    ASSERT_EQ(items.size(), 7u);
    const auto text = [&pattern](const SyntaxNode& node) {
        // begin and end are indexes into the pattern, with end one past the item's last unit.
        const std::u16string part = pattern.substr(node.begin, node.end - node.begin);
        return std::string(part.begin(), part.end());
    };
    EXPECT_EQ(text(items[0]), "(?i)");
    EXPECT_EQ(text(items[3]), "[c-e]+");
    // The repeat's text includes its quantifier while its child covers just the repeated item.
    EXPECT_EQ(text(items[3].children[0]), "[c-e]");
    EXPECT_EQ(text(items[4]), "(?:f|\\d{2})");
    // The path goes from the group to its alternation, to the second branch's sequence, to the
    // repeat in it.
    EXPECT_EQ(text(items[4].children[0].children[1].children[0]), "\\d{2}");
    EXPECT_EQ(text(items[5]), "g");
    EXPECT_EQ(items[3].children[0].children[0].kind, NodeKind::range);
    EXPECT_TRUE(items[1].caseless);
    // Marks a character that stood inside a quote. Its text is the bare character, so
    // expectSetsOfPcre2 needs this mark to put the quote back.
    EXPECT_EQ(items[5].escape, u'Q');
}

using reference::Code;
using reference::compiled;

// Returns true when PCRE2's interpreter matches exactly the one unit with code.
bool matchesUnit(const pcre2_code* code, pcre2_match_data* data, char32_t unit)
{
    const char16_t subject = static_cast<char16_t>(unit);
    // Anchored at 0 with a length of 1, so the lone unit needs no terminator. The flag against JIT
    // keeps the match in the interpreter even if the code has been JIT-compiled.
    const int result = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(&subject), 1, 0, PCRE2_ANCHORED | PCRE2_NO_JIT,
                                   data, nullptr);
    // The match must also end at 1: a pattern that matches the empty string succeeds on every
    // subject without taking the unit.
    return result > 0 && pcre2_get_ovector_pointer(data)[1] == 1;
}

// The units that PCRE2's interpreter matches with the one-character pattern, tried one by one.
UnitSet pcre2Units(const std::u16string& pattern, std::int32_t flags)
{
    const Code code = compiled(pattern, flags);
    UnitSet set;
    // A pattern that PCRE2 refuses gives an empty set, which then differs from any non-empty set
    // of the parser.
    if (!code)
        return set;
    // One match block, sized for this pattern, serves all 65536 attempts and is freed on every way
    // out.
    const std::unique_ptr<pcre2_match_data, decltype(&pcre2_match_data_free)> data(
        pcre2_match_data_create_from_pattern(code.get(), nullptr), &pcre2_match_data_free);
    // The counter is wider than a unit because a 16-bit one would wrap from 0xFFFF to 0 and never
    // end the loop.
    for (char32_t unit = 0; unit <= 0xFFFF; ++unit) {
        if (matchesUnit(code.get(), data.get(), unit))
            set.add(unit, unit);
    }
    return set;
}

struct SetCase {
    const char* pattern;
    std::int32_t flags;
};

// Classes and escapes whose sets are easy to get wrong: every one is compared unit by unit.
const SetCase setCases[] = {
    {"[a-z]", RGX_IGNORECASE},
    {"[^a-z]", RGX_IGNORECASE},
    {"[Z-a]", RGX_IGNORECASE},
    {"[\\x00-\\xff]", 0},
    {"[^\\x00-\\xff]", 0},
    {"[\\u4e00-\\u9fa5]", RGX_IGNORECASE},
    {"[]]", 0},
    {"[^]a]", 0},
    {"[a-]", 0},
    {"[-a]", 0},
    {"[a-c-e]", 0},
    {"[a-c--e]", 0},
    {"[--a]", 0},
    {"[\\w-]", 0},
    {"[\\d\\s]", 0},
    {"[^\\D]", 0},
    {"[\\W\\d]", 0},
    {"[\\H]", 0},
    {"[\\v]", 0},
    {"[\\V]", 0},
    {"[[:alpha:]]", 0},
    {"[[:alnum:]]", 0},
    {"[[:ascii:]]", 0},
    {"[[:blank:]]", 0},
    {"[[:cntrl:]]", 0},
    {"[[:digit:]]", 0},
    {"[[:graph:]]", 0},
    {"[[:lower:]]", 0},
    {"[[:lower:]]", RGX_IGNORECASE},
    {"[[:print:]]", 0},
    {"[[:punct:]]", 0},
    {"[[:space:]]", 0},
    {"[[:upper:]]", 0},
    {"[[:word:]]", 0},
    {"[[:xdigit:]]", 0},
    {"[[:^digit:]]", 0},
    {"[[:^upper:]]", RGX_IGNORECASE},
    {"[[:a]", 0},
    {"[[:alpha:]-]", 0},
    {"[\\Qa-c\\E]", 0},
    {"[a\\Q\\E-c]", 0},
    {"[\\Qa\\E-c]", 0},
    {"[a-\\Qc\\E]", 0},
    {"[\\b]", 0},
    {"[\\12]", 0},
    {"[\\8]", 0},
    {"[\\c]]", 0},
    {"[\\e\\a\\f]", 0},
    {"[\\x4g]", 0},
    {"[\\u12]", 0},
    {"[\\o{177}]", 0},
    {"[\\]]", 0},
    {"[\\\\]", 0},
    {"[\\-a]", 0},
    {"[a\\-z]", 0},
    {"[ #a]", RGX_EXTENDED},
    {"(?xx)[ a\tb]", 0},
    {"[.]", RGX_DOTALL},
    {".", 0},
    {".", RGX_DOTALL},
    {"\\N", RGX_DOTALL},
    {"\\C", 0},
    {"k", RGX_IGNORECASE},
    {"\\xe0", RGX_IGNORECASE},
    {"\\cA", 0},
    {"\\c[", 0},
    {"\\400", 0},
    {"\\U", 0},
    {"[\\s\\S]", 0},
};

TEST(PatternSyntax, SetsAreThoseOfPcre2)
{
    for (const SetCase& row : setCases) {
        const std::u16string pattern = units(row.pattern);
        const engine::ParsedPattern parsed = engine::parsePattern(pattern, row.flags);
        ASSERT_TRUE(parsed.understood) << row.pattern;
        // The character item must come last in its row. An option setting may stand before it, as
        // in "(?xx)[ a\tb]", and takes the first place in the sequence.
        const SyntaxNode& last = parsed.root.children.back();
        ASSERT_TRUE(last.kind == NodeKind::characterSet || last.kind == NodeKind::literal) << row.pattern;
        // Compares the written forms, so that a failure shows both sets as hex ranges. The
        // parser's set arrives as ranges, the other one unit at a time.
        EXPECT_EQ(written(last.units), written(pcre2Units(pattern, row.flags))) << row.pattern << " flags " << row.flags;
    }
}

// Pieces of patterns that the random ones below are made of: the syntax that is easy to misread.
constexpr const char* pieces[] = {
    "a", "b", "Z", "0", "9", "-", "]", "[", "^", "$", ".", "|", "(", ")", "(?:", "(?i)", "(?-i)", "(?s)", "(?x)",
    "(?xx)", "(?i:", "(?<n>", "(?=", "(?<=", "(?!", "(?>", "\\", "\\d", "\\D", "\\w", "\\s", "\\h", "\\V",
    "\\x41", "\\x4", "\\u4e2d", "\\u12", "\\Q", "\\E", "\\1", "\\2", "\\10", "\\012", "\\0", "\\c", "\\b",
    "\\B", "\\n", "\\r", "\\t", "*", "+", "?", "{", "}", "{2}", "{1,3}", "{2,}", ",", "[:alpha:]",
    "[:^digit:]", "[:upper:]", ":", " ", "#", "\n", "\\k<n>", "\\g{-1}", "(?#c)", "(*COMMIT)", "\\R", "\\N",
    "\\C", "\\e", "\\o{101}", "\\-", "\\]", "\\\\", "(?U)", "(?n)", "(?m)", "(?-m)", "(?^)", "\\Z", "\\A",
    "\\z", "\\G", "k", "K", "_", "\\cA", "\\8", "\\400", "(?|", "\\p{L}", "(?1)", "(?C1)", "(*F)",
    "(*MARK:x)", "\\K", "[]", "[^", "[a-", "-z]", "[\\d-", "\\g1", "(?P=n)", "(?P<n>",
};

// Units where the sets of the dialect begin or end, besides each set's own edges.
constexpr char32_t landmarks[] = {0,      8,      9,      0xA,    0xD,    0x1F,   0x20,   0x2F,   0x7F,
                                  0x80,   0x85,   0xA0,   0xE0,   0xFF,   0x100,  0x1680, 0x180E, 0x2000,
                                  0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x212A, 0x3000, 0x4E2D, 0xFFFF};

// Checks each character item outside classes against PCRE2 on its own text, at the edges of the
// parser's ranges and at the landmarks.
void expectSetsOfPcre2(const SyntaxNode& node, const std::u16string& pattern, std::int32_t flags, bool inClass)
{
    const bool character = node.kind == NodeKind::literal || node.kind == NodeKind::characterSet;
    // Items inside a class are left out because the same text can mean something else outside it:
    // \b is a backspace in a class and a word boundary elsewhere. The class as a whole is checked
    // instead.
    if (character && !inClass) {
        std::u16string text = pattern.substr(node.begin, node.end - node.begin);
        // The item's text alone means what it meant in place once the options in place are set:
        // not for a back-reference's digits read as octal, \R's parts, or class spaces under (?xx).
        const bool octalDigits = text.size() >= 2 && text[0] == u'\\' && text[1] >= u'1' && text[1] <= u'9';
        // A coarse test: any "xx" in the pattern together with a space or tab in the item is
        // enough to skip it, even where the option was not in force. That costs a few checks but
        // raises no false alarm.
        const bool moreExtended = pattern.find(u"xx") != std::u16string::npos &&
                                  text.find_first_of(u" \t") != std::u16string::npos;
        if (text == u"\\R" || octalDigits || moreExtended)
            return;
        // Without the quote a quoted dot would match nearly every unit. This has to come before
        // the test for a bare dot, so that a quoted one is not given a dot-all option.
        if (node.escape == u'Q')
            text = u"\\Q" + text + u"\\E";
        // Set inline because they override the flags passed to compiled(), while the pattern may
        // have switched them at some point. Extended mode is off in both cases, or a literal space
        // or # would be dropped as free spacing.
        std::u16string options = node.caseless ? u"(?i-x)" : u"(?-ix)";
        // Whether dot-all was in force is read back from the set: the dot's units include the
        // newline only then, and are [0-9,b-c,e-ffff] otherwise.
        if (text == u".")
            options += node.units.contains(u'\n') ? u"(?s)" : u"(?-s)";
        const Code code = compiled(options + text, flags);
        // A failed ASSERT returns from this call alone, so the caller goes on with the sibling
        // nodes. It also requires the function to return void.
        ASSERT_TRUE(code) << std::string(text.begin(), text.end());
        const std::unique_ptr<pcre2_match_data, decltype(&pcre2_match_data_free)> data(
            pcre2_match_data_create_from_pattern(code.get(), nullptr), &pcre2_match_data_free);
        std::vector<char32_t> probes(std::begin(landmarks), std::end(landmarks));
        for (const auto& [first, last] : node.units.ranges()) {
            // Probes both sides of each edge: 30-39 adds 2f, 30, 39 and 3a. Widening first matters
            // at the ends, where 0 - 1 wraps to 0xFFFFFFFF and 0xFFFF + 1 gives 0x10000; the check
            // against 0xFFFF below drops both.
            probes.insert(probes.end(), {char32_t{first} - 1, first, last, char32_t{last} + 1});
        }
        for (const char32_t unit : probes) {
            if (unit <= 0xFFFF) {
                EXPECT_EQ(node.units.contains(unit), matchesUnit(code.get(), data.get(), unit))
                    << "unit " << hex(unit) << " of " << std::string(text.begin(), text.end()) << " in "
                    << std::string(pattern.begin(), pattern.end());
            }
        }
    }
    // Once inside a class the mark stays set for everything deeper, so a literal that is the end
    // of a range in a class is skipped too.
    for (const SyntaxNode& child : node.children)
        expectSetsOfPcre2(child, pattern, flags, inClass || node.kind == NodeKind::characterSet);
}

TEST(PatternSyntax, RandomPatternsReadAsPcre2ReadsThem)
{
    // The seed is fixed and the numbers are taken by remainder, not through a distribution, whose
    // results may differ between standard libraries. The same patterns thus come up in every run,
    // and a failure can be repeated.
    std::mt19937 random(21);
    std::size_t understood = 0;
    for (int round = 0; round < 4000; ++round) {
        std::u16string pattern;
        // Joins one to eight pieces without regard to whether they fit together, so many results
        // are broken patterns; the rounds are numerous enough to make up for it.
        for (std::uint32_t count = random() % 8 + 1; count > 0; --count)
            pattern += units(pieces[random() % std::size(pieces)]);
        // Covers the eight combinations of the three lowest flag bits.
        const std::int32_t flags = static_cast<std::int32_t>(random() % 8);
        const Code code = compiled(pattern, flags);
        const engine::ParsedPattern parsed = engine::parsePattern(pattern, flags);
        // Only patterns that both sides accept are compared. A disagreement about whether a
        // pattern is valid is not counted as a failure.
        if (!code || !parsed.understood)
            continue;
        // Counted so that the test cannot pass by skipping nearly everything: the minimum at the
        // end fails if the parser stops understanding most patterns.
        ++understood;
        std::uint32_t captures = 0;
        pcre2_pattern_info(code.get(), PCRE2_INFO_CAPTURECOUNT, &captures);
        // A parenthesis misread as a literal, or the reverse, shifts the count and every later
        // group number, so this catches errors of structure that the sets of single items do not
        // show.
        EXPECT_EQ(parsed.captureCount, captures) << std::string(pattern.begin(), pattern.end());
        expectSetsOfPcre2(parsed.root, pattern, flags, false);
    }
    // The pieces make enough patterns that compile and that the parser reads whole.
    EXPECT_GT(understood, 1000u);
}

}

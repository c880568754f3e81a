#pragma once
// The one reading of a pattern's text: the dialect's syntax (PCRE2's, compiled in non-UTF 16-bit
// mode with ALT_BSUX, MULTILINE, ALT_CIRCUMFLEX and newline ANYCRLF, \d \w \s ASCII only) as a
// tree. Every analysis of a pattern works from this tree. What the parser does not read with
// certainty becomes an unknown node, so that an analysis that meets one can stay careful; PCRE2
// alone decides whether a pattern compiles and where it fails, and for a pattern it refuses the
// tree is only a best reading.
//
//     const ParsedPattern parsed = parsePattern(units, flags);
//     if (parsed.understood) ... walk parsed.root ...
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace engine {

// A set of UTF-16 code units (the dialect's characters: one unit each), as sorted, disjoint and
// non-adjacent ranges of first and last unit.
class UnitSet {
public:
    using Range = std::pair<char16_t, char16_t>;

    // Adds the units first to last; nothing when last < first.
    void add(char32_t first, char32_t last);
    // Adds every unit of other.
    void add(const UnitSet& other);
    // Makes the set hold exactly the units it did not hold.
    void complement();
    // Returns true when the set holds unit.
    bool contains(char32_t unit) const;
    // Returns true when the set holds no unit.
    bool empty() const { return ranges_.empty(); }
    // Returns true when the set shares a unit with other.
    bool overlaps(const UnitSet& other) const;
    // Returns the set of every unit.
    static const UnitSet& everyUnit();
    // Returns the ranges, lowest first.
    const std::vector<Range>& ranges() const { return ranges_; }

    friend bool operator==(const UnitSet&, const UnitSet&) = default;

private:
    std::vector<Range> ranges_;
};

// Returns true for an ASCII letter or digit.
bool isAsciiAlphanumeric(char32_t unit);

enum class NodeKind : std::uint8_t {
    literal,        // one character: `character`; `units` is it, and its other case under ignore-case
    characterSet,   // one character out of `units`: a class [...], ".", \C, \d \D \w \W \s \S \h \H
                    // \v \V \N; inside a class also a POSIX [:name:] or a class escape as a member
    range,          // inside a class only: children[0] to children[1], two literals; `units` as well
    sequence,       // children one after another; none matches the empty string
    alternation,    // children, each a sequence, tried leftmost first
    group,          // `group` says which kind; children[0] its body, a sequence or an alternation
    repeat,         // children[0] from `min` to `max` times as `greed` says
    assertion,      // a position test without width: `assertion` says which
    backReference,  // the text group `number` matched (`name` when written by name)
    verb,           // (*NAME) or (*NAME:argument): `name`, `argument`
    optionSetting,  // (?i) and the like, alone: its effect is already in the nodes after it
    ignored,        // matches nothing and is skipped: (?#...), an empty \Q\E, a lone \E, and in
                    // extended mode white space and # comments
    unknown,        // text that this parser does not read with certainty
};

enum class GroupKind : std::uint8_t {
    capturing,           // ( ... ), or (?<name> ...) (?'name' ...) (?P<name> ...) with `name`
    nonCapturing,        // (?: ...)
    options,             // (?i-s: ...): non-capturing, with options changed inside
    atomic,              // (?> ...), (*atomic: ...); also what \R stands for
    lookahead,           // (?= ...), (*pla: ...)
    negativeLookahead,   // (?! ...), (*nla: ...)
    lookbehind,          // (?<= ...), (*plb: ...)
    negativeLookbehind,  // (?<! ...), (*nlb: ...)
};

enum class AssertionKind : std::uint8_t {
    lineStart,          // ^ (at the subject's start or after any CR, LF or CR LF but not at the end)
    lineEnd,            // $ (before any CR, LF or CR LF, or at the end)
    subjectStart,       // \A, and ^ under (?-m)
    subjectEnd,         // \z
    subjectEndOrBreak,  // \Z, and $ under (?-m): at the end or before a line break that ends it
    wordBoundary,       // \b
    notWordBoundary,    // \B
    searchStart,        // \G
};

enum class Greed : std::uint8_t { greedy, lazy, possessive };  // as matched, (?U) already applied

// One item of the pattern, with the part of the pattern's units it was read from.
struct SyntaxNode {
    static constexpr std::uint32_t unbounded = std::numeric_limits<std::uint32_t>::max();

    NodeKind kind = NodeKind::unknown;
    std::size_t begin = 0;   // the item's first unit in the pattern
    std::size_t end = 0;     // one past its last unit (a quantifier's own text included in a repeat)
    // The sign after the backslash where the item is one escape (\d: 'd', \.: '.', \x41: 'x'),
    // 'Q' for a character quoted by \Q...\E; 0 where it is written as itself.
    char16_t escape = 0;
    bool caseless = false;   // ignore-case holds where the item stands
    char32_t character = 0;  // literal: its code point (never above U+FFFF in this dialect)
    UnitSet units;           // literal, characterSet, range: the units it matches
    bool negated = false;    // characterSet written as [^...] or [:^name:]: `units` is already the complement
    std::u16string name;     // a POSIX member's name, a group's or a back-reference's name, a verb
    std::u16string argument; // a verb's argument
    GroupKind group = GroupKind::nonCapturing;
    AssertionKind assertion = AssertionKind::lineStart;
    std::uint32_t number = 0;  // capturing group: its number; backReference: the group it names
    std::uint32_t min = 0;     // repeat: the least and most times (unbounded for no most)
    std::uint32_t max = 0;
    Greed greed = Greed::greedy;
    // A class's members in order (literal, range, characterSet nodes); a group's or repeat's
    // body; a sequence's items or an alternation's branches; for an unknown parenthesised item,
    // what it holds read as branches (its condition or callout text left out).
    std::vector<SyntaxNode> children;
};

struct ParsedPattern {
    SyntaxNode root;            // the whole pattern: a sequence, or an alternation of sequences
    bool understood = false;    // no unknown node anywhere in root
    std::uint32_t captureCount = 0;
};

// Returns the tree of the pattern's UTF-16 units (decoded from its code-page bytes) under the RGX_
// flags. Throws nothing for a pattern that does not compile.
ParsedPattern parsePattern(std::u16string_view pattern, std::int32_t flags);

}

#include "JitRules.h"

#include "rgx.h"

#include <algorithm>
#include <limits>
#include <optional>

namespace engine {

namespace {

// Reads a tree for the subset's items only, negated ones too where they are read.
class SubsetReader {
public:
    explicit SubsetReader(Negated negated) : negated_(negated) {}

    bool takes(const SyntaxNode& item) const
    {
        const auto all = [this](const std::vector<SyntaxNode>& items) {
            return std::all_of(items.begin(), items.end(), [this](const SyntaxNode& child) { return takes(child); });
        };
        switch (item.kind) {
        case NodeKind::literal:
            return subsetEscapeForm(item);
        case NodeKind::characterSet:
            if (item.escape != 0)
                return subsetEscapeForm(item, negated_);
            // "." has no members. A class is positive, or negated where those are read, of the
            // subset's members; a "^" right after "[^" is refused as well.
            if (item.children.empty())
                return true;
            if (item.negated && negated_ == Negated::outside)
                return false;
            if (isWrittenAsItself(item.children.front(), u'^'))
                return false;
            return std::all_of(item.children.begin(), item.children.end(),
                               [this](const SyntaxNode& member) { return takesMember(member); });
        case NodeKind::sequence:
        case NodeKind::alternation:
        case NodeKind::repeat:
            return all(item.children);
        case NodeKind::group:
            return ((item.group == GroupKind::capturing && item.name.empty()) ||
                    item.group == GroupKind::nonCapturing) &&
                   all(item.children);
        default:
            return false;
        }
    }

private:
    static bool isWrittenAsItself(const SyntaxNode& item, char32_t character)
    {
        return item.kind == NodeKind::literal && item.escape == 0 && item.character == character;
    }

    // A class member the subset takes: no "[" or "]" written as itself, no POSIX class.
    bool takesMember(const SyntaxNode& member) const
    {
        switch (member.kind) {
        case NodeKind::literal:
            return subsetEscapeForm(member) && !isWrittenAsItself(member, u'[') && !isWrittenAsItself(member, u']');
        case NodeKind::range:
            return takesMember(member.children[0]) && takesMember(member.children[1]);
        case NodeKind::characterSet:
            return member.escape != 0 && subsetEscapeForm(member, negated_);
        default:
            return false;
        }
    }

    Negated negated_;
};

bool isAnchor(const SyntaxNode& item, AssertionKind kind, std::size_t length)
{
    return item.kind == NodeKind::assertion && item.assertion == kind && item.end - item.begin == length &&
           item.escape == 0;
}

// Returns true when the item holds an alternation or a "|" of its own.
bool holdsBar(const SyntaxNode& item)
{
    if (item.kind == NodeKind::alternation || (item.kind == NodeKind::literal && item.character == u'|'))
        return true;
    return std::any_of(item.children.begin(), item.children.end(), holdsBar);
}

// Returns the characters that every match of the item takes, where all its matches take the same
// number without a repeat: one for a literal or class, the sum for a sequence, the number of each
// alternative where all take the same.
std::optional<std::size_t> fixedWidth(const SyntaxNode& item)
{
    switch (item.kind) {
    case NodeKind::literal:
    case NodeKind::characterSet:
        return 1;
    case NodeKind::sequence: {
        std::size_t width = 0;
        for (const SyntaxNode& child : item.children) {
            const std::optional<std::size_t> part = fixedWidth(child);
            if (!part)
                return std::nullopt;
            width += *part;
        }
        return width;
    }
    case NodeKind::alternation: {
        const std::optional<std::size_t> first = fixedWidth(item.children.front());
        const bool same = std::all_of(item.children.begin(), item.children.end(),
                                      [&first](const SyntaxNode& branch) { return fixedWidth(branch) == first; });
        return same ? first : std::nullopt;
    }
    case NodeKind::group:
        return item.group == GroupKind::capturing || item.group == GroupKind::nonCapturing
                   ? fixedWidth(item.children[0])
                   : std::nullopt;
    default:
        return std::nullopt;
    }
}

// The end of the first group to close whose alternatives may take different numbers of characters,
// or none.
std::size_t firstAlternativesClosed(const SyntaxNode& item)
{
    std::size_t first = std::numeric_limits<std::size_t>::max();
    if (item.kind == NodeKind::group && item.children[0].kind == NodeKind::alternation && !fixedWidth(item.children[0]))
        first = item.end;
    for (const SyntaxNode& child : item.children)
        first = std::min(first, firstAlternativesClosed(child));
    return first;
}

// Returns true when an unbounded or possessive quantifier stands at or after from.
bool unboundedRepeatFrom(const SyntaxNode& item, std::size_t from)
{
    if (item.kind == NodeKind::repeat && item.children[0].end >= from &&
        (item.max == SyntaxNode::unbounded || item.greed == Greed::possessive))
        return true;
    return std::any_of(item.children.begin(), item.children.end(),
                       [from](const SyntaxNode& child) { return unboundedRepeatFrom(child, from); });
}

}

bool subsetEscapeForm(const SyntaxNode& item, Negated negated)
{
    if (item.kind == NodeKind::characterSet) {
        const bool negatedEscape = item.escape == u'D' || item.escape == u'W' || item.escape == u'S';
        return item.escape == u'd' || item.escape == u'w' || item.escape == u's' ||
               (negatedEscape && negated == Negated::read);
    }
    switch (item.escape) {
    case 0:
    case u't':
    case u'n':
    case u'r':
        return true;
    // Under ALT_BSUX \x without two hex digits is a literal x, \u without four a literal u.
    case u'x':
        return item.end - item.begin == 4;
    case u'u':
        return item.end - item.begin == 6;
    default:
        return item.escape >= u'!' && item.escape <= u'~' && !isAsciiAlphanumeric(item.escape);
    }
}

bool inJitSubset(const ParsedPattern& parsed, std::int32_t flags, Negated negated)
{
    return (flags & RGX_EXTENDED) == 0 && SubsetReader(negated).takes(parsed.root);
}

bool inLineAnchoredSubset(const ParsedPattern& parsed, std::int32_t flags)
{
    const std::vector<SyntaxNode>& items = parsed.root.children;
    if ((flags & RGX_EXTENDED) != 0 || parsed.root.kind != NodeKind::sequence || items.empty() ||
        !isAnchor(items.front(), AssertionKind::lineStart, 1))
        return false;
    auto last = items.end();
    if (items.size() > 1 && isAnchor(items.back(), AssertionKind::lineEnd, 1))
        --last;
    // A "\$" at the end is refused too, as if it were the "$" and left a lone backslash.
    if (last == items.end() && items.size() > 1 && items.back().kind == NodeKind::literal && items.back().escape == u'$')
        return false;
    const SubsetReader reader(Negated::outside);
    return std::all_of(items.begin() + 1, last,
                       [&reader](const SyntaxNode& item) { return !holdsBar(item) && reader.takes(item); });
}

bool jitMayMissMatches(const ParsedPattern& parsed)
{
    const std::size_t closed = firstAlternativesClosed(parsed.root);
    return closed != std::numeric_limits<std::size_t>::max() && unboundedRepeatFrom(parsed.root, closed);
}

bool startsAwayFromLineBreaks(const pcre2_code* code)
{
    std::uint32_t type = 0;
    pcre2_pattern_info(code, PCRE2_INFO_FIRSTCODETYPE, &type);
    if (type == 1) {
        std::uint32_t unit = 0;
        pcre2_pattern_info(code, PCRE2_INFO_FIRSTCODEUNIT, &unit);
        return unit != u'\r' && unit != u'\n';
    }
    if (type != 0)
        return false;
    // Without a first unit, a bitmap of the units below 256 that can start a match; none when
    // any unit can (or the empty string matches).
    const std::uint8_t* bitmap = nullptr;
    pcre2_pattern_info(code, PCRE2_INFO_FIRSTBITMAP, &bitmap);
    const auto has = [bitmap](unsigned unit) { return (bitmap[unit / 8] >> (unit % 8)) & 1; };
    return bitmap && !has(u'\r') && !has(u'\n');
}

}

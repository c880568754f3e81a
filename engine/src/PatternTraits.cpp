#include "PatternTraits.h"

#include <algorithm>
#include <span>

namespace engine {

namespace {

// A repeat that may read more characters than this in one scan is a long one.
constexpr std::uint32_t longScan = 64;

bool oneCharacter(const SyntaxNode& item)
{
    return item.kind == NodeKind::literal || item.kind == NodeKind::characterSet;
}

bool repeatOfOneCharacter(const SyntaxNode& item)
{
    return item.kind == NodeKind::repeat && oneCharacter(item.children[0]);
}

// What comes after an item, as far as the pattern's end: the items after it in its sequence, then
// the body of the repeated group that the sequence ends, which may come round again, then what
// follows the sequence's own item.
struct Follow {
    std::span<const SyntaxNode> items;
    const SyntaxNode* loop = nullptr;
    const Follow* outer = nullptr;  // nullptr: the pattern's end
};

// The characters that what follows an item may begin with.
struct FollowingCharacters {
    UnitSet first;
    bool endsFree = true;  // it may match nothing, to the pattern's end, without a test that may fail
};

UnitSet everything()
{
    UnitSet all;
    all.add(0, 0xFFFF);
    return all;
}

// Adds to first the characters that a match of item may begin with; returns true when it may
// match the empty string. An item that tests without reading (an assertion, a look-around, a
// back-reference, what the parser did not read) may begin with anything and sets mayFail.
bool addFirstCharacters(const SyntaxNode& item, UnitSet& first, bool& mayFail)
{
    switch (item.kind) {
    case NodeKind::literal:
    case NodeKind::characterSet:
        first.add(item.units);
        return false;
    case NodeKind::sequence:
        for (const SyntaxNode& child : item.children) {
            if (!addFirstCharacters(child, first, mayFail))
                return false;
        }
        return true;
    case NodeKind::alternation: {
        bool empty = false;
        for (const SyntaxNode& branch : item.children)
            empty = addFirstCharacters(branch, first, mayFail) || empty;
        return empty;
    }
    case NodeKind::group:
        if (item.group == GroupKind::capturing || item.group == GroupKind::nonCapturing ||
            item.group == GroupKind::options || item.group == GroupKind::atomic)
            return addFirstCharacters(item.children[0], first, mayFail);
        break;
    case NodeKind::repeat:
        return addFirstCharacters(item.children[0], first, mayFail) || item.min == 0;
    case NodeKind::ignored:
    case NodeKind::optionSetting:
        return true;
    default:
        break;
    }
    first.add(everything());
    mayFail = true;
    return true;
}

FollowingCharacters followingCharacters(const Follow* follow)
{
    FollowingCharacters following;
    bool mayFail = false;
    for (; follow; follow = follow->outer) {
        for (const SyntaxNode& item : follow->items) {
            if (!addFirstCharacters(item, following.first, mayFail)) {
                following.endsFree = false;
                return following;
            }
        }
        if (follow->loop)
            addFirstCharacters(*follow->loop, following.first, mayFail);
    }
    following.endsFree = !mayFail;
    return following;
}

// Returns true when an item that begins with the characters first, or a round of it, may be given
// back to what follows: the first try of what follows may fail, and what follows may read such a
// character. Otherwise PCRE2 makes a repeat of one character possessive, and a give-back fails at
// the next item anyway.
bool mayGiveBack(const UnitSet& first, const Follow& follow)
{
    const FollowingCharacters following = followingCharacters(&follow);
    return !following.endsFree && following.first.overlaps(first);
}

// Finds the repeats that one start may scan again after an earlier item gave back characters (see
// PatternTraits::rescannedRepeats). A path's state is the set of characters that the items before
// may give back.
class RescanReader {
public:
    // Returns the set of characters that the items up to and with item may give back, from those
    // that the items before it may (before); follow is what comes after it.
    UnitSet read(const SyntaxNode& item, UnitSet before, const Follow& follow)
    {
        switch (item.kind) {
        case NodeKind::sequence:
            for (std::size_t i = 0; i < item.children.size(); ++i) {
                const Follow next{std::span(item.children).subspan(i + 1), nullptr, &follow};
                before = read(item.children[i], std::move(before), next);
            }
            return before;
        case NodeKind::alternation: {
            UnitSet after;
            for (const SyntaxNode& branch : item.children)
                after.add(read(branch, before, follow));
            return after;
        }
        case NodeKind::group:
            return group(item, std::move(before), follow);
        case NodeKind::repeat:
            return repeatOfOneCharacter(item) ? characterRepeat(item, std::move(before), follow)
                                              : bodyRepeat(item, std::move(before), follow);
        case NodeKind::unknown:
            return everything();
        default:
            return before;
        }
    }

    std::vector<std::size_t> begins;

private:
    UnitSet group(const SyntaxNode& item, UnitSet before, const Follow& follow)
    {
        switch (item.group) {
        case GroupKind::lookbehind:
        case GroupKind::negativeLookbehind:
            // Of fixed length, and a callout may not stand in one.
            return before;
        case GroupKind::atomic:
        case GroupKind::lookahead:
        case GroupKind::negativeLookahead:
            // Nothing after the group takes back what it matched: its body ends as a pattern does.
            read(item.children[0], before, Follow());
            return before;
        default:
            return read(item.children[0], std::move(before), follow);
        }
    }

    UnitSet characterRepeat(const SyntaxNode& item, UnitSet before, const Follow& follow)
    {
        const SyntaxNode& body = item.children[0];
        // A callout cannot stand inside \Q...\E.
        if ((item.max == SyntaxNode::unbounded || item.max > longScan) && body.units.overlaps(before) && body.escape != u'Q')
            begins.push_back(body.begin);
        if (item.min != item.max && item.greed != Greed::possessive && mayGiveBack(body.units, follow))
            before.add(body.units);
        return before;
    }

    // A round of a repeated group begins after what the round before may give back, and the
    // repeat may give back whole rounds to what follows it: a scan of those goes on past a round
    // only where it may read the character that the next round begins with.
    UnitSet bodyRepeat(const SyntaxNode& item, UnitSet before, const Follow& follow)
    {
        const SyntaxNode& body = item.children[0];
        const Follow bodyFollow{{}, item.max > 1 ? &body : nullptr, &follow};
        UnitSet after = read(body, before, bodyFollow);
        if (item.max > 1)
            after = read(body, std::move(after), bodyFollow);
        if (item.greed == Greed::possessive)
            return before;
        UnitSet first;
        bool mayFail = false;
        addFirstCharacters(body, first, mayFail);
        if (item.min != item.max && mayGiveBack(first, follow))
            after.add(first);
        return after;
    }
};


class TraitsReader {
public:
    explicit TraitsReader(std::u16string_view units) : units_(units) {}

    void read(const SyntaxNode& item)
    {
        const bool parenthesised = opens(item, u"(");
        const bool opener = item.kind == NodeKind::group || item.kind == NodeKind::verb || item.kind == NodeKind::unknown;
        const bool star = opener && opens(item, u"(*");
        if (opener && (star || opens(item, u"(?<")))
            ++traits_.lookbehindOpeners;
        switch (item.kind) {
        case NodeKind::group:
            // \R reads as an atomic group but is written as an escape.
            traits_.lookaround = traits_.lookaround || (parenthesised && !plainGroup(item));
            break;
        case NodeKind::backReference:
            traits_.usesReference = true;
            traits_.lookaround = traits_.lookaround || parenthesised;
            break;
        case NodeKind::assertion:
            traits_.usesStartAnchor = traits_.usesStartAnchor || item.assertion == AssertionKind::searchStart;
            break;
        case NodeKind::verb:
        case NodeKind::optionSetting:
            traits_.lookaround = true;
            break;
        case NodeKind::ignored:
            traits_.lookaround = traits_.lookaround || parenthesised;
            break;
        case NodeKind::unknown:
            traits_.lookaround = traits_.lookaround || opens(item, u"(?") || star;
            traits_.usesReference = traits_.usesReference || opens(item, u"\\g") || opens(item, u"\\k");
            break;
        default:
            break;
        }
        traits_.usesVerb = traits_.usesVerb || star || item.kind == NodeKind::verb;
        for (const SyntaxNode& child : item.children)
            read(child);
    }

    PatternTraits traits()
    {
        traits_.lookaroundOrReference = traits_.lookaround || traits_.usesReference;
        return traits_;
    }

private:
    bool opens(const SyntaxNode& item, std::u16string_view text) const
    {
        return units_.substr(item.begin, item.end - item.begin).substr(0, text.size()) == text;
    }

    bool plainGroup(const SyntaxNode& item) const
    {
        return (item.group == GroupKind::capturing && item.name.empty()) ||
               (item.group == GroupKind::nonCapturing && !opens(item, u"(*"));
    }

    std::u16string_view units_;
    PatternTraits traits_;
};

}

PatternTraits patternTraits(const ParsedPattern& parsed, std::u16string_view units)
{
    TraitsReader reader(units);
    reader.read(parsed.root);
    PatternTraits traits = reader.traits();
    // Callouts go only where the tree's places are certain.
    if (parsed.understood) {
        RescanReader rescans;
        rescans.read(parsed.root, UnitSet(), Follow());
        std::sort(rescans.begins.begin(), rescans.begins.end());
        rescans.begins.erase(std::unique(rescans.begins.begin(), rescans.begins.end()), rescans.begins.end());
        traits.rescannedRepeats = std::move(rescans.begins);
    }
    return traits;
}

}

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

// The first characters of items read so far: an item that tests without reading (an assertion, a
// look-around, a back-reference, what the parser did not read) may begin with anything and may
// fail. A reading looks at so many items at most, and takes any beyond as such an item, so that
// reading what follows each repeat stays linear in the pattern.
struct FirstCharacters {
    UnitSet first;
    bool mayFail = false;
    std::size_t itemsLeft = 64;
};

// Adds to reading the characters that a match of item may begin with; returns true when it may
// match the empty string.
bool addFirstCharacters(const SyntaxNode& item, FirstCharacters& reading)
{
    if (reading.itemsLeft > 0) {
        --reading.itemsLeft;
        switch (item.kind) {
        case NodeKind::literal:
        case NodeKind::characterSet:
            reading.first.add(item.units);
            return false;
        case NodeKind::sequence:
            for (const SyntaxNode& child : item.children) {
                if (!addFirstCharacters(child, reading))
                    return false;
            }
            return true;
        case NodeKind::alternation: {
            bool empty = false;
            for (const SyntaxNode& branch : item.children)
                empty = addFirstCharacters(branch, reading) || empty;
            return empty;
        }
        case NodeKind::group:
            if (item.group == GroupKind::capturing || item.group == GroupKind::nonCapturing ||
                item.group == GroupKind::options || item.group == GroupKind::atomic)
                return addFirstCharacters(item.children[0], reading);
            break;
        case NodeKind::repeat:
            return addFirstCharacters(item.children[0], reading) || item.min == 0;
        case NodeKind::ignored:
        case NodeKind::optionSetting:
            return true;
        default:
            break;
        }
    }
    reading.first.add(UnitSet::everyUnit());
    reading.mayFail = true;
    return true;
}

FollowingCharacters followingCharacters(const Follow* follow)
{
    FirstCharacters reading;
    for (; follow && reading.itemsLeft > 0; follow = follow->outer) {
        for (const SyntaxNode& item : follow->items) {
            if (!addFirstCharacters(item, reading))
                return FollowingCharacters{std::move(reading.first), false};
        }
        if (follow->loop)
            addFirstCharacters(*follow->loop, reading);
    }
    if (follow)
        return FollowingCharacters{UnitSet::everyUnit(), false};
    return FollowingCharacters{std::move(reading.first), !reading.mayFail};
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
            return UnitSet::everyUnit();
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
    // only where it may read the character that the next round begins with. The body is read a
    // second time for the rounds after the first; in groups nested deeper than a few, once with
    // every character given back, so that the reading stays linear in the pattern.
    UnitSet bodyRepeat(const SyntaxNode& item, UnitSet before, const Follow& follow)
    {
        const SyntaxNode& body = item.children[0];
        const Follow bodyFollow{{}, item.max > 1 ? &body : nullptr, &follow};
        ++repeatDepth_;
        UnitSet after;
        if (repeatDepth_ > rereadDepth) {
            after = read(body, UnitSet::everyUnit(), bodyFollow);
        } else {
            after = read(body, before, bodyFollow);
            if (item.max > 1)
                after = read(body, std::move(after), bodyFollow);
        }
        --repeatDepth_;
        if (item.greed == Greed::possessive)
            return before;
        FirstCharacters first;
        addFirstCharacters(body, first);
        if (item.min != item.max && mayGiveBack(first.first, follow))
            after.add(first.first);
        return after;
    }

    // Repeated groups read twice, nested: each level doubles the reading of what it holds.
    static constexpr int rereadDepth = 4;
    int repeatDepth_ = 0;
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

#include "Prefilter.h"

#include "JitRules.h"
#include "rgx.h"

#include <algorithm>
#include <string_view>

namespace engine {

namespace {

UnitSet characterOf(char16_t unit)
{
    UnitSet set;
    set.add(unit, unit);
    return set;
}

void addUnits(CharacterSet& set, const UnitSet& units)
{
    for (const auto& [first, last] : units.ranges()) {
        for (char32_t unit = first; unit <= last && unit < 0x80; ++unit)
            set.ascii[unit] = true;
        set.nonAscii = set.nonAscii || last >= 0x80;
    }
}

void addEveryCharacter(CharacterSet& set)
{
    set.ascii.fill(true);
    set.nonAscii = true;
}

// Adds what a match of item may hold; a dot and a negated class or escape count as every
// character, and a quantifier's own characters (its braces, digits and commas) count as well.
void addCharacters(CharacterSet& set, const SyntaxNode& item, std::u16string_view units)
{
    switch (item.kind) {
    case NodeKind::literal:
        addUnits(set, item.units);
        return;
    case NodeKind::characterSet:
        // A class's units already hold its members'.
        if (item.negated || (item.escape == 0 && item.children.empty()))
            addEveryCharacter(set);
        else
            addUnits(set, item.units);
        return;
    case NodeKind::repeat:
        for (const char16_t unit : units.substr(item.children[0].end, item.end - item.children[0].end)) {
            if (unit != u'*' && unit != u'+' && unit != u'?')
                addUnits(set, characterOf(unit));
        }
        break;
    default:
        break;
    }
    for (const SyntaxNode& child : item.children)
        addCharacters(set, child, units);
}

bool isBrace(const SyntaxNode& item) { return item.kind == NodeKind::literal && item.escape == 0 && item.character == u'{'; }

// Returns true when the repeat is written with a "+" (perhaps "+?" or "++"), not with braces.
bool repeatedByPlus(const SyntaxNode& repeat)
{
    return repeat.min == 1 && repeat.max == SyntaxNode::unbounded && repeat.end - repeat.children[0].end <= 2;
}

// Returns true when the item is one character's: see oneCharacterItem.
bool isOneCharacter(const SyntaxNode& item, std::u16string_view units)
{
    const std::u16string_view text = units.substr(item.begin, item.end - item.begin);
    // Quoted members are left to the window. A class that the parser leaves unknown (one with \p,
    // say) is still one character's: PCRE2's own matching fills the table.
    if (item.kind == NodeKind::unknown)
        return text.front() == u'[' && text.find(u"\\Q") == std::u16string_view::npos;
    if (item.kind == NodeKind::literal)
        return subsetEscapeForm(item) && !isBrace(item);
    if (item.kind != NodeKind::characterSet)
        return false;
    if (item.escape != 0)
        return std::u16string_view(u"dwsDWSHVNhv").find(item.escape) != std::u16string_view::npos;
    return std::none_of(item.children.begin(), item.children.end(), [](const SyntaxNode& member) {
        return member.escape == u'Q' ||
               (member.kind == NodeKind::range && (member.children[0].escape == u'Q' || member.children[1].escape == u'Q'));
    });
}

// Adds the characters that one character's item (a literal or a class) matches, both cases of a
// letter under ignore-case.
void addStart(CharacterSet& set, const SyntaxNode& item)
{
    // A dot counts as every character, as in addCharacters.
    if (item.kind == NodeKind::characterSet && item.escape == 0 && item.children.empty() && !item.negated) {
        addEveryCharacter(set);
        return;
    }
    addUnits(set, item.units);
    if (!item.caseless)
        return;
    for (char16_t letter = u'A'; letter <= u'Z'; ++letter) {
        if (set.ascii[letter] || set.ascii[letter | 0x20])
            set.ascii[letter] = set.ascii[letter | 0x20] = true;
    }
}

// What an item may begin with, for startCharacters. Reading an item, the search may stand at a line
// start already (a ^ went before it, matching nothing).
class StartReader {
public:
    // What the item may begin with; whether it may match nothing, and whether the position after
    // it is then surely a line start (a ^ on every way through it that matches nothing), surely a
    // line end (a $, \Z or \z on every such way), or surely one of the two.
    struct Reading {
        bool empty = false;
        bool lineStartAfterEmpty = false;
        bool lineEndAfterEmpty = false;
        bool lineStartOrEndAfterEmpty = false;
    };

    // A reading of nothing read, at a position that is a line start or not.
    static Reading nothing(bool atLineStart) { return Reading{true, atLineStart, false, atLineStart}; }

    // Reads item, adds the characters it may begin with; false where the tree does not say them.
    bool read(const SyntaxNode& item, bool atLineStart, Reading& reading)
    {
        reading = Reading{};
        switch (item.kind) {
        case NodeKind::literal:
        case NodeKind::characterSet:
            add(item, atLineStart);
            return true;
        case NodeKind::sequence:
            return readSequence(item.children, atLineStart, reading);
        case NodeKind::alternation:
            return readAlternation(item, atLineStart, reading);
        case NodeKind::group:
            if (item.group != GroupKind::capturing && item.group != GroupKind::nonCapturing &&
                item.group != GroupKind::options && item.group != GroupKind::atomic)
                return false;
            return read(item.children[0], atLineStart, reading);
        case NodeKind::repeat: {
            if (item.max == 0)
                return false;
            if (!read(item.children[0], atLineStart, reading))
                return false;
            // No time at all passes no ^.
            if (item.min == 0)
                reading = nothing(atLineStart);
            return true;
        }
        case NodeKind::assertion:
            switch (item.assertion) {
            case AssertionKind::searchStart:
                // \G ties matches to the search's start, which the skip would move.
                return false;
            case AssertionKind::lineStart:
                reading = nothing(true);
                return true;
            case AssertionKind::lineEnd:
            case AssertionKind::subjectEnd:
            case AssertionKind::subjectEndOrBreak:
                reading = Reading{true, atLineStart, true, true};
                return true;
            default:
                reading = nothing(atLineStart);
                return true;
            }
        case NodeKind::optionSetting:
        case NodeKind::ignored:
            reading = nothing(atLineStart);
            return true;
        default:
            return false;
        }
    }

    StartCharacters starts;

private:
    // A way through a sequence that matches nothing passes a way of each item that matches nothing,
    // all at one position.
    bool readSequence(const std::vector<SyntaxNode>& items, bool atLineStart, Reading& reading)
    {
        reading = nothing(atLineStart);
        for (const SyntaxNode& item : items) {
            Reading itemReading;
            if (!read(item, atLineStart, itemReading))
                return false;
            if (!itemReading.empty) {
                reading = Reading{};
                return true;
            }
            atLineStart = itemReading.lineStartAfterEmpty;
            reading.lineStartAfterEmpty = atLineStart;
            reading.lineEndAfterEmpty = reading.lineEndAfterEmpty || itemReading.lineEndAfterEmpty;
            reading.lineStartOrEndAfterEmpty = reading.lineStartOrEndAfterEmpty || itemReading.lineStartOrEndAfterEmpty;
        }
        reading.lineStartOrEndAfterEmpty = reading.lineStartOrEndAfterEmpty || atLineStart;
        return true;
    }

    bool readAlternation(const SyntaxNode& alternation, bool atLineStart, Reading& reading)
    {
        reading = Reading{false, true, true, true};
        for (const SyntaxNode& branch : alternation.children) {
            Reading branchReading;
            if (!read(branch, atLineStart, branchReading))
                return false;
            if (branchReading.empty) {
                reading.empty = true;
                reading.lineStartAfterEmpty = reading.lineStartAfterEmpty && branchReading.lineStartAfterEmpty;
                reading.lineEndAfterEmpty = reading.lineEndAfterEmpty && branchReading.lineEndAfterEmpty;
                reading.lineStartOrEndAfterEmpty =
                    reading.lineStartOrEndAfterEmpty && branchReading.lineStartOrEndAfterEmpty;
            }
        }
        if (!reading.empty)
            reading = Reading{};
        return true;
    }

    void add(const SyntaxNode& item, bool atLineStart) { addStart(atLineStart ? starts.atLineStart : starts.anywhere, item); }
};

// Reads what may stand first and second in a match of an item, for secondCharacters.
class SecondReader {
public:
    struct Reading {
        Situations empty = 0;     // where the item may match nothing
        CharacterSet first;       // what a match of it may begin with
        CharacterSet second;      // what a match of two characters or more may hold second
        std::uint16_t one = 0;    // where it may match one character (see SecondCharacters::oneAt)
    };

    // The reading of an item that matches nothing, anywhere.
    static Reading nothing() { return Reading{everySituation, {}, {}, 0}; }

    // Reads item; false where the tree does not say what it matches.
    static bool read(const SyntaxNode& item, Reading& reading)
    {
        reading = nothing();
        switch (item.kind) {
        case NodeKind::literal:
        case NodeKind::characterSet:
            reading.empty = 0;
            addStart(reading.first, item);
            reading.one = 0xFFFF;
            return true;
        case NodeKind::sequence:
            for (const SyntaxNode& child : item.children) {
                Reading next;
                if (!read(child, next))
                    return false;
                reading = followedBy(reading, next);
            }
            return true;
        case NodeKind::alternation:
            reading = Reading{};
            for (const SyntaxNode& branch : item.children) {
                Reading next;
                if (!read(branch, next))
                    return false;
                reading = either(reading, next);
            }
            return true;
        case NodeKind::group:
            // A look-around matches nothing where it holds: taken as holding everywhere.
            if (item.group != GroupKind::capturing && item.group != GroupKind::nonCapturing &&
                item.group != GroupKind::options && item.group != GroupKind::atomic)
                return true;
            return read(item.children[0], reading);
        case NodeKind::repeat:
            return readRepeat(item, reading);
        case NodeKind::assertion:
            switch (item.assertion) {
            case AssertionKind::searchStart:
                return false;
            case AssertionKind::lineStart:
            case AssertionKind::subjectStart:
                reading.empty = Situations(1u << situationOf(true, false) | 1u << situationOf(true, true));
                return true;
            case AssertionKind::lineEnd:
            case AssertionKind::subjectEnd:
            case AssertionKind::subjectEndOrBreak:
                reading.empty = Situations(1u << situationOf(false, true) | 1u << situationOf(true, true));
                return true;
            default:
                return true;
            }
        case NodeKind::optionSetting:
        case NodeKind::ignored:
            return true;
        default:
            return false;
        }
    }

private:
    // The one-character mask of the situations before the character (s) or after it (t).
    static std::uint16_t before(Situations situations)
    {
        std::uint16_t mask = 0;
        for (unsigned s = 0; s < 4; ++s)
            if (situations >> s & 1)
                mask |= std::uint16_t(0xF << (4 * s));
        return mask;
    }
    static std::uint16_t after(Situations situations)
    {
        std::uint16_t mask = 0;
        for (unsigned s = 0; s < 4; ++s)
            mask |= std::uint16_t(situations << (4 * s));
        return mask;
    }

    static Reading followedBy(const Reading& a, const Reading& b)
    {
        Reading both;
        both.empty = a.empty & b.empty;
        both.first = a.first;
        both.second = a.second;
        if (a.empty) {
            addSet(both.first, b.first);
            addSet(both.second, b.second);
        }
        if (a.one)
            addSet(both.second, b.first);
        both.one = std::uint16_t((a.one & after(b.empty)) | (before(a.empty) & b.one));
        return both;
    }

    static Reading either(const Reading& a, const Reading& b)
    {
        Reading any{Situations(a.empty | b.empty), a.first, a.second, std::uint16_t(a.one | b.one)};
        addSet(any.first, b.first);
        addSet(any.second, b.second);
        return any;
    }

    // What a reading holds stops growing after two times: a third time begins where the second
    // did, after a first that matched nothing or one character.
    static bool readRepeat(const SyntaxNode& repeat, Reading& reading)
    {
        reading = nothing();
        if (repeat.max == 0)
            return true;
        Reading body;
        if (!read(repeat.children[0], body))
            return false;
        constexpr std::uint32_t enough = 3;
        for (std::uint32_t time = 0; time < std::min(repeat.min, enough); ++time)
            reading = followedBy(reading, body);
        Reading longer = reading;
        const std::uint32_t optional = repeat.max == SyntaxNode::unbounded ? enough : repeat.max - repeat.min;
        for (std::uint32_t time = 0; time < std::min(optional, enough); ++time) {
            longer = followedBy(longer, body);
            reading = either(reading, longer);
        }
        return true;
    }

    static void addSet(CharacterSet& set, const CharacterSet& other)
    {
        for (std::size_t unit = 0; unit < set.ascii.size(); ++unit)
            set.ascii[unit] = set.ascii[unit] || other.ascii[unit];
        set.nonAscii = set.nonAscii || other.nonAscii;
    }
};

}

std::optional<SecondCharacters> secondCharacters(const ParsedPattern& parsed)
{
    if (!parsed.understood)
        return std::nullopt;
    SecondReader::Reading reading;
    if (!SecondReader::read(parsed.root, reading))
        return std::nullopt;
    const bool everySecond = reading.second.nonAscii && std::find(reading.second.ascii.begin(), reading.second.ascii.end(),
                                                                  false) == reading.second.ascii.end();
    if (everySecond || reading.empty == everySituation || reading.one == 0xFFFF)
        return std::nullopt;
    return SecondCharacters{reading.second, reading.empty, reading.one};
}

std::optional<StartCharacters> startCharacters(const ParsedPattern& parsed)
{
    if (!parsed.understood)
        return std::nullopt;
    StartReader reader;
    StartReader::Reading reading;
    if (!reader.read(parsed.root, false, reading) || (reading.empty && !reading.lineStartOrEndAfterEmpty))
        return std::nullopt;
    if (reading.empty) {
        // An empty match at a line start begins with whatever character stands there; one at a
        // line end with its line break, or at the text's end.
        addEveryCharacter(reader.starts.atLineStart);
        reader.starts.anywhere.ascii[u'\r'] = reader.starts.anywhere.ascii[u'\n'] = true;
        reader.starts.emptyMatches = true;
    }
    return reader.starts;
}

bool readByPrefilter(const ParsedPattern& parsed, std::int32_t flags)
{
    return inJitSubset(parsed, flags, Negated::read);
}

CharacterSet charactersInMatches(const ParsedPattern& parsed, std::u16string_view units, std::size_t before)
{
    CharacterSet set;
    if (parsed.root.end <= before) {
        addCharacters(set, parsed.root, units);
    } else {
        // A required character's literal stands among the items of a sequence.
        for (const SyntaxNode& item : parsed.root.children) {
            if (item.end <= before)
                addCharacters(set, item, units);
        }
    }
    return set;
}

std::vector<RequiredCharacter> requiredCharacters(const ParsedPattern& parsed, std::int32_t flags)
{
    if (parsed.root.kind != NodeKind::sequence)
        return {};
    const auto rank = [](char32_t unit) {
        if (unit <= u' ' || isAsciiAlphanumeric(unit))
            return 0;
        return std::u16string_view(u".,-_:/").find(static_cast<char16_t>(unit)) != std::u16string_view::npos ? 1 : 2;
    };
    std::vector<RequiredCharacter> best;
    int bestRank = -1;
    const std::vector<SyntaxNode>& items = parsed.root.children;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const SyntaxNode& item = items[i];
        const SyntaxNode* literal = nullptr;
        const bool braceFollows = i + 1 < items.size() && (isBrace(items[i + 1]) || (items[i + 1].kind == NodeKind::repeat &&
                                                                                   isBrace(items[i + 1].children[0])));
        if (item.kind == NodeKind::literal && !braceFollows)
            literal = &item;
        else if (item.kind == NodeKind::repeat && repeatedByPlus(item) && item.children[0].kind == NodeKind::literal)
            literal = &item.children[0];
        if (!literal || literal->character >= 0x80 || isBrace(*literal))
            continue;
        const bool letter = (literal->character | 0x20) >= u'a' && (literal->character | 0x20) <= u'z';
        if (letter && (flags & RGX_IGNORECASE) != 0)
            continue;
        const int literalRank = rank(literal->character);
        if (literalRank > bestRank) {
            best.clear();
            bestRank = literalRank;
        }
        const auto same = [literal](const RequiredCharacter& known) { return known.character == literal->character; };
        if (literalRank == bestRank && std::none_of(best.begin(), best.end(), same))
            best.push_back(RequiredCharacter{static_cast<char16_t>(literal->character), literal->begin});
    }
    return best;
}

OneCharacterItem oneCharacterItem(const ParsedPattern& parsed, std::u16string_view units)
{
    const SyntaxNode& root = parsed.root;
    if (root.kind != NodeKind::sequence || root.children.size() != 1)
        return {};
    const SyntaxNode& item = root.children[0];
    if (isOneCharacter(item, units))
        return {item.end, false};
    // One "+" after the item, neither lazy nor possessive.
    if (item.kind == NodeKind::repeat && repeatedByPlus(item) && item.end == item.children[0].end + 1 &&
        item.greed == Greed::greedy && isOneCharacter(item.children[0], units))
        return {item.children[0].end, true};
    return {};
}

}

#include "PatternSyntax.h"

#include "rgx.h"

#include <algorithm>
#include <array>
#include <optional>

namespace engine {

void UnitSet::add(char32_t first, char32_t last)
{
    last = std::min<char32_t>(last, 0xFFFF);
    if (last < first)
        return;
    // Ranges that overlap or touch the new one merge with it.
    auto from = std::lower_bound(ranges_.begin(), ranges_.end(), first,
                                 [](const Range& range, char32_t unit) { return range.second + char32_t{1} < unit; });
    auto to = from;
    while (to != ranges_.end() && to->first <= last + 1) {
        first = std::min<char32_t>(first, to->first);
        last = std::max<char32_t>(last, to->second);
        ++to;
    }
    from = ranges_.erase(from, to);
    ranges_.insert(from, Range{static_cast<char16_t>(first), static_cast<char16_t>(last)});
}

void UnitSet::add(const UnitSet& other)
{
    for (const Range& range : other.ranges_)
        add(range.first, range.second);
}

void UnitSet::complement()
{
    std::vector<Range> outside;
    char32_t next = 0;
    for (const Range& range : ranges_) {
        if (range.first > next)
            outside.emplace_back(static_cast<char16_t>(next), static_cast<char16_t>(range.first - 1));
        next = char32_t{range.second} + 1;
    }
    if (next <= 0xFFFF)
        outside.emplace_back(static_cast<char16_t>(next), u'\xFFFF');
    ranges_ = std::move(outside);
}

bool UnitSet::contains(char32_t unit) const
{
    const auto at = std::lower_bound(ranges_.begin(), ranges_.end(), unit,
                                     [](const Range& range, char32_t u) { return range.second < u; });
    return at != ranges_.end() && at->first <= unit;
}

bool UnitSet::overlaps(const UnitSet& other) const
{
    auto i = ranges_.begin();
    auto j = other.ranges_.begin();
    while (i != ranges_.end() && j != other.ranges_.end()) {
        if (i->second < j->first)
            ++i;
        else if (j->second < i->first)
            ++j;
        else
            return true;
    }
    return false;
}

const UnitSet& UnitSet::everyUnit()
{
    static const UnitSet every = [] {
        UnitSet set;
        set.add(0, 0xFFFF);
        return set;
    }();
    return every;
}

bool isAsciiAlphanumeric(char32_t unit)
{
    return (unit >= u'0' && unit <= u'9') || ((unit | 0x20) >= u'a' && (unit | 0x20) <= u'z');
}

namespace {

bool isDigit(char32_t unit) { return unit >= u'0' && unit <= u'9'; }

bool isOctalDigit(char32_t unit) { return unit >= u'0' && unit <= u'7'; }

bool isHexDigit(char32_t unit)
{
    return isDigit(unit) || (unit >= u'a' && unit <= u'f') || (unit >= u'A' && unit <= u'F');
}

bool isAsciiLetter(char32_t unit) { return (unit | 0x20) >= u'a' && (unit | 0x20) <= u'z'; }

bool isWordUnit(char32_t unit) { return isAsciiAlphanumeric(unit) || unit == u'_'; }

char32_t hexValue(char32_t digit) { return isDigit(digit) ? digit - u'0' : (digit | 0x20) - u'a' + 10; }

// White space that extended mode skips: the C locale's spaces, NEL, the two direction marks and
// the Unicode line and paragraph separators.
bool isExtendedSpace(char32_t unit)
{
    return unit == u' ' || (unit >= u'\t' && unit <= u'\r') || unit == 0x85 || (unit | 1) == 0x200F ||
           (unit | 1) == 0x2029;
}

// The units of the class escapes, as PCRE2 knows them without Unicode properties.
UnitSet classEscapeUnits(char16_t letter)
{
    UnitSet set;
    switch (letter | 0x20) {
    case u'd':
        set.add(u'0', u'9');
        break;
    case u'w':
        set.add(u'0', u'9');
        set.add(u'A', u'Z');
        set.add(u'_', u'_');
        set.add(u'a', u'z');
        break;
    case u's':
        set.add(u'\t', u'\r');
        set.add(u' ', u' ');
        break;
    case u'h':
        for (const char16_t unit : {u'\t', u' ', u'\xA0', u'\x1680', u'\x180E', u'\x202F', u'\x205F', u'\x3000'})
            set.add(unit, unit);
        set.add(0x2000, 0x200A);
        break;
    case u'v':
        set.add(u'\n', u'\r');
        set.add(0x85, 0x85);
        set.add(0x2028, 0x2029);
        break;
    default:
        break;
    }
    if (letter >= u'A' && letter <= u'Z')
        set.complement();
    return set;
}

// The units of a POSIX class by name, in the C locale; nothing for a name PCRE2 does not know.
std::optional<UnitSet> posixUnits(std::u16string_view name, bool caseless)
{
    UnitSet set;
    if (caseless && (name == u"upper" || name == u"lower"))
        name = u"alpha";
    if (name == u"alpha" || name == u"alnum" || name == u"upper")
        set.add(u'A', u'Z');
    if (name == u"alpha" || name == u"alnum" || name == u"lower")
        set.add(u'a', u'z');
    if (name == u"alnum" || name == u"digit" || name == u"xdigit")
        set.add(u'0', u'9');
    if (name == u"xdigit") {
        set.add(u'A', u'F');
        set.add(u'a', u'f');
    } else if (name == u"word") {
        set = classEscapeUnits(u'w');
    } else if (name == u"space") {
        set = classEscapeUnits(u's');
    } else if (name == u"blank") {
        set.add(u'\t', u'\t');
        set.add(u' ', u' ');
    } else if (name == u"cntrl") {
        set.add(0, 0x1F);
        set.add(0x7F, 0x7F);
    } else if (name == u"graph") {
        set.add(u'!', u'~');
    } else if (name == u"print") {
        set.add(u' ', u'~');
    } else if (name == u"punct") {
        set.add(u'!', u'/');
        set.add(u':', u'@');
        set.add(u'[', u'`');
        set.add(u'{', u'~');
    } else if (name == u"ascii") {
        set.add(0, 0x7F);
    } else if (set.empty()) {
        return std::nullopt;
    }
    return set;
}

// What "." matches outside dot-all mode: every unit but CR and LF, the line breaks of ANYCRLF.
UnitSet notLineBreakUnits()
{
    UnitSet set;
    set.add(u'\n', u'\n');
    set.add(u'\r', u'\r');
    set.complement();
    return set;
}

// The units a character matches: itself, and under ignore-case the other case of an ASCII letter
// (PCRE2 folds no other character without Unicode properties).
UnitSet characterUnits(char32_t character, bool caseless)
{
    UnitSet set;
    set.add(character, character);
    if (caseless && isAsciiLetter(character))
        set.add(character ^ 0x20, character ^ 0x20);
    return set;
}

// How the groups other than plain and named ones open.
constexpr std::array<std::pair<std::u16string_view, GroupKind>, 15> groupOpenings{{
    {u"(?:", GroupKind::nonCapturing},
    {u"(?>", GroupKind::atomic},
    {u"(?=", GroupKind::lookahead},
    {u"(?!", GroupKind::negativeLookahead},
    {u"(?<=", GroupKind::lookbehind},
    {u"(?<!", GroupKind::negativeLookbehind},
    {u"(*atomic:", GroupKind::atomic},
    {u"(*pla:", GroupKind::lookahead},
    {u"(*positive_lookahead:", GroupKind::lookahead},
    {u"(*nla:", GroupKind::negativeLookahead},
    {u"(*negative_lookahead:", GroupKind::negativeLookahead},
    {u"(*plb:", GroupKind::lookbehind},
    {u"(*positive_lookbehind:", GroupKind::lookbehind},
    {u"(*nlb:", GroupKind::negativeLookbehind},
    {u"(*negative_lookbehind:", GroupKind::negativeLookbehind},
}};

// The options in force where the parser reads.
struct Options {
    bool caseless = false;
    bool dotAll = false;
    bool extended = false;
    bool extendedMore = false;  // (?xx): spaces and tabs in classes are skipped too
    bool multiline = true;
    bool noAutoCapture = false;  // (?n)
    bool ungreedy = false;       // (?U)
};

// One escape's meaning, read by readEscape.
struct Escape {
    enum class Kind { character, set, assertion, reference, quote, lineBreak, unknown };
    Kind kind = Kind::unknown;
    char32_t character = 0;
    UnitSet units;
    AssertionKind assertion = AssertionKind::lineStart;
    std::uint32_t number = 0;        // reference by number
    std::int64_t relative = 0;       // or relative to the groups opened so far
    std::u16string name;             // or by name
};

class Parser {
public:
    Parser(std::u16string_view pattern, std::int32_t flags) : in_(pattern)
    {
        options_.caseless = (flags & RGX_IGNORECASE) != 0;
        options_.dotAll = (flags & RGX_DOTALL) != 0;
        options_.extended = (flags & RGX_EXTENDED) != 0;
    }

    ParsedPattern run()
    {
        ParsedPattern parsed;
        parsed.root = branches();
        // A ")" without its "(": PCRE2 refuses the pattern; the rest is read on as a new branch list.
        while (i_ < in_.size()) {
            parsed.root = sequenceOf(std::move(parsed.root));
            parsed.root.children.push_back(unknownNode(i_, i_ + 1));
            ++i_;
            SyntaxNode rest = branches();
            parsed.root.children.push_back(std::move(rest));
            parsed.root.end = i_;
        }
        resolveNames(parsed.root);
        parsed.captureCount = groupCount_;
        parsed.understood = understood(parsed.root);
        return parsed;
    }

private:
    char32_t at(std::size_t j) const { return j < in_.size() ? in_[j] : char32_t{0xFFFFFFFF}; }

    bool startsWith(std::size_t j, std::u16string_view text) const
    {
        return j <= in_.size() && in_.substr(j).substr(0, text.size()) == text;
    }

    SyntaxNode node(NodeKind kind, std::size_t begin, std::size_t end) const
    {
        SyntaxNode made;
        made.kind = kind;
        made.begin = begin;
        made.end = end;
        made.caseless = options_.caseless;
        return made;
    }

    SyntaxNode unknownNode(std::size_t begin, std::size_t end) const { return node(NodeKind::unknown, begin, end); }

    static SyntaxNode sequenceOf(SyntaxNode item)
    {
        if (item.kind == NodeKind::sequence)
            return item;
        SyntaxNode sequence;
        sequence.kind = NodeKind::sequence;
        sequence.begin = item.begin;
        sequence.end = item.end;
        sequence.caseless = item.caseless;
        sequence.children.push_back(std::move(item));
        return sequence;
    }

    // Reads branches up to the ")" that closes the group being read, or the pattern's end, and
    // leaves i_ at that ")". Options set inside hold to the group's end.
    SyntaxNode branches()
    {
        const Options outer = options_;
        const std::size_t begin = i_;
        std::vector<SyntaxNode> alternatives;
        alternatives.push_back(sequence());
        while (at(i_) == u'|') {
            ++i_;
            alternatives.push_back(sequence());
        }
        options_ = outer;
        if (alternatives.size() == 1)
            return std::move(alternatives.front());
        SyntaxNode alternation = node(NodeKind::alternation, begin, i_);
        alternation.caseless = outer.caseless;
        alternation.children = std::move(alternatives);
        return alternation;
    }

    // Reads one branch, up to "|", ")" or the end.
    SyntaxNode sequence()
    {
        SyntaxNode items = node(NodeKind::sequence, i_, i_);
        while (i_ < in_.size() && in_[i_] != u'|' && in_[i_] != u')') {
            const std::size_t before = items.children.size();
            item(items.children);
            // The items just read that a quantifier may follow, after what the parser skips.
            quantifiers(items.children, before);
        }
        items.end = i_;
        return items;
    }

    // Reads a quantifier after the last item of items, if one follows (skipping what matches
    // nothing), and makes that item a repeat.
    void quantifiers(std::vector<SyntaxNode>& items, std::size_t firstNew)
    {
        while (true) {
            skipIgnorable(items);
            const std::size_t begin = i_;
            std::uint32_t min = 0;
            std::uint32_t max = 0;
            if (!quantifierAt(min, max))
                return;
            // The item it repeats: the last one that is not skipped text.
            std::size_t target = items.size();
            while (target > firstNew && items[target - 1].kind == NodeKind::ignored)
                --target;
            std::size_t afterQuantifier = i_;
            Greed greed = options_.ungreedy ? Greed::lazy : Greed::greedy;
            std::vector<SyntaxNode> skipped;
            skipIgnorable(skipped);
            if (at(i_) == u'?' || at(i_) == u'+') {
                greed = at(i_) == u'+' ? Greed::possessive : options_.ungreedy ? Greed::greedy : Greed::lazy;
                afterQuantifier = ++i_;
            } else {
                i_ = afterQuantifier;
                skipped.clear();
            }
            if (target == firstNew || !repeatable(items[target - 1]) || min > max) {
                items.push_back(unknownNode(begin, afterQuantifier));
                items.insert(items.end(), skipped.begin(), skipped.end());
                continue;
            }
            SyntaxNode& repeated = items[target - 1];
            SyntaxNode repeat = node(NodeKind::repeat, repeated.begin, afterQuantifier);
            repeat.min = min;
            repeat.max = max;
            repeat.greed = greed;
            repeat.children.push_back(std::move(repeated));
            repeated = std::move(repeat);
            // Comments between the item and the quantifier move before the repeat; those between
            // the quantifier and its "?" or "+" come after it.
            std::rotate(items.begin() + static_cast<std::ptrdiff_t>(target - 1),
                        items.begin() + static_cast<std::ptrdiff_t>(target), items.end());
            items.insert(items.end(), skipped.begin(), skipped.end());
        }
    }

    static bool repeatable(const SyntaxNode& item)
    {
        switch (item.kind) {
        case NodeKind::literal:
        case NodeKind::characterSet:
        case NodeKind::group:
        case NodeKind::backReference:
        // What the parser does not read (\p{L}, say) may be repeated as well.
        case NodeKind::unknown:
            return true;
        default:
            return false;
        }
    }

    // Reads a quantifier at i_ into min and max; leaves i_ where it was when none begins there.
    bool quantifierAt(std::uint32_t& min, std::uint32_t& max)
    {
        switch (at(i_)) {
        case u'*':
            min = 0;
            max = SyntaxNode::unbounded;
            ++i_;
            return true;
        case u'+':
            min = 1;
            max = SyntaxNode::unbounded;
            ++i_;
            return true;
        case u'?':
            min = 0;
            max = 1;
            ++i_;
            return true;
        case u'{':
            return bracedQuantifierAt(min, max);
        default:
            return false;
        }
    }

    // {n}, {n,} and {n,m}; any other "{" is a literal. Counts above 65535 fail to compile.
    bool bracedQuantifierAt(std::uint32_t& min, std::uint32_t& max)
    {
        std::size_t j = i_ + 1;
        const auto number = [&](std::uint32_t& value) {
            const std::size_t from = j;
            value = 0;
            while (isDigit(at(j))) {
                value = std::min<std::uint32_t>(value * 10 + (at(j) - u'0'), 1'000'000);
                ++j;
            }
            return j > from;
        };
        if (!number(min))
            return false;
        max = min;
        if (at(j) == u',') {
            ++j;
            if (!number(max))
                max = SyntaxNode::unbounded;
        }
        if (at(j) != u'}')
            return false;
        if (min > 65535 || (max != SyntaxNode::unbounded && max > 65535))
            understood_ = false;
        i_ = j + 1;
        return true;
    }

    // Skips, into items, what matches nothing and may stand between an item and its quantifier:
    // comments, empty quotes, lone \E, and extended-mode space and # comments.
    void skipIgnorable(std::vector<SyntaxNode>& items)
    {
        while (i_ < in_.size()) {
            const std::size_t begin = i_;
            if (options_.extended && isExtendedSpace(in_[i_])) {
                while (i_ < in_.size() && isExtendedSpace(in_[i_]))
                    ++i_;
            } else if (options_.extended && in_[i_] == u'#') {
                while (i_ < in_.size() && in_[i_] != u'\n' && in_[i_] != u'\r')
                    ++i_;
            } else if (startsWith(i_, u"(?#")) {
                const std::size_t close = in_.find(u')', i_ + 3);
                if (close == std::u16string_view::npos) {
                    items.push_back(unknownNode(i_, in_.size()));
                    i_ = in_.size();
                    return;
                }
                i_ = close + 1;
            } else if (startsWith(i_, u"\\E")) {
                i_ += 2;
            } else if (startsWith(i_, u"\\Q\\E")) {
                i_ += 4;
            } else {
                return;
            }
            items.push_back(node(NodeKind::ignored, begin, i_));
        }
    }

    // Reads one item at i_ (or several: the characters of a quote) into items.
    void item(std::vector<SyntaxNode>& items)
    {
        const std::size_t begin = i_;
        const char32_t unit = in_[i_];
        if ((options_.extended && (isExtendedSpace(unit) || unit == u'#')) || startsWith(i_, u"(?#") ||
            startsWith(i_, u"\\E") || startsWith(i_, u"\\Q\\E")) {
            skipIgnorable(items);
            return;
        }
        switch (unit) {
        case u'\\':
            escapeItem(items);
            return;
        case u'[':
            items.push_back(characterClass());
            return;
        case u'(':
            items.push_back(group());
            return;
        case u'.': {
            SyntaxNode dot = node(NodeKind::characterSet, begin, ++i_);
            dot.units = options_.dotAll ? UnitSet::everyUnit() : notLineBreakUnits();
            items.push_back(std::move(dot));
            return;
        }
        case u'^':
        case u'$': {
            SyntaxNode anchor = node(NodeKind::assertion, begin, ++i_);
            if (unit == u'^')
                anchor.assertion = options_.multiline ? AssertionKind::lineStart : AssertionKind::subjectStart;
            else
                anchor.assertion = options_.multiline ? AssertionKind::lineEnd : AssertionKind::subjectEndOrBreak;
            items.push_back(std::move(anchor));
            return;
        }
        case u'*':
        case u'+':
        case u'?':
            // A quantifier that follows nothing it can repeat.
            items.push_back(unknownNode(begin, ++i_));
            return;
        case u'{': {
            std::uint32_t min = 0;
            std::uint32_t max = 0;
            if (bracedQuantifierAt(min, max)) {
                items.push_back(unknownNode(begin, i_));
                return;
            }
            break;
        }
        default:
            break;
        }
        items.push_back(literalNode(begin, ++i_, unit));
    }

    SyntaxNode literalNode(std::size_t begin, std::size_t end, char32_t character, char16_t escape = 0) const
    {
        SyntaxNode literal = node(NodeKind::literal, begin, end);
        literal.character = character;
        literal.escape = escape;
        literal.units = characterUnits(character, options_.caseless);
        return literal;
    }

    // Reads the escape whose backslash is at i_, outside a class, into items.
    void escapeItem(std::vector<SyntaxNode>& items)
    {
        const std::size_t begin = i_;
        const char16_t letter = i_ + 1 < in_.size() ? in_[i_ + 1] : u'\0';
        const Escape escape = readEscape(false);
        switch (escape.kind) {
        case Escape::Kind::character:
            items.push_back(literalNode(begin, i_, escape.character, letter));
            return;
        case Escape::Kind::set: {
            SyntaxNode set = node(NodeKind::characterSet, begin, i_);
            set.escape = letter;
            set.units = escape.units;
            set.negated = letter >= u'A' && letter <= u'Z';
            items.push_back(std::move(set));
            return;
        }
        case Escape::Kind::assertion: {
            SyntaxNode assertion = node(NodeKind::assertion, begin, i_);
            assertion.escape = letter;
            assertion.assertion = escape.assertion;
            items.push_back(std::move(assertion));
            return;
        }
        case Escape::Kind::reference:
            items.push_back(referenceNode(begin, escape, letter));
            return;
        case Escape::Kind::quote:
            // \Q...\E: each character a literal of its own, quantifiers reach only the last; a
            // \Q at the end quotes nothing.
            if (i_ == in_.size()) {
                items.push_back(node(NodeKind::ignored, begin, i_));
                return;
            }
            while (i_ < in_.size() && !startsWith(i_, u"\\E")) {
                items.push_back(literalNode(i_, i_ + 1, in_[i_], u'Q'));
                ++i_;
            }
            if (startsWith(i_, u"\\E"))
                i_ += 2;
            return;
        case Escape::Kind::lineBreak:
            items.push_back(lineBreakNode(begin));
            return;
        case Escape::Kind::unknown:
            items.push_back(unknownNode(begin, i_));
            return;
        }
    }

    SyntaxNode referenceNode(std::size_t begin, const Escape& escape, char16_t letter) const
    {
        SyntaxNode reference = node(NodeKind::backReference, begin, i_);
        reference.escape = letter;
        reference.name = escape.name;
        if (escape.relative != 0) {
            const std::int64_t number = static_cast<std::int64_t>(groupCount_) + 1 + escape.relative;
            if (escape.relative > 0 || number < 1)
                return unknownNode(begin, i_);
            reference.number = static_cast<std::uint32_t>(number);
        } else {
            reference.number = escape.number;
        }
        return reference;
    }

    // \R: CR LF taken whole, or one vertical space, never given back.
    SyntaxNode lineBreakNode(std::size_t begin) const
    {
        SyntaxNode crLf = node(NodeKind::sequence, begin, i_);
        crLf.children.push_back(literalNode(begin, i_, u'\r'));
        crLf.children.push_back(literalNode(begin, i_, u'\n'));
        SyntaxNode one = node(NodeKind::characterSet, begin, i_);
        one.units = classEscapeUnits(u'v');
        SyntaxNode alternation = node(NodeKind::alternation, begin, i_);
        alternation.children.push_back(std::move(crLf));
        alternation.children.push_back(sequenceOf(std::move(one)));
        SyntaxNode atomic = node(NodeKind::group, begin, i_);
        atomic.escape = u'R';
        atomic.group = GroupKind::atomic;
        atomic.children.push_back(std::move(alternation));
        return atomic;
    }

    // Reads the escape whose backslash is at i_ and steps past it. Inside a class \b is a
    // backspace, digits are octal, and only characters and class escapes are allowed.
    Escape readEscape(bool inClass)
    {
        Escape escape;
        const std::size_t begin = i_;
        i_ += 1;
        if (i_ >= in_.size())
            return escape;
        const char32_t letter = in_[i_++];
        const auto character = [&escape](char32_t value) {
            escape.kind = Escape::Kind::character;
            escape.character = value;
            return escape;
        };
        const auto assertion = [&](AssertionKind kind) {
            if (inClass)
                return escape;
            escape.kind = Escape::Kind::assertion;
            escape.assertion = kind;
            return escape;
        };
        if (!isAsciiAlphanumeric(letter))
            return character(letter);
        switch (letter) {
        case u'a':
            return character(0x07);
        case u'e':
            return character(0x1B);
        case u'f':
            return character(0x0C);
        case u'n':
            return character(u'\n');
        case u'r':
            return character(u'\r');
        case u't':
            return character(u'\t');
        case u'b':
            return inClass ? character(0x08) : assertion(AssertionKind::wordBoundary);
        case u'B':
            return assertion(AssertionKind::notWordBoundary);
        case u'A':
            return assertion(AssertionKind::subjectStart);
        case u'z':
            return assertion(AssertionKind::subjectEnd);
        case u'Z':
            return assertion(AssertionKind::subjectEndOrBreak);
        case u'G':
            return assertion(AssertionKind::searchStart);
        case u'd':
        case u'D':
        case u'w':
        case u'W':
        case u's':
        case u'S':
        case u'h':
        case u'H':
        case u'v':
        case u'V':
            escape.kind = Escape::Kind::set;
            escape.units = classEscapeUnits(static_cast<char16_t>(letter));
            return escape;
        case u'C':
        case u'N':
            if (inClass)
                return escape;
            // \N{...} names a character only in UTF mode; \N{2} is \N repeated.
            if (letter == u'N' && at(i_) == u'{') {
                std::uint32_t min = 0;
                std::uint32_t max = 0;
                const std::size_t brace = i_;
                if (!bracedQuantifierAt(min, max))
                    return escape;
                i_ = brace;
            }
            escape.kind = Escape::Kind::set;
            escape.units = letter == u'N' ? notLineBreakUnits() : UnitSet::everyUnit();
            return escape;
        case u'R':
            if (!inClass)
                escape.kind = Escape::Kind::lineBreak;
            return escape;
        case u'Q':
            escape.kind = Escape::Kind::quote;
            return escape;
        case u'x':
            // Under ALT_BSUX exactly two hex digits, or else a literal x.
            if (isHexDigit(at(i_)) && isHexDigit(at(i_ + 1))) {
                i_ += 2;
                return character(hexValue(in_[i_ - 2]) * 16 + hexValue(in_[i_ - 1]));
            }
            return character(u'x');
        case u'u':
            if (isHexDigit(at(i_)) && isHexDigit(at(i_ + 1)) && isHexDigit(at(i_ + 2)) && isHexDigit(at(i_ + 3))) {
                char32_t value = 0;
                for (int k = 0; k < 4; ++k)
                    value = value * 16 + hexValue(in_[i_++]);
                return character(value);
            }
            return character(u'u');
        case u'U':
            return character(u'U');
        case u'c': {
            const char32_t control = at(i_);
            if (control < 0x20 || control > 0x7E)
                return escape;
            ++i_;
            return character((control >= u'a' && control <= u'z' ? control - 0x20 : control) ^ 0x40);
        }
        case u'o': {
            if (at(i_) != u'{')
                return escape;
            std::size_t j = i_ + 1;
            char32_t value = 0;
            while (isOctalDigit(at(j)) && value <= 0xFFFF)
                value = value * 8 + (at(j++) - u'0');
            if (j == i_ + 1 || at(j) != u'}' || value > 0xFFFF)
                return escape;
            i_ = j + 1;
            return character(value);
        }
        case u'0':
            return character(octal(begin + 1, 3));
        case u'p':
        case u'P':
            // Unicode properties are left to PCRE2: \pL or \p{...}.
            if (at(i_) == u'{') {
                const std::size_t close = in_.find(u'}', i_);
                i_ = close == std::u16string_view::npos ? in_.size() : close + 1;
            } else if (i_ < in_.size()) {
                ++i_;
            }
            return escape;
        case u'g':
            return inClass ? escape : groupReference();
        case u'k':
            return inClass ? escape : namedReference();
        default:
            break;
        }
        if (isDigit(letter)) {
            if (inClass)
                return letter >= u'8' ? character(letter) : character(octal(begin + 1, 3));
            // A decimal number below 10, one that begins with 8 or 9, or one no greater than the
            // groups opened so far is a back-reference; else up to three octal digits.
            std::size_t j = begin + 1;
            std::uint64_t number = 0;
            while (isDigit(at(j)) && number < 100000)
                number = number * 10 + (at(j++) - u'0');
            if (number < 10 || letter >= u'8' || number <= groupCount_) {
                i_ = j;
                escape.kind = Escape::Kind::reference;
                escape.number = static_cast<std::uint32_t>(number);
                return escape;
            }
            return character(octal(begin + 1, 3));
        }
        // Any other letter or digit after a backslash is refused.
        return escape;
    }

    // Reads up to count octal digits from j, and leaves i_ after them.
    char32_t octal(std::size_t j, std::size_t count)
    {
        char32_t value = 0;
        const std::size_t last = j + count;
        while (j < last && isOctalDigit(at(j)))
            value = value * 8 + (at(j++) - u'0');
        i_ = j;
        return value;
    }

    // \g after its letter: \gn \g-n \g{n} \g{-n} \g{name}; \g<...> and \g'...' call groups.
    Escape groupReference()
    {
        Escape escape;
        const bool braced = at(i_) == u'{';
        std::size_t j = braced ? i_ + 1 : i_;
        const bool negative = at(j) == u'-';
        const bool positive = at(j) == u'+';
        if (negative || positive)
            ++j;
        const std::size_t digits = j;
        std::uint64_t number = 0;
        while (isDigit(at(j)) && number < 100000)
            number = number * 10 + (at(j++) - u'0');
        if (j > digits && (!braced || at(j) == u'}')) {
            if (positive || number == 0)
                return escape;
            i_ = braced ? j + 1 : j;
            escape.kind = Escape::Kind::reference;
            if (negative)
                escape.relative = -static_cast<std::int64_t>(number);
            else
                escape.number = static_cast<std::uint32_t>(number);
            return escape;
        }
        if (braced && !negative && !positive)
            return nameReference(u'}');
        return escape;
    }

    // \k after its letter: \k<name> \k'name' \k{name}.
    Escape namedReference()
    {
        const char32_t open = at(i_);
        if (open == u'<')
            return nameReference(u'>');
        if (open == u'\'')
            return nameReference(u'\'');
        if (open == u'{')
            return nameReference(u'}');
        return Escape();
    }

    // Reads a group name after the delimiter at i_, up to close.
    Escape nameReference(char16_t close)
    {
        Escape escape;
        std::size_t j = i_ + 1;
        while (isWordUnit(at(j)))
            ++j;
        if (j == i_ + 1 || isDigit(in_[i_ + 1]) || at(j) != close)
            return escape;
        escape.kind = Escape::Kind::reference;
        escape.name = std::u16string(in_.substr(i_ + 1, j - i_ - 1));
        i_ = j + 1;
        return escape;
    }

    // One member of a class, as the class's reader sees it.
    struct Member {
        enum class Kind { character, set, end, unknown };
        Kind kind = Kind::unknown;
        char32_t character = 0;
        char16_t escape = 0;
        UnitSet units;
        bool negated = false;
        std::u16string name;  // of a POSIX class
        std::size_t begin = 0;
    };

    // Returns true when a POSIX class [:name:] begins at j (a "[" followed by ":"), as PCRE2
    // recognises one: its ":]" before any "]" or "[:", backslashes before "]" and "\" skipped.
    // Sets close to the ":".
    bool posixAt(std::size_t j, std::size_t& close) const
    {
        const char32_t terminator = at(j + 1);
        for (std::size_t k = j + 2; k < in_.size(); ++k) {
            if (in_[k] == u'\\' && (at(k + 1) == u']' || at(k + 1) == u'\\')) {
                ++k;
            } else if ((in_[k] == u'[' && at(k + 1) == terminator) || in_[k] == u']') {
                return false;
            } else if (in_[k] == terminator && at(k + 1) == u']') {
                close = k;
                return true;
            }
        }
        return false;
    }

    // Reads the next member of the class, skipping quotes' edges and, under (?xx), spaces and tabs.
    Member member(bool& quoted, bool first)
    {
        Member read;
        while (true) {
            read.begin = i_;
            if (i_ >= in_.size()) {
                read.kind = Member::Kind::unknown;
                return read;
            }
            if (quoted) {
                if (startsWith(i_, u"\\E")) {
                    quoted = false;
                    i_ += 2;
                    continue;
                }
                read.kind = Member::Kind::character;
                read.character = in_[i_++];
                read.escape = u'Q';
                return read;
            }
            if (startsWith(i_, u"\\Q")) {
                quoted = true;
                i_ += 2;
                continue;
            }
            if (startsWith(i_, u"\\E")) {
                i_ += 2;
                continue;
            }
            if (options_.extendedMore && (in_[i_] == u' ' || in_[i_] == u'\t')) {
                ++i_;
                continue;
            }
            break;
        }
        const char32_t unit = in_[i_];
        if (unit == u']' && !first) {
            ++i_;
            read.kind = Member::Kind::end;
            return read;
        }
        std::size_t close = 0;
        if (unit == u'[' && (at(i_ + 1) == u':' || at(i_ + 1) == u'.' || at(i_ + 1) == u'=') && posixAt(i_, close)) {
            const bool negated = at(i_ + 2) == u'^';
            const std::u16string_view name = in_.substr(i_ + (negated ? 3 : 2), close - i_ - (negated ? 3 : 2));
            const std::optional<UnitSet> units =
                at(i_ + 1) == u':' ? posixUnits(name, options_.caseless) : std::nullopt;
            i_ = close + 2;
            if (!units)
                return read;
            read.kind = Member::Kind::set;
            read.units = *units;
            read.negated = negated;
            if (negated)
                read.units.complement();
            read.name = std::u16string(name);
            return read;
        }
        if (unit == u'\\') {
            const char16_t letter = i_ + 1 < in_.size() ? in_[i_ + 1] : u'\0';
            const Escape escape = readEscape(true);
            read.escape = letter;
            if (escape.kind == Escape::Kind::character) {
                read.kind = Member::Kind::character;
                read.character = escape.character;
            } else if (escape.kind == Escape::Kind::set) {
                read.kind = Member::Kind::set;
                read.units = escape.units;
                read.negated = letter >= u'A' && letter <= u'Z';
            }
            return read;
        }
        ++i_;
        read.kind = Member::Kind::character;
        read.character = unit;
        return read;
    }

    // Reads the class whose "[" is at i_.
    SyntaxNode characterClass()
    {
        const std::size_t begin = i_;
        std::size_t close = 0;
        // [:name:] outside a class is refused, and so are [[:<:]] and [[:>:]].
        if ((at(i_ + 1) == u':' || at(i_ + 1) == u'.' || at(i_ + 1) == u'=') && posixAt(i_, close)) {
            i_ = close + 2;
            return unknownNode(begin, i_);
        }
        if (startsWith(i_, u"[[:<:]]") || startsWith(i_, u"[[:>:]]")) {
            i_ += 7;
            return unknownNode(begin, i_);
        }
        SyntaxNode set = node(NodeKind::characterSet, begin, begin);
        ++i_;
        bool quoted = false;
        // "^" negates only right after "[" (a quote may come between in PCRE2; left unknown here).
        if (at(i_) == u'^') {
            set.negated = true;
            ++i_;
        }
        bool first = true;
        bool sound = true;
        while (true) {
            Member read = member(quoted, first);
            first = false;
            if (read.kind == Member::Kind::end)
                break;
            if (read.kind == Member::Kind::unknown) {
                sound = false;
                if (i_ >= in_.size())
                    break;
                continue;
            }
            if (read.kind == Member::Kind::set) {
                SyntaxNode escaped = node(NodeKind::characterSet, read.begin, i_);
                escaped.escape = read.escape;
                escaped.units = read.units;
                escaped.negated = read.negated;
                escaped.name = std::move(read.name);
                set.units.add(escaped.units);
                set.children.push_back(std::move(escaped));
                // A "-" after a class escape or POSIX class, other than before "]", is refused.
                if (at(i_) == u'-' && at(i_ + 1) != u']' && !quoted)
                    sound = false;
                continue;
            }
            SyntaxNode literal = literalNode(read.begin, i_, read.character, read.escape);
            // A "-" written as itself after a character opens a range, unless "]" follows it.
            const std::size_t afterFirst = i_;
            bool hyphenQuoted = quoted;
            const Member hyphen = member(hyphenQuoted, false);
            if (hyphen.kind != Member::Kind::character || hyphen.character != u'-' || hyphen.escape != 0) {
                i_ = afterFirst;
                set.units.add(literal.units);
                set.children.push_back(std::move(literal));
                continue;
            }
            bool lastQuoted = hyphenQuoted;
            const Member last = member(lastQuoted, false);
            if (last.kind == Member::Kind::end) {
                // "-]": the "-" is read next as a member of its own.
                i_ = afterFirst;
                set.units.add(literal.units);
                set.children.push_back(std::move(literal));
                continue;
            }
            quoted = lastQuoted;
            // A range to a class escape, or one out of order, is refused.
            if (last.kind != Member::Kind::character || last.character < read.character) {
                sound = false;
                if (i_ >= in_.size())
                    break;
                continue;
            }
            SyntaxNode range = node(NodeKind::range, read.begin, i_);
            range.units.add(read.character, last.character);
            if (options_.caseless) {
                for (char32_t unit = read.character; unit <= last.character && unit < 0x80; ++unit) {
                    if (isAsciiLetter(unit))
                        range.units.add(unit ^ 0x20, unit ^ 0x20);
                }
            }
            range.children.push_back(std::move(literal));
            range.children.push_back(literalNode(last.begin, i_, last.character, last.escape));
            set.units.add(range.units);
            set.children.push_back(std::move(range));
        }
        set.end = i_;
        if (set.negated)
            set.units.complement();
        if (!sound)
            return unknownNode(begin, i_);
        return set;
    }

    // Reads the group, or the item written with parentheses, whose "(" is at i_.
    SyntaxNode group()
    {
        const std::size_t begin = i_;
        for (const auto& [opening, kind] : groupOpenings) {
            if (startsWith(i_, opening)) {
                i_ += opening.size();
                return body(begin, kind);
            }
        }
        if (at(i_ + 1) == u'*')
            return starItem();
        if (at(i_ + 1) != u'?') {
            ++i_;
            if (options_.noAutoCapture)
                return body(begin, GroupKind::nonCapturing);
            return capturingBody(begin, std::u16string());
        }
        if (startsWith(i_, u"(?<"))
            return namedGroup(begin, i_ + 3, u'>');
        if (startsWith(i_, u"(?'"))
            return namedGroup(begin, i_ + 3, u'\'');
        if (startsWith(i_, u"(?P<"))
            return namedGroup(begin, i_ + 4, u'>');
        if (startsWith(i_, u"(?P=")) {
            i_ += 3;
            const Escape escape = nameReference(u')');
            return escape.kind == Escape::Kind::reference ? referenceNode(begin, escape, u'P') : skippedGroup(begin);
        }
        std::size_t j = i_ + 2;
        Options changed = options_;
        if (optionLetters(j, changed)) {
            if (at(j) == u')') {
                i_ = j + 1;
                options_ = changed;
                SyntaxNode setting = node(NodeKind::optionSetting, begin, i_);
                return setting;
            }
            if (at(j) == u':') {
                i_ = j + 1;
                const Options outer = options_;
                options_ = changed;
                SyntaxNode made = body(begin, GroupKind::options);
                options_ = outer;
                made.caseless = outer.caseless;
                return made;
            }
        }
        // Branch resets, recursion, conditionals, callouts and the rest.
        return skippedGroup(begin);
    }

    // Applies the option letters from j (i m n s x xx U J, "-" before those turned off, "^" first
    // to turn off i m n s x) to options; returns false for any other letter. Leaves j after them.
    bool optionLetters(std::size_t& j, Options& options) const
    {
        bool on = true;
        if (at(j) == u'^') {
            options.caseless = options.multiline = options.noAutoCapture = false;
            options.dotAll = options.extended = options.extendedMore = false;
            ++j;
        }
        // The letters that set one option each; "x" is read below.
        static constexpr std::array<std::pair<char16_t, bool Options::*>, 5> letters{{
            {u'i', &Options::caseless},
            {u'm', &Options::multiline},
            {u'n', &Options::noAutoCapture},
            {u's', &Options::dotAll},
            {u'U', &Options::ungreedy},
        }};
        for (; j < in_.size() && in_[j] != u')' && in_[j] != u':'; ++j) {
            const char16_t letter = in_[j];
            const auto set = std::find_if(letters.begin(), letters.end(),
                                          [letter](const auto& entry) { return entry.first == letter; });
            if (set != letters.end()) {
                options.*(set->second) = on;
            } else if (letter == u'-' && on) {
                on = false;
            } else if (letter == u'x') {
                // "x" turns on extended mode, "xx" spaces in classes too; "-x" turns off both.
                options.extended = on;
                options.extendedMore = on && (options.extendedMore || at(j + 1) == u'x');
                if (on && at(j + 1) == u'x')
                    ++j;
            } else if (letter != u'J') {
                return false;
            }
        }
        return true;
    }

    SyntaxNode namedGroup(std::size_t begin, std::size_t nameBegin, char16_t close)
    {
        std::size_t j = nameBegin;
        while (isWordUnit(at(j)))
            ++j;
        if (j == nameBegin || isDigit(in_[nameBegin]) || at(j) != close)
            return skippedGroup(begin);
        i_ = j + 1;
        return capturingBody(begin, std::u16string(in_.substr(nameBegin, j - nameBegin)));
    }

    SyntaxNode capturingBody(std::size_t begin, std::u16string name)
    {
        const std::uint32_t number = ++groupCount_;
        SyntaxNode made = body(begin, GroupKind::capturing);
        made.number = number;
        made.name = std::move(name);
        if (!made.name.empty())
            names_.emplace_back(made.name, number);
        return made;
    }

    // Reads a group's body from i_ and its ")".
    SyntaxNode body(std::size_t begin, GroupKind kind)
    {
        SyntaxNode made = node(NodeKind::group, begin, begin);
        made.group = kind;
        made.children.push_back(branches());
        if (at(i_) != u')') {
            made.end = i_;
            return unknownNode(begin, i_);
        }
        made.end = ++i_;
        return made;
    }

    // Steps over a parenthesised item this parser does not read, nested groups and all, and
    // returns it as unknown, with what it holds read as branches. The groups inside still count.
    SyntaxNode skippedGroup(std::size_t begin)
    {
        i_ = begin + 2;
        // Recursion and callouts hold no branches: (?R) (?1) (?-1) (?+1) (?&name) (?P>name) (?C...).
        const char32_t kind = at(i_);
        if (kind == u'C')
            skipCallout();
        if (kind == u'C' || kind == u'R' || kind == u'&' || kind == u'+' || kind == u'-' || isDigit(kind) ||
            startsWith(i_, u"P>")) {
            const std::size_t close = in_.find(u')', i_);
            i_ = close == std::u16string_view::npos ? in_.size() : close + 1;
            return unknownNode(begin, i_);
        }
        if (kind == u'|') {
            ++i_;
        } else if (kind == u'(') {
            // A condition: an assertion read as a group, or anything else up to its ")".
            if (at(i_ + 1) == u'?' || at(i_ + 1) == u'*') {
                group();
            } else {
                const std::size_t close = in_.find(u')', i_);
                i_ = close == std::u16string_view::npos ? in_.size() : close + 1;
            }
        }
        const Options outer = options_;
        SyntaxNode inside = branches();
        options_ = outer;
        if (at(i_) == u')')
            ++i_;
        SyntaxNode skipped = unknownNode(begin, i_);
        skipped.children.push_back(std::move(inside));
        return skipped;
    }

    // Steps over a callout's number or string after its "C": (?C"...") doubles the delimiter inside.
    void skipCallout()
    {
        ++i_;
        const std::u16string_view delimiters = u"`'\"^%#${";
        if (i_ >= in_.size() || delimiters.find(in_[i_]) == std::u16string_view::npos)
            return;
        const char16_t end = in_[i_] == u'{' ? u'}' : in_[i_];
        ++i_;
        while (i_ < in_.size()) {
            if (in_[i_] == end && at(i_ + 1) == end)
                i_ += 2;
            else if (in_[i_++] == end)
                return;
        }
    }

    // Reads an item that begins "(*": a verb, a group written by name, or a setting at the
    // pattern's start.
    SyntaxNode starItem()
    {
        const std::size_t begin = i_;
        std::size_t j = i_ + 2;
        while (isWordUnit(at(j)) || at(j) == u'=')
            ++j;
        const std::u16string_view word = in_.substr(i_ + 2, j - i_ - 2);
        if (at(j) == u':' && !word.empty() && word.front() >= u'a' && word.front() <= u'z') {
            // The named groups that are no plain look-around or atomic group (*napla:, *sr: ...).
            return skippedGroup(begin);
        }
        static constexpr std::array<std::u16string_view, 9> verbs{
            u"ACCEPT", u"FAIL", u"F", u"COMMIT", u"PRUNE", u"SKIP", u"THEN", u"MARK", u""};
        const bool verb = std::find(verbs.begin(), verbs.end(), word) != verbs.end();
        std::size_t close = j;
        if (at(j) == u':')
            close = in_.find(u')', j);
        if (close == std::u16string_view::npos || at(close) != u')') {
            i_ = in_.size();
            return unknownNode(begin, i_);
        }
        i_ = close + 1;
        // (*MARK) and (*:) need a name; the others may have one.
        if (!verb || ((word == u"MARK" || word.empty()) && close <= j + 1))
            return unknownNode(begin, i_);
        SyntaxNode made = node(NodeKind::verb, begin, i_);
        made.name = std::u16string(word.empty() ? u"MARK" : word);
        if (at(j) == u':')
            made.argument = std::u16string(in_.substr(j + 1, close - j - 1));
        return made;
    }

    // Gives back-references by name their group's number.
    void resolveNames(SyntaxNode& item)
    {
        if (item.kind == NodeKind::backReference && !item.name.empty()) {
            const auto named = std::find_if(names_.begin(), names_.end(),
                                            [&item](const auto& entry) { return entry.first == item.name; });
            if (named == names_.end())
                item.kind = NodeKind::unknown;
            else
                item.number = named->second;
        }
        if (item.kind == NodeKind::backReference && (item.number == 0 || item.number > groupCount_))
            item.kind = NodeKind::unknown;
        for (SyntaxNode& child : item.children)
            resolveNames(child);
    }

    bool understood(const SyntaxNode& item) const
    {
        if (item.kind == NodeKind::unknown || !understood_)
            return false;
        return std::all_of(item.children.begin(), item.children.end(),
                           [this](const SyntaxNode& child) { return understood(child); });
    }

    std::u16string_view in_;
    std::size_t i_ = 0;
    Options options_;
    std::uint32_t groupCount_ = 0;
    std::vector<std::pair<std::u16string, std::uint32_t>> names_;
    bool understood_ = true;  // false when something outside any node cannot be read with certainty
};

}

ParsedPattern parsePattern(std::u16string_view pattern, std::int32_t flags) { return Parser(pattern, flags).run(); }

}

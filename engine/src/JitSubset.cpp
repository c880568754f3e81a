#include "JitSubset.h"

#include "rgx.h"

#include <optional>
#include <vector>

namespace engine {

namespace {

bool isHexDigit(char16_t unit)
{
    return (unit >= u'0' && unit <= u'9') || (unit >= u'a' && unit <= u'f') || (unit >= u'A' && unit <= u'F');
}

bool isAsciiAlphanumeric(char16_t unit)
{
    return (unit >= u'0' && unit <= u'9') || (unit >= u'a' && unit <= u'z') || (unit >= u'A' && unit <= u'Z');
}

// Returns true when hex digits follow at pattern[at, at + count).
bool hexDigitsAt(std::u16string_view pattern, std::size_t at, std::size_t count)
{
    if (at + count > pattern.size())
        return false;
    for (std::size_t i = at; i < at + count; ++i) {
        if (!isHexDigit(pattern[i]))
            return false;
    }
    return true;
}

// Which items the scans below read besides the subset's: the prefilter's analysis reads negated
// classes too, which the JIT's subset leaves out.
enum class Negated { outside, read };

// Steps over the escape whose backslash is at pattern[i]; returns false for an escape outside the
// subset. \D \W \S are negated classes and so are read only with them.
bool skipEscape(std::u16string_view pattern, std::size_t& i, Negated negated = Negated::outside)
{
    if (i + 1 >= pattern.size())
        return false;
    const char16_t unit = pattern[i + 1];
    switch (unit) {
    case u'D':
    case u'W':
    case u'S':
        if (negated == Negated::outside)
            return false;
        i += 2;
        return true;
    case u'd':
    case u'w':
    case u's':
    case u't':
    case u'n':
    case u'r':
        i += 2;
        return true;
    case u'x':
        // Under ALT_BSUX \x without two hex digits is a literal x; keep to the plain form.
        if (!hexDigitsAt(pattern, i + 2, 2))
            return false;
        i += 4;
        return true;
    case u'u':
        if (!hexDigitsAt(pattern, i + 2, 4))
            return false;
        i += 6;
        return true;
    default:
        // Escaped ASCII punctuation stands for itself; every other escape is left out.
        if (unit < u'!' || unit > u'~' || isAsciiAlphanumeric(unit))
            return false;
        i += 2;
        return true;
    }
}

// Steps over the class whose "[" is at pattern[i]; returns false for a POSIX class, a leading "]"
// (after "^" too), an escape outside the subset, or a negated class where those are left out.
bool skipClass(std::u16string_view pattern, std::size_t& i, Negated negated = Negated::outside)
{
    ++i;
    if (i < pattern.size() && pattern[i] == u'^' && negated == Negated::read)
        ++i;
    if (i < pattern.size() && (pattern[i] == u'^' || pattern[i] == u']'))
        return false;
    while (i < pattern.size()) {
        const char16_t unit = pattern[i];
        if (unit == u']') {
            ++i;
            return true;
        }
        if (unit == u'[')
            return false;
        if (unit == u'\\') {
            if (!skipEscape(pattern, i, negated))
                return false;
        } else {
            ++i;
        }
    }
    return false;
}

// What begins at pattern[i]: an escape or class of the subset, now stepped over; one outside it;
// or anything else, left where it is.
enum class Item { stepped, outside, other };

Item skipEscapeOrClass(std::u16string_view pattern, std::size_t& i, Negated negated = Negated::outside)
{
    if (pattern[i] == u'\\')
        return skipEscape(pattern, i, negated) ? Item::stepped : Item::outside;
    if (pattern[i] == u'[')
        return skipClass(pattern, i, negated) ? Item::stepped : Item::outside;
    return Item::other;
}

// Adds the characters first to last to set.
void addRange(CharacterSet& set, char32_t first, char32_t last)
{
    for (char32_t unit = first; unit <= last && unit < 0x80; ++unit)
        set.ascii[unit] = true;
    if (last >= 0x80)
        set.nonAscii = true;
}

// Returns the value of the hex digits.
char32_t hexValue(std::u16string_view digits)
{
    char32_t value = 0;
    for (const char16_t digit : digits)
        value = value * 16 + static_cast<char32_t>(digit <= u'9' ? digit - u'0' : (digit | 0x20) - u'a' + 10);
    return value;
}

// Steps over the escape at pattern[i], of the subset or \D \W \S; returns the one character it
// stands for, or nothing for a class escape, whose characters it adds to set (every character for
// a negated one, which is more than it matches).
std::optional<char32_t> escapedCharacter(std::u16string_view pattern, std::size_t& i, CharacterSet& set)
{
    const char16_t unit = pattern[i + 1];
    i += 2;
    switch (unit) {
    case u'd':
        addRange(set, u'0', u'9');
        return std::nullopt;
    case u'w':
        addRange(set, u'0', u'9');
        addRange(set, u'A', u'Z');
        addRange(set, u'a', u'z');
        addRange(set, u'_', u'_');
        return std::nullopt;
    case u's':
        addRange(set, u'\t', u'\r');
        addRange(set, u' ', u' ');
        return std::nullopt;
    case u'D':
    case u'W':
    case u'S':
        addRange(set, 0, 0x10FFFF);
        return std::nullopt;
    case u't':
        return u'\t';
    case u'n':
        return u'\n';
    case u'r':
        return u'\r';
    case u'x':
        i += 2;
        return hexValue(pattern.substr(i - 2, 2));
    case u'u':
        i += 4;
        return hexValue(pattern.substr(i - 4, 4));
    default:
        return unit;
    }
}

// Steps over the class whose "[" is at pattern[i], adding its members to set; for a negated
// class every character, which is more than it matches.
void addClass(std::u16string_view pattern, std::size_t& i, CharacterSet& set)
{
    ++i;
    if (pattern[i] == u'^') {
        addRange(set, 0, 0x10FFFF);
        ++i;
    }
    bool inRange = false;     // a "-" after a member opened a range from rangeFirst
    char32_t rangeFirst = 0;
    while (pattern[i] != u']') {
        const std::optional<char32_t> member =
            pattern[i] == u'\\' ? escapedCharacter(pattern, i, set) : std::optional<char32_t>(pattern[i++]);
        if (!member) {
            // A class escape after "-" makes the "-" a member.
            if (inRange)
                addRange(set, u'-', u'-');
            inRange = false;
        } else if (inRange) {
            addRange(set, rangeFirst, *member);
            inRange = false;
        } else {
            addRange(set, *member, *member);
            // "-" before the closing "]" is a member of its own, added as a character.
            if (pattern[i] == u'-' && pattern[i + 1] != u']') {
                inRange = true;
                rangeFirst = *member;
                ++i;
            }
        }
    }
    ++i;
}

}

CharacterSet charactersInMatches(std::u16string_view pattern, std::int32_t flags)
{
    CharacterSet set;
    std::size_t i = 0;
    while (i < pattern.size()) {
        const char16_t unit = pattern[i];
        if (unit == u'\\') {
            if (const std::optional<char32_t> character = escapedCharacter(pattern, i, set))
                addRange(set, *character, *character);
        } else if (unit == u'[') {
            addClass(pattern, i, set);
        } else if (unit == u'.') {
            addRange(set, 0, 0x10FFFF);
            ++i;
        } else if (unit == u'(' && i + 1 < pattern.size() && pattern[i + 1] == u'?') {
            i += 3;
        } else {
            // Literals; the quantifiers' digits, commas and braces as literals too.
            if (unit != u'(' && unit != u')' && unit != u'|' && unit != u'*' && unit != u'+' && unit != u'?')
                addRange(set, unit, unit);
            ++i;
        }
    }
    if (flags & RGX_IGNORECASE) {
        for (char32_t letter = u'a'; letter <= u'z'; ++letter)
            set.ascii[letter] = set.ascii[letter ^ 0x20] = set.ascii[letter] || set.ascii[letter ^ 0x20];
    }
    return set;
}

std::optional<RequiredCharacter> requiredCharacter(std::u16string_view pattern, std::int32_t flags)
{
    const auto rank = [](char32_t unit) {
        if (unit <= u' ' || isAsciiAlphanumeric(static_cast<char16_t>(unit)))
            return 0;
        return std::u16string_view(u".,-_:/").find(static_cast<char16_t>(unit)) != std::u16string_view::npos ? 1 : 2;
    };
    std::optional<RequiredCharacter> best;
    int bestRank = -1;
    int depth = 0;
    CharacterSet unused;
    std::size_t i = 0;
    while (i < pattern.size()) {
        const std::size_t itemStart = i;
        const char16_t unit = pattern[i];
        std::optional<char32_t> literal;
        if (unit == u'\\') {
            literal = escapedCharacter(pattern, i, unused);
        } else if (unit == u'[') {
            addClass(pattern, i, unused);
        } else if (unit == u'(') {
            ++depth;
            i += i + 1 < pattern.size() && pattern[i + 1] == u'?' ? 3 : 1;
        } else if (unit == u')') {
            --depth;
            ++i;
        } else if (unit == u'|' && depth == 0) {
            return std::nullopt;
        } else if (unit == u'{') {
            // A quantifier's digits are no literals; a "{" that forms none is never the one picked.
            std::size_t j = i + 1;
            while (j < pattern.size() && ((pattern[j] >= u'0' && pattern[j] <= u'9') || pattern[j] == u','))
                ++j;
            i = j < pattern.size() && pattern[j] == u'}' ? j + 1 : i + 1;
        } else {
            if (unit != u'|' && unit != u'.' && unit != u'*' && unit != u'+' && unit != u'?')
                literal = unit;
            ++i;
        }
        if (!literal || depth != 0 || *literal >= 0x80)
            continue;
        const char16_t next = i < pattern.size() ? pattern[i] : u'\0';
        const bool letter = (*literal | 0x20) >= u'a' && (*literal | 0x20) <= u'z';
        if (next == u'?' || next == u'*' || next == u'{' || (letter && (flags & RGX_IGNORECASE) != 0))
            continue;
        if (rank(*literal) > bestRank) {
            best = RequiredCharacter{static_cast<char16_t>(*literal), itemStart};
            bestRank = rank(*literal);
        }
    }
    return best;
}

namespace {

// Returns true when the pattern uses only the subset's items, and negated classes where read.
bool usesOnly(std::u16string_view pattern, std::int32_t flags, Negated negated)
{
    // Extended mode changes what spaces and # mean; the plain scan below does not follow it.
    if (flags & RGX_EXTENDED)
        return false;
    std::size_t i = 0;
    while (i < pattern.size()) {
        const Item item = skipEscapeOrClass(pattern, i, negated);
        if (item == Item::outside)
            return false;
        if (item == Item::stepped)
            continue;
        switch (pattern[i]) {
        case u'(':
            if (i + 1 < pattern.size() && (pattern[i + 1] == u'?' || pattern[i + 1] == u'*')) {
                if (pattern[i + 1] == u'*' || i + 2 >= pattern.size() || pattern[i + 2] != u':')
                    return false;
                i += 3;
            } else {
                ++i;
            }
            break;
        case u'^':
        case u'$':
            return false;
        default:
            // Literals, "." , ")" , "|" and the quantifier characters; a "{" that forms no
            // quantifier is a literal either way.
            ++i;
            break;
        }
    }
    return true;
}

}

bool inJitSubset(std::u16string_view pattern, std::int32_t flags) { return usesOnly(pattern, flags, Negated::outside); }

bool readByPrefilter(std::u16string_view pattern, std::int32_t flags) { return usesOnly(pattern, flags, Negated::read); }

bool inLineAnchoredSubset(std::u16string_view pattern, std::int32_t flags)
{
    if (pattern.empty() || pattern.front() != u'^')
        return false;
    std::u16string_view rest = pattern.substr(1);
    // An escaped "$" would leave a lone backslash behind, which the subset refuses.
    if (!rest.empty() && rest.back() == u'$')
        rest.remove_suffix(1);
    return rest.find(u'|') == std::u16string_view::npos && inJitSubset(rest, flags);
}

bool isOneCharacter(std::u16string_view pattern)
{
    if (pattern.empty())
        return false;
    if (pattern[0] == u'[') {
        // A class, negated or not, ends at its first "]" that is no member: one right after "[" or
        // "[^" is, as are escaped ones and those of [:name:].
        std::size_t i = 1;
        if (i < pattern.size() && pattern[i] == u'^')
            ++i;
        if (i < pattern.size() && pattern[i] == u']')
            ++i;
        while (i < pattern.size() && pattern[i] != u']') {
            if (pattern[i] == u'\\') {
                // Quoted members are left to the window.
                if (i + 1 < pattern.size() && pattern[i + 1] == u'Q')
                    return false;
                i += 2;
            } else if (pattern[i] == u'[' && i + 1 < pattern.size() && pattern[i + 1] == u':') {
                const std::size_t close = pattern.find(u":]", i + 2);
                if (close == std::u16string_view::npos)
                    return false;
                i = close + 2;
            } else {
                ++i;
            }
        }
        return i + 1 == pattern.size();
    }
    if (pattern[0] == u'\\') {
        // The negated classes \D \W \S \H \V \N, and \h \v, one unit each, besides the subset's.
        if (pattern.size() == 2 && std::u16string_view(u"DWSHVNhv").find(pattern[1]) != std::u16string_view::npos)
            return true;
        std::size_t i = 0;
        return skipEscape(pattern, i) && i == pattern.size();
    }
    return pattern.size() == 1 && std::u16string_view(u"()|*+?{^$").find(pattern[0]) == std::u16string_view::npos;
}

bool jitMayMissMatches(std::u16string_view pattern)
{
    // Per open group, whether it has a "|" of its own; whether a group with alternatives has closed.
    std::vector<bool> alternatives;
    bool alternationClosed = false;
    std::size_t i = 0;
    while (i < pattern.size()) {
        const Item item = skipEscapeOrClass(pattern, i);
        if (item == Item::outside)
            return true;
        if (item == Item::stepped)
            continue;
        switch (pattern[i]) {
        case u'(':
            alternatives.push_back(false);
            break;
        case u'|':
            if (!alternatives.empty())
                alternatives.back() = true;
            break;
        case u')':
            if (!alternatives.empty()) {
                alternationClosed = alternationClosed || alternatives.back();
                alternatives.pop_back();
            }
            break;
        case u'*':
        case u'+':
            if (alternationClosed)
                return true;
            break;
        case u'{':
            // {n,} is an unbounded repeat; {n} and {n,m} are not.
            if (alternationClosed) {
                std::size_t j = i + 1;
                while (j < pattern.size() && pattern[j] >= u'0' && pattern[j] <= u'9')
                    ++j;
                if (j > i + 1 && j + 1 < pattern.size() && pattern[j] == u',' && pattern[j + 1] == u'}')
                    return true;
            }
            break;
        default:
            break;
        }
        ++i;
    }
    return false;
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

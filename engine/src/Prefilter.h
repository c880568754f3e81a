#pragma once
// What a search may learn from a pattern's tree before it decodes any text: characters that every
// match holds, the characters a match may hold at all, begin with or hold second, and whether the
// pattern is one character's item that a table of members can match without PCRE2.
#include "PatternSyntax.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace engine {

// Characters, as the ASCII ones each and all others together.
struct CharacterSet {
    std::array<bool, 128> ascii{};
    bool nonAscii = false;
};

// The characters that may begin a match: those that may begin one anywhere, and those that may
// begin one only where ^ matches before them (at a line start).
struct StartCharacters {
    CharacterSet anywhere;
    CharacterSet atLineStart;
    // A match may be empty: at a line start, where the character after it counts as its first, or
    // at a line end, before its line break (CR or LF) or at the text's end.
    bool emptyMatches = false;
};

// Returns the characters that a match of the pattern may begin with, read from its tree with ^, $
// and the other zero-width assertions taken as empty, every one it can and perhaps some more;
// nothing where a match may be empty other than at a line start or end (every way to an empty
// match passes ^ or $, \Z, \z), or where the pattern holds an item whose first character the tree
// does not say (a look-around, a back-reference, a verb, \G, an unknown item).
std::optional<StartCharacters> startCharacters(const ParsedPattern& parsed);

// Where a position stands, as a number from 0 to 3: 1 where it may be a line start (the text's
// start, or after a CR or LF), plus 2 where it may be a line end (the text's end, or before a CR
// or LF). A set of situations is a mask with bit n for situation n.
using Situations = std::uint8_t;
inline constexpr Situations everySituation = 0xF;

// Returns the situation of a position that may be a line start or not, a line end or not.
inline unsigned situationOf(bool lineStart, bool lineEnd) { return (lineStart ? 1u : 0u) | (lineEnd ? 2u : 0u); }

// What a match may hold after its first character, so that a start whose next character none can
// have there is passed by: every way it can, and perhaps some more.
struct SecondCharacters {
    CharacterSet second;              // characters a match may hold second
    Situations emptyAt = 0;           // where an empty match may stand
    // Where a match of one character may stand: bit 4 * s + t where s is the situation before the
    // character and t the one after it.
    std::uint16_t oneAt = 0;
};

// Returns what a match of the pattern may hold second, read from its tree with look-arounds, \b
// and \B taken as matching nothing anywhere; nothing where the tree does not say it (a
// back-reference, a verb, \G, an unknown item), or where it would pass by no start.
std::optional<SecondCharacters> secondCharacters(const ParsedPattern& parsed);

// Returns true when the pattern is in the JIT's subset but for negated classes and \D \W \S,
// which the analysis below reads too.
bool readByPrefilter(const ParsedPattern& parsed, std::int32_t flags);

// Returns the characters that a match of the pattern, read by the prefilter from its units, may
// hold in the part that the pattern's items ending at or before unit `before` match: every one it
// can, and perhaps some more (a quantifier's digits; every character for a dot or a negated class).
CharacterSet charactersInMatches(const ParsedPattern& parsed, std::u16string_view units, std::size_t before);

// An ASCII character that every match holds, and where the pattern's literal of it begins: what
// the pattern has before that literal matches what a match has before the character.
struct RequiredCharacter {
    char16_t character;
    std::size_t at;
};

// Returns the ASCII characters that every match of the pattern, read by the prefilter, under flags
// holds, of its literals outside groups, alone or repeated with +, those of the kind that is
// rarest in a text (punctuation other than . , - _ : / before those, before letters, digits and
// spaces), each at its first literal; none when it has no such literal, or alternatives outside
// groups. A letter is left out under ignore-case, and so is a literal that a brace follows, and a brace.
std::vector<RequiredCharacter> requiredCharacters(const ParsedPattern& parsed, std::int32_t flags);

// The pattern as one character's item, alone or repeated with +: the item's length in units from
// the pattern's start (0 when the pattern is no such item), and whether the "+" follows it.
struct OneCharacterItem {
    std::size_t length = 0;
    bool repeated = false;
};

// Returns the pattern, read from its units outside extended mode, as one character's item: a
// literal in the subset's forms other than "{", ".", a class escape (\d \D \w \W \s \S \h \H \v
// \V \N), or a class without quoted members; alone or followed by one "+".
OneCharacterItem oneCharacterItem(const ParsedPattern& parsed, std::u16string_view units);

}

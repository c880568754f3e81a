#pragma once
// The subset of the dialect whose patterns run on PCRE2's JIT with its start-of-match optimisations
// and with the engine's own skips over the raw bytes. With those optimisations PCRE2 10.42's JIT
// misses matches of negated classes and of classes above U+00FF in many combinations and tries a
// start at the LF of CR LF where the interpreter does not (the matcher searches again after such
// a start); a randomized differential test holds the subset to the interpreter. Other patterns run on the JIT without those optimisations
// (Pattern.cpp), back-references on the interpreter.
#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace engine {

// Returns true when the pattern's text under flags uses only literals, the escapes \d \w \s \t \n \r
// \xhh \uhhhh and escaped punctuation, positive classes of those, . , groups ( ) and (?: ),
// alternation and quantifiers: no anchors, assertions, references, negations or verbs.
bool inJitSubset(std::u16string_view pattern, std::int32_t flags);

// Returns true for ^ followed by a subset pattern without alternatives, perhaps ended by $: PCRE2
// 10.42's JIT with its start-of-match optimisations finds its matches as the interpreter does
// (a randomized differential test holds it to that), though it looks behind its start.
bool inLineAnchoredSubset(std::u16string_view pattern, std::int32_t flags);

// Returns true when the pattern is in the subset but for negated classes and \D \W \S, which the
// prefilter's analysis below reads too (as every character).
bool readByPrefilter(std::u16string_view pattern, std::int32_t flags);

// Characters, as the ASCII ones each and all others together.
struct CharacterSet {
    std::array<bool, 128> ascii{};
    bool nonAscii = false;
};

// Returns the characters that a match of the pattern, read by the prefilter, under flags may hold:
// every one it can, and perhaps some more (a quantifier's digits, a dot's every character).
CharacterSet charactersInMatches(std::u16string_view pattern, std::int32_t flags);

// An ASCII character that every match holds, and where the pattern's literal of it begins: what
// the pattern has before that literal matches what a match has before the character.
struct RequiredCharacter {
    char16_t character;
    std::size_t at;
};

// Returns an ASCII character that every match of the pattern, read by the prefilter, under flags
// holds, one of its literals outside groups and optional repeats, the kind that is rarest in a text
// (punctuation other than . , - _ : / before those, before letters, digits and spaces); nothing
// when it has no such literal, or alternatives outside groups. A letter is left out under
// ignore-case.
std::optional<RequiredCharacter> requiredCharacter(std::u16string_view pattern, std::int32_t flags);

// Returns true when the pattern, outside extended mode, is one character's item and nothing else:
// a literal, ".", an escape of one character or of a class of them (negated ones too), or a class.
bool isOneCharacter(std::u16string_view pattern);

// Returns true for a subset pattern that PCRE2 10.42's JIT may answer wrongly when it compiles it
// with its start-of-match optimisations: an unbounded repeat after a group with alternatives, as in
// (?:ab|a) *b. One of those optimisations (detect_early_fail in pcre2_jit_compile.c) marks the
// first repeat of a character, class or escape in a branch and makes it fail at once when it is
// entered at or before the end of a run it has already tried; it takes the positions at which
// the repeat is entered to grow, but a later, shorter alternative of a group in front enters it
// further left within the same attempt, so (?:ab|a) *b finds nothing in "ab". Counted or optional
// repeats and repeats before any alternative are not affected; this test also takes in a few
// harmless ones (a repeated group, a second repeat), which only lose some speed.
bool jitMayMissMatches(std::u16string_view pattern);

// Returns true when PCRE2 knows that no match of code can begin at a CR or an LF, so that the
// interpreter's rule against starting at the LF of CR LF cannot matter.
bool startsAwayFromLineBreaks(const pcre2_code* code);

}

#pragma once
// The subset of the dialect whose patterns run on PCRE2's JIT with its start-of-match optimisations
// and with the engine's own skips over the raw bytes. With those optimisations PCRE2 10.42's JIT
// misses matches of negated classes and of classes above U+00FF in many combinations and tries a
// start at the LF of CR LF where the interpreter does not (the matcher searches again after such
// a start); a randomized differential test holds the subset to the interpreter. Other patterns run
// on the JIT without those optimisations (Pattern.cpp), back-references on the interpreter.
#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include "PatternSyntax.h"

#include <cstdint>

namespace engine {

// Whether negated classes and \D \W \S count as the subset's items: the prefilter's analysis
// reads them too.
enum class Negated { outside, read };

// Returns true when the pattern, read under flags, uses only literals, the escapes \d \w \s \t \n
// \r \xhh \uhhhh and escaped punctuation, positive classes of those, . , groups ( ) and (?: ),
// alternation and quantifiers: no anchors, assertions, references, negations, verbs or extended mode.
bool inJitSubset(const ParsedPattern& parsed, std::int32_t flags, Negated negated = Negated::outside);

// Returns true for ^ followed by a subset pattern without alternatives or any "|", perhaps ended
// by $: PCRE2 10.42's JIT with its start-of-match optimisations finds its matches as the
// interpreter does (a randomized differential test holds it to that), though it looks behind its
// start.
bool inLineAnchoredSubset(const ParsedPattern& parsed, std::int32_t flags);

// Returns true when the literal or class escape is written in one of the subset's forms: as
// itself, or as \t \n \r \xhh \uhhhh, escaped ASCII punctuation, \d \w \s (and \D \W \S where
// negated ones are read).
bool subsetEscapeForm(const SyntaxNode& item, Negated negated = Negated::outside);

// Returns true for a subset pattern that PCRE2 10.42's JIT may answer wrongly when it compiles it
// with its start-of-match optimisations: an unbounded repeat after a group with alternatives, as in
// (?:ab|a) *b. One of those optimisations (detect_early_fail in pcre2_jit_compile.c) marks the
// first repeat of a character, class or escape in a branch and makes it fail at once when it is
// entered at or before the end of a run it has already tried; it takes the positions at which
// the repeat is entered to grow, but a later, shorter alternative of a group in front enters it
// further left within the same attempt, so (?:ab|a) *b finds nothing in "ab". Where every
// alternative takes the same number of characters, as in (s|S)(r|R) *=, the repeat is entered at
// the same distance from the attempt's start whatever the path, and nothing is missed. Counted or
// optional repeats and repeats before any alternative are not affected; this test also takes in a
// few harmless ones (a repeated group, a second repeat, a possessive one), which only lose some speed.
bool jitMayMissMatches(const ParsedPattern& parsed);

// Returns true when PCRE2 knows that no match of code can begin at a CR or an LF, so that the
// interpreter's rule against starting at the LF of CR LF cannot matter.
bool startsAwayFromLineBreaks(const pcre2_code* code);

}

#pragma once
// What the pattern's tree tells a windowed search about it beyond what PCRE2 reports: whether
// matching may look far behind a start, whether start-of-match optimisations are safe, whether \G
// or a verb appears.
#include "PatternSyntax.h"

#include <cstddef>
#include <string_view>
#include <vector>

namespace engine {

struct PatternTraits {
    std::size_t lookbehindOpeners = 0;  // "(?<" and "(*" items: an upper bound on nested look-behinds
    bool lookaroundOrReference = false;
    // Any parenthesised item other than a plain or (?: group, and verbs: look-arounds, but also
    // options, names and atomic groups, which keep the start-of-match optimisations off as well.
    bool lookaround = false;
    bool usesReference = false;
    bool usesStartAnchor = false;       // \G
    bool usesVerb = false;              // (*COMMIT) ends the whole search where it fails
    // Where one start may enter a long scan again and again: the first units of the repeats of
    // one character, each able to read more than a few characters, that come after an item that
    // may give back characters they can read, as in (\S*?)[^>]*>. PCRE2 counts a repeat's scan of a
    // character class as no step at all, so such a start can read the text's length squared in
    // a number of steps that stays under any limit; a callout before each lets the clock be read.
    // In the order of the pattern.
    std::vector<std::size_t> rescannedRepeats;
};

// Returns the traits of the pattern read as parsed from its units. An item the parser leaves
// unknown counts as what its opening makes it: "(*" a verb, "(?" a look-around, \g and \k a
// reference.
PatternTraits patternTraits(const ParsedPattern& parsed, std::u16string_view units);

}

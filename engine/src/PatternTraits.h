#pragma once
// What the pattern's tree tells a windowed search about it beyond what PCRE2 reports: whether
// matching may look far behind a start, whether start-of-match optimisations are safe, whether \G
// or a verb appears.
#include "PatternSyntax.h"

#include <cstddef>
#include <string_view>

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
};

// Returns the traits of the pattern read as parsed from its units. An item the parser leaves
// unknown counts as what its opening makes it: "(*" a verb, "(?" a look-around, \g and \k a
// reference.
PatternTraits patternTraits(const ParsedPattern& parsed, std::u16string_view units);

}

#pragma once
// Which patterns run on PCRE2's JIT. PCRE2 10.42's JIT misses matches of negated classes and of
// classes above U+00FF in many combinations, lets ^ match between CR and LF, tries a start at the LF
// of CR LF where the interpreter does not, and crashes on some back-references. The JIT is used only
// on a small subset of the dialect that a randomized differential test holds to the interpreter.
#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include <cstdint>
#include <string_view>

namespace engine {

// Returns true when the pattern's text under flags uses only literals, the escapes \d \w \s \t \n \r
// \xhh \uhhhh and escaped punctuation, positive classes of those, . , groups ( ) and (?: ),
// alternation and quantifiers: no anchors, assertions, references, negations or verbs.
bool inJitSubset(std::u16string_view pattern, std::int32_t flags);

// Returns true when PCRE2 knows that no match of code can begin at a CR or an LF, so that the
// interpreter's rule against starting at the LF of CR LF cannot matter.
bool startsAwayFromLineBreaks(const pcre2_code* code);

}

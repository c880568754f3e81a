#pragma once
// The pattern text that PCRE2 10.42 is given: the user's pattern with the few items rewritten whose
// compiled form gives a wrong answer on this engine's texts, each into an equivalent that does not.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace engine {

struct RewrittenPattern {
    std::u16string units;
    // Look-behinds of one character that the rewrite added (one a line anchor): the context a
    // window needs before its start grows by them.
    std::size_t addedLookbehinds = 0;
    // An atomic group, or a possessive quantifier after a group: PCRE2 10.42's auto-possessifier
    // makes a repeat in front of one possessive as if the group could not match empty, so
    // a*(?:b)?+a finds nothing in "a"; such a pattern is compiled without auto-possessification.
    bool atomicGroup = false;
};

// Returns the pattern under flags (the RGX_ flags) with these rewrites, outside classes, quotes and
// comments:
// - ^, $ and \Z are held to no line start or end between the CR and the LF of CR LF, where PCRE2
//   sees one: ^ becomes (?:^(?!...)), whose look-ahead fails between CR and LF, and so do $ and \Z;
// - a . that matches line breaks, and \C, before a counted repeat of at least two, becomes
//   [\s\S]: PCRE2's interpreter checks such a repeat's length against the subject's end before it
//   reads a character, and so gives no partial match at a window's end;
// - with referenceCallouts, a callout (?C) stands before every back-reference;
// - a callout (?C1) stands at each of scanCallouts, the places of items in the pattern, in order.
RewrittenPattern rewriteForPcre2(std::u16string_view pattern, std::int32_t flags, bool referenceCallouts,
                                 std::span<const std::size_t> scanCallouts);

}

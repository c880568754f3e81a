// rgx_search from each match's end on: every reply inside the text, in order, on character
// boundaries; the find-all command (rgx_find_all, which the unit Regex calls) tells the same
// matches; the engine's windows find exactly the matches of a plain search over the whole decoded
// text, and those of PCRE2's interpreter called directly with its start-of-match optimisations
// off; and a search started right at a match finds that same match again.
#include "EngineHarness.h"

#include <string>
#include <utility>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using fuzz::Windows;
    const fuzz::EngineInput input = fuzz::parseEngineInput(data, size);
    const fuzz::FindAllResult ours = fuzz::findAll(input, Windows::engine);
    // The plain search has no budget of its own: it runs only where the windowed one completed,
    // which bounds its work, and not on a long run, where decoding the whole text for every match
    // would be quadratic (the interpreter below compares the whole text there).
    if (!ours.complete)
        return 0;
    if (input.run == 0) {
        const fuzz::FindAllResult plain = fuzz::findAll(input, Windows::whole);
        if (plain.complete && ours.matches != plain.matches)
            fuzz::failOn(input, "the engine's windows find other matches than a plain search",
                         {{"plain", fuzz::describe(plain.matches)}, {"windowed", fuzz::describe(ours.matches)}});
    }

    std::vector<fuzz::Match> told;
    if (fuzz::findAllCommand(input, Windows::engine, told) && told != ours.matches)
        fuzz::failOn(input, "the find-all command tells other matches than the searches find",
                     {{"command", fuzz::describe(told)}, {"searches", fuzz::describe(ours.matches)}});

    if (const auto interpreter = fuzz::interpreterMatches(input); interpreter && *interpreter != ours.matches)
        fuzz::failOn(input, "the engine finds other matches than PCRE2's interpreter",
                     {{"interpreter", fuzz::describe(*interpreter)}, {"engine", fuzz::describe(ours.matches)}});

    // \G anchors at the start offset and \K moves a match's start past where it was tried, so
    // with either the match from a later start may rightly differ.
    if (input.pattern.find("\\G") != std::string::npos || input.pattern.find("\\K") != std::string::npos)
        return 0;
    for (const fuzz::Match& match : ours.matches) {
        fuzz::Match again{};
        const bool matched = fuzz::searchFrom(input, Windows::engine, match.offset, again);
        if (fuzz::engineGaveUp())
            return 0;
        if (!matched || again.offset != match.offset || again.length != match.length)
            fuzz::failOn(input, "a search from a match's own offset does not find that match",
                         {{"match", fuzz::describe({match})}, {"again", matched ? fuzz::describe({again}) : "no match"}});
    }
    return 0;
}

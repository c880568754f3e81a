// rgx_search as the unit Regex drives it: every reply inside the text, in order, on character
// boundaries; the engine's windows and tiny ones find exactly the matches of a plain search over
// the whole decoded text, and those of PCRE2's interpreter called directly with its start-of-match
// optimisations off; and a search started right at a match finds that same match again.
#include "EngineHarness.h"
#include "InterpreterFindAll.h"

#include <string>
#include <utility>

namespace {

std::string describe(const std::vector<fuzz::Match>& matches)
{
    std::string text;
    for (const fuzz::Match& match : matches)
        text += std::to_string(match.offset) + "+" + std::to_string(match.length) + " ";
    return text;
}

}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using fuzz::Windows;
    const fuzz::EngineInput input = fuzz::parseEngineInput(data, size);
    const fuzz::FindAllResult ours = fuzz::findAll(input, Windows::engine);
    const fuzz::FindAllResult tiny = fuzz::findAll(input, Windows::tiny);
    // The plain search has no budget of its own: it runs only where the windowed ones completed,
    // which bounds its work.
    if (!ours.complete || !tiny.complete)
        return 0;
    const fuzz::FindAllResult plain = fuzz::findAll(input, Windows::whole);
    if (!plain.complete)
        return 0;
    for (const auto& [windowed, which] : {std::pair{&ours, "the engine's"}, std::pair{&tiny, "tiny"}})
        if (windowed->matches != plain.matches)
            fuzz::failOn(input, std::string(which) + " windows find other matches than a plain search",
                         {{"plain", describe(plain.matches)}, {"windowed", describe(windowed->matches)}});

    // \K may end a match before its start, which the engine reports as empty; the interpreter's
    // own limits may stop it where the engine's did not.
    if (!input.unknownFlag && input.pattern.find("\\K") == std::string::npos) {
        const auto interpreter = reference::interpreterFindAll<fuzz::Match>(input.text, input.pattern, input.flags);
        if (interpreter && *interpreter != plain.matches)
            fuzz::failOn(input, "the engine finds other matches than PCRE2's interpreter",
                         {{"interpreter", describe(*interpreter)}, {"engine", describe(plain.matches)}});
    }

    // \G anchors at the start offset and \K moves a match's start past where it was tried, so
    // with either the match from a later start may rightly differ.
    if (input.pattern.find("\\G") != std::string::npos || input.pattern.find("\\K") != std::string::npos)
        return 0;
    for (const fuzz::Match& match : plain.matches) {
        fuzz::Match again{};
        const bool matched = fuzz::searchFrom(input, Windows::tiny, match.offset, again);
        if (fuzz::engineGaveUp())
            return 0;
        if (!matched || again.offset != match.offset || again.length != match.length)
            fuzz::failOn(input, "a search from a match's own offset does not find that match",
                         {{"match", describe({match})}, {"again", matched ? describe({again}) : "no match"}});
    }
    return 0;
}

// rgx_search as the unit Regex drives it: every reply inside the text, in order, on character
// boundaries; and a search started right at a match finds that same match again, so the decoded
// window and its context never change what matches where.
#include "EngineHarness.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const fuzz::EngineInput input = fuzz::parseEngineInput(data, size);
    const fuzz::FindAllResult found = fuzz::findAll(input);
    if (!found.complete)
        return 0;

    // \G anchors at the start offset and \K moves a match's start past where it was tried, so
    // with either the match from a later start may rightly differ.
    if (input.pattern.find("\\G") != std::string::npos || input.pattern.find("\\K") != std::string::npos)
        return 0;
    for (const fuzz::Match& match : found.matches) {
        fuzz::Match again{};
        const bool matched = fuzz::searchFrom(input, match.offset, again);
        if (fuzz::engineGaveUp())
            return 0;
        if (!matched || again.offset != match.offset || again.length != match.length)
            fuzz::failOn(input, "a search from a match's own offset does not find that match",
                         {{"match", std::to_string(match.offset) + "+" + std::to_string(match.length)},
                          {"again", matched ? std::to_string(again.offset) + "+" + std::to_string(again.length)
                                            : std::string("no match")}});
    }
    return 0;
}

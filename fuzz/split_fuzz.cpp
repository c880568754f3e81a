// rgx_split cuts the text at exactly the matches of PCRE2's interpreter on the whole text, or where
// that gives no answer those a find-all lists: the pieces interleaved with the matches give back
// the text byte for byte.
#include "EngineHarness.h"

#include <string>

namespace {

void expectSplit(const fuzz::EngineInput& input, const std::vector<fuzz::Match>& matches)
{
    std::vector<std::string> pieces;
    const bool complete = fuzz::split(input, fuzz::Windows::engine, pieces);
    if (!complete && fuzz::engineGaveUp())
        return;
    // A failure without a reason is right only for a pattern that cannot be used, which finds nothing.
    if (!complete) {
        if (!matches.empty() || !pieces.empty())
            fuzz::failOn(input, "split failed without a reason where the search finds matches or pieces were appended");
        return;
    }
    if (pieces.size() != matches.size() + 1)
        fuzz::failOn(input, "split gave a piece count other than the matches' count + 1",
                     {{"matches", std::to_string(matches.size())}, {"pieces", std::to_string(pieces.size())}});
    std::size_t end = 0;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const std::size_t next = i < matches.size() ? static_cast<std::size_t>(matches[i].offset) : input.text.size();
        if (pieces[i] != input.text.substr(end, next - end))
            fuzz::failOn(input, "a split piece is not the text between two matches",
                         {{"index", std::to_string(i)}, {"expected", input.text.substr(end, next - end)},
                          {"got", pieces[i]}});
        if (i < matches.size())
            end = next + static_cast<std::size_t>(matches[i].length);
    }
}

}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using fuzz::Windows;
    const fuzz::EngineInput input = fuzz::parseEngineInput(data, size);
    if (input.unknownFlag) {
        std::vector<std::string> pieces;
        if (fuzz::split(input, Windows::engine, pieces))
            fuzz::failOn(input, "a split with an unknown flag bit succeeded");
        return 0;
    }
    const fuzz::FindAllResult found = fuzz::findAll(input, Windows::engine);
    if (!found.complete)
        return 0;
    expectSplit(input, fuzz::interpreterMatches(input).value_or(found.matches));
    return 0;
}

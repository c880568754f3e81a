// rgx_split cuts the text at exactly the matches a find-all lists: the pieces interleaved with
// the matches give back the text byte for byte.
#include "EngineHarness.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const fuzz::EngineInput input = fuzz::parseEngineInput(data, size);
    std::vector<std::string> pieces;
    const bool complete = fuzz::split(input, pieces);
    if (input.unknownFlag) {
        if (complete)
            fuzz::failOn(input, "a split with an unknown flag bit succeeded");
        return 0;
    }
    if (!complete && fuzz::engineGaveUp())
        return 0;
    const fuzz::FindAllResult found = fuzz::findAll(input);
    if (!found.complete)
        return 0;
    // A failure without a reason is right only for a pattern that cannot be used, which finds nothing.
    if (!complete) {
        if (!found.matches.empty() || !pieces.empty())
            fuzz::failOn(input, "split failed without a reason where the search finds matches or pieces were appended");
        return 0;
    }

    std::string expected = "piece count " + std::to_string(found.matches.size() + 1);
    std::string got = "piece count " + std::to_string(pieces.size());
    if (pieces.size() != found.matches.size() + 1)
        fuzz::failOn(input, "split gave a piece count other than the matches' count + 1",
                     {{"expected", expected}, {"got", got}});
    std::size_t end = 0;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const std::size_t next = i < found.matches.size() ? static_cast<std::size_t>(found.matches[i].offset)
                                                          : input.text.size();
        if (pieces[i] != input.text.substr(end, next - end))
            fuzz::failOn(input, "a split piece is not the text between two matches",
                         {{"index", std::to_string(i)}, {"expected", input.text.substr(end, next - end)},
                          {"got", pieces[i]}});
        if (i < found.matches.size())
            end = next + static_cast<std::size_t>(found.matches[i].length);
    }
    return 0;
}

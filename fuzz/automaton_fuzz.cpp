// The byte automaton: for every pattern it takes, the engine's find-all over the raw bytes finds
// exactly the matches of PCRE2's interpreter on the whole decoded text. Inputs whose pattern it does
// not take are not kept.
#include "EngineHarness.h"
#include "Pattern.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const fuzz::EngineInput input = fuzz::parseEngineInput(data, size);
    if (input.unknownFlag || !engine::compiledPattern(input.pattern.c_str(), input.flags).automaton)
        return -1;
    const fuzz::FindAllResult ours = fuzz::findAll(input, fuzz::Windows::automaton);
    if (!ours.complete)
        return 0;
    if (const auto interpreter = fuzz::interpreterMatches(input); interpreter && *interpreter != ours.matches)
        fuzz::failOn(input, "the byte automaton finds other matches than PCRE2's interpreter",
                     {{"interpreter", fuzz::describe(*interpreter)}, {"automaton", fuzz::describe(ours.matches)}});
    return 0;
}

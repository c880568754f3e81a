// rgx_replace agrees with the matches of PCRE2's interpreter on the whole text, or where that gives
// no answer those a find-all lists: "$0" gives back the text and "[$0]" brackets every match. A
// replacement taken from the input ("replacement\0" in front of the text) may not crash or run
// away, and one without $ or \ is put in literally.
#include "EngineHarness.h"

#include <string>

namespace {

// Fails unless replacing with replacement gives expected; a call that gave up proves nothing, and
// a failure without a reason is right only for a pattern that cannot be used, which finds nothing.
void expectReplace(const fuzz::EngineInput& input, const std::vector<fuzz::Match>& matches,
                   const std::string& replacement, const std::string& expected)
{
    std::string output;
    const bool replaced = fuzz::replace(input, fuzz::Windows::engine, replacement.c_str(), output);
    if (!replaced && (fuzz::engineGaveUp() || matches.empty()))
        return;
    if (!replaced || output != expected)
        fuzz::failOn(input, "replace disagrees with the find-all's matches",
                     {{"replacement", replacement}, {"expected", expected},
                      {"got", replaced ? output : std::string("failure")}});
}

}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const fuzz::EngineInput input = fuzz::parseEngineInput(data, size, true);
    const std::string& replacement = input.replacement;

    if (input.unknownFlag) {
        std::string output;
        if (fuzz::replace(input, fuzz::Windows::engine, "$0", output))
            fuzz::failOn(input, "a replace with an unknown flag bit succeeded");
        return 0;
    }
    const fuzz::FindAllResult found = fuzz::findAll(input, fuzz::Windows::engine);
    if (!found.complete)
        return 0;
    const std::vector<fuzz::Match> matches = fuzz::interpreterMatches(input).value_or(found.matches);
    expectReplace(input, matches, "$0", input.text);
    expectReplace(input, matches, "[$0]",
                  fuzz::substitute(input.text, matches, [](std::string_view match) { return "[" + std::string(match) + "]"; }));
    if (replacement.find_first_of("$\\") == std::string::npos)
        expectReplace(input, matches, replacement,
                      fuzz::substitute(input.text, matches, [&](std::string_view) { return replacement; }));
    else {
        std::string output;
        fuzz::replace(input, fuzz::Windows::engine, replacement.c_str(), output);
    }
    return 0;
}

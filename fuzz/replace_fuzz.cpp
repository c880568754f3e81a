// rgx_replace agrees with the matches a find-all lists, with the engine's windows and tiny
// ones: "$0" gives back the text and "[$0]" brackets every match. A replacement taken from the input ("replacement\0" in front of the text)
// may not crash or run away, and one without $ or \ is put in literally.
#include "EngineHarness.h"

#include <string>

namespace {

// Fails unless replacing with replacement gives expected; a call that gave up proves nothing, and
// a failure without a reason is right only for a pattern that cannot be used, which finds nothing.
void expectReplace(const fuzz::EngineInput& input, fuzz::Windows windows, const fuzz::FindAllResult& found,
                   const std::string& replacement, const std::string& expected)
{
    std::string output;
    const bool replaced = fuzz::replace(input, windows, replacement.c_str(), output);
    if (!replaced && (fuzz::engineGaveUp() || found.matches.empty()))
        return;
    if (!replaced || output != expected)
        fuzz::failOn(input, "replace disagrees with the find-all's matches",
                     {{"replacement", replacement}, {"expected", expected},
                      {"got", replaced ? output : std::string("failure")}});
}

}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::EngineInput input = fuzz::parseEngineInput(data, size);
    std::string replacement;
    if (const std::size_t end = input.text.find('\0'); end != std::string::npos) {
        replacement = input.text.substr(0, end);
        input.text.erase(0, end + 1);
    }

    if (input.unknownFlag) {
        std::string output;
        if (fuzz::replace(input, fuzz::Windows::engine, "$0", output))
            fuzz::failOn(input, "a replace with an unknown flag bit succeeded");
        return 0;
    }
    const fuzz::FindAllResult found = fuzz::findAll(input, fuzz::Windows::engine);
    if (!found.complete)
        return 0;
    for (const fuzz::Windows windows : {fuzz::Windows::engine, fuzz::Windows::tiny}) {
        expectReplace(input, windows, found, "$0", input.text);
        expectReplace(input, windows, found, "[$0]",
                      fuzz::substitute(input.text, found.matches,
                                       [](std::string_view match) { return "[" + std::string(match) + "]"; }));
        if (replacement.find_first_of("$\\") == std::string::npos)
            expectReplace(input, windows, found, replacement,
                          fuzz::substitute(input.text, found.matches, [&](std::string_view) { return replacement; }));
        else {
            std::string output;
            fuzz::replace(input, windows, replacement.c_str(), output);
        }
    }
    return 0;
}

#pragma once
// What the fuzz targets share: reporting a broken invariant with the input that broke it, and the
// character boundaries of a code-page text.
#include <string_view>
#include <utility>
#include <vector>

namespace fuzz {

// Prints what went wrong, the labelled byte strings in hex and as C escapes, and aborts, so that
// libFuzzer keeps the input.
[[noreturn]] void fail(std::string_view what,
                       const std::vector<std::pair<std::string_view, std::string_view>>& bytes);

// Returns, for every offset 0..text.size(), whether a character of the decoded text begins there
// (the end of the text counts as one).
std::vector<bool> characterBoundaries(std::string_view text);

}

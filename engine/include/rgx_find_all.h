// rgx_find_all.h: the one find-all loop, over rgx_search for C++ callers, and over the engine's own
// matcher inside rgx_find_all, rgx_replace and rgx_split. Every search of a find-all starts where the
// match before it ended, or one whole character further after an empty match (CR LF is one
// character), so Search, Replace and Split all see the same matches.
//
//     rgx::forEachMatch(text,
//         [&](std::int32_t start, std::int32_t& position, std::int32_t& length) {
//             return rgx_search(text.data(), size, start, &position, &length, pattern, 0, RGX_DIALECT) != 0;
//         },
//         [&](std::int32_t offset, std::int32_t length) { ... text[offset, offset + length) ... });
#ifndef RGX_FIND_ALL_H
#define RGX_FIND_ALL_H

#include "codepage/cp936.h"

#include <cstdint>
#include <string_view>

namespace rgx {

// Returns where the search after the match text[offset, offset + length) starts: at its end, or
// one whole character on when it was empty; text.size() + 1, past every start, when it ended the
// text.
inline std::int64_t nextStart(std::string_view text, std::int64_t offset, std::int64_t length)
{
    if (length > 0)
        return offset + length;
    if (offset >= 0 && static_cast<std::uint64_t>(offset) < text.size())
        return static_cast<std::int64_t>(codepage::nextCharacter(text, static_cast<std::size_t>(offset)));
    return static_cast<std::int64_t>(text.size()) + 1;
}

// Calls search(start, position, length) from start 0 on, each next one from nextStart of the match
// before, until it returns false; search answers as rgx_search does, with the match's distance from
// start and its length. Calls onMatch(offset, length) with each match's offset in the whole text.
template <typename Search, typename OnMatch>
void forEachMatch(std::string_view text, Search&& search, OnMatch&& onMatch)
{
    const auto size = static_cast<std::int64_t>(text.size());
    std::int64_t start = 0;
    std::int32_t position = 0;
    std::int32_t length = 0;
    while (start <= size && search(static_cast<std::int32_t>(start), position, length)) {
        const std::int64_t offset = start + position;
        onMatch(static_cast<std::int32_t>(offset), length);
        start = nextStart(text, offset, length);
    }
}

}

#endif

#pragma once
// Every match of a pattern, found the way the unit Regex finds them: one rgx_search per match,
// the next one at the match's end, or one whole character on after an empty match.
#include "codepage/cp936.h"
#include "rgx.h"

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

struct Match {
    std::int32_t offset;
    std::int32_t length;
    bool operator==(const Match&) const = default;
};

inline void PrintTo(const Match& match, std::ostream* out) { *out << match.offset << "+" << match.length; }

inline std::vector<Match> findAll(const std::string& text, const std::string& pattern, std::int32_t flags = 0)
{
    std::vector<Match> matches;
    const auto size = static_cast<std::int32_t>(text.size());
    std::int32_t start = 0;
    std::int32_t position = 0;
    std::int32_t length = 0;
    while (start <= size && rgx_search(text.c_str(), size, start, &position, &length, pattern.c_str(), flags, RGX_DIALECT)) {
        const std::int32_t offset = start + position;
        matches.push_back({offset, length});
        if (length > 0)
            start = offset + length;
        else if (offset < size)
            start = static_cast<std::int32_t>(codepage::nextCharacter(text, static_cast<std::size_t>(offset)));
        else
            break;
    }
    return matches;
}

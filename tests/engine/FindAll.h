#pragma once
// Every match of a pattern, found the way the unit Regex finds them (rgx_find_all.h): one search per
// match, with the engine's own search mode or one that a test picks.
#include "Engine.h"
#include "rgx.h"
#include "rgx_find_all.h"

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

// A search mode with the given window sizes in bytes (a first size of 0: the plain search).
inline engine::SearchMode windows(std::size_t first, std::size_t most)
{
    engine::SearchMode mode;
    mode.firstWindow = first;
    mode.mostWindow = most;
    return mode;
}

inline std::vector<Match> findAll(const std::string& text, const std::string& pattern, std::int32_t flags = 0,
                                  const engine::SearchMode& mode = {})
{
    std::vector<Match> matches;
    const auto size = static_cast<std::int32_t>(text.size());
    rgx::forEachMatch(
        text,
        [&](std::int32_t start, std::int32_t& position, std::int32_t& length) {
            return engine::search(text.c_str(), size, start, &position, &length, pattern.c_str(), flags, RGX_DIALECT,
                                  mode) != 0;
        },
        [&matches](std::int32_t offset, std::int32_t length) { matches.push_back({offset, length}); });
    return matches;
}

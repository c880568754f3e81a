#pragma once
// The find-all command, replace and split through the C interface, their output collected.
#include "rgx.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// A sink that collects each append as one string, or refuses after a number of appends.
struct Collector {
    std::vector<std::string> appended;
    int refuseAfter = -1;
    rgx_sink sink{this, &Collector::append, nullptr};

    static rgx_bool append(void* context, const char* data, std::int32_t size)
    {
        auto* self = static_cast<Collector*>(context);
        if (self->refuseAfter >= 0 && static_cast<int>(self->appended.size()) >= self->refuseAfter)
            return 0;
        self->appended.emplace_back(data, static_cast<std::size_t>(size));
        return 1;
    }

    std::string joined() const
    {
        std::string all;
        for (const std::string& piece : appended)
            all += piece;
        return all;
    }
};

// Matches as offset and length.
using ToldMatches = std::vector<std::pair<std::int32_t, std::int32_t>>;

// The matches rgx_find_all tells, or nothing when it fails.
inline std::optional<ToldMatches> findAllCommand(const std::string& text, const std::string& pattern,
                                                 std::int32_t flags = 0)
{
    ToldMatches matches;
    const auto tell = [](void* context, std::int32_t offset, std::int32_t length, std::int64_t) -> rgx_bool {
        static_cast<ToldMatches*>(context)->emplace_back(offset, length);
        return 1;
    };
    rgx_sink sink{&matches, nullptr, tell};
    if (!rgx_find_all(text.c_str(), static_cast<std::int32_t>(text.size()), &sink, pattern.c_str(), flags, RGX_DIALECT))
        return std::nullopt;
    return matches;
}

// The text rgx_replace writes, or nothing when it fails.
inline std::optional<std::string> replace(const std::string& text, const std::string& pattern,
                                          const std::string& replacement, std::int32_t flags = 0)
{
    Collector output;
    if (!rgx_replace(text.c_str(), static_cast<std::int32_t>(text.size()), &output.sink, pattern.c_str(),
                     replacement.c_str(), flags, RGX_DIALECT))
        return std::nullopt;
    return output.joined();
}

// The pieces rgx_split appends, or nothing when it fails.
inline std::optional<std::vector<std::string>> split(const std::string& text, const std::string& pattern,
                                                     std::int32_t flags = 0)
{
    Collector pieces;
    if (!rgx_split(text.c_str(), static_cast<std::int32_t>(text.size()), &pieces.sink, pattern.c_str(), flags,
                   RGX_DIALECT))
        return std::nullopt;
    return pieces.appended;
}

#pragma once
// The engine's commands with an explicit search mode; rgx_search, rgx_find_all, rgx_replace and
// rgx_split are these with the default mode. The contract is rgx.h's.
#include "Matcher.h"
#include "rgx.h"

namespace engine {

// rgx_search with the given mode.
rgx_bool search(const char* text, std::int32_t size, std::int32_t start, std::int32_t* position,
                std::int32_t* length, const char* pattern, std::int32_t flags, std::int32_t options,
                const SearchMode& mode) noexcept;

// rgx_find_all with the given mode.
rgx_bool findAll(const char* text, std::int32_t size, rgx_sink* matches, const char* pattern, std::int32_t flags,
                 std::int32_t options, const SearchMode& mode) noexcept;

// rgx_replace with the given mode.
rgx_bool replace(const char* text, std::int32_t size, rgx_sink* output, const char* pattern,
                 const char* replacement, std::int32_t flags, std::int32_t options, const SearchMode& mode) noexcept;

// rgx_split with the given mode.
rgx_bool split(const char* text, std::int32_t size, rgx_sink* pieces, const char* pattern, std::int32_t flags,
               std::int32_t options, const SearchMode& mode) noexcept;

}

#pragma once
// How the engine fuzzers read their input and drive the engine the way the unit Regex does.
//
// An input is one byte of flags, the pattern up to the first zero byte, then the text:
// "0\d+\0a1b22" searches "a1b22" for \d+ with Flags 0. The flags byte's low three bits are the
// three Flags, its next four pick a tiny first window of 1 to 16 bytes for the searches that
// exercise the engine's window sliding and growing; a byte of 0xF8 or more also sets a bit the
// engine does not know, so that every call must fail. Every engine call is timed and must end
// within the engine's bound.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace fuzz {

struct EngineInput {
    std::int32_t flags = 0;
    bool unknownFlag = false;
    std::size_t tinyWindow = 1;
    std::string pattern;
    std::string text;
};

// Returns the flags, pattern and text that the fuzzer's bytes stand for.
EngineInput parseEngineInput(const std::uint8_t* data, std::size_t size);

// The window sizes a search decodes: the engine's own, tiny ones from the input, or the whole
// text at once (the plain search that every windowed one must agree with).
enum class Windows { engine, tiny, whole };

// A match as byte offset and length in the whole text.
struct Match {
    std::int32_t offset;
    std::int32_t length;
    bool operator==(const Match&) const = default;
};

struct FindAllResult {
    std::vector<Match> matches;
    bool complete = true; // false when the engine gave up (rgx_last_error) before the end
};

// Searches with windows of the given kind from offset 0 on, as RegexFindAll does (rgx_find_all.h),
// and checks every reply: inside the text, in order, starting and ending on character boundaries.
FindAllResult findAll(const EngineInput& input, Windows windows);

// Searches once from start with windows of the given kind; returns whether it found a match,
// stored in found as offset and length in the whole text.
bool searchFrom(const EngineInput& input, Windows windows, std::int32_t start, Match& found);

// Splits with windows of the given kind; returns the result, with the pieces appended.
bool split(const EngineInput& input, Windows windows, std::vector<std::string>& pieces);

// Replaces with windows of the given kind and the zero-terminated replacement; returns the result,
// with what was written.
bool replace(const EngineInput& input, Windows windows, const char* replacement, std::string& output);

// Returns true when the engine's last call gave up before its result was complete.
bool engineGaveUp();

// Returns the text with every match replaced by what replacementOf gives for the match's bytes.
std::string substitute(const std::string& text, const std::vector<Match>& matches,
                       const std::function<std::string(std::string_view)>& replacementOf);

// Fails, naming the flags, the pattern, the text and what went wrong.
[[noreturn]] void failOn(const EngineInput& input, std::string_view what,
                         const std::vector<std::pair<std::string_view, std::string_view>>& more = {});

}

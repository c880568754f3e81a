#pragma once
// How the engine fuzzers read their input and drive the engine the way the unit Regex does.
//
// An input is one byte of flags, the pattern up to the first zero byte, then the text:
// "0\d+\0a1b22" searches "a1b22" for \d+ with Flags 0. The flags byte's low three bits are the
// three Flags; its next four may make the text long: the text's first character repeated to a run
// of a length near the engine's window sizes (8 bytes at first, 16 KiB at most), so that matches,
// repeats and look-behinds cross them. The value those bits have in the ASCII digits, as in the
// seeds, adds no run. A byte of 0xF8 or more also sets a bit the engine does not know, so that
// every call must fail. Every engine call is timed and must end within the engine's bound.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace fuzz {

struct EngineInput {
    std::int32_t flags = 0;
    bool unknownFlag = false;
    std::size_t run = 0; // characters the text's first character was repeated to, 0 for none
    std::string pattern;
    std::string replacement; // replace_fuzz's: what stands before the text's first zero byte
    std::string text;
};

// Returns the flags, pattern and text that the fuzzer's bytes stand for; with a replacement, the
// text begins with the replacement and a zero byte, and the run is made of the text after it.
EngineInput parseEngineInput(const std::uint8_t* data, std::size_t size, bool withReplacement = false);

// The window sizes a search decodes: the engine's own, or the whole text at once (the plain
// search that the windowed one must agree with); or the engine's own with the byte automaton on
// every search it takes.
enum class Windows { engine, whole, automaton };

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

// Searches with windows of the given kind from offset 0 on, as rgx_find_all.h steps, and checks
// every reply: inside the text, in order, starting and ending on character boundaries.
FindAllResult findAll(const EngineInput& input, Windows windows);

// The matches that the find-all command (rgx_find_all, which RegexFindAll calls) tells with
// windows of the given kind; returns the result.
bool findAllCommand(const EngineInput& input, Windows windows, std::vector<Match>& matches);

// Searches once from start with windows of the given kind; returns whether it found a match,
// stored in found as offset and length in the whole text.
bool searchFrom(const EngineInput& input, Windows windows, std::int32_t start, Match& found);

// Splits with windows of the given kind; returns the result, with the pieces appended.
bool split(const EngineInput& input, Windows windows, std::vector<std::string>& pieces);

// Replaces with windows of the given kind and the zero-terminated replacement; returns the result,
// with what was written.
bool replace(const EngineInput& input, Windows windows, const char* replacement, std::string& output);

// Returns the matches of PCRE2's interpreter on the whole decoded text (tests/engine/InterpreterFindAll.h),
// or nothing where it gives no answer to compare with: an unknown flag, \K (which may end a match
// before its start), its own limits, or more work than a fuzzing run can wait for.
std::optional<std::vector<Match>> interpreterMatches(const EngineInput& input);

// Returns the matches as "offset+length " each, for a failure's report.
std::string describe(const std::vector<Match>& matches);

// Returns true when the engine's last call gave up before its result was complete.
bool engineGaveUp();

// Returns the text with every match replaced by what replacementOf gives for the match's bytes.
std::string substitute(const std::string& text, const std::vector<Match>& matches,
                       const std::function<std::string(std::string_view)>& replacementOf);

// Fails, naming the flags, the pattern, the text and what went wrong.
[[noreturn]] void failOn(const EngineInput& input, std::string_view what,
                         const std::vector<std::pair<std::string_view, std::string_view>>& more = {});

}

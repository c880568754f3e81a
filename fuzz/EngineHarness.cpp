/*
 * Turns a fuzzer's bytes into an engine input, runs the engine on it and puts the results into a
 * form that can be compared. The engine's search, find-all, split and replace run inside timed,
 * which measures processor time and ends the process through failOn when a call takes too long.
 * The chosen windows reach the engine as a SearchMode. Matches are kept as offsets in the whole
 * text, so lists from different searches compare directly. Whether a call gave up is read from the
 * engine's last error, so ask before making the next call.
 */
#include "EngineHarness.h"

#include "Check.h"
#include "Engine.h"
#include "InterpreterFindAll.h"
#include "codepage/cp936.h"
#include "rgx.h"
#include "rgx_find_all.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>

namespace fuzz {

namespace {

// Must stay a bit the engine refuses: findAll fails on any match found with it set.
constexpr std::int32_t unknownFlagBit = 0x0800;

// The engine bounds every call at about two seconds on this machine. The check counts the
// thread's processor time, so that other work on the machine does not make a call look slow; a
// plain search over the whole text is a test mode without the engine's budget and is not bounded.
constexpr std::chrono::milliseconds callBound{3000};
// Calls slower than this are logged when they are the slowest yet, so that a run shows how close
// the engine comes to its bound.
constexpr std::chrono::milliseconds worthLogging{250};

// Kept across inputs for the life of the process; starting at worthLogging keeps quicker calls out
// of the log.
std::chrono::nanoseconds slowestCall = worthLogging;

std::chrono::nanoseconds threadTime()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

// Windows::engine leaves the mode's defaults alone; automaton changes only the choice of automaton
// and keeps the default windows.
engine::SearchMode modeFor(Windows windows)
{
    engine::SearchMode mode;
    if (windows == Windows::whole)
        mode.firstWindow = 0;
    if (windows == Windows::automaton)
        mode.automaton = engine::SearchMode::Automaton::always;
    return mode;
}

// The runs the flags byte's middle bits choose, in characters: both sides of the first window and
// of the largest, in single- and double-byte characters. Index 6 is what the ASCII digits give.
constexpr std::size_t runLengths[16] = {8191, 8192, 8193, 16383, 16384, 16385, 0, 20000,
                                        4095, 4097, 8,    9,    32767, 32769, 1000, 65536};

// Every match step of PCRE2's interpreter over one text, at most: about a second's work.
constexpr std::uint32_t interpreterSteps = 50'000'000;

// Runs one engine call and fails when it took longer than any call may.
template <typename Call>
auto timed(const EngineInput& input, Windows windows, std::string_view name, Call call)
{
    const auto began = threadTime();
    auto result = call();
    const auto took = threadTime() - began;
    // Leaves before both the bound and the log, so a plain search neither fails here nor raises
    // slowestCall.
    if (windows == Windows::whole)
        return result;
    // A named string, because the report holds only views of it. The cast cuts off fractions:
    // 3000.4 ms breaks the bound yet is reported as 3000.
    const std::string milliseconds = std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(took).count());
    if (took > callBound)
        failOn(input, "one call ran past the engine's bound", {{"call", name}, {"processor milliseconds", milliseconds}});
    if (took > slowestCall) {
        slowestCall = took;
        std::fprintf(stderr, "slowest call yet: %.*s, %s ms, pattern of %zu bytes, text of %zu bytes\n",
                     static_cast<int>(name.size()), name.data(), milliseconds.c_str(), input.pattern.size(),
                     input.text.size());
    }
    return result;
}

// The context must be the vector put into the sink. Each call adds one element, so an empty piece
// still counts towards the number of pieces.
rgx_bool appendPiece(void* context, const char* data, std::int32_t size)
{
    static_cast<std::vector<std::string>*>(context)->emplace_back(data, static_cast<std::size_t>(size));
    return 1;
}

// Joins everything into one string, so it does not matter how the engine divides its output among
// calls.
rgx_bool appendStretch(void* context, const char* data, std::int32_t size)
{
    static_cast<std::string*>(context)->append(data, static_cast<std::size_t>(size));
    return 1;
}

std::int32_t textSize(const EngineInput& input) { return static_cast<std::int32_t>(input.text.size()); }

std::int32_t engineFlags(const EngineInput& input) { return input.flags | (input.unknownFlag ? unknownFlagBit : 0); }

}

EngineInput parseEngineInput(const std::uint8_t* data, std::size_t size, bool withReplacement)
{
    EngineInput input;
    if (size == 0)
        return input;
    input.flags = data[0] & (RGX_IGNORECASE | RGX_DOTALL | RGX_EXTENDED);
    // Such a byte has its top five bits set, so it also picks index 15 of runLengths: a text that
    // is not empty gets a run of 65536.
    input.unknownFlag = data[0] >= 0xF8;
    const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::size_t end = rest.find('\0');
    // Without a zero byte, end is npos and the pattern takes all the rest, leaving the text empty.
    // The pattern itself can never hold a zero byte, so c_str() later passes it whole.
    input.pattern = rest.substr(0, end);
    if (end == std::string_view::npos)
        return input;
    std::string_view text = rest.substr(end + 1);
    if (withReplacement) {
        const std::size_t replacementEnd = text.find('\0');
        // With no second zero byte the replacement stays empty and all of the rest is text.
        if (replacementEnd != std::string_view::npos) {
            input.replacement = text.substr(0, replacementEnd);
            text.remove_prefix(replacementEnd + 1);
        }
    }
    // Bits 3 to 6 pick the run: '0' is 0x30, which gives index 6 and no run, while 0x50 gives
    // index 10 and a run of 8. An empty text has no character to repeat.
    input.run = text.empty() ? 0 : runLengths[(data[0] >> 3) & 0x0F];
    if (input.run == 0) {
        input.text = text;
        return input;
    }
    // One character may be two bytes, and CR LF counts as one step, so the pair is repeated
    // together.
    const std::string_view first = text.substr(0, codepage::nextCharacter(text, 0));
    input.text.reserve(first.size() * input.run + text.size() - first.size());
    // The run includes the original first character: "ab" with a run of 8 becomes eight a's and
    // one b, 9 bytes.
    for (std::size_t i = 0; i < input.run; ++i)
        input.text += first;
    input.text += text.substr(first.size());
    return input;
}

bool searchFrom(const EngineInput& input, Windows windows, std::int32_t start, Match& found)
{
    std::int32_t position = -1;
    std::int32_t length = -1;
    const engine::SearchMode mode = modeFor(windows);
    const bool matched = timed(input, windows, "rgx_search", [&] {
        return engine::search(input.text.c_str(), textSize(input), start, &position, &length, input.pattern.c_str(),
                              engineFlags(input), RGX_DIALECT, mode) != 0;
    });
    // The engine's position counts from start: start 3 and position 2 give offset 5. Without a
    // match, found is left as it was.
    if (matched)
        found = {start + position, length};
    return matched;
}

FindAllResult findAll(const EngineInput& input, Windows windows)
{
    FindAllResult result;
    const std::vector<bool> boundaries = characterBoundaries(input.text);
    const std::int32_t size = textSize(input);
    const auto search = [&](std::int32_t start, std::int32_t& position, std::int32_t& length) {
        Match match{};
        if (!searchFrom(input, windows, start, match))
            return false;
        const std::string where = "from " + std::to_string(start) + ": offset " + std::to_string(match.offset) +
                                  ", length " + std::to_string(match.length);
        if (input.unknownFlag)
            failOn(input, "a search with an unknown flag bit matched", {{"match", where}});
        // Must come before the boundary lookups, which do not check their index. Subtracting
        // avoids overflow in offset + length, and an offset past the end leaves a negative number
        // that no valid length fits.
        if (match.offset < start || match.length < 0 || match.length > size - match.offset)
            failOn(input, "a match lies outside the searched part of the text", {{"match", where}});
        if (!boundaries[static_cast<std::size_t>(match.offset)] ||
            !boundaries[static_cast<std::size_t>(match.offset + match.length)])
            failOn(input, "a match does not begin and end on character boundaries", {{"match", where}});
        // Back to a position relative to start, the form in which the engine replied.
        position = match.offset - start;
        length = match.length;
        return true;
    };
    rgx::forEachMatch(input.text, search,
                      [&result](std::int32_t offset, std::int32_t length) { result.matches.push_back({offset, length}); });
    // Tells a search that found nothing more from one that gave up, since both return false. No
    // other engine call may come between the last search and this line.
    result.complete = !engineGaveUp();
    return result;
}

bool findAllCommand(const EngineInput& input, Windows windows, std::vector<Match>& matches)
{
    // Captures nothing, so that it converts to a plain function pointer; the vector travels
    // through context instead. Matches are appended, so callers pass an empty vector.
    const auto tell = [](void* context, std::int32_t offset, std::int32_t length, std::int64_t) -> rgx_bool {
        static_cast<std::vector<Match>*>(context)->push_back({offset, length});
        return 1;
    };
    rgx_sink sink{&matches, nullptr, tell};
    const engine::SearchMode mode = modeFor(windows);
    return timed(input, windows, "rgx_find_all", [&] {
        return engine::findAll(input.text.c_str(), textSize(input), &sink, input.pattern.c_str(), engineFlags(input),
                               RGX_DIALECT, mode) != 0;
    });
}

bool split(const EngineInput& input, Windows windows, std::vector<std::string>& pieces)
{
    rgx_sink sink{&pieces, &appendPiece, nullptr};
    const engine::SearchMode mode = modeFor(windows);
    return timed(input, windows, "rgx_split", [&] {
        return engine::split(input.text.c_str(), textSize(input), &sink, input.pattern.c_str(), engineFlags(input),
                             RGX_DIALECT, mode) != 0;
    });
}

bool replace(const EngineInput& input, Windows windows, const char* replacement, std::string& output)
{
    // Output is appended to, never cleared, and may hold a part of the result when the call fails.
    rgx_sink sink{&output, &appendStretch, nullptr};
    const engine::SearchMode mode = modeFor(windows);
    return timed(input, windows, "rgx_replace", [&] {
        return engine::replace(input.text.c_str(), textSize(input), &sink, input.pattern.c_str(), replacement,
                               engineFlags(input), RGX_DIALECT, mode) != 0;
    });
}

std::optional<std::vector<Match>> interpreterMatches(const EngineInput& input)
{
    // Compares bytes only, so an escaped backslash followed by K is passed over as well.
    if (input.unknownFlag || input.pattern.find("\\K") != std::string::npos)
        return std::nullopt;
    // The limit counts at each start position; spread over the text's starts it bounds the whole.
    const std::uint32_t perStart = static_cast<std::uint32_t>(
        std::clamp<std::size_t>(interpreterSteps / (input.text.size() + 1), 10'000, 5'000'000));
    return reference::interpreterFindAll<Match>(input.text, input.pattern, input.flags, nullptr, perStart);
}

bool engineGaveUp() { return rgx_last_error() != nullptr; }

std::string describe(const std::vector<Match>& matches)
{
    std::string text;
    for (const Match& match : matches)
        text += std::to_string(match.offset) + "+" + std::to_string(match.length) + " ";
    return text;
}

// Matches must be in text order and not overlap, or the unsigned offset - end wraps round. With
// brackets as the replacement, "a1b22" and the matches 1+1 and 3+2 give "a[1]b[22]"; an empty
// match only inserts.
std::string substitute(const std::string& text, const std::vector<Match>& matches,
                       const std::function<std::string(std::string_view)>& replacementOf)
{
    std::string result;
    std::size_t end = 0;
    for (const Match& match : matches) {
        const auto offset = static_cast<std::size_t>(match.offset);
        result.append(text, end, offset - end);
        result.append(replacementOf(std::string_view(text).substr(offset, static_cast<std::size_t>(match.length))));
        end = offset + static_cast<std::size_t>(match.length);
    }
    result.append(text, end);
    return result;
}

void failOn(const EngineInput& input, std::string_view what,
            const std::vector<std::pair<std::string_view, std::string_view>>& more)
{
    // Must be a named string that outlives the call to fail, because the list holds views and not
    // copies.
    std::string flags = std::to_string(engineFlags(input));
    std::vector<std::pair<std::string_view, std::string_view>> all{
        {"flags", flags}, {"pattern", input.pattern}, {"text", input.text}};
    all.insert(all.end(), more.begin(), more.end());
    fail(what, all);
}

}

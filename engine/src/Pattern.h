#pragma once
// Compiled patterns and the small per-thread cache that keeps them between calls: a find-all makes
// one search per match, all with the same pattern.
#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include "ByteAutomaton.h"
#include "Prefilter.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace engine {

// Match steps one start position may take (PCRE2 counts them per position); a search adds a time
// budget across positions and windows.
constexpr std::uint32_t matchLimit = 5'000'000;

// An ASCII character that every match of a pattern holds, and what a match may hold before it.
struct RequiredByte {
    unsigned char byte = 0;
    std::array<bool, 128> asciiInMatches{};  // per ASCII byte: may a match hold it before that character
    bool nonAsciiInMatches = true;          // may it hold a character outside ASCII there
};

// A pattern compiled for the dialect, with what a windowed search needs to know about it.
struct CompiledPattern {
    CompiledPattern() = default;
    CompiledPattern(const CompiledPattern&) = delete;
    CompiledPattern& operator=(const CompiledPattern&) = delete;
    ~CompiledPattern();

    pcre2_code* code = nullptr;             // null when the pattern does not compile
    int error = 0;                          // then PCRE2's error code
    std::size_t errorOffset = 0;            // and the pattern's characters before the fault
    pcre2_match_data* matchData = nullptr;
    const PCRE2_SIZE* ovector = nullptr;    // matchData's offsets
    std::uint32_t captureCount = 0;
    std::size_t contextCharacters = 0;      // how far before a start position matching may look
    bool slidable = true;                   // false when \G or a verb ties matches to the search's start
    bool jit = false;                       // compiled for the JIT: no back-references
    // Matched with callouts that read the clock: before its back-references, whose comparisons
    // PCRE2 does not count as steps, or before every item where \G or a verb keeps the window
    // whole, so that one call over the whole text that tries every start still stops on time.
    bool boundByCallouts = false;
    std::size_t windowHint = 0;             // bytes the next search's first window should cover
    // What can begin a match, where PCRE2 knows it: a search may step over the characters that
    // cannot before it decodes anything (its window's context still decoded before the start).
    // Set only for patterns that have no look-around, \G or verb; the table of members below sets
    // the two arrays as well.
    bool startsKnown = false;
    std::array<bool, 128> asciiStarts{};     // per ASCII byte: may a match begin with it
    bool nonAsciiStarts = true;             // may a match begin with a character outside ASCII
    // Of those, the characters that may begin a match only at a line start, where the pattern's
    // tree says so (an alternative led by ^): PCRE2 learns no starts from such a pattern.
    std::array<bool, 128> asciiStartsAtLineStartOnly{};
    bool nonAsciiStartsAtLineStartOnly = false;
    bool startsFromTree = false;            // the tables above come from the tree
    // Where they do, a match may also be empty (at a line start or end only): then also at the
    // text's end, which no character begins.
    bool matchesEmpty = false;
    // Where they do, some characters may begin a match only at a line start: a skip over the raw
    // bytes stops only at the characters that may begin one anywhere (ASCII by the table, any
    // other where nonAsciiStops), and at CR and LF, to look at the line start after them.
    bool startsAtLineStartOnly = false;
    std::array<bool, 128> asciiStops{};
    bool nonAsciiStops = false;
    // Where a match may begin with one character alone, a byte below 0x40 other than LF, which is
    // never the second of a pair: a skip over the raw bytes looks for it with memchr. -1 otherwise.
    int loneStartByte = -1;
    // PCRE2 is called at each possible start of a window rather than once for the window: where
    // the tree's starts are known, or PCRE2's own are few and rare (a punctuation character) and
    // it runs without its start-of-match optimisations (/^[\u0391-\uFFE5A-Za-z0-9_]+$/: 24.5 M
    // -> 15.0 M instructions a MB).
    bool callsEachStart = false;
    // Where it is, and the tree says it, what a match may hold after its first character: a start
    // whose next character none may have there is not called (the spaces inside a line, for
    // ^\s*|\s*$).
    std::optional<SecondCharacters> second;
    // Where it is, the units at which a scan of decoded units stops: the characters that may begin
    // a match anywhere, and the line breaks before those that may begin one at a line start only,
    // as at most four runs of consecutive ASCII units (first and last), so that a search compares
    // several units with them at a time. No runs where they are not so few, or not ASCII.
    std::array<std::pair<char16_t, char16_t>, 4> stopRuns{};
    std::size_t stopRunCount = 0;
    // The pattern names a CR or LF: then PCRE2 tries a start at the LF of a CR LF also after a
    // start at the CR failed.
    bool namesLineBreak = false;
    // PCRE2 10.42's JIT, with its start-of-match optimisations, tries a start at the LF of a CR LF
    // after a start at the CR failed, where PCRE2's rule for CR LF (and its interpreter) goes on
    // after the LF: a JIT result that begins there is searched again from the next unit.
    bool jitStartsAtLfAfterCr = false;
    // ASCII characters that every match holds, each with what characters a match may hold before
    // it: a search may find one in the raw bytes first (the one fewest in the text) and begin
    // only at the run of such characters before it. Set only where startsKnown is, for the
    // patterns that the prefilter's analysis reads (the JIT subset, and negated classes).
    std::vector<RequiredByte> required;
    // Which of them a search looked for last, in the text of that address and size, and whether
    // it is common there (one byte in 32 or more of the sample).
    struct RequiredChoice {
        const unsigned char* text = nullptr;
        std::size_t size = 0;
        std::size_t index = 0;
        bool common = false;
    } requiredChoice;
    // For a pattern that is one character's class, alone or repeated with +: a bit per UTF-16 unit,
    // set where PCRE2 matches that unit, so that a search takes characters by the table without a
    // window or a match call. Empty for every other pattern. Its ASCII part is asciiStarts as
    // well, and nonAsciiStarts says whether any other unit is set.
    std::vector<std::uint64_t> members;
    bool membersRepeat = false;             // "+": a match is the whole run of members
    // For a pattern that a byte automaton takes: where it runs faster than PCRE2, a search finds
    // the match in the raw bytes with it, and PCRE2 only where the groups are wanted. Null for
    // every other.
    std::unique_ptr<ByteAutomaton> automaton;
    // Which runs faster: PCRE2, the automaton, or the automaton where the character every match
    // holds that the skip looks for is common in the text (the dots of the IPv4 preset).
    enum class Faster { pcre2, automaton, automatonWhereRequiredIsCommon };
    Faster faster = Faster::pcre2;
    int users = 0;                          // matchers working with it; the cache keeps it while > 0
};

// Returns the compiled form of the zero-terminated pattern bytes under flags, from this thread's
// cache when it is there; its code is null when the pattern does not compile.
CompiledPattern& compiledPattern(const char* pattern, std::int32_t flags);

// The match context with this engine's limits and a JIT stack, one per thread.
class MatchContext {
public:
    MatchContext();
    MatchContext(const MatchContext&) = delete;
    MatchContext& operator=(const MatchContext&) = delete;
    ~MatchContext();

    // Returns the context to hand to PCRE2.
    pcre2_match_context* get() const { return context_; }

    // Sets the match steps each start position may take from now on.
    void limitSteps(std::uint32_t steps)
    {
        // A find-all sets the same limit once a search: PCRE2's setter is a call into it.
        if (steps != steps_) {
            pcre2_set_match_limit(context_, steps);
            steps_ = steps;
        }
    }

    // Has PCRE2 call callout with data at the pattern's callouts from now on. Set only when it
    // changes: a find-all sets the same once a search. Patterns without callouts never call it.
    void callOut(int (*callout)(pcre2_callout_block*, void*), void* data)
    {
        if (callout != callout_ || data != calloutData_) {
            pcre2_set_callout(context_, callout, data);
            callout_ = callout;
            calloutData_ = data;
        }
    }

private:
    pcre2_jit_stack* jitStack_ = nullptr;
    pcre2_match_context* context_ = nullptr;
    std::uint32_t steps_ = matchLimit;
    int (*callout_)(pcre2_callout_block*, void*) = nullptr;
    void* calloutData_ = nullptr;
};

// Returns this thread's match context.
MatchContext& limitedMatchContext();

}

#pragma once
// The one match iterator of the engine. A search decodes only a window of the text around its
// start: decoding the whole text on every call of a find-all would make it quadratic.
#include "DecodedWindow.h"
#include "Pattern.h"
#include "RawSkip.h"
#include "TimeBudget.h"

#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace engine {

// How a search decodes and matches the text. The default is the engine's own way; tests choose
// others and compare their answers with it.
struct SearchMode {
    // Bytes of text the first window decodes, and the most it grows to while it slides on without
    // a match, never more than 16 KiB (a partial match still grows a window beyond that). A first
    // size of 0 decodes the whole text with all of it as context: the plain search.
    std::size_t firstWindow = 8;
    std::size_t mostWindow = 16 * 1024;
    bool jit = true;                 // false: the interpreter even where the pattern has the JIT
    // Where the pattern has a byte automaton: it searches where it is the faster (where a match's
    // first byte never ends a pair: README, "The pattern dialect"), every time, or never.
    enum class Automaton { whenFaster, always, never } automaton = Automaton::whenFaster;
    bool positionByPosition = false; // every window one start position at a time, as after it ran
                                     // out of match steps
};

// The pattern's runs of units to stop at (CompiledPattern::stopRuns), as the bounds a scan of
// decoded units compares eight at a time with.
struct StopScan {
    explicit StopScan(const CompiledPattern& pattern)
    {
#if defined(__SSE2__)
        // Signed comparisons: units from 0x8000 on compare below every run.
        for (std::size_t run = 0; run < pattern.stopRunCount; ++run) {
            belowFirst[run] = _mm_set1_epi16(static_cast<short>(pattern.stopRuns[run].first - 1));
            aboveLast[run] = _mm_set1_epi16(static_cast<short>(pattern.stopRuns[run].second + 1));
        }
#else
        (void)pattern;
#endif
    }
#if defined(__SSE2__)
    __m128i belowFirst[4];
    __m128i aboveLast[4];
#endif
};

// Searches one compiled pattern in one text of code-page bytes; offsets are bytes of that text. It
// steps over what begins no match with the skips it is made of, whose pattern, text and budget it
// shares.
class Matcher : private RawSkip {
public:
    // Searches text with the given mode, within the command's budget.
    Matcher(CompiledPattern& pattern, const char* text, std::size_t size, const SearchMode& mode,
            TimeBudget& budget);
    Matcher(const Matcher&) = delete;
    Matcher& operator=(const Matcher&) = delete;
    ~Matcher();

    // Returns true and keeps the match when one begins at or after start (a character boundary);
    // throws GaveUp when a limit stops the search.
    bool find(std::size_t start);

    // Returns the first byte of the last match found.
    std::size_t begin() const { return begin_; }

    // Returns the byte after the last match found.
    std::size_t end() const { return end_; }

    // Returns the number of capturing groups of the pattern.
    std::uint32_t groupCount() const { return pattern_.captureCount; }

    // Returns true and stores the bytes group g took in the last match, false when it took no part.
    bool group(std::uint32_t g, std::size_t& begin, std::size_t& end);

    // Returns the text's first byte.
    const char* text() const { return reinterpret_cast<const char*>(text_); }

    // Returns the text's size in bytes.
    std::size_t size() const { return size_; }

private:
    bool findFrom(std::size_t start);
    bool findByPcre2(std::size_t start);
    int matchWindow(std::uint32_t options, std::size_t steps);
    int matchStretch(std::size_t fromUnit, std::size_t lastStart, std::uint32_t options, std::size_t steps);
    int matchPossibleStarts(std::size_t fromUnit, std::size_t lastStart, std::uint32_t options);
    std::size_t nextPossibleStart(const StopScan& scan, std::size_t unit, std::size_t end, std::size_t fromUnit) const;
    bool mayBeginAt(std::size_t unit, std::size_t fromUnit) const;
    bool secondMayFollow(std::size_t unit) const;
    int matchEachPosition(std::size_t fromUnit, std::size_t lastStart, std::uint32_t options);
    int match(std::size_t fromUnit, std::uint32_t options);
    int matchOnce(std::size_t fromUnit, std::uint32_t options);
    int jitMatchAfterLf(std::size_t fromUnit, std::uint32_t options, int result);
    static int onCallout(pcre2_callout_block* block, void* matcher);
    std::size_t nearByte(std::size_t unit) const;
    void takeUnits();
    void keepUnits();
    void beginSearch(std::size_t from, std::size_t span);
    bool unitOf(std::size_t from, std::size_t& unit) const;
    bool resumeWindow(std::size_t from, std::size_t fromUnit, std::size_t span);
    void startWindow(std::size_t from, std::size_t span);
    void growWindow(std::size_t span);
    std::size_t contextBegin(std::size_t from, std::size_t& characters) const;
    std::size_t decode(std::size_t from, std::size_t target, std::size_t limit);
    std::size_t byteOffset(std::size_t unit) const;

    MatchContext* context_ = nullptr; // from the first window on
    const SearchMode& mode_;
    UnitBuffer units_;             // the decoded window, context first, in its first place_.unitCount
    bool held_ = false;            // units_ holds a window of this text
    WindowPlace place_;            // where that window lies
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    bool groupsPending_ = false;   // the automaton found the last match: PCRE2 has not found its groups
    std::size_t calloutWork_ = 0;  // steps and compared units since the callouts last read the clock
    std::size_t calloutUnit_ = 0;  // where the match stood at the last callout
    const char* calloutStop_ = nullptr; // why a callout ended the match
};

}

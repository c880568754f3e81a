#pragma once
// The one match iterator of the engine. A search decodes only a window of the text around its
// start: decoding the whole text on every call of a find-all would make it quadratic.
#include "Control.h"
#include "Pattern.h"

#include <chrono>
#include <cstddef>
#include <optional>
#include <stdexcept>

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

// Thrown when a search gives up before its answer is complete; what() is the reason.
class GaveUp : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Why a command stopped when its caller cancelled it.
inline constexpr const char* cancelledReason = "Cancelled";

// A monotonic clock that reads in a few nanoseconds, with a resolution of a few milliseconds:
// enough for budgets of seconds, and cheap enough to read between the searches of a find-all.
struct CoarseClock {
    using duration = std::chrono::nanoseconds;
    using rep = duration::rep;
    using period = duration::period;
    using time_point = std::chrono::time_point<CoarseClock>;
    static constexpr bool is_steady = true;
    static time_point now() noexcept;
};

// The time one command (a find-all, a replace, a split) may take: 1.5 seconds plus half a second
// for each MiB of text it has scanned, however many searches it makes. The clock starts at the
// first check: the work before it is bounded by what a search may do without reading the clock.
class TimeBudget {
public:
    // Starts a command whose first search begins at byte start.
    explicit TimeBudget(std::size_t start) : start_(start) {}

    // Lets control (nullptr: none) watch the command from now on: every poll, count and check
    // tells it how far the command got, and stops the command once control is cancelled.
    void watchBy(rgx_control* control) { control_ = control; }

    // Returns cancelledReason when the command must stop because its caller cancelled it, having
    // scanned up to byte scanned, or nullptr. Reads no clock: cheap enough for inner loops.
    const char* cancelReason(std::size_t scanned)
    {
        return control_ && reportProgress(*control_, scanned) ? cancelledReason : nullptr;
    }

    // Throws GaveUp when the caller cancelled the command, having scanned up to byte scanned.
    void poll(std::size_t scanned)
    {
        if (const char* reason = cancelReason(scanned))
            throw GaveUp(reason);
    }

    // Counts a search of the command, which polls; every so many searches reads the clock and
    // throws GaveUp when the command is over its budget, having scanned up to byte scanned.
    void countSearch(std::size_t scanned)
    {
        poll(scanned);
        if (++searches_ % searchesBetweenChecks == 0)
            check(scanned);
    }

    // Throws GaveUp when the command must stop, having scanned up to byte scanned.
    void check(std::size_t scanned);

    // Returns why the command must stop, having scanned up to byte scanned (over its budget, or
    // cancelled by the caller), or nullptr when it may go on.
    const char* stopReason(std::size_t scanned);

private:
    // A search that reads no clock does at most two small windows of bounded match steps, so
    // this many of them stay well below a second.
    static constexpr unsigned searchesBetweenChecks = 16;

    std::size_t start_;
    unsigned searches_ = 0;
    std::optional<CoarseClock::time_point> started_;
    rgx_control* control_ = nullptr;
};

// Decoded units in memory from malloc, grown by realloc: a large buffer then grows by remapping its
// pages rather than by a copy beside the old ones, so that a window grown to the end of a long line
// needs little more than its own size.
class UnitBuffer {
public:
    UnitBuffer() = default;
    UnitBuffer(const UnitBuffer&) = delete;
    UnitBuffer& operator=(const UnitBuffer&) = delete;
    ~UnitBuffer();

    // Returns the first unit.
    char16_t* data() const { return data_; }

    // Returns how many units the buffer holds room for.
    std::size_t size() const { return size_; }

    char16_t& operator[](std::size_t i) { return data_[i]; }
    char16_t operator[](std::size_t i) const { return data_[i]; }

    // Makes room for at least units, keeping the content; throws std::bad_alloc.
    void reserve(std::size_t units);

    // Exchanges the two buffers.
    void swap(UnitBuffer& other) noexcept;

private:
    char16_t* data_ = nullptr;
    std::size_t size_ = 0;
};

// Searches one compiled pattern in one text of code-page bytes; offsets are bytes of that text.
class Matcher {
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
    bool findMember(std::size_t start);
    bool isMember(std::size_t position, std::size_t& bytes) const;
    int matchWindow(std::uint32_t options, std::size_t steps);
    int matchStretch(std::size_t fromUnit, std::size_t lastStart, std::uint32_t options, std::size_t steps);
    int matchEachPosition(std::size_t fromUnit, std::size_t lastStart, std::uint32_t options);
    int match(std::size_t fromUnit, std::uint32_t options);
    int matchOnce(std::size_t fromUnit, std::uint32_t options);
    int jitMatchAfterLf(std::size_t fromUnit, std::uint32_t options, int result);
    static int onCallout(pcre2_callout_block* block, void* matcher);
    std::size_t nearByte(std::size_t unit) const;
    std::size_t possibleStart(std::size_t from);
    std::size_t beforeRequired(std::size_t from);
    std::size_t runBeforeRequired(std::size_t from);
    void takeUnits();
    void keepUnits();
    void beginSearch(std::size_t from, std::size_t span);
    bool unitOf(std::size_t from, std::size_t& unit) const;
    bool resumeWindow(std::size_t from, std::size_t fromUnit, std::size_t span);
    void startWindow(std::size_t from, std::size_t span);
    void growWindow(std::size_t span);
    std::size_t contextBegin(std::size_t from, std::size_t& characters) const;
    std::size_t previousBoundary(std::size_t boundary) const;
    bool leadRunIsOdd(std::size_t boundary, std::size_t end) const;
    std::size_t decode(std::size_t from, std::size_t target, std::size_t limit);
    std::size_t byteOffset(std::size_t unit) const;

    CompiledPattern& pattern_;
    MatchContext* context_ = nullptr; // from the first window on
    const SearchMode& mode_;
    TimeBudget& budget_;
    const unsigned char* text_;
    std::size_t size_;
    UnitBuffer units_;             // the decoded window, context first, in its first unitCount_
    std::size_t unitCount_ = 0;    // units; the buffer beyond them is spare room, never cleared
    bool held_ = false;            // units_ holds a window of this text
    std::size_t contextBegin_ = 0; // byte where the window's context begins
    // Byte and unit from which the characters were decoded up to the text's end as the limit of a
    // pair; before it they end there exactly.
    std::size_t ownStart_ = 0;
    std::size_t ownStartUnit_ = 0;
    std::size_t windowStart_ = 0;  // byte where this window's search begins
    std::size_t startUnit_ = 0;    // its unit in units_
    std::size_t windowEnd_ = 0;    // byte after the last decoded character
    // A boundary in the window past ownStart_ and its unit, from where the unit of the next
    // search's start is counted: the end of the last match.
    std::size_t knownByte_ = 0;
    std::size_t knownUnit_ = 0;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    bool groupsPending_ = false;   // the automaton found the last match: PCRE2 has not found its groups
    std::size_t calloutWork_ = 0;  // steps and compared units since the callouts last read the clock
    std::size_t calloutUnit_ = 0;  // where the match stood at the last callout
    const char* calloutStop_ = nullptr; // why a callout ended the match
    // The last answer of beforeRequired: from requiredFrom_ on, the required character is first at
    // requiredAt_ (the text's end: nowhere), and a match may begin at requiredBegin_ at the earliest.
    // Windows that slide on towards that character need not look for it again.
    bool requiredKnown_ = false;
    std::size_t requiredFrom_ = 0;
    std::size_t requiredAt_ = 0;
    std::size_t requiredBegin_ = 0;
};

}

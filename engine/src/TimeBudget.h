#pragma once
// The time and the caller's cancelling that bound one command of the engine.
#include "Control.h"

#include <chrono>
#include <cstddef>
#include <optional>
#include <stdexcept>

namespace engine {

// Bytes that a loop over the raw text (decoding, stepping over what begins no match) goes on
// between polls of the caller's control: well under a millisecond at the loops' speeds.
inline constexpr std::size_t bytesBetweenPolls = 256 << 10;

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

    // Starts the clock unless it runs already; reads it only then, so cheap enough for every search.
    void startClock()
    {
        if (!started_)
            started_ = CoarseClock::now();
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

}

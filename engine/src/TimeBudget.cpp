#include "TimeBudget.h"

#include <time.h>

namespace engine {

namespace {

using Clock = CoarseClock;

// A command may take this long, plus an allowance for each byte it has decoded past its first
// start: a sparse search of a large text goes on at any sane rate (2 MiB a second; the slowest
// presets find all their matches at 14 MB/s or more), while a pattern that makes little headway
// stops near the base. It is wall time: PCRE2 reports no count of the work a match did, only a
// limit that cuts it off.
constexpr Clock::duration commandBudget = std::chrono::milliseconds(1500);
constexpr Clock::duration budgetPerMebibyte = std::chrono::milliseconds(500);

// Why a command stopped once its time budget was spent.
constexpr const char* tooSlow = "Regular expression too slow: time limit exceeded";

}

CoarseClock::time_point CoarseClock::now() noexcept
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return time_point(std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec));
}

const char* TimeBudget::stopReason(std::size_t scanned)
{
    if (const char* reason = cancelReason(scanned))
        return reason;
    const Clock::time_point now = Clock::now();
    if (!started_) {
        started_ = now;
        return nullptr;
    }
    const std::size_t bytes = scanned > start_ ? scanned - start_ : 0;
    return now - *started_ > commandBudget + bytes * budgetPerMebibyte / (1 << 20) ? tooSlow : nullptr;
}

void TimeBudget::check(std::size_t scanned)
{
    if (const char* reason = stopReason(scanned))
        throw GaveUp(reason);
}

}

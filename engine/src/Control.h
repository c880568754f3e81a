#pragma once
// What a caller on another thread sees of this thread's calls, and how it stops them.
#include "rgx.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

struct rgx_control {
    std::atomic<bool> cancelled{false};
    std::atomic<std::int64_t> progress{0};
};

namespace engine {

// Returns the control watching this thread's calls, or nullptr.
rgx_control* watchingControl() noexcept;

// Lets control watch this thread's calls; nullptr: none.
void watchBy(rgx_control* control) noexcept;

// Tells the watching control, if any, that the call has scanned up to byte scanned, and returns
// true when that control has been cancelled.
bool reportProgress(std::size_t scanned) noexcept;

}

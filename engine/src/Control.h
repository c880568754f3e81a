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

// Tells control that the call has scanned up to byte scanned, and returns true when control has
// been cancelled. Cheap enough for every search of a dense find-all: two relaxed loads, and a
// store only when the call got further.
inline bool reportProgress(rgx_control& control, std::size_t scanned) noexcept
{
    // Only the watched thread writes, so a load and a store keep the progress from going back.
    const auto reached = static_cast<std::int64_t>(scanned);
    if (reached > control.progress.load(std::memory_order_relaxed))
        control.progress.store(reached, std::memory_order_relaxed);
    return control.cancelled.load(std::memory_order_relaxed);
}

}

#include "Control.h"

namespace engine {

namespace {

thread_local rgx_control* watching = nullptr;

}

rgx_control* watchingControl() noexcept { return watching; }

void watchBy(rgx_control* control) noexcept { watching = control; }

bool reportProgress(std::size_t scanned) noexcept
{
    rgx_control* control = watching;
    if (!control)
        return false;
    // Only the watched thread writes, so a load and a store keep the progress from going back.
    const auto reached = static_cast<std::int64_t>(scanned);
    if (reached > control->progress.load(std::memory_order_relaxed))
        control->progress.store(reached, std::memory_order_relaxed);
    return control->cancelled.load(std::memory_order_relaxed);
}

}

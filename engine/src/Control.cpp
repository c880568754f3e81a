/*
 * Holds one control pointer per thread, null until watchBy sets it.
 */
#include "Control.h"

namespace engine {

namespace {

thread_local rgx_control* watching = nullptr;

}

rgx_control* watchingControl() noexcept { return watching; }

void watchBy(rgx_control* control) noexcept { watching = control; }

}

/*
 * Ties the engine's control handle to an object's lifetime, and watching to a scope.
 */
#include "regex/RegexControl.h"

#include "rgx.h"

#include <new>

TRegexControl::TRegexControl() : control_(rgx_control_new())
{
    if (!control_)
        throw std::bad_alloc();
}

TRegexControl::~TRegexControl() { rgx_control_free(control_); }

void TRegexControl::Cancel() noexcept { rgx_cancel(control_); }

std::int64_t TRegexControl::Progress() const noexcept { return rgx_progress(control_); }

TRegexControl::Watching::Watching(TRegexControl& control) noexcept { rgx_watch(control.control_); }

// Clears the watch instead of restoring an earlier one, so nested Watching objects end it early.
TRegexControl::Watching::~Watching() { rgx_watch(nullptr); }

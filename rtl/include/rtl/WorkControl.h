#pragma once
// TWorkControl: how far a long piece of work has got, and whether it is asked to stop, shared by
// the thread that does the work and any thread that watches it. One control serves one work.
//
//     TWorkControl control;                  // the watching thread
//     LoadTextFile(name, control);           // the working thread: reports and looks in steps
//     control.Share(); control.Cancel();     // the watching thread, meanwhile
#include "rtl/Exception.h"

#include <algorithm>
#include <atomic>
#include <cstdint>

class TWorkControl {
public:
    // Asks the work to stop, from any thread: it gives up at its next look.
    void Cancel() noexcept { cancelled_.store(true, std::memory_order_relaxed); }
    // Returns true once the work was asked to stop.
    bool Cancelled() const noexcept { return cancelled_.load(std::memory_order_relaxed); }
    // The work's look between two steps: raises Exception "Cancelled" once it was asked to stop.
    void ThrowIfCancelled() const
    {
        if (Cancelled()) {
            gaveUp_.store(true, std::memory_order_relaxed);
            throw Exception("Cancelled");
        }
    }
    // Returns true when the work gave up at a look because it was asked to stop: a work that was
    // past its last look and failed otherwise did not.
    bool GaveUp() const noexcept { return gaveUp_.load(std::memory_order_relaxed); }

    // Sets how many units the work has to do, and how many of them are done (the working thread).
    void SetTotal(std::int64_t total) noexcept { total_.store(total, std::memory_order_relaxed); }
    void SetDone(std::int64_t done) noexcept { done_.store(done, std::memory_order_relaxed); }
    // Returns the share of the work done, from 0 to 1; 0 while its size is not known.
    double Share() const noexcept
    {
        const std::int64_t total = total_.load(std::memory_order_relaxed);
        if (total <= 0)
            return 0;
        return std::clamp(static_cast<double>(done_.load(std::memory_order_relaxed)) / static_cast<double>(total), 0.0,
                          1.0);
    }

private:
    std::atomic<bool> cancelled_{false};
    mutable std::atomic<bool> gaveUp_{false};
    std::atomic<std::int64_t> total_{0};
    std::atomic<std::int64_t> done_{0};
};

#pragma once
// TRegexControl: lets another thread cancel the unit's calls that one thread makes, and read how
// far they have scanned their text. One control serves one command:
//
//     TRegexControl control;                          // the window's thread
//     // the worker thread:
//     const TRegexControl::Watching watching(control);
//     RegexFindAll(text, pattern, 0);                  // raises Exception "Cancelled" once cancelled
//     // the window's thread, meanwhile:
//     control.Progress(); control.Cancel();
#include <cstdint>

struct rgx_control;

class TRegexControl {
public:
    // Makes a control, not cancelled and at progress 0; raises std::bad_alloc when memory is short.
    TRegexControl();
    // No thread may still be watched by the control.
    ~TRegexControl();
    TRegexControl(const TRegexControl&) = delete;
    TRegexControl& operator=(const TRegexControl&) = delete;

    // Asks the watched calls to stop, from any thread: they give up soon, with Exception "Cancelled".
    void Cancel() noexcept;
    // Returns, from any thread, the farthest byte offset of the text that the watched calls scanned.
    std::int64_t Progress() const noexcept;

    // While it lives, control watches the unit's calls that the thread which made it makes.
    class Watching {
    public:
        explicit Watching(TRegexControl& control) noexcept;
        ~Watching();
        Watching(const Watching&) = delete;
        Watching& operator=(const Watching&) = delete;
    };

private:
    rgx_control* control_;
};

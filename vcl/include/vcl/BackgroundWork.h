#pragma once
// Long work off the window's thread: a handler hands the part of a command that can take long to
// runInBackground and goes on with its own steps when the work has ended, so that the order of
// its steps stays as it is, while the window goes on painting and answering the system.
//
//     TRegexControl control;
//     vcl::runInBackground(*StatusBar_ZHuangTai, [&] { matches = RegexFindAll(text, pattern, 0); },
//                          {[&] { return share(control.Progress()); }, [&] { control.Cancel(); },
//                           [] { return true; }});
#include "vcl/StatusBar.h"

#include <functional>

namespace vcl {

// Raised by runInBackground when the user cancelled the work and the work gave up. No error: the
// handler wrapper (runHandler) shows no report for it.
class WorkCancelled {};

// What the window asks of a work, from the window's thread: the share of it done (0 to 1), to
// stop soon, and, once it has failed after that, whether it failed by stopping (a save past the
// point where it may stop can still fail otherwise, and that failure must be reported).
struct WorkWatch {
    std::function<double()> share;
    std::function<void()> cancel;
    std::function<bool()> stopped;
};

// Runs work on a worker thread and returns when it has ended, raising again what it raised.
// Meanwhile the window's thread paints and answers the system, but the user's input reaches only
// bar's cancel button: a click on it, Escape and the closing of a window ask the work to stop
// (the window stays open), and every other key, click, wheel turn or drop is dropped. After about
// 300 ms bar shows the share done and the cancel button. Raises WorkCancelled when the work
// stopped as the user asked; a work that ended well all the same keeps its result. Should the
// application quit meanwhile, the work is asked to stop and awaited.
void runInBackground(TStatusBar& bar, const std::function<void()>& work, const WorkWatch& watch);

}

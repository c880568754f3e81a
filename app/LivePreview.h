#pragma once
// LivePreview: while the user edits a tab's pattern box (or the Replace tab's replacement), the
// input pane's marks and the status line follow the pattern as it stands, as that tab's run command
// would mark and count them. The work runs on a thread of its own after a pause in the typing, and
// the next keystroke drops it unseen. The result pane and the pattern box are left as they are.
//
// The thread reads the input pane's bytes in place: every change of the pane drops the preview and
// waits for its thread first (TextPane::aboutToChange), as a tab change and closing the window do.
#include "rtl/AnsiString.h"

#include <QObject>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

class QTabWidget;
class TComboBox;
class TEdit;
class TMemo;
class TStatusBar;
class TRegexControl;

class LivePreview : public QObject {
    Q_OBJECT
public:
    // The run command a tab's preview stands for.
    enum class Command { Search, Replace, Split };
    // A tab's boxes: its pattern, and for Replace the replacement.
    struct Tab {
        Command command;
        TComboBox* pattern;
        TEdit* replacement;
    };
    // What the window does with a pattern: strip drops its label as the run commands do; marked is
    // told of the pattern whose marks the input pane shows from now on.
    struct Window {
        QTabWidget* tabs;
        TMemo* input;
        TStatusBar* status;
        std::function<AnsiString(const AnsiString&)> strip;
        std::function<void(const AnsiString&)> marked;
    };

    // The pause in the typing before a preview starts, and how long one may run before it stops.
    static constexpr std::chrono::milliseconds pause{200};
    static constexpr std::chrono::milliseconds limit{2000};

    // Previews each tab's edits in window; parent owns it.
    LivePreview(const std::vector<Tab>& tabs, Window window, QObject* parent);
    ~LivePreview() override;

    // Stops the preview waiting or running and waits for its thread: its result is never shown.
    void drop();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Outcome;

    void edited(const Tab& tab);
    void start();
    void stop();
    void finish(std::uint64_t run, const std::shared_ptr<Outcome>& outcome);
    void cancelRunning();
    void join();

    Window window_;
    QTimer pause_;
    QTimer limit_;
    Tab pending_{};
    AnsiString pattern_;           // the bare pattern of the preview running
    std::uint64_t run_ = 0;        // a result shows only if no keystroke or drop came since its start
    std::thread thread_;
    std::unique_ptr<TRegexControl> control_;
    std::atomic<bool> stopped_{false}; // the running preview ran past the limit
};

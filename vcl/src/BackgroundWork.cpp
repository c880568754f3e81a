#include "vcl/BackgroundWork.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QKeyEvent>
#include <QTimer>

#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

namespace {

// How long a work runs before the bar shows its progress, and how often the progress is read.
constexpr qint64 progressDelayMs = 300;
constexpr int progressIntervalMs = 50;

// Takes the user's input from every window of the program while a work runs: only the cancel
// button's mouse events get through; Escape and the user's closing of a window ask the work to stop.
class InputWhileWorking : public QObject {
public:
    InputWhileWorking(const QObject* cancelButton, std::function<void()> cancel)
        : cancelButton_(cancelButton), cancel_(std::move(cancel))
    {
        qApp->installEventFilter(this);
    }
    ~InputWhileWorking() override { qApp->removeEventFilter(this); }
    InputWhileWorking(const InputWhileWorking&) = delete;
    InputWhileWorking& operator=(const InputWhileWorking&) = delete;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::ShortcutOverride:
        case QEvent::KeyPress:
            if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
                cancel_();
            // An accepted override keeps the key from every shortcut.
            event->accept();
            return true;
        case QEvent::KeyRelease:
        case QEvent::Shortcut:
        case QEvent::InputMethod:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
        case QEvent::ToolTip:
        case QEvent::WhatsThis:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TabletPress:
        case QEvent::TabletRelease:
        case QEvent::NativeGesture:
            return true;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
            // A window hands the click on to the widget under the mouse, where it is judged.
            return watched->isWidgetType() && watched != cancelButton_;
        case QEvent::Close:
            // The user's closing comes from the window system; the program's own (a tooltip that
            // goes) is let be.
            if (watched->isWidgetType() && event->spontaneous()) {
                cancel_();
                event->ignore();
                return true;
            }
            return false;
        default:
            return false;
        }
    }

private:
    const QObject* cancelButton_;
    std::function<void()> cancel_;
};

// The one worker thread, which lives as long as the program: what a thread keeps for itself (the
// engine's compiled patterns and their tables) stays from one command to the next.
class Worker {
public:
    static Worker& instance()
    {
        static Worker worker;
        return worker;
    }

    // Has the worker run job; it is idle, since the window runs one work at a time.
    void start(std::function<void()> job)
    {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            job_ = std::move(job);
        }
        wake_.notify_one();
    }

private:
    Worker() : thread_([this] { serve(); }) {}
    ~Worker()
    {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_one();
        thread_.join();
    }

    void serve()
    {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                wake_.wait(lock, [this] { return stopping_ || job_; });
                if (!job_)
                    return;
                job = std::move(job_);
                job_ = nullptr;
            }
            job();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::function<void()> job_;
    bool stopping_ = false;
    std::thread thread_; // last: it starts once the rest is made
};

// The bar's progress, hidden again when the work ends, however it ends.
class ShownProgress {
public:
    explicit ShownProgress(TStatusBar& bar) : bar_(bar) {}
    ~ShownProgress() { bar_.HideProgress(); }
    ShownProgress(const ShownProgress&) = delete;
    ShownProgress& operator=(const ShownProgress&) = delete;

private:
    TStatusBar& bar_;
};

}

namespace vcl {

void runInBackground(TStatusBar& bar, const std::function<void()>& work, const WorkWatch& watch)
{
    QEventLoop untilEnded;
    bool cancelAsked = false;
    const auto cancel = [&] {
        if (!cancelAsked) {
            cancelAsked = true;
            watch.cancel();
        }
    };
    const ShownProgress shownProgress(bar);
    const InputWhileWorking input(bar.CancelButton(), cancel);
    const QMetaObject::Connection clicked = QObject::connect(&bar, &TStatusBar::CancelClicked, &untilEnded, cancel);

    QElapsedTimer running;
    running.start();
    QTimer progress;
    progress.setInterval(progressIntervalMs);
    QObject::connect(&progress, &QTimer::timeout, &untilEnded, [&] {
        if (running.elapsed() >= progressDelayMs)
            bar.ShowProgress(watch.share());
    });
    progress.start();

    std::exception_ptr raised;
    std::mutex ending;
    std::condition_variable ended;
    bool done = false;
    Worker::instance().start([&] {
        try {
            work();
        } catch (...) {
            raised = std::current_exception();
        }
        const std::lock_guard<std::mutex> lock(ending);
        done = true;
        QMetaObject::invokeMethod(&untilEnded, &QEventLoop::quit, Qt::QueuedConnection);
        ended.notify_one();
    });
    untilEnded.exec();
    // The loop also ends when the application quits: the work is asked to stop and its end awaited
    // all the same, since it reads what this frame holds.
    std::unique_lock<std::mutex> lock(ending);
    if (!done)
        cancel();
    ended.wait(lock, [&] { return done; });
    QObject::disconnect(clicked);
    if (raised) {
        if (cancelAsked && watch.stopped())
            throw WorkCancelled();
        std::rethrow_exception(raised);
    }
}

}

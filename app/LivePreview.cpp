#include "LivePreview.h"

#include "Findings.h"

#include "regex/Regex.h"
#include "regex/RegexControl.h"
#include "vcl/Application.h"
#include "vcl/ComboBox.h"
#include "vcl/Edit.h"
#include "vcl/Memo.h"
#include "vcl/StatusBar.h"

#include <QEvent>
#include <QLineEdit>
#include <QTabWidget>

#include <utility>

// The result of one preview, worked out on its thread.
struct LivePreview::Outcome {
    textpane::Marks marks; // none when the line says why nothing is marked
    AnsiString line;
};

namespace {

// What one preview works on: the text is the input pane's own bytes, which nothing changes while
// the preview runs.
struct Job {
    LivePreview::Command command;
    AnsiString pattern;
    AnsiString replacement;
    const AnsiString* text;
};

// What the status line says of a preview stopped at the limit.
AnsiString stoppedLine()
{
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(LivePreview::limit).count();
    return said(u"预览超过 ") + grouped(static_cast<std::size_t>(seconds)) + said(u" 秒，已停止；点击按钮可完整运行");
}

// Runs the job as its run command runs the engine, and reports it in the command's words.
MatchReport preview(const Job& job, textpane::Marks& marks)
{
    const auto started = std::chrono::steady_clock::now();
    const auto took = [started] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    };
    switch (job.command) {
    case LivePreview::Command::Search:
        marks = marksOf(*RegexFindAll(*job.text, job.pattern, 0));
        return matchReport(job.pattern, marks.size(), u"找到 ", marks.size(), u" 处匹配", took());
    case LivePreview::Command::Replace: {
        AnsiString output;
        if (!RegexReplace(*job.text, job.pattern, output, job.replacement, 0, markInto(marks)))
            marks = {};
        return matchReport(job.pattern, marks.size(), u"替换了 ", marks.size(), u" 处匹配", took());
    }
    case LivePreview::Command::Split: {
        const std::size_t pieces = static_cast<std::size_t>(RegexSplit(*job.text, job.pattern, 0, markInto(marks))->Count());
        return matchReport(job.pattern, marks.size(), u"分割成 ", pieces, u" 段", took());
    }
    }
    return {};
}

}

LivePreview::LivePreview(const std::vector<Tab>& tabs, Window window, QObject* parent)
    : QObject(parent), window_(std::move(window))
{
    pause_.setSingleShot(true);
    pause_.setInterval(pause);
    limit_.setSingleShot(true);
    limit_.setInterval(limit);
    connect(&pause_, &QTimer::timeout, this, [this] { vcl::runHandler([this] { start(); }); });
    connect(&limit_, &QTimer::timeout, this, &LivePreview::stop);
    for (const Tab& tab : tabs) {
        connect(tab.pattern->lineEdit(), &QLineEdit::textEdited, this, [this, tab] { edited(tab); });
        // A preset chosen from the list, by the mouse or the arrow keys.
        connect(tab.pattern, &QComboBox::textActivated, this, [this, tab] { edited(tab); });
        if (tab.replacement)
            connect(tab.replacement, &QLineEdit::textEdited, this, [this, tab] { edited(tab); });
    }
    connect(window_.input, &TMemo::aboutToChange, this, &LivePreview::drop);
    connect(window_.tabs, &QTabWidget::currentChanged, this, &LivePreview::drop);
    window_.input->window()->installEventFilter(this);
}

LivePreview::~LivePreview() { drop(); }

bool LivePreview::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Close)
        drop();
    return QObject::eventFilter(watched, event);
}

void LivePreview::drop()
{
    pause_.stop();
    cancelRunning();
    join();
}

// A keystroke: the preview running goes unseen, and a new one starts after the pause. The thread
// is not waited for here, so that the keystroke shows at once; it ends before the next starts.
void LivePreview::edited(const Tab& tab)
{
    pending_ = tab;
    cancelRunning();
    pause_.start();
}

void LivePreview::cancelRunning()
{
    ++run_;
    limit_.stop();
    if (control_)
        control_->Cancel();
}

void LivePreview::join()
{
    if (thread_.joinable())
        thread_.join();
    control_.reset();
}

void LivePreview::start()
{
    join();
    control_ = std::make_unique<TRegexControl>();
    stopped_ = false;
    Job job{pending_.command, window_.strip(pending_.pattern->Text()),
            pending_.replacement ? pending_.replacement->Text() : AnsiString(), &window_.input->Text()};
    pattern_ = job.pattern;
    const std::uint64_t run = ++run_;
    thread_ = std::thread([this, run, job = std::move(job), control = control_.get()] {
        const TRegexControl::Watching watching(*control);
        auto outcome = std::make_shared<Outcome>();
        try {
            outcome->line = preview(job, outcome->marks).line;
        } catch (...) {
            outcome->marks = {};
            outcome->line = stopped_ ? stoppedLine() : vcl::exceptionMessage();
        }
        QMetaObject::invokeMethod(this, [this, run, outcome] { finish(run, outcome); }, Qt::QueuedConnection);
    });
    limit_.start();
}

// Past the limit: the preview gives up and says so in place of its marks.
void LivePreview::stop()
{
    stopped_ = true;
    control_->Cancel();
}

void LivePreview::finish(std::uint64_t run, const std::shared_ptr<Outcome>& outcome)
{
    if (run != run_)
        return;
    limit_.stop();
    join();
    window_.input->setMarks(std::move(outcome->marks));
    window_.marked(pattern_);
    window_.status->SetText(outcome->line);
}

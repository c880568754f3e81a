#include "Main.h"

#include "Findings.h"
#include "LivePreview.h"

// The generated builder names its parameter after the window, as the global Form_Main is named.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
#include "ui_Main.h"
#pragma GCC diagnostic pop

#include "codepage/cp936.h"
#include "regex/RegexControl.h"
#include "rtl/TMemoryStream.h"
#include "vcl/Application.h"
#include "vcl/BackgroundWork.h"

#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QShortcut>

#include <algorithm>
#include <climits>
#include <limits>
#include <string>
#include <vector>

TForm_Main* Form_Main = nullptr;

namespace {

// The label marker 】 in code page 936, compared as bytes whatever the locale.
constexpr char labelMarker[] = "\xA1\xBF";

// The busy cursor, shown from the guard's making to its end, also when an exception ends a command,
// before the exception's report is shown.
class BusyCursor {
public:
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

// Enter in a pattern box clicks its tab's run button. The key goes no further, so the box does
// nothing else with it and the command runs exactly as a click runs it.
class EnterClicks : public QObject {
public:
    EnterClicks(QToolButton* button, QObject* parent) : QObject(parent), button_(button) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
            if (enter && !(key->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier))) {
                button_->click();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QToolButton* button_;
};
using textpane::Mark;
using textpane::Marks;

std::size_t markEnd(const Mark& mark) { return std::size_t{mark.begin} + mark.length; }

// Returns which of count items, each shown in the result followed by CR LF and lengthOf(i) bytes
// long, holds offset of the result; count when none does. Items of one line each are the lines.
template <typename LengthOf>
std::size_t itemAt(const TMemo& result, std::size_t offset, std::size_t count, LengthOf lengthOf)
{
    if (result.lineCount() == count + 1)
        return result.lineOf(offset);
    std::size_t begin = 0;
    for (std::size_t i = 0; i < count; ++i) {
        begin += lengthOf(i) + 2;
        if (offset < begin)
            return i;
    }
    return count;
}

// Returns a group's bytes as a tooltip shows them: at most forty characters, then "…".
AnsiString shortened(std::string_view bytes)
{
    constexpr std::size_t mostCharacters = 40;
    std::size_t end = 0;
    for (std::size_t characters = 0; end < bytes.size() && characters < mostCharacters; ++characters)
        end = codepage::nextCharacter(bytes, end);
    AnsiString shown(bytes.substr(0, end));
    if (end < bytes.size())
        shown += said(u"…");
    return shown;
}

std::unique_ptr<Ui::TForm_Main> describe(TForm_Main& form)
{
    auto description = std::make_unique<Ui::TForm_Main>();
    description->setupUi(&form);
    return description;
}

}

TForm_Main::TForm_Main()
    : description_(describe(*this)),
      StatusBar_ZHuangTai(description_->StatusBar_ZHuangTai),
      Panel_Memo(description_->Panel_Memo),
      Memo_New(description_->Memo_New),
      Splitter_ON(description_->Splitter_ON),
      Memo_Old(description_->Memo_Old),
      PageControl_CZCtrl(description_->PageControl_CZCtrl),
      TabSheet_Select(description_->TabSheet_Select),
      TabSheet_Replace(description_->TabSheet_Replace),
      Label1(description_->Label1),
      SpeedButton_CZDR(description_->SpeedButton_CZDR),
      Label2(description_->Label2),
      ComboBox_CZBDS(description_->ComboBox_CZBDS),
      SpeedButton_CZ(description_->SpeedButton_CZ),
      SpeedButton_CZBC(description_->SpeedButton_CZBC),
      Label3(description_->Label3),
      SpeedButton_THDR(description_->SpeedButton_THDR),
      Label4(description_->Label4),
      ComboBox_THBDS(description_->ComboBox_THBDS),
      SpeedButton_TH(description_->SpeedButton_TH),
      SpeedButton_THBC(description_->SpeedButton_THBC),
      Label5(description_->Label5),
      Edit_THMB(description_->Edit_THMB),
      TabSheet_FG(description_->TabSheet_FG),
      Label6(description_->Label6),
      SpeedButton_FGDR(description_->SpeedButton_FGDR),
      Label7(description_->Label7),
      ComboBox_FGBDS(description_->ComboBox_FGBDS),
      SpeedButton_FG(description_->SpeedButton_FG),
      SpeedButton_FGBC(description_->SpeedButton_FGBC),
      OpenDialog(new TOpenDialog(this)),
      SaveDialog(new TSaveDialog(this))
{
    // The caption carries the version the program is built with.
    setWindowTitle(QStringLiteral(SIFMARK_CAPTION));
    // Main.ui holds the family only: its format has no pixel sizes. Where the family is missing the
    // desktop's sans-serif stands in, and Chinese text falls back to the installed CJK font.
    QFont designed = font();
    designed.setPixelSize(11);
    designed.setStyleHint(QFont::SansSerif);
    setFont(designed);
    // The first stop of the tab order has the keyboard when the window first becomes active.
    Memo_New->setFocus();

    // F3 and Shift+F3 walk the marked matches wherever the keyboard is in the window.
    for (const bool forward : {true, false}) {
        auto* walk = new QShortcut(QKeySequence(forward ? Qt::Key_F3 : Qt::SHIFT | Qt::Key_F3), this);
        walk->setContext(Qt::WindowShortcut);
        connect(walk, &QShortcut::activated, this, [this, forward] { vcl::runHandler([&] { stepMatch(forward); }); });
    }
    connect(Memo_New, &TMemo::caretMoved, this, [this] { vcl::runHandler([this] { resultCaretMoved(); }); });
    connect(Memo_New, &TMemo::textChanged, this, [this] { forgetShown(); });
    // A new or edited input has lost the marks, so the count that went with them goes too.
    connect(Memo_Old, &TMemo::textChanged, this, [this] {
        forgetShown();
        StatusBar_ZHuangTai->SetText(AnsiString());
    });
    Memo_Old->SetMarkHints([this](std::size_t index) { return describeMark(index); });

    vcl::connectHandler(this, &TForm::OnShow, this, &TForm_Main::FormShow);
    vcl::connectHandler(SpeedButton_CZ, &QToolButton::clicked, this, &TForm_Main::SpeedButton_CZClick);
    vcl::connectHandler(SpeedButton_TH, &QToolButton::clicked, this, &TForm_Main::SpeedButton_THClick);
    vcl::connectHandler(SpeedButton_FG, &QToolButton::clicked, this, &TForm_Main::SpeedButton_FGClick);
    for (QToolButton* load : {SpeedButton_CZDR, SpeedButton_THDR, SpeedButton_FGDR})
        vcl::connectHandler(load, &QToolButton::clicked, this, &TForm_Main::SpeedButton_CZDRClick);
    for (QToolButton* save : {SpeedButton_CZBC, SpeedButton_THBC, SpeedButton_FGBC})
        vcl::connectHandler(save, &QToolButton::clicked, this, &TForm_Main::SpeedButton_CZBCClick);
    bindKeys();

    // The marks and the count follow a pattern as it is typed.
    using Command = LivePreview::Command;
    preview_ = std::make_unique<LivePreview>(
        std::vector<LivePreview::Tab>{{Command::Search, ComboBox_CZBDS, nullptr},
                                      {Command::Replace, ComboBox_THBDS, Edit_THMB},
                                      {Command::Split, ComboBox_FGBDS, nullptr}},
        LivePreview::Window{PageControl_CZCtrl, Memo_Old, StatusBar_ZHuangTai,
                            [this](const AnsiString& text) { return StripPatternLabel(text); },
                            [this](const AnsiString& pattern) {
                                forgetShown();
                                markedPattern_ = pattern;
                            }},
        this);
    // A command's marks and status line are its own: a preview still at work is dropped unseen.
    connect(this, &TForm_Main::commandStarting, preview_.get(), &LivePreview::drop);
}

// Keys for the buttons, which take no focus. Each key clicks the visible tab's button, so that the
// button's own handler runs through the same binding as a mouse click; the tooltips name the keys.
void TForm_Main::bindKeys()
{
    struct TabButtons {
        QWidget* tab;
        TComboBox* pattern;
        QToolButton* run;
        QToolButton* load;
        QToolButton* save;
    };
    const std::vector<TabButtons> tabs = {
        {TabSheet_Select, ComboBox_CZBDS, SpeedButton_CZ, SpeedButton_CZDR, SpeedButton_CZBC},
        {TabSheet_Replace, ComboBox_THBDS, SpeedButton_TH, SpeedButton_THDR, SpeedButton_THBC},
        {TabSheet_FG, ComboBox_FGBDS, SpeedButton_FG, SpeedButton_FGDR, SpeedButton_FGBC},
    };
    // The tooltips name the first `named` keys.
    const auto bind = [this, tabs](const QList<QKeySequence>& keys, qsizetype named, QToolButton* TabButtons::*button) {
        auto* shortcut = new QShortcut(this);
        shortcut->setKeys(keys);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, [this, tabs, button] {
            for (const TabButtons& shown : tabs)
                if (shown.tab == PageControl_CZCtrl->currentWidget())
                    (shown.*button)->click();
        });
        QStringList names;
        for (const QKeySequence& key : keys.first(named))
            names += key.toString(QKeySequence::NativeText);
        for (const TabButtons& each : tabs)
            (each.*button)->setToolTip(QStringLiteral("%1（%2）").arg((each.*button)->text(), names.join(QStringLiteral("、"))));
    };
    // Ctrl+Enter is Ctrl+Return on the numeric keypad.
    bind({QKeySequence(Qt::Key_F5), QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)}, 2,
         &TabButtons::run);
    bind({QKeySequence(Qt::CTRL | Qt::Key_O)}, 1, &TabButtons::load);
    bind({QKeySequence(Qt::CTRL | Qt::Key_S)}, 1, &TabButtons::save);
    for (const TabButtons& each : tabs) {
        auto* enter = new EnterClicks(each.run, each.pattern);
        each.pattern->installEventFilter(enter);
        each.pattern->lineEdit()->installEventFilter(enter);
    }
}

TForm_Main::~TForm_Main() = default;

void TForm_Main::FormShow(QObject*)
{
    ComboBox_THBDS->Clear();
    ComboBox_FGBDS->Clear();
    const int count = ComboBox_CZBDS->ItemCount();
    for (int i = 0; i < count; ++i) {
        ComboBox_THBDS->AddItem(ComboBox_CZBDS->Item(i));
        ComboBox_FGBDS->AddItem(ComboBox_CZBDS->Item(i));
    }
}

void TForm_Main::SpeedButton_CZClick(QObject*)
{
    runCommand([this](std::chrono::steady_clock::time_point started) {
        normalisePattern(*ComboBox_CZBDS);
        Memo_New->Clear();
        const AnsiString pattern = ComboBox_CZBDS->Text();
        const AnsiString& text = Memo_Old->Text();
        std::unique_ptr<TMatchCollection> matches;
        AnsiString result;
        inBackground(text, [&] {
            matches = RegexFindAll(text, pattern, 0);
            MatchesToText(*matches, result);
        });
        Memo_New->SetText(std::move(result));
        Memo_Old->setMarks(marksOf(*matches));
        shown_ = Shown::Search;
        markedPattern_ = pattern;
        const auto count = static_cast<std::size_t>(matches->Count);
        reportMatches(*ComboBox_CZBDS, pattern, count, u"找到 ", count, u" 处匹配", started);
    });
}

void TForm_Main::SpeedButton_THClick(QObject*)
{
    runCommand([this](std::chrono::steady_clock::time_point started) {
        normalisePattern(*ComboBox_THBDS);
        const AnsiString replacement = Edit_THMB->Text();
        const AnsiString pattern = ComboBox_THBDS->Text();
        const AnsiString& text = Memo_Old->Text();
        AnsiString output;
        Marks marks;
        // Where each replacement begins in the result, grown in place as the marks are.
        TMemoryStream replacedAt;
        bool replaced = false;
        try {
            inBackground(text, [&] {
                replaced = RegexReplace(text, pattern, output, replacement, 0,
                                        [&](std::int32_t offset, std::int32_t length, std::int64_t before) {
                                            marks.push_back({static_cast<std::uint32_t>(offset), static_cast<std::uint32_t>(length)});
                                            const auto at = static_cast<std::int32_t>(std::min<std::int64_t>(before, INT32_MAX));
                                            replacedAt.Write(&at, sizeof at);
                                        });
            });
        } catch (const vcl::WorkCancelled&) {
            // Cancelled, the result shows the input, as after a pattern the engine refuses.
            Memo_New->SetText(text);
            throw;
        }
        // A pattern that does not compile shows the input, copied only then: a copy of a large text
        // made on every replace only to be dropped costs fresh memory the size of the text.
        if (!replaced) {
            output = text;
            marks = {};
        }
        // A result beyond what 32 bits count is shown, but not walked stretch by stretch.
        const bool linked = replaced && !marks.empty() && output.size() <= static_cast<std::size_t>(INT32_MAX);
        Memo_New->SetText(std::move(output));
        const std::size_t count = marks.size();
        Memo_Old->setMarks(std::move(marks));
        if (linked)
            replacedAt_ = TWatchIntArray(replacedAt.TakeStorage(), count);
        shown_ = linked ? Shown::Replace : Shown::Nothing;
        markedPattern_ = pattern;
        reportMatches(*ComboBox_THBDS, pattern, count, u"替换了 ", count, u" 处匹配", started);
    });
}

void TForm_Main::SpeedButton_FGClick(QObject*)
{
    runCommand([this](std::chrono::steady_clock::time_point started) {
        normalisePattern(*ComboBox_FGBDS);
        const AnsiString pattern = ComboBox_FGBDS->Text();
        const AnsiString& text = Memo_Old->Text();
        Marks marks;
        std::unique_ptr<TStringList> pieces;
        try {
            inBackground(text, [&] {
                pieces = RegexSplit(text, pattern, 0, markInto(marks));
            });
        } catch (const vcl::WorkCancelled&) {
            // Cancelled, the result is empty, as when the engine gives no piece.
            Memo_New->Clear();
            throw;
        }
        Memo_New->SetLines(*pieces);
        const std::size_t count = marks.size();
        Memo_Old->setMarks(std::move(marks));
        shown_ = Shown::Split;
        markedPattern_ = pattern;
        reportMatches(*ComboBox_FGBDS, pattern, count, u"分割成 ", static_cast<std::size_t>(pieces->Count()), u" 段",
                      started);
    });
}

void TForm_Main::SpeedButton_CZDRClick(QObject*)
{
    // The dialog is the user's to work in: the busy cursor comes once a file is chosen.
    if (OpenDialog->Execute())
        fileCommand([this] { Memo_Old->LoadFromFile(OpenDialog->FileName(), *StatusBar_ZHuangTai); });
}

void TForm_Main::SpeedButton_CZBCClick(QObject*)
{
    if (SaveDialog->Execute())
        fileCommand([this] { Memo_New->SaveToFile(SaveDialog->FileName(), *StatusBar_ZHuangTai); });
}

AnsiString TForm_Main::StripPatternLabel(const AnsiString& Text) const
{
    const std::size_t marker = Text.find(labelMarker);
    if (marker == AnsiString::npos)
        return Text;
    return Text.substr(marker + 2);
}

void TForm_Main::MatchesToText(const TMatchCollection& Matches, AnsiString& Output) const
{
    std::size_t size = Output.size();
    for (std::int32_t i = 0; i < Matches.Count; ++i)
        size += Matches.Matches[static_cast<std::size_t>(i)].size() + 2;
    Output.reserve(size);
    for (std::int32_t i = 0; i < Matches.Count; ++i) {
        Output += Matches.Matches[static_cast<std::size_t>(i)];
        Output += "\r\n";
    }
}

void TForm_Main::normalisePattern(TComboBox& box) const
{
    box.SetText(StripPatternLabel(box.Text()));
}

// Runs a command: the marks and the status line of the one before go first; what it raises is said
// in the status line too, and goes on to the application's report.
template <typename Command>
void TForm_Main::runCommand(Command command)
{
    const BusyCursor busy;
    emit commandStarting();
    const auto started = std::chrono::steady_clock::now();
    Memo_Old->setMarks({});
    forgetShown();
    StatusBar_ZHuangTai->SetText(AnsiString());
    try {
        command(started);
    } catch (const vcl::WorkCancelled&) {
        StatusBar_ZHuangTai->SetText(said(u"已取消"));
        throw;
    } catch (...) {
        StatusBar_ZHuangTai->SetText(vcl::exceptionMessage());
        throw;
    }
}

// Runs work, a command's calls of the engine on text, on a worker thread: the status bar shows
// how much of the text they have scanned, and the user may cancel them.
void TForm_Main::inBackground(const AnsiString& text, const std::function<void()>& work)
{
    TRegexControl control;
    const double size = static_cast<double>(std::max<std::size_t>(text.size(), 1));
    vcl::runInBackground(
        *StatusBar_ZHuangTai,
        [&] {
            const TRegexControl::Watching watching(control);
            work();
        },
        {[&] { return static_cast<double>(control.Progress()) / size; }, [&] { control.Cancel(); },
         // Whatever a cancelled engine call raises comes of the cancel: it leaves nothing behind.
         [] { return true; }});
}

// Runs a load or a save, which reads or writes in the background; a cancelled one is said in the
// status line.
template <typename FileWork>
void TForm_Main::fileCommand(FileWork work)
{
    const BusyCursor busy;
    emit commandStarting();
    try {
        work();
    } catch (const vcl::WorkCancelled&) {
        StatusBar_ZHuangTai->SetText(said(u"已取消"));
        throw;
    }
}

// Says in the status line how many matches the command found (before, count, after: its words for
// them) and how long it took; without a match, why the pattern does not compile, with the box's
// caret at the fault, or that nothing matched.
void TForm_Main::reportMatches(TComboBox& box, const AnsiString& pattern, std::size_t matches,
                               std::u16string_view before, std::size_t count, std::u16string_view after,
                               std::chrono::steady_clock::time_point started)
{
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    const MatchReport report = matchReport(pattern, matches, before, count, after, took);
    StatusBar_ZHuangTai->SetText(report.line);
    if (report.faultAt) {
        box.setFocus();
        box.lineEdit()->setCursorPosition(*report.faultAt);
    }
}

// F3, Shift+F3: selects the next or the previous marked match, and for a Replace its replacement
// in the result too.
void TForm_Main::stepMatch(bool forward)
{
    const std::size_t count = Memo_Old->marks().size();
    if (count == 0)
        return;
    const std::size_t index = Memo_Old->neighbourMark(forward);
    Memo_Old->selectMark(index);
    if (shown_ == Shown::Replace) {
        const auto begin = static_cast<std::size_t>(replacedAt_[index]);
        Memo_New->showSelected(begin, begin + replacementLength(index));
    }
    StatusBar_ZHuangTai->SetText(said(u"第 ") + grouped(index + 1) + " / " + grouped(count) + said(u" 处匹配"));
}

// The caret in the result: the match, piece or replaced stretch it stands on shows selected in
// the input pane, while the keyboard stays in the result.
void TForm_Main::resultCaretMoved()
{
    const Marks& marks = Memo_Old->marks();
    const std::size_t caret = Memo_New->caretPosition();
    const std::size_t count = marks.size();
    switch (shown_) {
    case Shown::Nothing: return;
    case Shown::Search: {
        const std::size_t match = itemAt(*Memo_New, caret, count, [&marks](std::size_t i) { return marks[i].length; });
        if (match < count)
            Memo_Old->selectMark(match);
        return;
    }
    case Shown::Split: {
        const auto pieceBegin = [&marks](std::size_t i) { return i == 0 ? 0 : markEnd(marks[i - 1]); };
        const auto pieceEnd = [&](std::size_t i) { return i == marks.size() ? Memo_Old->Text().size() : std::size_t{marks[i].begin}; };
        const std::size_t piece =
            itemAt(*Memo_New, caret, count + 1, [&](std::size_t i) { return pieceEnd(i) - pieceBegin(i); });
        if (piece <= count)
            Memo_Old->showSelected(pieceBegin(piece), pieceEnd(piece));
        return;
    }
    case Shown::Replace: {
        // The last replacement that begins at or before the caret, when the caret is in it or at its end.
        const auto after = std::upper_bound(replacedAt_.begin(), replacedAt_.end(), static_cast<std::int32_t>(caret));
        if (after == replacedAt_.begin())
            return;
        const auto stretch = static_cast<std::size_t>(after - replacedAt_.begin()) - 1;
        if (caret <= static_cast<std::size_t>(replacedAt_[stretch]) + replacementLength(stretch))
            Memo_Old->selectMark(stretch);
        return;
    }
    }
}

// Returns the bytes the replacement of match index takes in the Replace result: up to the text
// between it and the next match, or the text after the last one.
std::size_t TForm_Main::replacementLength(std::size_t index) const
{
    const Marks& marks = Memo_Old->marks();
    const std::size_t next =
        index + 1 < marks.size() ? static_cast<std::size_t>(replacedAt_[index + 1]) : Memo_New->Text().size();
    const std::size_t between =
        (index + 1 < marks.size() ? std::size_t{marks[index + 1].begin} : Memo_Old->Text().size()) - markEnd(marks[index]);
    return next - between - static_cast<std::size_t>(replacedAt_[index]);
}

void TForm_Main::forgetShown()
{
    shown_ = Shown::Nothing;
    replacedAt_ = {};
}

// The tooltip of a marked match: its number, where it stands, and what each group took.
AnsiString TForm_Main::describeMark(std::size_t index) const
{
    const Marks& marks = Memo_Old->marks();
    const Mark& mark = marks[index];
    AnsiString hint = said(u"第 ") + grouped(index + 1) + " / " + grouped(marks.size()) + said(u" 处匹配\n");
    hint += said(u"位置：第 ") + grouped(std::size_t{mark.begin} + 1) + said(u" 字节，长度：") + grouped(mark.length) +
            said(u" 字节\n");
    hint += said(u"第 ") + grouped(Memo_Old->lineOf(mark.begin) + 1) + said(u" 行，第 ") +
            grouped(Memo_Old->columnOf(mark.begin) + 1) + said(u" 列");
    const AnsiString& text = Memo_Old->Text();
    std::vector<TMatchGroup> groups;
    try {
        groups = RegexMatchGroups(text, markedPattern_, 0, static_cast<std::int32_t>(mark.begin));
    } catch (...) {
        // A tooltip is no command: the engine's reason shows in it, nothing leaves it.
        return hint + "\n" + vcl::exceptionMessage();
    }
    // The groups of this very match: a search from its start finds it again.
    if (groups.empty() || groups[0].Offset != static_cast<std::int32_t>(mark.begin) ||
        groups[0].Length != static_cast<std::int32_t>(mark.length))
        return hint;
    for (std::size_t g = 1; g < groups.size(); ++g) {
        const TMatchGroup& group = groups[g];
        hint += "\n$" + std::to_string(g);
        if (!group.Name.empty())
            hint += " ${" + group.Name + "}";
        if (group.Set)
            hint += said(u"：“") +
                    shortened(std::string_view(text).substr(static_cast<std::size_t>(group.Offset),
                                                            static_cast<std::size_t>(group.Length))) +
                    said(u"”");
        else
            hint += said(u"：未参与匹配");
    }
    return hint;
}

/*
 * A text pane that holds code-page bytes and is filled from strings, line lists and files. Loads
 * end in SetText, which leaves the pane untouched when the text is the same, whereas SetLines sets
 * it without comparing. The overloads with a status bar run the file work on the worker thread and
 * come back only when it has ended.
 */
#include "vcl/Memo.h"

#include "DisplayText.h"

#include "rtl/TextFile.h"
#include "vcl/BackgroundWork.h"

TMemo::TMemo(QWidget* parent) : textpane::TextPane(parent) {}

const AnsiString& TMemo::Text() const
{
    return text();
}

void TMemo::SetText(const AnsiString& text)
{
    if (text != Text())
        setText(text);
}

void TMemo::SetText(AnsiString&& text)
{
    if (text != Text())
        setText(std::move(text));
}

void TMemo::Clear()
{
    SetText(AnsiString());
}

void TMemo::SetLines(const TStringList& lines)
{
    std::size_t size = 0;
    // Two bytes more for each line's CR LF, so that the appends below need no regrowth: lines of 3
    // and 5 bytes reserve 12.
    for (int i = 0; i < lines.Count(); ++i)
        size += lines[i].size() + 2;
    AnsiString text;
    text.reserve(size);
    for (int i = 0; i < lines.Count(); ++i) {
        text += lines[i];
        text += "\r\n";
    }
    setText(std::move(text));
}

void TMemo::LoadFromFile(const SystemFileName& fileName)
{
    SetText(LoadTextFile(fileName));
}

void TMemo::SaveToFile(const SystemFileName& fileName) const
{
    SaveTextFile(fileName, Text());
}

namespace {

// What the window asks of a load or a save: its share done, to stop, and whether it stopped so.
vcl::WorkWatch watchOf(TWorkControl& control)
{
    return {[&control] { return control.Share(); }, [&control] { control.Cancel(); },
            [&control] { return control.GaveUp(); }};
}

}

void TMemo::LoadFromFile(const SystemFileName& fileName, TStatusBar& bar)
{
    TWorkControl control;
    AnsiString loaded;
    vcl::runInBackground(bar, [&] { loaded = LoadTextFile(fileName, control); }, watchOf(control));
    // Reached only once the worker is done with loaded; an exception from the load is thrown
    // above, and the memo then keeps its text.
    SetText(std::move(loaded));
}

void TMemo::SaveToFile(const SystemFileName& fileName, TStatusBar& bar) const
{
    TWorkControl control;
    // Made whole on the window's thread, which paints from the same bytes meanwhile.
    const AnsiString& text = Text();
    vcl::runInBackground(bar, [&] { SaveTextFile(fileName, text, control); }, watchOf(control));
}

void TMemo::SetMarkHints(std::function<AnsiString(std::size_t)> describe)
{
    setMarkDescriber([describe = std::move(describe)](std::size_t index) { return vcl::displayText(describe(index)); });
}

void TMemo::setPlainText(const QString& text)
{
    SetText(NormaliseLineBreaks(vcl::ansiText(text)));
}
